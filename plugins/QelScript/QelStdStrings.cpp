// String built-ins. Texts are byte strings: lengths and positions count
// bytes from 0, and positions or counts out of range are clamped, never
// refused.
#include <algorithm>
#include <string>

#include "QelBuiltins.h"
#include "QelScript.h"

using namespace QelBuiltin;

namespace
{
bool SetText(qelVar rval, const std::string& text)
{
    return rval && qvar_IsType(rval, qVarID_string) && qstr_SetText(rval, text.c_str());
}

bool SetInt(qelVar rval, int32_t value)
{
    return rval && qvar_SetValueEx(rval, qVarID_int, &value);
}

// Argument index as text into out; false when it is no string.
bool Text(qelVar args, int index, std::string& out)
{
    const char* text = ArgText(args, index);
    if (!text)
        return false;
    out = text;
    return true;
}

int32_t Clamp(size_t value)
{
    return static_cast<int32_t>(std::min<size_t>(value, INT32_MAX));
}

bool Stresc(qelVar rval, qelVar args)
{
    std::string text;
    if (!Text(args, 0, text))
        return Fail("stresc", "cannot get input string");
    CqStr out;
    if (!out.GetHandle() || !QelScript::EscapeString(text.c_str(), out.GetHandle()))
        return Fail("stresc", "call to EscapeString failed");
    if (!SetText(rval, out.GetText() ? out.GetText() : ""))
        return Fail("stresc", "cannot set output string");
    return true;
}

bool Strcat(qelVar rval, qelVar args)
{
    if (!SetText(rval, ""))
        return Fail("strcat", "cannot set rvalue");
    std::string a, b;
    if (!Text(args, 0, a))
        return Fail("strcat", "cannot get str1");
    if (!Text(args, 1, b))
        return Fail("strcat", "cannot get str2");
    if (!SetText(rval, a + b))
        return Fail("strcat", "cannot set rvalue");
    return true;
}

bool Strlen(qelVar rval, qelVar args)
{
    if (!SetInt(rval, 0))
        return Fail("strlen", "cannot set rvalue");
    std::string text;
    if (!Text(args, 0, text))
        return Fail("strlen", "cannot get text");
    if (!SetInt(rval, Clamp(text.size())))
        return Fail("strlen", "cannot set rvalue");
    return true;
}

bool Strcmp(qelVar rval, qelVar args)
{
    if (!SetInt(rval, 0))
        return Fail("strcmp", "cannot set rvalue");
    std::string a, b;
    if (!Text(args, 0, a))
        return Fail("strcmp", "cannot get arg1");
    if (!Text(args, 1, b))
        return Fail("strcmp", "cannot get arg2");
    // std::string compares its chars as unsigned bytes.
    const int order = a.compare(b);
    if (!SetInt(rval, order < 0 ? -1 : order > 0 ? 1 : 0))
        return Fail("strcmp", "cannot set rvalue");
    return true;
}

bool Strfind(qelVar rval, qelVar args)
{
    if (!SetInt(rval, -1))
        return Fail("strfind", "cannot set rvalue");
    std::string text, find;
    int32_t start = 0;
    if (!Text(args, 0, text))
        return Fail("strfind", "cannot get arg1");
    if (!Text(args, 1, find))
        return Fail("strfind", "cannot get arg2");
    if (!ArgValue(args, 2, qVarID_int, &start))
        return Fail("strfind", "cannot get arg3");
    int32_t found = -1;
    if (start >= 0 && static_cast<size_t>(start) <= text.size())
        if (const size_t at = text.find(find, static_cast<size_t>(start)); at != std::string::npos)
            found = Clamp(at);
    if (!SetInt(rval, found))
        return Fail("strfind", "cannot set rvalue");
    return true;
}

bool Strreplace(qelVar rval, qelVar args)
{
    if (!SetText(rval, ""))
        return Fail("strreplace", "cannot set rvalue");
    std::string text, from, to;
    if (!Text(args, 0, text))
        return Fail("strreplace", "cannot get arg1");
    if (!Text(args, 1, from))
        return Fail("strreplace", "cannot get arg2");
    if (!Text(args, 2, to))
        return Fail("strreplace", "cannot get arg3");
    std::string out;
    if (from.empty())
        out = text;
    else
    {
        size_t pos = 0;
        for (size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + from.size())
            out.append(text, pos, at - pos).append(to);
        out.append(text, pos, std::string::npos);
    }
    if (!SetText(rval, out))
        return Fail("strreplace", "cannot set rvalue");
    return true;
}

// Our texts are UTF-8: only the ASCII letters change case, every other byte
// (parts of multibyte characters included) stays as it is.
bool ChangeCase(qelVar rval, qelVar args, bool upper)
{
    const char* tag = upper ? "strupper" : "strlower";
    if (!SetText(rval, ""))
        return Fail(tag, "cannot set rvalue");
    std::string text;
    if (!Text(args, 0, text))
        return Fail(tag, "cannot get arg1");
    for (char& c : text)
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!SetText(rval, text))
        return Fail(tag, "cannot set rvalue");
    return true;
}

