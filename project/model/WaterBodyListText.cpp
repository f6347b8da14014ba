/*
 * Parses the text form of a water-body list into records. One reader walks the text once: a pair
 * is cut out, an "ID" pair opens a new record, and later pairs fill that record until the next
 * "ID". Numbers are range-checked before they are narrowed to the record's fields. The first bad
 * value ends the reading with a message that gives its line, while a repeated id only causes a
 * warning.
 */
#include "project/model/WaterBodyListText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/Log.h"
#include "base/TextUtils.h"

namespace
{
constexpr int kMaxWaterID = UINT16_MAX;

// "Key: value" pairs, any number to a line. A key ends at ':' or at the end
// of its line; a key without ':' has no value. The value is the next
// blank-delimited token on the same line, or the text between double
// quotes. Keys compare without regard to case; unknown keys, and values
// before the first "ID", are ignored.
class LegacyListReader
{
public:
    explicit LegacyListReader(const std::string& text) : m_Text(text) {}

    // False with the reason when a value is malformed or an id out of range;
    // an id already read starts no record and its values are dropped.
    bool Read(std::vector<CWaterBody>& out, std::string& error)
    {
        // Records read before a failure stay in the output, so a caller has to go by the return
        // value and not by whether the list is empty.
        out.clear();
        std::vector<bool> used(kMaxWaterID + 1, false);
        // Points into the output vector, which may move its records when it grows; it is therefore
        // set again right after each new record is added.
        CWaterBody* pCurrent = nullptr;
        std::string key, value;
        while (NextPair(key, value))
        {
            if (EqualNoCase(key, "ID"))
            {
                long long id = 0;
                // The lower bound of 1 keeps out id 0, and an "ID:" without a value fails here
                // too.
                if (!ParseInt(value, 1, kMaxWaterID, id))
                {
                    error = FormatStr("water body id '%s' at line %d is not within 1..%d", Clip(value).c_str(), m_Line,
                                      kMaxWaterID);
                    return false;
                }
                if (used[static_cast<size_t>(id)])
                {
                    ReportWarningFailure("CMapGroup::WBL_LoadList",
                                         FormatStr("water body id %lld at line %d is already in use; its values are ignored", id,
                                            m_Line));
                    // With no current record, the pairs up to the next "ID" are skipped without
                    // being checked, so a malformed value among them is no error.
                    pCurrent = nullptr;
                    continue;
                }
                used[static_cast<size_t>(id)] = true;
                out.emplace_back();
                pCurrent = &out.back();
                pCurrent->WaterID = static_cast<uint16_t>(id);
                continue;
            }
            if (!pCurrent)
                continue;
            if (!Apply(*pCurrent, key, value))
            {
                error = FormatStr("invalid value '%s' for '%s' at line %d", Clip(value).c_str(), Clip(key).c_str(), m_Line);
                return false;
            }
        }
        return true;
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    static bool IsBreak(char c) { return c == '\r' || c == '\n'; }

    // A bad token in a report, kept short.
    static std::string Clip(const std::string& text) { return text.size() > 40 ? text.substr(0, 40) + "..." : text; }

    // Takes the whole text as a decimal number or fails, leaving the output untouched: "12"
    // passes, "12a" and "1.5" do not.
    static bool ParseInt(const std::string& text, long long lo, long long hi, long long& out)
    {
        // Needed because strtoll turns an empty text into 0 with nothing left over, which would
        // pass as a valid number.
        if (text.empty())
            return false;
        // strtoll reports overflow only through errno and does not reset it on success, so an
        // older error would otherwise be taken for this one.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v < lo || v > hi)
            return false;
        out = v;
        return true;
    }

    static bool Apply(CWaterBody& body, const std::string& key, const std::string& value)
    {
        long long v = 0;
        if (EqualNoCase(key, "Name"))
        {
            // Any text will do as a name, an empty one included; one with blanks must be quoted,
            // since an unquoted value ends at the first blank.
            body.Name = value;
            return true;
        }
        if (EqualNoCase(key, "nPxls"))
        {
            if (!ParseInt(value, 0, INT64_MAX, v))
                return false;
            body.nPixels = v;
            return true;
        }
        if (EqualNoCase(key, "Type"))
        {
            if (!ParseInt(value, 0, UINT8_MAX, v))
                return false;
            body.Type = static_cast<uint8_t>(v);
            return true;
        }
        if (EqualNoCase(key, "x") || EqualNoCase(key, "y"))
        {
            if (!ParseInt(value, INT32_MIN, INT32_MAX, v))
                return false;
            (EqualNoCase(key, "x") ? body.xCoord : body.yCoord) = static_cast<int32_t>(v);
            return true;
        }
        if (EqualNoCase(key, "Level"))
        {
            if (value.empty())
                return false;
            errno = 0;
            char* end = nullptr;
            const float level = std::strtof(value.c_str(), &end);
            // strtof accepts "inf" and "nan" without an error, so the finite test is what refuses
            // them.
            if (errno != 0 || *end != '\0' || !std::isfinite(level))
                return false;
            body.WaterLevel = level;
            return true;
        }
        return true; // a key of no meaning here
    }

    // This is where lines are counted, so the scans for keys and values must stop in front of a
    // line break and leave it to the next call.
    void SkipSpace()
    {
        while (m_Pos < m_Text.size() && (IsBlank(m_Text[m_Pos]) || IsBreak(m_Text[m_Pos])))
        {
            // "\r\n" counts as one line break.
            if (m_Text[m_Pos] == '\n' || (m_Text[m_Pos] == '\r' && (m_Pos + 1 >= m_Text.size() || m_Text[m_Pos + 1] != '\n')))
                ++m_Line;
            ++m_Pos;
        }
    }

    // Gives the next pair that has a key, or false at the end of the text. From 'ID: 5 Name: "Big
    // Lake"' it yields ID with 5, then Name with Big Lake. The position stays on the pair's own
    // line, so a report made after it names the right line.
    bool NextPair(std::string& key, std::string& value)
    {
        for (;;)
        {
            SkipSpace();
            if (m_Pos >= m_Text.size())
                return false;
            const size_t start = m_Pos;
            while (m_Pos < m_Text.size() && m_Text[m_Pos] != ':' && !IsBreak(m_Text[m_Pos]))
                ++m_Pos;
            key = m_Text.substr(start, m_Pos - start);
            // Blanks before the ':' are dropped, so "Level : 3" has the key "Level"; blanks inside
            // a key stay part of it.
            while (!key.empty() && IsBlank(key.back()))
                key.pop_back();
            value.clear();
            if (m_Pos >= m_Text.size() || m_Text[m_Pos] != ':')
                continue; // no ':' on the line: nothing to take
            ++m_Pos;
            while (m_Pos < m_Text.size() && IsBlank(m_Text[m_Pos]))
                ++m_Pos;
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == '"')
            {
                // Starts behind the opening quote. A missing closing quote ends the value at the
                // line's end, so the damage does not spread to the lines below.
                const size_t from = ++m_Pos;
                while (m_Pos < m_Text.size() && m_Text[m_Pos] != '"' && !IsBreak(m_Text[m_Pos]))
                    ++m_Pos;
                value = m_Text.substr(from, m_Pos - from);
                if (m_Pos < m_Text.size() && m_Text[m_Pos] == '"')
                    ++m_Pos;
            }
            else
            {
                const size_t from = m_Pos;
                while (m_Pos < m_Text.size() && !IsBlank(m_Text[m_Pos]) && !IsBreak(m_Text[m_Pos]))
                    ++m_Pos;
                value = m_Text.substr(from, m_Pos - from);
            }
            // A pair without a key, such as ": 5", is dropped together with its value and the
            // search goes on.
            if (!key.empty())
                return true;
        }
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& m_Text;
    size_t m_Pos = 0;
    int m_Line = 1;
};
} // namespace

bool ReadWaterBodyListText(const std::string& text, std::vector<CWaterBody>& out, std::string& error)
{
    return LegacyListReader(text).Read(out, error);
}
