// The climate editor and the climate manager driven through their real
// controls against a temporary resources folder: the land-type list and its
// name checks, the file name OK keeps, Cancel, the value editor's road to
// the editor, and the manager's names, removal, scans, "Go!", busy refusal
// and remembered size. Both dialogs are rendered to PNGs under the build
// folder.
#include <filesystem>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/ClimateFiles.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "support/TestAppShell.h"
#include "ui/resources/climates/CClimateEditor_dlg.h"
#include "ui/resources/climates/CClimateManager_dlg.h"
#include "ui/resources/climates/ClimateRules.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;
using CliEd = CClimateEditor_dlg;
using CliMgr = CClimateManager_dlg;

namespace
{
// The recording shell, with the real climate editor behind it when a test
// asks for it.
class ClimateTestShell final : public TestAppShell
{
  public:
    // False keeps EditClimate with the recording base class, so no nested dialog opens. A test
    // that sets it to true must also give the driver a step that closes the editor.
    bool RealEditor = false;
    bool EditClimate(CClimate& climate) override
    {
        if (RealEditor)
            return RunClimateEditor(climate, nullptr);
        return TestAppShell::EditClimate(climate);
    }
    // The editor hands over a temporary copy: what it held is kept.
    bool EditLandType(CLandType& landType) override
    {
        // The name and the probability are copied as values, so the checks made after the prompt
        // closes do not rest on the land type passed in. Returning true stands for OK, and the
        // caller then keeps its new land type.
        Edited.push_back({landType.Name, landType.BaseProb});
        return true;
    }
    struct EditedLandType
    {
        std::string Name;
        float BaseProb;
    };
    std::vector<EditedLandType> Edited;
};

// Fixture that points the program's resources path at a temporary folder, hangs an empty climate
// list into the program and installs the test shell. The expected paths in the tests are built
// from its Climates folder.
class ClimateDialogs : public DialogTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first because Env, used below for the temporary root, belongs to its
        // set-up.
        DialogTest::SetUp();
        // The registration can still stand from an earlier test in the same process, so the type
        // is registered only when it is not yet known.
        if (!VARFAC_IsTypeRegistered(VarID_climate))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
        Resources = Env->Env.Root() / "res";
        Climates = Resources / "Climates";
        fs::create_directories(Climates);
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
        CDirSelector folder;
        folder.Path = Resources.string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_dirsel, &folder));
        // The settings tree hands out an untyped pointer. The cast to CVarList holds because
        // VarID_varlist was the type asked for, so the two must change together.
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Climates", &pData));
        theApp().ClimateList = static_cast<CVarList*>(pData);
        InstallAppShell(&Shell);
    }
    // Undoes SetUp from the outside in: the shell and the list pointer are cleared while the
    // objects behind them still exist, and the base class cleans up last. The list is not deleted
    // here, since it was obtained from the settings tree.
    void TearDown() override
    {
        InstallAppShell(nullptr);
        theApp().ClimateList = nullptr;
        DialogTest::TearDown();
    }
    // Appends to the climate and fills in the entry through the pointer it gets back. A climate
    // already has a placeholder at index 0, so the first land type added here is found at index 1.
    // EXPECT_TRUE is used because ASSERT_TRUE needs a function returning void.
    static CLandType* AddLandType(CClimate& climate, const std::string& name, float baseProb = 1.0f)
    {
        CLandType* pLandType = nullptr;
        EXPECT_TRUE(climate.AddLandType(&pLandType));
        pLandType->Name = name;
        pLandType->BaseProb = baseProb;
        return pLandType;
    }
    // Adds to the program's own list, which the manager shows when it opens. With no file given,
    // "Desert" gets the path Climates/Desert.cli.xml. Nothing is written to disk; WriteClimateFile
    // does that separately.
    CClimate* AddAppClimate(const std::string& name, const std::string& file = "")
    {
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(AddClimate(&pClimate));
        pClimate->Name = name;
        pClimate->FilePath = file.empty() ? (Climates / (name + ".cli.xml")).string() : file;
        return pClimate;
    }
    // Writes a climate file without touching the program's list. The stored name is independent of
    // the file name, which lets a test put "desert" into desert2.cli.xml. A failed assertion
    // leaves just this helper, and the calling test goes on.
    void WriteClimateFile(const fs::path& path, const std::string& name)
    {
        CClimate c;
        c.Name = name;
        AddLandType(c, "Sand");
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(SaveCLI_XML(path.string(), c));
    }
    static std::vector<std::string> Rows(const wxWindow* dlg, int id)
    {
        std::vector<std::string> rows;
        // A missing control or one of another kind gives a null pointer here and so an empty
        // result, which makes a comparison with the expected rows fail instead of crashing.
        auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, id));
        for (unsigned i = 0; list && i < list->GetCount(); ++i)
            rows.push_back(list->GetString(i).utf8_string());
        return rows;
    }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }
    // Reads the program's list and not the rows of an open manager, so comparing the two shows
    // whether a change was applied or stayed in the dialog.
    static std::vector<std::string> AppNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetClimateCount(); ++i)
        {
            CClimate* pClimate = nullptr;
            if (GetClimate(i, &pClimate))
                names.push_back(pClimate->Name);
        }
        return names;
    }

    // Being a fixture member, the shell outlives the dialogs made in a test body, and it is still
    // alive when TearDown uninstalls it.
    ClimateTestShell Shell;
    fs::path Resources, Climates;
};

