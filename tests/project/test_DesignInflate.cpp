// The design-inflation entry points: the arguments they hand the provider by
// name, the timers, the reports of a provider that fails, and silence when no
// provider is installed.
#include <array>
#include <functional>

#include "ProjectTestEnv.h"
#include "project/model/CMapGroup.h"
#include "project/thread/DesignInflate.h"
#include "project/thread/OrchestrationSteps.h"

using m4tr::test::FakeRegistry;
using m4tr::test::ProjectTest;

namespace
{
// What the provider was given.
struct Seen
{
    // The start values are ones no test expects from a provider, so an argument that was not
    // handed over can be told from one handed over as 0. OptionItems likewise stays at -1 without
    // an options list, while an empty list gives 0.
    int Calls = 0;
    int32_t HFinDM = -1;
    uint32_t Flags = 99;
    bool HasOptions = false;
    int OptionItems = -1;
    std::array<int32_t, 4> SelArea{};
};

// The fixture stands in for the inflation provider. Provide() registers a fake under the name the
// entry points call, each call is recorded in Got, and the tests compare Got, the timers and the
// error list with what the entry should have done. Tests that do not call Provide() run without
// any provider.
class DesignInflateTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Without the registered steps Calc().Run would have nothing to run for
        // CALC_HF_DESIGNINFLATE. TearDown unregisters them before the base class takes its
        // environment down.
        ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
    }
    void TearDown() override
    {
        PROJECT_UnregisterOrchestrationSteps();
        ProjectTest::TearDown();
    }
    // Installs a provider that records its arguments and answers `answer`;
    // callOk false makes the call itself fail.
    void Provide(bool answer, bool callOk = true)
    {
        // The lambda runs after Provide() has returned, so the two bools are captured by value;
        // the fixture outlives each call, so Got is reached through this.
        Registry.Add("calc.HF.DesignInflateEx", [this, answer, callOk](CVar* pArgs, CVar* pRval) {
            ++Got.Calls;
            CVarList& args = *pArgs->GetList();
            args.GetItemValueA("HF_in_DM", VarID_int, &Got.HFinDM);
            args.GetItemValueA("Flags", VarID_uint, &Got.Flags);
            CVar* pOptions = nullptr;
            // An item that is present but holds a null handle counts as no options.
            Got.HasOptions = args.GetItemValueA("pOptions", VarID_hvar, &pOptions) && pOptions;
            if (Got.HasOptions && pOptions->GetList())
            {
                Got.OptionItems = pOptions->GetList()->nItems();
                pOptions->GetList()->GetItemValueA("SelArea", VarID_rect32, Got.SelArea.data());
            }
            // The two kinds of failure stay apart here. With callOk false the call fails and no
            // result is stored; with answer false the call succeeds and its result is false.
            return callOk && pRval->SetValue2(VarID_bool, &answer);
        });
    }
    bool Timer(const char* key)
    {
        // The start value of -1 fails the range check, so a key that exists without delivering a
        // value does not pass as a timer.
        float seconds = -1.0f;
        return Group().Settings().Get(key, VarID_float, &seconds) && seconds >= 0.0f;
    }

    FakeRegistry Registry;
    Seen Got;
};
} // namespace

