#include "base/Colours.h"

#include <string>

#include "base/Log.h"

namespace
{
COLORREF Rgb(int r, int g, int b)
{
    return colour().FromRGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)).ToCOLORREF();
}
} // namespace

// The channels (red, green, blue) of ramps 1 to 14 in quarters of a step's
// brightness.
const std::uint8_t kRamps[14][3] = {{0, 0, 4}, {0, 4, 0}, {4, 0, 0}, {0, 4, 4}, {4, 0, 4},
                                    {4, 4, 0}, {0, 2, 4}, {0, 4, 2}, {2, 0, 4}, {4, 0, 2},
                                    {2, 4, 0}, {4, 2, 0}, {4, 1, 0}, {4, 3, 0}};

// The keys above the ramps that name one colour each.
struct FixedColour
{
    std::uint8_t Key;
    std::uint8_t R, G, B;
};
const FixedColour kFixedColours[] = {{240, 80, 80, 255},   {241, 80, 255, 80},   {242, 255, 80, 80},
                                     {243, 120, 255, 255}, {245, 255, 120, 255}, {246, 255, 255, 120}};

COLORREF GetColour(std::uint8_t key)
{
    // Keys 0-10 are a grey ramp; keys 11-150 are fourteen ramps of ten steps
    // each, key 10k+n being step n (1..10) of ramp k.
    if (key <= 10)
    {
        const int i = 255 * key / 10;
        return Rgb(i, i, i);
    }
    if (key <= 150)
    {
        const int ramp = (key - 1) / 10;
        const int i = 255 * (key - 10 * ramp) / 10;
        const std::uint8_t* quarters = kRamps[ramp - 1];
        return Rgb(i * quarters[0] / 4, i * quarters[1] / 4, i * quarters[2] / 4);
    }
    for (const FixedColour& fixed : kFixedColours)
        if (fixed.Key == key)
            return Rgb(fixed.R, fixed.G, fixed.B);
    ReportError("GetColour error:\r\n - invalid ColourKey value (" + std::to_string(key) + ")");
    return 0;
}
