#include "platform/Sound.h"

#include <atomic>

namespace platform
{
namespace
{
// Without an installed implementation there is no sound device to use and
// the machine is never suspended from here.
class SilentSound final : public ISoundSink
{
public:
    bool PlaySoundFile(const std::string&) override { return false; }
    bool MessageBeep(unsigned) override { return false; }
    bool SystemSuspend() override { return false; }
};

SilentSound g_Silent;
std::atomic<ISoundSink*> g_Sink{nullptr};

ISoundSink& Sink()
{
    ISoundSink* sink = g_Sink.load();
    return sink ? *sink : g_Silent;
}
} // namespace

void SetSoundSink(ISoundSink* sink)
{
    g_Sink.store(sink);
}

ISoundSink* GetSoundSink()
{
    return g_Sink.load();
}

bool PlaySoundFile(const std::string& path)
{
    return Sink().PlaySoundFile(path);
}

bool MessageBeep(unsigned kind)
{
    return Sink().MessageBeep(kind);
}

bool SystemSuspend()
{
    return Sink().SystemSuspend();
}
} // namespace platform
