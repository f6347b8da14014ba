/*
 * Holds one terrain patch as two binary trees of triangles and decides how finely each is split.
 * TestVisible sets the visibility and distance weight, Tessellate compares the weighted height
 * errors with the view's limit and splits, and Render draws the leaves. ComputeVariance fills the
 * error trees, which must exist before Tessellate runs. All three tree walks pass corners in the
 * same order, so that a node number means the same triangle in each. Tree nodes come from the
 * mesh's pool, while the patch owns only its roots and variance arrays.
 */
#include "CtRoamPatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "CtRoamMesh.h"

namespace
{
CtRoamPoint Mid(CtRoamPoint l, CtRoamPoint r)
{
    // Arithmetic shifts, as the split rule has it (corners may be negative
    // only in a malformed call; the rule stays the same).
    return {(l.x + r.x) >> 1, (l.y + r.y) >> 1};
}
} // namespace

// Joins the two roots along the patch diagonal and drops every other link. Links to adjacent
// patches go too, so they must be set again before Tessellate if splits are to spread across patch
// edges.
void CtRoamPatch::ClearRoots()
{
    for (CtTriNode* root : {&m_LeftRoot, &m_RightRoot})
    {
        // The old children are only forgotten, not freed, because they belong to the mesh's pool.
        root->LeftChild = root->RightChild = nullptr;
        root->LeftNeighbour = root->RightNeighbour = nullptr;
    }
    m_LeftRoot.BaseNeighbour = &m_RightRoot;
    m_RightRoot.BaseNeighbour = &m_LeftRoot;
}

// Both checks come before the first assignment, so a failed call leaves the patch as it was. Flags
// and variance arrays survive a new Init, and the dirty mark has the old values recomputed.
bool CtRoamPatch::Init(int x0, int y0, int size, CtRoamMesh* mesh)
{
    if (!mesh)
        return false; // nothing to report through; the driver reports the failed Init
    if (!mesh->GetRoamView())
    {
        mesh->ReportRoamError("CtRoamPatch::Init error:\r\n - invalid landscape handle");
        return false;
    }
    m_Mesh = mesh;
    ClearRoots();
    m_SamplesFetched = false;
    m_X0 = x0;
    m_Y0 = y0;
    m_Size = size;
    m_CX = x0 + size / 2;
    m_CY = y0 + size / 2;
    m_VarianceDirty = true;
    return true;
}

bool CtRoamPatch::Reset()
{
    ClearRoots();
    return true;
}

bool CtRoamPatch::TestVisible(double halfAngle, double nearDist, double farDist)
{
    // Cleared first, so that the error exit and the far exit both leave the patch invisible.
    m_Visible = false;
    IRoamView* view = m_Mesh->GetRoamView();
    double camX = 0.0, camY = 0.0, camZ = 0.0;
    view->GetCameraPosition(camX, camY, camZ);
    const double dx = std::fabs(m_CX - camX), dy = std::fabs(m_CY - camY);
    const double ex = m_CX - camX, ey = m_CY - camY, ez = m_SampleAlt[0] - camZ;
    m_CameraDistance = std::sqrt(ex * ex + ey * ey + ez * ez);
    m_DistanceWeight = view->GetFarDistance() / m_CameraDistance;
    // Squared ground distance without the altitude, compared with squared limits to save a root: a
    // near distance of 100 accepts values below 10000.
    const double flat2 = dx * dx + dy * dy;
    // Zero switches this test off. A patch this close counts as visible without a look at its
    // samples, which may all lie outside the view angle while the camera stands over the patch.
    if (nearDist != 0.0 && nearDist * nearDist > flat2)
    {
        m_Visible = true;
        return true;
    }
    // True here means "no error"; m_Visible stays false.
    if (farDist != 0.0 && flat2 > farDist * farDist)
        return true;
    // The far corners are the patch's own last pixels: with x0 = 32 and size 32 they lie at 63,
    // not at 64.
    const CtRoamPoint samples[5] = {{m_CX, m_CY},
                                    {m_X0, m_Y0},
                                    {m_X0 + m_Size - 1, m_Y0},
                                    {m_X0, m_Y0 + m_Size - 1},
                                    {m_X0 + m_Size - 1, m_Y0 + m_Size - 1}};
    // The altitudes are read once and kept until the next Init.
    if (!m_SamplesFetched)
    {
        bool any = false;
        for (int i = 0; i < 5; ++i)
        {
            m_SampleOK[i] = m_Mesh->GetAltitude(samples[i].x, samples[i].y, m_SampleAlt[i]);
            any = any || m_SampleOK[i];
        }
        // One readable sample is enough, and the loop below skips the others. With none,
        // m_SamplesFetched stays false and the next call tries again.
        if (!any)
        {
            char text[256];
            std::snprintf(
                text, sizeof text,
                "CtRoamPatch::TestVisible error:\r\n - cannot get edge pixels for patch\r\n - x0/y0 = %d / "
                "%d\r\n - size is %dx%d\r\n - patch size %d",
                m_X0, m_Y0, m_Mesh->GetMapWidth(), m_Mesh->GetMapHeight(), m_Size);
            m_Mesh->ReportRoamError(text);
            return false;
        }
        m_SamplesFetched = true;
    }
    for (int i = 0; i < 5; ++i)
        if (m_SampleOK[i] && view->IsInView(samples[i].x, samples[i].y, m_SampleAlt[i], halfAngle, nearDist))
        {
            m_Visible = true;
            break;
        }
    return true;
}

