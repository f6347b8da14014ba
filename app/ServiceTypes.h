#pragma once
// Registers the variable types of the application services with the type
// factory: batch entries (330) and menu items (520). Called once from the
// start-up registration; a second call is refused by the factory.
[[nodiscard]] bool APP_RegisterServiceTypes();
