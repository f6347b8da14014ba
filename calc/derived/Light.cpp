/*
 * Lights terrain into an RGB light map from surface normals and sun and sky colours, with optional
 * cast shadows, water absorption and a separate highlight map. GenLightMap checks and makes the
 * maps, casts shadows where needed and calls calc_LM_lighting, which settles the settings, cuts
 * the map into tiles and packs one shared parameter list. The tiles come back through the
 * registered name calc.LM.GenTile into LightTile, which lights rows either as whole dry runs or
 * pixel by pixel through LightPixel. Both ways must give the same bytes, so their float operations
 * and truncations have to stay in step. Shadows must be complete before lighting starts, and so
 * must the normals unless the lighting pass writes them itself.
 */
#include "calc/derived/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>


#include "app/CClimate.h"
#include "base/Colours.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TargetClones.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/DryLight.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Shadow.h"
#include "calc/derived/TileJobs.h"
#include "calc/derived/TileRows.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// The stored maps were lit with this value of pi.
constexpr float kPi = 3.14159f;
// Half of kPi as defined here, not of a more exact pi, so an elevation of 90 degrees and this
// constant cancel to about zero in calc_LM_Vectors.
constexpr float kHalfPi = 1.570795f;
constexpr float kWaterIndexInv = 0.7518797f; // 1 / 1.33
// Turns the exponentials of the water terms into powers of two: where the way through the water
// equals a channel's AbsDepth, half of the light is left.
constexpr double kLn2 = 0.69314718055994530942;
constexpr const char* kTileFunction = "calc.LM.GenTile";
constexpr int32_t kThrottleInterval = 1024;
constexpr int64_t kMinTilePixels = 512 * 512;

// The maps of a tile info list, in the order of TileInfo::Maps.
enum TileMapIndex : size_t
{
    // LightTile indexes tile.Maps with these values, so a new entry has to go in at the same place
    // in kTileMaps.
    kHF,
    kTN,
    kLM,
    kAM,
    kWM,
    kSH,
    kSpec,
};
// The names must match those calc_LM_lighting puts into TileCommon. The three entries marked true
// are the ones LightTile dereferences without a test for null.
const TileMapDesc kTileMaps[] = {{"pHF", "heightfield", true},       {"pTN", "normals map", true},
                                 {"pLM", "light map", true},         {"pAM", "attributes map", false},
                                 {"pWM", "water map", false},        {"pSH", "shadow map", false},
                                 {"pSpecLM", "specular light map", false}};
const TileFnDesc kTileDesc{"qelfunc_calc_LM_GenTile error", kTileMaps};

constexpr const char* kPixelHeading = "calc_LM_lighting_area error";
constexpr const char* kGenHeading = "calc_LM_GenMap error:";
constexpr const char* kGenHeading2 = "calc_LM_GenMap error";
constexpr const char* kLightHeading = "calc_LM_lighting error:";
constexpr const char* kLightHeading2 = "calc_LM_lighting error";

// Truncates rather than rounds, so 254.9 becomes 254. The test is written as a negation because a
// comparison with NaN is false.
uint8_t Channel(double v)
{
    if (!(v > 0.0))
        return 0; // also NaN
    return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// Scales a unit component to a signed byte, truncating toward zero: 0.5 gives 63. The symmetric
// clamp keeps -128 out, so opposite directions have equal lengths.
int8_t Component(float c)
{
    return static_cast<int8_t>(std::clamp(static_cast<int>(127.0f * c), -127, 127));
}

// The shadow counts of the rows above, at and below a row of a block, read
// a row at a time. Pixels whose neighbours leave the map (where it may wrap)
// or whose rows could not be read are left to ShadowCounts.
class ShadowRows
{
public:
    // One reader for each of the three rows held at once, all over the same locked area. A null
    // map leaves the size at 0 x 0, so Load finds no row and the queries return false.
    ShadowRows(CMapWrap* pSH, const TileArea& locked)
        : m_Readers{CTileRowReader(pSH, locked), CTileRowReader(pSH, locked), CTileRowReader(pSH, locked)}
    {
        m_nx = pSH ? pSH->GetWidth() : 0;
        m_ny = pSH ? pSH->GetHeight() : 0;
    }

    // Must run for row y before Count or Centre is asked about it. The range is widened by one
    // pixel on each side for the neighbours: xa = 64, xb = 127 loads 63 to 128, cut off at the
    // map's edges.
    void Load(int y, int xa, int xb)
    {
        m_Xa = std::max(xa - 1, 0);
        m_Xb = std::min(xb + 1, m_nx - 1);
        for (int i = 0; i < 3; ++i)
        {
            // Index 0 is the row above, 1 the row itself and 2 the row below. At y = 0 the first
            // is -1 and stays null, which makes Count refuse the whole row.
            const int row = y + i - 1;
            m_Rows[i] = row >= 0 && row < m_ny && m_Xa <= m_Xb && m_Readers[i] ? m_Readers[i].Row(row, m_Xa, m_Xb)
                                                                              : nullptr;
        }
    }
    // The shadowed pixels of the nine around x in the loaded rows; false
    // when any of them lies outside.
    bool Count(int x, int& k) const
    {
        // At x = 0 the left neighbour is -1, below m_Xa, so edge pixels go to the slower path of
        // the caller.
        if (x - 1 < m_Xa || x + 1 > m_Xb || !m_Rows[0] || !m_Rows[1] || !m_Rows[2])
            return false;
        // The rows start at m_Xa, not at the map's edge, so this is the offset of the left
        // neighbour: with m_Xa = 63 and x = 64 it is 0.
        const int i = x - 1 - m_Xa;
        k = 0;
        for (const uint8_t* row : m_Rows)
            k += (row[i] != 0) + (row[i + 1] != 0) + (row[i + 2] != 0);
        return true;
    }
    // Needs only the middle row, so it also answers for pixels on the map's edge where Count
    // cannot.
    bool Centre(int x, uint8_t& c) const
    {
        if (x < m_Xa || x > m_Xb || !m_Rows[1])
            return false;
        c = m_Rows[1][x - m_Xa];
        return true;
    }

private:
    CTileRowReader m_Readers[3];
    const uint8_t* m_Rows[3] = {};
    int m_nx = 0;
    int m_ny = 0;
    int m_Xa = 0;
    // With m_Xa = 0 this makes an empty window, so both queries fail until the first Load.
    int m_Xb = -1;
};

// A rectangle of a map, clipped to it.
TileArea Clipped(const CMapWrap& map, int x1, int x2, int y1, int y2)
{
    // Held at 0 for an empty map, since std::clamp needs its lower bound not to exceed the upper
    // one.
    const int w = std::max(map.GetWidth() - 1, 0);
    const int h = std::max(map.GetHeight() - 1, 0);
    return {std::clamp(x1, 0, w), std::clamp(x2, 0, w), std::clamp(y1, 0, h), std::clamp(y2, 0, h)};
}

// A params item the tile may go without.
template <typename T>
void OptionalParam(const TileInfo& tile, const char* name, VarID id, T& value)
{
    // A missing item leaves value as it was, so the caller's starting value is the default.
    if (tile.Params && tile.Params->ItemExistsA(name))
        tile.Params->GetItemValueA(name, id, &value);
}

// Fills prm and the three resolutions from the tile's params. The flags are settled against the
// maps first, and only then are the values that depend on them demanded.
bool ReadParams(const TileInfo& tile, LightParams& prm, int32_t& lmInHF, int32_t& tnInHF, int32_t& amInHF)
{
    const TileFnDesc& d = kTileDesc;
    if (!tile.Param(d, "AM_in_HF", VarID_int, &amInHF) || !tile.Param(d, "TN_in_HF", VarID_int, &tnInHF) ||
        !tile.Param(d, "LM_in_HF", VarID_int, &lmInHF))
        return false;
    // LightTile divides coordinates by the light map's resolution, so a zero must not get through.
    if (amInHF < 1 || tnInHF < 1 || lmInHF < 1)
        return ReportFailureHeaded(d.Heading, "invalid resolution parameters");
    OptionalParam(tile, "BumpMapFlag", VarID_bool, prm.BumpMap);
    OptionalParam(tile, "WaterFlag", VarID_bool, prm.Water);
    OptionalParam(tile, "ShadowFlag", VarID_bool, prm.Shadow);
    // Set here so that a tile without the item has plain on-or-off shadows; calc_LM_lighting
    // passes true.
    prm.AntiAlias = false;
    OptionalParam(tile, "AntiAlias", VarID_bool, prm.AntiAlias);
    OptionalParam(tile, "SpecularFlag", VarID_bool, prm.Specular);
    OptionalParam(tile, "Intensity", VarID_float, prm.Intensity);
    OptionalParam(tile, "SunAmbRatio", VarID_float, prm.SunAmbRatio);
    OptionalParam(tile, "refincl", VarID_float, prm.refincl);
    // A flag whose map is missing is off.
    prm.Specular = prm.Specular && tile.Maps[kSpec];
    prm.Water = prm.Water && tile.Maps[kWM];
    prm.Shadow = prm.Shadow && tile.Maps[kSH];
    prm.BumpMap = prm.BumpMap && tile.Maps[kAM];
    // Both light vectors are required even for dry tiles, because PreparedLight takes the lengths
    // of both.
    if (!tile.Param(d, "SunClr", VarID_colour, &prm.Sun) || !tile.Param(d, "AmbClr", VarID_colour, &prm.Amb) ||
        !tile.Param(d, "vl", VarID_vector3c, &prm.vl) || !tile.Param(d, "rvl", VarID_vector3c, &prm.rvl))
        return false;
    // Asked for after the flags are settled, so a tile whose highlight or water map is missing may
    // go without these values.
    if (prm.Specular && !tile.Param(d, "SpecClr", VarID_colour, &prm.Spec))
        return false;
    if (prm.Water && (!tile.Param(d, "AbsDepth", VarID_vector3f, &prm.AbsDepth) ||
                      !tile.Param(d, "Tx", VarID_float, &prm.Tx) || !tile.Param(d, "TxAmb", VarID_float, &prm.TxAmb)))
        return false;
    return true;
}

// Callers hand its result straight back as their own failure, so it has to stay false.
bool PixelFail(const char* reason)
{
    return ReportFailureHeaded(kPixelHeading, reason);
}

} // namespace

