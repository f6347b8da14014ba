// The Atlas and OpenSim export dialogs as the program shows them: the
// plug-ins loaded into a project, their menu commands called by name and
// the dialogs worked through their controls. File choosers answer Cancel;
// program starts are recorded, never made. Pictures of both dialogs go
// under the build folder.
#include <dlfcn.h>

#include <fstream>
#include <wx/choice.h>
#include <wx/spinbutt.h>

#include "PluginProjectDialogTest.h"
#include "app/SettingsFiles.h"
#include "../project/PluginTestEnv.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectHostShell.h"
#include "support/PluginHostServices.h"
#include "support/TestMapsShell.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Control numbers of the two dialogs, used to find their controls. They must equal the numbers the
// plug-ins give those controls, or the lookups miss.
enum : int
{
    ATLAS_FILENAME = 23000,
    ATLAS_MAXERROR = 23001,
    ATLAS_TREEDEPTH = 23002,
    ATLAS_TEXRES = 23004,
    ATLAS_PROFILE = 23006,
    ATLAS_DEPTHSPIN = 23009,
    ATLAS_TEXSPIN = 23010,
    ATLAS_ERRORSPIN = 23011,
    ATLAS_USE8 = 23012,
    OS_FILENAME = 2000,
    OS_SEALEVEL = 2002,
    OS_INVERTY = 2003,
};

// The project as plug-ins see it; every file chooser answers Cancel.
class EdHostShell : public CProjectHostShell
{
  public:
    // Returning false is the Cancel answer. The title is noted first, so a test can count the
    // choosers, and the scan of the top-level windows tells whether the chooser came up over a
    // visible OpenSim dialog or before it.
    bool EditVarUI(CVar&, const std::string& title, CVarList*) override
    {
        Titles.push_back(title);
        for (wxWindow* top : wxTopLevelWindows)
            if (top->IsShown() && top->GetLabel() == "Export to OpenSim")
                ++ChoosersOverTheDialog;
        return false;
    }
    std::vector<std::string> Titles;
    // Choosers that opened while the OpenSim dialog was already on screen.
    int ChoosersOverTheDialog = 0;
};

// Global because the recorder is a plain function registered with a null context, so it has no
// object to write to.
std::vector<std::string> g_EdStarts;

// Answers true, as if the program had started, and keeps only the program name. An empty argument
// list is kept as an empty string, so it still counts as a start.
bool EdRecordStart(void*, const char* const* argv, const char*)
{
    g_EdStarts.push_back(argv && argv[0] ? argv[0] : "");
    return true;
}

