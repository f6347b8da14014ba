// The map tools' rules.
#include "ui/resources/tools/MapToolRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "platform/gui/DialogBuilder.h"

std::vector<std::pair<int, int>> BrushFootprint(int radius, bool square)
{
    // A radius of 3 gives a reach of 2: the square has 25 offsets, while the round brush keeps 13,
    // since (1, 1) gives 2 <= 4 and stays but (2, 1) gives 5 > 4 and drops out.
    const int reach = std::max(radius, 1) - 1;
    std::vector<std::pair<int, int>> out;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (square || dx * dx + dy * dy <= reach * reach)
                out.emplace_back(dx, dy);
    return out;
}

// The footprint is walked in its own order and apply is called at once, so when apply fails the
// pixels before it stay painted. In that case changed is not written, and any tells whether
// something was painted before the failure.
bool PaintBrushDab(CMapWrap& map, int x, int y, int r, bool square, const std::function<bool(int64_t)>& apply,
                   ToolRect& changed, bool& any)
{
    r = std::max(r, 1);
    any = false;
    bool wrapped = false;
    for (const auto& [dx, dy] : BrushFootprint(r, square))
    {
        const int px = x + dx, py = y + dy;
        if (!map.IsInMap(px, py))
            continue;
        // A pixel that IsInMap accepts although it lies outside 0..width-1 or 0..height-1 is
        // reached across an edge. It then appears on the far side of the map, which a rectangle
        // around the centre would not cover.
        wrapped |= px < 0 || py < 0 || px >= map.GetWidth() || py >= map.GetHeight();
        if (!apply(map.XYToIndex(px, py)))
            return false;
        any = true;
    }
    // With r = 3 at (1, 5) on a 100 x 100 map that does not wrap, the last case gives x from
    // max(-1, 0) = 0 to 3 and y from 3 to 7.
    if (r == 1)
        changed = ToolRect{x, y, x, y};
    else if (wrapped)
        changed = ToolRect{0, 0, map.GetWidth() - 1, map.GetHeight() - 1};
    else
        changed = ToolRect{std::max(x - r + 1, 0), std::max(y - r + 1, 0), std::min(x + r - 1, map.GetWidth() - 1),
                           std::min(y + r - 1, map.GetHeight() - 1)};
    return true;
}

// radius is written on failure too, unlike in the other field parsers, so a caller that ignores
// the result still has a usable brush.
bool ParseBrushSizeText(const std::string& text, int& radius)
{
    const int n = platform::gui::ParseLeadingInt(text);
    radius = n > 0 ? n : 1;
    return n > 0;
}

bool ParseByteValueText(const std::string& text, int& value)
{
    // The digits are checked first because the parser reads only the leading number and would take
    // "12a" as 12.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = platform::gui::ParseLeadingInt(text);
    if (n > 255)
        return false;
    value = n;
    return true;
}

bool ParseChannelText(const std::string& text, bool hex, uint8_t& value)
{
    if (!hex)
    {
        const int n = platform::gui::ParseLeadingInt(text);
        if (n < 0 || n > 255)
            return false;
        value = static_cast<uint8_t>(n);
        return true;
    }
    // Separators vanish here, so "#F F" becomes "FF" and gives 255, while "0xFF" keeps four
    // characters and is refused. The casts to unsigned char matter because the cctype functions
    // are undefined for negative char values.
    std::string digits;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            digits += c;
    // Two checked hexadecimal digits are a precondition of the std::stoi below, which would throw
    // on text it cannot read.
    if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1])))
        return false;
    value = static_cast<uint8_t>(std::stoi(digits, nullptr, 16));
    return true;
}

// The hexadecimal form is padded to two digits (5 becomes "05") because ParseChannelText refuses a
// single digit.
std::string ChannelText(uint8_t value, bool hex)
{
    return hex ? FormatStr("%02X", value) : FormatStr("%d", value);
}