// Types the name into the text prompt and presses OK.
ModalDriver::Step AnswerPrompt(const std::string& expectedCaption, const std::string& name)
{
    // Both strings are captured by value because the step runs later, inside DoModal, when the
    // arguments of AnswerPrompt are long gone.
    return [expectedCaption, name](wxDialog& d)
    {
        EXPECT_EQ(d.GetTitle().utf8_string(), expectedCaption);
        TypeText(&d, CTextEdit_dlg::IDC_TEXT, name);
        Click(&d, platform::IDOK);
    };
}
} // namespace

// --- Editor -------------------------------------------------------------------------------

TEST_F(ClimateDialogs, EditorAddsCopiesAndDisablesLandTypesAndOkKeepsTheFileInTheClimatesFolder)
{
    CClimate desert;
    desert.Name = "Desert";
    AddLandType(desert, "Sand");
    AddLandType(desert, "Rock");
    AddLandType(desert, "Grass", 0.25f);
    CliEd dlg;
    // The dialog edits a working copy; the changes reach desert when OK is accepted, which is why
    // desert is checked after DoModal.
    ASSERT_TRUE(dlg.AttachCli(&desert));
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST),
                          (std::vector<std::string>{"<< new land type >>", "1: Sand", "2: Rock", "3: Grass"}));
                EXPECT_EQ(TextOf(&d, CliEd::IDC_ADD), "Create");
                EXPECT_FALSE(IsEnabled(&d, CliEd::IDC_EDIT));
                // OK without a file name is refused.
                Click(&d, platform::IDOK);
                EXPECT_TRUE(d.IsShown());
                TypeText(&d, CliEd::IDC_FILE, "my.desert.cli.xml");
                // Row 0 is the entry for a new land type, so row numbers match the numbers shown:
                // row 3 is "3: Grass". Selecting a real land type turns the Create button into
                // Copy.
                SelectListLines(&d, CliEd::IDC_LIST, {3});
                EXPECT_EQ(TextOf(&d, CliEd::IDC_ADD), "Copy");
                Click(&d, CliEd::IDC_ADD);
            })
        // The source's name is offered; keeping it, the placeholder's name
        // and another name in another case are refused in turn.
        .Then(AnswerPrompt("New land type name", "Grass"))
        .Then(AnswerPrompt("New land type name", "[Invalid Land Type]"))
        .Then(AnswerPrompt("New land type name", "SAND"))
        .Then(AnswerPrompt("New land type name", "Dry grass"))
        .Then(
            [this](wxDialog& d)
            {
                // The land-type editor was opened on the new one at once.
                ASSERT_EQ(Shell.Edited.size(), 1u);
                EXPECT_EQ(Shell.Edited[0].Name, "Dry grass");
                // 0.25 is the value of Grass, while Sand and Rock were made with 1.0, so this
                // shows that the selected land type was copied.
                EXPECT_EQ(Shell.Edited[0].BaseProb, 0.25f);
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST).back(), "4: Dry grass");
                SelectListLines(&d, CliEd::IDC_LIST, {2});
                EXPECT_EQ(TextOf(&d, CliEd::IDC_ENABLE), "Disable");
                Click(&d, CliEd::IDC_ENABLE);
                // The comment marks are added for display alone. The name itself stays "Rock", as
                // the check on the climate at the end of the test shows.
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST)[2], "2: /* Rock */");
                EXPECT_EQ(TextOf(&d, CliEd::IDC_ENABLE), "Enable");
                // Rock is still selected in row 2 and trades places with Sand in row 1.
                Click(&d, CliEd::IDC_UP);
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST)[1], "1: /* Rock */");
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST)[2], "2: Sand");
                SaveSnapshot(&d, "ClimateEditor");
                Click(&d, platform::IDOK);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    const std::string inUse = climates::kNameInUseMessage;
    // One box for OK without a file name, then one for each of the three refused names, in that
    // order. "Dry grass" passes without a message.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please specify a file name", inUse, inUse, inUse}));
    // A bare file name is resolved against the Climates folder. It already ends in .cli.xml, so
    // the extension is not added again, and the dot after "my" does no harm.
    EXPECT_EQ(desert.FilePath, (Climates / "my.desert.cli.xml").string());
    // Five is the placeholder at index 0, the three land types from the start and the copy.
    ASSERT_EQ(desert.nLandTypes(), 5);
    CLandType* pFirst = nullptr;
    ASSERT_TRUE(desert.GetLandType(1, &pFirst));
    EXPECT_EQ(pFirst->Name, "Rock");
    EXPECT_FALSE(pFirst->Enabled);
}

