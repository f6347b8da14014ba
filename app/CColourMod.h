#pragma once
// The colour modulation of a land type, a material and a texture layer:
// factors on red, green, blue and intensity, and whether it applies. In a
// record its items are "ColMod.Enabled", "ColMod.r", "ColMod.g", "ColMod.b"
// and, where the record keeps it, "ColMod.I".
#include <cstdint>
#include <string>

#include "vars/VarTypes.h"

class CVarList;

struct CColourMod
{
    float ColModR = 1.0f, ColModG = 1.0f, ColModB = 1.0f;
    float ColModI = 1.0f; // not stored in material files; not used by the texture calculation
    bool ColModEnabled = false;

    // Reads the items the record holds; a missing one keeps its value.
    void ReadColourMod(const CVarList& record, bool withIntensity);
    // Hands the items to set(path, id, pValue) in file order.
    template <typename Set> void WriteColourMod(bool withIntensity, Set&& set) const
    {
        set("ColMod.Enabled", VarID_bool, &ColModEnabled);
        set("ColMod.r", VarID_float, &ColModR);
        set("ColMod.g", VarID_float, &ColModG);
        set("ColMod.b", VarID_float, &ColModB);
        if (withIntensity)
            set("ColMod.I", VarID_float, &ColModI);
    }
};

// A layer's blend mode from its text: "ADD" 0, "MOD" 1 in any case; any
// other text leaves the mode.
void ReadBlendMode(const std::string& text, int32_t& mode);
