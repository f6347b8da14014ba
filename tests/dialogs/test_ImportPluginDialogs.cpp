// The georeferencing editor and the custom map import, each a plug-in with
// a dialog, loaded through the extension manager and called by their
// registered names as the menus call them; their dialogs driven through
// their real controls and rendered to PNGs under the build folder.
#include <filesystem>
#include <wx/choice.h>
#include <wx/filedlg.h>

#include "DialogTestSupport.h"
#include "app/ServiceTypes.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/CFileConfigTileFormat.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "platform/gui/DialogBuilder.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/HostFn_Common.h"
#include "project/ProjectHostShell.h"
#include "host/HostFunctionTable.h"
#include "host/HostShell.h"
#include "../project/PluginTestEnv.h"
#include "../project/ScriptRunnerStandIn.h"
#include "support/TestMapsShell.h"
#include "support/TiffWriter.h"
#include "host/HostMapsShell.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The values have to equal the ids the import dialog gives its controls, because TypeText,
// SelectChoice and Choice find a control by its id alone.
enum ImportIds
{
    FILE_EDIT = 7000,
    NAME_EDIT = 7002,
    TYPE_LIST = 7003,
};

// Fixture that gives each test a fresh project, the host shells and the four loaded plug-ins. A
// test makes its maps with Map, queues its dialog steps on a ModalDriver and then starts a command
// with CallByName, which returns once the dialogs have closed.
class PluginDialogs : public DialogTest
{
  protected:
    // The order matters: types and host functions are registered first, then the project and the
    // shells are set up, then the plug-ins load, and the map list and group are initialised last.
    // GoogleTest calls TearDown even when this method skips or fails, so TearDown has to cope with
    // a null m_Project.
    void SetUp() override
    {
        DialogTest::SetUp();
        // Each plug-in is checked on its own so that the skip message names the one that is
        // absent. GTEST_SKIP returns from SetUp, and the test body then does not run.
        for (const char* name : {"M4TRio_HFF", "M4TRio_TIFF", "kvGeoRef2", "kvImportMap"})
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        // A function-local static is worked out once per process, so later tests reuse the result.
        // Each group is registered only if its probe type or function is not there yet, as another
        // fixture in the same program may have registered it, and the chain stops at the first
        // group that fails.
        static const bool registered = (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
                                       (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
                                       (HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions());
        ASSERT_TRUE(registered);
        // The import of a mosaic into a project without a file writes below TempDir, so the folder
        // must exist and be writable before a command runs. owner_all replaces the permissions,
        // leaving access to the owner alone.
        const fs::path temp = Env->Env.Root() / "temp";
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
        m_Project = std::make_unique<ScopedProject>();
        InstallMapsShell(&m_Maps);
        InstallHostShell(&m_HostShell);
        ASSERT_TRUE(Plugins.Load(Env->Env.Root(), {"M4TRio_HFF", "M4TRio_TIFF", "kvGeoRef2", "kvImportMap"}));
        // The one-line scripts run through a stand-in of the script plug-in's
        // runner: these tests need no script plug-in with its resources folder.
        ScriptRegistry() = Plugins.Manager();
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto), nullptr);
        // The host's own calls by name (the script runner) reach the plug-ins.
        m_PreviousRegistry = GetFunctionRegistry();
        // The registry is global, so the earlier one is kept in m_PreviousRegistry and put back by
        // TearDown.
        SetFunctionRegistry(Plugins.Manager());
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
    }
    // Undoes SetUp. The earlier registry goes back before the plug-ins unload, so that a lookup by
    // name can no longer reach functions that are about to vanish. The shells are uninstalled
    // while they still exist, as they are members of this fixture.
    void TearDown() override
    {
        SetFunctionRegistry(m_PreviousRegistry);
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        m_Project.reset();
        DialogTest::TearDown();
    }
    CMapGroup& Group() { return m_Project->Group(); }
    // Gets the map of that name from the project, or creates it, and initialises it to nx by ny
    // pixels at the given scale in metres per pixel.
    CMapWrap* Map(const char* name, int nx, int ny, int type, float scale)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        EXPECT_TRUE(pMap->InitMap(nx, ny, type, scale, false));
        return pMap;
    }
    // Calls a registered function as a menu item does.
    bool CallByName(const char* name, CVar* pRval = nullptr)
    {
        // The result says whether the function was found and ran, not what it answered. Its own
        // answer lands in pRval: a cancelled import still gives true here, with false in pRval.
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name);
        return pFunc && pFunc->CallFunction(nullptr, pRval);
    }
    // Reads one entry below "Georeferencing.", so "Extents.right" becomes
    // "Georeferencing.Extents.right". The id must fit T, for example VarID_double with a double,
    // because the value is written through a bare address.
    template <typename T> bool Georef(const char* name, VarID id, T& value)
    {
        return Group().Settings().Get((std::string("Georeferencing.") + name).c_str(), id, &value);
    }
    // Picks the file in the import's file dialog.
    static void ChooseFile(wxDialog& dlg, const fs::path& file)
    {
        auto* files = dynamic_cast<wxFileDialog*>(&dlg);
        ASSERT_NE(files, nullptr);
        // The chooser may take up the path with a delay, so the dialog is ended only after
        // WaitForChooserPath has seen it. Ending it at once could return without the file.
        files->SetPath(wxString::FromUTF8(file.string()));
        ASSERT_TRUE(WaitForChooserPath(dlg, file.string()));
        files->EndModal(wxID_OK);
    }
    // Imports the file as a height-field layer of that name through the
    // import dialogs, as a person does.
    ::testing::AssertionResult ImportAsHeightfieldLayer(const fs::path& file, const char* layer)
    {
        // The steps are queued before the command is called because the call blocks in the modal
        // dialogs. The first step serves the file dialog, the second the import dialog behind it.
        ModalDriver driver;
        driver.Then([&](wxDialog& dlg) { ChooseFile(dlg, file); })
            .Then(
                [&](wxDialog& dlg)
                {
                    TypeText(&dlg, NAME_EDIT, layer);
                    // Entry 6 of the type list is the height field.
                    SelectChoice(&dlg, TYPE_LIST, 6);
                    Click(&dlg, platform::IDOK);
                });
        // The answer variable must exist as a bool before the call. Its value is not examined
        // here, so success means that the command ran and both dialogs came up; callers check the
        // layer itself.
        CVar rval;
        if (!rval.Create(VarID_bool, "rval") || !CallByName("UI.ImportMap.ImportCustomMapUI", &rval))
            return ::testing::AssertionFailure() << "the import command did not run";
        if (!driver.Done())
            return ::testing::AssertionFailure() << "the import dialogs did not all come up";
        return ::testing::AssertionSuccess();
    }
    // Gives the text of the selected entry, or an empty string when the control is missing, is not
    // a choice or has nothing selected.
    static std::string Choice(const wxWindow* dlg, int id)
    {
        auto* choice = dynamic_cast<wxChoice*>(platform::gui::GetDlgItem(dlg, id));
        return choice && choice->GetSelection() >= 0 ? choice->GetStringSelection().utf8_string() : "";
    }
    // wxChoice::SetSelection sends no event, so a selection made here counts only where the dialog
    // reads the control itself, as it does on OK.
    static void SelectChoice(wxWindow* dlg, int id, int index)
    {
        auto* choice = dynamic_cast<wxChoice*>(platform::gui::GetDlgItem(dlg, id));
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(index);
    }

    // Unloaded explicitly in TearDown, while the project and the shells are still alive.
    LoadedPlugins Plugins;

  private:
    // Stays null until SetUp has got as far as swapping the registry.
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    // Held by pointer because the project may be built only after SetUp has registered the types,
    // and must go before the base class tears down its environment.
    std::unique_ptr<ScopedProject> m_Project;
    TestMapsShell<CHostMapsShell> m_Maps;
    // The project as the plug-in host sees it, scripts included.
    CProjectHostShell m_HostShell;
};

