// The renderer plug-in's entry: registration of the "Tessaron." functions
// and their menu items, and the exports bound to them. The exports are thin:
// they read their arguments by position, call one operation of the window or
// of a scene object and write the result.
//
// Scene objects cross to scripts as opaque ids (voidptr values) checked
// against the registry of live objects: an unknown, stale or foreign id, or
// the id of an object of the wrong class, is refused with a report.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CTessaronWnd.h"
#include "CtMesh.h"
#include "TessaronBox.h"
#include "TessaronRules.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

// Carries script calls into the renderer window and its scene. A registered function name leads to
// an export, the export runs the Impl function of the same stem, and that one works on the single
// window object held in g_pWnd or on an object looked up by id. An Impl function answers twice:
// its bool tells whether the call itself went through, while rval holds the value the script sees,
// so a call can succeed and still answer false or null. Start-up registers the functions and then
// creates the window; shutdown hides it, drops its script queue and deletes it.
M4TR_EMBED_VERSION_RECORD();

namespace
{
// Owned here: InitPlugin creates the object and ShutdownWindow deletes it and sets the pointer
// back to null. Other code in this file only borrows it for the length of one call.
CTessaronWnd* g_pWnd = nullptr;

// The window object, or the report "CTessaron::<export> error: cannot get
// window handle".
CTessaronWnd* Wnd(const char* exportName)
{
    // The pointer is null before InitPlugin has created the window and again after ShutdownWindow,
    // so callers must test the result before they use it.
    if (!g_pWnd)
        qelReportFailure(std::string("CTessaron::") + exportName, "cannot get window handle");
    return g_pWnd;
}

// Reads one positional argument into out. False covers three cases alike: no argument list, no
// item at that index, and an item that cannot be read as the asked type. The type id decides what
// is written through the untyped pointer, so out must point to the matching C++ type, such as
// uint32_t for qVarID_uint or void* for qVarID_voidptr.
bool Arg(qelVar args, int index, int32_t type, void* out)
{
    qelVar item = args ? qlist_GetItemI(args, index) : nullptr;
    return item && qvar_GetValueEx(item, type, out);
}

// Writes a result through the address of its own by-value copy, so T has to be the C++ type that
// belongs to the type id. That is why some callers spell it out: a bare nullptr would otherwise
// deduce std::nullptr_t instead of void*. A null rval gives false, which callers may ignore when
// the result is only informative.
template <typename T> bool SetR(qelVar rval, int32_t type, T value)
{
    return rval && qvar_SetValueEx(rval, type, &value);
}

// --- window control ---------------------------------------------------------------

bool ShowWndImpl(CTessaronWnd* w, qelVar rval)
{
    // The answer starts as false, so the early exits below need not set it again.
    SetR(rval, qVarID_bool, false);
    if (w->IsShown())
    {
        SetR(rval, qVarID_bool, true);
        return true;
    }
    // The project's maps are looked up by name, and map type 0 is taken to mean there is no such
    // map. Only HF is required; WM and TX become null when absent.
    qelVar hf = qproj_GetMap("HF");
    if (qmap_GetMapType(hf) == 0)
    {
        // The user has been told by the box, so the call counts as handled: it returns true while
        // rval stays false. Callers that need the window open must therefore ask IsShown as well.
        TessaronBox("The heightfield does not exist", platform::MB_OK | platform::MB_ICONINFORMATION);
        return true;
    }
    qelVar wm = qproj_GetMap("WM");
    if (qmap_GetMapType(wm) == 0)
        wm = nullptr;
    qelVar tx = qproj_GetMap("TX");
    if (qmap_GetMapType(tx) == 0)
    {
        // LM stands in when the project has no TX map; with neither, the window is shown without a
        // texture map.
        tx = qproj_GetMap("LM");
        if (qmap_GetMapType(tx) == 0)
            tx = nullptr;
    }
    // The maps are handed over before ShowWnd, so the window already has them when it opens.
    w->SetMaps(hf, wm, tx);
    w->ShowWnd(0);
    // IsShown is asked again, instead of using what ShowWnd returned, so the script gets the state
    // the window really ended in.
    SetR(rval, qVarID_bool, w->IsShown());
    return true;
}

// Shows a hidden window first; false when that fails.
bool EnsureShown(CTessaronWnd* w)
{
    if (w->IsShown())
        return true;
    // A throwaway bool takes the answer of ShowWndImpl, which keeps the caller's own rval
    // untouched. The IsShown test after it is needed because ShowWndImpl also returns true when
    // there was no heightfield to show.
    CqVar shown(qVarID_bool, nullptr);
    return ShowWndImpl(w, shown.GetHandle()) && w->IsShown();
}

bool ExtShowWndImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtShowWnd");
    return w && ShowWndImpl(w, rval);
}

// Unlike ExtShowWnd, the caller supplies the maps and flags, and an already open window makes the
// call fail instead of succeed. The project's maps are not consulted, and there is no fallback for
// a missing TX.
bool ExtShowWndExImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtShowWndEx");
    if (!w)
        return false;
    SetR(rval, qVarID_bool, false);
    if (w->IsShown())
        return false;
    // All four arguments must be readable before SetMaps runs, so a bad argument leaves the window
    // with the maps it had. Each failure names its own argument in the report.
    qelVar hf = nullptr, wm = nullptr, tx = nullptr;
    uint32_t flags = 0;
    if (!Arg(args, 0, qVarID_hvar, &hf))
        return qelReportFailure("CTessaron::ExtShowWndEx", "cannot get HF argument");
    if (!Arg(args, 1, qVarID_hvar, &wm))
        return qelReportFailure("CTessaron::ExtShowWndEx", "cannot get WM argument");
    if (!Arg(args, 2, qVarID_hvar, &tx))
        return qelReportFailure("CTessaron::ExtShowWndEx", "cannot get TX argument");
    if (!Arg(args, 3, qVarID_uint, &flags))
        return qelReportFailure("CTessaron::ExtShowWndEx", "cannot get Flags argument");
    w->SetMaps(hf, wm, tx);
    SetR(rval, qVarID_bool, w->ShowWnd(flags));
    return true;
}

