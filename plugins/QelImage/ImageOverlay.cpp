/*
 * Paints an overlay map onto an RGB map, either pixel for pixel at an offset or stretched over the
 * whole map, and turns a key colour into an alpha channel. Both painting bodies read their maps
 * through BeginWithMaps and pass each pixel they paint to OverlayPixel, which checks the map's
 * type and leaves sampling, mixing and writing to OverlayPixel24bit. They write straight into the
 * map, so a failure part way leaves the earlier pixels painted. The transparency body instead
 * completes a separate copy before it touches the map.
 */
#include "ImageOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "QelImageCall.h"

namespace qelimage
{
namespace
{
// Its address is handed to the pixel calls as an RGB pixel and to the argument reader as a colour,
// so it must stay exactly three bytes in the order red, green, blue.
struct Rgb
{
    uint8_t r, g, b;
};

bool PixelFail(const char* reason)
{
    return qelReportFailure("QelImage::OverlayPixel24bit", reason);
}

// RGBA overlays are reported as DWORD too, since both are handled as four-byte pixels.
const char* TypeTag(int32_t overlayType)
{
    return overlayType == qMapType_Byte ? "BYTE" : overlayType == qMapType_RGB ? "RGB" : "DWORD";
}

// Takes one sample from the overlay and writes it to the map pixel. QIF_MODULATE multiplies the
// sample with the map's colour, QIF_ALPHA blends a four-byte sample by its alpha, and without them
// the sample replaces the pixel.
bool OverlayPixel24bit(qelVar hMap, int32_t x, int32_t y, qelVar hOverlay, double ox, double oy,
                       int32_t overlayType, uint32_t flags)
{
    const bool modulate = (flags & QIF_MODULATE) != 0;
    const bool fourBytes = overlayType == qMapType_RGBA || overlayType == qMapType_DWord;
    if (overlayType != qMapType_Byte && overlayType != qMapType_RGB && !fourBytes)
        return PixelFail("unsupported overlay type");
    // Refusing this pair here means the four-byte branches below never have to multiply.
    if (modulate && fourBytes)
        return PixelFail("QIF_MODULATE flag is not yet supported for RGBA maps");
    Rgb m{};
    if (modulate && !qmap_GetPixel(hMap, x, y, &m))
        return PixelFail("cannot get map pixel for modulation");

    // The buffer has room for a four-byte pixel; a byte overlay fills only s[0]. Without
    // QIF_INTERPOLATE the position is cut to whole numbers, so 3.9 reads column 3.
    uint8_t s[4] = {};
    const bool sampled = (flags & QIF_INTERPOLATE)
                             ? qmap_LinInterp(hOverlay, ox, oy, s)
                             : qmap_GetPixel(hOverlay, static_cast<int32_t>(ox), static_cast<int32_t>(oy), s);
    if (!sampled)
        return PixelFail(qelFormat("%s overlay pixel (%s)",
                                   (flags & QIF_INTERPOLATE) ? "cannot interpolate" : "cannot get",
                                   TypeTag(overlayType))
                             .c_str());

    Rgb out{};
    if (overlayType == qMapType_Byte)
    {
        // Modulation treats 255 as one: an overlay value of 128 over a red of 200 gives 128 * 200
        // / 255 = 100, rounded down. The result cannot exceed 255, so the cast to a byte loses
        // nothing.
        const int v = s[0];
        out = modulate ? Rgb{static_cast<uint8_t>(v * m.r / 255), static_cast<uint8_t>(v * m.g / 255),
                             static_cast<uint8_t>(v * m.b / 255)}
                       : Rgb{s[0], s[0], s[0]};
    }
    else if (overlayType == qMapType_RGB)
    {
        out = modulate ? Rgb{static_cast<uint8_t>(s[0] * m.r / 255), static_cast<uint8_t>(s[1] * m.g / 255),
                             static_cast<uint8_t>(s[2] * m.b / 255)}
                       : Rgb{s[0], s[1], s[2]};
    }
    else if (flags & QIF_ALPHA)
    {
        // The overlay's fourth byte is its weight: 255 replaces the map's colour and 0 keeps it. A
        // value of 51 gives a = 0.2, so a map channel of 100 and an overlay channel of 200 mix to
        // 80 + 40 = 120. The limit of 255 guards the cast against rounding upwards.
        Rgb t{};
        if (!qmap_GetPixel(hMap, x, y, &t))
            return PixelFail("cannot get map pixel (DWORD)");
        const float a = s[3] / 255.0f;
        const float b = static_cast<float>(1.0 - a);
        const auto mix = [&](uint8_t tc, uint8_t sc)
        { return static_cast<uint8_t>(std::min(255, static_cast<int>(tc * b + sc * a))); };
        out = {mix(t.r, s[0]), mix(t.g, s[1]), mix(t.b, s[2])};
    }
    else
        out = {s[0], s[1], s[2]};

    if (!qmap_SetPixel(hMap, x, y, &out))
        return PixelFail("cannot set map pixel");
    return true;
}

// Reads a map argument that must be initialised; names as the reports give
// them ("hMap", "map").
bool MapArg(const CImageCall& call, int index, const char* argName, const char* what, qelVar& hMap)
{
    if (!call.Handle(index, hMap))
        return call.Fail(std::string("cannot access ") + argName + " arg");
    // The order matters: the handle must be non-null and a map before its map type is asked.
    if (!hMap || qvar_GetTypeID(hMap) != qVarID_map)
        return call.Fail(std::string("cannot attach ") + argName + " arg");
    if (qmap_GetMapType(hMap) == 0)
        return call.Fail(std::string(what) + " is not initialised");
    return true;
}

// Begins the call and reads the map and the overlay (arguments 0 and 1)
// that both operations take.
bool BeginWithMaps(CImageCall& call, qelVar hRval, qelVar hArgs, qelVar& hMap, qelVar& hOverlay)
{
    // Evaluation stops at the first failure, and MapArg has then made its own report, so the
    // bodies just return false.
    return call.Begin(hRval, hArgs) && MapArg(call, 0, "hMap", "map", hMap) &&
           MapArg(call, 1, "hOverlay", "overlay", hOverlay);
}

std::string PixelReport(const char* prefixless, int a, int b, int c, int d, int mw, int mh, int ow, int oh)
{
    return qelFormat("%s %d, %d (%d, %d in overlay)\r\n - map is %dx%d, overlay is %dx%d", prefixless, a, b,
                     c, d, mw, mh, ow, oh);
}
} // namespace

// Keeps other map types away from OverlayPixel24bit, which reads and writes the map as three-byte
// pixels and does not check the type itself.
bool OverlayPixel(qelVar hMap, int32_t x, int32_t y, int32_t mapType, qelVar hOverlay, double ox, double oy,
                  int32_t overlayType, uint32_t flags)
{
    if (mapType != qMapType_RGB)
        return qelReportFailure("QelImage::OverlayPixel", "unsupported map type");
    return OverlayPixel24bit(hMap, x, y, hOverlay, ox, oy, overlayType, flags);
}

// Walks the overlay and not the map, so the work grows with the overlay's size and map pixels it
// does not cover stay untouched.
bool ExtOverlayBody(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::Overlay");
    qelVar hMap = nullptr, hOverlay = nullptr;
    if (!BeginWithMaps(call, hRval, hArgs, hMap, hOverlay))
        return false;
    int32_t xOffset = 0, yOffset = 0;
    uint32_t flags = 0;
    if (!call.Arg(2, qVarID_int, &xOffset))
        return call.Fail("cannot get xOffset arg");
    if (!call.Arg(3, qVarID_int, &yOffset))
        return call.Fail("cannot get yOffset arg");
    if (!call.Arg(4, qVarID_uint, &flags))
        return call.Fail("cannot get Flags arg");

    const int32_t ow = qmap_GetWidth(hOverlay), oh = qmap_GetHeight(hOverlay);
    const int32_t mw = qmap_GetWidth(hMap), mh = qmap_GetHeight(hMap);
    const bool wrap = qmap_GetWrapFlag(hMap);
    const int32_t mapType = qmap_GetMapType(hMap), overlayType = qmap_GetMapType(hOverlay);
    for (int32_t r = 0; r < oh; ++r)
        for (int32_t c = 0; c < ow; ++c)
        {
            int32_t tx = c + xOffset, ty = r + yOffset;
            // With QIF_CENTRE the offset names the spot for the overlay's middle: an overlay 100
            // wide at xOffset 300 starts at column 250. An odd width is halved downwards, so 5
            // shifts by 2.
            if (flags & QIF_CENTRE)
            {
                tx -= ow / 2;
                ty -= oh / 2;
            }
            // Without wrapping, the parts that hang over the edge are clipped and do not count as
            // failures. With wrapping, positions outside the map, even negative ones, are passed
            // on as they are, which relies on the host's pixel calls to wrap them.
            if (!wrap && (tx < 0 || ty < 0 || tx >= mw || ty >= mh))
                continue;
            // Mirroring changes which overlay pixel is read, not where it lands: with an overlay
            // 100 wide, column 0 takes its colour from column 99.
            const double sx = (flags & QIF_MIRROR_X) ? ow - 1 - c : c;
            const double sy = (flags & QIF_MIRROR_Y) ? oh - 1 - r : r;
            if (!OverlayPixel(hMap, tx, ty, mapType, hOverlay, sx, sy, overlayType, flags))
                return call.Fail(PixelReport("OverlayPixel failed for pixel", tx, ty, c, r, mw, mh, ow, oh));
        }
    return call.Finish(true);
}

// Walks the map and looks up the matching overlay point for each pixel, so no gaps appear when the
// overlay is smaller than the map.
bool ExtStretchDrapeBody(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::StretchDrape");
    qelVar hMap = nullptr, hOverlay = nullptr;
    if (!BeginWithMaps(call, hRval, hArgs, hMap, hOverlay))
        return false;
    uint32_t flags = 0;
    if (!call.Arg(2, qVarID_uint, &flags))
        return call.Fail("cannot get Flags arg");

    const int32_t mw = qmap_GetWidth(hMap), mh = qmap_GetHeight(hMap);
    const int32_t ow = qmap_GetWidth(hOverlay), oh = qmap_GetHeight(hOverlay);
    const int32_t mapType = qmap_GetMapType(hMap), overlayType = qmap_GetMapType(hOverlay);
    // Going block by block keeps successive pixels inside one tile of a mosaic; other maps use
    // blocks of 512.
    int32_t block = 512;
    if (qmap_GetMosaicFlag(hMap) && qmap_GetTileSize(hMap) > 0)
        block = qmap_GetTileSize(hMap);

    // The box offers no abort: its answer is not asked.
    std::optional<CqProgBox> box;
    const int64_t total = static_cast<int64_t>(mw) * mh / 1024;
    if (flags & QIF_PROGRESS)
    {
        box.emplace();
        qprogbox_SetTitle(box->GetHandle(), "Applying drape overlay");
        box->ShowWnd(0);
    }
    int counter = 0;
    int64_t units = 0;
    // The break below leaves only the innermost loop, so the outer three test ok as well. Leaving
    // this way instead of returning lets the box be hidden first.
    bool ok = true;
    for (int32_t by = 0; ok && by < mh; by += block)
        for (int32_t bx = 0; ok && bx < mw; bx += block)
            for (int32_t y = by; ok && y < std::min(mh, by + block); ++y)
                for (int32_t x = bx; x < std::min(mw, bx + block); ++x)
                {
                    if (box)
                    {
                        // The box is updated at the first pixel and then after every 1024 pixels,
                        // so that it does not slow down each one.
                        if (counter == 1024)
                        {
                            counter = 0;
                            ++units;
                        }
                        if (counter++ == 0)
                            (void)qprogbox_SetProgress(box->GetHandle(), units, total); // no Cancel
                    }
                    const int32_t xi = (flags & QIF_MIRROR_X) ? mw - 1 - x : x;
                    const int32_t yi = (flags & QIF_MIRROR_Y) ? mh - 1 - y : y;
                    // Scales a map position to the overlay: on a map 1000 wide with an overlay 400
                    // wide, column 250 reads 100.0 and column 999 reads 399.6. Such positions are
                    // often fractional, which is why QIF_INTERPOLATE is added to the flags below.
                    const double u = static_cast<double>(xi) / mw * ow;
                    const double v = static_cast<double>(yi) / mh * oh;
                    if (!OverlayPixel(hMap, x, y, mapType, hOverlay, u, v, overlayType,
                                      flags | QIF_INTERPOLATE))
                    {
                        call.Fail(PixelReport("OverlayPixel failed for pixel", x, y, xi, yi, mw, mh, ow, oh));
                        ok = false;
                        break;
                    }
                }
    if (box)
        qprogbox_HideWnd(box->GetHandle());
    return ok && call.Finish(true);
}

// Turns an RGB map into RGBA in place, with alpha 0 where the colour equals the key and 255
// elsewhere. All three bytes must match exactly: with the key (255, 0, 255), a pixel of (255, 0,
// 254) stays opaque.
bool ExtMakeTransparencyBody(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::MakeTransparency");
    if (!call.Begin(hRval, hArgs))
        return false;
    qelVar hMap = nullptr;
    if (!call.Handle(0, hMap))
        return call.Fail("cannot access hMap arg");
    if (!hMap || qvar_GetTypeID(hMap) != qVarID_map)
        return call.Fail("cannot attach hMap arg");
    const int32_t type = qmap_GetMapType(hMap);
    if (type == 0)
        return call.Fail("map is not initialised");
    if (type != qMapType_RGB)
        return call.Fail("map is incorrect type");
    Rgb key{};
    uint32_t flags = 0;
    if (!call.Arg(1, qVarID_colour, &key))
        return call.Fail("cannot get TransparentColour arg");
    if (!call.Arg(2, qVarID_uint, &flags))
        return call.Fail("cannot get Flags arg");

    const int32_t w = qmap_GetWidth(hMap), h = qmap_GetHeight(hMap);
    const float scale = qmap_GetHorizScale(hMap);
    const bool wrap = qmap_GetWrapFlag(hMap);
    // Until this copy is complete the map is only read, so a failure up to then leaves it
    // unchanged.
    CqMap temp;
    if (!qmap_Init(temp.GetHandle(), w, h, qMapType_RGBA, scale, wrap))
        return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            Rgb c{};
            if (!qmap_GetPixel(hMap, x, y, &c))
                return false;
            const uint8_t out[4] = {
                c.r, c.g, c.b, static_cast<uint8_t>(c.r == key.r && c.g == key.g && c.b == key.b ? 0 : 255)};
            if (!qmap_SetPixel(temp.GetHandle(), x, y, out))
                return false;
        }

