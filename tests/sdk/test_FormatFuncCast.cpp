// The format proxy, the function proxy and the variable casts against the
// real host.
#include <cmath>
#include <functional>
#include <limits>

#include "SdkTestSupport.h"
#include "host/CQelFunc.h"
#include "sdk/qelSDK.h"
#include "vars/CFileConfig.h"
#include "host/CExtDLL.h"

using namespace sdk_test;

namespace
{
// Each test gets its own host environment, with the SDK bound to it inside the test process, so
// that calls through the proxies can be checked against the host's own objects. Host functions
// enter through Register, and host variables through Value. SetUp clears the reports made by
// binding; the tests that end by expecting no errors depend on that.
class FormatFuncCast : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        Env.ClearReports();
    }

    // Registers a host function with a prototype "name:VarID,...".
    void Register(HostFuncProc proc, const char* name, VarID returnID,
                  std::vector<std::pair<const char*, VarID>> args)
    {
        // The prototype is a list variable with one item per argument, in the order given. That
        // order is what SetArgText(0, ...) and SetArgValue(1, ...) address later. A failed ASSERT
        // leaves only this helper, not the test that called it.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        for (const auto& a : args)
            ASSERT_TRUE(proto.GetList()->Create(a.second, a.first));
        ASSERT_NE(Env.Manager.LoadQelFuncLocal(proc, name, returnID, &proto), nullptr);
    }

    SdkEnv Env;
};

// "Test.Concat" (a: string, n: int) -> string: a repeated n times.
bool Concat(CVar* pRval, CVar* pArgs)
{
    std::string a;
    int n = 0;
    // A missing or differently typed argument ends the call before the return value is touched.
    if (!pArgs || !pArgs->GetList()->GetItemValueA("a", VarID_string, &a) ||
        !pArgs->GetList()->GetItemValueA("n", VarID_int, &n))
        return false;
    std::string out;
    // A count of zero or less leaves the text empty; "ab" with 3 gives "ababab".
    for (int i = 0; i < n; ++i)
        out += a;
    return pRval->SetValue(&out);
}

// "Test.Answer" () -> int: 42.
bool Answer(CVar* pRval, CVar*)
{
    // SetValue gets only an address, so the local's type has to match the return type given to
    // Register.
    const int v = 42;
    return pRval->SetValue(&v);
}

// "Test.Yes" () -> bool: true.
bool Yes(CVar* pRval, CVar*)
{
    const bool v = true;
    return pRval->SetValue(&v);
}

// A host variable of a type holding a value, deleted at the end of the test.
class Value
{
  public:
    // The value is passed on by address, so T must be exactly the type that the variable stores.
    // That is why callers write int32_t{300} or int8_t{-5} instead of bare literals.
    template <typename T> Value(int32_t type, T v)
    {
        EXPECT_TRUE(m_Var.Create(type));
        EXPECT_TRUE(qvar_SetValue(m_Var.GetHandle(), &v));
    }
    Value(const char* text)
    {
        EXPECT_TRUE(m_Var.Create(qVarID_string));
        EXPECT_TRUE(qstr_SetText(m_Var.GetHandle(), text));
    }
    // Sets no value; used for destinations and for variables whose content does not matter.
    explicit Value(int32_t type) { EXPECT_TRUE(m_Var.Create(type)); }
    qelVar Handle() const { return m_Var.GetHandle(); }
    template <typename T> T Get() const
    {
        // Starting from zero keeps the result defined if the read fails; the failure itself is
        // recorded by the expectation. T must match the variable's stored type, as in the
        // constructor.
        T v{};
        EXPECT_TRUE(qvar_GetValue(m_Var.GetHandle(), &v));
        return v;
    }

  private:
    CqVar m_Var;
};
} // namespace

