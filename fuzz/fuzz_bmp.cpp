// BMP images: an image that is read holds exactly its pixels, writes back and
// reads again to the same pixels, and loads into a map of its size.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "maps/MapsRegister.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"

using m4tr::fuzz::Fail;

// Each input takes one path: written to a file, read, written back, read again, then loaded into
// maps. A refused input ends the run quietly with 0, while a broken rule aborts through Fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs on the first input only, so the types are registered once per
    // process.
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        return VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && MAPS_RegisterTypes();
    }();
    if (!ready)
        Fail("the map types cannot be registered");

    const std::string path = m4tr::fuzz::WriteInput("bmp/in.bmp", data, size);
    Raster image;
    std::string reason;
    if (!BMP_ReadImage(path, image, reason))
        return 0;
    // The sides are tested before the product, so a negative height is never cast to a huge
    // size_t.
    if (image.Width < 1 || image.Height < 1 || image.Width > BMP_MAX_SIDE || image.Height > BMP_MAX_SIDE ||
        (image.Channels != 1 && image.Channels != 3 && image.Channels != 4) ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
        Fail("an image was read with a size its pixels do not have");

    const std::string copy = (m4tr::fuzz::WorkDir() / "bmp" / "copy.bmp").string();
    Raster back;
    if (!BMP_WriteImage(copy, image, reason) || !BMP_ReadImage(copy, back, reason))
        Fail("an image that was read cannot be written and read again");
    // Equal bytes alone would not do: a 2 x 3 and a 3 x 2 grey image can both hold the same six.
    if (back.Width != image.Width || back.Height != image.Height || back.Channels != image.Channels ||
        back.Pixels != image.Pixels)
        Fail("an image changed on its way through a file");

    for (const int type : {3, 30})
    {
        // A new map for each type, so the second load starts without anything from the first.
        CMapWrap map;
        if (!BMP_LoadMapFile(path, map, type, 1.0f, false))
            Fail("a readable image does not load into a map of type " + std::to_string(type));
        if (map.GetWidth() != image.Width || map.GetHeight() != image.Height)
            Fail("a map loaded from an image has another size");
    }
    return 0;
}
