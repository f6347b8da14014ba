// The height-field merge plug-in, loaded through the extension manager and
// called by its registered name as its menu item calls it; its dialog
// driven through its real controls and rendered to a PNG under the build
// folder. The merge itself runs through the host's calculations.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <wx/choice.h>
#include <wx/filedlg.h>

#include "DialogTestSupport.h"
#include "support/PluginHostServices.h"
#include "../project/PluginTestEnv.h"
#include "../project/ScriptRunnerStandIn.h"
#include "app/CExtMenuOption.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "calc/CalcWrapper.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "support/TestMapsShell.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The tests find the dialog's controls by these numbers, so they must equal the ids the plug-in
// gives its controls.
enum MergeIds
{
    MRG_FILE = 12000,
    MRG_XOFF = 12002,
    MRG_YOFF = 12003,
    MRG_ZOFF = 12004,
    MRG_MODE = 12005,
    MRG_MASK = 12006,
    MRG_RESIZE = 12010,
    MRG_WIDTH = 12011,
    MRG_HEIGHT = 12012,
    MRG_STRETCH = 12014,
};

// Whole numbers of this size are exact in a float, so the tests can compare samples with EXPECT_EQ
// instead of a tolerance.
constexpr float kOld = 100.0f;   // the old field, plus its column
// Lower than every old sample, which starts at 100, and different from the 0 that newly grown area
// holds, so one read tells which of the three a pixel came from.
constexpr float kOverlay = 7.0f; // the overlay everywhere

// The project as the plug-in host sees it, with the program's own editor
// of host variables (the file choices of the dialog).
class MrgHostShell : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override
    {
        // An empty title is handed on as a null pointer, not as an empty string.
        return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
    }
};

// What one Merge call enters in the dialog. The defaults describe an unstretched "Replace" at
// offset 0,0 without a mask.
struct MrgEntries
{
    MrgEntries(std::string file, int x = 0, int y = 0) : File(std::move(file)), X(x), Y(y) {}
    std::string File;
    int X = 0;
    int Y = 0;
    // The dialog opens with stretch ticked, so false makes Merge untick it and true leaves it as
    // it is.
    bool Stretch = false;
    std::string Mask;
    // Typed only when not empty; otherwise the dialog keeps its own starting value.
    std::string Z;
    int Mode = 0; // "Replace"
};

