#pragma once
// Under a window manager the toolkit shows the first top-level window of
// each kind (framed, framed tool window) only once the manager has told it
// the size of its decoration, and lays the window out at a width of 2
// pixels meanwhile: the window passes through sizes it was never given, and
// a menu bar, toolbar or notebook laid out so makes the widget library
// report critical faults. Learning the sizes once at start-up, through
// windows that are never mapped, spares every later window that pass.

namespace platform::gui
{
// Asks the window manager for the decoration of a framed window and of a
// framed tool window, and waits for its answer (a second at most). Does
// nothing without a manager that answers such requests, or when done before.
// Call on the window thread before the first window is shown.
void LearnWindowDecorations();
} // namespace platform::gui
