# The ways round the seams, each planted into its own scratch copy of a tree
# that holds them (seamcheck/clean), and judged by the seam check's exit
# status alone: 1 for a form it must catch, 0 for one that is allowed. Its
# output is only shown when the status is wrong. Script mode, one form a run:
#   cmake -DCHECK=<m4tr_seamcheck> -DBASE=<clean tree> -DWORK=<scratch> -DFORM=<name> -P SeamCheckCases.cmake
# tests/cmake/CMakeLists.txt makes one test of each seam_form line below.
cmake_minimum_required(VERSION 3.20)

# seam_form(<name> CAUGHT|HOLDS <file> <text> [<file> <text>]...)
function(seam_form name expect)
  if(NOT name STREQUAL FORM)
    return()
  endif()
  set_property(GLOBAL PROPERTY seam_form_ran TRUE)
  file(REMOVE_RECURSE "${WORK}")
  file(COPY "${BASE}/" DESTINATION "${WORK}")
  # ARGV<n> keeps a text's semicolons, which ARGN would split at.
  set(i 2)
  while(i LESS ARGC)
    math(EXPR j "${i} + 1")
    file(WRITE "${WORK}/${ARGV${i}}" "${ARGV${j}}")
    math(EXPR i "${i} + 2")
  endwhile()
  execute_process(COMMAND "${CHECK}" "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "CAUGHT")
    set(want 1)
  else()
    set(want 0)
  endif()
  if(NOT "${rc}" STREQUAL "${want}")
    message(FATAL_ERROR "${name}: the seam check exited with ${rc}, expected ${want}:\n${out}")
  endif()
  file(REMOVE_RECURSE "${WORK}")
  message(STATUS "${name}: exit status ${rc} as expected")
endfunction()

# --- The project, looked up in calc/ -------------------------------------------

seam_form(FrameProjectInCalc CAUGHT calc/derived/Erode.cpp [=[
bool qelfunc_calc_Erode(CVar* pRval, CVar* pArgs)
{
    CMapGroup* pGroup = CHostFnFrame("calc.Erode", pRval, pArgs).Project();
    return calc_Erode(pGroup);
}
]=])
seam_form(EngineGroupInCalc CAUGHT calc/steps/Units.cpp [=[
bool bfunc_Units(CVar*, CVarList*, COrvelBlock*)
{
    return orvel::Group("bfunc_Units") != nullptr;
}
]=])
seam_form(EngineNamespaceOpenedInCalc CAUGHT calc/steps/Units.cpp [=[
using namespace orvel;
bool Run() { return Group("Run") != nullptr; }
]=])
seam_form(EngineNamespaceAliasInCalc CAUGHT calc/steps/Units.cpp [=[
namespace engine = orvel;
bool Run() { return engine::Group("Run") != nullptr; }
]=])
seam_form(EngineGroupUsingDeclarationInCalc CAUGHT calc/steps/Units.cpp [=[
using orvel::ArgNamed;
using orvel::
    Group;
bool Run() { return Group("Run") != nullptr; }
]=])
seam_form(EngineNamespaceReopenedInCalc CAUGHT calc/steps/Units.cpp [=[
namespace orvel
{
bool RunUnits() { return Group("RunUnits") != nullptr; }
}
]=])
seam_form(OldLookupInCalc CAUGHT calc/water/Flood.cpp [=[
bool Flood() { return MapGroupOrNull() != nullptr; }
]=])
seam_form(OldLookupSplitOverLinesInCalc CAUGHT calc/water/Flood.cpp [=[
bool Flood()
{
    CMapGroup* pGroup = nullptr;
    return GetMapGroup
        (&pGroup);
}
]=])
seam_form(LookupInAMacroOfCalc CAUGHT calc/water/Flood.cpp [=[
#define THE_PROJECT() (*MapGroupOrNull())
bool Flood() { return THE_PROJECT().IsInit(); }
]=])
seam_form(CalcCallProjectOutsideItsEntries CAUGHT calc/water/Flood.cpp [=[
#include "calc/CalcCallProject.h"
bool Flood(CVar* pRval, CVar* pArgs)
{
    return CalcCallProject("calc.Flood", pRval, pArgs) != nullptr;
}
]=])
seam_form(CalcBuiltinProjectOutsideItsEntries CAUGHT calc/derived/Light.cpp [=[
#include "calc/CalcCallProject.h"
bool Light()
{
    CMapGroup* pGroup = CalcBuiltinProject("Light");
    return pGroup != nullptr;
}
]=])
seam_form(CalcCallProjectInAnAllowedFilesNeighbour CAUGHT calc/derived/FilterRows.cpp [=[
#include "calc/CalcCallProject.h"
CMapGroup* Rows(CVar* pRval, CVar* pArgs) { return CalcCallProject("rows", pRval, pArgs); }
]=])
seam_form(ProjectReadFromTheSettingsTree CAUGHT calc/derived/Light.cpp [=[
bool Light()
{
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA("Map group", &pData))
        return false;
    return static_cast<CMapGroup*>(pData)->IsInit();
}
]=])
seam_form(ProjectTypeFromTheSettingsTree CAUGHT calc/derived/Light.cpp [=[
CMapGroup* Project(CVar* pVar)
{
    void* pData = nullptr;
    return pVar->GetData2(VarID_MapGroup, &pData) ? static_cast<CMapGroup*>(pData) : nullptr;
}
]=])
seam_form(LookupHelperOfProjectCalledFromCalc CAUGHT
  project/model/OpenProject.cpp [=[
#include "project/model/CurrentProject.h"
// Hands the open project to whoever asks.
CMapGroup& OpenProject()
{
    return *MapGroupOrNull();
}
]=]
  calc/derived/Light.cpp [=[
CMapGroup& OpenProject();
bool Light() { return OpenProject().IsInit(); }
]=])
seam_form(LookupHelperInANestedProjectFolderCalledFromCalc CAUGHT
  project/thread/steps/Current.cpp [=[
namespace project
{
// Through an out-parameter, and through another helper.
bool CurrentProject(CMapGroup** ppGroup)
{
    return GetMapGroup(ppGroup);
}
CMapGroup* TheProject()
{
    CMapGroup* pGroup = nullptr;
    return CurrentProject(&pGroup) ? pGroup : nullptr;
}
} // namespace project
]=]
  calc/heightfield/Terrace.cpp [=[
bool Terrace() { return project::TheProject() != nullptr; }
]=])

