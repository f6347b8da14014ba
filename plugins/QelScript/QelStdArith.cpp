// Arithmetic and bit built-ins: two-operand operations on the ten numeric
// types, where arg1's type is the operation's type and integers wrap; incr
// and decr in place; and_bit and or_bit.
#include <iterator>
#include <limits>
#include <type_traits>

#include "QelBuiltins.h"
#include "QelNumeric.h"

using namespace QelBuiltin;

namespace
{
// Runs the script's arithmetic and bit built-ins. Two-operand calls go through Binary, which
// fetches both operands, gives the result variable arg1's type and lets WithNumeric pick the C++
// type in which Compute works. Op selects both the operation in Compute and the row of messages in
// kOpInfo, so the enum and that table must keep the same order. Step changes a variable in place
// and also answers its new value, while Bits works on plain 32-bit unsigned values and needs no
// type dispatch.
enum class Op
{
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Max,
    Min
};

struct OpInfo
{
    // Names the built-in in the reports of GetOperands and Fail.
    const char* Tag;
    // Holds one %s; the whole text is handed to GetOperands, which needs it when arg2 does not
    // convert.
    const char* CastMessage;
    const char* Unsupported;
};

// In the order of Op. The cast messages' capitals are as the functions
// have always reported them.
constexpr OpInfo kOpInfo[] = {
    {"add", "QelScript::add error:\r\n - cannot cast arg2 to type '%s'", "Type '%s' is not supported by add"},
    {"sub", "QelScript::sub error:\r\n - Cannot cast arg2 to type '%s'", "Type '%s' is not supported by sub"},
    {"mul", "QelScript::mul error:\r\n - cannot cast arg2 to type '%s'", "Type '%s' is not supported by mul"},
    {"div", "QelScript::div error:\r\n - cannot cast arg2 to type '%s'", "Type '%s' is not supported by div"},
    {"mod", "QelScript::mod error:\r\n - Cannot cast arg2 to type '%s'", "Type '%s' is not supported by mod"},
    {"max", "QelScript::max error:\r\n - Cannot cast arg2 to type '%s'", "Type '%s' is not supported by max"},
    {"min", "QelScript::min error:\r\n - Cannot cast arg2 to type '%s'", "Type '%s' is not supported by min"},
};

OpInfo Info(Op op)
{
    const auto i = static_cast<size_t>(op);
    // An index past the table falls back to the last row, so a new Op without a row would report
    // as min instead of reading outside the array.
    return kOpInfo[i < std::size(kOpInfo) ? i : std::size(kOpInfo) - 1];
}

// a op b in T; false (reported) for a zero divisor.
template <typename T> bool Compute(Op op, T a, T b, T& out)
{
    // Floats and integers part at compile time because % does not exist for floats and only
    // integers need wrapping.
    if constexpr (std::is_floating_point_v<T>)
    {
        switch (op)
        {
        case Op::Add:
            out = a + b;
            return true;
        case Op::Sub:
            out = a - b;
            return true;
        case Op::Mul:
            out = a * b;
            return true;
        case Op::Div:
            // Negative zero compares equal to zero and is refused as well.
            if (b == T(0))
            {
                qelReportError("Cannot divide by zero");
                return false;
            }
            out = a / b;
            return true;
        case Op::Max:
            // A comparison with NaN is false, so b is the answer if either side is NaN; Min below
            // is written to behave the same way.
            out = a > b ? a : b;
            return true;
        case Op::Min:
            out = b > a ? a : b;
            return true;
        // Mod ends here for floats, but Binary has already turned it away with its own report.
        default:
            return false;
        }
    }
    else
    {
        // The sum, difference and product are formed in unsigned 64-bit, where overflow is
        // defined, and Wrap then brings them back to T. For a signed 8-bit T, 100 + 100 gives 200,
        // which wraps to -56.
        const auto ua = static_cast<uint64_t>(a);
        const auto ub = static_cast<uint64_t>(b);
        switch (op)
        {
        case Op::Add:
            out = Wrap<T>(ua + ub);
            return true;
        case Op::Sub:
            out = Wrap<T>(ua - ub);
            return true;
        case Op::Mul:
            out = Wrap<T>(ua * ub);
            return true;
        case Op::Div:
        case Op::Mod:
            if (b == 0)
            {
                qelReportError(op == Op::Div ? "Cannot divide by zero" : "Cannot take modulus of 0");
                return false;
            }
            // The most negative value by -1 does not fit: the quotient wraps
            // to itself and the remainder is 0.
            if constexpr (std::is_signed_v<T>)
                if (b == T(-1))
                {
                    // Every dividend with divisor -1 takes this path, not just the most negative
                    // one: 7 gives -7 with remainder 0.
                    out = op == Op::Div ? Wrap<T>(0 - ua) : T(0);
                    return true;
                }
            // Division truncates toward zero, so -7 by 2 gives -3 with remainder -1. The casts
            // undo the promotion of narrow types to int.
            out = op == Op::Div ? static_cast<T>(a / b) : static_cast<T>(a % b);
            return true;
        case Op::Max:
            out = a > b ? a : b;
            return true;
        case Op::Min:
            out = a < b ? a : b;
            return true;
        }
        return false;
    }
}

// Fails without touching the result when the operands cannot be had; ops.Type, taken from arg1,
// then governs the result's type and both reads.
bool Binary(qelVar rval, qelVar args, Op op)
{
    const OpInfo info = Info(op);
    Operands ops;
    if (!GetOperands(args, info.Tag, info.CastMessage, ops))
        return false;
    if (!rval)
        return Fail(info.Tag, "cannot attach return var");
    qelVar result = Held(rval);
    if (!result)
        return Fail(info.Tag, "cannot retrieve return var data");
    // The result must have the operation's type before the final store. This happens ahead of the
    // support check, so an unsupported type has already changed the result variable when it is
    // reported.
    if (qvar_GetTypeID(result) != ops.Type && !qvar_ReInit(result, ops.Type))
        return Fail(info.Tag, "cannot re-initialise return var");
    // Mod is the one operation limited to integers; the others take any numeric type.
    const bool supported = op == Op::Mod ? IsInteger(ops.Type) : IsNumeric(ops.Type);
    if (!supported)
    {
        qelReportError(Format(info.Unsupported, ops.TypeName));
        return false;
    }
    // The lambda's argument only carries the type T, its value is not used. The && chain stops at
    // the first failure, so a zero divisor leaves the result without a new value.
    return WithNumeric(ops.Type,
                       [&](auto zero)
                       {
                           using T = decltype(zero);
                           T a{}, b{}, out{};
                           return qvar_GetValueEx(ops.V1, ops.Type, &a) &&
                                  qvar_GetValueEx(ops.Op2, ops.Type, &b) && Compute(op, a, b, out) &&
                                  qvar_SetValueEx(result, ops.Type, &out);
                       });
}

bool Step(qelVar rval, qelVar args, bool up)
{
    const char* tag = up ? "incr" : "decr";
    qelVar target = nullptr;
    // Argument 0 is a reference, so target is the caller's own variable and the step is visible to
    // the script.
    if (!ArgValue(args, 0, qVarID_varref, &target) || !target)
        return Fail(tag, "cannot get input data");
    const int32_t type = qvar_GetTypeID(target);
    if (type == qVarID_none)
        return Fail(tag, "cannot get arg type");
    if (!IsInteger(type))
    {
        qelReportError(
            Format(up ? "Type '%s' is not supported by incr" : "Type '%s' is not supported by decr",
                   TypeName(type)));
        return false;
    }
    // Carries the new value out of the typed lambda, widened to the int64 that rval receives.
    int64_t wide = 0;
    const bool stepped =
        WithNumeric(type,
                    [&](auto zero)
                    {
                        using T = decltype(zero);
                        T value{};
                        if (!qvar_GetValueEx(target, type, &value))
                            return false;
                        // WithNumeric compiles the lambda for floating types too, where Wrap and
                        // the 64-bit sum make no sense; the IsInteger check above keeps them from
                        // getting here at run time.
                        if constexpr (std::is_integral_v<T>)
                        {
                            // Adding all ones is subtracting 1 modulo 2^64, so 5 becomes 4. An
                            // unsigned 8-bit 255 stepped up becomes 256 and wraps to 0.
                            value = Wrap<T>(static_cast<uint64_t>(value) + (up ? 1u : ~uint64_t{0}));
                            wide = static_cast<int64_t>(value);
                        }
                        return qvar_SetValueEx(target, type, &value);
                    });
    if (!stepped)
        return false;
    // The variable has already been stepped here, so a failure to set rval does not undo the step.
    if (!qvar_SetValueEx(rval, qVarID_int64, &wide))
        return Fail(tag, "cannot set rval");
    return true;
}

bool Bits(qelVar rval, qelVar args, bool both)
{
    uint32_t a = 0, b = 0;
    // Both arguments are read as 32-bit unsigned values whatever their own types; if either read
    // fails, rval is left alone.
    if (!ArgValue(args, 0, qVarID_uint, &a) || !ArgValue(args, 1, qVarID_uint, &b))
        return false;
    // For 12 and 10 the results are 8 for and, 14 for or.
    const uint32_t out = both ? (a & b) : (a | b);
    return rval && qvar_SetValueEx(rval, qVarID_uint, &out);
}
} // namespace

// The second macro argument is an expression over the names rval and args, which lets one worker
// serve several exports with a fixed last argument.
QEL_BUILTIN_CALL(ExtIncr, Step(rval, args, true))
QEL_BUILTIN_CALL(ExtDecr, Step(rval, args, false))
QEL_BUILTIN_CALL(ExtAdd, Binary(rval, args, Op::Add))
QEL_BUILTIN_CALL(ExtSub, Binary(rval, args, Op::Sub))
QEL_BUILTIN_CALL(ExtMul, Binary(rval, args, Op::Mul))
QEL_BUILTIN_CALL(ExtDiv, Binary(rval, args, Op::Div))
QEL_BUILTIN_CALL(ExtMod, Binary(rval, args, Op::Mod))
QEL_BUILTIN_CALL(ExtMax, Binary(rval, args, Op::Max))
QEL_BUILTIN_CALL(ExtMin, Binary(rval, args, Op::Min))
QEL_BUILTIN_CALL(ExtAndBit, Bits(rval, args, true))
QEL_BUILTIN_CALL(ExtOrBit, Bits(rval, args, false))
