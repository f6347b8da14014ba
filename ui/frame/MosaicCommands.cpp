/*
 * Carries out the menu commands that combine, split, seam-fix and re-tile mosaic layers, and those
 * that rotate or mirror a layer through plug-in functions, and decides when each is enabled. The
 * handlers look up the project and the shown layer afresh, ask the user where needed, take an undo
 * backup and then change the layer. Dialogs and wizard panes are reached through the objects that
 * ProgramWindows() hands out. The update rules work on a frame state snapshot instead of live
 * layers, so handlers test again what they depend on.
 */
#include "ui/frame/MosaicCommands.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/UndoWrappers.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "project/CMapGroup.h"
#include "project/COrvelBlock.h"
#include "project/COrvelEngine.h"
#include "project/COrvelFunc.h"
#include "project/COrvelProgram.h"
#include "project/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/frame/WizardPaneLinks.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CWizardPane_Export.h"
#include "ui/wizard/panes/CWizardPane_Mosaic.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/VarUI.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kSplitHelp = "/docs/doku.php?id=m4tr:userguide:ops:mosaic#splitting_a_map_into_a_mosaic";

class CProgramMosaicAsks final : public IMosaicCommandAsks
{
  public:
    bool AskSeamTileSize(int& value) override
    {
        // The number is edited as a typed variable, with the caller's value as the starting one.
        // On an early false the caller's value is unchanged.
        CVar var;
        if (!var.Create(VarID_int, "Tile size") || !var.SetValue(&value))
            return false;
        if (!VarUI_EditVar(&var, "Enter tile size (px)", nullptr))
            return false;
        return var.GetValue(&value);
    }
    // The text goes in as the proposal and is replaced only on OK. It comes back unchecked;
    // MosaicCmd_ParseTileSize judges it.
    bool AskNewTileSize(std::string& text) override
    {
        CTextEdit_dlg dlg(nullptr);
        dlg.SetCaption("Enter tile size", false);
        dlg.Resizable = false;
        dlg.Multiline = false;
        dlg.Text = text;
        if (dlg.DoModal() != platform::IDOK)
            return false;
        text = dlg.Text;
        return true;
    }
};

CProgramMosaicAsks g_ProgramAsks;


// The shown layer with its name; null when the view, the project or the
// layer is missing.
CMapWrap* ShownLayer(CMainFrame& frame, std::string& name)
{
    CM4TRView* view = frame.GetView();
    CMapWrap* map = nullptr;
    // The order matters: the view fills in the name, and only a name that is not empty is looked
    // up in the project.
    if (!view || !view->GetActiveMapName(name) || name.empty() || !GetMap(name.c_str(), &map))
        return nullptr;
    return map;
}

void RefreshView(CMainFrame& frame)
{
    if (CM4TRView* view = frame.GetView())
        view->RedrawMap(false);
}

// Returns nothing, so that a void handler can report and leave in one statement: return Fail(...).
void Fail(const char* caller, const std::string& reason)
{
    ReportError(std::string("CMainFrame::") + caller + " error:\r\n - " + reason);
}

// One file's move by renaming, within one file system.
struct FileMove
{
    std::string From;
    std::string To;
};

// Moves back the first count moves, last first.
void MoveFilesBack(const std::vector<FileMove>& moves, size_t count)
{
    // With count 3 this visits 2, 1 and 0; with count 0 it does nothing, where a plain i >= 0 test
    // on an unsigned index would never end.
    for (size_t i = count; i-- > 0;)
    {
        std::error_code ec;
        fs::rename(moves[i].To, moves[i].From, ec);
        // A file that cannot go back is logged and the loop goes on, so that the remaining files
        // still return.
        if (ec)
            WriteLogStr("CMainFrame::OnCalcMosaicSettilesize warning:\r\n - cannot move '" + moves[i].To + "' back: " +
                        ec.message());
    }
}

// Every move or none: the first that fails undoes those before it.
bool MoveFiles(const std::vector<FileMove>& moves, std::string& why)
{
    for (size_t i = 0; i < moves.size(); ++i)
    {
        std::error_code ec;
        fs::rename(moves[i].From, moves[i].To, ec);
        if (ec)
        {
            why = "cannot move '" + moves[i].From + "' to '" + moves[i].To + "': " + ec.message();
            // Here i is the number of moves already done: a failure at index 2 undoes 1 and 0, and
            // leaves out the move that failed.
            MoveFilesBack(moves, i);
            return false;
        }
    }
    return true;
}

