/*
 * Checks the project's maps, lets the user set the options in a modal dialog, then fills the
 * argument list of the registered export function and executes it. The heightfield is checked
 * before the dialog opens; the texture, light and alpha maps are checked afterwards, because the
 * chosen profile decides which of them are needed. A refusal shown in a message box returns true,
 * so the command counts as handled, while false stands for a failure. The last functions connect
 * the driver's watch to the wx event loop and take that connection down again.
 */
#include "AtlasCommand.h"

#include <algorithm>
#include <optional>
#include <string>
#include <wx/app.h>

#include "AtlasDriver.h"
#include "AtlasRules.h"
#include "CAtlasDlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kUi = "M4TRio_Dazud2::AtlasExportUI";

// Returns true whatever the user presses, so a caller can show the text and end the command in one
// return statement.
bool AcBox(const char* text, unsigned style)
{
    qapp_MessageBox(text, style);
    return true;
}

// A "MapList" item of the driver's arguments that refers to the project map.
bool AcAddMap(CqFunc& func, const char* item, qelVar hMap)
{
    // The new item refers to the project's map through qvar_SetVarRef. The driver later finds it
    // by the item name, so that name must match the one AdRun looks up.
    const qelVar hList = func.args.GetItemA("MapList");
    const qelVar hItem = hList ? qlist_CreateItem(hList, qVarID_map, item) : nullptr;
    return hItem && qvar_SetVarRef(hItem, hMap);
}

// The project map as a "MapList" item. Empty when it was added, else the
// command's result: false after a report, true after telling the user that
// the map holds no data.
std::optional<bool> AcAddProjectMap(CqFunc& func, const char* name, const char* missing, const char* empty)
{
    const qelVar hMap = qproj_GetMap(name);
    if (!hMap)
        return qelReportFailure(kUi, missing);
    if (qmap_GetWidth(hMap) == 0)
        return AcBox(empty, platform::MB_ICONERROR);
    if (!AcAddMap(func, name, hMap))
        return false;
    return std::nullopt;
}

bool AcSetText(CqList& list, const char* name, const std::string& text)
{
    const qelVar hItem = list.GetOrCreateItem(qVarID_string, name);
    return hItem && qstr_SetText(hItem, text.c_str());
}

// Two map types pass as alpha maps, although the messages below mention RGBA only.
bool AcIsAlphaType(int32_t type)
{
    return type == qMapType_RGBA || type == qMapType_DWord;
}
} // namespace

