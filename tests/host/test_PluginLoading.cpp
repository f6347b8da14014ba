// Loading real test plug-ins through the extension manager: the version
// window, the entry points, each reason a load fails, crash markers, adding
// and removing plug-ins and the shutdown order.
#include <fstream>

#include "HostTestSupport.h"
#include "vars/SettingsTree.h"

using namespace host_test;

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// Every case installs its fixture under the same name in a fresh environment, so flags, calls and
// errors belong to that case alone.
TEST(CExtDLL, InterfaceVersionWindowDecidesWhetherAPluginLoads)
{
    struct Case
    {
        const char* fixture;
        bool loads;
        // Null for versions that load; it is read only in the branch for refused ones.
        const char* refusal;
    };
    // Both ends of the window load: 2.9.4 is the oldest and 16.01.0 the newest version accepted,
    // and one step beyond either end is refused. 11.9.0 lies inside because the major number
    // decides first, whatever the size of the minor one.
    const Case cases[] = {
        {"Ver_16_01_0", true, nullptr},
        {"Ver_2_9_4", true, nullptr},
        {"Ver_11_9_0", true, nullptr},
        {"Ver_16_1_0", true, nullptr},
        {"Ver_16_01_1", false, "uses Qelmite API v16.01.1, whereas;\r\n - M4TR "},
        {"Ver_2_9_3", false, "uses Qelmite API v2.9.3, whereas;\r\n - M4TR "},
    };
    for (const Case& c : cases)
    {
        HostEnv env;
        env.Manager.RegisterHostFunctions();
        env.Install(c.fixture, "Versioned");
        EXPECT_EQ(env.Manager.LoadDLL("Versioned"), c.loads) << c.fixture;
        // Install leaves the plug-in enabled, so a false flag here was cleared by the refused
        // load.
        EXPECT_EQ(env.EnableFlag("Versioned"), c.loads) << c.fixture;
        // The version is judged before the plug-in's own start functions run, so a refused plug-in
        // gets no InitAPI call.
        EXPECT_EQ(env.Called("Versioned:InitAPI"), c.loads) << c.fixture;
        if (!c.loads)
        {
            EXPECT_TRUE(env.ErrorContains(std::string("ERROR! Plugin cannot be loaded:\r\n - Versioned_x64.qel ") +
                                          c.refusal))
                << c.fixture;
        }
    }
    {
        // The second half of the message depends on the direction: a plug-in that is too new asks
        // for a newer host, one that is too old asks for a newer plug-in. Both can share one
        // environment because they have different names.
        HostEnv env;
        env.Manager.RegisterHostFunctions();
        env.Install("Ver_16_01_1", "Newer");
        EXPECT_FALSE(env.Manager.LoadDLL("Newer"));
        EXPECT_TRUE(env.ErrorContains(" supports up to Qelmite API v16.01.0.\r\n\r\nPlease upgrade your copy of M4TR "
                                      "to use this plugin."));
        env.Install("Ver_2_9_3", "Older");
        EXPECT_FALSE(env.Manager.LoadDLL("Older"));
        EXPECT_TRUE(env.ErrorContains(" requires at least Qelmite API v2.9.4.\r\n\r\nPlease update your plugin to "
                                      "use with this version of M4TR."));
    }
}

