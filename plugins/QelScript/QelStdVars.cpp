// Variable, math and random built-ins: conversion and assignment,
// references and handles, host objects by name, the common real functions
// and the script's own pseudo-random generator.
#include <cmath>

#include "QelBuiltins.h"

using namespace QelBuiltin;

namespace
{
// Stores the handle itself as the value, so the address of the local parameter is passed, not what
// it points to. A null handle is valid input and is how Set and HandleAnswer clear rval; only a
// null rval or a refused write gives false.
bool SetHandle(qelVar rval, int32_t type, qelVar handle)
{
    return rval && qvar_SetValueEx(rval, type, &handle);
}

// Argument 0 is the wanted type and argument 1 a reference to the source. The result goes into the
// variable held inside rval's variant, not into rval itself, so rval must already be a variant
// that holds one.
bool Cast(qelVar rval, qelVar args)
{
    constexpr const char* tag = "cast";
    if (!rval || !qvar_IsType(rval, qVarID_variant))
        return Fail(tag, "invalid rval type");
    qelVar result = Held(rval);
    if (!result)
        return Fail(tag, "cannot get rval inner var");
    int32_t type = 0;
    if (!ArgValue(args, 0, qVarID_varid, &type))
        return Fail(tag, "cannot get var type");
    qelVar source = nullptr;
    if (!ArgValue(args, 1, qVarID_varref, &source) || !source)
        return Fail(tag, "cannot get varref");
    // The held variable has to be of the wanted type before qvar_Cast fills it. One that already
    // has the type skips the re-initialisation. When the cast then fails, the variant has already
    // changed type.
    if (qvar_GetTypeID(result) != type && !qvar_ReInit(result, type))
        return Fail(tag, "cannot reinitialsie variable");
    if (!qvar_Cast(result, type, source))
        return Fail(tag, "cannot cast variable");
    return true;
}

// Assigns the variant in argument 1 to the variable referenced by argument 0 and answers with that
// same reference. The target keeps its type throughout: the value adapts to it, never the other
// way round.
bool Set(qelVar rval, qelVar args)
{
    constexpr const char* tag = "set";
    // Cleared before any argument is read, so every later failure leaves a null reference in rval
    // and not the result of an earlier call.
    if (!SetHandle(rval, qVarID_varref, nullptr))
        return Fail(tag, "cannot set rvalue");
    qelVar target = nullptr;
    if (!ArgValue(args, 0, qVarID_varref, &target))
        return Fail(tag, "cannot get varref");
    // A reference that reads well but points to nothing is reported apart from an argument that
    // cannot be read.
    if (!target)
        return Fail(tag, "cannot get var from varref");
    const int32_t targetType = qvar_GetTypeID(target);
    if (targetType == qVarID_none)
        return Fail(tag, "invalid var type");
    qelVar variant = Arg(args, 1);
    if (!variant || !qvar_IsType(variant, qVarID_variant))
        return Fail("sev", "value variable is incorrect type (must be variant)");
    qelVar value = Held(variant);
    if (!value)
        return Fail(tag, "invalid hValueVar argument handle");
    const int32_t valueType = qvar_GetTypeID(value);
    // Equal types are copied directly and only differing ones go through the cast. With a float
    // target and an int value, qvar_Cast is asked for a float; if it refuses, the report gives
    // name and number of both types.
    if (valueType == targetType)
    {
        if (!qvar_CopyValue(target, value))
            return Fail(tag, "cannot copy var value");
    }
    else if (!qvar_Cast(target, targetType, value))
        return Fail(tag, "value var is wrong type and auto-cast failed (" + TypeName(targetType) + "/" +
                             std::to_string(targetType) + " expected, " + TypeName(valueType) + "/" +
                             std::to_string(valueType) + " found)");
    // The reference is published only now that the target holds its new value.
    if (!SetHandle(rval, qVarID_varref, target))
        return Fail(tag, "cannot set rvalue");
    return true;
}

// ref and deref: the variable that argument 0 names as the one type, in
// rval as the other.
bool Rename(qelVar rval, qelVar args, const char* tag, int32_t from, int32_t to)
{
    // A handle that reads as null is not an error here and is stored in rval as it is. Nothing
    // clears rval first, so after a failed read it keeps its old content.
    qelVar target = nullptr;
    if (!ArgValue(args, 0, from, &target))
        return Fail(tag, "cannot get arg");
    if (!SetHandle(rval, to, target))
        return Fail(tag, "cannot set rval");
    return true;
}

// Takes a reference and gives the plain handle of the same variable; Deref goes the opposite way,
// so applying one to the other's result leads back to the variable it began with.
bool Ref(qelVar rval, qelVar args)
{
    return Rename(rval, args, "ref", qVarID_varref, qVarID_hvar);
}

bool Deref(qelVar rval, qelVar args)
{
    return Rename(rval, args, "deref", qVarID_hvar, qVarID_varref);
}

// A lookup by the name in argument 0 (noName: the report without it): rval
// holds no handle until find(name, handle) has looked (false after find's
// own report).
template <typename Find>
bool HandleAnswer(qelVar rval, qelVar args, const char* tag, const char* noName, Find find)
{
    // From here on, a missing name or a failing find leaves the null handle in rval.
    if (!SetHandle(rval, qVarID_hvar, nullptr))
        return Fail(tag, "cannot set rval");
    const char* name = ArgText(args, 0);
    if (!name)
        return Fail(tag, noName);
    qelVar handle = nullptr;
    // False means that find has already reported, so no second report is made. True with a null
    // handle is a regular answer: the script gets the null and has to test for it.
    if (!find(name, handle))
        return false;
    if (!SetHandle(rval, qVarID_hvar, handle))
        return Fail(tag, "cannot set rval (2)");
    return true;
}

bool GetMap(qelVar rval, qelVar args)
{
    return HandleAnswer(rval, args, "GetMap", "cannot get map name",
                        [](const char* name, qelVar& map)
                        {
                            // True is returned whatever the lookup gives, so a null from the host
                            // reaches the script as a null handle without an error report.
                            map = qproj_GetMap(name);
                            return true;
                        });
}

bool GetFormat(qelVar rval, qelVar args)
{
    return HandleAnswer(rval, args, "GetFormat", "cannot get map name",
                        [&](const char* name, qelVar& format)
                        {
                            // Arguments 1 and 2 are read inside the finder, after the name, so a
                            // call with several bad arguments reports the first of them only.
                            int32_t mapType = 0;
                            if (!ArgValue(args, 1, qVarID_mapid, &mapType))
                                return Fail("GetFormat", "cannot get map type");
                            const char* ext = ArgText(args, 2);
                            if (!ext)
                                return Fail("GetFormat", "cannot get file ext");
                            format = qformat_GetFormatByExt(name, mapType, ext);
                            return true;
                        });
}

bool GetVar(qelVar rval, qelVar args)
{
    return HandleAnswer(rval, args, "ExtGetVar", "cannot get var name",
                        [](const char* name, qelVar& shared)
                        {
                            // An empty name is answered with null without asking the host.
                            shared = *name ? qvar_GetSharedVar(name) : nullptr;
                            return true;
                        });
}

// --- maths ---

// pi as the scripts have always had it, not the nearest double to pi.
constexpr double kPi = 3.14159265;

// Takes a plain function pointer, to which the lambdas of QEL_MATH convert because they capture
// nothing. Results outside the function's domain are not filtered: the square root of -1 is stored
// as NaN and the call still succeeds.
bool Math1(qelVar rval, qelVar args, const char* tag, double (*f)(double))
{
    double value = 0.0;
    if (!ArgValue(args, 0, qVarID_double, &value))
        return Fail(tag, "cannot get arg value");
    const double out = f(value);
    if (!rval || !qvar_SetValueEx(rval, qVarID_double, &out))
        return Fail(tag, "cannot set rvalue");
    return true;
}

// Separate from Math1 because it needs a second argument. As there, special results are passed on:
// a negative base with a fractional exponent gives NaN.
bool Pow(qelVar rval, qelVar args)
{
    double base = 0.0, expon = 0.0;
    if (!ArgValue(args, 0, qVarID_double, &base))
        return Fail("math.pow", "cannot get arg value");
    if (!ArgValue(args, 1, qVarID_double, &expon))
        return Fail("math.pow", "cannot get arg2 value");
    const double out = std::pow(base, expon);
    if (!rval || !qvar_SetValueEx(rval, qVarID_double, &out))
        return Fail("math.pow", "cannot set rvalue");
    return true;
}

// --- random numbers ---

// The classic linear congruential generator, one state per thread, so that
// a script that seeds it draws the same sequence whatever else runs.
thread_local uint32_t t_RandState = 1;

int32_t Draw()
{
    // The arithmetic must stay unsigned: it wraps modulo 2^32 by definition, where signed overflow
    // would be undefined.
    t_RandState = t_RandState * 214013u + 2531011u;
    // Takes bits 16 to 30, so the result lies in 0 to 32767 and is never negative. The low bits
    // are left out because they repeat quickly; the lowest merely alternates. From state 1 the new
    // state is 2745024, and shifted right by 16 that gives 41.
    return static_cast<int32_t>((t_RandState >> 16) & 0x7FFF);
}

bool Srand(qelVar, qelVar args)
{
    uint32_t seed = 0;
    if (!ArgValue(args, 0, qVarID_uint, &seed))
        return Fail("srand", "cannot get input seed");
    // Any seed is accepted, zero included: its first draw is 2531011 >> 16 = 38. Seeding with 1
    // restarts the sequence of a thread that was never seeded.
    t_RandState = seed;
    return true;
}

bool Rand(qelVar rval, qelVar)
{
    // Rand, Frand and Absrand draw from the same state, so mixing them uses up one common
    // sequence. The draw is spent even when writing rval fails.
    const int32_t value = Draw();
    if (!rval || !qvar_SetValueEx(rval, qVarID_int, &value))
        return Fail("rand", "cannot set rval");
    return true;
}

bool Frand(qelVar rval, qelVar)
{
    // Maps 0 to 32767 onto -1 to 1 with both ends included: 0 gives -1, 32767 gives 2 - 1 = 1, and
    // a draw of 41 gives about -0.9975.
    const float value = static_cast<float>(Draw()) * 2.0f / 32767.0f - 1.0f;
    if (!rval || !qvar_SetValueEx(rval, qVarID_float, &value))
        return Fail("frand", "cannot set rval");
    return true;
}

bool Absrand(qelVar rval, qelVar)
{
    // Both ends are included: a draw of 32767 gives exactly 1.0, so a script that scales the
    // result by n to get an index can receive n itself.
    const float value = static_cast<float>(Draw()) / 32767.0f;
    if (!rval || !qvar_SetValueEx(rval, qVarID_float, &value))
        return Fail("absrand", "cannot set rval");
    return true;
}
} // namespace