// A count of -1 means that counting is off, as it is after FreeVariance. Counting from 0, the
// first eleven calls see 0 to 10 and the twelfth sees 11 and frees the arrays.
void CtRoamPatch::NoteInvisibleReset()
{
    if (m_ResetsSinceRender == -1)
        return;
    const int before = m_ResetsSinceRender++;
    if (before > kFreeAfterResets)
        FreeVariance();
}

bool CtRoamPatch::InitVariance()
{
    if (m_LeftVariance || m_RightVariance)
    {
        m_Mesh->ReportRoamError("CtRoamPatch::InitVariance error:\r\n - arrays already initialised!");
        return false;
    }
    // Entries the recursion does not reach stay 0, which leaves such
    // triangles unsplit unless forced.
    m_LeftVariance.reset(new (std::nothrow) float[kVarianceSize]());
    if (!m_LeftVariance)
    {
        m_Mesh->ReportRoamError("CtRoamPatch::InitVariance error:\r\n - cannot allocate left array");
        return false;
    }
    m_RightVariance.reset(new (std::nothrow) float[kVarianceSize]());
    if (!m_RightVariance)
    {
        // Both arrays exist or neither does: ComputeVariance and HasVariance look at the left one
        // alone and would take a lone left array for a full set.
        m_LeftVariance.reset();
        m_Mesh->ReportRoamError("CtRoamPatch::InitVariance error:\r\n - cannot allocate right array");
        return false;
    }
    m_ResetsSinceRender = 0;
    return true;
}

void CtRoamPatch::FreeVariance()
{
    m_LeftVariance.reset();
    m_RightVariance.reset();
    m_CurrentVariance = nullptr;
    // New arrays start at zero, so the dirty mark is needed to have them filled again.
    m_VarianceDirty = true;
    m_ResetsSinceRender = -1;
}

bool CtRoamPatch::ComputeVariance()
{
    // The dirty mark stays set here, so the errors are still computed once brute force is switched
    // off.
    if (TestFlags(ROAMFLAG_BRUTEFORCE))
        return true;
    if (!m_LeftVariance && !InitVariance())
    {
        m_Mesh->ReportRoamError("CtRoamPatch::ComputeVariance error:\r\n - call to AllocVariance failed");
        return false;
    }
    // The far corners are shared with the next patch, except at the map's edge: with a width of
    // 1024, a patch at 992 of size 32 ends at 1023.
    const int x1 = std::min(m_X0 + m_Size, m_Mesh->GetMapWidth() - 1);
    const int y1 = std::min(m_Y0 + m_Size, m_Mesh->GetMapHeight() - 1);
    Corner c01{m_X0, y1, 0.0f}, c10{x1, m_Y0, 0.0f}, c00{m_X0, m_Y0, 0.0f}, c11{x1, y1, 0.0f};
    if (!m_Mesh->GetAltitude(c01.x, c01.y, c01.h) || !m_Mesh->GetAltitude(c10.x, c10.y, c10.h) ||
        !m_Mesh->GetAltitude(c00.x, c00.y, c00.h) || !m_Mesh->GetAltitude(c11.x, c11.y, c11.h))
    {
        m_Mesh->ReportRoamError(
            "CtRoamPatch::ComputeVariance error:\r\n - cannot get heightfield pixel value");
        return false;
    }
    // The recursion writes through m_CurrentVariance, so it must point at the right array before
    // each root. The corner order has to match Tessellate, or errors would be looked up for the
    // wrong triangles.
    m_CurrentVariance = m_LeftVariance.get();
    RecursComputeVariance(c01, c10, c00, 1);
    m_CurrentVariance = m_RightVariance.get();
    RecursComputeVariance(c10, c01, c11, 1);
    m_VarianceDirty = false;
    return true;
}

