#include "sdk/CqMesh.h"

#include <cstring>
#include <string>

#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// The record's version item: -1 when it cannot be read as int.
bool ReadVersion(qelVar hList, int32_t& version)
{
    version = -1;
    qelVar item = hList ? qlist_GetItemI(hList, 0) : nullptr;
    return item && qvar_GetValueEx(item, qVarID_int, &version);
}

// Item i of the list when it has the type id, else null.
qelVar TypedItem(qelVar hList, int i, int32_t typeId)
{
    if (i >= qlist_nItems(hList))
        return nullptr;
    qelVar item = qlist_GetItemI(hList, i);
    return item && qvar_IsType(item, typeId) ? item : nullptr;
}

bool EmptyList(qelVar hList)
{
    return qlist_nItems(hList) == 0;
}

int Count(qelVar hList)
{
    return hList ? qlist_nItems(hList) : 0;
}

qelVar ItemAt(qelVar hList, int i)
{
    return hList && i >= 0 && i < qlist_nItems(hList) ? qlist_GetItemI(hList, i) : nullptr;
}

bool IntItem(qelVar hList, const char* name, int32_t value, qelVar& hItem)
{
    hItem = qlist_CreateItem(hList, qVarID_int, name);
    return hItem && qvar_SetValue(hItem, &value);
}

int32_t BufferCount(qelVar hBuf)
{
    return hBuf ? qbuffer_nItems(hBuf) : 0;
}
} // namespace

// --- CqMesh ----------------------------------------------------------------------

void CqMesh::ClearHandles()
{
    hName = hAxes = hOffset = hScale = nullptr;
    hVertBuf = hNormBuf = hTexBuf = nullptr;
    hFaceGroupList = hMtlLib = hSubMeshList = hInfoEx = nullptr;
}

bool CqMesh::Create()
{
    static constexpr const char* kOp = "CqMesh::Create";
    if (hvar)
        return qelReportFailure(kOp, "variable is already created");
    if (!CqVar::Create(qVarID_varlist))
        return qelReportFailure(kOp, "call to CqVar::Create failed");
    if (!CreateData(nullptr))
        return qelReportFailure(kOp, "call to CqMesh::CreateData failed");
    return true;
}

bool CqMesh::CreateData(qelVar hTarget)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMesh::CreateData", reason); };
    if (hTarget && !CqVar::Attach(hTarget))
        return fail("call to CqVar::Attach failed for target");
    if (!hvar)
        return fail("mesh variable not created");
    if (!EmptyList(hvar))
        return fail("mesh not initialised");
    ClearHandles();
    qelVar hVer = nullptr;
    if (!IntItem(hvar, "MeshVer", 1, hVer))
        return fail("cannot set mesh version");
    if (!(hName = qlist_CreateItem(hvar, qVarID_string, "Name")))
        return fail("cannot create mesh name");
    const qel::matrix3f axes = qel::matrix3f::Identity();
    hAxes = qlist_CreateItem(hvar, qVarID_matrix3f, "Axes");
    if (!hAxes || !qvar_SetValue(hAxes, &axes))
        return fail("cannot create mesh axes");
    const qel::vector3f offset(0.0f, 0.0f, 0.0f);
    hOffset = qlist_CreateItem(hvar, qVarID_vector3f, "Offset");
    if (!hOffset || !qvar_SetValue(hOffset, &offset))
        return fail("cannot create mesh offset");
    const qel::vector3f scale(1.0f, 1.0f, 1.0f);
    hScale = qlist_CreateItem(hvar, qVarID_vector3f, "Scale");
    if (!hScale || !qvar_SetValue(hScale, &scale))
        return fail("cannot create mesh scale");
    if (!(hVertBuf = qlist_CreateItem(hvar, qVarID_buffer, "VertBuf")))
        return fail("cannot create mesh vertex buffer");
    if (!(hNormBuf = qlist_CreateItem(hvar, qVarID_buffer, "NormBuf")))
        return fail("cannot create mesh normal buffer");
    if (!(hTexBuf = qlist_CreateItem(hvar, qVarID_buffer, "TexBuf")))
        return fail("cannot create mesh texture buffer");
    if (!(hFaceGroupList = qlist_CreateItem(hvar, qVarID_varlist, "FaceGroupList")))
        return fail("cannot create face group list");
    if (!(hMtlLib = qlist_CreateItem(hvar, qVarID_varlist, "MtlLib")))
        return fail("cannot create material library");
    if (!(hSubMeshList = qlist_CreateItem(hvar, qVarID_varlist, "SubMeshList")))
        return fail("cannot create sub mesh list");
    if (!(hInfoEx = qlist_CreateItem(hvar, qVarID_varlist, "InfoEx")))
        return fail("cannot create InfoEx");
    return true;
}

