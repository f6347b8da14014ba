#pragma once
// Message boxes shown with the toolkit. The Windows style numbers that core
// code passes (buttons in the low four bits, icon in the next four) are turned
// into a toolkit dialog, and its answer back into the Windows answer number.
#include <functional>

#include "platform/MessageBox.h"

namespace platform::gui
{
class CWxMessageBoxSink : public IMessageBoxSink
{
  public:
    // Shows the box on the user-interface thread; other threads wait for it,
    // unless that thread waits for them (CUiThreadWait).
    int Show(const std::string& text, const std::string& caption, unsigned style) override;
};

// Runs a modal window on the user-interface thread for another thread, which
// waits for its answer; without a running window loop, or while that thread
// waits for the caller (CUiThreadWait), the answer is the style's dismissed
// one and nothing is shown. Call from a thread other than the user-interface
// thread.
int ShowModalOnUiThread(std::function<int()> show, unsigned style);

// Toolkit dialog flags for a Windows style (buttons and icon).
long MessageBoxFlagsForStyle(unsigned style);
// Windows answer for the toolkit's answer to a box of the given style.
int MessageBoxAnswerFor(unsigned style, int wxAnswer);
// Button labels that replace the toolkit's stock labels for the style:
// in the order of the toolkit's yes/ok, no and cancel buttons; null keeps the
// stock label.
struct MessageBoxLabels
{
    const char* yesOrOk;
    const char* no;
    const char* cancel;
};
MessageBoxLabels MessageBoxLabelsForStyle(unsigned style);
} // namespace platform::gui
