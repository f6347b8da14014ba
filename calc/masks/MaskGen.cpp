/*
 * Makes byte masks from a height field and, where present, the attributes, water and salinity
 * maps. The list function finds the inputs, settles the output size, prepares each entry's target
 * map and fills its land-type weights, then hands everything to a run that works block by block.
 * For each row of a block the inputs are read once, and each mask multiplies its own factors into
 * a weight row that is stored as bytes. Failure and abort are shared flags which the blocks poll,
 * so one block can stop the rest. A mask is marked ready only after the whole run has succeeded.
 */
#include "calc/masks/MaskGen.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaskGen.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/MapChecks.h"
#include "calc/LandTypeWeights.h"
#include "calc/derived/TileRows.h"
#include "calc/derived/MapAreaLock.h"
#include "calc/derived/MaskRows.h"
#include "calc/masks/MaskInterp.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kFn = "calc_MaskGen_ProcessList";
constexpr const char* kWrapper = "qelfunc_calc_MaskGen_ProcessList";
// Block side in pixels, unless a tiled attributes map sets its own tile size.
constexpr int kBlock = 512;

bool Fail(const char* reason)
{
    return ReportFailure(kFn, reason);
}

// One mask to make. Generator and map belong to the caller; Weights is indexed by attribute code
// and stays empty without an attributes map.
struct Target
{
    const CMaskGen* Gen = nullptr;
    CMapWrap* Map = nullptr;
    std::vector<float> Weights;
};

// The maps a run reads; null where a map is left out.
struct Inputs
{
    CMapWrap* HF = nullptr;
    CMapWrap* AM = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* WS = nullptr; // only with a water map
};

// 255 x weight truncated toward zero, into 0..255; NaN gives 0.
uint8_t ToByte(float w)
{
    const double v = static_cast<double>(w) * 255.0;
    // The range is settled before the cast, because converting an out-of-range double to a byte is
    // undefined. A weight of 0.5 gives 127.5 and is stored as 127.
    return v >= 255.0 ? 255 : v > 0.0 ? static_cast<uint8_t>(v) : 0;
}

// One calculation over the output, cut into blocks. m_Failed and m_Total come from the base class.
// A block keeps its locks, readers and row buffers local and shares just the run's inputs, sampler
// and progress state with the others.
class MaskRun : CMaskRunState
{
  public:
    MaskRun(CMapGroup& group, const Inputs& in, int width, int height, int block,
            std::vector<Target>& targets)
        : CMaskRunState(&Fail), m_Group(group), m_In(in), m_W(width), m_H(height), m_Block(block),
          m_Targets(targets)
    {
        // Rounded up so that a partial block counts: 1000 pixels in blocks of 512 give 1511 / 512
        // = 2, the second being 488 wide.
        m_BlocksX = (m_W + m_Block - 1) / m_Block;
        m_BlocksY = (m_H + m_Block - 1) / m_Block;
        // Widened before multiplying: 65536 x 65536 does not fit in an int.
        m_Total = static_cast<uint64_t>(m_W) * static_cast<uint64_t>(m_H);
        const CMapWrap& hf = *in.HF;
        // Comparing widths is enough, as the list function has already refused differing aspect
        // ratios.
        m_Interp = in.AM && hf.GetWidth() != m_W;
        const auto same = [&](const CMapWrap* p)
        { return !p || (p->GetWidth() == m_W && p->GetHeight() == m_H); };
        // Picks one of three ways to read: interpolation when the output is not at the height
        // field's width, straight rows when all maps present match the output, single pixels
        // otherwise.
        m_Rows = !m_Interp && same(in.HF) && same(in.WM) && same(in.WS);
        if (m_Interp)
            m_Sampler = std::make_unique<CMaskInterp>(*in.HF, in.WM, in.WS, m_W, m_H);
    }

    bool Run()
    {
        // Blocks are numbered row by row; RunBlock turns the number back into a position.
        const bool ran = calc_RunTileJobs(m_BlocksX * m_BlocksY, [this](int n) { return RunBlock(n); });
        return ran && !m_Failed.load() && !m_Aborted.load();
    }
    bool Aborted() const { return m_Aborted.load(); }

