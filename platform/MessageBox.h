#pragma once
// Message boxes of the platform layer. Core code asks through this interface;
// the program installs a window implementation at start-up and tests install a
// recorder. Styles and answer codes keep their Windows numbers because they
// appear in the event log.
#include <functional>
#include <string>

namespace platform
{
enum : unsigned
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

class IMessageBoxSink
{
  public:
    virtual ~IMessageBoxSink() = default;
    // Shows the text and returns the answer (IDOK, IDYES, ...).
    virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// Installs the implementation used by MessageBox(); null restores the default,
// which prints to stderr and answers with the box's first button.
void SetMessageBoxSink(IMessageBoxSink* sink);
IMessageBoxSink* GetMessageBoxSink();

int MessageBox(const std::string& text, unsigned style, const std::string& caption = "M4TR");

// The answer of the first button of a box of this style (IDOK, IDABORT,
// IDYES or IDRETRY): what a box without a person in front of it answers.
int FirstButtonOf(unsigned style);
// The answer of a box of this style closed without a button: IDCANCEL where
// it has a Cancel button, IDNO for Yes/No, IDABORT for Abort/Retry/Ignore,
// otherwise IDOK.
int DismissedAnswerOf(unsigned style);

// A box that a thread other than the user-interface thread asks for is shown
// on the user-interface thread, and the asking thread waits for the answer.
// post must arrange for its argument to run on the user-interface thread
// (false when it cannot); show runs there and gives the answer. While the
// user-interface thread itself waits for other threads (CUiThreadWait), it
// cannot answer: the asking thread then takes the dismissed answer and the
// box is not shown, so that neither thread waits for the other for ever.
int HandBoxToUiThread(const std::function<bool(std::function<void()>)>& post, std::function<int()> show,
                      unsigned style);
// The boxes handed over that still wait for the user-interface thread.
int HandedBoxesWaiting();

// Held by the user-interface thread while it waits for another thread (a
// join): boxes handed over meanwhile, and those already waiting, take their
// dismissed answer.
class CUiThreadWait
{
  public:
    CUiThreadWait();
    ~CUiThreadWait();
    CUiThreadWait(const CUiThreadWait&) = delete;
    CUiThreadWait& operator=(const CUiThreadWait&) = delete;
};
} // namespace platform