// Brings up a host with a project, loads the real plug-ins into it and offers helpers to build a
// height field, write map files and run a merge. SetUp and TearDown install and remove global
// state (shells, function registry), so a new global set in one needs its counterpart in the
// other.
class MergeMapPlugin : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Each name is checked by itself so that the skip message says which plug-in is absent.
        // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
        // TearDown.
        for (const char* name : {"M4TRio_HFF", "M4TRio_Image", "kvMergeMap"})
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        ASSERT_TRUE(RegisterPluginHostServices());
        ProgramState().TempDir = MakePrivateTempDir(Env->Env.Root()).string();
        m_Project = std::make_unique<ScopedProject>();
        m_Maps.Project = true; // the resampling works for an open project
        // Both shells are fixture members installed by address, so TearDown has to take them out
        // again before the fixture is destroyed.
        InstallMapsShell(&m_Maps);
        InstallHostShell(&m_HostShell);
        ASSERT_TRUE(Plugins.Load(Env->Env.Root(), {"M4TRio_HFF", "M4TRio_Image", "kvMergeMap"}));
        ScriptRegistry() = Plugins.Manager();
        // Describes the arguments of the function registered below: a string, then an hvar. The
        // name QelScript.RunScript2 then resolves to RunOneLineScript in this manager, without a
        // script plug-in being loaded.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void,
                                                      &proto),
                  nullptr);
        // Saved before it is replaced, so that TearDown can put the earlier registry back.
        m_PreviousRegistry = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
        // Exact samples in the HFF files of the fixtures.
        for (const char* path : {"Formats.Generic maps.HF", "Formats.Project maps.Heightfield"})
        {
            CVar* pList = nullptr;
            // A format list that the settings do not hold is passed over and does not fail the
            // set-up.
            if (!SettingsTree().GetItemA(path, &pList) || !pList->GetList())
                continue;
            for (int i = 0; i < pList->GetList()->nItems(); ++i)
            {
                CVar* pItem = nullptr;
                if (!pList->GetList()->GetItemI(i, &pItem) || !pItem->IsType(VarID_FileConfig))
                    continue;
                // The cast relies on the VarID_FileConfig check just above; keep the two together.
                auto* cfg = static_cast<CFileConfig*>(pItem->GetDataPtr());
                if (cfg->FileExt != "hff")
                    continue;
                // Four bytes and the float flag together make each stored sample a 32-bit float,
                // the type the tests write, so a value such as 611 survives a save and a load
                // unchanged.
                const int size = 4;
                const bool isFloat = true;
                ASSERT_TRUE(cfg->SetOptionValue("DataSize", VarID_int, &size));
                ASSERT_TRUE(cfg->SetOptionValue("FloatFlag", VarID_bool, &isFloat));
            }
        }
    }
    void TearDown() override
    {
        // The registry goes back first because the current one is the manager of the plug-ins that
        // are unloaded next. The shells stay installed until the plug-ins are gone, and the base
        // class, set up first, is torn down last.
        SetFunctionRegistry(m_PreviousRegistry);
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        m_Project.reset();
        DialogTest::TearDown();
    }
    CMapGroup& Group() { return m_Project->Group(); }
    // Looks the map up by name on every call, so after a merge it gives the map that now goes by
    // that name. It returns null if there is none, and the tests use the result unchecked, so the
    // map must have been made before.
    CMapWrap* HF()
    {
        CMapWrap* pMap = nullptr;
        return GetMap("HF", &pMap) ? pMap : nullptr;
    }
    // The height field: kOld plus the column, so moves show.
    CMapWrap* MakeHF(int nx, int ny, bool wrap = false)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap("HF", &pMap));
        // A later call in the same test finds the field the last merge left, 612 x 512 for
        // example, and drops it before starting over at the requested size.
        if (pMap->IsInitialised())
            pMap->FreeMap(false);
        EXPECT_TRUE(pMap->InitMap(nx, ny, MAPTYPE_HF, 2.0f, wrap));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // The value depends on the column alone: 100 at column 0, 611 at column 511. A
                // sideways move shows in every sample, a move up or down does not.
                const float v = kOld + float(x);
                EXPECT_TRUE(pMap->SetPixel(x, y, &v));
            }
        return pMap;
    }
    // A map file of one value (or of the value left of the middle and
    // highValue right of it).
    std::string MakeFile(const char* name, int nx, int ny, int type, float value, float highValue)
    {
        CMapWrap map;
        EXPECT_TRUE(map.InitMap(nx, ny, type, 2.0f, false));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // The middle is nx / 2, so with 32 columns 0 to 15 get value and 16 to 31 get
                // highValue. Equal values give a uniform map.
                const float f = x < nx / 2 ? value : highValue;
                // Computed for height fields too, so both values must fit 0 to 255 after
                // truncation; converting a float outside that range is undefined.
                const uint8_t b = static_cast<uint8_t>(f);
                // SetPixel takes a pointer to a sample of the map's own type: a float for a height
                // field, and here a byte for anything else.
                EXPECT_TRUE(type == MAPTYPE_HF ? map.SetPixel(x, y, &f) : map.SetPixel(x, y, &b));
            }
        const fs::path file = Env->Env.Root() / "in" / name;
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(Group().SaveMapFile2(&map, file.string().c_str()));
        return file.string();
    }
    float At(int x, int y)
    {
        // A failed read returns -1, which no test expects as a height, so the caller's comparison
        // fails as well.
        float v = -1.0f;
        EXPECT_TRUE(HF()->GetPixel(x, y, &v)) << x << "," << y;
        return v;
    }
    // Runs the merge through its menu function with these entries; the
    // function's result.
    bool Merge(const MrgEntries& e, const std::function<void(wxDialog&)>& also = {})
    {
        // The steps run in the order in which the modal windows open: first the file chooser,
        // which is cancelled, then the merge dialog, where the file name is typed instead.
        ModalDriver driver;
        driver
            .Then([](wxDialog& chooser) { chooser.EndModal(wxID_CANCEL); }) // the overlay's file choice
            .Then(
                [&](wxDialog& dlg)
                {
                    // Runs before the entries are typed, so whatever it puts into the same
                    // controls is overwritten below.
                    if (also)
                        also(dlg);
                    TypeText(&dlg, MRG_FILE, e.File);
                    // This comes before the offsets: they are disabled while stretch is ticked,
                    // and only unticking gives them back.
                    if (!e.Stretch)
                        SetCheck(&dlg, MRG_STRETCH, false);
                    TypeText(&dlg, MRG_XOFF, std::to_string(e.X));
                    TypeText(&dlg, MRG_YOFF, std::to_string(e.Y));
                    if (!e.Z.empty())
                        TypeText(&dlg, MRG_ZOFF, e.Z);
                    // Typed even when empty, so the dialog's mask field always holds exactly what
                    // the entries say.
                    TypeText(&dlg, MRG_MASK, e.Mask);
                    if (auto* modes = platform::gui::GetDlgItemAs<wxChoice>(&dlg, MRG_MODE))
                        modes->SetSelection(e.Mode);
                    Click(&dlg, platform::IDOK);
                });
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MergeMap.MergeHF_UI");
        EXPECT_NE(pFunc, nullptr);
        // EXPECT_NE does not stop the function, so the null test here keeps a missing function
        // from being called.
        const bool called = pFunc && pFunc->CallFunction(nullptr, &rval);
        // Fails if one of the two windows never opened.
        EXPECT_TRUE(driver.Done());
        bool result = false;
        EXPECT_TRUE(rval.GetValue2(VarID_bool, &result));
        // A call that failed and a merge that reported false look the same to the caller.
        return called && result;
    }

    // Members are destroyed in reverse order of declaration, so the shells below go before this
    // one. TearDown must therefore unload the plug-ins while the shells still exist.
    LoadedPlugins Plugins;

  private:
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    std::unique_ptr<ScopedProject> m_Project;
    TestMapsShell<CHostMapsShell> m_Maps;
    MrgHostShell m_HostShell;
};

