// The named host functions of the family "view": the shown map, redraws,
// the mouse tool and brush, the selection, schemes and palettes, the image
// drape and a plug-in window laid over the view. Every one of them does
// nothing while the program shuts down.
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/HostFnSeams.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/CBufferWrap.h"
#include "vars/SettingsTree.h"

namespace
{
// A function that reads one argument and hands it to the view; the view is
// looked up first.
template <typename T, typename Op>
bool ViewSetter(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    // Tested before the frame is built, so during shutdown neither the arguments nor the view is
    // touched, and the call counts as successful.
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f(name, pRval, pArgs);
    IHostMapView* pView = f.View();
    T value{};
    // The order decides which problem ends the call: without a view, the rval and the argument are
    // not looked at.
    if (!pView || !f.Enter() || !f.Arg(0, value))
        return false;
    // op runs before the rval is written, so the view has already changed if Set then fails. The
    // cast makes the rval a bool whatever op returns.
    return f.Set(static_cast<bool>(op(*pView, value)));
}

// A function that reads its one argument before it looks the view up; with
// falseRval the rval is checked against a false default.
template <typename T, typename Op>
bool ViewArgFirst(const char* name, CVar* pRval, CVar* pArgs, bool falseRval, Op&& op)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f(name, pRval, pArgs);
    T value{};
    // falseRval has to agree with the table below: view.EditMap and view.SetSchemeDM pass true and
    // have RvalStyle::Early, while view.SetBrushRadius passes false and does not.
    const bool entered = falseRval ? f.Enter(false) : f.Enter();
    // The condition is evaluated before ViewIf is entered, which puts the argument checks ahead of
    // the view look-up. The argument is read only if Enter succeeded.
    IHostMapView* pView = f.ViewIf(entered && f.Arg(0, value));
    // There is no cast to bool here, unlike in ViewSetter, so the rval takes the type that op
    // returns.
    return pView && f.Set(op(*pView, value));
}

bool qelfunc_view_ShowMap(CVar* pRval, CVar* pArgs)
{
    // A plug-in chooses only the map name; the two flags are fixed here.
    return ViewSetter<std::string>("view.ShowMap", pRval, pArgs, [](IHostMapView& view, const std::string& map) {
        return view.ShowMap(map, true, false);
    });
}

bool qelfunc_view_RefreshMap(CVar* pRval, CVar* pArgs)
{
    return ViewSetter<std::string>("view.RefreshMap", pRval, pArgs,
                                   [](IHostMapView& view, const std::string& map) { return view.RefreshMap(map); });
}

bool qelfunc_view_Refresh(CVar* pRval, CVar* pArgs)
{
    // The lambda returns true by itself because nothing is taken from view.Refresh. The rval
    // therefore says that the request reached the view, not how the redraw went.
    return ViewSetter<bool>("view.Refresh", pRval, pArgs, [](IHostMapView& view, bool rebuild) {
        view.Refresh(rebuild);
        return true;
    });
}

bool qelfunc_view_SetMouseMode(CVar* pRval, CVar* pArgs)
{
    return ViewSetter<int32_t>("view.SetMouseMode", pRval, pArgs,
                               [](IHostMapView& view, int32_t mode) { return view.SetMouseMode(mode); });
}

bool qelfunc_view_EnableDraw(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.EnableDraw", pRval, pArgs);
    bool enable = true;
    IHostMapView* pView = f.ViewIf(f.Enter() && f.Arg(0, enable));
    if (!pView)
        return false;
    // The meaning is turned round: the argument says enable, the view stores disable. Passing
    // false calls SetDrawDisabled(true). No rval is written, in keeping with the NoRval style of
    // the row.
    pView->SetDrawDisabled(!enable);
    return true;
}

bool qelfunc_view_GetMouseMode(CVar* pRval, CVar* pArgs)
{
    // Shutdown ends this call with false, where the other functions of the family return true.
    if (HostFn_IsShuttingDown())
        return false;
    CHostFnFrame f("view.GetMouseMode", pRval, pArgs);
    IHostMapView* pView = f.View();
    return pView && f.Enter() && f.Set(static_cast<int32_t>(pView->GetMouseMode()));
}

