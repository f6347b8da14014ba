#pragma once
// Where windows open: wholly on the screen of the window they belong to, and
// near it. A window manager places a new window by rules of its own: it may
// ignore the place a program asked for before the window was mapped, centre
// a dialog on its owner so that part of it hangs off the screen, or put it in
// a corner far from its owner; and the toolkit's native choosers size
// themselves. So the window is looked at once it is on the screen, as the
// window manager framed it, and moved (or, when larger than the screen,
// shrunk) where it breaks the rule. Rectangles are screen pixels, frame
// included. User-interface thread only.
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxTopLevelWindow;
class wxWindow;

namespace platform::gui
{
// The work area (the screen less its panels) of the screen that shows the
// middle of the window; the first screen's when none does or no window is
// given.
wxRect ScreenWorkArea(const wxWindow* wnd);
// The rectangle moved, and where larger than the area shrunk, so that it
// lies wholly inside the area.
wxRect FitInto(wxRect rect, const wxRect& area);
// A rectangle of the size centred on the owner's rectangle, fitted into the
// area.
wxRect CentredOn(const wxRect& owner, const wxSize& size, const wxRect& area);

// The width of frame a title needs to show whole in the title bar: the
// title in the bold face title bars use, and the room of the frame's icon
// and buttons in common window manager themes.
int FrameWidthForTitle(const wxTopLevelWindow* wnd, const wxString& title);

// The window's rectangle as the window manager frames it on the screen; for
// the toolkit's native dialogs too (message boxes, file choosers), whose
// toolkit objects do not know it. False while the window is not mapped.
bool FramedScreenRect(const wxWindow* wnd, wxRect& rect);

enum class Placement
{
    OnScreen,        // stays where it is, moved only as far as it must be to lie on its screen
    NearOwner,       // on its owner's screen, centred on the owner when it lies apart from it
    CentredOnScreen, // centred on the screen (a main window, which has no owner)
};
// The rectangle the window should have instead of `now`, by the rule, on the
// owner's screen area; `owner` empty for none.
wxRect PlacedRect(const wxRect& now, const wxRect& owner, const wxRect& area, Placement how);

// Watches the window from now until a moment after the window manager has
// shown it, and places it by the rule each time it is found elsewhere. Call
// right after showing a window (or before a dialog's modal run). The owner
// may be null: the window's parent, else the main window, is taken.
void PlaceWhenShown(wxTopLevelWindow* wnd, Placement how, wxWindow* owner = nullptr);
// Moves the window's frame to the point, fitted onto the screen there, from
// now until a moment after the window manager has shown it: for a window
// that reopens where its user left it.
void MoveWhenShown(wxTopLevelWindow* wnd, const wxPoint& where);
// Ends a placement under way: the window's own code places it from now on
// (a window that keeps its corner as it changes size).
void StopPlacing(wxTopLevelWindow* wnd);
// Places a shown window by the rule at once (after its size changed).
void PlaceNow(wxTopLevelWindow* wnd, Placement how, wxWindow* owner = nullptr);

// From start-up to shutdown, every modal dialog (ours and the toolkit's
// native boxes and choosers) that does not place itself is placed near its
// owner when it opens, and kept no larger than the screen.
void StartPlacingDialogs();
void StopPlacingDialogs();
} // namespace platform::gui