// "+1,250.7" is cleaned to "1250". A "+" counts as leading only while nothing has been kept yet,
// so "-+5" keeps it and fails the digit check.
bool ParseAltitudeText(const std::string& text, int& value)
{
    value = 0;
    std::string clean;
    for (char c : text)
    {
        if (c == ',' || c == ' ' || c == '\t')
            continue;
        if (c == '+' && clean.empty())
            continue;
        if (c == '.')
            break;
        clean += c;
    }
    // Only one "-" at the very start is stepped over; a second one or one between digits is found
    // by the loop and makes the text invalid.
    const size_t start = !clean.empty() && clean[0] == '-' ? 1 : 0;
    for (size_t i = start; i < clean.size(); ++i)
        if (clean[i] < '0' || clean[i] > '9')
            return false;
    // Beyond what the map holds the number is clamped when written anyway.
    if (clean.size() - start > 9)
        clean.resize(start + 9);
    // At most nine digits are left, which fit an int, so std::stoi cannot overflow: "-12345678901"
    // becomes -123456789. A text that is empty or just "-" holds no digit and counts as a valid 0.
    value = clean.size() > start ? std::stoi(clean) : 0;
    return true;
}

int ClampDMAltitude(int alt)
{
    // The casts give all three arguments the type int, which std::clamp needs to deduce its one
    // template type. The limits also fit the 16-bit altitude of a pixel.
    return std::clamp(alt, static_cast<int>(DM_ALT_MIN), static_cast<int>(DM_ALT_MAX));
}

// The position in the list is the type's number, so the order must not change: "File overlay" has
// to stay at DM_SPECIAL_FILE_OVERLAY. The list is built once, and the returned reference stays
// valid afterwards.
const std::vector<std::string>& DMSpecialTypeNames()
{
    static const std::vector<std::string> names = {"Normal",  "Sea seed", "Mountain",
                                                   "Plateau", "Volcano",  "File overlay"};
    return names;
}

// The position of an entry is the parameter's value, and the order differs by type: parameter 0 is
// "Small" for types 2 and 4 but "Large" for type 3.
std::vector<std::string> DMSpecialParamEntries(int type, const std::vector<std::string>& overlayNames)
{
    switch (type)
    {
    case 2:
    case 4:
        return {"Small", "Big"};
    case 3:
        return {"Large", "Medium", "Small"};
    case DM_SPECIAL_FILE_OVERLAY:
    {
        std::vector<std::string> out;
        // The label counts from 1 while the parameter counts from 0, so parameter 0 is shown as
        // "1: " and the first name.
        for (size_t i = 0; i < overlayNames.size(); ++i)
            out.push_back(FormatStr("%d: %s", static_cast<int>(i) + 1, overlayNames[i].c_str()));
        return out;
    }
    default:
        return {"- none -"};
    }
}

// With three entries a parameter of 7 becomes 2 for overlays but 0 for a fixed list. When false is
// returned, param is left as it was.
bool FitDMSpecialParam(int type, int count, int& param)
{
    if (type == DM_SPECIAL_FILE_OVERLAY)
    {
        // No entry to stand for: the parameter would be written as 255.
        if (count <= 0)
            return false;
        param = std::clamp(param, 0, count - 1);
        return true;
    }
    if (param < 0 || param >= count)
        param = 0;
    return true;
}

namespace
{
// The sum is formed as int before it is clamped, so it cannot wrap round in a byte: 250 + 20 gives
// 255, and 5 - 10 gives 0.
uint8_t Layer(const DMBrushSettings::Layer& l, uint8_t old, int max)
{
    if (!l.Selected)
        return old;
    if (l.Relative)
        return static_cast<uint8_t>(std::clamp(old + l.Value, 0, max));
    // An absolute value comes from a slider of the layer's own range.
    return static_cast<uint8_t>(std::clamp(l.Value, 0, max));
}
} // namespace

void ApplyDMBrush(const DMBrushSettings& s, DMPixel& p)
{
    // The altitude is added up as int and clamped before it is narrowed to 16 bits, so 31900 + 500
    // ends at 32000.
    if (s.Alt.Selected)
        p.Alt = static_cast<int16_t>(ClampDMAltitude(s.Alt.Relative ? p.Alt + s.Alt.Value : s.Alt.Value));
    p.PeakRough = Layer(s.Peak, p.PeakRough, 255);
    p.FracRough = Layer(s.Fractal, p.FracRough, 255);
    p.Cliffs = Layer(s.Terraces, p.Cliffs, 255);
    p.Erosion = Layer(s.Erosion, p.Erosion, DM_EROSION_MAX);
    p.Lakes = Layer(s.Lakes, p.Lakes, 255);
    // ProjectClimateIndex refuses indexes above 255, so one it resolved fits the byte.
    if (s.ClimateSelected)
        p.Climate = static_cast<uint8_t>(s.ClimateIndex);
    if (s.SpecialSelected)
    {
        if (s.SpecialType >= 0 && s.SpecialType <= 6)
            p.Special = static_cast<uint8_t>(s.SpecialType);
        p.SpecialArg = static_cast<uint8_t>(s.SpecialParam);
    }
}