# --- Doors by their name ---------------------------------------------------------

seam_form(SingularDoor CAUGHT maps/Budget.h [=[
void SetBudgetForTest(long bytes);
]=])
seam_form(PluralDoor CAUGHT app/Sessions.cpp [=[
void app_ResetForTests() {}
]=])
seam_form(DoorWithParenOnNextLine CAUGHT project/Calc.h [=[
void calc_SetDelayForTesting
    (int ms);
]=])
seam_form(SnakeCaseDoorName CAUGHT maps/Mosaic.cpp [=[
static bool s_Fail = false;
void mosaic_fail_writes_for_tests(bool fail) { s_Fail = fail; }
]=])
seam_form(DoorInAnInlineFile CAUGHT maps/Mosaic.inl [=[
inline void mosaic_FailWritesForTests(bool fail) { (void)fail; }
]=])
seam_form(DoorInAPlugin CAUGHT plugins/Export/Export.cpp [=[
extern "C" void Export_SetStarterForTest(void* proc) {}
]=])
seam_form(HookFunctionPointerByName CAUGHT platform/Slots.h [=[
extern void (*slot_SendTestHook)(int);
]=])
seam_form(PublicHookField CAUGHT ui/view/Buffer.h [=[
#include <functional>
class CBuffer
{
public:
    std::function<void(size_t)> BeforeBlockHook;
};
]=])
seam_form(HookOverTwoLines CAUGHT ui/view/Buffer.h [=[
#include <functional>
class CBuffer
{
public:
    std::function<void(size_t)>
        BeforeBlockHook;
};
]=])
seam_form(HookThroughTypeAlias CAUGHT ui/view/Buffer.h [=[
#include <functional>
using BlockCallback = std::function<void(size_t)>;
class CBuffer
{
public:
    BlockCallback BeforeBlockHook;
};
]=])
seam_form(HookThroughTypedef CAUGHT ui/view/Buffer.h [=[
typedef void (*BlockFn)(size_t);
class CBuffer
{
public:
    BlockFn m_BeforeBlockHook = nullptr;
};
]=])
seam_form(HookAsRawFunctionPointer CAUGHT ui/view/Buffer.cpp [=[
namespace
{
void (*g_BeforeBlockHook)(size_t) = nullptr;
}
]=])

