#include "calc/derived/AttrPixel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "project/model/CMapGroup.h"
#include "vars/CPerlinGen.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kGenPixel = "calc_AM_GenPixel error:\r\n - ";
constexpr const char* kGenPixelEx = "calc_AM_GenPixelEx error:\r\n - ";
constexpr const char* kGenPixel2 = "calc_AM_GenPixel2 error:\r\n - ";

bool Fail(const char* prefix, const std::string& reason)
{
    ReportError(prefix + reason);
    return false;
}

// The Perlin terms of the land types at height-field resolution over a band
// of rows of the window (the block a tile walks), a whole band at a time:
// PerlinBlock gives PerlinPixel bit for bit at a fraction of its cost. A
// pixel outside the window gets PerlinPixel.
class PerlinBand
{
public:
    static constexpr int kRows = 16;

    void SetWindow(int x1, int x2, int y1, int y2)
    {
        m_X1 = x1;
        m_X2 = x2;
        m_Y1 = y1;
        m_Y2 = y2;
        m_BandY = -1;
        for (Term& t : m_Terms)
            t.Filled = false;
    }

    // Term slot of land type slot s: 2 s (Noise1) or 2 s + 1 (Noise2). The
    // noise is read at (x + ox, y + oy); a slot keeps one offset.
    float Value(size_t slot, const CPerlinGen& gen, int x, int y, int ox = 0, int oy = 0)
    {
        if (x < m_X1 || x > m_X2 || y < m_Y1 || y > m_Y2)
            return gen.PerlinPixel(x + ox, y + oy);
        return Row(slot, gen, y, ox, oy)[x - m_X1];
    }
    bool Covers(int x1, int x2, int y) const { return x1 >= m_X1 && x2 <= m_X2 && y >= m_Y1 && y <= m_Y2; }
    int X1() const { return m_X1; }
    // The values of row y (inside the window) from column X1 on; valid
    // until the band moves.
    const float* Row(size_t slot, const CPerlinGen& gen, int y, int ox = 0, int oy = 0)
    {
        const int bandY = m_Y1 + (y - m_Y1) / kRows * kRows;
        if (bandY != m_BandY)
        {
            m_BandY = bandY;
            for (Term& t : m_Terms)
                t.Filled = false;
        }
        if (slot >= m_Terms.size())
            m_Terms.resize(slot + 1);
        Term& t = m_Terms[slot];
        const int w = m_X2 - m_X1 + 1;
        if (!t.Filled)
        {
            const int h = std::min(kRows, m_Y2 - bandY + 1);
            t.Values.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            gen.PerlinBlock(m_X1 + ox, bandY + oy, w, h, t.Values.data(), w, Weights(gen.Frequency, ox, oy));
            t.Filled = true;
        }
        return t.Values.data() + static_cast<size_t>(y - bandY) * static_cast<size_t>(w);
    }

private:
    struct Term
    {
        bool Filled = false;
        std::vector<float> Values;
    };
    // The terms of one frequency and offset share their cosine weights
    // within a band, and the bands of a block their columns' weights.
    struct SharedWeights
    {
        float Frequency = 0.0f;
        int Ox = 0;
        int Oy = 0;
        CPerlinWeights Weights;
    };
    CPerlinWeights& Weights(float frequency, int ox, int oy)
    {
        for (SharedWeights& e : m_Weights)
            if (std::bit_cast<uint32_t>(e.Frequency) == std::bit_cast<uint32_t>(frequency) && e.Ox == ox && e.Oy == oy)
                return e.Weights;
        SharedWeights& e = m_Weights.emplace_back();
        e.Frequency = frequency;
        e.Ox = ox;
        e.Oy = oy;
        return e.Weights;
    }
    // One entry per frequency and offset met (a few per land type at most);
    // the weights follow the place they are asked for.
    std::deque<SharedWeights> m_Weights;
    int m_X1 = 0;
    int m_X2 = -1;
    int m_Y1 = 0;
    int m_Y2 = -1;
    int m_BandY = -1;
    std::vector<Term> m_Terms;
};

// The score of one land type; c is 0 at height-field resolution, else the
// ratio of the finer map. term(amp, freq, nOct, index) gives the value of
// Perlin term index (0: Noise1, 1: Noise2) at the pixel.
template <typename TermFn>
float ScoreWith(int x, int y, int c, const CLandType* pLT, const CClimate* pCli, const float* pAlt,
                const float* pGrad, const float* pCurv, const float* pWater, const float* pSalin, TermFn&& term)
{
    if (!pLT || !pCli || !pLT->Enabled || !pAlt)
        return kAM_ScoreExcluded;
    const float alt = *pAlt;
    float ramp = 1.0f;
    bool ramped = false;
    if (pLT->MinAltFlag)
    {
        // A reversed pair is read in order; the stored one is put in order
        // before calculations start (calc_AM_OrderAltitudeLimits).
        const float lo = std::min(pLT->MinAlt1, pLT->MinAlt2);
        const float hi = std::max(pLT->MinAlt1, pLT->MinAlt2);
        if (alt < lo)
            return kAM_ScoreExcluded;
        if (lo != hi && alt < hi)
        {
            ramp = std::fabs((alt - lo) / (hi - lo));
            ramped = true;
        }
    }
    if (pLT->MaxAltFlag)
    {
        const float lo = std::min(pLT->MaxAlt1, pLT->MaxAlt2);
        const float hi = std::max(pLT->MaxAlt1, pLT->MaxAlt2);
        if (alt > hi)
            return kAM_ScoreExcluded;
        if (lo != hi && alt > lo)
        {
            ramp = 1.0f - std::fabs((alt - lo) / (hi - lo));
            ramped = true;
        }
    }
    float s = pLT->BaseProb;
    if (pLT->Grad != 0.0f && pGrad)
        s += pLT->Grad * pCli->GlobalGrad * *pGrad;
    if (pLT->Curv != 0.0f && pCurv)
        s += pLT->Curv * pCli->GlobalCurv * *pCurv;
    if (pWater && pLT->Water != 0.0f)
    {
        const float depth = *pWater - alt;
        float proximity = 1.0f;
        if (depth < 0.0f)
            proximity = c > 0 ? std::exp(-(std::numbers::ln2_v<float> / 10.0f) * std::fabs(depth))
                              : static_cast<float>(std::exp(-(std::numbers::ln2 / 10.0) * std::fabs(double(depth))));
        float w = pLT->Water;
        if (pSalin)
            w *= pLT->Salin * *pSalin * pCli->GlobalSalin + 1.0f;
        s += w * proximity * pCli->GlobalWater;
    }
    if (pLT->RandAmp != 0.0f)
    {
        // x*x*y + key wraps in 32 bits, as the lattice hash does.
        const uint32_t ux = static_cast<uint32_t>(x);
        const uint32_t key = ux * ux * static_cast<uint32_t>(y) + static_cast<uint32_t>(pLT->RandKey);
        s += CPerlinGen::Noise(x, y, static_cast<int32_t>(key)) * pLT->RandAmp;
    }
    const auto perlin = [&](float amp, float freq, int nOct, size_t index) {
        if (nOct <= 0 || !(amp > 0.0f) || !(freq > 0.0f))
            return;
        s += term(amp, freq, nOct, index);
    };
    perlin(pLT->Noise1Amp, pLT->Noise1Freq, pLT->Noise1nOct, 0);
    perlin(pLT->Noise2Amp, pLT->Noise2Freq, pLT->Noise2nOct, 1);
    return ramped ? s * ramp : s;
}

// ScoreWith of one pixel on its own. At height-field resolution a band, when
// given, supplies the Perlin terms (slot: the land type's, see PerlinBand).
float Score(int x, int y, int c, const CLandType* pLT, const CClimate* pCli, const float* pAlt, const float* pGrad,
            const float* pCurv, const float* pWater, const float* pSalin, PerlinBand* pBand = nullptr,
            size_t slot = 0)
{
    return ScoreWith(x, y, c, pLT, pCli, pAlt, pGrad, pCurv, pWater, pSalin,
                     [&](float amp, float freq, int nOct, size_t index) {
                         CPerlinGen gen;
                         if (c > 0)
                         {
                             gen.Init(freq / static_cast<float>(c), nOct, 0.5f, amp, pLT->RandKey);
                             return gen.PerlinPixel(x * c, y * c);
                         }
                         gen.Init(freq, nOct, 0.5f, amp, pLT->RandKey);
                         return pBand ? pBand->Value(2 * slot + index, gen, x, y) : gen.PerlinPixel(x, y);
                     });
}

