#include "calc/heightfield/PerlinHF.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/MipMaps.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "vars/CPerlinGen.h"

namespace
{
constexpr const char* kPerlin = "calc_HF_Perlin error";
constexpr const char* kBomb = "calc_HF_PerlinBomb error";
constexpr int kMaxGridCells = 128; // progress-grid cells each way, at most
constexpr uint8_t kCellBusy = 246;

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// A progress-grid cell from the noise of the block's last pixel: the band
// k = N0 * 5 / AltRange + 5 held within 0..10; 0 for the lowest band, else
// k + 20 above the mean and k + 10 below it.
uint8_t BandCell(float n0, float altRange)
{
    const float t = n0 * 5 / altRange + 5;
    const int k = t > 0.0f ? (t < 10.0f ? static_cast<int>(t) : 10) : 0;
    if (k == 0)
        return 0;
    return static_cast<uint8_t>(n0 >= 0.0f ? k + 20 : k + 10);
}

// One run of calc_HF_Perlin, shared by the workers.
struct PerlinRun
{
    CMapWrap& HF;
    CMapGroup& Group;
    CMapWrap* Grid = nullptr; // with ShowProgress only
    CPerlinGen Gen;
    int Block = 32;
    int GridX = 0;
    int GridY = 0;
    int Width = 0;
    int Height = 0;
    float MeanAlt = 0.0f;
    float AltRange = 1.0f;
    int64_t ThrottlePeriod = 256;
    bool Direct = false; // rows written straight into the map's RAM
    uint64_t Total = 0;
    std::atomic<uint64_t> Counter{0};
    // The blocks of each piece handed to a worker, as by * GridX + bx.
    std::vector<std::vector<int>> Pieces;

    PerlinRun(CMapWrap& hf, CMapGroup& group) : HF(hf), Group(group) {}

    bool SetCell(int bx, int by, uint8_t value) const
    {
        if (bx >= Grid->GetWidth() || by >= Grid->GetHeight())
            return true;
        return Grid->SetPixel(bx, by, &value);
    }

    // Each worker counts its own pixels, so that every worker keeps the
    // duty cycle that the throttle gives a single thread.
    void Throttle(int64_t& count, int pixels) const
    {
        const int32_t sleepMs = Group.ThrottleSleep.load();
        if (sleepMs == 0)
            return;
        count += pixels;
        while (count >= ThrottlePeriod)
        {
            platform::Sleep(static_cast<uint32_t>(sleepMs));
            count -= ThrottlePeriod;
        }
    }

    bool RunBlock(int index, std::vector<float>& noise, int64_t& throttled)
    {
        const int bx = index % GridX;
        const int by = index / GridX;
        if (!Grid)
        {
            if (Group.Calc().IsAborted())
                return false;
        }
        else
        {
            const bool going = Group.Calc().SetProgress(Counter.fetch_add(1), Total);
            if (!SetCell(bx, by, kCellBusy))
                return ReportFailureHeaded(kPerlin, "Cannot set progress pixel");
            if (!going)
                return false;
        }

        const int x0 = bx * Block;
        const int y0 = by * Block;
        const int nx = std::min(Block, Width - x0);
        const int ny = std::min(Block, Height - y0);
        Gen.PerlinBlock(x0, y0, nx, ny, noise.data(), nx);
        for (int r = 0; r < ny; ++r)
        {
            Throttle(throttled, nx);
            const float* n0 = noise.data() + static_cast<std::ptrdiff_t>(r) * nx;
            if (Direct)
            {
                auto* row = reinterpret_cast<float*>(HF.GetLinePtr(y0 + r));
                if (!row)
                    return ReportFailureHeaded(kPerlin, "SetAlt returned false");
                for (int c = 0; c < nx; ++c)
                    row[x0 + c] = n0[c] + MeanAlt;
            }
            else
            {
                for (int c = 0; c < nx; ++c)
                    if (!mxHF_SetAlt(&HF, x0 + c, y0 + r, n0[c] + MeanAlt))
                        return ReportFailureHeaded(kPerlin, "SetAlt returned false");
            }
        }
        if (Grid && !SetCell(bx, by, BandCell(noise[static_cast<size_t>(nx) * ny - 1], AltRange)))
            return ReportFailureHeaded(kPerlin, "Cannot set progress pixel (2)");
        return true;
    }

    bool RunPiece(int piece)
    {
        std::vector<float> noise(static_cast<size_t>(Block) * Block);
        int64_t throttled = 0;
        for (int index : Pieces[static_cast<size_t>(piece)])
            if (!RunBlock(index, noise, throttled))
                return false;
        return true;
    }

