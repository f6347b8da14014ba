// The material manager and its editors driven through their real controls
// against a temporary resources folder: names of new and copied materials,
// the name-clash loop, loading and folder scans, the layer list, the OK
// checks, the splat settings, the preview picture through the PNG format
// plug-in, and the refusals while a calculation runs. Each dialog is
// rendered to a PNG under the build folder.
#include <filesystem>
#include <fstream>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "../project/PluginTestEnv.h"
#include "app/AppShell.h"
#include "app/CM4TRApp.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/HostMapsShell.h"
#include "host/HostFunctionTable.h"
#include "host/HostShell.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "support/TestMapsShell.h"
#include "support/gui/RecordingWindows.h"
#include "ui/frame/FrameCommands.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/materials/CMaterialEditor_dlg.h"
#include "ui/resources/materials/CMaterialManager_dlg.h"
#include "ui/resources/materials/CMaterialSplatEdit_dlg.h"
#include "ui/resources/materials/CTexLayerEdit_dlg.h"
#include "ui/resources/materials/MaterialRules.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;
using MatMgr = CMaterialManager_dlg;
using MatEd = CMaterialEditor_dlg;
using Lay = CTexLayerEdit_dlg;
using Spl = CMaterialSplatEdit_dlg;

namespace
{
// The application's shell as these tests need it: the real editor behind
// CMaterial::EditUI and a calculation that runs when a test says so.
class MaterialTestShell final : public CAppShellDefaults
{
  public:
    // Tests flip this to fake a running calculation, even from inside a dialog step, because
    // IsProjectBusy reads it afresh on each call.
    bool Busy = false;
    bool IsProjectBusy() override { return Busy; }
    // Opens the editor without a parent window and hands its result straight back, so a cancelled
    // editor reaches the caller as false.
    bool EditMaterial(CMaterial& material) override { return RunMaterialEditor(material, nullptr); }
};

// Stands in for the desktop's opener: it records what would have been opened and reports success,
// so no viewer starts during a test run. URLs and file paths go into the same list, in the order
// they arrive.
class MaterialPreviewLauncher final : public IHelpLauncher
{
  public:
    bool OpenUrl(const std::string& url) override
    {
        Opened.push_back(url);
        return true;
    }
    bool OpenFile(const std::string& path) override
    {
        Opened.push_back(path);
        return true;
    }
    std::vector<std::string> Opened;
};

// googletest builds a new fixture object for each test, so the members start clean. The
// application's lists, the installed shell and the launcher live outside the fixture and have to
// be put back by TearDown.
class MaterialDialogs : public DialogTest
{
  protected:
    // The base SetUp has to come first, since everything after it builds on Env and on the
    // settings.
    void SetUp() override
    {
        DialogTest::SetUp();
        // Nothing here unregisters the types again, so a later test in the same process finds them
        // present and must not register them twice.
        if (!VARFAC_IsTypeRegistered(VarID_material))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
        Resources = Env->Env.Root() / "res";
        Climates = Resources / "Climates";
        // Creates the whole chain res/Climates/Tex in one call, so the files below can be written
        // at either level.
        fs::create_directories(Climates / "Tex");
        // SetAppValue takes the address of a std::string, hence the named variable instead of a
        // temporary path string.
        const std::string res = Resources.string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        // One letter of content is enough where a dialog only looks for the file. None of these
        // can be decoded as a picture, so the preview tests write their own.
        for (const char* file : {"grass.jpg", "Tex/rock.png", "strata.png"})
            std::ofstream(Climates / file) << "x";
        // The list belongs to the settings tree, which creates it when it is absent. MaterialList
        // only borrows the pointer, which is why TearDown clears it and deletes nothing.
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData));
        theApp().MaterialList = static_cast<CVarList*>(pData);
        // The shell and the launcher are members of this fixture, so the pointers installed here
        // must be withdrawn before the object is destroyed.
        InstallAppShell(&Shell);
        TestWindows().Launcher = &Launcher;
    }
    // Withdraws the borrowed pointers first and lets the base tear down its environment last.
    // ClimateList is cleared as well, although SetUp leaves it alone, because the land type test
    // sets it.
    void TearDown() override
    {
        TestWindows().Launcher = nullptr;
        InstallAppShell(nullptr);
        theApp().MaterialList = nullptr;
        theApp().ClimateList = nullptr;
        DialogTest::TearDown();
    }
    // A material of the application's list.
    CMaterial* AddAppMaterial(const std::string& name, int layers = 0, const std::string& file = "")
    {
        CMaterial* pMaterial = nullptr;
        // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value
        // and cannot be used in a function that returns one.
        EXPECT_TRUE(AddMaterial(&pMaterial));
        pMaterial->Name = name;
        pMaterial->FileName = file;
        for (int i = 0; i < layers; ++i)
        {
            CTexLayer* pLayer = nullptr;
            EXPECT_TRUE(pMaterial->AddLayer(&pLayer));
            // Layer names count from 0 while the editor's rows count from 1, so "layer0.jpg" shows
            // up in row "1:". No such files are written to disk.
            pLayer->TexFileName = "layer" + std::to_string(i) + ".jpg";
        }
        return pMaterial;
    }
    // Reads the application's list and not the rows of an open manager. Comparing the two shows
    // whether a change was taken over by OK or stayed in the dialog.
    static std::vector<std::string> AppNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetMaterialCount(); ++i)
        {
            CMaterial* pMaterial = nullptr;
            if (GetMaterial(i, &pMaterial))
                names.push_back(pMaterial->Name);
        }
        return names;
    }
    // Row 0 is the "<< new ... >>" entry in both the material and the layer list, so item n of the
    // data stands in row n + 1. A control that is missing or is no list box gives an empty vector.
    static std::vector<std::string> Rows(const wxWindow* dlg, int id)
    {
        std::vector<std::string> rows;
        auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, id));
        for (unsigned i = 0; list && i < list->GetCount(); ++i)
            rows.push_back(list->GetString(i).utf8_string());
        return rows;
    }
    // Returns -2 when there is no such list box, which keeps that case apart from wxNOT_FOUND
    // (-1), the answer of a list without a selection.
    static int Selection(const wxWindow* dlg, int id)
    {
        auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, id));
        return list ? list->GetSelection() : -2;
    }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }
    // Looks through every message box recorded so far for the exact text, so it does not prove
    // that the box was the latest one. Tests that care about order or number compare BoxTexts as a
    // whole.
    bool SawBox(const std::string& text)
    {
        const auto texts = BoxTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Saves through the material's own writer to the full path given. The material is a local
    // object, so the application's list stays unchanged, and the parent folder has to exist before
    // the save.
    void WriteMaterialFile(const fs::path& path, const std::string& name)
    {
        CMaterial m;
        m.Name = name;
        m.FileName = path.string();
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(m.SaveMaterialFile());
    }

    MaterialTestShell Shell;
    MaterialPreviewLauncher Launcher;
    // Filled in SetUp, because they hang below the environment's root, which is not known when the
    // fixture is constructed.
    fs::path Resources, Climates;
};

