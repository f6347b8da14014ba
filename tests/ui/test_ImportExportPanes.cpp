// The import, design-map import, mosaic and export panes in a real wizard:
// which file names are taken and when the options pane comes, the options
// edited on a copy until OK, the design-map import reading its file without
// touching the open project, its limits and read-outs, the mosaic pane's
// formats and tile spin, the export pane's extension, size, folder and
// mosaic, the wizard programs they commit, and a picture of each pane.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include "Panes3WizardEnv.h"
#include "PluginTestEnv.h"
#include "ScriptRunnerStandIn.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "calc/steps/CalcBuiltins.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/Environment.h"
#include "project/calllist/HostFn_Common.h"
#include "support/TiffWriter.h"
#include "ui/program/ProgramSeams.h"
#include "ui/wizard/panes/CWizardPane_Export.h"
#include "ui/wizard/panes/CWizardPane_Import.h"
#include "ui/wizard/panes/CWizardPane_Mosaic.h"
#include "ui/wizard/panes/CWizardPane_Open.h"
#include "ui/wizard/panes/ImportExportPanes.h"
#include "ui/wizard/panes/MainRoadPanes.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
// Drives real wizards and checks three results: what the controls show, what the message boxes and
// log say, and the text of the program a wizard commits. A test adds format records to the
// settings tree or loads the TIFF plug-ins, opens the panes, then types, clicks and presses Next
// until the last pane ends the dialog with OK. OK writes a program under the wizard's ProgramName
// and Dump reads it back; two tests go further and run an import on the open project. Formats must
// be in place before the wizard opens, as the panes look them up there.
class ImportExportPanes : public Panes3WizardTest
{
  protected:
    // The base set-up comes first because the registrations need its environment. Both run before
    // each test, so they have to return true on a repeat as well when several tests share one
    // process.
    void SetUp() override
    {
        Panes3WizardTest::SetUp();
        ASSERT_TRUE(UI_RegisterImportExportWizardPanes());
        ASSERT_TRUE(CALC_RegisterBuiltins()); // the design-map import's calls
    }
    // Undoes the set-up in reverse: the wizard and its panes go before the plug-ins whose formats
    // they may be showing, and the settings lists go before the base class takes the environment
    // down.
    void TearDown() override
    {
        Wizard.reset();
        Settle();
        // Null unless the test called LoadTiffPlugin and got past its skip check.
        if (m_Plugins)
            m_Plugins->Unload(&Registry);
        // The settings tree outlives a test, so a record left here would turn up in the next
        // test's format lists and filters. A test that adds formats under another list has to add
        // that list to this loop.
        for (const char* list : {"Formats.Generic maps.HF", "Formats.Generic maps.RGB"})
            SettingsTree().DeleteItemA(list);
        Panes3WizardTest::TearDown();
    }
    // Makes a format record at list.ext, so "raw" in the HF list becomes "Formats.Generic
    // maps.HF.raw", and returns a pointer into the settings tree. The tree owns the record: don't
    // delete it, and don't use it after TearDown. The flags decide which panes offer the format.
    CFileConfig* AddFormat(const char* list, const std::string& ext, int flags, bool isDefault = false)
    {
        CVar* pVar = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, (std::string(list) + "." + ext).c_str(), &pVar));
        auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
        cfg->FileExt = ext;
        cfg->Flags = flags;
        cfg->FullName = ext + " file";
        cfg->Default = isDefault;
        return cfg;
    }
    // The TIFF import and the native tile format, through the extension
    // manager as the program loads them.
    void LoadTiffPlugin()
    {
        // GTEST_SKIP returns from this helper and not from the test that called it. Each caller
        // therefore tests IsSkipped() right after the call and returns itself.
        for (const char* name : {"M4TRio_HFF", "M4TRio_TIFF"})
            if (!LoadedPlugins::Missing({name}).empty())
                GTEST_SKIP() << name << " is not built";
        // The statics make each registration run once per process, however many tests load the
        // plug-ins. The two type checks also cover a type that other code in the same process
        // registered earlier; the host functions have no such check and rely on the static alone.
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        static const bool functions = PROJECT_RegisterHostFunctions();
        static const bool services = VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        ASSERT_TRUE(types && functions && services);
        m_Plugins = std::make_unique<LoadedPlugins>();
        ASSERT_TRUE(m_Plugins->Load(Env.Env.Root(), {"M4TRio_HFF", "M4TRio_TIFF"}));
        // Programs find their functions through these registries, so both must point at the
        // plug-in manager before any program runs. TearDown passes the fixture's own Registry to
        // Unload.
        ScriptRegistry() = m_Plugins->Manager();
        SetFunctionRegistry(m_Plugins->Manager());
        // The prototype of the script call: a varlist with one entry per argument, in call order.
        // RunOneLineScript is then registered under the name QelScript.RunScript2 with this
        // argument list and no return value.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(m_Plugins->Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto),
                  nullptr);
        ASSERT_TRUE(Group().InitMapList());
        // The temporary folder lies under the test's own root, with full access for the owner, so
        // that files written during an import stay apart from those of other runs.
        const fs::path temp = Env.Env.Root() / "temp";
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
    }
    // The record the plug-in registered, not a copy: a change to its flags acts on every later
    // lookup of "tif" in the HF list. Call it after LoadTiffPlugin.
    CFileConfig* TiffFormat() { return FileConfigOf(GetFormatByExt("HF", MAPTYPE_HF, "tif")); }
    // A grey ramp of w x h as an 8-bit TIFF.
    fs::path WriteTiff(const std::string& name, uint32_t w, uint32_t h)
    {
        // The file goes into the test's root folder, so a plain name is enough and the returned
        // path is absolute when the root is.
        const fs::path file = Env.Env.Root() / name;
        TiffWriter t;
        TiffWriter::Bytes pixels(static_cast<size_t>(w) * h);
        // Each row climbs from 0 at the left edge, worked out in integers from the column i % w.
        // With w = 64 the last column gives 63 * 255 / 64 = 251, so the ramp stops a little short
        // of 255. The product is taken before the division; the other way round every pixel would
        // be 0.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i % w * 255 / w);
        // The pixels are stored first because the strip offset, tag 273, needs the position that
        // Block returns.
        const uint32_t at = t.Block(pixels);
        // The least a grey TIFF needs: 8 bits, one sample a pixel, no compression, black as zero.
        // All rows form a single strip, so the rows per strip equal h and there is one offset and
        // one byte count.
        t.Long(256, {w}).Long(257, {h}).Short(258, {8}).Short(259, {1}).Short(262, {1}).Short(277, {1});
        t.Short(284, {1}).Long(273, {at}).Long(278, {h}).Long(279, {static_cast<uint32_t>(pixels.size())});
        t.Save(file);
        return file;
    }
    // A wizard over the panes, the import pane given the file before it runs.
    bool OpenImport(const char* program, std::initializer_list<VarID> panes, const std::string& file)
    {
        // Replaces a wizard from an earlier call. The fixture keeps the dialog after a failed open
        // too, and TearDown destroys it.
        Wizard = std::make_unique<CWizardDlg>(nullptr);
        Wizard->ProgramName = program;
        for (VarID type : panes)
        {
            CWizardPane* pPane = nullptr;
            if (!Wizard->AddPane(type, &pPane) || !pPane)
                return false;
            // The name has to be set between AddPane and CreateAndInit. An empty name is a case of
            // its own: the pane then opens the file chooser while the wizard is being created.
            if (type == VarID_WizardPane_Import)
                WizardPane_SetFileName(pPane->FlagList, file);
        }
        if (!Wizard->CreateAndInit())
            return false;
        Wizard->Show();
        Settle();
        return true;
    }
    // A click on a check box as a user makes it.
    static void Click(wxWindow* pDlg, int id)
    {
        // wxWidgets sends no event when a program sets a check box. The helper therefore flips the
        // value first, then sends the event itself, with the new state in its integer as a real
        // click would have it.
        auto* pBox = GetDlgItemAs<wxCheckBox>(pDlg, id);
        ASSERT_NE(pBox, nullptr) << id;
        pBox->SetValue(!pBox->GetValue());
        wxCommandEvent e(wxEVT_CHECKBOX, pBox->GetId());
        e.SetEventObject(pBox);
        e.SetInt(pBox->GetValue() ? 1 : 0);
        pBox->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // Selects an entry by its zero-based index and then sends the choice event by hand, since
    // SetSelection sends none. The index is not checked against the list, so the test must know
    // its order.
    static void Choose(wxWindow* pDlg, int id, int item)
    {
        auto* pChoice = GetDlgItemAs<wxChoice>(pDlg, id);
        ASSERT_NE(pChoice, nullptr) << id;
        pChoice->SetSelection(item);
        wxCommandEvent e(wxEVT_CHOICE, pChoice->GetId());
        e.SetEventObject(pChoice);
        e.SetInt(item);
        pChoice->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // The list's texts in display order. The result is empty both for an empty list and for an id
    // that is no choice control.
    static std::vector<std::string> Entries(wxWindow* pDlg, int id)
    {
        std::vector<std::string> out;
        if (auto* pChoice = GetDlgItemAs<wxChoice>(pDlg, id))
            for (unsigned i = 0; i < pChoice->GetCount(); ++i)
                out.push_back(pChoice->GetString(i).utf8_string());
        return out;
    }
    // The texts of the message boxes since the last Env.Boxes.Clear(). Comparing the whole vector
    // checks the number of boxes as well as their wording.
    std::vector<std::string> BoxTexts() const
    {
        return Env.Boxes.Texts();
    }
    // The program's dump with the map's address (a pointer) left out.
    static std::string Dump(const char* program)
    {
        return std::regex_replace(DumpProgram(program), std::regex("pMap : typeptr = [^\n]*"), "pMap : typeptr");
    }

    // Owns the plug-in manager that the registries point to, so it has to live until the programs
    // of the test have run.
    std::unique_ptr<LoadedPlugins> m_Plugins;
};
} // namespace

