/*
 * Makes a temporary variable over a borrowed map and detaches it before clearing.
 */
#include "maps/LentMapVar.h"

#include "maps/CMapWrap.h"

CLentMapVar::CLentMapVar(CMapWrap* pMap)
{
    m_Ok = pMap && m_Var.Create(VarID_map, "TempMap", pMap);
}

CLentMapVar::~CLentMapVar()
{
    m_Var.DetachData();
    m_Var.Clear();
}
