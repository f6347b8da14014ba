#include "sdk/qelVarCast.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "sdk/CqStr.h"
#include "sdk/CqVar.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// A source value read in its own representation (at most 8 bytes for the
// types the casts accept).
union RawValue
{
    bool b;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    float f;
    double d;
    void* p;
    unsigned char bytes[16];
};

void Unsupported(const char* family, const char* side, int32_t typeId)
{
    qelLogFailure(family, std::string("unsupported ") + side + " variable type '" + qtype_NameOr(typeId, "") +
                              "'/" + std::to_string(typeId));
}

void UnsupportedInput(const char* family, int32_t typeId)
{
    Unsupported(family, "input", typeId);
}

void UnsupportedOutput(const char* family, int32_t typeId)
{
    Unsupported(family, "output", typeId);
}

bool SetFailed(const char* family, const std::string& which)
{
    return qelReportFailure(family, "cannot set value (" + which + ")");
}

// The held variable of a variant source, or null (reported).
qelVar VariantSource(const char* family, qelVar hSrc)
{
    qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(hSrc));
    if (!inner)
        qelReportFailure(family, "cannot retrieve variant src data");
    return inner;
}

// The held variable of a variant destination, re-initialised to typeId when
// it has another type; null (reported) when that fails.
qelVar VariantDest(const char* family, qelVar hDest, int32_t typeId)
{
    qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(hDest));
    if (!inner)
    {
        qelReportFailure(family, "cannot retrieve variant data");
        return nullptr;
    }
    if (qvar_GetTypeID(inner) != typeId && !qvar_ReInit(inner, typeId))
    {
        qelReportFailure(family, "cannot reinitialise variant data");
        return nullptr;
    }
    return inner;
}

bool RecastVariant(const char* family, const char* innerName, bool ok)
{
    if (!ok)
        qelLogFailure(family, std::string("call to ") + innerName + " failed for variant object");
    return ok;
}

// A variant source is cast through the variable it holds; a failure of that
// cast is logged under innerName.
template <typename Cast> bool CastHeld(const char* family, const char* innerName, qelVar hSrc, Cast&& cast)
{
    const qelVar inner = VariantSource(family, hSrc);
    return inner && RecastVariant(family, innerName, cast(inner));
}

// A value read as a 64-bit integer; false (reported) for a floating value
// that no integer holds.
bool ToInt64(const char* family, double value, int64_t& out)
{
    // Out of range, infinite and NaN values have no integer: converting them
    // would be undefined, and any result would be made up.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    {
        qelReportFailure(family, "value cannot be represented as an integer");
        return false;
    }
    out = static_cast<int64_t>(value);
    return true;
}

// The name an integer type has in the failure text of a write.
std::string IntCaseName(int32_t typeId)
{
    struct Row
    {
        int32_t TypeId;
        const char* Name;
    };
    static const Row kNames[] = {{qVarID_byte, "byte"},   {qVarID_short, "short"},   {qVarID_int, "int"},
                                 {qVarID_int64, "__int64"}, {qVarID_sbyte, "sbyte"}, {qVarID_ushort, "ushort"},
                                 {qVarID_uint, "uint"}};
    for (const Row& row : kNames)
        if (row.TypeId == typeId)
            return std::string(row.Name) + " case";
    return "unknown case";
}

// Calls use with the member of v that holds a whole number of typeId (bool,
// char, the integer types and the id types); false for any other type.
template <typename Use> bool WithWholeField(RawValue& v, int32_t typeId, Use&& use)
{
    switch (typeId)
    {
    case qVarID_bool:
    case qVarID_byte:
        use(v.u8);
        return true;
    case qVarID_char:
    case qVarID_sbyte:
        use(v.i8);
        return true;
    case qVarID_short:
        use(v.i16);
        return true;
    case qVarID_ushort:
        use(v.u16);
        return true;
    case qVarID_int:
    case qVarID_varid:
    case qVarID_mapid:
        use(v.i32);
        return true;
    case qVarID_uint:
        use(v.u32);
        return true;
    case qVarID_int64:
        use(v.i64);
        return true;
    default:
        return false;
    }
}

// A numeric source value: whole numbers exactly, floating point as it is.
struct Number
{
    bool Whole = true;
    int64_t I = 0;
    double D = 0.0;
};

// Reads a source of a numeric type (char and the id types are whole
// numbers); false when the host refuses the read.
bool ReadNumber(qelVar hSrc, int32_t srcType, Number& n)
{
    RawValue v{};
    if (!qvar_GetValue(hSrc, &v))
        return false;
    if (srcType == qVarID_float)
        n = {false, 0, v.f};
    else if (srcType == qVarID_double)
        n = {false, 0, v.d};
    else if (!WithWholeField(v, srcType, [&](auto field) { n.I = field; }))
        n.I = v.i32;
    return true;
}