TEST_F(ImportExportPanes, ImportPaneTakesKnownFormatsAndInsertsTheOptionsPaneForNonNativeOnes)
{
    // The native format gets by with the import pane alone, while "raw" lacks FILECFG_NATIVE and
    // so calls for the options pane. The two records differ in that flag alone.
    AddFormat("Formats.Generic maps.HF", "tif", FILECFG_NATIVE | FILECFG_LOAD);
    CFileConfig* pRaw = AddFormat("Formats.Generic maps.HF", "raw", FILECFG_LOAD);
    // A value to recognise later: 64 in the application's record, 128 in the pane's copy, and 128
    // in both after OK.
    const int32_t width = 64;
    ASSERT_TRUE(pRaw->SetOptionValue("Import.Width", VarID_int, &width));
    ASSERT_TRUE(OpenImport("ImportHF_Wizard", {VarID_WizardPane_Import}, "/maps/hill.tif"));
    auto* pDlg = PaneDlg<CWizardPaneDlg_Import>(VarID_WizardPane_Import);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Import::IDC_FILENAME), "/maps/hill.tif");
    EXPECT_TRUE(NextEnabled());
    Snapshot("import_pane");

    // The rows share one wizard, so the order matters. Going from raw to tif shows the options
    // pane being taken out again, from 2 panes to 1. Upper-case "MMF" is accepted although no
    // record was added for it, and "terrain.hf.raw" is refused although it ends in raw. The last
    // row leaves the wizard on hill.raw for the options pane that follows.
    const struct
    {
        const char* file;
        bool next;
        int panes;
    } cases[] = {{"/maps/terrain.hf.raw", false, 1}, {"/maps/hill.raw", true, 2}, {"/maps/hill.tif", true, 1},
                 {"/maps/big.MMF", true, 1},         {"/maps/notes.txt", false, 1}, {"/maps/hill.raw", true, 2}};
    for (const auto& c : cases)
    {
        SetDlgItemText(pDlg, CWizardPaneDlg_Import::IDC_FILENAME, c.file);
        Settle();
        EXPECT_EQ(NextEnabled(), c.next) << c.file;
        EXPECT_EQ(Wizard->GetPaneCount(), c.panes) << c.file;
    }
    EXPECT_TRUE(LogContains("CWizardPane_Import::SetFilename error:\r\n - file format is not recognised"));

    // The options pane works on a copy of the format record.
    ASSERT_TRUE(PressNext());
    // The pane is typed for its data and the dialog for its controls; they are separate objects,
    // and the test needs both.
    auto* pOptions = Pane<CWizardPane_ImportImageHF>(VarID_WizardPane_ImportImageHF);
    ASSERT_NE(pOptions, nullptr);
    auto* pOptDlg = PaneDlg<CWizardPaneDlg_ImportImageHF>(VarID_WizardPane_ImportImageHF);
    ASSERT_NE(pOptDlg, nullptr);
    EXPECT_EQ(GetDlgItemText(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_FORMATNAME), "raw file");
    // The altitude limits start disabled and open up when the scale box is ticked. The tick also
    // becomes DoVscale = true in the program, while MinAlt keeps the 0 it showed from the start.
    EXPECT_TRUE(GetDlgItem(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_OPTIONS)->IsEnabled());
    EXPECT_FALSE(GetDlgItem(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_MINALT)->IsEnabled());
    EXPECT_EQ(GetDlgItemText(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_MINALT), "0");
    Click(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_SCALEVALUES);
    EXPECT_TRUE(GetDlgItem(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_MINALT)->IsEnabled());
    SetDlgItemText(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_MAXALT, "800");
    SetDlgItemText(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_HSCALE, "2.5");
    Snapshot("import_options_pane");
    // Changes the option through the pane's own format, as the options dialog would. If the pane
    // shared the application's record, the next read would give 128 here instead of 64, and Cancel
    // could not drop the edit.
    const int32_t edited = 128;
    ASSERT_TRUE(FileConfigOf(pOptions->GetFormat())->SetOptionValue("Import.Width", VarID_int, &edited));
    int32_t appWidth = 0;
    ASSERT_TRUE(pRaw->GetOptionValue("Import.Width", VarID_int, &appWidth));
    EXPECT_EQ(appWidth, 64) << "the application's record changed before OK";

    ASSERT_TRUE(PressNext()); // OK
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    // OK is the moment the copy is written back to the application's record.
    ASSERT_TRUE(pRaw->GetOptionValue("Import.Width", VarID_int, &appWidth));
    EXPECT_EQ(appWidth, 128);
    // A non-native file commits proj_ImportHF_Image with the scale arguments. A native one commits
    // plain proj_ImportHF with just the file name, as the file chooser test shows.
    EXPECT_EQ(Dump("ImportHF_Wizard"), "var FileName : string = /maps/hill.raw\n"
                                       "call Project.proj_ImportHF_Image\n"
                                       "  arg FileName : string = /maps/hill.raw\n"
                                       "  arg HorizScale : float = 2.5\n"
                                       "  arg WrapFlag : bool = false\n"
                                       "  arg DoVscale : bool = true\n"
                                       "  arg MinAlt : float = 0\n"
                                       "  arg MaxAlt : float = 800\n");
}