bool Strsub(qelVar rval, qelVar args)
{
    if (!SetText(rval, ""))
        return Fail("strsub", "cannot set rvalue");
    std::string text;
    int32_t start = 0, count = 0;
    if (!Text(args, 0, text))
        return Fail("strsub", "cannot get arg1");
    if (!ArgValue(args, 1, qVarID_int, &start))
        return Fail("strsub", "cannot get arg2");
    if (!ArgValue(args, 2, qVarID_int, &count))
        return Fail("strsub", "cannot get arg3");
    const size_t from = static_cast<size_t>(std::max(start, 0));
    std::string out;
    if (from < text.size())
        out = count < 1 ? text.substr(from) : text.substr(from, static_cast<size_t>(count));
    if (!SetText(rval, out))
        return Fail("strsub", "cannot set rvalue");
    return true;
}

bool Side(qelVar rval, qelVar args, bool left)
{
    const char* tag = left ? "strleft" : "strright";
    if (!SetText(rval, ""))
        return Fail(tag, "cannot set rvalue");
    std::string text;
    int32_t count = 0;
    if (!Text(args, 0, text))
        return Fail(tag, "cannot get arg1");
    if (!ArgValue(args, 1, qVarID_int, &count))
        return Fail(tag, "cannot get arg2");
    const size_t n = count < 1 ? 0 : std::min(static_cast<size_t>(count), text.size());
    if (!SetText(rval, left ? text.substr(0, n) : text.substr(text.size() - n)))
        return Fail(tag, "cannot set rvalue");
    return true;
}
} // namespace

QEL_BUILTIN(ExtStresc, "QelScript.stdlib.stresc", Stresc)
QEL_BUILTIN(ExtStrcat, "QelScript.stdlib.strcat", Strcat)
QEL_BUILTIN(ExtStrlen, "QelScript.stdlib.strlen", Strlen)
QEL_BUILTIN(ExtStrcmp, "QelScript.stdlib.strcmp", Strcmp)
QEL_BUILTIN(ExtStrfind, "QelScript.stdlib.strfind", Strfind)
QEL_BUILTIN(ExtStrreplace, "QelScript.stdlib.strreplace", Strreplace)
QEL_BUILTIN_CALL(ExtStrupper, "QelScript.stdlib.strupper", ChangeCase(rval, args, true))
QEL_BUILTIN_CALL(ExtStrlower, "QelScript.stdlib.strlower", ChangeCase(rval, args, false))
QEL_BUILTIN(ExtStrsub, "QelScript.stdlib.strsub", Strsub)
QEL_BUILTIN_CALL(ExtStrleft, "QelScript.stdlib.strleft", Side(rval, args, true))
QEL_BUILTIN_CALL(ExtStrright, "QelScript.stdlib.strright", Side(rval, args, false))
