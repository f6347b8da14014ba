// The named host functions of the families "application", "settings",
// "menu" and "qfunc": ids, the program's folders, icon, window and fonts,
// shutting down and restarting, the settings lists, dialog layout settings,
// plug-in menu items and the list of every registered named function.
#include "app/AppShell.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "project/calllist/HostFnSeams.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kProgramIconId = 215;

bool qelfunc_application_GetUID(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.GetUID", pRval, pArgs);
    return f.Enter() && f.Set(GetUID());
}

bool qelfunc_application_GetIcon(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.GetIcon", pRval, pArgs);
    if (!f.Enter())
        return false;
    return f.Set(ProjectShell().LoadIcon(kProgramIconId));
}

bool qelfunc_application_GetMainHWND(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return false;
    CHostFnFrame f("application.GetMainHWND", pRval, pArgs);
    if (!f.Enter())
        return false;
    return f.Set(ProjectShell().GetMainHWND());
}

bool qelfunc_application_GetStdFont(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return false;
    CHostFnFrame f("application.GetStdFont", pRval, pArgs);
    std::string name;
    if (!f.Enter() || !f.Arg(0, name))
        return false;
    // The host owns the font; the caller never frees it.
    return f.Set(static_cast<void*>(GetStdFont(name.c_str())));
}

// A plug-in's message box goes through the host's query, so that it is logged
// and a run without a person answers for it.
bool qelfunc_application_MessageBox(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.MessageBox", pRval, pArgs);
    std::string text;
    uint32_t style = 0;
    if (!f.Enter() || !f.Arg(0, text) || !f.Arg(1, style))
        return false;
    const int answer = ShowQuery(text, static_cast<int>(style), platform::FirstButtonOf(style));
    return f.Set(static_cast<int32_t>(answer));
}

bool qelfunc_application_GetExeDir(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.GetExeDir", pRval, pArgs);
    return f.Enter() && f.Set(ProgramState().ExeDir);
}

bool qelfunc_application_GetTempDir(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.GetTempDir", pRval, pArgs);
    std::string folder;
    return f.Enter() && f.Set(theApp().GetTempDir(folder, true));
}

bool qelfunc_application_GetPath(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.GetPath", pRval, pArgs);
    std::string name;
    if (!f.Enter() || !f.Arg(0, name))
        return false;
    std::string path;
    VarID type = VarID_none;
    if (!GetPathSetting(name.c_str(), path, type))
        return f.Fail("call to GetPathSetting failed");
    return f.Set(path);
}

// A web page or document in the user's own program, through the same seam
// as the host's other links.
bool qelfunc_application_OpenLink(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("application.OpenLink", pRval, pArgs);
    std::string url;
    if (!f.Enter(false) || !f.Arg(0, url))
        return false;
    return f.Set(static_cast<bool>(AppShell().OpenLink(url)));
}

// Shutdown and restart only ask the main window to close; the about box is
// the program's. All three always succeed as calls.
bool qelfunc_application_Shutdown(CVar*, CVar*)
{
    theApp().ForceShutdown();
    return true;
}

bool qelfunc_application_Restart(CVar*, CVar*)
{
    theApp().ForceRestart(nullptr);
    return true;
}

bool qelfunc_application_About(CVar*, CVar*)
{
    theApp().OnAppAbout();
    return true;
}

// --- Settings -------------------------------------------------------------------------------

bool qelfunc_settings_GetPresetsListH(CVar* pRval, CVar* pArgs)
{
    return HostFn_RootItem("settings.GetPresetsList", pRval, pArgs, "Presets", "cannot fet presets list");
}

bool qelfunc_settings_GetLocalListH(CVar* pRval, CVar* pArgs)
{
    return HostFn_RootItem("settings.GetLocalList", pRval, pArgs, "Local", "cannot get local list");
}

// The dialog layout settings read their items by name, each with a default.
template <typename Op>
bool WndSettingFunction(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    CHostFnFrame f(name, pRval, pArgs);
    if (!f.Enter(false))
        return false;
    int32_t dpi = 96;
    std::string setting;
    CVar* pValue = nullptr;
    bool create = true;
    bool interp96 = true;
    f.ArgByName("DPI", VarID_int, dpi);
    f.ArgByName("SettingName", VarID_string, setting);
    f.ArgByName("hRval", VarID_hvar, pValue);
    f.ArgByName("INF_Create", VarID_bool, create);
    f.ArgByName("INF_Interp96", VarID_bool, interp96);
    if (!pValue)
        return f.Fail("invalid hRval argument");
    if (!pValue->GetDataPtr())
        return f.Fail("cannot get hRval argument data");
    return f.Set(static_cast<bool>(op(dpi, setting, *pValue, create, interp96)), "cannot set rval");
}

bool qelfunc_settings_GetWndSetting(CVar* pRval, CVar* pArgs)
{
    return WndSettingFunction("settings.GetWndSetting", pRval, pArgs,
                              [](int dpi, const std::string& setting, CVar& value, bool create, bool interp) {
                                  return GetWndSetting(WNDCLASS_DIALOGS, dpi, setting.c_str(), value.GetTypeID(),
                                                       value.GetDataPtr(), create, interp);
                              });
}

bool qelfunc_settings_SetWndSetting(CVar* pRval, CVar* pArgs)
{
    return WndSettingFunction("settings.SetWndSetting", pRval, pArgs,
                              [](int dpi, const std::string& setting, CVar& value, bool, bool) {
                                  return SetWndSetting(WNDCLASS_DIALOGS, dpi, setting.c_str(), value.GetTypeID(),
                                                       value.GetDataPtr());
                              });
}

