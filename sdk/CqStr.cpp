/*
 * Reads and changes a host string through its handle. No text is cached here: each method fetches
 * it again through GetText, because the lent pointer holds only until the text changes. Append
 * builds the new text locally and stores it with SetText, and AppendChar goes through Append.
 */
#include "sdk/CqStr.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
std::string Lowered(const char* text)
{
    return qstr_Lower(text ? text : "");
}
} // namespace

std::string qstr_Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

CqStr::CqStr()
{
    Create();
}

bool CqStr::Create()
{
    return CqVar::Create(qVarID_string);
}

const char* CqStr::GetText() const
{
    return hvar ? qstr_GetText(hvar) : nullptr;
}

bool CqStr::SetText(const char* text)
{
    return hvar && qstr_SetText(hvar, text);
}

int CqStr::GetLength() const
{
    const char* text = GetText();
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

char CqStr::GetAt(int position) const
{
    const char* text = GetText();
    if (!text || position < 0 || position >= static_cast<int>(std::strlen(text)))
        return 0;
    return text[position];
}

const char* CqStr::Append(const char* text)
{
    if (!hvar)
        return nullptr;
    if (!text)
        return GetText();
    const char* current = GetText();
    const size_t have = current ? std::strlen(current) : 0;
    const size_t add = std::strlen(text);
    // At most 2147483646 characters pass, so the length fits an int even with the terminator.
    if (have + add >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return nullptr;
    try
    {
        // Joined in a separate buffer because text may point into the host's own string, as in
        // Append(GetText()).
        std::string joined;
        joined.reserve(have + add);
        joined.append(current ? current : "", have).append(text, add);
        if (!SetText(joined.c_str()))
            return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return GetText();
}

const char* CqStr::AppendChar(char c)
{
    if (!hvar)
        return nullptr;
    // A zero character makes this an empty string, so the text stays as it was.
    const char text[2] = {c, '\0'};
    return Append(text);
}

int CqStr::CompareNoCase(const char* text) const
{
    if (!hvar)
        return -1;
    const int result = Lowered(GetText()).compare(Lowered(text));
    // Reduces compare's result to its sign: "ABC" against "abd" gives -1, "ABC" against "abc"
    // gives 0.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
