// Unit View: the map view.
#include "project/OrvelBuiltins.h"

#include "project/ProjectShell.h"

using namespace orvel;

namespace
{
// The view is tested before the argument is read, so without a view the map name is not looked at.
// True means that the request was handed to the view.
bool bfunc_view_ShowMap(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_view_ShowMap";
    IProjectView* pView = View(fn);
    std::string name;
    if (!pView || !ArgAt(pArgs, 0, VarID_string, &name, fn))
        return false;
    pView->ShowMap(name, true, false);
    return true;
}

// Succeeds even when no editor opens, because the view's answer is dropped; false is left for a
// missing view or map name.
bool bfunc_view_EditMap(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_view_EditMap";
    IProjectView* pView = View(fn);
    std::string name;
    if (!pView || !ArgAt(pArgs, 0, VarID_string, &name, fn))
        return false;
    (void)pView->OnToolsEditActive(name); // the view reports an editor it cannot open
    return true;
}

bool bfunc_view_RedrawMap(CVar*, CVarList*, COrvelBlock*)
{
    IProjectView* pView = View("bfunc_view_RedrawMap");
    if (!pView)
        return false;
    pView->Refresh(true);
    return true;
}
} // namespace

bool OrvelBuiltins_RegisterView(COrvelEngine& e)
{
    // &= does not short-circuit, so each function is registered even after one fails, and a single
    // failure makes the result false.
    bool ok = true;
    ok &= Register(e, "View.view_ShowMap", bfunc_view_ShowMap, VarID_void, {{VarID_string, "MapName"}});
    ok &= Register(e, "View.view_EditMap", bfunc_view_EditMap, VarID_void, {{VarID_string, "MapName"}});
    ok &= Register(e, "View.view_RedrawMap", bfunc_view_RedrawMap, VarID_void, {});
    return ok;
}
