/*
 * Turns a heightfield into a triangle mesh that is fine where the ground is rough and coarse where
 * it is flat, by splitting right triangles in square patches as a binary tree. InitData attaches
 * the map, makes the patches and measures their variances once; RenderMesh can then run repeatedly
 * with different maximum errors. A render empties the node pool, relinks the patches' base
 * triangles, tessellates the whole map, and only then walks the leaves to emit vertices and faces
 * into pages, which are finally copied to the caller's buffers. Tessellation must finish before
 * emission because a split in one patch can force splits in its neighbours. The patches share
 * their owner's node pool, error limit and index map, and the index map lets adjoining triangles
 * reuse a vertex.
 */
#include "CDeciHF.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "sdk/CqSelectors.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVector.h"
#include "sdk/qelWrappers.h"

namespace
{
// Midpoint on the integer grid, rounded down: (0,32) and (32,0) give (16,16). The result does not
// depend on the order of a and b, so the two triangles on either side of a hypotenuse, which name
// its ends in opposite order, arrive at the same new vertex.
DeciPoint Centre(DeciPoint a, DeciPoint b)
{
    return {(a.x + b.x) >> 1, (a.y + b.y) >> 1};
}

// Reports progress; false once the user pressed Cancel.
bool Progress(qelVar hBox, int64_t pos, int64_t max)
{
    // Without a box this reports true, so the loops run to the end when no progress is shown.
    return !hBox || qprogbox_SetProgress(hBox, pos, max);
}

void Title(qelVar hBox, const char* text)
{
    if (hBox)
        qprogbox_SetTitle(hBox, text);
}

// The link of node that points at from, replaced by to; tested in the
// given order.
void Relink(DeciTriNode* node, DeciTriNode* from, DeciTriNode* to, bool rightFirst)
{
    // At most one link changes per call. The order matters only when both legs of node point at
    // from: rightFirst then decides which of them moves to the new child.
    if (node->BaseNeighbor == from)
        node->BaseNeighbor = to;
    else if (!rightFirst && node->LeftNeighbor == from)
        node->LeftNeighbor = to;
    else if (node->RightNeighbor == from)
        node->RightNeighbor = to;
    else if (rightFirst && node->LeftNeighbor == from)
        node->LeftNeighbor = to;
}
} // namespace

// ---------------------------------------------------------------- CDeciPatch

bool CDeciPatch::Init(int x0, int y0, int size, CDeciHF* owner)
{
    if (!owner)
        return qelReportFailureText("CDeciPatch::Init error:\r\n - invalid heightfield handle");
    // The grid of a patch runs from m_x0 to m_x0 + size inclusive, so neighbouring patches share a
    // line of points.
    m_x0 = x0;
    m_y0 = y0;
    m_Size = size;
    m_Owner = owner;
    Reset();
    // Heights are not read here; RoamCalcVariance does that later and clears the mark.
    m_VariancePending = true;
    m_Stretched = false;
    m_xStretch = 1.0f;
    m_yStretch = 1.0f;
    // With this flag patches keep their true pixel spacing. RecursTessellate then splits along the
    // map's edge, and RenderTriangle drops what lies outside.
    if (owner->m_Flags & 0x1)
        return true;
    // Patches reaching past the last column or row are mapped onto the
    // remaining pixel spacings instead of being cut off.
    if (size >= owner->m_Width - x0)
    {
        // For a width of 100, a patch of 32 at x0 = 96 has only columns 96 to 99 left, so the
        // factor is 3/32 and grid column 128 lands on pixel 99. Equality counts too: at width 128
        // the same patch would need column 128, one past the last, and gets 31/32. At width 129 it
        // fits and stays unstretched.
        m_Stretched = true;
        m_xStretch = float(owner->m_Width - x0 - 1) / float(size);
    }
    if (size >= owner->m_Height - y0)
    {
        m_Stretched = true;
        m_yStretch = float(owner->m_Height - y0 - 1) / float(size);
    }
    return true;
}

// Turns both base triangles back into leaves joined along the patch's diagonal. The links to other
// patches are lost as well and must be set again by CDeciHF::RoamReset. The variances are
// untouched, since they depend on the heights and not on the error limit.
bool CDeciPatch::Reset()
{
    m_BaseLeft = {};
    m_BaseRight = {};
    m_BaseLeft.BaseNeighbor = &m_BaseRight;
    m_BaseRight.BaseNeighbor = &m_BaseLeft;
    return true;
}

// Height at a grid point, after mapping a stretched patch's point back onto the map, where it may
// fall between pixels. A height that cannot be read counts as 0 rather than stopping the
// calculation.
float CDeciPatch::CentreHeight(DeciPoint c) const
{
    float h = 0.0f;
    bool ok = false;
    if (m_Stretched)
        ok = m_Owner->GetInterpHeight(m_x0 + (c.x - m_x0) * double(m_xStretch),
                                      m_y0 + (c.y - m_y0) * double(m_yStretch), &h);
    else
        ok = m_Owner->GetPixelHeight(c.x, c.y, &h);
    return ok ? h : 0.0f;
}

