#include "ui/program/ToolkitAsserts.h"

#include <cstdio>

#include <wx/string.h>

#include "base/Log.h"
#include "base/OperationBox.h"

std::string ToolkitAssertText(const std::string& file, int line, const std::string& function,
                              const std::string& condition, const std::string& message)
{
    // The toolkit quotes some conditions itself.
    std::string bare = condition;
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"')
        bare = bare.substr(1, bare.size() - 2);
    std::string text = "Toolkit assertion error:\r\n - " + file + "(" + std::to_string(line) + ") in " + function +
                       "(): \"" + bare + "\" failed";
    if (!message.empty())
        text += ": " + message;
    return text;
}

void Program_OnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                             const wxString& message)
{
    // Logging must not raise another assertion into this one.
    thread_local bool reporting = false;
    if (reporting)
        return;
    reporting = true;
    const std::string text = ToolkitAssertText(file.utf8_string(), line, function.utf8_string(),
                                               condition.utf8_string(), message.utf8_string());
    // One line on the error output, where the toolkit's own messages go.
    std::string oneLine = text;
    for (std::size_t at = oneLine.find("\r\n"); at != std::string::npos; at = oneLine.find("\r\n", at))
        oneLine.replace(at, 2, " ");
    std::fprintf(stderr, "%s\n", oneLine.c_str());
    {
        // The log only: an operation's failure box would show it to the user.
        CLogOnlyReports logOnly;
        ReportError(text);
    }
    reporting = false;
}
