/*
 * Turns each edit of a design-map scheme into consistent layer values, with the whole state in the
 * CSchemeDM passed in. Choosing an id or a colour writes the layer first and then carries the
 * change down to the children of a group or up to the group itself. The check boxes and the mode
 * field work in pairs: a read function says what shows and whether it can change, and the setter
 * asks it first and stores nothing when it cannot. Group values are derived from the children, so
 * code that writes Layers directly has to call SchemeDM_ComputeGroups afterwards.
 */
#include "ui/view/SchemeDMRules.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Indexed by layer number, so the entries must stay in the order of the layer constants;
// SchemeDM_LayerOfText gives the index back as the layer.
const char* const kTexts[CSchemeDM::kLayers] = {
    "Altitude",          "Below sea-level", "Roughness", "Peak",    "Fractal",
    "Cliffs / Terraces", "Erosion",         "Lakes",     "Climate", "Special terrain types",
    "Sea seed",          "Mountain",        "Plateau",   "Volcano", "",
    "FileOverlay"};

bool IsSpecialChild(int layer)
{
    // A range test: it holds only while the child layers are numbered without a gap from the first
    // to the last, Crater included.
    return layer >= SCHEMEDM_SEASEED && layer <= SCHEMEDM_FILEOVERLAY;
}

bool IsPlainColourLayer(int layer)
{
    return layer == SCHEMEDM_CLIFFS || layer == SCHEMEDM_EROSION || layer == SCHEMEDM_LAKES;
}

bool In(int v, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

bool ValidLayer(int layer)
{
    return layer >= 0 && layer < CSchemeDM::kLayers;
}

// No range check here: a caller must have tested the layer with ValidLayer or against named
// constants, or the index may leave Layers.
SchemeDMLayer& L(CSchemeDM& s, int layer)
{
    return s.Layers[layer];
}
const SchemeDMLayer& L(const CSchemeDM& s, int layer)
{
    return s.Layers[layer];
}

template <class Set> void SetRoughnessTrio(CSchemeDM& s, Set set, int v)
{
    // The group is written along with its two children, so its stored copy agrees with theirs
    // without a SchemeDM_UpdateRoughness.
    for (int l : {SCHEMEDM_ROUGHNESS, SCHEMEDM_PEAK, SCHEMEDM_FRACTAL})
        set(s.Layers[l], v);
}

CheckTri Tri(bool v)
{
    return v ? CheckTri::On : CheckTri::Off;
}

CheckTri RoughnessFlag(const CSchemeDM& s, bool SchemeDMLayer::*flag)
{
    // Only the children are asked, so the group's own stored flag cannot hide a difference: Peak
    // on and Fractal off gives Mixed, both off gives Off.
    const bool a = L(s, SCHEMEDM_PEAK).*flag, b = L(s, SCHEMEDM_FRACTAL).*flag;
    return a == b ? Tri(a) : CheckTri::Mixed;
}

// The scheme ids that take the layer's own colour from the sliders.
bool TakesColour(int layer, int id)
{
    // Narrower than SchemeDM_IsColourScheme: the Altitude ramps 20 to 23 show a colour there but
    // are refused here, which makes SchemeDM_ApplyColour switch them to a scheme that takes one.
    if (layer == SCHEMEDM_SEA)
        return id == SCHEMEID_CONSTANT;
    return id == SCHEMEID_LINEAR || id == SCHEMEID_RAMPED;
}
} // namespace

int SchemeDM_LayerOfText(const std::string& text)
{
    // Crater has no text, so an empty text must not reach the search, where it could be taken for
    // that layer.
    if (text.empty())
        return -1;
    for (int i = 0; i < CSchemeDM::kLayers; ++i)
        if (text == kTexts[i])
            return i;
    return -1;
}

const char* SchemeDM_LayerText(int layer)
{
    return ValidLayer(layer) ? kTexts[layer] : "";
}

const std::vector<SchemeTreeEntry>& SchemeDM_TreeOrder()
{
    // Parents stand before their children, so a tree can be filled in one pass. The order is not
    // that of the layer numbers: Volcano comes before Plateau here, after it in kTexts.
    static const std::vector<SchemeTreeEntry> order = {
        {SCHEMEDM_ALTITUDE, -1},
        {SCHEMEDM_SEA, SCHEMEDM_ALTITUDE},
        {SCHEMEDM_ROUGHNESS, -1},
        {SCHEMEDM_PEAK, SCHEMEDM_ROUGHNESS},
        {SCHEMEDM_FRACTAL, SCHEMEDM_ROUGHNESS},
        {SCHEMEDM_CLIFFS, -1},
        {SCHEMEDM_LAKES, -1},
        {SCHEMEDM_EROSION, -1},
        {SCHEMEDM_CLIMATE, -1},
        {SCHEMEDM_SPECIAL, -1},
        {SCHEMEDM_SEASEED, SCHEMEDM_SPECIAL},
        {SCHEMEDM_MOUNTAIN, SCHEMEDM_SPECIAL},
        {SCHEMEDM_VOLCANO, SCHEMEDM_SPECIAL},
        {SCHEMEDM_PLATEAU, SCHEMEDM_SPECIAL},
        {SCHEMEDM_FILEOVERLAY, SCHEMEDM_SPECIAL},
    };
    return order;
}

