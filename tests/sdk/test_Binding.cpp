// Binding the host interface by name, the error channel before and after
// binding, and the wrappers' behaviour when their host function is missing.
#include <functional>
#include <set>
#include <stdexcept>

#include "SdkTestSupport.h"
#include "sdk/qelSDK.h"
#include "sdk/qelSlots.h"

using namespace sdk_test;

namespace
{
// EmptyFinder adds one entry per lookup, in the order asked, and the test that counts the names
// reads them back. The finder is passed as a plain function address and cannot capture anything,
// so the list is global and has to be cleared before a bind that is to be counted.
std::vector<std::string> g_Requested;

// A host that registers nothing: every name is missing.
qelProc EmptyFinder(qelVar, const char* name)
{
    // A null name is kept as an empty string, because building a std::string from a null pointer
    // is undefined.
    g_Requested.push_back(name ? name : "");
    return nullptr;
}

qelVar FakeID()
{
    // The static gives the same non-null address on each call, so a later qelGetIDHandle can be
    // compared with it. No host variable stands behind it; only the address may be used.
    static int id = 0;
    return reinterpret_cast<qelVar>(&id);
}

size_t CountBoxes(const SdkEnv& env, const std::string& text, const std::string& caption)
{
    size_t n = 0;
    // Text, caption and style must all agree, so a right text under a wrong icon is not counted.
    // Tests pair this with the total number of boxes to show that no other box appeared.
    for (const auto& box : env.Log.Boxes.Boxes())
        if (box.Text == text && box.Caption == caption &&
            box.Style == (platform::MB_OK | platform::MB_ICONERROR))
            ++n;
    return n;
}
} // namespace

TEST(qelInitAPI, NullArgumentsShowOneBoxAndBindNothing)
{
    SdkEnv env;
    EXPECT_STREQ(qelGetApiVersion(), "16.01.0");

    // Both arguments are null here, yet only the callback is complained about: its check comes
    // first and ends the call. The ID check is reached below, once a finder is given.
    EXPECT_FALSE(qelInitAPI(nullptr, nullptr));
    ASSERT_EQ(env.Log.Boxes.Count(), 1u);
    EXPECT_EQ(CountBoxes(env, "Invalid callback handle", "Qelmite initialisation"), 1u);

    env.ClearReports();
    EXPECT_FALSE(qelInitAPI(&EmptyFinder, nullptr));
    ASSERT_EQ(env.Log.Boxes.Count(), 1u);
    EXPECT_EQ(CountBoxes(env, "Invalid ID handle", "Qelmite initialisation"), 1u);
    EXPECT_EQ(qelGetIDHandle(), nullptr);
}

TEST(qelInitAPI, AgainstAHostThatRegistersNothingEachMissingNameIsReportedOnce)
{
    SdkEnv env;
    g_Requested.clear();
    // Binding succeeds although each lookup fails: a missing function is reported, not treated as
    // fatal, and shows up again when its wrapper is called.
    ASSERT_TRUE(qelInitAPI(&EmptyFinder, FakeID()));
    EXPECT_EQ(qelGetIDHandle(), FakeID());

    // Every name once, the error channel first; without "app.ReportError"
    // every miss is a box.
    ASSERT_EQ(g_Requested.size(), 153u);
    EXPECT_EQ(g_Requested[0], "app.ReportError");
    EXPECT_EQ(g_Requested[1], "app.WriteToLog");
    // The list and the set both have 153 entries, so no name was asked for twice.
    EXPECT_EQ(std::set<std::string>(g_Requested.begin(), g_Requested.end()).size(), 153u);
    EXPECT_EQ(env.Log.Boxes.Count(), 153u);
    EXPECT_EQ(CountBoxes(env, "qelGetFuncHandle error - Function not found", "Qelmite error"), 153u);

    qelUnloadAPI();
    EXPECT_EQ(qelGetIDHandle(), nullptr);
}

TEST(qelWrappers, UnboundWrapperReportsItsNameAndReturnsItsZero)
{
    SdkEnv env;
    // The handle can be a fake because an unbound wrapper gives up before any host code could look
    // at it.
    qelVar h = FakeID();
    float lo = 0.0f;
    float hi = 0.0f;
    struct Case
    {
        const char* name;
        // Results of all kinds are brought to double so that one table can hold them; pointers
        // become 1 or 0. The expected value is 0 except for the two combo box calls, which answer
        // -1.
        std::function<double()> call;
        double expected;
    };
    const Case cases[] = {
        {"qvar_Create", [] { return qvar_Create(qVarID_int) ? 1.0 : 0.0; }, 0.0},
        {"qvar_GetTypeID", [&] { return double(qvar_GetTypeID(h)); }, 0.0},
        {"qmap_GetPixel", [&] { return double(qmap_GetPixel(h, 0, 0, &lo)); }, 0.0},
        {"qmap_GetTileSize", [&] { return double(qmap_GetTileSize(h)); }, 0.0},
        {"qmap_GetHorizScale", [&] { return double(qmap_GetHorizScale(h)); }, 0.0},
        {"qmap_tile_GetMinMaxAlt",
         [&] { return double(qmap_tile_GetMinMaxAlt(reinterpret_cast<qelTile>(h), &lo, &hi)); }, 0.0},
        {"qstr_GetText", [&] { return qstr_GetText(h) ? 1.0 : 0.0; }, 0.0},
        {"qcombosel_GetCurSelI", [&] { return double(qcombosel_GetCurSelI(h)); }, -1.0},
        {"qcombosel_AddOptionA", [&] { return double(qcombosel_AddOptionA(h, "x")); }, -1.0},
        {"qfilesel_GetPathA", [&] { return double(qfilesel_GetPathA(h, h)); }, 0.0},
        {"qscript_Execute", [&] { return double(qscript_Execute("qs", "x", h)); }, 0.0},
    };
    for (const Case& c : cases)
    {
        // Reports are cleared for each case, so the total of one box belongs to this call alone.
        env.ClearReports();
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(env.Log.Boxes.Count(), 1u) << c.name;
        EXPECT_EQ(CountBoxes(env, std::string(c.name) + " error - function not found", "Qelmite error"), 1u)
            << c.name;
    }

    env.ClearReports();
    // qvar_Delete takes the handle's address and could change it. A copy shows that the handle is
    // left as it was when nothing could be deleted.
    qelVar handle = h;
    EXPECT_FALSE(qvar_Delete(&handle));
    EXPECT_EQ(handle, h);
    EXPECT_EQ(CountBoxes(env, "qvar_Delete error - function not found", "Qelmite error"), 1u);

    // The log line itself is dropped; only the failure to log is shown.
    env.ClearReports();
    qelWriteToLog("dropped line");
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"qelWriteToLog error - function not found"});
    EXPECT_EQ(env.LogText().find("dropped line"), std::string::npos);

    env.ClearReports();
    // With no finder bound there is nobody to ask, so the message differs from the "Function not
    // found" of a lookup that was made and failed.
    EXPECT_EQ(qelGetFuncHandle("var.Create"), nullptr);
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"qelGetFuncHandle error - API not initialised"});
}