// The answer is true whether or not the window was open, since HideWnd is called without asking
// IsShown first.
bool ExtHideWndImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtHideWnd");
    if (!w)
        return false;
    w->HideWnd();
    SetR(rval, qVarID_bool, true);
    return true;
}

bool ExtToggleWndImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtToggleWnd");
    if (!w)
        return false;
    // The answer tells whether the switch worked, not which state the window is in: it is true
    // after a successful show and also after a hide. Opening takes the same path as ExtShowWnd, so
    // a missing heightfield gives the same box and the answer false.
    if (!w->IsShown())
        return ShowWndImpl(w, rval);
    w->HideWnd();
    SetR(rval, qVarID_bool, true);
    return true;
}

bool ExtIsOpenImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtIsOpen");
    return w && SetR(rval, qVarID_bool, w->IsShown());
}

bool ExtGetHWNDImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtGetHWND");
    if (!w)
        return false;
    // Null is written first and is the final answer for a hidden window, which still counts as a
    // successful call. The window handle replaces it only while the window is shown.
    if (!SetR<void*>(rval, qVarID_voidptr, nullptr))
        return false;
    return !w->IsShown() || SetR<void*>(rval, qVarID_voidptr, w->GetHWND());
}

// --- rendering and editing ---------------------------------------------------------

bool ExtRenderFrameImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtRenderFrame");
    if (!w)
        return false;
    uint32_t flags = 0;
    // The flags are optional here: a missing or unreadable argument counts as 0 instead of failing
    // the call.
    if (!Arg(args, 0, qVarID_uint, &flags))
        flags = 0;
    if (!EnsureShown(w))
        return false;
    // Remembers whether this call is the one that paused the renderer. A renderer the script had
    // already paused is drawn once and left paused; only a pause made here is undone at the end.
    const bool pausedHere = !w->IsPaused();
    if (pausedHere && !w->SetPause(true))
        return qelReportFailure("Tessaron:ExtRenderFrame", "re pause renderer");
    // Height-field and water re-tessellation (bits 1 and 2) belong to the
    // terrain, which draws from the maps it holds.
    int mode = w->Painter().Landscape().GetRenderMode();
    // The current mode is read first and passed in as the starting value, so the helper adjusts
    // what is set instead of building a mode from nothing. The HUD switch below works the same
    // way. Neither is put back after the draw, so what the flags change stays in force for later
    // frames.
    tessaron::ApplyRenderModeFlags(flags, mode);
    w->Painter().Landscape().SetRenderMode(mode);
    bool hud = w->Painter().Hud().Visible;
    tessaron::ApplyHudFlags(flags, hud);
    w->Painter().Hud().Visible = hud;
    w->Painter().DrawScene();
    // Written before the un-pause, because the frame has been drawn by then. If un-pausing fails,
    // the call itself returns false although the answer already says true.
    SetR(rval, qVarID_bool, true);
    if (pausedHere && !w->SetPause(false))
        return qelReportFailure("Tessaron:ExtRenderFrame", "cannot un-pause renderer");
    return true;
}

// Shared body of the three edit exports, which differ only in the mode number and the name used in
// reports. It opens the window when needed, whereas ExtSetMouseMode sets the mode without showing
// anything.
bool EditMode(const char* exportName, int mode)
{
    CTessaronWnd* w = Wnd(exportName);
    if (!w || !EnsureShown(w))
        return false;
    // Reached only with an open window, so a failed show leaves the mouse mode as it was.
    w->Input().SetMouseMode(mode);
    return true;
}

bool ExtEditHFImpl(qelVar, qelVar) { return EditMode("ExtEditHF", 2); }
bool ExtEditAMImpl(qelVar, qelVar) { return EditMode("ExtEditAM", 3); }
bool ExtEditTXImpl(qelVar, qelVar) { return EditMode("ExtEditTX", 4); }

// Reports each failing step with its own text, so it tests g_pWnd directly instead of going
// through Wnd.
bool ExtSetTextureImpl(qelVar rval, qelVar args)
{
    if (!g_pWnd)
    {
        qelReportError("CTessaron::ExtSetTexture:\r\n - cannot get window handle");
        return false;
    }
    qelVar item = args ? qlist_GetItemI(args, 0) : nullptr;
    if (!item)
    {
        qelReportError("CTessaron::ExtSetTexture:\r\n - cannot get arg0");
        return false;
    }
    const char* name = qstr_GetText(item);
    // SetTexture's own outcome goes into rval and does not fail the call; only an rval that cannot
    // be written does. An item without text is passed on as an empty name.
    if (!SetR(rval, qVarID_bool, g_pWnd->SetTexture(name ? name : "")))
    {
        qelReportError("CTessaron::ExtSetTexture:\r\n - cannot set rval");
        return false;
    }
    return true;
}

bool ExtGetPauseImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtGetPause");
    return w && SetR(rval, qVarID_bool, w->IsPaused());
}

bool ExtSetPauseImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtSetPause");
    bool pause = false;
    if (!w || !Arg(args, 0, qVarID_bool, &pause))
        return false;
    // The answer is what SetPause returned, that is whether the change was made, and not the new
    // pause state; ExtGetPause gives the state.
    return SetR(rval, qVarID_bool, w->SetPause(pause));
}

// --- camera ----------------------------------------------------------------------------

bool ExtGetCameraPos3dvImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtGetCameraPos3dv");
    if (!w)
        return false;
    // The three coordinates are gathered into one array for the vector type. SetR is not used
    // because an array passed by value decays to a pointer, and the address of that pointer would
    // be stored instead of the numbers.
    const double p[3] = {w->Painter().Camera().Position.x, w->Painter().Camera().Position.y, w->Painter().Camera().Position.z};
    return rval && qvar_SetValueEx(rval, qVarID_vector3d, p);
}

// Axis is fixed at compile time: 0 picks x, 1 picks y and any other value z. The three exports
// below supply 0, 1 and 2.
template <int Axis> bool GetCameraCoord(const char* exportName, qelVar rval)
{
    CTessaronWnd* w = Wnd(exportName);
    if (!w)
        return false;
    const tessaron::Vec3d& p = w->Painter().Camera().Position;
    return SetR(rval, qVarID_double, Axis == 0 ? p.x : Axis == 1 ? p.y : p.z);
}

