#pragma once
// Proxy of a host string variable (type id 11). A new proxy creates and owns
// its own host string at once.
#include <string>

#include "sdk/CqVar.h"

// The text with its ASCII letters in lower case; other bytes stay.
std::string qstr_Lower(std::string text);

class CqStr : public CqVar
{
  public:
    CqStr();
    using CqVar::Create;
    bool Create();

    // The host's text: lent until the text changes; null without a handle.
    const char* GetText() const;
    bool SetText(const char* text);
    int GetLength() const;
    // The character at the position; 0 outside the text or without a handle.
    char GetAt(int position) const;
    // The new text; null without a handle or when it would grow too long.
    const char* Append(const char* text);
    const char* AppendChar(char c);
    // Compares without regard to case: 0 when equal, negative or positive
    // otherwise; -1 without a handle.
    int CompareNoCase(const char* text) const;
};