bool qelfunc_view_GetBrushRadius(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetBrushRadius", pRval, pArgs);
    IHostMapView* pView = f.View();
    // The view is tested first, then the rval, and only then is the radius asked for. The cast
    // fixes the rval as a 32-bit integer.
    return pView && f.Enter() && f.Set(static_cast<int32_t>(pView->GetBrushRadius()));
}

bool qelfunc_view_SetBrushRadius(CVar* pRval, CVar* pArgs)
{
    return ViewArgFirst<int32_t>("view.SetBrushRadius", pRval, pArgs, false,
                                 [](IHostMapView& view, int32_t radius)
                                 { return view.SetBrushRadius(radius); });
}

// Written out because ViewArgFirst reads a single argument. Both arguments are required: the
// initial values do not stand in for a missing one, since a failed Arg ends the call.
bool qelfunc_view_SetBrushRadiusEx(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.SetBrushRadiusEx", pRval, pArgs);
    int32_t radius = 0;
    bool reflect = false;
    IHostMapView* pView = f.ViewIf(f.Enter() && f.Arg(0, radius) && f.Arg(1, reflect));
    return pView && f.Set(pView->SetBrushRadiusEx(radius, reflect));
}

bool qelfunc_view_GetActiveMap(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetActiveMap", pRval, pArgs);
    IHostMapView* pView = f.View();
    // The rval starts as a null variable handle. The cast is needed because a bare nullptr has a
    // type of its own and would not say which kind of handle is meant.
    if (!pView || !f.Enter(static_cast<CVar*>(nullptr)))
        return false;
    std::string name;
    // Having no active map is a normal answer, not an error: the call succeeds and the rval keeps
    // the null handle given to Enter.
    if (!pView->GetActiveMapName(name) || name.empty())
        return true;
    CVar* pMapVar = nullptr;
    // Here a map is shown but no variable can be found for its name, which is a failure, unlike
    // the case above.
    if (!GetMapVar(name.c_str(), &pMapVar) || !pMapVar)
        return f.Fail("cannot get active map var");
    return f.Set(pMapVar);
}

// Returns the map name and the rectangle through two variable handles, while the rval tells
// whether there is a selection on the shown map. It starts as false and turns true only at the
// very end, so the early returns below mean "no selection".
bool qelfunc_view_GetSelectedArea(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetSelectedArea", pRval, pArgs);
    IHostMapView* pView = f.View();
    CVar* pName = nullptr;
    CVar* pRect = nullptr;
    if (!pView || !f.Enter(false) || !f.Arg(0, pName) || !f.Arg(1, pRect))
        return false;
    std::string selMap;
    std::string shown;
    // The selection remembers its own map. If another map is shown now, the area does not apply to
    // it and the call reports no selection. The names are compared exactly, including case.
    if (!pView->GetSelAreaMapName(selMap) || !pView->GetActiveMapName(shown) || selMap != shown)
        return true;
    const rect32 area = pView->GetSelArea();
    // Four times -1 stands for no selection. All four must match: an area with x1 and y1 of -1 but
    // x2 and y2 of 5 is still reported.
    if (area.x1 == -1 && area.x2 == -1 && area.y1 == -1 && area.y2 == -1)
        return true;
    // A null handle is skipped, so a plug-in can ask for the name or the rectangle alone.
    // SetValue2 takes an untyped address, so the type ID must fit the variable passed. If the
    // rectangle fails afterwards, the name has already been written.
    if (pName && !pName->SetValue2(VarID_string, &selMap))
        return f.Fail("cannot set name value");
    if (pRect && !pRect->SetValue2(VarID_rect32, &area))
        return f.Fail("cannot set rect value");
    return f.Set(true);
}