TEST_F(FormatFuncCast, FormatCreateFilesTheRecordAndASecondCreateFails)
{
    CqFormat format;
    ASSERT_TRUE(format.Create("Heightfield", "M4TR Heightfield File", "hff", "M4TR"));
    // The key is built from the Create arguments: the type, then the extension in capitals, then
    // the tag in brackets. The record itself keeps the extension as given, "hff".
    CVar* pVar = SdkEnv::Var("Formats.Project maps.Heightfield.HFF (M4TR)");
    ASSERT_NE(pVar, nullptr);
    // The proxy refers to the filed record itself, not to a copy, so flags and options set through
    // it land in the settings tree.
    EXPECT_EQ(ToHandle(pVar), format.GetHandle());
    const auto* pConfig = static_cast<const CFileConfig*>(pVar->GetDataPtr());
    EXPECT_EQ(pConfig->FileExt, "hff");
    EXPECT_EQ(pConfig->FullName, "M4TR Heightfield File");
    EXPECT_EQ(pConfig->PluginName, kInProcessName);
    EXPECT_TRUE(pConfig->IsPluginFormat);
    std::string listed;
    CVar* pFormats = SdkEnv::Var("Extensions.DllInfo.SdkTest.Formats");
    ASSERT_NE(pFormats, nullptr);
    // The plug-in's own list names the record by its path without the leading "Formats.".
    ASSERT_TRUE(pFormats->GetList()->GetItemValueI(0, VarID_string, &listed));
    EXPECT_EQ(listed, "Project maps.Heightfield.HFF (M4TR)");

    ASSERT_TRUE(format.SetFlags(qFormat_Load | qFormat_Save));
    EXPECT_EQ(format.GetFlags(), qFormat_Load | qFormat_Save);
    EXPECT_STREQ(format.GetExt(), "hff");
    const int32_t size = 4;
    EXPECT_TRUE(format.SetOptionValue("Sub.DataSize", qVarID_int, &size));
    int32_t out = 0;
    EXPECT_TRUE(format.GetOptionValue("Sub.DataSize", qVarID_int, &out));
    EXPECT_EQ(out, 4);
    // The option exists as an int; asking for it as a float fails instead of converting.
    EXPECT_FALSE(format.GetOptionValue("Sub.DataSize", qVarID_float, &out));
    EXPECT_NE(format.GetOptionList(), nullptr);

    CqFormat second;
    // The same type, extension and tag give the same key, which is taken. The second proxy stays
    // empty, and its flags read as 0.
    EXPECT_FALSE(second.Create("Heightfield", "M4TR Heightfield File", "hff", "M4TR"));
    EXPECT_EQ(second.GetHandle(), nullptr);
    EXPECT_EQ(second.GetFlags(), 0);

    // Dots of the key become hyphens; a generic format files by type name.
    CqFormat dotted;
    ASSERT_TRUE(dotted.CreateGeneric(qMapType_HF, "Zipped", "hf.gz", "v1.2"));
    // Dots separate the levels of a path, so "hf.gz" and "v1.2" would otherwise split the key:
    // they become "HF-GZ" and "v1-2".
    EXPECT_NE(SdkEnv::Var("Formats.Generic maps.HF.HF-GZ (v1-2)"), nullptr);
}