bool CqMesh::Attach(qelVar handle)
{
    static constexpr const char* kOp = "CqMesh::Attach";
    ClearHandles();
    if (!CqVar::Attach(handle))
        return qelReportFailure(kOp, "call to CqVar::Attach failed");
    if (!LoadHandles())
        return qelReportFailure(kOp, "call to CqMesh::LoadHandles failed");
    return true;
}

void CqMesh::Detach()
{
    ClearHandles();
    CqVar::Detach();
}

bool CqMesh::LoadHandles()
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMesh::LoadHandles", reason); };
    ClearHandles();
    int32_t version = -1;
    const bool read = hvar && qvar_GetTypeID(hvar) == qVarID_varlist && ReadVersion(hvar, version);
    if (!read || version != 1)
    {
        Detach();
        return fail(!read           ? "cannot get mesh version"
                    : version == -1 ? "invalid mesh version"
                                    : "unsupported mesh version");
    }
    struct Item
    {
        qelVar* pHandle;
        int32_t type;
        const char* reason;
    };
    const Item items[] = {
        {&hName, qVarID_string, "cannot get mesh name"},
        {&hAxes, qVarID_matrix3f, "cannot get mesh axes"},
        {&hOffset, qVarID_vector3f, "cannot get mesh offset"},
        {&hScale, qVarID_vector3f, "cannot get mesh scale"},
        {&hVertBuf, qVarID_buffer, "cannot get mesh vertex buffer"},
        {&hNormBuf, qVarID_buffer, "cannot get mesh normal buffer"},
        {&hTexBuf, qVarID_buffer, "cannot get mesh texture buffer"},
        {&hFaceGroupList, qVarID_varlist, "cannot get face group list"},
        {&hMtlLib, qVarID_varlist, "cannot get material library"},
        {&hSubMeshList, qVarID_varlist, "cannot get sub mesh list"},
        {&hInfoEx, qVarID_varlist, "cannot get InfoEx"},
    };
    int index = 1;
    for (const Item& item : items)
    {
        if (!(*item.pHandle = TypedItem(hvar, index++, item.type)))
            return fail(item.reason);
    }
    return true;
}

const char* CqMesh::GetName() const
{
    return hName ? qstr_GetText(hName) : nullptr;
}

bool CqMesh::SetName(const char* name)
{
    return hName && qstr_SetText(hName, name ? name : "");
}

bool CqMesh::GetScalePtr(qel::vector3f** out) const
{
    if (!out || !hScale)
        return false;
    *out = static_cast<qel::vector3f*>(qvar_GetDataPtr(hScale));
    return *out != nullptr;
}

bool CqMesh::SetCoords(qelVar hVert, qelVar hNorm, qelVar hTex)
{
    if (!hvar)
        return false;
    auto fail = [](const char* reason) { return qelReportFailure("CqMesh::SetCoords", reason); };
    if (!hVert || qbuffer_ItemType(hVert) != qVarID_vector3f)
        return fail("invalid vertex buffer type (vector3f expected)");
    if (!hVertBuf || !qvar_CopyValue(hVertBuf, hVert))
        return fail("cannot copy vert buffer");
    if (BufferCount(hNorm) > 0)
    {
        if (qbuffer_ItemType(hNorm) != qVarID_vector3f)
            return fail("invalid norm buffer type (vector3f expected)");
        if (!hNormBuf || !qvar_CopyValue(hNormBuf, hNorm))
            return fail("cannot copy norm buffer");
    }
    if (BufferCount(hTex) > 0)
    {
        if (qbuffer_ItemType(hTex) != qVarID_vector3f)
            return fail("invalid tex buffer type (vector3f expected)");
        if (!hTexBuf || !qvar_CopyValue(hTexBuf, hTex))
            return fail("cannot copy tex buffer");
    }
    return true;
}