bool qelfunc_view_SetSelectedArea(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.SetSelectedArea", pRval, pArgs);
    IHostMapView* pView = f.View();
    std::string name;
    rect32 area{};
    if (!pView || !f.Enter(false) || !f.Arg(0, name) || !f.Arg(1, area))
        return false;
    // The map is the one named by the plug-in; it is not compared with the shown map as
    // view.GetSelectedArea does. The corners go in the order x1, y1, x2, y2.
    return f.Set(pView->SetSelArea2(name, area.x1, area.y1, area.x2, area.y2));
}

bool qelfunc_view_EditMap(CVar* pRval, CVar* pArgs)
{
    return ViewArgFirst<std::string>("view.EditMap", pRval, pArgs, true,
                                     [](IHostMapView& view, const std::string& name)
                                     { return view.OnToolsEditActive(name); });
}

bool qelfunc_view_SetSchemeDM(CVar* pRval, CVar* pArgs)
{
    return ViewArgFirst<std::string>("view.SetSchemeDM", pRval, pArgs, true,
                                     [](IHostMapView& view, const std::string& name)
                                     { return view.SetSchemeDM(name); });
}

// Finds a scheme in the settings and returns a handle to it. Type and name are read first, then
// the list for that type is fetched, and the name decides the search: empty asks for the scheme in
// use, anything else is looked up by name.
bool qelfunc_view_GetScheme(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetScheme", pRval, pArgs);
    std::string type;
    std::string name;
    IHostMapView* pView = f.ViewIf(f.Enter(static_cast<CVar*>(nullptr)) && f.Arg(0, type) && f.Arg(1, name));
    if (!pView)
        return false;
    // The type is accepted in any case, so "dm" works like "DM". From here on the fixed spelling
    // in kind is used, which keeps the settings path right: "dm" leads to "Display.Schemes.DM".
    const bool dm = EqualNoCase(type, "DM");
    if (!dm && !EqualNoCase(type, "HF"))
        return f.Fail("invalid scheme type '" + type + "'");
    const char* kind = dm ? "DM" : "HF";
    const VarID schemeID = dm ? VarID_SchemeDM : VarID_SchemeHF;
    CVar* pListVar = nullptr;
    const std::string listPath = std::string("Display.Schemes.") + kind;
    // Three things can be missing: the settings entry, its variable, or a list inside that
    // variable. They share one message, and the dereference below depends on all three tests.
    if (!SettingsTree().GetItemA(listPath.c_str(), &pListVar) || !pListVar || !pListVar->GetList())
        return f.Fail(std::string("cannot get ") + kind + " scheme list");
    const CVarList& list = *pListVar->GetList();
    CVar* pFound = nullptr;
    if (name.empty())
    {
        // This query can change the view: if no scheme of the type is current, ResetScheme is
        // called to provide one before the search.
        if (!pView->HasCurrentScheme(dm) && !pView->ResetScheme(dm))
            return f.Fail(std::string("cannot get default ") + kind + " scheme");
        // The search ends at the first match, since pFound is part of the loop condition. Items
        // that cannot be read or have another type are passed over. If none is the current scheme,
        // the rval becomes null without a log entry.
        for (int i = 0; i < list.nItems() && !pFound; ++i)
        {
            CVar* pItem = nullptr;
            if (list.GetItemI(i, &pItem) && pItem && pItem->IsType(schemeID) && pView->IsCurrentScheme(dm, *pItem))
                pFound = pItem;
        }
    }
    else
    {
        // Names are compared without regard to case, so of two schemes named "Relief" and "relief"
        // the one earlier in the list is returned.
        for (int i = 0; i < list.nItems() && !pFound; ++i)
        {
            CVar* pItem = nullptr;
            if (list.GetItemI(i, &pItem) && pItem && pItem->IsType(schemeID) &&
                EqualNoCase(pItem->GetName(), name))
                pFound = pItem;
        }
        // An unknown name is only logged. The call still succeeds, and the plug-in recognises the
        // case by the null handle.
        if (!pFound)
            WriteLogStr("qelfunc_view_GetScheme warning - scheme '" + name + "' not found for type '" + type + "'");
    }
    // The handle points at the item in the settings tree; no copy is made in this function.
    return f.Set(pFound);
}

