/*
 * Holds the fixed table that describes each design-map layer slot and turns scheme ids into
 * display text. Both lookups return static data that callers must not free.
 */
#include "vars/DisplaySchemes.h"

namespace
{
// Rows are found by position, so their order must follow the SCHEMEDM_ constants. Altitude fills
// all seven ids and has no -1, so a reader must also stop at the array's end.
const SchemeDMSlotInfo kSlots[CSchemeDM::kLayers] = {
    {"Altitude", "Alt", {0, 20, 2, 3, 21, 22, 23}},
    {"Below sea-level", "Sea", {0, 1, -1}},
    {"Roughness", nullptr, {0, 2, 3, 60, -1}},
    {"Peak", "Peak", {0, 2, 3, -1}},
    {"Fractal", "Frac", {0, 2, 3, -1}},
    {"Cliffs / Terraces", "Cliffs", {0, 2, 3, -1}},
    {"Erosion", "Erosion", {0, 2, 3, -1}},
    {"Lakes", "Lakes", {0, 2, 3, -1}},
    {"Climate", "Climate", {0, 41, -1}},
    {"Special terrain types", nullptr, {0, 40, 60, -1}},
    {"Sea seed", "SeaSeed", {0, 40, -1}},
    {"Mountain", "Mountain", {0, 40, -1}},
    {"Plateau", "Plateau", {0, 40, -1}},
    {"Volcano", "Volcano", {0, 40, -1}},
    {"Crater", "Crater", {0, 40, -1}},
    {"FileOverlay", "FileOverlay", {0, 40, -1}},
};
} // namespace

const SchemeDMSlotInfo& SchemeDM_GetSlotInfo(int slot)
{
    // An out-of-range slot such as 16 gets the Altitude row, so the reference is always valid.
    if (slot < 0 || slot >= CSchemeDM::kLayers)
        slot = 0;
    return kSlots[slot];
}

const char* SchemeDM_GetSchemeName(int schemeID, int slot)
{
    // Id 40 reads in the plural for slot 9 alone; the default slot of -1 gives the singular.
    if (schemeID == 40 && slot == SCHEMEDM_SPECIAL)
        return "Standard overlays";
    switch (schemeID)
    {
    case 0: return "- none -";
    case 1: return "Constant colour";
    case 2: return "Linear colour";
    case 3: return "Ramped colour";
    case 20: return "Greyscale";
    case 21: return "Thermal";
    case 22: return "Arctic";
    case 23: return "Nebula";
    case 40: return "Standard overlay";
    case 41: return "Colour overlays";
    case 60: return "Mixed (see children)";
    default: return nullptr;
    }
}