// Chooses the file in the toolkit's file dialog and presses OK.
ModalDriver::Step ChooseMaterialFile(const fs::path& path)
{
    // The path is captured by value: the step runs later, when the driver reaches the dialog, and
    // by then this function has returned.
    return [path](wxDialog& dlg)
    {
        // A failed ASSERT in here leaves only this step, not the test, so the failure is recorded
        // while the test itself goes on.
        auto* files = dynamic_cast<wxFileDialog*>(&dlg);
        ASSERT_NE(files, nullptr);
        files->SetPath(wxString::FromUTF8(path.string()));
        // The chooser may take up the path only after some events have run. Ending the dialog
        // before that could hand back the old path.
        ASSERT_TRUE(WaitForChooserPath(dlg, path.string()));
        files->EndModal(wxID_OK);
    };
}

ModalDriver::Step PressMaterialButton(int id)
{
    return [id](wxDialog& d) { Click(&d, id); };
}
} // namespace

// --- Manager ------------------------------------------------------------------------------

TEST_F(MaterialDialogs, CreateNamesTheNextMaterialAndAClashReopensTheEditor)
{
    // With three materials listed, the next one is proposed as "Material 4". The existing
    // "material 4" differs only in case, so this also shows that the clash check ignores case.
    AddAppMaterial("Grass");
    AddAppMaterial("material 4");
    AddAppMaterial("Rock");
    MatMgr dlg;
    ModalDriver driver;
    // Each step serves the next dialog to appear: manager, editor, the editor again after the
    // clash, manager, cancelled editor, manager. An added or dropped dialog shifts all later
    // steps.
    driver
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(TextOf(&d, MatMgr::IDC_CREATE), "Create");
                SelectListLines(&d, MatMgr::IDC_LIST, {0});
                Click(&d, MatMgr::IDC_CREATE);
            })
        .Then(
            [](wxDialog& d)
            {
                // The editor on the new material, named by the new count.
                EXPECT_EQ(TextOf(&d, MatEd::IDC_NAME), "Material 4");
                // The file name is needed for OK to get as far as the name check. It is not typed
                // again in the next step, so the reopened editor must still hold it.
                TypeText(&d, MatEd::IDC_FILE, "m4.mat.xml");
                Click(&d, platform::IDOK);
            })
        .Then(
            [](wxDialog& d)
            {
                // Again, after the clash message.
                EXPECT_EQ(TextOf(&d, MatEd::IDC_NAME), "Material 4");
                // Any name not yet listed ends the loop. The manager then shows the new material
                // under this name instead of the proposed one.
                TypeText(&d, MatEd::IDC_NAME, "Sand");
                Click(&d, platform::IDOK);
            })
        .Then(
            [this](wxDialog& d)
            {
                EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST),
                          (std::vector<std::string>{"<< new material >>", "Grass", "material 4", "Rock", "Sand"}));
                // The new material has index 3 in the list and therefore row 4. Having a real
                // material selected is also what turns the button from "Create" into "Copy".
                EXPECT_EQ(Selection(&d, MatMgr::IDC_LIST), 4);
                EXPECT_EQ(TextOf(&d, MatMgr::IDC_CREATE), "Copy");
                SaveSnapshot(&d, "MaterialManager");
                // Cancelling the editor during a create leaves the list.
                SelectListLines(&d, MatMgr::IDC_LIST, {0});
                Click(&d, MatMgr::IDC_CREATE);
            })
        .Then(PressMaterialButton(platform::IDCANCEL))
        .Then(
            [](wxDialog& d)
            {
                // Five rows are the "new" entry and four materials, so the cancelled one left no
                // trace.
                EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST).size(), 5u);
                Click(&d, platform::IDOK);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    // Exactly one box: the cancelled create must end without a message of its own.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{materials::ClashMessage("Material 4")}));
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Grass", "material 4", "Rock", "Sand"}));
}