// The tile files of a mosaic's grid, by the names it gives them.
std::set<std::string> TileFiles(CMapWrap& map)
{
    // A set, so a name that several grid cells share is listed once. A layer without a mosaic
    // gives an empty set.
    std::set<std::string> files;
    CMosaicMap* mosaic = map.GetMosaic();
    if (!mosaic)
        return files;
    for (int ty = 0; ty < mosaic->GetnMapsY(); ++ty)
        for (int tx = 0; tx < mosaic->GetnMapsX(); ++tx)
            if (std::string name; mosaic->GetTileName(tx, ty, name))
                files.insert(name);
    return files;
}

// The layer may have its storage changed: initialised and not busy.
const CMapState* ChangeableShown(const CFrameState& s)
{
    const CMapState* shown = s.Ready ? s.ShownLayer() : nullptr;
    return shown && shown->Initialised && !shown->Busy ? shown : nullptr;
}

// Pairs the plug-in function's name with the notice shown when that function does not exist. The
// command and its update rule read the same constant, so both ask for the same function.
struct Transform
{
    const char* Function;
    const char* Missing;
};
const char* const kRotateMissing = "You must have the 'kvRotate' plugin installed/enabled to rotate map layers.";
const char* const kMirrorMissing = "You must have the 'kvRotate' plugin installed/enabled to mirror map layers.";
const Transform kRotateCW{"UI.kvRotate.RotateActiveCW", kRotateMissing};
const Transform kRotateCCW{"UI.kvRotate.RotateActiveCCW", kRotateMissing};
const Transform kMirrorX{"UI.kvRotate.MirrorActiveX", kMirrorMissing};
const Transform kMirrorY{"UI.kvRotate.MirrorActiveY", kMirrorMissing};
const Transform kMirrorXY{"UI.kvRotate.MirrorActiveXY", kMirrorMissing};

void RunTransform(const Transform& t)
{
    // Looked up by name at each call, so the command still answers with a notice when the plug-in
    // is not there.
    IQelFunc* fn = FN_GetQelFunc(t.Function);
    if (!fn)
    {
        ShowNotification(t.Missing, platform::MB_ICONWARNING);
        return;
    }
    (void)fn->CallFunction(nullptr, nullptr); // the plug-in reports its own failures
}

// Asks for more than the mosaic rules do: a project, a frame that is neither busy nor shutting
// down, and the plug-in's function. Without the plug-in the item is therefore greyed out.
CmdUi TransformRule(const CFrameState& s, const Transform& t)
{
    const CMapState* shown = s.ShownLayer();
    return Enabled(s.Ready && !s.ShuttingDown && s.HasProject && !s.Busy && shown && shown->Ready && !shown->Busy &&
                   s.FunctionExists(t.Function));
}

// Builds the program "FixSeams": block "main" starts block "threadop" on
// the calculation thread, which runs the seam fix of the layer.
bool BuildFixSeams(COrvelEngine& engine, CMapWrap* map, int tileSize)
{
    const char* caller = "OnCalcMosaicSeamfix";
    // A program left from an earlier run is dropped first, so the calls are not added to its old
    // blocks.
    engine.DeleteProgram("FixSeams");
    COrvelProgram* program = nullptr;
    COrvelBlock* main = nullptr;
    COrvelBlock* threadop = nullptr;
    COrvelFunc* run = nullptr;
    if (!engine.CreateProgram("FixSeams", &program) || !program || !program->GetOrCreateBlock("main", &main) ||
        !main || !program->GetOrCreateBlock("threadop", &threadop) || !threadop ||
        !main->AddFuncCall("Project.proj_RunThreadOp", &run) || !run)
    {
        // From here on a failure leaves a half-built program in the engine; the caller deletes it
        // when this returns false.
        Fail(caller, "cannot create function");
        return false;
    }
    // The first argument of the thread call is the block to run, passed as an address with its
    // type tag. The block is filled further down, which is early enough because the program runs
    // only after this function returns.
    const TypePtr block{threadop, VarID_OrvelBlock};
    if (!run->Args().SetItemValueI(0, VarID_typeptr, &block))
    {
        Fail(caller, "cannot get blockptr data");
        return false;
    }
    COrvelFunc* fix = nullptr;
    if (!threadop->AddFuncCall("MemberFunc.map.mosaic_SeamFix", &fix) || !fix)
    {
        Fail(caller, "cannot initialise function");
        return false;
    }
    // The layer is passed by address, not by name, so the program works on exactly the layer the
    // user had in view.
    const TypePtr layer{map, VarID_map};
    if (!fix->Args().SetItemValueA("pMap", VarID_typeptr, &layer))
    {
        Fail(caller, "cannot get pMap typeptr data");
        return false;
    }
    const int32_t size = tileSize;
    if (!fix->Args().SetItemValueA("TileSize", VarID_int, &size))
    {
        Fail(caller, "cannot set TileSize data");
        return false;
    }
    return true;
}
} // namespace