QEL_BUILTIN(ExtCast, Cast)
QEL_BUILTIN(ExtSetV, Set)
QEL_BUILTIN(ExtRef, Ref)
QEL_BUILTIN(ExtDeref, Deref)
QEL_BUILTIN(ExtGetMap, GetMap)
QEL_BUILTIN(ExtGetFormat, GetFormat)
QEL_BUILTIN(ExtGetVar, GetVar)
QEL_BUILTIN(ExtSrand, Srand)
QEL_BUILTIN(ExtRand, Rand)
QEL_BUILTIN(ExtFrand, Frand)
QEL_BUILTIN(ExtAbsrand, Absrand)
QEL_BUILTIN(ExtMathPow, Pow)

// One maths built-in of one double argument; Expr is its value in terms of v.
#define QEL_MATH(Export, Name, Expr)                                                                         \
    extern "C" QEL_GUARDED_ENTRY(QelScript, Export,                                                          \
                                 Math1(rval, args, "math." Name, [](double v) { return Expr; }))
QEL_MATH(ExtMathSin, "sin", std::sin(v))
QEL_MATH(ExtMathCos, "cos", std::cos(v))
QEL_MATH(ExtMathTan, "tan", std::tan(v))
QEL_MATH(ExtMathAsin, "asin", std::asin(v))
QEL_MATH(ExtMathAcos, "acos", std::acos(v))
QEL_MATH(ExtMathAtan, "atan", std::atan(v))
QEL_MATH(ExtMathSqrt, "sqrt", std::sqrt(v))
QEL_MATH(ExtMathLog, "log", std::log(v))
QEL_MATH(ExtMathLog10, "log10", std::log10(v))
QEL_MATH(ExtMathDegToRad, "DegToRad", v / 180.0 * kPi)
QEL_MATH(ExtMathRadToDeg, "RadToDeg", v / kPi * 180.0)