// Binary mode keeps line ends untranslated. A file that cannot be opened gives an empty string, so
// a vanished tile compares unequal to its former content.
std::string MrgReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST_F(MergeMapPlugin, TheDialogStartsStretchedOverTheHeightFieldAndChecksItsEntries)
{
    // Width and height differ so that a swap of the two would show, and both differ from the 8 x 8
    // overlay, so the size in the dialog can only be the field's.
    MakeHF(512, 256);
    const std::string picked = MakeFile("picked.hff", 8, 8, MAPTYPE_HF, 1.0f, 1.0f);
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& chooser)
            {
                // The dialog opens with the host's choice of the overlay file.
                auto* files = dynamic_cast<wxFileDialog*>(&chooser);
                // An ASSERT inside a step leaves only that lambda; the test itself goes on to the
                // checks after the call.
                ASSERT_NE(files, nullptr);
                EXPECT_EQ(files->GetMessage(), "Please select heightmap file");
                files->SetPath(wxString::FromUTF8(picked));
                // The chooser is closed only once it reports the picked path; closing it earlier
                // could return without the file.
                ASSERT_TRUE(WaitForChooserPath(chooser, picked));
                files->EndModal(wxID_OK);
            })
        .Then(
            [&](wxDialog& dlg)
            {
                EXPECT_EQ(dlg.GetTitle(), "Merge heightmaps");
                EXPECT_EQ(TextOf(&dlg, MRG_FILE), picked);
                EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, MRG_STRETCH));
                EXPECT_EQ(TextOf(&dlg, MRG_WIDTH), "512");
                EXPECT_EQ(TextOf(&dlg, MRG_HEIGHT), "256");
                EXPECT_FALSE(IsEnabled(&dlg, MRG_XOFF));
                EXPECT_TRUE(IsEnabled(&dlg, MRG_WIDTH));
                auto* modes = platform::gui::GetDlgItemAs<wxChoice>(&dlg, MRG_MODE);
                ASSERT_NE(modes, nullptr);
                // MrgEntries::Mode is an index into this list, so a change of its order changes
                // what the other tests select.
                ASSERT_EQ(modes->GetCount(), 6u);
                EXPECT_EQ(modes->GetString(5), "Multiply");
                EXPECT_EQ(modes->GetSelection(), 0);
                // The help link is the shared link control, at the bottom left.
                auto* link = dynamic_cast<CShellLinkCtrl*>(dlg.FindWindowByName("ShellLinkCtrl"));
                ASSERT_NE(link, nullptr);
                EXPECT_EQ(link->GetWindowText(), "On-line help");
                EXPECT_TRUE(link->HasTarget());
                EXPECT_TRUE(link->IsShown());
                EXPECT_LT(link->GetPosition().x, dlg.GetClientSize().x / 4);
                EXPECT_GT(link->GetPosition().y, dlg.GetClientSize().y * 3 / 4);
                EXPECT_FALSE(SaveSnapshot(&dlg, "kvMergeMap").empty());

                // Unticked: the size empties, the offsets come back.
                SetCheck(&dlg, MRG_STRETCH, false);
                EXPECT_EQ(TextOf(&dlg, MRG_WIDTH), "0");
                EXPECT_TRUE(IsEnabled(&dlg, MRG_XOFF));
                EXPECT_FALSE(IsEnabled(&dlg, MRG_WIDTH));
                // Three presses of OK follow, each stopped by a different entry: first the empty
                // file name, then the width, then the height. The order of the message boxes
                // checked at the end depends on this sequence.
                TypeText(&dlg, MRG_FILE, "");
                Click(&dlg, platform::IDOK);
                SetCheck(&dlg, MRG_RESIZE, true);
                EXPECT_TRUE(IsEnabled(&dlg, MRG_WIDTH));
                // No such file is made. The name only has to be non-empty, because the next two
                // presses already stop at the size.
                TypeText(&dlg, MRG_FILE, "x.hff");
                Click(&dlg, platform::IDOK);
                // With a width of 10 accepted, the height is the only entry left to refuse.
                TypeText(&dlg, MRG_WIDTH, "10");
                Click(&dlg, platform::IDOK);
                // Still open, so none of the three refused presses closed the dialog.
                EXPECT_TRUE(dlg.IsShown());
                // Ticking stretch unticks resize and zeroes the offsets.
                TypeText(&dlg, MRG_XOFF, "5");
                SetCheck(&dlg, MRG_STRETCH, true);
                EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, MRG_RESIZE));
                EXPECT_EQ(TextOf(&dlg, MRG_XOFF), "0");
                Click(&dlg, platform::IDCANCEL);
            });
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MergeMap.MergeHF_UI");
    ASSERT_NE(pFunc, nullptr);
    // Cancelling is not a failed call: CallFunction still returns true.
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(Boxes().Count(), 3u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Please enter a filename");
    EXPECT_EQ(Boxes().Boxes()[1].Text, "Invalid width");
    EXPECT_EQ(Boxes().Boxes()[2].Text, "Invalid height");
    // Cancelled: nothing changed.
    EXPECT_EQ(HF()->GetWidth(), 512);
    EXPECT_EQ(At(3, 3), kOld + 3);
}