// Loads the export plug-ins into a project and replaces the Atlas plug-in's program starter with
// the recorder above. The tests prepare maps, queue what to do with the dialog in a ModalDriver,
// and only then call the menu command, since the command does not return until the dialog has
// closed.
class EngineExportDialogs : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        StartPluginProject({"M4TRio_HFF", "M4TRio_RawHF", "M4TRio_Image", "M4TRio_Dazud2", "M4TRio_OpenSim"}, Host);
        // Without a started project there is no plug-in to look up. m_Atlas then stays null, which
        // TearDown allows for.
        if (!Started())
            return;
        // RTLD_NOLOAD loads nothing: it gives a handle only if this very file is already loaded,
        // so the starter is set in the copy the plug-in manager uses. The handle counts as one
        // more reference, which TearDown gives back.
        m_Atlas = dlopen((Env->Env.Root() / "ext" / "M4TRio_Dazud2_x64.qel").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_Atlas, nullptr);
        // dlsym returns an untyped address, so the compiler cannot check this signature. It has to
        // follow the exported function's declaration by hand.
        auto* set = reinterpret_cast<void (*)(bool (*)(void*, const char* const*, const char*), void*)>(
            dlsym(m_Atlas, "M4TRio_Dazud2_SetProgramStarter"));
        ASSERT_NE(set, nullptr);
        set(&EdRecordStart, nullptr);
        // The list outlives each fixture, so starts from an earlier test would otherwise be
        // counted in this one.
        g_EdStarts.clear();
        Tgea = Env->Env.Root() / "TGEA";
        fs::create_directories(Tgea);
        std::ofstream(Tgea / "TGEA.exe") << "engine";
    }
    void TearDown() override
    {
        if (m_Atlas)
            dlclose(m_Atlas);
        m_Atlas = nullptr;
        PluginProjectDialogTest::TearDown();
    }

    // Calls a menu command by its full name without arguments and returns its own result. An
    // unknown name is reported as a test failure and gives false instead of a call through null.
    bool Command(const char* name)
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name);
        EXPECT_NE(pFunc, nullptr) << name;
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_void, "rval"));
        return pFunc && pFunc->CallFunction(nullptr, &rval);
    }
    // Gives a square map of the wanted size and type, marked ready. A map of that name that
    // already holds data is freed first, so a test can call this again with another size, as the
    // 256, 768, 513 loop does.
    CMapWrap* MakeMapOf(const char* name, int side, int type, float scale = 10.0f)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        if (!pMap)
            return nullptr;
        if (pMap->IsInitialised())
            pMap->FreeMap(false);
        EXPECT_TRUE(pMap->InitMap(side, side, type, scale, false));
        pMap->SetMapFlag(MAPFLAG_READY, true);
        return pMap;
    }
    void StoreTgea(const fs::path& exe)
    {
        const std::string text = exe.string();
        ASSERT_TRUE(SetAppValue("Local.Plugins.M4TRio_Dazud2.Paths.TGEA_exe", VarID_string, &text));
    }
    // Sends the arrow events straight to the control's handlers, one per step, so no mouse
    // position or timing is involved. ASSERT leaves only this function, so the calling step goes
    // on after a missing control.
    static void Spin(wxDialog& dlg, int id, bool up, int times = 1)
    {
        wxWindow* spin = platform::gui::GetDlgItem(&dlg, id);
        ASSERT_NE(spin, nullptr);
        for (int i = 0; i < times; ++i)
        {
            wxSpinEvent e(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
            e.SetEventObject(spin);
            spin->ProcessWindowEvent(e);
        }
    }
    static void ChooseProfile(wxDialog& dlg, int index)
    {
        auto* combo = platform::gui::GetDlgItemAs<wxChoice>(&dlg, ATLAS_PROFILE);
        ASSERT_NE(combo, nullptr);
        combo->SetSelection(index);
        // SetSelection changes the choice without sending an event, so the event a user's click
        // would cause is sent by hand. Without it the dialog would not react to the new profile.
        wxCommandEvent e(wxEVT_CHOICE, combo->GetId());
        e.SetEventObject(combo);
        e.SetInt(index);
        combo->ProcessWindowEvent(e);
    }
    // Gives an empty text when no box was shown, so "no message" can be compared like any other
    // expected text.
    std::string LastBox() const
    {
        const auto boxes = Env->Boxes.Boxes();
        return boxes.empty() ? "" : boxes.back().Text;
    }

    EdHostShell Host;
    fs::path Tgea;

  private:
    void* m_Atlas = nullptr;
};
} // namespace

// 256 fails on size, 768 is large enough but no power of two, and 513 passes: a side of one more
// than a power of two is accepted.
TEST_F(EngineExportDialogs, AtlasCommandTakesOnlyFieldsTheBuildCanUse)
{
    const struct
    {
        int Side;
        const char* Box; // empty: the dialog opens
    } cases[] = {
        {256, "The heightfield size must be 512x512 or greater for Atlas."},
        {768, "The heightfield size must be a power of two for Atlas."},
        {513, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Side);
        MakeMapOf("HF", c.Side, MAPTYPE_HF);
        // Boxes from the previous size would otherwise still be the last ones when 513 is expected
        // to show none.
        Env->Boxes.Clear();
        bool opened = false;
        ModalDriver driver;
        // A step is queued only when the dialog should open; for the refused sizes the command has
        // to return on its own after its message box.
        if (!*c.Box)
            driver.Then([&](wxDialog& dlg) {
                opened = dlg.GetTitle() == "Export to TGEA Atlas";
                dlg.EndModal(wxID_CANCEL);
            });
        EXPECT_TRUE(Command("Torque.M4TRio_Dazud2.AtlasExportUI"));
        EXPECT_EQ(opened, !*c.Box);
        EXPECT_EQ(LastBox(), c.Box);
    }
    EXPECT_TRUE(g_EdStarts.empty());
}