bool ExtGetCameraPosXImpl(qelVar rval, qelVar) { return GetCameraCoord<0>("ExtGetCameraPosX", rval); }
bool ExtGetCameraPosYImpl(qelVar rval, qelVar) { return GetCameraCoord<1>("ExtGetCameraPosY", rval); }
bool ExtGetCameraPosZImpl(qelVar rval, qelVar) { return GetCameraCoord<2>("ExtGetCameraPosZ", rval); }

bool ExtSetCameraPos3dImpl(qelVar, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtSetCameraPos3d");
    if (!w)
        return false;
    tessaron::Vec3d& p = w->Painter().Camera().Position;
    // The arguments are read straight into the camera's own position, x first, with no copy in
    // between. No orientation update follows, because only the place changes and not the angles.
    return Arg(args, 0, qVarID_double, &p.x) && Arg(args, 1, qVarID_double, &p.y) &&
           Arg(args, 2, qVarID_double, &p.z);
}

// The camera's elevation or azimuth; setting one turns the camera.
template <double CtCamera::*Angle> bool SetCameraAngle(const char* exportName, qelVar args)
{
    CTessaronWnd* w = Wnd(exportName);
    // The member pointer selects Elevation or Azimuth at compile time, and the argument is read
    // directly into that field. When it cannot be read, the function leaves before the update
    // below.
    if (!w || !Arg(args, 0, qVarID_double, &(w->Painter().Camera().*Angle)))
        return false;
    // Storing the angle alone is not enough: the orientation is derived from the angles and has to
    // be rebuilt after either one changes. Its result becomes the result of the call.
    return w->Painter().Camera().UpdateOrientation();
}

template <double CtCamera::*Angle> bool GetCameraAngle(const char* exportName, qelVar rval)
{
    CTessaronWnd* w = Wnd(exportName);
    return w && SetR(rval, qVarID_double, w->Painter().Camera().*Angle);
}

bool ExtSetCameraElevImpl(qelVar, qelVar args)
{
    return SetCameraAngle<&CtCamera::Elevation>("ExtSetCameraElev", args);
}
bool ExtGetCameraElevImpl(qelVar rval, qelVar)
{
    return GetCameraAngle<&CtCamera::Elevation>("ExtGetCameraElev", rval);
}
bool ExtSetCameraAzimImpl(qelVar, qelVar args)
{
    return SetCameraAngle<&CtCamera::Azimuth>("ExtSetCameraAzim", args);
}
bool ExtGetCameraAzimImpl(qelVar rval, qelVar)
{
    return GetCameraAngle<&CtCamera::Azimuth>("ExtGetCameraAzim", rval);
}

bool ExtCameraLookAtImpl(qelVar, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtCameraLookAt");
    // The target point is read into locals first, so the camera turns only when all three
    // coordinates are there.
    double x = 0, y = 0, z = 0;
    if (!w || !Arg(args, 0, qVarID_double, &x) || !Arg(args, 1, qVarID_double, &y) ||
        !Arg(args, 2, qVarID_double, &z))
        return false;
    return w->Painter().Camera().LookAt(x, y, z);
}

// --- capture, mouse, brush and frame scripts ------------------------------------------

bool ExtScreenCapImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtScreenCap");
    // The item must really be of string type; a number is refused and not converted. Whether the
    // capture worked is told through rval, so a failed capture is still a completed call.
    qelVar item = args ? qlist_GetItemI(args, 0) : nullptr;
    if (!w || !item || qvar_GetTypeID(item) != qVarID_string)
        return false;
    const char* name = qstr_GetText(item);
    return SetR(rval, qVarID_bool, w->ScreenCap(name ? name : ""));
}

bool ExtScreenCap2Impl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtScreenCap2");
    qelVar map = nullptr;
    if (!w || !Arg(args, 0, qVarID_hvar, &map))
        return false;
    // Takes a map handle where ExtScreenCap takes a file name; the outcome again goes into rval.
    return SetR(rval, qVarID_bool, w->ScreenCap2(map));
}

bool ExtSetMouseModeImpl(qelVar, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtSetMouseMode");
    int32_t mode = 0;
    if (!w || !Arg(args, 0, qVarID_int, &mode))
        return false;
    w->Input().SetMouseMode(mode);
    return true;
}

bool ExtAddScriptToFrameQueueImpl(qelVar, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtAddScriptToFrameQueue");
    if (!w)
        return false;
    // The queue belongs to the window and is deleted in ShutdownWindow, so the script gets no
    // handle to it.
    qelVar queue = w->GetFrameScriptQueue(true);
    if (!queue)
        return false;
    // The entry is created in the queue first, and the script text is then copied into it from the
    // argument.
    qelVar item = qlist_CreateItem(queue, qVarID_string, nullptr);
    qelVar source = args ? qlist_GetItemI(args, 0) : nullptr;
    return item && source && qvar_CopyValue(item, source);
}

bool ExtGetBrushRadiusImpl(qelVar rval, qelVar)
{
    CTessaronWnd* w = Wnd("ExtGetBrushRadius");
    return w && SetR<int32_t>(rval, qVarID_int, w->Input().BrushRadius());
}

bool ExtSetBrushRadiusImpl(qelVar, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtSetBrushRadius");
    int32_t radius = 0;
    // An unreadable argument leaves the radius as it was. A readable one is passed on as given,
    // with no range check at this level.
    if (!w || !Arg(args, 0, qVarID_int, &radius))
        return false;
    w->Input().SetBrushRadius(radius);
    return true;
}

// Shared body of the refresh exports; the window method to run is a template argument, so each
// export is a single line. A refresh that returns false does not fail the call, and the script
// learns of it through rval.
template <bool (CTessaronWnd::*Refresh)()> bool RefreshCall(const char* exportName, qelVar rval)
{
    CTessaronWnd* w = Wnd(exportName);
    if (!w)
        return false;
    const bool done = (w->*Refresh)();
    (void)(rval && qvar_SetValue(rval, &done)); // the refresh has run; the result only informs
    return true;
}

bool ExtRefreshHeightfieldImpl(qelVar rval, qelVar)
{
    return RefreshCall<&CTessaronWnd::RefreshHeightfield>("ExtRefreshHeightfield", rval);
}
bool ExtRefreshTextureImpl(qelVar rval, qelVar)
{
    return RefreshCall<&CTessaronWnd::RefreshTexture>("ExtRefreshTexture", rval);
}

