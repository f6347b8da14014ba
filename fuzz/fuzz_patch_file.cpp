// Patch files: lines that set or delete settings of the settings tree. The
// tree is emptied after every input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/BatchFiles.h"
#include "app/ServiceTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        return VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
               APP_RegisterServiceTypes();
    }();
    if (!ready)
        Fail("the variable types cannot be registered");

    const std::string path = m4tr::fuzz::WriteInput("patch/settings.patch", data, size);
    (void)M4TRio_LoadPatchFile(path); // the fuzz looks for crashes, not results
    SettingsTree().DeleteAll();
    return 0;
}
