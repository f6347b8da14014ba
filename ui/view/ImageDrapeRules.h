#pragma once
// The image drape's plain rules: how a drape pixel mixes with the map's
// display colour, how large a drape built from a map is, the blink clock
// and the transparency spin. Colours are Windows RGB values (red in the low
// byte); only the low three bytes count.
#include <cstdint>

struct DrapeMix
{
    float Transparency = 0.5f; // share of the map's colour; 0 shows the drape opaque
    bool BgndKey = true;       // drape pixels of BgndColour are not drawn
    uint32_t BgndColour = 0xFFFFFF;
    bool ForeKey = false; // where the map shows ForeColour, the drape is drawn pure
    uint32_t ForeColour = 0;
};

// The colour shown for map colour m under drape colour d.
uint32_t Drape_MixColour(uint32_t m, uint32_t d, const DrapeMix& mix);

// A drape built from a w x h map: sampled every Step-th pixel, at most
// kDrapeMaxEdge on each side.
constexpr int kDrapeMaxEdge = 4096;
struct DrapeBuildSize
{
    int W = 0, H = 0, Step = 1;
};
DrapeBuildSize Drape_BuildSize(int w, int h);

// The drape bitmap beside a bw x bh screen buffer, for a drapeW x drapeH
// drape over a mapW x mapH map. A drape no larger than the map shares the
// buffer's cells. A larger one keeps its own detail over the buffer's area,
// halved while the bitmap would hold more than maxSize x maxSize pixels.
struct DrapeBitmapSize
{
    int W = 0, H = 0;
};
DrapeBitmapSize Drape_BitmapSize(int bw, int bh, int drapeW, int drapeH, int mapW, int mapH, int maxSize);

// The blink clock, advanced by each tick of the view's timer.
struct DrapeBlink
{
    int ElapsedMs = 0;
    bool Phase = true; // drape visible
};
// Adds one timer period; true when the phase flipped (the view repaints).
bool Drape_BlinkTick(DrapeBlink& blink, int periodMs, int timerMs);

// One step of the transparency spin: a negative step adds 0.1, a positive
// one subtracts it; held to 0..1.
float Drape_SpinTransparency(float transparency, int step);
