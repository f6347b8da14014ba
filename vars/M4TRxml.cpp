/*
 * Turns variables into XML text and fills a variable list from such text, in memory or on disk.
 * Writing starts at WriteVar, which takes one of three paths (plain value, list, class) and is
 * called again for nested items; the whole text exists before a file is touched. Reading
 * normalises line ends, cuts comments, checks the declaration, then lets ReadVar create an item
 * and fill it, recursing for list items and class members. The readers share one ReadState, whose
 * position moves on through the text. KindOf decides for both directions which types are carried,
 * and EscapeText and Unescape must stay mirror images.
 */
#include "vars/M4TRxml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/Time.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxmlRecords.h"
#include "vars/VarFactory.h"

using namespace m4tr::xml;

namespace
{
// Version and encoding must stay values that ParseText accepts, or text written here could not be
// read back.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
// Deeper nesting than any file of ours holds; a deeper file is refused
// rather than letting the recursive reader run out of stack.
constexpr int kMaxDepth = 200;

std::string UnsupportedText(VarID id)
{
    return "unsupported data type (" + VARFAC_TypeName(id) + "/" + std::to_string(id) + ")";
}

// ---------------------------------------------------------------------------
// Escaping

// Length of the valid UTF-8 sequence at s[i], 0 when the bytes there do not
// form one.
size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    // Goes through unsigned char because plain char may be signed: 0xC3 would then be negative and
    // fail the range tests below.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len;
    // These bounds apply to the second byte only, where some lead bytes narrow the range; later
    // bytes are checked against the full 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out as lead bytes, since they could only start an overlong form of a
    // character below 0x80.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        len = 3;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // give a surrogate, as ED A0 80 would decode to U+D800.
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        len = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF, the last code point.
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    }
    else
        return 0;
    // Has to come before the reads of the following bytes: a sequence cut off by the end of the
    // text counts as invalid.
    if (i + len > s.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return len;
}

// A byte the file cannot carry as it stands (a control character XML
// forbids, NUL, a byte that is not part of valid UTF-8, or one of the two
// non-characters XML forbids) goes as a reference to the private-use
// character kByteEscapeBase + byte. The reader turns only such references
// back into the byte; the character written out as UTF-8 stays itself, so
// every text reads back as it was held and other readers still take the file.
constexpr uint32_t kByteEscapeBase = 0xF700;

// Byte 0x1B becomes "&#xF71B;", from which Unescape gets 0xF71B - 0xF700 = 0x1B. The "F7" in the
// prefix must agree with kByteEscapeBase.
void AppendByteEscape(std::string& out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "&#xF7";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
    out += ';';
}

// Where the text goes: a plain value writes a CR LF line break as "<br/>",
// as files always did; a class member and a name write CR and LF each as its
// own reference; a name also escapes '"' and the tab, which an attribute
// would turn into a blank.
enum class TextPlace
{
    Value,
    Member,
    Name
};