// --- One pixel ----------------------------------------------------------------------------

LightVectors calc_LM_Vectors(float azimDeg, float elevDeg, bool water, bool fresnel, float defaultTx)
{
    LightVectors v;
    const float az = azimDeg / 180.0f * kPi;
    const float el = elevDeg / 180.0f * kPi;
    // Snell's law written for elevations, so cosines stand where sines of the angle from the
    // vertical would. A sun at 30 degrees continues at acos(0.866 / 1.33), about 49 degrees. The
    // result cannot fall below about 41 degrees, which keeps its sine well away from zero.
    v.refincl = std::acos(std::cos(el) * kWaterIndexInv);
    v.vl = {Component(std::cos(el) * std::sin(az)), Component(std::cos(el) * std::cos(az)), Component(std::sin(el))};
    v.rvl = {Component(std::cos(v.refincl) * std::sin(az)), Component(std::cos(v.refincl) * std::cos(az)),
             Component(std::sin(v.refincl))};
    // Without water both stay 1. With it the sky's light keeps the plain default, and only the
    // sun's share is reduced by the angle below.
    v.Tx = v.TxAmb = water ? defaultTx : 1.0f;
    // With the sun overhead both angles are about zero and the quotient for ts would be close to 0
    // / 0, so the default stands.
    if (water && fresnel && elevDeg < 90.0f)
    {
        // The mean of the transmission coefficients of the two polarisations.
        const float ti = kHalfPi - el;
        // Both angles are measured from the vertical here: an elevation of 30 degrees gives ti =
        // 60 and tt about 40.6 degrees.
        const float tt = kHalfPi - v.refincl;
        const float ts = 2.0f * std::sin(tt) * std::cos(ti) / std::sin(tt + ti);
        const float tp = ts / std::cos(ti - tt);
        const double m = (static_cast<double>(ts) + tp) / 2.0;
        // For an elevation of 30 degrees ts is about 0.663 and tp about 0.702. Their mean squared
        // is about 0.466, so a little under half of defaultTx is left.
        v.Tx = static_cast<float>(v.Tx * (m * m));
    }
    return v;
}

namespace
{
// What the pixels of a run share, worked out once: the colours as floats,
// the light vectors' lengths, the sky's share before the normal's tilt.
struct PreparedLight
{
    // Keeps a reference to prm, not a copy, so the params must outlive this object.
    explicit PreparedLight(const LightParams& prm) : P(prm)
    {
        const uint8_t sun[3] = {prm.Sun.r, prm.Sun.g, prm.Sun.b};
        const uint8_t amb[3] = {prm.Amb.r, prm.Amb.g, prm.Amb.b};
        const uint8_t specColour[3] = {prm.Spec.r, prm.Spec.g, prm.Spec.b};
        for (int c = 0; c < 3; ++c)
        {
            Sun[c] = sun[c];
            Amb[c] = amb[c];
            Spec[c] = specColour[c];
        }
        LenVl = Length(prm.vl);
        LenRvl = Length(prm.rvl);
        // The part of the intensity that the sun does not get: a ratio of 0.7 at intensity 1
        // leaves 0.3 for the sky.
        SkyShare = (1.0f - prm.SunAmbRatio) * prm.Intensity;
    }

    // The length of a byte vector as the cosine of two of them takes it
    // (sqrtf of an exact int equals the double root rounded to float).
    static float Length(const vector3c& v)
    {
        return std::sqrt(static_cast<float>(int(v.x) * v.x + int(v.y) * v.y + int(v.z) * v.z));
    }

    // The cosine between the normal and the light, as CosAngleTN gives it.
    static float Cos(const vector3c& n, const vector3c& l, float lenL)
    {
        // Worked in int because the sum of three squared bytes is at most 49152, which a float
        // holds exactly. Summing floats instead could only add a risk of differing from the row
        // kernels.
        const int sn = int(n.x) * n.x + int(n.y) * n.y + int(n.z) * n.z;
        const float dot = static_cast<float>(int(n.x) * l.x + int(n.y) * l.y + int(n.z) * l.z);
        const float len = std::sqrt(static_cast<float>(sn)) * lenL;
        // A zero vector counts as turned away from the sun. Without the test the division would
        // give NaN.
        return len > 0.0f ? dot / len : 0.0f;
    }

