#pragma once
// The modal windows running now: dialogs and message boxes, the toolkit's
// native ones included. A program that must close while one of them waits
// for the user ends them as their Cancel would.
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
} // namespace platform::gui
