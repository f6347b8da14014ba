#pragma once
// The colour modulation of a land type, a material and a texture layer:
// factors on red, green, blue and intensity, and whether it applies.

struct CColourMod
{
    float ColModR = 1.0f, ColModG = 1.0f, ColModB = 1.0f;
    float ColModI = 1.0f; // not stored in material files; not used by the texture calculation
    bool ColModEnabled = false;
};