// Ids of the georeferencing dialog's controls. Those ending in _SET are the check boxes that
// decide whether the code in the matching edit is stored.
enum GeoRefIds
{
    WEST = 1000,
    EAST = 1001,
    SOUTH = 1002,
    NORTH = 1003,
    UNITS = 1004,
    ZONE_SET = 1005,
    ZONE = 1006,
    DATUM_SET = 1009,
    DATUM = 1010,
    PROJ_SET = 1011,
    PROJ = 1012,
};

} // namespace

// Opens the dialog three times: with nothing stored, with only a projected system stored, and
// after an accepted edit. Between them they show the defaults, the range check and which entries
// an OK writes.
TEST_F(PluginDialogs, GeoreferencingStartsFromTheHeightFieldAndKeepsWhatItDoesNotShow)
{
    // The extents run from the first to the last pixel: (1025 - 1) * 10 = 10240 m to the east and
    // (513 - 1) * 10 = 5120 m to the north.
    Map("HF", 1025, 513, MAPTYPE_HF, 10.0f);
    ModalDriver first;
    first.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(dlg.GetTitle(), "Georeferencing");
            EXPECT_EQ(TextOf(&dlg, WEST), "0");
            EXPECT_EQ(TextOf(&dlg, EAST), "10240");
            EXPECT_EQ(TextOf(&dlg, SOUTH), "0");
            EXPECT_EQ(TextOf(&dlg, NORTH), "5120");
            EXPECT_EQ(Choice(&dlg, UNITS), "Metres");
            // With no georeferencing stored at all, the three codes come up ticked with their
            // defaults. Once the Georeferencing entry exists, a box is ticked only if its own code
            // is stored, as the second opening shows.
            for (int box : {ZONE_SET, DATUM_SET, PROJ_SET})
                EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, box)) << box;
            EXPECT_EQ(TextOf(&dlg, ZONE), "1");
            EXPECT_EQ(TextOf(&dlg, DATUM), "6326");
            EXPECT_EQ(TextOf(&dlg, PROJ), "4326");
            EXPECT_FALSE(SaveSnapshot(&dlg, "kvGeoRef2").empty());
            Click(&dlg, platform::IDCANCEL);
        });
    ASSERT_TRUE(CallByName("UI.GeoRef.EditProjGeoRefUI"));
    EXPECT_TRUE(first.Done());
    // Opening and cancelling must not create the entry, or the next opening would take the
    // defaults for stored values.
    EXPECT_FALSE(Group().Settings().Exists("Georeferencing"));

    // A projected system a GeoTIFF import stored: the dialog does not show it.
    const uint16_t projected = 32633;
    // This also creates the Georeferencing entry itself, so the second opening no longer counts as
    // a project without a reference.
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.ProjectedCS", VarID_ushort, &projected));
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            // No code is stored: every box is clear.
            for (int box : {ZONE_SET, DATUM_SET, PROJ_SET})
                EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, box)) << box;
            // Codes are stored in 16 bits: a bigger one is refused and the
            // dialog stays.
            SetCheck(&dlg, PROJ_SET, true);
            // The zone is ticked but its edit is left alone, so OK stores the default shown there.
            // The datum box stays clear, so no datum code may appear.
            SetCheck(&dlg, ZONE_SET, true);
            // 40000 is above 32767, the largest signed 16-bit value. The refusal must leave the
            // dialog open with its other inputs intact, since the next lines correct only this
            // edit and go on.
            TypeText(&dlg, PROJ, "40000");
            Click(&dlg, platform::IDOK);
            EXPECT_TRUE(dlg.IsShown());
            TypeText(&dlg, PROJ, "4326");
            // 10000.5 has an exact binary form, so the stored double can be compared with
            // EXPECT_EQ further down. It also shows that the fraction is kept.
            TypeText(&dlg, EAST, "10000.5");
            Click(&dlg, platform::IDOK);
        });
    ASSERT_TRUE(CallByName("UI.GeoRef.EditProjGeoRefUI"));
    EXPECT_TRUE(driver.Done()) << Env->ReadEntries();
    // One box for two presses of OK: the first was refused, the second went through silently.
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The EPSG proj. code must lie between -32768 and 32767.");
    double east = 0;
    // The starting values differ from the expected ones, so a read that wrote nothing would show
    // up in the comparisons.
    int16_t unit = -1, proj = 0;
    uint16_t keptProjected = 0;
    EXPECT_TRUE(Georef("Extents.right", VarID_double, east));
    EXPECT_TRUE(Georef("Extents.UnitCode", VarID_short, unit));
    EXPECT_TRUE(Georef("EPSG_proj_code", VarID_short, proj));
    EXPECT_TRUE(Georef("ProjectedCS", VarID_ushort, keptProjected));
    EXPECT_EQ(east, 10000.5);
    // Unit code 1 goes with "Metres"; code 0 is shown as "Degrees" in the next test.
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(proj, 4326);
    // The dialog has no control for this entry, so OK must write its own entries one by one and
    // not replace the whole Georeferencing branch.
    EXPECT_EQ(keptProjected, 32633);
    EXPECT_FALSE(Group().Settings().Exists("Georeferencing.EPSG_datum_code"));
    EXPECT_TRUE(Group().Settings().Exists("Georeferencing.UTM_zone_code"));

    // Reopened: the datum box is clear and shows the default.
    ModalDriver again;
    again.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, DATUM_SET));
            EXPECT_EQ(TextOf(&dlg, DATUM), "6326");
            EXPECT_EQ(TextOf(&dlg, EAST), "10000.5");
            Click(&dlg, platform::IDCANCEL);
        });
    ASSERT_TRUE(CallByName("UI.GeoRef.EditProjGeoRefUI"));
    EXPECT_TRUE(again.Done());
}

