#pragma once
// Internal to the variable library: the fixed table of type ids with their
// names, sizes and kinds, shared by the factory and the text forms.
#include <span>
#include <string>

#include "vars/VarTypes.h"

namespace m4tr::vars
{
enum class Kind : unsigned char
{
    Void,           // no data
    Plain,          // fixed-size block, copied and compared byte for byte
    PlainNoCompare, // fixed-size block that cannot be compared (FARPROC)
    TypePtr,        // pointer plus type id, 16 bytes, not comparable
    Builtin,        // variant, string and variable list, made here
    Object          // registered by the subsystem that defines it
};

struct TypeDesc
{
    VarID id;
    int size; // bytes of a plain value
    Kind kind;
    const char* names[3]; // canonical name first, then further accepted names
};

inline constexpr int kTypeCount = 91;

std::span<const TypeDesc> Types();
// Index into Types() of an id, -1 when the id is not in the table.
int TypeIndex(VarID id);
inline const TypeDesc* FindType(VarID id)
{
    const int i = TypeIndex(id);
    return i >= 0 ? &Types()[i] : nullptr;
}

// The text form registered for an object type; handled is false when the
// type has none.
[[nodiscard]] bool FormatRegistered(VarID id, const void* pData, std::string& out, bool display, bool& handled);
} // namespace m4tr::vars