// The row inputs of GenRow, by pixel; water and salinity where Has* is set.
struct RowPixels
{
    const float* Alt;
    const float* Grad;
    const float* Curv;
    const float* Water;
    const uint8_t* HasWater;
    const float* Salin;
    const uint8_t* HasSalin;
};

// ScoreWith of an enabled land type at height-field resolution for pixels
// x0 .. x0 + n - 1 of row y, a term at a time along the row, each pixel's
// operations those of ScoreWith in its order. termRow(amp, freq, nOct, index)
// gives the row of a Perlin term from x0 on; ramp and flags are scratch.
template <typename TermRowFn>
void ScoreRow(int x0, int y, int n, const CLandType& lt, const CClimate& cli, const RowPixels& in, float* out,
              float* ramp, uint8_t* flags, TermRowFn&& termRow)
{
    constexpr uint8_t kExcluded = 1;
    constexpr uint8_t kRamped = 2;
    std::fill(flags, flags + n, uint8_t{0});
    if (lt.MinAltFlag)
    {
        const float lo = std::min(lt.MinAlt1, lt.MinAlt2);
        const float hi = std::max(lt.MinAlt1, lt.MinAlt2);
        for (int p = 0; p < n; ++p)
        {
            const float alt = in.Alt[p];
            if (alt < lo)
                flags[p] = kExcluded;
            else if (lo != hi && alt < hi)
            {
                ramp[p] = std::fabs((alt - lo) / (hi - lo));
                flags[p] = kRamped;
            }
        }
    }
    if (lt.MaxAltFlag)
    {
        const float lo = std::min(lt.MaxAlt1, lt.MaxAlt2);
        const float hi = std::max(lt.MaxAlt1, lt.MaxAlt2);
        for (int p = 0; p < n; ++p)
        {
            const float alt = in.Alt[p];
            if (alt > hi)
                flags[p] |= kExcluded;
            else if (lo != hi && alt > lo)
            {
                ramp[p] = 1.0f - std::fabs((alt - lo) / (hi - lo));
                flags[p] |= kRamped;
            }
        }
    }
    if (std::all_of(flags, flags + n, [](uint8_t f) { return (f & kExcluded) != 0; }))
    {
        std::fill(out, out + n, kAM_ScoreExcluded);
        return;
    }
    std::fill(out, out + n, lt.BaseProb);
    if (lt.Grad != 0.0f)
    {
        const float g = lt.Grad * cli.GlobalGrad;
        for (int p = 0; p < n; ++p)
            out[p] += g * in.Grad[p];
    }
    if (lt.Curv != 0.0f)
    {
        const float g = lt.Curv * cli.GlobalCurv;
        for (int p = 0; p < n; ++p)
            out[p] += g * in.Curv[p];
    }
    if (lt.Water != 0.0f)
        for (int p = 0; p < n; ++p)
        {
            if (!in.HasWater[p])
                continue;
            const float depth = in.Water[p] - in.Alt[p];
            float proximity = 1.0f;
            if (depth < 0.0f)
                proximity = static_cast<float>(std::exp(-(std::numbers::ln2 / 10.0) * std::fabs(double(depth))));
            float w = lt.Water;
            if (in.HasSalin[p])
                w *= lt.Salin * in.Salin[p] * cli.GlobalSalin + 1.0f;
            out[p] += w * proximity * cli.GlobalWater;
        }
    if (lt.RandAmp != 0.0f)
        for (int p = 0; p < n; ++p)
        {
            const int x = x0 + p;
            const uint32_t ux = static_cast<uint32_t>(x);
            const uint32_t key = ux * ux * static_cast<uint32_t>(y) + static_cast<uint32_t>(lt.RandKey);
            out[p] += CPerlinGen::Noise(x, y, static_cast<int32_t>(key)) * lt.RandAmp;
        }
    const auto perlin = [&](float amp, float freq, int nOct, size_t index) {
        if (nOct <= 0 || !(amp > 0.0f) || !(freq > 0.0f))
            return;
        const float* term = termRow(amp, freq, nOct, index);
        for (int p = 0; p < n; ++p)
            out[p] += term[p];
    };
    perlin(lt.Noise1Amp, lt.Noise1Freq, lt.Noise1nOct, 0);
    perlin(lt.Noise2Amp, lt.Noise2Freq, lt.Noise2nOct, 1);
    for (int p = 0; p < n; ++p)
        if (flags[p] & kExcluded)
            out[p] = kAM_ScoreExcluded;
        else if (flags[p] & kRamped)
            out[p] *= ramp[p];
}

// The climate's land types from 1 on, best score first; ties keep the lower
// index. allowed, when given, limits the candidates.
template <typename ScoreFn>
void BestLandType(const CClimate& climate, int& best, float& bestScore, ScoreFn&& score)
{
    const int n = climate.nLandTypes();
    for (int i = 1; i < n; ++i)
    {
        CLandType* pLT = nullptr;
        if (!climate.GetLandType(i, &pLT) || !pLT || !pLT->Enabled)
            continue;
        const float s = score(pLT);
        if (s > bestScore)
        {
            bestScore = s;
            best = i;
        }
    }
}

// The generator of the climates' blend noise; frequency 0.03 / c.
CPerlinGen BlendNoise(int c)
{
    CPerlinGen gen;
    gen.Init(0.03f / static_cast<float>(c), 3, 0.6f, 0.5f, 55);
    return gen;
}

double BlendWeight(int x, int y, int cx, int cy, int n, int cell)
{
    const double dx = (x - ((cx + n % 3 - 1) * cell + cell / 2)) / static_cast<double>(cell);
    const double dy = (y - ((cy + n / 3 - 1) * cell + cell / 2)) / static_cast<double>(cell);
    return std::sqrt(std::max(0.0, 1.0 - std::fabs(dx)) * std::max(0.0, 1.0 - std::fabs(dy)));
}

// Links each entry to the first entry of the same climate (itself for a
// first occurrence, -1 without a climate); the number of distinct climates.
template <size_t N>
int MarkDuplicates(const std::array<int, N>& climates, std::array<int, N>& first)
{
    int k = 0;
    for (size_t n = 0; n < N; ++n)
    {
        first[n] = -1;
        if (climates[n] < 0)
            continue;
        first[n] = static_cast<int>(n);
        for (size_t m = 0; m < n; ++m)
            if (climates[m] == climates[n])
            {
                first[n] = first[m];
                break;
            }
        if (first[n] == static_cast<int>(n))
            ++k;
    }
    return k;
}

float WaterLevel(const uint8_t* px)
{
    float level = 0.0f;
    std::memcpy(&level, px + 4, sizeof(float));
    return level;
}

CMapWrap* Usable(CMapWrap* pMap)
{
    return pMap && pMap->IsInitialised() ? pMap : nullptr;
}

// One map as the pixel choice reads it: straight from its buffer when it is
// one block in RAM, else through the map (a mosaic, locked by the caller).
struct Reader
{
    CMapWrap* Map = nullptr;
    const uint8_t* Base = nullptr; // null: through the map
    size_t Stride = 0;
    int Nx = 0;
    int Ny = 0;
    int Bpp = 0;
    bool Wrap = false;
    float Scale = 1.0f;

    void Bind(CMapWrap* pMap)
    {
        Map = Usable(pMap);
        Base = nullptr;
        if (!Map)
            return;
        Nx = Map->GetWidth();
        Ny = Map->GetHeight();
        Bpp = Map->GetPixelSize();
        Wrap = Map->GetWrapFlag();
        Scale = Map->GetHorizScale();
        if (Map->IsMosaic() || !Map->IsContiguous())
            return;
        Base = static_cast<const uint8_t*>(Map->GetDataPtr());
        Stride = static_cast<size_t>(Nx) * static_cast<size_t>(Bpp);
    }
    bool Direct() const { return Base != nullptr; }
    // As CMapWrap::GetPixel: wrapped on a wrapping map, else false outside.
    bool Get(int x, int y, void* dst) const
    {
        if (!Base)
            return Map->GetPixel(x, y, dst);
        if (Wrap)
        {
            x %= Nx;
            if (x < 0)
                x += Nx;
            y %= Ny;
            if (y < 0)
                y += Ny;
        }
        else if (static_cast<unsigned>(x) >= static_cast<unsigned>(Nx) ||
                 static_cast<unsigned>(y) >= static_cast<unsigned>(Ny))
            return false;
        std::memcpy(dst, Base + static_cast<size_t>(y) * Stride + static_cast<size_t>(x) * static_cast<size_t>(Bpp),
                    static_cast<size_t>(Bpp));
        return true;
    }
};