    // The map's tiles in order (a map in RAM is one tile), and in each tile
    // the blocks that meet it, a row of blocks to a piece so that a worker
    // stays within one tile. A block that meets several tiles is listed
    // under the first only: its pixels do not depend on the tile.
    void ListPieces()
    {
        const bool mosaic = HF.IsMosaic() && HF.GetMosaicTileSize() > 0;
        const int tile = mosaic ? HF.GetMosaicTileSize() : std::max(Width, Height);
        const int tilesX = mosaic ? HF.GetMosaicTilesX() : 1;
        const int tilesY = mosaic ? HF.GetMosaicTilesY() : 1;
        std::vector<bool> listed(static_cast<size_t>(GridX) * GridY, false);
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx)
            {
                const int x1 = tx * tile;
                const int y1 = ty * tile;
                const int x2 = std::min((tx + 1) * tile, Width) - 1;
                const int y2 = std::min((ty + 1) * tile, Height) - 1;
                if (x1 > x2 || y1 > y2)
                    continue;
                for (int by = y1 / Block; by <= y2 / Block; ++by)
                {
                    std::vector<int> piece;
                    for (int bx = x1 / Block; bx <= x2 / Block; ++bx)
                    {
                        const int index = by * GridX + bx;
                        if (!listed[static_cast<size_t>(index)])
                        {
                            listed[static_cast<size_t>(index)] = true;
                            piece.push_back(index);
                        }
                    }
                    if (!piece.empty())
                        Pieces.push_back(std::move(piece));
                }
            }
    }
};

// Mip levels are made on their first write; made here, before the workers
// write, no two of them race to make one.
bool PrepareMipLevels(CMapWrap& hf)
{
    if (!hf.GetMipMapsEnabled())
        return true;
    for (int i = 0; i < hf.GetMipMapList().nItems(); ++i)
        if (!mxMip_GetMipMap2(&hf, i, nullptr))
            return false;
    return true;
}
} // namespace

int calc_HF_PerlinBlockSize(int width, int height)
{
    int block = 32;
    while (block < (1 << 29) && (CeilDiv(width, block) > kMaxGridCells || CeilDiv(height, block) > kMaxGridCells))
        block *= 2;
    return block;
}

float calc_HF_PerlinAmplitude(int nOctaves, float persistence, float altRange)
{
    float sum = 0.0f;
    for (int i = 0; i < nOctaves; ++i)
        sum += static_cast<float>(myPow(persistence, i));
    return sum == 0.0f ? 1.0f : altRange / sum;
}

