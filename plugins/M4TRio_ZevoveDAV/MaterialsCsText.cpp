/*
 * Reads and writes the text of material scripts line by line. ParseMaterialsCs collects characters
 * into a line, has CsCode cut the comment and mark which characters are quoted, and then searches
 * only unquoted positions for block starts, block ends and "=". The text behind "=" goes through
 * CsValue. Writing runs the other way: MaterialsCsKeyLine checks the key with the same IsCsKeyName
 * the parser uses and escapes the value before it builds the line.
 */
#include "MaterialsCsText.h"

#include "sdk/qelQuotedText.h"

#include <cctype>

namespace ter
{
namespace
{
std::string CsTrim(const std::string& text)
{
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    return text.substr(a, b - a);
}

// The line with its comment cut off; inQuotes tells where each character
// of the result stands (true inside a double-quoted string).
std::string CsCode(const std::string& line, std::vector<bool>& inQuotes)
{
    std::string code;
    inQuotes.clear();
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k)
    {
        const char c = line[k];
        if (!quoted && c == '/' && k + 1 < line.size() && line[k + 1] == '/')
            break;
        // A backslash and the character after it are taken as a pair, so an escaped quote does not
        // end the string and a following "//" stays part of the value.
        if (quoted && c == '\\' && k + 1 < line.size())
        {
            code.push_back(c);
            inQuotes.push_back(true);
            code.push_back(line[++k]);
            inQuotes.push_back(true);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        code.push_back(c);
        // The closing quote has already switched quoted off, so it is tested separately; both
        // quote marks count as inside. The two containers grow together, one flag per character of
        // code.
        inQuotes.push_back(quoted || c == '"');
    }
    return code;
}

std::size_t CsFindOutside(const std::string& code, const std::vector<bool>& inQuotes, const std::string& what)
{
    // Only the first character of a match is tested. A quoted match is skipped and the search
    // resumes one character later.
    for (std::size_t at = code.find(what); at != std::string::npos; at = code.find(what, at + 1))
        if (!inQuotes[at])
            return at;
    return std::string::npos;
}

// A value as written: in quotes (unescaped, up to the closing quote) or
// bare (up to its ';').
std::string CsValue(const std::string& text)
{
    std::string value = CsTrim(text);
    if (!value.empty() && value[0] == '"')
    {
        std::string out;
        for (std::size_t k = 1; k < value.size(); ++k)
        {
            const char c = value[k];
            if (c == '"')
                return out;
            // Only these two escapes are resolved; in "a\tb" the backslash and the t both stay.
            if (c == '\\' && k + 1 < value.size() && (value[k + 1] == '"' || value[k + 1] == '\\'))
                out.push_back(value[++k]);
            else
                out.push_back(c);
        }
        return out; // no closing quote: the rest of the line
    }
    const std::size_t semicolon = value.find(';');
    if (semicolon != std::string::npos)
        value.erase(semicolon);
    return CsTrim(value);
}
} // namespace

bool IsCsKeyName(const std::string& key)
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '[' && c != ']')
            return false;
    return true;
}

std::vector<CsBlock> ParseMaterialsCs(const std::string& text)
{
    std::vector<CsBlock> blocks;
    bool inBlock = false;
    std::string line;
    std::vector<bool> inQuotes;
    auto handle = [&]()
    {
        const std::string code = CsCode(line, inQuotes);
        line.clear();
        if (CsTrim(code).empty())
            return;
        // The rest of a starting line is not searched for keys.
        if (CsFindOutside(code, inQuotes, "TerrainMaterial()") != std::string::npos)
        {
            blocks.emplace_back();
            inBlock = true;
            return;
        }
        // A closing brace ends the block before "=" is looked for, so a key on the same line is
        // not read.
        if (CsFindOutside(code, inQuotes, "}") != std::string::npos)
        {
            inBlock = false;
            return;
        }
        const std::size_t eq = CsFindOutside(code, inQuotes, "=");
        if (!inBlock || eq == std::string::npos)
            return;
        // The first unquoted "=" divides the line. inBlock is set only after a block was added, so
        // blocks.back() exists here.
        CsKey key{CsTrim(code.substr(0, eq)), CsValue(code.substr(eq + 1))};
        if (IsCsKeyName(key.Key))
            blocks.back().Keys.push_back(std::move(key));
    };
    for (const char c : text)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
            handle();
        else
            line.push_back(c);
    }
    // Handles a last line without a line feed; after a final line feed the line is empty and is
    // passed over.
    handle();
    return blocks;
}

bool EscapeCsValue(const std::string& value, std::string& out)
{
    return qelEscapeQuotedText(value, out);
}

std::string MaterialsCsHeader()
{
    return "//\r\n// materials.cs exported by M4TR\r\n//\r\n\r\n";
}

bool MaterialsCsKeyLine(const std::string& key, const std::string& value, std::string& line)
{
    // The escaped text is built apart, so line keeps its old content when the key or value is
    // refused.
    std::string escaped;
    if (!IsCsKeyName(key) || !EscapeCsValue(value, escaped))
        return false;
    line = "\t" + key + " = \"" + escaped + "\";\r\n";
    return true;
}
} // namespace ter
