/*
 * Runs the import and export wizards and then executes the script program that each one leaves
 * under a fixed name. The exports all end in ImportExportCmd_RunExportWizard with one map: the
 * shown layer, one picked from the project's list, or a temporary copy of an area. That map has to
 * live until the call returns, because the program runs inside it. Both imports first go through
 * FileCmd_GroupToReplace and stop when it refuses. The update rules at the end judge from
 * CFrameState alone, so the handlers look up and test their maps again.
 */
#include "ui/frame/ImportExportCommands.h"

#include <memory>
#include <strings.h>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "calc/heightfield/MapAreas.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/COrvelEngine.h"
#include "project/CurrentProject.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/frame/WizardPaneLinks.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kExportProgram = "ExportWizard";
constexpr int kCopyProgress = 1;

// Runs the wizard; after OK its program, deleted afterwards.
void RunImportWizard(CWizardDlg& dlg, const char* program)
{
    if (dlg.DoModal() == platform::IDOK)
        GetScriptEngine().ExecuteProgram(program, true);
}

std::string LabelOf(const std::string& name)
{
    // A failed translation and an empty label both fall back to the plain name.
    std::string label;
    return TranslateMapName(name, true, label) && !label.empty() ? label : name;
}
} // namespace

bool ImportExportCmd_RunExportWizard(CMapWrap* map)
{
    CWizardDlg dlg(nullptr);
    dlg.SetStartPane(VarID_WizardPane_Export);
    const int index = dlg.FindPane(VarID_WizardPane_Export);
    CWizardPane* pane = index >= 0 ? dlg.GetPane(index) : nullptr;
    // The link may be unset, so it is tested before the call. The map is attached before DoModal,
    // and a missing pane or a refused map ends the command before any window opens.
    const WizardPaneLinks& links = ProgramWindows().PaneLinks();
    if (!pane || !links.AttachExportMap || !links.AttachExportMap(*pane, map))
    {
        WriteLogStr("CMainFrame export error:\r\n - cannot get the export pane");
        return false;
    }
    COrvelEngine& engine = GetScriptEngine();
    engine.DeleteProgram(kExportProgram); // a stale one of an earlier run
    dlg.ProgramName = kExportProgram;
    if (dlg.DoModal() != platform::IDOK)
    {
        // Drops whatever the wizard left under this name, so a cancelled run leaves no program
        // behind.
        engine.DeleteProgram(kExportProgram);
        return false;
    }
    // The map is written now, while the caller still holds it.
    return engine.ExecuteProgram(kExportProgram, true);
}

void ImportExportCmd_OnFileImportHF(CMainFrame& frame)
{
    if (!FileCmd_GroupToReplace(frame, "OnFileImportHF (CMainFrame)"))
        return;
    CWizardDlg dlg(nullptr);
    dlg.ProgramName = "ImportHF_Wizard";
    dlg.SetStartPane(VarID_WizardPane_Import);
    RunImportWizard(dlg, "ImportHF_Wizard");
}

void ImportExportCmd_OnFileImportDM(CMainFrame& frame)
{
    if (!FileCmd_GroupToReplace(frame, "OnFileImportDM (CMainFrame)"))
        return;
    CWizardDlg dlg(nullptr);
    dlg.ProgramName = "ImportDM_Wizard";
    CWizardPane* pane = nullptr;
    if (dlg.AddPane(VarID_WizardPane_Import, &pane) && pane)
        pane->Title = "Import design map";
    (void)dlg.AddPane(VarID_WizardPane_ImportDM); // a missing pane is reported by the wizard
    // The result is tested before the pointer, since a failed call could leave pane still pointing
    // at the import pane added above.
    if (dlg.AddPane(VarID_WizardPane_Design2, &pane) && pane)
        if (auto* params = dynamic_cast<CWizardPane_Design2*>(pane))
        {
            params->Params.SeaLand = params->Params.FlatSteep = params->Params.FeatureScale = 0;
            params->ExistingMap = true;
            params->HelpPage = "m4tr:userguide:newmap:design_inflate#the_design_map_parameters_wizard_pane";
        }
    RunImportWizard(dlg, "ImportDM_Wizard");
}

void ImportExportCmd_OnFileExportActivemap(CMainFrame& frame)
{
    WriteLogStr("OnFileExportActivemap (CMainFrame)");
    CM4TRView* view = frame.GetView();
    std::string name;
    CMapWrap* map = nullptr;
    // Tested from left to right: project, view, name of the shown layer, then the map of that
    // name. The first one missing ends the command without a message.
    if (!MapGroupOrNull() || !view || !view->GetActiveMapName(name) || !GetMap(name.c_str(), &map) || !map)
        return;
    ImportExportCmd_RunExportWizard(map);
}

