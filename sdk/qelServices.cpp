/*
 * Wraps the host's registered functions as plain C++ functions with typed arguments and results.
 * Most build a ServiceCall, which looks the function up by name, sets its arguments, runs it and
 * reads the return variable; a few run a one-line "qs" script instead. The channel given to the
 * ServiceCall decides whether a failed step is reported, logged or left silent. A failure and a
 * negative answer often share one return value (false, 0 or null), so callers can't always tell
 * them apart. Only the handle used by qs_Execute is kept between calls.
 */
#include "sdk/qelServices.h"

#include <cstring>

#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServiceCall.h"
#include "sdk/qelSlots.h"
#include "sdk/qelWrappers.h"

using qel_detail::Channel;
using qel_detail::ServiceCall;

namespace
{
// A service whose registered function takes the arguments (typed as
// ServiceCall::Args types them) and returns a bool.
template <typename... T>
bool CallBool(const char* service, const char* function, Channel channel, const T&... args)
{
    // False covers both a failed step and a function that ran and answered false; only the failed
    // step goes to the channel. The name in service appears in the reports, while function is what
    // the host looks up.
    ServiceCall call(service, channel);
    bool result = false;
    if (!call.Get(function) || !call.Args(args...) || !call.Call() || !call.Read(qVarID_bool, &result))
        return false;
    return result;
}

// Runs a one-line script; the value of the script is read from a new
// variable of the type id. False when the script or the read fails.
bool RunScriptLine(const char* script, int32_t typeId, void* pOut)
{
    // The handle is tested before the script runs, because a null one passed to qscript_Execute
    // would ask for no result, as qCalcMan_HideCalcProgress does.
    CqVar result(typeId, nullptr);
    return result.GetHandle() && qscript_Execute("qs", script, result.GetHandle()) &&
           result.GetValueEx(typeId, pOut);
}
} // namespace

// --- application ---------------------------------------------------------------

bool qapp_GetPath(const char* pathName, CqStr& result)
{
    ServiceCall call("qapp_GetPath", Channel::Report);
    if (!call.Get("application.GetPath") || !call.Text(0, pathName) || !call.Call())
        return false;
    // The return variable is reached through the local proxy, so its text is copied to the
    // caller's string before call goes out of scope.
    if (!result.CopyValue(call.Func.rval.GetHandle()))
    {
        call.Fail("cannot copy rval");
        return false;
    }
    // An empty path counts as a failure, although result has already been overwritten by then.
    if (result.GetLength() == 0)
    {
        call.Fail("application.GetPath function returned no string");
        return false;
    }
    return true;
}

void* qapp_GetIcon()
{
    // Null comes back after a reported failure and also when the function itself returned a null
    // pointer.
    ServiceCall call("qapp_GetIcon", Channel::Report);
    void* icon = nullptr;
    if (!call.Get("application.GetIcon") || !call.Call() || !call.Read(qVarID_voidptr, &icon))
        return nullptr;
    return icon;
}

bool qapp_GetTempDir(CqStr& result)
{
    // The script writes straight into the caller's string variable, so result must already have a
    // handle. Unlike in qapp_GetPath, an empty text is accepted here.
    if (!result.GetHandle() || !qscript_Execute("qs", "application.GetTempDir", result.GetHandle()))
        return qelReportFailure("qapp_GetTempDir", "call to application.GetTempDir failed");
    return true;
}

int32_t qapp_GetUID()
{
    int32_t uid = 0;
    // The comma drops the reporter's own result and makes the function return 0, which therefore
    // also stands for failure.
    if (!RunScriptLine("application.GetUID", qVarID_int, &uid))
        return qelReportFailure("qapp_GetUID", "call to application.GetUID failed"), 0;
    return uid;
}

int32_t qapp_MessageBox(const char* text, uint32_t style)
{
    ServiceCall call("qapp_MessageBox", Channel::Report);
    int32_t answer = 0;
    // Args takes each type id from the C++ type, so text goes as a string and style as an unsigned
    // integer. A 0 result can mean that no answer was obtained.
    if (!call.Get("application.MessageBox") || !call.Args(text, style) || !call.Call() ||
        !call.Read(qVarID_int, &answer))
        return 0;
    return answer;
}

// --- backup plug-in ---------------------------------------------------------------

bool qbackup_Undo()
{
    ServiceCall call("qbackup_Undo", Channel::Log);
    // True says only that the function was found and ran; its return variable is not read.
    return call.Get("M4TRio_Backup.Undo") && call.Call();
}