// The height-field derivatives and interpolation of maps/MapExt and
// CMapWrap, computed the same way from the rows of a map in RAM; a mosaic,
// and every case that reports, goes through those functions.
using DiffFn = bool (*)(CMapWrap*, int, int, float*);
using DiffExFn = bool (*)(CMapWrap*, double, double, float*);

bool Slope(const Reader& hf, int x, int y, bool alongX, float& out)
{
    out = 0.0f;
    const DiffFn viaMap = alongX ? mxHF_xDiff : mxHF_yDiff;
    if (!hf.Direct())
        return viaMap(hf.Map, x, y, &out);
    if (x > 0 && y > 0 && x < hf.Nx - 1 && y < hf.Ny - 1 && hf.Bpp == static_cast<int>(sizeof(float)))
    {
        // Both neighbours inside: the sum below, read straight from the rows.
        const float* row = reinterpret_cast<const float*>(hf.Base + static_cast<size_t>(y) * hf.Stride) + x;
        const ptrdiff_t step = alongX ? 1 : static_cast<ptrdiff_t>(hf.Nx);
        const float h = row[0];
        double sum = 0.0;
        sum += h - row[-step];
        sum += row[step] - h;
        out = static_cast<float>(sum / (hf.Scale * 2));
        return true;
    }
    float h = 0.0f;
    if (!hf.Get(x, y, &h))
        return false;
    const int dx = alongX ? 1 : 0;
    const int dy = alongX ? 0 : 1;
    double sum = 0.0;
    int n = 0;
    for (int side = -1; side <= 1; side += 2)
    {
        float hn = 0.0f;
        if (!hf.Get(x + side * dx, y + side * dy, &hn))
            continue;
        sum += side < 0 ? h - hn : hn - h;
        ++n;
    }
    if (n == 0)
        return viaMap(hf.Map, x, y, &out);
    out = static_cast<float>(sum / (hf.Scale * n));
    return true;
}

bool Bend(const Reader& hf, int x, int y, bool alongX, float& out)
{
    out = 0.0f;
    if (!hf.Direct())
        return (alongX ? mxHF_xCurv : mxHF_yCurv)(hf.Map, x, y, &out);
    if (x > 0 && y > 0 && x < hf.Nx - 1 && y < hf.Ny - 1 && hf.Bpp == static_cast<int>(sizeof(float)))
    {
        const float* row = reinterpret_cast<const float*>(hf.Base + static_cast<size_t>(y) * hf.Stride) + x;
        const ptrdiff_t step = alongX ? 1 : static_cast<ptrdiff_t>(hf.Nx);
        const float h = row[0];
        out = static_cast<float>(((row[step] - h) - (h - row[-step])) / hf.Scale);
        return true;
    }
    const int dx = alongX ? 1 : 0;
    const int dy = alongX ? 0 : 1;
    float h = 0.0f;
    float hl = 0.0f;
    float hr = 0.0f;
    if (!hf.Get(x, y, &h) || !hf.Get(x - dx, y - dy, &hl) || !hf.Get(x + dx, y + dy, &hr))
        return false;
    out = static_cast<float>(((hr - h) - (h - hl)) / hf.Scale);
    return true;
}

int Corner(double v)
{
    int c = static_cast<int>(std::trunc(v));
    if (v < 0)
        --c;
    return c;
}

// Positions far outside any map go through the map, which refuses them.
bool Addressable(double x, double y)
{
    return std::fabs(x) < 1e9 && std::fabs(y) < 1e9;
}

// The blends of a cell's corners that the point functions below and the
// cells after them share, so that a value blended from a cell's corners is
// the point function's to the bit. Corners in the order (x0, y0),
// (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1); fx, fy the fractions past
// (x0, y0).

// Bilinear over the corners that have a value; false when none has.
inline bool BlendPresent(double fx, double fy, const float v[4], const bool ok[4], float& out)
{
    double sum = 0.0;
    double weights = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        if (!ok[j])
            continue;
        const double w = ((j & 1) ? fx : 1.0 - fx) * (j >= 2 ? fy : 1.0 - fy);
        sum += v[j] * w;
        weights += w;
    }
    if (weights == 0.0)
        return false;
    out = static_cast<float>(sum / weights);
    return true;
}

// Each row's pair mixed along x, then the two rows along y.
inline float BlendRows(double fx, double fy, const float c[4])
{
    const double row0 = (1.0 - fx) * c[0] + fx * c[1];
    const double row1 = (1.0 - fx) * c[2] + fx * c[3];
    return static_cast<float>((1.0 - fy) * row0 + fy * row1);
}

// The same mix in the order the map's curvature takes it.
inline float BlendCorners(double fx, double fy, const float c[4])
{
    return static_cast<float>(((1.0 - fx) * c[2] + fx * c[3]) * fy + (1.0 - fy) * ((1.0 - fx) * c[0] + fx * c[1]));
}

bool SlopeEx(const Reader& hf, double x, double y, bool alongX, float& out)
{
    out = 0.0f;
    const DiffExFn viaMap = alongX ? mxHF_xDiffEx : mxHF_yDiffEx;
    if (!hf.Direct() || !Addressable(x, y))
        return viaMap(hf.Map, x, y, &out);
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    float d[4] = {}; // a row outside, or a slope not read, weighs 0
    for (int r = 0; r < 2; ++r)
    {
        const int yr = y0 + r;
        if (!hf.Wrap && static_cast<unsigned>(yr) >= static_cast<unsigned>(hf.Ny))
            continue;
        const bool ok0 = Slope(hf, x0, yr, alongX, d[2 * r]);
        const bool ok1 = Slope(hf, x0 + 1, yr, alongX, d[2 * r + 1]);
        if (!ok0 && !ok1)
            return viaMap(hf.Map, x, y, &out);
        if (!ok0)
            d[2 * r] = 0.0f;
        if (!ok1)
            d[2 * r + 1] = 0.0f;
    }
    out = BlendRows(fx, fy, d);
    return true;
}

bool BendEx(const Reader& hf, double x, double y, bool alongX, float& out)
{
    out = 0.0f;
    if (!hf.Direct() || !Addressable(x, y))
        return (alongX ? mxHF_xCurvEx : mxHF_yCurvEx)(hf.Map, x, y, &out);
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    float c[4] = {};
    for (int j = 0; j < 4; ++j)
        Bend(hf, x0 + (j & 1), y0 + (j >> 1), alongX, c[j]);
    out = BlendCorners(fx, fy, c);
    return true;
}

// The bilinear value of a float map (height field, salinity).
bool InterpFloat(const Reader& m, double x, double y, float& out)
{
    if (!m.Direct() || !Addressable(x, y))
        return m.Map->LinInterp(x, y, &out);
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    float v[4] = {};
    bool ok[4] = {};
    for (int j = 0; j < 4; ++j)
        ok[j] = m.Get(x0 + (j & 1), y0 + (j >= 2 ? 1 : 0), &v[j]);
    return BlendPresent(fx, fy, v, ok, out) || m.Map->LinInterp(x, y, &out);
}

// The height field around one cell (corner x0, y0): the heights and the
// slopes and bends at its corners, which every fine pixel inside the cell
// shares. Blending them for a pixel repeats the operations of InterpFloat,
// SlopeEx and BendEx in their order, so that the values are theirs.
struct HFCell
{
    bool Valid = false;
    bool Blendable = false; // false: a corner needs the map's own functions
    int X0 = 0;
    int Y0 = 0;
    float H[4] = {};
    bool HOk[4] = {};
    bool RowIn[2] = {};
    // [along y][corner]: the slope SlopeEx weighs, 0 where it reads none (or
    // its row lies outside).
    float SlopeUsed[2][4] = {};
    float Bends[2][4] = {}; // [along y][corner]

