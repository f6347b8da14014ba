#pragma once
// A picture of a frame with one of its menus open, for the window tests of
// the menu commands.
#include <filesystem>
#include <string>

class wxFrame;

namespace m4tr::test
{
// Brings the frame's menus up to date, opens the menu of that title under its
// title as a click would (and the submenu of that label in it, when one is
// named), draws the window and the open menus into one image away from the
// screen and saves it as <dir>/<name>.png. Window tests share one display:
// a popup is refused while another client holds the pointer, so it is popped
// up again until it shows. Anything that fails is a test failure. The menus
// are closed again before it returns.
void SaveOpenMenuPicture(wxFrame& frame, const char* title, const char* submenu, const std::filesystem::path& dir,
                         const std::string& name);
} // namespace m4tr::test