// Covers the two other sources of the extents: a stored geographic reference, and the design map
// when there is neither a reference nor a height field.
TEST_F(PluginDialogs, GeoreferencingShowsAnImportedGeographicReferenceAndTheDesignMapsSize)
{
    // As a geographic GeoTIFF import leaves it.
    const double left = 10.5, right = 11.5, top = 50.0, bottom = 49.999;
    // Unit code 0 stands for degrees. The codes are signed 16-bit values, matching the VarID_short
    // they are stored with below.
    const int16_t degrees = 0, gcs = 4326, datum = 6326;
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.Extents.left", VarID_double, &left));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.Extents.right", VarID_double, &right));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.Extents.top", VarID_double, &top));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.Extents.bottom", VarID_double, &bottom));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.Extents.UnitCode", VarID_short, &degrees));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.EPSG_proj_code", VarID_short, &gcs));
    ASSERT_TRUE(Group().Settings().Set("Georeferencing.EPSG_datum_code", VarID_short, &datum));
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(TextOf(&dlg, WEST), "10.5");
            EXPECT_EQ(TextOf(&dlg, SOUTH), "49.999");
            EXPECT_EQ(Choice(&dlg, UNITS), "Degrees");
            // No zone code was stored, so its box is clear, yet the edit still offers the default
            // 1. The two stored codes have their boxes ticked.
            EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, ZONE_SET));
            EXPECT_EQ(TextOf(&dlg, ZONE), "1");
            EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, PROJ_SET));
            EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, DATUM_SET));
            Click(&dlg, platform::IDCANCEL);
        });
    ASSERT_TRUE(CallByName("UI.GeoRef.EditProjGeoRefUI"));
    EXPECT_TRUE(driver.Done());

    // Without a stored reference a project with only a design map takes its
    // size and scale.
    ASSERT_TRUE(Group().Settings().Delete("Georeferencing"));
    // This test has made no height field, so the design map is used. The sum is the same as for a
    // height field: (65 - 1) * 20 = 1280 and (33 - 1) * 20 = 640.
    Map("DM", 65, 33, MAPTYPE_DM, 20.0f);
    ModalDriver dm;
    dm.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(TextOf(&dlg, EAST), "1280");
            EXPECT_EQ(TextOf(&dlg, NORTH), "640");
            Click(&dlg, platform::IDCANCEL);
        });
    ASSERT_TRUE(CallByName("UI.GeoRef.EditProjGeoRefUI"));
    EXPECT_TRUE(dm.Done());
    EXPECT_FALSE(Group().Settings().Exists("Georeferencing"));
}

