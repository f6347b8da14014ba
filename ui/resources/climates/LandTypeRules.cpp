/*
 * Turns the texts, slider positions and altitudes of the land-type pane into stored values and
 * back, and settles the names of materials and land types. No function keeps state between calls.
 * The conversions come in pairs: text is parsed and formatted, a value gives a slider position and
 * a position a value, and altitudes are split into limits with ramps and joined again.
 */
#include "ui/resources/climates/LandTypeRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/CClimate.h"
#include "app/CLandType.h"

namespace landtypes
{
namespace
{
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y)
                                              {
                                                  // The cast is needed because tolower is undefined
                                                  // for negative char values, which bytes above 127
                                                  // give where char is signed.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}
} // namespace

bool ParseValue(const std::string& text, float& value, bool allowNegative)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
    {
        value = 0.0f;
        return true;
    }
    const size_t end = text.find_last_not_of(" \t") + 1;
    const std::string s = text.substr(begin, end - begin);
    bool point = false, exponent = false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const char c = s[i];
        if (c == '+' || c == '-')
        {
            if (i != 0 && s[i - 1] != 'e' && s[i - 1] != 'E')
                return false;
        }
        else if (c == '.')
        {
            if (point || exponent)
                return false;
            point = true;
        }
        else if (c == 'e' || c == 'E')
        {
            if (exponent || i == 0 || !std::isdigit(static_cast<unsigned char>(s[i - 1])))
                return false;
            exponent = true;
        }
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // The loop has let through only digits, signs, a point and an exponent letter, so strtod never
    // meets words such as "inf" or "nan", which it would accept.
    const double read = std::strtod(s.c_str(), nullptr);
    // A number beyond the float range would be stored as infinity.
    if (!std::isfinite(static_cast<float>(read)))
        return false;
    if (!allowNegative && read < 0.0)
        return false;
    value = static_cast<float>(read);
    return true;
}

std::string FormatValue(float value)
{
    const double x = value;
    const double m = std::fabs(x);
    // This default also serves 10000 and up as well as NaN, for which the comparisons below all
    // fail. 0.0005 gives "5.000e-04", 123.46 gives "123.5".
    const char* format = "%.3e";
    if (m == 0.0)
        return "0";
    if (m < 0.001)
        format = "%.3e";
    else if (m < 10.0)
        format = "%.3f";
    else if (m < 100.0)
        format = "%.2f";
    else if (m < 1000.0)
        format = "%.1f";
    else if (m < 10000.0)
        format = "%.0f";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

int SliderPosition(float value, float lo, float hi)
{
    // Written as a negation so that NaN limits are refused along with an empty or reversed range,
    // before the division.
    if (!(hi > lo))
        return 0;
    const float pos = (value - lo) * 100.0f / (hi - lo);
    if (!(pos > 0.0f))
        return 0;
    if (pos >= 100.0f)
        return 100;
    // Truncation loses the fraction: 5 in 0..8 gives 62.5 and so 62, which SliderValue turns into
    // 4.96.
    return static_cast<int>(pos);
}

float SliderValue(int position, float lo, float hi)
{
    return static_cast<float>(position) / 100.0f * (hi - lo) + lo;
}

EditColours ColoursFor(bool valid, float value)
{
    if (!valid)
        return {0x0000FF, 0xFFFFFF};
    if (value == 0.0f)
        return {0xFFFFFF, 0x969696};
    if (value > 0.0f)
        return {0xE6FFE6, 0x000000};
    return {0xE6E6FF, 0x000000};
}

AltitudeFields AltitudesOf(const CLandType& lt)
{
    // MinAlt1 100 and MinAlt2 150 show as limit 150 with ramp 50; StoreAltitudes gets the 100 back
    // as 150 - 50.
    return {lt.MinAlt2, lt.MinAlt2 - lt.MinAlt1, lt.MaxAlt1, lt.MaxAlt2 - lt.MaxAlt1};
}

void StoreAltitudes(const AltitudeFields& f, CLandType& lt)
{
    lt.MinAlt2 = f.MinAlt;
    lt.MaxAlt1 = f.MaxAlt;
    lt.MinAlt1 = f.MinAlt - f.MinRamp;
    lt.MaxAlt2 = f.MaxAlt + f.MaxRamp;
}

int MaterialComboIndex(const std::vector<std::string>& materials, const std::string& name)
{
    // Counting down makes the last of several equal names win: "Rock" in {"Rock", "Grass", "Rock"}
    // gives 3.
    for (size_t i = materials.size(); i-- > 0;)
        if (materials[i] == name)
            return static_cast<int>(i) + 1;
    return 0;
}

std::string MaterialCopyName(const std::string& source, const std::function<bool(const std::string&)>& inUse)
{
    for (int n = 2; n <= 999; ++n)
    {
        std::string candidate = source + "_" + std::to_string(n);
        if (!inUse(candidate))
            return candidate;
    }
    return {};
}

bool NameClashes(const CClimate* pClimate, const CLandType* pSelf, const std::string& oldName,
                 const std::string& newName)
{
    // Comparing with pSelf cannot exclude the climate's own entry when the land type is a working
    // copy, so an unchanged name is let through here, before that entry could match it.
    if (!pClimate || EqualNoCase(oldName, newName))
        return false;
    for (int i = 0; i < pClimate->nLandTypes(); ++i)
    {
        CLandType* pOther = nullptr;
        if (pClimate->GetLandType(i, &pOther) && pOther && pOther != pSelf && EqualNoCase(pOther->Name, newName))
            return true;
    }
    return false;
}

std::string EditorTitle(const std::string& name)
{
    return name.empty() ? std::string("Land Type Editor") : "Land Type Editor - " + name;
}
} // namespace landtypes