TEST_F(DesignInflateTest, FixedRatiosPassTheirRatioAndTheMosaicFlagButNoOptions)
{
    struct Case
    {
        std::function<bool()> Entry;
        int32_t Ratio;
        bool Mosaic;
    };
    const Case cases[] = {{calc_HF_DesignInflate16, 16, true},
                          {calc_HF_DesignInflate32, 32, false},
                          {calc_HF_DesignInflate64, 64, false},
                          {calc_HF_DesignInflate128, 128, true}};
    Provide(true);
    for (const Case& c : cases)
    {
        // The record is cleared for each case, so Calls == 1 and the absence of options refer to
        // this entry alone.
        Got = {};
        ASSERT_TRUE(Group().Settings().Set("HF.MosaicFlag", VarID_bool, &c.Mosaic));
        // A value other than 0 is put in beforehand, so the check further down shows that the
        // entry resets it.
        Group().InflateOffsetBalance = 5;
        EXPECT_TRUE(c.Entry()) << c.Ratio;
        EXPECT_EQ(Got.Calls, 1);
        EXPECT_EQ(Got.HFinDM, c.Ratio);
        // The mosaic setting travels as bit 1 of the flags, hence 2 when it is on and 0 when it is
        // off.
        EXPECT_EQ(Got.Flags, c.Mosaic ? 2u : 0u);
        EXPECT_FALSE(Got.HasOptions);
        EXPECT_EQ(Group().InflateOffsetBalance, 0);
        EXPECT_TRUE(Timer(("CalcTimers.HF.DesignInflate" + std::to_string(c.Ratio)).c_str()));
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DesignInflateTest, ProviderAnsweringFalseIsReportedByTheFixedRatioEntry)
{
    Provide(false);
    EXPECT_FALSE(calc_HF_DesignInflate32());
    EXPECT_TRUE(HasError("calc_HF_DesignInflate32 error:\r\n - call to DesignInflateEx failed"));
    // The timer is kept because the call itself went through; only its answer was no.
    EXPECT_TRUE(Timer("CalcTimers.HF.DesignInflate32"));

    // A provider its user cancelled failed for that alone: nothing to report.
    const size_t before = Errors().size();
    // The provider still answers false, but with an abort pending the entry returns false without
    // adding an error, so the count must stay as it was.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_DesignInflate64());
    EXPECT_EQ(Errors().size(), before) << Errors().back();
}

TEST_F(DesignInflateTest, WithoutProviderOrWhenTheCallFailsNothingOfOursIsReportedAndNoTimerIsKept)
{
    EXPECT_FALSE(calc_HF_DesignInflate32());
    CVarList request;
    EXPECT_FALSE(Group().Calc().Run(CALC_HF_DESIGNINFLATE, &request));
    EXPECT_TRUE(Errors().empty());

    // The provider would say yes, but the call as such fails. The entry must return false and
    // leave no timer, unlike the case of a provider that ran and answered no.
    Provide(true, false);
    EXPECT_FALSE(calc_HF_DesignInflate64());
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_FALSE(Group().Settings().Exists("CalcTimers.HF.DesignInflate64"));
    EXPECT_FALSE(ErrorContains("call to DesignInflateEx failed"));
}

TEST_F(DesignInflateTest, ThreadStepPassesTheRequestAndOptionsWithSelAreaOnlyForBitZero)
{
    Provide(true);
    CVarList request;
    const int32_t ratio = 32;
    // Bit 1 without bit 0. The request does carry a SelArea, but it must be held back: the options
    // list arrives with 0 items.
    const uint32_t mosaicOnly = 2;
    const int32_t rect[4] = {3, 4, 10, 12};
    ASSERT_TRUE(request.AddValue(VarID_int, "HF_in_DM", &ratio));
    ASSERT_TRUE(request.AddValue(VarID_uint, "Flags", &mosaicOnly));
    ASSERT_TRUE(request.AddValue(VarID_rect32, "SelArea", rect));
    EXPECT_TRUE(Group().Calc().Run(CALC_HF_DESIGNINFLATE, &request));
    EXPECT_EQ(Got.HFinDM, 32);
    EXPECT_EQ(Got.Flags, 2u);
    ASSERT_TRUE(Got.HasOptions);
    EXPECT_EQ(Got.OptionItems, 0);
    EXPECT_TRUE(Timer("CalcTimers.HF.DesignInflateEx"));

    // 3 is bit 0 plus bit 1. Bit 0 lets the rectangle through, so the options now hold one item,
    // equal to the one in the request.
    const uint32_t selected = 3;
    ASSERT_TRUE(request.SetItemValueA("Flags", VarID_uint, &selected));
    Got = {};
    EXPECT_TRUE(Group().Calc().Run(CALC_HF_DESIGNINFLATE, &request));
    EXPECT_EQ(Got.OptionItems, 1);
    EXPECT_EQ(Got.SelArea, (std::array<int32_t, 4>{3, 4, 10, 12}));

    // The thread step reports nothing of its own when the provider says no.
    Provide(false);
    // The step passes the provider's no on as its result but adds no error, whereas the
    // fixed-ratio entries do report it.
    EXPECT_FALSE(Group().Calc().Run(CALC_HF_DESIGNINFLATE, &request));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DesignInflateTest, MissingRequestNumbersCountAsZero)
{
    Provide(true);
    CVarList request;
    EXPECT_TRUE(Group().Calc().Run(CALC_HF_DESIGNINFLATE, &request));
    // The record starts at -1 and 99, so zeros here prove that the provider was given both
    // numbers, although the request had neither.
    EXPECT_EQ(Got.HFinDM, 0);
    EXPECT_EQ(Got.Flags, 0u);
}
