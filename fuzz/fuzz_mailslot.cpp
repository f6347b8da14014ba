// Mailslot messages between sessions, read from this process's own mailslot
// as the session's timer reads them: each input is sent as it is, then once
// more with this process's id in front as a real sender would put it. A
// message is taken only from the process it names, with the text after the
// first blank as its payload.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "app/CM4TRApp.h"
#include "platform/Mailslot.h"

using m4tr::fuzz::Fail;

namespace
{
std::uint32_t g_Pid = 0;

void CloseOwnMailslot()
{
    platform::CloseMailslot(theApp().MailslotDir, theApp().MailslotHandle, g_Pid);
    theApp().MailslotHandle = -1;
}

bool Setup()
{
    m4tr::fuzz::Init();
    g_Pid = static_cast<std::uint32_t>(::getpid());
    int code = 0;
    const int handle = platform::CreateMailslot(theApp().MailslotDir, g_Pid, code);
    if (handle < 0)
        return false;
    theApp().MailslotHandle = handle;
    theApp().ProcessID = g_Pid;
    std::atexit(CloseOwnMailslot);
    return true;
}

void Send(const void* bytes, size_t size)
{
    int code = 0;
    const int handle = platform::OpenMailslot(theApp().MailslotDir, g_Pid, code);
    if (handle < 0)
        Fail("this process's mailslot cannot be opened");
    const bool written = platform::WriteMailslot(handle, bytes, size, code);
    platform::CloseMailslotWriter(handle);
    if (!written)
        Fail("a message cannot be sent");
}

// Reads one message; after it the mailslot must be empty.
std::int32_t Receive(std::int32_t& sender, std::string& payload)
{
    const std::int32_t result = theApp().CheckMailslot(sender, payload);
    std::int32_t otherSender = 0;
    std::string other;
    if (theApp().CheckMailslot(otherSender, other) != -8)
        Fail("reading a message left another one behind");
    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        Fail("this process's mailslot cannot be created");
    if (size == 0 || size > platform::kMailslotMaxMessage)
        return 0;

    std::int32_t sender = 0;
    std::string payload;
    Send(data, size);
    if (Receive(sender, payload) == 0 && static_cast<std::uint32_t>(sender) != g_Pid)
        Fail("a message was taken from a process that did not send it");

    // The reader takes the text up to the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string message = text.substr(0, text.find('\0'));
    const size_t blank = message.find(' ');
    if (blank == std::string::npos)
        return 0;
    const std::string own = std::to_string(g_Pid) + message.substr(blank);
    if (own.size() + 1 > platform::kMailslotMaxMessage)
        return 0;
    Send(own.c_str(), own.size() + 1);
    const std::string body = message.substr(blank + 1);
    const std::int32_t result = Receive(sender, payload);
    // Without a payload the message is dropped.
    const bool asSent = body.empty()
                            ? result == -9
                            : result == 0 && payload == body && static_cast<std::uint32_t>(sender) == g_Pid;
    if (!asSent)
        Fail("a message of this process was not read as sent");
    return 0;
}