    void Fill(const Reader& hf, int x0, int y0)
    {
        X0 = x0;
        Y0 = y0;
        for (auto& along : SlopeUsed)
            std::fill(std::begin(along), std::end(along), 0.0f);
        Valid = true;
        Blendable = true;
        for (int j = 0; j < 4; ++j)
            HOk[j] = hf.Get(x0 + (j & 1), y0 + (j >= 2 ? 1 : 0), &H[j]);
        for (int r = 0; r < 2; ++r)
            RowIn[r] = hf.Wrap || static_cast<unsigned>(y0 + r) < static_cast<unsigned>(hf.Ny);
        for (int a = 0; a < 2; ++a)
        {
            const bool alongX = a == 0;
            for (int r = 0; r < 2; ++r)
            {
                if (!RowIn[r])
                    continue;
                bool ok[2] = {};
                for (int i = 0; i < 2; ++i)
                {
                    float d = 0.0f;
                    ok[i] = Slope(hf, x0 + i, y0 + r, alongX, d);
                    SlopeUsed[a][2 * r + i] = ok[i] ? d : 0.0f;
                }
                // SlopeEx asks the map itself then.
                Blendable = Blendable && (ok[0] || ok[1]);
            }
            for (int j = 0; j < 4; ++j)
                Bend(hf, x0 + (j & 1), y0 + (j >> 1), alongX, Bends[a][j]);
        }
    }

    // InterpFloat, SlopeEx (x, y) and BendEx (x, y) at (x0 + fx, y0 + fy)
    // inside the cell; false where InterpFloat would ask the map.
    bool Blend(double fx, double fy, float& alt, float dd[4]) const
    {
        if (!BlendPresent(fx, fy, H, HOk, alt))
            return false;
        for (int a = 0; a < 2; ++a)
        {
            dd[a] = BlendRows(fx, fy, SlopeUsed[a]);
            dd[2 + a] = BlendCorners(fx, fy, Bends[a]);
        }
        return true;
    }
};

// One axis of a point of the height field: the coordinate, and inside
// the range that the rows serve, its cell's corner and the fraction past it.
struct HFAxis
{
    double V = 0.0;
    bool Near = false; // within the range of Addressable
    int Cell = 0;
    double F = 0.0;

    void Set(double v)
    {
        V = v;
        Near = std::fabs(v) < 1e9;
        Cell = Near ? Corner(v) : 0;
        F = v - Cell;
    }
};

// The height, slopes and bends of the height field at (x, y), as
// InterpFloat, SlopeEx and BendEx give them; cells keep the corners of the
// cells asked for, by column. False when no height can be read.
template <size_t N>
bool HFPoint(const Reader& hf, std::array<HFCell, N>& cells, const HFAxis& x, const HFAxis& y, float& alt,
             float dd[4])
{
    if (hf.Direct() && x.Near && y.Near)
    {
        HFCell& cell = cells[static_cast<unsigned>(x.Cell) % N];
        if (!cell.Valid || cell.X0 != x.Cell || cell.Y0 != y.Cell)
            cell.Fill(hf, x.Cell, y.Cell);
        if (cell.Blendable && cell.Blend(x.F, y.F, alt, dd))
            return true;
    }
    if (!InterpFloat(hf, x.V, y.V, alt))
        return false;
    SlopeEx(hf, x.V, y.V, true, dd[0]);
    SlopeEx(hf, x.V, y.V, false, dd[1]);
    BendEx(hf, x.V, y.V, true, dd[2]);
    BendEx(hf, x.V, y.V, false, dd[3]);
    return true;
}

// A climate of the project with its land types by index (the placeholder
// included), so that a pixel finds them without list look-ups.
struct ClimateTypes
{
    CClimate* Climate = nullptr;
    std::vector<CLandType*> Types;
    size_t FirstSlot = 0; // of its land type 0 among the project's land types
};

// The best enabled land type from index 1 on; ties keep the lower index. The
// score receives the land type and its slot among the project's.
template <typename ScoreFn>
void BestOf(const ClimateTypes& climate, int& best, float& bestScore, ScoreFn&& score)
{
    for (size_t i = 1; i < climate.Types.size(); ++i)
    {
        CLandType* pLT = climate.Types[i];
        if (!pLT || !pLT->Enabled)
            continue;
        const float s = score(pLT, climate.FirstSlot + i);
        if (s > bestScore)
        {
            bestScore = s;
            best = static_cast<int>(i);
        }
    }
}

// The best land type and score of each entry, starting from noBest and
// noScore: worked out once for the first entry of a climate (first[n] == n)
// by bestOf(n, best, score), copied for the others, left where first[n] < 0.
template <size_t N, typename BestOfFn>
void ScoreEntries(const std::array<int, N>& first, int noBest, float noScore, std::array<int, N>& best,
                  std::array<float, N>& scores, BestOfFn&& bestOf)
{
    for (int n = 0; n < static_cast<int>(N); ++n)
    {
        best[n] = noBest;
        scores[n] = noScore;
        if (first[n] < 0)
            continue;
        if (first[n] != n)
        {
            best[n] = best[first[n]];
            scores[n] = scores[first[n]];
            continue;
        }
        bestOf(n, best[n], scores[n]);
    }
}
} // namespace

struct CAMPixelSource::Impl
{
    std::string Prefix;
    CMapGroup* Group = nullptr;
    Reader DM, HF, WM, WS, Mask;
    std::vector<ClimateTypes> Climates;
    std::optional<PerlinBand> Band;
    // The climates' blend noise over the same window, slot: the climate.
    std::optional<PerlinBand> BlendBand;
    // The climates of a design-map cell (see UseCell).
    struct CellClimates
    {
        bool Valid = false;
        int Cx = 0;
        int Cy = 0;
        int K = 0;
        std::array<int, 9> Climates{};
        std::array<int, 9> First{};
        std::array<const ClimateTypes*, 9> Types{};
    };
    // A few cells, by column: the cells a row of a block crosses stay
    // worked out for the rows below it.
    std::array<CellClimates, 8> Cells;

    // GenPixelEx's climates around one design-map cell and one attributes
    // code's neighbourhood: every fine pixel over that code shares them.
    struct ExClimates
    {
        bool Valid = false;
        bool Quick = false;
        int Cx = 0;
        int Cy = 0;
        int Mx = 0;
        int My = 0;
        int K = 0;
        std::array<int, 25> Climates{};
        std::array<int, 25> First{};
        std::array<const ClimateTypes*, 25> Types{};
        std::array<const CLandType*, 16> Allowed{};
        // Per distinct climate, bit i: its land type i is among Allowed
        // (climates of up to 64 land types; AllowedBits false otherwise).
        std::array<uint64_t, 25> AllowedMask{};
        bool AllowedBits = false;
        // The entries that are the first of their climate, in order.
        std::array<int, 25> Distinct{};
        int nDistinct = 0;
    };
    // By column of attributes codes: a row of fine pixels finds the codes'
    // climates of the rows above it still there.
    std::vector<ExClimates> Ex;
    // One axis of GenPixelEx's position: the height-field coordinate, the
    // attributes-map pixel and the design-map cell (of R pixels).
    struct ExAxis
    {
        HFAxis H;
        int M = 0;
        int C = 0;
        int R = 1;
    };
    void AxisEx(int v, int n, int c, int d, ExAxis& out) const
    {
        const double u = n * c > 1 ? v / static_cast<double>(n * c - 1) : 0.0;
        out.H.Set(u * (n - 1));
        out.M = static_cast<int>(std::trunc(u * (n * d - 1)));
        out.R = 1;
        out.C = 0;
        if (DM.Map)
        {
            out.R = std::max(HF.Nx / DM.Nx, 1);
            out.C = static_cast<int>(std::trunc(out.H.V)) / out.R;
        }
    }
    [[nodiscard]] bool PixelEx(int x, int y, int c, const ExAxis& ax, const ExAxis& ay, uint16_t* pCode,
                               bool quickSearch);
    // GenRowEx's columns, for its span and ratios.
    std::vector<ExAxis> ExColumns;
    std::array<int, 4> ExColumnsKey{0, -1, 0, 0};
    // GenPixelEx's height-field cells by column: a row of fine pixels finds
    // the cells of the rows above it still there.
    std::array<HFCell, 128> ExCells;
    // GenPixelEx's blend noise, for the ratio it was made for.
    std::optional<CPerlinGen> ExBlend;
    int ExBlendRatio = 0;

    // GenRow's inputs and land-type choices along a row, by pixel.
    struct RowInputs
    {
        std::vector<float> Alt, Water, Salin, Grad, Curv;
        std::vector<uint8_t> HasWater, HasSalin;
        std::vector<float> Land, Ramp; // one land type's scores, ScoreRow's scratch
        std::vector<uint8_t> Flags;
        std::array<std::vector<float>, 9> Scores; // of the cell's distinct climates
        std::array<std::vector<int>, 9> Best;
    };
    RowInputs Row;