// Looks a palette up by name in the settings and copies its buffer into the variable given as
// argument 1. That variable must already hold a buffer, as none is created here.
bool qelfunc_view_GetPalette(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetPalette", pRval, pArgs);
    std::string name;
    CVar* pDest = nullptr;
    if (!f.Enter(false) || !f.Arg(0, name) || !f.Arg(1, pDest))
        return false;
    // Only the presence of a view is required; the palette itself comes from the settings tree.
    if (!f.View())
        return false;
    CVar* pListVar = nullptr;
    if (!SettingsTree().GetItemA("View.Palette", &pListVar) || !pListVar || !pListVar->GetList())
        return f.Fail("cannot get palette list");
    const CVarList& list = *pListVar->GetList();
    CVar* pPalette = nullptr;
    // The first palette with the name wins, compared without regard to case. The item's type is
    // not tested here; the GetData2 call for the source finds out whether it holds a buffer.
    for (int i = 0; i < list.nItems() && !pPalette; ++i)
    {
        CVar* pItem = nullptr;
        if (list.GetItemI(i, &pItem) && pItem && EqualNoCase(pItem->GetName(), name))
            pPalette = pItem;
    }
    // A missing palette is reported but does not return yet. When a destination was given, the
    // source check below ends the call with a second message.
    if (!pPalette)
        ReportError("qelfunc_view_GetPalette warning - palette '" + name + "' not found");
    if (pDest)
    {
        void* pDestData = nullptr;
        void* pSrcData = nullptr;
        // GetData2 hands out an untyped pointer. The casts to CBufferWrap further down rest on
        // having asked for VarID_buffer and on the null tests.
        if (!pDest->GetData2(VarID_buffer, &pDestData) || !pDestData)
            return f.Fail("destination var is not initialised as buffer");
        if (!pPalette || !pPalette->GetData2(VarID_buffer, &pSrcData) || !pSrcData)
            return f.Fail("source var is not initialised as buffer");
        // If source and destination are the same buffer there is nothing to copy, so the copy is
        // skipped and the call succeeds.
        if (pSrcData != pDestData && !static_cast<CBufferWrap*>(pSrcData)->CopyTo(static_cast<CBufferWrap*>(pDestData)))
            return f.Fail("cannoy copy buffer data");
    }
    return f.Set(true);
}

bool qelfunc_view_ImageDrapeLoad(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.ImageDrape.Load", pRval, pArgs);
    IHostMapView* pView = f.ViewIf(f.CheckRval(false));
    // CheckArgs takes the place of single Arg calls, because the items are optional and are
    // fetched by name, in whatever order the plug-in listed them.
    if (!pView || !f.CheckArgs())
        return false;
    // Read by name; a missing item keeps its default.
    std::string name;
    // These initial values are the defaults. A list holding nothing but DrapeName gives mode 0,
    // transparency 0.0, both colour keys off with white and black as their colours, and no
    // blinking with a period of 1000 ms.
    int32_t nameMode = 0;
    float transparency = 0.0f;
    bool bgndKey = false;
    colour bgnd{255, 255, 255};
    bool foreKey = false;
    colour fore{0, 0, 0};
    bool blink = false;
    int32_t blinkMs = 1000;
    // The results are ignored on purpose of the defaults: an item that is not there is no error.
    // The type ID must fit the local variable it fills, such as VarID_colour for a colour.
    f.ArgByName("DrapeName", VarID_string, name);
    f.ArgByName("NameMode", VarID_int, nameMode);
    f.ArgByName("Transparency", VarID_float, transparency);
    f.ArgByName("BgndTransColourFlag", VarID_bool, bgndKey);
    f.ArgByName("BgndTransColour", VarID_colour, bgnd);
    f.ArgByName("ForeTransColourFlag", VarID_bool, foreKey);
    f.ArgByName("ForeTransColour", VarID_colour, fore);
    f.ArgByName("BlinkFlag", VarID_bool, blink);
    f.ArgByName("BlinkPeriod_ms", VarID_int, blinkMs);
    return f.Set(pView->LoadImageDrape(name, nameMode, transparency, bgndKey, bgnd, foreKey, fore, blink, blinkMs));
}

