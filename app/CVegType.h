#pragma once
// A vegetation type (type id 343): where a kind of vegetation grows, as four
// weighting ranges (altitude, gradient, water table, salinity) and
// per-land-type parameters. The vegetation library loads one per vegetation
// file ("*.veg.xml") at start; the program never writes them.
#include <string>

#include "app/CMaskRange.h"
#include "vars/CVar.h"

class CVarList;

class CVegType
{
  public:
    CVegType();
    ~CVegType() = default;
    CVegType(const CVegType&) = delete;
    CVegType& operator=(const CVegType&) = delete;

    [[nodiscard]] bool CopyTo(CVegType* pTarget) const;
    [[nodiscard]] bool LoadVegetationFile(const std::string& path);
    // One range record from its list (CMaskRange::LoadVar).
    [[nodiscard]] static bool LoadRange(const CVarList* pList, CMaskRange& range);

    // Entries naming a climate ("CliName") and land type ("TypeName") with
    // "Flags" and "Param"; read by the vegetation-mask calculation.
    CVarList* GetLandTypeParams() const { return m_LandTypeParams.GetList(); }

    std::string TypeName;
    std::string FileName; // relative to the vegetation folder, or absolute
    std::string Species;
    CMaskRange AltRange;
    CMaskRange GradRange;
    CMaskRange WtableRange;
    CMaskRange SalinRange;

  private:
    CVar m_LandTypeParams; // type id 31, "LandTypeParams"
};