TEST_F(ImportExportPanes, ImportPaneWithoutAFileOpensTheFileChooserAtOnce)
{
    // The filter should list the formats that can be loaded: "tif" from this record, and "mmf",
    // which is offered with no record added.
    AddFormat("Formats.Generic maps.HF", "tif", FILECFG_NATIVE | FILECFG_LOAD);
    AddFormat("Formats.Generic maps.HF", "r16", FILECFG_SAVE); // cannot load: not offered
    std::vector<std::string> filters;
    // Stands in for the system's file chooser. It records each filter it is given and answers with
    // a path; returning true means a file was picked. It must be set before OpenImport, because
    // the question comes while the wizard is being created.
    Shell.Dialog = [&](bool open, const std::string&, const std::string&, const std::string& filter,
                       std::string& path) {
        EXPECT_TRUE(open);
        filters.push_back(filter);
        path = "/maps/chosen.tif";
        return true;
    };
    ASSERT_TRUE(OpenImport("ImportHF_Wizard", {VarID_WizardPane_Import}, ""));
    // A vector with one element also proves that the chooser was opened exactly once.
    EXPECT_EQ(filters, std::vector<std::string>{"Supported formats|*.tif;;*.mmf|All files (*.*)|*.*|"});
    EXPECT_EQ(Shell.Captions, std::vector<std::string>{"Import terrain"});
    auto* pDlg = PaneDlg<CWizardPaneDlg_Import>(VarID_WizardPane_Import);
    ASSERT_NE(pDlg, nullptr);
    // The picked name goes through the same check as a typed one: "tif" is known and native, so
    // Next is enabled and, with no second pane, means OK.
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Import::IDC_FILENAME), "/maps/chosen.tif");
    EXPECT_TRUE(NextEnabled());
    ASSERT_TRUE(PressNext()); // OK
    EXPECT_EQ(Dump("ImportHF_Wizard"), "var FileName : string = /maps/chosen.tif\n"
                                       "call Project.proj_ImportHF\n"
                                       "  arg FileName : string = /maps/chosen.tif\n");
}