# --- Builds, friends and switches for tests ---------------------------------------

seam_form(DoorThroughGetenv CAUGHT maps/Mosaic.cpp [=[
#include <cstdlib>
bool WriteTile()
{
    if (std::getenv("M4TR_FAIL_TILE_WRITES"))
        return false;
    return true;
}
]=])
seam_form(DoorThroughGetenvOfAName CAUGHT maps/Mosaic.cpp [=[
#include <cstdlib>
namespace { const char* const kSwitch = "M4TR_FAIL_TILE_WRITES"; }
bool WriteTile() { return std::getenv(kSwitch) == nullptr; }
]=])
seam_form(DoorThroughATestSwitchText CAUGHT maps/Mosaic.cpp [=[
bool WriteTile() { return !platform::GetEnv(std::string("M4TR_") + "TESTING_WRITES"); }
const char* const kName = "M4TR_TEST_WRITES";
]=])
seam_form(DoorInTestBuild CAUGHT maps/Mosaic.cpp [=[
bool WriteTile()
{
#ifdef M4TR_TESTING
    return false;
#endif
    return true;
}
]=])
seam_form(DoorInTestBuildThroughDefined CAUGHT maps/Mosaic.cpp [=[
#if defined(NDEBUG) || defined(UNIT_TESTS)
int g_Retries = 0;
#endif
]=])
seam_form(GoogleTestInProduct CAUGHT maps/Mosaic.h [=[
#include <gtest/gtest_prod.h>
class CMosaic
{
    FRIEND_TEST(CMosaic, Compacts);
    int m_Tiles = 0;
};
]=])
seam_form(FriendTestClass CAUGHT maps/Mosaic.h [=[
class CMosaic
{
    friend class CMosaicMapTest;
    int m_Tiles = 0;
};
]=])
seam_form(FriendOfAClassOnlyTestsDefine CAUGHT
  maps/Mosaic.h [=[
class CMosaic
{
    friend struct Inspector;
    int m_Tiles = 0;
};
]=]
  tests/maps/test_Mosaic.cpp [=[
struct Inspector
{
    static int Tiles(const CMosaic& m) { return m.m_Tiles; }
};
]=])

# --- Doors by what they do ----------------------------------------------------------

