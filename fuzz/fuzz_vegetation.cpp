// Vegetation files (".veg.xml").
#include <cstdint>
#include <string>

#include "ResourceSetup.h"
#include "app/CVegType.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once, on the first input; later inputs reuse the result.
    static const bool ready = m4tr::fuzz::SetupResources();
    if (!ready)
        Fail("the resource libraries cannot be set up");

    const std::string path = m4tr::fuzz::WriteInput("Resources/Vegetation/In.veg.xml", data, size);
    CVegType vegetation;
    (void)vegetation.LoadVegetationFile(path); // the fuzz looks for crashes, not results
    // The setup above is not repeated, so the libraries are emptied here to keep one input's load
    // from affecting the next.
    m4tr::fuzz::ClearLibraries();
    return 0;
}