TEST_F(ImportExportPanes, OpenProjectPaneHandsNonNativeFilesToTheOptionsPane)
{
    // The same pair of formats as in the import pane's test, because the open pane is expected to
    // choose between them in the same way.
    AddFormat("Formats.Generic maps.HF", "tif", FILECFG_NATIVE | FILECFG_LOAD);
    AddFormat("Formats.Generic maps.HF", "raw", FILECFG_LOAD);
    ASSERT_TRUE(Open("OpenProjectWizard", {VarID_WizardPane_Open}));
    auto* pOpen = Pane<CWizardPane_Open>(VarID_WizardPane_Open);
    ASSERT_NE(pOpen, nullptr);
    // Names the file through the pane's method instead of typing it. The options pane has to be in
    // the wizard as soon as this returns, hence the pane count of 2 before Next is pressed.
    pOpen->SetFilename("/maps/hill.raw");
    EXPECT_TRUE(NextEnabled());
    ASSERT_EQ(Wizard->GetPaneCount(), 2);
    ASSERT_TRUE(PressNext());
    auto* pOptDlg = PaneDlg<CWizardPaneDlg_ImportImageHF>(VarID_WizardPane_ImportImageHF);
    ASSERT_NE(pOptDlg, nullptr);
    EXPECT_EQ(GetDlgItemText(pOptDlg, CWizardPaneDlg_ImportImageHF::IDC_FORMATNAME), "raw file");
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    // Just the call and its first argument are compared, since the scale values are covered by the
    // import pane's own test.
    const std::string dump = Dump("OpenProjectWizard");
    EXPECT_NE(dump.find("call Project.proj_ImportHF_Image\n  arg FileName : string = /maps/hill.raw\n"),
              std::string::npos)
        << dump;
    // The committed program alone would not show whether the pane also logged the file as one it
    // cannot handle.
    EXPECT_FALSE(LogContains("unhandled file type"));
}

TEST_F(ImportExportPanes, DesignMapImportReadsTheFileButLeavesTheProjectUntilOK)
{
    LoadTiffPlugin();
    if (IsSkipped())
        return;
    // The size is chosen to divide evenly: at 64 pixels to a design map pixel, 1024 x 768 gives 16
    // x 12.
    const fs::path file = WriteTiff("valley.tif", 1024, 768);
    // A small map that stands for the open project. Its width of 8 cannot be confused with the
    // file's 1024, so any write to the project before the program runs would show.
    CMapWrap* pHF = MakeMap("HF", 8, 8);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(UI_RegisterMainRoadWizardPanes());
    // The panes of the design-map import wizard.
    ASSERT_TRUE(OpenImport("ImportDM_Wizard",
                           {VarID_WizardPane_Import, VarID_WizardPane_ImportDM, VarID_WizardPane_Design2},
                           file.string()));
    ASSERT_TRUE(PressNext());
    auto* pDlg = PaneDlg<CWizardPaneDlg_ImportDM>(VarID_WizardPane_ImportDM);
    ASSERT_NE(pDlg, nullptr) << Env.ReadLog();
    // rfind with position 0 matches at the start of the text or not at all, so this tests the
    // first lines of the read-out and leaves the rest free.
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_INFO).rfind("File size: 1024 x 768\r\nDM size: 16 x 12\r\n"
                                                                        "HF size: 1024 x 768 pixels",
                                                                        0),
              0u)
        << GetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_INFO);
    Snapshot("import_dm_pane");
    // The open project is untouched while the wizard runs.
    ASSERT_TRUE(GetMap("HF", &pHF));
    // The map is fetched again by name first, since an import could have put another object in its
    // place and the old pointer would not tell.
    EXPECT_EQ(pHF->GetWidth(), 8);
    // Entry 3 of the ratio list stands for 128 height-field pixels to a design map pixel: 16 * 128
    // = 2048 and 12 * 128 = 1536. The design map itself stays at 16 x 12.
    Choose(pDlg, CWizardPaneDlg_ImportDM::IDC_RATIO, 3);
    EXPECT_NE(GetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_INFO).find("HF size: 2048 x 1536 pixels"),
              std::string::npos);
    // Back and forth reads the file once.
    ASSERT_TRUE(PressPrev());
    ASSERT_TRUE(PressNext());
    // The first and the last position of the message agree when it occurs no more than once. A
    // second read on the way forward would move the last one.
    const std::string log = Env.ReadLog();
    const std::string loaded = "loaded '" + file.string() + "' OK";
    EXPECT_EQ(log.find(loaded), log.rfind(loaded)) << log;

    ASSERT_TRUE(PressNext());
    ASSERT_TRUE(PressNext()); // OK
    // The first of the two presses leaves the import pane for the design pane, which supplies the
    // Settings.DM values; the second is OK.
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    // The file has no georeference: one metre a pixel, 64 of them a design
    // map pixel, 128 height-field pixels in that.
    EXPECT_EQ(Dump("ImportDM_Wizard"), "var FileName : string = " + file.string() +
                                           "\n"
                                           "var Settings : varlist\n"
                                           "  DM : varlist\n"
                                           "    SeaLand : int = 75\n"
                                           "    FlatSteep : int = 50\n"
                                           "    FeatureScale : int = 50\n"
                                           "    FracRough : int = 50\n"
                                           "    PeakRough : int = 50\n"
                                           "    Cliffs : int = 50\n"
                                           "    Erosion : int = 5\n"
                                           "    Lakes : int = 25\n"
                                           "call Project.proj_ImportHF\n"
                                           "  arg FileName : string = " +
                                           file.string() +
                                           "\n"
                                           "call Calc.calc_HF_Resample\n"
                                           "  arg nx : int = 16\n"
                                           "  arg ny : int = 12\n"
                                           "call Project.proj_RegSettings\n"
                                           "  arg ArgList : varlist\n"
                                           "     : string = DM.nx\n"
                                           "     : int = 16\n"
                                           "     : string = DM.ny\n"
                                           "     : int = 12\n"
                                           "     : string = DM.HF_in_DM\n"
                                           "     : int = 128\n"
                                           "     : string = HF.HorizScale\n"
                                           "     : float = 0.5\n"
                                           "     : string = HF.MosaicFlag\n"
                                           "     : bool = false\n"
                                           "     : string = HF.MosaicSize\n"
                                           "     : int = 512\n"
                                           "call Project.proj_RegSettingsEx\n"
                                           "  arg ArgList : varlist\n"
                                           "    DM : OrvelFunc = call Core.GetVar\n"
                                           "      arg VarName : string = Settings.DM\n"
                                           "call Calc.calc_DM_CreateFromHF\n"
                                           "call Project.proj_RegSettings\n"
                                           "  arg ArgList : varlist\n"
                                           "     : string = HF.MosaicFlag\n"
                                           "     : bool = false\n"
                                           "     : string = HF.MosaicSize\n"
                                           "     : int = 512\n"
                                           "     : string = HF.nx\n"
                                           "     : int = 2048\n"
                                           "     : string = HF.ny\n"
                                           "     : int = 1536\n"
                                           "call View.view_ShowMap\n"
                                           "  arg MapName : string = DM\n");
    // OK commits the program without running it, so the project still has its map of width 8 at
    // this point.
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(pHF->GetWidth(), 8);

    // Run as the command runs it: the new project's design map comes from
    // the file, the height field's size is registered for its inflation.
    GetScriptEngine().ExecuteProgram("ImportDM_Wizard", true);
    // The design map is created by the program, so it is fetched after the run. Its 16 x 12 come
    // from the resample step, which shrinks the loaded height field before the design map is made
    // from it.
    CMapWrap* pDM = nullptr;
    ASSERT_TRUE(GetMap("DM", &pDM));
    EXPECT_EQ(pDM->GetWidth(), 16) << Env.ReadLog();
    EXPECT_EQ(pDM->GetHeight(), 12);
    // The full size of 2048 is registered as a setting near the end of the program, after the
    // design map has been created from the 16 x 12 field.
    int32_t hfNx = 0, ratio = 0;
    EXPECT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &hfNx));
    EXPECT_TRUE(Group().Settings().Get("DM.HF_in_DM", VarID_int, &ratio));
    EXPECT_EQ(hfNx, 2048);
    EXPECT_EQ(ratio, 128);
}

