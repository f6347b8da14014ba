#pragma once
// How the view colours one map pixel: one rule per map type, reading the
// view's palette, its current design-map and height-field schemes and its
// display switches. No toolkit here and no drawing: the screen buffer render
// calls it for every buffer pixel on the calculation thread, the labels and
// the pixel report on the user-interface thread. Colours are Windows colour
// values (red in the lowest byte).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/ValueTypes.h"

class CBufferWrap;
class CMapWrap;
class CSchemeDM;
class CSchemeHF;
class CVarList;

// "No colour": what a rule starts from and leaves when it has none.
constexpr COLORREF PIXELCOLOUR_NONE = 0xFF00FF;
// The display type that shows a height field as salinity values 0..1.
constexpr int DISPLAYTYPE_SALINITY = 510;

// The rainbow ramp over s = 0..1 (limited to it): black, blue, cyan, green,
// yellow, red, magenta, white.
COLORREF GetRainbowColour(float s);

class CPixelColours
{
public:
    CPixelColours();
    ~CPixelColours();
    CPixelColours(const CPixelColours&) = delete;
    CPixelColours& operator=(const CPixelColours&) = delete;

    // The colour of pixel (x, y) of any map, wrapped into a wrapping map.
    // auxList serves water maps: item 0 the height field "HF", item 1 the
    // salinity map "WS" (null or missing items: not shown). A null map, a
    // position outside the map or a type without a colour is reported and
    // gives false.
    [[nodiscard]] bool GetPixelColour(int x, int y, CMapWrap* map, COLORREF& colour, CVarList* auxList = nullptr);

    // The colours of count pixels of row y / mip, at x0 / mip, (x0 + step) /
    // mip ... (the buffer's cells at one mip level), into out. The palette is
    // taken once for the row; the result is GetPixelColour's, pixel by pixel,
    // stopping at the first failure. Any thread.
    [[nodiscard]] bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, COLORREF* out,
                                     CVarList* auxList = nullptr);

    // The rules by map type. They expect a position inside the map (the
    // dispatch wraps it) and report nothing but the water-map rule's own
    // failures; the design-map and RGBA rules leave magenta when they fail.
    [[nodiscard]] bool GetColourByte(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourWord(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourRGB(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourRGBA(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourDM(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourWS(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourHF(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourTN(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourAM(int x, int y, CMapWrap* map, COLORREF& colour);
    [[nodiscard]] bool GetColourWM(int x, int y, CMapWrap* map, COLORREF& colour, CVarList* auxList);

    // --- Schemes -----------------------------------------------------------------
    // The first scheme of "Display.Schemes.DM" / "Display.Schemes.HF" becomes
    // current; false, the current one kept, when there is none.
    [[nodiscard]] bool ResetSchemeDM();
    [[nodiscard]] bool ResetSchemeHF();
    // The first design-map scheme of that name (any letter case) becomes
    // current; false, the current one kept, when there is none. Redrawing is
    // the caller's part.
    [[nodiscard]] bool SetSchemeDM(const std::string& name);
    // The schemes are items of the settings lists, never owned here. Null
    // until chosen; the rules choose the first lazily.
    CSchemeDM* GetSchemeDM() const { return m_SchemeDM.load(); }
    // Draws with this design-map scheme from now on (the scheme dialog's
    // preview of its working copy); the caller keeps it alive while it is current.
    void UseSchemeDM(CSchemeDM* scheme) { m_SchemeDM.store(scheme); }
    CSchemeHF* GetSchemeHF() const { return m_SchemeHF.load(); }
    void SetSchemeHF(CSchemeHF* scheme) { m_SchemeHF.store(scheme); }

    // --- Palette -----------------------------------------------------------------
    // Makes a copy of the buffer (colour items) the palette; false, the
    // palette kept, when it cannot be copied. A render that is running sees
    // either the old palette or the new one whole.
    [[nodiscard]] bool SetPaletteBuffer(const CBufferWrap& palette);
    // The palette in use (an empty buffer before the first one is set).
    std::shared_ptr<const CBufferWrap> GetPalette() const;

    // --- Display switches of the view (set on the interface thread) ----------------
    std::atomic<int> DisplayType{0};
    std::atomic<bool> AlphaIsOpacity{false};        // RGBA alpha is opacity, not transparency
    std::atomic<bool> ShowHFInWM{true};             // the height field under dry land
    std::atomic<bool> ShowWaterTableInWM{true};     // water-table depth colours
    std::atomic<bool> ShowWaterTableSalinity{true}; // salinity blended into them
    std::atomic<bool> DMZoomedIn{false};            // labels replace the special-type colours
    // Contour neighbours lie BufferStep / MipFactor map pixels away.
    std::atomic<int> BufferStep{1};
    std::atomic<int> MipFactor{1};

private:
    // The palette of the row being coloured on this thread, else the
    // current one (kept alive by held).
    const CBufferWrap& PaletteInUse(std::shared_ptr<const CBufferWrap>& held) const;

    std::atomic<CSchemeDM*> m_SchemeDM{nullptr};
    std::atomic<CSchemeHF*> m_SchemeHF{nullptr};
    // A plain lock rather than an atomic shared pointer: the standard
    // library's lock-bit version releases readers without ordering, which
    // the race checker cannot tell from a race.
    mutable std::mutex m_PaletteLock;
    std::shared_ptr<const CBufferWrap> m_Palette;
};
