// The older text form of a project's water-body list. What it gives is what
// a water pixel can name: ids within 16 bits, each once.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "project/model/WaterBodyListText.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    std::vector<CWaterBody> bodies;
    std::string error;
    const bool read = ReadWaterBodyListText(std::string(reinterpret_cast<const char*>(data), size), bodies, error);
    if (read != error.empty())
        Fail(read ? "a list that was read has an error" : "a refused list gives no reason");
    if (!read)
        return 0;
    std::vector<bool> used(65536, false);
    for (const CWaterBody& body : bodies)
    {
        if (body.WaterID == 0 || used[body.WaterID])
            Fail("a water body has id 0 or an id already in use");
        used[body.WaterID] = true;
        if (body.nPixels < 0 || body.WaterLevel != body.WaterLevel)
            Fail("a water body has a negative pixel count or no level");
    }
    return 0;
}