TEST(qelInitAPI, BindsTheRealHostAndReportsOnlyTheNamesItLacks)
{
    SdkEnv env;
    ASSERT_TRUE(env.BindInProcess());
    EXPECT_EQ(env.Log.Boxes.Count(), 0u);

    // A raw function the host leaves out (its subsystem not built) is
    // reported once by the host and once by the library; all others bind.
    size_t missing = 0;
    for (int i = 0; i < qel_detail::QSLOT_COUNT; ++i)
    {
        const char* name = qel_detail::GetSlotName(static_cast<qel_detail::SlotId>(i));
        const bool served = qel_detail::GetSlot(static_cast<qel_detail::SlotId>(i)) != nullptr;
        const bool pending = HOSTFN_IsRawPending(name);
        // Checked in both directions: a slot left empty for a function the host has fails, and so
        // does a slot filled for one the host lists as pending.
        EXPECT_EQ(served, !pending) << name;
        if (pending)
        {
            ++missing;
            EXPECT_EQ(
                env.CountErrors(std::string("ExtFunc_GetFuncHandle error:\r\n - Plugin 'SdkTest' requestied "
                                            "function '") +
                                name + "', which was not found"),
                1u)
                << name;
        }
    }
    // The library's own reports must be as many as the pending names, so none is reported twice or
    // for a function that was found.
    EXPECT_EQ(env.CountErrors("qelGetFuncHandle error - Function not found"), missing);

    // Bound wrappers reach the host; reports now go to its error report.
    qelVar h = qvar_Create(qVarID_int);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qvar_GetTypeID(h), qVarID_int);
    env.ClearReports();
    qelReportError("from the plug-in");
    EXPECT_TRUE(env.HasError("from the plug-in"));
    qelWriteToLog("a plug-in line");
    EXPECT_NE(env.LogText().find("a plug-in line"), std::string::npos);

    // After unloading, the wrappers are back to reporting themselves.
    qelUnloadAPI();
    EXPECT_EQ(qelGetIDHandle(), nullptr);
    env.ClearReports();
    EXPECT_EQ(qvar_Create(qVarID_int), nullptr);
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"qvar_Create error - function not found"});
}

TEST(qelGuard, AnExceptionBecomesOneReportAndTheFailureResult)
{
    SdkEnv env;
    ASSERT_TRUE(env.BindInProcess());
    // The lambda needs its written return type, since a body that only throws would deduce void.
    // The -7 can only come from the failure argument.
    const int result = qelGuard("Probe.Call", -7, []() -> int { throw std::runtime_error("x"); });
    EXPECT_EQ(result, -7);
    EXPECT_TRUE(env.HasError("Probe.Call exception"));
}

TEST(qelFormat, FormatsTextsOfAnyLength)
{
    EXPECT_EQ(qelFormat("%s %d, %d (size = %dx%d)", "pixel", 3, 4, 8, 8), "pixel 3, 4 (size = 8x8)");
    EXPECT_EQ(qelFormat("%s", ""), "");
    // Longer than any fixed buffer the plug-ins used to format into: nothing is cut.
    const std::string name(3000, 'n');
    // The result has 13 + 3000 + 6 = 3019 characters.
    const std::string text = qelFormat("cannot load '%s' (%d)", name.c_str(), 42);
    EXPECT_EQ(text, "cannot load '" + name + "' (42)");
}

TEST(qelReportFailure, FormattedAndWholeReportsKeepTheHostsForm)
{
    SdkEnv env;
    ASSERT_TRUE(env.BindInProcess());
    // The formatted form puts the caller's name and " error:" before the text; the whole-text form
    // adds nothing. Both answer false.
    EXPECT_FALSE(qelReportFailureF("Probe.Call", "cannot read '%s' (%d)", "a.hff", 3));
    EXPECT_TRUE(env.HasError("Probe.Call error:\r\n - cannot read 'a.hff' (3)"));
    EXPECT_FALSE(qelReportFailureText("Probe.Call error\r\n - kept as written"));
    EXPECT_TRUE(env.HasError("Probe.Call error\r\n - kept as written"));
}