std::vector<int> SchemeDM_OfferedIDs(const CSchemeDM& s, int layer)
{
    switch (layer)
    {
    case SCHEMEDM_ALTITUDE:
        return {0, 20, 2, 3, 21, 22, 23};
    case SCHEMEDM_SEA:
        return {0, 1};
    case SCHEMEDM_ROUGHNESS:
        // Compares the children themselves rather than the group's stored id, so the list is right
        // even before SchemeDM_UpdateRoughness has run. With Peak on 2 and Fractal on 3 the id 60
        // is offered as well.
        if (L(s, SCHEMEDM_PEAK).SchemeID != L(s, SCHEMEDM_FRACTAL).SchemeID)
            return {0, 2, 3, 60};
        return {0, 2, 3};
    case SCHEMEDM_PEAK:
    case SCHEMEDM_FRACTAL:
    case SCHEMEDM_CLIFFS:
    case SCHEMEDM_EROSION:
    case SCHEMEDM_LAKES:
        return {0, 2, 3};
    case SCHEMEDM_CLIMATE:
        return {0, 41};
    case SCHEMEDM_SPECIAL:
    {
        const int first = L(s, SCHEMEDM_SEASEED).SchemeID;
        for (int l = SCHEMEDM_SEASEED; l <= SCHEMEDM_FILEOVERLAY; ++l)
            if (L(s, l).SchemeID != first)
                return {0, 40, 60};
        return {0, 40};
    }
    default:
        return IsSpecialChild(layer) ? std::vector<int>{0, 40} : std::vector<int>{};
    }
}

std::string SchemeDM_IDText(int id, int layer)
{
    switch (id)
    {
    case 0:
        return "- none -";
    case 1:
        return "Constant colour";
    case 2:
        return "Linear colour";
    case 3:
        return "Ramped colour";
    case 20:
        return "Greyscale";
    case 21:
        return "Thermal";
    case 22:
        return "Arctic";
    case 23:
        return "Nebula";
    case 40:
        return layer == SCHEMEDM_SPECIAL ? "Standard overlays" : "Standard overlay";
    case 41:
        return "Colour overlays";
    case 60:
        return "Mixed (see children)";
    default:
        return "";
    }
}

bool SchemeDM_IsColourScheme(int layer, int id)
{
    if (layer == SCHEMEDM_ALTITUDE)
        return In(id, {2, 3, 20, 21, 22, 23});
    if (layer == SCHEMEDM_SEA)
        return id == 1;
    if (layer == SCHEMEDM_ROUGHNESS || layer == SCHEMEDM_PEAK || layer == SCHEMEDM_FRACTAL ||
        IsPlainColourLayer(layer))
        return id == 2 || id == 3;
    return false;
}

void SchemeDM_UpdateRoughness(CSchemeDM& s)
{
    const SchemeDMLayer& p = L(s, SCHEMEDM_PEAK);
    const SchemeDMLayer& f = L(s, SCHEMEDM_FRACTAL);
    SchemeDMLayer& g = L(s, SCHEMEDM_ROUGHNESS);
    g.SchemeID = p.SchemeID == f.SchemeID ? p.SchemeID : SCHEMEID_MIXED;
    // Whole-number division drops the half: reds 10 and 13 give 11. The colour is averaged even
    // when the schemes differ.
    g.Red = (p.Red + f.Red) / 2;
    g.Green = (p.Green + f.Green) / 2;
    g.Blue = (p.Blue + f.Blue) / 2;
    g.OverlayMode = p.OverlayMode == f.OverlayMode ? p.OverlayMode : SCHEMEMODE_CHILDREN;
}

void SchemeDM_UpdateSpecial(CSchemeDM& s, bool withCrater)
{
    // -1 means no child looked at yet, as the scheme ids start at 0. With ids 40, 40, 0 the third
    // child differs, so the result is 60 and the search stops.
    int common = -1;
    for (int l = SCHEMEDM_SEASEED; l <= SCHEMEDM_FILEOVERLAY; ++l)
    {
        if (l == SCHEMEDM_CRATER && !withCrater)
            continue;
        if (common < 0)
            common = L(s, l).SchemeID;
        else if (L(s, l).SchemeID != common)
        {
            common = SCHEMEID_MIXED;
            break;
        }
    }
    L(s, SCHEMEDM_SPECIAL).SchemeID = common;
}