// Fills one variance tree for each base triangle. The corners are passed in the same left, right,
// apex order as in Tesselate, because a tree index means a triangle only through the path of
// splits that leads to it.
bool CDeciPatch::RoamCalcVariance()
{
    const int x1 = std::min(m_x0 + m_Size, m_Owner->m_Width - 1);
    const int y1 = std::min(m_y0 + m_Size, m_Owner->m_Height - 1);
    auto height = [this](int x, int y)
    {
        float h = 0.0f;
        return m_Owner->GetPixelHeight(x, y, &h) ? h : 0.0f;
    };
    const float h01 = height(m_x0, y1);
    const float h10 = height(x1, m_y0);
    const float h00 = height(m_x0, m_y0);
    const float h11 = height(x1, y1);
    // RecursCalcVariance writes through this pointer, so it must be switched before each of the
    // two trees is walked.
    m_CurrentVariance = m_VarianceLeft;
    RecursCalcVariance({m_x0, y1}, h01, {x1, m_y0}, h10, {m_x0, m_y0}, h00, 1);
    m_CurrentVariance = m_VarianceRight;
    RecursCalcVariance({x1, m_y0}, h10, {m_x0, y1}, h01, {x1, y1}, h11, 1);
    m_VariancePending = false;
    return true;
}

// Measures how far the surface departs from a flat triangle. The triangle's own error is the gap
// at the middle of its hypotenuse: ends at 10 and 20 with 18 between them give |18 - 15| = 3. The
// result is the largest such gap in the triangle and the descendants visited, so a coarse triangle
// cannot hide a bump found further down.
float CDeciPatch::RecursCalcVariance(DeciPoint left, float hLeft, DeciPoint right, float hRight,
                                     DeciPoint apex, float hApex, int index)
{
    const DeciPoint c = Centre(left, right);
    const float hCentre = CentreHeight(c);
    float v = std::fabs(hCentre - (hLeft + hRight) * 0.5f);
    // Recursion stops once the hypotenuse spans fewer than 8 pixels both ways. In a patch of 32
    // the spans go 32, 32, 16, 16, 8, 8, 4, and at 4 only the midpoint is still measured, so
    // detail finer than that has no part in the variance.
    if (std::abs(left.x - right.x) >= 8 || std::abs(left.y - right.y) >= 8)
    {
        // Children of node n sit at 2n and 2n + 1, with the root at 1. Their corner order, (apex,
        // left, centre) and (right, apex, centre), must stay the same here, in RecursTessellate
        // and in RecursRender; otherwise variances would be read for the wrong triangles.
        v = std::max(v, RecursCalcVariance(apex, hApex, left, hLeft, c, hCentre, 2 * index));
        v = std::max(v, RecursCalcVariance(right, hRight, apex, hApex, c, hCentre, 2 * index + 1));
    }
    // Deeper nodes have no slot of their own, but their error still reaches the stored ancestors
    // through the return value.
    if (index < kVarianceNodes)
        m_CurrentVariance[index] = v;
    return v;
}

// Splits the two base triangles as far as the error limit asks. It needs the variances and the
// links set by CDeciHF::RoamReset, and may split triangles that belong to neighbouring patches.
bool CDeciPatch::Tesselate()
{
    const int s = m_Size;
    m_CurrentVariance = m_VarianceLeft;
    if (!RecursTessellate(&m_BaseLeft, {m_x0, m_y0 + s}, {m_x0 + s, m_y0}, {m_x0, m_y0}, 1))
        return false;
    m_CurrentVariance = m_VarianceRight;
    return RecursTessellate(&m_BaseRight, {m_x0 + s, m_y0}, {m_x0, m_y0 + s}, {m_x0 + s, m_y0 + s}, 1);
}

// Decides whether one triangle is split and then visits its children. Split may already have been
// applied to tri from a neighbour's side; the recursion still goes through those children if tri's
// own variance or the border rule asks for it.
bool CDeciPatch::RecursTessellate(DeciTriNode* tri, DeciPoint left, DeciPoint right, DeciPoint apex,
                                  int index)
{
    bool force = false;
    // A stretched patch is squeezed to end on the last row or column, so the border rules below
    // are for true pixel coordinates only.
    if (!m_Stretched)
    {
        const int w = m_Owner->m_Width;
        const int h = m_Owner->m_Height;
        if ((left.x >= w && right.x >= w && apex.x >= w) || (left.y >= h && right.y >= h && apex.y >= h))
            return true; // beyond the map: never emitted
        // A triangle with some corners outside the map is split on, so that the part inside is
        // covered by pieces small enough to keep. Those that still straddle the edge at the
        // smallest size are dropped by RenderTriangle.
        force = left.x >= w || right.x >= w || apex.x >= w || left.y >= h || right.y >= h || apex.y >= h;
        if ((m_Owner->m_Flags & 0x1) && !force)
        {
            // Two points on one border line: the border is meshed at full
            // resolution.
            auto pair = [&](auto on)
            { return (on(left) && on(right)) || (on(left) && on(apex)) || (on(right) && on(apex)); };
            // One corner on the border is not enough: only a triangle with a whole side along the
            // border line puts its spacing there.
            force = pair([w](DeciPoint p) { return p.x >= w - 1; }) ||
                    pair([h](DeciPoint p) { return p.y >= h - 1; }) ||
                    pair([](DeciPoint p) { return p.x <= 0; }) || pair([](DeciPoint p) { return p.y <= 0; });
        }
    }
    // Equal is not greater, and a NaN maximum error never splits here.
    if (index < kVarianceNodes && !(m_CurrentVariance[index] > m_Owner->m_MaxError) && !force)
        return true;
    // The hypotenuse spans at most one pixel each way, and its rounded centre would fall on an
    // existing corner: (0,1) and (1,0) give (0,0), the apex itself. This is also what ends the
    // descent for nodes beyond the variance table, which have no error to compare and would
    // otherwise split forever.
    if (std::abs(left.x - right.x) < 2 && std::abs(left.y - right.y) < 2)
        return true;
    if (!Split(tri))
        return qelReportFailureText("CDeciPatch::RecursTessellate error:\r\n - call to split failed");
    if (!tri->LeftChild)
        return true;
    const DeciPoint c = Centre(left, right);
    // The centre of the hypotenuse becomes the apex of both children, and each child's hypotenuse
    // is one of the parent's legs.
    if (!RecursTessellate(tri->LeftChild, apex, left, c, 2 * index))
        return qelReportFailureText("CDeciPatch::RecursTessellate error:\r\n - recursive call failed");
    if (!RecursTessellate(tri->RightChild, right, apex, c, 2 * index + 1))
        return qelReportFailureText("CDeciPatch::RecursTessellate error:\r\n - recursive call failed (2)");
    return true;
}

