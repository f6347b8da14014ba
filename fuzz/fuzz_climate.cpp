// Climate files (".cli.xml") read with their materials, as the climate
// library loads them: dependencies are looked up and loaded, and the land
// types of old files become materials written beside the climate. The
// climate's folder and the libraries are emptied after every input.
#include <cstdint>
#include <string>

#include "ResourceSetup.h"
#include "app/CClimate.h"
#include "app/ClimateFiles.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = m4tr::fuzz::SetupResources();
    if (!ready)
        Fail("the resource libraries cannot be set up");

    m4tr::fuzz::FreshFolder("Resources/Climates/Input");
    const std::string path = m4tr::fuzz::WriteInput("Resources/Climates/Input/In.cli.xml", data, size);
    CVar var;
    if (!var.Create(VarID_climate) || !var.GetDataPtr())
        Fail("a climate cannot be created");
    auto& climate = *static_cast<CClimate*>(var.GetDataPtr());
    climate.FilePath = path;
    if (LoadCLI_XML(path, climate, true) && climate.nLandTypes() < 1)
        Fail("a climate without land types was taken");
    m4tr::fuzz::ClearLibraries();
    return 0;
}