    bool Fail(const std::string& reason) const
    {
        ReportError(Prefix + reason);
        return false;
    }
    // The climates around design-map cell (cx, cy), which serve
    // all of its pixels; false when reported.
    const CellClimates* UseCell(int cx, int cy)
    {
        CellClimates& cell = Cells[static_cast<unsigned>(cx) % Cells.size()];
        if (cell.Valid && cell.Cx == cx && cell.Cy == cy)
            return &cell;
        cell.Valid = false;
        cell.Climates.fill(-1);
        if (!DesignMapClimates(cx, cy, cell.Climates.data()))
        {
            Fail("cannot retrieve climate indices");
            return nullptr;
        }
        cell.K = MarkDuplicates(cell.Climates, cell.First);
        cell.Types.fill(nullptr);
        for (int n = 0; n < 9; ++n)
            if (cell.First[n] == n && !(cell.Types[n] = Climate(cell.Climates[n])))
            {
                ReportError(FormatStr("calc_AM_GenPixel error\r\n - invalid climate index\r\n - index = %d\r\n - Group "
                                      "CliList size = %d",
                                      cell.Climates[n], static_cast<int>(Climates.size())));
                return nullptr;
            }
        cell.Cx = cx;
        cell.Cy = cy;
        cell.Valid = true;
        return &cell;
    }
    const ClimateTypes* Climate(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= Climates.size() || !Climates[static_cast<size_t>(index)].Climate)
            return nullptr;
        return &Climates[static_cast<size_t>(index)];
    }
    // The climate bytes of the 3 x 3 design-map cells around (cx, cy) into
    // entries 0..8; without a design map, entry 0 is climate 0. False when
    // no cell can be read.
    bool DesignMapClimates(int cx, int cy, int* climates) const
    {
        if (!DM.Map)
        {
            climates[0] = 0;
            return true;
        }
        bool any = false;
        for (int n = 0; n < 9; ++n)
        {
            DMPixel px;
            if (DM.Get(cx + n % 3 - 1, cy + n / 3 - 1, &px))
            {
                climates[n] = px.Climate;
                any = true;
            }
        }
        return any;
    }
};

CAMPixelSource::CAMPixelSource() = default;
CAMPixelSource::~CAMPixelSource() = default;

bool CAMPixelSource::Bind(CMapGroup& group, CMapWrap* pDM, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pWS,
                          CMapWrap* pMaskAM, const char* prefix)
{
    m = std::make_unique<Impl>();
    m->Prefix = prefix ? prefix : "";
    if (!Usable(pHF))
        return m->Fail("invalid handle to heightfield");
    m->Group = &group;
    m->DM.Bind(pDM);
    m->HF.Bind(pHF);
    m->WM.Bind(pWM && pWM->GetPixelSize() >= 8 ? pWM : nullptr);
    m->WS.Bind(pWS);
    m->Mask.Bind(pMaskAM);
    m->Climates.resize(static_cast<size_t>(std::max(m->Group->nClimates(), 0)));
    size_t slots = 0;
    for (size_t i = 0; i < m->Climates.size(); ++i)
    {
        ClimateTypes& entry = m->Climates[i];
        entry.FirstSlot = slots;
        if (!m->Group->GetClimate(static_cast<int>(i), &entry.Climate) || !entry.Climate)
        {
            entry.Climate = nullptr;
            continue;
        }
        entry.Types.resize(static_cast<size_t>(std::max(entry.Climate->nLandTypes(), 0)));
        slots += entry.Types.size();
        for (size_t j = 0; j < entry.Types.size(); ++j)
            if (!entry.Climate->GetLandType(static_cast<int>(j), &entry.Types[j]))
                entry.Types[j] = nullptr;
    }
    return true;
}

void CAMPixelSource::SetNoiseWindow(int x1, int x2, int y1, int y2)
{
    if (!m)
        return;
    if (!m->Band)
        m->Band.emplace();
    m->Band->SetWindow(x1, x2, y1, y2);
    if (!m->BlendBand)
        m->BlendBand.emplace();
    m->BlendBand->SetWindow(x1, x2, y1, y2);
}

bool CAMPixelSource::GenPixel(int x, int y, uint16_t* pCode)
{
    Impl& s = *m;
    int cx = 0;
    int cy = 0;
    int r = 1;
    if (s.DM.Map)
    {
        r = std::max(s.HF.Nx / s.DM.Nx, 1);
        cx = x / r;
        cy = y / r;
    }
    const Impl::CellClimates* pCell = s.UseCell(cx, cy);
    if (!pCell)
        return false;
    const Impl::CellClimates& cell = *pCell;
    const std::array<int, 9>& climates = cell.Climates;
    const std::array<int, 9>& first = cell.First;
    const int k = cell.K;
    const std::array<const ClimateTypes*, 9>& pClimates = cell.Types;

    float alt = 0.0f;
    if (!s.HF.Get(x, y, &alt))
        return s.Fail("cannot get HFpxl");
    float water = 0.0f;
    float salin = 0.0f;
    const float* pWater = nullptr;
    const float* pSalin = nullptr;
    uint8_t wpx[16];
    if (s.WM.Map && s.WM.Get(x, y, wpx))
    {
        water = WaterLevel(wpx);
        pWater = &water;
    }
    if (s.WS.Map && s.WS.Get(x, y, &salin))
        pSalin = &salin;
    float d[4] = {};
    Slope(s.HF, x, y, true, d[0]);
    Slope(s.HF, x, y, false, d[1]);
    Bend(s.HF, x, y, true, d[2]);
    Bend(s.HF, x, y, false, d[3]);
    const float grad = (std::fabs(d[0]) + std::fabs(d[1])) * 0.5f;
    const float curv = (std::fabs(d[2]) + std::fabs(d[3])) * 0.5f;

    std::array<int, 9> best;
    std::array<float, 9> scores;
    ScoreEntries(first, -2, kAM_ScoreNoCandidate, best, scores,
                 [&](int n, int& bestType, float& bestScore)
                 {
                     CClimate* pCli = pClimates[n]->Climate;
                     BestOf(*pClimates[n], bestType, bestScore,
                            [&](CLandType* pLT, size_t slot) {
                                return Score(x, y, 0, pLT, pCli, &alt, &grad, &curv, pWater, pSalin,
                                             s.Band ? &*s.Band : nullptr, slot);
                            });
                 });

    if (k > 1 && s.DM.Map)
    {
        const CPerlinGen gen = BlendNoise(1);
        // The noise is the climate's: entries of one climate share it.
        std::array<float, 9> noises{};
        for (int n = 0; n < 9; ++n)
        {
            if (first[n] < 0)
                continue;
            if (first[n] == n)
            {
                const CClimate* pCli = pClimates[n]->Climate;
                noises[n] = s.BlendBand ? s.BlendBand->Value(static_cast<size_t>(climates[n]), gen, x, y,
                                                             pCli->RandOffsetX, pCli->RandOffsetY)
                                        : gen.PerlinPixel(x + pCli->RandOffsetX, y + pCli->RandOffsetY);
            }
            const float noise = noises[first[n]];
            scores[n] = static_cast<float>(scores[n] * ((noise + 1.0f) * BlendWeight(x, y, cx, cy, n, r)));
        }
    }

    float top = kAM_ScoreNoWinner;
    int winner = -1;
    for (int n = 0; n < 9; ++n)
        if (first[n] >= 0 && scores[n] > top)
        {
            top = scores[n];
            winner = n;
        }
    if (winner < 0)
        return s.Fail("invalid final climate ID");
    const int landType = std::max(best[winner], 0);
    if (pCode)
        *pCode = static_cast<uint16_t>((climates[winner] & 0xFF) | (landType << 8));
    return true;
}

