// The script language's scanners: the split of a script into logical lines,
// of each line into tokens, and the unescaping of each string literal. They
// must never stop without a reason, store a line with leading blanks, make
// more lines than the text has line ends, or store an empty token.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ScriptText.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string error;
    int errorLine = -1;
    const bool ok = qs_text::SplitScriptLines(text, lines, error, errorLine);
    if (!ok && error.empty())
        Fail("the line split failed without a reason");
    if (lines.size() > static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1)
        Fail("more lines than line ends");
    if (!ok && errorLine >= static_cast<int>(lines.size()))
        Fail("the failing line was not stored");
    for (const std::string& line : lines)
    {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
            Fail("a line kept its leading blanks");
        std::vector<std::string> tokens;
        if (!qs_text::SplitCommand(line, tokens, error) && error.empty())
            Fail("the token split failed without a reason");
        for (const std::string& token : tokens)
        {
            if (token.empty())
                Fail("an empty token was stored");
            if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
            {
                std::string out;
                if (!qs_text::Unescape(std::string_view(token).substr(1, token.size() - 2), out, error) &&
                    error.empty())
                    Fail("the unescape failed without a reason");
                if (out.size() > token.size())
                    Fail("the unescaped text grew");
            }
        }
    }
    return 0;
}