bool RunAtlasExportUI()
{
    CqFunc func;
    if (!func.GetFunc("Torque.M4TRio_Dazud2.AtlasExport"))
        return qelReportFailure(kUi, "cannot retrieve export function handle.");
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return qelReportFailure(kUi, "cannot retrieve heightfield.");
    const int w = qmap_GetWidth(hHF);
    // Comes before the shape tests, as a width of 0 would otherwise be reported as a wrong size.
    if (w == 0)
        return AcBox("The heightfield is not initialised.", platform::MB_ICONERROR);
    if (w != qmap_GetHeight(hHF))
        return AcBox("The heightfield must be square for Atlas.", platform::MB_ICONINFORMATION);
    // Both 1024 and 1025 pass, since a side of a power of two plus one is accepted too; 1000 is
    // refused.
    if (!atlas::IsAtlasSide(w))
        return AcBox("The heightfield size must be a power of two for Atlas.", platform::MB_ICONINFORMATION);
    if (w < 512)
        return AcBox("The heightfield size must be 512x512 or greater for Atlas.", platform::MB_ICONINFORMATION);
    if (qCalcMan_IsBusy())
        return AcBox("The calculation manager is busy.", platform::MB_ICONERROR);

    CqList local;
    CqStr setting;
    // Attached before the dialog opens and read after it closes, so the text read is the program
    // path as the dialog left it.
    if (!local.Attach(qsettings_GetLocalList()) ||
        !setting.Attach(local.GetOrCreateItem(qVarID_string, atlas::kTgeaSetting)))
        return false;

    int largest = 0;
    // Missing maps are skipped. With a 1024 heightfield and a 2048 texture, largest is 2048 and
    // the suggested tree depth is 3.
    for (const char* name : {"HF", "TX", "LM", "Alpha_1"})
        if (const qelVar hMap = qproj_GetMap(name))
            largest = std::max(largest, static_cast<int>(qmap_GetWidth(hMap)));

    CAtlasDlg dlg;
    dlg.m_hHF = hHF;
    dlg.m_TreeDepth = atlas::DefaultTreeDepth(largest);
    // Leaving the dialog without OK is a normal end of the command, not a failure.
    if (dlg.DoModal() != platform::IDOK)
        return true;

    const std::string tgea = setting.GetText() ? setting.GetText() : "";
    const int32_t profile = dlg.m_Profile;
    // The chain stops at the first item that cannot be set. Each type ID has to fit the variable
    // behind the pointer, which is why the profile is first copied into an int32_t.
    bool ok = AcSetText(func.args, "FileName", dlg.m_FileName) && AcSetText(func.args, "TgeaPath", tgea) &&
              func.args.SetItemValueA("Options.MaxError", qVarID_float, &dlg.m_MaxError) &&
              func.args.SetItemValueA("Options.TreeDepth", qVarID_int, &dlg.m_TreeDepth) &&
              func.args.SetItemValueA("ProfileID", qVarID_int, &profile);
    if (ok && profile == 1)
        ok = func.args.SetItemValueA("Options.Use8TexResource", qVarID_bool, &dlg.m_Use8Tex);
    if (!ok || !AcAddMap(func, "HF", hHF))
        return qelReportFailure(kUi, "cannot fill the export function's arguments.");
    if (profile == 0)
    {
        if (const std::optional<bool> end = AcAddProjectMap(func, "TX", "cannot retrieve texture map.",
                                                            "The texture map not initialised."))
            return *end;
        // The driver reports its own failures, so its outcome does not change this command's
        // result.
        func.Execute2(nullptr, nullptr);
        return true;
    }
    if (profile != 1)
        return AcBox("Unsupported profile type.", platform::MB_ICONERROR);
    if (!func.args.SetItemValueA("Options.TexScale", qVarID_float, &dlg.m_TexRes))
        return false;
    if (const std::optional<bool> end =
            AcAddProjectMap(func, "LM", "cannot retrieve light map.", "The light map not initialised."))
        return *end;
    const qelVar hA1 = qproj_GetMap("Alpha_1");
    if (!hA1)
        return AcBox("The alpha map has not been created.\r\n\r\nPlease use the 'Operations->Alpha maps->Generate "
                     "maps' menu option.",
                     platform::MB_ICONERROR);
    if (qmap_GetWidth(hA1) == 0)
        return AcBox("The alpha map not initialised.", platform::MB_ICONERROR);
    if (!AcIsAlphaType(qmap_GetMapType(hA1)))
        return AcBox("The alpha map type is not RGBA.", platform::MB_ICONERROR);
    // Added under "Opacity" and not under its project name, because the driver looks for that
    // item.
    if (!AcAddMap(func, "Opacity", hA1))
        return false;
    // A missing second alpha map is accepted and the export goes on with the first one alone.
    if (dlg.m_Use8Tex)
        if (const qelVar hA2 = qproj_GetMap("Alpha_2"))
        {
            if (qmap_GetWidth(hA2) != qmap_GetWidth(hA1))
                return AcBox("The size of the second opacity map does not match the first.", platform::MB_ICONERROR);
            if (!AcIsAlphaType(qmap_GetMapType(hA2)))
                return AcBox("The alpha map type is not RGBA.", platform::MB_ICONERROR);
            if (!AcAddMap(func, "Opacity2", hA2))
                return false;
        }
    func.Execute2(nullptr, nullptr);
    return true;
}

bool OpenAtlasHelpPage()
{
    CShellLinkCtrl::OpenTarget(atlas::kHelpPage);
    return true;
}

void AtlasInstallUiPoster()
{
    // Giving false without an application object makes the driver write the outcome to the event
    // log instead. CallAfter only queues the task, which then runs from the event loop.
    atlas::SetUiPoster([](std::function<void()> task) {
        if (!wxTheApp)
            return false;
        wxTheApp->CallAfter(std::move(task));
        return true;
    });
}

void AtlasRemoveUiPoster()
{
    // Cleared before the pending events are run, so that later outcomes find no poster and add
    // nothing to the queue.
    atlas::SetUiPoster(nullptr);
    // Outcomes already posted run now, while this plug-in's code is loaded.
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}
