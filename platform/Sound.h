#pragma once
// Sounds, beeps and putting the computer to sleep. Core code asks through
// this interface so that tests can record the requests instead of making
// noise or suspending the machine. The program may install a real
// implementation; without one nothing is played or suspended and each
// request answers false, which the caller logs.
#include <string>

namespace platform
{
// Beep kinds keep the Windows message-beep numbers.
enum : unsigned
{
    BEEP_OK = 0x0,
    BEEP_ICONERROR = 0x10,
    BEEP_ICONQUESTION = 0x20,
    BEEP_ICONWARNING = 0x30,
    BEEP_ICONINFORMATION = 0x40,
};

class ISoundSink
{
public:
    virtual ~ISoundSink() = default;
    // Plays a wave file and returns once it has played.
    [[nodiscard]] virtual bool PlaySoundFile(const std::string& path) = 0;
    [[nodiscard]] virtual bool MessageBeep(unsigned kind) = 0;
    // Suspends the computer (no hibernation, no forced suspend, wake events
    // left as they are).
    [[nodiscard]] virtual bool SystemSuspend() = 0;
};

// Installs the implementation (null restores the silent default). Done at
// start-up or by a test; read from any thread.
void SetSoundSink(ISoundSink* sink);
ISoundSink* GetSoundSink();

[[nodiscard]] bool PlaySoundFile(const std::string& path);
bool MessageBeep(unsigned kind);
[[nodiscard]] bool SystemSuspend();
} // namespace platform