// Returns the largest error in the triangle's whole subtree, so a flat-looking parent still splits
// when a bump lies deeper. Ends at 10 and 20 with a midpoint of 18 give |18 - 15| = 3.
float CtRoamPatch::RecursComputeVariance(const Corner& l, const Corner& r, const Corner& a, int node)
{
    Corner c{(l.x + r.x) >> 1, (l.y + r.y) >> 1, 0.0f};
    if (!m_Mesh->GetAltitude(c.x, c.y, c.h))
        return 0.0f;
    float v = std::fabs(c.h - (l.h + r.h) * 0.5f);
    // Halving stops once the hypotenuse spans less than 8 pixels both ways. For a patch of size 32
    // that is at nodes 64 to 127.
    if (std::abs(l.x - r.x) >= 8 || std::abs(l.y - r.y) >= 8)
        v = std::max(
            {v, RecursComputeVariance(a, l, c, 2 * node), RecursComputeVariance(r, a, c, 2 * node + 1)});
    // Deeper nodes have no entry, but their error still reaches the ancestors through the return
    // value.
    if (node < kVarianceSize)
        m_CurrentVariance[node] = v;
    return v;
}

// Relies on the visibility and distance weight left by the last TestVisible. It only adds splits,
// so a coarser mesh needs a Reset first.
bool CtRoamPatch::Tessellate()
{
    if (!m_Visible)
    {
        m_Mesh->ReportRoamError("CtRoamPatch::Tessellate error:\r\n - patch is not visible");
        return false;
    }
    if (TestFlags(ROAMFLAG_BRUTEFORCE))
        return true;
    if (!m_LeftVariance || !m_RightVariance)
    {
        m_Mesh->ReportRoamError("CtRoamPatch::Tessellate error:\r\n - invalid variance arrays");
        return false;
    }
    const int s = m_Size;
    m_CurrentVariance = m_LeftVariance.get();
    if (!RecursTessellate(&m_LeftRoot, {m_X0, m_Y0 + s}, {m_X0 + s, m_Y0}, {m_X0, m_Y0}, 1))
        return false;
    m_CurrentVariance = m_RightVariance.get();
    return RecursTessellate(&m_RightRoot, {m_X0 + s, m_Y0}, {m_X0, m_Y0 + s}, {m_X0 + s, m_Y0 + s}, 1);
}