TEST_F(ClimateDialogs, EditorCancelLeavesTheClimateAndSaveWritesTheNameAsEntered)
{
    CClimate desert;
    desert.Name = "Desert";
    // A path without folder or extension shows whether Cancel leaves it alone: OK would have
    // completed it, so it must still read "desert" at the end.
    desert.FilePath = "desert";
    AddLandType(desert, "Sand");
    AddLandType(desert, "Rock");
    const fs::path saved = Climates / "other" / "Saved.cli.xml";
    fs::create_directories(saved.parent_path());
    CliEd dlg;
    ASSERT_TRUE(dlg.AttachCli(&desert));
    // Deleting a land type asks first, and OK is the accepting answer here, whereas the manager's
    // delete question is answered with Yes.
    Boxes().QueueAnswer(platform::IDOK);
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                // Row 1 is Sand. Renaming it to "rock" clashes with Rock, since names are compared
                // without regard to case; the prompt then comes again and "Dune" is taken.
                SelectListLines(&d, CliEd::IDC_LIST, {1});
                Click(&d, CliEd::IDC_RENAME);
            })
        .Then(AnswerPrompt("Set land type name", "rock"))
        .Then(AnswerPrompt("Set land type name", "Dune"))
        .Then(
            [saved](wxDialog& d)
            {
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST)[1], "1: Dune");
                SelectListLines(&d, CliEd::IDC_LIST, {2});
                Click(&d, CliEd::IDC_DELETE);
                // What is left is the row for a new land type and Dune.
                EXPECT_EQ(Rows(&d, CliEd::IDC_LIST).size(), 2u);
                TypeText(&d, CliEd::IDC_NAME, "Renamed");
                TypeText(&d, CliEd::IDC_FILE, saved.string());
                // Save writes the file at once and keeps the dialog open. The Cancel that follows
                // drops the working copy but does not take the written file back.
                Click(&d, CliEd::IDC_SAVE);
                Click(&d, platform::IDCANCEL);
            });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{climates::kNameInUseMessage, "Are you sure you want to delete 'Rock'?"}));
    // The attached climate is as it was.
    EXPECT_EQ(desert.Name, "Desert");
    EXPECT_EQ(desert.FilePath, "desert");
    // The placeholder, Sand and Rock: neither the rename nor the deletion reached the attached
    // climate.
    ASSERT_EQ(desert.nLandTypes(), 3);
    CLandType* pSand = nullptr;
    ASSERT_TRUE(desert.GetLandType(1, &pSand));
    EXPECT_EQ(pSand->Name, "Sand");
    // Save wrote the working copy under the name as entered.
    CClimate back;
    ASSERT_TRUE(LoadCLI_XML(saved.string(), back, false));
    EXPECT_EQ(back.Name, "Renamed");
    // The file holds the placeholder and Dune, so the deletion of Rock was saved although the
    // dialog was cancelled.
    EXPECT_EQ(back.nLandTypes(), 2);
}

