#pragma once
// A text token of a call-list script: its text, its type and sub-tokens.
// Tokens are carried and copied as values; the engine does not run them.
#include <cstdint>
#include <string>

#include "vars/CVarList.h"

class COrvelToken
{
public:
    COrvelToken() = default;
    ~COrvelToken() = default;
    COrvelToken(const COrvelToken&) = delete;
    COrvelToken& operator=(const COrvelToken&) = delete;

    // Text, type and deep copies of the sub-tokens.
    [[nodiscard]] bool CopyTo(COrvelToken* pDst) const;
    // The name of the token's type ("null", "type", ... "block").
    [[nodiscard]] bool GetTokenTypeName(std::string& out) const;
    // The name of a token type id, null (not reported) for an unknown one.
    static const char* TypeNameOf(int32_t tokenType);

    std::string Text;
    int32_t TokenType = 0;
    CVarList SubTokens;
};
