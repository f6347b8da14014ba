// A plug-in built only against the SDK, loaded through the real extension
// manager: its function and format reach the host, its format hooks use the
// map proxies, and its exceptions stay inside it.
#include "SdkTestSupport.h"
#include "host/CQelFunc.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "sdk/qelBinding.h"
#include "vars/CFileConfig.h"

using namespace sdk_test;

namespace
{
// Returns the calls the plug-in has recorded, in order, from a list kept in the host's shared
// variables. The test can therefore read it without linking to the plug-in, and still after
// shutdown. A missing list gives an empty vector, and items that cannot be read as strings are
// skipped.
std::vector<std::string> ProbeCalls()
{
    std::vector<std::string> calls;
    CVar* pList = SdkEnv::Var("Qelmite.mem.shared.SdkProbeCalls");
    for (int i = 0; pList && i < pList->GetList()->nItems(); ++i)
    {
        std::string text;
        if (pList->GetList()->GetItemValueI(i, VarID_string, &text))
            calls.push_back(text);
    }
    return calls;
}
} // namespace

TEST(SdkProbe, RegistersItsFunctionAndFormatThroughTheExtensionManager)
{
    SdkEnv env;
    ASSERT_TRUE(env.Load(SdkEnv::ProbePlugin(), "SdkProbe")) << env.LogText();
    EXPECT_NE(env.LogText().find("Plugin file version: "), std::string::npos);
    EXPECT_EQ(ProbeCalls(), std::vector<std::string>{"InitPlugin"});
    // The plug-in's binding is its own: this binary's copy stays unbound.
    EXPECT_EQ(qelGetIDHandle(), nullptr);

    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("SdkProbe.Add", &pFunc));
    EXPECT_EQ(pFunc->GetOwner(), "SdkProbe");
    CVar args;
    CVar rval;
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    // The return variable is created as an int before the call, and the arguments are passed by
    // name in a varlist. The function adds them, 40 + 2, and its result is read back from rval.
    ASSERT_TRUE(rval.Create(VarID_int, "rval"));
    const int a = 40;
    const int b = 2;
    ASSERT_TRUE(args.GetList()->SetItemValueA("a", VarID_int, &a));
    ASSERT_TRUE(args.GetList()->SetItemValueA("b", VarID_int, &b));
    ASSERT_TRUE(pFunc->CallFunction(&args, &rval));
    int sum = 0;
    ASSERT_TRUE(rval.GetValue(&sum));
    EXPECT_EQ(sum, 42);

    // The format shows up as a host variable whose path ends in its display name. Its data is the
    // CFileConfig that the round-trip test below passes to the save and load functions.
    CVar* pFormat = SdkEnv::Var("Formats.Project maps.Heightfield.SDKP (Probe)");
    ASSERT_NE(pFormat, nullptr);
    const auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());
    EXPECT_EQ(pConfig->PluginName, "SdkProbe");
    EXPECT_EQ(pConfig->Flags, FILECFG_LOAD | FILECFG_SAVE);

    env.Manager.ShutdownDlls();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the two strings; the one-item list further up has no comma and needs none.
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"InitPlugin", "Shutdown"}));
}

TEST(SdkProbe, FormatHooksRoundTripAMapThroughTheProbesProxies)
{
    SdkEnv env;
    ASSERT_TRUE(env.Load(SdkEnv::ProbePlugin(), "SdkProbe"));
    CVar* pFormat = SdkEnv::Var("Formats.Project maps.Heightfield.SDKP (Probe)");
    ASSERT_NE(pFormat, nullptr);
    auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());

    CVar* pMapVar = SdkEnv::NewVar(VarID_map, "Source");
    auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
    // The unequal sides and the value x * 100 + y, which differs for every pixel, make swapped
    // axes or shifted rows visible: pixel (6, 4) holds 604.
    ASSERT_TRUE(pMap->InitMap(7, 5, 20, 1.0f, false));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const float v = static_cast<float>(x * 100 + y);
            ASSERT_TRUE(pMap->SetPixel(x, y, &v));
        }
    const std::string file = (env.Root() / "probe.sdkp").string();
    ASSERT_TRUE(FORMAT_SaveMapFile(*pConfig, pMapVar, file.c_str(), pFormat, false, false));

    // The target is a new map variable that is never initialised here, so the width of 7 and
    // height of 5 checked below can only come from loading the file.
    CVar* pBackVar = SdkEnv::NewVar(VarID_map, "Back");
    ASSERT_TRUE(FORMAT_LoadMapFile(*pConfig, pBackVar, file.c_str(), 20, pFormat, false, false));
    auto* pBack = static_cast<CMapWrap*>(pBackVar->GetDataPtr());
    ASSERT_EQ(pBack->GetWidth(), 7);
    ASSERT_EQ(pBack->GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
        {
            float v = -1.0f;
            ASSERT_TRUE(pBack->GetPixel(x, y, &v));
            EXPECT_EQ(v, static_cast<float>(x * 100 + y));
        }
}

TEST(SdkProbe, AnExceptionInAPluginFunctionBecomesAFailureAndOneReport)
{
    SdkEnv env;
    ASSERT_TRUE(env.Load(SdkEnv::ProbePlugin(), "SdkProbe"));
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("SdkProbe.Throw", &pFunc));
    // Reports made while loading are dropped first, so the count of one belongs to the call alone.
    env.ClearReports();
    EXPECT_FALSE(pFunc->CallFunction(nullptr, nullptr));
    EXPECT_EQ(env.CountErrors("SdkProbe.Throw exception"), 1u);
    // The host saw a plain false, not an exception: it asked nobody.
    EXPECT_EQ(env.Log.Boxes.Count(), 0u);
}

TEST(SdkKitStart, AStartThatFailsOrThrowsIsReportedAndLeavesThePluginUnloaded)
{
    // Start 1 fails without a report from the plug-in, while 2 and 3 end in the same exception
    // report. For the host all three are the same: the plug-in is disabled and its function is
    // marked as not loaded.
    const struct
    {
        int Start;
        bool Loads;
        const char* Report; // the plug-in's own report, "" for none
    } cases[] = {
        {0, true, ""},
        {1, false, ""},
        {2, false, "SdkKitStart::qelInitPlugin exception"},
        {3, false, "SdkKitStart::qelInitPlugin exception"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("start " + std::to_string(c.Start));
        SdkEnv env;
        // Each start value has its own build of the plug-in in a folder kit0 to kit3 beside the
        // probe. The file name is the same in all of them, so the host's message can be compared
        // with one fixed text.
        const fs::path built =
            SdkEnv::ProbePlugin().parent_path() / ("kit" + std::to_string(c.Start)) / "SdkKitStart_x64.qel";
        EXPECT_EQ(env.Load(built, "SdkKitStart"), c.Loads) << env.LogText();
        if (*c.Report)
        {
            EXPECT_TRUE(env.HasError(c.Report)) << env.LogText();
        }
        if (!c.Loads)
        {
            EXPECT_NE(env.LogText().find("Plugin 'SdkKitStart_x64.qel' failed to initialise and has been disabled."),
                      std::string::npos)
                << env.LogText();
        }
        // What a plug-in that did not start registered refuses calls.
        CQelFunc* pFunc = nullptr;
        // The function can still be found after a failed start, because its registration stays in
        // the manager. Callers have to check IsLoaded() and not take a successful lookup as proof
        // that the plug-in runs.
        ASSERT_TRUE(env.Manager.GetQelFunc("SdkKitStart.Answer", &pFunc));
        EXPECT_EQ(pFunc->IsLoaded(), c.Loads);
        env.Manager.ShutdownDlls();
    }
}