// Splits a triangle together with the one across its hypotenuse, so that no vertex ends up in the
// middle of a neighbour's edge and opens a crack. This can spread through coarser neighbours and
// across patch borders. A triangle that is already split is left as it is.
bool CDeciPatch::Split(DeciTriNode* tri)
{
    if (tri->LeftChild)
        return true;
    // The base neighbour is coarser when it does not point back at tri. Splitting it first makes
    // Relink change tri->BaseNeighbor to the child that really shares the hypotenuse, and the pair
    // can then be split together.
    if (tri->BaseNeighbor && tri->BaseNeighbor->BaseNeighbor != tri)
    {
        if (!Split(tri->BaseNeighbor))
            return qelReportFailureText("CDeciPatch::Split error:\r\n - cannot split base neighbour");
    }
    // Both nodes are obtained before tri is changed, so a failed allocation leaves it a leaf and
    // not half split.
    DeciTriNode* left = m_Owner->NewTriNode();
    DeciTriNode* right = left ? m_Owner->NewTriNode() : nullptr;
    if (!left || !right)
        return qelReportFailureText("CDeciPatch::Split error:\r\n - cannot split triangle");
    // The children must be in place before the base neighbour is split below: the nested call
    // recognises tri as done by its LeftChild and makes the cross links instead of splitting it
    // again.
    tri->LeftChild = left;
    tri->RightChild = right;
    // A parent's leg is its child's hypotenuse, so the leg neighbours become base neighbours. The
    // two children meet each other along the new edge from the apex to the centre.
    left->BaseNeighbor = tri->LeftNeighbor;
    left->LeftNeighbor = right;
    right->BaseNeighbor = tri->RightNeighbor;
    right->RightNeighbor = left;
    // The neighbour must now see the child and not tri, since the test for a matching pair in a
    // later Split compares exactly these pointers.
    if (tri->LeftNeighbor)
        Relink(tri->LeftNeighbor, tri, left, false);
    if (tri->RightNeighbor)
        Relink(tri->RightNeighbor, tri, right, true);
    if (tri->BaseNeighbor)
    {
        DeciTriNode* base = tri->BaseNeighbor;
        // The second triangle of the pair arrives here. The four children around the shared centre
        // are linked crosswise in both directions, left to right and right to left.
        if (base->LeftChild)
        {
            base->LeftChild->RightNeighbor = right;
            base->RightChild->LeftNeighbor = left;
            left->RightNeighbor = base->RightChild;
            right->LeftNeighbor = base->LeftChild;
            return true;
        }
        // The base neighbour is still whole. Its own call finds tri already split and joins all
        // four children, so nothing is left to link on return.
        if (!Split(base))
            return qelReportFailureText("CDeciPatch::Split error:\r\n - cannot split base neighbour (2)");
        return true;
    }
    // With nothing across the hypotenuse, as on the outer edge of the patch grid, the children
    // have no neighbour on that side.
    left->RightNeighbor = nullptr;
    right->LeftNeighbor = nullptr;
    return true;
}

// Emits this patch's leaves, starting from the same corners as Tesselate. It must run after the
// tessellation of all patches, as a later patch could still split triangles here.
bool CDeciPatch::RenderObject()
{
    if (m_VariancePending && !RoamCalcVariance())
        return false;
    const int s = m_Size;
    return RecursRender(&m_BaseLeft, {m_x0, m_y0 + s}, {m_x0 + s, m_y0}, {m_x0, m_y0}) &&
           RecursRender(&m_BaseRight, {m_x0 + s, m_y0}, {m_x0, m_y0 + s}, {m_x0 + s, m_y0 + s});
}

// The corner points are worked out again on the way down, in the same child order as in
// RecursTessellate. A single failed triangle ends the whole walk.
bool CDeciPatch::RecursRender(DeciTriNode* tri, DeciPoint left, DeciPoint right, DeciPoint apex)
{
    if (!tri->LeftChild)
    {
        if (!m_Owner->RenderTriangle(left, right, apex, *this))
            return qelReportFailureText("CDeciPatch::RecursRender error:\r\n - call to RenderTriangle failed leaf node");
        return true;
    }
    const DeciPoint c = Centre(left, right);
    if (!RecursRender(tri->LeftChild, apex, left, c))
        return qelReportFailureText("CDeciPatch::RecursRender error:\r\n - call to RecursRender failed for left child");
    if (!RecursRender(tri->RightChild, right, apex, c))
        return qelReportFailureText("CDeciPatch::RecursRender error:\r\n - call to RecursRender failed for right child");
    return true;
}

// ------------------------------------------------------------------- CDeciHF

CDeciHF::~CDeciHF()
{
    FreeAll();
    m_TriPages.clear();
    m_TriPool.reset();
}

void CDeciHF::FreeAll()
{
    // The patches go first because their triangles point at nodes in the pool's pages.
    RoamFreePatches();
    m_IndexMap.reset();
    // These are bare pointers into buffers held by m_TriPool, so the two are emptied together.
    m_TriPages.clear();
    m_TriPool.reset();
    m_HF.Detach();
    m_hHF = nullptr;
    m_Initialised = false;
}