// The plug-in's restore gives no value: it reports its own failures.
bool qbackup_Restore()
{
    ServiceCall call("qbackup_Restore", Channel::Log);
    return call.Get("M4TRio_Backup.Restore") && call.Call();
}

int32_t qbackup_nRecords()
{
    ServiceCall call("qbackup_nRecords", Channel::Log);
    int32_t count = 0;
    // A count of 0 can mean no records or a failed step, and only the log tells which.
    if (!call.Get("M4TRio_Backup.GetRecordCount") || !call.Call() || !call.Read(qVarID_int, &count))
        return 0;
    return count;
}

bool qbackup_BackupMaps(const char* mapNames, const char* recordName, uint32_t flags,
                        const char* restoreScript)
{
    return CallBool("qbackup_BackupMaps", "M4TRio_Backup.BackupMapList2", Channel::Log, mapNames, recordName,
                    flags, restoreScript);
}

bool qbackup_EditRecord_Init(const char* recordName, const char* mapNames, int32_t editMaskRes,
                             uint32_t flags, const char* restoreScript)
{
    // Written out instead of using CallBool because a false answer is itself reported here. Failed
    // steps return before that check, so no failure is told twice; a failed argument or read goes
    // to the log, the false answer to the report channel.
    ServiceCall call("qbackup_EditRecord_Init", Channel::Log);
    bool result = false;
    if (!call.Get("M4TRio_Backup.EditRecord.Init") ||
        !call.Args(recordName, mapNames, editMaskRes, flags, restoreScript) || !call.Call() ||
        !call.Read(qVarID_bool, &result))
        return false;
    if (!result)
        call.Fail("call to 'M4TRio_Backup.EditRecord.Init' failed", Channel::Report);
    return result;
}

bool qbackup_EditRecord_AddMapArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return CallBool("qbackup_EditRecord_AddMapArea", "M4TRio_Backup.EditRecord.AddMapArea", Channel::Log, x1,
                    y1, x2, y2);
}

bool qbackup_EditRecord_Finalise()
{
    return CallBool("qbackup_EditRecord_Finalise", "M4TRio_Backup.EditRecord.Finalise", Channel::Log);
}

bool qbackup_GetAutoBackupFlag()
{
    return CallBool("qbackup_GetAutoBackupFlag", "M4TRio_Backup.GetAutoBackupFlag", Channel::Log);
}

// --- calculations ---------------------------------------------------------------------

bool qCalc_map_Resize(qelVar hMapSrc, qelVar hMapDest, int32_t nx, int32_t ny, uint32_t flags)
{
    return CallBool("qCalc_map_Resize", "calc.map.Resize", Channel::Silent, hMapSrc, hMapDest, nx, ny, flags);
}

bool qCalc_map_CopyArea(qelVar hMapSrc, int32_t sx0, int32_t sy0, int32_t snx, int32_t sny, qelVar hMapDest,
                        int32_t dx0, int32_t dy0, uint32_t flags)
{
    // The source handle is followed by its four integers, then the destination handle by its two.
    // The integers share one type, so swapping two of them would compile and pass every argument
    // check.
    return CallBool("qCalc_map_CopyArea", "calc.map.CopyArea", Channel::Silent, hMapSrc, sx0, sy0, snx, sny,
                    hMapDest, dx0, dy0, flags);
}

bool qCalc_HF_ShiftMap(qelVar hMap, float val, bool showProgress)
{
    // The parameter types decide what the host is sent: val goes as a float and showProgress as a
    // bool. Changing a type here changes the argument's type id as well.
    return CallBool("qCalc_HF_ShiftMap", "calc.HF.ShiftMap", Channel::Silent, hMap, val, showProgress);
}

bool qCalc_HF_CombineMaps2(qelVar hMap1, qelVar hMap2, qelVar hMaskMap, int32_t mixMode, int32_t xOffset,
                           int32_t yOffset, int32_t xOffsetMode, int32_t yOffsetMode, uint32_t flags)
{
    return CallBool("qCalc_HF_CombineMaps2", "calc.HF.CombineMaps2", Channel::Silent, hMap1, hMap2, hMaskMap,
                    mixMode, xOffset, yOffset, xOffsetMode, yOffsetMode, flags);
}

// --- calculation manager --------------------------------------------------------------------