// Walks the text once and decides byte by byte, in a fixed order: line breaks, tab, other control
// characters, bytes from 0x80 up, then plain ASCII. Each branch moves i past exactly what it has
// written and goes back to the loop head.
std::string EscapeText(std::string_view in, TextPlace place)
{
    std::string out;
    out.reserve(in.size() + 8);
    for (size_t i = 0; i < in.size();)
    {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n')
        {
            // Only CR directly followed by LF, in a plain value, becomes the tag, and both bytes
            // are consumed. So "a\r\nb\n" is written as "a<br/>b&#10;".
            if (place == TextPlace::Value && c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
            {
                out += "<br/>";
                i += 2;
                continue;
            }
            // A raw CR LF would not survive, because ToTextMode drops the CR when the text is
            // read; references pass through it unchanged.
            out += c == '\r' ? "&#13;" : "&#10;";
            ++i;
            continue;
        }
        if (c == '\t')
        {
            out += place == TextPlace::Name ? "&#9;" : "\t";
            ++i;
            continue;
        }
        // CR, LF and tab were dealt with above, so what is left below 0x20, NUL included, is
        // forbidden in XML 1.0.
        if (c < 0x20)
        {
            AppendByteEscape(out, c);
            ++i;
            continue;
        }
        if (c >= 0x80)
        {
            // The test below checks len == 3 first, which guarantees that in[i + 1] and in[i + 2]
            // exist before they are read.
            const size_t len = Utf8SequenceLength(in, i);
            // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
            const bool nonCharacter = len == 3 && c == 0xEF && static_cast<unsigned char>(in[i + 1]) == 0xBF &&
                                      static_cast<unsigned char>(in[i + 2]) >= 0xBE;
            // Only the one bad byte is escaped and the scan resumes right after it, so good text
            // behind it is kept: the bytes C3 41 become "&#xF7C3;A".
            if (len == 0)
            {
                AppendByteEscape(out, c);
                ++i;
            }
            else if (nonCharacter)
            {
                // U+FFFE goes out as "&#xF7EF;&#xF7BF;&#xF7BE;"; the reader turns each reference
                // into one byte, which together form the character again.
                for (size_t k = 0; k < len; ++k)
                    AppendByteEscape(out, static_cast<unsigned char>(in[i + k]));
                i += len;
            }
            else
            {
                out.append(in.substr(i, len));
                i += len;
            }
            continue;
        }
        // Escaping '<' and '>' is what lets the readers find end tags, comments and "<br/>" by
        // plain text search: none of these can come from the content of a value.
        AppendXmlEscaped(out, static_cast<char>(c), place == TextPlace::Name);
        ++i;
    }
    return out;
}

// Expects a valid code point; Unescape has already refused surrogates and values above 0x10FFFF.
// Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Replaces the entities the writer makes (and numeric ones, a byte escape
// by its byte); a '&' that starts no known entity stays as it is, so files
// written before escaping read as they always did.
std::string Unescape(std::string_view in)
{
    if (in.find('&') == std::string_view::npos)
        return std::string(in);
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();)
    {
        if (in[i] != '&')
        {
            out += in[i++];
            continue;
        }
        const size_t semi = in.find(';', i + 1);
        // Between '&' and ';' there may be at most 11 characters, enough for "#x10FFFF". A
        // semicolon further off belongs to ordinary text, so the '&' is copied as it is.
        if (semi == std::string_view::npos || semi - i > 12)
        {
            out += in[i++];
            continue;
        }
        const std::string_view ent = in.substr(i + 1, semi - i - 1);
        bool done = true;
        if (ent == "amp")
            out += '&';
        else if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#')
        {
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            // strtoul needs a terminating zero, which a view into the text does not have, hence
            // the copy.
            const std::string digits(ent.substr(hex ? 2 : 1));
            char* end = nullptr;
            errno = 0;
            const unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The empty test must stand first, because end is still null then. The sign and blank
            // tests are needed since strtoul would accept those itself, and surrogates have no
            // UTF-8 form. "&#xF701;" gives the single byte 0x01, "&#65;" gives "A", and "&#0;"
            // stays as text.
            if (digits.empty() || errno || *end || cp == 0 || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF) || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ')
                done = false;
            else if (cp >= kByteEscapeBase && cp <= kByteEscapeBase + 0xFF)
                out += static_cast<char>(cp - kByteEscapeBase);
            else
                AppendUtf8(out, static_cast<uint32_t>(cp));
        }
        else
            done = false;
        // When nothing matched, only the '&' is copied and the scan goes on with the next
        // character, so an entity starting later is still found: "&&lt;" reads as "&<".
        if (done)
            i = semi + 1;
        else
            out += in[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Kinds of type ids as the files carry them

enum class XmlKind
{
    // Not carried by the files: refused when writing and when reading.
    None,
    // Text between the tags, with no child elements.
    Plain,
    // Child elements that become items of the variable's own list.
    List,
    // Child elements that stand for members and are collected in a temporary list when read.
    Class
};

// The one gate for both directions: WriteVar refuses None before it adds any text, ReadVar before
// it creates an item. A type added here as Class also needs handling in WriteData_Class and
// ReadData_Class, or in the record functions they fall back on.
XmlKind KindOf(VarID id)
{
    switch (id)
    {
    case VarID_void:
    case VarID_bool:
    case VarID_char:
    case VarID_byte:
    case VarID_short:
    case VarID_int:
    case VarID_int64:
    case VarID_float:
    case VarID_double:
    case VarID_string:
    case VarID_colour:
    case VarID_vector3f:
    case VarID_VarTypeID:
    case VarID_mapid:
    case VarID_vector3c:
    case VarID_vector3i:
    case VarID_vector3d:
    case VarID_sbyte:
    case VarID_ushort:
    case VarID_uint:
        return XmlKind::Plain;
    case VarID_varlist:
        return XmlKind::List;
    case VarID_buffer:
    case VarID_FileConfig:
    case VarID_filesel:
    case VarID_dirsel:
    case VarID_combosel:
    case VarID_WaterBody:
        return XmlKind::Class;
    default:
        return XmlKind::None;
    }
}

// ---------------------------------------------------------------------------
// Writing

void AppendTabs(std::string& out, int level)
{
    // A negative level would turn into a huge count in this cast. WriteVar refuses negative
    // levels, and the level only grows on the way down.
    out.append(static_cast<size_t>(level), '\t');
}

// Declared ahead because the recursion is mutual: WriteVar calls the list and class writers, and
// these call WriteVar for nested items.
bool WriteVar(std::string& out, const CVar* pVar, int level);

// The value text of a plain element.
bool WriteData_StdType(std::string& out, const CVar& var)
{
    // A void has no value, so nothing stands between its tags.
    if (var.GetTypeID() == VarID_void)
        return true;
    if (var.GetTypeID() == VarID_char)
    {
        // A character that would not survive as text goes by its code.
        const auto c = *static_cast<const unsigned char*>(var.GetDataPtr());
        // 'A' is written as "A", a line feed as "#10" and byte 0xE9 as "#233".
        if (c < 0x20 || c >= 0x7F)
            out += "#" + std::to_string(c);
        else
            AppendXmlEscaped(out, static_cast<char>(c), false);
        return true;
    }
    std::string text;
    // The formatter's text is escaped as a whole below, so it must arrive unescaped or entities in
    // it would be escaped twice.
    if (!VARFAC_FormatDataStr(&var, text, false))
        return ReportFailure("M4TRxml_WriteData_StdType", "call to fprintf failed");
    out += EscapeText(text, TextPlace::Value);
    return true;
}

// Writes the items one tab deeper than the list itself. The indentation before the end tag is
// added here, the end tag by WriteVar.
bool WriteData_VarList(std::string& out, const CVar& var, int level)
{
    const CVarList* pList = var.GetList();
    if (!pList)
        return ReportFailure("M4TRxml_WriteData_VarList", "cannot get list data handle");
    // The reader refuses a list that holds one name twice, so such a list is
    // not written at all.
    std::vector<std::string_view> names;
    // The views borrow the names instead of copying them, so the list must not change while they
    // are in use.
    names.reserve(static_cast<size_t>(pList->nItems()));
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        // Unnamed items may occur any number of times and are left out of the check. An item that
        // cannot be fetched is passed over here but makes the writing loop below fail.
        if (pList->GetItemI(i, &pItem) && !pItem->GetName().empty())
            names.push_back(pItem->GetName());
    }
    // Sorting brings equal names side by side, so one pass over neighbours finds them: b, a, b
    // becomes a, b, b.
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        return ReportFailure("M4TRxml_WriteData_VarList",
                             "name '" + std::string(*twice) + "' is used twice in list '" + var.GetName() + "'");
    // An empty list keeps start tag, indentation and end tag on one line.
    if (pList->nItems() > 0)
        out += "\r\n";
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem))
            return ReportFailure("M4TRxml_WriteData_VarList", "cannot get var list member");
        if (!WriteVar(out, pItem, level + 1))
            return ReportFailure("M4TRxml_WriteData_VarList", "call to M4TRxml_WriteVar failed");
    }
    AppendTabs(out, level);
    return true;
}