TEST(CExtDLL, EachLoadFailureHasOnePreciseReason)
{
    struct Case
    {
        const char* fixture; // null: no file at all; "text": a file that is no library
        const char* reason;
        bool initReport; // the final "failed to initialise" report is made
    };
    // The rows go from the file through the library and its exports to the start functions. Only
    // when a start function was reached and failed is the final report expected, so the first six
    // rows have false and the last three true.
    const Case cases[] = {
        {nullptr, "\r\n - Plugin file not found at specified path.", false},
        {"text", " - dlopen error: ", false},
        {"NeedsDep", "\r\n - Plugin requires additional dependencies that were not found.", false},
        {"NoVersion", "CExtDLL::LoadDLL error:\r\n - cannot find function 'qelGetApiVersion' in plugin '", false},
        {"NoInitAPI", "CExtDLL::LoadDLL error:\r\n - cannot find function 'qelInitAPI' in plugin '", false},
        {"NoInitPlugin",
         "CExtDLL::LoadDLL error:\r\n - cannot find function 'qelexport bool __stdcall qelInitPlugin(void)' in "
         "plugin '",
         false},
        {"InitAPIFalse", "CExtDLL::InitPlugin error:\r\n - call to DLL function 'qelInitAPI' failed", true},
        {"InitPluginFalse", "CExtDLL::InitPlugin error:\r\n - call to DLL function 'qelInitPlugin' failed", true},
        {"InitThrows", "CExtDLL::InitPlugin exception, skipping", true},
    };
    for (const Case& c : cases)
    {
        HostEnv env;
        env.Manager.RegisterHostFunctions();
        const std::string label = c.fixture ? c.fixture : "missing";
        if (!c.fixture)
        {
            // Install makes a valid entry and file first; then only the file goes, so the entry
            // names a plug-in that is not there.
            env.Install("Probe", "Failing");
            std::filesystem::remove(env.ExtDir / "Failing_x64.qel");
        }
        else if (std::string(c.fixture) == "text")
        {
            env.Install("Probe", "Failing");
            // The text replaces the content of the real library. The temporary stream is closed at
            // the end of the statement, so the text is on disk before loading starts.
            std::ofstream(env.ExtDir / "Failing_x64.qel", std::ios::trunc) << "not a library";
        }
        else
        {
            env.Install(c.fixture, "Failing");
        }

        EXPECT_FALSE(env.Manager.LoadDLL("Failing")) << label;

        // The reason is looked for in the whole log, and the log is printed if the text is
        // missing.
        const std::string all = env.LogText();
        EXPECT_TRUE(Contains(all, c.reason)) << label << "\n" << all;
        EXPECT_EQ(env.ErrorContains("Plugin 'Failing_x64.qel' failed to initialise and has been disabled."),
                  c.initReport)
            << label;
        EXPECT_FALSE(env.EnableFlag("Failing")) << label;
        // A failure that was handled must not leave a crash marker, or the next start would report
        // the plug-in as crashed and disable it.
        EXPECT_FALSE(env.Manager.CrashFlagExists("Failing")) << label;
        CExtDLL* pDll = nullptr;
        // The record stays after a failed load, so the plug-in can still be looked up by name.
        EXPECT_TRUE(env.Manager.GetDllHandle("Failing", &pDll)) << label;
    }
}

TEST(CExtDLL, InitAPIFalseShutsThePluginDownWithoutStartingIt)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("InitAPIFalse", "Refuser");
    EXPECT_FALSE(env.Manager.LoadDLL("Refuser"));

    // A plug-in that refuses in InitAPI is still told to shut down and unload, so it can release
    // what it had set up. InitPlugin is not called.
    EXPECT_EQ(env.Calls(), (std::vector<std::string>{"Refuser:InitAPI", "Refuser:Shutdown", "Refuser:UnloadAPI"}));
    CExtDLL* pDll = nullptr;
    ASSERT_TRUE(env.Manager.GetDllHandle("Refuser", &pDll));
    EXPECT_FALSE(pDll->IsLoaded());
    EXPECT_TRUE(env.HasError("Plugin 'Refuser_x64.qel' failed to initialise and has been disabled."));
}

TEST(CExtDLL, SilentErrorSendsLoadErrorsToTheLogOnly)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("NoInitAPI", "Quiet");
    const bool silent = true;
    // The setting has to exist before the load, since the error is reported during it.
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.Quiet.SilentError", VarID_bool, &silent));
    EXPECT_FALSE(env.Manager.LoadDLL("Quiet"));
    // The same text is missing from the reported errors but present in the log, so the failure can
    // still be traced.
    EXPECT_FALSE(env.ErrorContains("cannot find function 'qelInitAPI'"));
    EXPECT_TRUE(Contains(env.LogText(), "cannot find function 'qelInitAPI'"));
}

TEST(CExtDLL, OlderShutdownNameIsUsedWhenQelShutdownIsMissing)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("OldShutdown", "Veteran");
    ASSERT_TRUE(env.Manager.LoadDLL("Veteran"));
    EXPECT_TRUE(env.Manager.ShutdownDlls());
    // Only the name of the shutdown function differs; UnloadAPI follows it as it does for other
    // plug-ins.
    EXPECT_EQ(env.Calls(), (std::vector<std::string>{"Veteran:InitAPI", "Veteran:InitPlugin", "Veteran:ExtShutdown",
                                                    "Veteran:UnloadAPI"}));
}

