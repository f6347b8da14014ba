#pragma once
// Display schemes of the map view: how the design map is coloured
// (CSchemeDM, type id 320), how the height field is coloured (CSchemeHF, 321)
// and the contour lines of a height-field scheme (CContourLine, 322). They
// live in the settings tree under "Display.Schemes".
#include <atomic>
#include <string>

#include "vars/CVarList.h"

// One layer of a design-map scheme.
struct SchemeDMLayer
{
    int SchemeID = 0; // how the layer is coloured, 0 for none
    int Red = 0, Green = 0, Blue = 0;
    bool LogPalette = false;
    bool TextFlag = false; // the layer's labels are drawn
    int TextPriority = 0;
    int OverlayMode = 0;
};

class CSchemeDM
{
public:
    static constexpr int kLayers = 16;

    void CopyFrom(const CSchemeDM& other) { *this = other; }

    std::string Name = "Unnamed Scheme";
    SchemeDMLayer Layers[kLayers];
    bool BuiltIn = false; // made at start-up; never written to "schemes.ini"
};

// Slot order of the layers.
enum : int
{
    SCHEMEDM_ALTITUDE = 0,
    SCHEMEDM_SEA = 1,
    SCHEMEDM_ROUGHNESS = 2,
    SCHEMEDM_PEAK = 3,
    SCHEMEDM_FRACTAL = 4,
    SCHEMEDM_CLIFFS = 5,
    SCHEMEDM_EROSION = 6,
    SCHEMEDM_LAKES = 7,
    SCHEMEDM_CLIMATE = 8,
    SCHEMEDM_SPECIAL = 9,
    SCHEMEDM_SEASEED = 10,
    SCHEMEDM_MOUNTAIN = 11,
    SCHEMEDM_PLATEAU = 12,
    SCHEMEDM_VOLCANO = 13,
    SCHEMEDM_CRATER = 14,
    SCHEMEDM_FILEOVERLAY = 15,
};

// What the display options show and "schemes.ini" writes for each slot.
struct SchemeDMSlotInfo
{
    const char* DisplayName;
    const char* FileName; // null: the slot is not in the file
    int SchemeIDs[7];     // the scheme ids offered, ended by -1 when fewer
};
const SchemeDMSlotInfo& SchemeDM_GetSlotInfo(int slot);
// "Linear colour" for 2 and so on, as the slot's options show it; null for
// an unknown id.
const char* SchemeDM_GetSchemeName(int schemeID, int slot = -1);

class CContourLine
{
public:
    bool SingleLevel = false; // one line at Level, else one at every Spacing
    float Level = 0.0f;
    float MinAlt = -1e10f; // drawn only within MinAlt..MaxAlt, ends included
    float MaxAlt = 1e10f;
    float Spacing = 100.0f;
    int Red = 0, Green = 0, Blue = 0;
    bool Enabled = true;
    int BlendMode = 0; // 1 adds the colour to the pixel, else replaces it
};

class CSchemeHF
{
public:
    CSchemeHF() = default;
    CSchemeHF(const CSchemeHF&) = delete;
    CSchemeHF& operator=(const CSchemeHF&) = delete;

    CVarList ContourLines; // CContourLine items (322) in drawing priority order
    // Switched on the window thread while a render reads them.
    std::atomic<bool> ContourFlag{true};
    std::atomic<bool> ShadeFlag{false};
};
