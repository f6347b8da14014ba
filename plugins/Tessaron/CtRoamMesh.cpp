/*
 * Drives a grid of square patches over a map, each with two root triangles, and hands out the
 * nodes of one fixed triangle pool. RoamInit builds the grid and runs the first RoamReset, which
 * empties the pool, tests visibility, links neighbouring roots and refreshes stale variance;
 * RoamTessellate then works on the patches found visible. RoamMarkDirty only flags patches,
 * leaving the recomputation to a later reset. Apart from the patches, the frame variance
 * controller is a free function that keeps no state of its own.
 */
#include "CtRoamMesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
long long NowMs()
{
    using namespace std::chrono;
    // The steady clock is immune to changes of the system time, so differences are true durations.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

CtRoamMesh::CtRoamMesh(std::size_t poolSize)
    : m_Pool(std::make_unique_for_overwrite<CtTriNode[]>(poolSize)), m_PoolSize(poolSize)
{
}

CtRoamMesh::~CtRoamMesh() = default;

CtTriNode* CtRoamMesh::AllocateTri()
{
    // Nodes are handed out in order and never returned singly. Null means the pool is used up
    // until the next reset, and callers must cope with it.
    if (m_NextFree >= m_PoolSize)
        return nullptr;
    CtTriNode* tri = &m_Pool[m_NextFree++];
    // Null children make the node a leaf. Its other fields may still hold values from an earlier
    // use, so they cannot be relied on.
    tri->LeftChild = nullptr;
    tri->RightChild = nullptr;
    return tri;
}

CtRoamPatch* CtRoamMesh::GetPatch(int column, int row)
{
    if (column < 0 || row < 0 || column >= m_Columns || row >= m_Rows)
        return nullptr;
    // Patches lie row by row: with 4 columns, column 2 of row 1 is index 6. The size check below
    // matters after an allocation that stopped part way, when the grid dimensions are already set
    // but the list is short.
    const std::size_t index = static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * m_Columns;
    return index < m_Patches.size() ? m_Patches[index].get() : nullptr;
}

void CtRoamMesh::RoamFreePatches()
{
    m_Patches.clear();
    m_Columns = m_Rows = 0;
    m_NextFree = 0;
}

bool CtRoamMesh::RoamAllocatePatches(IRoamProgress* progress)
{
    if (!m_Patches.empty())
    {
        ReportRoamError("CtHeightfield::RoamAllocatePatches error:\r\n - patches already allocated");
        return false;
    }
    const int width = GetMapWidth(), height = GetMapHeight();
    if (width < 1 || height < 1)
    {
        ReportRoamError("CtHeightfield::RoamAllocatePatches error:\r\n - invalid map size");
        return false;
    }
    const int size = m_View ? m_View->GetPatchSize() : 0;
    if (size < 8 || size > 256)
    {
        ReportRoamError("CtHeightfield::RoamAllocatePatches error:\r\n - invalid patch size (8->256)");
        return false;
    }
    // Rounds up so the patches cover the whole map: a width of 1000 with size 64 gives 16 columns
    // spanning 1024, so the last column reaches past the map edge.
    const int columns = (width + size - 1) / size, rows = (height + size - 1) / size;
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    if (progress)
        progress->SetTitle("Allocating ROAM patches");
    m_Patches.reserve(count);
    m_Columns = columns;
    m_Rows = rows;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Cancelling leaves the patches made so far in place, and a new allocation is refused
        // while any exist; RoamFreePatches has to come first, as RoamInit does.
        if (progress && !progress->SetPos(i, count))
            return false;
        auto patch = std::make_unique<CtRoamPatch>();
        CtRoamPatch* p = patch.get();
        m_Patches.push_back(std::move(patch));
        // Turns the running index into the patch's map origin: with 16 columns and size 64, index
        // 17 is column 1, row 1 and starts at (64, 64).
        if (!p->Init(static_cast<int>(i % columns) * size, static_cast<int>(i / columns) * size, size, this))
        {
            ReportRoamError(
                "CtHeightfield::RoamAllocatePatches error:\r\n - call to CtRoamPatch::Init failed");
            return false;
        }
    }
    return true;
}

bool CtRoamMesh::RoamInit(IRoamProgress* progress)
{
    RoamFreePatches();
    LogRoam("CtHeightfield::RoamInit - calling RoamAllocPatches");
    long long start = NowMs();
    if (!RoamAllocatePatches(progress))
    {
        ReportRoamError("CtHeightfield::RoamInit error:\r\n - call to RoamAllocatePatches failed");
        return false;
    }
    char line[128];
    std::snprintf(line, sizeof line, "CtHeightfield::RoamInit - RoamAllocPatches completed in %dms",
                  static_cast<int>(NowMs() - start));
    LogRoam(line);
    LogRoam("CtHeightfield::RoamInit - calling RoamReset");
    start = NowMs();
    if (!RoamReset(progress))
    {
        ReportRoamError("CtHeightfield::RoamInit error:\r\n - call to RoamReset failed");
        return false;
    }
    std::snprintf(line, sizeof line, "CtHeightfield::RoamInit - RoamReset completed in %dms",
                  static_cast<int>(NowMs() - start));
    LogRoam(line);
    LogRoam("CtHeightfield::RoamInit - completed OK");
    return true;
}

