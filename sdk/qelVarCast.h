#pragma once
// Converts a variable's value into a variable of another type, for plug-ins
// that accept a value of any numeric or text type. typeId chooses the family:
// 3 bool, 4 char, 5-8 and 104-106 integers, 9-10 floating point, 11 string;
// any other type id fails without a report. The destination's own type id
// decides the stored representation; a variant (type id 2) on either side
// stands for the variable it holds. A failed cast leaves the destination
// unchanged unless the final write itself failed.
#include <cstdint>
#include <string>

#include "host/qel_api.h"

[[nodiscard]] bool qvar_Cast(qelVar hDest, int32_t typeId, qelVar hSrc);

[[nodiscard]] bool qvar_CastBool(qelVar hDest, qelVar hSrc);
[[nodiscard]] bool qvar_CastChar(qelVar hDest, qelVar hSrc);
[[nodiscard]] bool qvar_CastInt(qelVar hDest, int32_t typeId, qelVar hSrc);
[[nodiscard]] bool qvar_CastFloat(qelVar hDest, int32_t typeId, qelVar hSrc);
[[nodiscard]] bool qvar_CastString(qelVar hDest, qelVar hSrc);

// The value of a list item, an argument or a record key, as typeId: read
// directly when the item already has that type, else through qvar_Cast. False
// (pOut unchanged) for a null item or a value that does not convert.
[[nodiscard]] bool qvar_ReadAs(qelVar hItem, int32_t typeId, void* pOut);
// The item's value as text: a string item's own text, else its cast. False
// (out unchanged) for a null item or a value that does not convert.
[[nodiscard]] bool qvar_ReadText(qelVar hItem, std::string& out);
// The name the host gives a type id ("int", "string", ...); fallback when it
// gives none.
std::string qtype_NameOr(int32_t typeId, const std::string& fallback);
// Sets a called function's bool result; false after reporting "cannot set
// rval" under caller when rval is null or not a bool.
bool qvar_SetBoolResult(qelVar rval, bool value, const char* caller);
// Sets the list's item `key` to the value (of typeId), replacing an item of
// another type and creating a missing one.
[[nodiscard]] bool qlist_SetItemAs(qelVar hList, const char* key, int32_t typeId, const void* pValue);
// Sets the list's item `key` to the text as a string item, the same way.
[[nodiscard]] bool qlist_SetItemText(qelVar hList, const char* key, const std::string& text);
// As qlist_SetItemText, but an empty text deletes the item (true when gone).
[[nodiscard]] bool qlist_SetOrDropItemText(qelVar hList, const char* key, const std::string& text);
