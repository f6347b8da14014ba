/*
 * Loads, saves and copies the four value ranges of a mask and copies its land type parameters. One
 * table ties each range's record key to its member, so the three loops treat the same ranges in
 * the same order.
 */
#include "app/CMaskCriteria.h"

#include "base/Log.h"
#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"

namespace
{
struct RangeKey
{
    // Used for both loading and saving; a changed key would no longer find ranges in records saved
    // before.
    const char* Key;
    CMaskRange CMaskCriteria::*Range;
    const char* Word; // of the report of a failed load
};
constexpr RangeKey kRangeKeys[] = {{"AltRange", &CMaskCriteria::AltRange, "alt"},
                                   {"GradRange", &CMaskCriteria::GradRange, "grad"},
                                   {"WtableRange", &CMaskCriteria::WtableRange, "wtable"},
                                   {"SalinRange", &CMaskCriteria::SalinRange, "salin"}};
} // namespace

CMaskCriteria::CMaskCriteria(const char* createFailure)
{
    if (!m_LandTypeParams.Create(VarID_varlist, "LandTypeParams"))
        ReportError(createFailure);
}

bool CMaskCriteria::LoadRanges(const CVarList& info, const std::string& op)
{
    for (const RangeKey& r : kRangeKeys)
    {
        const CVarList* pRange = RECORD_GetList(info, r.Key);
        // A missing list is no error and leaves the range as it was. A bad one ends the loop: if
        // "WtableRange" fails, alt and grad are already loaded and salin is untouched.
        if (pRange && !(this->*r.Range).LoadVar(pRange))
        {
            ReportError(op + "cannot load " + r.Word + " range");
            return false;
        }
    }
    return true;
}

void CMaskCriteria::SaveRanges(CVarList& info) const
{
    for (const RangeKey& r : kRangeKeys)
    {
        CVar* pList = nullptr;
        if (info.Create(VarID_varlist, r.Key, &pList))
            (void)(this->*r.Range).SaveVar(pList->GetList()); // a range that cannot be set reads back as its defaults
    }
}

bool CMaskCriteria::CopyCriteriaTo(CMaskCriteria& target) const
{
    // The ranges are copied before the lists are checked, so they have changed even when the
    // result is false.
    for (const RangeKey& r : kRangeKeys)
        target.*r.Range = this->*r.Range;
    CVarList* pSource = GetLandTypeParams();
    CVarList* pDest = target.GetLandTypeParams();
    return pSource && pDest && pDest->CopyList(pSource);
}
