/*
 * Holds the plain arithmetic of the image drape: mixing two colours, halving sizes until they fit
 * a limit, and stepping the blink clock and the transparency. Nothing here keeps state; the blink
 * clock belongs to the caller.
 */
#include "ui/view/ImageDrapeRules.h"

#include <algorithm>
#include <cstdint>

uint32_t Drape_MixColour(uint32_t m, uint32_t d, const DrapeMix& mix)
{
    m &= 0xFFFFFF;
    d &= 0xFFFFFF;
    // The drape's key is tested first, so a pixel that matches both keys shows the map.
    if (mix.BgndKey && d == (mix.BgndColour & 0xFFFFFF))
        return m;
    if (mix.ForeKey && m == (mix.ForeColour & 0xFFFFFF))
        return d;
    const float t = mix.Transparency;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float dc = static_cast<float>((d >> shift) & 0xFF);
        const float mc = static_cast<float>((m >> shift) & 0xFF);
        // The cast truncates: drape 255 over map 0 at transparency 0.5 gives 127.5, kept as 127.
        const int c = std::clamp(static_cast<int>(dc * (1.0f - t) + mc * t), 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

DrapeBuildSize Drape_BuildSize(int w, int h)
{
    DrapeBuildSize size{w, h, 1};
    // A 10000 x 3000 map is halved twice, to 2500 x 750 with Step 4.
    while (size.W > kDrapeMaxEdge || size.H > kDrapeMaxEdge)
    {
        size.W /= 2;
        size.H /= 2;
        size.Step *= 2;
    }
    return size;
}

DrapeBitmapSize Drape_BitmapSize(int bw, int bh, int drapeW, int drapeH, int mapW, int mapH, int maxSize)
{
    if (bw <= 0 || bh <= 0 || mapW <= 0 || mapH <= 0 || (drapeW <= mapW && drapeH <= mapH))
        return {std::max(bw, 0), std::max(bh, 0)};
    DrapeBitmapSize size{static_cast<int>(static_cast<int64_t>(bw) * drapeW / mapW),
                         static_cast<int>(static_cast<int64_t>(bh) * drapeH / mapH)};
    size.W = std::max(size.W, 1);
    size.H = std::max(size.H, 1);
    const int64_t edge = std::max(maxSize, 1);
    const int64_t limit = edge * edge;
    while (static_cast<int64_t>(size.W) * size.H > limit)
    {
        size.W = std::max(size.W / 2, 1);
        size.H = std::max(size.H / 2, 1);
    }
    return size;
}

bool Drape_BlinkTick(DrapeBlink& blink, int periodMs, int timerMs)
{
    blink.ElapsedMs += timerMs;
    // Reaching the period is not enough: with period 1000 and ticks of 100, the flip comes at the
    // eleventh.
    if (blink.ElapsedMs <= periodMs)
        return false;
    blink.ElapsedMs = 0;
    blink.Phase = !blink.Phase;
    return true;
}

float Drape_SpinTransparency(float transparency, int step)
{
    if (step < 0)
        transparency += 0.1f;
    else if (step > 0)
        transparency -= 0.1f;
    return std::clamp(transparency, 0.0f, 1.0f);
}
