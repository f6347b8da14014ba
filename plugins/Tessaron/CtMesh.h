#pragma once
// Polygon meshes of the scene. A mesh owns copies of a vertex, a normal and
// a texture coordinate buffer (host buffers of vector3f) and a list of face
// groups; a face group is one OpenGL primitive with index buffers into those
// three buffers and an optional material of the mesh or an ancestor. Meshes
// are filled from the SDK's mesh records (read from files by the mesh
// reader plug-ins); a record's sub-meshes become child meshes. The drawing
// is compiled into a display list on the first draw.
//
// CtCylinder generates an open tube around z from 0 to the height, one quad
// strip with outward normals for a positive radius (inward for a negative).
#include <cstdint>
#include <string>
#include <vector>

#include "CtObject.h"
#include "host/qel_api.h"

class CtMesh;

class CtMeshFaceGroup
{
  public:
    CtMeshFaceGroup() = default;
    virtual ~CtMeshFaceGroup();
    CtMeshFaceGroup(const CtMeshFaceGroup&) = delete;
    CtMeshFaceGroup& operator=(const CtMeshFaceGroup&) = delete;

    bool Free();
    // Copies the index buffers (item types int, ushort or uint; normal and
    // texture indices empty or of the same length and item type as the
    // vertex indices) and checks every index against the mesh's buffers.
    bool InitFaceGroup(CtMesh* mesh, int mode, qelVar hIndices, qelVar hNormIndices, qelVar hTexIndices,
                       CtMaterial* material);
    bool GetMaterial(CtMaterial** out) const;
    bool Render();

    int nIndices() const { return m_nIndices; }
    int Mode() const { return m_Mode; }
    int IndexType() const { return m_IndexType; }
    bool HasNormIndices() const { return m_pNormIndices != nullptr; }
    bool HasTexIndices() const { return m_pTexIndices != nullptr; }
    // Index i of the vertex, normal or texture index buffer (0 to 2).
    uint32_t IndexAt(int buffer, int i) const;

  private:
    bool Fail(const char* reason, bool free = true);

    CtMesh* m_pMesh = nullptr;
    CtMaterial* m_pMaterial = nullptr;
    int m_nIndices = 0;
    int m_Mode = 0;
    int m_IndexType = 0;
    qelVar m_hIndices = nullptr;
    const void* m_pIndices = nullptr;
    qelVar m_hNormIndices = nullptr;
    const void* m_pNormIndices = nullptr;
    qelVar m_hTexIndices = nullptr;
    const void* m_pTexIndices = nullptr;
};

class CtMesh : public CtObject
{
  public:
    CtMesh() = default;
    ~CtMesh() override;

    bool InitMeshCoords(qelVar hVerts, qelVar hNorms, qelVar hTexCoords);
    // A face group that cannot be made is not kept; the result says so.
    bool AddFaceGroup(int mode, qelVar hIndices, qelVar hNormIndices, qelVar hTexIndices, CtMaterial* material);
    bool GetFaceGroup(int index, CtMeshFaceGroup** out) const;
    bool DeleteFaceGroups();
    // Frees the geometry, face groups and display list; materials, children
    // and the display-list switch stay.
    void FreeMesh();
    bool LoadMtlLib(qelVar hMeshRecord);
    bool LoadMeshEx(qelVar hMeshRecord);
    bool LoadMesh(const char* fileName, uint32_t flags = 0);
    bool DoRenderMethod() override;

    int nVerts() const { return m_nVerts; }
    int nNormals() const { return m_nNormals; }
    int nTexCoords() const { return m_nTexCoords; }
    int nFaceGroups() const { return static_cast<int>(m_FaceGroups.size()); }
    // Items of the copies; null when absent.
    const float* Verts() const { return m_pVerts; }
    const float* Normals() const { return m_pNormals; }
    const float* TexCoords() const { return m_pTexCoords; }
    bool HasDisplayList() const { return m_DisplayList != 0; }

    bool UseDisplayList = true;

  private:
    qelVar m_hVerts = nullptr, m_hNormals = nullptr, m_hTexCoords = nullptr;
    float* m_pVerts = nullptr;
    float* m_pNormals = nullptr;
    float* m_pTexCoords = nullptr;
    int m_nVerts = 0, m_nNormals = 0, m_nTexCoords = 0;
    unsigned m_DisplayList = 0;
    std::vector<CtMeshFaceGroup*> m_FaceGroups;
};

class CtCylinder : public CtMesh
{
  public:
    bool InitCylinder(float radius, float height, int segments);

    float Height = 1.0f;
    float Radius = 1.0f;
    int Segments = 32;
};
