// Logic and comparison built-ins: not, and, or, xor on bools (both
// arguments are evaluated before the call), and iseq, isneq, isgt, islt on
// two values, where arg1's type is the comparison's type.
#include <cstring>
#include <type_traits>

#include "QelBuiltins.h"
#include "QelNumeric.h"

using namespace QelBuiltin;

namespace
{
// Evaluates the script's boolean operators and comparisons. The workers store false in rval first,
// then read their arguments and store the real answer, so an error on the way leaves false behind.
// Compare handles numbers in arg1's type through WithNumeric and passes other types to EqualOther,
// which knows only equality and draws on kComposites. IsNeq has no comparison of its own: it runs
// Compare and inverts the answer it finds in rval.
bool SetBool(qelVar rval, bool value)
{
    return rval && qvar_SetValueEx(rval, qVarID_bool, &value);
}

// The argument is read after rval has been set to false; an argument that does not read as bool
// fails the call.
bool Not(qelVar rval, qelVar args)
{
    if (!SetBool(rval, false))
        return Fail("not", "cannot set rvalue");
    bool value = false;
    if (!ArgValue(args, 0, qVarID_bool, &value))
        return Fail("not", "cannot get var value");
    if (!SetBool(rval, !value))
        return Fail("not", "cannot set rvalue");
    return true;
}

enum class Logic
{
    And,
    Or,
    Xor
};

// Both arguments must be readable even when the first one settles the result: and with a false
// arg1 still fails on a bad arg2.
bool Combine(qelVar rval, qelVar args, Logic op)
{
    const char* tag = op == Logic::And ? "and" : op == Logic::Or ? "or" : "xor";
    if (!SetBool(rval, false))
        return Fail(tag, "cannot set rvalue");
    bool a = false, b = false;
    // xor reports which argument was bad, whereas and and or share one message for both.
    if (op == Logic::Xor)
    {
        if (!ArgValue(args, 0, qVarID_bool, &a))
            return Fail(tag, "cannot get arg1");
        if (!ArgValue(args, 1, qVarID_bool, &b))
            return Fail(tag, "cannot get arg2");
    }
    else if (!ArgValue(args, 0, qVarID_bool, &a) || !ArgValue(args, 1, qVarID_bool, &b))
        return Fail(tag, "cannot get var1");
    // On two bools, != is exclusive or.
    const bool out = op == Logic::And ? (a && b) : op == Logic::Or ? (a || b) : (a != b);
    if (!SetBool(rval, out))
        return Fail(tag, "cannot set rvalue");
    return true;
}

// There is no value for "not equal", since IsNeq inverts Eq. Compare treats whatever is not Eq or
// Gt as Lt, so a new value needs its own branch in each of those choices.
enum class Cmp
{
    Eq,
    Gt,
    Lt
};

// Components and their kind of the composite types iseq compares.
template <typename C> bool EqualParts(const unsigned char* a, const unsigned char* b, int n)
{
    // Parts are copied out, so the buffers need no particular alignment for C, and compared as
    // values rather than bytes: for floats 0.0 equals -0.0, and a NaN part makes the whole
    // unequal.
    for (int i = 0; i < n; ++i)
    {
        C x{}, y{};
        std::memcpy(&x, a + i * sizeof(C), sizeof(C));
        std::memcpy(&y, b + i * sizeof(C), sizeof(C));
        if (!(x == y))
            return false;
    }
    return true;
}

// The composite types iseq compares part by part: the kind and number of
// their parts.
struct Composite
{
    int32_t Type;
    // The instantiation of EqualParts fixes the part's type, and with it the stride through the
    // buffer.
    bool (*Equal)(const unsigned char*, const unsigned char*, int);
    // Counts parts, not bytes: a vector3d has 3 parts of 8 bytes, 24 in all.
    int Parts;
};
// A type needs a row here to be comparable by iseq, unless it is numeric or a string, and its
// value must fit the 64-byte buffers in EqualOther. An hvar is compared as a handle, so two
// variables with equal contents are still different.
constexpr Composite kComposites[] = {
    {qVarID_bool, EqualParts<uint8_t>, 1},     {qVarID_colour, EqualParts<uint8_t>, 3},
    {qVarID_vector3c, EqualParts<uint8_t>, 3}, {qVarID_vector3i, EqualParts<int32_t>, 3},
    {qVarID_vector3f, EqualParts<float>, 3},   {qVarID_vector3d, EqualParts<double>, 3},
    {qVarID_voidptr, EqualParts<uint64_t>, 1}, {qVarID_hvar, EqualParts<uint64_t>, 1},
};

// iseq of the types that are not numbers; false in supported when T is none
// of them.
bool EqualOther(int32_t type, qelVar v1, qelVar v2, bool& supported, bool& equal)
{
    // Together with the return value this separates two failures: false with supported still true
    // means that a value could not be read.
    supported = true;
    if (type == qVarID_string)
    {
        const char* a = qstr_GetText(v1);
        const char* b = qstr_GetText(v2);
        if (!a || !b)
            return false;
        // Byte for byte, so upper and lower case differ.
        equal = std::strcmp(a, b) == 0;
        return true;
    }
    // Large enough for every composite value; the host writes the type's
    // own size.
    alignas(16) unsigned char a[64] = {};
    // Both buffers start zeroed, so bytes the host does not write compare as equal.
    alignas(16) unsigned char b[64] = {};
    const Composite* row = nullptr;
    for (const Composite& c : kComposites)
        if (c.Type == type)
            row = &c;
    if (!row)
    {
        supported = false;
        return false;
    }
    if (!qvar_GetValueEx(v1, type, a) || !qvar_GetValueEx(v2, type, b))
        return false;
    equal = row->Equal(a, b, row->Parts);
    return true;
}

bool Compare(qelVar rval, qelVar args, Cmp cmp)
{
    const char* tag = cmp == Cmp::Eq ? "iseq" : cmp == Cmp::Gt ? "isgt" : "islt";
    if (!SetBool(rval, false))
        return Fail(tag, "cannot set rvalue");
    const char* castMessage = cmp == Cmp::Eq   ? "QelScript::iseq error:\r\n - Cannot cast arg2 to type '%s'"
                              : cmp == Cmp::Gt ? "QelScript::isgt error:\r\n - Cannot cast arg2 to type '%s'"
                                               : "QelScript::islt error:\r\n - Cannot cast arg2 to type '%s'";
    const char* unsupported = cmp == Cmp::Eq   ? "Type '%s' is not supported by iseq"
                              : cmp == Cmp::Gt ? "Type '%s' is not supported by isgt"
                                               : "Type '%s' is not supported by islt";
    Operands ops;
    if (!GetOperands(args, tag, castMessage, ops))
        return false;
    // Set from inside the lambda or by EqualOther; their return values say only whether the
    // operands could be read.
    bool result = false;
    if (IsNumeric(ops.Type))
    {
        const bool read = WithNumeric(ops.Type,
                                      [&](auto zero)
                                      {
                                          using T = decltype(zero);
                                          T a{}, b{};
                                          if (!qvar_GetValueEx(ops.V1, ops.Type, &a) ||
                                              !qvar_GetValueEx(ops.Op2, ops.Type, &b))
                                              return false;
                                          // With a NaN operand all three comparisons are false.
                                          result = cmp == Cmp::Eq ? a == b : cmp == Cmp::Gt ? a > b : a < b;
                                          return true;
                                      });
        if (!read)
            return false;
    }
    else
    {
        bool supported = false;
        // For isgt and islt the && skips EqualOther and supported stays false, so these types are
        // reported as unsupported.
        const bool read = cmp == Cmp::Eq && EqualOther(ops.Type, ops.V1, ops.Op2, supported, result);
        // Tested before read, because read is false for an unsupported type as well and would end
        // the call without a report.
        if (cmp != Cmp::Eq || !supported)
        {
            qelReportError(Format(unsupported, ops.TypeName));
            return false;
        }
        if (!read)
            return false;
    }
    if (!SetBool(rval, result))
        return Fail(tag, "cannot set rvalue");
    return true;
}

bool IsNeq(qelVar rval, qelVar args)
{
    // The outcome is kept apart from the answer: rval holds false both for unequal values and for
    // a failed comparison, and only ok tells them apart.
    const bool ok = Compare(rval, args, Cmp::Eq);
    bool equal = false;
    if (!rval || !qvar_GetValueEx(rval, qVarID_bool, &equal))
        return Fail("isneq", "cannot get rvalue");
    if (!SetBool(rval, !equal))
        return Fail("isneq", "cannot set rvalue");
    return ok;
}
} // namespace

// QEL_BUILTIN takes a worker that needs just rval and args; workers with a further argument go
// through QEL_BUILTIN_CALL as a full expression.
QEL_BUILTIN(ExtNot, Not)
QEL_BUILTIN_CALL(ExtAnd, Combine(rval, args, Logic::And))
QEL_BUILTIN_CALL(ExtOr, Combine(rval, args, Logic::Or))
QEL_BUILTIN_CALL(ExtXor, Combine(rval, args, Logic::Xor))
QEL_BUILTIN_CALL(ExtIsEq, Compare(rval, args, Cmp::Eq))
QEL_BUILTIN(ExtIsNeq, IsNeq)
QEL_BUILTIN_CALL(ExtIsGt, Compare(rval, args, Cmp::Gt))
QEL_BUILTIN_CALL(ExtIsLt, Compare(rval, args, Cmp::Lt))
