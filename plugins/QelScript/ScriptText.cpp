/*
 * Scans script text character by character: into logical lines, then a line into tokens, then the
 * inside of a literal into its real characters. Both splitters track open quotes and the depth of
 * angle brackets, since blanks, comments and line ends count only outside them. Lines and tokens
 * keep their quotes and backslashes exactly as written; escapes are decoded by Unescape alone. The
 * functions share no state: results are appended to or stored in the caller's objects, and each
 * scan stops at its first error with a message.
 */
#include "ScriptText.h"

namespace qs_text
{
namespace
{
// Text made up of blanks alone becomes empty; trailing blanks are kept.
std::string TrimLeadingBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}
} // namespace

// One pass with the quote, escape and bracket state carried from character to character. The
// vector is not cleared, so errorLine also counts entries the caller already had in it.
bool SplitScriptLines(std::string_view text, std::vector<std::string>& lines, std::string& error, int& errorLine)
{
    bool inString = false;
    bool inChar = false;
    bool escape = false;
    int depth = 0;
    std::string buffer;
    error.clear();
    errorLine = -1;

    // Stores the buffer as the next line and tests what the line left open.
    auto endLine = [&]() -> bool {
        // Empty and comment-only lines are stored too, as empty strings, so the index advances by
        // one at each line end outside a literal.
        lines.push_back(TrimLeadingBlanks(buffer));
        buffer.clear();
        const char* failure = nullptr;
        // Brackets must balance within a line, so each new line starts at depth 0: "a <b" ends at
        // 1 and "a b>" at -1, and both are refused. An open quote is reported ahead of an open
        // bracket.
        if (inString)
            failure = "newline in literal string";
        else if (inChar)
            failure = "newline in literal character";
        else if (depth > 0)
            failure = "missing '>' brace before line end";
        else if (depth < 0)
            failure = "too many '>' braces";
        if (!failure)
            return true;
        error = failure;
        errorLine = static_cast<int>(lines.size()) - 1;
        return false;
    };

    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char c = text[i];
        bool ended = false;
        // A quote of one kind inside a literal of the other kind is ordinary text, as is an
        // escaped one; both fall through to the literal branch below.
        if (c == '"' && !escape && !inChar)
        {
            inString = !inString;
            escape = false;
            buffer += c;
        }
        else if (c == '\'' && !escape && !inString)
        {
            inChar = !inChar;
            buffer += c;
        }
        else if (inString || inChar)
        {
            // Everything inside a literal is kept, including line feeds, carriage returns and
            // "//", so a literal may run over several source lines. One that is never closed
            // therefore shows only at the end of the text.
            buffer += c;
            // A second backslash cancels the first: in "a\\" the last quote closes the string,
            // while in "a\"" the middle one does not.
            escape = (c == '\\') ? !escape : false;
        }
        else if (c == '\n')
        {
            if (!endLine())
                return false;
            ended = true;
        }
        else if (c == '\r')
        {
        }
        else if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            // The comment and the line feed that ends it make one line end.
            while (i + 1 < n && text[i + 1] != '\n')
                ++i;
            if (i + 1 < n)
                ++i;
            if (!endLine())
                return false;
            ended = true;
        }
        else
        {
            if (c == '<')
                ++depth;
            else if (c == '>')
                --depth;
            buffer += c;
        }
        // Stores a last line that has no line feed. The ended flag prevents an extra empty line:
        // "a\n" gives one line, "a\nb" two.
        if (i + 1 == n && !ended && !endLine())
            return false;
    }
    if (lines.empty())
    {
        error = "script has no lines";
        return false;
    }
    return true;
}

