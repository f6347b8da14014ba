/*
 * Turns sizes, entry texts and format lists into the values, indexes and refusal texts a dialog
 * needs. Nothing here keeps state between calls except one constant type table, which both type
 * lookups search, so the functions can be called in any order. The size checks hand back their
 * refusal as text, and an empty text means the values are accepted.
 */
#include "ui/frame/CommandDialogRules.h"

#include <cmath>
#include <strings.h>

#include "base/TextUtils.h"
#include "platform/SafeNames.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"

int Resize_LockedSide(int newSide, int origSide, int origOther, int current)
{
    if (origSide <= 0)
        return current;
    const float x =
        static_cast<float>(newSide) / static_cast<float>(origSide) * static_cast<float>(origOther);
    // For an original of 1000 x 600 and a new width of 333, x is about 199.8: whole is 199 and the
    // remaining 0.8 makes it 200. A small enough side can come out as 0, which Resize_Check then
    // refuses.
    const int whole = static_cast<int>(x);
    return x - static_cast<float>(whole) > 0.5f ? whole + 1 : whole;
}

std::string Resize_PercentText(int newSide, int origSide)
{
    if (origSide <= 0)
        return {};
    // 150 of 200 gives "75.00%" and 300 of 200 gives "150%". The p > 0 test below keeps zero and
    // negative sizes out of the logarithm; they print with two decimals.
    const float p = static_cast<float>(newSide) / static_cast<float>(origSide) * 100.0f;
    // From 100 % on the hundredths say nothing.
    const bool large = p > 0.0f && std::floor(std::log10(p)) >= 2.0f;
    return FormatStr(large ? "%.0f%%" : "%.2f%%", static_cast<double>(p));
}

std::string Resize_OriginalText(int width, int height)
{
    return FormatStr("Original size:\r\n%d x %d", width, height);
}

std::string Resize_Check(int width, int height)
{
    if (width <= 0 || height <= 0)
        return "The new size must be greater than 0.";
    return {};
}

const std::vector<NewLayerType>& NewLayer_Types()
{
    // A row's position is the index NewLayer_EntryOfType returns, so reordering rows changes it.
    // Entry texts are matched exactly, including case.
    static const std::vector<NewLayerType> types = {
        {"8-bit integer", 1}, {"16-bit integer", 2}, {"32-bit integer", 41},
        {"RGB colour", 3},    {"RGBA colour", 4},    {"Heightfield", 20},
        {"Water map", 50},    {"Normals map", 30},   {"Attributes map", 40},
    };
    return types;
}

int NewLayer_TypeOfEntry(const std::string& entry)
{
    for (const NewLayerType& t : NewLayer_Types())
        if (entry == t.Entry)
            return t.MapType;
    return -1;
}

int NewLayer_EntryOfType(int mapType)
{
    const auto& types = NewLayer_Types();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].MapType == mapType)
            return static_cast<int>(i);
    return -1;
}

bool NewLayer_IsValidName(const std::string& name)
{
    // The name goes into restore scripts between double quotes.
    return IsSafeName(name) && name.find_first_of("\"'") == std::string::npos;
}

NewLayerVerdict NewLayer_Check(int width, int height, bool mosaic, int tileSize)
{
    if (mosaic && (tileSize < kNewLayerMinTile || tileSize > kNewLayerMaxTile))
        return {"Invalid tile size.", false};
    if (width <= 0 || height <= 0)
        return {"Invalid layer size.", false};
    // A 10000 x 100 layer exceeds 8193 as an ordinary map and is refused with SwitchToMosaic set;
    // as a mosaic with a valid tile size it passes.
    const int limit = mosaic ? kNewLayerMaxMosaicSide : kNewLayerMaxMapSide;
    if (width <= limit && height <= limit)
        return {};
    if (mosaic)
        return {"Layer size is too large.", false};
    return {"Layer size is too large, please split into a mosaic.", true};
}

std::vector<std::string> NewLayer_TileFormats(const CVarList* formats)
{
    std::vector<std::string> exts;
    for (int i = 0; formats && i < formats->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        const CFileConfig* pFormat = formats->GetItemI(i, &pItem) ? FileConfigOf(pItem) : nullptr;
        // Both flags must be set. A null list skips the loop and gives no formats.
        if (pFormat && (pFormat->Flags & FILECFG_NATIVE) && (pFormat->Flags & FILECFG_MOSAIC))
            exts.push_back(pFormat->FileExt);
    }
    return exts;
}

int NewLayer_PickFormat(const std::vector<std::string>& formats, const std::string& current)
{
    if (formats.empty())
        return -1;
    int at = 0;
    for (size_t i = 0; i < formats.size(); ++i)
        if (strcasecmp(formats[i].c_str(), current.c_str()) == 0)
            at = static_cast<int>(i);
    return at;
}