void ImportExportCmd_OnExportExportmap(CMainFrame& frame)
{
    CVarList* list = nullptr;
    CM4TRView* view = frame.GetView();
    if (!GetMapList(&list) || !list || !view || !MapGroupOrNull())
        return;
    std::string shown;
    if (!view->GetActiveMapName(shown))
        shown.clear();
    // The three lists run in parallel: index i means the same layer in names, texts and selected.
    // Skipped items therefore enter none of them.
    std::vector<std::string> names, texts;
    std::vector<bool> selected;
    for (int i = 0; i < list->nItems(); ++i)
    {
        CVar* var = nullptr;
        // The type is checked before the data pointer is cast to a map below.
        if (!list->GetItemI(i, &var) || !var || !var->IsType(VarID_map))
            continue;
        const auto* map = static_cast<const CMapWrap*>(var->GetDataPtr());
        if (!map || !map->IsInitialised() || !map->GetMapFlag(MAPFLAG_READY))
            continue;
        names.push_back(var->GetName());
        texts.push_back(LabelOf(var->GetName()));
        selected.push_back(var->GetName() == shown);
    }
    if (texts.empty())
        return;
    if (!ProgramWindows().LayerDialogs().ChooseLayers(frame, "CMainFrame::OnExportExportmap", "Select layer to export",
                                                       texts, selected))
        return;
    CMapWrap* map = nullptr;
    // The first marked layer wins. With marks {false, true, true} the map is fetched at i = 1 and
    // the !map test ends the loop before i = 2. A marked name that no longer resolves ends the
    // command.
    for (size_t i = 0; i < names.size() && !map; ++i)
        if (i < selected.size() && selected[i] && (!GetMap(names[i].c_str(), &map) || !map))
            return;
    if (!map)
        return;
    if (map->GetBusyFlag())
    {
        ShowNotification("Cannot export map: Map is busy", platform::MB_ICONWARNING);
        return;
    }
    ImportExportCmd_RunExportWizard(map);
}

void ImportExportCmd_OnFileExportSelection(CMainFrame& frame)
{
    const char* caller = "CMainFrame::OnFileExportSelection";
    WriteLogStr("OnFileExportSelection (CMainFrame)");
    CM4TRView* view = frame.GetView();
    std::string name;
    CMapWrap* map = nullptr;
    if (!view || !view->GetActiveMapName(name) || !GetMap(name.c_str(), &map) || !map)
        return;
    if (!map->IsInitialised())
    {
        ShowNotification("Cannot export map: Map is uninitialised", platform::MB_ICONERROR);
        return;
    }
    if (map->GetBusyFlag())
    {
        ShowNotification("Cannot export map: Map is busy", platform::MB_ICONERROR);
        return;
    }
    // The corners come in the order x1, x2, y1, y2, while SetSelArea2 below takes x1, y1, x2, y2.
    auto [x1, x2, y1, y2] = SelectedAreaOrWhole(*view, *map, name);
    if (!ProgramWindows().LayerDialogs().AskMapArea(frame, *map, "Export selected area", x1, x2, y1, y2))
        return;
    if (!view->SetSelArea2(name, x1, y1, x2, y2))
    {
        ReportFailure(caller, "cannot set selected area in view");
        return;
    }
    // The area is read back from the view, so the copy has the size of the selection the view
    // holds. Both corners belong to it: x from 10 to 19 is 10 pixels wide.
    const rect32 sel = view->GetSelArea();
    const int width = sel.x2 - sel.x1 + 1;
    const int height = sel.y2 - sel.y1 + 1;
    CMapGroup* group = MapGroupOrNull();
    // A copy that lives only while the command runs; the shown map stays as it is.
    auto copy = std::make_unique<CMapWrap>();
    copy->SetName(name);
    if (!group || width < 1 || height < 1 ||
        !copy->InitMap(width, height, map->GetMapType(), map->GetHorizScale(), map->GetWrapFlag()))
    {
        ReportFailure(caller, "cannot initialise swap map");
        return;
    }
    // The selection's first corner lands at 0, 0 of the copy, whose size is exactly that of the
    // selection.
    if (!calc_map_CopyArea(*group, map, sel.x1, sel.y1, width, height, copy.get(), 0, 0, kCopyProgress))
    {
        ReportFailure(caller, "cannot copy to swap map");
        return;
    }
    // The program has run by the time this returns, so the copy may be freed at the end of the
    // method.
    ImportExportCmd_RunExportWizard(copy.get());
}

// --- Update rules ------------------------------------------------------------------

CmdUi UpdateImportExportCmd_Import(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy);
}

CmdUi UpdateImportExportCmd_ExportActivemap(const CFrameState& s)
{
    const CMapState* shown = s.ShownLayer();
    return Enabled(s.HasView && s.Ready && !s.Busy && shown && shown->Initialised && !shown->Busy);
}

CmdUi UpdateImportExportCmd_ExportMap(const CFrameState& s)
{
    // One initialised layer is enough; a project without layers leaves the command disabled.
    bool any = false;
    for (const auto& [name, map] : s.Layers)
        any = any || map.Initialised;
    return Enabled(s.Ready && !s.Busy && any);
}

CmdUi UpdateImportExportCmd_ExportSelection(const CFrameState& s)
{
    if (!s.Ready || !s.HasSelection)
        return Enabled(false);
    // The layer is the one that holds the selection, which need not be looked up as the shown one;
    // a name not among the layers disables the command.
    const auto it = s.Layers.find(s.SelectionMap);
    return Enabled(it != s.Layers.end() && it->second.Initialised && !it->second.Busy);
}