// Presses OK five times with input that must not lead to an import, then cancels. The order of the
// message boxes and the untouched layer are checked at the end.
TEST_F(PluginDialogs, CustomImportRefusesBadNamesAndFormatsAndAsksBeforeOverwriting)
{
    // A height field in an HFF file, as the HFF plug-in writes it.
    CMapWrap* pSource = Map("Source", 4, 3, MAPTYPE_HF, 2.0f);
    // Fills the 4 x 3 map row by row: i = 7 gives column 3, row 1 and the value 70.
    for (int i = 0; i < 12; ++i)
    {
        const float v = static_cast<float>(i * 10);
        ASSERT_TRUE(pSource->SetPixel(i % 4, i / 4, &v));
    }
    const fs::path file = Env->Env.Root() / "in" / "hills.hff";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Group().SaveMapFile2(pSource, file.string().c_str()));
    // The existing layer has another size than the file and a marker pixel, so an import that went
    // ahead by mistake would change its width from 2 to 4 or lose the 77.
    CMapWrap* pLayer = Map("Layer", 2, 2, MAPTYPE_HF, 1.0f);
    const float marker = 77.0f;
    ASSERT_TRUE(pLayer->SetPixel(0, 0, &marker));
    // Counts the maps before the import, so that an added one is noticed. If the list cannot be
    // had the count is -1, which the later comparison cannot match.
    const int maps = [] {
        CVarList* pList = nullptr;
        return GetMapList(&pList) ? pList->nItems() : -1;
    }();

    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& dlg)
            {
                // The dialog opens with the file selection.
                ChooseFile(dlg, file);
            })
        .Then(
            [&](wxDialog& dlg)
            {
                EXPECT_EQ(dlg.GetTitle(), "Import custom map layer");
                EXPECT_EQ(TextOf(&dlg, FILE_EDIT), file.string());
                // The name offered is the file name without its folder and extension. No type is
                // preselected for a plain HFF file, unlike for a mosaic.
                EXPECT_EQ(TextOf(&dlg, NAME_EDIT), "hills");
                EXPECT_EQ(Choice(&dlg, TYPE_LIST), "[ select type ]");
                EXPECT_FALSE(SaveSnapshot(&dlg, "kvImportMap").empty());
                // Refused before anything changes.
                for (const char* bad : {"a.b", "a/b", "tab\there"})
                {
                    TypeText(&dlg, NAME_EDIT, bad);
                    // A valid type is selected each time, so that the name is the one thing to
                    // refuse. The third name holds a real tab, a control character.
                    SelectChoice(&dlg, TYPE_LIST, 6);
                    Click(&dlg, platform::IDOK);
                    EXPECT_TRUE(dlg.IsShown()) << bad;
                }
                // No format of this extension for 32-bit integer maps.
                TypeText(&dlg, NAME_EDIT, "Layer");
                SelectChoice(&dlg, TYPE_LIST, 3);
                // No answer is queued for this press, so the overwrite question gets OK and the
                // import goes on to the format check, which refuses.
                Click(&dlg, platform::IDOK);
                // An initialised layer: the question, answered Cancel.
                SelectChoice(&dlg, TYPE_LIST, 6);
                // The answer has to be queued before the click, because the box comes up and is
                // answered while the click is being handled.
                Boxes().QueueAnswer(platform::IDCANCEL);
                Click(&dlg, platform::IDOK);
                EXPECT_TRUE(dlg.IsShown());
                Click(&dlg, platform::IDCANCEL);
            });
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(CallByName("UI.ImportMap.ImportCustomMapUI", &rval));
    EXPECT_TRUE(driver.Done());
    // Starts as true so that a false can come only from the command's answer.
    bool imported = true;
    ASSERT_TRUE(rval.GetValue2(VarID_bool, &imported));
    EXPECT_FALSE(imported);

    const std::vector<std::string> texts = Boxes().Texts();
    // After the C++ escapes the text holds one backslash followed by one double quote.
    const std::string badName = "Map names must not contain the following characters .<>\\\"'/ or control characters";
    // The layer exists, so each attempt asks first (OK, then Cancel).
    EXPECT_EQ(texts, (std::vector<std::string>{badName, badName, badName, "Overwrite existing map 'Layer'?",
                                               "File format 'hff' is not supported for selected map type (code = 41).",
                                               "Overwrite existing map 'Layer'?"}));
    // Nothing changed: no map was added and the layer kept its pixels.
    CVarList* pList = nullptr;
    ASSERT_TRUE(GetMapList(&pList));
    EXPECT_EQ(pList->nItems(), maps);
    float v = 0;
    ASSERT_TRUE(pLayer->GetPixel(0, 0, &v));
    EXPECT_EQ(v, marker);
    EXPECT_EQ(pLayer->GetWidth(), 2);
}

