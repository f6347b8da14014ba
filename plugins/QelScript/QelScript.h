#pragma once
// The script language's routines on host variables: the line and token
// parsers, the compiler that builds a code block tree from a script's lines,
// and the runners that parse, compile and execute a script and hand back
// its result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/qelSDK.h"

class CqCodeBlock;
class CqScript;

namespace QelScript
{
// --- lines and tokens ---
// Appends the logical lines of the string variable hText to the script's
// line list; true when at least one line was stored.
[[nodiscard]] bool ParseScriptLines(qelVar hText, CqScript* pScript);
// Appends the tokens of the string variable hLine to the list hTokens.
[[nodiscard]] bool ParseCommand(qelVar hLine, qelVar hTokens, CqScript* pScript);
// The same on a plain text, for the compiler.
[[nodiscard]] bool ParseCommand(const std::string& line, std::vector<std::string>& tokens, CqScript* pScript);
// Sets the string variable hOut to the unescaped literal text.
[[nodiscard]] bool EscapeString(const char* text, qelVar hOut);

// --- compiler: each step answers the lines it consumed, 0 on failure ---
[[nodiscard]] bool CompileScript(CqCodeBlock& main);
int CompileLine(CqCodeBlock& block, int line);
[[nodiscard]] bool CompileStatement(CqCodeBlock& block, int line, std::string_view text);
int CompileIf(CqCodeBlock& block, int line);
int CompileDo(CqCodeBlock& block, int line);
[[nodiscard]] bool CompileDecl(CqCodeBlock& block, int line, int32_t typeId,
                               const std::vector<std::string_view>& names);
[[nodiscard]] bool CompileArg(CqCodeBlock& block, int line, std::string_view token, int32_t paramType);
[[nodiscard]] bool CompileArgLiteral(CqCodeBlock& block, int line, const std::string& token, qelVar hTarget);
[[nodiscard]] bool CompileArgVariantLiteral(CqCodeBlock& block, int line, const std::string& token,
                                            qelVar hVariant);

// --- nesting ---
// The blocks and nested calls being compiled or run on this thread, and the
// runs of scripts by scripts: each level holds stack, so the depth is capped
// far below the stack's size, yet deeper than any script written by hand.
inline constexpr int kMaxNesting = 256;
class NestingLevel
{
  public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    // True when this level lies beyond the cap: the caller reports and stops.
    bool TooDeep() const { return m_TooDeep; }
    // The script's error text for a level beyond the cap.
    static std::string Message();

  private:
    bool m_TooDeep;
};

// --- runners ---
// Flags bit 0: script is the name of a script file.
[[nodiscard]] bool RunScript3(qelVar hRval, const std::string& script, qelVar hExternVars, uint32_t flags,
                              qelVar hOptions);
[[nodiscard]] bool RunWithOptions(qelVar hRval, const std::string& script, qelVar hOptions);
[[nodiscard]] bool RunWithFileInfo(qelVar hRval, const std::string& script, const char* fileName,
                                   const char* workingDir);
[[nodiscard]] bool IsRootedPath(const std::string& path);
// Reads a script file as text, CR LF read as LF; only a regular file of a
// script's size. reason says why another is not read.
[[nodiscard]] bool ReadScriptFile(const std::string& path, std::string& text, const char*& reason);
// A script name joined to its folder must not lead out of it ("..").
[[nodiscard]] bool IsInsideFolder(const std::string& folder, const std::string& path);
// Parses and compiles without running; false when the script does not compile.
[[nodiscard]] bool TestCompile(const std::string& script, bool& compiled);
} // namespace QelScript