bool CAMPixelSource::GenRow(int y, int x1, int x2, uint16_t* pCodes)
{
    Impl& s = *m;
    if (x2 < x1)
        return true;
    // The row must lie in the noise window, at columns from 0 on (a cell's
    // pixels then run to the cell's last column).
    if (!s.Band || !s.BlendBand || !s.Band->Covers(x1, x2, y) || x1 < 0)
    {
        for (int x = x1; x <= x2; ++x)
            if (!GenPixel(x, y, pCodes + (x - x1)))
                return false;
        return true;
    }
    PerlinBand& band = *s.Band;
    PerlinBand& blendBand = *s.BlendBand;
    const int bandX1 = band.X1();
    int r = 1;
    if (s.DM.Map)
        r = std::max(s.HF.Nx / s.DM.Nx, 1);
    Impl::RowInputs& in = s.Row;
    const size_t width = static_cast<size_t>(x2 - x1 + 1);
    if (in.Alt.size() < width)
    {
        for (std::vector<float>* v : {&in.Alt, &in.Water, &in.Salin, &in.Grad, &in.Curv})
            v->resize(width);
        in.HasWater.resize(width);
        in.HasSalin.resize(width);
        in.Land.resize(width);
        in.Ramp.resize(width);
        in.Flags.resize(width);
    }
    const CPerlinGen blendGen = BlendNoise(1);
    // A row of the height field in RAM with rows above and below it.
    const bool inner = s.HF.Direct() && s.HF.Bpp == static_cast<int>(sizeof(float)) && y > 0 && y < s.HF.Ny - 1;
    const float* hfRow = inner ? reinterpret_cast<const float*>(s.HF.Base + static_cast<size_t>(y) * s.HF.Stride) : nullptr;
    const ptrdiff_t stride = s.HF.Nx;
    const double slopeDivisor = s.HF.Scale * 2;

    // The pixels of one design-map cell at a time: each land type of the
    // cell's climates is scored along them, then each pixel picks, with the
    // operations of GenPixel in its order.
    for (int a = x1; a <= x2;)
    {
        int cx = 0;
        int cy = 0;
        int b = x2;
        if (s.DM.Map)
        {
            cx = a / r;
            cy = y / r;
            b = std::min(x2, cx * r + r - 1);
        }
        const Impl::CellClimates* pCell = s.UseCell(cx, cy);
        if (!pCell)
            return false;
        const Impl::CellClimates& cell = *pCell;
        const int n = b - a + 1;
        float* alt = in.Alt.data();
        float* water = in.Water.data();
        float* salin = in.Salin.data();
        float* grad = in.Grad.data();
        float* curv = in.Curv.data();
        for (int p = 0; p < n; ++p)
        {
            const int x = a + p;
            float d[4] = {};
            if (inner && x > 0 && x < s.HF.Nx - 1)
            {
                // Slope and Bend of a pixel with all four neighbours inside.
                const float* px = hfRow + x;
                const float h = px[0];
                alt[p] = h;
                double sx = 0.0;
                sx += h - px[-1];
                sx += px[1] - h;
                double sy = 0.0;
                sy += h - px[-stride];
                sy += px[stride] - h;
                d[0] = static_cast<float>(sx / slopeDivisor);
                d[1] = static_cast<float>(sy / slopeDivisor);
                d[2] = ((px[1] - h) - (h - px[-1])) / s.HF.Scale;
                d[3] = ((px[stride] - h) - (h - px[-stride])) / s.HF.Scale;
            }
            else
            {
                if (!s.HF.Get(x, y, &alt[p]))
                    return s.Fail("cannot get HFpxl");
                Slope(s.HF, x, y, true, d[0]);
                Slope(s.HF, x, y, false, d[1]);
                Bend(s.HF, x, y, true, d[2]);
                Bend(s.HF, x, y, false, d[3]);
            }
            uint8_t wpx[16];
            in.HasWater[static_cast<size_t>(p)] = s.WM.Map && s.WM.Get(x, y, wpx);
            if (in.HasWater[static_cast<size_t>(p)])
                water[p] = WaterLevel(wpx);
            in.HasSalin[static_cast<size_t>(p)] = s.WS.Map && s.WS.Get(x, y, &salin[p]);
            grad[p] = (std::fabs(d[0]) + std::fabs(d[1])) * 0.5f;
            curv[p] = (std::fabs(d[2]) + std::fabs(d[3])) * 0.5f;
        }

        const RowPixels pixels{alt, grad, curv, water, in.HasWater.data(), salin, in.HasSalin.data()};
        for (int c = 0; c < 9; ++c)
        {
            if (cell.First[c] != c)
                continue;
            std::vector<float>& scoreVec = in.Scores[static_cast<size_t>(c)];
            std::vector<int>& bestVec = in.Best[static_cast<size_t>(c)];
            if (scoreVec.size() < width)
            {
                scoreVec.resize(width);
                bestVec.resize(width);
            }
            float* scores = scoreVec.data();
            int* best = bestVec.data();
            std::fill(scores, scores + n, kAM_ScoreNoCandidate);
            std::fill(best, best + n, -2);
            const ClimateTypes& types = *cell.Types[static_cast<size_t>(c)];
            const CClimate* pCli = types.Climate;
            for (size_t i = 1; i < types.Types.size(); ++i)
            {
                const CLandType* pLT = types.Types[i];
                if (!pLT || !pLT->Enabled)
                    continue;
                const size_t slot = types.FirstSlot + i;
                float* landScores = in.Land.data();
                ScoreRow(a, y, n, *pLT, *pCli, pixels, landScores, in.Ramp.data(), in.Flags.data(),
                         [&](float amp, float freq, int nOct, size_t index) {
                             CPerlinGen gen;
                             gen.Init(freq, nOct, 0.5f, amp, pLT->RandKey);
                             return band.Row(2 * slot + index, gen, y) + (a - bandX1);
                         });
                for (int p = 0; p < n; ++p)
                    if (landScores[p] > scores[p])
                    {
                        scores[p] = landScores[p];
                        best[p] = static_cast<int>(i);
                    }
            }
        }

        const bool blend = cell.K > 1 && s.DM.Map;
        std::array<const float*, 9> noiseRows{};
        if (blend)
            for (int c = 0; c < 9; ++c)
                if (cell.First[c] == c)
                {
                    const CClimate* pCli = cell.Types[static_cast<size_t>(c)]->Climate;
                    noiseRows[static_cast<size_t>(c)] =
                        blendBand.Row(static_cast<size_t>(cell.Climates[static_cast<size_t>(c)]), blendGen, y,
                                      pCli->RandOffsetX, pCli->RandOffsetY);
                }
        for (int p = 0; p < n; ++p)
        {
            const int x = a + p;
            std::array<float, 9> scores;
            for (int c = 0; c < 9; ++c)
            {
                const int f = cell.First[static_cast<size_t>(c)];
                scores[static_cast<size_t>(c)] =
                    f < 0 ? kAM_ScoreNoCandidate : in.Scores[static_cast<size_t>(f)][static_cast<size_t>(p)];
            }
            if (blend)
                for (int c = 0; c < 9; ++c)
                {
                    const int f = cell.First[static_cast<size_t>(c)];
                    if (f < 0)
                        continue;
                    const float noise = noiseRows[static_cast<size_t>(f)][x - bandX1];
                    scores[static_cast<size_t>(c)] = static_cast<float>(
                        scores[static_cast<size_t>(c)] * ((noise + 1.0f) * BlendWeight(x, y, cx, cy, c, r)));
                }
            float top = kAM_ScoreNoWinner;
            int winner = -1;
            for (int c = 0; c < 9; ++c)
                if (cell.First[static_cast<size_t>(c)] >= 0 && scores[static_cast<size_t>(c)] > top)
                {
                    top = scores[static_cast<size_t>(c)];
                    winner = c;
                }
            if (winner < 0)
                return s.Fail("invalid final climate ID");
            const int f = cell.First[static_cast<size_t>(winner)];
            const int landType = std::max(in.Best[static_cast<size_t>(f)][static_cast<size_t>(p)], 0);
            pCodes[x - x1] =
                static_cast<uint16_t>((cell.Climates[static_cast<size_t>(winner)] & 0xFF) | (landType << 8));
        }
        a = b + 1;
    }
    return true;
}

bool CAMPixelSource::GenPixelEx(int x, int y, int c, int d, uint16_t* pCode, bool quickSearch)
{
    Impl& s = *m;
    if (quickSearch && !s.Mask.Map)
        return s.Fail("QuickSearch must be false when pAM is NULL");
    c = std::max(c, 1);
    d = std::max(d, 1);
    Impl::ExAxis ax;
    Impl::ExAxis ay;
    s.AxisEx(x, s.HF.Nx, c, d, ax);
    s.AxisEx(y, s.HF.Ny, c, d, ay);
    return s.PixelEx(x, y, c, ax, ay, pCode, quickSearch);
}