// --- settings ----------------------------------------------------------------------------

bool ExtEditSettingsImpl(qelVar, qelVar)
{
    CTessaronWnd* w = Wnd("ExtEditSettings");
    if (!w)
        return false;
    w->EditSettings();
    return true;
}

// Lets the user pick a graphics memory size and stores the three limits derived from it. The path
// runs from the stored total to a list option, through the dialog to a size in megabytes, and from
// there to a budget of total, maximum and minimum use.
bool ExtEditHwSettingsImpl(qelVar, qelVar)
{
    CTessaronWnd* w = Wnd("ExtEditHwSettings");
    if (!w)
        return false;
    // Settings are changed only while the window is closed. The box has told the user, so the call
    // still returns true; ParamImpl applies the same rule.
    if (w->IsShown())
    {
        TessaronBox("Cannot edit settings whilst rendering", platform::MB_OK);
        return true;
    }
    // The settings are read before the list is fetched, so the dialog starts from what is stored.
    if (!w->ReadSettings())
        return qelReportFailure("Tessaron::ExtEditHwSettings", "cannot load settings");
    CqList settings;
    if (!w->GetSettingsList(settings))
        return qelReportFailure("Tessaron::ExtEditHwSettings", "cannot get settings list");
    // The presets live in a sublist of the settings. Attaching to it makes the reads and writes
    // below work on that sublist by plain item name.
    qelVar texture = settings.GetItemA("Terrain.Texture");
    CqList presets;
    if (!texture || !presets.Attach(texture))
        return qelReportFailure("Tessaron::ExtEditHwSettings", "cannot get tessaron presets");
    int32_t total = 0;
    // A missing or unreadable total counts as 0, which still goes through VramOptionForBytes to
    // choose the option shown first.
    if (!presets.GetItemValueA("TotalVram", qVarID_int, &total))
        total = 0;
    CqComboSel choice;
    if (!choice.Init(tessaron::kVramOptions, nullptr, 0) ||
        !choice.SetCurSelI(tessaron::VramOptionForBytes(total)))
        return qelReportFailure("Tessaron::ExtEditHwSettings", "cannot build the memory choice");
    // Closing the dialog without accepting is an ordinary outcome: nothing is written and the call
    // succeeds.
    if (!choice.EditUI("Select GFx VRAM", 0, nullptr))
        return true;
    const int megabytes = tessaron::VramOptionMegabytes(choice.GetCurSelI());
    // An option that yields no positive size carries no budget, so the presets stay as they are.
    if (megabytes <= 0)
        return true;
    const tessaron::VramBudget budget = tessaron::VramBudgetForMegabytes(megabytes);
    // The limits are written in the order total, maximum, minimum, and the first failure stops the
    // rest. It is reported but does not fail the call.
    if (!presets.SetItemValueA("TotalVram", qVarID_int, &budget.Total) ||
        !presets.SetItemValueA("MaxUsedVram", qVarID_int, &budget.MaxUsed) ||
        !presets.SetItemValueA("MinUsedVram", qVarID_int, &budget.MinUsed))
        qelReportError("Tessaron::ExtEditHwSettings error:\r\n - cannot write the memory settings");
    return true;
}

// The caller's variable of a reference argument: a reference (type 26) or a
// variable handle (type 25) is followed, any other item is the variable.
qelVar RefArg(qelVar args, int index)
{
    // Gives null for a missing item and for a reference that cannot be followed, so ParamImpl
    // needs a single test. In the default case the argument itself is the variable, which lets
    // SetParam accept a plain value as well as a reference.
    qelVar item = args ? qlist_GetItemI(args, index) : nullptr;
    if (!item)
        return nullptr;
    qelVar target = nullptr;
    switch (qvar_GetTypeID(item))
    {
    case 26: return qvar_GetValue(item, &target) ? target : nullptr;
    case qVarID_hvar: return qvar_GetValueEx(item, qVarID_hvar, &target) ? target : nullptr;
    default: return item;
    }
}

// SetParam (toSetting) and GetParam share their steps and texts.
bool ParamImpl(const char* exportName, const char* who, bool toSetting, qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd(exportName);
    if (!w)
        return false;
    // Set early so that each refusal below leaves the script with false, whatever the variable
    // held before.
    SetR(rval, qVarID_bool, false);
    qelVar pathItem = args ? qlist_GetItemI(args, 0) : nullptr;
    qelVar ref = RefArg(args, 1);
    // The setting's name must be a string and the second argument must lead to a variable; both
    // are checked before any settings are read.
    if (!pathItem || qvar_GetTypeID(pathItem) != qVarID_string || !ref)
        return false;
    const std::string path = qstr_GetText(pathItem) ? qstr_GetText(pathItem) : "";
    // The type is taken from the variable behind the reference, not from the reference itself,
    // because it is compared with the setting's type further down. Type 0 marks a variable that
    // has no usable type yet.
    const int32_t type = qvar_GetTypeID(ref);
    if (type == 0)
        return qelReportFailure(who, "invalid variable type");
    if (w->IsShown())
    {
        qelReportFailure(who, "Cannot edit settings whilst rendering");
        // Returns true after the report, unlike the other refusals here, so a script that must
        // know whether the value was copied has to look at rval.
        return true;
    }
    if (!w->ReadSettings())
        return qelReportFailure(who, "cannot load settings");
    CqList settings;
    if (!w->GetSettingsList(settings))
        return qelReportFailure(who, "cannot get settings list");
    // An empty name is never looked up; it ends in the same report as an unknown one.
    qelVar setting = path.empty() ? nullptr : settings.GetItemA(path.c_str());
    if (!setting)
        return qelReportFailure(who, "cannot get setting");
    // The types must be identical, in both directions, and nothing is converted: a double variable
    // cannot set or receive an int setting. For GetParam this means the script must give its
    // variable the right type beforehand.
    if (qvar_GetTypeID(setting) != type)
        return qelReportFailure(who, "variable type mismatch (2)");
    // Only writing is checked, so reading the setting back works whatever it holds. A period of 0
    // or -5 is refused with the warning and the old value stays; 1 is the smallest that passes.
    if (toSetting && path == "Timers.Loop")
    {
        int32_t period = 0;
        if (!qvar_GetValueEx(ref, qVarID_int, &period) || period <= 0)
        {
            qelReportError(std::string(who) +
                           " warning:\r\n - 'Timers.Loop' must be at least 1 millisecond; the setting is unchanged");
            return false;
        }
    }
    // Both directions use the same call with the operands swapped: the destination comes first,
    // the source second.
    if (!(toSetting ? qvar_CopyValue(setting, ref) : qvar_CopyValue(ref, setting)))
        return qelReportFailure(who, "cannot copy setting value");
    return SetR(rval, qVarID_bool, true);
}

