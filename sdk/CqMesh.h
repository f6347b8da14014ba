#pragma once
// Proxies of the mesh records that plug-ins hand each other by handle. Each
// record is a variable list whose items are found by position and checked by
// type id; the creator names them for people reading a dump.
//
// Mesh: MeshVer (int 1), Name (string), Axes (matrix3f), Offset and Scale
// (vector3f), VertBuf, NormBuf and TexBuf (buffers of vector3f),
// FaceGroupList, MtlLib (items named by material), SubMeshList (meshes of
// this layout) and InfoEx (lists).
// Face group: fgVer (int 1), MeshMode (int, OpenGL primitive type),
// VertIndexBuf, NormIndexBuf, TexIndexBuf (buffers of int; the last two
// empty or as long as the first), MtlName (string), InfoEx (list).
// Material: MtlVer (int 1), AmbCol, DiffCol, SpecCol (vector4f),
// AmbImgageFile, DiffImgageFile, SpecImgageFile (string; the item names are
// spelled so in stored meshes), SpecPower (float), InfoEx (list).
//
// A proxy is empty or holds a record; Create makes an owned one. The item
// handles stay valid while the record's items are not replaced: after
// another party rebuilt the record, call LoadHandles.
#include <cstdint>

#include "sdk/CqVar.h"
#include "sdk/qelVector.h"

// Independent triangles: corners 3t, 3t+1, 3t+2 form face t.
constexpr int32_t MESHMODE_TRIANGLES = 4;

class CqMeshFaceGroup;
class CqMeshMtl;

class CqMesh : public CqVar
{
  public:
    CqMesh() = default;

    // A new owned, empty mesh record.
    bool Create();
    // Fills the held (or, when given, the target) empty list with a new record.
    bool CreateData(qelVar hTarget);
    bool Attach(qelVar handle) override;
    void Detach() override;
    bool LoadHandles();

    const char* GetName() const;
    bool SetName(const char* name);
    // The host's Scale item (three floats), lent while the record lives.
    bool GetScalePtr(qel::vector3f** out) const;
    // Copies caller buffers of vector3f into VertBuf, NormBuf and TexBuf; a
    // null or empty normal or texture buffer is skipped.
    bool SetCoords(qelVar hVert, qelVar hNorm, qelVar hTex);

    int nFaceGroups() const;
    int nMaterials() const;
    int nSubMeshes() const;
    bool GetFaceGroup(int i, CqMeshFaceGroup& faceGroup) const;
    bool GetMaterial(int i, CqMeshMtl& material) const;
    bool GetSubMesh(int i, CqMesh& mesh) const;
    // The new item's index, or -1; the proxy is left attached to it.
    int NewFaceGroup(CqMeshFaceGroup& faceGroup, const char* name);
    int NewMaterial(CqMeshMtl& material, const char* name);
    // The first material at or after start named exactly name, or -1.
    int FindMaterial(const char* name, int start) const;

    // Checks buffers, index ranges and sub meshes; the first broken rule
    // goes to the event log.
    bool Validate() const;

    qelVar hName = nullptr;
    qelVar hAxes = nullptr;
    qelVar hOffset = nullptr;
    qelVar hScale = nullptr;
    qelVar hVertBuf = nullptr;
    qelVar hNormBuf = nullptr;
    qelVar hTexBuf = nullptr;
    qelVar hFaceGroupList = nullptr;
    qelVar hMtlLib = nullptr;
    qelVar hSubMeshList = nullptr;
    qelVar hInfoEx = nullptr;

  private:
    void ClearHandles();
};

class CqMeshFaceGroup : public CqVar
{
  public:
    CqMeshFaceGroup() = default;

    bool CreateData(qelVar hTarget);
    bool Attach(qelVar handle) override;
    void Detach() override;

    // -1 when it cannot be read.
    int32_t GetMeshMode() const;
    const char* GetMtlName() const;
    bool SetMtlName(const char* name);
    // A null hIdx empties the buffer. A new vertex index count empties
    // normal and texture indices of another length.
    bool SetVertIndexBuf(qelVar hIdx);
    // A rejected buffer leaves the old indices in place.
    bool SetNormIndexBuf(qelVar hIdx);
    bool SetTexIndexBuf(qelVar hIdx);
    bool Init(int32_t meshMode, const char* mtlName, qelVar hVertIdx, qelVar hNormIdx, qelVar hTexIdx);

    qelVar hMeshMode = nullptr;
    qelVar hVertIndexBuf = nullptr;
    qelVar hNormIndexBuf = nullptr;
    qelVar hTexIndexBuf = nullptr;
    qelVar hMtlName = nullptr;
    qelVar hInfoEx = nullptr;

  private:
    void ClearHandles();
    bool SetSideIndexBuf(qelVar hTarget, qelVar hIdx, const char* badType, const char* badLength);
};

// Reports nothing: callers look at the result.
class CqMeshMtl : public CqVar
{
  public:
    CqMeshMtl() = default;

    bool CreateData(qelVar hTarget);
    bool Attach(qelVar handle) override;
    void Detach() override;

    bool GetAmbColPtr(qel::vector4f** out) const;
    bool GetDiffColPtr(qel::vector4f** out) const;
    bool GetSpecColPtr(qel::vector4f** out) const;
    bool GetSpecPowerPtr(float** out) const;
    bool SetAmbient(const qel::vector4f& colour, const char* imageFile);
    bool SetDiffuse(const qel::vector4f& colour, const char* imageFile);
    bool SetSpecular(const qel::vector4f& colour, const char* imageFile, float power);

    qelVar hAmbCol = nullptr;
    qelVar hDiffCol = nullptr;
    qelVar hSpecCol = nullptr;
    qelVar hAmbImageFile = nullptr;
    qelVar hDiffImageFile = nullptr;
    qelVar hSpecImageFile = nullptr;
    qelVar hSpecPower = nullptr;
    qelVar hInfoEx = nullptr;

  private:
    void ClearHandles();
};