// Changing 0x1 after InitData affects the border rule of the next render, but not the stretching,
// which CDeciPatch::Init has already settled. Pass that flag to InitData to have both agree.
void CDeciHF::SetFlags(uint32_t bit, bool on)
{
    if (on)
        m_Flags |= bit;
    else
        m_Flags &= ~bit;
}

// Patches are numbered row by row: column k of row i is i * m_PatchesX + k. An index out of range
// gives null, which the callers report.
CDeciPatch* CDeciHF::GetPatch(int index) const
{
    if (index < 0 || index >= int(m_Patches.size()))
        return nullptr;
    return m_Patches[size_t(index)].get();
}

// Creates only the list of pages; GetTriNode adds the pages themselves as nodes are needed.
bool CDeciHF::AllocTriPool()
{
    qelWriteToLog("CDeciHF::AllocTriPool");
    m_TriPool = std::make_unique<CqList>();
    if (!m_TriPool->GetHandle())
    {
        m_TriPool.reset();
        return qelReportFailureText("CDeciHF::AllocTriPool error:\r\n - cannot allocate triangle pool page list");
    }
    return true;
}

// Prepares a map for any number of renders. A second call releases everything from the first, and
// nearly all failures do the same, so a failed call leaves the object uninitialised.
bool CDeciHF::InitData(qelVar hHF, uint32_t flags, bool showProgress)
{
    if (m_Initialised)
        FreeAll();
    // This has to follow FreeAll, which drops the pool too.
    if (!m_TriPool && !AllocTriPool())
        return qelReportFailureText("CDeciHF::InitData error:\r\n - cannot allocate triangle pool");
    m_hHF = hHF;
    if (!hHF || !m_HF.Attach(hHF))
    {
        m_hHF = nullptr;
        return qelReportFailureText("CDeciHF::InitData error:\r\n - invalid handle to heightfield");
    }
    const int32_t mapType = m_HF.GetMapType();
    if (mapType != qMapType_HF)
    {
        FreeAll();
        qelReportError(qelFormat(
            "CDeciHF::InitData error:\r\n - heightfield is initialised incorrectly (code = %d)", mapType));
        return false;
    }
    m_Width = m_HF.GetWidth();
    m_Height = m_HF.GetHeight();
    m_HorizScale = m_HF.GetHorizScale();
    m_Flags = flags;
    if (m_Width <= 0 || m_Height <= 0)
    {
        FreeAll();
        return qelReportFailureText("CDeciHF::InitData error:\r\n - invalid map size");
    }
    // Heights are read many times: plain memory reads where the host keeps
    // the map in memory, the host's calls otherwise.
    m_HF.OpenDirectInterface();

    // The index map covers grid points, which can lie beyond the heightfield. With patches of 32,
    // a width of 100 is rounded up to 128 and needs 129 columns, for points 0 to 128. The extra
    // one is needed even at an exact multiple: a stretched last patch on a width of 128 uses
    // column 128.
    auto rounded = [this](int n) { return n % m_PatchSize ? (n / m_PatchSize + 1) * m_PatchSize : n; };
    m_IndexMap = std::make_unique<CqMap>();
    if (!m_IndexMap->GetHandle() || !qmap_Init(m_IndexMap->GetHandle(), rounded(m_Width) + 1,
                                               rounded(m_Height) + 1, qMapType_DWord, 1.0f, false))
    {
        FreeAll();
        return qelReportFailureText("CDeciHF::InitData error:\r\n - Cannot initialise index map");
    }
    m_IndexMap->OpenDirectInterface();

    std::unique_ptr<CqProgBox> box;
    if (showProgress)
    {
        box = std::make_unique<CqProgBox>();
        box->ShowWnd(5);
    }
    const qelVar hBox = box ? box->GetHandle() : nullptr;
    // Cancelling the progress box counts as a failure here and discards the whole initialisation.
    const bool ok = RoamInit(hBox);
    if (hBox)
        qprogbox_HideWnd(hBox);
    if (!ok)
    {
        FreeAll();
        return qelReportFailureText("CDeciHF::InitData error:\r\n - RoamInit failed");
    }
    // Set last, since RenderMesh does nothing until it is true.
    m_Initialised = true;
    return true;
}

// The patches must exist before their variances can be measured; old ones are freed because
// RoamAllocatePatches refuses to add to a filled array.
bool CDeciHF::RoamInit(qelVar hProgress)
{
    RoamFreePatches();
    if (!RoamAllocatePatches(hProgress))
        return qelReportFailureText("CDeciHF::RoamInit error:\r\n - call to RoamAllocatePatches failed");
    if (!RoamCalcVariance(hProgress))
        return qelReportFailureText("CDeciHF::RoamInit error:\r\n - call to RoamCalcVariance failed");
    return true;
}

