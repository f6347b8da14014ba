#pragma once
// The script text's forms: the editor keeps "\r\n" line breaks, the edit
// control shows "\n", files hold "\n" and are read with either.
#include <string>

namespace ScriptText
{
// File bytes to script text: "\r\n" and lone "\n" become "\r\n".
std::string FromFile(const std::string& bytes);
// Script text to file bytes: every carriage return is dropped.
std::string ToFile(const std::string& script);
std::string ToControl(const std::string& script);
std::string FromControl(const std::string& text);
// Whether the language (a file extension) is the script language "qs",
// compared without regard to case.
bool IsQelScript(const std::string& language);
// An http or https address, which the browser launcher may open.
bool IsWebAddress(const std::string& url);
} // namespace ScriptText
