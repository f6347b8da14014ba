#include "ScriptText.h"
#include "sdk/CqStr.h"

#include <cctype>

namespace ScriptText
{
namespace
{
// Every "\n" becomes `lineEnd`; carriage returns are dropped.
std::string WithLineEnds(const std::string& text, const char* lineEnd)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}
} // namespace

std::string FromFile(const std::string& bytes)
{
    // A lone carriage return is no line break in a text file: keep it out,
    // as saving would.
    return WithLineEnds(bytes, "\r\n");
}

std::string ToFile(const std::string& script)
{
    return WithLineEnds(script, "\n");
}

std::string ToControl(const std::string& script)
{
    return WithLineEnds(script, "\n");
}

std::string FromControl(const std::string& text)
{
    return WithLineEnds(text, "\r\n");
}

bool IsQelScript(const std::string& language)
{
    return qstr_Lower(language) == "qs";
}

bool IsWebAddress(const std::string& url)
{
    const std::string lower = qstr_Lower(url);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
} // namespace ScriptText