TEST_F(ClimateDialogs, NotesPromptKeepsItsTextAndSizeOnlyOnOk)
{
    CClimate desert;
    desert.Name = "Desert";
    desert.AuthorsNotes = "old";
    CliEd dlg;
    ASSERT_TRUE(dlg.AttachCli(&desert));
    ModalDriver driver;
    // The steps alternate between the editor and the prompt it opens: the first visit to the
    // prompt ends with OK, the second with Cancel.
    driver.Then([](wxDialog& d) { Click(&d, CliEd::IDC_NOTES); })
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle().utf8_string(), "Author's notes for 'Desert'");
                EXPECT_EQ(d.GetSize(), wxSize(450, 240));
                TypeText(&d, CTextEdit_dlg::IDC_TEXT, "line 1\nline 2");
                d.SetSize(520, 300);
                // Pending events are handled before the click so that the prompt has taken in its
                // new size by the time it closes.
                PumpEvents();
                Click(&d, platform::IDOK);
            })
        .Then([](wxDialog& d) { Click(&d, CliEd::IDC_NOTES); })
        .Then(
            [](wxDialog& d)
            {
                EXPECT_EQ(TextOf(&d, CTextEdit_dlg::IDC_TEXT), "line 1\nline 2");
                TypeText(&d, CTextEdit_dlg::IDC_TEXT, "dropped");
                d.SetSize(600, 400);
                PumpEvents();
                Click(&d, platform::IDCANCEL);
            })
        .Then([](wxDialog& d) { Click(&d, platform::IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    // The text confirmed in the prompt stays in the working copy, while the attached climate keeps
    // "old" because the editor itself was cancelled.
    EXPECT_EQ(dlg.Working().AuthorsNotes, "line 1\nline 2");
    EXPECT_EQ(desert.AuthorsNotes, "old");
    // 520 by 300 is the size at the confirmed close. The later 600 by 400 belongs to the cancelled
    // prompt and must not replace it.
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.Climate.AuthNotes.cx"), 520);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.Climate.AuthNotes.cy"), 300);
}

TEST_F(ClimateDialogs, EditingAClimateVariableOpensTheClimateEditor)
{
    // Lets the shell open the real dialog, so the whole way from the variable's edit call through
    // the shell to the editor is run.
    Shell.RealEditor = true;
    CVar var;
    ASSERT_TRUE(var.Create(VarID_climate, "Climate"));
    // This points into the variable's own data. The same pointer is read again after the edit, so
    // the accepted result has to be written into this object and not into a replacement.
    auto* pClimate = static_cast<CClimate*>(var.GetDataPtr());
    pClimate->Name = "Steppe";
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            ASSERT_NE(dynamic_cast<CliEd*>(&d), nullptr);
            EXPECT_EQ(TextOf(&d, CliEd::IDC_NAME), "Steppe");
            TypeText(&d, CliEd::IDC_FILE, "steppe");
            Click(&d, platform::IDOK);
        });
    EXPECT_TRUE(VarUI_EditVar(&var, "Climate", nullptr));
    EXPECT_TRUE(driver.Done());
    // "steppe" has neither folder nor extension, so OK supplies both.
    EXPECT_EQ(pClimate->FilePath, (Climates / "steppe.cli.xml").string());
}

// --- Manager ------------------------------------------------------------------------------

