#pragma once
// Registers the resource records with the type factory: climates (340), land
// types (341), materials (342), vegetation types (343) and mask generators
// (344). Called once from the start-up registration; a second call is
// refused by the factory.
[[nodiscard]] bool APP_RegisterClimateTypes();
