/*
 * Serves the script's state to the compiler and the running script: line text, error reports that
 * quote the line, and a poll of the host's abort state, whose function is looked up on the first
 * poll and kept for the later ones.
 */
#include "CqScript.h"

#include "ScriptText.h"

CqScript::CqScript()
{
    const bool no = false;
    if (!ReturnValue.Create(qVarID_bool) || !ReturnValue.SetValueEx(qVarID_bool, &no))
        qelReportError("CqScript::CqScript error:\r\n - call to CqVar::Create failed for rval");
}

int CqScript::nLines() const
{
    return LineList.nItems();
}

std::string CqScript::GetLine(int index) const
{
    qelVar item = index >= 0 ? LineList.GetItemI(index) : nullptr;
    const char* text = item ? qstr_GetText(item) : nullptr;
    return text ? text : "";
}

bool CqScript::ReportLineError(const std::string& message, int line) const
{
    const int index = line < 0 ? CurrentLine : line;
    qelReportError("QelScript error: " + qs_text::Abbreviated(message) + "\r\n - Line " +
                   std::to_string(index + 1) + ": '" + qs_text::Abbreviated(GetLine(index)) + "'");
    return true;
}

bool CqScript::HostAborted()
{
    // Looked up once per run and without a report: a host without the
    // query simply has nothing to abort.
    if (!m_AbortQueryTried)
    {
        m_AbortQueryTried = true;
        qelVar hFunc = qfunc_GetFunc("calcman.IsAborted");
        if (hFunc && !m_AbortQuery.Attach(hFunc))
            m_AbortQuery.Detach();
    }
    // A query that fails counts as not aborted, so the script runs on.
    if (!m_AbortQuery.GetHandle() || !m_AbortQuery.Execute())
        return false;
    bool aborted = false;
    return m_AbortQuery.rval.GetValueEx(qVarID_bool, &aborted) && aborted;
}