TEST(CExtDLL, SecondLoadOfALoadedRecordIsRefused)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("Ver_16_01_0", "Once");
    ASSERT_TRUE(env.Manager.LoadDLL("Once"));
    CExtDLL* pDll = nullptr;
    ASSERT_TRUE(env.Manager.GetDllHandle("Once", &pDll));
    // This call goes straight to the record, past the manager. The record refuses because it
    // already holds a library, and it keeps that library loaded.
    EXPECT_FALSE(pDll->LoadDLL((env.ExtDir / "Once_x64.qel").c_str(), false));
    EXPECT_TRUE(env.HasError("CExtDLL::LoadDLL error:\r\n - DLL instance already exists"));
    EXPECT_TRUE(pDll->IsLoaded());

    // The same name through the manager again: its record exists already.
    EXPECT_FALSE(env.Manager.LoadDLL("Once"));
    EXPECT_TRUE(env.HasError("CExtManager::LoadDLL error:\r\n - Cannot create DLL var"));
    // A refused load clears the enable flag, even though the first load under this name had
    // succeeded.
    EXPECT_FALSE(env.EnableFlag("Once"));
}

TEST(CExtManager, LeftoverCrashMarkersDisableTheirPluginsWithOneMessage)
{
    HostEnv env;
    env.Install("Ver_16_01_0", "Alpha");
    env.Install("Ver_16_01_0", "Beta");
    env.Install("Ver_16_01_0", "Gamma");
    // The stream creates an empty file and closes it at once; the marker counts by its existence,
    // not its content.
    std::ofstream(env.Log.LogDir() / "Alpha.crash");
    std::ofstream(env.Log.LogDir() / "Gamma.crash");

    env.Manager.Init();

    // Both names appear in a single message, separated by a comma and a line break, so the user
    // does not get one box for each plug-in.
    EXPECT_TRUE(env.HasError("The following plugins have failed to initialise correctly, and have been "
                             "disabled:\r\n\r\nAlpha,\r\nGamma\r\n\r\nTo re-enable these plugins, use the Extension "
                             "Manager at\r\n'Extensions->Extension manager...' in the menu."));
    EXPECT_FALSE(env.EnableFlag("Alpha"));
    EXPECT_TRUE(env.EnableFlag("Beta"));
    EXPECT_FALSE(env.EnableFlag("Gamma"));
    // The markers are removed once they have been dealt with; otherwise a plug-in the user enables
    // again would be disabled at the next start.
    EXPECT_FALSE(std::filesystem::exists(env.Log.LogDir() / "Alpha.crash"));
    EXPECT_FALSE(std::filesystem::exists(env.Log.LogDir() / "Gamma.crash"));
    // Neither marked plug-in was called at all; Beta, which has no marker, loaded as usual between
    // them.
    EXPECT_EQ(env.Calls(), (std::vector<std::string>{"Beta:InitAPI", "Beta:InitPlugin"}));
    EXPECT_TRUE(Contains(env.LogText(), "1 libraries loaded OK"));
    // The extensions file was written with the disabled entries.
    EXPECT_TRUE(std::filesystem::exists(env.IniDir / "extensions_x64.ini.xml"));
}

TEST(CExtManager, StartUpSkipsEntriesWithoutEnableFlagButLoadDllLoadsThem)
{
    HostEnv env;
    // Copy only puts the file in place. The test writes the file name itself and leaves the enable
    // flag out, which Install would have set.
    env.Copy("Ver_16_01_0", "Unflagged");
    const std::string file = "Unflagged_x64.qel";
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.Unflagged.FileName", VarID_string, &file));

    env.Manager.Init();
    EXPECT_TRUE(Contains(env.LogText(), "\nPreparing to load 'Unflagged'"));
    // At start-up a missing flag counts as disabled: the entry is seen and named in the log, but
    // its library gets no call.
    EXPECT_TRUE(Contains(env.LogText(), ">> Aborted, DLL is disabled"));
    EXPECT_TRUE(Contains(env.LogText(), "No extensions loaded"));
    EXPECT_TRUE(env.Calls().empty());

    // An explicit load does not ask for the flag; it loads the plug-in and sets the flag, so the
    // next start will include it.
    EXPECT_TRUE(env.Manager.LoadDLL("Unflagged"));
    EXPECT_TRUE(env.EnableFlag("Unflagged"));
}

