// Unit View: the map view.
#include "project/calllist/OrvelBuiltins.h"

#include "project/model/ProjectShell.h"

using namespace orvel;

namespace
{
// The body of a view builtin on one map name: op(view, name) once both are had.
template <typename Op> bool OnNamedMap(const char* fn, CVarList* pArgs, Op&& op)
{
    IProjectView* pView = View(fn);
    std::string name;
    if (!pView || !ArgAt(pArgs, 0, VarID_string, &name, fn))
        return false;
    op(*pView, name);
    return true;
}

bool bfunc_view_ShowMap(CVar*, CVarList* pArgs, COrvelBlock*)
{
    return OnNamedMap("bfunc_view_ShowMap", pArgs,
                      [](IProjectView& view, const std::string& name) { view.ShowMap(name, true, false); });
}

bool bfunc_view_EditMap(CVar*, CVarList* pArgs, COrvelBlock*)
{
    // The view reports an editor it cannot open.
    return OnNamedMap("bfunc_view_EditMap", pArgs,
                      [](IProjectView& view, const std::string& name)
                      { view.OnToolsEditActive(name); });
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
    bool ok = true;
    ok &= Register(e, "View.view_ShowMap", bfunc_view_ShowMap, VarID_void, {{VarID_string, "MapName"}});
    ok &= Register(e, "View.view_EditMap", bfunc_view_EditMap, VarID_void, {{VarID_string, "MapName"}});
    ok &= Register(e, "View.view_RedrawMap", bfunc_view_RedrawMap, VarID_void, {});
    return ok;
}