bool ExtSetParamImpl(qelVar rval, qelVar args)
{
    return ParamImpl("ExtSetParam", "Tessaron::SetParam", true, rval, args);
}

bool ExtGetParamImpl(qelVar rval, qelVar args)
{
    return ParamImpl("ExtGetParam", "Tessaron::GetParam", false, rval, args);
}

bool ExtWikiPageImpl(qelVar, qelVar)
{
    // Failing to open the page is only noted in the log; the script call succeeds either way. This
    // export needs no window object.
    if (!OpenHelpPage())
        qelWriteToLog("Tessaron::ExtWikiPage report:\r\n - the help page cannot be opened here");
    return true;
}

// --- scene objects ---------------------------------------------------------------------------

// The object of an id argument: null gives the landscape when allowNull, an
// unknown id is refused with a report.
bool ObjArg(CTessaronWnd* w, const char* who, qelVar args, int index, bool allowNull, CtObject*& out)
{
    // The parameter out is written only when the function returns true. A null id that is not
    // allowed is refused silently, while an id that is not registered gets a report under the name
    // in who.
    void* handle = nullptr;
    if (!Arg(args, index, qVarID_voidptr, &handle))
        return false;
    if (!handle)
    {
        if (!allowNull)
            return false;
        out = &w->Painter().Landscape();
        return true;
    }
    // The id is looked up and never cast to a pointer, so a stale number from a script is not
    // dereferenced.
    out = CtObject::FromHandle(handle);
    if (!out)
        return qelReportFailure(who, "invalid object handle");
    return true;
}

bool ExtMeshNewImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtMeshNew");
    CtObject* parent = nullptr;
    if (!w || !ObjArg(w, "Tessaron::MeshNew", args, 0, true, parent))
        return false;
    // The unique_ptr keeps the mesh until the parent has accepted it, so a refused AddChild
    // destroys the mesh on return. After acceptance release gives it up, because from then on the
    // parent holds it; without that it would be deleted twice.
    auto mesh = std::make_unique<CtMesh>();
    if (!parent->AddChild(mesh.get()))
        return false;
    CtMesh* made = mesh.release();
    return SetR(rval, qVarID_voidptr, made->GetHandle());
}

// Shared body of the delete exports; T is the class the id must belong to, so a mesh cannot be
// removed through the proxy function by mistake.
template <typename T> bool DeleteObject(const char* exportName, const char* who, qelVar args)
{
    CTessaronWnd* w = Wnd(exportName);
    CtObject* object = nullptr;
    if (!w || !ObjArg(w, who, args, 0, false, object))
        return false;
    if (!dynamic_cast<T*>(object))
        return qelReportFailure(who, "object is of another class");
    // Deletion goes through the parent, which holds the object in its child list. An object
    // without a parent is left alone and the call succeeds.
    CtObject* parent = object->GetParent();
    if (!parent)
        return true;
    // The position is looked up at the time of deletion, since children are removed by index. A
    // negative index means the parent does not list the object, and the call then fails.
    const int index = parent->FindChild(object);
    return index >= 0 && parent->DeleteChild(index);
}

bool ExtMeshDeleteImpl(qelVar, qelVar args)
{
    return DeleteObject<CtMesh>("ExtMeshDelete", "Tessaron::MeshDelete", args);
}

bool ExtProxyDeleteImpl(qelVar, qelVar args)
{
    return DeleteObject<CtProxy>("ExtProxyDelete", "Tessaron::ProxyDelete", args);
}

bool ExtMeshLoadImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtMeshLoad");
    if (!w)
        return false;
    // Does its own argument checks instead of using ObjArg, so that a missing list, a bad mesh id
    // and a missing file name each get a separate report.
    if (!args)
        return qelReportFailure("Tessaron::MeshLoad errorL", "cannot get arg list");
    void* handle = nullptr;
    if (!Arg(args, 0, qVarID_voidptr, &handle))
        return qelReportFailure("Tessaron::MeshLoad errorL", "cannot get mesh arg");
    // One test covers two refusals: an id that is not registered and a registered object that is
    // not a mesh both end as null here.
    auto* mesh = dynamic_cast<CtMesh*>(CtObject::FromHandle(handle));
    if (!mesh)
        return qelReportFailure("Tessaron::MeshLoad errorL", "invalid mesh handle");
    qelVar nameItem = qlist_GetItemI(args, 1);
    const char* name = nameItem ? qstr_GetText(nameItem) : nullptr;
    if (!name)
        return qelReportFailure("Tessaron::MeshLoad errorL", "cannot get filename arg");
    // The load runs as part of this line and its outcome goes into rval. The report below concerns
    // only writing the result, not the file.
    if (!SetR(rval, qVarID_bool, mesh->LoadMesh(name)))
        return qelReportFailure("Tessaron::MeshLoad errorL", "cannot set rval");
    // The mesh takes the landscape's vertical scale on all three axes, so it keeps its
    // proportions. This replaces any scale set earlier, so a script should call SetScale3f or
    // Scale3f after loading and not before.
    const float s = static_cast<float>(w->Painter().Landscape().GetVertScale());
    mesh->Scale[0] = mesh->Scale[1] = mesh->Scale[2] = s;
    return true;
}