TEST_F(EngineExportDialogs, AtlasDialogStartsFromTheMapsAndItsArrowsStopAtTheirBounds)
{
    MakeMapOf("HF", 2048, MAPTYPE_HF, 10.0f);
    MakeMapOf("TX", 4096, MAPTYPE_RGB);
    ModalDriver driver;
    driver.Then([&](wxDialog& dlg) {
        // The widest map is 4096 pixels: depth 4; a quarter of the scale.
        EXPECT_EQ(TextOf(&dlg, ATLAS_TREEDEPTH), "4");
        EXPECT_EQ(TextOf(&dlg, ATLAS_MAXERROR), "2.5");
        EXPECT_EQ(TextOf(&dlg, ATLAS_TEXRES), "8");
        EXPECT_FALSE(IsEnabled(&dlg, ATLAS_TEXRES));
        EXPECT_FALSE(IsEnabled(&dlg, ATLAS_TEXSPIN));
        EXPECT_FALSE(IsEnabled(&dlg, ATLAS_USE8));
        ChooseProfile(dlg, 1);
        EXPECT_TRUE(IsEnabled(&dlg, ATLAS_TEXRES));
        EXPECT_TRUE(IsEnabled(&dlg, ATLAS_TEXSPIN));
        EXPECT_TRUE(IsEnabled(&dlg, ATLAS_USE8));
        EXPECT_FALSE(SaveSnapshot(&dlg, "M4TRio_Dazud2_atlas_export").empty());

        // Twenty steps are more than the range holds: from 4 the depth stops at 12, and from there
        // it stops at 1 on the way down.
        Spin(dlg, ATLAS_DEPTHSPIN, true, 20);
        EXPECT_EQ(TextOf(&dlg, ATLAS_TREEDEPTH), "12");
        Spin(dlg, ATLAS_DEPTHSPIN, false, 20);
        EXPECT_EQ(TextOf(&dlg, ATLAS_TREEDEPTH), "1");
        // Each step doubles or halves the texture size. Two steps take 8 to 32, five more reach
        // 1024, and the remaining five change nothing.
        Spin(dlg, ATLAS_TEXSPIN, true, 2);
        EXPECT_EQ(TextOf(&dlg, ATLAS_TEXRES), "32");
        Spin(dlg, ATLAS_TEXSPIN, true, 10);
        EXPECT_EQ(TextOf(&dlg, ATLAS_TEXRES), "1024");
        Spin(dlg, ATLAS_TEXSPIN, false, 20);
        EXPECT_EQ(TextOf(&dlg, ATLAS_TEXRES), "1");
        // The error doubles as well: 2.5 reaches 160 after six of the ten steps, and eight
        // halvings bring it down to 0.625, where the rest have no effect.
        Spin(dlg, ATLAS_ERRORSPIN, true, 10);
        EXPECT_EQ(TextOf(&dlg, ATLAS_MAXERROR), "160");
        Spin(dlg, ATLAS_ERRORSPIN, false, 20);
        EXPECT_EQ(TextOf(&dlg, ATLAS_MAXERROR), "0.625");
        // Going back to the first profile must lock the field again, not only leave it as the
        // second one set it.
        ChooseProfile(dlg, 0);
        EXPECT_FALSE(IsEnabled(&dlg, ATLAS_TEXRES));
        dlg.EndModal(wxID_CANCEL);
    });
    EXPECT_TRUE(Command("Torque.M4TRio_Dazud2.AtlasExportUI"));
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(g_EdStarts.empty());
}

TEST_F(EngineExportDialogs, AtlasOkTakesOnlyFilesInsideTheTgeaFolderThenRunsTheDriver)
{
    MakeMapOf("HF", 512, MAPTYPE_HF);
    MakeMapOf("TX", 1024, MAPTYPE_RGB);
    // The setting names the program file, while the check works with the folder that holds it, as
    // the refusal text below shows.
    StoreTgea(Tgea / "TGEA.exe");
    fs::create_directories(Env->Env.Root() / "TGEA2");
    // The start question answered No: the script is written, nothing runs.
    Env->Boxes.SetDefaultAnswer(platform::IDNO);
    std::string refusal;
    ModalDriver driver;
    driver.Then([&](wxDialog& dlg) {
        // A folder whose name only starts like the TGEA folder.
        TypeText(&dlg, ATLAS_FILENAME, (Env->Env.Root() / "TGEA2" / "terrain.atlas").string());
        Click(&dlg, platform::IDOK);
        // Read at once, because the question shown after the second OK becomes the last box. The
        // second OK also relies on the refusal leaving the dialog open.
        refusal = LastBox();
        TypeText(&dlg, ATLAS_FILENAME, (Tgea / "terrain.atlas").string());
        Click(&dlg, platform::IDOK);
    });
    EXPECT_TRUE(Command("Torque.M4TRio_Dazud2.AtlasExportUI"));
    EXPECT_EQ(refusal, "The atlas file must be exported to the TGEA directory, or a subdirectory thereof.\r\n\r\n"
                       "The TGEA directory is '" +
                           Tgea.string() + "'.");
    EXPECT_TRUE(fs::exists(Tgea / "M4TRio_Dazud2_export_script.cs")) << Env->ReadEntries();
    EXPECT_TRUE(fs::exists(Tgea / "deleteme" / "HF.raw"));
    // The question was really asked, so the empty start list below comes from the No answer and
    // not from a driver that stopped earlier.
    EXPECT_NE(LastBox().find("to build the Atlas file. Start it?"), std::string::npos);
    EXPECT_TRUE(g_EdStarts.empty());
}