bool CAMPixelSource::GenRowEx(int y, int x1, int x2, int c, int d, uint16_t* pCodes, bool quickSearch)
{
    Impl& s = *m;
    if (quickSearch && !s.Mask.Map)
        return s.Fail("QuickSearch must be false when pAM is NULL");
    c = std::max(c, 1);
    d = std::max(d, 1);
    // The columns' positions, worked out once for the rows of the same span.
    std::vector<Impl::ExAxis>& columns = s.ExColumns;
    if (s.ExColumnsKey != std::array<int, 4>{x1, x2, c, d})
    {
        columns.resize(static_cast<size_t>(std::max(x2 - x1 + 1, 0)));
        for (int x = x1; x <= x2; ++x)
            s.AxisEx(x, s.HF.Nx, c, d, columns[static_cast<size_t>(x - x1)]);
        s.ExColumnsKey = {x1, x2, c, d};
    }
    Impl::ExAxis ay;
    s.AxisEx(y, s.HF.Ny, c, d, ay);
    for (int x = x1; x <= x2; ++x)
        if (!s.PixelEx(x, y, c, columns[static_cast<size_t>(x - x1)], ay, &pCodes[x - x1], quickSearch))
            return false;
    return true;
}

bool CAMPixelSource::Impl::PixelEx(int x, int y, int c, const ExAxis& ax, const ExAxis& ay, uint16_t* pCode,
                                   bool quickSearch)
{
    Impl& s = *this;
    const double hx = ax.H.V;
    const double hy = ay.H.V;
    const int mx = ax.M;
    const int my = ay.M;
    const int cx = ax.C;
    const int cy = ay.C;
    const int r = ax.R;

    if (s.Ex.empty())
        s.Ex.resize(256);
    Impl::ExClimates& ex = s.Ex[static_cast<unsigned>(mx) % s.Ex.size()];
    if (!ex.Valid || ex.Quick != quickSearch || ex.Cx != cx || ex.Cy != cy ||
        (quickSearch && (ex.Mx != mx || ex.My != my)))
    {
        ex.Valid = false;
        ex.Climates.fill(-1);
        if (!s.DesignMapClimates(cx, cy, ex.Climates.data()))
            return s.Fail("cannot retrieve climate indices");
        ex.Allowed.fill(nullptr);
        // The survey's codes; a window inside a map in RAM straight from its rows.
        const Reader& mask = s.Mask;
        const bool rows = quickSearch && mask.Direct() && mask.Bpp == 2 && mx >= 1 && my >= 1 && mx + 2 < mask.Nx &&
                          my + 2 < mask.Ny;
        if (quickSearch)
            for (int i = 0; i < 16; ++i)
            {
                uint16_t code = 0;
                if (rows)
                    std::memcpy(&code,
                                mask.Base + static_cast<size_t>(my + i / 4 - 1) * mask.Stride +
                                    static_cast<size_t>(mx + i % 4 - 1) * 2,
                                2);
                else if (!mask.Get(mx + i % 4 - 1, my + i / 4 - 1, &code))
                    continue;
                const ClimateTypes* pCli = s.Climate(code & 0xFF);
                const size_t lt = code >> 8;
                if (!pCli || lt >= pCli->Types.size() || !pCli->Types[lt])
                    return s.Fail("invalid AMpxl");
                ex.Allowed[i] = pCli->Types[lt];
                ex.Climates[9 + i] = code & 0xFF;
            }
        ex.K = MarkDuplicates(ex.Climates, ex.First);
        if (ex.K == 0)
            return s.Fail("cannot retrieve climate entries");
        ex.nDistinct = 0;
        for (int n = 0; n < 25; ++n)
            if (ex.First[n] == n)
                ex.Distinct[static_cast<size_t>(ex.nDistinct++)] = n;
        ex.Types.fill(nullptr);
        for (int n = 0; n < 25; ++n)
            if (ex.First[n] == n && !(ex.Types[n] = s.Climate(ex.Climates[n])))
            {
                ReportError("calc_AM_GenPixelEx error\n - invalid climate index");
                return false;
            }
        // The survey's land types once each (a patch repeats one).
        std::array<const CLandType*, 16> unique{};
        size_t nUnique = 0;
        for (const CLandType* pLT : ex.Allowed)
            if (pLT && std::find(unique.begin(), unique.begin() + nUnique, pLT) == unique.begin() + nUnique)
                unique[nUnique++] = pLT;
        ex.AllowedBits = true;
        for (int n = 0; n < 25; ++n)
        {
            ex.AllowedMask[n] = 0;
            if (ex.First[n] != n)
                continue;
            const std::vector<CLandType*>& types = ex.Types[n]->Types;
            ex.AllowedBits = ex.AllowedBits && types.size() <= 64;
            for (size_t i = 0; i < types.size() && i < 64; ++i)
                if (types[i] &&
                    std::find(unique.begin(), unique.begin() + nUnique, types[i]) != unique.begin() + nUnique)
                    ex.AllowedMask[n] |= uint64_t{1} << i;
        }
        ex.Quick = quickSearch;
        ex.Cx = cx;
        ex.Cy = cy;
        ex.Mx = mx;
        ex.My = my;
        ex.Valid = true;
    }
    const std::array<int, 25>& climates = ex.Climates;
    const std::array<int, 25>& first = ex.First;
    const std::array<const ClimateTypes*, 25>& pClimates = ex.Types;
    const std::array<const CLandType*, 16>& allowed = ex.Allowed;
    const int k = ex.K;

    float alt = 0.0f;
    float dd[4] = {};
    if (!HFPoint(s.HF, s.ExCells, ax.H, ay.H, alt, dd))
        return s.Fail("cannot get HFpxl");
    float water = 0.0f;
    float salin = 0.0f;
    const float* pWater = nullptr;
    const float* pSalin = nullptr;
    uint8_t wpx[16] = {};
    if (s.WM.Map && s.WM.Map->LinInterp(hx, hy, wpx))
    {
        water = WaterLevel(wpx);
        pWater = &water;
    }
    if (s.WS.Map && InterpFloat(s.WS, hx, hy, salin))
        pSalin = &salin;
    const float grad = (std::fabs(dd[0]) + std::fabs(dd[1])) * 0.5f;
    const float curv = (std::fabs(dd[2]) + std::fabs(dd[3])) * 0.5f;

    // The best land type of the climate of entry n and its score.
    const auto bestOf = [&](int n, int& best, float& score) {
        best = 0;
        score = kAM_ScoreExcluded;
        CClimate* pCli = pClimates[n]->Climate;
        const uint64_t allowedMask = ex.AllowedMask[n];
        if (quickSearch && ex.AllowedBits)
        {
            // A land type left out would score as excluded, which beats
            // nothing: only the allowed ones are scored, in their order.
            const std::vector<CLandType*>& types = pClimates[n]->Types;
            for (uint64_t bits = allowedMask & ~uint64_t{1}; bits != 0; bits &= bits - 1)
            {
                const size_t i = static_cast<size_t>(std::countr_zero(bits));
                CLandType* pLT = types[i];
                if (!pLT || !pLT->Enabled)
                    continue;
                const float sc = Score(x, y, c, pLT, pCli, &alt, &grad, &curv, pWater, pSalin);
                if (sc > score)
                {
                    score = sc;
                    best = static_cast<int>(i);
                }
            }
            return;
        }
        const size_t firstSlot = pClimates[n]->FirstSlot;
        BestOf(*pClimates[n], best, score, [&](CLandType* pLT, size_t slot) {
            if (quickSearch && (ex.AllowedBits ? !((allowedMask >> (slot - firstSlot)) & 1u)
                                               : std::find(allowed.begin(), allowed.end(), pLT) == allowed.end()))
                return kAM_ScoreExcluded;
            return Score(x, y, c, pLT, pCli, &alt, &grad, &curv, pWater, pSalin);
        });
    };
    const bool blend = k > 1 && s.DM.Map;
    if (!blend)
    {
        // Unblended, an entry scores as the first of its climate and so
        // never beats it: the distinct climates alone decide, in order.
        float top = kAM_ScoreNoWinner;
        bool won = false;
        for (int i = 0; i < ex.nDistinct; ++i)
        {
            const int n = ex.Distinct[static_cast<size_t>(i)];
            int best = 0;
            float score = 0.0f;
            bestOf(n, best, score);
            if (score > top)
            {
                top = score;
                won = true;
                if (pCode)
                    *pCode = static_cast<uint16_t>((climates[n] & 0xFF) | (best << 8));
            }
        }
        return won || s.Fail("invalid final climate ID");
    }

    std::array<int, 25> best;
    std::array<float, 25> scores;
    ScoreEntries(first, 0, kAM_ScoreExcluded, best, scores, bestOf);

    {
        if (!s.ExBlend || s.ExBlendRatio != c)
        {
            s.ExBlend = BlendNoise(c);
            s.ExBlendRatio = c;
        }
        const CPerlinGen& gen = *s.ExBlend;
        const int cell = r * c;
        for (int n = 0; n < 9; ++n)
        {
            if (first[n] < 0)
                continue;
            const CClimate* pCli = pClimates[first[n]]->Climate;
            const float noise = gen.PerlinPixel(x + c * pCli->RandOffsetX, y + c * pCli->RandOffsetY);
            scores[n] = static_cast<float>(scores[n] * ((noise + 1.0f) * BlendWeight(x, y, cx, cy, n, cell)));
        }
    }

    float top = kAM_ScoreNoWinner;
    bool won = false;
    for (int n = 0; n < 25; ++n)
        if (first[n] >= 0 && scores[n] > top)
        {
            top = scores[n];
            won = true;
            if (pCode)
                *pCode = static_cast<uint16_t>((climates[n] & 0xFF) | (best[n] << 8));
        }
    if (!won)
        return s.Fail("invalid final climate ID");
    return true;
}