// The views point into the caller's text and are valid only as long as it is. Blanks split only
// outside literals and at depth 0, so f <g a b> "x y" gives three tokens: f, <g a b> and "x y".
bool SplitCommand(std::string_view line, std::vector<std::string_view>& tokens, std::string& error)
{
    bool inString = false;
    bool inChar = false;
    int depth = 0;
    // A token is a run of the line's own characters: only the blanks between
    // tokens are dropped, so it is kept as its first and one-past-last index.
    constexpr size_t kNone = std::string_view::npos;
    size_t start = kNone;
    size_t end = 0;
    error.clear();

    auto take = [&](size_t index) {
        if (start == kNone)
            start = index;
        end = index + 1;
    };
    auto endToken = [&]() -> bool {
        // With no token open there is nothing to store, so a run of blanks yields no empty tokens.
        if (start == kNone)
            return true;
        const std::string_view token = line.substr(start, end - start);
        if (inString)
        {
            error = "QelScript::ParseCommand error:\r\n - missing \" before line end";
            return false;
        }
        if (depth != 0)
        {
            // The number is the count of tokens before this one, so the first token on the line is
            // 0 and the first argument after a command name is 1.
            error = "QelScript::ParseCommand error:\r\n - missing < or > brace in argument " +
                    std::to_string(tokens.size()) + " '" + std::string(token) + "'";
            return false;
        }
        tokens.push_back(token);
        start = kNone;
        return true;
    };

    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char c = line[i];
        bool endAfter = false;
        if ((c == ' ' || c == '\t') && !inString && !inChar && depth == 0)
        {
            if (!endToken())
                return false;
            continue;
        }
        if (c == '"' && !inChar)
        {
            inString = !inString;
            take(i);
            // A closing quote at depth 0 ends the token without a blank: "a"b gives two tokens. An
            // opening quote does not start a new one, so a"b" stays whole.
            endAfter = !inString && depth == 0;
        }
        else if (c == '\'' && !inString)
        {
            inChar = !inChar;
            take(i);
            endAfter = !inChar && depth == 0;
        }
        else if ((c == '<' || c == '>') && !inString && !inChar)
        {
            depth += c == '<' ? 1 : -1;
            take(i);
        }
        else if (c == '\\' && (inString || inChar))
        {
            take(i);
            if (i + 1 < n)
            {
                // The escaped character is taken together with its backslash, so an escaped quote
                // never reaches the toggles above. Each quote may be escaped only in its own kind
                // of literal.
                const char next = line[i + 1];
                const bool accepted = IsLineEnd(next) || next == '\\' || next == 'n' || next == 'r' ||
                                      next == 't' || (next == '"' && inString) || (next == '\'' && inChar);
                if (!accepted)
                {
                    error = "QelScript::ParseCommand error:\r\n - unrecognised escape sequence '\\" +
                            std::string(1, next) + "' (" + std::to_string(static_cast<int>(next)) +
                            ")\r\n - character " + std::to_string(i) + " in line '" + Abbreviated(line) + "'";
                    return false;
                }
                take(++i);
            }
        }
        else
        {
            take(i);
        }
        if ((endAfter || i + 1 >= n) && !endToken())
            return false;
    }
    return true;
}

bool SplitCommand(std::string_view line, std::vector<std::string>& tokens, std::string& error)
{
    std::vector<std::string_view> views;
    const bool ok = SplitCommand(line, views, error);
    // Copied on failure as well, so the caller keeps the tokens found before the error.
    for (const std::string_view token : views)
        tokens.emplace_back(token);
    return ok;
}

bool Unescape(std::string_view in, std::string& out, std::string& error)
{
    out.clear();
    error.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char c = in[i];
        // A backslash that is the last character has nothing to escape and is kept as it stands.
        if (c != '\\' || i + 1 == n)
        {
            out += c;
            continue;
        }
        const char next = in[i + 1];
        switch (next)
        {
        case '"':
        case '\\':
            out += next;
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            error = "QelScript::EscapeString error:\r\n - unrecognised escape sequence '\\" + std::string(1, next) +
                    "' (" + std::to_string(static_cast<int>(next)) + ") at pos " + std::to_string(i) +
                    " on line '" + Abbreviated(in) + "'";
            return false;
        }
        // Skips the escaped character, so that an escaped backslash followed by n gives a
        // backslash and the letter n, not a line feed.
        ++i;
    }
    return true;
}

std::string Abbreviated(std::string_view text)
{
    constexpr size_t kMaxQuoted = 200;
    if (text.size() <= kMaxQuoted)
        return std::string(text);
    size_t cut = kMaxQuoted;
    // Steps back to the first byte of a character that the cut would split. If a two-byte
    // character starts at index 199, the cut moves from 200 to 199. The index is in range because
    // the text is longer than 200 bytes here.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) // not inside a UTF-8 character
        --cut;
    return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}
} // namespace qs_text
