// The copies of a map and of a mosaic tile into one contiguous block in
// memory (CqMap::AsContiguousMap, CqMapTile::AsContiguousMap): one body, the
// proxies differ only in their geometry and in how the reports name them.
#include <cstring>
#include <string>

#include "sdk/CqMap.h"
#include "sdk/CqMapTile.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// How the reports of one proxy's copy name things.
struct Names
{
    const char* Caller; // "CqMap::AsContiguousMap"
    const char* Source; // what is missing when nothing is attached
    const char* Dest;   // the map copied into
};

// The source's pixels, known once its direct interface is open.
struct Layout
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PixelSize = 0;
    int32_t MapType = 0;
    float HorizScale = 1.0f;
    bool WrapFlag = false;
};

// Copies the source row by row into dest, which is kept when it already has
// the size, type and storage and made anew otherwise. The source's direct
// interface is left as it was found.
template <typename Proxy, typename Describe>
bool CopyToContiguousMap(Proxy& source, bool attached, const Names& names, CqMap& dest, Describe&& describe)
{
    if (!attached)
        return qelReportFailure(names.Caller, std::string("no ") + names.Source + " attached");
    const bool wasOpen = source.IsDirectInterfaceOpen();
    if (!wasOpen && !source.OpenDirectInterface())
        return qelReportFailure(names.Caller, "cannot open direct interface");
    const auto fail = [&](const std::string& text)
    {
        if (!wasOpen)
            source.CloseDirectInterface();
        return qelReportFailure(names.Caller, text);
    };
    const Layout layout = describe();
    if (dest.GetWidth() > 0 || dest.GetHeight() > 0)
    {
        const bool reusable = dest.GetWidth() == layout.Width && dest.GetHeight() == layout.Height &&
                              dest.GetMapType() == layout.MapType && dest.GetAllocMode() == qMapAlloc_RAM &&
                              dest.IsContiguous();
        if (!reusable)
            dest.Free();
    }
    if (dest.GetWidth() <= 0 || dest.GetHeight() <= 0)
    {
        if (!dest.Init2(layout.Width, layout.Height, layout.MapType, layout.HorizScale, layout.WrapFlag,
                        qMapAllocFlag_Contiguous, 0))
            return fail(std::string("cannot initialise ") + names.Dest);
    }
    if (!dest.IsDirectInterfaceOpen() && !dest.OpenDirectInterface())
        return fail(std::string("cannot open direct interface with ") + names.Dest);
    auto* target = static_cast<unsigned char*>(dest.GetDataPtr());
    if (!target)
        return fail(std::string("invalid pointer to ") + names.Dest + " data");
    const size_t rowBytes = static_cast<size_t>(layout.Width) * static_cast<size_t>(layout.PixelSize);
    for (int32_t y = 0; y < layout.Height; ++y)
    {
        const void* row = source.GetScanlinePtr(y);
        if (!row)
            return fail("cannot get source line ptr");
        std::memcpy(target + static_cast<size_t>(y) * rowBytes, row, rowBytes);
    }
    if (!wasOpen)
        source.CloseDirectInterface();
    return true;
}
} // namespace

bool CqMap::AsContiguousMap(CqMap& dest)
{
    return CopyToContiguousMap(
        *this, hvar != nullptr, {"CqMap::AsContiguousMap", "map", "dest map"}, dest,
        [this]
        { return Layout{m_Width, m_Height, m_PixelSize, GetMapType(), GetHorizScale(), GetWrapFlag()}; });
}

bool CqMapTile::AsContiguousMap(CqMap& dest)
{
    // A tile's copy never wraps: its edges are not the map's.
    return CopyToContiguousMap(
        *this, m_hTile != nullptr, {"CqMapTile::AsContiguousMap", "tile", "tile map"}, dest,
        [this]
        {
            return Layout{
                m_TileSize, m_TileSize, m_PixelSize, qmap_GetMapType(m_hMap), qmap_GetHorizScale(m_hMap),
                false};
        });
}