    const LightParams& P;
    float Sun[3];
    float Amb[3];
    float Spec[3];
    float LenVl = 0.0f;
    float LenRvl = 0.0f;
    float SkyShare = 0.0f;
};

// A product truncated toward zero; out-of-range values are held far beyond
// any channel, so the clamp at the end still decides them.
inline int Trunc(float v)
{
    // The limits keep the conversion defined, since casting a float that int cannot hold is
    // undefined behaviour.
    return static_cast<int>(std::min(1.0e9f, std::max(-1.0e9f, v))); // NaN becomes -1e9
}

inline uint8_t Byte(int v)
{
    v = v < 0 ? 0 : v;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Dry land without a highlight: the sky and sun terms, each truncated.
inline void DryColour(const PreparedLight& L, float q, float h, float skyShare, uint8_t lm[3])
{
    for (int c = 0; c < 3; ++c)
        lm[c] = Byte(Trunc(L.Amb[c] * skyShare) + Trunc(L.Sun[c] * (q * h)));
}

// The terms of a run of dry pixels (DryLight.h), which apply the same
// operations in the same order as LightPixel, so give the same bytes.
DryLightTerms DryTerms(const PreparedLight& L, float h)
{
    const vector3c& vl = L.P.vl;
    return {{L.Amb[0], L.Amb[1], L.Amb[2]},
            {L.Sun[0], L.Sun[1], L.Sun[2]},
            {static_cast<float>(vl.x), static_cast<float>(vl.y), static_cast<float>(vl.z)},
            L.LenVl,
            L.SkyShare,
            h};
}

// Underwater or with a highlight: absorption per channel and the fifth power.
void LightPixelFull(const PreparedLight& L, float q, float h, float skyShare, double d, double p, uint8_t lm[3],
                    uint8_t highlight[3])
{
    const LightParams& prm = L.P;
    const bool under = d > 0.0;
    // The fifth power narrows the highlight: a cosine of 0.9 keeps about 0.59 of it, one of 0.5
    // only about 0.03. h brings in the shadow, so a fully shadowed pixel has no highlight.
    const double sp = highlight ? std::pow(static_cast<double>(q), 5.0) * h : 0.0;
    const float absDepth[3] = {prm.AbsDepth.x, prm.AbsDepth.y, prm.AbsDepth.z};
    for (int c = 0; c < 3; ++c)
    {
        // Truncated before the absorption as in DryColour, so a pixel above water gets the same
        // colour with or without a highlight map.
        const float sun = static_cast<float>(Trunc(L.Sun[c] * (q * h)));
        const float amb = static_cast<float>(Trunc(L.Amb[c] * skyShare));
        double hl = highlight ? std::trunc(L.Spec[c] * sp) : 0.0;
        double v = static_cast<double>(amb) + sun;
        if (under)
        {
            // The sun's light fades along its slanting way and the sky's along the depth. With
            // AbsDepth 10, depth 8 and path 10, the sun keeps 0.5 and the sky about 0.57, before
            // Tx and TxAmb.
            const double sunT = std::exp(-kLn2 * p / absDepth[c]) * prm.Tx;
            const double ambT = std::exp(-kLn2 * d / absDepth[c]) * prm.TxAmb;
            v = std::trunc(amb * ambT + sun * sunT);
            // The highlight comes from the sun alone, so it takes the sun's loss and not the
            // sky's.
            hl = std::trunc(hl * sunT);
        }
        lm[c] = Channel(v);
        if (highlight)
            highlight[c] = Channel(hl);
    }
}

// Derives the pixel's sun and sky factors, then picks the short formula for dry land or the full
// one. s runs from 0 in full shadow to 1 in the open and scales only the sun, so shadows keep
// their sky light.
inline void LightPixel(const PreparedLight& L, const vector3c& n, float s, double d, double p, uint8_t lm[3],
                       uint8_t highlight[3])
{
    const LightParams& prm = L.P;
    const bool under = d > 0.0;
    // Under water the refracted direction decides how squarely the sun meets the ground. A surface
    // turned away has a negative cosine, which the maximum makes 0 so that it cannot darken the
    // sky's share.
    const float q =
        std::max(0.0f, under ? PreparedLight::Cos(n, prm.rvl, L.LenRvl) : PreparedLight::Cos(n, prm.vl, L.LenVl));
    // The sky seen by the surface: n.z = 127 gives 1, a vertical wall with n.z = 0 gives 0.5, and
    // -127 gives 0.
    const float sky = 0.5f + 0.5f * static_cast<float>(n.z) / 127.0f;
    const float h = s * prm.Intensity * prm.SunAmbRatio;
    const float skyShare = L.SkyShare * sky;
    if (under || highlight)
        return LightPixelFull(L, q, h, skyShare, d, p, lm, highlight);
    DryColour(L, q, h, skyShare, lm);
}
} // namespace

// For a single pixel. It prepares the shared values anew on each call, so a loop should hold one
// PreparedLight instead, as LightTile does. highlight may be null.
void calc_LM_LightPixel(const LightParams& prm, const vector3c& n, float s, double d, double p, uint8_t lm[3],
                        uint8_t highlight[3])
{
    LightPixel(PreparedLight(prm), n, s, d, p, lm, highlight);
}

namespace
{
// One tile of the light map: the body of "calc.LM.GenTile".
bool LightTile(const TileInfo& tile)
{
    LightParams prm;
    // Pixels of the light, normals and attributes maps to each heightfield pixel along one side.
    // With L = 2 and T = 4, light map x = 100 lies at heightfield x = 50 and normals x = 200.
    int32_t L = 1;
    int32_t T = 1;
    int32_t A = 1;
    if (!ReadParams(tile, prm, L, T, A))
        return false;
    const PreparedLight light(prm);
    CMapWrap& lm = *tile.Maps[kLM];
    CMapWrap& tn = *tile.Maps[kTN];
    CMapWrap& hfMap = *tile.Maps[kHF];
    CMapWrap* const pAM = tile.Maps[kAM];
    CMapWrap* const pWM = prm.Water ? tile.Maps[kWM] : nullptr;
    CMapWrap* const pSH = prm.Shadow ? tile.Maps[kSH] : nullptr;
    CMapWrap* const pSpec = prm.Specular ? tile.Maps[kSpec] : nullptr;
    const TileArea& a = tile.Area;
    const int nx = lm.GetWidth();
    const int ny = lm.GetHeight();

    TileWalk walk;
    walk.Heading = "qelfunc_calc_LM_GenTile error:";
    const int gridW = tile.ProgMap ? tile.ProgMap->GetWidth() : 0;
    // Width of the square blocks that each show as one cell of the progress grid: 4096 pixels over
    // 64 cells give 64. Without a grid the blocks are single pixels. calc_LM_lighting counts
    // blocks with the same formula.
    walk.BlockSize = gridW > 0 ? std::max(nx / gridW, 1) : 1;
    walk.Width = nx;
    walk.Height = ny;
    walk.Busy = colour{}.FromCOLORREF(GetColour(246));
    // Missing or uninitialised maps are left out. The margins asked for below may run past the
    // map's edge and are cut there.
    const auto lock = [&](CMapWrap* pMap, const char* name, int x1, int x2, int y1, int y2) {
        if (pMap && pMap->IsInitialised())
            walk.Locks.push_back({pMap, name, Clipped(*pMap, x1, x2, y1, y2)});
    };
    lock(&lm, "LM", a.x1, a.x2, a.y1, a.y2);
    if (prm.BumpMap)
        lock(pAM, "AM", A * a.x1 / L, A * (a.x2 + 1) / L, A * a.y1 / L, A * (a.y2 + 1) / L);
    // Multiplying before dividing keeps the fraction until the end. The upper bound starts from x2
    // + 1 so that the last light map pixel is covered whole: T = 4, L = 1 and x2 = 10 reach 44,
    // past its pixels 40 to 43.
    lock(&tn, "TN", T * a.x1 / L, T * (a.x2 + 1) / L, T * a.y1 / L, T * (a.y2 + 1) / L);
    lock(pWM, "WM", a.x1 / L, a.x2 / L + 1, a.y1 / L, a.y2 / L + 1);
    // The areas handed to the row readers and writers further down repeat these bounds, so a
    // margin changed here has to be changed there too.
    lock(&hfMap, "HF", a.x1 / L - 2, a.x2 / L + 2, a.y1 / L - 2, a.y2 / L + 2);
    // One pixel more on each side, for the 3 x 3 neighbourhood that anti-aliasing counts.
    lock(pSH, "SH", a.x1 - 1, a.x2 + 1, a.y1 - 1, a.y2 + 1);
    lock(pSpec, "SpecLM", a.x1, a.x2, a.y1, a.y2);

    // Normals are calculated where the normals map does not hold them, or
    // where this pass writes the normals map too (then a row of normals goes
    // into it before the row is lit from it).
    bool writeTN = false;
    OptionalParam(tile, "WriteTN", VarID_bool, writeTN);
    int32_t widest = static_cast<int32_t>(DryLightKernel::Avx512);
    OptionalParam(tile, "RowKernel", VarID_int, widest);
    // Dropped without a message where the normals cannot be copied one for one into the map.
    // calc_LM_lighting refuses such a run beforehand, so the caller does not take unwritten
    // normals for finished ones.
    writeTN = writeTN && L == 1 && T == 1 && !prm.BumpMap;
    // With equal resolutions a light map pixel has its own pixel in the normals map. Bumps are not
    // in that map, so they call for fresh normals as well.
    const bool calcNormals = L != T || prm.BumpMap;
    std::optional<HeightSampler> hf;
    std::optional<WaterSampler> wm;
    // Heights are needed here only to get the water's depth, so both samplers stay empty on a dry
    // run, and wm alone tells lightOne whether to look.
    if (pWM)
    {
        hf.emplace(hfMap);
        wm.emplace(*pWM);
    }
    std::optional<ShadowCounts> sh;
    if (pSH)
        sh.emplace(*pSH);
    ShadowRows shadowRows(pSH, pSH ? Clipped(*pSH, a.x1 - 1, a.x2 + 1, a.y1 - 1, a.y2 + 1) : TileArea{});
    const double sinRefincl = std::sin(static_cast<double>(prm.refincl));
    const int hfW = hfMap.GetWidth();
    const int hfH = hfMap.GetHeight();
    // Maps the first pixel to the first and the last to the last: 2049 light map pixels over 1025
    // heights give 1024 / 2048 = 0.5. A map one pixel wide would divide by zero, hence the test.
    const double toHFx = nx > 1 ? static_cast<double>(hfW - 1) / (nx - 1) : 0.0;
    const double toHFy = ny > 1 ? static_cast<double>(hfH - 1) / (ny - 1) : 0.0;

    // Every S-th pixel of a block in both directions shows in its grid cell.
    const int sample = std::max(walk.BlockSize / 2, 1);
    TileBlockMean mean;
    // One pixel of a row: its normal from the row given (or worked out or
    // read here when there is none), its light and highlight into the rows
    // given.
    const auto lightOne = [&](int x, int y, const uint8_t* tnp, uint8_t* out, uint8_t* highlight) {
        vector3c n{};
        if (tnp)
            std::memcpy(&n, tnp, 3);
        else if (calcNormals)
        {
            int8_t px[3] = {};
            if (!calc_TN_GenPixel(*tile.Group, x, y, L, A, prm.BumpMap, px, nullptr, &hfMap, pAM))
                return PixelFail("cannot retrieve normal map pixel");
            n = {px[0], px[1], px[2]};
        }
        else if (!tn.GetPixel(x, y, &n))
            return PixelFail(tn.IsMosaic() ? "cannot retrieve normal map pixel (4)" : "cannot retrieve normal map pixel (2)");

        // Negative means no water, since LightPixel takes only a depth above 0 as under water.
        double depth = -1.0;
        double path = -1.0;
        if (wm)
        {
            WaterSample w;
            float h = 0.0f;
            // At the heightfield's resolution the pixels coincide and are read directly; a finer
            // light map interpolates between them. If either read fails, the pixel is lit as dry
            // land instead of stopping the tile.
            const bool read = L <= 1 ? wm->Pixel(x, y, w) && hf->Pixel(x, y, h)
                                     : wm->Interp(x * toHFx, y * toHFy, w) && hf->Interp(x * toHFx, y * toHFy, h);
            if (read && w.Type != 0)
            {
                depth = static_cast<double>(w.Level) - h;
                // The sun's slanting way down to the ground: a depth of 6 at a refracted elevation
                // of about 49 degrees gives about 7.9. Ground above the water level makes the
                // depth negative and so stays dry.
                path = depth / sinRefincl;
            }
        }

        float s = 1.0f;
        bool stop = false;
        if (sh && prm.AntiAlias)
        {
            // l is the number of neighbours read and k how many of them are shadowed. Count covers
            // the full nine, so l starts at 9.
            int l = 9;
            int k = 0;
            if (!shadowRows.Count(x, k))
            {
                l = 0;
                for (int i = 0; i < 9; ++i)
                {
                    uint8_t c = 0;
                    // i runs over the neighbourhood row by row: 0 is (-1, -1), 4 the pixel itself,
                    // 5 is (1, 0). Neighbours that cannot be read are left out of l, so they count
                    // neither as lit nor as shadowed.
                    if (sh->Get(x + i % 3 - 1, y + i / 3 - 1, c))
                    {
                        ++l;
                        k += c != 0;
                    }
                }
            }
            // Also keeps the division below from a zero l. PixelFail gives false, so stop becomes
            // true and the row ends once this pixel is worked out.
            if (l == 0)
                stop = !PixelFail("no accessible neighbours in shadow anti-aliasing");
            else
                s = 1.0f - static_cast<float>(k) / static_cast<float>(l);
        }
        else if (sh)
        {
            uint8_t c = 0;
            if (!shadowRows.Centre(x, c) && !sh->Get(x, y, c))
                return PixelFail(pSH->IsMosaic() ? "cannot retrieve shadow map pixel (4)" : "cannot retrieve shadow map pixel (2)");
            s = c != 0 ? 0.0f : 1.0f;
        }

        LightPixel(light, n, s, depth, path, out, highlight);
        return !stop;
    };
    // A row of a block at once in the common case: from the normals map's
    // rows, or from normals worked out a row at a time from the height
    // field's where the light map has the height field's resolution, straight
    // into the light map's; pixel by pixel otherwise.
    const bool fused = (calcNormals && L == 1 && !prm.BumpMap) || writeTN;
    // Given no map when it is not wanted, so that it holds no rows; dryRows tests it only in the
    // fused case.
    CTN_RowSource normalRows(fused ? &hfMap : nullptr,
                             fused && hfMap.IsInitialised()
                                 ? Clipped(hfMap, a.x1 / L - 2, a.x2 / L + 2, a.y1 / L - 2, a.y2 / L + 2)
                                 : TileArea{});
    CTileRowReader tnReader(calcNormals ? nullptr : &tn,
                            tn.IsInitialised() ? Clipped(tn, T * a.x1 / L, T * (a.x2 + 1) / L, T * a.y1 / L,
                                                         T * (a.y2 + 1) / L)
                                               : TileArea{});
    CTileRowWriter lmWriter(&lm, Clipped(lm, a.x1, a.x2, a.y1, a.y2));
    std::optional<CTileRowWriter> specWriter;
    if (pSpec)
        specWriter.emplace(pSpec, Clipped(*pSpec, a.x1, a.x2, a.y1, a.y2));
    std::optional<CTileRowWriter> tnWriter;
    if (writeTN)
    {
        // There is no pixel by pixel way to fill the normals map, so without height rows the tile
        // fails here.
        if (!normalRows)
            return PixelFail("cannot read the heightfield by rows");
        tnWriter.emplace(&tn, Clipped(tn, a.x1, a.x2, a.y1, a.y2));
    }
    // Whole rows can go through the dry kernel only when water, shadow and highlight are all off,
    // since each of these needs a decision for each pixel.
    const bool dryRows = !wm && !sh && !pSpec && (fused ? static_cast<bool>(normalRows) : !calcNormals && tnReader);
    // Lives outside lightRow so that its storage is used again from row to row. It holds normals
    // that are needed for lighting but not kept.
    std::vector<int8_t> ownNormals;
    // The 1.0f stands where LightPixel has its shadow factor, in the same order of multiplication,
    // so the rounding is the same.
    DryLightTerms dry = DryTerms(light, 1.0f * prm.Intensity * prm.SunAmbRatio);
    // The value came in as a plain number, so it is held to the enum's range before the cast.
    dry.Widest = static_cast<DryLightKernel>(
        std::clamp(widest, static_cast<int32_t>(DryLightKernel::Portable), static_cast<int32_t>(DryLightKernel::Avx512)));
    // The normals of a row into the normals map, lit into lm as they are
    // made when lm is given; what the writer returns keeps them until its
    // next row.
    const auto normalsRow = [&](int y, int xa, int xb, uint8_t* lm) -> const uint8_t* {
        uint8_t* p = tnWriter->Row(y, xa, xb);
        if (!normalRows.Row(y, xa, xb, reinterpret_cast<int8_t*>(p), lm ? &dry : nullptr, lm))
        {
            PixelFail("cannot calculate the normals of a row");
            return nullptr;
        }
        // Commits only the normals; the light map row filled alongside is committed by lightRow
        // itself.
        if (!tnWriter->Commit())
        {
            PixelFail("cannot set normals map row");
            return nullptr;
        }
        return p;
    };
    // Lights pixels xa to xb of one row into the writers' buffers, commits them and adds the row's
    // samples to the block's mean. A false result stops the walk for this tile.
    const auto lightRow = [&](int y, int xa, int xb) {
        if (dryRows)
        {
            uint8_t* lmp = lmWriter.Row(y, xa, xb);
            if (writeTN)
            {
                if (!normalsRow(y, xa, xb, lmp))
                    return false;
            }
            else if (fused)
            {
                // Three bytes for each pixel, both ends included: xa = 64 to xb = 127 takes 192.
                ownNormals.resize(3 * static_cast<size_t>(xb - xa + 1));
                if (!normalRows.Row(y, xa, xb, ownNormals.data(), &dry, lmp))
                    return PixelFail("cannot calculate the normals of a row");
            }
            else if (const uint8_t* tnp = tnReader.Row(y, xa, xb))
                calc_DryLightRun(dry, tnp, lmp, xb - xa + 1);
            else
                return PixelFail("cannot retrieve normal map row");
            if (!lmWriter.Commit())
                return PixelFail("cannot set light map row");
            if (y % sample == 0)
                for (int x = (xa + sample - 1) / sample * sample; x <= xb; x += sample)
                {
                    const uint8_t* p = lmp + 3 * (x - xa);
                    mean.Add(p[0], p[1], p[2]);
                }
            return true;
        }
        // The normals of the row: as just written, read from the map's
        // rows, or worked out pixel by pixel.
        const uint8_t* tnp = nullptr;
        // Checked before tnReader, because the normals map's old contents must not light a row
        // that this pass is about to replace. Null is passed for lm since these pixels need the
        // full treatment below.
        if (writeTN)
        {
            if (!(tnp = normalsRow(y, xa, xb, nullptr)))
                return false;
        }
        else if (!calcNormals && tnReader && !(tnp = tnReader.Row(y, xa, xb)))
            return PixelFail("cannot retrieve normal map row");
        uint8_t* lmp = lmWriter.Row(y, xa, xb);
        uint8_t* specp = specWriter ? specWriter->Row(y, xa, xb) : nullptr;
        // Once for the row and before its first pixel, as Count and Centre know only the rows
        // loaded last.
        if (sh)
            shadowRows.Load(y, xa, xb);
        // A null tnp makes lightOne find the normal itself. A failed pixel leaves before Commit,
        // so an unfinished row is not committed.
        for (int x = xa; x <= xb; ++x)
            if (!lightOne(x, y, tnp ? tnp + 3 * (x - xa) : nullptr, lmp + 3 * (x - xa),
                          specp ? specp + 3 * (x - xa) : nullptr))
                return false;
        if (!lmWriter.Commit())
            return PixelFail("cannot set light map row");
        if (specWriter && !specWriter->Commit())
            return PixelFail("cannot set specular light map row");
        if (y % sample == 0)
            for (int x = (xa + sample - 1) / sample * sample; x <= xb; x += sample)
            {
                const uint8_t* p = lmp + 3 * (x - xa);
                mean.Add(p[0], p[1], p[2]);
            }
        return true;
    };
    // The colour the block's cell shows is the mean of the samples gathered by lightRow since the
    // last block.
    const auto blockDone = [&](int, int) { return mean.Take(); };
    return calc_WalkTileRows(tile, walk, lightRow, blockDone);
}

// A lookup that succeeds but yields null counts as a failure too, so callers may use the pointer
// without another test.
bool GetProjectMap(const char* name, CMapWrap** ppMap, const char* heading, const char* reason)
{
    if (GetMap(name, ppMap) && *ppMap)
        return true;
    return ReportFailureHeaded(heading, reason);
}

// The project maps the light map reads and writes; the texture map only when
// asked for (the whole-map run frees it).
struct LightMaps
{
    // The structured bindings in calc_LM_lighting and GenLightMap take these fields by position,
    // so adding or moving one means changing both.
    CMapWrap* pLM = nullptr;
    CMapWrap* pSpec = nullptr;
    CMapWrap* pSH = nullptr;
    CMapWrap* pTN = nullptr;
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pTX = nullptr;