    // The map is replaced only by a complete RGBA copy. The host offers no
    // swap of map contents, so should the replacement fail, the RGB pixels,
    // which the copy holds whole, are put back.
    const auto copyBack = [&](int32_t asType)
    {
        // The second attempt may find the map already freed or only partly filled, so it is freed
        // only when it still has a type.
        if (qmap_GetMapType(hMap) != 0 && !qmap_Free(hMap))
            return false;
        // Scale and wrap flag come from the copy, because the map's own may be gone once it has
        // been freed.
        if (!qmap_Init(hMap, w, h, asType, temp.GetHorizScale(), temp.GetWrapFlag()))
            return false;
        // The copy always yields four bytes; when the map is rebuilt as RGB it takes the first
        // three and the alpha is dropped.
        uint8_t px[4];
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (!qmap_GetPixel(temp.GetHandle(), x, y, px) || !qmap_SetPixel(hMap, x, y, px))
                    return false;
        return true;
    };
    // The call fails whether or not the RGB pixels could be put back; only the report tells the
    // caller which happened.
    if (!copyBack(qMapType_RGBA))
    {
        if (!copyBack(qMapType_RGB))
            return call.Fail("cannot replace map; its pixels are lost");
        return call.Fail("cannot replace map; it is kept as it was");
    }
    // The flags are set after this, so a call that fails to finish does not mark the map.
    if (!call.Finish(true))
        return false;
    qmap_SetFlag(hMap, kFlagReady, true); // flags only mark the new content
    qmap_SetFlag(hMap, kFlagModified, true);
    return true;
}
} // namespace qelimage