TEST_F(ImportExportPanes, DesignMapImportOfAnUnreadableFileGoesBackToTheImportPane)
{
    LoadTiffPlugin();
    if (IsSkipped())
        return;
    // The name passes the import pane, which goes by the extension; the contents fail when the
    // design-map pane tries to load them. The stream is a temporary and closes at the end of its
    // statement, so the text is on disk before the wizard opens the file.
    const fs::path file = Env.Env.Root() / "broken.tif";
    { std::ofstream(file) << "not a TIFF"; }
    ASSERT_TRUE(OpenImport("ImportDM_Wizard", {VarID_WizardPane_Import, VarID_WizardPane_ImportDM}, file.string()));
    ASSERT_TRUE(PressNext());
    // PressNext succeeds because the button was enabled, yet the wizard ends up on pane 0 again.
    // The index and the existing dialog together show that the user can pick another file.
    EXPECT_EQ(Wizard->GetActiveIndex(), 0);
    EXPECT_NE(PaneDlg<CWizardPaneDlg_Import>(VarID_WizardPane_Import), nullptr);
    EXPECT_TRUE(LogContains("Error loading file"));
    EXPECT_TRUE(ErrorContains("CWizardPane_ImportDM::LoadMapFile error:\r\n - cannot load"));
}

TEST_F(ImportExportPanes, DesignMapImportAsksForAMosaicAndRefusesBeyondTheLimits)
{
    LoadTiffPlugin();
    if (IsSkipped())
        return;
    // Large enough for both limits to be reached with whole numbers, and small enough to be
    // written as a real file.
    const fs::path file = WriteTiff("big.tif", 4096, 4096);
    ASSERT_TRUE(OpenImport("ImportDM_Wizard", {VarID_WizardPane_Import, VarID_WizardPane_ImportDM}, file.string()));
    ASSERT_TRUE(PressNext());
    auto* pDlg = PaneDlg<CWizardPaneDlg_ImportDM>(VarID_WizardPane_ImportDM);
    ASSERT_NE(pDlg, nullptr) << Env.ReadLog();
    auto* pPane = Pane<CWizardPane_ImportDM>(VarID_WizardPane_ImportDM);

    // A tile size of 0 or 1 is put back.
    SetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_TILE, "1");
    Settle();
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_TILE), "512");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Silly value warning"});
    // Cleared after each check, so that the next comparison sees just the boxes raised by its own
    // step.
    Env.Boxes.Clear();

    // 4096 / 16 at 64 is 16384 pixels a side: a mosaic, asked for once.
    SetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_DOWNSAMPLE, "16");
    // Called by hand, as setting the text does not mean that the user has finished with the field.
    // It is the step that turns the new factor into a design map size, 4096 / 16 = 256.
    pDlg->OnDownSamplingDone();
    EXPECT_EQ(pPane->V.DMWidth, 256);
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Maps larger than 8224 x 8224 heightfield pixels must be saved as mosaics."});
    // The first Next ticks the mosaic box and stays on the pane, so the user sees the change
    // before accepting it. The read-out follows from the tile size: 16384 / 512 = 32 tiles a side.
    EXPECT_TRUE(IsDlgButtonChecked(pDlg, CWizardPaneDlg_ImportDM::IDC_MOSAIC));
    EXPECT_FALSE(Wizard->Ended());
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_TILETEXT), "32 x 32 mosaic");
    Env.Boxes.Clear();

    // Beyond 131072 a side even a mosaic is refused; the count passes 2^32.
    Click(pDlg, CWizardPaneDlg_ImportDM::IDC_SPECIFY);
    // One design map pixel too many: 2049 * 64 = 131136, which is 64 over the limit of 131072. The
    // height of 2048 lies exactly on it.
    SetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_DMWIDTH, "2049");
    SetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_DMHEIGHT, "2048");
    Settle();
    ASSERT_TRUE(PressNext());
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text.rfind("The output heightfield exceeds the size limit of 131072 x 131072", 0),
              0u);
    EXPECT_FALSE(Wizard->Ended());
    // 2048 * 64 = 131072 equals the limit and is accepted, so the limit itself is allowed. The
    // mosaic box is still ticked from before, so no question comes up and Next ends the wizard.
    SetDlgItemText(pDlg, CWizardPaneDlg_ImportDM::IDC_DMWIDTH, "2048");
    Settle();
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    EXPECT_NE(Dump("ImportDM_Wizard").find("     : string = HF.nx\n     : int = 131072\n"), std::string::npos);
}