float calc_AM_LandTypeScore(int x, int y, CLandType* pLandType, CClimate* pClimate, const float* pAlt,
                            const float* pGrad, const float* pCurv, const float* pWater, const float* pSalin)
{
    return Score(x, y, 0, pLandType, pClimate, pAlt, pGrad, pCurv, pWater, pSalin);
}

float calc_AM_LandTypeScoreHiRes(int x, int y, int c, CLandType* pLandType, CClimate* pClimate, const float* pAlt,
                                 const float* pGrad, const float* pCurv, const float* pWater, const float* pSalin)
{
    return Score(x, y, std::max(c, 1), pLandType, pClimate, pAlt, pGrad, pCurv, pWater, pSalin);
}

bool calc_AM_GenPixel(CMapGroup& group, int x, int y, uint16_t* pCode, CMapWrap* pDM, CMapWrap* pHF, CMapWrap* pWM,
                      CMapWrap* pWS)
{
    CAMPixelSource source;
    return source.Bind(group, pDM, pHF, pWM, pWS, nullptr, kGenPixel) && source.GenPixel(x, y, pCode);
}

bool calc_AM_GenPixelEx(CMapGroup& group, int x, int y, int c, int d, uint16_t* pCode, CMapWrap* pDM,
                        CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pWS, CMapWrap* pMaskAM, bool quickSearch)
{
    if (!Usable(pHF))
        return Fail(kGenPixelEx, "invalid handle to heightfield");
    if (quickSearch && !Usable(pMaskAM))
        return Fail(kGenPixelEx, "QuickSearch must be false when pAM is NULL");
    CAMPixelSource source;
    return source.Bind(group, pDM, pHF, pWM, pWS, pMaskAM, kGenPixelEx) &&
           source.GenPixelEx(x, y, c, d, pCode, quickSearch);
}

bool calc_AM_GenPixel2(int x, int y, int c, CClimate* pClimate, int climateID, uint16_t* pCode, CMapWrap* pHF,
                       CMapWrap* pWM, CMapWrap* pWS)
{
    if (!pHF || !pHF->IsInitialised())
        return Fail(kGenPixel2, "invalid handle to heightfield");
    if (!pClimate)
        return Fail(kGenPixel2, "invalid climate handle");
    c = std::max(c, 1);
    const double hx = x / static_cast<double>(c);
    const double hy = y / static_cast<double>(c);
    float alt = 0.0f;
    if (!pHF->LinInterp(hx, hy, &alt))
        return Fail(kGenPixel2, "cannot get HFpxl");
    pWM = Usable(pWM);
    pWS = Usable(pWS);
    float water = 0.0f;
    float salin = 0.0f;
    const float* pWater = nullptr;
    const float* pSalin = nullptr;
    if (pWM)
    {
        uint8_t wpx[16] = {};
        if (pWM->GetPixelSize() < 8 || !pWM->LinInterp(hx, hy, wpx))
            return Fail(kGenPixel2, "cannot get WMpxl");
        water = WaterLevel(wpx);
        pWater = &water;
    }
    if (pWS)
    {
        if (!pWS->LinInterp(hx, hy, &salin))
            return Fail(kGenPixel2, "cannot get WSpxl");
        pSalin = &salin;
    }
    float dd[4] = {};
    mxHF_xDiffEx(pHF, hx, hy, &dd[0]);
    mxHF_yDiffEx(pHF, hx, hy, &dd[1]);
    mxHF_xCurvEx(pHF, hx, hy, &dd[2]);
    mxHF_yCurvEx(pHF, hx, hy, &dd[3]);
    const float grad = (std::fabs(dd[0]) + std::fabs(dd[1])) * 0.5f;
    const float curv = (std::fabs(dd[2]) + std::fabs(dd[3])) * 0.5f;

    int best = -2;
    float bestScore = kAM_ScoreNoCandidate;
    BestLandType(*pClimate, best, bestScore, [&](CLandType* pLT) {
        return Score(x, y, c, pLT, pClimate, &alt, &grad, &curv, pWater, pSalin);
    });
    if (best <= 0)
        return false;
    if (pCode)
        *pCode = static_cast<uint16_t>((climateID & 0xFF) | (best << 8));
    return true;
}

void calc_AM_OrderAltitudeLimits(CClimate& climate)
{
    for (int i = 0; i < climate.nLandTypes(); ++i)
    {
        CLandType* pLT = nullptr;
        if (!climate.GetLandType(i, &pLT) || !pLT)
            continue;
        if (pLT->MinAlt1 > pLT->MinAlt2)
            std::swap(pLT->MinAlt1, pLT->MinAlt2);
        if (pLT->MaxAlt1 > pLT->MaxAlt2)
            std::swap(pLT->MaxAlt1, pLT->MaxAlt2);
    }
}

void calc_AM_OrderAltitudeLimits(const CMapGroup& group)
{
    for (int i = 0; i < group.nClimates(); ++i)
    {
        CClimate* pCli = nullptr;
        if (group.GetClimate(i, &pCli) && pCli)
            calc_AM_OrderAltitudeLimits(*pCli);
    }
}

// --- Registered name ----------------------------------------------------------------

bool qelfunc_calc_AM_GenPixel2(CVar* pRval, CVar* pArgs)
{
    constexpr const char* kName = "qelfunc_calc_AM_GetPixel2";
    const auto fail = [&](const std::string& reason) { return ReportFailure(kName, reason); };
    if (!pRval)
        return fail("invalid rval handle");
    const CVarList* pList = pArgs ? pArgs->GetList() : nullptr;
    if (!pList)
        return fail("cannot get arguments");
    int32_t ints[3] = {};
    const int intArgs[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k)
        if (!pList->GetItemValueI(intArgs[k], VarID_int, &ints[k]))
            return fail(FormatStr("cannot get arg %d", intArgs[k] + 1));
    CVar* pClimateVar = nullptr;
    if (!pList->GetItemValueI(3, VarID_hvar, &pClimateVar))
        return fail("cannot get arg 4");
    void* pClimateData = nullptr;
    if (pClimateVar && (!pClimateVar->GetData2(VarID_climate, &pClimateData) || !pClimateData))
        return fail("cannot get arg 4 data");
    int32_t climateID = 0;
    if (!pList->GetItemValueI(4, VarID_int, &climateID))
        return fail("cannot get arg 5");
    CMapWrap* maps[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        CVar* pMapVar = nullptr;
        if (!pList->GetItemValueI(5 + k, VarID_hvar, &pMapVar))
            return fail(FormatStr("cannot get arg %d", 6 + k));
        if (!pMapVar)
            continue;
        void* pData = nullptr;
        if (!pMapVar->GetData2(VarID_map, &pData) || !pData)
            return fail(FormatStr("cannot get data from arg %d", 6 + k));
        maps[k] = static_cast<CMapWrap*>(pData);
    }
    if (!maps[0])
        return fail("invalid heightmap handle");
    if (!pClimateData)
        return fail("invalid climate handle");
    if (climateID < 0 || climateID >= GetClimateCount())
        return fail("invalid climate ID");
    if (ints[2] < 1)
        return fail("invalid AM_in_HF value");
    uint16_t code = 0;
    if (!calc_AM_GenPixel2(ints[0], ints[1], ints[2], static_cast<CClimate*>(pClimateData), climateID, &code, maps[0],
                           Usable(maps[1]), Usable(maps[2])))
        code = 0;
    if (!pRval->SetValue2(VarID_ushort, &code))
        return fail("cannot set rval value");
    return true;
}