int CqMesh::nFaceGroups() const
{
    return hvar ? Count(hFaceGroupList) : 0;
}

int CqMesh::nMaterials() const
{
    return hvar ? Count(hMtlLib) : 0;
}

int CqMesh::nSubMeshes() const
{
    return hvar ? Count(hSubMeshList) : 0;
}

bool CqMesh::GetFaceGroup(int i, CqMeshFaceGroup& faceGroup) const
{
    if (!hvar)
        return false;
    qelVar item = ItemAt(hFaceGroupList, i);
    if (!item)
        return qelReportFailure("CqMesh::GetFaceGroup", "cannot get item");
    if (!faceGroup.Attach(item))
        return qelReportFailure("CqMesh::GetFaceGroup", "call to CqMeshFaceGroup::Attach failed");
    return true;
}

bool CqMesh::GetMaterial(int i, CqMeshMtl& material) const
{
    if (!hvar)
        return false;
    qelVar item = ItemAt(hMtlLib, i);
    if (!item)
        return qelReportFailure("CqMesh::GetMaterial", "cannot get item");
    if (!material.Attach(item))
        return qelReportFailure("CqMesh::GetMaterial", "call to CqMeshMtl::Attach failed");
    return true;
}

bool CqMesh::GetSubMesh(int i, CqMesh& mesh) const
{
    if (!hvar)
        return false;
    qelVar item = ItemAt(hSubMeshList, i);
    if (!item)
        return qelReportFailure("CqMesh::GetSubMesh", "cannot get item");
    if (!mesh.Attach(item))
        return qelReportFailure("CqMesh::GetSubMesh", "call to CqMesh::Attach failed");
    return true;
}

int CqMesh::NewFaceGroup(CqMeshFaceGroup& faceGroup, const char* name)
{
    if (!hvar || !hFaceGroupList)
        return -1;
    qelVar item = qlist_CreateItem(hFaceGroupList, qVarID_varlist, name && *name ? name : nullptr);
    if (!item)
        return qelReportFailure("CqMesh::NewFaceGroup", "cannot create new item"), -1;
    const int index = qlist_nItems(hFaceGroupList) - 1;
    if (!faceGroup.CreateData(item))
    {
        faceGroup.Detach();
        qlist_DelItemI(hFaceGroupList, index);
        return qelReportFailure("CqMesh::NewFaceGroup", "call to CqMeshFaceGroup::CreateData failed"), -1;
    }
    return index;
}

int CqMesh::NewMaterial(CqMeshMtl& material, const char* name)
{
    if (!hvar || !hMtlLib)
        return -1;
    qelVar item = qlist_CreateItem(hMtlLib, qVarID_varlist, name && *name ? name : nullptr);
    if (!item)
        return qelReportFailure("CqMesh::NewMaterial", "cannot create new item"), -1;
    const int index = qlist_nItems(hMtlLib) - 1;
    if (!material.CreateData(item))
    {
        material.Detach();
        qlist_DelItemI(hMtlLib, index);
        return qelReportFailure("CqMesh::NewMaterial", "call to CqMeshMtl::CreateData failed"), -1;
    }
    return index;
}

int CqMesh::FindMaterial(const char* name, int start) const
{
    if (!hvar || !name || !hMtlLib)
        return -1;
    const int n = qlist_nItems(hMtlLib);
    for (int i = start < 0 ? 0 : start; i < n; ++i)
    {
        qelVar item = qlist_GetItemI(hMtlLib, i);
        if (!item)
        {
            qelReportError("CqMesh::FindMaterial error:\r\n - call to cannot get sub item handle");
            return -1;
        }
        const char* itemName = qvar_GetName(item);
        if (itemName && std::strcmp(itemName, name) == 0)
            return i;
    }
    return -1;
}

