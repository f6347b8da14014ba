/*
 * Converts between track bar positions and anti-aliasing levels, and picks the tiling source.
 */
#include "ui/wizard/panes/TextureRules.h"

#include <cmath>

#include "base/TextUtils.h"

int AntiAliasLevelFromPosition(int position)
{
    // Position 0 gives 0.5, truncated to level 0; position 3 gives 4.
    return static_cast<int>(std::trunc(std::pow(2.0, position - 1)));
}

int AntiAliasPosition(int level, bool on)
{
    if (!on || level < 1)
        return 0;
    return static_cast<int>(std::floor(std::log2(static_cast<double>(level)))) + 1;
}

std::string AntiAliasText(int level, bool on)
{
    return on && level != 0 ? FormatStr("%dx", level) : std::string("none");
}

const char* TextureTilingSource(bool hasLM, bool hasTN, bool hasAM)
{
    return hasLM ? "LM" : hasTN ? "TN" : hasAM ? "AM" : "HF";
}