// The project path names a file that is not created; its parent folder is what the file dialog
// must open in.
TEST_F(PluginDialogs, CustomImportChoosesItsFileFromTheProjectsFolder)
{
    const fs::path folder = Env->Env.Root() / "projects" / "alps";
    fs::create_directories(folder);
    ASSERT_TRUE(Group().SetProjectPath((folder / "alps.proj").string().c_str()));
    std::string shownFolder;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&dlg);
            ASSERT_NE(files, nullptr);
            shownFolder = files->GetDirectory().utf8_string();
            // Cancelling the file selection does not end the import: its own dialog stays up and
            // needs the second step to close it.
            files->EndModal(wxID_CANCEL);
        })
        .Then([](wxDialog& dlg) { Click(&dlg, platform::IDCANCEL); });
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(CallByName("UI.ImportMap.ImportCustomMapUI", &rval));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(fs::path(shownFolder), folder);
}

// Writes a mosaic, imports it as a new layer, and checks the type, the pixels and where the
// layer's own master file went.
TEST_F(PluginDialogs, CustomImportOfAMosaicKeepsItsTypeAndGoesToTheTemporaryFolderOfANewProject)
{
    // A height-field mosaic with HFF tiles.
    CMapWrap* pSource = Map("Source", 64, 64, MAPTYPE_HF, 2.0f);
    // The value x + 100 * y differs for each pixel, as x stays below 100. A swapped axis or a
    // misplaced tile would therefore change what is read back.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float v = static_cast<float>(x + 100 * y);
            ASSERT_TRUE(pSource->SetPixel(x, y, &v));
        }
    const fs::path master = Env->Env.Root() / "src" / "Peaks.mmf";
    fs::create_directories(master.parent_path());
    CVar* pRecord = nullptr;
    // Looks up the HFF format record for height fields in the settings tree. The export needs it
    // as a format object, which FromVar builds from the record.
    ASSERT_TRUE(SettingsTree().GetItemA("Formats.Project maps.Heightfield.HFF (M4TR)", &pRecord));
    const auto format = CFileConfigTileFormat::FromVar(pRecord);
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(pSource->ExportMosaic(master.string(), format.get(), "Peaks", 32)) << master;

    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& dlg)
            {
                ChooseFile(dlg, master);
            })
        .Then(
            [&](wxDialog& dlg)
            {
                // The mosaic's name and type are preselected; RGB chosen
                // instead still gives a height field.
                EXPECT_EQ(Choice(&dlg, TYPE_LIST), "Heightfield");
                TypeText(&dlg, NAME_EDIT, "Imported");
                // Entry 4 is RGB. The type of the mosaic has to win over this choice, which the
                // check for MAPTYPE_HF confirms.
                SelectChoice(&dlg, TYPE_LIST, 4);
                Click(&dlg, platform::IDOK);
            });
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(CallByName("UI.ImportMap.ImportCustomMapUI", &rval));
    EXPECT_TRUE(driver.Done());
    bool imported = false;
    ASSERT_TRUE(rval.GetValue2(VarID_bool, &imported));
    EXPECT_TRUE(imported) << ::testing::PrintToString(Env->LogView.Texts());
    CMapWrap* pLayer = nullptr;
    ASSERT_TRUE(GetMap("Imported", &pLayer));
    EXPECT_EQ(pLayer->GetMapType(), MAPTYPE_HF);
    EXPECT_TRUE(pLayer->IsMosaic());
    float v = 0;
    // Pixel (63, 63) is the far corner, so reading it shows that the last tile came across: 63 +
    // 100 * 63 = 6363.
    ASSERT_TRUE(pLayer->GetPixel(63, 63, &v));
    EXPECT_EQ(v, 63.0f + 6300.0f);
    // A project without a file: CustomImport/<number>/Imported.mmf in the
    // temporary folder.
    bool found = false;
    // The folder between CustomImport and the file is a number that may vary, so the search skips
    // it by going up two parents from the file.
    for (const auto& entry : fs::recursive_directory_iterator(ProgramState().TempDir))
        found = found || (entry.path().filename() == "Imported.mmf" &&
                          entry.path().parent_path().parent_path().filename() == "CustomImport");
    EXPECT_TRUE(found) << ProgramState().TempDir;
}