void SchemeDM_ComputeGroups(CSchemeDM& s)
{
    SchemeDM_UpdateRoughness(s);
    SchemeDM_UpdateSpecial(s, true);
}

void SchemeDM_SetLayerScheme(CSchemeDM& s, int layer, int id)
{
    if (!ValidLayer(layer))
        return;
    L(s, layer).SchemeID = id;
    switch (layer)
    {
    case SCHEMEDM_ALTITUDE:
    {
        // Row by row the colours for ids 20 to 23, picked by id minus 20: Thermal (21) takes row
        // 1, which is 0, 125, 210. The range test below keeps the index inside the table.
        static const int kRamps[4][3] = {{255, 255, 255}, {0, 125, 210}, {200, 120, 0}, {125, 210, 0}};
        if (id >= SCHEMEID_GREYSCALE && id <= SCHEMEID_NEBULA)
        {
            const int* c = kRamps[id - SCHEMEID_GREYSCALE];
            SchemeDMLayer& a = L(s, layer);
            a.Red = c[0];
            a.Green = c[1];
            a.Blue = c[2];
            a.LogPalette = false;
        }
        break;
    }
    case SCHEMEDM_ROUGHNESS:
        // Mixed describes children that differ and is no scheme of its own, so it is not copied
        // down and both keep their ids.
        if (id != SCHEMEID_MIXED)
        {
            L(s, SCHEMEDM_PEAK).SchemeID = id;
            L(s, SCHEMEDM_FRACTAL).SchemeID = id;
        }
        break;
    case SCHEMEDM_PEAK:
    case SCHEMEDM_FRACTAL:
    {
        // Only the group's scheme id follows here, its mean colour and mode do not. Setting Peak
        // to 2 while Fractal is on 3 makes the group 60; setting Fractal to 2 as well makes it 2.
        const int other = layer == SCHEMEDM_PEAK ? SCHEMEDM_FRACTAL : SCHEMEDM_PEAK;
        L(s, SCHEMEDM_ROUGHNESS).SchemeID = L(s, other).SchemeID == id ? id : SCHEMEID_MIXED;
        break;
    }
    case SCHEMEDM_SPECIAL:
        if (id != SCHEMEID_MIXED)
            for (int l :
                 {SCHEMEDM_SEASEED, SCHEMEDM_MOUNTAIN, SCHEMEDM_PLATEAU, SCHEMEDM_VOLCANO, SCHEMEDM_CRATER})
                L(s, l).SchemeID = id;
        break;
    default:
        if (IsSpecialChild(layer))
            SchemeDM_UpdateSpecial(s, true);
        break;
    }
}

bool SchemeDM_ApplyColour(CSchemeDM& s, int layer, int r, int g, int b)
{
    auto set = [&](int l)
    {
        L(s, l).Red = r;
        L(s, l).Green = g;
        L(s, l).Blue = b;
    };
    if (layer == SCHEMEDM_ROUGHNESS)
    {
        for (int l : {SCHEMEDM_ROUGHNESS, SCHEMEDM_PEAK, SCHEMEDM_FRACTAL})
            set(l);
        if (!TakesColour(layer, L(s, layer).SchemeID))
            SchemeDM_SetLayerScheme(s, layer, SCHEMEID_LINEAR);
        SchemeDM_UpdateRoughness(s);
        return true;
    }
    // Layers without a colour, and numbers outside the table, leave here before anything is
    // written or indexed.
    if (!(layer == SCHEMEDM_ALTITUDE || layer == SCHEMEDM_SEA || layer == SCHEMEDM_PEAK ||
          layer == SCHEMEDM_FRACTAL || IsPlainColourLayer(layer)))
        return false;
    set(layer);
    const int id = L(s, layer).SchemeID;
    if (!TakesColour(layer, id))
    {
        // Thermal, Arctic and Nebula go to Ramped, Greyscale and none to Linear. These ids set no
        // colour in SchemeDM_SetLayerScheme, so the one stored just above survives the switch.
        int next = SCHEMEID_LINEAR;
        if (layer == SCHEMEDM_SEA)
            next = SCHEMEID_CONSTANT;
        else if (layer == SCHEMEDM_ALTITUDE && id >= SCHEMEID_THERMAL && id <= SCHEMEID_NEBULA)
            next = SCHEMEID_RAMPED; // a ramp with a colour of the user's own
        SchemeDM_SetLayerScheme(s, layer, next);
    }
    if (layer == SCHEMEDM_PEAK || layer == SCHEMEDM_FRACTAL)
        SchemeDM_UpdateRoughness(s);
    return true;
}

