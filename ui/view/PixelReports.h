#pragma once
// What a double-click on the map view tells about the pixel under the
// pointer, or lets the user change in it. The texts are plain functions;
// the click itself works through a host that the view fills in with its
// redraws and dialogs, so it runs without windows as well.
#include <cstdint>
#include <optional>
#include <string>

#include "calc/water/WaterPixels.h"

class CComboSelector;
class CMapGroup;
class CVar;
class CVarList;

// --- Report texts -------------------------------------------------------------------
// Empty where nothing is shown (a dry pixel without a height field).
std::string WaterPixelReport(int x, int y, const WMPixel& pixel, std::optional<float> landAlt,
                             std::optional<float> salinity);
std::string HeightPixelReport(int x, int y, float alt, float xSlope, float ySlope, float xCurv, float yCurv);
std::string AttributesPixelReport(int x, int y, const std::string& climate, const std::string& landType);
std::string Word16PixelReport(int x, int y, uint16_t value);
std::string RgbaPixelReport(int x, int y, const uint8_t bytes[4]);
std::string Dword32PixelReport(int x, int y, const uint8_t bytes[4]);

struct TexturePixelFacts
{
    std::optional<float> Alt;
    struct Names
    {
        std::string Climate, LandType;
    };
    std::optional<Names> Land;
    std::optional<WMPixel> Water;
};
std::string TexturePixelReport(int x, int y, const TexturePixelFacts& facts);
// The pixel of a companion map under texture pixel v: v * its size / the
// texture's size, truncated.
int CompanionPixel(int v, int companionSize, int textureSize);

// --- The double-click ---------------------------------------------------------------------
class IPixelReportHost
{
  public:
    virtual ~IPixelReportHost() = default;
    virtual CMapGroup* Group() = 0;
    virtual std::string ShownMapName() = 0;
    virtual int MouseMode() = 0;
    virtual void SetMouseMode(int mode) = 0;
    // The shown map's value names; empty when it has none.
    virtual const CVarList& IndexNames() = 0;
    virtual void RedrawPixel(int x, int y) = 0;
    virtual void RedrawMap(bool rebuildBuffer) = 0;
    // The editors, true when the user accepted: the value-name selection,
    // the value editor of a variable and the design-map pixel editor (ten
    // bytes edited in place).
    virtual bool ChooseValueName(CComboSelector& names) = 0;
    virtual bool EditValue(CVar& value, const std::string& caption) = 0;
    virtual bool EditDesignPixel(uint8_t* pixel, CMapGroup& group) = 0;
};

// The double-click at map pixel (x, y) of the shown map; onMap false when
// the pointer was outside it.
void View_PixelDoubleClick(IPixelReportHost& host, bool onMap, int x, int y);