TEST_F(MaterialDialogs, CopyKeepsTheLayersAndAsksForAFileName)
{
    AddAppMaterial("Grass", 2, "Grass.mat.xml");
    MatMgr dlg;
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                // Row 1 is the first material, Grass, and not the "new" entry.
                SelectListLines(&d, MatMgr::IDC_LIST, {1});
                EXPECT_EQ(TextOf(&d, MatMgr::IDC_CREATE), "Copy");
                Click(&d, MatMgr::IDC_CREATE);
            })
        .Then(
            [this](wxDialog& d)
            {
                // The copy is named by the new count, 1 + 1 = 2, and not after its source.
                EXPECT_EQ(TextOf(&d, MatEd::IDC_NAME), "Material 2");
                // The file name is the one thing not carried over. A copy that kept
                // "Grass.mat.xml" would point at the same file as its source.
                EXPECT_EQ(TextOf(&d, MatEd::IDC_FILE), "");
                EXPECT_EQ(Rows(&d, MatEd::IDC_LAYERS),
                          (std::vector<std::string>{"<< new texture layer >>", "1: TX=\"layer0.jpg\"",
                                                    "2: TX=\"layer1.jpg\""}));
                // The refused OK leaves the editor open, so the same step can go on, type the name
                // and press OK again.
                Click(&d, platform::IDOK);
                EXPECT_TRUE(SawBox("Please enter a filename for the material."));
                TypeText(&d, MatEd::IDC_FILE, "Copy.mat.xml");
                Click(&d, platform::IDOK);
            })
        .Then(PressMaterialButton(platform::IDOK));
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    ASSERT_EQ(GetMaterialCount(), 2);
    CMaterial* pCopy = nullptr;
    // Index 1, because the copy is appended behind its source.
    ASSERT_TRUE(GetMaterial(1, &pCopy));
    EXPECT_EQ(pCopy->Name, "Material 2");
    EXPECT_EQ(pCopy->FileName, "Copy.mat.xml");
    EXPECT_EQ(pCopy->nLayers(), 2);
}

TEST_F(MaterialDialogs, RowButtonsAndRemovingTheLastMaterial)
{
    for (const char* name : {"A", "B", "C"})
        AddAppMaterial(name);
    MatMgr dlg;
    // The answer has to be queued before the dialog runs, as the delete question comes up in the
    // middle of the step.
    Boxes().QueueAnswer(platform::IDYES);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            SelectListLines(&d, MatMgr::IDC_LIST, {1});
            // Row 1 holds the first material. It cannot go up, since row 0 is reserved for the
            // "new" entry.
            EXPECT_FALSE(IsEnabled(&d, MatMgr::IDC_UP));
            EXPECT_TRUE(IsEnabled(&d, MatMgr::IDC_DOWN));
            // The rows change from new, A, B, C to new, B, A, C, and the selection follows A from
            // row 1 to row 2.
            Click(&d, MatMgr::IDC_DOWN); // A moves down and stays selected
            EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST)[2], "A");
            EXPECT_EQ(Selection(&d, MatMgr::IDC_LIST), 2);
            SelectListLines(&d, MatMgr::IDC_LIST, {3});
            EXPECT_FALSE(IsEnabled(&d, MatMgr::IDC_DOWN));
            EXPECT_TRUE(IsEnabled(&d, MatMgr::IDC_UP));
            // Removing C leaves new, B, A. No row is selected afterwards, so the buttons that act
            // on a row go off and the first button falls back to "Create".
            Click(&d, MatMgr::IDC_REMOVE);
            EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST).size(), 3u);
            EXPECT_EQ(Selection(&d, MatMgr::IDC_LIST), wxNOT_FOUND);
            EXPECT_EQ(TextOf(&d, MatMgr::IDC_CREATE), "Create");
            for (int id : {MatMgr::IDC_EDIT, MatMgr::IDC_REMOVE, MatMgr::IDC_UP, MatMgr::IDC_DOWN})
                EXPECT_FALSE(IsEnabled(&d, id)) << id;
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Are you sure you want to delete material 'C'?"}));
    // The move and the removal both arrive in the application's list once OK was pressed.
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(MaterialDialogs, LoadingAListedNameShowsTheClashAndCancelDropsIt)
{
    AddAppMaterial("Grass");
    // The file lies in its own subfolder and its material is called "GRASS", so the clash with
    // "Grass" can come only from the name compared without regard to case.
    const fs::path file = Climates / "other" / "dup.mat.xml";
    WriteMaterialFile(file, "GRASS");
    MatMgr dlg;
    ModalDriver driver;
    // The order of dialogs is manager, file chooser, editor, manager. The clash message comes
    // before the editor but is a recorded box, so it takes no step.
    driver.Then(PressMaterialButton(MatMgr::IDC_LOAD))
        .Then(ChooseMaterialFile(file))
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(TextOf(&d, MatEd::IDC_NAME), "GRASS");
                Click(&d, platform::IDCANCEL);
            })
        .Then(
            [](wxDialog& d)
            {
                // The "new" entry and Grass: the loaded material was dropped together with its
                // editor.
                EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST).size(), 2u);
                Click(&d, platform::IDCANCEL);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{materials::ClashMessage("GRASS")}));
}

