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
// Implements the script's string functions on std::string copies of the arguments. Apart from
// Stresc, the workers run through Answer, by way of TextAnswer or IntAnswer: it stores an empty
// answer in rval, lets the worker's lambda read the arguments and compute, then stores the
// outcome. A lambda that fails makes its own report and returns false, which leaves the empty
// answer in place. Arguments and results pass as zero-terminated text, so a text ends at its first
// zero byte.
bool SetText(qelVar rval, const std::string& text)
{
    return rval && qvar_IsType(rval, qVarID_string) && qstr_SetText(rval, text.c_str());
}

// Takes the same form as SetText, so that Answer can be given either one as its setter.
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
    // Copies the text, so the caller can change it or keep it without touching the script's
    // variable.
    out = text;
    return true;
}

// Sizes beyond the int range become INT32_MAX instead of turning negative: 3000000000 gives
// 2147483647.
int32_t Clamp(size_t value)
{
    return static_cast<int32_t>(std::min<size_t>(value, INT32_MAX));
}

// Works outside Answer: rval gets nothing until the escaping has succeeded.
bool Stresc(qelVar rval, qelVar args)
{
    std::string text;
    if (!Text(args, 0, text))
        return Fail("stresc", "cannot get input string");
    // EscapeString writes into a host string, which this object supplies; its handle is checked
    // before use.
    CqStr out;
    if (!out.GetHandle() || !QelScript::EscapeString(text.c_str(), out.GetHandle()))
        return Fail("stresc", "call to EscapeString failed");
    // A null text is stored as an empty string, since std::string cannot be built from null.
    if (!SetText(rval, out.GetText() ? out.GetText() : ""))
        return Fail("stresc", "cannot set output string");
    return true;
}

// A built-in's answer: rval holds the empty answer until compute(answer)
// has made the real one (false after compute's own report).
template <typename T, typename Set, typename Compute>
bool Answer(qelVar rval, const char* tag, Set set, T answer, Compute compute)
{
    // Doing this first also shows that rval accepts the type before any work is done.
    if (!set(rval, answer))
        return Fail(tag, "cannot set rvalue");
    // compute receives the same variable by reference, so it starts from the empty answer and may
    // leave it unchanged, as Strfind does when nothing is found.
    if (!compute(answer))
        return false;
    return set(rval, answer) || Fail(tag, "cannot set rvalue");
}

template <typename Compute> bool TextAnswer(qelVar rval, const char* tag, Compute compute)
{
    // compute gets an empty string, which it may append to or assign.
    return Answer(rval, tag, SetText, std::string(), compute);
}

// empty is what the script sees after a failure or when compute sets nothing: -1 for strfind, 0
// for strlen and strcmp.
template <typename Compute> bool IntAnswer(qelVar rval, const char* tag, int32_t empty, Compute compute)
{
    return Answer(rval, tag, SetInt, empty, compute);
}

bool Strcat(qelVar rval, qelVar args)
{
    return TextAnswer(rval, "strcat",
                      [&](std::string& out)
                      {
                          std::string a, b;
                          if (!Text(args, 0, a))
                              return Fail("strcat", "cannot get str1");
                          if (!Text(args, 1, b))
                              return Fail("strcat", "cannot get str2");
                          // The result is put together from two copies, so it does not matter
                          // whether both arguments are the same variable.
                          out = a + b;
                          return true;
                      });
}

bool Strlen(qelVar rval, qelVar args)
{
    return IntAnswer(rval, "strlen", 0,
                     [&](int32_t& length)
                     {
                         std::string text;
                         if (!Text(args, 0, text))
                             return Fail("strlen", "cannot get text");
                         // Counts bytes, not characters: a letter that takes two bytes in UTF-8
                         // adds 2.
                         length = Clamp(text.size());
                         return true;
                     });
}

bool Strcmp(qelVar rval, qelVar args)
{
    return IntAnswer(rval, "strcmp", 0,
                     [&](int32_t& result)
                     {
                         std::string a, b;
                         if (!Text(args, 0, a))
                             return Fail("strcmp", "cannot get arg1");
                         if (!Text(args, 1, b))
                             return Fail("strcmp", "cannot get arg2");
                         // std::string compares its chars as unsigned bytes.
                         const int order = a.compare(b);
                         // compare promises only the sign of its result, so it is reduced to -1, 0
                         // or 1 for scripts to test. "ab" against "abc" gives -1, as a prefix
                         // sorts first.
                         result = order < 0 ? -1 : order > 0 ? 1 : 0;
                         return true;
                     });
}

bool Strfind(qelVar rval, qelVar args)
{
    return IntAnswer(rval, "strfind", -1,
                     [&](int32_t& found)
                     {
                         std::string text, find;
                         int32_t start = 0;
                         if (!Text(args, 0, text))
                             return Fail("strfind", "cannot get arg1");
                         if (!Text(args, 1, find))
                             return Fail("strfind", "cannot get arg2");
                         if (!ArgValue(args, 2, qVarID_int, &start))
                             return Fail("strfind", "cannot get arg3");
                         // A start outside the text is not searched and leaves -1. The sign is
                         // tested before the cast, which would turn a negative start into a huge
                         // one. Start equal to the length is allowed, so an empty search text is
                         // found there. Searching "banana" for "an" from 2 gives 3.
                         if (start >= 0 && static_cast<size_t>(start) <= text.size())
                             if (const size_t at = text.find(find, static_cast<size_t>(start));
                                 at != std::string::npos)
                                 found = Clamp(at);
                         return true;
                     });
}

