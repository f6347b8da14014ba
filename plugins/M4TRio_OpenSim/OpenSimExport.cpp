// The format's options are backed up before the command changes "InvertY"
// and restored after the export, also when it fails, so the format keeps
// the user's own setting. The swap map lives only during the command.
#include "OpenSimExport.h"

#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace opensim
{
namespace
{
constexpr const char* kCaller = "M4TRio_OpenSim::ExportRaw32_UI";
// The same two keys are read before the dialog and written after it, so a changed key has to
// change for both or the last choice is lost.
constexpr const char* kSeaItem = "Dialogs.OpenSimExporter.LastUsed.SeaLevel";
constexpr const char* kInvertItem = "Dialogs.OpenSimExporter.LastUsed.InvertY";



// Ends the command with a message to the user. It returns true because a stop that was explained
// to the user counts as finished, while a failed step goes through qelReportFailure.
bool OsStop(const char* text)
{
    qapp_MessageBox(text, platform::MB_OK);
    return true;
}
} // namespace

bool ExportRaw32Command(DialogProc dialog, void* context)
{
    CqMap hf;
    if (!hf.Attach(qproj_GetMap("HF")))
        return qelReportFailure(kCaller, "cannot attach heightfield");
    const int32_t w = hf.GetWidth();
    const int32_t h = hf.GetHeight();
    if (w == 0)
        return OsStop("The heightfield is uninitialised!");
    if (qmap_GetBusyFlag(hf.GetHandle()))
        return OsStop("The heightfield is busy!");
    if (hf.GetMapType() != qMapType_HF)
        return qelReportFailure(kCaller, "the heightfield is not initialised as a heightfield");
    if (!qmap_GetFlag(hf.GetHandle(), 1))
        return qelReportFailure(kCaller, "the heightfield is not ready");

    CqFormat format;
    if (!format.Attach(qformat_GetFormatByExt("HF", 0, "r32")))
        return qelReportFailure(kCaller, "cannot get 'r32' format handler");
    CqList backup;
    // The copy has to exist before "InvertY" is set further down. Without it the user's own
    // options could not be put back, so the command stops here while nothing has been changed yet.
    if (!format.GetOptionList() || !backup.CopyValue(format.GetOptionList()))
        return qelReportFailure(kCaller, "cannot backup 'r32' format handler options");

    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t nx = w;
    int32_t ny = h;
    bool area = false;
    CqStr selMap;
    qelRect sel;
    // A selection counts only when it lies on the map "HF"; one on another map is ignored and the
    // whole field is exported. The text pointer is tested first because a std::string must not be
    // built from null.
    if (qview_GetSelectedArea(selMap.GetHandle(), &sel) && selMap.GetText() && std::string(selMap.GetText()) == "HF")
    {
        // Both edges belong to the selection, hence the + 1: left 10 and right 19 give 10 pixels.
        const int32_t sw = sel.right - sel.left + 1;
        const int32_t sh = sel.bottom - sel.top + 1;
        const std::string question = "Export selected area?\r\n\r\nX = " + std::to_string(sel.left) + "..." +
                                     std::to_string(sel.right) + " (" + std::to_string(sw) + "px)\r\nY = " +
                                     std::to_string(sel.top) + "..." + std::to_string(sel.bottom) + " (" +
                                     std::to_string(sh) + "px)";
        switch (qapp_MessageBox(question.c_str(), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION))
        {
        case platform::IDYES:
            area = true;
            x0 = sel.left;
            y0 = sel.top;
            nx = sw;
            ny = sh;
            break;
        case platform::IDNO:
            break;
        // Cancel, or any answer other than yes or no, ends the command before a preset, map or
        // option was touched.
        default:
            return true;
        }
    }

    Choice choice;
    CqList presets;
    // The presets are optional. Without the list, the dialog starts from the defaults of Choice
    // and the answer is not remembered.
    const bool havePresets = presets.Attach(qsettings_GetPresetsList());
    if (havePresets)
    {
        presets.GetItemValueA(kSeaItem, qVarID_float, &choice.SeaLevel);
        presets.GetItemValueA(kInvertItem, qVarID_bool, &choice.InvertY);
    }
    // A null dialog is treated like Cancel.
    if (!dialog || !dialog(choice, context))
        return true;
    // Stored once the dialog is accepted and before the export starts, so the choice is remembered
    // even when the export fails.
    if (havePresets)
    {
        presets.SetItemValueA(kSeaItem, qVarID_float, &choice.SeaLevel);
        presets.SetItemValueA(kInvertItem, qVarID_bool, &choice.InvertY);
    }

    CqMap swap;
    qelVar hExport = hf.GetHandle();
    // The project's own map is exported directly only when nothing has to be cut or shifted. In
    // the other cases the work is done on a copy, since shifting the heights in place would alter
    // the project. For example, sea level 20 without a selection copies the full w x h field, and
    // sea level 0 with a selection copies just the rectangle.
    if (choice.SeaLevel != 0.0f || area)
    {
        if (!swap.Create() || !qmap_Init(swap.GetHandle(), nx, ny, qMapType_HF, hf.GetHorizScale(), hf.GetWrapFlag()))
            return qelReportFailure(kCaller, "cannot initialise swap heightfield");
        // The rectangle moves from x0, y0 to the origin of the swap map, whose size is already nx
        // x ny, so the export below can use the same nx and ny for either map.
        if (!qCalc_map_CopyArea(hf.GetHandle(), x0, y0, nx, ny, swap.GetHandle(), 0, 0, 1))
            return qelReportFailure(kCaller, "cannot copy to swap heightfield");
        if (choice.SeaLevel != 0.0f && !qCalc_HF_ShiftMap(swap.GetHandle(), choice.SeaLevel, true))
            return qelReportFailure(kCaller, "cannot shift sea level in swap heightfield");
        hExport = swap.GetHandle();
    }

    // From this line until the options are restored there must be no return, or the user's setting
    // of "InvertY" would stay changed.
    format.SetOptionValue("InvertY", qVarID_bool, &choice.InvertY);
    const bool exported = qmap_ExportMap(hExport, choice.FileName.c_str(), format.GetHandle(), nx, ny);
    CqVar options;
    // The restore runs before the result of the export is looked at, so both outcomes pass through
    // it.
    const bool restored = options.Attach(format.GetOptionList()) && options.CopyValue(backup.GetHandle());
    // When both steps failed, both are reported, and the failed export decides the result.
    if (!exported)
    {
        if (!restored)
            qelReportFailure(kCaller, "cannot restore format handler options");
        return qelReportFailure(kCaller, "call to CqMap::ExportMap failed!");
    }
    if (!restored)
        return qelReportFailure(kCaller, "cannot restore format handler options");
    const std::string done = "Heightfield exported as '" + choice.FileName + "' OK!";
    qapp_MessageBox(done.c_str(), platform::MB_ICONINFORMATION);
    return true;
}
} // namespace opensim