TEST_F(MaterialDialogs, ScanOffersOnlyNewMaterials)
{
    // Listed under a relative name that does not match the found path.
    AddAppMaterial("Grass", 0, "Grass.mat.xml");
    // Same name as the listed material, so the scan has to leave it out by name although the paths
    // differ.
    WriteMaterialFile(Climates / "Grass.mat.xml", "Grass");
    // Lies one folder deeper and has its extension in capitals, so finding it needs a recursive
    // scan and a comparison that ignores case.
    WriteMaterialFile(Climates / "Sub" / "rock.MAT.XML", "Rock");
    fs::create_directories(Climates / "Empty");
    // An .xml file without the ".mat.xml" ending does not count as a material, which makes this
    // folder empty for the scan.
    std::ofstream(Climates / "Empty" / "note.xml") << "x";
    MatMgr dlg;
    // One answer is enough, as only Rock is asked about.
    Boxes().QueueAnswer(platform::IDYES);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            // Called directly, which passes over the folder chooser. The scan works on the open
            // dialog's rows, so it has to happen inside a step while the manager is running.
            dlg.ScanFolder(Climates.string());
            EXPECT_EQ(Rows(&d, MatMgr::IDC_LIST), (std::vector<std::string>{"<< new material >>", "Grass", "Rock"}));
            // Everything listed now: no question and no message.
            dlg.ScanFolder(Climates.string());
            // A folder without any material file gives the "No new materials found" message,
            // whereas the scan before it found only listed ones and stayed silent.
            dlg.ScanFolder((Climates / "Empty").string());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Found new material 'Rock'. Load?", "No new materials found"}));
    // Cancel leaves the application's list as it was.
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Grass"}));
}

TEST_F(MaterialDialogs, ManagerKeepsItsMinimumSizeAndStoresItsSize)
{
    MatMgr dlg;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            // Asks for less than the minimum in both directions. The events are pumped before
            // measuring so that the size handling has run.
            d.SetSize(120, 100);
            PumpEvents();
            EXPECT_GE(d.GetSize().x, 300);
            EXPECT_GE(d.GetSize().y, 300);
            d.SetSize(420, 360);
            PumpEvents();
            // The buttons hang on the right edge.
            const wxRect cancel = GetDlgItem(&d, platform::IDCANCEL)->GetRect();
            // wxRect::GetRight is the last column inside the rectangle, so adding 1 gives the
            // edge. In a client area 400 wide the button must end at 390, which is a margin of 10.
            EXPECT_EQ(cancel.GetRight() + 1, d.GetClientSize().x - 10);
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // Compared with the dialog's own Width and not with the 420 requested above, since the stored
    // number is the one the dialog keeps for itself.
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.MatManager.WndSize.cx"), dlg.Width);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.MatManager.WndMin.cx"), 300);
}

