// HFF tile files of a mosaic: a fixed master file of one 4 x 4 tile stored
// as an HFF file, whose tile file is the input. Opening the mosaic loads
// that tile through the plug-in; every input opens a mosaic of its own.
#include <cstdint>
#include <string>

#include "HffSetup.h"
#include "maps/CMapWrap.h"

using m4tr::fuzz::Fail;

namespace
{
std::string g_Master;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!m4tr::fuzz::SetupHff())
        Fail("the HFF plug-in cannot be loaded");
    const std::string master =
        "M4TR Mosaic master file\r\n#MosaicName:\tHF\r\n#MosaicType:\tHF\r\n#FileExt:\thff\r\n"
        "#nPxlsX:\t4\r\n#nPxlsY:\t4\r\n#nMapsX:\t1\r\n#nMapsY:\t1\r\n#SubMapSize:\t4\r\n"
        "#HorizScale:\t1.000000\r\n#TileState:\t0\tOK\r\n#EOF";
    g_Master = m4tr::fuzz::WriteInput("tiles/HF.mmf", reinterpret_cast<const uint8_t*>(master.data()),
                                      master.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::WriteInput("tiles/HF_x0y0.hff", data, size);
    CMapWrap map;
    if (!map.LoadMosaic(g_Master))
        Fail("the mosaic of the tile cannot be opened");
    // Reading a pixel asks for the tile again; it may be refused.
    float value = 0.0f;
    (void)map.GetPixel(3, 3, &value); // the fuzz looks for crashes, not results
    return 0;
}