  private:
    bool Abort()
    {
        // The exchange lets just the first block that notices the abort write the log line.
        if (!m_Aborted.exchange(true))
            WriteLogStr(std::string(kFn) + " warning:\r\n - User aborted calculation");
        return false;
    }

    bool RunBlock(int n)
    {
        // Blocks still waiting when another one fails or the user aborts end here without opening
        // anything.
        if (m_Failed.load() || m_Aborted.load())
            return false;
        // With 3 blocks across, block 5 is column 2 of row 1. The area's bounds are inclusive, so
        // at 1000 pixels wide and blocks of 512 the second column runs from 512 to 999.
        const int bx = n % m_BlocksX;
        const int by = n / m_BlocksX;
        const TileArea a{bx * m_Block, std::min(m_W, (bx + 1) * m_Block) - 1, by * m_Block,
                         std::min(m_H, (by + 1) * m_Block) - 1};
        // The lock is declared before its reader, so on every exit the reader is destroyed first,
        // while the area is still locked. The same order holds for the three pairs below.
        std::unique_ptr<CMapAreaLock> amLock;
        std::unique_ptr<CTileRowReader> amRows;
        if (m_In.AM)
        {
            amLock = std::make_unique<CMapAreaLock>(*m_In.AM, a);
            amRows = std::make_unique<CTileRowReader>(m_In.AM, a);
            if (!amLock->Ok() || !*amRows)
                return Stop("cannot get AM pixel");
        }
        // Writers are added in the order of m_Targets, which lets writers[k] below stand for
        // target k.
        CMaskWriters writers;
        for (Target& t : m_Targets)
            if (!writers.Add(t.Map, a))
                return Stop("cannot get mask map");

        // Straight rows: the height field one pixel around the block, for
        // the slopes; the water and salinity maps over the block.
        const TileArea around = calc_TileAreaIn(a, 1, 1, *m_In.HF);
        std::unique_ptr<CMapAreaLock> hfLock, wmLock, wsLock;
        std::unique_ptr<CTileRowReader> hfRows, wmRows, wsRows;
        // A copy for this block: a map without row access sends this block to ReadPixels and
        // leaves the others alone.
        bool rows = m_Rows;
        // A map locked over an area and its row reader; rows stays true
        // while every reader has its rows. False when the lock fails.
        const auto openRows = [&rows](CMapWrap* map, const TileArea& area,
                                      std::unique_ptr<CMapAreaLock>& lock,
                                      std::unique_ptr<CTileRowReader>& reader)
        {
            lock = std::make_unique<CMapAreaLock>(*map, area);
            if (!lock->Ok())
                return false;
            reader = std::make_unique<CTileRowReader>(map, area);
            rows = rows && *reader;
            return true;
        };
        // A lock that fails stops the run, while a reader without rows just clears the flag and
        // the block goes on by pixels.
        if (rows)
        {
            if (!openRows(m_In.HF, around, hfLock, hfRows))
                return Stop("cannot get altitude");
            if (m_In.WM && !openRows(m_In.WM, a, wmLock, wmRows))
                return Stop("cannot get water pixel");
            if (m_In.WS && !openRows(m_In.WS, a, wsLock, wsRows))
                return Stop("cannot get salinity pixel");
        }
        std::unique_ptr<CMaskInterp::Block> interp;
        if (m_Interp)
        {
            // Loaded for the whole block, then asked for one row at a time.
            interp = m_Sampler->Load(a);
            if (!interp)
                return Stop(nullptr);
        }

        const int count = a.x2 - a.x1 + 1;
        MaskRowInputs in;
        in.Resize(static_cast<size_t>(count));
        // Kept outside the row loop so that their storage can be reused from row to row.
        std::vector<float> hUp, hMid, hDown;
        for (int y = a.y1; y <= a.y2; ++y)
        {
            if (m_Failed.load() || m_Aborted.load())
                return false;
            if (m_In.AM)
            {
                const uint8_t* am = amRows->Row(y, a.x1, a.x2);
                if (!am)
                    return Stop("cannot get AM pixel");
                // Attribute codes take two bytes a pixel. They are copied because the row is a
                // plain byte pointer, which must not be read as 16-bit values directly.
                std::memcpy(in.Code.data(), am, 2 * static_cast<size_t>(count));
            }
            bool read = false;
            if (interp)
                read = interp->Row(y, a.x1, a.x2, in.A.data(), in.G.data(), in.W.data(), in.S.data());
            else if (rows)
                read = ReadRows(y, a, around, *hfRows, wmRows.get(), wsRows.get(), in, hUp, hMid, hDown);
            else
                read = ReadPixels(y, a, in);
            // ReadRows and ReadPixels have already reported their reason, so none is passed on.
            if (!read)
                return Stop(nullptr);
            // The inputs of the row serve every mask; only the weight buffer is per mask and
            // starts afresh from the type weight, or from 1 without an attributes map.
            for (size_t k = 0; k < m_Targets.size(); ++k)
            {
                const Target& t = m_Targets[k];
                const CMaskGen& g = *t.Gen;
                float* w = in.Weight.data();
                if (m_In.AM)
                    for (int i = 0; i < count; ++i)
                        w[i] = t.Weights[in.Code[static_cast<size_t>(i)]];
                else
                    std::fill(in.Weight.begin(), in.Weight.end(), 1.0f);
                // One factor a pass, so that each pass is one simple loop.
                calc_MulRangeWeights(g.AltRange, in.A.data(), w, count);
                calc_MulRangeWeights(g.GradRange, in.G.data(), w, count);
                // Without a water map the mask's water and salinity ranges have no effect, as a
                // factor left out counts as 1.
                if (m_In.WM)
                {
                    calc_MulRangeWeights(g.WtableRange, in.W.data(), w, count);
                    if (m_In.WS)
                        calc_MulRangeWeights(g.SalinRange, in.S.data(), w, count);
                }
                uint8_t* out = writers[k].Row(y, a.x1, a.x2);
                if (!out)
                    return Stop("cannot set mask pixel");
                // The product of the factors: a type weight of 0.5, an altitude weight of 0.5 and
                // a slope weight of 1 give 0.25 x 255 = 63.75, stored as 63.
                for (int i = 0; i < count; ++i)
                    out[i] = ToByte(w[i]);
                // Each row is committed before the next one is asked for from the same writer.
                if (!writers[k].Commit())
                    return Stop("cannot set mask pixel");
            }
            // Counted once per row, after all masks have it. A false result means the user
            // aborted; rows written so far stay in the maps, which are not marked ready.
            if (!CountDone(m_Group, count))
                return Abort();
        }
        return true;
    }

