#pragma once
// The resource libraries as start-up leaves them, for the climate, material
// and vegetation targets: the record types registered, a resources folder in
// the work folder with a material for climates to depend on, and the three
// library lists of the application. Header-only, because only targets that
// link the application library use it.
#include <cstdint>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "app/CM4TRApp.h"
#include "app/ClimateTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace m4tr::fuzz
{
inline bool SetupResources()
{
    Init();
    bool ok = VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
              APP_RegisterClimateTypes();
    const std::string resources = (WorkDir() / "Resources").string();
    ok = ok && SetAppValue("Paths.M4TR.Resources", VarID_string, &resources);
    const std::string ash =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"MaterialInfo\">\r\n"
        "\t<string name=\"FileVer\">1.0</string>\r\n\t<string name=\"MaterialName\">Ash</string>\r\n"
        "</varlist>\r\n";
    WriteInput("Resources/Climates/Materials/Ash.mat.xml", reinterpret_cast<const uint8_t*>(ash.data()),
               ash.size());
    CM4TRApp& app = theApp();
    for (auto [field, name] :
         {std::pair{&app.ClimateList, "Climates"}, std::pair{&app.MaterialList, "Materials"},
          std::pair{&app.VegTypeList, "Vegetation"}})
    {
        void* pData = nullptr;
        ok = ok && SettingsTree().GetOrCreateData(VarID_varlist, name, &pData) && pData;
        *field = static_cast<CVarList*>(pData);
    }
    return ok;
}

// Empties the libraries a reader may have added to.
inline void ClearLibraries()
{
    CM4TRApp& app = theApp();
    for (CVarList* pList : {app.ClimateList, app.MaterialList, app.VegTypeList})
        pList->DeleteAll();
}
} // namespace m4tr::fuzz
