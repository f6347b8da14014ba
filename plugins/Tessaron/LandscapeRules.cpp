/*
 * Decides whether a tiled texture can be laid over the patch grid, and at which water levels a
 * triangle's corners are drawn. FitTextureTiles returns its verdict, patch size and message in one
 * struct and reports nothing itself. ReadWaterPixel decodes a raw pixel into the WaterCorner form
 * that ResolveWaterCorners then changes in place.
 */
#include "LandscapeRules.h"

#include <cstdio>
#include <cstring>

namespace tessaron
{
TextureTileFit FitTextureTiles(int tile, int textureWidth, int heightfieldWidth, int patchSize)
{
    TextureTileFit fit;
    fit.PatchSize = patchSize;
    // Whole-number division: 4096 over 1024 gives 4, while 900 over 1024 gives 0 and is refused
    // below. That refusal must come before the modulo, which would divide by zero.
    fit.Ratio = heightfieldWidth > 0 ? textureWidth / heightfieldWidth : 0;
    char text[512];
    if (fit.Ratio <= 0 || tile <= 0)
    {
        std::snprintf(text, sizeof text,
                      "CtLandscape::InitLandscape error:\r\n - texture map (%d pixels wide) is narrower than the "
                      "heightfield (%d pixels wide)\r\n > Tessaron cannot render this tiled texture!",
                      textureWidth, heightfieldWidth);
        fit.Report = text;
        return fit;
    }
    const int remainder = tile % fit.Ratio;
    if (remainder != 0)
    {
        std::snprintf(text, sizeof text,
                      "CtLandscape::InitLandscape error:\r\n - texture tile size (%d) is not divisible by the texture "
                      "resolution (%d)\r\n - %d mod %d = %d (this must be zero)\r\n > Tessaron cannot render this "
                      "tiled texture!\r\n > To avoid this problem in the future, use only powers of two for the tile "
                      "size and the texture resolution.",
                      tile, fit.Ratio, tile, fit.Ratio, remainder);
        fit.Report = text;
        return fit;
    }
    fit.Accepted = true;
    // The tile's edge in height-field pixels: a 256 texel tile at ratio 4 covers 64, so a patch
    // size of 128 drops to 64 and one of 32 stays.
    const int span = tile / fit.Ratio;
    if (patchSize > span)
    {
        fit.PatchSize = span;
        fit.PatchReduced = true;
        std::snprintf(text, sizeof text,
                      "CtLandscape::InitLandscape warning:\r\n - setting patch size to %d to accommodate %dx texture "
                      "with %d tile size.\r\n - for better performance, please consider increasing the texture tile "
                      "size.",
                      span, fit.Ratio, tile);
        fit.Report = text;
    }
    return fit;
}

WaterCorner ReadWaterPixel(const void* pixel)
{
    const auto* bytes = static_cast<const unsigned char*>(pixel);
    WaterCorner c;
    c.Type = bytes[2];
    // Copied bytewise because the pixel pointer need not be aligned for a float.
    std::memcpy(&c.Level, bytes + 4, sizeof c.Level);
    return c;
}

int ResolveWaterCorners(WaterCorner& l, WaterCorner& r, WaterCorner& a)
{
    int dry = 0;
    // A dry corner counts; one without a type takes the first neighbour's
    // that has one.
    const auto resolve = [&dry](WaterCorner& c, const WaterCorner& first, const WaterCorner& second)
    {
        if (c.Type != 0 && c.Type != 'Z')
            return;
        // Counted before lifting, so a lifted corner still counts as dry. A 'Z' corner counts too
        // but keeps its own level.
        ++dry;
        if (c.Type != 0)
            return;
        if (first.Type != 0)
            c = first;
        else if (second.Type != 0)
            c = second;
    };
    // The order matters, since a corner lifted earlier serves the later ones. With left and right
    // dry and the apex wet at 12, left takes 12 from the apex, right takes it from left, and the
    // result is 2.
    resolve(l, r, a);
    resolve(r, l, a);
    resolve(a, r, l);
    return dry;
}
} // namespace tessaron