    // Row y at the height field's own resolution, from the maps' rows; the
    // slopes as the pixel services give them (the mean of the one-sided
    // differences), through them at the map's edges.
    bool ReadRows(int y, const TileArea& a, const TileArea& around, CTileRowReader& hfRows,
                  CTileRowReader* wmRows, CTileRowReader* wsRows, MaskRowInputs& in, std::vector<float>& hUp,
                  std::vector<float>& hMid, std::vector<float>& hDown)
    {
        // Returns null on success and otherwise the reason, which is reported here.
        if (const char* why =
                calc_ReadMaskRow(*m_In.HF, hfRows, wmRows, wsRows, y, a, around, in, hUp, hMid, hDown))
            return Fail(why);
        return true;
    }

    // Row y through the pixel services, at the height field's pixels.
    bool ReadPixels(int y, const TileArea& a, MaskRowInputs& in)
    {
        const int count = a.x2 - a.x1 + 1;
        // Slower than rows but needs no common layout, so it also serves water or salinity maps of
        // another size.
        for (int i = 0; i < count; ++i)
            if (const char* why = calc_ReadMaskSample(*m_In.HF, m_In.WM, m_In.WS, a.x1 + i, y, false, in,
                                                      static_cast<size_t>(i)))
                return Fail(why);
        return true;
    }

    CMapGroup& m_Group;
    Inputs m_In;
    int m_W;
    int m_H;
    int m_Block;
    // A reference: the vector must outlive the run and keep its size while blocks are working.
    std::vector<Target>& m_Targets;
    int m_BlocksX = 0;
    int m_BlocksY = 0;
    bool m_Interp = false;
    bool m_Rows = false;
    std::unique_ptr<CMaskInterp> m_Sampler;
    // Kept apart from failure so that the caller can stay quiet after an abort, which has already
    // been logged.
    std::atomic<bool> m_Aborted{false};
};