// One overlay is tried inside the field, past its left edge and past its right edge. The samples
// just inside and just outside the overlay show its exact place, and the column-dependent heights
// show how far the old field moved.
TEST_F(MergeMapPlugin, TheOverlayLandsAtItsOffsetAndTheFieldGrowsWhereItReachesBeyond)
{
    struct Case
    {
        int X, Y;
        int Width, Height; // of the merged field
        // An overlay at -100 needs 100 new columns on the left, so old column 0 ends up at column
        // 100.
        int OldShift;      // where the old column 0 went
        // The overlay's top left corner in the merged field's coordinates, which differ from the
        // typed offset when that is negative.
        int OverlayX0, OverlayY0;
    };
    const std::string overlay = MakeFile("overlay.hff", 256, 256, MAPTYPE_HF, kOverlay, kOverlay);
    // The widths follow from the 256-wide overlay: at 100 it ends at 356 and fits in 512; at -100
    // the field becomes 100 + 512 = 612; at 400 it becomes 400 + 256 = 656.
    for (const Case& c : {Case{100, 50, 512, 512, 0, 100, 50}, Case{-100, 0, 612, 512, 100, 0, 0},
                          Case{400, 0, 656, 512, 0, 400, 0}})
    {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        // Made anew for each case with wrap on, so that the check of the wrap flag below can fail.
        MakeHF(512, 512, true);
        ASSERT_TRUE(Merge(MrgEntries(overlay, c.X, c.Y)));
        ASSERT_EQ(HF()->GetWidth(), c.Width);
        ASSERT_EQ(HF()->GetHeight(), c.Height);
        // The merged field keeps its wrap flag and is marked changed.
        EXPECT_TRUE(HF()->GetWrapFlag());
        EXPECT_TRUE(HF()->GetMapFlag(MAPFLAG_READY));
        // The overlay's corners and what lies just outside them.
        const int x0 = c.OverlayX0, y0 = c.OverlayY0, x1 = x0 + 255, y1 = y0 + 255;
        EXPECT_EQ(At(x0, y0), kOverlay);
        EXPECT_EQ(At(x1, y1), kOverlay);
        if (x0 > 0)
        {
            // At offset 100,50 this reads column 99 and expects 199; at 400,0 it reads column 399
            // and expects 499.
            EXPECT_EQ(At(x0 - 1, y0), kOld + float(x0 - 1 - c.OldShift));
        }
        if (y0 > 0)
        {
            EXPECT_EQ(At(x0, y0 - 1), kOld + float(x0 - c.OldShift));
        }
        // Reads below the overlay only where the old field reaches. At offset 400 the overlay's
        // last column is 655, beyond the old 512 columns, so that case is left out. At -100 column
        // 255 is old column 155 and holds 255.
        if (y1 + 1 < 512 && x1 < 512 + c.OldShift)
        {
            EXPECT_EQ(At(x1, y1 + 1), kOld + float(x1 - c.OldShift));
        }
        // The old field moved by its shift.
        EXPECT_EQ(At(511 + c.OldShift, 511), kOld + 511);
        // Outside both the new map's starting value stays.
        if (c.Width > 512 + c.OldShift)
        {
            EXPECT_EQ(At(c.Width - 1, 511), 0.0f);
        }
    }
}

