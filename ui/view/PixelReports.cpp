/*
 * Answers a double-click on a map pixel by showing its values in a notification or letting the
 * user edit it, depending on the map's type. View_PixelDoubleClick guards DoubleClick, which finds
 * the shown map by name, obeys the mouse mode, reads the raw pixel bytes and hands them to one
 * helper. An edit helper asks the host for the new value, writes it through Commit, which makes
 * the undo backup first, and then has the host redraw. A report helper gathers what it needs from
 * the map, its companion maps or the land lists, and passes plain values to a formatting function
 * that touches no map. Nothing is kept between clicks.
 */
#include "ui/view/PixelReports.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/UndoWrappers.h"
#include "base/HexBytes.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "calc/derived/AttrLookups.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "ui/view/MouseRules.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// A failed conversion gives an empty string, so the report then shows a bare "0x" instead of being
// dropped.
std::string Hex(const uint8_t* bytes, int count)
{
    std::string hex;
    return BytesToHexStr(bytes, count, hex) ? hex : std::string();
}

// Turns a fraction into whole percent, so 0.25 reads "Salinity = 25%". An unknown salinity gives
// an empty string, and the line carries its own line break, so callers can append the result
// without a test.
std::string SalinityLine(std::optional<float> salinity)
{
    return salinity ? FormatStr("Salinity = %.0f%%\n", static_cast<double>(*salinity) * 100.0) : std::string();
}

// A companion map of the project by name, when it is initialised.
CMapWrap* Companion(const char* name)
{
    CMapWrap* map = nullptr;
    return GetMap(name, &map) && map && map->IsInitialised() ? map : nullptr;
}

// Gives no value for a null map, for a pixel size other than four bytes or for a failed read. The
// size test comes before GetPixel because the pixel is read straight into a four-byte local. It
// checks the size only, not the map type.
std::optional<float> FloatAt(CMapWrap* map, int x, int y)
{
    float value = 0.0f;
    if (!map || map->GetPixelSize() != static_cast<int>(sizeof value) || !map->GetPixel(x, y, &value))
        return std::nullopt;
    return value;
}

// Looks up both names of an attribute code. The outputs are assigned only after both lookups have
// succeeded, so on false they keep what they held and the caller never gets half a pair.
bool LandNames(CMapGroup& group, uint16_t code, std::string& climate, std::string& landType)
{
    CClimate* c = nullptr;
    CLandType* t = nullptr;
    if (!calc_AM_GetClimate(group, code, &c) || !c || !calc_AM_GetLandType(group, code, &t) || !t)
        return false;
    climate = c->Name;
    landType = t->Name;
    return true;
}

// Empty text means there is nothing to report, as for a dry water-map pixel without a known
// altitude, and no box appears.
void Show(const std::string& text)
{
    if (!text.empty())
        ShowNotification(text, platform::MB_ICONINFORMATION);
}

// The undo backup of one pixel before an edit. Without the backup plug-in,
// or with its automatic backup off, the edit goes ahead as it always did.
// A backup that the plug-in could not make would leave an edit nobody can
// undo, so the user decides. False: leave the pixel alone.
bool BackupPixel(const std::string& mapName, int x, int y)
{
    if (!M4TRundo_AutoBackupWanted())
        return true;
    const std::string record = FormatStr("Edit %s pixel %d, %d", mapName.c_str(), x, y);
    const std::string script = M4TRundo_RefreshMapScript(mapName);
    if (M4TRundo_BackupMapArea(mapName.c_str(), x, y, 1, 1, record.c_str(), 0, script.c_str()))
        return true;
    return M4TRundo_AskChangeWithoutBackup("this pixel", "the pixel");
}

// The one way edits reach a map. The backup has to run before SetPixel, while the map still holds
// the old value. If the user declines to go on without a backup, the pixel stays as it was and the
// caller skips its redraw. The value must point to as many bytes as one pixel of this map has.
bool Commit(CMapWrap& map, const std::string& name, int x, int y, const void* value)
{
    if (!BackupPixel(name, x, y))
        return false;
    if (!map.SetPixel(x, y, value))
        return ReportFailure("CM4TRView::OnLButtonDblClk", "cannot write the pixel");
    return true;
}