bool CtRoamMesh::RoamReset(IRoamProgress* progress)
{
    if (m_Patches.empty())
    {
        ReportRoamError("CtHeightfield::RoamReset error:\r\n - Roam array is empty");
        return false;
    }
    // Releases every node at once. Triangle pointers from the previous tessellation are stale from
    // here on, so each patch must be reset before it is tessellated again.
    m_NextFree = 0;
    const double halfAngle = m_View ? m_View->GetViewConeAngle() : 0.0;
    const double farDist = m_View ? m_View->GetFarDistance() : 0.0;
    const int size = m_View ? m_View->GetPatchSize() : 0;
    if (progress)
        progress->SetTitle("Resetting ROAM patches");
    const std::size_t count = m_Patches.size();
    std::size_t i = 0;
    for (int row = 0; row < m_Rows; ++row)
        for (int col = 0; col < m_Columns; ++col, ++i)
        {
            if (progress && !progress->SetPos(i, count))
                return false;
            CtRoamPatch* patch = GetPatch(col, row);
            if (!patch)
            {
                ReportRoamError("CtHeightfield::RoamReset error:\r\n - cannot get ROAM patch");
                return false;
            }
            if (!patch->Reset())
            {
                ReportRoamError("CtHeightfield::RoamReset error:\r\n - call to CtPatch::Reset failed");
                return false;
            }
            if (!patch->TestVisible(halfAngle, 2.0 * size, farDist))
            {
                ReportRoamError(
                    "CtHeightfield::RoamReset error:\r\n - call to CtRoamPatch::TestVisible failed");
                return false;
            }
            if (!patch->IsVisible())
            {
                // Skips linking and variance for a patch out of view; a dirty flag stays set until
                // a reset finds the patch visible.
                patch->NoteInvisibleReset();
                continue;
            }
            CtRoamPatch* left = GetPatch(col - 1, row);
            CtRoamPatch* right = GetPatch(col + 1, row);
            CtRoamPatch* above = GetPatch(col, row - 1);
            CtRoamPatch* below = GetPatch(col, row + 1);
            // The links are mutual: this left root points at the right root of the patch to the
            // left, whose own link to its right neighbour leads back here. The same holds for
            // above and below. At the grid's edge the link is null.
            patch->LeftRoot().LeftNeighbour = left ? &left->RightRoot() : nullptr;
            patch->RightRoot().LeftNeighbour = right ? &right->LeftRoot() : nullptr;
            patch->LeftRoot().RightNeighbour = above ? &above->RightRoot() : nullptr;
            patch->RightRoot().RightNeighbour = below ? &below->LeftRoot() : nullptr;
            if (patch->IsVarianceDirty() && !patch->ComputeVariance())
            {
                ReportRoamError(
                    "CtHeightfield::RoamReset error:\r\n - call to CtPatch::ComputeVariance failed");
                return false;
            }
        }
    return true;
}

bool CtRoamMesh::RoamTessellate()
{
    return ForEachPatch(
        "CtHeightfield::RoamTesellate error:\r\n - cannot get ROAM patch",
        [this](CtRoamPatch& patch)
        {
            // A patch out of view counts as done, so the walk goes on; only a failed tessellation
            // stops it.
            if (!patch.IsVisible() || patch.Tessellate())
                return true;
            ReportRoamError("CtHeightfield::RoamTessellate error:\r\n cal to CtRoamPatch::Tesselate failed");
            return false;
        });
}

bool CtRoamMesh::RoamMarkDirty()
{
    return ForEachPatch("CtHeightfield::RoamMarkDirty error:\r\n - cannot get ROAM patch",
                        [](CtRoamPatch& patch)
                        {
                            // Cheap enough to call after each change, since the variance is
                            // computed once in the next reset that sees the patch.
                            patch.SetVarianceDirty(true);
                            return true;
                        });
}

float Roam_UpdateFrameVariance(float frameVariance, float& previous, long long drawn, long long target,
                               RoamVarianceLimits limits)
{
    if (target > 0 && drawn != target)
    {
        // The relative error: 30000 drawn for a target of 20000 gives 0.5, so a variance of 2.0
        // grows by a tenth to 2.2, while 10000 drawn gives -0.5 and 1.8. Errors within 5 percent
        // are ignored, which keeps the threshold from jittering.
        const float c = static_cast<float>(drawn) / static_cast<float>(target) - 1.0f;
        if (std::fabs(c) > 0.05f)
        {
            previous = frameVariance;
            // With nothing drawn the error is -1 and the factor 0.8, so one call never lowers the
            // value by more than a fifth before the limits apply.
            frameVariance *= 1.0f + 0.2f * c;
        }
    }
    // The limits apply even when the value was not adjusted, and previous keeps the value from
    // before clamping. The maximum is applied last, so it wins if the two limits cross.
    const float minimum = limits.Minimum <= 0.0f ? 0.01f : limits.Minimum;
    frameVariance = std::max(frameVariance, minimum);
    return std::min(frameVariance, limits.Maximum);
}
