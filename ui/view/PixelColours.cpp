/*
 * Turns map pixels into display colours. GetPixelColour wraps the coordinates, picks a rule by the
 * map's type and reports failures; the rules read the pixel, and most work in int channels that
 * are limited when packed. They share the palette, which is replaced whole under a lock, the
 * schemes, held as pointers into the settings, and the display flags. GetRowColours takes the
 * palette once and lends it to the rules on its own thread. The water rule can call the
 * height-field rule for its background.
 */
#include "ui/view/PixelColours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/CClimate.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/derived/AttrLookups.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapExt.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"

namespace
{
// Channels are worked in int and limited to 0..255 only when packed.
struct RGBi
{
    int r = 0, g = 0, b = 0;
};

int Clamp255(int c)
{
    return std::clamp(c, 0, 255);
}

// Red goes into the low byte, as COLORREF wants it. Sums and differences of layers may leave the
// byte range until this point: (300, -20, 128) is packed as (255, 0, 128).
COLORREF Pack(const RGBi& c)
{
    return COLORREF(Clamp255(c.r)) | (COLORREF(Clamp255(c.g)) << 8) | (COLORREF(Clamp255(c.b)) << 16);
}

RGBi Unpack(COLORREF c)
{
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

// Reads the pixel as a T and packs the colour that rgb gives for it.
template <class T, class F> bool PackPixel(CMapWrap* map, int x, int y, COLORREF& colour, F rgb)
{
    T v{};
    if (!map->GetPixelFast(x, y, &v))
        return false;
    colour = Pack(rgb(v));
    return true;
}

// Float to int toward zero; what is not a number counts as 0 so that a broken
// pixel cannot make the conversion undefined.
int Trunc(float v)
{
    // Infinities become 0 here too; they are not taken to the limits below.
    if (!std::isfinite(v))
        return 0;
    // The limits lie inside the range of a 32-bit int, so the cast is defined for huge values as
    // well.
    return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
}

// Entry i of a palette when it has one: in range and of colour items.
bool PaletteEntry(const CBufferWrap& palette, int i, RGBi& out)
{
    // The size test covers the three bytes read below.
    if (palette.ItemType() != VarID_colour || palette.ItemSize() < 3)
        return false;
    // Callers may pass an index without an entry and ignore the result: out then keeps the
    // fallback colour they put in it.
    const auto* p = static_cast<const uint8_t*>(palette.GetItemPtr(i));
    if (!p)
        return false;
    out = {p[0], p[1], p[2]};
    return true;
}

CVarList* SettingsList(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

// --- Design-map layers -------------------------------------------------------------

float LayerValue(const SchemeDMLayer& layer, float v)
{
    // The logarithm lifts small values: 0.01 and less give 0, 0.1 gives 0.5 and 1 stays 1. Values
    // above 1 are not cut here.
    if (layer.LogPalette)
        v = v <= 0.01f ? 0.0f : std::log(v * 100.0f) / std::log(100.0f);
    return v < 0.0f ? 0.0f : v;
}

RGBi Linear(const RGBi& base, float v)
{
    return {Trunc(float(base.r) * v), Trunc(float(base.g) * v), Trunc(float(base.b) * v)};
}

// Each channel starts to rise when n passes its base value and reaches 255
// with n.
RGBi Ramped(const RGBi& base, float v)
{
    // With v = 0.8, n is 204: a base channel of 0 gives 204, one of 100 gives 104 * 255 / 155 =
    // 171, and one of 204 or more stays 0.
    const int n = Trunc(v * 255.0f);
    auto channel = [n](int c) {
        if (n <= c)
            return 0;
        // When v is above 1, n can exceed a base of 255. That base is caught here because 255 - c
        // would be a zero divisor.
        return c >= 255 ? 255 : (n - c) * 255 / (255 - c);
    };
    return {channel(base.r), channel(base.g), channel(base.b)};
}

RGBi BaseOf(const SchemeDMLayer& layer)
{
    return {layer.Red, layer.Green, layer.Blue};
}

// The value layers above the altitude: linear (2) or ramped (3), else black.
RGBi ValueLayerColour(const SchemeDMLayer& layer, RGBi base, float v)
{
    v = LayerValue(layer, v);
    if (layer.SchemeID == 2)
        return Linear(base, v);
    if (layer.SchemeID == 3)
        return Ramped(base, v);
    return {};
}

void Combine(RGBi& s, const RGBi& l, int overlayMode)
{
    // Mode 1 subtracts, mode 2 replaces and any other mode adds. Nothing is limited between
    // layers, so 200 + 100 - 80 ends as 220; limiting each step would give 175.
    if (overlayMode == 1)
        s = {s.r - l.r, s.g - l.g, s.b - l.b};
    else if (overlayMode == 2)
        s = l;
    else
        s = {s.r + l.r, s.g + l.g, s.b + l.b};
}

// --- Water map -----------------------------------------------------------------------

// An auxiliary map of the water map's list when it is an initialised height
// field; null otherwise.
CMapWrap* AuxMap(CVarList* auxList, int index)
{
    void* pData = nullptr;
    if (!auxList || !auxList->GetItemDataI(index, VarID_map, &pData) || !pData)
        return nullptr;
    auto* pMap = static_cast<CMapWrap*>(pData);
    return pMap->IsInitialisedAs(MAPTYPE_HF) ? pMap : nullptr;
}

// The position in an auxiliary map of another size: scaled up by whole ratios
// or down by whole divisors.
void AuxPosition(const CMapWrap& aux, const CMapWrap& wm, int x, int y, int& ax, int& ay)
{
    // The ratio is taken from the widths alone, which must both be above 0. An auxiliary map 2048
    // wide over a water map of 512 gives k = 4, so x = 10 becomes 40. The other way round the
    // first division gives 0, k becomes -4 and x = 10 becomes 2. Fractions are dropped: a ratio of
    // 1.5 counts as 1 and leaves the position alone.
    int k = aux.GetWidth() / wm.GetWidth();
    if (k == 0)
        k = -(wm.GetWidth() / aux.GetWidth());
    ax = x;
    ay = y;
    if (k > 1)
    {
        ax = x * k;
        ay = y * k;
    }
    else if (k < 0)
    {
        ax = x / -k;
        ay = y / -k;
    }
}
} // namespace

COLORREF GetRainbowColour(float s)
{
    // Seven equal stretches lead from black through blue, cyan, green, yellow, red and magenta to
    // white. For s = 0.5, t is 3.5, halfway from green to yellow, which gives (127, 255, 0).
    const float t = std::clamp(7.0f * s, 0.0f, 7.0f);
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (t < 1.0f)
        b = t;
    else if (t < 2.0f)
        g = t - 1.0f, b = 1.0f;
    else if (t < 3.0f)
        g = 1.0f, b = 3.0f - t;
    else if (t < 4.0f)
        r = t - 3.0f, g = 1.0f;
    else if (t < 5.0f)
        r = 1.0f, g = 5.0f - t;
    else if (t < 6.0f)
        r = 1.0f, b = t - 5.0f;
    else
        r = 1.0f, g = t - 6.0f, b = 1.0f;
    return Pack({Trunc(r * 255.0f), Trunc(g * 255.0f), Trunc(b * 255.0f)});
}

// Starts with an empty buffer instead of a null pointer, so the rules can use the palette without
// a test; finding no entries, they fall back to greys.
CPixelColours::CPixelColours() : m_Palette(std::make_shared<const CBufferWrap>()) {}

std::shared_ptr<const CBufferWrap> CPixelColours::GetPalette() const
{
    // The lock covers just the copying of the pointer. Whoever holds the result keeps that buffer
    // alive after SetPaletteBuffer has put another in its place.
    std::lock_guard<std::mutex> lock(m_PaletteLock);
    return m_Palette;
}

namespace
{
// The palette a row colouring took for this thread: the rules read it
// without touching the shared pointer, which threads would contend for.
thread_local const CPixelColours* t_RowOwner = nullptr;
// A plain pointer, valid only while GetRowColours on this thread holds the shared one. The owner
// beside it keeps a second CPixelColours object from reading this palette as its own.
thread_local const CBufferWrap* t_RowPalette = nullptr;
} // namespace

const CBufferWrap& CPixelColours::PaletteInUse(std::shared_ptr<const CBufferWrap>& held) const
{
    // Here held stays empty, as the row colouring keeps the buffer alive. On the other path held
    // does so, and the caller must keep it for as long as the reference is in use.
    if (t_RowOwner == this && t_RowPalette)
        return *t_RowPalette;
    held = GetPalette();
    return *held;
}

bool CPixelColours::GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, COLORREF* out,
                                  CVarList* auxList)
{
    // Held to the end of the row, so that all its pixels use one palette even when another thread
    // sets a new one meanwhile.
    const std::shared_ptr<const CBufferWrap> palette = GetPalette();
    // Remembered and put back at the end, so that a row coloured inside another does not take away
    // the outer one's palette.
    const CPixelColours* const outerOwner = t_RowOwner;
    const CBufferWrap* const outerPalette = t_RowPalette;
    t_RowOwner = this;
    t_RowPalette = palette.get();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
    {
        COLORREF colour = PIXELCOLOUR_NONE;
        // Positions are divided down to the reduced map: x0 = 0, step 4 and mip 2 read columns 0,
        // 2, 4 and so on. The caller must not pass a mip of 0. After a failure the loop ends, and
        // out keeps its old content from that pixel on.
        ok = GetPixelColour((x0 + i * step) / mip, y / mip, map, colour, auxList);
        if (ok)
            out[i] = colour;
    }
    t_RowOwner = outerOwner;
    t_RowPalette = outerPalette;
    return ok;
}

CPixelColours::~CPixelColours() = default;

bool CPixelColours::SetPaletteBuffer(const CBufferWrap& palette)
{
    // The copy is made before the lock is taken, so readers wait only for the exchange of
    // pointers, and a failed copy leaves the old palette in use.
    auto copy = std::make_shared<CBufferWrap>();
    if (!palette.CopyTo(copy.get()))
        return false;
    std::lock_guard<std::mutex> lock(m_PaletteLock);
    m_Palette = std::move(copy);
    return true;
}

// --- Dispatch -------------------------------------------------------------------------

bool CPixelColours::GetPixelColour(int x, int y, CMapWrap* map, COLORREF& colour, CVarList* auxList)
{
    static constexpr const char* kCaller = "CM4TRView::GetPixelColour";
    return NotifyOnException(kCaller, [&] {
        if (!map)
            return ReportFailure(kCaller, "NULL map handle!");
        // Changes x and y in place. The rules below depend on it, because they read with
        // GetPixelFast, which expects a position inside the map.
        if (!map->WrapCoords(x, y))
            return ReportFailure(kCaller, "Invalid pixel coordinates");
        bool ok = false;
        switch (map->GetMapType())
        {
        case MAPTYPE_BYTE:
            ok = GetColourByte(x, y, map, colour);
            break;
        case MAPTYPE_WORD:
            ok = GetColourWord(x, y, map, colour);
            break;
        case MAPTYPE_RGB:
            ok = GetColourRGB(x, y, map, colour);
            break;
        case MAPTYPE_RGBA:
        case MAPTYPE_DWORD:
            ok = GetColourRGBA(x, y, map, colour);
            break;
        case MAPTYPE_DM:
            ok = GetColourDM(x, y, map, colour);
            break;
        case MAPTYPE_HF:
            // Salinity is kept in a map of the height-field type, so the map's type cannot tell
            // the two apart and the view's display type decides.
            ok = DisplayType.load() == DISPLAYTYPE_SALINITY ? GetColourWS(x, y, map, colour)
                                                            : GetColourHF(x, y, map, colour);
            break;
        case MAPTYPE_TN:
            ok = GetColourTN(x, y, map, colour);
            break;
        case MAPTYPE_AM:
            ok = GetColourAM(x, y, map, colour);
            break;
        case MAPTYPE_WM:
            ok = GetColourWM(x, y, map, colour, auxList);
            break;
        default:
            break;
        }
        return ok || ReportFailure(kCaller, "type-specific GetColour call failed");
    });
}

// --- Simple types ---------------------------------------------------------------------

bool CPixelColours::GetColourByte(int x, int y, CMapWrap* map, COLORREF& colour)
{
    uint8_t v = 0;
    if (!map->GetPixelFast(x, y, &v))
        return false;
    // Grey is set first as the fallback; PaletteEntry overwrites it only when the palette has an
    // entry v, so its result can be ignored.
    RGBi c{v, v, v};
    std::shared_ptr<const CBufferWrap> held;
    PaletteEntry(PaletteInUse(held), v, c);
    colour = Pack(c);
    return true;
}

bool CPixelColours::GetColourWord(int x, int y, CMapWrap* map, COLORREF& colour)
{
    // The high byte shows as green and the low byte as blue: 0x1234 gives (0, 18, 52).
    return PackPixel<uint16_t>(map, x, y, colour, [](uint16_t v) { return RGBi{0, v >> 8, v & 0xFF}; });
}

bool CPixelColours::GetColourRGB(int x, int y, CMapWrap* map, COLORREF& colour)
{
    using Px = std::array<uint8_t, 3>;
    return PackPixel<Px>(map, x, y, colour, [](const Px& px) { return RGBi{px[0], px[1], px[2]}; });
}

bool CPixelColours::GetColourTN(int x, int y, CMapWrap* map, COLORREF& colour)
{
    return PackPixel<vector3c>(map, x, y, colour,
                               [](const vector3c& n) {
                                   // Moves zero to the middle of the byte range, so the vector (0,
                                   // 0, 127) shows as (128, 128, 255).
                                   return RGBi{n.x + 128, n.y + 128, n.z + 128};
                               });
}

bool CPixelColours::GetColourAM(int x, int y, CMapWrap* map, COLORREF& colour)
{
    uint32_t c = 0;
    CMapGroup* group = MapGroupOrNull();
    if (!group || !map->IsMapType(MAPTYPE_AM) || !calc_AM_GetPixelColourAt(*group, map, x, y, &c))
        return false;
    colour = c;
    return true;
}

bool CPixelColours::GetColourRGBA(int x, int y, CMapWrap* map, COLORREF& colour)
{
    colour = PIXELCOLOUR_NONE;
    uint8_t px[4] = {};
    if (!map->GetPixelFast(x, y, px))
        return false;
    // Brings both readings of the alpha byte to one scale on which 255 is opaque; such pixels skip
    // the blending below.
    const int opacity = AlphaIsOpacity.load() ? px[3] : 255 - px[3];
    if (opacity == 255)
    {
        colour = Pack({px[0], px[1], px[2]});
        return true;
    }
    // Squares of 64 pixels show through what is transparent.
    const float f = float(opacity) / 255.0f;
    const bool oddX = (x % 128) >= 64;
    const bool oddY = (y % 128) >= 64;
    // A square that is odd in exactly one direction is the darker one, which makes a chequerboard.
    // On a dark square a channel of 200 with opacity 51 gives 200 * 0.2 + 160 * 0.8 = 168.
    const float grey = oddX != oddY ? 160.0f : 220.0f;
    auto blend = [&](uint8_t c) { return Trunc(float(c) * f + grey * (1.0f - f)); };
    colour = Pack({blend(px[0]), blend(px[1]), blend(px[2])});
    return true;
}

// --- Salinity and height field --------------------------------------------------------

bool CPixelColours::GetColourWS(int x, int y, CMapWrap* map, COLORREF& colour)
{
    float v = 0.0f;
    if (!map->GetPixelFast(x, y, &v))
        return false;
    std::shared_ptr<const CBufferWrap> held;
    const CBufferWrap& palette = PaletteInUse(held);
    const int n = palette.nItems();
    RGBi c;
    if (n > 0)
    {
        // With 256 entries, 0.5 gives entry 128, and 1 gives 256, which is lowered to 255 below. A
        // value above 1 is not lowered, finds no entry and takes the grey.
        int i = Trunc(float(n) * v);
        // The top of the range is the last entry, not one past it.
        if (v >= 0.0f && v <= 1.0f)
            i = std::min(i, n - 1);
        if (PaletteEntry(palette, i, c))
        {
            colour = Pack(c);
            return true;
        }
    }
    // The mask wraps round instead of limiting: 1.5 gives 382, shown as grey 126.
    const int b = Trunc(v * 255.0f) & 0xFF;
    colour = Pack({b, b, b});
    return true;
}

bool CPixelColours::GetColourHF(int x, int y, CMapWrap* map, COLORREF& colour)
{
    // With no scheme chosen yet, the first one in the settings is taken and stays in use for later
    // pixels.
    CSchemeHF* scheme = GetSchemeHF();
    if (!scheme)
    {
        if (!ResetSchemeHF())
            return false;
        scheme = GetSchemeHF();
    }
    float v = 0.0f;
    if (!map->GetPixelFast(x, y, &v))
        return false;
    float lo = 0.0f, hi = 0.0f;
    // Without an altitude range the pixel still gets a colour, plain cyan, and does not count as
    // failed.
    if (!map->GetMinMaxAlt(&lo, &hi))
    {
        colour = Pack({0, 255, 255});
        return true;
    }
    const float range = hi - lo;
    // A flat map is drawn black, which also keeps the zero range out of the divisions below. The
    // negated test catches a NaN range as well.
    if (!(range > 0.0f))
    {
        colour = 0;
        return true;
    }

    std::shared_ptr<const CBufferWrap> held;
    const CBufferWrap& palette = PaletteInUse(held);
    const int nItems = palette.nItems();
    // With 256 entries and altitudes from 0 to 512, a height of 256 takes entry 128. Without a
    // palette, n is 255 and the index itself becomes the grey.
    const int n = nItems > 0 ? nItems : 255;
    // The index runs 0..n: the very top altitude lies past the palette's
    // last entry and takes the grey (n, n, n), white for a full palette.
    const int i = std::clamp(Trunc(float(n) / range * (v - lo)), 0, n);
    RGBi c{i, i, i};
    PaletteEntry(palette, i, c);

    if (scheme->ShadeFlag)
    {
        float dx = 0.0f, dy = 0.0f;
        mxHF_xDiff(map, x, y, &dx);
        mxHF_yDiff(map, x, y, &dy);
        // The mean of the two absolute differences is scaled so that 1.2 reaches the white end of
        // the rainbow; steeper ground is limited there by GetRainbowColour.
        const RGBi q = Unpack(GetRainbowColour((std::fabs(dx) + std::fabs(dy)) * 0.5f / 1.2f));
        const float bright = (v - lo) / range * 0.5f + 0.5f;
        // The slope colour has a weight of 102 / 255 = 0.4 and the altitude colour one of 0.6.
        // Only the slope part is dimmed, from half at the lowest altitude to full at the highest.
        // At the top, channels of 255 and 100 give 102 + 60 = 162.
        auto shade = [bright](int qc, int cc) { return Trunc(float(qc) / 255.0f * bright * 102.0f + float(cc) * 0.6f); };
        c = {shade(q.r, c.r), shade(q.g, c.g), shade(q.b, c.b)};
    }

    if (scheme->ContourFlag)
    {
        const int mip = std::max(1, MipFactor.load());
        // The distance to the compared neighbours grows with the drawing step, so that lines do
        // not slip between drawn pixels when zoomed out: a BufferStep of 8 at mip 2 looks 4 pixels
        // to each side. A distance of 0 would compare equal heights and draw no line.
        const int s = BufferStep.load() / mip;
        float left = 0.0f, right = 0.0f, below = 0.0f, above = 0.0f;
        // These reads may fall off the map, so the checked GetPixel is used. A direction that
        // lacks either neighbour is left out of the test.
        const bool haveX = map->GetPixel(x - s, y, &left) && map->GetPixel(x + s, y, &right);
        const bool haveY = map->GetPixel(x, y - s, &below) && map->GetPixel(x, y + s, &above);
        // Strict on both sides, so level ground lying exactly at the line's height is not filled
        // with the contour colour.
        auto between = [](float line, float a, float b) { return (a < line && line < b) || (b < line && line < a); };
        const CVarList& lines = scheme->ContourLines;
        for (int k = 0; k < lines.nItems(); ++k)
        {
            void* pData = nullptr;
            if (!lines.GetItemDataI(k, VarID_ContourLine, &pData) || !pData)
                continue;
            const auto& line = *static_cast<const CContourLine*>(pData);
            if (!line.Enabled || v < line.MinAlt || v > line.MaxAlt)
                continue;
            // A spacing that is not positive draws no lines (and divides by nothing).
            if (!line.SingleLevel && !(line.Spacing > 0.0f))
                continue;
            // The level is the multiple of the spacing next to v on the side toward zero: with a
            // spacing of 100, 250 gives 200 and -250 gives -200.
            const float level = line.SingleLevel ? line.Level : std::trunc(v / line.Spacing) * line.Spacing;
            // Draws a line only on the side of its level that lies away from zero. For a single
            // level this keeps the pixels on the other side of the crossing from being coloured
            // too.
            if (!((level >= 0.0f && v >= level) || (level < 0.0f && v <= level)))
                continue;
            if (!((haveX && between(level, left, right)) || (haveY && between(level, below, above))))
                continue;
            if (line.BlendMode == 1)
                c = {c.r + line.Red, c.g + line.Green, c.b + line.Blue};
            else
                c = {line.Red, line.Green, line.Blue};
            // The first line that matches wins, so the order of the scheme's list decides where
            // lines meet.
            break;
        }
    }
    colour = Pack(c);
    return true;
}

// --- Design map ---------------------------------------------------------------------------

bool CPixelColours::GetColourDM(int x, int y, CMapWrap* map, COLORREF& colour)
{
    colour = PIXELCOLOUR_NONE;
    CMapGroup* group = MapGroupOrNull();
    DMPixel px;
    if (!group || !map->GetPixel(x, y, &px))
        return false;
    CSchemeDM* scheme = GetSchemeDM();
    if (!scheme)
    {
        if (!ResetSchemeDM())
            return false;
        scheme = GetSchemeDM();
    }
    int16_t lo = 0, hi = 0;
    if (!map->GetMinMaxAlt(&lo, &hi))
        return false;
    // Scales altitudes to 0..1 over the map's range. The fixed 0.5 avoids a division by zero on a
    // flat map.
    const float k = hi > lo ? 1.0f / float(hi - lo) : 0.5f;
    const SchemeDMLayer* layers = scheme->Layers;

    // The altitude layer gives the starting colour.
    RGBi s;
    const SchemeDMLayer& alt = layers[SCHEMEDM_ALTITUDE];
    if (alt.SchemeID != 0)
    {
        const float v = LayerValue(alt, float(px.Alt - lo) * k);
        switch (alt.SchemeID)
        {
        case 2:
        case 20:
            s = Linear(BaseOf(alt), v);
            break;
        case 3:
        case 21:
        case 22:
        case 23:
            s = Ramped(BaseOf(alt), v);
            break;
        default:
            break;
        }
        // The first layer has nothing beneath it, so subtracting starts from black and gives
        // negative channels, which later layers can lift again.
        if (alt.OverlayMode == 1)
            s = {-s.r, -s.g, -s.b};
    }

    const bool below = px.Alt < 0;
    const SchemeDMLayer& sea = layers[SCHEMEDM_SEA];
    // Land pixels and other sea schemes combine black. That changes nothing when adding or
    // subtracting, but in mode 2 it replaces the altitude colour with black.
    if (sea.SchemeID != 0)
        Combine(s, sea.SchemeID == 1 && below ? BaseOf(sea) : RGBi{}, sea.OverlayMode);

    // Peak and fractal roughness share the colour when both are shown.
    const SchemeDMLayer& peak = layers[SCHEMEDM_PEAK];
    const SchemeDMLayer& fractal = layers[SCHEMEDM_FRACTAL];
    auto halvedIf = [](const SchemeDMLayer& layer, bool halve) {
        // With both layers shown each works with half its base colour, so that the two together do
        // not come out twice as strong: 200 becomes 100 in each.
        RGBi base = BaseOf(layer);
        return halve ? RGBi{base.r / 2, base.g / 2, base.b / 2} : base;
    };
    if (peak.SchemeID != 0)
        Combine(s, ValueLayerColour(peak, halvedIf(peak, fractal.SchemeID != 0), px.PeakRough / 255.0f),
                peak.OverlayMode);
    if (fractal.SchemeID != 0)
        Combine(s, ValueLayerColour(fractal, halvedIf(fractal, peak.SchemeID != 0), px.FracRough / 255.0f),
                fractal.OverlayMode);

    const SchemeDMLayer& cliffs = layers[SCHEMEDM_CLIFFS];
    if (cliffs.SchemeID != 0)
        Combine(s, ValueLayerColour(cliffs, BaseOf(cliffs), px.Cliffs / 255.0f), cliffs.OverlayMode);
    // Erosion is divided by 10 where the layers before it use 255: a value of 10 is full strength,
    // and larger ones go beyond it until Pack limits them.
    const SchemeDMLayer& erosion = layers[SCHEMEDM_EROSION];
    if (erosion.SchemeID != 0)
        Combine(s, ValueLayerColour(erosion, BaseOf(erosion), px.Erosion / 10.0f), erosion.OverlayMode);
    const SchemeDMLayer& lakes = layers[SCHEMEDM_LAKES];
    if (lakes.SchemeID != 0)
    {
        // Below sea level the sea layer speaks for the water.
        const float v = sea.SchemeID != 0 && below ? 0.0f : px.Lakes / 255.0f;
        Combine(s, ValueLayerColour(lakes, BaseOf(lakes), v), lakes.OverlayMode);
    }
    const SchemeDMLayer& climateLayer = layers[SCHEMEDM_CLIMATE];
    if (climateLayer.SchemeID != 0)
    {
        CClimate* climate = nullptr;
        // A climate number that the project cannot resolve fails the whole pixel, but only while
        // the climate layer is shown.
        if (!group->GetClimate(px.Climate, &climate) || !climate)
            return false;
        RGBi l;
        if (climateLayer.SchemeID == 41)
        {
            const RGBi c = Unpack(climate->DisplayCol);
            // A third of the climate's colour tints the other layers when added: a channel of 240
            // contributes 80.
            l = {c.r / 3, c.g / 3, c.b / 3};
        }
        Combine(s, l, climateLayer.OverlayMode);
    }

    // Marked special terrain has a fixed colour while it is not labelled.
    if (layers[SCHEMEDM_SPECIAL].SchemeID != 0 && !DMZoomedIn.load())
    {
        auto marked = [&](int slot) { return layers[slot].SchemeID == 40; };
        // A marked type returns at once and drops the colour built up from the layers. Types that
        // are not marked leave the switch and keep it.
        switch (px.Special)
        {
        case 2:
            if (marked(SCHEMEDM_MOUNTAIN))
            {
                colour = px.SpecialArg == 1 ? Pack({255, 255, 255}) : Pack({200, 200, 255});
                return true;
            }
            break;
        case 3:
            if (marked(SCHEMEDM_PLATEAU))
            {
                colour = Pack({255, 0, 50});
                return true;
            }
            break;
        case 4:
            if (marked(SCHEMEDM_VOLCANO))
            {
                colour = px.SpecialArg == 1 ? Pack({255, 200, 50}) : Pack({255, 100, 50});
                return true;
            }
            break;
        case 6:
            if (marked(SCHEMEDM_CRATER))
            {
                colour = 0;
                return true;
            }
            break;
        default:
            break;
        }
    }
    colour = Pack(s);
    return true;
}

// --- Water map -------------------------------------------------------------------------------

bool CPixelColours::GetColourWM(int x, int y, CMapWrap* map, COLORREF& colour, CVarList* auxList)
{
    static constexpr const char* kCaller = "CM4TRView::GetColourWM";
    if (!MapGroupOrNull() || !map)
        return false;
    // The stage an exception comes from is named in the report.
    const char* stage = "1";
    try
    {
        // Position 0 of the list serves as the heights and position 1 as the salinity. Either may
        // be missing, and the displays that need it are then switched off below whatever their
        // flags say.
        CMapWrap* hf = AuxMap(auxList, 0);
        CMapWrap* ws = AuxMap(auxList, 1);
        int hx = x, hy = y;
        if (hf)
            AuxPosition(*hf, *map, x, y, hx, hy);
        const bool showHF = ShowHFInWM.load() && hf;
        const bool showTable = ShowWaterTableInWM.load() && hf;
        const bool showSalinity = showTable && ShowWaterTableSalinity.load() && ws;

        WMPixel px;
        if (!map->GetPixel(x, y, &px))
            return false;

        stage = "2";
        COLORREF h = 0;
        // The height-field rule reads without checks: a position its map
        // does not hold is refused here.
        if (showHF && !(hf->WrapCoords(hx, hy) && GetColourHF(hx, hy, hf, h)))
            return ReportFailure(kCaller, "can't get HF pixel colour");

        // The shared generator's draws are thread-safe: the render and the
        // interface thread may colour water at once.
        auto rnd = [] { return float(myRandInt()) / float(MYRAND_MAX); };
        switch (px.Type)
        {
        case WATER_NONE:
            colour = showHF ? h : 0;
            return true;
        case WATER_SEA: {
            // A little noise gives the water texture: green runs from 80 to 90 and blue from 150
            // to 160. The colour of one pixel therefore differs from one drawing to the next.
            const int g = Trunc(rnd() * 10.0f + 80.0f);
            const int b = Trunc(rnd() * 10.0f + 150.0f);
            colour = Pack({0, g, b});
            return true;
        }
        case WATER_LAKE: {
            const int g = Trunc(rnd() * 10.0f + 150.0f);
            const int b = Trunc(rnd() * 10.0f + 200.0f);
            colour = Pack({0, g, b});
            return true;
        }
        case WATER_SEASHORE:
        case WATER_SEA2SHORE:
        case WATER_LAKESHORE:
            colour = Pack({255, 255, 255});
            return true;
        case WATER_TABLE:
            break;
        default:
            // An unknown type is not a failure; the pixel just has no colour.
            colour = PIXELCOLOUR_NONE;
            return true;
        }

        if (!showTable)
        {
            colour = showHF ? h : 0;
            return true;
        }
        stage = "3";
        float ground = 0.0f;
        if (!hf->GetPixel(hx, hy, &ground))
        {
            // No ground to measure the depth from: plain yellow.
            colour = Pack({255, 255, 0});
            return true;
        }
        const float d = ground - px.Level;
        // Dims the colour with the distance between ground and water table: 1 at no distance,
        // about 0.7 at 50 and 0 from 450 on, where the logarithm reaches 1.
        const float r = std::clamp(1.0f - float(myLog10(std::fabs(d) / 50.0f + 1.0f)), 0.0f, 1.0f);
        RGBi base{255, 0, 0};
        if (d > 0.0f)
        {
            // Red fades out by a depth of 20, green by 80 and blue by 255, so the colour goes from
            // near white through cyan to blue. A depth of 10 gives (127, 223, 245) before dimming.
            // With the table at or above the ground, base stays red.
            base.r = d < 20.0f ? Trunc((1.0f - d / 20.0f) * 255.0f) : 0;
            base.g = d < 80.0f ? Trunc((1.0f - d / 80.0f) * 255.0f) : 0;
            base.b = std::max(0, 255 - Trunc(d));
        }
        if (!showSalinity)
        {
            colour = Pack({Trunc(float(base.r) * r), Trunc(float(base.g) * r), Trunc(float(base.b) * r)});
            return true;
        }

        stage = "4";
        colour = PIXELCOLOUR_NONE;
        // In the salinity display a table at or above the ground gets no colour, and the pixel
        // still counts as done.
        if (!(d > 0.0f))
            return true;
        stage = "4.1";
        int sx = x, sy = y;
        AuxPosition(*ws, *map, x, y, sx, sy);
        stage = "4.2";
        float salinity = 0.0f;
        if (!ws->GetPixel(sx, sy, &salinity))
            return true;
        stage = "4.3";
        // A logarithmic scale on which a salinity of 0.05 gives 0 and 1 gives 1. The negated test
        // below turns lower results and NaN into 0.
        float sigma = float(myLog10(salinity * 20.0f) / myLog10(20.0));
        if (!(sigma > 0.0f))
            sigma = 0.0f;
        // Salt water turns the depth colours by one channel.
        const float R = float(base.r), G = float(base.g), B = float(base.b);
        // Mixes between (R, G, B) at sigma 0 and (G, B, R) at sigma 1, so the blue of deep fresh
        // water, (0, 0, 150), turns into green, (0, 150, 0), when fully salt. The depth factor r
        // is applied last.
        colour = Pack({Trunc((G * sigma + R * (1.0f - sigma)) * r), Trunc((G * (1.0f - sigma) + B * sigma) * r),
                       Trunc((B * (1.0f - sigma) + R * sigma) * r)});
        return true;
    }
    catch (...)
    {
        // Caught here and not left to the handler in GetPixelColour, because the stage is known
        // only in this method. Returning false then makes GetPixelColour add its own report.
        ReportFailure(kCaller, std::string("exception point ") + stage);
        ReportError(std::string(kCaller) + " exception");
        return false;
    }
}

// --- Schemes ---------------------------------------------------------------------------------

bool CPixelColours::ResetSchemeDM()
{
    void* pData = nullptr;
    CVarList* list = SettingsList("Display.Schemes.DM");
    if (!list || !list->GetItemDataI(0, VarID_SchemeDM, &pData) || !pData)
        return false;
    // Stores a pointer to the list's own scheme, not a copy, so the item must stay in place while
    // it is in use. On failure the scheme used before is kept.
    m_SchemeDM.store(static_cast<CSchemeDM*>(pData));
    return true;
}

bool CPixelColours::ResetSchemeHF()
{
    void* pData = nullptr;
    CVarList* list = SettingsList("Display.Schemes.HF");
    // The same rule as for design maps: the first scheme of the list becomes the current one, and
    // a failure changes nothing.
    if (!list || !list->GetItemDataI(0, VarID_SchemeHF, &pData) || !pData)
        return false;
    m_SchemeHF.store(static_cast<CSchemeHF*>(pData));
    return true;
}

bool CPixelColours::SetSchemeDM(const std::string& name)
{
    CVarList* list = SettingsList("Display.Schemes.DM");
    if (!list)
        return false;
    for (int i = 0; i < list->nItems(); ++i)
    {
        void* pData = nullptr;
        if (!list->GetItemDataI(i, VarID_SchemeDM, &pData) || !pData)
            continue;
        auto* scheme = static_cast<CSchemeDM*>(pData);
        // The comparison ignores case, and the first match in list order is taken. When no name
        // matches, the scheme in use stays.
        if (EqualNoCase(scheme->Name, name))
        {
            m_SchemeDM.store(scheme);
            return true;
        }
    }
    return false;
}