// Step 9 of the preparation for one entry: its generator and its target,
// made a byte map of the output size.
bool PrepareEntry(const CVarList& list, int i, const Inputs& in, int width, int height, float scale,
                  bool wrap, Target& t)
{
    // An entry is itself a list: item 0 holds the generator, item 1 a handle to a variable that
    // holds the map.
    CVarList* pEntry = nullptr;
    if (!list.GetItemDataI(i, VarID_varlist, reinterpret_cast<void**>(&pEntry)) || !pEntry)
        return Fail("cannot get mask item from list");
    void* pGen = nullptr;
    // The type is tested before the data is fetched, since the untyped pointer is later cast to a
    // generator.
    if (pEntry->GetItemTypeI(0) != VarID_maskgen || !pEntry->GetItemDataPtrI(0, &pGen) || !pGen)
        return Fail("cannot get mask generator");
    CVar* pMapVar = nullptr;
    if (pEntry->GetItemTypeI(1) != VarID_hvar || !pEntry->GetItemValueI(1, VarID_hvar, &pMapVar))
        return Fail("cannot get mask handle");
    if (!pMapVar)
        return Fail("invalid mask handle");
    // A handle to a variable of another type ends as null and is refused like a missing map.
    auto* pMap = pMapVar->IsType(VarID_map) ? static_cast<CMapWrap*>(pMapVar->GetDataPtr()) : nullptr;
    if (!pMap)
        return Fail("cannot get map handle");
    // Writing a mask over an input would destroy the data it is made from.
    if (pMap == in.HF || pMap == in.AM || pMap == in.WM || pMap == in.WS)
        return Fail("mask map is one of the input maps");
    // A map that already fits keeps its storage. One of another size or type is freed, which leads
    // into the initialisation below, the same path a new map takes.
    if (pMap->IsInitialised() &&
        (pMap->GetMapType() != MAPTYPE_BYTE || pMap->GetWidth() != width || pMap->GetHeight() != height))
    {
        ReportError(
            std::string(kFn) +
            " warning:\r\n - mask map initialised as wrong size and/or type; freeing and re-initialising");
        pMap->FreeMap(false);
    }
    if (!pMap->IsInitialised() && !pMap->InitMap(width, height, MAPTYPE_BYTE, scale, wrap))
        return Fail("cannot initialise map");
    // Until this run completes the map holds no finished mask.
    pMap->SetMapFlag(MAPFLAG_READY, false);
    t.Gen = static_cast<const CMaskGen*>(pGen);
    t.Map = pMap;
    return true;
}
} // namespace

bool calc_MaskGen_TypeWeights(CMapGroup& group, const CMaskGen& mask, std::vector<float>& weights)
{
    return calc_FillLandTypeWeights(group, mask.GetLandTypeParams(), "mask gen's type list", &Fail, weights);
}