// The commands reach these questions only through the interface, so other answers can stand in for
// the dialogs.
IMosaicCommandAsks& CProgramWindows::MosaicCommandAsks()
{
    return g_ProgramAsks;
}

namespace
{
// The program's own mosaic (217) and export (216) panes.
const WizardPaneLinks kRealPanes{
    [](CWizardPane& pane, const MosaicPaneSetup& setup) {
        // A pane of another class gives null and so false, which the split command reports as a
        // missing wizard pane.
        auto* mosaic = dynamic_cast<CWizardPane_Mosaic*>(&pane);
        if (!mosaic)
            return false;
        mosaic->HelpPage = setup.HelpPage;
        mosaic->MapName = setup.MapName;
        mosaic->MapTypeName = setup.MapTypeName;
        mosaic->MapType = setup.MapType;
        mosaic->TileSize = setup.TileSize;
        mosaic->MapWidth = setup.Width;
        mosaic->MapHeight = setup.Height;
        mosaic->NameEditable = setup.NameEditable;
        mosaic->NativeFormatsOnly = setup.NativeOnly;
        mosaic->LookupOnShow = setup.LookupOnShow;
        return true;
    },
    [](CWizardPane& pane) {
        auto* mosaic = dynamic_cast<CWizardPane_Mosaic*>(&pane);
        return mosaic && mosaic->LookupFormatList();
    },
    [](CWizardPane& pane, MosaicPaneChoice& choice) {
        auto* mosaic = dynamic_cast<CWizardPane_Mosaic*>(&pane);
        if (!mosaic)
            return false;
        choice.TileSize = mosaic->TileSize;
        // The index counts from 0; the split command adds 1 when it shows it beside the count.
        choice.FormatIndex = mosaic->FormatIndex;
        choice.FormatCount = mosaic->FormatList.nItems();
        choice.Format = mosaic->GetChosenFormat();
        return true;
    },
    [](CWizardPane& pane, CMapWrap* map) {
        auto* exportPane = dynamic_cast<CWizardPane_Export*>(&pane);
        return exportPane && exportPane->AttachMap(map);
    },
};
} // namespace

const WizardPaneLinks& CProgramWindows::PaneLinks()
{
    return kRealPanes;
}