TEST_F(MergeMapPlugin, StretchedOverlaysAndMasksOfAnotherSizeAreResampled)
{
    // Uniform, so resampling from 64 x 32 to 256 x 128 cannot alter the height and the results
    // stay exact.
    const std::string overlay = MakeFile("small.hff", 64, 32, MAPTYPE_HF, kOverlay, kOverlay);
    MakeHF(256, 128);
    MrgEntries stretch(overlay);
    stretch.Stretch = true;
    stretch.Z = "3";
    ASSERT_TRUE(Merge(stretch));
    EXPECT_EQ(HF()->GetWidth(), 256);
    EXPECT_EQ(HF()->GetHeight(), 128);
    // First, middle and last column of the last row: the stretched overlay reaches the far edges,
    // and 7 + 3 gives 10.
    for (int x : {0, 100, 255})
        EXPECT_EQ(At(x, 127), kOverlay + 3) << x;
    // The chosen blend mode reaches the mix: "Add".
    MakeHF(256, 128);
    MrgEntries add(overlay);
    add.Stretch = true;
    add.Mode = 1;
    ASSERT_TRUE(Merge(add));
    for (int x : {0, 100, 255})
        EXPECT_EQ(At(x, 5), kOld + float(x) + kOverlay) << x;

    // A mask of 32 x 16, off on its left half and on on its right, over a
    // 256-wide overlay: the left half of the field stays.
    const std::string big = MakeFile("big.hff", 256, 128, MAPTYPE_HF, kOverlay, kOverlay);
    const std::string mask = MakeFile("mask.png", 32, 16, MAPTYPE_BYTE, 0, 255);
    MakeHF(256, 128);
    MrgEntries masked(big);
    masked.Mask = mask;
    ASSERT_TRUE(Merge(masked));
    // The mask's step lies at column 128 of the field. Both samples keep well away from it, since
    // resampling may blend the two halves there.
    EXPECT_EQ(At(10, 64), kOld + 10);
    EXPECT_EQ(At(245, 64), kOverlay);
}

