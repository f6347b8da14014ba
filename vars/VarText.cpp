// Text forms of values (file and display form), parsing and casts.
//
// All number text is written and read without regard to the process locale:
// settings files must read the same whatever locale the toolkit sets.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <type_traits>

#include "base/HexBytes.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "vars/CVar.h"
#include "vars/VarFactory.h"
#include "vars/VarTypeTable.h"

namespace
{
// ---------------------------------------------------------------------------
// Writing

void AppendInt(std::string& out, long long v)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no terminating zero; the text ends at r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendUInt(std::string& out, unsigned long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// File form of floating-point numbers: the shortest text that reads back to
// the very same value (at most 9 significant digits for a float, 17 for a
// double), so that saving and loading never loses precision.
template <typename T> void AppendExact(std::string& out, T v)
{
    // The overload for T itself must be chosen. 0.1f gives "0.1" as a float, but widened to double
    // first it would give "0.10000000149011612".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// "%g" and "%f" of the display forms, as printf in the C locale writes them.
void AppendG(std::string& out, double v)
{
    // Six significant digits, so 1234567 becomes "1.23457e+06". Precision is lost, which is why
    // the file form goes through AppendExact instead.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

void AppendF(std::string& out, double v)
{
    char buf[400]; // the largest double needs 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

// How AppendMembers writes each number. The two exact forms serve files and the last two serve the
// display. Float and double need separate exact forms because the shortest text that reads back
// depends on the type.
enum class NumForm
{
    Int,
    ExactFloat,
    ExactDouble,
    FixedF,
    GeneralG
};

// Members joined by ", ", in braces for the display form.
template <typename T>
void AppendMembers(std::string& out, const T* members, int count, NumForm form, bool display)
{
    // The members 1, 2, 3 give "1, 2, 3" for files and "{ 1, 2, 3 }" for display. ScanList reads
    // only the form without braces.
    if (display)
        out += "{ ";
    for (int i = 0; i < count; ++i)
    {
        if (i)
            out += ", ";
        // The form is a run-time value, so every branch is compiled for every T; the casts make
        // each call valid for integer and floating members alike.
        switch (form)
        {
        case NumForm::Int:
            // Widening makes one-byte members come out as numbers rather than as characters.
            AppendInt(out, static_cast<long long>(members[i]));
            break;
        case NumForm::ExactFloat:
            AppendExact(out, static_cast<float>(members[i]));
            break;
        case NumForm::ExactDouble:
            AppendExact(out, static_cast<double>(members[i]));
            break;
        case NumForm::FixedF:
            AppendF(out, static_cast<double>(members[i]));
            break;
        case NumForm::GeneralG:
            AppendG(out, static_cast<double>(members[i]));
            break;
        }
    }
    if (display)
        out += " }";
}

// ---------------------------------------------------------------------------
// Reading

bool IsSpace(char c)
{
    // A fixed set instead of isspace, which depends on the locale and is undefined for negative
    // char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p)
{
    // The terminating zero is not white space, so the loop cannot run past the end of the text.
    while (IsSpace(*p))
        ++p;
    return p;
}

locale_t CLocale()
{
    // Created on the first call and kept until the process ends. It fixes the decimal point as '.'
    // for strtod_l and strtof_l, whatever the process locale says.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Decimal integer by strtol rules: leading white space and a sign allowed,
// reading stops at the first non-digit. The value saturates at the 64-bit
// limits. *pEnd points after the digits; no digits leave it at text.
int64_t ReadDecimal(const char* text, const char** pEnd)
{
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    // A sign without a digit counts as nothing read. The end then goes back to text, before any
    // skipped space, which is how ScanList and the colour case recognise a missing number.
    if (*p < '0' || *p > '9')
    {
        *pEnd = text;
        return 0;
    }
    // Collected as an unsigned magnitude, because 9223372036854775808, the size of the lowest
    // int64_t, does not fit the signed type.
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tested before multiplying, since the product would wrap. With 1844674407370955161
        // collected so far, a digit 5 still fits and a digit 6 does not. The loop runs on after an
        // overflow so that *pEnd lands behind the whole number.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    *pEnd = p;
    constexpr uint64_t maxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // maxPos + 1 is the magnitude of the lowest value. The subtraction is done unsigned, where
    // wrapping is defined: 5 becomes 2^64 - 5, which converts to -5. Negating a signed value would
    // overflow at the lower limit.
    if (negative)
        return (overflow || value > maxPos + 1) ? std::numeric_limits<int64_t>::min()
                                                : static_cast<int64_t>(0 - value);
    return (overflow || value > maxPos) ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    // Expects lo <= hi.
    return v < lo ? lo : (v > hi ? hi : v);
}

// strtol in base 10 limited to the signed 32-bit range.
int32_t ReadLong32(const char* text)
{
    const char* end;
    // The end position is dropped, so trailing text is ignored and text without digits gives 0:
    // "12abc" is 12, "abc" is 0, and "3000000000" becomes 2147483647.
    return static_cast<int32_t>(Clamp(ReadDecimal(text, &end), INT32_MIN, INT32_MAX));
}

// The "0x" prefix form: lower-case x followed by at least one hex digit;
// the value is that of an unsigned 32-bit scan.
bool ReadHexPrefix(const char* text, uint32_t& value)
{
    // The prefix must stand at the very start: no white space, sign or "0X". The second character
    // is looked at only when the first is '0', so an empty text is not overrun.
    if (text[0] != '0' || text[1] != 'x')
        return false;
    uint64_t v = 0;
    bool saturated = false;
    const char* p = text + 2;
    for (;; ++p)
    {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        // A set bit in the top four would be shifted out, so the value saturates from here on. Up
        // to 16 significant digits the low 32 bits are kept: "0x123456789" yields 0x23456789,
        // while a 17th digit yields 0xFFFFFFFF.
        if (v >> 60)
            saturated = true;
        else
            v = (v << 4) | static_cast<uint64_t>(digit);
    }
    // "0x" without a digit is not a hex number; value stays untouched and the caller treats the
    // text as an ordinary one.
    if (p == text + 2)
        return false;
    value = saturated ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return true;
}

double ReadDouble(const char* text, const char** pEnd)
{
    // When there is no number strtod_l sets end to text itself, the same signal ReadDecimal gives,
    // so both kinds of reader fit ScanList.
    char* end = nullptr;
    const double v = strtod_l(text, &end, CLocale());
    *pEnd = end;
    return v;
}

float ReadFloat(const char* text, const char** pEnd)
{
    char* end = nullptr;
    const float v = strtof_l(text, &end, CLocale());
    *pEnd = end;
    return v;
}

// Scans "n, n, n": each number may be preceded by white space, the comma
// must follow the number directly. Returns how many numbers were read.
template <typename T, typename ReadFn> int ScanList(const char* text, T* out, int count, ReadFn read)
{
    // The reader skips white space before a number, so "1, 2,3" gives three numbers, while "1 ,2"
    // stops after one because a blank stands where the comma must be. Text after the last wanted
    // number is ignored.
    const char* p = text;
    for (int i = 0; i < count; ++i)
    {
        if (i)
        {
            if (*p != ',')
                return i;
            ++p;
        }
        const char* end;
        const T v = read(p, &end);
        // An unmoved end means no number was found. Entries read before this point are already in
        // out, so callers that must not change data on failure pass a local array.
        if (end == p)
            return i;
        out[i] = v;
        p = end;
    }
    return count;
}

// scanf "%d": white space, sign, at least one digit; stored as int.
int32_t ReadScanInt(const char* p, const char** pEnd)
{
    // Keeps the low 32 bits instead of clamping: "4294967295" becomes -1 here, but 2147483647 in
    // ReadLong32.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ReadDecimal(p, pEnd))));
}

// ---------------------------------------------------------------------------

template <typename T> T& As(void* p)
{
    // Unchecked: T must be the C type that belongs to the variable's type id, and p must not be
    // null.
    return *static_cast<T*>(p);
}

template <typename T> const T& As(const void* p)
{
    return *static_cast<const T*>(p);
}

// Calls f with a value of the C type of an integer type (char not among
// them); false for the other types.
template <typename F> bool WithIntegerType(VarID id, F f)
{
    // The argument only carries the type; its value is always zero. The comma operator drops
    // whatever f returns, so true means that the id was an integer type. VarID_char is left out
    // because its text form differs from that of a number.
    switch (id)
    {
    case VarID_sbyte:
        return f(int8_t{}), true;
    case VarID_byte:
        return f(uint8_t{}), true;
    case VarID_short:
        return f(int16_t{}), true;
    case VarID_ushort:
        return f(uint16_t{}), true;
    case VarID_int:
        return f(int32_t{}), true;
    case VarID_uint:
        return f(uint32_t{}), true;
    case VarID_int64:
        return f(int64_t{}), true;
    default:
        return false;
    }
}

// Stores the integer types from a 32-bit (or 64-bit) value, truncated.
void StoreInteger(VarID id, void* p, int64_t v)
{
    // A char is stored through int8_t, which has the same size and bits. WithIntegerType would
    // otherwise ignore the id and nothing would be stored.
    if (id == VarID_char)
        id = VarID_sbyte;
    WithIntegerType(id,
                    [&](auto type)
                    {
                        using T = decltype(type);
                        // Going through the unsigned type keeps the low bits: 300 stored as a byte
                        // is 44, and 200 stored as an sbyte is -56.
                        As<T>(p) = static_cast<T>(static_cast<std::make_unsigned_t<T>>(v));
                    });
}

template <typename Member, int Count, typename ReadFn>
bool ScanMembers(void* pData, const char* text, ReadFn read, const char* reason)
{
    // Scanned into a local array first, so a list that is too short leaves the variable's old
    // value whole. The copy relies on the value being Count adjacent members of type Member.
    Member values[Count];
    if (ScanList(text, values, Count, read) < Count)
        return ReportFailure("VARFAC_StrToData", reason);
    std::memcpy(pData, values, sizeof values);
    return true;
}

template <typename Member, int Count> bool ScanLowBytes(void* pData, const char* text, const char* reason)
{
    // Read as full integers, since the members are numbers and not characters, then cut to the low
    // byte: "200" and "-56" both store -56 in an int8_t.
    int32_t values[Count];
    if (ScanList(text, values, Count, ReadScanInt) < Count)
        return ReportFailure("VARFAC_StrToData", reason);
    for (int i = 0; i < Count; ++i)
        static_cast<Member*>(pData)[i] = static_cast<Member>(static_cast<uint8_t>(values[i]));
    return true;
}

} // namespace

// Success is told by the result, not by the text: void, a variant, a zero char in file form and a
// VarTypeID holding VarID_none all return true with out empty. Integer types are tried first, then
// the other built-in types, and whatever is left goes to the registered operations.
bool VARFAC_FormatDataStr(const CVar* pVar, std::string& out, bool display)
{
    out.clear();
    if (!pVar)
        return ReportFailure("VARFAC_FormatDataStr", "null handle to variable");
    const VarID id = pVar->GetTypeID();
    // Fails without a report, unlike the other early failures.
    if (id == VarID_none)
        return false;
    // Must come before the pointer check, because a void variable may have no data.
    if (id == VarID_void)
        return true;
    const void* p = pVar->GetDataPtr();
    if (!p)
        return ReportFailure("VARFAC_FormatDataStr", "cannot get data");

    const bool integer = WithIntegerType(id,
                                         [&](auto type)
                                         {
                                             using T = decltype(type);
                                             if constexpr (std::is_signed_v<T>)
                                                 AppendInt(out, As<T>(p));
                                             else
                                                 AppendUInt(out, As<T>(p));
                                         });
    if (integer)
        return true;
    switch (id)
    {
    case VarID_variant:
        return true;
    case VarID_bool:
        out = As<uint8_t>(p) ? "true" : "false";
        return true;
    case VarID_char:
    {
        const char c = As<char>(p);
        // The file form is the bare character, or nothing for zero. VARFAC_StrToData takes any
        // single character literally, so '#' and digits read back as themselves.
        if (!display)
        {
            if (c)
                out.assign(1, c);
            return true;
        }
        // The letter A shows as 'A' (#65) and a zero char as '' (#0). The code is printed signed,
        // so byte 0xE9 shows as #-23.
        out = "'";
        if (c)
            out += c;
        out += "' (#";
        AppendInt(out, static_cast<signed char>(c));
        out += ')';
        return true;
    }
    case VarID_float:
        // One third shows as "0.333333" but is saved as "0.33333334", which reads back to the same
        // float.
        if (display)
            AppendG(out, As<float>(p));
        else
            AppendExact(out, As<float>(p));
        return true;
    case VarID_double:
        if (display)
            AppendG(out, As<double>(p));
        else
            AppendExact(out, As<double>(p));
        return true;
    case VarID_string:
        if (display)
            out.append(1, '"').append(As<std::string>(p)).append(1, '"');
        else
            out = As<std::string>(p);
        return true;
    case VarID_colour:
    {
        const colour& c = As<colour>(p);
        // Copied into an array so that the text has the order red, green, blue whatever the layout
        // of the struct.
        const int rgb[3] = {c.r, c.g, c.b};
        AppendMembers(out, rgb, 3, NumForm::Int, display);
        return true;
    }
    case VarID_vector3f:
        // Taking the address of x and counting on from there requires the members to be adjacent
        // and of one type. The same holds for the other vector cases.
        AppendMembers(out, &As<vector3f>(p).x, 3, display ? NumForm::FixedF : NumForm::ExactFloat, display);
        return true;
    case VarID_vector3c:
        AppendMembers(out, &As<vector3c>(p).x, 3, NumForm::Int, display);
        return true;
    case VarID_vector3i:
        AppendMembers(out, &As<vector3i>(p).x, 3, NumForm::Int, display);
        return true;
    case VarID_vector3d:
        // Double vectors are displayed in the general form and float vectors in the fixed one: 1.5
        // shows as "1.5" here but as "1.500000" in a vector3f.
        AppendMembers(out, &As<vector3d>(p).x, 3, display ? NumForm::GeneralG : NumForm::ExactDouble,
                      display);
        return true;
    case VarID_vector4c:
        AppendMembers(out, &As<vector4c>(p).x, 4, NumForm::Int, display);
        return true;
    case VarID_vector4i:
        AppendMembers(out, &As<vector4i>(p).x, 4, NumForm::Int, display);
        return true;
    case VarID_vector4f:
        AppendMembers(out, &As<vector4f>(p).x, 4, display ? NumForm::FixedF : NumForm::ExactFloat, display);
        return true;
    case VarID_vector4d:
        AppendMembers(out, &As<vector4d>(p).x, 4, display ? NumForm::GeneralG : NumForm::ExactDouble,
                      display);
        return true;
    case VarID_matrix3f:
        // The nine elements go out in storage order, the order in which ScanMembers puts them
        // back.
        AppendMembers(out, As<matrix3f>(p).m, 9, display ? NumForm::FixedF : NumForm::ExactFloat, display);
        return true;
    case VarID_VarTypeID:
    {
        const VarID stored = As<VarID>(p);
        // No type stored is a valid state, written as empty text instead of being looked up as a
        // name.
        if (stored == VarID_none)
            return true;
        if (!VARFAC_GetTypeName(stored, out, false))
            return ReportFailure("VARFAC_FormatDataStr", "call to VARFAC_GetTypeName failed for "
                               "VarID_VarTypeID variable");
        return true;
    }
    case VarID_hvar:
        // The handle's bytes in memory order.
        if (!BytesToHexStr(p, 8, out))
        {
            out.clear();
            return ReportFailure("VARFAC_FormatDataStr", "call to BinToHex failed for VarID_hvar variable");
        }
        return true;
    case VarID_mapid:
        // A code without a name is kept as its number, which reads back.
        if (!GetMapTypeShortName(As<int32_t>(p), out))
            out = std::to_string(As<int32_t>(p));
        return true;
    default:
        break;
    }

    bool handled = false;
    const bool ok = m4tr::vars::FormatRegistered(id, p, out, display, handled);
    // Whatever was written before the failure is dropped, so the caller never sees half a text.
    if (!ok)
        out.clear();
    return ok;
}

// Each case checks its input before it stores, so a failed call leaves the old value in place. The
// scalar number types do not fail on odd text: "abc" stores 0 in an int or a double.
bool VARFAC_StrToData(CVar* pVar, const char* text)
{
    if (!pVar)
        return ReportFailure("VARFAC_StrToData", "null handle to variable");
    const VarID id = pVar->GetTypeID();
    // Nothing to store, so this succeeds whatever text is, even null.
    if (id == VarID_void)
        return true;
    void* p = pVar->GetDataPtr();
    if (!p)
        return ReportFailure("VARFAC_StrToData", "call to CVar::GetData failed");
    if (!text)
        return ReportFailure("VARFAC_StrToData", "null handle to data string");
    // Only a string may be set from empty text. The check also guarantees a first character, so
    // the char case below can look at text[1].
    if (!*text && id != VarID_string)
        return ReportFailure("VARFAC_StrToData", "zero-length data string");

    uint32_t hex = 0;
    // Worked out once for the char and scalar integer cases. Float and double ignore it, as
    // strtof_l and strtod_l parse hexadecimal text themselves.
    const bool isHex = ReadHexPrefix(text, hex);

    switch (id)
    {
    case VarID_bool:
    {
        // A text outside both lists is refused rather than taken as a number, so "2" is not true.
        static const char* const trueTexts[] = {"true", "1", "t", "y", "yes", "+"};
        static const char* const falseTexts[] = {"false", "0", "f", "n", "no", "-"};
        for (const char* t : trueTexts)
            if (EqualNoCase(text, t))
                return As<uint8_t>(p) = 1, true;
        // The comma operator makes the result true; without it the stored 0 would be returned as a
        // failure.
        for (const char* t : falseTexts)
            if (EqualNoCase(text, t))
                return As<uint8_t>(p) = 0, true;
        return ReportFailure("VARFAC_StrToData", std::string("unrecognised bool value '") + text +
                           "'");
    }
    case VarID_char:
        // The order decides the meaning: "0x41" and "#65" both give 'A', a lone "#" is the
        // character itself, "0" is the digit and not the zero char, and "AB" is refused.
        if (isHex)
            StoreInteger(id, p, hex);
        else if (text[0] == '#' && text[1])
            StoreInteger(id, p, ReadLong32(text + 1));
        else if (text[1] == '\0')
            As<char>(p) = text[0];
        else
            return ReportFailure("VARFAC_StrToData", "incorrect data formatting for char");
        return true;
    case VarID_byte:
    case VarID_short:
    case VarID_int:
    case VarID_sbyte:
    case VarID_ushort:
        // Decimal text is first limited to the signed 32-bit range, then cut to the size of the
        // type: "3000000000" gives 2147483647 in an int, and "70000" gives 4464 in a ushort. Hex
        // text is not limited, so "0xFFFFFFFF" gives -1 in an int.
        StoreInteger(id, p, isHex ? static_cast<int64_t>(hex) : ReadLong32(text));
        return true;
    case VarID_uint:
        // Unsigned, so that the whole range reads back; beyond it the
        // nearest limit.
        if (isHex)
            As<uint32_t>(p) = hex;
        else
        {
            const char* end;
            // "-5" becomes 0 and "5000000000" becomes 4294967295.
            As<uint32_t>(p) = static_cast<uint32_t>(Clamp(ReadDecimal(text, &end), 0, UINT32_MAX));
        }
        return true;
    case VarID_int64:
        // The hex form carries 32 bits and is widened unsigned, so "0xFFFFFFFF" is 4294967295 here
        // and not -1.
        if (isHex)
            As<int64_t>(p) = static_cast<int64_t>(hex);
        else
        {
            const char* end;
            As<int64_t>(p) = ReadDecimal(text, &end);
        }
        return true;
    case VarID_float:
    {
        // Read straight as float: rounding through double could miss the
        // value that the shortest written form stands for.
        const char* end;
        As<float>(p) = ReadFloat(text, &end);
        return true;
    }
    case VarID_double:
    {
        const char* end;
        As<double>(p) = ReadDouble(text, &end);
        return true;
    }
    case VarID_string:
    {
        std::string& s = As<std::string>(p);
        // text must not point into this variable's own string, which is emptied before text is
        // read.
        s.clear();
        const char* t = text;
        // Each "<br/>" becomes a carriage return and line feed, and t moves on by the five
        // characters of the tag: "a<br/>b" turns into two lines. The match is exact, so other
        // spellings stay as they are.
        while (const char* br = std::strstr(t, "<br/>"))
        {
            s.append(t, br).append("\r\n");
            t = br + 5;
        }
        s.append(t);
        return true;
    }
    case VarID_colour:
    {
        // "%d%*c %d%*c %d": after each of the first two numbers any one
        // separator character, then optional white space.
        int32_t v[3];
        // n counts the numbers read. "10;20 30" works, with ';' and the blank as separators. "10 ,
        // 20, 30" fails after the first, because the blank is taken as the separator and the comma
        // then stands where a number is expected.
        int n = 0;
        const char* q = text;
        for (; n < 3; ++n)
        {
            if (n)
            {
                // Without this check, a text that ends after a number would send q past the
                // terminating zero.
                if (!*q)
                    break;
                ++q;
            }
            const char* end;
            v[n] = ReadScanInt(q, &end);
            if (end == q)
                break;
            q = end;
        }
        if (n < 3)
            return ReportFailure("VARFAC_StrToData", std::string("error reading colour value (3 entries "
                            "required for RGB in '") +
                text + "')");
        colour& c = As<colour>(p);
        // Only the low byte is kept, without clamping: 256 becomes 0 and -1 becomes 255.
        c.r = static_cast<uint8_t>(v[0]);
        c.g = static_cast<uint8_t>(v[1]);
        c.b = static_cast<uint8_t>(v[2]);
        return true;
    }
    case VarID_vector3f:
        return ScanMembers<float, 3>(
            p, text, ReadFloat,
            "error reading vector3f value (3 entries required)");
    case VarID_vector3c:
        return ScanLowBytes<int8_t, 3>(
            p, text, "error reading vector3c value (3 entries required)");
    case VarID_vector3i:
        return ScanMembers<int32_t, 3>(
            p, text, ReadScanInt,
            "error reading vector3i value (3 entries required)");
    case VarID_vector3d:
        return ScanMembers<double, 3>(
            p, text, ReadDouble,
            "error reading vector3d value (3 entries required)");
    case VarID_vector4c:
        return ScanLowBytes<int8_t, 4>(
            p, text, "error reading vector3c value (4 entries required)");
    case VarID_vector4i:
        return ScanMembers<int32_t, 4>(
            p, text, ReadScanInt,
            "error reading vector3i value (4 entries required)");
    case VarID_vector4f:
        return ScanMembers<float, 4>(
            p, text, ReadFloat,
            "error reading vector3f value (4 entries required)");
    case VarID_vector4d:
        return ScanMembers<double, 4>(
            p, text, ReadDouble,
            "error reading vector3d value (4 entries required)");
    case VarID_matrix3f:
        return ScanMembers<float, 9>(
            p, text, ReadFloat,
            "error reading matrix3f value (9 entries required)");
    case VarID_VarTypeID:
    {
        const VarID stored = VARFAC_VarTypeInt(text, true);
        if (stored == VarID_none)
            return ReportFailure("VARFAC_StrToData", "invalid data type in VarTypeID");
        As<VarID>(p) = stored;
        return true;
    }
    case VarID_mapid:
    {
        // A number is tried first, and its leading digits are enough; a result of 0 sends the text
        // to the name lookup. This reads back both forms VARFAC_FormatDataStr writes, the short
        // name and the plain number of a code without a name.
        int32_t code = ReadLong32(text);
        if (code == 0)
            code = GetMapTypeFromName(text);
        As<int32_t>(p) = code;
        return true;
    }
    // Types with no reader end here, among them variants, hvar and the registered object types,
    // whose operations hold a Format but no parser.
    default:
        break;
    }
    const std::string name = VARFAC_TypeName(id);
    return ReportFailure("VARFAC_StrToData", "unsupported data type (" + name + "/" +
                       std::to_string(id) + ")");
}

// The conversions that store a value are int to byte, void to string and string to string; pTo
// never changes its type. A test call returns before each store, so it leaves both variables as
// they were.
bool VARFAC_CastVar(const CVar* pFrom, CVar* pTo, bool testOnly)
{
    if (!pFrom)
        return ReportFailure("VARFAC_CastVar", "null handle to 'from' var");
    if (!pTo)
        return ReportFailure("VARFAC_CastVar", "null handle to 'to' var");
    const VarID from = pFrom->GetTypeID();
    const VarID to = pTo->GetTypeID();
    if (from == VarID_none)
        return ReportFailure("VARFAC_CastVar", "invalid 'from' var");
    if (to == VarID_none)
        return ReportFailure("VARFAC_CastVar", "invalid 'to' var");
    if (testOnly && from == to)
        return true;

    const void* pSrc = pFrom->GetDataPtr();
    void* pDst = pTo->GetDataPtr();
    if (!testOnly)
    {
        // Void is exempt because it may have no data. A test call skips both checks, as it does
        // not use the pointers.
        if (!pSrc && from != VarID_void)
            return ReportFailure("VARFAC_CastVar", "cannot get 'from' data");
        if (!pDst && to != VarID_void)
            return ReportFailure("VARFAC_CastVar", "cannot get 'to' data");
    }

    if (to == VarID_byte && from == VarID_int)
    {
        // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
        if (!testOnly)
            As<uint8_t>(pDst) = static_cast<uint8_t>(As<int32_t>(pSrc));
        return true;
    }
    if (to == VarID_string && from == VarID_void)
    {
        // pSrc may be null here and is not read; a void value turns into empty text.
        if (!testOnly)
            As<std::string>(pDst).clear();
        return true;
    }
    if (to == VarID_string && from == VarID_string)
    {
        if (!testOnly)
            As<std::string>(pDst) = As<std::string>(pSrc);
        return true;
    }

    // The names serve the message only. A test call for a pair that has no conversion also arrives
    // here, so asking is reported just like a failed cast.
    std::string fromName, toName;
    if (!VARFAC_GetTypeName(from, fromName, false) || !VARFAC_GetTypeName(to, toName, false))
        return ReportFailure("VARFAC_CastVar", "call to VARFAC_GetTypeName failed");
    return ReportFailure("VARFAC_CastVar", "cannot cast from '" + fromName + "' to '" + toName + "'");
}