// Takes a whole decimal number between kMosaicMinTileSize and kMosaicMaxTileSize, with blanks or
// tabs around it. The value is written only on success, so a refused text leaves the caller's
// number alone.
bool MosaicCmd_ParseTileSize(const std::string& text, int& value)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    // For " 256 " first is 1 and last is 3, so substr(1, 3) gives "256". A text of blanks only has
    // no first position and becomes empty.
    const std::string t = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (t.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(t.c_str(), &end, 10);
    // The end test refuses text after the digits, such as "256px". The range is checked while the
    // number is still a long, so the cast below cannot cut it.
    if (errno != 0 || !end || *end != '\0' || parsed < kMosaicMinTileSize || parsed > kMosaicMaxTileSize)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// --- Commands -----------------------------------------------------------------------

void MosaicCmd_OnCalcMosaicCombine(CMainFrame& frame)
{
    WriteLogStr("OnCalcMosaicCombine (CMainFrame)");
    if (!frame.GetView())
        return Fail("OnCalcMosaicCombine", "cannot get view handle");
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return Fail("OnCalcMosaicCombine", "cannot get project handle");
    std::string name;
    CMapWrap* map = ShownLayer(frame, name);
    if (!map)
        return Fail("OnCalcMosaicCombine", "cannot get map handle");
    // The backup comes after the checks and before the change: a refused command leaves no backup,
    // and a real one saves the layer as it was.
    M4TRundo_AutoBackup(name.c_str(), "Combine mosaic", 0, "view.Refresh");
    if (!group->CombineMosaic(map))
    {
        Fail("OnCalcMosaicCombine", "call to CMapGroup::CombineMosaic failed");
        ShowNotification("Operation failed!", platform::MB_ICONERROR);
        return;
    }
    ShowNotification("Operation successful!", platform::MB_ICONINFORMATION);
    RefreshView(frame);
}

// Runs in three stages: prepare the wizard's mosaic pane and its format list, let the user choose,
// then split with the choice. Leaving before OK changes no layer, though the project may by then
// have been saved, because a project without a path must be saved first.
void MosaicCmd_OnCalcMosaicSplit(CMainFrame& frame)
{
    const char* caller = "OnCalcMosaicSplit";
    WriteLogStr("OnCalcMosaicSplit (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!frame.GetView() || !group)
        return;
    std::string name;
    CMapWrap* map = ShownLayer(frame, name);
    if (!map)
        return Fail(caller, "cannot get map");
    // The layer's name becomes a folder and file names of the project.
    if (!IsSafeName(name))
        return Fail(caller, "the layer name '" + name +
                                "' must be a plain name (no folders, \"..\" or control characters)");
    std::string typeName;
    if (!GetMapTypeShortName(map->GetMapType(), typeName) || typeName.empty())
        typeName = name;
    // The tiles go into a folder below the project's own, so without a project path there is
    // nowhere to write them.
    if (!group->HasProjectPath() && !group->DemandSaveGroup())
    {
        platform::MessageBox("Operation aborted", platform::MB_OK);
        return;
    }

    CWizardDlg dlg(nullptr);
    dlg.SetStartPane(VarID_WizardPane_Mosaic);
    const WizardPaneLinks& links = ProgramWindows().PaneLinks();
    const int index = dlg.FindPane(VarID_WizardPane_Mosaic);
    CWizardPane* pane = index >= 0 ? dlg.GetPane(index) : nullptr;
    MosaicPaneSetup setup;
    setup.HelpPage = kSplitHelp;
    setup.MapName = name;
    setup.MapTypeName = typeName;
    setup.MapType = map->GetMapType();
    setup.TileSize = 512;
    setup.Width = map->GetWidth();
    setup.Height = map->GetHeight();
    setup.NameEditable = false;
    setup.NativeOnly = true;
    // The lookup is called by hand below, before the dialog shows, so the pane need not repeat it
    // when shown.
    setup.LookupOnShow = false;
    // The links are tested too, since a set of links may leave a function out. PresetMosaic comes
    // last because it needs the pane and the link.
    if (!pane || !links.PresetMosaic || !links.LookupMosaicFormats || !links.ReadMosaic ||
        !links.PresetMosaic(*pane, setup))
        return Fail(caller, "cannot get wizard pane");
    // Done before the dialog runs, so that the user gets a message instead of a wizard with no
    // format to pick.
    if (!links.LookupMosaicFormats(*pane))
    {
        platform::MessageBox("There are no mosaic-friendly file formats for this map type.", platform::MB_OK);
        return;
    }
    if (dlg.DoModal() != platform::IDOK)
        return;
    M4TRundo_AutoBackup(name.c_str(), "Split mosaic", 0, "view.Refresh");
    // The pane's commit filled the dialog's default program; it is not run.
    GetScriptEngine().DeleteProgram(dlg.GetProgramName().c_str());

    // The pane belongs to the dialog, which lives until the end of this function, so its choice
    // can still be read after the window has closed.
    MosaicPaneChoice choice;
    if (!links.ReadMosaic(*pane, choice) || !choice.Format)
        return Fail(caller, FormatStr("cannot get selected format (%d of %d)", choice.FormatIndex + 1, choice.FormatCount));
    const CFileConfig* format = FileConfigOf(choice.Format);
    if (!format)
        return Fail(caller, "cannot get format data");
    // Both bits must be set: masking with the pair and comparing with the pair refuses a format
    // that has only one of them.
    if ((format->Flags & (FILECFG_NATIVE | FILECFG_MOSAIC)) != (FILECFG_NATIVE | FILECFG_MOSAIC))
    {
        ShowNotification("The selected file format '" + format->FullName +
                             "' must be 'native' and 'mosaic'\r\nfor the split-to-mosaic option to work. Please "
                             "refer to the 'File\r\nPreferences' dialog.",
                         platform::MB_ICONINFORMATION);
        return;
    }
    // The chosen format becomes the layer's active one before the split, under the layer's name,
    // type and file extension.
    SetActiveFormatFor(name.c_str(), map->GetMapType(), format->FileExt.c_str());
    const std::string folder = group->GetProjectFolder();
    // With folder "/p", project "Isle" and layer "HF" this is "/p/HF/Isle_HF": a folder for the
    // layer and a common start for its file names.
    const std::string path = folder + "/" + name + "/" + group->GetProjectName() + "_" + name;
    if (!group->SplitToMosaic(map, choice.TileSize, name.c_str(), path.c_str(), choice.Format))
        return; // the project reported why
    ShowNotification("Operation successful!", platform::MB_ICONINFORMATION);
    // Reached only after a successful split, so a failed one does not cause the project to be
    // saved.
    FileCmd_OnSaveProjectFile(frame);
    RefreshView(frame);
}

// Only prepares the work: it asks for a tile size, builds a small program around the layer and
// starts it. The seam fix itself belongs to that program, so no result is announced here.
void MosaicCmd_OnCalcMosaicSeamfix(CMainFrame& frame)
{
    WriteLogStr("OnCalcMosaicSeamfix (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    std::string name;
    CMapWrap* map = group ? ShownLayer(frame, name) : nullptr;
    if (!map || !map->IsInitialised() || map->GetBusyFlag())
        return;
    // A mosaic proposes its own tile size; any other layer has none and starts from 512.
    int tileSize = map->GetAllocMode() == MAPALLOC_MOSAIC ? map->GetMosaicTileSize() : 512;
    if (!ProgramWindows().MosaicCommandAsks().AskSeamTileSize(tileSize))
        return;
    // The dialog edits a plain integer, so zero and negative numbers can arrive here.
    if (tileSize <= 0)
        return Fail("OnCalcMosaicSeamfix", "invalid tile size");
    COrvelEngine& engine = GetScriptEngine();
    if (!BuildFixSeams(engine, map, tileSize))
    {
        engine.DeleteProgram("FixSeams");
        return;
    }
    M4TRundo_AutoBackup(name.c_str(), "Mosaic seam fix", 0, "");
    engine.ExecuteProgram("FixSeams", true);
}

// Changes the tile size by writing a second mosaic and swapping files. The order is: export to a
// staging folder, open it as a trial, free the layer, move the old files aside, move the new ones
// in, reopen. Until the layer is freed, the old files are not touched, so an earlier failure only
// has to drop the staging folder.
void MosaicCmd_OnCalcMosaicSettilesize(CMainFrame& frame)
{
    const char* caller = "OnCalcMosaicSettilesize";
    CMapGroup* group = MapGroupOrNull();
    std::string name;
    CMapWrap* map = group ? ShownLayer(frame, name) : nullptr;
    if (!map || !map->IsInitialised() || map->GetAllocMode() != MAPALLOC_MOSAIC || map->GetBusyFlag())
        return;
    // Copied now because the path is still needed after the layer has been freed.
    const std::string master = map->GetFilePath();
    // The new grid is written whole into a folder beside the master file (so
    // that it moves in by renaming) under the master's own file names.
    const fs::path dir = fs::path(master).parent_path();
    const std::string stem = fs::path(master).stem().string();
    // The running id starts again with each session: a folder that a killed
    // one left is not taken over.
    std::error_code ec;
    // With stem "isle" and id 7 the folders are ".isle.tilesize-7" and ".isle.former-7". If either
    // exists the next id is tried, for up to 1000 rounds.
    int uid = GetUID();
    for (int tries = 0; tries < 1000 && (fs::exists(dir / FormatStr(".%s.tilesize-%d", stem.c_str(), uid), ec) ||
                                         fs::exists(dir / FormatStr(".%s.former-%d", stem.c_str(), uid), ec));
         ++tries)
        uid = GetUID();
    const fs::path staging = dir / FormatStr(".%s.tilesize-%d", stem.c_str(), uid);
    const fs::path aside = dir / FormatStr(".%s.former-%d", stem.c_str(), uid);
    const std::string stagedMaster = (staging / fs::path(master).filename()).string();
    // The current size is the proposal in the text box.
    std::string text = FormatStr("%d", map->GetMosaicTileSize());
    // Cancelling is free of traces here, since the two folders are so far only names.
    if (!ProgramWindows().MosaicCommandAsks().AskNewTileSize(text))
        return;
    int tileSize = 0;
    if (!MosaicCmd_ParseTileSize(text, tileSize))
    {
        ShowNotification(
            FormatStr("Error: tile size must be larger than zero and smaller than or equal to %d.", kMosaicMaxTileSize),
            platform::MB_ICONWARNING);
        return;
    }
    M4TRundo_AutoBackup(name.c_str(), "Set tile size", 0, "view.Refresh");
    // Format and layer name are kept; only the tile size differs.
    if (!map->ExportMosaic(stagedMaster, map->GetFormat(), name.c_str(), tileSize))
    {
        fs::remove_all(staging, ec);
        return Fail(caller, "call to CMapWrap::ExportMosaic failed");
    }
    // The new mosaic must open before the layer lets go of the old one.
    {
        // The trial layer is freed again at once, so that it does not hold the staged files when
        // they are renamed.
        CMapWrap trial;
        const bool opens = trial.LoadMosaic(stagedMaster);
        if (opens)
            trial.FreeMap(false);
        if (!opens)
        {
            fs::remove_all(staging, ec);
            return Fail(caller, "call to CMapWrap::LoadMosaic failed");
        }
    }
    // The old master file and tiles go aside, master first; the new ones come
    // in, master last. A move that fails puts every file back.
    std::vector<FileMove> out{{master, (aside / fs::path(master).filename()).string()}};
    // Collects the names of the old tiles and of the new files. New names count as well, because a
    // file that already bears one would stand in the way of the move; the set keeps a name found
    // in both from being moved twice.
    std::set<std::string> names;
    for (const std::string& tile : TileFiles(*map))
        names.insert(fs::path(tile).filename().string());
    std::vector<FileMove> in;
    for (const auto& entry : fs::directory_iterator(staging, ec))
        if (const std::string file = entry.path().filename().string(); file != fs::path(master).filename().string())
        {
            names.insert(file);
            in.push_back({entry.path().string(), (dir / file).string()});
        }
    // The staged master was left out of the loop so that it can be added here, after the tiles.
    in.push_back({stagedMaster, master});
    // Only files that really exist are listed, so an old tile missing from the disk does not make
    // the whole swap fail.
    for (const std::string& file : names)
        if (fs::is_regular_file(dir / file, ec))
            out.push_back({(dir / file).string(), (aside / file).string()});
    bool madeAside = false;
    // Captures by reference, so each call sees the current madeAside. While that is false, the
    // folder for the old files is not this run's and is left alone.
    const auto dropStaging = [&]
    {
        fs::remove_all(staging, ec);
        if (madeAside)
            fs::remove_all(aside, ec);
    };
    // The layer must let go of its files before they are renamed. If it will not, nothing has been
    // moved yet and the staging folder is all there is to remove.
    if (!map->FreeMap(false))
    {
        dropStaging();
        return Fail(caller, "cannot free the layer");
    }
    std::string why;
    // create_directory also returns false when the folder already exists, so a true result means
    // that this run made it. On false, why stays empty and the report at the end names the folder
    // instead.
    madeAside = fs::create_directory(aside, ec);
    bool swapped = madeAside && MoveFiles(out, why);
    // MoveFiles has already undone its own part of the new files, so only the old ones remain to
    // be brought back, all of them.
    if (swapped && !MoveFiles(in, why))
    {
        MoveFilesBack(out, out.size());
        swapped = false;
    }
    // Opening the layer counts as part of the swap. When it fails, the new files leave first,
    // which frees the names that the old files then return to.
    if (swapped && !map->LoadMosaic(master))
    {
        why = "call to CMapWrap::LoadMosaic failed";
        MoveFilesBack(in, in.size());
        MoveFilesBack(out, out.size());
        swapped = false;
    }
    if (!swapped)
    {
        // Back to the old mosaic, whose files are where they were.
        if (!map->LoadMosaic(master))
            Fail(caller, "cannot reopen '" + master + "'");
        dropStaging();
        return Fail(caller, "the tile size stays; " + (why.empty() ? "cannot make '" + aside.string() + "'" : why));
    }
    // After a successful swap this also deletes the former master and tiles, together with the
    // folder they were moved to.
    dropStaging();
    ShowNotification(FormatStr("Tile size set to %d OK", tileSize), platform::MB_ICONINFORMATION);
    if (CM4TRView* view = frame.GetView())
        view->RedrawMap(true);
}

void MosaicCmd_OnOptionsUnifyMosaicScales(CMainFrame&)
{
    WriteLogStr("OnOptionsUnifyMosaicScales (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    // A false result shows nothing here, just as a missing project does not.
    if (group && group->UnifyMosaicScales())
        ShowNotification("Mosaic scales have been unified and chakras aligned.", platform::MB_ICONINFORMATION);
}

void MosaicCmd_OnRotateCW(CMainFrame&)
{
    RunTransform(kRotateCW);
}
void MosaicCmd_OnRotateCCW(CMainFrame&)
{
    RunTransform(kRotateCCW);
}
void MosaicCmd_OnMirrorX(CMainFrame&)
{
    RunTransform(kMirrorX);
}
void MosaicCmd_OnMirrorY(CMainFrame&)
{
    RunTransform(kMirrorY);
}
void MosaicCmd_OnMirrorXY(CMainFrame&)
{
    RunTransform(kMirrorXY);
}

// --- Update rules ----------------------------------------------------------------------

CmdUi UpdateMosaicCmd_Combine(const CFrameState& s)
{
    const CMapState* shown = ChangeableShown(s);
    return Enabled(shown && shown->AllocMode == MAPALLOC_MOSAIC);
}

CmdUi UpdateMosaicCmd_Split(const CFrameState& s)
{
    const CMapState* shown = ChangeableShown(s);
    // The layer type and the storage mode are tested here and not in the command's handler, which
    // only checks that the layer can be had and has a usable name.
    return Enabled(shown && shown->Type != MAPTYPE_DM && shown->AllocMode != MAPALLOC_MOSAIC);
}

CmdUi UpdateMosaicCmd_Seamfix(const CFrameState& s)
{
    const CMapState* shown = ChangeableShown(s);
    // Read again without the busy test: ChangeableShown gives null for a busy layer, and the check
    // mark must still show while SeamFix is set on it.
    const CMapState* any = s.Ready ? s.ShownLayer() : nullptr;
    return EnabledChecked(shown && !shown->SeamFix, any && any->SeamFix);
}

CmdUi UpdateMosaicCmd_Settilesize(const CFrameState& s)
{
    // Both commands need the same thing, an idle and initialised layer stored as a mosaic.
    return UpdateMosaicCmd_Combine(s);
}

CmdUi UpdateMosaicCmd_UnifyScales(const CFrameState& s)
{
    if (!s.Ready || s.Busy)
        return Enabled(false);
    bool anyMosaic = false;
    for (const char* name : {"HF", "WM"})
    {
        const auto it = s.Layers.find(name);
        // A layer that is absent or not a mosaic is passed over before its busy flag is read. With
        // HF an idle mosaic and WM busy but not a mosaic, the command stays enabled; a busy mosaic
        // of either name disables it.
        if (it == s.Layers.end() || !it->second.Mosaic)
            continue;
        if (it->second.Busy)
            return Enabled(false);
        anyMosaic = true;
    }
    return Enabled(anyMosaic);
}

CmdUi UpdateMosaicCmd_RotateCW(const CFrameState& s)
{
    return TransformRule(s, kRotateCW);
}
CmdUi UpdateMosaicCmd_RotateCCW(const CFrameState& s)
{
    return TransformRule(s, kRotateCCW);
}
CmdUi UpdateMosaicCmd_MirrorX(const CFrameState& s)
{
    return TransformRule(s, kMirrorX);
}
CmdUi UpdateMosaicCmd_MirrorY(const CFrameState& s)
{
    return TransformRule(s, kMirrorY);
}
CmdUi UpdateMosaicCmd_MirrorXY(const CFrameState& s)
{
    return TransformRule(s, kMirrorXY);
}
