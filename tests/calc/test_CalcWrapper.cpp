// The forms of the wrapper convention that the layer functions do not use:
// without arguments, with a typed result, with numbered reasons, with
// optional handles and another reason suffix.
#include <gtest/gtest.h>

#include "CalcTestSupport.h"
#include "maps/CMapWrap.h"

using namespace m4tr::test;

namespace
{
// Number of times Record ran. Global, because Record is a plain function without a fixture to
// write to, and therefore reset in SetUp for each test.
int g_Calls = 0;
CalcArgs g_Seen;

bool Record(CalcArgs& a)
{
    ++g_Calls;
    // Keeps a copy, so a test can look at the arguments after the wrapper has returned.
    g_Seen = a;
    return true;
}

class CalcWrapperTest : public CalcTest
{
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        g_Calls = 0;
        g_Seen = CalcArgs();
        ASSERT_TRUE(Args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(BoolRval.Create(VarID_bool, "rval"));
    }
    // Appends one argument to the list, so the order of the calls decides its index. With a null
    // value the item is created but not set.
    void Add(VarID id, const char* name, const void* value)
    {
        CVar* pItem = nullptr;
        ASSERT_TRUE(Args.GetList()->CreateEx(id, name, &pItem));
        if (value)
        {
            ASSERT_TRUE(pItem->SetValue(value));
        }
    }
    std::string LastError()
    {
        // Gives an empty text when nothing was logged, so a missing error fails the comparison
        // instead of reading past an empty list.
        const auto errors = Errors();
        return errors.empty() ? std::string() : errors.back();
    }
    CVar Args;
    CVar BoolRval;
};

TEST_F(CalcWrapperTest, ArgumentlessFormNeverReadsTheList)
{
    const HostFnRow row = CalcRow("t.NoArgs", nullptr, "qelfunc_t_NoArgs", CalcForm::NoArgs, true);
    const HostFuncDef def{"t.NoArgs", VarID_bool, "", false};
    // The list is null on purpose: this form must succeed without one, yet still hand the function
    // its map group.
    EXPECT_TRUE(CalcWrapRow(row, def, &BoolRval, nullptr, Record));
    EXPECT_EQ(g_Calls, 1);
    EXPECT_EQ(g_Seen.Group(), &Group());
    uint8_t rval = 0;
    ASSERT_TRUE(BoolRval.GetValue(&rval));
    EXPECT_EQ(rval, 1);
}

TEST_F(CalcWrapperTest, TypedFormWritesOnlyAResultOfTheDeclaredType)
{
    const HostFnRow row = CalcRow("t.Typed", nullptr, "qelfunc_t_Typed", CalcForm::Typed);
    const HostFuncDef def{"t.Typed", VarID_ushort, "x:7", false};
    const int32_t x = 5;
    Add(VarID_int, "x", &x);
    // Doubles its argument: x = 5 gives 10, written as the declared unsigned 16-bit type.
    auto twice = [](CalcArgs& a) {
        a.SetResult(static_cast<uint16_t>(a.Int(0) * 2));
        return true;
    };
    // Fails without setting a result, which shows what the wrapper itself does to the result
    // variable.
    auto none = [](CalcArgs&) { return false; };

    // A bool where an unsigned 16-bit result is declared.
    EXPECT_FALSE(CalcWrapRow(row, def, &BoolRval, &Args, twice));
    EXPECT_EQ(LastError(), "qelfunc_t_Typed error:\r\n - incorrect rval type");

    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_ushort, "rval"));
    // Differs from both 0 and 10, so a write by the wrapper ahead of the call would be noticed.
    const uint16_t untouched = 77;
    ASSERT_TRUE(rval.SetValue(&untouched));
    EXPECT_FALSE(CalcWrapRow(row, def, &rval, &Args, none));
    uint16_t value = 0;
    ASSERT_TRUE(rval.GetValue(&value));
    EXPECT_EQ(value, 77); // no preliminary write

    EXPECT_TRUE(CalcWrapRow(row, def, &rval, &Args, twice));
    ASSERT_TRUE(rval.GetValue(&value));
    EXPECT_EQ(value, 10);
}

// Only hMap and x1 are supplied out of three arguments, so y1 is the one missing. Its index is 2,
// and the message counts it as 3.
TEST_F(CalcWrapperTest, NumberedFormCountsArgumentsFromOne)
{
    const HostFnRow row = CalcRow("t.Area", nullptr, "qelfunc_t_Area", CalcForm::Numbered);
    const HostFuncDef def{"t.Area", VarID_bool, "hMap:25,x1:7,y1:7", false};
    CVar* pMap = MapVar("M");
    Add(VarID_hvar, "hMap", &pMap);
    const int32_t x1 = 1;
    Add(VarID_int, "x1", &x1);
    EXPECT_FALSE(CalcWrapRow(row, def, &BoolRval, &Args, Record));
    EXPECT_EQ(LastError(), "qelfunc_t_Area error:\r\n - cannot get arg 3");
    // A missing argument stops the wrapper before the function is called.
    EXPECT_EQ(g_Calls, 0);

    // An integer variable has no list to read arguments from, which is reported without a number.
    CVar notAList;
    ASSERT_TRUE(notAList.Create(VarID_int, "args"));
    EXPECT_FALSE(CalcWrapRow(row, def, &BoolRval, &notAList, Record));
    EXPECT_EQ(LastError(), "qelfunc_t_Area error:\r\n - cannot get arg list");
}

TEST_F(CalcWrapperTest, OptionalHandlesAndValueSuffix)
{
    HostFnRow row = CalcRow("t.Opt", nullptr, "qelfunc_t_Opt", CalcForm::Ordinary, false, " value");
    // Marks the first argument as a buffer handle that may be null, with its own reason for a
    // handle of the wrong kind.
    row.Args[0] = HostFnArg{"palette", HostFnHandle::Buffer, true, "cannot retrieve palette buffer"};
    const HostFuncDef def{"t.Opt", VarID_bool, "hPal:25,x0:7", false};
    CVar* pNull = nullptr;
    Add(VarID_hvar, "hPal", &pNull);

    EXPECT_FALSE(CalcWrapRow(row, def, &BoolRval, &Args, Record));
    // The complaint is about x0, so the null palette ahead of it was accepted. The reason ends in
    // \" value\", the suffix given to the row.
    EXPECT_EQ(LastError(), "qelfunc_t_Opt error:\r\n - cannot retrieve x0 value");

    const int32_t x0 = 3;
    Add(VarID_int, "x0", &x0);
    EXPECT_TRUE(CalcWrapRow(row, def, &BoolRval, &Args, Record));
    EXPECT_EQ(g_Seen.Buffer(0), nullptr);
    EXPECT_EQ(g_Seen.Int(1), 3);

    // Optional covers only a null handle. One that refers to something other than a buffer, here a
    // map, is still refused.
    CVar* pMap = MapVar("NotABuffer");
    ASSERT_TRUE(Args.GetList()->SetItemValueI(0, VarID_hvar, &pMap));
    EXPECT_FALSE(CalcWrapRow(row, def, &BoolRval, &Args, Record));
    EXPECT_EQ(LastError(), "qelfunc_t_Opt error:\r\n - cannot retrieve palette buffer");
}
} // namespace
