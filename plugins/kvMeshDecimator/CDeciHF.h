#pragma once
// Height-field decimation: the map is cut into square patches, each covered
// by two right isosceles base triangles that are the roots of binary
// triangle trees. A triangle splits while the variance precomputed for it
// exceeds the maximum error; every split forces the split of the triangle
// across its hypotenuse, so the leaves form a mesh without cracks, also
// across patch borders.
//
// One decimator serves one job: InitData prepares the patches and their
// variances once, RenderMesh can then run any number of times. All large
// arrays (node pool, output pages, vertex-index map) live in host variables.
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/CqList.h"
#include "sdk/CqMap.h"

class CDeciHF;

// Five links; children come in pairs and a node is a leaf while its left
// child is null.
struct DeciTriNode
{
    DeciTriNode* LeftChild;
    DeciTriNode* RightChild;
    DeciTriNode* BaseNeighbor;
    DeciTriNode* LeftNeighbor;
    DeciTriNode* RightNeighbor;
};

// A grid point of the tessellation.
struct DeciPoint
{
    int x;
    int y;
};

class CDeciPatch
{
  public:
    static constexpr int kVarianceNodes = 512;

    CDeciPatch() = default;
    virtual ~CDeciPatch() = default;

    bool Init(int x0, int y0, int size, CDeciHF* owner);
    bool Reset();
    bool RoamCalcVariance();
    bool Tesselate();
    bool RenderObject();

    DeciTriNode* LeftBase() { return &m_BaseLeft; }
    DeciTriNode* RightBase() { return &m_BaseRight; }
    bool IsStretched() const { return m_Stretched; }
    float StretchX() const { return m_xStretch; }
    float StretchY() const { return m_yStretch; }
    int X0() const { return m_x0; }
    int Y0() const { return m_y0; }
    // The variance stored for a node of the left (0) or right (1) tree.
    float Variance(int tree, int index) const { return (tree ? m_VarianceRight : m_VarianceLeft)[index]; }

  private:
    friend class CDeciHF;
    float RecursCalcVariance(DeciPoint left, float hLeft, DeciPoint right, float hRight, DeciPoint apex,
                             float hApex, int index);
    bool RecursTessellate(DeciTriNode* tri, DeciPoint left, DeciPoint right, DeciPoint apex, int index);
    bool Split(DeciTriNode* tri);
    bool RecursRender(DeciTriNode* tri, DeciPoint left, DeciPoint right, DeciPoint apex);
    // Height at a grid point's centre for the variance pass: the pixel, or
    // for a stretched patch the interpolated value; 0 when unreadable.
    float CentreHeight(DeciPoint c) const;

    float m_VarianceLeft[kVarianceNodes] = {};
    float m_VarianceRight[kVarianceNodes] = {};
    float* m_CurrentVariance = nullptr;
    bool m_VariancePending = true;
    DeciTriNode m_BaseLeft{};
    DeciTriNode m_BaseRight{};
    CDeciHF* m_Owner = nullptr;
    int m_x0 = 0;
    int m_y0 = 0;
    int m_Size = 0;
    bool m_Stretched = false;
    float m_xStretch = 1.0f;
    float m_yStretch = 1.0f;
};

class CDeciHF
{
  public:
    static constexpr int kNodesPerPage = 65536;
    static constexpr int kVertsPerPage = 65536;
    static constexpr int kIndicesPerPage = 49152;

    CDeciHF() = default;
    virtual ~CDeciHF();
    CDeciHF(const CDeciHF&) = delete;
    CDeciHF& operator=(const CDeciHF&) = delete;

    [[nodiscard]] bool InitData(qelVar hHF, uint32_t flags, bool showProgress);
    void SetFlags(uint32_t bit, bool on);
    // Either buffer may be null; with both null the render only counts.
    [[nodiscard]] bool RenderMesh(float maxError, qelVar hVertBuf, qelVar hFaceBuf, bool showProgress);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsInitialised() const { return m_Initialised; }
    int PatchesPerRow() const { return m_PatchesX; }
    int PatchesPerColumn() const { return m_PatchesY; }
    CDeciPatch* GetPatch(int index) const;

    int nVertices = 0;
    int nFaceIndices = 0;

  private:
    friend class CDeciPatch;

    bool AllocTriPool();
    bool RoamInit(qelVar hProgress);
    bool RoamAllocatePatches(qelVar hProgress);
    bool RoamCalcVariance(qelVar hProgress);
    bool RoamReset(qelVar hProgress);
    bool RoamTessellate(qelVar hProgress);
    bool PatchRender(int index);
    void RoamFreePatches();
    void FreeAll();
    bool RenderTriangle(DeciPoint left, DeciPoint right, DeciPoint apex, const CDeciPatch& patch);
    bool RenderVertex(int index, DeciPoint p, const CDeciPatch& patch);
    DeciTriNode* GetTriNode(int i);
    DeciTriNode* NewTriNode();
    bool GetPixelHeight(int x, int y, float* out) const;
    bool GetInterpHeight(double x, double y, float* out) const;
    bool CopyPages(CqList& pages, qelVar hOut, int count, int perPage, int32_t typeId, const char* what);
    void DeletePages();

    CqMap m_HF;
    qelVar m_hHF = nullptr;
    std::unique_ptr<CqMap> m_IndexMap;
    std::unique_ptr<CqList> m_VertPages;
    std::unique_ptr<CqList> m_FacePages;
    float* m_CurVertPage = nullptr;
    int32_t* m_CurFacePage = nullptr;
    int m_CurVertPageNo = -1;
    int m_CurFacePageNo = -1;
    std::unique_ptr<CqList> m_TriPool;
    std::vector<DeciTriNode*> m_TriPages; // page memory, parallel to the pool list
    std::vector<std::unique_ptr<CDeciPatch>> m_Patches;
    int m_PatchesX = 0;
    int m_PatchesY = 0;
    int m_PatchSize = 64;
    int m_NextTriNode = 0;
    float m_MaxError = 1.0f;
    float m_HorizScale = 1.0f;
    bool m_Initialised = false;
    int m_Width = 0;
    int m_Height = 0;
    uint32_t m_Flags = 0;
};