// Edits an indexed pixel by picking a name: the position of the name in the list is the pixel
// value. The largest argument is the highest value the pixel type can store, 255 or 65535.
void ValueNameEdit(IPixelReportHost& host, CMapWrap& map, const std::string& name, int x, int y, uint32_t value,
                   uint32_t largest)
{
    CComboSelector names;
    names.SetTitle("Set pixel value");
    if (!names.SetOptionList(host.IndexNames()))
        return;
    // With three names, value 2 selects the third, while value 7 has no name and the dialog opens
    // with the selection cleared.
    if (value < static_cast<uint32_t>(names.nOptions()))
        (void)names.SetCurSelI(static_cast<int>(value)); // value is below nOptions, so the selection holds
    else
        names.SetCurSelA(nullptr);
    if (!host.ChooseValueName(names))
        return;
    const int chosen = names.GetCurSelI();
    // A negative index means that nothing is selected. The upper limit prevents a silent wrap in
    // the casts below: entry 300 on an 8-bit map would otherwise be stored as 300 - 256 = 44.
    if (chosen < 0 || static_cast<uint32_t>(chosen) > largest)
        return;
    bool ok = false;
    if (map.GetMapType() == MAPTYPE_BYTE)
    {
        const uint8_t v = static_cast<uint8_t>(chosen);
        ok = Commit(map, name, x, y, &v);
    }
    else
    {
        const uint16_t v = static_cast<uint16_t>(chosen);
        ok = Commit(map, name, x, y, &v);
    }
    if (ok)
        host.RedrawPixel(x, y);
}

// The local value serves as both the initial content of the edit variable and the target for the
// result. A cancelled dialog or a failed read-back returns before anything is written.
void ByteEdit(IPixelReportHost& host, CMapWrap& map, const std::string& name, int x, int y, uint8_t value)
{
    CVar var(VarID_byte, &value);
    if (!host.EditValue(var, FormatStr("Edit 8-bit pixel (%d, %d)", x, y)) || !var.GetValue2(VarID_byte, &value))
        return;
    if (Commit(map, name, x, y, &value))
        host.RedrawPixel(x, y);
}

void ColourEdit(IPixelReportHost& host, CMapWrap& map, const std::string& name, int x, int y, const uint8_t* pixel)
{
    colour c{pixel[0], pixel[1], pixel[2]};
    CVar var(VarID_colour, &c);
    if (!host.EditValue(var, FormatStr("Edit pixel (%d, %d)", x, y)) || !var.GetValue2(VarID_colour, &c))
        return;
    // The edited colour is repacked into three adjacent bytes in the order they were read, so what
    // is written does not depend on the layout of the colour type.
    const uint8_t bytes[3] = {c.r, c.g, c.b};
    if (Commit(map, name, x, y, bytes))
        host.RedrawPixel(x, y);
}

// Edits a design-map pixel in place in the caller's buffer, then redraws as little as possible:
// one pixel if the map's range is the same after the edit, the whole map otherwise.
void DesignEdit(IPixelReportHost& host, CMapGroup& group, CMapWrap& map, const std::string& name, int x, int y,
                uint8_t* pixel)
{
    // The buffers start at zero because all eight bytes are compared later; bytes that
    // GetMinMaxAlt does not fill must match on both sides. The first range has to be read before
    // Commit changes the map.
    uint8_t min0[8] = {}, max0[8] = {}, min1[8] = {}, max1[8] = {};
    const bool range0 = map.GetMinMaxAlt(min0, max0);
    if (!host.EditDesignPixel(pixel, group))
        return;
    if (!Commit(map, name, x, y, pixel))
        return;
    const bool range1 = map.GetMinMaxAlt(min1, max1);
    // A range that could not be read, before or after, counts as changed and leads to the full
    // redraw.
    if (range0 && range1 && std::memcmp(min0, min1, sizeof min0) == 0 && std::memcmp(max0, max1, sizeof max0) == 0)
        host.RedrawPixel(x, y);
    else
        host.RedrawMap(true);
    map.SetMapFlag(MAPFLAG_MODIFIED, true);
}

// The clicked position is used unscaled in "HF" and "WS", unlike in TextureReport, so both are
// taken to match the water map pixel for pixel. A missing companion only leaves its value out of
// the text.
void WaterReport(int x, int y, const uint8_t* raw)
{
    WMPixel pixel;
    std::memcpy(&pixel, raw, sizeof pixel);
    std::optional<float> alt = FloatAt(Companion("HF"), x, y);
    std::optional<float> salinity = FloatAt(Companion("WS"), x, y);
    Show(WaterPixelReport(x, y, pixel, alt, salinity));
}