TEST_F(FormatFuncCast, FormatOperationsOnAnotherVariableGiveNothing)
{
    CqVar notFormat;
    ASSERT_TRUE(notFormat.Create(qVarID_int));
    CqFormat format;
    // The format proxy attaches to a variable of any type checked here without complaint; it is
    // each later operation that finds no format and gives its failure value, silently.
    ASSERT_TRUE(format.Attach(notFormat.GetHandle()));
    EXPECT_EQ(format.GetFlags(), 0);
    EXPECT_FALSE(format.SetFlags(8));
    EXPECT_EQ(format.GetExt(), nullptr);
    EXPECT_EQ(format.GetOptionList(), nullptr);
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(FormatFuncCast, FunctionProxyBuildsArgumentsAndRetypesItsReturnValue)
{
    Register(&Concat, "Test.Concat", VarID_string, {{"a", VarID_string}, {"n", VarID_int}});
    Register(&Yes, "Test.Yes", VarID_bool, {});
    Register(&Answer, "Test.Answer", VarID_int, {});

    CqFunc func;
    ASSERT_TRUE(func.GetFunc("Test.Concat"));
    // GetFunc builds the argument list and the return variable from the registered prototype, so
    // their number and types are known before anything is set.
    EXPECT_EQ(func.args.nItems(), 2);
    EXPECT_EQ(func.rval.GetTypeID(), qVarID_string);
    ASSERT_TRUE(func.SetArgText(0, "ab"));
    const int32_t three = 3;
    ASSERT_TRUE(func.SetArgValue(1, qVarID_int, &three));
    // The refused float leaves the 3 in place, as the three repeats below show.
    EXPECT_FALSE(func.SetArgValue(1, qVarID_float, &three));
    qelVar result = func.Execute();
    ASSERT_EQ(result, func.rval.GetHandle());
    EXPECT_STREQ(qstr_GetText(result), "ababab");

    // The same proxy is used again: the string result and the two arguments of the previous
    // function must give way to a bool and an empty list.
    ASSERT_TRUE(func.GetFunc("Test.Yes"));
    EXPECT_EQ(func.rval.GetTypeID(), qVarID_bool);
    EXPECT_EQ(func.args.nItems(), 0);

    // Without a caller's variable, the address receives the proxy's own.
    qelVar none = nullptr;
    ASSERT_TRUE(func.Execute2(nullptr, &none));
    EXPECT_EQ(none, func.rval.GetHandle());

    // The caller's variable gets the result, and rval a copy of it, re-typed
    // when it had another type.
    ASSERT_TRUE(func.Attach(ToHandle(Env.Manager.GetQelFuncVar("Test.Answer"))));
    // The return variable is deliberately given the wrong type, so that the call has to bring it
    // back to int before copying the 42.
    ASSERT_TRUE(func.rval.ReInit(qVarID_bool));
    Value callers(qVarID_int);
    qelVar handle = callers.Handle();
    ASSERT_TRUE(func.Execute2(nullptr, &handle));
    EXPECT_EQ(callers.Get<int32_t>(), 42);
    EXPECT_EQ(func.rval.GetTypeID(), qVarID_int);
    int32_t copied = 0;
    EXPECT_TRUE(func.rval.GetValueEx(qVarID_int, &copied));
    EXPECT_EQ(copied, 42);

    // A name nobody registered: found nothing, which is no error.
    CqFunc missing;
    EXPECT_FALSE(missing.GetFunc("Test.Nobody"));
    // The lookup must stop at the missing name. Trying to attach the null result would leave this
    // line in the log.
    EXPECT_EQ(Env.LogText().find("CqVar::Attach error:\r\n - invalid variable handle"), std::string::npos);
    EXPECT_EQ(missing.Execute(), nullptr);
    // A variable that is not a function is let go, not deleted.
    Value notFunction(qVarID_int, int32_t{5});
    EXPECT_FALSE(missing.Attach(notFunction.Handle()));
    EXPECT_EQ(missing.GetHandle(), nullptr);
    // Reading the 5 back proves that the refused variable still exists.
    EXPECT_EQ(notFunction.Get<int32_t>(), 5);
}

TEST_F(FormatFuncCast, CastsConvertByFamilyAndDestinationType)
{
    struct Case
    {
        const char* label;
        std::function<bool()> cast;
        std::function<bool()> check;
    };
    // Number parsing stops at the first character that does not fit: this gives 12, and the next
    // text, with its leading space, 2.5.
    Value text12("12abc");
    Value textFloat(" 2.5x");
    Value minus27(qVarID_float, -2.7f);
    // 300 fits a short and a float but not a char, where 300 - 256 = 44 remains.
    Value big(qVarID_int, int32_t{300});
    Value negByte(qVarID_sbyte, int8_t{-5});
    // Passing through a signed 32-bit integer would turn this into -1; the int64 destination must
    // show 4294967295.
    Value uintMax(qVarID_uint, uint32_t{0xFFFFFFFFu});
    Value nan(qVarID_double, std::numeric_limits<double>::quiet_NaN());
    Value zero(qVarID_double, 0.0);
    // The cast makes T a void pointer, the type whose bytes the handle variable stores, rather
    // than nullptr_t.
    Value nullHandle(qVarID_hvar, static_cast<void*>(nullptr));
    Value fortyTwo(qVarID_int, int32_t{42});

    Value toInt(qVarID_int);
    Value toShort(qVarID_short);
    Value toInt64(qVarID_int64);
    Value toChar(qVarID_char);
    Value toBool(qVarID_bool);
    Value toDouble(qVarID_double);
    Value toFloat(qVarID_float);
    Value toString(qVarID_string);
    // Destinations are shared between rows, so a check is only valid right after its own cast. The
    // type argument picks the family of conversion, while the destination's type decides what is
    // stored: the int family writes the uint maximum into an int64. Fractions are cut towards
    // zero, so -2.7 gives -2, not -3. NaN is not zero and therefore counts as true.
    const Case cases[] = {
        {"string 12abc -> int", [&] { return qvar_Cast(toInt.Handle(), qVarID_int, text12.Handle()); },
         [&] { return toInt.Get<int32_t>() == 12; }},
        {"float -2.7 -> int", [&] { return qvar_Cast(toInt.Handle(), qVarID_int, minus27.Handle()); },
         [&] { return toInt.Get<int32_t>() == -2; }},
        {"sbyte -5 -> int64", [&] { return qvar_Cast(toInt64.Handle(), qVarID_int64, negByte.Handle()); },
         [&] { return toInt64.Get<int64_t>() == -5; }},
        {"uint max -> int64", [&] { return qvar_Cast(toInt64.Handle(), qVarID_int, uintMax.Handle()); },
         [&] { return toInt64.Get<int64_t>() == 4294967295LL; }},
        {"int 300 -> short keeps the value",
         [&] { return qvar_Cast(toShort.Handle(), qVarID_short, big.Handle()); },
         [&] { return toShort.Get<int16_t>() == 300; }},
        {"int 300 -> char", [&] { return qvar_Cast(toChar.Handle(), qVarID_char, big.Handle()); },
         [&] { return toChar.Get<int8_t>() == 44; }},
        {"double NaN -> bool", [&] { return qvar_Cast(toBool.Handle(), qVarID_bool, nan.Handle()); },
         [&] { return toBool.Get<bool>(); }},
        {"double 0 -> bool", [&] { return qvar_Cast(toBool.Handle(), qVarID_bool, zero.Handle()); },
         [&] { return !toBool.Get<bool>(); }},
        {"null handle -> bool", [&] { return qvar_Cast(toBool.Handle(), qVarID_bool, nullHandle.Handle()); },
         [&] { return !toBool.Get<bool>(); }},
        {"string -> double", [&] { return qvar_Cast(toDouble.Handle(), qVarID_double, textFloat.Handle()); },
         [&] { return toDouble.Get<double>() == 2.5; }},
        {"int -> float", [&] { return qvar_Cast(toFloat.Handle(), qVarID_float, big.Handle()); },
         [&] { return toFloat.Get<float>() == 300.0f; }},
        {"int -> string", [&] { return qvar_Cast(toString.Handle(), qVarID_string, fortyTwo.Handle()); },
         [&] { return std::string(qstr_GetText(toString.Handle())) == "42"; }},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.cast()) << c.label;
        EXPECT_TRUE(c.check()) << c.label;
    }
    // Cutting a fraction, or a 300 down to a char, is ordinary conversion and must not be
    // reported.
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(FormatFuncCast, RefusedCastsLeaveTheDestinationAndSayWhy)
{
    Value boolean(qVarID_bool, true);
    Value character(qVarID_char, int8_t{65});
    Value fortyTwo(qVarID_int, int32_t{42});
    Value rect(qVarID_rect32);
    // The 9 here and the 1 below are marks: they must still be there after each refusal.
    Value toInt(qVarID_int, int32_t{9});
    Value toChar(qVarID_char, int8_t{1});
    Value toString(qVarID_string);

    EXPECT_FALSE(qvar_Cast(toInt.Handle(), qVarID_int, boolean.Handle()));
    EXPECT_NE(Env.LogText().find("qvar_CastInt error:\r\n - unsupported input variable type 'bool'/3"),
              std::string::npos);
    EXPECT_FALSE(qvar_Cast(toChar.Handle(), qVarID_char, character.Handle()));
    EXPECT_NE(Env.LogText().find("qvar_CastChar error:\r\n - unsupported input variable type 'char'/4"),
              std::string::npos);
    EXPECT_FALSE(qvar_Cast(toString.Handle(), qVarID_string, rect.Handle()));
    // The int family does not write to a char, although the char family does. Here the destination
    // is at fault, so the message names the output type.
    EXPECT_FALSE(qvar_Cast(toChar.Handle(), qVarID_int, fortyTwo.Handle()));
    EXPECT_NE(Env.LogText().find("qvar_CastInt error:\r\n - unsupported output variable type 'char'/4"),
              std::string::npos);
    EXPECT_EQ(toInt.Get<int32_t>(), 9);
    EXPECT_EQ(toChar.Get<int8_t>(), 1);

    // An unknown family: false and no message at all.
    const std::string logBefore = Env.LogText();
    Env.ClearReports();
    EXPECT_FALSE(qvar_Cast(toInt.Handle(), qVarID_rect32, fortyTwo.Handle()));
    EXPECT_EQ(Env.LogText(), logBefore);
    EXPECT_EQ(Env.ErrorCount(), 0u);

    // Floating values without an integer are refused, not converted.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -1e300, 9223372036854775808.0})
    {
        // The last value is 2^63, one more than the largest 64-bit signed integer. Converting any
        // of the four to such an integer is undefined in C++, so they have to be caught before the
        // conversion.
        Value source(qVarID_double, bad);
        EXPECT_FALSE(qvar_Cast(toInt.Handle(), qVarID_int, source.Handle())) << bad;
        EXPECT_EQ(toInt.Get<int32_t>(), 9) << bad;
    }
    EXPECT_TRUE(Env.HasError("qvar_CastInt error:\r\n - value cannot be represented as an integer"));
    // Twenty nines exceed even an unsigned 64-bit integer, so text is held to a range as well.
    Value hugeText("99999999999999999999");
    EXPECT_FALSE(qvar_Cast(toInt.Handle(), qVarID_int, hugeText.Handle()));
}

TEST_F(FormatFuncCast, CastsSeeThroughVariantsOnBothSides)
{
    Value variant(qVarID_variant);
    Value fortyTwo(qVarID_int, int32_t{42});
    // The empty variant receives a new inner variable of the requested type, not of the source's
    // type: a short holding 42.
    ASSERT_TRUE(qvar_Cast(variant.Handle(), qVarID_short, fortyTwo.Handle()));
    // A variant's data pointer is the handle of the variable it holds.
    qelVar inner = static_cast<qelVar>(qvar_GetDataPtr(variant.Handle()));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(qvar_GetTypeID(inner), qVarID_short);
    int16_t s = 0;
    ASSERT_TRUE(qvar_GetValue(inner, &s));
    EXPECT_EQ(s, 42);

    // The variant as a source: its held short becomes a string.
    Value toString(qVarID_string);
    ASSERT_TRUE(qvar_Cast(toString.Handle(), qVarID_string, variant.Handle()));
    EXPECT_STREQ(qstr_GetText(toString.Handle()), "42");
    ASSERT_TRUE(qvar_Cast(variant.Handle(), qVarID_bool, fortyTwo.Handle()));
    // The inner handle is fetched again, because the second cast has changed what the variant
    // holds from a short to a bool.
    EXPECT_EQ(qvar_GetTypeID(static_cast<qelVar>(qvar_GetDataPtr(variant.Handle()))), qVarID_bool);
}