seam_form(SetterOnlyTestsCall CAUGHT
  maps/Budget.h [=[
void maps_SetFlushLimit(long bytes);
]=]
  maps/Budget.cpp [=[
namespace { long g_Limit = 0; }
void maps_SetFlushLimit(long bytes) { g_Limit = bytes; }
long maps_FlushLimit() { return g_Limit; }
]=]
  tests/maps/test_Budget.cpp [=[
TEST(Budget, Flushes) { maps_SetFlushLimit(5); }
]=])
seam_form(StandInInstalledOnlyByTests CAUGHT
  app/Textures.h [=[
struct TextureOps { bool (*Load)(const char*); };
void TEXTURES_Use(const TextureOps* ops);
const TextureOps& TEXTURES_Ops();
]=]
  app/Textures.cpp [=[
#include <atomic>
namespace
{
std::atomic<const TextureOps*> s_Ops{nullptr};
const TextureOps kOps{nullptr};
}
void TEXTURES_Use(const TextureOps* ops) { s_Ops.store(ops, std::memory_order_release); }
const TextureOps& TEXTURES_Ops() { return s_Ops.load() ? *s_Ops.load() : kOps; }
]=]
  tests/app/test_Textures.cpp [=[
TEST(Textures, Load) { TEXTURES_Use(&Fake); }
]=])
seam_form(ResetThroughAnAccessorOnlyTestsCall CAUGHT
  host/Table.cpp [=[
#include <map>
#include <mutex>
namespace
{
struct Provided
{
    std::mutex lock;
    std::map<std::string, void*> callbacks;
};
Provided& ProvidedCallbacks()
{
    static Provided provided;
    return provided;
}
}
void HOSTFN_Forget()
{
    Provided& provided = ProvidedCallbacks();
    std::lock_guard<std::mutex> lock(provided.lock);
    provided.callbacks.clear();
}
]=]
  tests/host/HostEnv.h [=[
struct HostEnv { HostEnv() { HOSTFN_Forget(); } };
]=])
seam_form(StaticMemberSetterOnlyTestsCall CAUGHT
  plugins/Terrain/Textures.h [=[
class CTextures
{
public:
    static void SetGL(IGL* gl);
private:
    static IGL* s_GL;
};
]=]
  plugins/Terrain/Textures.cpp [=[
IGL* CTextures::s_GL = nullptr;
void CTextures::SetGL(IGL* gl)
{
    s_GL = gl;
}
]=]
  tests/plugins/Terrain/test_Textures.cpp [=[
TEST(Textures, Upload) { CTextures::SetGL(&Recorder); }
]=])
seam_form(CounterOnlyTestsBump CAUGHT
  maps/Tiles2.cpp [=[
namespace { int s_Writes = 0; }
void maps_CountWrite() { ++s_Writes; }
]=]
  tests/maps/test_Tiles2.cpp [=[
TEST(Tiles, Count) { maps_CountWrite(); }
]=])
seam_form(VariableOnlyTestsWrite CAUGHT
  maps/Flush.h [=[
// Called before each tile is written.
extern void (*g_BeforeWrite)(int tile);
]=]
  maps/Flush.cpp [=[
void (*g_BeforeWrite)(int tile) = nullptr;
void WriteTiles() { if (g_BeforeWrite) g_BeforeWrite(1); }
]=]
  tests/maps/test_Flush.cpp [=[
TEST(Flush, Writes) { g_BeforeWrite = [](int) {}; }
]=])
seam_form(AllowedSetterWithoutItsReason CAUGHT tests/cmake/seamcheck/allowed-setters.txt [=[
SetClockSource
]=])
seam_form(AllowedSetterThatIsGone CAUGHT tests/cmake/seamcheck/allowed-setters.txt [=[
SetClockSource  the clock of the whole program, kept to show an allowed line
maps_SetTileBudget  the program's start-up sets it, so this line allows nothing
]=])
seam_form(UndocumentedEnvironmentAllowed CAUGHT tests/cmake/seamcheck/allowed-environment.txt [=[
HOME  the user's home folder for the profile
M4TR_FAST  read by nothing, so this line allows nothing
]=])

# --- The doors that were in the product, as they were -----------------------------