void DMLayerRange(bool erosion, bool relative, int& lo, int& hi)
{
    const int max = erosion ? DM_EROSION_MAX : 255;
    lo = relative ? (erosion ? -DM_EROSION_MAX : -256) : 0;
    hi = max;
}

// The corners may come in either order: (8, 2) and (3, 2) give the single row y = 2 with x from 3
// to 8. Equal corners or a negative coordinate mean no selection. False reports that the whole map
// was taken, not a failure.
bool ApplyToAllArea(bool selectionOnThisMap, int sx1, int sy1, int sx2, int sy2, int w, int h, ToolRect& area)
{
    if (selectionOnThisMap && (sx1 != sx2 || sy1 != sy2) && sx1 >= 0 && sy1 >= 0 && sx2 >= 0 && sy2 >= 0)
    {
        area.x1 = std::min(sx1, sx2);
        area.x2 = std::min(std::max(sx1, sx2), w - 1);
        area.y1 = std::min(sy1, sy2);
        area.y2 = std::min(std::max(sy1, sy2), h - 1);
        return true;
    }
    area = ToolRect{0, 0, w - 1, h - 1};
    return false;
}

const char* FloodModeLabel(bool levelMode)
{
    return levelMode ? "Water level:" : "Depth:";
}

bool SpecialTypeAvailable(int type)
{
    if (type != DM_SPECIAL_FILE_OVERLAY || !OverlayNames().empty())
        return true;
    ShowNotification("There are no overlays: add one with the overlay manager first.", platform::MB_ICONINFORMATION);
    return false;
}

// The item type is checked before the data is read as a CVarList. Each item adds one entry, even
// if its name stays empty, because the position of a name is the overlay parameter it stands for.
std::vector<std::string> OverlayNames()
{
    std::vector<std::string> out;
    CVarList* list = nullptr;
    if (SettingsTree().GetItemTypeA("Overlays") != VarID_varlist ||
        !SettingsTree().GetItemDataA("Overlays", VarID_varlist, reinterpret_cast<void**>(&list)) || !list)
        return out;
    for (int i = 0; i < list->nItems(); ++i)
    {
        std::string name;
        list->GetItemNameI(i, name);
        out.push_back(name);
    }
    return out;
}

// The climate is added first, then looked up in the project by name, because the application and
// the project number their climates separately. projectIndex is written only on success.
bool ProjectClimateIndex(CMapGroup& group, int appIndex, const char* caller, int& projectIndex)
{
    const std::string head = std::string(caller) + " error:\r\n - ";
    if (!group.AddClimate(appIndex))
    {
        ReportError(head + "Call to AddClimate failed");
        return false;
    }
    CClimate* climate = nullptr;
    if (!GetClimate(appIndex, &climate) || !climate)
    {
        ReportError(head + "Cannot get app climate");
        return false;
    }
    const int index = group.GetClimateIndex(climate->Name.c_str());
    // The design-map pixel stores its climate in one byte, hence the upper limit.
    if (index < 0 || index > 255)
    {
        ReportError(head + "cannot retrieve group climate");
        return false;
    }
    projectIndex = index;
    return true;
}

// The same object in both lists is the surest match and is tried first; the name is used only when
// no application climate is that very object.
int AppClimateOfProject(const CMapGroup& group, int projectIndex)
{
    CClimate* climate = nullptr;
    if (!group.GetClimate(projectIndex, &climate) || !climate)
        return -1;
    for (int i = 0; i < GetClimateCount(); ++i)
    {
        CClimate* app = nullptr;
        if (GetClimate(i, &app) && app == climate)
            return i;
    }
    return FindAppClimate(climate->Name);
}