    // Stops at the first map it cannot get and reports only that one. Without texture, pTX stays
    // null.
    bool Get(const char* heading, bool texture)
    {
        return GetProjectMap("LM", &pLM, heading, "cannot get light map handle") &&
               GetProjectMap("SpecLM", &pSpec, heading, "cannot get specular light map handle") &&
               GetProjectMap("SH", &pSH, heading, "cannot get shadow map handle") &&
               GetProjectMap("TN", &pTN, heading, "cannot get terrain normals handle") &&
               GetProjectMap("HF", &pHF, heading, "cannot get heightfield handle") &&
               GetProjectMap("WM", &pWM, heading, "cannot get water map handle") &&
               (!texture || GetProjectMap("TX", &pTX, heading, "cannot get texture map handle"));
    }
};

// Climates that cannot be had are passed over and the results of fn are ignored, so one failing
// climate does not stop the others.
void ForEachClimate(CMapGroup& group, bool (CClimate::*fn)())
{
    for (int i = 0; i < group.nClimates(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (group.GetClimate(i, &pClimate) && pClimate)
            (pClimate->*fn)();
    }
}

// Rounds up for positive values: 10 pixels in cells of 4 need (10 + 3) / 4 = 3 cells.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}
} // namespace

// --- The lighting run ------------------------------------------------------------------------

bool calc_LM_lighting(CMapGroup& group, const LightRunFlags* run)
{
    WriteLogStr("Calculating bilinear lighting");
    const uint64_t startMs = platform::GetTickCount64();
    const auto fail = [](const char* reason) { return ReportFailureHeaded(kLightHeading, reason); };
    LightMaps maps;
    if (!maps.Get(kLightHeading, false))
        return false;
    auto [pLM, pSpec, pSH, pTN, pHF, pWM, pTX] = maps;
    CVar* pSettings = nullptr;
    if (!group.Settings().List().GetItemA("LM", &pSettings) || !pSettings)
        return fail("cannot get light map settings");
    if (!pSettings->GetList())
        return fail("invalid handle to light map settings");

    float azim = 0.0f;
    float elev = 0.0f;
    bool useWM = false;
    bool shadow = false;
    bool specular = false;
    float ratio = 0.0f;
    float brightness = 0.0f;
    colour sun{};
    colour amb{};
    colour specColour{};
    if (!group.Settings().Get("LM.Azim", VarID_float, &azim))
        return fail("cannot get Azim setting");
    if (!group.Settings().Get("LM.Elev", VarID_float, &elev))
        return fail("cannot get Elev setting");
    if (!group.Settings().Get("LM.UseWM", VarID_bool, &useWM))
        return fail("cannot get UseWM setting");
    if (!group.Settings().Get("LM.ShadowFlag", VarID_bool, &shadow))
        return fail("cannot get ShadowFlag setting");
    group.Settings().Get("LM.SpecularFlag", VarID_bool, &specular);
    if (!group.Settings().Get("LM.SunAmbRatio", VarID_float, &ratio))
        return fail("cannot get SunAmbRatio setting");
    if (!group.Settings().Get("LM.Brightness", VarID_float, &brightness))
        return fail("cannot get Brightness setting");
    if (!group.Settings().Get("LM.Sun", VarID_colour, &sun))
        return fail("cannot get Sun colour setting");
    if (!group.Settings().Get("LM.Amb", VarID_colour, &amb))
        return fail("cannot get Amb colour setting");
    // Highlights are an extra: without their colour the run goes on without them, while the
    // settings above end it.
    if (!group.Settings().Get("LM.Spec", VarID_colour, &specColour))
        specular = false;
    int32_t lmInHF = 1;
    int32_t tnInHF = 1;
    int32_t amInHF = 1;
    bool bump = false;
    bool tnBump = false;
    // A missing or senseless resolution falls back to 1, which also meets the check in ReadParams.
    if (!group.Settings().Get("LM.LM_in_HF", VarID_int, &lmInHF) || lmInHF < 1)
        lmInHF = 1;
    if (!group.Settings().Get("TN.TN_in_HF", VarID_int, &tnInHF) || tnInHF < 1)
        tnInHF = 1;
    if (!group.Settings().Get("AM.AM_in_HF", VarID_int, &amInHF) || amInHF < 1)
        amInHF = 1;
    group.Settings().Get("LM.BumpMapping", VarID_bool, &bump);
    group.Settings().Get("TN.BumpMapping", VarID_bool, &tnBump);
    if (bump && tnBump)
    {
        ReportWarningFailure("calc_LM_lighting", "bump mapping was already applied to the normals map");
        bump = false;
    }
    // The calling run may have turned shadows or water off for itself alone.
    if (run)
    {
        shadow = shadow && run->Shadow;
        useWM = useWM && run->Water;
    }
    CMapWrap* pAM = nullptr;
    if (bump && (!GetMap("AM", &pAM) || !pAM || !pAM->IsInitialised()))
        bump = false;
    if (useWM && !pWM->IsInitialised())
        useWM = false;
    // A run that writes the normals too needs them plain and at the light
    // map's resolution.
    const bool writeTN = run && run->Normals;
    int32_t rowKernel = static_cast<int32_t>(run ? run->Widest : DryLightKernel::Avx512);
    // An error rather than a fall back to plain lighting: LightTile would ignore WriteTN at other
    // resolutions, and GenLightMap would then mark normals as finished that were not written.
    if (writeTN && !(lmInHF == 1 && tnInHF == 1 && !bump && pTN->IsInitialisedAs(MAPTYPE_TN) &&
                     pTN->GetWidth() == pLM->GetWidth() && pTN->GetHeight() == pLM->GetHeight() &&
                     pHF->GetWidth() == pLM->GetWidth() && pHF->GetHeight() == pLM->GetHeight()))
        return fail("cannot calculate the normals in the lighting pass");

    vector3f absRGB{};
    bool fresnel = false;
    float defaultTx = 1.0f;
    if (useWM)
    {
        if (!group.Settings().Get("LM.AbsRGB", VarID_vector3f, &absRGB))
        {
            // The older name of the setting moves to the new one.
            if (!group.Settings().Get("LM.WaterAbs", VarID_vector3f, &absRGB))
                return fail("cannot get AbsRGB setting");
            group.Settings().Set("LM.AbsRGB", VarID_vector3f, &absRGB);
            group.Settings().Delete("LM.WaterAbs");
        }
        if (!group.Settings().Get("LM.DoFresnel", VarID_bool, &fresnel))
            return fail("cannot get DoFresnel setting");
        if (!group.Settings().Get("LM.DefaultTx", VarID_float, &defaultTx))
            return fail("cannot get DefaultTx setting");
    }
    if (!pLM->IsInitialisedAs(MAPTYPE_RGB))
        return fail("light map not initialised");
    if (shadow && !pSH->IsInitialisedAs(MAPTYPE_BYTE))
    {
        WriteLogStr("calc_LM_lighting notification:\r\n - shadow map is incorrect type; disabling shadow casting");
        shadow = false;
    }
    // Shadow pixels are looked up at the light map's own coordinates without scaling, so the sizes
    // must be equal.
    if (shadow && (pSH->GetWidth() != pLM->GetWidth() || pSH->GetHeight() != pLM->GetHeight()))
        return fail("shadow map is incorrect size");
    if (specular && (!pSpec->IsInitialisedAs(MAPTYPE_RGB) || pSpec->GetWidth() != pLM->GetWidth() ||
                     pSpec->GetHeight() != pLM->GetHeight()))
        specular = false;

    const int nx = pLM->GetWidth();
    const int ny = pLM->GetHeight();
    // About 4 x 4 tiles over a map in RAM, but none smaller than
    // kMinTilePixels, whose hand-over would cost more than its pixels; the
    // mosaic's own tiles otherwise. The progress grid keeps the cells of 4 x 4.
    int edge = 1;
    int tileEdge = 1;
    if (pLM->IsMosaic())
        edge = tileEdge = std::max(pLM->GetMosaicTileSize(), 1);
    else
    {
        // A 1024 x 1024 map gives g = 65536 and edge = 256, but kMinTilePixels raises tileEdge to
        // 512, so it runs as 2 x 2 tiles. At 8192 x 8192 both come to 2048 and there are 4 x 4
        // tiles.
        const int64_t g = std::max<int64_t>(pLM->GetPixelCount() / 16, 1);
        edge = std::max(static_cast<int>(std::sqrt(static_cast<double>(g))), 1);
        tileEdge = std::max(static_cast<int>(std::sqrt(static_cast<double>(std::max(g, kMinTilePixels)))), 1);
    }
    // Grid cells of a quarter tile, grown while the grid would be too fine.
    int cell = std::max(edge / 4, 1);
    // Widened to 64 bits before multiplying. A mosaic of 65536 x 65536 with tiles of 256 starts at
    // cells of 64, over a million in all, and doubles to 256, where it stops at the tile's edge
    // although 65536 cells are left.
    while (int64_t{CeilDiv(nx, cell)} * CeilDiv(ny, cell) > 16384 && cell < edge)
        cell = std::min(cell * 2, edge);
    const int gridW = CeilDiv(nx, cell);
    const int gridH = CeilDiv(ny, cell);
    CMapWrap* pGrid = group.Calc().ProgMapInit2(gridW, gridH, MAPTYPE_RGB, false);
    if (!pGrid)
        return ReportFailureHeaded(kLightHeading2, "cannot create progress map");

    if (bump)
        ForEachClimate(group, &CClimate::LoadAllMaterialBumps);
    // Uses the settled useWM, so a run with water turned off gets a transmission of 1.
    const LightVectors vec = calc_LM_Vectors(azim, elev, useWM, fresnel, defaultTx);
    group.Calc().StartProgressGrid("Calculating lighting", 2, true, true);

    IQelFunc* pTileFn = FN_GetQelFunc(kTileFunction);
    if (!pTileFn)
        return ReportFailureHeaded(kLightHeading2, "Cannot retrieve tile function");
    const std::vector<TileArea> areas = calc_TileAreas(nx, ny, tileEdge, tileEdge);
    // The tiles walk blocks of the grid's width; the count ends at the blocks they visit.
    const int bs = std::max(nx / gridW, 1);
    uint64_t blocks = 0;
    for (const TileArea& t : areas)
        blocks += static_cast<uint64_t>(t.x2 / bs - t.x1 / bs + 1) * static_cast<uint64_t>(t.y2 / bs - t.y1 / bs + 1);
    const CTileRun tileRun(group, blocks, kThrottleInterval);

    // The list handed to common belongs to this variable, so it has to stay alive until the tiles
    // have run.
    CVar params;
    const bool on = true;
    CVarList* pParams = params.Create(VarID_varlist, "params") ? params.GetList() : nullptr;
    // The names and types must agree with those ReadParams asks for. The chain stops at the first
    // item that cannot be added. WriteTN and RowKernel go in only when they differ from what
    // LightTile assumes without them.
    const bool built =
        pParams && pParams->AddValue(VarID_bool, "BumpMapFlag", &bump) &&
        pParams->AddValue(VarID_bool, "WaterFlag", &useWM) && pParams->AddValue(VarID_bool, "ShadowFlag", &shadow) &&
        pParams->AddValue(VarID_bool, "SpecularFlag", &specular) && pParams->AddValue(VarID_bool, "AntiAlias", &on) &&
        pParams->AddValue(VarID_float, "Intensity", &brightness) &&
        pParams->AddValue(VarID_float, "SunAmbRatio", &ratio) && pParams->AddValue(VarID_colour, "SunClr", &sun) &&
        pParams->AddValue(VarID_colour, "AmbClr", &amb) && pParams->AddValue(VarID_colour, "SpecClr", &specColour) &&
        pParams->AddValue(VarID_vector3c, "vl", &vec.vl) && pParams->AddValue(VarID_vector3c, "rvl", &vec.rvl) &&
        pParams->AddValue(VarID_float, "refincl", &vec.refincl) &&
        pParams->AddValue(VarID_vector3f, "AbsDepth", &absRGB) && pParams->AddValue(VarID_float, "Tx", &vec.Tx) &&
        pParams->AddValue(VarID_float, "TxAmb", &vec.TxAmb) && pParams->AddValue(VarID_int, "AM_in_HF", &amInHF) &&
        pParams->AddValue(VarID_int, "TN_in_HF", &tnInHF) && pParams->AddValue(VarID_int, "LM_in_HF", &lmInHF) &&
        (!writeTN || pParams->AddValue(VarID_bool, "WriteTN", &writeTN)) &&
        (rowKernel == static_cast<int32_t>(DryLightKernel::Avx512) ||
         pParams->AddValue(VarID_int, "RowKernel", &rowKernel));
    CVar tiles;
    if (!built || !tiles.Create(VarID_varlist, "TileList") || !tiles.GetList())
        return ReportFailureHeaded(kLightHeading2, "Cannot create tile info (list)");
    // Maps switched off above go in as null, and ReadParams then turns the matching flag off as
    // well.
    const TileCommon common{{{"pHF", pHF},
                             {"pTN", pTN},
                             {"pWM", pWM},
                             {"pAM", bump ? pAM : nullptr},
                             {"pSH", shadow ? pSH : nullptr},
                             {"pSpecLM", specular ? pSpec : nullptr},
                             {"pLM", pLM}},
                            pParams,
                            pGrid,
                            tileRun.Id()};
    for (const TileArea& t : areas)
        if (!calc_AddTileInfo(*tiles.GetList(), common, t))
            return ReportFailureHeaded(kLightHeading2, "Cannot create tile info (list)");
    const bool ok = threadman_RunTiles(pTileFn, tiles.GetList());
    // Comes before ok is tested, so the materials are let go after a failed run too.
    ForEachClimate(group, &CClimate::UnloadMaterials);
    if (!ok)
        return ReportFailureHeaded(kGenHeading2, "call to calcman failed");
    // Milliseconds to seconds, stored only for a run that succeeded.
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.LM.CalcLighting", VarID_float, &seconds);
    return true;
}

// --- The whole map -----------------------------------------------------------------------------

namespace
{
// Ends a run that writes the normals too: they are marked invalid unless the
// run finished them.
class NormalsFinish
{
public:
    // Built once the new normals map exists. From then on each way out of GenLightMap reports an
    // outcome, and an early return counts as failure through the destructor.
    NormalsFinish(CMapGroup& group, bool active) : m_Group(group), m_Active(active) {}
    ~NormalsFinish() { Finish(false); }
    NormalsFinish(const NormalsFinish&) = delete;
    NormalsFinish& operator=(const NormalsFinish&) = delete;
    // Only the first call has an effect. After Finish(true) the destructor finds m_Active false
    // and does not mark the good normals invalid.
    void Finish(bool ok)
    {
        if (m_Active)
            calc_TN_FinishPlainMap(m_Group, ok, m_StartMs);
        m_Active = false;
    }

private:
    CMapGroup& m_Group;
    bool m_Active;
    uint64_t m_StartMs = platform::GetTickCount64();
};

// calc_LM_GenMap; with normals, the normals map is made afresh and filled by
// the lighting pass (calc_TNLM_GenMap).
bool GenLightMap(CMapGroup& group, bool normals)
{
    WriteLogStr("Calculating light map");
    const auto fail = [](const char* reason) { return ReportFailureHeaded(kGenHeading, reason); };
    const auto fail2 = [](const char* reason) { return ReportFailureHeaded(kGenHeading2, reason); };
    LightMaps maps;
    if (!maps.Get(kGenHeading, true))
        return false;
    auto [pLM, pSpec, pSH, pTN, pHF, pWM, pTX] = maps;
    CVar* pSettings = nullptr;
    if (!group.Settings().List().GetItemA("LM", &pSettings) || !pSettings || !pSettings->GetList())
        return fail("cannot get light map settings");

    bool mosaic = false;
    group.Settings().Get("LM.MosaicFlag", VarID_bool, &mosaic);
    // A mosaic needs the project to have a path, so the user is asked to save first, and declining
    // ends the run.
    if (mosaic && !group.HasProjectPath() && !group.DemandSaveGroup())
    {
        ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
        return false;
    }
    bool shadow = false;
    bool recalc = true;
    float azim = 0.0f;
    float elev = 0.0f;
    bool specular = false;
    if (!group.Settings().Get("LM.ShadowFlag", VarID_bool, &shadow))
        return fail("cannot get ShadowFlag setting");
    group.Settings().Get("LM.RecalcShadowFlag", VarID_bool, &recalc);
    if (!group.Settings().Get("LM.Azim", VarID_float, &azim))
        return fail("cannot get Azim setting");
    // Brings a bearing from one turn into the range up to 180 and stores it: 270 becomes -90, the
    // same direction.
    if (azim > 180.0f)
    {
        azim -= 360.0f;
        group.Settings().Set("LM.Azim", VarID_float, &azim);
    }
    if (!group.Settings().Get("LM.Elev", VarID_float, &elev))
        return fail("cannot get Elev setting");
    group.Settings().Get("LM.SpecularFlag", VarID_bool, &specular);

    const char* const kInvalid = "data has been invalidated\r\nPlease re-calculate map before proceeding";
    // Made before NormalsFinish is set up, so a failure here ends the run without finishing
    // normals that were not started.
    if (normals && !calc_TN_NewPlainMap(group))
        return false;
    NormalsFinish tnFinish(group, normals);
    if (!pHF->IsInitialised())
        return fail2("heightfield not initialised");
    if (pHF->GetMapFlag(MAPFLAG_INVALID))
    {
        ShowNotification(std::string("Heightfield ") + kInvalid, platform::MB_ICONWARNING);
        return false;
    }
    CMapBusyHold busy;
    if (!TakeBusyOrTell(busy, pHF, "Heightfield is busy"))
        return false;
    if (!pTN->IsInitialised())
        return fail2("normals map not initialised");
    // Skipped when this run fills the normals itself, since their old state does not matter then.
    if (!normals && pTN->GetMapFlag(MAPFLAG_INVALID))
    {
        ShowNotification(std::string("Terrain normals ") + kInvalid, platform::MB_ICONWARNING);
        return false;
    }
    if (!TakeBusyOrTell(busy, pTN, "Normals map is busy"))
        return false;

    bool useWM = false;
    if (!group.Settings().Get("LM.UseWM", VarID_bool, &useWM))
    {
        ReportError("LM_GenMap error:\r\n - cannot get UseWM setting");
        return false;
    }
    // A water map that is not there now only turns water off for this run;
    // the project keeps asking for it.
    if (useWM && !pWM->IsInitialised())
    {
        WriteLogStr("calc_LM_GenMap notification:\r\n - water map not initialised; lighting without water");
        useWM = false;
    }
    if (useWM)
    {
        if (pWM->GetMapFlag(MAPFLAG_INVALID))
        {
            ShowNotification(std::string("Water map ") + kInvalid, platform::MB_ICONWARNING);
            return false;
        }
        if (!TakeBusyOrTell(busy, pWM, "Water map is busy"))
            return false;
    }

    // Freed so that AutoInitLM makes the map afresh from the present settings. The highlight map
    // goes even when highlights are off, so none from an earlier run stay beside the new light
    // map.
    if (pLM->IsInitialised())
        pLM->FreeMap(true);
    if (pSpec->IsInitialised())
        pSpec->FreeMap(true);
    if (!group.AutoInitLM())
        return fail2("cannot initialise light map");
    if (specular && !group.AutoInitSpecLM())
        return fail2("cannot initialise specular light map");

    if (shadow)
    {
        if (pSH->IsInitialised() || recalc)
        {
            // Any of these reasons erases the shadow map, and the first that fits is logged. A map
            // of the right size and type that is still valid is kept and used again when recalc is
            // off.
            const char* why = nullptr;
            if (pSH->IsInitialised() &&
                (pSH->GetWidth() != pLM->GetWidth() || pSH->GetHeight() != pLM->GetHeight()))
                why = "calc_LM_GenMap warning:\r\n - shadow map was incorrect size; erased for re-generation";
            else if (pSH->IsInitialised() && !pSH->IsMapType(MAPTYPE_BYTE))
                why = "calc_LM_GenMap warning:\r\n - shadow map was incorrect type; erased for re-generation";
            else if (pSH->IsInitialised() && pSH->GetMapFlag(MAPFLAG_INVALID))
                why = "calc_LM_GenMap notification:\r\n - shadow map was invalidated; erased for re-generation";
            else if (recalc)
                why = "calc_LM_GenMap notification:\r\n - RecalcShadowMap flag was set; shadow map was erased for "
                      "re-generation";
            if (why)
            {
                WriteLogStr(why);
                pSH->FreeMap(true);
            }
        }
        // A sun straight above casts no shadows onto a heightfield, so the cast and its stage are
        // skipped.
        if (elev >= 90.0f)
        {
            shadow = false;
            WriteLogStr("calc_LM_GenMap notification:\r\n - ElevDeg is 90; shadow casting is disabled");
        }
        else
        {
            if (!pSH->IsInitialised())
            {
                // A newly made shadow map holds no shadows yet, so it must be cast even when the
                // setting did not ask for it.
                recalc = true;
                if (!group.AutoInitSH())
                    return fail2("cannot initialise shadow map");
            }
            if (!TakeBusyOrTell(busy, pSH, "Shadow map is busy"))
                return false;
        }
    }
    // The output maps are taken only now, because they were freed and made again above.
    if (!TakeBusyOrTell(busy, pLM, "Light map is busy") ||
        (specular && !TakeBusyOrTell(busy, pSpec, "Specular map is busy")))
        return false;

    // The stages added must match the AdvanceStage calls below: two with shadows, whether cast or
    // reused, and one without.
    if (shadow)
        group.Calc().AddStage("Cast shadows");
    group.Calc().AddStage("Bilinear lighting");
    bool ok = true;
    if (shadow && recalc)
    {
        // fail2 reports and gives false without leaving the function, so the clean-up further down
        // still runs.
        ok = calc_SH_GenMap(group) || fail2("call to calc_SH_GenMap failed");
        // The cast gives the flag back; the lighting reads the map too.
        pSH->SetBusyFlag(true);
        group.Calc().AdvanceStage();
        group.Calc().ResetProgressWindow();
    }
    else if (shadow)
    {
        group.Calc().AdvanceStage();
    }
    // Passes on what was settled here, so a water map found missing or a sun overhead also holds
    // for the lighting, while the settings stay as they are.
    const LightRunFlags runFlags{shadow, useWM, normals};
    if (ok)
        ok = calc_LM_lighting(group, &runFlags) || fail2("call to calc_LM_lighting failed");

    group.Calc().SetTitle("Finalising light map");
    group.Calc().ResetProgressWindow();
    // Input maps kept as mosaics are flushed after a failed run too, and a flush that fails makes
    // the whole run a failure.
    for (CMapWrap* pMap : {pHF, pTN, useWM ? pWM : nullptr})
        if (pMap && pMap->GetAllocMode() == MAPALLOC_MOSAIC && !pMap->FlushMosaic(true))
            ok = fail("call to SaveMosaic failed");
    // Comes before the failure branch, so the light map is no longer held when it is freed there.
    busy.ReleaseAll();

    if (!ok)
    {
        // A partly lit map is thrown away rather than left looking finished. For a mosaic the
        // saved flag is cleared as well.
        pLM->FreeMap(true);
        if (mosaic)
            pLM->SetMapFlag(MAPFLAG_SAVED, false);
        if (specular)
        {
            pSpec->FreeMap(true);
            if (mosaic)
                pSpec->SetMapFlag(MAPFLAG_SAVED, false);
        }
        return fail2("terminating following errors");
    }
    // The normals' step comes first: finishing it marks the light map stale.
    tnFinish.Finish(true);
    // The texture and the later operations were made from the light map just replaced, so they are
    // marked stale and dropped from the record.
    pTX->SetMapFlag(MAPFLAG_INVALID, true);
    group.Settings().SetOpFlag("GenLM", true);
    group.Settings().DelOpsFollowing("GenLM");
    for (CMapWrap* pMap : {pLM, specular ? pSpec : nullptr})
        if (pMap)
        {
            pMap->SetMapFlag(MAPFLAG_READY, true);
            pMap->SetMapFlag(MAPFLAG_INVALID, false);
            pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
        }
    // A failed save is only logged: the light map in hand is good and stays marked as modified.
    if (mosaic && !group.SaveProjectFile())
        WriteLogStr("calc_LM_GenMap warning:\r\n - cannot save project file");
    group.Calc().SetTitle("Light map complete");
    group.Calc().ResetProgressWindow();
    group.Calc().AdvanceStage();
    return true;
}
} // namespace

bool calc_LM_GenMap(CMapGroup& group)
{
    return GenLightMap(group, false);
}

// Makes normals and light map together. Where both are plain and at the heightfield's resolution,
// one pass does both and each row is lit from normals just worked out. Otherwise the normals map
// is completed first and then lit from.
bool calc_TNLM_GenMap(CMapGroup& group)
{
    int32_t lmInHF = 1;
    bool lmBump = false;
    group.Settings().Get("LM.LM_in_HF", VarID_int, &lmInHF);
    group.Settings().Get("LM.BumpMapping", VarID_bool, &lmBump);
    // Missing settings leave the resolution at 1 and bumps off, which allows the single pass.
    // These conditions have to imply those calc_LM_lighting checks before writing normals, or the
    // run would end in an error there.
    if (calc_TN_PlainAtHF(group) && lmInHF <= 1 && !lmBump)
        return GenLightMap(group, true);
    if (!calc_TN_GenMap(group))
        return ReportFailureHeaded("calc_TNLM_GenMap error", "call to calc_TN_GenMap failed");
    return calc_LM_GenMap(group);
}

// --- Registered names ----------------------------------------------------------------------------

bool qelfunc_calc_LM_GenMap(CVar* pRval, CVar* pArgs)
{
    // Without a project the lambda returns false before calc_LM_GenMap is reached.
    return CalcWrap("calc.LM.GenMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kGenHeading, "cannot get group handle");
        return g && calc_LM_GenMap(*g);
    });
}

// Runs LightTile for one tile. calc_LM_lighting reaches it by name through FN_GetQelFunc, not by a
// direct call.
bool qelfunc_calc_LM_GenTile(CVar* pRval, CVar* pArgs)
{
    return calc_TileFunction(kTileDesc, pRval, pArgs, LightTile);
}

namespace
{
// The second name must stay equal to kTileFunction, or calc_LM_lighting cannot find its tile
// function.
const HostFnRow kRows[] = {
    CalcRow("calc.LM.GenMap", qelfunc_calc_LM_GenMap, "qelfunc_calc_LM_GenMap", CalcForm::NoArgs),
    CalcRow("calc.LM.GenTile", qelfunc_calc_LM_GenTile, "qelfunc_calc_LM_GenTile"),
};
} // namespace

std::span<const HostFnRow> Calc_LightRows()
{
    // The span only points at the table, which is static and so outlasts the callers.
    return kRows;
}