// The level passed in is already that of the members, so the option list is written at the same
// level and sits beside them.
bool WriteData_Class_FileConfig(std::string& out, const CFileConfig& cfg, int level)
{
    Writer w(out, level);
    w.String("FullName", cfg.FullName);
    w.String("FileExt", cfg.FileExt);
    w.String("InfoStr", cfg.InfoStr);
    w.Bool("Default", cfg.Default);
    w.Int("Flags", cfg.Flags);
    // Written only when set. A file without the element leaves the field at the value it was
    // created with, because ReadBool changes nothing when its lookup fails.
    if (cfg.IsPluginFormat)
    {
        w.Bool("IsPluginFormat", true);
        w.String("PluginName", cfg.PluginName);
    }
    CVarList* pOptions = nullptr;
    // An empty option list is not written at all. FillFileConfig looks this element up under the
    // name "Options", so the variable must carry that name to be read back.
    if (cfg.GetOptionList(&pOptions) && pOptions->nItems() > 0)
    {
        CVar* pOptionsVar = nullptr;
        if (!const_cast<CFileConfig&>(cfg).GetOptionListVar(&pOptionsVar) ||
            !WriteVar(out, pOptionsVar, level))
            return ReportFailure("M4TRxml_WriteData_Class_FileConfig", "cannot write option list");
    }
    return true;
}

// Puts the members on lines of their own between the tags. Member names are the link to
// ReadData_Class, which finds them by name: renaming one here without the reader loses its value
// in existing files.
bool WriteData_Class(std::string& out, const CVar& var, int level)
{
    const void* pData = var.GetDataPtr();
    if (!pData)
        return ReportFailure("M4TRxml_WriteData_Class", "cannot get var data");
    out += "\r\n";
    Writer w(out, level + 1);
    switch (var.GetTypeID())
    {
    case VarID_FileConfig:
        if (!WriteData_Class_FileConfig(out, *static_cast<const CFileConfig*>(pData), level + 1))
            return ReportFailure("M4TRxml_WriteData_Class",
                                 "call to M4TRxml_WriteData_Class_FileConfig failed");
        break;
    case VarID_filesel:
    {
        const auto& sel = *static_cast<const CFileSelector*>(pData);
        w.String("FileName", sel.FileName);
        w.String("FilterStr", sel.FilterStr);
        w.String("DefaultExt", sel.DefaultExt);
        w.String("DefaultDir", sel.DefaultDir);
        w.Bool("IsOpenDlg", sel.IsOpenDlg);
        break;
    }
    case VarID_dirsel:
        w.String("Path", static_cast<const CDirSelector*>(pData)->Path);
        break;
    // Buffer, combosel and WaterBody arrive here. The record code may give its own reason in
    // error; an empty one is replaced by the general text.
    default:
    {
        std::string error;
        if (!WriteRecordMembers(var.GetTypeID(), pData, w, error))
            return ReportFailure("M4TRxml_WriteData_Class",
                                 error.empty() ? std::string("unsupported data type") : error);
        break;
    }
    }
    AppendTabs(out, level);
    return true;
}

