#pragma once
// The event log and the error channel that every part of the program uses.
// Each forwards to the one application object.
#include <string>

void WriteLogStr(const std::string& text);
void ReportError(const std::string& text);
void ShowNotification(const std::string& text, unsigned style);
int ShowQuery(const std::string& text, int style, int defaultAnswer);
int QuerySaveChanges();
void GetSysErrorText(int code, std::string& out);