// --- Menus and the function list -----------------------------------------------------------

// hID comes from a plug-in as a raw pointer: it is used only when it is one
// of the host's own plug-in record variables.
const CVar* PluginRecordOf(void* hID)
{
    CExtManager* pManager = GetExtManager();
    CVarList* pHandles = nullptr;
    if (!hID || !pManager || !pManager->GetDllHandleList(&pHandles) || !pHandles)
        return nullptr;
    for (int i = 0; i < pHandles->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (pHandles->GetItemI(i, &pItem) && pItem && ToHandle(pItem) == static_cast<qelVar>(hID))
            return pItem;
    }
    return nullptr;
}

bool qelfunc_menu_InsertItem(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("menu.InsertItem", pRval, pArgs);
    std::string script;
    std::string text;
    uint32_t context = 0;
    void* hID = nullptr;
    uint32_t flags = 0;
    if (!f.Enter(int32_t{-1}) || !f.Arg(0, script) || !f.Arg(1, text) || !f.Arg(2, context) || !f.Arg(3, hID) ||
        !f.Arg(4, flags))
        return false;
    const int id = AddMenuItem(script.c_str(), text.c_str(), static_cast<int>(context), nullptr, PluginRecordOf(hID));
    return f.Set(static_cast<int32_t>(id));
}

bool qelfunc_GetFunctionListH(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("qfunc.GetFunctionList", pRval, pArgs);
    if (!f.Enter())
        return false;
    CExtManager* pManager = GetExtManager();
    CVar* pList = nullptr;
    if (!pManager || !pManager->GetQelFuncListVar(&pList) || !pList)
        return f.Fail("cannot get function list");
    return f.Set(pList);
}

const HostFnRow kRows[] = {
    {.Name = "qfunc.GetFunctionList", .Fn = qelfunc_GetFunctionListH, .Impl = "qelfunc_GetFunctionListH",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type", .SetText = "cannot set rval"},
    {.Name = "application.GetExeDir", .Fn = qelfunc_application_GetExeDir, .Impl = "qelfunc_application_GetExeDir",
     .SetText = "canot set rval"},
    {.Name = "application.GetTempDir", .Fn = qelfunc_application_GetTempDir,
     .Impl = "qelfunc_application_GetTempDir", .Style = RvalStyle::Type, .RvalText = "rval is incorrect type"},
    {.Name = "application.GetPath", .Fn = qelfunc_application_GetPath, .Impl = "qelfunc_application_GetPath",
     .List = kArglistShort, .SetText = "canot set rval", .LaterImpl = "qelfunc_application_GetGetPath"},
    {.Name = "application.GetUID", .Fn = qelfunc_application_GetUID, .Impl = "qelfunc_application_GetUID",
     .Style = RvalStyle::Type, .RvalText = "rval is incorrect type"},
    {.Name = "application.GetIcon", .Fn = qelfunc_application_GetIcon, .Impl = "qelfunc_application_GetIcon",
     .SetText = "cannot set rval"},
    {.Name = "application.Shutdown", .Fn = qelfunc_application_Shutdown, .Impl = "qelfunc_application_Shutdown",
     .Style = RvalStyle::NoRval},
    {.Name = "application.Restart", .Fn = qelfunc_application_Restart, .Impl = "qelfunc_application_Restart",
     .Style = RvalStyle::NoRval},
    {.Name = "application.About", .Fn = qelfunc_application_About, .Impl = "qelfunc_application_About",
     .Style = RvalStyle::NoRval},
    {.Name = "application.GetMainHWND", .Fn = qelfunc_application_GetMainHWND,
     .Impl = "qelfunc_application_GetMainHWND", .SetText = "cannot set rval (2)"},
    {.Name = "application.GetStdFont", .Fn = qelfunc_application_GetStdFont,
     .Impl = "qelfunc_application_GetStdFont", .List = kArglistShort, .SetText = "cannot set rval"},
    {.Name = "application.OpenLink", .Fn = qelfunc_application_OpenLink, .Impl = "qelfunc_application_OpenLink",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArglistShort},
    {.Name = "application.MessageBox", .Fn = qelfunc_application_MessageBox,
     .Impl = "qelfunc_application_MessageBox", .List = kArglistShort, .SetText = "cannot set rval"},
    {.Name = "settings.GetPresetsList", .Fn = qelfunc_settings_GetPresetsListH,
     .Impl = "qelfunc_settings_GetPresetsListH", .SetText = "cannot set return value"},
    {.Name = "settings.GetLocalList", .Fn = qelfunc_settings_GetLocalListH, .Impl = "qelfunc_settings_GetLocalListH",
     .SetText = "cannot set return value"},
    {.Name = "settings.GetWndSetting", .Fn = qelfunc_settings_GetWndSetting,
     .Impl = "qelfunc_settings_GetWndSetting", .Style = RvalStyle::Early, .RvalText = "cannot set rval",
     .List = kArgListVariable},
    {.Name = "settings.SetWndSetting", .Fn = qelfunc_settings_SetWndSetting,
     .Impl = "qelfunc_settings_SetWndSetting", .Style = RvalStyle::Early, .RvalText = "cannot set rval",
     .List = kArgListVariable},
    {.Name = "menu.InsertItem", .Fn = qelfunc_menu_InsertItem, .Impl = "qelfunc_menu_InsertItem",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle,
     .Args = ArgReasons(nullptr, "cannot get ItemName arg")},
};
} // namespace

std::span<const HostFnRow> HostFn_AppRows()
{
    return kRows;
}
