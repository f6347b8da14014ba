#pragma once
// Under a window manager the toolkit holds each top-level window's first
// show back until the manager has told it the size of the window's
// decoration. A window made while the toolkit knew no decoration yet is laid
// out once at a width of 2 pixels when the answer comes: it passes through
// sizes it was never given, and a menu bar, toolbar or notebook laid out so
// makes the widget library report critical faults. Learning the sizes once
// at start-up, through windows that are never mapped, gives every window its
// decoration when it is made.

class wxSize;
class wxTopLevelWindow;

namespace platform::gui
{
// Asks the window manager for the decoration of a framed window and of a
// framed tool window, and waits for its answer (a second and a half at most). Does
// nothing without a manager that answers such requests, or when done before.
// Call on the window thread before the first window is made: a window
// takes the decoration known when it is made.
void LearnWindowDecorations();

// Sets a top-level window's outer size, as the window manager will frame it.
// A plain size counts the toolkit's guess of the decoration, which may be
// another kind's (resizable windows may have a handle that fixed ones lack)
// or none (the manager forgets a window it no longer shows): the window
// then comes up larger or smaller by the difference. The client size to
// ask for comes from the decoration learned at start-up for its kind.
void SetOuterSize(wxTopLevelWindow* window, const wxSize& outer);

// Shows a top-level window at once, at the outer size it was given, rather
// than after the manager's answer about its decoration: with the decoration
// known from start-up the wait gains nothing, and the toolkit lays the
// window out at its interim size meanwhile whenever the answer differs from
// what it assumed (a window that opens maximised, a busy manager).
void ShowTopLevel(wxTopLevelWindow* window);
} // namespace platform::gui