namespace
{
bool Invalid(const char* reason)
{
    qelWriteToLog(std::string("CqMesh::Validate error:\r\n - ") + reason);
    return false;
}

// Attachable, and of vector3f items unless empty.
bool CheckCoordBuffer(qelVar hBuf, const char* noBuffer, const char* badType)
{
    if (!hBuf || !qvar_IsType(hBuf, qVarID_buffer))
        return Invalid(noBuffer);
    if (qbuffer_nItems(hBuf) > 0 && qbuffer_ItemType(hBuf) != qVarID_vector3f)
        return Invalid(badType);
    return true;
}

// Indices of a buffer of int items, lent by the host.
const int32_t* Indices(qelVar hBuf)
{
    return static_cast<const int32_t*>(qbuffer_GetPtr(hBuf));
}

struct SideIndexReasons
{
    const char* missing;
    const char* size;
    const char* type;
    const char* noCoords;
    const char* readIndex;
    const char* readCoord;
};

// A normal or texture index buffer: used (true in `used`) when it has items.
bool CheckSideIndices(qelVar hIdx, int32_t nCorners, qelVar hCoords, const SideIndexReasons& r, bool& used)
{
    used = false;
    if (!hIdx || !qvar_IsType(hIdx, qVarID_buffer))
        return Invalid(r.missing);
    const int32_t n = qbuffer_nItems(hIdx);
    if (n == 0)
        return true;
    if (n != nCorners)
        return Invalid(r.size);
    if (qbuffer_ItemType(hIdx) != qVarID_int)
        return Invalid(r.type);
    if (qbuffer_nItems(hCoords) == 0)
        return Invalid(r.noCoords);
    used = true;
    return true;
}
} // namespace

bool CqMesh::Validate() const
{
    if (!hvar)
        return false;
    if (!CheckCoordBuffer(hVertBuf, "cannot attach vertex buffer", "vertex buffer is not type vector3f") ||
        !CheckCoordBuffer(hNormBuf, "cannot attach normal buffer", "normal buffer is not type vector3f") ||
        !CheckCoordBuffer(hTexBuf, "cannot attach texture buffer", "texture buffer is not type vector3f"))
        return false;
    const int32_t nVerts = qbuffer_nItems(hVertBuf);
    const int32_t nNorms = qbuffer_nItems(hNormBuf);
    const int32_t nTexs = qbuffer_nItems(hTexBuf);
    const int nGroups = nFaceGroups();
    for (int g = 0; g < nGroups; ++g)
    {
        CqMeshFaceGroup group;
        if (!GetFaceGroup(g, group))
            return Invalid("cannot get face group");
        if (!group.hVertIndexBuf || !qvar_IsType(group.hVertIndexBuf, qVarID_buffer))
            return Invalid("cannot get face group vert index buffer");
        if (qbuffer_ItemType(group.hVertIndexBuf) != qVarID_int)
            return Invalid("face group vert index buffer is not initialised as type int");
        const int32_t nCorners = qbuffer_nItems(group.hVertIndexBuf);
        bool useNorm = false;
        bool useTex = false;
        const SideIndexReasons normReasons{
            "cannot get face group norm index buffer",
            "face group norm index buffer is different size to face group vert index buffer",
            "face group norm index buffer is not initialised as type int",
            "face group norm index buffer exists, but mesh norm buffer is empty",
            "cannot get value from face group norm index buffer",
            "cannot get value from norm buffer (invalid index in face group norm index buffer)"};
        const SideIndexReasons texReasons{
            "cannot get face group tex index buffer",
            "face group tex index buffer is different size to face group vert index buffer",
            "face group tex index buffer is not initialised as type int",
            "face group tex index buffer exists, but mesh tex buffer is empty",
            "cannot get value from face group tex index buffer",
            "cannot get value from tex buffer (invalid index in face group tex index buffer)"};
        if (!CheckSideIndices(group.hNormIndexBuf, nCorners, hNormBuf, normReasons, useNorm) ||
            !CheckSideIndices(group.hTexIndexBuf, nCorners, hTexBuf, texReasons, useTex))
            return false;
        const int32_t* vi = nCorners > 0 ? Indices(group.hVertIndexBuf) : nullptr;
        const int32_t* ni = useNorm ? Indices(group.hNormIndexBuf) : nullptr;
        const int32_t* ti = useTex ? Indices(group.hTexIndexBuf) : nullptr;
        if ((nCorners > 0 && !vi))
            return Invalid("cannot get value from face group vert index buffer");
        if (useNorm && !ni)
            return Invalid(normReasons.readIndex);
        if (useTex && !ti)
            return Invalid(texReasons.readIndex);
        for (int32_t k = 0; k < nCorners; ++k)
        {
            if (vi[k] < 0 || vi[k] >= nVerts)
                return Invalid(
                    "cannot get value from vert buffer (invalid index in face group vert index buffer)");
            if (ni && (ni[k] < 0 || ni[k] >= nNorms))
                return Invalid(normReasons.readCoord);
            if (ti && (ti[k] < 0 || ti[k] >= nTexs))
                return Invalid(texReasons.readCoord);
        }
    }
    const int nSub = nSubMeshes();
    for (int s = 0; s < nSub; ++s)
    {
        CqMesh sub;
        if (!GetSubMesh(s, sub))
            return Invalid("cannot get sub mesh");
        if (!sub.Validate())
            return Invalid("sub mesh failed validation");
    }
    return true;
}

