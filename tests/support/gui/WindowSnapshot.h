#pragma once
// Waiting on the toolkit's event loop and saving what a window shows, for the
// window tests of every library.
#include <filesystem>
#include <functional>
#include <string>

class wxImage;
class wxWindow;

namespace m4tr::test
{
// Runs a nested event loop of the toolkit for the given time.
void RunEventLoopFor(int milliseconds);
// Runs the toolkit's event loop until the condition holds; gives up after a
// generous safety time (a busy test machine may be slow, a broken program
// must not hang the run). Whether the condition holds.
bool WaitUntil(const std::function<bool()>& condition, int safetyMs = 30000);
// Whether the X server shows the top-level window: mapped there (under a
// window manager some time after the program showed it), as the toolkit has
// heard by now.
bool MappedOnScreen(wxWindow* topLevel);
// Waits until the window is on the screen and its place and size have
// settled: a window manager maps, places and sizes a window in answers that
// come after the program asked. Whether it settled within the safety time.
bool WaitUntilPlaced(wxWindow* window, int safetyMs = 30000);
// Draws the window into an image of its own and saves it as
// <dir>/<name>.png, written beside it and renamed into place. A window that
// shows only a flat colour is drawn again until it shows more, and saved
// either way for a person to see. The path, or empty when nothing could be
// saved, or (with requireContent) when the window never showed more than a
// flat colour.
std::string SaveWindowSnapshot(wxWindow* wnd, const std::filesystem::path& dir, const std::string& name,
                               bool requireContent);
// Saves the whole screen as <dir>/<name>.png, as a person sees it: every
// window at its place with the frame the window manager drew. The path, or
// empty when nothing could be saved.
std::string SaveScreenSnapshot(const std::filesystem::path& dir, const std::string& name);
// The picture on the clipboard, taken off it (the clipboard is left empty,
// so nothing of it outlives the test); an image that is not IsOk() when the
// clipboard holds none.
wxImage TakeClipboardPicture();
} // namespace m4tr::test
