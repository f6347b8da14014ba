#pragma once
// The state of one script run or test compile: the script's lines, its
// return value, file name and working directory, the caller's extern
// variables, the variables the script creates at run time, the line being
// executed and the flags that stop a run early. It lives for that run only
// and deletes the host variables it owns with it.
#include <string>
#include <vector>

#include "QelStdFiles.h"
#include "sdk/qelSDK.h"

class CqScript
{
  public:
    CqScript();
    ~CqScript() = default;
    CqScript(const CqScript&) = delete;
    CqScript& operator=(const CqScript&) = delete;

    int nLines() const;
    // The stored text of line index, "" outside the list.
    std::string GetLine(int index) const;
    // "QelScript error: <message>" with the one-based line and its text; a
    // line of -1 is the current line. Always true.
    bool ReportLineError(const std::string& message, int line = -1) const;
    // True when the host's calculation running this script has been aborted;
    // polled by loops so that a script never outlives its calculation.
    bool HostAborted();

    bool AbortFlag = false;
    bool ReturnFlag = false;
    CqList LineList;
    CqVar ReturnValue;
    std::string WorkingDir;
    std::string FileName;
    qelVar hExternVars = nullptr;
    CqList LocalVars;
    // The variables that 'new' made in this run: the only ones that
    // 'delete' may remove.
    std::vector<qelVar> NewVars;
    int CurrentLine = 0;
    // For each line, the line of the 'while' that closes a 'do' there, else
    // -1; made in one pass when the first 'do' is compiled.
    std::vector<int> WhileOfDo;
    // The files the script opened; they close with the run.
    QsRunFiles Files;

  private:
    CqFunc m_AbortQuery;
    bool m_AbortQueryTried = false;
};