bool CDeciHF::RoamAllocatePatches(qelVar hProgress)
{
    if (!m_Patches.empty())
        return qelReportFailureText("CDeciHF::RoamAllocatePatches error:\r\n - patches already allocated");
    if (m_Width < 1 || m_Height < 1)
        return qelReportFailureText("CDeciHF::RoamAllocatePatches error:\r\n - invalid map size");
    if (m_PatchSize < 8 || m_PatchSize > 256)
        return qelReportFailureText("CDeciHF::RoamAllocatePatches error:\r\n - invalid patch size (8->256)");
    // Neighbouring patches share their edge pixels: a remainder of one
    // pixel needs no further patch.
    const int s = m_PatchSize;
    // With patches of 32, a width of 100 leaves 4 and takes 4 patches, while 97 leaves 1 and takes
    // 3, whose last column is pixel 96. A width or height of 1 gives no patches at all, which
    // RoamCalcVariance then reports as an empty array.
    m_PatchesX = m_Width / s + (m_Width % s > 1 ? 1 : 0);
    m_PatchesY = m_Height / s + (m_Height % s > 1 ? 1 : 0);
    Title(hProgress, "Initialising ROAM patches");
    const int total = m_PatchesX * m_PatchesY;
    bool stop = false;
    for (int i = 0; i < m_PatchesY && !stop; ++i)
    {
        for (int j = 0; j < m_PatchesX && !stop; ++j)
        {
            if (!Progress(hProgress, int64_t(i) * m_PatchesX + j, total))
                stop = true;
            // Each patch is allocated separately, so its address holds while the vector grows.
            // RoamReset relies on fixed addresses when it links neighbours by pointers into the
            // patches.
            m_Patches.push_back(std::make_unique<CDeciPatch>());
            if (!m_Patches.back()->Init(j * s, i * s, s, this))
            {
                qelReportError("CDeciHF::RoamInit error:\r\n - call to CDeciPatch::Init failed");
                stop = true;
            }
        }
    }
    // Cancel and a failed Init end alike: the partly filled array is thrown away, so a later
    // attempt starts from an empty one.
    if (stop)
    {
        qelReportError("CDeciHF::RoamInit error:\r\n - aborting following errors");
        RoamFreePatches();
        return false;
    }
    return true;
}

namespace
{
// Runs step on each of the patches in order under the progress box's title;
// failed is the report when a step fails. False after a report or Cancel.
template <typename Step>
bool ForEachPatch(const CDeciHF& hf, int total, qelVar hProgress, const char* title, const char* caller,
                  const char* failed, Step step)
{
    Title(hProgress, title);
    for (int i = 0; i < total; ++i)
    {
        if (!Progress(hProgress, i, total))
            return false;
        CDeciPatch* patch = hf.GetPatch(i);
        if (!patch)
            return qelReportFailure(caller, "cannot get ROAM patch");
        if (!step(*patch))
            return qelReportFailureText(failed);
    }
    return true;
}
} // namespace

// Patches whose variances are already known are skipped. The values hold for any error limit, so a
// render with a new limit needs no new pass over the heights.
bool CDeciHF::RoamCalcVariance(qelVar hProgress)
{
    if (m_Patches.empty())
        return qelReportFailureText("CDeciHF::RoamCalcVariance error:\r\n - Roam array is empty");
    return ForEachPatch(
        *this, int(m_Patches.size()), hProgress, "Calculating ROAM variances", "CDeciHF::RoamCalcVariance",
        "CDeciHF::RoamCalcVariance error:\r\n - call to CDeciPatch::RoamCalcVariance failed",
        [](CDeciPatch& patch) { return !patch.m_VariancePending || patch.RoamCalcVariance(); });
}

void CDeciHF::RoamFreePatches()
{
    while (!m_Patches.empty())
        m_Patches.erase(m_Patches.begin());
    m_PatchesX = 0;
    m_PatchesY = 0;
}

// Undoes the previous tessellation and joins the patches into one surface. After the pool is
// emptied the old child pointers are stale, so all patches have to pass through here before
// anything is split.
bool CDeciHF::RoamReset(qelVar hProgress)
{
    if (m_Patches.empty())
        return qelReportFailureText("CDeciHF::RoamReset error:\r\n - Roam array is empty");
    // Starting the count at zero releases all nodes at once. The page pointers must be cleared
    // with the pool, or GetTriNode would hand out nodes from buffers that are gone.
    m_NextTriNode = 0;
    if (m_TriPool)
        m_TriPool->DelAll();
    m_TriPages.clear();
    Title(hProgress, "Resetting ROAM patches");
    const int total = m_PatchesX * m_PatchesY;
    for (int i = 0; i < m_PatchesY; ++i)
    {
        for (int k = 0; k < m_PatchesX; ++k)
        {
            if (!Progress(hProgress, int64_t(i) * m_PatchesX + k, total))
                return false;
            CDeciPatch* patch = GetPatch(i * m_PatchesX + k);
            if (!patch)
                return qelReportFailureText("CDeciHF::RoamReset error:\r\n - cannot get ROAM patch");
            // Only this patch's own triangles are cleared and linked. Linking takes just the
            // address of a neighbour's triangle, so it does not matter that patches to the right
            // and below are reset later.
            if (!patch->Reset())
                return qelReportFailureText("CDeciHF::RoamReset error:\r\n - call to CDeciPatch::Reset failed");
            // The patch's base triangles meet those of its four neighbours:
            // left, right, above and below, numbered 2 to 5 in the reports.
            const struct
            {
                bool present;
                int index;
                DeciTriNode CDeciPatch::*own;
                DeciTriNode* DeciTriNode::*link;
                DeciTriNode CDeciPatch::*peer;
            } sides[] = {
                {k > 0, i * m_PatchesX + k - 1, &CDeciPatch::m_BaseLeft, &DeciTriNode::LeftNeighbor,
                 &CDeciPatch::m_BaseRight},
                {k < m_PatchesX - 1, i * m_PatchesX + k + 1, &CDeciPatch::m_BaseRight,
                 &DeciTriNode::LeftNeighbor, &CDeciPatch::m_BaseLeft},
                {i > 0, (i - 1) * m_PatchesX + k, &CDeciPatch::m_BaseLeft, &DeciTriNode::RightNeighbor,
                 &CDeciPatch::m_BaseRight},
                {i < m_PatchesY - 1, (i + 1) * m_PatchesX + k, &CDeciPatch::m_BaseRight,
                 &DeciTriNode::RightNeighbor, &CDeciPatch::m_BaseLeft},
            };
            // The left base triangle has its left leg on the patch's left edge and its right leg
            // on the upper one; the right base triangle has them on the right and lower edges.
            // Neighbours therefore meet by the same kind of leg and point at each other. On the
            // grid's outer edge the link stays null, as Reset left it.
            for (size_t side = 0; side < std::size(sides); ++side)
            {
                if (!sides[side].present)
                    continue;
                CDeciPatch* n = GetPatch(sides[side].index);
                if (!n)
                    return qelReportFailureText("CDeciHF::RoamReset error:\r\n - cannot get ROAM patch (" +
                                                std::to_string(side + 2) + ")");
                (patch->*sides[side].own).*sides[side].link = &(n->*sides[side].peer);
            }
        }
    }
    return true;
}