TEST_F(ClimateDialogs, ManagerMakesLoadedAndCopiedNamesUnique)
{
    ScopedProject project;
    AddAppClimate("Desert");
    const fs::path other = Climates / "other" / "desert2.cli.xml";
    // The name in the file differs from the listed "Desert" in case alone. It still counts as
    // taken, and the loaded climate is listed as "Desert-2", with the capital letter.
    WriteClimateFile(other, "desert");
    CliMgr dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_FALSE(IsEnabled(&d, CliMgr::IDC_GO));
            // Called directly to skip the file chooser, which has a test of its own.
            dlg.LoadFile(other.string());
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST),
                      (std::vector<std::string>{"<< new climate >>", "Desert", "Desert-2"}));
            for (int i = 0; i < 2; ++i)
            {
                // Row 1 has to be selected again each time round, because copying moves the
                // selection to the new copy. The first copy becomes "Desert (copy)"; that name is
                // then taken, so the second gets "-2" added.
                SelectListLines(&d, CliMgr::IDC_LIST, {1});
                EXPECT_EQ(TextOf(&d, CliMgr::IDC_NEWCOPY), "Copy");
                Click(&d, CliMgr::IDC_NEWCOPY);
            }
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST),
                      (std::vector<std::string>{"<< new climate >>", "Desert", "Desert-2", "Desert (copy)",
                                                "Desert (copy)-2"}));
            SaveSnapshot(&d, "ClimateManager");
            // The selection follows a moved climate.
            Click(&d, CliMgr::IDC_UP);
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST)[3], "Desert (copy)-2");
            EXPECT_EQ(dynamic_cast<wxListBox*>(GetDlgItem(&d, CliMgr::IDC_LIST))->GetSelection(), 3);
            Click(&d, CliMgr::IDC_DOWN);
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST)[4], "Desert (copy)-2");
            EXPECT_FALSE(IsEnabled(&d, CliMgr::IDC_DOWN));
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // Two matches the two copies made, so loading a file did not ask the shell for an editor.
    ASSERT_EQ(Shell.Climates.size(), 2u);
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Desert"}));
}

TEST_F(ClimateDialogs, ManagerRefusesAnEmptyListAndOkWhileBusyThenApplies)
{
    ScopedProject project;
    AddAppClimate("Desert");
    AddAppClimate("Tundra");
    // The project must use a climate that is about to be removed, or the warning about re-mapping
    // at the end would not appear.
    ASSERT_TRUE(project.Group().AddClimateByName("Tundra"));
    Boxes().SetDefaultAnswer(platform::IDYES);
    CliMgr dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            SelectListLines(&d, CliMgr::IDC_LIST, {2});
            // Row 2 is Tundra. After its removal the selection falls on Desert, so a second click
            // without a new selection empties the list.
            Click(&d, CliMgr::IDC_REMOVE);
            Click(&d, CliMgr::IDC_REMOVE); // the first one is selected now
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST).size(), 1u);
            // With just the row for a new climate left, OK is refused. The reason goes to the log
            // and not into a message box, hence the check on the log further down.
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsShown());
            dlg.LoadFile((Climates / "arid.cli.xml").string()); // no such file
            WriteClimateFile(Climates / "arid.cli.xml", "Arid");
            dlg.LoadFile((Climates / "arid.cli.xml").string());
            // While the shell reports that it is busy, OK shows a message and leaves the dialog
            // open with its list intact, so the same OK succeeds once the flag is cleared.
            Shell.Busy = true;
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsShown());
            Shell.Busy = false;
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(boxes.front(), "Are you sure you want to delete 'Tundra'?");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error loading climate file"), boxes.end());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), climates::kBusyMessage), boxes.end());
    EXPECT_NE(Env->ReadLog().find("CClimateManager_dlg::Apply error:\r\n - climate list is empty! (cannot proceed)"),
              std::string::npos);
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Arid"}));
    CClimate* pProject = nullptr;
    // The project's single climate slot was Tundra. Applying the list points it at Arid, the one
    // climate left.
    ASSERT_TRUE(project.Group().GetClimate(0, &pProject));
    EXPECT_EQ(pProject->Name, "Arid");
    EXPECT_EQ(boxes.back(),
              "Warning: The climate 'Tundra' is used in this project, but is no longer found in the application's "
              "climate list.\r\nThis climate will be re-mapped to the default 'Arid' climate.");
}