bool CtRoamPatch::RecursTessellate(CtTriNode* tri, CtRoamPoint l, CtRoamPoint r, CtRoamPoint a, int node)
{
    const int width = m_Mesh->GetMapWidth(), height = m_Mesh->GetMapHeight();
    // Triangles wholly beyond the map are left alone; those that straddle its edge are forced to
    // split until their parts fall on one side.
    if ((l.x >= width && r.x >= width && a.x >= width) || (l.y >= height && r.y >= height && a.y >= height))
        return true;
    bool forced = l.x > width || r.x > width || a.x > width || l.y > height || r.y > height || a.y > height;
    const int farY = m_Y0 + m_Size - 1, farX = m_X0 + m_Size - 1;
    // Triangles touching a flagged edge split down to the smallest size, so that their vertices
    // meet those of the full-resolution neighbour.
    if (TestFlags(ROAMFLAG_SPLIT_FAR_Y) && (l.y >= farY || r.y >= farY || a.y >= farY))
        forced = true;
    if (TestFlags(ROAMFLAG_SPLIT_FAR_X) && (l.x >= farX || r.x >= farX || a.x >= farX))
        forced = true;
    if (TestFlags(ROAMFLAG_SPLIT_NEAR_Y) && (l.y <= m_Y0 || r.y <= m_Y0 || a.y <= m_Y0))
        forced = true;
    if (TestFlags(ROAMFLAG_SPLIT_NEAR_X) && (l.x <= m_X0 || r.x <= m_X0 || a.x <= m_X0))
        forced = true;
    // From node 512 on there is no stored error, and splitting goes on to the size limit.
    if (node < kVarianceSize)
    {
        float e = m_CurrentVariance[node];
        IRoamView* view = m_Mesh->GetRoamView();
        // With a far distance of 1000 and the camera at 250 the weight is 4, so an error of 2
        // counts as 8.
        if (view->GetOptimiseForView())
            e *= static_cast<float>(m_DistanceWeight);
        if (e <= view->GetFrameVariance() && !forced)
            return true;
    }
    // Nothing is left to halve: the midpoint of (0, 1) and (1, 0) is (0, 0), already a corner.
    if (std::abs(l.x - r.x) < 2 && std::abs(l.y - r.y) < 2)
        return true;
    Split(tri);
    // An empty pool is no error; the triangle just stays coarse.
    if (!tri->LeftChild)
        return true;
    const CtRoamPoint c = Mid(l, r);
    if (!RecursTessellate(tri->LeftChild, a, l, c, 2 * node))
    {
        m_Mesh->ReportRoamError("CtRoamPatch::RecursTessellate error:\r\n - recursive call failed");
        return false;
    }
    if (!RecursTessellate(tri->RightChild, r, a, c, 2 * node + 1))
    {
        m_Mesh->ReportRoamError("CtRoamPatch::RecursTessellate error:\r\n - recursive call failed (2)");
        return false;
    }
    return true;
}

// Splits a triangle together with the one across its hypotenuse, since a midpoint on one side only
// would open a crack.
void CtRoamPatch::Split(CtTriNode* tri)
{
    if (tri->LeftChild)
        return;
    // The neighbour is a level coarser. Splitting it first relinks this triangle's BaseNeighbour
    // to the child that shares the full hypotenuse.
    if (tri->BaseNeighbour && tri->BaseNeighbour->BaseNeighbour != tri)
        Split(tri->BaseNeighbour);
    tri->LeftChild = m_Mesh->AllocateTri();
    tri->RightChild = m_Mesh->AllocateTri();
    if (!tri->LeftChild || !tri->RightChild)
    {
        // Children come in pairs; a pool that ends between them leaves the
        // triangle whole.
        tri->LeftChild = tri->RightChild = nullptr;
        return;
    }
    CtTriNode* lc = tri->LeftChild;
    CtTriNode* rc = tri->RightChild;
    // Each child's hypotenuse is a leg of the parent, so the parent's side neighbours become base
    // neighbours. The children share the new edge from apex to midpoint.
    lc->BaseNeighbour = tri->LeftNeighbour;
    lc->LeftNeighbour = rc;
    rc->BaseNeighbour = tri->RightNeighbour;
    rc->RightNeighbour = lc;
    // The neighbour may face this triangle with any of its edges, so its back link is found by
    // comparison.
    if (CtTriNode* n = tri->LeftNeighbour)
    {
        if (n->BaseNeighbour == tri)
            n->BaseNeighbour = lc;
        else if (n->LeftNeighbour == tri)
            n->LeftNeighbour = lc;
        else if (n->RightNeighbour == tri)
            n->RightNeighbour = lc;
    }
    if (CtTriNode* n = tri->RightNeighbour)
    {
        if (n->BaseNeighbour == tri)
            n->BaseNeighbour = rc;
        else if (n->RightNeighbour == tri)
            n->RightNeighbour = rc;
        else if (n->LeftNeighbour == tri)
            n->LeftNeighbour = rc;
    }
    if (CtTriNode* b = tri->BaseNeighbour)
    {
        // The two triangles run in opposite directions along the hypotenuse, so the left child of
        // one meets the right child of the other.
        if (b->LeftChild)
        {
            b->LeftChild->RightNeighbour = rc;
            b->RightChild->LeftNeighbour = lc;
            lc->RightNeighbour = b->RightChild;
            rc->LeftNeighbour = b->LeftChild;
        }
        else
        {
            // Pool nodes come back with old links; a split of the base that
            // finds the pool empty must not leave them behind.
            lc->RightNeighbour = nullptr;
            rc->LeftNeighbour = nullptr;
            // This ends after one step: the base finds this triangle already split and sets the
            // cross links for both sides.
            Split(b);
        }
    }
    else
    {
        lc->RightNeighbour = nullptr;
        rc->LeftNeighbour = nullptr;
    }
}