// --- CqMeshFaceGroup -------------------------------------------------------------

void CqMeshFaceGroup::ClearHandles()
{
    hMeshMode = hVertIndexBuf = hNormIndexBuf = hTexIndexBuf = hMtlName = hInfoEx = nullptr;
}

bool CqMeshFaceGroup::CreateData(qelVar hTarget)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMeshFaceGroup::CreateData", reason); };
    if (hTarget && !CqVar::Attach(hTarget))
        return fail("call to CqVar::Attach failed on hTarget");
    if (!hvar)
        return fail("face group variable was not created");
    if (!EmptyList(hvar))
        return fail("face group is not initialised");
    ClearHandles();
    qelVar hVer = nullptr;
    if (!IntItem(hvar, "fgVer", 1, hVer))
        return fail("cannot set face group version");
    if (!IntItem(hvar, "MeshMode", 0, hMeshMode))
        return fail("cannot set face group mesh mode");
    if (!(hVertIndexBuf = qlist_CreateItem(hvar, qVarID_buffer, "VertIndexBuf")))
        return fail("cannot create vert index buffer");
    if (!(hNormIndexBuf = qlist_CreateItem(hvar, qVarID_buffer, "NormIndexBuf")))
        return fail("cannot create norm index buffer");
    if (!(hTexIndexBuf = qlist_CreateItem(hvar, qVarID_buffer, "TexIndexBuf")))
        return fail("cannot create tex index buffer");
    if (!(hMtlName = qlist_CreateItem(hvar, qVarID_string, "MtlName")))
        return fail("cannot create material name");
    if (!(hInfoEx = qlist_CreateItem(hvar, qVarID_varlist, "InfoEx")))
        return fail("cannot create InfoEx");
    return true;
}

bool CqMeshFaceGroup::Attach(qelVar handle)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMeshFaceGroup::Attach", reason); };
    ClearHandles();
    if (!CqVar::Attach(handle))
        return fail("call to CqVar::Attach failed");
    int32_t version = -1;
    const bool read = qvar_GetTypeID(hvar) == qVarID_varlist && ReadVersion(hvar, version);
    if (!read || version != 1)
    {
        Detach();
        return fail(!read           ? "cannot get face group version"
                    : version == -1 ? "invalid face group version"
                                    : "unsupported face group version");
    }
    if (!(hMeshMode = TypedItem(hvar, 1, qVarID_int)))
        return fail("cannot get face group mesh mode");
    if (!(hVertIndexBuf = TypedItem(hvar, 2, qVarID_buffer)))
        return fail("cannot get vert index buffer");
    if (!(hNormIndexBuf = TypedItem(hvar, 3, qVarID_buffer)))
        return fail("cannot get norm index buffer");
    if (!(hTexIndexBuf = TypedItem(hvar, 4, qVarID_buffer)))
        return fail("cannot get tex index buffer");
    if (!(hMtlName = TypedItem(hvar, 5, qVarID_string)))
        return fail("cannot get material name");
    if (!(hInfoEx = TypedItem(hvar, 6, qVarID_varlist)))
        return fail("cannot get InfoEx");
    return true;
}

void CqMeshFaceGroup::Detach()
{
    ClearHandles();
    CqVar::Detach();
}

int32_t CqMeshFaceGroup::GetMeshMode() const
{
    int32_t mode = -1;
    if (!hMeshMode || !qvar_GetValue(hMeshMode, &mode))
        return -1;
    return mode;
}

