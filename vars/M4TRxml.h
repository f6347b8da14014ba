#pragma once
// XML variable files: one variable (as a rule a variable list) written as a
// tree of XML elements. Settings, climate, material, vegetation, mask and map
// definition files and the project file all use this one container.
//
// The reader is not a general XML parser: it knows only what the writer
// produces, finds tags by plain text search and takes values as the text
// between tags. Text values are escaped (&amp; &lt; &gt;, and &quot; in
// names), a CR LF line break in a value is written as "<br/>", and UTF-8 text
// is kept as it is. Whatever else XML cannot hold as it stands (other line
// breaks, control characters, NUL, bytes that are not UTF-8) goes by
// character reference, a byte as a reference to U+F700 + byte, so every name
// and text reads back byte for byte. Files written without entities read as
// before.
#include <string>

class CVar;
class CVarList;

// Reading flags: log the steps and their times; also log the whole text.
enum : unsigned
{
    M4TRXML_LOG_STEPS = 1,
    M4TRXML_LOG_TEXT = 2,
};

// Writes var as the root element of the file at path, replacing an existing
// file. Missing folders are created. The file is written under a temporary
// name beside it and renamed into place, so a failed write leaves the old
// file as it was.
[[nodiscard]] bool M4TRxml_WriteFile(const char* path, const CVar* pVar);
// The whole file text that M4TRxml_WriteFile would write.
[[nodiscard]] bool M4TRxml_WriteString(const CVar* pVar, std::string& out);

// Reads the file and appends its root element to the list as one new item.
// A failed read may leave items appended before the failure: callers read
// into a temporary list.
[[nodiscard]] bool M4TRxml_ReadFile(const char* path, CVarList* pList, unsigned flags);
// The same on text already in memory (line breaks CR LF or LF).
[[nodiscard]] bool M4TRxml_ReadString(const std::string& text, CVarList* pList);

// Appends c to out, escaped as the text of an element (&amp; &lt; &gt;) or,
// with quote, of a quoted attribute or name (&quot; as well).
void AppendXmlEscaped(std::string& out, char c, bool quote);

// The largest buffer (item count x item size, in bytes) a file may hold.
constexpr long long M4TRXML_MAX_BUFFER_BYTES = 256LL * 1024 * 1024;