// Runs over the whole map before any patch is rendered, since splits spread across patch borders.
bool CDeciHF::RoamTessellate(qelVar hProgress)
{
    return ForEachPatch(*this, int(m_Patches.size()), hProgress, "Tessellating heightfield",
                        "CDeciHF::RoamTessellate",
                        "CDeciHF::RoamTessellate error:\r\n cal to CDeciPatch::Tesselate failed",
                        [](CDeciPatch& patch) { return patch.Tesselate(); });
}

// Finds node i by page and slot, adding a page when i is the first index past the last one. Growth
// adds a buffer instead of enlarging an old one, so the pointers between existing triangles stay
// valid.
DeciTriNode* CDeciHF::GetTriNode(int i)
{
    const int page = i / kNodesPerPage;
    const int nPages = int(m_TriPages.size());
    if (page >= nPages)
    {
        // Pages are added strictly in order, so an index that would skip one is refused.
        if (page != nPages || !m_TriPool)
        {
            qelReportError(
                qelFormat("CDeciHF::GetTriNode error:\r\n - invalid triangle page index (tri %d, page %d / "
                       "%d, leaf %d / %d)",
                       i, page, nPages, i % kNodesPerPage, kNodesPerPage));
            return nullptr;
        }
        qelWriteToLog(qelFormat("CDeciHF::GetTriNode - allocating new page (%d)", page));
        const qelVar hPage = m_TriPool->CreateItem(qVarID_buffer, nullptr);
        if (!hPage)
        {
            qelReportError("CDeciHF::GetTriNode error:\r\n - cannot create new page");
            return nullptr;
        }
        if (!qbuffer_Init(hPage, kNodesPerPage, int32_t(sizeof(DeciTriNode))))
        {
            qelReportError("CDeciHF::GetTriNode error:\r\n - cannot allocate new page buffer");
            return nullptr;
        }
        auto* data = static_cast<DeciTriNode*>(qbuffer_GetPtr(hPage));
        if (!data)
        {
            qelReportError("CDeciHF::GetTriNode error:\r\n - invalid handle to page buffer data");
            return nullptr;
        }
        m_TriPages.push_back(data);
    }
    return m_TriPages[size_t(page)] + i % kNodesPerPage;
}

// Hands out the next node, emptied. Split takes a set LeftChild as already split, so leftover
// content would be read as children.
DeciTriNode* CDeciHF::NewTriNode()
{
    DeciTriNode* node = GetTriNode(m_NextTriNode);
    if (!node)
        return nullptr;
    // Advanced only on success, so a failed request does not use up an index.
    ++m_NextTriNode;
    *node = {};
    return node;
}

bool CDeciHF::GetPixelHeight(int x, int y, float* out) const
{
    return m_HF.GetPixel(x, y, out);
}

bool CDeciHF::GetInterpHeight(double x, double y, float* out) const
{
    return qmap_LinInterp(m_hHF, x, y, out);
}

// Drops the working copy of the mesh and the pointers into it. The page numbers return to -1 so
// that page 0 counts as new next time. The vertex and index counts are kept and can still be read
// after a render.
void CDeciHF::DeletePages()
{
    m_VertPages.reset();
    m_FacePages.reset();
    m_CurVertPage = nullptr;
    m_CurFacePage = nullptr;
    m_CurVertPageNo = -1;
    m_CurFacePageNo = -1;
}

bool CDeciHF::PatchRender(int index)
{
    CDeciPatch* patch = GetPatch(index);
    if (!patch)
        return qelReportFailureText("CDeciHF::PatchRender error:\r\n - cannot get ROAM patch");
    if (!patch->RenderObject())
        return qelReportFailureText("CDeciHF::PatchRender error:\r\n - call to CDeciPatch::RenderObject failed");
    return true;
}

