// Project files (".proj"), opened as the open command opens them. No
// settings file lies beside them, and the maps they name are not loaded.
#include <cstdint>
#include <string>

#include "ProjectSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = m4tr::fuzz::SetupProject();
    if (!ready)
        m4tr::fuzz::Fail("the project cannot be set up");
    m4tr::fuzz::OpenProject(m4tr::fuzz::WriteInput("project/T.proj", data, size));
    return 0;
}
