// The script language's scanners on plain text: logical lines, tokens and
// string escapes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ScriptText.h"

namespace
{
// One row of the line splitter's table. An empty Error also means that the split must succeed, so
// a row has no separate field for the return value.
struct LinesCase
{
    std::string Text;
    std::vector<std::string> Lines;
    std::string Error;
    // Zero-based. It is -1 on success and also for an error that belongs to no line, as with the
    // empty script.
    int ErrorLine;
};

class ScriptLines : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(ScriptLines, SplitAsTheLanguageReadsThem)
{
    const LinesCase& c = GetParam();
    std::vector<std::string> lines;
    std::string error;
    // No row expects -2, so a splitter that leaves the number unset fails the comparison.
    int errorLine = -2;
    EXPECT_EQ(qs_text::SplitScriptLines(c.Text, lines, error, errorLine), c.Error.empty());
    // Compared on failure too: the lines read so far stay in the list, the offending one included.
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(errorLine, c.ErrorLine);
}

// Leading blanks go, trailing ones stay. A comment or blank line leaves an empty entry, so "echo
// 2" in the first row keeps index 3. A single slash starts no comment, and a final line feed adds
// no line. A quote error needs a literal that is still open when the text ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLines,
    ::testing::Values(
        LinesCase{"echo 1\r\n// c\r\n\r\n  echo 2", {"echo 1", "", "", "echo 2"}, "", -1},
        LinesCase{"echo \"a // b\" // note\nx", {"echo \"a // b\" ", "x"}, "", -1},
        // A raw line feed inside a literal joins two lines of the file.
        LinesCase{"echo \"two\nlines\"\nnext", {"echo \"two\nlines\"", "next"}, "", -1},
        LinesCase{"echo 1\necho \"open", {"echo 1", "echo \"open"}, "newline in literal string", 1},
        LinesCase{"echo '\\''\necho 'x", {"echo '\\''", "echo 'x"}, "newline in literal character", 1},
        LinesCase{"echo \"it's\"", {"echo \"it's\""}, "", -1},
        LinesCase{"echo <a <b>\nnext", {"echo <a <b>"}, "missing '>' brace before line end", 0},
        LinesCase{"echo a>", {"echo a>"}, "too many '>' braces", 0},
        LinesCase{"a / b\t\n", {"a / b\t"}, "", -1},
        LinesCase{"", {}, "script has no lines", -1}));

struct TokensCase
{
    std::string Line;
    std::vector<std::string> Tokens;
    std::string Error;
};

class CommandTokens : public ::testing::TestWithParam<TokensCase>
{
};

TEST_P(CommandTokens, SplitAtBlanksOutsideLiteralsAndBraces)
{
    const TokensCase& c = GetParam();
    std::vector<std::string> tokens;
    std::string error;
    // As in the line table, an empty Error stands for an expected true.
    EXPECT_EQ(qs_text::SplitCommand(c.Line, tokens, error), c.Error.empty());
    EXPECT_EQ(tokens, c.Tokens);
    EXPECT_EQ(error, c.Error);
}

// Tokens keep their quotes, braces and raw escapes. A closing quote ends a token even without a
// blank, so "a b"c gives two. On an error the finished tokens remain and the broken one is left
// out. The reported character is the zero-based place of the backslash: in echo "a\qb" it is 7.
// Each literal kind accepts only its own quote as an escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTokens,
    ::testing::Values(
        TokensCase{"  set   x   <add x 1>  ", {"set", "x", "<add x 1>"}, ""},
        TokensCase{"echo \"a b\"c", {"echo", "\"a b\"", "c"}, ""},
        TokensCase{"f 'a''b' <g \"x > y\">", {"f", "'a'", "'b'", "<g \"x > y\">"}, ""},
        TokensCase{"f '\\'' \"\\\"\" \"a\\\\\"", {"f", "'\\''", "\"\\\"\"", "\"a\\\\\""}, ""},
        TokensCase{"   \t ", {}, ""},
        TokensCase{"echo \"a\\qb\"", {"echo"},
                   "QelScript::ParseCommand error:\r\n - unrecognised escape sequence '\\q' (113)\r\n - character 7 in "
                   "line 'echo \"a\\qb\"'"},
        TokensCase{"f \"\\'\"", {"f"},
                   "QelScript::ParseCommand error:\r\n - unrecognised escape sequence '\\'' (39)\r\n - character 3 in "
                   "line 'f \"\\'\"'"},
        TokensCase{"f '\\\"'", {"f"},
                   "QelScript::ParseCommand error:\r\n - unrecognised escape sequence '\\\"' (34)\r\n - character 3 in "
                   "line 'f '\\\"''"},
        TokensCase{"echo \"open", {"echo"}, "QelScript::ParseCommand error:\r\n - missing \" before line end"},
        TokensCase{"f <g x", {"f"}, "QelScript::ParseCommand error:\r\n - missing < or > brace in argument 1 '<g x'"}));

TEST(EscapeString, TurnsEscapesIntoCharactersAndRefusesOthers)
{
    std::string out;
    std::string error;
    // The lone backslash at the end of the input has nothing to escape and is kept as it is.
    EXPECT_TRUE(qs_text::Unescape("a\\tb\\n\\r\\\"\\\\c\\", out, error));
    EXPECT_EQ(out, "a\tb\n\r\"\\c\\");
    // The tokens let a backslash before a line end through; the literal's
    // unescape refuses it as it refuses every escape but the five.
    EXPECT_FALSE(qs_text::Unescape("one\\\ntwo", out, error));
    // The output is replaced by each call and, after a refusal, holds the text before the bad
    // escape.
    EXPECT_EQ(out, "one");
    EXPECT_FALSE(qs_text::Unescape("ab\\'c", out, error));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(error, "QelScript::EscapeString error:\r\n - unrecognised escape sequence '\\'' (39) at pos 2 on line "
                     "'ab\\'c'");
}
} // namespace
