#pragma once
// Real-time optimally adapting meshes: one square patch of the terrain as
// two right-angled root triangles, each the top of a binary split tree that
// is refined where the height error, weighted by the distance from the
// camera, exceeds the frame variance.
#include <memory>

class CtRoamMesh;

// A triangle of a split tree. Corners: L (left), R (right), A (apex); the
// hypotenuse L-R lies opposite A. The base neighbour shares the hypotenuse,
// the left neighbour the edge L-A, the right neighbour the edge R-A. Either
// both children exist or neither. Plain data: the pool is taken without
// touching its pages, and a split sets every link of the nodes it takes.
struct CtTriNode
{
    CtTriNode* LeftChild;
    CtTriNode* RightChild;
    CtTriNode* BaseNeighbour;
    CtTriNode* LeftNeighbour;
    CtTriNode* RightNeighbour;
};

// A map point of the tessellation (column, row).
struct CtRoamPoint
{
    int x = 0;
    int y = 0;
};

class CtRoamPatch
{
  public:
    // Flags of a patch.
    enum : int
    {
        ROAMFLAG_BRUTEFORCE = 1,  // drawn at full resolution, not tessellated
        ROAMFLAG_SPLIT_FAR_Y = 2, // forced splits along an edge, set by a brute-force neighbour
        ROAMFLAG_SPLIT_FAR_X = 4,
        ROAMFLAG_SPLIT_NEAR_Y = 8,
        ROAMFLAG_SPLIT_NEAR_X = 16,
    };
    // Entries of a variance tree: nodes 1 to 511 (entry 0 is never read).
    static constexpr int kVarianceSize = 512;
    // Resets out of view after which a patch gives its variance trees back.
    static constexpr int kFreeAfterResets = 10;

    CtRoamPatch() = default;
    CtRoamPatch(const CtRoamPatch&) = delete;
    CtRoamPatch& operator=(const CtRoamPatch&) = delete;

    bool Init(int x0, int y0, int size, CtRoamMesh* mesh);
    bool Reset();
    // False only on error; the answer is IsVisible().
    bool TestVisible(double halfAngle, double nearDist, double farDist);
    bool InitVariance();
    void FreeVariance();
    bool ComputeVariance();
    bool Tessellate();
    bool Render();
    void SetBruteForce(bool on);
    // A reset that found the patch out of view: counts towards giving the
    // variance trees back.
    void NoteInvisibleReset();
    bool TestFlags(int mask) const { return (m_Flags & mask) == mask; }
    void SetFlags(int mask, bool on) { m_Flags = on ? (m_Flags | mask) : (m_Flags & ~mask); }

    bool IsVisible() const { return m_Visible; }
    bool IsVarianceDirty() const { return m_VarianceDirty; }
    void SetVarianceDirty(bool dirty) { m_VarianceDirty = dirty; }
    bool HasVariance() const { return m_LeftVariance != nullptr; }
    int ResetsSinceRender() const { return m_ResetsSinceRender; }
    // Read-outs for the driver and for tests.
    CtTriNode& LeftRoot() { return m_LeftRoot; }
    CtTriNode& RightRoot() { return m_RightRoot; }
    const float* LeftVariance() const { return m_LeftVariance.get(); }
    const float* RightVariance() const { return m_RightVariance.get(); }
    int X0() const { return m_X0; }
    int Y0() const { return m_Y0; }
    int Size() const { return m_Size; }
    double DistanceWeight() const { return m_DistanceWeight; }
    double CameraDistance() const { return m_CameraDistance; }

  private:
    struct Corner
    {
        int x, y;
        float h;
    };
    float RecursComputeVariance(const Corner& l, const Corner& r, const Corner& a, int node);
    bool RecursTessellate(CtTriNode* tri, CtRoamPoint l, CtRoamPoint r, CtRoamPoint a, int node);
    bool RecursRender(CtTriNode* tri, CtRoamPoint l, CtRoamPoint r, CtRoamPoint a);
    void Split(CtTriNode* tri);
    void ClearRoots();

    int m_Flags = 0;
    std::unique_ptr<float[]> m_LeftVariance;
    std::unique_ptr<float[]> m_RightVariance;
    float* m_CurrentVariance = nullptr;
    bool m_VarianceDirty = true;
    bool m_Visible = false;
    bool m_SamplesFetched = false;
    CtTriNode m_LeftRoot{};
    CtTriNode m_RightRoot{};
    CtRoamMesh* m_Mesh = nullptr;
    int m_X0 = 0, m_Y0 = 0, m_Size = 0;
    int m_CX = 0, m_CY = 0;
    // Centre, then the four corners (x0, y0), (x0+S-1, y0), (x0, y0+S-1), (x0+S-1, y0+S-1).
    float m_SampleAlt[5] = {};
    bool m_SampleOK[5] = {};
    double m_DistanceWeight = 0.0;
    double m_CameraDistance = 1.0;
    int m_ResetsSinceRender = -1;
};