SchemeCheck SchemeDM_LogCheck(const CSchemeDM& s, int layer)
{
    if (!ValidLayer(layer))
        return {};
    const int id = L(s, layer).SchemeID;
    if (layer == SCHEMEDM_ALTITUDE)
        return SchemeDM_IsColourScheme(layer, id) ? SchemeCheck{true, Tri(L(s, layer).LogPalette)}
                                                  : SchemeCheck{};
    const bool roughOrPlain = layer == SCHEMEDM_ROUGHNESS || layer == SCHEMEDM_PEAK ||
                              layer == SCHEMEDM_FRACTAL || IsPlainColourLayer(layer);
    if (!roughOrPlain || !(id == SCHEMEID_LINEAR || id == SCHEMEID_RAMPED))
        return {};
    if (layer == SCHEMEDM_ROUGHNESS)
        return {true, RoughnessFlag(s, &SchemeDMLayer::LogPalette)};
    return {true, Tri(L(s, layer).LogPalette)};
}

SchemeCheck SchemeDM_TextCheck(const CSchemeDM& s, int layer)
{
    if (layer == SCHEMEDM_ROUGHNESS)
        return {true, RoughnessFlag(s, &SchemeDMLayer::TextFlag)};
    if (layer == SCHEMEDM_PEAK || layer == SCHEMEDM_FRACTAL || IsPlainColourLayer(layer))
        return {true, Tri(L(s, layer).TextFlag)};
    return {};
}

namespace
{
// One flag of the layer; the roughness layer's stands for all three of its
// trio.
void SetLayerFlag(CSchemeDM& s, int layer, bool SchemeDMLayer::*flag, bool on)
{
    if (layer != SCHEMEDM_ROUGHNESS)
        L(s, layer).*flag = on;
    else
        SetRoughnessTrio(
            s, [flag](SchemeDMLayer& l, int v) { l.*flag = v != 0; }, on);
}
} // namespace

bool SchemeDM_SetLog(CSchemeDM& s, int layer, bool on)
{
    // The inactive answer also covers layer numbers outside the table, which SetLayerFlag would
    // index unchecked.
    if (!SchemeDM_LogCheck(s, layer).Active)
        return false;
    SetLayerFlag(s, layer, &SchemeDMLayer::LogPalette, on);
    if (layer == SCHEMEDM_ALTITUDE)
    {
        // A ramp has no logarithmic form: the plain scheme of its kind takes over.
        const int id = L(s, layer).SchemeID;
        // Linear and Ramped leave LogPalette alone in SchemeDM_SetLayerScheme, so the flag stored
        // just above is kept.
        if (id == SCHEMEID_GREYSCALE)
            SchemeDM_SetLayerScheme(s, layer, SCHEMEID_LINEAR);
        else if (id >= SCHEMEID_THERMAL && id <= SCHEMEID_NEBULA)
            SchemeDM_SetLayerScheme(s, layer, SCHEMEID_RAMPED);
    }
    return true;
}

bool SchemeDM_SetText(CSchemeDM& s, int layer, bool on)
{
    if (!SchemeDM_TextCheck(s, layer).Active)
        return false;
    SetLayerFlag(s, layer, &SchemeDMLayer::TextFlag, on);
    return true;
}

int SchemeDM_Mode(const CSchemeDM& s, int layer)
{
    if (!ValidLayer(layer) || layer >= SCHEMEDM_SPECIAL)
        return SCHEMEMODE_NONE;
    if (layer == SCHEMEDM_ROUGHNESS)
    {
        const int p = L(s, SCHEMEDM_PEAK).OverlayMode, f = L(s, SCHEMEDM_FRACTAL).OverlayMode;
        return p == f ? p : SCHEMEMODE_CHILDREN;
    }
    return L(s, layer).OverlayMode;
}

std::string SchemeDM_ModeText(int mode)
{
    switch (mode)
    {
    case 0:
        return "Mode: Addition";
    case 1:
        return "Mode: Subtraction";
    case 2:
        return "Mode: Exclusive";
    case 3:
        return "Mode: See children";
    default:
        return "Mode: Default";
    }
}

bool SchemeDM_StepMode(CSchemeDM& s, int layer)
{
    const int mode = SchemeDM_Mode(s, layer);
    if (mode == SCHEMEMODE_NONE)
        return false;
    // For Roughness with Peak on 0 and Fractal on 2 the shown mode is 3, so the click puts all
    // three layers on Addition and the children agree again.
    const int next = mode == 0 ? 1 : mode == 1 ? 2 : 0;
    if (layer == SCHEMEDM_ROUGHNESS)
        SetRoughnessTrio(
            s, [](SchemeDMLayer& l, int v) { l.OverlayMode = v; }, next);
    else
        L(s, layer).OverlayMode = next;
    return true;
}

bool SchemeDM_IsBold(const CSchemeDM& s, int layer)
{
    return ValidLayer(layer) && (L(s, layer).SchemeID != 0 || L(s, layer).TextFlag);
}
