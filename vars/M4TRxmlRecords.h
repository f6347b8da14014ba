#pragma once
// Internal to the variable library: the member form in XML variable files of
// the record types of the small data classes (buffer, combo selector, water
// body), and the member writer they share with the XML writer.
#include <string>

#include "vars/VarTypes.h"

class CVarList;

namespace m4tr::xml
{
// Writes the members of a class element, one line each, at one level.
class Writer
{
  public:
    Writer(std::string& out, int level) : m_Out(out), m_Level(level) {}

    void String(const char* name, const std::string& value);
    void Int(const char* name, int value);
    void Int64(const char* name, long long value);
    void Bool(const char* name, bool value);
    // A member whose value text is ready (numbers in their own printf form).
    void Member(const char* typeName, const char* name, const std::string& fileText);

  private:
    std::string& m_Out;
    int m_Level;
};

// Reads a bool member; a missing member leaves out unchanged.
void ReadBool(const CVarList& members, const char* name, bool& out);

// The members of a buffer (15), combo selector (302) or water body (310).
// On failure error holds the text to report; it stays empty for a type id
// that is not one of the three.
[[nodiscard]] bool WriteRecordMembers(VarID id, const void* pData, Writer& w, std::string& error);
// Fills the record from the members read. On failure error holds the text
// to report; it stays empty for a type id that is not one of the three.
[[nodiscard]] bool ReadRecordMembers(VarID id, void* pData, const CVarList& members, std::string& error);
} // namespace m4tr::xml