bool ExtProxyNewImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtProxyNew");
    CtObject* parent = nullptr;
    CtObject* target = nullptr;
    // The parent may be null, meaning the landscape, but the object to render must be named by a
    // real id.
    if (!w || !ObjArg(w, "Tessaron::ProxyNew", args, 0, true, parent) ||
        !ObjArg(w, "Tessaron::ProxyNew", args, 1, false, target))
        return false;
    auto proxy = std::make_unique<CtProxy>();
    // The target is set before the proxy joins the scene, so it is never a child without something
    // to render. Ownership then passes to the parent as in ExtMeshNew.
    proxy->SetRenderObject(target);
    if (!parent->AddChild(proxy.get()))
        return false;
    return SetR(rval, qVarID_voidptr, proxy.release()->GetHandle());
}

bool ExtObjChildCountImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtObjChildCount");
    CtObject* object = nullptr;
    if (!w || !ObjArg(w, "Tessaron::ObjChildCount", args, 0, true, object))
        return false;
    // A null id counts the landscape's children, that is the objects created at the top level.
    return SetR<int32_t>(rval, qVarID_int, object->nChildren());
}

bool ExtObjGetChildImpl(qelVar rval, qelVar args)
{
    CTessaronWnd* w = Wnd("ExtObjGetChild");
    CtObject* object = nullptr;
    int32_t index = 0;
    if (!w || !ObjArg(w, "Tessaron::ObjGetChild", args, 0, true, object) || !Arg(args, 1, qVarID_int, &index))
        return false;
    CtObject* child = nullptr;
    // An index that GetChild refuses answers with a null id and not with a failed call, so a
    // script can walk the children until it gets null.
    return SetR<void*>(rval, qVarID_voidptr, object->GetChild(index, &child) ? child->GetHandle() : nullptr);
}

// The object and three floats of a transform function.
bool Obj3f(const char* exportName, const char* who, qelVar args, CtObject*& object, float v[3])
{
    // The checks run from left to right and stop at the first failure, so object and v may be used
    // only when the result is true; callers leave v uninitialised and rely on this. A null id is
    // refused, which keeps these functions from changing the landscape by default.
    CTessaronWnd* w = Wnd(exportName);
    return w && ObjArg(w, who, args, 0, false, object) && Arg(args, 1, qVarID_float, &v[0]) &&
           Arg(args, 2, qVarID_float, &v[1]) && Arg(args, 3, qVarID_float, &v[2]);
}

bool ExtObjSetPos3fImpl(qelVar, qelVar args)
{
    CtObject* o = nullptr;
    float v[3];
    if (!Obj3f("ExtObjSetPos3f", "Tessaron::ObjSetPos3f", args, o, v))
        return false;
    o->Position = {v[0], v[1], v[2]};
    return true;
}

bool ExtObjMove3fImpl(qelVar, qelVar args)
{
    CtObject* o = nullptr;
    float v[3];
    if (!Obj3f("ExtObjMove3f", "Tessaron::ObjMove3f", args, o, v))
        return false;
    // Adds to the present position, where ExtObjSetPos3f replaces it: an object at x = 10 moved by
    // 2 ends at 12.
    o->Position.x += v[0];
    o->Position.y += v[1];
    o->Position.z += v[2];
    return true;
}

bool ExtObjSetScale3fImpl(qelVar, qelVar args)
{
    CtObject* o = nullptr;
    float v[3];
    if (!Obj3f("ExtObjSetScale3f", "Tessaron::ObjSetScale3f", args, o, v))
        return false;
    for (int i = 0; i < 3; ++i)
        o->Scale[i] = v[i];
    return true;
}

bool ExtObjScale3fImpl(qelVar, qelVar args)
{
    CtObject* o = nullptr;
    float v[3];
    if (!Obj3f("ExtObjScale3f", "Tessaron::ObjScale3f", args, o, v))
        return false;
    // Multiplies the present scale axis by axis: 2 scaled by 3 gives 6. A factor of 0 flattens
    // that axis for good as far as this function goes, since later factors still give 0; only a
    // call that assigns the scale brings it back.
    for (int i = 0; i < 3; ++i)
        o->Scale[i] *= v[i];
    return true;
}

// Axis is a compile-time choice as in GetCameraCoord, with 0 for X, 1 for Y and the rest for Z.
// The angle is passed on in the unit the script gave, without conversion.
template <int Axis> bool Rotate(const char* exportName, const char* who, qelVar args)
{
    CTessaronWnd* w = Wnd(exportName);
    CtObject* o = nullptr;
    float rad = 0.0f;
    if (!w || !ObjArg(w, who, args, 0, false, o) || !Arg(args, 1, qVarID_float, &rad))
        return false;
    if (Axis == 0)
        o->Rotation.RotateX(rad);
    else if (Axis == 1)
        o->Rotation.RotateY(rad);
    else
        o->Rotation.RotateZ(rad);
    return true;
}

bool ExtObjRotateXImpl(qelVar, qelVar args) { return Rotate<0>("ExtObjRotateX", "Tessaron::ObjRotateX", args); }
bool ExtObjRotateYImpl(qelVar, qelVar args) { return Rotate<1>("ExtObjRotateY", "Tessaron::ObjRotateY", args); }
bool ExtObjRotateZImpl(qelVar, qelVar args) { return Rotate<2>("ExtObjRotateZ", "Tessaron::ObjRotateZ", args); }

// --- registration ------------------------------------------------------------------------------