// Joins the pages into one output buffer, whose earlier content is released first. With no items
// the output simply stays empty. The parameter what serves only to word the reports.
bool CDeciHF::CopyPages(CqList& pages, qelVar hOut, int count, int perPage, int32_t typeId, const char* what)
{
    if (qbuffer_MemSize(hOut) > 0 && !qbuffer_Free(hOut))
        return qelReportFailureText(
            qelFormat("CDeciHF::RenderMesh error:\r\n - cannot initialise output %s buffer", what).c_str());
    if (count == 0)
        return true;
    if (!qbuffer_InitByType(hOut, count, typeId))
        return qelReportFailureText(
            qelFormat("CDeciHF::RenderMesh error:\r\n - cannot initialise output %s buffer", what).c_str());
    auto* dest = static_cast<unsigned char*>(qbuffer_GetPtr(hOut));
    if (!dest)
        return qelReportFailureText(qelFormat("CDeciHF::RenderMesh error:\r\n - cannot set %s buffer value",
                           std::strcmp(what, "vert") == 0 ? "vertex" : "face")
                        .c_str());
    const size_t itemSize = size_t(qbuffer_ItemSize(hOut));
    for (int k = 0; k * perPage < count; ++k)
    {
        const void* src = qbuffer_GetPtr(pages.GetItemI(k));
        if (!src)
            return qelReportFailureText(qelFormat("CDeciHF::RenderMesh error:\r\n - cannot get %s buffer value",
                               std::strcmp(what, "vert") == 0 ? "vertex" : "face")
                            .c_str());
        // The last page is usually only partly filled: 2500 items in pages of 1000 are copied as
        // 1000, 1000 and 500.
        const int n = std::min(perPage, count - k * perPage);
        std::memcpy(dest + size_t(k) * size_t(perPage) * itemSize, src, size_t(n) * itemSize);
    }
    return true;
}

// Builds the mesh for one error limit. Either output handle may be null, so a caller that wants
// only the triangle count can pass none and read nFaceIndices / 3 afterwards.
bool CDeciHF::RenderMesh(float maxError, qelVar hVertBuf, qelVar hFaceBuf, bool showProgress)
{
    // True does not prove that a mesh was made: before a successful InitData, the buffers and
    // counts are left as they were.
    if (!m_Initialised)
        return true;
    if (!m_hHF)
        return qelReportFailureText("CDeciHF::RenderMesh error:\r\n - invalid map handle");
    if (m_Width == 0 || m_Height == 0)
        return qelReportFailureText("CDeciHF::RenderMesh error:\r\n - invalid map size");
    // RecursTessellate reads the limit from here, so it must be set before the tessellation
    // starts.
    m_MaxError = maxError;
    qelWriteToLog(qelFormat("kvMeshDecimator - beginning render with max error of %.0f", double(maxError)));
    nVertices = 0;
    nFaceIndices = 0;
    m_VertPages = std::make_unique<CqList>();
    m_FacePages = std::make_unique<CqList>();
    m_CurVertPage = nullptr;
    m_CurFacePage = nullptr;
    m_CurVertPageNo = -1;
    m_CurFacePageNo = -1;

    std::unique_ptr<CqProgBox> box;
    if (showProgress)
    {
        box = std::make_unique<CqProgBox>();
        box->ShowWnd(5);
    }
    const qelVar hBox = box ? box->GetHandle() : nullptr;
    // Shared way out for failures once the pages exist: the pages are dropped and the progress box
    // is hidden before the report.
    auto fail = [&](const char* text)
    {
        DeletePages();
        if (hBox)
            qprogbox_HideWnd(hBox);
        return qelReportFailureText(text);
    };

    const int32_t none = -1;
    const int iw = m_IndexMap->GetWidth();
    const int ih = m_IndexMap->GetHeight();
    // Indices from the previous render refer to a vertex list that no longer exists. -1 marks a
    // grid point that has no vertex yet.
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
            m_IndexMap->SetPixel(x, y, &none);

    if (!RoamReset(hBox))
        return fail("CDeciHF::RenderMesh error:\r\n - call to RoamReset failed");
    if (!RoamTessellate(hBox))
        return fail("CDeciHF::RenderMesh error:\r\n - call to RoamTessellate failed");
    Title(hBox, "Decimating heightfield");
    const int total = int(m_Patches.size());
    for (int i = 0; i < total; ++i)
    {
        if (!Progress(hBox, i, total))
            return fail("CDeciHF::RenderMesh error:\r\n - operation aborted by user");
        if (!PatchRender(i))
            return fail("CDeciHF::RenderMesh error:\r\n - cannot render patch");
    }
    if (hVertBuf)
    {
        qelWriteToLog("CDeciHF::RenderMesh - compiling vertex buffer");
        if (!CopyPages(*m_VertPages, hVertBuf, nVertices, kVertsPerPage, qVarID_vector3f, "vert"))
            return fail("CDeciHF::RenderMesh error:\r\n - cannot initialise output vert buffer");
    }
    if (hFaceBuf)
    {
        qelWriteToLog("CDeciHF::RenderMesh - compiling face buffer");
        if (!CopyPages(*m_FacePages, hFaceBuf, nFaceIndices, kIndicesPerPage, qVarID_int, "face"))
            return fail("CDeciHF::RenderMesh error:\r\n - cannot initialise output face buffer");
    }
    // Both outputs hold their own copies by now, so the pages can go.
    DeletePages();
    if (hBox)
        qprogbox_HideWnd(hBox);
    qelWriteToLog(qelFormat("kvMeshDecimator report:\r\n - nVertices = %d\r\n - nFaces = %d", nVertices,
                         nFaceIndices / 3));
    return true;
}

