#pragma once
// The criteria by which masks and vegetation types weigh the terrain: four
// ranges (altitude, gradient, water table, salinity) and a list of land-type
// weights (type id 31, "LandTypeParams"). In a record each range is a list
// under its own key ("AltRange", "GradRange", "WtableRange", "SalinRange").
#include <string>

#include "app/CMaskRange.h"
#include "vars/CVar.h"

class CVarList;

class CMaskCriteria
{
  public:
    CMaskCriteria(const CMaskCriteria&) = delete;
    CMaskCriteria& operator=(const CMaskCriteria&) = delete;

    // The land-type weight entries; never null once constructed.
    CVarList* GetLandTypeParams() const { return m_LandTypeParams.GetList(); }

    // Reads every range whose list the record holds; at the first that fails
    // reports "<op>cannot load <alt|grad|wtable|salin> range" and gives false.
    [[nodiscard]] bool LoadRanges(const CVarList& info, const std::string& op);
    // Appends a list per range to the record.
    void SaveRanges(CVarList& info) const;

    CMaskRange AltRange;
    CMaskRange GradRange;
    CMaskRange WtableRange;
    CMaskRange SalinRange;

  protected:
    // createFailure: the whole report when the land-type list cannot be made.
    explicit CMaskCriteria(const char* createFailure);
    ~CMaskCriteria() = default;
    // The ranges, and a deep copy of the land-type list that replaces the
    // target's; false when either list is missing or the copy fails.
    [[nodiscard]] bool CopyCriteriaTo(CMaskCriteria& target) const;

  private:
    CVar m_LandTypeParams;
};