void HeightReport(CMapWrap& map, int x, int y, const uint8_t* raw)
{
    // The slopes and curvatures start at zero, so a helper that writes nothing still leaves a
    // defined number to print.
    float alt = 0.0f, xs = 0.0f, ys = 0.0f, xc = 0.0f, yc = 0.0f;
    std::memcpy(&alt, raw, sizeof alt);
    mxHF_xDiff(&map, x, y, &xs);
    mxHF_yDiff(&map, x, y, &ys);
    mxHF_xCurv(&map, x, y, &xc);
    mxHF_yCurv(&map, x, y, &yc);
    Show(HeightPixelReport(x, y, alt, xs, ys, xc, yc));
}

void AttributesReport(CMapGroup& group, int x, int y, const uint8_t* raw)
{
    uint16_t code = 0;
    std::memcpy(&code, raw, sizeof code);
    std::string climate, landType;
    if (!LandNames(group, code, climate, landType))
    {
        ReportError("CM4TRView::OnLButtonDblClk error\r\nCannot retrieve climate and/or land type");
        return;
    }
    Show(AttributesPixelReport(x, y, climate, landType));
}

// Collects altitude, land names and water for a texture pixel from maps that may have another
// resolution. A missing companion or a failed pixel read just omits that part, but an attribute
// code without names ends the whole report with an error.
void TextureReport(CMapGroup& group, CMapWrap& tx, int x, int y)
{
    TexturePixelFacts facts;
    const int w = tx.GetWidth(), h = tx.GetHeight();
    // Scales the clicked position separately for each companion, since each may have its own size.
    // The map must not be null.
    const auto at = [&](CMapWrap* map, int& cx, int& cy) {
        cx = CompanionPixel(x, map->GetWidth(), w);
        cy = CompanionPixel(y, map->GetHeight(), h);
    };
    int cx = 0, cy = 0;
    if (CMapWrap* hf = Companion("HF"))
    {
        at(hf, cx, cy);
        facts.Alt = FloatAt(hf, cx, cy);
    }
    if (CMapWrap* am = Companion("AM"); am && am->GetPixelSize() == 2)
    {
        at(am, cx, cy);
        uint16_t code = 0;
        if (am->GetPixel(cx, cy, &code))
        {
            TexturePixelFacts::Names names;
            if (!LandNames(group, code, names.Climate, names.LandType))
            {
                ReportError("CM4TRView::OnLButtonDblClk error\r\nCannot retrieve land type and/or climate (texture "
                            "case)");
                return;
            }
            facts.Land = names;
        }
    }
    // The size test ensures that GetPixel fills exactly one WMPixel.
    if (CMapWrap* wm = Companion("WM"); wm && wm->GetPixelSize() == static_cast<int>(sizeof(WMPixel)))
    {
        at(wm, cx, cy);
        WMPixel water;
        if (wm->GetPixel(cx, cy, &water))
            facts.Water = water;
    }
    Show(TexturePixelReport(x, y, facts));
}