const char* CqMeshFaceGroup::GetMtlName() const
{
    return hMtlName ? qstr_GetText(hMtlName) : nullptr;
}

bool CqMeshFaceGroup::SetMtlName(const char* name)
{
    return hMtlName && qstr_SetText(hMtlName, name ? name : "");
}

bool CqMeshFaceGroup::SetVertIndexBuf(qelVar hIdx)
{
    auto fail = [](const char* reason)
    { return qelReportFailure("CqMeshFaceGroup::SetVertIndexBuf", reason); };
    if (!hVertIndexBuf)
        return fail("call to CqBuffer:Attach failed");
    // The new indices are checked before the old ones go, so a rejected
    // buffer leaves the group as it was.
    if (hIdx && qbuffer_ItemType(hIdx) != qVarID_int)
        return fail("invalid type for vertex buffer");
    if (BufferCount(hVertIndexBuf) > 0 && !qbuffer_Free(hVertIndexBuf))
        return fail("call to CqBuffer:Attach failed");
    if (hIdx && !qvar_CopyValue(hVertIndexBuf, hIdx))
        return fail("call to CqBuffer:CopyValue failed");
    if (!hIdx)
        return true;
    const int32_t n = BufferCount(hVertIndexBuf);
    for (qelVar side : {hNormIndexBuf, hTexIndexBuf})
    {
        const int32_t count = BufferCount(side);
        if (count > 0 && count != n)
            qbuffer_Free(side);
    }
    return true;
}

bool CqMeshFaceGroup::SetSideIndexBuf(qelVar hTarget, qelVar hIdx, const char* badType, const char* badLength)
{
    const char* op =
        hTarget == hNormIndexBuf ? "CqMeshFaceGroup::SetNormIndexBuf" : "CqMeshFaceGroup::SetTexIndexBuf";
    if (!hTarget)
        return qelReportFailure(op, "call to CqBuffer:Attach failed");
    if (!hIdx)
    {
        if (BufferCount(hTarget) > 0)
            qbuffer_Free(hTarget);
        return true;
    }
    // Checked first: a rejected buffer keeps the old indices.
    if (qbuffer_ItemType(hIdx) != qVarID_int)
        return qelReportFailure(op, badType);
    if (BufferCount(hIdx) != BufferCount(hVertIndexBuf))
        return qelReportFailure(op, badLength);
    if (!qvar_CopyValue(hTarget, hIdx))
        return qelReportFailure(op, "call to CqBuffer:CopyValue failed");
    return true;
}

bool CqMeshFaceGroup::SetNormIndexBuf(qelVar hIdx)
{
    return SetSideIndexBuf(
        hNormIndexBuf, hIdx, "invalid type for normal buffer",
        "normal index buffer must be, but is not, the same length as the vertex index buffer");
}

bool CqMeshFaceGroup::SetTexIndexBuf(qelVar hIdx)
{
    return SetSideIndexBuf(
        hTexIndexBuf, hIdx, "invalid type for texture buffer",
        "texture index buffer must be, but is not, the same length as the vertex index buffer");
}

bool CqMeshFaceGroup::Init(int32_t meshMode, const char* mtlName, qelVar hVertIdx, qelVar hNormIdx,
                           qelVar hTexIdx)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMeshFaceGroup::Init", reason); };
    if (!hvar)
        return fail("mesh variable was not created");
    if (!hMeshMode || !qvar_SetValueEx(hMeshMode, qVarID_int, &meshMode))
        return fail("cannot set mesh mode");
    if (!SetMtlName(mtlName))
        return fail("cannot set material name");
    if (!SetVertIndexBuf(hVertIdx))
        return fail("call to SetVertIndexBuf failed");
    if (!SetNormIndexBuf(hNormIdx))
        return fail("call to SetNormIndexBuf failed");
    if (!SetTexIndexBuf(hTexIdx))
        return fail("call to SetTexIndexBuf failed");
    return true;
}

// --- CqMeshMtl -------------------------------------------------------------------

void CqMeshMtl::ClearHandles()
{
    hAmbCol = hDiffCol = hSpecCol = nullptr;
    hAmbImageFile = hDiffImageFile = hSpecImageFile = nullptr;
    hSpecPower = hInfoEx = nullptr;
}