bool qelfunc_view_ImageDrapeClear(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.ImageDrape.Clear", pRval, pArgs);
    IHostMapView* pView = f.View();
    if (!pView)
        return false;
    // There is neither an argument nor an rval, so the view is the only thing checked, and the row
    // is marked NoRval to match.
    pView->ClearImageDrape(true);
    return true;
}

bool qelfunc_view_ImageDrapeIsShown(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.ImageDrape.IsShown", pRval, pArgs);
    // Takes no arguments, so CheckRval replaces Enter. The rval is checked before the view is
    // looked up.
    IHostMapView* pView = f.ViewIf(f.CheckRval(false));
    return pView && f.Set(pView->IsImageDrapeShown());
}

bool qelfunc_view_SetChildWnd(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.SetChildWnd", pRval, pArgs);
    void* pWindow = nullptr;
    uint32_t flags = 0;
    // Window and flags are both read before the view is looked up. The window travels as an
    // untyped pointer and is handed to the view as it came.
    IHostMapView* pView = f.ViewIf(f.Enter(false) && f.Arg(0, pWindow) && f.Arg(1, flags));
    return pView && f.Set(pView->SetChildWnd(pWindow, flags));
}

bool qelfunc_view_GetHWND(CVar* pRval, CVar* pArgs)
{
    if (HostFn_IsShuttingDown())
        return true;
    CHostFnFrame f("view.GetHWND", pRval, pArgs);
    // The cast names the handle type for the null default, as a bare nullptr would not carry it.
    IHostMapView* pView = f.ViewIf(f.CheckRval(static_cast<void*>(nullptr)));
    return pView && f.Set(pView->GetHWND());
}

constexpr const char* kView = "cannot get view handle";

