// The host-side wrappers of the line and token scanners (ScriptText.h).
#include "CqScript.h"
#include "QelScript.h"
#include "ScriptText.h"

namespace QelScript
{
// Moves script text between host variables and the plain std::string scanners of qs_text, and
// turns a scanner's error text into a report. ParseScriptLines fills a script's line list for the
// compiler, the two ParseCommand overloads split one line into tokens, the host-variable one built
// on the plain one, and EscapeString unescapes a literal. Output gathered before a scanner fails
// is still stored, so callers must go by the returned bool.
bool ParseScriptLines(qelVar hText, CqScript* pScript)
{
    if (!pScript)
        return qelReportFailure("QelScript::ParseScriptLines", "invalid script handle");
    const char* text = hText ? qstr_GetText(hText) : nullptr;
    if (!text)
        return qelReportFailure("QelScript::ParseScriptLines", "cannot attach strint string");
    if (!pScript->LineList.GetHandle())
        return qelReportFailure("QelScript::ParseScriptLines", "cannot attach script line list");
    std::vector<std::string> lines;
    std::string error;
    int errorLine = -1;
    const bool ok = qs_text::SplitScriptLines(text, lines, error, errorLine);
    const int first = pScript->nLines();
    for (const std::string& line : lines)
    {
        qelVar item = pScript->LineList.CreateItem(qVarID_string, nullptr);
        if (!item || !qstr_SetText(item, line.c_str()))
            return qelReportFailure("QelScript::ParseScriptLines", "cannot attach script line list");
    }
    if (ok)
        return true;
    // A negative errorLine means the error belongs to no single line, so it is reported without
    // one.
    if (errorLine < 0)
        return qelReportFailure("QelScript::ParseScriptLines", error);
    pScript->ReportLineError(error, first + errorLine);
    return false;
}

bool ParseCommand(const std::string& line, std::vector<std::string>& tokens, CqScript* pScript)
{
    if (!pScript)
        return qelReportFailure("QelScript::ParseCommand", "invalid script handle");
    std::string error;
    if (qs_text::SplitCommand(line, tokens, error))
        return true;
    qelReportError(error);
    return false;
}

bool ParseCommand(qelVar hLine, qelVar hTokens, CqScript* pScript)
{
    if (!pScript)
        return qelReportFailure("QelScript::ParseCommand", "invalid script handle");
    const char* text = hLine ? qstr_GetText(hLine) : nullptr;
    if (!text)
        return qelReportFailure("QelScript::ParseCommand", "cannot get script line");
    std::vector<std::string> tokens;
    const bool ok = ParseCommand(std::string(text), tokens, pScript);
    for (const std::string& token : tokens)
    {
        qelVar item = qlist_CreateItem(hTokens, qVarID_string, nullptr);
        if (!item || !qstr_SetText(item, token.c_str()))
            return false;
    }
    return ok;
}

bool EscapeString(const char* text, qelVar hOut)
{
    std::string out;
    std::string error;
    // A null text is read as an empty one.
    const bool ok = qs_text::Unescape(text ? text : "", out, error);
    if (!qstr_SetText(hOut, out.c_str()))
        return false;
    if (!ok)
        qelReportError(error);
    return ok;
}
} // namespace QelScript