// Replaces every occurrence from left to right, without overlap.
bool Strreplace(qelVar rval, qelVar args)
{
    return TextAnswer(rval, "strreplace",
                      [&](std::string& out)
                      {
                          std::string text, from, to;
                          if (!Text(args, 0, text))
                              return Fail("strreplace", "cannot get arg1");
                          if (!Text(args, 1, from))
                              return Fail("strreplace", "cannot get arg2");
                          if (!Text(args, 2, to))
                              return Fail("strreplace", "cannot get arg3");
                          // An empty search text would match at pos each time without moving it
                          // forward, and the loop below would never end.
                          if (from.empty())
                              out = text;
                          else
                          {
                              size_t pos = 0;
                              // pos jumps past the match, and the search runs over text rather
                              // than out, so inserted text is never searched again. Replacing "aa"
                              // by "b" in "aaa" matches at 0, sets pos to 2 and finds no more; the
                              // tail "a" then makes "ba".
                              for (size_t at; (at = text.find(from, pos)) != std::string::npos;
                                   pos = at + from.size())
                                  out.append(text, pos, at - pos).append(to);
                              // Adds what follows the last match, or the whole text if there was
                              // none. pos never exceeds the length, as append requires.
                              out.append(text, pos, std::string::npos);
                          }
                          return true;
                      });
}

// Our texts are UTF-8: only the ASCII letters change case, every other byte
// (parts of multibyte characters included) stays as it is.
bool ChangeCase(qelVar rval, qelVar args, bool upper)
{
    const char* tag = upper ? "strupper" : "strlower";
    return TextAnswer(rval, tag,
                      [&](std::string& text)
                      {
                          // Reads straight into the answer, which is then changed in place.
                          if (!Text(args, 0, text))
                              return Fail(tag, "cannot get arg1");
                          // Plain range tests do not depend on the locale, and bytes above 127
                          // match neither range even where char is signed.
                          for (char& c : text)
                              if (upper && c >= 'a' && c <= 'z')
                                  c = static_cast<char>(c - 'a' + 'A');
                              else if (!upper && c >= 'A' && c <= 'Z')
                                  c = static_cast<char>(c - 'A' + 'a');
                          return true;
                      });
}

bool Strsub(qelVar rval, qelVar args)
{
    return TextAnswer(rval, "strsub",
                      [&](std::string& out)
                      {
                          std::string text;
                          int32_t start = 0, count = 0;
                          if (!Text(args, 0, text))
                              return Fail("strsub", "cannot get arg1");
                          if (!ArgValue(args, 1, qVarID_int, &start))
                              return Fail("strsub", "cannot get arg2");
                          if (!ArgValue(args, 2, qVarID_int, &count))
                              return Fail("strsub", "cannot get arg3");
                          // A negative start counts as 0, and the count is not shortened for it.
                          const size_t from = static_cast<size_t>(std::max(start, 0));
                          // A start at or past the end leaves the answer empty; the test also
                          // keeps substr from throwing on a position beyond the end. A count below
                          // 1 means the rest of the text: "hello" from 1 gives "ell" for count 3
                          // and "ello" for count 0. substr cuts a count that is too large.
                          if (from < text.size())
                              out = count < 1 ? text.substr(from)
                                              : text.substr(from, static_cast<size_t>(count));
                          return true;
                      });
}

// Serves strleft and strright, which differ only in the end of the text they keep.
bool Side(qelVar rval, qelVar args, bool left)
{
    const char* tag = left ? "strleft" : "strright";
    return TextAnswer(rval, tag,
                      [&](std::string& out)
                      {
                          std::string text;
                          int32_t count = 0;
                          if (!Text(args, 0, text))
                              return Fail(tag, "cannot get arg1");
                          if (!ArgValue(args, 1, qVarID_int, &count))
                              return Fail(tag, "cannot get arg2");
                          // Here a count below 1 gives an empty text, not the rest as in strsub.
                          const size_t n = count < 1 ? 0 : std::min(static_cast<size_t>(count), text.size());
                          // n is at most the length, so the subtraction cannot wrap around. For
                          // "hello" and 2 the left side is "he" and the right side, from position
                          // 3, is "lo"; a count of 9 gives the whole text on either side.
                          out = left ? text.substr(0, n) : text.substr(text.size() - n);
                          return true;
                      });
}
} // namespace

// ChangeCase and Side each back two exports, told apart by the last argument in the calls below.
QEL_BUILTIN(ExtStresc, Stresc)
QEL_BUILTIN(ExtStrcat, Strcat)
QEL_BUILTIN(ExtStrlen, Strlen)
QEL_BUILTIN(ExtStrcmp, Strcmp)
QEL_BUILTIN(ExtStrfind, Strfind)
QEL_BUILTIN(ExtStrreplace, Strreplace)
QEL_BUILTIN_CALL(ExtStrupper, ChangeCase(rval, args, true))
QEL_BUILTIN_CALL(ExtStrlower, ChangeCase(rval, args, false))
QEL_BUILTIN(ExtStrsub, Strsub)
QEL_BUILTIN_CALL(ExtStrleft, Side(rval, args, true))
QEL_BUILTIN_CALL(ExtStrright, Side(rval, args, false))
