/*
 * Copies script tokens and translates their numeric types into names. The name table is indexed
 * directly by the type number, so its order is part of the meaning of stored types.
 */
#include "project/calllist/COrvelToken.h"

#include "base/Log.h"

namespace
{
// An entry's position is its type id: "null" is 0 and "block" is 28. An insertion in the middle
// would rename the ids after it.
const char* const kTokenTypeNames[] = {
    "null",      "type",        "name",     "func",        "membername", "memberfunc", "optr",
    "optr_dot",  "optr_assign", "optr_minus", "optr_negate", "optr_amp",  "lit_void",   "lit_bool",
    "lit_char",  "lit_num",     "lit_int",  "lit_float",   "lit_str",    "comma",      "colon",
    "semicolon", "space",       "newline",  "bra",         "bra_close",  "paren",      "paren_close",
    "block",
};
constexpr int kTokenTypeCount = static_cast<int>(sizeof(kTokenTypeNames) / sizeof(kTokenTypeNames[0]));
static_assert(kTokenTypeCount == 29);
} // namespace

bool COrvelToken::CopyTo(COrvelToken* pDst) const
{
    if (!pDst)
        return false;
    if (pDst == this)
        return true;
    pDst->Text = Text;
    pDst->TokenType = TokenType;
    // Text and type are already replaced when this copy fails.
    return pDst->SubTokens.CopyList(&SubTokens);
}

const char* COrvelToken::TypeNameOf(int32_t tokenType)
{
    // Both bounds are tested because the id is signed: -1 and 29 give null.
    return tokenType >= 0 && tokenType < kTokenTypeCount ? kTokenTypeNames[tokenType] : nullptr;
}

bool COrvelToken::GetTokenTypeName(std::string& out) const
{
    const char* name = TypeNameOf(TokenType);
    if (!name)
        return ReportFailure("COrvelToken::GetTokenTypeName", "unrecognised token type");
    out = name;
    return true;
}
