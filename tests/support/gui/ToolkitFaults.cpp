#include "support/gui/ToolkitFaults.h"

#include <glib.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace m4tr::test
{
struct OwnCallAccess
{
    static thread_local OwnToolkitCall* Current;
    // Whether a call in progress owns the message; it counts it then.
    static bool Own(const std::string& message)
    {
        for (OwnToolkitCall* call = Current; call; call = call->m_Outer)
            if (message.find(call->m_Text) != std::string::npos)
            {
                ++call->m_Complaints;
                return true;
            }
        return false;
    }
};
thread_local OwnToolkitCall* OwnCallAccess::Current = nullptr;

OwnToolkitCall::OwnToolkitCall(std::string text) : m_Outer(OwnCallAccess::Current), m_Text(std::move(text))
{
    OwnCallAccess::Current = this;
}

OwnToolkitCall::~OwnToolkitCall()
{
    OwnCallAccess::Current = m_Outer;
}

namespace
{
// The toolkit's own answer to a failed check, a modal window, would wait for
// a user who never comes.
void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE() << "toolkit check failed at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// Every message of the process passes here: those of the plain log calls
// through GLib's default handler, those of the structured ones directly.
GLogWriterOutput FailOnToolkitMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i)
        {
            const char* value = fields[i].length < 0 ? static_cast<const char*>(fields[i].value) : nullptr;
            if (!value)
                continue;
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                domain = value;
            else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
                message = value;
        }
        static const std::set<std::string> toolkit = {"Gtk", "Gdk", "GLib-GObject", "GLib"};
        if (toolkit.count(domain) && !OwnCallAccess::Own(message))
            ADD_FAILURE() << domain << "-" << ((level & G_LOG_LEVEL_CRITICAL) ? "CRITICAL" : "WARNING") << ": "
                          << message;
    }
    // Still on the error output, where the rest of the run's messages are.
    return g_log_writer_default(level, fields, count, nullptr);
}
} // namespace

void CatchToolkitFaults()
{
    wxSetAssertHandler(&FailOnToolkitAssert);
    // Once per process; nothing else in a test program sets one.
    g_log_set_writer_func(&FailOnToolkitMessage, nullptr, nullptr);
}
} // namespace m4tr::test