// Imports one file twice under different names, answering the question about the scale once with
// No and once with Yes.
TEST_F(PluginDialogs, CustomImportOfAnotherExtentAsksBeforeItsScaleChanges)
{
    // A 6 x 6 height field at 30 m per pixel; the project's is 8 x 8 at 30 m,
    // so stretched over it the layer would have 40 m per pixel.
    Map("HF", 8, 8, MAPTYPE_HF, 30.0f);
    // The stretched scale comes from width times scale: 8 * 30 = 240 m spread over 6 pixels is 40
    // m. Pixel counts are used here, not the intervals between pixels as in the georeferencing
    // dialog.
    CMapWrap* pSource = Map("Source", 6, 6, MAPTYPE_HF, 30.0f);
    const fs::path file = Env->Env.Root() / "in" / "valley.hff";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Group().SaveMapFile2(pSource, file.string().c_str()));

    const struct
    {
        const char* Layer;
        int Answer;
        float Scale;
    } cases[] = {{"KeepOwn", platform::IDNO, 30.0f}, {"Fitted", platform::IDYES, 40.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Layer);
        // Clearing first makes the count below cover this case alone.
        Boxes().Clear();
        Boxes().QueueAnswer(c.Answer);
        ASSERT_TRUE(ImportAsHeightfieldLayer(file, c.Layer));
        ASSERT_EQ(Boxes().Count(), 1u);
        EXPECT_EQ(Boxes().Boxes()[0].Text,
                  std::string("The map '") + c.Layer +
                      "' has a horizontal scale of 30.00 m per pixel. Stretched over the heightfield it would have "
                      "40.00 m per pixel.\r\n\r\nStretch it over the heightfield? (No keeps its own scale.)");
        CMapWrap* pLayer = nullptr;
        ASSERT_TRUE(GetMap(c.Layer, &pLayer));
        // Both answers keep the 6 pixels: stretching changes the scale and does not resample the
        // map.
        EXPECT_EQ(pLayer->GetWidth(), 6);
        EXPECT_FLOAT_EQ(pLayer->GetHorizScale(), c.Scale);
    }
}