TEST_F(ImportExportPanes, MosaicPaneOffersTileFormatsAndStepsTheTileSize)
{
    // Three records for three cases: "hff" has all flags, "png" can store tiles but is not native,
    // and "tif" is native but cannot store tiles. With the native rule on, "hff" alone passes.
    AddFormat("Formats.Generic maps.HF", "hff", FILECFG_ALL, true);
    CFileConfig* pPng = AddFormat("Formats.Generic maps.HF", "png",
                                  FILECFG_MOSAIC | FILECFG_SAVETILE | FILECFG_LOADTILE | FILECFG_SAVE);
    AddFormat("Formats.Generic maps.HF", "tif", FILECFG_NATIVE | FILECFG_LOAD);
    const int32_t level = 6;
    ASSERT_TRUE(pPng->SetOptionValue("Level", VarID_int, &level));
    Wizard = std::make_unique<CWizardDlg>(nullptr);
    Wizard->ProgramName = "MosaicWizard";
    CWizardPane* pBase = nullptr;
    ASSERT_TRUE(Wizard->AddPane(VarID_WizardPane_Mosaic, &pBase));
    auto* pPane = dynamic_cast<CWizardPane_Mosaic*>(pBase);
    ASSERT_NE(pPane, nullptr);
    // The pane is given the map's data directly, with no map behind it. The export pane fills in
    // these fields in real use, and they must be set before CreateAndInit builds the list and the
    // read-outs.
    pPane->MapName = "HF";
    pPane->MapTypeName = "HF";
    pPane->MapType = MAPTYPE_HF;
    pPane->MapWidth = pPane->MapHeight = 1000;
    ASSERT_TRUE(Wizard->CreateAndInit());
    Wizard->Show();
    Settle();
    auto* pDlg = PaneDlg<CWizardPaneDlg_Mosaic>(VarID_WizardPane_Mosaic);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(Entries(pDlg, CWizardPaneDlg_Mosaic::IDC_FORMAT), std::vector<std::string>{"hff"});
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_TILETEXT), "2 x 2 mosaic");
    Snapshot("mosaic_pane");

    // A delta of -1 makes tiles larger and +1 smaller, in powers of two. At 8192 and at 64 the
    // value stays and a beep tells the user why. A typed value in between moves to the next power,
    // so 100 goes down to 64, and from 0 the first step up is 1.
    const struct
    {
        const char* typed;
        int delta;
        const char* shown;
        bool beep;
    } spins[] = {{"8192", -1, "8192", true}, {"64", 1, "64", true}, {"100", 1, "64", false}, {"0", -1, "1", false}};
    for (const auto& s : spins)
    {
        // The sound log grows over the whole test, so each row compares its length before and
        // after instead of the total.
        const size_t beeps = Sound.Calls().size();
        SetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_TILE, s.typed);
        pDlg->OnSpin(s.delta);
        EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_TILE), s.shown) << s.typed;
        EXPECT_EQ(Sound.Calls().size() - beeps, s.beep ? 1u : 0u) << s.typed;
    }
    // A tile of 1024 covers the whole 1000-pixel map, so the read-out questions the choice instead
    // of giving a count.
    SetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_TILE, "1024");
    Settle();
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_TILETEXT), "One tile in mosaic?");

    // Without the native rule the tile formats without flag 1 come too;
    // the copy's options are its own.
    pPane->NativeFormatsOnly = false;
    ASSERT_TRUE(pPane->LookupFormatList());
    // Order matters: the list is rebuilt under the new rule before the index is set, because entry
    // 1, "png", does not exist in the old list. UpdateData(false) then copies the fields to the
    // controls.
    pPane->FormatIndex = 1;
    pPane->UpdateData(false);
    EXPECT_EQ(Entries(pDlg, CWizardPaneDlg_Mosaic::IDC_FORMAT), (std::vector<std::string>{"hff", "png"}));
    EXPECT_TRUE(GetDlgItem(pDlg, CWizardPaneDlg_Mosaic::IDC_OPTIONS)->IsEnabled());
    // An edit in the options dialog must not reach the application's record, so the pane has to
    // hand out an object other than pPng.
    EXPECT_NE(FileConfigOf(pPane->GetChosenFormat()), pPng);

    // A name that would leave the mosaic's folder is refused.
    pPane->NameEditable = true;
    pPane->UpdateData(false);
    // An empty name, a step up to the parent folder and a subfolder. OnNext is called directly, so
    // its false result is seen without the wizard's own handling, and each refusal must explain
    // itself with one box.
    for (const char* name : {"", "../x", "a/b"})
    {
        Env.Boxes.Clear();
        SetDlgItemText(pDlg, CWizardPaneDlg_Mosaic::IDC_NAME, name);
        EXPECT_FALSE(pPane->OnNext()) << name;
        EXPECT_EQ(Env.Boxes.Count(), 1u) << name;
    }

    // A map type without tile formats: an empty list, "Options..." off.
    pPane->MapName = "WM";
    // No formats were added for this map type, so the lookup returns false. The index is reset to
    // -1 beforehand, since an index left from the old list would point past the end of an empty
    // one.
    pPane->MapType = MAPTYPE_WM;
    pPane->FormatIndex = -1;
    EXPECT_FALSE(pPane->LookupFormatList());
    pPane->UpdateData(false);
    EXPECT_TRUE(Entries(pDlg, CWizardPaneDlg_Mosaic::IDC_FORMAT).empty());
    EXPECT_FALSE(GetDlgItem(pDlg, CWizardPaneDlg_Mosaic::IDC_OPTIONS)->IsEnabled());
}