const qelFuncSpec kFunctions[] = {
    {"Tessaron.ShowWnd", "ExtShowWnd", qVarID_bool, {}},
    {"Tessaron.ShowWndEx",
     "ExtShowWndEx",
     qVarID_bool,
     {{"pHF", qVarID_hvar}, {"pWM", qVarID_hvar}, {"pTX", qVarID_hvar}, {"Flags", qVarID_uint}}},
    {"Tessaron.HideWnd", "ExtHideWnd", qVarID_bool, {}},
    {"Tessaron.ToggleWnd", "ExtToggleWnd", qVarID_bool, {}},
    {"Tessaron.IsShown", "ExtIsOpen", qVarID_bool, {}},
    {"Tessaron.GetHWND", "ExtGetHWND", qVarID_voidptr, {}},
    {"Tessaron.RenderFrame", "ExtRenderFrame", qVarID_bool, {{"Flags", qVarID_uint}}},
    {"Tessaron.EditHF", "ExtEditHF", qVarID_void, {}},
    {"Tessaron.EditAM", "ExtEditAM", qVarID_void, {}},
    {"Tessaron.EditTX", "ExtEditTX", qVarID_void, {}},
    {"Tessaron.SetTexture", "ExtSetTexture", qVarID_bool, {{"MapName", qVarID_string}}},
    {"Tessaron.IsPaused", "ExtGetPause", qVarID_bool, {}},
    {"Tessaron.SetPause", "ExtSetPause", qVarID_bool, {{"PauseFlag", qVarID_bool}}},
    {"Tessaron.Camera.GetPos3dv", "ExtGetCameraPos3dv", qVarID_vector3d, {}},
    {"Tessaron.Camera.GetPosX", "ExtGetCameraPosX", qVarID_double, {}},
    {"Tessaron.Camera.GetPosY", "ExtGetCameraPosY", qVarID_double, {}},
    {"Tessaron.Camera.GetPosZ", "ExtGetCameraPosZ", qVarID_double, {}},
    {"Tessaron.Camera.SetPos3d",
     "ExtSetCameraPos3d",
     qVarID_void,
     {{"x", qVarID_double}, {"y", qVarID_double}, {"z", qVarID_double}}},
    {"Tessaron.Camera.SetElev", "ExtSetCameraElev", qVarID_void, {{"elev", qVarID_double}}},
    {"Tessaron.Camera.GetElev", "ExtGetCameraElev", qVarID_double, {}},
    {"Tessaron.Camera.SetAzim", "ExtSetCameraAzim", qVarID_void, {{"azim", qVarID_double}}},
    {"Tessaron.Camera.GetAzim", "ExtGetCameraAzim", qVarID_double, {}},
    {"Tessaron.Camera.LookAt",
     "ExtCameraLookAt",
     qVarID_void,
     {{"x", qVarID_double}, {"y", qVarID_double}, {"z", qVarID_double}}},
    {"Tessaron.ScreenCap", "ExtScreenCap", qVarID_bool, {{"FileName", qVarID_string}}},
    {"Tessaron.ScreenCap2", "ExtScreenCap2", qVarID_bool, {{"hMap", qVarID_hvar}}},
    {"Tessaron.SetMouseMode", "ExtSetMouseMode", qVarID_void, {{"MouseMode", qVarID_int}}},
    {"Tessaron.FrameScriptQueue.AddScript",
     "ExtAddScriptToFrameQueue",
     qVarID_void,
     {{"ScriptStr", qVarID_string}}},
    {"Tessaron.GetBrushRadius", "ExtGetBrushRadius", qVarID_int, {}},
    {"Tessaron.SetBrushRadius", "ExtSetBrushRadius", qVarID_void, {{"Radius", qVarID_int}}},
    {"Tessaron.RefreshHF", "ExtRefreshHeightfield", qVarID_bool, {}},
    {"Tessaron.RefreshTX", "ExtRefreshTexture", qVarID_bool, {}},
    {"Tessaron.Settings.EditRendererCfg", "ExtEditSettings", qVarID_void, {}},
    {"Tessaron.Settings.EditHardwareCfg", "ExtEditHwSettings", qVarID_void, {}},
    {"Tessaron.SetParam", "ExtSetParam", qVarID_bool, {{"VarName", qVarID_string}, {"Value", 26}}},
    {"Tessaron.GetParam", "ExtGetParam", qVarID_bool, {{"VarName", qVarID_string}, {"Value", 26}}},
    {"Tessaron.Help.OpenWiki", "ExtWikiPage", qVarID_void, {}},
    {"Tessaron.Obj.NewMesh", "ExtMeshNew", qVarID_voidptr, {{"hParentObj", qVarID_voidptr}}},
    {"Tessaron.Obj.DeleteMesh", "ExtMeshDelete", qVarID_void, {{"hObj", qVarID_voidptr}}},
    {"Tessaron.Obj.LoadMesh",
     "ExtMeshLoad",
     qVarID_bool,
     {{"hObj", qVarID_voidptr}, {"FileName", qVarID_string}}},
    {"Tessaron.Obj.NewProxy",
     "ExtProxyNew",
     qVarID_voidptr,
     {{"hParentObj", qVarID_voidptr}, {"hRenderObj", qVarID_voidptr}}},
    {"Tessaron.Obj.DeleteProxy", "ExtProxyDelete", qVarID_void, {{"hObj", qVarID_voidptr}}},
    {"Tessaron.Obj.nChildren", "ExtObjChildCount", qVarID_int, {{"hObj", qVarID_voidptr}}},
    {"Tessaron.Obj.GetChild",
     "ExtObjGetChild",
     qVarID_voidptr,
     {{"hObj", qVarID_voidptr}, {"index", qVarID_int}}},
    {"Tessaron.Obj.SetPos3f",
     "ExtObjSetPos3f",
     qVarID_void,
     {{"hObj", qVarID_voidptr}, {"x", qVarID_float}, {"y", qVarID_float}, {"z", qVarID_float}}},
    {"Tessaron.Obj.SetScale3f",
     "ExtObjSetScale3f",
     qVarID_void,
     {{"hObj", qVarID_voidptr}, {"x", qVarID_float}, {"y", qVarID_float}, {"z", qVarID_float}}},
    {"Tessaron.Obj.Move3f",
     "ExtObjMove3f",
     qVarID_void,
     {{"hObj", qVarID_voidptr}, {"x", qVarID_float}, {"y", qVarID_float}, {"z", qVarID_float}}},
    {"Tessaron.Obj.Scale3f",
     "ExtObjScale3f",
     qVarID_void,
     {{"hObj", qVarID_voidptr}, {"x", qVarID_float}, {"y", qVarID_float}, {"z", qVarID_float}}},
    {"Tessaron.Obj.RotateX", "ExtObjRotateX", qVarID_void, {{"hObj", qVarID_voidptr}, {"rad", qVarID_float}}},
    {"Tessaron.Obj.RotateY", "ExtObjRotateY", qVarID_void, {{"hObj", qVarID_voidptr}, {"rad", qVarID_float}}},
    {"Tessaron.Obj.RotateZ", "ExtObjRotateZ", qVarID_void, {{"hObj", qVarID_voidptr}, {"rad", qVarID_float}}},
};