// Checks run from general to specific: project, shown map, mouse mode, map type, then the pixel
// itself. A failed check ends the click silently.
void DoubleClick(IPixelReportHost& host, bool onMap, int x, int y)
{
    CMapGroup* group = host.Group();
    if (!group)
        return;
    const std::string name = host.ShownMapName();
    CMapWrap* map = nullptr;
    if (name.empty() || !GetMap(name.c_str(), &map) || !map || !map->IsInitialised())
        return;
    // A brush that belongs to one map is put down on any other.
    const char* brushMap = nullptr;
    switch (host.MouseMode())
    {
    case MOUSE_INFO:
        break;
    case MOUSE_BRUSH_DM:
        brushMap = "DM";
        break;
    case MOUSE_BRUSH_AM:
        brushMap = "AM";
        break;
    case MOUSE_BRUSH_TX:
        brushMap = "TX";
        break;
    default:
        return;
    }
    // This comes before the onMap test, so a double-click beside the map also puts down a foreign
    // brush. The click is used up either way: with the "DM" brush on "HF" the mode becomes
    // MOUSE_INFO and no report appears until another double-click.
    if (brushMap)
    {
        if (!EqualNoCase(name, brushMap))
            host.SetMouseMode(MOUSE_INFO);
        return;
    }
    const int type = map->GetMapType();
    // Types with neither a report nor an editor leave here, before any pixel is read.
    switch (type)
    {
    case MAPTYPE_BYTE:
    case MAPTYPE_WORD:
    case MAPTYPE_RGB:
    case MAPTYPE_RGBA:
    case MAPTYPE_DM:
    case MAPTYPE_HF:
    case MAPTYPE_AM:
    case MAPTYPE_DWORD:
    case MAPTYPE_WM:
        break;
    default:
        return;
    }
    uint8_t pixel[16] = {};
    // The size is tested before the read because GetPixel writes a whole pixel into the 16-byte
    // buffer.
    if (!onMap || map->GetPixelSize() > static_cast<int>(sizeof pixel) || !map->GetPixel(x, y, pixel))
        return;
    // Value names turn byte and word maps into pick-a-name edits. Without them a byte is edited as
    // a number and a word is only reported.
    const bool named = host.IndexNames().nItems() > 0;
    switch (type)
    {
    case MAPTYPE_BYTE:
        if (named)
            ValueNameEdit(host, *map, name, x, y, pixel[0], 255);
        else
            ByteEdit(host, *map, name, x, y, pixel[0]);
        break;
    case MAPTYPE_WORD:
    {
        uint16_t v = 0;
        std::memcpy(&v, pixel, sizeof v);
        if (named)
            ValueNameEdit(host, *map, name, x, y, v, 65535);
        else
            Show(Word16PixelReport(x, y, v));
        break;
    }
    case MAPTYPE_RGB:
        // The texture map is reported and not edited; any other RGB map opens the colour editor.
        if (EqualNoCase(name, "TX"))
            TextureReport(*group, *map, x, y);
        else
            ColourEdit(host, *map, name, x, y, pixel);
        break;
    case MAPTYPE_RGBA:
        Show(RgbaPixelReport(x, y, pixel));
        break;
    case MAPTYPE_DM:
        DesignEdit(host, *group, *map, name, x, y, pixel);
        break;
    case MAPTYPE_HF:
        HeightReport(*map, x, y, pixel);
        break;
    case MAPTYPE_AM:
        AttributesReport(*group, x, y, pixel);
        break;
    case MAPTYPE_DWORD:
        Show(Dword32PixelReport(x, y, pixel));
        break;
    case MAPTYPE_WM:
        WaterReport(x, y, pixel);
        break;
    default:
        break;
    }
}
} // namespace

// Builds the text for one water pixel by its type. Unknown altitude or salinity drops the lines
// that need it. Sea and shore texts leave salinity out even when it is given.
std::string WaterPixelReport(int x, int y, const WMPixel& pixel, std::optional<float> landAlt,
                             std::optional<float> salinity)
{
    const double level = pixel.Level;
    const int id = pixel.WaterBodyID;
    switch (pixel.Type)
    {
    case WATER_NONE:
        return landAlt ? FormatStr("Dry land at pixel (%d, %d)\nLand altitude = %.1fm", x, y,
                                   static_cast<double>(*landAlt))
                       : std::string();
    case WATER_SEA:
    case WATER_SEASHORE:
        return FormatStr("Water map pixel (%d, %d)\nWater type = %s\nWater level = %.1fm\nWaterBodyID = %d", x, y,
                         pixel.Type == WATER_SEA ? "Ocean" : "Sea shore", level, id);
    case WATER_LAKE:
    case WATER_LAKESHORE:
        return FormatStr("Water map pixel (%d, %d)\nWater type = %s\nWater level = %.1fm\nWaterBodyID = %d\n", x, y,
                         pixel.Type == WATER_LAKE ? "Lake" : "Lake shore", level, id) +
               SalinityLine(salinity);
    case WATER_TABLE:
    {
        // Depth is land altitude minus water level: 12.5 m and 10.0 m give 2.5 m, and a level
        // above the land gives a negative depth. It can be shown only when the altitude is known.
        std::string text =
            landAlt ? FormatStr("Water-table at pixel (%d, %d)\nLand altitude = %.1fm\nWater level = %.1fm\nDepth "
                                "below surface = %.1fm\n",
                                x, y, static_cast<double>(*landAlt), level, static_cast<double>(*landAlt) - level)
                    : FormatStr("Water-table at pixel (%d, %d)\nWater level = %.1fm\n", x, y, level);
        text += SalinityLine(salinity);
        // An ID of 0 stands for no dominant source and gets no line.
        if (id != 0)
            text += FormatStr("Dominant source ID = %d\n", id);
        return text;
    }
    // A type not handled above is shown by its number, so an unexpected value in the map remains
    // visible.
    default:
        return FormatStr("Water map pixel (%d, %d)\nWater level = %.1fm\nTypeID = %d\nWaterBodyID = %d", x, y, level,
                         static_cast<int>(pixel.Type), id);
    }
}