// The noise sums octaves 0 to nOctaves (as far as they stay coarser than a
// pixel) while the amplitude divides by the weights of octaves 0 to
// nOctaves - 1 only; stored projects depend on that. So a pixel lies within
// MeanAlt +- AltRange * (1 + p^n / (1 + p + ... + p^(n-1))), p the
// persistence and n nOctaves: a little beyond AltRange for p below 1 and
// many octaves (1.002 AltRange for p = 0.5, n = 8), up to twice it for one
// octave with p = 1. It is not clamped.
bool calc_HF_Perlin(CMapGroup& group, CMapWrap* pHF, float featureScale, int nOctaves, float persistence,
                    float meanAlt, float altRange, int noiseKey, bool showProgress)
{
    if (!pHF)
        return ReportFailureHeaded(kPerlin, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded("CMapGroup::HF_Perli2n error", "heightfield not initialised");
    CMapGroup* pGroup = &group;
    if (nOctaves <= 0)
        return ReportFailureHeaded(kPerlin, "invalid nOctaves argument");
    if (!(persistence > 0.0f))
        return ReportFailureHeaded(kPerlin, "invalid Persistence argument");
    if (!(altRange > 0.0f))
        return ReportFailureHeaded(kPerlin, "invalid AltRange argument");
    // The base frequency is 1 / (size * FeatureScale).
    if (!(featureScale > 0.0f))
        return ReportFailureHeaded(kPerlin, "invalid FeatureScale argument");

    PerlinRun run(*pHF, *pGroup);
    run.Width = pHF->GetWidth();
    run.Height = pHF->GetHeight();
    run.Block = calc_HF_PerlinBlockSize(run.Width, run.Height);
    run.GridX = CeilDiv(run.Width, run.Block);
    run.GridY = CeilDiv(run.Height, run.Block);
    if (showProgress)
    {
        run.Grid = pGroup->Calc().ProgMapInit2(run.GridX, run.GridY, MAPTYPE_BYTE, false);
        if (!run.Grid)
            return ReportFailureHeaded(kPerlin, "cannot create progress map");
    }

    if (!pHF->SetBusyFlag(true))
        return ReportFailureHeaded(kPerlin, "heightfield is busy");
    run.Total = static_cast<uint64_t>(run.GridX) * run.GridY;
    if (showProgress)
        pGroup->Calc().StartProgressGrid("Generating perlin map", 1, true, true);

    const int larger = std::max(run.Width, run.Height);
    run.Gen.Init(1.0f / (static_cast<float>(larger) * featureScale), nOctaves, persistence,
                 calc_HF_PerlinAmplitude(nOctaves, persistence, altRange), noiseKey);
    run.MeanAlt = meanAlt;
    run.AltRange = altRange;
    run.ThrottlePeriod = std::max<int64_t>(1, int64_t{pGroup->ThrottleStep.load()} * nOctaves * 256);
    run.Direct = !pHF->IsMosaic() && pHF->GetAllocMode() == MAPALLOC_RAM && !pHF->GetMipMapsEnabled();
    run.ListPieces();

    bool ok = PrepareMipLevels(*pHF);
    if (!ok)
        ReportFailureHeaded(kPerlin, "cannot prepare mip-maps");
    else
        ok = calc_RunTileJobs(static_cast<int>(run.Pieces.size()), [&run](int piece) { return run.RunPiece(piece); });
    // Rows written straight into RAM bypass the pixel setter, which would
    // have dropped the stored altitude range.
    pHF->ResetMinMaxAlt();
    pHF->SetBusyFlag(false);
    return ok;
}

bool calc_HF_PerlinBomb(CMapWrap* pHF, int xpos, int ypos, int rad, float featureScale, int nOctaves,
                        float persistence, float altRange)
{
    if (!pHF)
        return ReportFailureHeaded(kBomb, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded("CMapGroup::HF_PerlinBomb error", "heightfield not initialised");
    const int width = pHF->GetWidth();
    const int height = pHF->GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    const float amplitude = nOctaves < 1 ? 1.0f : calc_HF_PerlinAmplitude(nOctaves, persistence, altRange);
    if (rad <= 0)
        return ReportFailureHeaded(kBomb, "invalid radius");

    CPerlinGen gen;
    gen.Init(1.0f / (static_cast<float>(rad) * featureScale), nOctaves, persistence, amplitude, 0);
    const bool wrap = pHF->GetWrapFlag();
    int64_t x1 = int64_t{xpos} - rad;
    int64_t x2 = int64_t{xpos} + rad;
    int64_t y1 = int64_t{ypos} - rad;
    int64_t y2 = int64_t{ypos} + rad;
    if (!wrap)
    {
        x1 = std::max<int64_t>(x1, 0);
        y1 = std::max<int64_t>(y1, 0);
        x2 = std::min<int64_t>(x2, width - 1);
        y2 = std::min<int64_t>(y2, height - 1);
    }
    const int64_t rad2 = int64_t{rad} * rad;
    for (int64_t y = y1; y <= y2; ++y)
        for (int64_t x = x1; x <= x2; ++x)
        {
            const int64_t d2 = (x - xpos) * (x - xpos) + (y - ypos) * (y - ypos);
            if (d2 >= rad2)
                continue;
            int nx = static_cast<int>(x);
            int ny = static_cast<int>(y);
            (void)pHF->WrapCoords(nx, ny); // off a closed edge the overlay below refuses the pixel
            const float weight = 1.0f - static_cast<float>(d2) / static_cast<float>(rad2);
            if (!mxHF_Overlay(pHF, nx, ny, weight * gen.PerlinPixel(nx, ny)))
                return ReportFailureHeaded(kBomb, "SetAlt returned false");
        }
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_Perlin(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.Perlin", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kPerlin, "cannot get map group");
        return g && calc_HF_Perlin(*g, a.Map(0), a.Float(1), a.Int(2), a.Float(3), a.Float(4), a.Float(5), a.Int(6),
                                   a.Bool(7));
    });
}

bool qelfunc_calc_HF_PerlinBomb(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.PerlinBomb", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_PerlinBomb(a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Float(4), a.Int(5), a.Float(6),
                                  a.Float(7));
    });
}

// The values' reasons end in " input input"; the handle's has the word once.
constexpr HostFnArgs kPerlinArgs = {HostFnArg{"hHF", HostFnHandle::Map, false, "cannot retrieve hHF input"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.Perlin", qelfunc_calc_HF_Perlin, "qelfunc_calc_HF_Perlin", CalcForm::Ordinary, false,
            " input input", kPerlinArgs),
    CalcRow("calc.HF.PerlinBomb", qelfunc_calc_HF_PerlinBomb, "qelfunc_calc_HF_PerlinBomb",
            CalcForm::Ordinary, false, " input input", kPerlinArgs),
};
} // namespace

std::span<const HostFnRow> Calc_PerlinRows()
{
    return kRows;
}