TEST(CExtManager, ShutdownRunsInReverseLoadOrderAndReleaseUnloads)
{
    HostEnv env;
    env.Install("Ver_16_01_0", "First");
    env.Install("Ver_16_01_0", "Second");
    // This one exports the older shutdown name, so its entry in the expected list reads
    // ExtShutdown.
    env.Install("OldShutdown", "Third");
    env.Manager.Init();

    ASSERT_TRUE(env.Manager.ShutdownDlls());
    // Start-up calls run in the order of installation. On the way down each plug-in gets its
    // shutdown and UnloadAPI together before the next one's turn, the last loaded first, so a
    // plug-in can still rely on those loaded before it.
    const std::vector<std::string> expected = {
        "First:InitAPI",    "First:InitPlugin", "Second:InitAPI",   "Second:InitPlugin",
        "Third:InitAPI",    "Third:InitPlugin", "Third:ExtShutdown", "Third:UnloadAPI",
        "Second:Shutdown",  "Second:UnloadAPI", "First:Shutdown",   "First:UnloadAPI"};
    EXPECT_EQ(env.Calls(), expected);

    // Shutting down calls into the plug-ins, and releasing then drops their records. The order
    // matters, since a plug-in cannot be called once its library is gone.
    ASSERT_TRUE(env.Manager.ReleaseDlls());
    CVarList* pHandles = nullptr;
    ASSERT_TRUE(env.Manager.GetDllHandleList(&pHandles));
    EXPECT_EQ(pHandles->nItems(), 0);
    // Nothing is called twice.
    EXPECT_EQ(env.Calls().size(), expected.size());
}

TEST(CExtManager, PluginPathsAreAbsoluteAndStayInTheExtensionsFolder)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    // A file in a sub-folder is stored relative to the extensions folder.
    const auto path = env.Copy("Ver_16_01_0", "Nested", "sub");
    // AddDll gets a full path, takes the plug-in's name from the file, here "Nested_x64", and
    // stores only the part below the extensions folder.
    ASSERT_TRUE(env.Manager.AddDll(path.c_str()));
    std::string stored;
    ASSERT_TRUE(GetAppValue("Extensions.DllInfo.Nested_x64.FileName", VarID_string, &stored));
    EXPECT_EQ(stored, "sub/Nested_x64.qel");
    EXPECT_TRUE(env.Manager.LoadDLL("Nested_x64"));
    CExtDLL* pDll = nullptr;
    ASSERT_TRUE(env.Manager.GetDllHandle("Nested_x64", &pDll));
    // The stored relative name was joined to the extensions folder, so the path does not depend on
    // the current directory.
    EXPECT_TRUE(std::filesystem::path(pDll->GetPath()).is_absolute());

    // The same plug-in name from another folder is refused.
    const auto other = env.Log.Env.Root() / "elsewhere";
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(path, other / "Nested_x64.qel");
    // The name comes from the file name alone, so a copy in another folder clashes with the entry
    // that exists already.
    EXPECT_FALSE(env.Manager.AddDll((other / "Nested_x64.qel").c_str()));
    EXPECT_TRUE(env.HasError("CExtManager::AddDll error:\r\n - DLL of this name already exists (in DLL name list)"));

    // A stored name that climbs out of the extensions folder is not loaded.
    std::filesystem::copy_file(path, env.Log.Env.Root() / "Escape_x64.qel");
    const std::string escape = "../Escape_x64.qel";
    const bool enable = true;
    // The entry is written straight into the settings, past AddDll, so the check on the path has
    // to be made while loading.
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.Escape.FileName", VarID_string, &escape));
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.Escape.EnableFlag", VarID_bool, &enable));
    EXPECT_FALSE(env.Manager.LoadDLL("Escape"));
    EXPECT_TRUE(env.ErrorContains("leads outside the extensions folder"));
    // The path was refused before any code of the library was started.
    EXPECT_FALSE(env.Called("Escape:InitAPI"));
}