// The editor's file button and the manager's Load open the toolkit's
// chooser under their own titles; what is chosen there is taken.
TEST_F(ClimateDialogs, FileChoosersCarryTheirTitlesAndTheChoiceIsTaken)
{
    ScopedProject project;
    AddAppClimate("Desert");
    const fs::path arid = Climates / "arid.cli.xml";
    WriteClimateFile(arid, "Arid");
    // Makes a step that answers a file chooser. With open true it expects the open style and no
    // overwrite prompt, with false the reverse. The inner lambda copies its values because it runs
    // after this call has returned.
    const auto chooser = [](const std::string& title, bool open, const fs::path& path)
    {
        return [=](wxDialog& d)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&d);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->GetMessage().utf8_string(), title);
            EXPECT_EQ(files->HasFlag(wxFD_OPEN), open);
            EXPECT_EQ(files->HasFlag(wxFD_OVERWRITE_PROMPT), !open);
            files->SetPath(wxString::FromUTF8(path.string()));
            // The chooser must have taken over the path before it is closed; otherwise the dialog
            // could read back an older choice.
            ASSERT_TRUE(WaitForChooserPath(d, path.string()));
            files->EndModal(wxID_OK);
        };
    };

    CliMgr manager;
    ModalDriver driver;
    driver
        .Then(
            [](wxDialog& d)
            {
                // The click returns after the chooser has closed. The chooser is handled by the
                // driver's second step while this first one is still waiting, so the rows can be
                // checked right here.
                Click(&d, CliMgr::IDC_LOAD);
                EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST),
                          (std::vector<std::string>{"<< new climate >>", "Desert", "Arid"}));
                Click(&d, platform::IDCANCEL);
            })
        .Then(chooser("Load climate file", true, arid));
    EXPECT_EQ(manager.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());

    CClimate dune;
    dune.Name = "Dune";
    CliEd editor;
    ASSERT_TRUE(editor.AttachCli(&dune));
    ModalDriver second;
    second
        .Then(
            [this](wxDialog& d)
            {
                Click(&d, CliEd::IDC_BROWSE);
                // A name typed without an extension is a climate file.
                EXPECT_EQ(TextOf(&d, CliEd::IDC_FILE), (Climates / "Dune.cli.xml").string());
                Click(&d, platform::IDCANCEL);
            })
        .Then(chooser("Set climate filename", false, Climates / "Dune"));
    EXPECT_EQ(editor.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(second.Done());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// OK writes every climate file or none: a file that cannot be written (a
// folder in its place) puts back those written before it, and the program's
// list and the project keep their climates.
TEST_F(ClimateDialogs, ManagerOkThatCannotWriteEveryFileLeavesEveryFileAndListAsTheyWere)
{
    ScopedProject project;
    const fs::path desertFile = Climates / "Desert.cli.xml";
    // The stored name differs from that of the listed climate, so a file left overwritten would
    // not match the bytes read below.
    WriteClimateFile(desertFile, "Desert as stored");
    const std::string desertBytes = ReadFile(desertFile);
    // The order matters: Desert and Tundra come before Blocked, so there are files to put back
    // when the third one fails.
    for (const char* name : {"Desert", "Tundra", "Blocked"})
        AddLandType(*AddAppClimate(name), "Sand");
    const fs::path tundraFile = Climates / "Tundra.cli.xml";
    const fs::path blocked = Climates / "Blocked.cli.xml";
    ASSERT_TRUE(fs::create_directory(blocked));
    ASSERT_TRUE(project.Group().AddClimateByName("Tundra"));
    CClimate* pUsed = nullptr;
    ASSERT_TRUE(project.Group().GetClimate(0, &pUsed));
    CClimate* pAppTundra = nullptr;
    // This pointer and pUsed are kept to compare identity later. Equal names alone would not
    // reveal a list that had been rebuilt with the same content.
    ASSERT_TRUE(GetClimate(1, &pAppTundra));

    CliMgr dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsShown()) << "the climates stay in the dialog";
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot save climate 'Blocked' to file '" + blocked.string() + "'"});
    EXPECT_EQ(ReadFile(desertFile), desertBytes);
    // Tundra had no file before, so putting things back means removing the new one, while Desert's
    // old bytes are restored.
    EXPECT_FALSE(fs::exists(tundraFile));
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Desert", "Tundra", "Blocked"}));
    CClimate* pStill = nullptr;
    ASSERT_TRUE(GetClimate(1, &pStill));
    EXPECT_EQ(pStill, pAppTundra) << "the program's list is the same list";
    ASSERT_TRUE(project.Group().GetClimate(0, &pStill));
    EXPECT_EQ(pStill, pUsed);

    // With the way clear, OK writes all three.
    fs::remove(blocked);
    // Drops the message of the failed attempt, so the check for no boxes covers the second run
    // alone.
    Boxes().Clear();
    CliMgr again;
    ModalDriver second;
    second.Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    EXPECT_EQ(again.DoModal(), platform::IDOK);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    for (const char* name : {"Desert", "Tundra", "Blocked"})
    {
        CClimate back;
        ASSERT_TRUE(LoadCLI_XML((Climates / (std::string(name) + ".cli.xml")).string(), back, false)) << name;
        EXPECT_EQ(back.Name, name);
    }
}