// Gradient and curvature are each the length of an x and y pair: slopes of 0.3 and 0.4 give a
// gradient of 0.5. The signs, and so the direction, are lost.
std::string HeightPixelReport(int x, int y, float alt, float xSlope, float ySlope, float xCurv, float yCurv)
{
    const double gradient = std::sqrt(static_cast<double>(xSlope) * xSlope + static_cast<double>(ySlope) * ySlope);
    const double curvature = std::sqrt(static_cast<double>(xCurv) * xCurv + static_cast<double>(yCurv) * yCurv);
    return FormatStr("Heightfield pixel (%d, %d)\nAltitude = %fm\nGradient = %f m/m\nCurvature = %f m/m^2", x, y,
                     static_cast<double>(alt), gradient, curvature);
}

std::string AttributesPixelReport(int x, int y, const std::string& climate, const std::string& landType)
{
    return FormatStr("Attributes map pixel (%d, %d)\nClimate: '%s'\nLand type: '%s'", x, y, climate.c_str(),
                     landType.c_str());
}

std::string Word16PixelReport(int x, int y, uint16_t value)
{
    // The hex text is made from the bytes in memory order, low byte first on Windows, whereas the
    // high and low bytes are computed from the value. For 4660 (0x1234) they are 18 and 52.
    uint8_t bytes[2];
    std::memcpy(bytes, &value, sizeof bytes);
    return FormatStr("16-bit map pixel (%d, %d)\nDecimal = %d\r\nHex = 0x%s\r\nHigh byte = %d\r\nLow byte = %d", x, y,
                     static_cast<int>(value), Hex(bytes, 2).c_str(), value >> 8, value & 0xFF);
}

std::string RgbaPixelReport(int x, int y, const uint8_t bytes[4])
{
    return FormatStr("RGBA pixel (%d, %d)\nHex = 0x%s\r\nByte 1 = %d\r\nByte 2 = %d\r\nByte 3 = %d\r\nByte 4 = %d", x,
                     y, Hex(bytes, 4).c_str(), bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string Dword32PixelReport(int x, int y, const uint8_t bytes[4])
{
    // The decimal is signed, so four bytes of 255 read as -1. Copying the bytes avoids any
    // alignment demand on the buffer.
    int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return FormatStr("32-bit map pixel (%d, %d)\nDecimal = %d\r\nHex = 0x%s\r\nByte 1 = %d\r\nByte 2 = %d\r\nByte 3 = "
                     "%d\r\nByte 4 = %d",
                     x, y, value, Hex(bytes, 4).c_str(), bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string TexturePixelReport(int x, int y, const TexturePixelFacts& facts)
{
    std::string text = FormatStr("Texture pixel (%d, %d)", x, y);
    if (facts.Alt)
        text += FormatStr("\nAlt = %.1fm", static_cast<double>(*facts.Alt));
    if (facts.Land)
        text += FormatStr("\nLand type = '%s'\nClimate = '%s'", facts.Land->LandType.c_str(),
                          facts.Land->Climate.c_str());
    if (facts.Water)
    {
        // Only open sea and lake get a water line; shore, water-table and dry pixels add nothing.
        if (facts.Water->Type == WATER_SEA)
            text += "\nWater type = Ocean";
        else if (facts.Water->Type == WATER_LAKE)
            text += FormatStr("\nWater type = Lake\nWater level = %.1fm", static_cast<double>(facts.Water->Level));
    }
    return text;
}

// Maps a texture coordinate to the companion pixel covering it, rounding down: 1000 in a 4096-wide
// texture falls on 1000 * 512 / 4096 = 125 in a 512-wide map. A coordinate inside the texture
// stays inside the companion. The product is formed in 64 bits because 50000 * 50000 already
// exceeds an int.
int CompanionPixel(int v, int companionSize, int textureSize)
{
    if (textureSize <= 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(v) * companionSize / textureSize);
}

// Standard exceptions end here as an error box and do not reach the caller. A pixel already
// written stays written, though its redraw may not have happened.
void View_PixelDoubleClick(IPixelReportHost& host, bool onMap, int x, int y)
{
    try
    {
        DoubleClick(host, onMap, x, y);
    }
    catch (const std::exception&)
    {
        ShowNotification("CM4TRView::OnLBnDblClick exception", platform::MB_ICONERROR);
    }
}
