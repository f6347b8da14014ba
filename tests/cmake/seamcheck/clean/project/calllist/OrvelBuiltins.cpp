#include "project/model/CurrentProject.h"
namespace orvel
{
CMapGroup* Group(const char* fn)
{
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup))
        ReportFailure(fn, "cannot get group");
    return pGroup;
}
} // namespace orvel
// Project code finds the project where nobody can hand it over.
bool threadman_RunTiles(IQelFunc* fn, CVarList* tiles)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && fn && tiles;
}
