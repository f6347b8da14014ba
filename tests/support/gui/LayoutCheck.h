#pragma once
// A check of what a person sees in a dialog: the window's title fits its
// title bar, every caption and read-only text fits its control, every list
// shows its entries, every control lies inside its window, a group box keeps
// clear of the window's edge, and no visible control hides another one.
#include <string>
#include <vector>

class wxWindow;

namespace m4tr::test
{
// The faults of the window's visible controls, one line each (empty when it
// has none): the title of a top-level window wider than its title bar leaves
// room for (a bold face beside the frame's icon and buttons); a caption of a
// static text, check box, radio button, button or group box wider than the
// control, measured in the control's own font; the value of a read-only
// one-line text wider than the text shows; a list box that hides some of its
// entries while it shows fewer than eight; a control not inside its parent's
// client area; a group box whose frame touches its parent's edge; two sibling
// controls that overlap where one would hide the other (a group box and what
// it frames do not count, nor a control drawn on top of a panel that holds
// it).
std::vector<std::string> LayoutFaults(wxWindow* wnd);
// Fails the current test with each fault, naming the window.
void ExpectLayoutFits(wxWindow* wnd, const std::string& name);
} // namespace m4tr::test