bool qCalcMan_RunCalcScript(const char* script)
{
    return CallBool("qCalcMan_RunCalcScript", "calcman.RunCalcScript", Channel::Silent, script);
}

bool qCalcMan_StartCalcProgress(const char* title, bool showProgBar, bool estimateTime)
{
    return CallBool("qCalcMan_StartCalcProgress", "calcman.StartCalcProgress", Channel::Silent, title,
                    showProgBar, estimateTime);
}

bool qCalcMan_SetCalcProgress(int64_t p, int64_t pmax)
{
    return CallBool("qCalcMan_SetCalcProgress", "calcman.SetCalcProgress", Channel::Silent, p, pmax);
}

bool qCalcMan_IsBusy()
{
    // RunScriptLine is not used because it merges its failures, while here a failed script and an
    // unreadable result are reported with different reasons. False is also returned after either
    // report, so it doesn't prove that the manager is idle.
    CqVar result(qVarID_bool, nullptr);
    bool busy = false;
    if (!result.GetHandle() || !qscript_Execute("qs", "calcman.IsBusy", result.GetHandle()))
        return qelReportFailure("qCalcMan_IsBusy", "call to 'calcman.IsBusy' failed");
    if (!result.GetValueEx(qVarID_bool, &busy))
        return qelReportFailure("qCalcMan_IsBusy", "cannot get rval");
    return busy;
}

bool qCalcMan_AddCalcStage(const char* stageName)
{
    // Called by name with the stage name as an argument, never pasted into a
    // script line, so that no name can change what runs.
    return CallBool("qCalcMan_AddCalcStage", "calcman.AddCalcStage", Channel::Silent, stageName);
}

bool qCalcMan_AdvanceCalcStage()
{
    bool result = false;
    // True needs both a script that ran and a true answer from it.
    return RunScriptLine("calcman.AdvanceCalcStage", qVarID_bool, &result) && result;
}

bool qCalcMan_HideCalcProgress()
{
    // With no result variable passed, true says only that the script line ran.
    return qscript_Execute("qs", "calcman.HideCalcProgress", nullptr);
}

// --- menus, view, files, types -----------------------------------------------------------------

int32_t qmenu_InsertItem(const char* script, const char* itemText, uint32_t context, uint32_t flags)
{
    ServiceCall call("qmenu_InsertItem", Channel::Silent);
    void* id = qelGetIDHandle();
    int32_t index = -1;
    // The arguments are set one by one because the id must go as qVarID_voidptr, a type id that no
    // Arg overload uses. Any failed step gives -1 without a report.
    if (!call.Get("menu.InsertItem") || !call.Text(0, script) || !call.Text(1, itemText) ||
        !call.Value(2, qVarID_uint, &context) || !call.Value(3, qVarID_voidptr, &id) ||
        !call.Value(4, qVarID_uint, &flags) || !call.Call() || !call.Read(qVarID_int, &index))
        return -1;
    return index;
}

qelVar qview_GetActiveMap()
{
    ServiceCall call("qview_GetActiveMap", Channel::Report, "cannot get function handle");
    qelVar map = nullptr;
    // A null handle can also be the function's own answer, in which case nothing is reported.
    if (!call.Get("view.GetActiveMap") || !call.Call() || !call.Read(qVarID_hvar, &map))
        return nullptr;
    return map;
}

bool qview_GetSelectedArea(qelVar hMapName, qelRect* pRect)
{
    ServiceCall call("qview_GetSelectedArea", Channel::Report, "cannot get function handle");
    if (!call.Get("view.GetSelectedArea"))
        return false;
    // The area comes back through an argument: the function gets the handle of this variable and
    // fills it, while its return value is only the bool.
    CqVar area(qVarID_rect32, nullptr);
    qelVar hArea = area.GetHandle();
    bool result = false;
    // These steps use the proxy directly, so a failure here returns false without a report; only a
    // missing function is reported.
    if (!call.Func.SetArgValue(0, qVarID_hvar, &hMapName) || !call.Func.SetArgValue(1, qVarID_hvar, &hArea) ||
        !call.Func.Execute2(nullptr, nullptr) || !call.Func.rval.GetValueEx(qVarID_bool, &result))
        return false;
    // A null pRect asks only for the yes or no. Otherwise the rectangle is filled even when the
    // answer is false, so callers must check the result before using it.
    if (pRect)
    {
        // The read goes to a local array first, so a failed read leaves pRect untouched. Values
        // 10, 50, 20, 80 become left 10, right 50, top 20, bottom 80.
        int32_t v[4] = {};
        if (!area.GetValueEx(qVarID_rect32, v))
            return false;
        // rect32 holds x1 (left), x2 (right), y1 (top), y2 (bottom).
        pRect->left = v[0];
        pRect->right = v[1];
        pRect->top = v[2];
        pRect->bottom = v[3];
    }
    return result;
}