bool calc_MaskGen_ProcessList(CMapGroup* pGroup, CVarList* pList)
{
    WriteLogStr("Calculating mask maps");
    if (!pGroup)
        return Fail("cannot get group handle");
    Inputs in;
    CMapWrap* pAM = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    // Fills the height field directly; the other three go through local pointers until their type
    // has been checked.
    if (const char* why = calc_GetMaskMaps(in.HF, pAM, pWM, pWS))
        return Fail(why);
    if (!in.HF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kWrapper, "heightfield is not initialised");
    const std::string warning = std::string(kWrapper) + " warning:\r\n - ";
    // Only the height field is required. A missing water, attributes or salinity map is logged and
    // left null, and its factor drops out. Water comes before salinity because the salinity test
    // looks at in.WM.
    if (pWM->IsInitialisedAs(MAPTYPE_WM))
        in.WM = pWM;
    else
        WriteLogStr(warning + "water map is not initialised");
    if (pAM->IsInitialisedAs(MAPTYPE_AM))
        in.AM = pAM;
    else
        WriteLogStr(warning + "attributes map is not initialised");
    if (pWS->IsInitialisedAs(MAPTYPE_HF))
        in.WS = in.WM ? pWS : nullptr; // salinity counts only beside the water table
    else
        WriteLogStr(warning + "salinity map is not initialised");
    if (calc_NotifyIfInvalid(
            *in.HF, "Heightfield data has been invalidated.\r\nPlease re-calculate map before proceeding."))
        return false;

    // The masks take the height field's size unless an attributes map is present, whose size and
    // scale then replace it. The wrap flag stays the height field's.
    int width = in.HF->GetWidth();
    int height = in.HF->GetHeight();
    float scale = in.HF->GetHorizScale();
    const bool wrap = in.HF->GetWrapFlag();
    int block = kBlock;
    if (in.AM)
    {
        const double rx = static_cast<double>(in.AM->GetWidth()) / width;
        const double ry = static_cast<double>(in.AM->GetHeight()) / height;
        // An exact comparison works here because equal quotients round to the same double: 1000 /
        // 300 and 500 / 150 agree.
        if (rx != ry)
        {
            ReportError(
                FormatStr("%s error:\r\n - aspect ratios of attributes map and heightfield are different!"
                          "\r\n - AM = %dx%d\r\n - HF = %dx%d",
                          kFn, in.AM->GetWidth(), in.AM->GetHeight(), width, height));
            return false;
        }
        width = in.AM->GetWidth();
        height = in.AM->GetHeight();
        scale = in.AM->GetHorizScale();
        // Blocks then coincide with the attributes map's tiles. A size of 0 is passed over, since
        // the run divides by the block size.
        if (in.AM->IsMosaic() && in.AM->GetMosaicTileSize() > 0)
            block = in.AM->GetMosaicTileSize();
    }
    if (!pList || pList->nItems() == 0)
        return Fail("no masks found");

    // Sized once, so that target i belongs to list entry i.
    std::vector<Target> targets(static_cast<size_t>(pList->nItems()));
    // All entries are prepared before anything is calculated. If one fails, the maps before it
    // remain initialised but not ready.
    for (int i = 0; i < pList->nItems(); ++i)
        if (!PrepareEntry(*pList, i, in, width, height, scale, wrap, targets[static_cast<size_t>(i)]))
            return false;

    CCalcThread& calc = pGroup->Calc();
    calc.AddStage("Initialising type buffers");
    calc.AddStage("Generating mask maps");
    calc.StartProgress("Initialising type buffers", true, true);
    // The weights call below stands to the left of && ok, so it runs for the remaining targets
    // even after one has failed, and each can report its own errors.
    bool ok = true;
    for (size_t j = 0; j < targets.size(); ++j)
    {
        if (!calc.SetProgress(j, targets.size()))
        {
            WriteLogStr(std::string(kFn) + " warning:\r\n - User aborted calculation");
            calc.AdvanceStage();
            return false;
        }
        // Without an attributes map the weights are never read.
        if (in.AM)
            ok = calc_MaskGen_TypeWeights(*pGroup, *targets[j].Gen, targets[j].Weights) && ok;
    }
    calc.AdvanceStage();
    if (!ok)
        return Fail("calculation aborted following errors");

    calc.StartProgress("Generating mask maps", true, true);
    // Built only now, because it keeps references to the targets and their weights must be
    // complete.
    MaskRun run(*pGroup, in, width, height, block, targets);
    ok = run.Run();
    calc.AdvanceStage();
    // An abort has been logged by the run itself and returns without an error.
    if (!ok)
        return run.Aborted() ? false : Fail("calculation aborted following errors");

    for (Target& t : targets)
    {
        t.Map->SetMapFlag(MAPFLAG_READY, true);
        // A tiled map in one of these two allocation modes is flushed at once; other maps are just
        // marked as modified.
        const int mode = t.Map->GetAllocMode();
        if (t.Map->IsMosaic() && (mode == MAPALLOC_MOSAIC || mode == MAPALLOC_TEMPMOSAIC))
        {
            if (!t.Map->FlushMosaic(true))
                Fail("call to SaveMosaic failed");
        }
        else
            t.Map->SetMapFlag(MAPFLAG_MODIFIED, true);
    }
    return true;
}