// A GeoTIFF that loads with notes (projected, without a linear-units key or
// a model scale, so its scale stays 1 m) writes them to the log: the file
// held no scale to miss, so the first box is the import's question about the
// layer's scale, and the command has no failure to show.
TEST_F(PluginDialogs, CustomImportOfAGeoTiffWithoutAScaleLogsItsNotesAndAsksAboutTheScale)
{
    // A height field of another extent is needed for the question to come up: it spans 240 m, the
    // imported layer 6 m.
    Map("HF", 8, 8, MAPTYPE_HF, 30.0f);
    TiffWriter tiff;
    // One strip holds the whole image: 6 x 6 pixels of one byte each make 36 bytes, the count that
    // tag 279 repeats.
    const uint32_t strip = tiff.Block(TiffWriter::Bytes(36, 50));
    tiff.Long(256, {6}).Long(257, {6}).Short(259, {1}).Short(262, {1}).Short(277, {1}).Short(284, {1});
    tiff.Short(258, {8}).Long(273, {strip}).Long(278, {6}).Long(279, {36});
    // The GeoTIFF key directory: a header announcing two keys, then model type 1 (projected) and
    // projected system 32633. A key for linear units and a pixel-scale tag are left out on
    // purpose, which is what the notes in the log are about.
    tiff.Short(34735, {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32633});
    const fs::path file = Env->Env.Root() / "in" / "utm.tif";
    fs::create_directories(file.parent_path());
    tiff.Save(file);

    Boxes().Clear();
    {
        // (This fixture has no backup plug-in, whose absence is reported.)
        CReportCollector reports;
        ASSERT_TRUE(ImportAsHeightfieldLayer(file, "Utm"));
        // Other reports may turn up, so the check is limited to those that name the TIFF loader.
        for (const std::string& report : reports.Texts())
            EXPECT_EQ(report.find("CM4TRio_TIFF"), std::string::npos) << report;
    }

    const auto boxes = Boxes().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // the sentence.
    EXPECT_EQ(boxes[0].Text.rfind("The map 'Utm' has a horizontal scale of 1.00 m per pixel.", 0), 0u)
        << boxes[0].Text;
    const std::string log = Env->ReadEntries();
    // Both notes are searched for as one string, so they must stand next to each other and in this
    // order.
    EXPECT_NE(log.find("CM4TRio_TIFF::LoadMapFile note:\r\n - horizontal scale not handled in projected model "
                       "type\r\nCM4TRio_TIFF::LoadMapFile note:\r\n - georeferencing extents not handled in "
                       "projected model type"),
              std::string::npos)
        << log;
    CMapWrap* pLayer = nullptr;
    ASSERT_TRUE(GetMap("Utm", &pLayer));
    EXPECT_EQ(pLayer->GetWidth(), 6);
}
