#pragma once
// The scanners of the script language on plain text: the split of a script
// into logical lines, of one line into tokens, and the unescaping of a string
// literal. They touch no host variable, so that the fuzz target and the
// plug-in share one implementation; the plug-in wraps them in the routines
// that store their results in host lists (QelScript.h).
#include <string>
#include <string_view>
#include <vector>

namespace qs_text
{
// Appends the logical lines of the text, comments and carriage returns
// dropped and leading blanks and tabs removed. On a literal or brace error the
// failing line is stored too, errorLine is its index in lines and error its
// message; an empty result gives errorLine -1 and "script has no lines".
[[nodiscard]] bool SplitScriptLines(std::string_view text, std::vector<std::string>& lines, std::string& error,
                                    int& errorLine);

// Appends the blank-separated tokens of one line. On failure error holds the
// whole report text; the tokens stored before it stay.
[[nodiscard]] bool SplitCommand(std::string_view line, std::vector<std::string>& tokens, std::string& error);
// The same with the tokens as views into the line, for the compiler: nested
// calls are split level by level, and no level copies the rest of its line.
[[nodiscard]] bool SplitCommand(std::string_view line, std::vector<std::string_view>& tokens, std::string& error);

// The text between the quotes of a string literal with its escapes turned
// into characters. On failure out keeps what was produced and error holds the
// report text.
[[nodiscard]] bool Unescape(std::string_view in, std::string& out, std::string& error);

// The text cut to the length a report quotes, with "…" where it was cut: a
// generated script can hold lines of hundreds of kilobytes.
std::string Abbreviated(std::string_view text);
} // namespace qs_text