TEST(CExtManager, RemovedPluginsFunctionsRefuseCallsAndComeBackWhenLoadedAgain)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    // Added from its file, the plug-in is named after the file: "Probe_x64".
    const auto file = env.Copy("Probe", "Probe");
    ASSERT_TRUE(env.Manager.AddDll(file.c_str()));
    ASSERT_TRUE(env.Manager.LoadDLL("Probe_x64"));
    // This pointer is kept while the plug-in is removed and added again. It stays valid because
    // the function's entry remains and only its link to the library is cut and later restored.
    CQelFunc* pEcho = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("Probe_x64.Echo", &pEcho));
    EXPECT_EQ(pEcho->GetOwner(), "Probe_x64");

    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    const int value = 21;
    ASSERT_TRUE(args.GetList()->AddValue(VarID_int, "Value", &value));
    CVar rval(VarID_int);
    ASSERT_TRUE(pEcho->CallFunction(&args, &rval));
    int doubled = 0;
    ASSERT_TRUE(rval.GetValue(&doubled));
    // Echo returns twice the value it is given: 21 becomes 42.
    EXPECT_EQ(doubled, 42);

    // A format it created goes with it.
    CQelFunc* pFormatProbe = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("Probe_x64.Format", &pFormatProbe));
    CVar formats(VarID_varlist);
    ASSERT_TRUE(pFormatProbe->CallFunction(nullptr, &formats));
    EXPECT_TRUE(SettingsTree().ItemExistsA("Formats.Project maps.Heightfield.HFF (M4TR)"));
    // A raw entry that points into the plug-in's library goes too.
    CExtDLL* pDll = nullptr;
    ASSERT_TRUE(env.Manager.GetDllHandle("Probe_x64", &pDll));
    // The entry's name says nothing of the plug-in; only its address lies in the library. If it
    // stayed after removal, a caller would jump into unloaded code.
    ASSERT_TRUE(env.Manager.AddFuncHandle("test.FromPlugin", reinterpret_cast<RawFuncAddr>(pDll->LoadProc("Probe_Echo"))));

    ASSERT_TRUE(env.Manager.RemoveDll("Probe_x64"));
    EXPECT_FALSE(SettingsTree().ItemExistsA("Extensions.Functions.Core.test.FromPlugin"));
    // An entry of the host itself must survive the removal.
    EXPECT_TRUE(SettingsTree().ItemExistsA("Extensions.Functions.Core.app.GetFuncHandle"));
    EXPECT_FALSE(SettingsTree().ItemExistsA("Formats.Project maps.Heightfield.HFF (M4TR)"));
    EXPECT_FALSE(env.Manager.DllExists("Probe_x64"));
    // Removing a loaded plug-in also shuts it down properly first.
    EXPECT_TRUE(env.Called("Probe_x64:Shutdown"));
    // The call fails with a report that names both the export and the plug-in, and does not go
    // through the old address.
    EXPECT_FALSE(pEcho->CallFunction(&args, &rval));
    EXPECT_TRUE(env.HasError("CQelFunc::CallFunction error:\r\n - The function 'Probe_Echo' in the plugin "
                             "'Probe_x64' has not been loaded correctly."));

    // Added and loaded again, the plug-in takes its functions back.
    ASSERT_TRUE(env.Manager.AddDll(file.c_str()));
    ASSERT_TRUE(env.Manager.LoadDLL("Probe_x64"));
    // The pointer taken before the removal works again without another lookup.
    EXPECT_TRUE(pEcho->CallFunction(&args, &rval));
}

TEST(CExtManager, FunctionNameTakenByAnotherPluginIsRefused)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("Probe", "Probe");
    ASSERT_TRUE(env.Manager.LoadDLL("Probe"));
    CVar* pProbeVar = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Extensions.DllHandles.Probe", &pProbeVar));
    // Loading the plug-in has already defined "Probe.Echo". The name counts as taken even when the
    // same plug-in asks for it, and the result is null.
    EXPECT_EQ(env.Manager.LoadQelFuncEx(pProbeVar, "Probe.Echo", "Probe_Echo", VarID_int, nullptr), nullptr);
    EXPECT_TRUE(env.HasError("CExtManager::LoadQelFuncEx error:\r\n - function 'Probe.Echo' already defined"));
    // Here the name is free but the library has no such export, so the refusal comes from the
    // function object and not from the manager.
    EXPECT_EQ(env.Manager.LoadQelFuncEx(pProbeVar, "Probe.Missing", "NoSuchExport", VarID_int, nullptr), nullptr);
    EXPECT_TRUE(env.HasError("CQelFunc::LoadFromDLL error:\r\n - Failed to load function 'NoSuchExport' from plugin "
                             "'Probe'"));
}

TEST(CExtManager, ExceptionInAPluginFunctionAsksTheUser)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("Thrower", "Thrower");
    ASSERT_TRUE(env.Manager.LoadDLL("Thrower"));
    CQelFunc* pThrow = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("Thrower.Throw", &pThrow));
    // The answer has to be queued before the call, because the question is asked while the call is
    // still running.
    env.Log.Boxes.QueueAnswer(platform::IDYES);
    // The exception stops inside CallFunction and the caller only sees false.
    EXPECT_FALSE(pThrow->CallFunction(nullptr, nullptr));
    ASSERT_EQ(env.Log.Boxes.Count(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests that the text
    // begins with the sentence.
    EXPECT_EQ(env.Log.Boxes.Boxes()[0].Text.rfind("The function 'Thrower_Throw' in the plugin 'Thrower' has failed "
                                                  "with an exception.",
                                                  0),
              0u);
}