// Adds one leaf to the mesh, creating the vertices that no earlier triangle has made.
bool CDeciHF::RenderTriangle(DeciPoint left, DeciPoint right, DeciPoint apex, const CDeciPatch& patch)
{
    // Stretched patches are exempt because their grid points may lie past the map and are brought
    // back inside by RenderVertex.
    if (!patch.m_Stretched)
    {
        for (const DeciPoint& p : {left, right, apex})
            if (p.x >= m_Width || p.y >= m_Height)
                return true;
    }
    auto same = [](DeciPoint a, DeciPoint b) { return a.x == b.x && a.y == b.y; };
    if (same(left, right))
        return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - duplicate coordinate (left, right)");
    if (same(apex, left))
        return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - duplicate coordinate (apex, left)");
    if (same(apex, right))
        return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - duplicate coordinate (apex, right)");

    const DeciPoint points[3] = {left, right, apex};
    const char* names[3] = {"left", "right", "apex"};
    int32_t idx[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        if (!m_IndexMap->GetPixel(points[k].x, points[k].y, &idx[k]))
        {
            qelReportError(
                qelFormat("CDeciHF::RenderTriangle error:\r\n - can't get %s vertex index (%d,%d), size %dx%d",
                       names[k], points[k].x, points[k].y, m_IndexMap->GetWidth(), m_IndexMap->GetHeight()));
            return false;
        }
    }
    // Points already used by another triangle, in this patch or a neighbouring one, keep their
    // index, so the surface is joined and not a set of loose triangles.
    for (int k = 0; k < 3; ++k)
    {
        if (idx[k] != -1)
            continue;
        idx[k] = nVertices++;
        if (!RenderVertex(idx[k], points[k], patch))
        {
            qelReportError(qelFormat("CDeciHF::RenderTriangle error:\r\n - cannot render %s vertex", names[k]));
            return false;
        }
    }
    // The sign of the cross product of two sides gives the winding. For left (0,1), right (1,0),
    // apex (0,0) the sides are (1,-1) and (0,-1), the product is -1, and the last two indices are
    // swapped to give left, apex, right.
    const int e1x = right.x - left.x, e1y = right.y - left.y;
    const int e2x = apex.x - left.x, e2y = apex.y - left.y;
    if ((e1x == 0 && e1y == 0) || (e2x == 0 && e2y == 0))
        return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - invalid tangent vector");
    // Counter-clockwise seen from +z.
    if (int64_t(e1x) * e2y - int64_t(e1y) * e2x < 0)
        std::swap(idx[1], idx[2]);

    // A new page is due when the running index count passes the end of the current one. The three
    // indices are written side by side, so kIndicesPerPage must be a multiple of three.
    const int page = nFaceIndices / kIndicesPerPage;
    if (page > m_CurFacePageNo)
    {
        const qelVar hPage = m_FacePages->CreateItem(qVarID_buffer, nullptr);
        if (!hPage)
            return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - can't create face buffer");
        if (!qbuffer_InitByType(hPage, kIndicesPerPage, qVarID_int) || !qbuffer_GetPtr(hPage))
            return qelReportFailureText("CDeciHF::RenderTriangle error:\r\n - cannot initialise face buffer");
        m_CurFacePage = static_cast<int32_t*>(qbuffer_GetPtr(hPage));
        m_CurFacePageNo = m_FacePages->nItems() - 1;
    }
    int32_t* at = m_CurFacePage + nFaceIndices % kIndicesPerPage;
    at[0] = idx[0];
    at[1] = idx[1];
    at[2] = idx[2];
    nFaceIndices += 3;
    return true;
}

// Writes the position of a new vertex and records its index. Vertices arrive in rising index
// order, as RenderTriangle numbers them from nVertices, so only the newest page has to be at hand.
bool CDeciHF::RenderVertex(int index, DeciPoint p, const CDeciPatch& patch)
{
    qel::vector3f pos;
    float h = 0.0f;
    if (patch.m_Stretched)
    {
        // For x0 = 96 and a factor of 3/32, grid column 112 becomes 97.5 and column 128 becomes
        // 99. Both the height and the position use the mapped point, so the mesh ends exactly on
        // the last pixel.
        const double gx = patch.m_x0 + (p.x - patch.m_x0) * double(patch.m_xStretch);
        const double gy = patch.m_y0 + (p.y - patch.m_y0) * double(patch.m_yStretch);
        if (!GetInterpHeight(gx, gy, &h))
            return qelReportFailureText("CDeciHF::RenderVertex error:\r\n - cannot get vertex height (interpolated case)");
        pos = {float(m_HorizScale * gx), float(m_HorizScale * gy), h};
    }
    else
    {
        if (!GetPixelHeight(p.x, p.y, &h))
            return qelReportFailureText("CDeciHF::RenderVertex error:\r\n - cannot get vertex height");
        // The horizontal scale applies to x and y only; heights are stored as read from the map.
        pos = {m_HorizScale * float(p.x), m_HorizScale * float(p.y), h};
    }
    const int page = index / kVertsPerPage;
    if (page > m_CurVertPageNo)
    {
        const qelVar hPage = m_VertPages->CreateItem(qVarID_buffer, nullptr);
        if (!hPage)
            return qelReportFailureText("CDeciHF::RenderVertex error:\r\n - can't create vertex buffer");
        if (!qbuffer_InitByType(hPage, kVertsPerPage, qVarID_vector3f) || !qbuffer_GetPtr(hPage))
        {
            qelReportError(
                qelFormat("CDeciHF::RenderVertex error:\r\n - cannot initialise vertex buffer (vertex %d, "
                       "page %d (%d pages), vertid2 %d)",
                       index, page, m_VertPages->nItems(), index % kVertsPerPage));
            return false;
        }
        m_CurVertPage = static_cast<float*>(qbuffer_GetPtr(hPage));
        m_CurVertPageNo = m_VertPages->nItems() - 1;
    }
    float* at = m_CurVertPage + size_t(index % kVertsPerPage) * 3;
    at[0] = pos.x;
    at[1] = pos.y;
    at[2] = pos.z;
    // Recorded under the grid point and not the stretched position, since RenderTriangle looks it
    // up by grid point.
    if (!m_IndexMap->SetPixel(p.x, p.y, &index))
        return qelReportFailureText("CDeciHF::RenderVertex error:\r\n - can't set vertex index in map");
    return true;
}
