#pragma once
// The modal windows running now: dialogs and message boxes, the toolkit's
// native ones included. A program that must close while one of them waits
// for the user ends them as their Cancel would.
class wxTopLevelWindow;
class wxWindow;

namespace platform::gui
{
// Starts and stops keeping the list (the user-interface thread, once each).
void StartTrackingModalWindows();
void StopTrackingModalWindows();
// Ends every modal window that runs now, innermost first, with the answer
// Cancel: each one's loop returns to the code that showed it once control
// gets back there. Returns how many were ended. User-interface thread.
int EndModalWindows();
// The innermost dialog of ours running modally now; null when none does.
wxWindow* InnermostModalWindow();
// Keeps a window usable while modal dialogs run, as a window of another
// thread is on Windows: a modal dialog takes all input of the windows of its
// group, so the window gets a group of its own. For a window beside the
// work (a guide page) that must not block, nor be blocked by, a dialog.
void KeepUsableWhileModal(wxTopLevelWindow* wnd);
} // namespace platform::gui