TEST_F(ImportExportPanes, ExportPaneFixesTheNameSizeAndFolderAndCommitsTheExport)
{
    // "jpg" can be loaded but not saved, so the export list leaves it out. "bmp" can be saved but
    // has no tile flags, which matters once the mosaic box is ticked.
    AddFormat("Formats.Generic maps.RGB", "bmp", FILECFG_LOAD | FILECFG_SAVE);
    AddFormat("Formats.Generic maps.RGB", "png", FILECFG_ALL, true);
    AddFormat("Formats.Generic maps.RGB", "jpg", FILECFG_LOAD);
    CMapWrap* pTX = MakeMap("TX", 1024, 768, MAPTYPE_RGB);
    ASSERT_NE(pTX, nullptr);
    Wizard = std::make_unique<CWizardDlg>(nullptr);
    Wizard->ProgramName = "ExportWizard";
    // The start pane is named first and then fetched, because the map has to be attached before
    // CreateAndInit fills the controls from it.
    Wizard->SetStartPane(VarID_WizardPane_Export);
    CWizardPane* pBase = nullptr;
    ASSERT_TRUE(Wizard->GetPaneByType(VarID_WizardPane_Export, &pBase));
    auto* pPane = dynamic_cast<CWizardPane_Export*>(pBase);
    ASSERT_NE(pPane, nullptr);
    ASSERT_TRUE(pPane->AttachMap(pTX));
    EXPECT_EQ(pPane->FormatIndex, 1); // the default format
    ASSERT_TRUE(Wizard->CreateAndInit());
    Wizard->Show();
    Settle();
    auto* pDlg = PaneDlg<CWizardPaneDlg_Export>(VarID_WizardPane_Export);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(Entries(pDlg, CWizardPaneDlg_Export::IDC_FORMAT), (std::vector<std::string>{"bmp", "png"}));

    // Another format changes only the last extension.
    SetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_FILENAME, "my.terrain");
    // Called by hand to end the edit. ".terrain" is taken for an extension and replaced by that of
    // the current format, png, instead of being kept in front of it.
    pDlg->OnFileNameDone();
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_FILENAME), "my.png");
    Choose(pDlg, CWizardPaneDlg_Export::IDC_FORMAT, 0);
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_FILENAME), "my.bmp");

    // Resizing with the aspect locked.
    Click(pDlg, CWizardPaneDlg_Export::IDC_RESIZE);
    SetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_WIDTH, "512");
    Settle();
    // The height follows the width in the map's own ratio: 512 * 768 / 1024 = 384.
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_HEIGHT), "384");
    Snapshot("export_pane");

    // The mosaic box brings the mosaic pane with the map's name.
    Click(pDlg, CWizardPaneDlg_Export::IDC_MOSAIC);
    ASSERT_TRUE(Wizard->IsNextPane(VarID_WizardPane_Mosaic));
    auto* pMosaic = Pane<CWizardPane_Mosaic>(VarID_WizardPane_Mosaic);
    ASSERT_NE(pMosaic, nullptr);
    EXPECT_EQ(pMosaic->MapName, "TX");
    // The mosaic pane gets its map name, tile size and type as soon as the box is ticked. From
    // then on the export file is the mosaic's own .mmf file, and the format of the tiles is chosen
    // on the next pane.
    EXPECT_EQ(pMosaic->TileSize, 512);
    EXPECT_EQ(pMosaic->MapTypeName, "RGB");
    EXPECT_EQ(GetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_FILENAME), "my.mmf");
    EXPECT_EQ(Entries(pDlg, CWizardPaneDlg_Export::IDC_FORMAT), std::vector<std::string>{"M4TR mosaic map"});

    // A bare name of a never-saved project and map goes to the user's maps
    // folder, which is made; the process's folder stays.
    const fs::path cwd = fs::current_path();
    // The answer must be queued before Next is pressed, because the question is asked and answered
    // inside that call.
    Env.Boxes.QueueAnswer(platform::IDOK);
    ASSERT_TRUE(PressNext());
    const fs::path maps = fs::path(platform::GetUserProfileDir()) / "M4TR" / "maps";
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "No folder was given. Do you want the file to be created in the default "
                                         "folder?\r\n\r\n" +
                                             maps.string() + "/");
    EXPECT_TRUE(fs::is_directory(maps));
    // The pane stores the full path, so the later export does not depend on the process's current
    // folder.
    EXPECT_EQ(pPane->FileName, (maps / "my.mmf").string());
    EXPECT_EQ(fs::current_path(), cwd);
    // Next hands over the resized 512 x 384, not the map's own 1024 x 768, so that the tile count
    // on the mosaic pane fits what will be written.
    EXPECT_EQ(pMosaic->MapWidth, 512);
    EXPECT_EQ(pMosaic->MapHeight, 384);
    Snapshot("export_mosaic_pane");

    ASSERT_TRUE(PressNext()); // OK
    EXPECT_EQ(Wizard->GetResult(), platform::IDOK);
    // The tile format is "png" although "bmp" was picked on the export pane before the box was
    // ticked: "bmp" cannot store tiles. The new size appears as nxNew and nyNew, so the resize is
    // left to the export call.
    const std::string dump = Dump("ExportWizard");
    EXPECT_EQ(dump, "call MemberFunc.map.ExportMosaic_int\n"
                    "  arg pMap : typeptr\n"
                    "  arg FileName : string = " +
                        (maps / "my.mmf").string() +
                        "\n"
                        "  arg FileConfig : varlist\n"
                        "    png : FileConfig\n"
                        "  arg MapName : string = TX\n"
                        "  arg TileSize : int = 512\n"
                        "  arg nxNew : int = 512\n"
                        "  arg nyNew : int = 384\n")
        << dump;
}

