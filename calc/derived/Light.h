#pragma once
// The project's light map "LM" (RGB): the sun and sky light falling on every
// pixel of the terrain, shaded by the surface normal, darkened by the cast
// shadows of "SH" (Shadow.h) and, under water, dimmed per colour channel by
// absorption and by the transmission of the surface. With LM.SpecularFlag
// the sun's highlight goes into "SpecLM". Lit tile by tile on the thread
// manager's workers through the registered tile function
// "calc.LM.GenTile". Where the light map has the height field's resolution
// but the normals map another, the light works out its normals a row at a
// time from the height field's rows (CTN_RowSource) in the same pass.
#include "base/ValueTypes.h"
#include "calc/derived/DryLight.h"

class CMapGroup;
class CVar;

// What every pixel of one lighting run shares: the params of a tile.
struct LightParams
{
    bool Water = false;
    bool Shadow = false;
    bool AntiAlias = true;
    bool Specular = false;
    bool BumpMap = false;
    float Intensity = 1.0f;   // I
    float SunAmbRatio = 1.0f; // R: the sun's share, the sky gets 1 - R
    colour Sun{};
    colour Amb{};
    colour Spec{};
    vector3c vl{};  // towards the sun
    vector3c rvl{}; // towards the sun as seen under water
    float refincl = 0.0f; // elevation of the refracted ray, radians
    vector3f AbsDepth{};  // depth per channel over which water halves the light
    float Tx = 1.0f;      // transmission of the surface for the sun
    float TxAmb = 1.0f;   // and for the sky
};

// The light vectors and transmissions of a sun position (degrees).
struct LightVectors
{
    vector3c vl{};
    vector3c rvl{};
    float refincl = 0.0f;
    float Tx = 1.0f;
    float TxAmb = 1.0f;
};
LightVectors calc_LM_Vectors(float azimDeg, float elevDeg, bool water, bool fresnel, float defaultTx);

// One pixel: normal n, sun visibility s (0 .. 1), water depth d over the
// pixel and the sun's slanted path p through it (both -1 on dry land). lm
// and highlight (null without specular output) receive the channels.
void calc_LM_LightPixel(const LightParams& params, const vector3c& n, float s, double d, double p, uint8_t lm[3],
                        uint8_t highlight[3]);

// What a light-map run decided for itself: the lighting then uses shadows
// and water only where both its settings and the run allow them.
struct LightRunFlags
{
    bool Shadow = true;
    bool Water = true;
    // The run works out plain normals from the height field and writes them
    // into "TN" as it lights them (TN, LM and HF of one size, LM_in_HF and
    // TN_in_HF 1, no bump mapping); the flags of "TN" are the caller's.
    bool Normals = false;
    // The widest row kernel the run may take (the processor's widest unless
    // narrowed, to measure or check a narrower one).
    DryLightKernel Widest = DryLightKernel::Avx512;
};

// Lights the whole light map from the settings of the project given; the
// caller holds the busy flags. run: the decisions of the calling run, null
// for none.
[[nodiscard]] bool calc_LM_lighting(CMapGroup& group, const LightRunFlags* run = nullptr);

// Calculates the light map (and specular map) of the project given, casting
// the shadow map first when it must be recast; run on the calculation
// thread. After success "TX" is stale and the step "GenLM" done; after a
// failure the project has no light map.
[[nodiscard]] bool calc_LM_GenMap(CMapGroup& group);

// The normals map and then the light map of the project given, as
// calc_TN_GenMap followed by calc_LM_GenMap leave them. Plain normals at the
// resolution of the height field and the light map are worked out in the
// lighting pass itself, a row at a time, and written into "TN" while they are
// lit; the normals are then marked invalid when the light map fails.
[[nodiscard]] bool calc_TNLM_GenMap(CMapGroup& group);

// The registered names "calc.LM.GenMap" and "calc.LM.GenTile".
bool qelfunc_calc_LM_GenMap(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_LM_GenTile(CVar* pRval, CVar* pArgs);