// Menu items of the plug-in's own menu, each inserted right after the
// registration of the row named.
struct MenuDef
{
    // Must equal the Name of a row in kFunctions exactly; an item whose name matches no row is
    // never inserted. For example, "Open 3D renderer" is added once Tessaron.GetHWND is registered
    // and before Tessaron.RenderFrame is.
    const char* After;
    const char* Text;
    // The script text behind the item. It names a function by its registered name, so renaming a
    // row in kFunctions means changing it here too.
    const char* Script;
};

const MenuDef kMenu[] = {
    {"Tessaron.GetHWND", "Open 3D renderer", "Tessaron.ToggleWnd"},
    {"Tessaron.Settings.EditRendererCfg", "Renderer settings", "Tessaron.Settings.EditRendererCfg"},
    {"Tessaron.Settings.EditHardwareCfg", "Hardware settings", "Tessaron.Settings.EditHardwareCfg"},
    {"Tessaron.Help.OpenWiki", "Visit project page", "Tessaron.Help.OpenWiki"},
};

bool Register()
{
    // Rows are registered in table order and the first refusal ends the loop, so later functions
    // and their menu items are not added. ProcName is only a string: it has to match one of the
    // exports at the end of the file, and the compiler does not check that.
    for (const qelFuncSpec& f : kFunctions)
    {
        // A name the host refuses fails the start (the kit's start rule).
        if (!qfunc_LoadWithArgs(f.Name, f.ProcName, f.ReturnTypeId, f.Args))
            return false;
        for (const MenuDef& m : kMenu)
            if (std::string_view(m.After) == f.Name)
                qmenu_InsertItem(m.Script, m.Text, 0, 0);
    }
    return true;
}

// The window object goes with the plug-in.
void ShutdownWindow()
{
    // Lets shutdown run harmlessly when no window was created or when it has already been deleted.
    if (!g_pWnd)
        return;
    // The window is closed while the object and its script queue still exist; only then are the
    // queue and the object removed.
    if (g_pWnd->IsShown())
        g_pWnd->HideWnd();
    // A queue that cannot be deleted is reported but does not stop the shutdown, so the window
    // object is deleted in any case.
    if (!g_pWnd->DeleteFrameScriptQueue())
        qelReportFailure("Tessaron::qelShutdown", "call to qvar_Delete failed");
    delete g_pWnd;
    // From here on Wnd reports a missing window instead of handing out a dangling pointer.
    g_pWnd = nullptr;
}

// The functions and menus, then the one window object.
bool InitPlugin()
{
    // The result is kept and returned last, so the window object exists even when registration
    // failed, and ShutdownWindow can delete it as usual.
    const bool registered = Register();
    g_pWnd = new CTessaronWnd;
    return registered;
}
} // namespace

// C linkage keeps the export names unmangled, so they match the ProcName strings in kFunctions.
extern "C"
{
// Builds one guarded export that calls the Impl function of the same name; rval and args are the
// names the entry macro provides for its parameters. A new script function therefore needs three
// things: an Impl function, a row in kFunctions and a line here.
#define TESSARON_EXPORT(name) QEL_GUARDED_ENTRY(Tessaron, name, name##Impl(rval, args))

    TESSARON_EXPORT(ExtShowWnd)
    TESSARON_EXPORT(ExtShowWndEx)
    TESSARON_EXPORT(ExtHideWnd)
    TESSARON_EXPORT(ExtToggleWnd)
    TESSARON_EXPORT(ExtIsOpen)
    TESSARON_EXPORT(ExtGetHWND)
    TESSARON_EXPORT(ExtRenderFrame)
    TESSARON_EXPORT(ExtEditHF)
    TESSARON_EXPORT(ExtEditAM)
    TESSARON_EXPORT(ExtEditTX)
    TESSARON_EXPORT(ExtSetTexture)
    TESSARON_EXPORT(ExtGetPause)
    TESSARON_EXPORT(ExtSetPause)
    TESSARON_EXPORT(ExtGetCameraPos3dv)
    TESSARON_EXPORT(ExtGetCameraPosX)
    TESSARON_EXPORT(ExtGetCameraPosY)
    TESSARON_EXPORT(ExtGetCameraPosZ)
    TESSARON_EXPORT(ExtSetCameraPos3d)
    TESSARON_EXPORT(ExtSetCameraElev)
    TESSARON_EXPORT(ExtGetCameraElev)
    TESSARON_EXPORT(ExtSetCameraAzim)
    TESSARON_EXPORT(ExtGetCameraAzim)
    TESSARON_EXPORT(ExtCameraLookAt)
    TESSARON_EXPORT(ExtScreenCap)
    TESSARON_EXPORT(ExtScreenCap2)
    TESSARON_EXPORT(ExtSetMouseMode)
    TESSARON_EXPORT(ExtAddScriptToFrameQueue)
    TESSARON_EXPORT(ExtGetBrushRadius)
    TESSARON_EXPORT(ExtSetBrushRadius)
    TESSARON_EXPORT(ExtRefreshHeightfield)
    TESSARON_EXPORT(ExtRefreshTexture)
    TESSARON_EXPORT(ExtEditSettings)
    TESSARON_EXPORT(ExtEditHwSettings)
    TESSARON_EXPORT(ExtSetParam)
    TESSARON_EXPORT(ExtGetParam)
    TESSARON_EXPORT(ExtWikiPage)
    TESSARON_EXPORT(ExtMeshNew)
    TESSARON_EXPORT(ExtMeshDelete)
    TESSARON_EXPORT(ExtMeshLoad)
    TESSARON_EXPORT(ExtProxyNew)
    TESSARON_EXPORT(ExtProxyDelete)
    TESSARON_EXPORT(ExtObjChildCount)
    TESSARON_EXPORT(ExtObjGetChild)
    TESSARON_EXPORT(ExtObjSetPos3f)
    TESSARON_EXPORT(ExtObjSetScale3f)
    TESSARON_EXPORT(ExtObjMove3f)
    TESSARON_EXPORT(ExtObjScale3f)
    TESSARON_EXPORT(ExtObjRotateX)
    TESSARON_EXPORT(ExtObjRotateY)
    TESSARON_EXPORT(ExtObjRotateZ)
#undef TESSARON_EXPORT

    QEL_GUARDED_INIT(Tessaron, InitPlugin())

    QEL_GUARDED_SHUTDOWN(Tessaron, ShutdownWindow())
} // extern "C"