bool IsIntType(int32_t typeId)
{
    return (typeId >= qVarID_byte && typeId <= qVarID_int64) ||
           (typeId >= qVarID_sbyte && typeId <= qVarID_uint);
}

// Stores the low bits of value in the width of an integer type.
bool WriteInt(qelVar hVar, int32_t typeId, int64_t value)
{
    RawValue v{};
    return IsIntType(typeId) &&
           WithWholeField(v, typeId, [&](auto& field) { field = static_cast<std::decay_t<decltype(field)>>(value); }) &&
           qvar_SetValue(hVar, &v);
}
} // namespace

bool qvar_Cast(qelVar hDest, int32_t typeId, qelVar hSrc)
{
    switch (typeId)
    {
    case qVarID_bool:
        return qvar_CastBool(hDest, hSrc);
    case qVarID_char:
        return qvar_CastChar(hDest, hSrc);
    case qVarID_float:
    case qVarID_double:
        return qvar_CastFloat(hDest, typeId, hSrc);
    case qVarID_string:
        return qvar_CastString(hDest, hSrc);
    default:
        return IsIntType(typeId) && qvar_CastInt(hDest, typeId, hSrc);
    }
}

namespace
{
// The casts (to bool, char, integer, floating point) a source type may go
// through.
struct SourceCasts
{
    int32_t TypeId;
    bool Bool;
    bool Char;
    bool Int;
    bool Float;
};

// Whether the cast (a column of SourceCasts; null for the cast to string)
// takes a source of the type.
bool Accepts(int32_t srcType, bool SourceCasts::*cast)
{
    if (!cast)
        return (srcType >= qVarID_bool && srcType <= qVarID_string) ||
               (srcType >= qVarID_colour && srcType <= qVarID_buffer) || srcType == qVarID_voidptr ||
               srcType == qVarID_varid || srcType == qVarID_mapid ||
               (srcType >= qVarID_vector3c && srcType <= qVarID_uint);
    static const SourceCasts kSources[] = {
        {qVarID_bool, true, false, false, false},    {qVarID_char, true, false, true, false},
        {qVarID_byte, true, true, true, true},       {qVarID_sbyte, true, true, true, true},
        {qVarID_short, true, true, true, true},      {qVarID_ushort, true, true, true, true},
        {qVarID_int, true, true, true, true},        {qVarID_uint, true, true, true, true},
        {qVarID_int64, true, true, true, true},      {qVarID_float, true, false, true, true},
        {qVarID_double, true, false, true, true},    {qVarID_string, false, false, true, true},
        {qVarID_varid, true, false, true, false},    {qVarID_mapid, false, false, true, false},
        {qVarID_voidptr, true, false, false, false}, {qVarID_hvar, true, false, false, false},
    };
    for (const SourceCasts& row : kSources)
        if (row.TypeId == srcType)
            return row.*cast;
    return false;
}

// The entry every cast shares: a variant source is cast through the
// variable it holds (by recast), a source the cast does not take is refused,
// any other goes to convert with its type.
template <typename Recast, typename Convert>
bool CastFrom(const char* family, const char* innerName, bool SourceCasts::*kind, qelVar hSrc,
              Recast&& recast, Convert&& convert)
{
    const int32_t srcType = qvar_GetTypeID(hSrc);
    if (srcType == qVarID_variant)
        return CastHeld(family, innerName, hSrc, recast);
    if (!Accepts(srcType, kind))
    {
        UnsupportedInput(family, srcType);
        return false;
    }
    return convert(srcType);
}

// The variable a cast's result goes to: hDest when `writes` takes its type,
// else the variable a variant destination holds, re-initialised to
// variantType (inVariant tells which). Null (reported) when neither.
qelVar CastTarget(const char* family, qelVar hDest, bool (*writes)(int32_t), int32_t variantType,
                  bool& inVariant)
{
    const int32_t destType = qvar_GetTypeID(hDest);
    inVariant = destType == qVarID_variant;
    if (writes(destType))
        return hDest;
    if (inVariant)
        return VariantDest(family, hDest, variantType);
    UnsupportedOutput(family, destType);
    return nullptr;
}
} // namespace