bool CqMeshMtl::CreateData(qelVar hTarget)
{
    if (hTarget && !CqVar::Attach(hTarget))
        return false;
    if (!hvar || !EmptyList(hvar))
        return false;
    ClearHandles();
    qelVar hVer = nullptr;
    return IntItem(hvar, "MtlVer", 1, hVer) &&
           (hAmbCol = qlist_CreateItem(hvar, qVarID_vector4f, "AmbCol")) &&
           (hDiffCol = qlist_CreateItem(hvar, qVarID_vector4f, "DiffCol")) &&
           (hSpecCol = qlist_CreateItem(hvar, qVarID_vector4f, "SpecCol")) &&
           (hAmbImageFile = qlist_CreateItem(hvar, qVarID_string, "AmbImgageFile")) &&
           (hDiffImageFile = qlist_CreateItem(hvar, qVarID_string, "DiffImgageFile")) &&
           (hSpecImageFile = qlist_CreateItem(hvar, qVarID_string, "SpecImgageFile")) &&
           (hSpecPower = qlist_CreateItem(hvar, qVarID_float, "SpecPower")) &&
           (hInfoEx = qlist_CreateItem(hvar, qVarID_varlist, "InfoEx"));
}

bool CqMeshMtl::Attach(qelVar handle)
{
    ClearHandles();
    if (!CqVar::Attach(handle))
        return false;
    int32_t version = -1;
    if (qvar_GetTypeID(hvar) != qVarID_varlist || !ReadVersion(hvar, version) || version != 1)
    {
        Detach();
        return false;
    }
    return (hAmbCol = TypedItem(hvar, 1, qVarID_vector4f)) &&
           (hDiffCol = TypedItem(hvar, 2, qVarID_vector4f)) &&
           (hSpecCol = TypedItem(hvar, 3, qVarID_vector4f)) &&
           (hAmbImageFile = TypedItem(hvar, 4, qVarID_string)) &&
           (hDiffImageFile = TypedItem(hvar, 5, qVarID_string)) &&
           (hSpecImageFile = TypedItem(hvar, 6, qVarID_string)) &&
           (hSpecPower = TypedItem(hvar, 7, qVarID_float)) && (hInfoEx = TypedItem(hvar, 8, qVarID_varlist));
}

void CqMeshMtl::Detach()
{
    ClearHandles();
    CqVar::Detach();
}

namespace
{
template <typename T> bool DataPtr(qelVar hItem, T** out)
{
    if (!out || !hItem)
        return false;
    *out = static_cast<T*>(qvar_GetDataPtr(hItem));
    return *out != nullptr;
}

bool SetColourAndImage(qelVar hColour, qelVar hImage, const qel::vector4f& colour, const char* imageFile)
{
    return hColour && hImage && qvar_SetValueEx(hColour, qVarID_vector4f, &colour) &&
           qstr_SetText(hImage, imageFile ? imageFile : "");
}
} // namespace

bool CqMeshMtl::GetAmbColPtr(qel::vector4f** out) const
{
    return DataPtr(hAmbCol, out);
}

bool CqMeshMtl::GetDiffColPtr(qel::vector4f** out) const
{
    return DataPtr(hDiffCol, out);
}

bool CqMeshMtl::GetSpecColPtr(qel::vector4f** out) const
{
    return DataPtr(hSpecCol, out);
}

bool CqMeshMtl::GetSpecPowerPtr(float** out) const
{
    return DataPtr(hSpecPower, out);
}

bool CqMeshMtl::SetAmbient(const qel::vector4f& colour, const char* imageFile)
{
    return hvar && SetColourAndImage(hAmbCol, hAmbImageFile, colour, imageFile);
}

bool CqMeshMtl::SetDiffuse(const qel::vector4f& colour, const char* imageFile)
{
    return hvar && SetColourAndImage(hDiffCol, hDiffImageFile, colour, imageFile);
}

bool CqMeshMtl::SetSpecular(const qel::vector4f& colour, const char* imageFile, float power)
{
    return hvar && SetColourAndImage(hSpecCol, hSpecImageFile, colour, imageFile) &&
           qvar_SetValueEx(hSpecPower, qVarID_float, &power);
}