bool qview_ShowMap(const char* mapName)
{
    ServiceCall call("qview_ShowMap", Channel::Report, "cannot get function handle");
    bool result = false;
    if (!call.Get("view.ShowMap") || !call.Text(0, mapName) || !call.Call() ||
        !call.Read(qVarID_bool, &result))
        return false;
    return result;
}

namespace
{
// An XML file function: the file name and the list, a bool result.
bool XmlFileCall(const char* function, const char* registered, const char* fileName, qelVar hList)
{
    ServiceCall call(function, Channel::Report);
    bool result = false;
    // Args sends the file name as argument 0 and the list's handle as argument 1. A failed read
    // has its own reason text, the other steps use the defaults.
    if (!call.Get(registered) || !call.Args(fileName, hList) || !call.Call() ||
        !call.Read(qVarID_bool, &result, "cannot get value var"))
        return false;
    return result;
}
} // namespace

bool qXML_Save(const char* fileName, qelVar hList)
{
    return XmlFileCall("qXML_Save", "file.XML.Save", fileName, hList);
}

bool qXML_Load(const char* fileName, qelVar hList)
{
    return XmlFileCall("qXML_Load", "file.XML.Load", fileName, hList);
}

bool qmapid_GetTypeName(int32_t mapTypeId, bool longName, qelVar hName)
{
    ServiceCall call("qmapid_GetTypeName", Channel::Report);
    // Args would send mapTypeId as a plain int, so its type id is given explicitly. The reasons
    // count arguments from 1, the indexes from 0.
    if (!call.Get("mapid.GetTypeName") ||
        !call.Value(0, qVarID_mapid, &mapTypeId, "cannot set function argument (1)") ||
        !call.Value(1, qVarID_bool, &longName, "cannot set function argument (2)") || !call.Call())
        return false;
    // The name goes into the caller's variable, so hName must exist before the call.
    if (!qvar_CopyValue(hName, call.Func.rval.GetHandle()))
    {
        call.Fail("cannot copy rval");
        return false;
    }
    return true;
}

// --- scripts ----------------------------------------------------------------------------------------

bool qs_Execute(const char* script, qelVar hOptions, qelVar* ppRval)
{
    ServiceCall call("qs_Execute", Channel::Log);
    // The function's handle is kept between calls; the binding forgets it at
    // qelUnloadAPI, since the registry behind it may be gone by then.
    qelVar kept = qel_detail::GetKeptHandle(qel_detail::KEPT_RunScript2);
    if (!kept)
    {
        if (!call.Func.GetFunc("QelScript.RunScript2"))
        {
            call.Fail("cannot retrieve 'RunScript2' function", Channel::Report);
            return false;
        }
        // Kept only after a successful lookup, so a failed one is tried again on the next call.
        // Later calls attach to this handle and skip the lookup by name.
        qel_detail::SetKeptHandle(qel_detail::KEPT_RunScript2, call.Func.GetHandle());
    }
    else if (!call.Func.Attach(kept))
    {
        call.Fail("cannot attach to 'RunScript2' function", Channel::Report);
        return false;
    }
    // A null ppRval means the caller wants no value. A pointer to a null handle is refused before
    // the script runs, so the script has no effects in that case.
    if (ppRval && !*ppRval)
    {
        call.Fail("ppRval points to NULL handle for return value", Channel::Report);
        return false;
    }
    if (!call.Func.SetArgText(0, script))
    {
        call.Fail("cannot set arg0", Channel::Report);
        return false;
    }
    if (!call.Func.SetArgValue(1, qVarID_hvar, &hOptions))
    {
        call.Fail("cannot set arg1", Channel::Report);
        return false;
    }
    // The caller's variable, when given, takes the place of the proxy's own return variable and
    // receives the script's value.
    if (!call.Func.Execute2(nullptr, ppRval))
    {
        // A failing script goes to the log only, while the setup failures above are reported.
        call.Fail("script execution failed", Channel::Log);
        return false;
    }
    return true;
}
