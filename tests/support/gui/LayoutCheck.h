#pragma once
// A check of what a person sees in a dialog: every caption fits its control,
// every control lies inside its window, and no visible control hides
// another one.
#include <string>
#include <vector>

class wxWindow;

namespace m4tr::test
{
// The faults of the window's visible controls, one line each (empty when it
// has none): a caption of a static text, check box, radio button, button or
// group box wider than the control, measured in the control's own font; a
// control not inside its parent's client area; two sibling controls that
// overlap where one would hide the other (a group box and what it frames do
// not count, nor a control drawn on top of a panel that holds it).
std::vector<std::string> LayoutFaults(wxWindow* wnd);
// Fails the current test with each fault, naming the window.
void ExpectLayoutFits(wxWindow* wnd, const std::string& name);
} // namespace m4tr::test
