#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace platform
{
namespace
{
// Without a window layer (tools, tests, a headless run) the box becomes a line
// on stderr and the question takes the box's first button, as pressing Enter
// on a fresh box would.
class StderrMessageBox final : public IMessageBoxSink
{
  public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return FirstButtonOf(style);
    }
};

StderrMessageBox g_DefaultSink;
std::atomic<IMessageBoxSink*> g_Sink{nullptr};
} // namespace

int FirstButtonOf(unsigned style)
{
    switch (style & 0xFu)
    {
    case MB_OKCANCEL:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

void SetMessageBoxSink(IMessageBoxSink* sink)
{
    g_Sink.store(sink);
}

IMessageBoxSink* GetMessageBoxSink()
{
    IMessageBoxSink* sink = g_Sink.load();
    return sink ? sink : &g_DefaultSink;
}

int MessageBox(const std::string& text, unsigned style, const std::string& caption)
{
    return GetMessageBoxSink()->Show(text, caption, style);
}
} // namespace platform
