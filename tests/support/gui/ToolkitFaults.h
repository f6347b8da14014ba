#pragma once
// A window test fails on every fault the toolkit reports: a failed check of
// the class library (its assertion) and a critical message or warning of the
// widget library under it (GTK, GDK, GObject, GLib), which would otherwise
// only scroll past on the error output. Each becomes a failure of the test
// that raised it, with its place and text.
#include <string>

namespace m4tr::test
{
// Installs both catchers; once per test program, before the toolkit starts.
void CatchToolkitFaults();

// While it lives, the widget library's messages on this thread that contain
// the text are the test's own doing (a call of a test helper straight into
// the library, such as drawing a window whose layout is still pending, or a
// menu popped up without a click) and fail nothing: the helper reads them
// and tries again later. Other messages fail the test as ever.
class OwnToolkitCall
{
  public:
    explicit OwnToolkitCall(std::string text);
    ~OwnToolkitCall();
    OwnToolkitCall(const OwnToolkitCall&) = delete;
    OwnToolkitCall& operator=(const OwnToolkitCall&) = delete;
    // Whether the library complained during the call.
    bool Complained() const { return m_Complaints > 0; }

  private:
    friend struct OwnCallAccess;
    OwnToolkitCall* m_Outer;
    std::string m_Text;
    int m_Complaints = 0;
};
} // namespace m4tr::test