// Writes one whole element: indentation, start tag with the optional name, content, end tag and
// line break. The refusals up to the kind test come before any text is added; a failure further
// down leaves a partial element in out, so callers must discard the text when this returns false.
bool WriteVar(std::string& out, const CVar* pVar, int level)
{
    if (!pVar)
        return ReportFailure("M4TRxml_WriteVar", "invalid handle to vvar");
    const VarID id = pVar->GetTypeID();
    if (id == VarID_none)
        return ReportFailure("M4TRxml_WriteVar", "var not initialised");
    if (level < 0)
        return ReportFailure("M4TRxml_WriteVar", "invalid tab count");
    std::string typeName;
    if (!VARFAC_GetTypeName(id, typeName, false))
        return ReportFailure("M4TRxml_WriteVar", "call to VARFAC_GetTypeName failed");
    const XmlKind kind = KindOf(id);
    if (kind == XmlKind::None)
        return ReportFailure("M4TRxml_WriteVar", UnsupportedText(id));

    AppendTabs(out, level);
    out += '<';
    out += typeName;
    // An unnamed variable gets no name attribute, and ReadVar creates an unnamed item for such a
    // tag.
    if (!pVar->GetName().empty())
    {
        out += " name=\"";
        out += EscapeText(pVar->GetName(), TextPlace::Name);
        out += '"';
    }
    out += '>';

    switch (kind)
    {
    case XmlKind::Plain:
        if (!WriteData_StdType(out, *pVar))
            return ReportFailure("M4TRxml_WriteVar", "call to M4TRxml_WriteData_StdType failed");
        break;
    case XmlKind::List:
        if (!WriteData_VarList(out, *pVar, level))
            return ReportFailure("M4TRxml_WriteVar", "call to M4TRxml_WriteData_VarList failed");
        break;
    // Only Class can get here, as None was refused above.
    default:
        if (!WriteData_Class(out, *pVar, level))
            return ReportFailure("M4TRxml_WriteVar", "call to M4TRxml_WriteData_Class failed");
        break;
    }
    out += "</";
    out += typeName;
    out += ">\r\n";
    return true;
}

// Writes the bytes whole in place of path, on the disk before they replace
// it; on any failure path stays as it was and nothing is left beside it.
bool WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    platform::ReplacingFile file;
    int code = 0;
    if (!file.Open(path, code))
        return ReportFailure("M4TRxml_WriteFile", "cannot open file '" + path + "' for writing");
    if (!file.Write(bytes.data(), bytes.size(), code))
        return ReportFailure("M4TRxml_WriteFile", "cannot write file '" + path + "' (" + SysErrorText(code) + ")");
    if (!file.Commit(true, code))
        return ReportFailure("M4TRxml_WriteFile",
                             "cannot replace file '" + path + "' (" + SysErrorText(code) + ")");
    return true;
}

// ---------------------------------------------------------------------------
// Reading

