// Menu scripts ("*.qmenu"), read as start-up reads the resources' Menu
// folder: each item a file adds has its name and a script to run.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/CExtMenuOption.h"
#include "app/MenuScripts.h"
#include "app/ServiceTypes.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static runs the registration on the first input only; later inputs reuse its result.
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        return VARS_RegisterDataTypes() && APP_RegisterServiceTypes();
    }();
    if (!ready)
        Fail("the menu types cannot be registered");
    LoadQmenu(m4tr::fuzz::WriteInput("resources/Menu/fuzz.qmenu", data, size));
    void* pData = nullptr;
    // A script that adds no items may leave no list behind, which is accepted; the checks apply
    // only to items that exist.
    if (SettingsTree().GetItemDataA("Qelmite.Menu.IDs", VarID_varlist, &pData) && pData)
    {
        const auto& ids = *static_cast<CVarList*>(pData);
        for (int i = 0; i < ids.nItems(); ++i)
        {
            void* pOption = nullptr;
            // The lookup asks for the item by type, so the cast below relies on this check having
            // passed.
            if (!ids.GetItemDataI(i, VarID_ExtMenuOption, &pOption) || !pOption)
                Fail("the menu ids hold something that is not a menu item");
            const auto& option = *static_cast<const CExtMenuOption*>(pOption);
            if (option.Text.empty() || option.Script.empty())
                Fail("a menu item without a name or a script was added");
        }
    }
    // Clears the whole branch once the list is no longer in use, so that the next input is judged
    // on its own items and not on those of an earlier script.
    SettingsTree().DeleteItemA("Qelmite");
    return 0;
}