TEST_F(EngineExportDialogs, OpenSimDialogCompletesTheNameAndExportsWithItsSeaLevel)
{
    MakeMapOf("HF", 8, MAPTYPE_HF);
    // Given without an extension on purpose: the export has to add .r32 to it.
    const fs::path target = Env->Env.Root() / "island";
    ModalDriver driver;
    driver.Then([&](wxDialog& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Export to OpenSim");
        EXPECT_EQ(TextOf(&dlg, OS_SEALEVEL), "20");
        EXPECT_FALSE(SaveSnapshot(&dlg, "M4TRio_OpenSim_export").empty());
        // A name without a folder sends the user to the chooser again.
        TypeText(&dlg, OS_FILENAME, "island");
        Click(&dlg, platform::IDOK);
        EXPECT_TRUE(dlg.IsShown());
        TypeText(&dlg, OS_FILENAME, target.string());
        TypeText(&dlg, OS_SEALEVEL, "20.5");
        SetCheck(&dlg, OS_INVERTY, true);
        Click(&dlg, platform::IDOK);
    });
    EXPECT_TRUE(Command("UI.M4TRio_OpenSim.ExportRaw32_UI"));
    EXPECT_TRUE(driver.Done());
    // The chooser opened with the dialog and again for the bare name.
    EXPECT_EQ(Host.Titles, (std::vector<std::string>{"Export to OpenSim", "Export to OpenSim"}));
    const fs::path written = Env->Env.Root() / "island.r32";
    ASSERT_TRUE(fs::exists(written)) << Env->ReadEntries();
    // One 4-byte value for each of the 8 by 8 pixels, 256 bytes in all, which leaves no room for a
    // header.
    EXPECT_EQ(fs::file_size(written), 8u * 8u * 4u);
    EXPECT_EQ(LastBox(), "Heightfield exported as '" + written.string() + "' OK!");

    // The next time the dialog shows the remembered values, also after the
    // program has saved its settings at exit and read them at its next start.
    for (const bool restart : {false, true})
    {
        SCOPED_TRACE(restart ? "after a restart" : "same run");
        if (restart)
        {
            // Saving, deleting the branch and loading it again makes the file the only source of
            // the values. Without the deletion, values still in memory would hide a failed save.
            ASSERT_TRUE(SavePresetsIni());
            ASSERT_TRUE(SettingsTree().DeleteItemA("Presets"));
            LoadPresetsIni();
        }
        // Each round counts its own choosers, while ChoosersOverTheDialog is left to add up over
        // the whole test.
        Host.Titles.clear();
        ModalDriver again;
        again.Then([&](wxDialog& dlg) {
            // Typed as 20.5 but shown with six decimals, so the remembered value comes back as a
            // formatted number and not as the typed text.
            EXPECT_EQ(TextOf(&dlg, OS_SEALEVEL), "20.500000");
            EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, OS_INVERTY));
            if (restart)
            {
                EXPECT_FALSE(SaveSnapshot(&dlg, "M4TRio_OpenSim_export_restarted").empty());
            }
            dlg.EndModal(wxID_CANCEL);
        });
        EXPECT_TRUE(Command("UI.M4TRio_OpenSim.ExportRaw32_UI"));
        EXPECT_TRUE(again.Done());
        // The chooser comes first every time, before the dialog shows.
        EXPECT_EQ(Host.Titles, std::vector<std::string>{"Export to OpenSim"});
    }
    // Three dialogs were opened and four choosers shown. The three that came before their dialog
    // are not counted, which leaves the one from the bare name.
    EXPECT_EQ(Host.ChoosersOverTheDialog, 1) << "only the chooser the bare name sent the user to";
}