seam_form(Door.calc_WM_SetFloodLakesProbe CAUGHT
  calc/water/PixelFlood.h [=[
// Test-only: called before each design-map pixel of the lake pass (null for
// none), so that a test can abort the pass at a chosen pixel.
void calc_WM_SetFloodLakesProbe(void (*probe)(int u, int w));
]=]
  calc/water/PixelFlood.cpp [=[
namespace
{
void (*g_Probe)(int u, int w) = nullptr;
}
void calc_WM_SetFloodLakesProbe(void (*probe)(int u, int w))
{
    g_Probe = probe;
}
bool calc_WM_FloodLakes2(CMapGroup& group)
{
    for (int w = 0; w < 8; ++w)
        for (int u = 0; u < 8; ++u)
            if (g_Probe)
                g_Probe(u, w);
    return group.IsInit();
}
]=]
  tests/calc/test_PixelFlood.cpp [=[
TEST_F(FloodLakesTest, AnAbort)
{
    calc_WM_SetFloodLakesProbe([](int u, int w) { if (u == 6 && w == 6) s_Group->Calc().Abort(); });
    calc_WM_SetFloodLakesProbe(nullptr);
}
]=])
seam_form(Door.calc_WM_SetWaterTableProbe CAUGHT
  calc/water/WaterTable.h [=[
// Test-only: called before each pixel of the pass (null for none), so that a
// test can abort it at a chosen pixel.
void calc_WM_SetWaterTableProbe(void (*probe)(int iter, int sweep, int x, int y));
]=]
  calc/water/WaterTable.cpp [=[
namespace
{
void (*g_Probe)(int, int, int, int) = nullptr;
}
void calc_WM_SetWaterTableProbe(void (*probe)(int iter, int sweep, int x, int y))
{
    g_Probe = probe;
}
]=]
  tests/calc/test_WaterTable.cpp [=[
void TearDown() override { calc_WM_SetWaterTableProbe(nullptr); }
]=])
seam_form(Door.SetUnnamedTemporaryFiles CAUGHT
  platform/ReplacingFile.h [=[
namespace platform
{
// Tests turn unnamed files off to exercise the named ones on any file system.
void SetUnnamedTemporaryFiles(bool enabled);
}
]=]
  platform/ReplacingFile.cpp [=[
#include <atomic>
namespace platform
{
namespace
{
std::atomic<bool> g_Unnamed{true};
}
bool ReplacingFile::Open(const std::string& given, int& errorCode)
{
    return g_Unnamed.load() && OpenUnnamed(given, errorCode);
}
void SetUnnamedTemporaryFiles(bool enabled)
{
    g_Unnamed.store(enabled);
}
}
]=]
  tests/platform/test_ReplacingFile.cpp [=[
void SetUp() override { platform::SetUnnamedTemporaryFiles(GetParam()); }
]=])
seam_form(Door.SetProgramStarterProc CAUGHT
  plugins/M4TRio_Dazud2/ProgramStarter.cpp [=[
namespace atlas
{
namespace
{
class ProcStarter final : public IProgramStarter
{
  public:
    bool Start(const std::vector<std::string>& argv, const std::string& dir, int& errorCode) override
    {
        return Proc && Proc(Context, argv, dir);
    }
    StartProgramProc Proc = nullptr;
    void* Context = nullptr;
};
PlatformStarter g_PlatformStarter;
ProcStarter g_ProcStarter;
IProgramStarter* g_Starter = &g_PlatformStarter;
}
IProgramStarter& GetProgramStarter()
{
    return *g_Starter;
}
void SetProgramStarter(IProgramStarter* starter)
{
    g_Starter = starter ? starter : &g_PlatformStarter;
}
void SetProgramStarterProc(StartProgramProc proc, void* context)
{
    g_ProcStarter.Proc = proc;
    g_ProcStarter.Context = context;
    SetProgramStarter(proc ? &g_ProcStarter : nullptr);
}
}
]=]
  tests/plugins/M4TRio_Dazud2/AtlasTestEntries.cpp [=[
extern "C" void M4TRio_Dazud2_SetProgramStarter(atlas::StartProgramProc proc, void* context)
{
    atlas::SetProgramStarterProc(proc, context);
}
]=])
seam_form(Door.HOSTFN_ResetProvided CAUGHT
  host/HostFunctionTable.cpp [=[
namespace
{
struct Provided
{
    std::mutex lock;
    std::map<std::string, HostFuncProc> callbacks;
};
Provided& ProvidedCallbacks()
{
    static Provided provided;
    return provided;
}
}
bool HOSTFN_Provide(const char* name, HostFuncProc pFunc)
{
    Provided& provided = ProvidedCallbacks();
    std::lock_guard<std::mutex> lock(provided.lock);
    return provided.callbacks.emplace(name, pFunc).second;
}
void HOSTFN_ResetProvided()
{
    Provided& provided = ProvidedCallbacks();
    std::lock_guard<std::mutex> lock(provided.lock);
    provided.callbacks.clear();
}
]=]
  app/Register.cpp [=[
bool APP_RegisterHostFunctions() { return HOSTFN_Provide("app.Name", &Name); }
]=]
  tests/host/HostTestSupport.h [=[
struct HostEnv { HostEnv() { HOSTFN_ResetProvided(); } ~HostEnv() { HOSTFN_ResetProvided(); } };
]=])
seam_form(Door.SetProcessorCountSource CAUGHT
  app/LocalSettings.h [=[
// The number of processors the process may use (its affinity mask, at most
// 64; 1 when unknown). Tests install their own count.
int GetProcessProcessorCount();
void SetProcessorCountSource(int (*source)());
]=]
  app/LocalSettings.cpp [=[
#include <atomic>
namespace
{
std::atomic<int (*)()> s_ProcessorSource{nullptr};
}
void SetProcessorCountSource(int (*source)())
{
    s_ProcessorSource.store(source);
}
int GetProcessProcessorCount()
{
    int (*source)() = s_ProcessorSource.load();
    return source ? source() : AffinityProcessorCount();
}
]=]
  tests/calc/CalcTestSupport.cpp [=[
void Eight() { SetProcessorCountSource(EightProcessors); }
]=])
seam_form(Door.TEXMAP_SetOps CAUGHT
  app/TexMapOps.h [=[
// Puts a test's operations in place (null restores those of map storage).
void TEXMAP_SetOps(const TexMapOps* pOps);
const TexMapOps* TEXMAP_GetOps();
]=]
  app/TexMapOps.cpp [=[
#include <atomic>
namespace
{
std::atomic<const TexMapOps*> s_Ops{nullptr};
const TexMapOps kOps{&CreateMap, &DeleteMap};
}
void TEXMAP_SetOps(const TexMapOps* pOps)
{
    s_Ops.store(pOps, std::memory_order_release);
}
const TexMapOps* TEXMAP_GetOps()
{
    const TexMapOps* pOps = s_Ops.load(std::memory_order_acquire);
    return pOps ? pOps : &kOps;
}
]=]
  tests/app/ResourceTestEnv.h [=[
void SetUp() override { TEXMAP_SetOps(&FakeTexMapOps()); }
]=])
seam_form(Door.SetMemoryFigures CAUGHT
  maps/PerfMon.h [=[
// The figures of the memory report. Map registration installs the figures
// read here; tests install their own. Without a source every figure reads -1.
void SetMemoryFigures(IMemoryFigures* source);
[[nodiscard]] bool FormatMemoryReport(std::string& out);
// Makes these figures the source of the memory report.
void perfmon_InstallMemoryFigures();
]=]
  maps/PerfMon.cpp [=[
namespace
{
std::atomic<IMemoryFigures*> g_MemoryFigures{nullptr};
}
void perfmon_InstallMemoryFigures()
{
    static ProcMemoryFigures figures;
    SetMemoryFigures(&figures);
}
void SetMemoryFigures(IMemoryFigures* source)
{
    g_MemoryFigures.store(source);
}
bool FormatMemoryReport(std::string& out)
{
    IMemoryFigures* f = g_MemoryFigures.load();
    out = f ? "figures" : "-1";
    return true;
}
]=]
  maps/MapsRegister.cpp [=[
bool MAPS_RegisterTypes()
{
    perfmon_InstallMemoryFigures();
    return true;
}
]=]
  tests/maps/test_PerfMon.cpp [=[
TEST(PerfMon, Report) { SetMemoryFigures(&figures); SetMemoryFigures(nullptr); }
]=])
seam_form(Door.MosaicCmd_InstallAsks CAUGHT
  ui/frame/MosaicCommands.cpp [=[
namespace
{
IMosaicCommandAsks* g_Asks = nullptr;
IMosaicCommandAsks& Asks()
{
    static CProgramMosaicAsks program;
    return g_Asks ? *g_Asks : program;
}
}
void MosaicCmd_InstallAsks(IMosaicCommandAsks* asks)
{
    g_Asks = asks;
}
void MosaicCmd_OnCalcMosaicSeamfix(CMainFrame& frame)
{
    int size = 512;
    if (Asks().AskSeamTileSize(size))
        frame.Fix(size);
}
]=]
  tests/ui/test_MosaicCommands.cpp [=[
void SetUp() override { MosaicCmd_InstallAsks(&Asks); }
]=])
seam_form(Door.UI_SetWizardPaneLinks CAUGHT
  ui/frame/MosaicCommands.cpp [=[
namespace { const WizardPaneLinks* g_Links = nullptr; }
void UI_SetWizardPaneLinks(const WizardPaneLinks* links)
{
    g_Links = links;
}
const WizardPaneLinks& UI_WizardPaneLinks()
{
    return g_Links ? *g_Links : kRealPanes;
}
]=]
  tests/ui/test_MosaicCommands.cpp [=[
void SetUp() override { UI_SetWizardPaneLinks(&kLinks); }
]=])
seam_form(Door.CtTextureMap_SetGL CAUGHT
  plugins/Tessaron/CtTextureMap.h [=[
class CtTextureMap
{
  public:
    // Null restores the OpenGL one.
    static void SetGL(CtTextureGL* gl);
};
]=]
  plugins/Tessaron/CtTextureMap.cpp [=[
namespace
{
OpenGLTextures g_OpenGL;
CtTextureGL* g_pGL = &g_OpenGL;
}
void CtTextureMap::SetGL(CtTextureGL* gl)
{
    g_pGL = gl ? gl : &g_OpenGL;
}
]=]
  tests/plugins/Tessaron/test_CtTextureMap.cpp [=[
void SetUp() override { CtTextureMap::SetGL(&Gl); }
]=])