TEST_F(ImportExportPanes, ExportPaneRefusesToResizeAHeightfield)
{
    // One format that can do everything, so a refusal to resize can come from the map type alone.
    AddFormat("Formats.Generic maps.HF", "hff", FILECFG_ALL, true);
    CMapWrap* pHF = MakeMap("HF", 64, 32);
    ASSERT_NE(pHF, nullptr);
    Wizard = std::make_unique<CWizardDlg>(nullptr);
    Wizard->ProgramName = "ExportWizard";
    Wizard->SetStartPane(VarID_WizardPane_Export);
    CWizardPane* pBase = nullptr;
    ASSERT_TRUE(Wizard->GetPaneByType(VarID_WizardPane_Export, &pBase));
    ASSERT_TRUE(static_cast<CWizardPane_Export*>(pBase)->AttachMap(pHF));
    ASSERT_TRUE(Wizard->CreateAndInit());
    Wizard->Show();
    Settle();
    auto* pDlg = PaneDlg<CWizardPaneDlg_Export>(VarID_WizardPane_Export);
    ASSERT_NE(pDlg, nullptr);
    // The click ticks the box and the pane has to take the tick back. Otherwise the dialog would
    // show a resize that is not going to happen.
    Click(pDlg, CWizardPaneDlg_Export::IDC_RESIZE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Sorry, this map type cannot be resized."});
    EXPECT_FALSE(IsDlgButtonChecked(pDlg, CWizardPaneDlg_Export::IDC_RESIZE));
    // An absolute name needs no folder question; the commit names the map's
    // own size and the chosen format.
    SetDlgItemText(pDlg, CWizardPaneDlg_Export::IDC_FILENAME, "/out/hill.hff");
    Env.Boxes.Clear();
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(Dump("ExportWizard"), "call MemberFunc.map.Export_int\n"
                                    "  arg pMap : typeptr\n"
                                    "  arg FileName : string = /out/hill.hff\n"
                                    "  arg FileConfig : varlist\n"
                                    "    hff : FileConfig\n"
                                    "  arg nxNew : int = 64\n"
                                    "  arg nyNew : int = 32\n");
}

TEST_F(ImportExportPanes, CommandLineImportOfANonNativeTiffRunsTheWizardAndImports)
{
    LoadTiffPlugin();
    if (IsSkipped())
        return;
    // Looked up after the plug-ins are loaded, since the record is made by them.
    CFileConfig* pTiff = TiffFormat();
    ASSERT_NE(pTiff, nullptr);
    // Changes the loaded record itself, so the lookup during the import sees a non-native format.
    // TearDown deletes the whole list, which keeps the change from reaching another test.
    pTiff->Flags &= ~FILECFG_NATIVE; // a format that needs the options pane
    const fs::path file = WriteTiff("hill.tif", 64, 48);
    // The import runs its own wizard and returns after it has ended, so the key presses are
    // supplied beforehand as a callback. PressNext is fully qualified because the fixture has a
    // member of that name, which would hide the function that takes a dialog.
    WizardRunner runner([](CWizardDlg& dlg) {
        EXPECT_EQ(dlg.GetPaneCount(), 2);
        EXPECT_TRUE(m4tr::test::PressNext(dlg));
        EXPECT_TRUE(m4tr::test::PressNext(dlg)); // OK
    });
    CProgramProjectShell().RunImportWizard(file.string());
    // Checked first, because a wizard that never came up would leave the expectations inside the
    // callback unchecked.
    EXPECT_EQ(runner.Runs(), 1);
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(pHF->GetWidth(), 64) << Env.ReadLog();
    EXPECT_EQ(pHF->GetHeight(), 48);
    // The file carries no scale and the callback types none, so 10 is the value that an untouched
    // options pane gives.
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 10.0f);
}