TEST_F(ClimateDialogs, ManagerScanOffersOnlyNewClimatesAndGoFollowsTheCalculationList)
{
    ScopedProject project;
    AddAppClimate("Desert");
    WriteClimateFile(Climates / "Desert.cli.xml", "Desert");
    // The extension is matched without regard to case, and the name offered comes from inside the
    // file: cold.CLI.XML is announced as Tundra.
    WriteClimateFile(Climates / "Sub" / "cold.CLI.XML", "Tundra");
    // "DESERT" equals a listed name apart from case, so this file must raise no question in any of
    // the scans.
    WriteClimateFile(Climates / "Sub" / "samename.cli.xml", "DESERT");
    WriteClimateFile(Climates / "Sub" / "my.steppe.cli.xml", "Steppe");
    fs::create_directories(Climates / "Empty");
    CliMgr dlg;
    // The queued answers are used in order: Yes loads Tundra, No leaves Steppe out of the list.
    Boxes().QueueAnswer(platform::IDYES);
    Boxes().QueueAnswer(platform::IDNO);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            dlg.ScanFolder(Climates.string());
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST), (std::vector<std::string>{"<< new climate >>", "Desert", "Tundra"}));
            Boxes().QueueAnswer(platform::IDYES);
            dlg.ScanFolder(Climates.string());
            EXPECT_EQ(Rows(&d, CliMgr::IDC_LIST).back(), "Steppe");
            // Everything listed now: no question and no message.
            dlg.ScanFolder(Climates.string());
            // A folder without climate files gives the message "No new climates found", unlike the
            // scan before it, which found files that were all listed and stayed silent.
            dlg.ScanFolder((Climates / "Empty").string());
            auto* calc = dynamic_cast<wxChoice*>(GetDlgItem(&d, CliMgr::IDC_CALC));
            ASSERT_NE(calc, nullptr);
            EXPECT_EQ(calc->GetCount(), 5u);
            EXPECT_EQ(calc->GetSelection(), 0);
            EXPECT_FALSE(IsEnabled(&d, CliMgr::IDC_GO));
            calc->SetSelection(1);
            // SetSelection sends no event in wxWidgets, so the choice event is built and sent by
            // hand; without it the dialog would not enable its Go button.
            wxCommandEvent ev(wxEVT_CHOICE, calc->GetId());
            ev.SetInt(1);
            ev.SetEventObject(calc);
            calc->GetEventHandler()->ProcessEvent(ev);
            EXPECT_TRUE(IsEnabled(&d, CliMgr::IDC_GO));
            // Go is tried while busy, so it ends in the busy message and the manager stays open
            // for the Cancel below.
            Shell.Busy = true;
            Click(&d, CliMgr::IDC_GO);
            Shell.Busy = false;
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // Steppe, refused once, is offered again; a dot inside its file name
    // does not hide it.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Found new climate 'Tundra'. Load?", "Found new climate 'Steppe'. Load?",
                                        "Found new climate 'Steppe'. Load?", "No new climates found",
                                        climates::kBusyMessage}));
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Desert"}));
}

TEST_F(ClimateDialogs, ManagerReopensAtItsLastSizeAndKeepsItsMinimum)
{
    {
        CliMgr dlg;
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                // Far below the minimum on purpose: the dialog must hold itself at 350 by 300 or
                // more.
                d.SetSize(120, 100);
                PumpEvents();
                EXPECT_GE(d.GetSize().x, 350);
                EXPECT_GE(d.GetSize().y, 300);
                d.SetSize(480, 420);
                PumpEvents();
                const wxRect cancel = GetDlgItem(&d, platform::IDCANCEL)->GetRect();
                // GetRight is the last pixel inside the button, so one is added to get its edge.
                // With a client area 464 wide the edge must lie at 454, which shows that the
                // button follows the right border.
                EXPECT_EQ(cancel.GetRight() + 1, d.GetClientSize().x - 10);
                Click(&d, platform::IDCANCEL);
            });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    }
    // The size is remembered although the dialog was cancelled, unlike the notes prompt, which
    // stores its size on OK.
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.CliManager.WndSize.cx"), 480);
    EXPECT_EQ(ReadAppInt("Display.Windows.Dialogs.96DPI.CliManager.WndMin.cy"), 300);
    CliMgr again;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetSize(), wxSize(480, 420));
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
}