namespace
{
bool CastToBool(const char* family, qelVar hDest, qelVar hSrc, int32_t srcType)
{
    RawValue v{};
    if (!qvar_GetValue(hSrc, &v))
        return false;
    bool value = false;
    if (srcType == qVarID_float)
        value = v.f != 0.0f || std::isnan(v.f);
    else if (srcType == qVarID_double)
        value = v.d != 0.0 || std::isnan(v.d);
    else if (!WithWholeField(v, srcType, [&](auto field) { value = field != 0; }))
        value = v.p != nullptr;

    bool inVariant = false;
    const qelVar target = CastTarget(
        family, hDest, [](int32_t t) { return t == qVarID_bool; }, qVarID_bool, inVariant);
    return target &&
           (qvar_SetValue(target, &value) || SetFailed(family, inVariant ? "variant case" : "bool case"));
}

bool CastToChar(const char* family, qelVar hDest, qelVar hSrc)
{
    RawValue v{};
    if (!qvar_GetValue(hSrc, &v))
        return false;
    // Little-endian: the low 8 bits of every width are the first byte.
    const char value = static_cast<char>(v.u8);

    bool inVariant = false;
    const qelVar target = CastTarget(
        family, hDest, [](int32_t t) { return t == qVarID_char; }, qVarID_char, inVariant);
    return target && (qvar_SetValue(target, &value) ||
                      SetFailed(family, inVariant ? "variant/char case" : "char case"));
}

bool CastToInt(const char* family, qelVar hDest, int32_t typeId, qelVar hSrc, int32_t srcType)
{
    int64_t value = 0;
    if (srcType == qVarID_string)
    {
        const char* text = qstr_GetText(hSrc);
        if (!text)
            return false;
        errno = 0;
        const long long parsed = std::strtoll(text, nullptr, 10);
        if (errno == ERANGE)
        {
            qelReportFailure(family, "value cannot be represented as an integer");
            return false;
        }
        value = parsed;
    }
    else
    {
        Number n;
        if (!ReadNumber(hSrc, srcType, n))
            return false;
        if (n.Whole)
            value = n.I;
        else if (!ToInt64(family, n.D, value))
            return false;
    }

    bool inVariant = false;
    const qelVar target = CastTarget(family, hDest, IsIntType, typeId, inVariant);
    if (!target)
        return false;
    // A variant's variable was re-initialised to typeId.
    const int32_t writeType = qvar_GetTypeID(target);
    return WriteInt(target, writeType, value) ||
           SetFailed(family, (inVariant ? "variant/" : "") + IntCaseName(writeType));
}

bool CastToFloat(const char* family, qelVar hDest, int32_t typeId, qelVar hSrc, int32_t srcType)
{
    double value = 0.0;
    if (srcType == qVarID_string)
    {
        const char* text = qstr_GetText(hSrc);
        if (!text)
            return false;
        value = std::strtod(text, nullptr);
    }
    else
    {
        Number n;
        if (!ReadNumber(hSrc, srcType, n))
            return false;
        value = n.Whole ? static_cast<double>(n.I) : n.D;
    }

    bool inVariant = false;
    const qelVar target = CastTarget(
        family, hDest, [](int32_t t) { return t == qVarID_float || t == qVarID_double; },
        typeId == qVarID_float ? qVarID_float : qVarID_double, inVariant);
    if (!target)
        return false;
    const bool single = qvar_GetTypeID(target) == qVarID_float;
    const float f = static_cast<float>(value);
    const bool written = single ? qvar_SetValue(target, &f) : qvar_SetValue(target, &value);
    return written || SetFailed(family, std::string(inVariant ? "variant/" : "") +
                                            (single ? "float case" : "double case"));
}

bool CastToString(const char* family, qelVar hDest, qelVar hSrc)
{
    const int32_t destType = qvar_GetTypeID(hDest);
    if (destType != qVarID_string && destType != qVarID_variant)
    {
        UnsupportedOutput(family, destType);
        return false;
    }
    CqStr text;
    if (!text.GetHandle() || !qvar_GetValueText(hSrc, text.GetHandle()))
    {
        qelReportFailure(family, "call to var_GetValueA failed");
        return false;
    }
    if (destType == qVarID_string)
        return qstr_SetText(hDest, text.GetText()) || SetFailed(family, "string case");
    qelVar inner = VariantDest(family, hDest, qVarID_string);
    return inner && (qstr_SetText(inner, text.GetText()) || SetFailed(family, "variant case"));
}
} // namespace

bool qvar_CastBool(qelVar hDest, qelVar hSrc)
{
    static const char* const kFamily = "qvar_CastBool";
    return CastFrom(
        kFamily, "VarCastBool", &SourceCasts::Bool, hSrc,
        [&](qelVar inner) { return qvar_CastBool(hDest, inner); },
        [&](int32_t srcType) { return CastToBool(kFamily, hDest, hSrc, srcType); });
}