bool CtRoamPatch::Render()
{
    // The tree is already split at this point, so new errors take effect at the next Tessellate.
    // If this fails, the patch is still drawn and stays dirty.
    if (m_VarianceDirty)
        ComputeVariance();
    if (!m_Mesh->PatchRenderBegin(m_X0, m_Y0, this))
    {
        m_Mesh->ReportRoamError("CtRoamPatch::Render error:\r\n - call to PatchRenderBegin failed");
        return false;
    }
    const int s = m_Size;
    if (TestFlags(ROAMFLAG_BRUTEFORCE))
        m_Mesh->PatchRenderBruteForce(m_X0 / s, m_Y0 / s, this);
    else
    {
        RecursRender(&m_LeftRoot, {m_X0, m_Y0 + s}, {m_X0 + s, m_Y0}, {m_X0, m_Y0});
        RecursRender(&m_RightRoot, {m_X0 + s, m_Y0}, {m_X0, m_Y0 + s}, {m_X0 + s, m_Y0 + s});
    }
    if (!m_Mesh->PatchRenderEnd(this))
    {
        m_Mesh->ReportRoamError("CtRoamPatch::Render error:\r\n - call to PatchRenderEnd failed");
        return false;
    }
    if (!m_Mesh->CheckRenderError("CtRoamPatch::Render (OpenGL - follows PatchRenderEnd)"))
        return false;
    m_ResetsSinceRender = 0;
    return true;
}

// Draws the leaves only. A result other than 0 (nothing drawn) or 1 (drawn) ends the walk of this
// root.
bool CtRoamPatch::RecursRender(CtTriNode* tri, CtRoamPoint l, CtRoamPoint r, CtRoamPoint a)
{
    if (tri->LeftChild)
    {
        const CtRoamPoint c = Mid(l, r);
        return RecursRender(tri->LeftChild, a, l, c) && RecursRender(tri->RightChild, r, a, c);
    }
    const int result = m_Mesh->RenderTriangle(l, r, a);
    return result == 0 || result == 1;
}

// Needs a successful Init first, because it divides by the patch size and asks the mesh for
// neighbours.
void CtRoamPatch::SetBruteForce(bool on)
{
    if (TestFlags(ROAMFLAG_BRUTEFORCE) == on)
        return;
    SetFlags(ROAMFLAG_BRUTEFORCE, on);
    const int s = m_Size;
    const int px = m_X0 / s, py = m_Y0 / s;
    // Each neighbour gets the flag of its own edge that touches this patch: the one at dy = 1
    // meets it with its near y edge.
    const struct
    {
        int dx, dy, flag;
    } neighbours[] = {{0, 1, ROAMFLAG_SPLIT_NEAR_Y},
                      {0, -1, ROAMFLAG_SPLIT_FAR_Y},
                      {1, 0, ROAMFLAG_SPLIT_NEAR_X},
                      {-1, 0, ROAMFLAG_SPLIT_FAR_X}};
    for (const auto& n : neighbours)
    {
        CtRoamPatch* patch = m_Mesh->GetPatch(px + n.dx, py + n.dy);
        if (!patch || patch->TestFlags(n.flag) == on)
            continue;
        patch->SetFlags(n.flag, on);
        patch->SetVarianceDirty(true);
        // A visible neighbour gets its forced splits at once. When the flag is cleared, splits
        // already made stay until its next Reset.
        if (patch->IsVisible() && !patch->TestFlags(ROAMFLAG_BRUTEFORCE))
            patch->Tessellate();
    }
}