TEST_F(MaterialDialogs, OkIsRefusedWhileACalculationRuns)
{
    AddAppMaterial("Grass");
    CMaterial* pKept = nullptr;
    ASSERT_TRUE(GetMaterial(0, &pKept));
    // Set before the dialog opens. The manager can still be opened while a calculation runs; it is
    // OK that is refused.
    Shell.Busy = true;
    MatMgr dlg;
    ModalDriver driver;
    driver.Then(
        [this](wxDialog& d)
        {
            // The refusal keeps the dialog open, so the test can end the calculation and press the
            // same button again within one step.
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsShown());
            Shell.Busy = false;
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // Only the first OK may give the message; the second one finds the flag cleared and closes the
    // dialog.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{materials::kBusyMaterialMessage}));
}

TEST_F(MaterialDialogs, OkMakesLandTypesLookTheirMaterialsUpAgain)
{
    AddAppMaterial("Grass");
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Climates", &pData));
    // Borrowed from the settings tree like the material list, and cleared again in TearDown.
    theApp().ClimateList = static_cast<CVarList*>(pData);
    CClimate* pClimate = nullptr;
    CLandType* pType = nullptr;
    ASSERT_TRUE(AddClimate(&pClimate));
    ASSERT_TRUE(pClimate->AddLandType(&pType));
    pType->MaterialName = "Grass";
    ASSERT_TRUE(pType->LoadTextures()); // resolves the material and keeps it
    CMaterial* pResolved = nullptr;
    // Establishes the starting point: the land type holds a material now, so the failing lookup
    // after OK is known to come from the manager.
    ASSERT_TRUE(pType->GetMaterial(&pResolved));
    MatMgr dlg;
    ModalDriver driver;
    // Nothing is edited. OK alone exchanges the materials in the application's list for the
    // manager's copies, so every pointer taken before it is stale.
    driver.Then(PressMaterialButton(platform::IDOK));
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // The material it kept was replaced by a copy and freed.
    EXPECT_FALSE(pType->GetMaterial(&pResolved));
    // Looks the material up by its name again. pResolved still holds the address of the freed
    // material, so it must not be read through or compared from here on.
    ASSERT_TRUE(pType->LoadTextures());
    CMaterial* pNow = nullptr;
    ASSERT_TRUE(pType->GetMaterial(&pNow));
    CMaterial* pListed = nullptr;
    ASSERT_TRUE(GetMaterial(0, &pListed));
    // Compares addresses and not names, because an old copy would carry the name "Grass" as well.
    EXPECT_EQ(pNow, pListed);
}

// --- Material editor -------------------------------------------------------------------------

TEST_F(MaterialDialogs, EditorProposesTheNameAndStoresTheFileRelative)
{
    // A material outside the application's list. The editor writes to it only on OK, so it can be
    // checked directly after DoModal.
    CMaterial sand;
    sand.Name = "Sand";
    MatEd dlg;
    ASSERT_TRUE(dlg.SetMaterial(&sand));
    ModalDriver driver;
    driver.Then(PressMaterialButton(MatEd::IDC_BROWSE_FILE))
        .Then(
            [this](wxDialog& d)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&d);
                ASSERT_NE(files, nullptr);
                // The proposal is the material's name with ".mat.xml" added, in the climates
                // folder, because the file name is still empty.
                EXPECT_EQ(files->GetFilename().utf8_string(), "Sand.mat.xml");
                EXPECT_EQ(files->GetDirectory().utf8_string(), Climates.string());
                // Builds the step and runs it at once on the dialog that is already open, instead
                // of queuing it for the next one.
                ChooseMaterialFile(Climates / "Sand.mat.xml")(d);
            })
        .Then(
            [this](wxDialog& d)
            {
                // The chosen path lies in the climates folder, so that part is cut off and only
                // the rest is shown.
                EXPECT_EQ(TextOf(&d, MatEd::IDC_FILE), "Sand.mat.xml");
                // A full path typed inside the climates folder.
                TypeText(&d, MatEd::IDC_FILE, (Climates / "Tex" / "Sand.mat.xml").string());
                // Strata ticked with scale 0 is refused; unticked it is not checked.
                SetCheck(&d, MatEd::IDC_STRATA, true);
                // This file exists since SetUp and the strength is valid, which leaves the scale
                // as the only reason for the refusal.
                TypeText(&d, MatEd::IDC_STRATA_FILE, "strata.png");
                TypeText(&d, MatEd::IDC_STRATA_STRENGTH, "1");
                TypeText(&d, MatEd::IDC_STRATA_SCALE, "0");
                Click(&d, platform::IDOK);
                EXPECT_TRUE(SawBox("Invalid strata scaling. Must be greater than zero."));
                SetCheck(&d, MatEd::IDC_STRATA, false);
                Click(&d, platform::IDOK);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    // The typed path was shortened on OK just like the browsed one: the climates folder is gone
    // and the subfolder stays, with a forward slash.
    EXPECT_EQ(sand.FileName, "Tex/Sand.mat.xml");
    EXPECT_FALSE(sand.StrataEnabled);
    // The 0 that was refused with strata on is stored with strata off, so code reading the scale
    // cannot rely on it being above zero unless strata is enabled.
    EXPECT_EQ(sand.StrataVertScale.load(), 0.0f);
}

TEST_F(MaterialDialogs, LayerListRemovesAddsAndCancelKeepsTheMaterial)
{
    CMaterial m;
    m.Name = "Rock";
    m.FileName = "Rock.mat.xml";
    // Covers the forms of a row: texture only, bump map only and both. The second has a folder
    // with a backslash, and its row shows just "b_bm.png".
    for (auto [tex, bump] : {std::pair{"a.jpg", ""}, std::pair{"", "Tex\\b_bm.png"}, std::pair{"c.jpg", "c_bm.png"}})
    {
        CTexLayer* pLayer = nullptr;
        ASSERT_TRUE(m.AddLayer(&pLayer));
        pLayer->TexFileName = tex;
        pLayer->BumpFileName = bump;
    }
    // This question is answered with OK, unlike the manager's delete question, which expects Yes.
    Boxes().QueueAnswer(platform::IDOK);
    MatEd dlg;
    ASSERT_TRUE(dlg.SetMaterial(&m));
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(Rows(&d, MatEd::IDC_LAYERS)[2], "2: BM=\"b_bm.png\"");
                SaveSnapshot(&d, "MaterialEditor");
                SelectListLines(&d, MatEd::IDC_LAYERS, {1});
                Click(&d, MatEd::IDC_LAYER_REMOVE);
                // After a removal the selection goes back to the "new" entry, so a second click on
                // Remove cannot take the layer that moved up. The remaining rows are numbered
                // afresh from 1.
                EXPECT_EQ(Selection(&d, MatEd::IDC_LAYERS), 0);
                EXPECT_EQ(Rows(&d, MatEd::IDC_LAYERS),
                          (std::vector<std::string>{"<< new texture layer >>", "1: BM=\"b_bm.png\"",
                                                    "2: TX=\"c.jpg\", BM=\"c_bm.png\""}));
                EXPECT_EQ(TextOf(&d, MatEd::IDC_LAYER_NEW), "Create");
                EXPECT_FALSE(IsEnabled(&d, MatEd::IDC_LAYER_EDIT));
                Click(&d, MatEd::IDC_LAYER_NEW);
            })
        .Then(PressMaterialButton(platform::IDCANCEL)) // the layer editor of the new layer
        .Then(
            [](wxDialog& d)
            {
                // Cancelling the layer editor discards only its entries. The layer was added
                // before the editor opened and stays as an empty one.
                EXPECT_EQ(Rows(&d, MatEd::IDC_LAYERS).back(), "3: [empty]");
                EXPECT_EQ(Selection(&d, MatEd::IDC_LAYERS), 3);
                // Working is the copy that the dialog edits. Two layers were left after the
                // removal, and the new one makes three.
                EXPECT_EQ(static_cast<MatEd&>(d).Working().nLayers(), 3);
                Click(&d, platform::IDCANCEL);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Confirm delete?"}));
    // The working copy also ended with three layers, so the count alone would prove nothing. The
    // first texture name decides: "a.jpg" was removed from the copy and must still be here.
    ASSERT_EQ(m.nLayers(), 3);
    CTexLayer* pFirst = nullptr;
    ASSERT_TRUE(m.GetLayer(0, &pFirst));
    EXPECT_EQ(pFirst->TexFileName, "a.jpg");
    CTexLayer* pNew = nullptr;
    // The new layer took the defaults.
    CMaterial probe;
    ASSERT_TRUE(probe.AddLayer(&pNew));
    EXPECT_EQ(pNew->TexWeight, 1.0f);
    EXPECT_EQ(pNew->LayerRes, 1);
}

TEST_F(MaterialDialogs, EditorOkIsRefusedWhileACalculationRuns)
{
    CMaterial m;
    m.Name = "Sand";
    m.FileName = "Sand.mat.xml";
    Shell.Busy = true;
    MatEd dlg;
    ASSERT_TRUE(dlg.SetMaterial(&m));
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            // A real change, so that the name check after the dialog can tell whether the refused
            // OK stored anything.
            TypeText(&d, MatEd::IDC_NAME, "Dune");
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsShown());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{materials::kBusyMaterialMessage}));
    EXPECT_EQ(m.Name, "Sand");
}