bool qvar_CastChar(qelVar hDest, qelVar hSrc)
{
    static const char* const kFamily = "qvar_CastChar";
    return CastFrom(
        kFamily, "VarCastChar", &SourceCasts::Char, hSrc,
        [&](qelVar inner) { return qvar_CastChar(hDest, inner); },
        [&](int32_t) { return CastToChar(kFamily, hDest, hSrc); });
}

bool qvar_CastInt(qelVar hDest, int32_t typeId, qelVar hSrc)
{
    static const char* const kFamily = "qvar_CastInt";
    if (!IsIntType(typeId))
    {
        qelReportFailure(kFamily, "unsupported output VarID");
        return false;
    }
    return CastFrom(
        kFamily, "VarCastInt", &SourceCasts::Int, hSrc,
        [&](qelVar inner) { return qvar_CastInt(hDest, typeId, inner); },
        [&](int32_t srcType) { return CastToInt(kFamily, hDest, typeId, hSrc, srcType); });
}

bool qvar_CastFloat(qelVar hDest, int32_t typeId, qelVar hSrc)
{
    static const char* const kFamily = "qvar_CastFloat";
    return CastFrom(
        kFamily, "VarCastFloat", &SourceCasts::Float, hSrc,
        [&](qelVar inner) { return qvar_CastFloat(hDest, typeId, inner); },
        [&](int32_t srcType) { return CastToFloat(kFamily, hDest, typeId, hSrc, srcType); });
}

bool qvar_CastString(qelVar hDest, qelVar hSrc)
{
    static const char* const kFamily = "qvar_CastString";
    return CastFrom(
        kFamily, "VarCastString", nullptr, hSrc, [&](qelVar inner) { return qvar_CastString(hDest, inner); },
        [&](int32_t) { return CastToString(kFamily, hDest, hSrc); });
}

bool qvar_ReadAs(qelVar hItem, int32_t typeId, void* pOut)
{
    if (!hItem)
        return false;
    if (qvar_GetTypeID(hItem) == typeId)
        return qvar_GetValueEx(hItem, typeId, pOut);
    CqVar cast;
    return cast.Create(typeId) && qvar_Cast(cast.GetHandle(), typeId, hItem) && cast.GetValueEx(typeId, pOut);
}

bool qvar_SetBoolResult(qelVar rval, bool value, const char* caller)
{
    if (!rval || !qvar_SetValueEx(rval, qVarID_bool, &value))
        return qelReportFailure(caller, "cannot set rval");
    return true;
}

std::string qtype_NameOr(int32_t typeId, const std::string& fallback)
{
    CqStr name;
    if (!name.GetHandle() || !qtype_GetName(typeId, name.GetHandle()) || !name.GetText())
        return fallback;
    return name.GetText();
}

bool qvar_ReadText(qelVar hItem, std::string& out)
{
    if (!hItem)
        return false;
    if (qvar_GetTypeID(hItem) == qVarID_string)
    {
        const char* text = qstr_GetText(hItem);
        out = text ? text : "";
        return true;
    }
    CqStr cast;
    if (!qvar_Cast(cast.GetHandle(), qVarID_string, hItem))
        return false;
    out = cast.GetText() ? cast.GetText() : "";
    return true;
}

namespace
{
// The list's item `key` of the type: an item of another type is replaced, a
// missing one created. Null when neither works.
qelVar ItemOfType(qelVar hList, const char* key, int32_t typeId)
{
    qelVar hItem = qlist_GetItemA(hList, key);
    if (hItem && qvar_GetTypeID(hItem) != typeId)
    {
        qlist_DelItemA(hList, key);
        hItem = nullptr;
    }
    return hItem ? hItem : qlist_CreateItem(hList, typeId, key);
}
} // namespace

bool qlist_SetItemAs(qelVar hList, const char* key, int32_t typeId, const void* pValue)
{
    qelVar hItem = ItemOfType(hList, key, typeId);
    return hItem && qvar_SetValueEx(hItem, typeId, pValue);
}

bool qlist_SetItemText(qelVar hList, const char* key, const std::string& text)
{
    qelVar hItem = ItemOfType(hList, key, qVarID_string);
    return hItem && qstr_SetText(hItem, text.c_str());
}

bool qlist_SetOrDropItemText(qelVar hList, const char* key, const std::string& text)
{
    if (!text.empty())
        return qlist_SetItemText(hList, key, text);
    if (qlist_GetItemA(hList, key))
        qlist_DelItemA(hList, key);
    return true;
}