# --- What holds ----------------------------------------------------------------------

seam_form(CleanTreeHolds HOLDS)
seam_form(TestsMayNameAnything HOLDS tests/test_Doors.cpp [=[
#ifdef M4TR_TESTING
void SetBudgetForTest(long);
#endif
std::function<void()> BeforeBlockHook;
CMapGroup* pGroup = MapGroupOrNull();
const char* kSwitch = "M4TR_TEST_WRITES";
]=])
seam_form(NamesThatOnlyContainTestHold HOLDS maps/TestPattern.h [=[
// "Test" inside a name is no door, nor is a callback field that is no hook.
int TestPatternForTile(int);
std::function<void(int)> OnTileDone;
int m_HookCount = 0;
constexpr const char* kHook = "qelSaveMapFile";
bool calc_WM_TestPixelFlood(bool testOnly);
]=])
seam_form(SetterTheProductCallsHolds HOLDS
  maps/Budget.cpp [=[
namespace { long g_Limit = 0; }
void maps_SetFlushLimit(long bytes) { g_Limit = bytes; }
]=]
  app/Local.cpp [=[
void ApplyLocal() { maps_SetFlushLimit(64); }
]=]
  tests/maps/test_Budget.cpp [=[
TEST(Budget, Flushes) { maps_SetFlushLimit(5); }
]=])
seam_form(ProjectCodeMayFindTheProject HOLDS project/dialogs/Settings.cpp [=[
bool ShowSettings()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && orvel::Group("ShowSettings");
}
]=])
seam_form(CalcMayCallProjectServicesThatFindItThemselves HOLDS calc/derived/Light.cpp [=[
bool Light(CMapGroup& group, IQelFunc* fn, CVarList* tiles)
{
    return group.IsInit() && threadman_RunTiles(fn, tiles);
}
]=])

# A name that matches no form would pass unseen.
get_property(ran GLOBAL PROPERTY seam_form_ran)
if(NOT ran)
  message(FATAL_ERROR "no seam_form named '${FORM}'")
endif()