// Rows with RvalStyle::Early belong to functions that hand a default to Enter or CheckRval. Their
// RvalText and SetText differ by a "(2)", so a log shows whether the first or the final write of
// the rval failed. Each Name must stay equal to the string given to the function's CHostFnFrame.
const HostFnRow kRows[] = {
    {.Name = "view.ShowMap", .Fn = qelfunc_view_ShowMap, .Impl = "qelfunc_view_ShowMap", .List = kArgHandle,
     .SetText = "cannot set return value"},
    {.Name = "view.GetActiveMap", .Fn = qelfunc_view_GetActiveMap, .Impl = "qelfunc_view_GetActiveMap",
     .Style = RvalStyle::Early, .RvalText = "cannot set return value", .SetText = "cannot set return value (2)"},
    {.Name = "view.GetSelectedArea", .Fn = qelfunc_view_GetSelectedArea, .Impl = "qelfunc_view_GetSelectedArea",
     .Style = RvalStyle::Early, .RvalText = "cannot set return value", .List = kArgHandle,
     .SetText = "cannot set return value (2)",
     .Args = ArgReasons("cannot get hMapName arg", "cannot get hSelRect arg")},
    {.Name = "view.SetSelectedArea", .Fn = qelfunc_view_SetSelectedArea, .Impl = "qelfunc_view_SetSelectedArea",
     .Style = RvalStyle::Early, .RvalText = "cannot set return value", .List = kArgHandle,
     .SetText = "cannot set return value (2)", .Args = ArgReasons(nullptr, "cannot get rect arg")},
    {.Name = "view.EnableDraw", .Fn = qelfunc_view_EnableDraw, .Impl = "qelfunc_view_EnableDraw",
     .Style = RvalStyle::NoRval, .List = kArgHandle},
    {.Name = "view.Refresh", .Fn = qelfunc_view_Refresh, .Impl = "qelfunc_view_Refresh", .List = kArgHandle,
     .SetText = "cannot set return value"},
    {.Name = "view.RefreshMap", .Fn = qelfunc_view_RefreshMap, .Impl = "qelfunc_view_RefreshMap", .List = kArgHandle,
     .SetText = "cannot set return value"},
    {.Name = "view.GetMouseMode", .Fn = qelfunc_view_GetMouseMode, .Impl = "qelfunc_view_GetMouseMode",
     .RvalNullText = kSilent, .SetText = "cannot set rval"},
    {.Name = "view.SetMouseMode", .Fn = qelfunc_view_SetMouseMode, .Impl = "qelfunc_view_SetMouseMode",
     .List = kArgHandle, .SetText = "cannot set return value"},
    {.Name = "view.GetBrushRadius", .Fn = qelfunc_view_GetBrushRadius, .Impl = "qelfunc_view_GetBrushRadius",
     .RvalNullText = kSilent, .SetText = "cannot set rval"},
    {.Name = "view.SetBrushRadius", .Fn = qelfunc_view_SetBrushRadius, .Impl = "qelfunc_view_SetBrushRadius",
     .List = kArgHandle, .SetText = "cannot set return value"},
    {.Name = "view.SetBrushRadiusEx", .Fn = qelfunc_view_SetBrushRadiusEx, .Impl = "qelfunc_view_SetBrushRadiusEx",
     .List = kArgHandle, .SetText = "cannot set return value"},
    {.Name = "view.EditMap", .Fn = qelfunc_view_EditMap, .Impl = "qelfunc_view_EditMap", .Style = RvalStyle::Early,
     .RvalText = "cannot set return value", .List = kArgHandle, .SetText = "cannot set return value (2)"},
    {.Name = "view.ImageDrape.Load", .Fn = qelfunc_view_ImageDrapeLoad, .Impl = "qelfunc_view_ImageDrapeLoad",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .ServiceText = kView,
     .SetText = "cannot set rval (2)"},
    {.Name = "view.ImageDrape.Clear", .Fn = qelfunc_view_ImageDrapeClear, .Impl = "qelfunc_view_ImageDrapeClear",
     .Style = RvalStyle::NoRval},
    {.Name = "view.ImageDrape.IsShown", .Fn = qelfunc_view_ImageDrapeIsShown, .Impl = "qelfunc_view_ImageDrapeIsShown",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .ServiceText = kView, .SetText = "cannot set rval (2)"},
    {.Name = "view.SetChildWnd", .Fn = qelfunc_view_SetChildWnd, .Impl = "qelfunc_view_SetChildWnd",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .ServiceText = kView,
     .SetText = "cannot set rval (2)", .Args = ArgReasons("cannot get arg0", "cannot get arg1")},
    {.Name = "view.GetHWND", .Fn = qelfunc_view_GetHWND, .Impl = "qelfunc_view_GetHWND", .Style = RvalStyle::Early,
     .RvalText = "cannot set rval", .ServiceText = kView, .SetText = "cannot set rval (2)"},
    {.Name = "view.SetSchemeDM", .Fn = qelfunc_view_SetSchemeDM, .Impl = "qelfunc_view_SetSchemeDM",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .ServiceText = kView,
     .SetText = "cannot set rval (2)", .Args = ArgReasons("cannot get SchemeName arg data")},
    {.Name = "view.GetScheme", .Fn = qelfunc_view_GetScheme, .Impl = "qelfunc_view_GetScheme",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .ServiceText = kView,
     .SetText = "cannot set rval (2)",
     .Args = ArgReasons("cannot get SchemeType arg data", "cannot get SchemeName arg data")},
    {.Name = "view.GetPalette", .Fn = qelfunc_view_GetPalette, .Impl = "qelfunc_view_GetPalette",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval", .List = kArgHandle, .ServiceText = kView,
     .SetText = "cannot set rval (2)",
     .Args = ArgReasons("cannot get PaletteName arg data", "cannot get hPaletteBuf arg data")},
};
} // namespace

// Hands out a view of the constant table, which has static storage and so outlives every caller.
std::span<const HostFnRow> HostFn_ViewRows()
{
    return kRows;
}
