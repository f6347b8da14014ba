/*
 * Forwards main-window commands to plug-in functions looked up by name at the moment of use. Most
 * handlers go through CallIfRegistered and differ in what they do when it returns false. The
 * Torque exporters share one table that supplies the pop-up's entries and the script each command
 * runs. OnFileExportToDazud2 shows that pop-up and sends the choice back through the frame's
 * RunCommand, so a picked exporter is started like any other command.
 */
#include "ui/frame/FeatureCommands.h"

#include <wx/menu.h>

#include "app/CallByName.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramWindows.h"

// OnGeoreferencing opens this page when its function is not registered and the user agrees.
const char* const kGeoRefPluginPage =
    "https://plugins.m4tr.invalid/wiki/doku.php?id=plugins:general:kvGeoRef2";

namespace
{
// Command ties a row to its handler below: the handler passes the same number to
// RunTorqueExporter, so both must change together.
struct TorqueExporter
{
    int Command;
    const char* Text;
    const char* Function;
};
// The order of the rows is the order of the pop-up's entries.
const TorqueExporter kTorqueExporters[] = {
    {33141, "Export to T3D", "Torque.M4TRio_ZevoveDAV.T3D.ExportTer7_UI"},
    {33142, "Export to TGEA Atlas", "Torque.M4TRio_Dazud2.AtlasExportUI"},
    {33143, "Export to TGEA MegaTerrain", "Torque.M4TRio_ZevoveDAV.TGEA.ExportMegaTer5_UI"},
    {33144, "Export to TGEA legacy terrain", "Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5_UI"},
    {33145, "Export to TGE", "Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI"},
};

// Calls a registered function without arguments; false when it is not
// registered (its own failure is the plug-in's to report).
bool CallIfRegistered(const char* name)
{
    IQelFunc* fn = FN_GetQelFunc(name);
    if (!fn)
        return false;
    fn->CallFunction(nullptr, nullptr);
    return true;
}

void CallOrInform(const char* name, const char* missing)
{
    if (!CallIfRegistered(name))
        ShowNotification(missing, platform::MB_ICONINFORMATION);
}

// The exporter runs as a one-line script, so the script language calls it.
void RunTorqueExporter(int command)
{
    // The numbers in the table differ, so at most one script runs; a number without a row does
    // nothing and gives no message.
    for (const TorqueExporter& e : kTorqueExporters)
        if (e.Command == command)
            RunScript("qs", e.Function, nullptr, nullptr, nullptr);
}
} // namespace

void OnToolbar3dView(CMainFrame&)
{
    CallOrInform("Tessaron.ShowWnd",
                 "CMainFrame::OnToolbar3dView error:\r\n - cannot find Tessaron function");
}

void OnCalcHf3dedit(CMainFrame&)
{
    CallOrInform("Tessaron.EditHF", "CMainFrame::OnCalcHf3dedit error:\r\n - cannot find Tessaron function");
}

void OnCalcAm3dedit(CMainFrame&)
{
    CallOrInform("Tessaron.EditAM", "CMainFrame::OnCalcAm3dedit error:\r\n - cannot find Tessaron function");
}

void OnCalcTx3deditor(CMainFrame&)
{
    CallOrInform("Tessaron.EditTX",
                 "CMainFrame::OnCalcTx3deditor error:\r\n - cannot find Tessaron function");
}

void OnCalcAlphaexpress(CMainFrame&)
{
    // The result is dropped, so without the plug-in the command does nothing.
    CallIfRegistered("UI.FilterAM.AlphaExpress");
}

void OnToolbarSpringWizard(CMainFrame&)
{
    CallIfRegistered("Spring.kvSpringWizard.ToggleWnd");
}

void OnGeoreferencing(CMainFrame&)
{
    // The offer below is made when the function is not registered, not when the call itself fails.
    if (CallIfRegistered("UI.GeoRef.EditProjGeoRefUI"))
        return;
    if (ShowQuery("You must have the 'kvGeoRef2' plugin installed to edit georeferencing settings.\r\n\r\n"
                  "Would you like to download the plugin now?",
                  platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) != platform::IDOK)
        return;
    // Only the page opens in the browser; nothing is fetched or installed.
    ProgramWindows().HelpLauncher().OpenUrl(kGeoRefPluginPage);
}

std::vector<std::pair<int, std::string>> TorqueExportEntries()
{
    std::vector<std::pair<int, std::string>> entries;
    // The lookup is repeated at each call, so the list follows what is registered at that moment.
    for (const TorqueExporter& e : kTorqueExporters)
        if (FN_QelFuncExists(e.Function))
            entries.emplace_back(e.Command, e.Text);
    return entries;
}

void OnFileExportToDazud2(CMainFrame& frame)
{
    CMapGroup* group = nullptr;
    // The group is tested first because the busy and ready checks use it. Each refusal has its own
    // message, and the pop-up is built after all of them have passed.
    if (!GetMapGroup(&group) || !group)
        return ReportError("CMainFrame::OnFileExportToDazud2 error:\r\n - cannot get group");
    if (!ProgramState().InitComplete.load())
        return ReportError("CMainFrame::OnFileExportToDazud2 error:\r\n - application not ready");
    if (group->Calc().IsBusy())
        return ReportError("CMainFrame::OnFileExportToDazud2 error:\r\n - project is busy");
    if (!group->IsInit())
        return ReportError("CMainFrame::OnFileExportToDazud2 error:\r\n - project not ready");
    const auto entries = TorqueExportEntries();
    if (entries.empty())
    {
        ShowNotification("No Torque plugins are installed.", platform::MB_ICONWARNING);
        return;
    }
    // Zero means that nothing was chosen. Choosing "Export to TGE", for example, gives 33145, the
    // number that OnTorqueExportTGE serves.
    if (const int command = ProgramWindows().ChoosePopupCommand(frame, entries))
        frame.RunCommand(command);
}

int CProgramWindows::ChoosePopupCommand(CMainFrame& frame,
                                        const std::vector<std::pair<int, std::string>>& entries)
{
    wxMenu menu;
    // Command numbers are turned into menu ids here and back again below, so callers deal in
    // command numbers alone.
    for (const auto& [command, text] : entries)
        menu.Append(MenuIdFromCommand(command), wxString::FromUTF8(text));
    // The call returns once the pop-up has closed, which is why the menu can be a local object.
    const int id = frame.GetPopupMenuSelectionFromUser(menu); // at the mouse cursor
    // A dismissed menu becomes 0, so 0 cannot serve as the number of an entry.
    return id == wxID_NONE ? 0 : CommandFromMenuId(id);
}

// This and the four handlers below name their table row by its number; the function to call stands
// in the table alone.
void OnTorqueExportT3D(CMainFrame&)
{
    RunTorqueExporter(33141);
}

void OnTorqueExportTGEAAtlas(CMainFrame&)
{
    RunTorqueExporter(33142);
}

void OnTorqueExportTGEAMegaTerrain(CMainFrame&)
{
    RunTorqueExporter(33143);
}

void OnTorqueExportTGEATer(CMainFrame&)
{
    RunTorqueExporter(33144);
}

void OnTorqueExportTGE(CMainFrame&)
{
    RunTorqueExporter(33145);
}