TEST_F(MaterialDialogs, ProgramShellServesTheMaterialEditor)
{
    CMaterial m;
    m.Name = "Sand";
    // The program's own shell is called directly here, not the one the fixture installed, so this
    // covers the wiring the tests otherwise replace.
    CProgramAppShell shell;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Material Editor");
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_FALSE(shell.EditMaterial(m));
    EXPECT_TRUE(driver.Done());
    // googletest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty log.
    EXPECT_TRUE(Env->LogView.Texts().empty()) << Env->LogView.Texts().front();
}

// --- Layer editor ------------------------------------------------------------------------------

TEST_F(MaterialDialogs, LayerEditorChecksFilesAndWeightingsAndBrowsesRelative)
{
    CMaterial m;
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    // Starts away from 0 so that the 0 typed later can be seen to arrive in the layer.
    pLayer->MinRes = 2;
    Lay dlg;
    ASSERT_TRUE(dlg.SetLayer(pLayer));
    ModalDriver driver;
    driver
        .Then(
            [this](wxDialog& d)
            {
                SaveSnapshot(&d, "MaterialLayerEditor");
                TypeText(&d, Lay::IDC_TEXFILE, "missing.jpg");
                Click(&d, platform::IDOK);
                // The message names the full path, which shows that a relative name is looked up
                // in the climates folder.
                EXPECT_TRUE(SawBox("Texture file not found at '" + (Climates / "missing.jpg").string() + "'."));
                TypeText(&d, Lay::IDC_TEXFILE, "grass.jpg");
                // The texture is valid now, so the check gets as far as the weightings. Zero is
                // the lowest one allowed, as the next entry shows.
                TypeText(&d, Lay::IDC_BUMPWEIGHT, "-0.5");
                Click(&d, platform::IDOK);
                EXPECT_TRUE(SawBox("Texture weighting must be greater than or equal to zero."));
                TypeText(&d, Lay::IDC_BUMPWEIGHT, "0");
                Click(&d, Lay::IDC_BROWSE_TEX);
            })
        .Then(ChooseMaterialFile(Climates / "Tex" / "rock.png"))
        .Then(
            [](wxDialog& d)
            {
                // The file picked in the chooser comes back relative to the climates folder, in
                // the form the material file keeps.
                EXPECT_EQ(TextOf(&d, Lay::IDC_TEXFILE), "Tex/rock.png");
                TypeText(&d, Lay::IDC_MINRES, "0");
                Click(&d, platform::IDOK);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(pLayer->TexFileName, "Tex/rock.png");
    EXPECT_TRUE(pLayer->TexEnabled);
    EXPECT_FALSE(pLayer->BumpEnabled);
    EXPECT_EQ(pLayer->BumpWeight, 0.0f);
    EXPECT_EQ(pLayer->MinRes, 0);

    // Cancel leaves the layer alone; "grass.jpg" is kept as typed.
    Lay again;
    ASSERT_TRUE(again.SetLayer(pLayer));
    // The same driver serves the second dialog, since its earlier steps are used up by now.
    driver.Then(
        [](wxDialog& d)
        {
            TypeText(&d, Lay::IDC_TEXFILE, "grass.jpg");
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(pLayer->TexFileName, "Tex/rock.png");
}

// --- Splat editor -------------------------------------------------------------------------------

TEST_F(MaterialDialogs, SplatAutoShowsTheFirstLayerDisabledAndStoresAnEmptyName)
{
    CMaterial m;
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    // Neither this texture nor the detail file below exists on disk. Unlike the layer editor, this
    // dialog accepts them on OK.
    pLayer->TexFileName = "Tex/grass.jpg";
    m.SplatDetailFile = "detail.jpg";
    Spl dlg;
    dlg.SetMaterial(&m);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            SaveSnapshot(&d, "MaterialSplatEditor");
            // With the automatic base the field only mirrors the first layer's texture, so it is
            // filled but cannot be edited.
            EXPECT_EQ(TextOf(&d, Spl::IDC_BASE), "Tex/grass.jpg");
            EXPECT_FALSE(IsEnabled(&d, Spl::IDC_BASE));
            EXPECT_FALSE(IsEnabled(&d, Spl::IDC_BROWSE_BASE));
            EXPECT_TRUE(IsEnabled(&d, Spl::IDC_DETAIL));
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(m.SplatAutoBase);
    // The mirrored name is not stored. An empty name together with the flag lets the base follow
    // the first layer when that changes.
    EXPECT_EQ(m.SplatBaseFile, "");

    Spl again;
    again.SetMaterial(&m);
    driver.Then(
        [](wxDialog& d)
        {
            // Turning the automatic off makes the mirrored name an ordinary entry: it stays as the
            // starting text and OK now stores it.
            SetCheck(&d, Spl::IDC_AUTOBASE, false);
            EXPECT_TRUE(IsEnabled(&d, Spl::IDC_BASE));
            EXPECT_EQ(TextOf(&d, Spl::IDC_BASE), "Tex/grass.jpg");
            TypeText(&d, Spl::IDC_DETAIL, "");
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(again.DoModal(), platform::IDOK);
    EXPECT_FALSE(m.SplatAutoBase);
    EXPECT_EQ(m.SplatBaseFile, "Tex/grass.jpg");
    EXPECT_EQ(m.SplatDetailFile, "");
}

// --- Preview --------------------------------------------------------------------------------------

class MaterialPreview : public MaterialDialogs
{
  protected:
    void SetUp() override
    {
        MaterialDialogs::SetUp();
        // The skip leaves SetUp before the project exists, yet googletest still runs TearDown.
        // That has to work with an empty m_Project and with shells that were not installed.
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_Image"}); !missing.empty())
            GTEST_SKIP() << "the PNG format plug-in is not built: " << missing;
        // Evaluated once per process, as registrations outlast a test. Each pair first asks
        // whether another suite has registered the types already, and && stops at the first one
        // that fails. The result is kept, so a failure here also fails the later tests of this
        // fixture.
        static const bool registered = (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
                                       (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
                                       (HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions());
        ASSERT_TRUE(registered);
        const fs::path temp = Env->Env.Root() / "temp";
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
        // Held by pointer so that it can be created after the base environment and given up before
        // it, which a plain member could not do.
        m_Project = std::make_unique<ScopedProject>();
        InstallMapsShell(&m_Maps);
        InstallHostShell(&m_HostShell);
        ASSERT_TRUE(m_Project->Group().InitMapList());
        ASSERT_TRUE(m_Project->Group().InitGroup());
    }
    void TearDown() override
    {
        // The plug-ins go first, while the shells and the project they were loaded under are still
        // in place. The base environment goes last.
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        m_Project.reset();
        MaterialDialogs::TearDown();
    }
    CMapGroup& Group() { return m_Project->Group(); }
    // A small RGB picture whose pixels vary.
    void WriteImage(const fs::path& path, int seed)
    {
        CMapWrap image;
        ASSERT_TRUE(image.InitMap(16, 16, MAPTYPE_RGB));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // Red and blue wrap at 256: with seed 40, x = 15 gives 15 * 16 + 40 = 280, stored
                // as 24. Blue at x = y = 15 with seed 0 is 1575 & 0xFF = 39. The seed makes the
                // two pictures differ.
                const colour c{static_cast<uint8_t>(x * 16 + seed), static_cast<uint8_t>(y * 16),
                               static_cast<uint8_t>((x * y * 7 + seed) & 0xFF)};
                ASSERT_TRUE(image.SetPixel(x, y, &c));
            }
        // Bump maps are read as terrain normals, which our own BMP reader gives.
        if (path.extension() == ".bmp")
            ASSERT_TRUE(BMP_SaveMapFile(path.string(), image));
        else
            ASSERT_TRUE(Group().SaveMapFile3(&image, path.string().c_str(), nullptr, false, false));
    }
    // Runs the editor just far enough to press Preview and then cancels, so the bump settings
    // ticked here never reach m. A test that wants to compare must set them on its own copy.
    void Preview(CMaterial& m)
    {
        MatEd dlg;
        ASSERT_TRUE(dlg.SetMaterial(&m));
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                SetCheck(&d, MatEd::IDC_BUMP, true);
                TypeText(&d, MatEd::IDC_BUMP_STRENGTH, "1");
                Click(&d, MatEd::IDC_PREVIEW);
                Click(&d, platform::IDCANCEL);
            });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    }

    // Loaded by the test and not by SetUp, so that one test can run without any format that writes
    // PNG files.
    LoadedPlugins Plugins;

  private:
    std::unique_ptr<ScopedProject> m_Project;
    TestMapsShell<CHostMapsShell> m_Maps;
    CProjectHostShell m_HostShell;
};

TEST_F(MaterialPreview, UnsavedPreviewIsNotOpened)
{
    // No format can write PNG files yet.
    CMaterial m;
    m.Name = "Sand";
    Preview(m);
    // The picture must be on disk before it is opened. When saving fails, the launcher must not be
    // called with a path that does not exist.
    EXPECT_TRUE(Launcher.Opened.empty());
    const auto errors = Env->LogView.Texts();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("cannot save preview image"), std::string::npos) << errors.back();
}

TEST_F(MaterialPreview, PreviewShowsColourLeftAndBumpRight)
{
    // Has to come before WriteImage, as the PNG texture is itself saved through this plug-in.
    ASSERT_TRUE(Plugins.Load(Env->Env.Root(), {"M4TRio_Image"}));
    WriteImage(Climates / "tex.png", 0);
    // The .bmp ending sends this one through the program's own BMP writer.
    WriteImage(Climates / "bump.bmp", 40);
    CMaterial m;
    m.Name = "Sand";
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = "tex.png";
    pLayer->TexEnabled = true;
    pLayer->BumpFileName = "bump.bmp";
    pLayer->BumpEnabled = true;
    Preview(m);
    ASSERT_EQ(Launcher.Opened.size(), 1u) << (Env->LogView.Texts().empty() ? "" : Env->LogView.Texts().back());
    const std::string path = Launcher.Opened[0];
    EXPECT_NE(path.find("/MaterialPreview/"), std::string::npos);
    ASSERT_TRUE(fs::exists(path));
    // For a person to look at beside the dialogs.
    fs::create_directories(BinaryDir() / "dialog-images");
    // Overwriting is asked for because copy_file would otherwise throw on the second run, when the
    // picture of the first is still there.
    fs::copy_file(path, BinaryDir() / "dialog-images" / "MaterialPreview.png", fs::copy_options::overwrite_existing);

    CMapWrap image;
    ASSERT_TRUE(Group().LoadMapFile2(&image, path.c_str(), MAPTYPE_RGB, nullptr, false, false));
    // Two square halves of 512 side by side: the texture colour from x = 0 and the bump map from x
    // = 512.
    ASSERT_EQ(image.GetWidth(), 1024);
    ASSERT_EQ(image.GetHeight(), 512);
    // The same material samples what the picture shows.
    CMaterial probe;
    // A copy takes the bump settings that Preview had typed into the dialog, since its Cancel left
    // m without them.
    ASSERT_TRUE(m.CopyTo(&probe));
    probe.BumpEnabled = true;
    probe.BumpStrength = 1.0f;
    bool varied = false;
    // Samples 14 rows and 36 columns, 18 of them in each half. Neither step is a multiple of 16,
    // so the points do not all fall on the same spot of the small source pictures.
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 1024; x += 29)
        {
            colour shown{};
            ASSERT_TRUE(image.GetPixel(x, y, &shown));
            if (x < 512)
            {
                colour c{};
                ASSERT_TRUE(probe.GetTexCol(x, y, 16, c));
                EXPECT_EQ(shown.r, c.r) << x << "," << y;
                EXPECT_EQ(shown.b, c.b) << x << "," << y;
                continue;
            }
            vector3c b{};
            // The bump half is asked for with the picture's own x and not with x - 512. The column
            // at 522 shows the material at 522, so the right half continues the left one's
            // coordinates.
            ASSERT_TRUE(probe.GetBumpCol(x, y, 16, b));
            EXPECT_EQ(shown.r, materials::BumpPreviewByte(b.x)) << x << "," << y;
            EXPECT_EQ(shown.g, materials::BumpPreviewByte(b.y)) << x << "," << y;
            EXPECT_EQ(shown.b, materials::BumpPreviewByte(b.z)) << x << "," << y;
            // Guards against a flat result: if red and green were 128 at every sample, the
            // comparisons above could still agree although the bump map had no effect.
            varied = varied || shown.r != 128 || shown.g != 128;
        }
    EXPECT_TRUE(varied);
}
