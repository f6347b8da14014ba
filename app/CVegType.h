#pragma once
// A vegetation type (type id 343): where a kind of vegetation grows, as four
// weighting ranges (altitude, gradient, water table, salinity) and
// per-land-type parameters. The vegetation library loads one per vegetation
// file ("*.veg.xml") at start; the program never writes them.
#include <string>

#include "app/CMaskCriteria.h"

class CVarList;

class CVegType : public CMaskCriteria
{
  public:
    CVegType();
    ~CVegType() = default;

    [[nodiscard]] bool CopyTo(CVegType* pTarget) const;
    [[nodiscard]] bool LoadVegetationFile(const std::string& path);

    // The land-type entries (GetLandTypeParams()) name a climate ("CliName")
    // and land type ("TypeName") with "Flags" and "Param"; read by the
    // vegetation-mask calculation.

    std::string TypeName;
    std::string FileName; // relative to the vegetation folder, or absolute
    std::string Species;
};
