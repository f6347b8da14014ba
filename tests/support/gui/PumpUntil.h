#pragma once
// Runs the window loop until a condition holds. Tests wait this way for work
// the program hands to the calculation thread or the view's timer; the limit
// is far above any normal wait, so a loaded machine slows a test down
// instead of failing it, while a test that would wait for ever still ends.
#include <chrono>
#include <functional>

// True once done() holds; false when the limit passed first. tick, when
// given, runs before each turn of the loop (a timer the test drives itself).
bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& tick = {},
               std::chrono::seconds limit = std::chrono::seconds(120));