TEST_F(MergeMapPlugin, AFileMosaicGetsANewMasterAndItsOldTilesStayUntilTheMergeSucceeded)
{
    // A saved project whose height field is a mosaic of HFF tiles.
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
    ASSERT_TRUE(Group().AutoInitMap(pHF, 64, 64, MAPTYPE_HF, 2.0f, false, true, 32, nullptr));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float v = kOld + float(x);
            ASSERT_TRUE(pHF->SetPixel(x, y, &v));
        }
    const fs::path project = Env->Env.Root() / "P" / "T.proj";
    ASSERT_TRUE(Group().SaveGroupAs(project.string().c_str()));
    // Without a mosaic here the rest of the test would prove nothing about tiles.
    ASSERT_EQ(HF()->GetAllocMode(), MAPALLOC_MOSAIC);
    // Kept as a copy, because the field's path changes with the merge.
    const fs::path oldMaster = HF()->GetFilePath();
    ASSERT_TRUE(fs::exists(oldMaster));
    // The old tiles (the host may rewrite the master's header when it lets
    // the old mosaic go).
    std::map<fs::path, std::string> oldFiles;
    for (const auto& entry : fs::directory_iterator(oldMaster.parent_path()))
        if (entry.path() != oldMaster)
            oldFiles[entry.path()] = MrgReadBytes(entry.path());
    // An empty collection would let the comparison of the old tiles further down pass without
    // checking anything.
    ASSERT_FALSE(oldFiles.empty());

    // A missing overlay fails before the field is touched.
    EXPECT_FALSE(Merge(MrgEntries((Env->Env.Root() / "in" / "missing.hff").string())));
    EXPECT_EQ(HF()->GetFilePath(), oldMaster.string());
    EXPECT_EQ(At(5, 5), kOld + 5);

    const std::string overlay = MakeFile("overlay.hff", 16, 16, MAPTYPE_HF, kOverlay, kOverlay);
    // The overlay covers columns 60 to 75, so the 64-wide field grows to 76 and pixel 75,15 is the
    // overlay's last corner.
    ASSERT_TRUE(Merge(MrgEntries(overlay, 60, 0)));
    EXPECT_NE(HF()->GetFilePath(), oldMaster.string());
    EXPECT_EQ(HF()->GetWidth(), 76);
    EXPECT_EQ(At(5, 5), kOld + 5);
    EXPECT_EQ(At(75, 15), kOverlay);
    EXPECT_TRUE(fs::exists(oldMaster));
    for (const auto& [file, bytes] : oldFiles)
        EXPECT_EQ(MrgReadBytes(file), bytes) << file;

    // Saved, the project file names the merged mosaic, which holds the
    // merged field.
    const fs::path newMaster = HF()->GetFilePath();
    ASSERT_TRUE(Group().SaveAll(false));
    EXPECT_NE(MrgReadBytes(project).find(newMaster.filename().string()), std::string::npos);
    // A separate map loaded from the new master, so these samples come from the saved files and
    // not from the project's field in memory.
    CMapWrap reopened;
    ASSERT_TRUE(reopened.LoadMosaic(newMaster.string()));
    EXPECT_EQ(reopened.GetWidth(), 76);
    float v = 0;
    EXPECT_TRUE(reopened.GetPixel(75, 15, &v));
    EXPECT_EQ(v, kOverlay);
    EXPECT_TRUE(reopened.GetPixel(5, 5, &v));
    EXPECT_EQ(v, kOld + 5);
}

TEST_F(MergeMapPlugin, TheMenuItemUnderFileImportReportsAnUninitialisedHeightFieldAndAsksNothing)
{
    int index = -1;
    // The menu tree stores only an index; the option itself, with the function name in Script, is
    // the item at that index in Qelmite.Menu.IDs.
    ASSERT_TRUE(GetAppValue("Qelmite.Menu.Tree.File.Import.Merge heightmaps", VarID_int, &index));
    CVar* pIds = nullptr;
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.Menu.IDs", &pIds));
    // Asking for VarID_ExtMenuOption is what justifies the cast of the untyped pointer below.
    ASSERT_TRUE(pIds->GetList()->GetItemDataI(index, VarID_ExtMenuOption, &pData));
    const std::string script = static_cast<CExtMenuOption*>(pData)->Script;
    EXPECT_EQ(script, "UI.MergeMap.MergeHF_UI");

    CMapWrap* pHF = nullptr;
    // Created but given no size, so the map exists under its name and is still uninitialised.
    ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(script);
    ASSERT_NE(pFunc, nullptr);
    // No ModalDriver is set up here: the function has to return without opening the file chooser
    // or the dialog.
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
    bool result = false;
    ASSERT_TRUE(rval.GetValue2(VarID_bool, &result));
    // The function reports true although nothing was merged; the message box is the only sign of
    // the refusal.
    EXPECT_TRUE(result);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The heightfield is not initialised");
}
