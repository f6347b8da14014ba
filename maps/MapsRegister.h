#pragma once
// Start-up registration of map storage: the map type (id 60) with the type
// factory and the /proc memory figures as the source of the memory report. Called once, on the
// user-interface thread, before any map is created; a second call is
// refused by the type factory and returns false.
[[nodiscard]] bool MAPS_RegisterTypes();
