#include "calc/CalcTileJob.h"

#include "base/Log.h"
#include "project/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

bool CCalcTileJob::CallFunction(CVar* pArgs, CVar*)
{
    int32_t item = 0;
    const CVarList* pList = pArgs ? pArgs->GetList() : nullptr;
    if (!pList || !pList->GetItemValueI(0, VarID_int, &item))
    {
        m_Stopped.store(true);
        return ReportFailure("CCalcTileJob::CallFunction", "cannot get item number");
    }
    if (m_Stopped.load())
        return true;
    if (!m_Body(item))
        m_Stopped.store(true);
    return true;
}

bool calc_RunTileJobs(int nItems, const CCalcTileJob::Body& body)
{
    if (nItems <= 0)
        return true;
    CVar items;
    if (!items.Create(VarID_varlist, "TileList"))
        return ReportFailure("calc_RunTileJobs", "cannot create tile list");
    for (int32_t i = 0; i < nItems; ++i)
    {
        CVar* pItem = nullptr;
        if (!items.GetList()->Create(VarID_varlist, nullptr, &pItem) || !pItem ||
            !pItem->GetList()->AddValue(VarID_int, "Item", &i))
            return ReportFailure("calc_RunTileJobs", "cannot create tile info list");
    }
    CCalcTileJob job(body);
    const bool ran = threadman_RunTiles(&job, items.GetList());
    return ran && !job.Stopped();
}