std::string_view Trim(std::string_view s)
{
    // The result is a view into the text passed in and must not outlive it.
    const char* ws = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    // Some other character was found above, so this search succeeds as well and e is not below b.
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The text a program reading in text mode sees: CR LF as LF, ending at the
// first zero byte.
std::string ToTextMode(std::string_view raw)
{
    // Cut before the loop, so nothing behind the zero byte gets into the text, even if the file
    // goes on.
    const size_t nul = raw.find('\0');
    if (nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // Only the CR directly before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a lone CR
        // stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    return text;
}

// Works on the whole text before any parsing. A value written by EscapeText cannot be mistaken for
// a comment, since its '<' is held as "&lt;".
bool RemoveComments(std::string& text)
{
    size_t from = 0;
    for (;;)
    {
        const size_t begin = text.find("<!--", from);
        if (begin == std::string::npos)
            return true;
        const size_t end = text.find("-->", begin);
        if (end == std::string::npos)
            return ReportFailure("M4TRxml_ReadFile", "comment not closed (parsing error)");
        // The 3 is the length of "-->". In "<!<!--x-->--y-->" the first cut at 2 leaves
        // "<!--y-->", which is found only because the search steps back to 0.
        text.erase(begin, end + 3 - begin);
        // Cutting may join text into a new "<!--" just before the cut.
        from = begin >= 3 ? begin - 3 : 0;
    }
}

// The quoted value of the declaration's attribute that starts at `at`;
// false (reported under op) when its '=' or a quote is missing.
bool QuotedAttribute(const char* op, std::string_view decl, size_t at, const char* name, std::string& value)
{
    const auto refuse = [&](const char* what) {
        return ReportFailure(op,
                             std::string("invalid XML ") + name + " declaration (" + what + " not found)");
    };
    // Each search goes on from where the last one matched, so the order name, '=', opening and
    // closing quote is enforced. Only double quotes are recognised.
    const size_t eq = decl.find('=', at);
    if (eq == std::string_view::npos)
        return refuse("=");
    const size_t q1 = decl.find('"', eq);
    if (q1 == std::string_view::npos)
        return refuse("starting \"");
    const size_t q2 = decl.find('"', q1 + 1);
    if (q2 == std::string_view::npos)
        return refuse("closing \"");
    value = decl.substr(q1 + 1, q2 - q1 - 1);
    return true;
}

// Finds the declaration; on success pos is just before the root element.
bool ReadDecl(const std::string& text, size_t& pos, std::string& version, std::string& encoding)
{
    const char* op = "M4TRxml_ReadDecl";
    version.clear();
    encoding.clear();
    const size_t start = text.find("<?xml", pos);
    if (start == std::string::npos)
    {
        // This does not fail here, but version stays empty and ParseText then refuses it as
        // unsupported.
        ReportError(std::string(op) + " warning:\r\n - XML declaration not found");
        return true;
    }
    const size_t close = text.find("?>", start);
    if (close == std::string::npos)
        return ReportFailure(op, "'<?xml' declaration not closed");
    // The 5 skips "<?xml". For the declaration the writer makes, this leaves version="1.0"
    // encoding="utf-8".
    const std::string_view decl = Trim(std::string_view(text).substr(start + 5, close - start - 5));

    const size_t v = decl.find("version");
    if (v == std::string_view::npos)
        return ReportFailure(op, "version not found in XML declaration");
    if (!QuotedAttribute(op, decl, v, "version", version))
        return false;

    // Unlike the version, the encoding may be missing; it is then left empty, which ParseText
    // accepts.
    const size_t e = decl.find("encoding");
    if (e != std::string_view::npos && !QuotedAttribute(op, decl, e, "encoding", encoding))
        return false;
    // This is the '>' of "?>". ReadVar searches for the next '<', so the remaining character does
    // no harm.
    pos = close + 1;
    return true;
}

// Handed by reference through the whole recursion, so that a nested reader leaves the position
// where its caller has to go on.
struct ReadState
{
    // Refers to the caller's text, which must outlive this state and stay unchanged, as pos is an
    // offset into it.
    const std::string& text;
    size_t pos = 0;
    // Number of elements open around the current one; ReadVar raises and lowers it.
    int depth = 0;
};

// Declared ahead because ReadVar and ReadData_Class call each other through ReadData.
bool ReadVar(ReadState& st, CVarList& list);

// Takes everything up to the end tag as the value and moves the position behind that tag. The end
// tag must repeat the type as the start tag spelled it, letter case included, unlike the
// comparison in ReadData_Class.
bool ReadData_StdType(ReadState& st, CVar& var, const std::string& typeText)
{
    const char* op = "M4TRxml_ReadData_StdType";
    const std::string endTag = "</" + typeText + ">";
    const size_t end = st.text.find(endTag, st.pos);
    if (end == std::string::npos)
        return ReportFailure(op, "Close tag not found");
    const std::string_view value = std::string_view(st.text).substr(st.pos, end - st.pos);
    st.pos = end + endTag.size();
    // With no text the variable keeps the value it was created with; the conversion is not called.
    if (var.GetTypeID() == VarID_void || value.empty())
        return true;

    if (var.GetTypeID() == VarID_string)
    {
        // Line breaks first, so that an escaped "&lt;br/&gt;" stays literal.
        std::string s;
        size_t from = 0;
        for (;;)
        {
            // The pieces between the tags are unescaped one by one: "a<br/>b&lt;br/&gt;" gives a,
            // CR LF, then b followed by the literal text "<br/>".
            const size_t br = value.find("<br/>", from);
            s += Unescape(
                value.substr(from, br == std::string_view::npos ? std::string_view::npos : br - from));
            if (br == std::string_view::npos)
                break;
            s += "\r\n";
            from = br + 5;
        }
        if (!var.SetValue(&s))
            return ReportFailure(op, "Error interpreting data");
        return true;
    }
    const std::string plain = Unescape(value);
    if (!VARFAC_StrToData(&var, plain.c_str()))
        return ReportFailure(op, "Error interpreting data");
    return true;
}

// Looks the members up by name, so their order in the file does not matter.
void FillFileConfig(CFileConfig& cfg, const CVarList& m)
{
    m.GetItemValueA("FullName", VarID_string, &cfg.FullName);
    m.GetItemValueA("FileExt", VarID_string, &cfg.FileExt);
    m.GetItemValueA("InfoStr", VarID_string, &cfg.InfoStr);
    ReadBool(m, "Default", cfg.Default);
    m.GetItemValueA("Flags", VarID_int, &cfg.Flags);
    ReadBool(m, "IsPluginFormat", cfg.IsPluginFormat);
    m.GetItemValueA("PluginName", VarID_string, &cfg.PluginName);
    CVarList* pOptions = nullptr;
    CVar* pSrc = nullptr;
    // The source list belongs to the temporary member list, which ends with ReadData_Class, so its
    // contents go over through CopyList and no pointer to it is kept.
    if (cfg.GetOptionList(&pOptions) && m.GetItemA("Options", &pSrc) && pSrc->GetList())
        pOptions->CopyList(pSrc->GetList());
}

// Reads child elements until the matching end tag. The loop is the same for lists and classes;
// only the target differs, and for a class the members are moved into the object once all of them
// have been read.
bool ReadData_Class(ReadState& st, CVar& var, const std::string& typeText)
{
    const char* op = "M4TRxml_ReadData_Class";
    const std::string endTag = "</" + typeText + ">";
    // A list reads its items straight into its own list; a class reads its
    // members into a temporary list first.
    CVarList members;
    CVarList* pTarget = var.GetTypeID() == VarID_varlist ? var.GetList() : &members;
    if (!pTarget)
        return ReportFailure(op, "cannot get var data handle");
    for (;;)
    {
        // Only looks ahead: the position is not moved, so ReadVar finds this same '<' again when
        // the tag turns out to be a child. Text between child elements is skipped.
        const size_t lt = st.text.find('<', st.pos);
        if (lt == std::string::npos)
            return ReportFailure(op, "Tag not closed");
        const size_t gt = st.text.find('>', lt);
        if (gt == std::string::npos)
            return ReportFailure(op, "Tag not closed (missing '>')");
        // The whole tag has to match. Another end tag goes on to ReadVar, where "</int>" is looked
        // up as a type named "/int".
        if (EqualNoCase(std::string_view(st.text).substr(lt, gt + 1 - lt), endTag))
        {
            st.pos = gt + 1;
            break;
        }
        if (!ReadVar(st, *pTarget))
            return ReportFailure(op, "Call to M4TRxml_ReadVar for member failed");
    }
    // The items were created straight in the variable's own list, so nothing is left to transfer.
    if (var.GetTypeID() == VarID_varlist)
        return true;

    void* pData = var.GetDataPtr();
    if (!pData)
        return ReportFailure(op, "cannot get var data handle");
    switch (var.GetTypeID())
    {
    case VarID_FileConfig:
        FillFileConfig(*static_cast<CFileConfig*>(pData), members);
        return true;
    case VarID_filesel:
    {
        auto& sel = *static_cast<CFileSelector*>(pData);
        members.GetItemValueA("FileName", VarID_string, &sel.FileName);
        members.GetItemValueA("DefaultExt", VarID_string, &sel.DefaultExt);
        members.GetItemValueA("DefaultDir", VarID_string, &sel.DefaultDir);
        members.GetItemValueA("FilterStr", VarID_string, &sel.FilterStr);
        ReadBool(members, "IsOpenDlg", sel.IsOpenDlg);
        return true;
    }
    case VarID_dirsel:
        members.GetItemValueA("Path", VarID_string, &static_cast<CDirSelector*>(pData)->Path);
        return true;
    // Counterpart of the default branch in WriteData_Class, for the same types.
    default:
    {
        std::string error;
        if (ReadRecordMembers(var.GetTypeID(), pData, members, error))
            return true;
        return ReportFailure(op, error.empty() ? std::string("unsupported data type") : error);
    }
    }
}

// Picks the reader by kind. Lists and classes share ReadData_Class, whereas the writer has a
// function for each.
bool ReadData(ReadState& st, CVar& var, const std::string& typeText)
{
    const char* op = "M4TRxml_ReadData";
    switch (KindOf(var.GetTypeID()))
    {
    case XmlKind::Plain:
        if (!ReadData_StdType(st, var, typeText))
            return ReportFailure(op, "call to M4TRxml_ReadData_StdType failed");
        return true;
    case XmlKind::List:
    case XmlKind::Class:
        if (!ReadData_Class(st, var, typeText))
            return ReportFailure(op, "call to M4TRxml_ReadData_Class failed");
        return true;
    // ReadVar has refused these types before creating the item, so this is a second guard for
    // other callers.
    default:
        return ReportFailure(op, UnsupportedText(var.GetTypeID()));
    }
}

// Reads one element into a new item of list: parses the start tag, checks the type, creates the
// item, then has ReadData fill it. The item is created before its content is read, and nothing
// here removes it again when that fails, so a false result can leave partly filled items in the
// list.
bool ReadVar(ReadState& st, CVarList& list)
{
    const char* op = "M4TRxml_ReadVar";
    const size_t lt = st.text.find('<', st.pos);
    if (lt == std::string::npos)
        return ReportFailure(op, "start tag not found");
    // The first '>' ends the tag, even inside quotes, so a name must carry it as "&gt;", as
    // EscapeText writes it.
    const size_t gt = st.text.find('>', lt);
    if (gt == std::string::npos)
        return ReportFailure(op, "start tag not closed");
    st.pos = gt + 1;
    const std::string_view tag = Trim(std::string_view(st.text).substr(lt + 1, gt - lt - 1));

    std::string typeText;
    std::string name;
    // For the tag content string name="Title" this gives the type "string" and the name "Title".
    // Only a blank separates the two, and attributes other than the name are ignored.
    const size_t blank = tag.find(' ');
    if (blank != std::string_view::npos)
    {
        typeText = tag.substr(0, blank);
        const size_t n = tag.find("name", blank);
        if (n != std::string_view::npos)
        {
            const size_t eq = tag.find('=', n);
            if (eq == std::string_view::npos)
                return ReportFailure("M4TRxml_ReadDecl",
                                     "invalid XML tag, assignment operator missing for name attribute");
            const size_t q1 = tag.find('"', eq);
            if (q1 == std::string_view::npos)
                return ReportFailure("M4TRxml_ReadDecl",
                                     "invalid XML tag, starting \" for name attribute not found");
            // The next double quote closes the name, which is why names are written with "&quot;"
            // for their own quotes.
            const size_t q2 = tag.find('"', q1 + 1);
            if (q2 == std::string_view::npos)
                return ReportFailure("M4TRxml_ReadDecl",
                                     "invalid XML tag, closing \" for name attribute not found");
            name = Unescape(tag.substr(q1 + 1, q2 - q1 - 1));
        }
    }
    else
        typeText = tag;

    if (typeText.empty())
        return ReportFailure(op, "zero-length type string");
    const VarID id = VARFAC_VarTypeInt(typeText.c_str(), false);
    if (id == VarID_none)
        return ReportFailure(op, "invalid or unrecognised data type");
    // Types the files do not carry are refused before anything is created,
    // so a file cannot make the program build windows or maps.
    if (KindOf(id) == XmlKind::None)
    {
        ReportFailure("M4TRxml_ReadData", UnsupportedText(id));
        return ReportFailure(op, "call to M4TRxml_ReadData failed");
    }
    // The root element is checked at depth 0, so 200 nested elements are accepted and the 201st is
    // refused.
    if (st.depth >= kMaxDepth)
        return ReportFailure(op, "elements nested too deeply");
    CVar* pNew = nullptr;
    // Names are taken as written: an item "a.b" may stand beside a list "a"
    // that holds "b".
    if (!list.CreateAsStored(id, name.empty() ? nullptr : name.c_str(), &pNew) || !pNew)
        return ReportFailure(op, "call to CVarList::Create failed");
    // Lowered again before the result is looked at, so the count stays balanced on failure too.
    ++st.depth;
    const bool ok = ReadData(st, *pNew, typeText);
    --st.depth;
    if (!ok)
        return ReportFailure(op, "call to M4TRxml_ReadData failed");
    return true;
}

// Everything after reading the file: comments, declaration, root element.
bool ParseText(std::string text, CVarList* pList, unsigned flags, const std::string& path, uint32_t startTick)
{
    const char* op = "M4TRxml_ReadFile";
    const uint32_t parseStart = platform::GetTickCount();
    // text is this function's own copy and may be cut. This must come before ReadDecl, because
    // positions found earlier would no longer fit the shortened text.
    if (!RemoveComments(text))
        return false;

    size_t pos = 0;
    std::string version, encoding;
    if (!ReadDecl(text, pos, version, encoding))
        return ReportFailure(op, "call to M4TRxml_ReadDecl failed");
    // An exact comparison: an empty version from a missing declaration fails here as well.
    if (version != "1.0")
        return ReportFailure(op, "unsupported XML version (\"" + version + "\")");
    if (!encoding.empty() && !EqualNoCase(encoding, "utf-8"))
        return ReportFailure(op, "unsupported XML encoding (\"" + encoding + "\")");
    ReadState st{text, pos, 0};
    // Exactly one root element is read and becomes one item of pList; whatever follows it is
    // ignored.
    if (!ReadVar(st, *pList))
        return ReportFailure(op, "call to M4TRxml_ReadVar failed");
    if (flags & (M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT))
    {
        // The differences are unsigned, so they stay right when the tick counter wraps to 0
        // between two readings.
        const uint32_t now = platform::GetTickCount();
        WriteLogStr("M4TRxml_ReadFile - parsed in " + std::to_string(now - parseStart) + "ms (" +
                    std::to_string(now - startTick) + "ms total)");
    }
    // Logs the text as it was parsed: comments removed and CR LF turned into LF.
    if (flags & M4TRXML_LOG_TEXT)
        WriteLogStr("Contents of '" + path + "' follows:\r\n" + text + "\r\n");
    return true;
}
} // namespace

// Escapes one character. A double quote needs it only inside an attribute, where it would end the
// value, so quote is passed as true for names alone in this code.
void AppendXmlEscaped(std::string& out, char c, bool quote)
{
    switch (c)
    {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        if (quote)
            out += "&quot;";
        else
            out += c;
        break;
    default:
        out += c;
        break;
    }
}

// ---------------------------------------------------------------------------
// Member writer shared with the record types

namespace m4tr::xml
{
// Writes a whole member element on a line of its own. Neither name nor fileText is escaped here:
// the name must be free of markup characters, and the caller must have escaped the text. ReadVar
// parses these elements like any other, so typeName must be a type it recognises.
void Writer::Member(const char* typeName, const char* name, const std::string& fileText)
{
    AppendTabs(m_Out, m_Level);
    m_Out += '<';
    m_Out += typeName;
    m_Out += " name=\"";
    m_Out += name;
    m_Out += "\">";
    m_Out += fileText;
    m_Out += "</";
    m_Out += typeName;
    m_Out += ">\r\n";
}

void Writer::String(const char* name, const std::string& value)
{
    // The Member form writes CR and LF as "&#13;&#10;" and not as "<br/>"; ReadData_StdType
    // understands both.
    Member("string", name, EscapeText(value, TextPlace::Member));
}

void Writer::Int(const char* name, int value)
{
    Member("int", name, std::to_string(value));
}

void Writer::Int64(const char* name, long long value)
{
    Member("int64", name, std::to_string(value));
}

void Writer::Bool(const char* name, bool value)
{
    Member("bool", name, value ? "true" : "false");
}

// Sets out only when the lookup succeeds, so a member missing from an older file keeps the
// caller's value.
void ReadBool(const CVarList& members, const char* name, bool& out)
{
    // Goes through a byte because storing anything but 0 or 1 in a bool directly is undefined;
    // here any nonzero value counts as true.
    uint8_t value = 0;
    if (members.GetItemValueA(name, VarID_bool, &value))
        out = value != 0;
}
} // namespace m4tr::xml

// ---------------------------------------------------------------------------
// Interface

bool M4TRxml_WriteString(const CVar* pVar, std::string& out)
{
    // Replaces whatever out held. After a failure it contains the declaration and perhaps part of
    // an element, so it is usable only when the result is true.
    out = kDeclaration;
    return WriteVar(out, pVar, 0);
}

bool M4TRxml_WriteFile(const char* path, const CVar* pVar)
{
    const char* op = "M4TRxml_WriteFile";
    if (!path)
        return ReportFailure(op, "invalid string handle");
    if (!*path)
        return ReportFailure(op, "filename string is zero-length");
    if (!pVar)
        return ReportFailure(op, "invalid data var handle");
    if (pVar->GetTypeID() == VarID_none)
        return ReportFailure(op, "data var not initialised");
    // The whole text is made first: a variable that cannot be written
    // leaves the file on disk untouched.
    std::string text;
    if (!M4TRxml_WriteString(pVar, text))
        return ReportFailure(op, "call to M4TRxml_WriteVar failed");
    // An empty directory part means there is nothing to create. This step comes after the text is
    // made, so a variable that cannot be written leaves no new folder behind either.
    const std::string dir = GetFileDir(path);
    if (!dir.empty() && !CreateDir(dir))
        return ReportFailure(op, "cannot create directory for file '" + std::string(path) + "'");
    return WriteFileReplacing(path, text);
}

bool M4TRxml_ReadString(const std::string& text, CVarList* pList)
{
    if (!pList)
        return ReportFailure("M4TRxml_ReadFile", "invalid data list handle");
    // Gives the text the same line-end treatment as a file, so both ways in parse alike. The flags
    // are 0, which switches off the logging that would use the path and the start tick.
    return ParseText(ToTextMode(text), pList, 0, std::string(), platform::GetTickCount());
}

// Loads the whole file, normalises it and hands it to ParseText. The start tick is taken first so
// that the logged total includes opening and reading.
bool M4TRxml_ReadFile(const char* path, CVarList* pList, unsigned flags)
{
    const char* op = "M4TRxml_ReadFile";
    const uint32_t start = platform::GetTickCount();
    if (!path)
        return ReportFailure(op, "invalid string handle");
    if (!*path)
        return ReportFailure(op, "filename string is zero-length");
    if (!pList)
        return ReportFailure(op, "invalid data list handle");
    const bool logSteps = flags & (M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT);
    if (logSteps)
        WriteLogStr("M4TRxml_ReadFile - reading '" + std::string(path) + "'");

    // A folder would open like a file and report a size nobody can
    // allocate; a FIFO would wait for a writer: only a regular file is read.
    std::string refusal;
    // release() gives up the automatic closing, so each return from here to the end of the read
    // loop has to close the file itself.
    std::FILE* file = platform::OpenRegularFileStream(path, refusal).release();
    if (!file)
        return ReportFailure(op, refusal.empty() ? "cannot open file '" + std::string(path) + "' for reading" : refusal);
    std::string raw;
    // Stays -1 when the seek fails, so one test below covers a failed seek, a failed ftell and a
    // failed return to the start.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return ReportFailure(op, "cannot open file '" + std::string(path) + "' for reading");
    }
    if (length == 0)
    {
        std::fclose(file);
        WriteLogStr("M4TRxml_ReadFile error:\r\n - file '" + std::string(path) + "' is zero-length");
        return false;
    }
    // The size comes from the file and may be more than memory allows. The exception is caught
    // here so that the file gets closed and the caller receives false.
    try
    {
        raw.resize(static_cast<size_t>(length));
    }
    catch (const std::exception&)
    {
        std::fclose(file);
        return ReportFailure(op, "cannot allocate file buffer");
    }
    size_t got = 0;
    // fread may return less than asked for, so the loop goes on until the buffer is full or
    // nothing more comes. The buffer is then cut to what was read, as the file may have shrunk
    // since it was measured.
    while (got < raw.size())
    {
        const size_t n = std::fread(raw.data() + got, 1, raw.size() - got, file);
        if (n == 0)
            break;
        got += n;
    }
    std::fclose(file);
    raw.resize(got);
    std::string text = ToTextMode(raw);
    // A file with bytes in it can still end up empty here, when its first byte is zero.
    if (text.empty())
    {
        WriteLogStr("M4TRxml_ReadFile error:\r\n - file '" + std::string(path) + "' is empty");
        return false;
    }
    if (logSteps)
        WriteLogStr("M4TRxml_ReadFile - read in " + std::to_string(platform::GetTickCount() - start) + "ms");
    return ParseText(std::move(text), pList, flags, path, start);
}
