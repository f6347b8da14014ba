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
        switch (ramp)
        {
        case 1:
            return Rgb(0, 0, i);
        case 2:
            return Rgb(0, i, 0);
        case 3:
            return Rgb(i, 0, 0);
        case 4:
            return Rgb(0, i, i);
        case 5:
            return Rgb(i, 0, i);
        case 6:
            return Rgb(i, i, 0);
        case 7:
            return Rgb(0, i / 2, i);
        case 8:
            return Rgb(0, i, i / 2);
        case 9:
            return Rgb(i / 2, 0, i);
        case 10:
            return Rgb(i, 0, i / 2);
        case 11:
            return Rgb(i / 2, i, 0);
        case 12:
            return Rgb(i, i / 2, 0);
        case 13:
            return Rgb(i, i / 4, 0);
        default: // 14
            return Rgb(i, 3 * i / 4, 0);
        }
    }
    switch (key)
    {
    case 240:
        return Rgb(80, 80, 255);
    case 241:
        return Rgb(80, 255, 80);
    case 242:
        return Rgb(255, 80, 80);
    case 243:
        return Rgb(120, 255, 255);
    case 245:
        return Rgb(255, 120, 255);
    case 246:
        return Rgb(255, 255, 120);
    default:
        ReportError("GetColour error:\r\n - invalid ColourKey value (" + std::to_string(key) + ")");
        return 0;
    }
}
