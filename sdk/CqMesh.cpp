/*
 * Builds, reads and checks mesh records, which are host variable lists holding a version item
 * followed by items in a fixed order. Three slot tables tie the proxies' handle members to item
 * types and start values; creating and attaching both run through these tables, so a row's place
 * is also the item's position in the list. A mesh holds lists of face groups, materials and sub
 * meshes, and a caller's proxy is connected to one entry by NewItem or AttachItem. CreateData or
 * Attach has to succeed first, since getters and setters work on the cached handles. Validate
 * follows the same handles down through groups and sub meshes.
 */
#include "sdk/CqMesh.h"

#include <cstring>
#include <string>

#include "sdk/qelBinding.h"
#include "sdk/qelRecordItems.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// The record's version item: -1 when it cannot be read as int.
bool ReadVersion(qelVar hList, int32_t& version)
{
    // The version is found by position: CreateRecord makes it ahead of the slot items, so it is
    // item 0. A null list, a missing item and a value that is not readable as int give false.
    version = -1;
    qelVar item = hList ? qlist_GetItemI(hList, 0) : nullptr;
    return item && qvar_GetValueEx(item, qVarID_int, &version);
}

// Item i of the list when it has the type id, else null.
qelVar TypedItem(qelVar hList, int i, int32_t typeId)
{
    // A list shorter than its slot table gives null for the absent items, the same result as a
    // wrong type. The list itself is not tested for null here; VersionProblem turns a null list
    // away before LoadSlots runs.
    if (i >= qlist_nItems(hList))
        return nullptr;
    qelVar item = qlist_GetItemI(hList, i);
    return item && qvar_IsType(item, typeId) ? item : nullptr;
}

// Has no null test of its own because CreateRecord rejects a null list before asking.
bool EmptyList(qelVar hList)
{
    return qlist_nItems(hList) == 0;
}

// A null list counts as empty, so a loop over the entries of a proxy without a record does not
// run.
int Count(qelVar hList)
{
    return hList ? qlist_nItems(hList) : 0;
}

// The index comes straight from the public getters, so it is checked on both sides: with 3
// entries, 0 to 2 give an item while -1 and 3 give null.
qelVar ItemAt(qelVar hList, int i)
{
    return hList && i >= 0 && i < qlist_nItems(hList) ? qlist_GetItemI(hList, i) : nullptr;
}

// The value is set without a type id, which is enough because the item has just been made as an
// int. hItem receives the new handle even if setting the value then fails.
bool IntItem(qelVar hList, const char* name, int32_t value, qelVar& hItem)
{
    hItem = qlist_CreateItem(hList, qVarID_int, name);
    return hItem && qvar_SetValue(hItem, &value);
}

// Counting null as 0 lets SetCoords skip a missing source and an empty one with a single test.
int32_t BufferCount(qelVar hBuf)
{
    return hBuf ? qbuffer_nItems(hBuf) : 0;
}

// A null reason gives a silent false. CqMeshMtl::CreateData relies on this by passing three null
// reasons.
bool Fail(const char* op, const char* reason)
{
    return reason ? qelReportFailure(op, reason) : false;
}

// "<verb> <what>" under op; nothing for an item the texts do not name.
bool FailOn(const char* op, const char* verb, const char* what)
{
    // The rows of the material table carry a null text, so their failures end in a plain false
    // here.
    return what ? qelReportFailure(op, std::string(verb) + " " + what) : false;
}

// Why the record's version is not the one this code reads (1), or null.
const char* VersionProblem(qelVar hList)
{
    // The type is tested before item 0 is read, so the list calls inside ReadVersion see nothing
    // but a varlist.
    int32_t version = -1;
    if (!hList || qvar_GetTypeID(hList) != qVarID_varlist || !ReadVersion(hList, version))
        return "cannot get";
    // Traced: a stored 1 gives null, which means no problem; -1 gives "invalid"; 2 gives
    // "unsupported". The callers append what the version belongs to, as in "unsupported mesh
    // version".
    return version == -1 ? "invalid" : version != 1 ? "unsupported" : nullptr;
}

// One row of a record's layout: the proxy member that receives the handle, the type id, the item
// name, an optional start value, and the text for failure reports.
template <typename Record> using Slot = qel::RecordItem<Record>;

// The table's length is deduced from the array, so a table can gain a row without a separate count
// to keep in step.
template <typename Record, size_t N> void ClearSlots(Record& record, const Slot<Record> (&slots)[N])
{
    qel::ClearRecordItems(record, slots);
}

// Makes the items; one that starts with a value reports its failures with
// initialVerb, any other with "cannot create".
template <typename Record, size_t N>
bool CreateSlots(Record& record, qelVar hList, const Slot<Record> (&slots)[N], const char* op,
                 const char* initialVerb)
{
    // The verb depends on the row. For a face group, which passes "cannot set", a failure at
    // MeshMode reads "cannot set face group mesh mode", while one at the next row reads "cannot
    // create vert index buffer".
    return qel::CreateRecordItems(
        record, hList, slots,
        [&](const Slot<Record>& slot, bool)
        { return FailOn(op, slot.Initial ? initialVerb : "cannot create", slot.What); });
}

// The reasons a record's CreateData reports (nothing when null).
struct CreateReasons
{
    const char* NoVariable;
    const char* NotEmpty;
    // Covers both a version item that could not be made and one that would not take its value.
    const char* NoVersion;
};

// The part of CreateData after the target is attached: the record must be an
// empty list; its version item and its other items are made.
template <typename Record, size_t N>
bool CreateRecord(Record& record, qelVar hList, const char* versionName, const Slot<Record> (&slots)[N],
                  const char* op, const CreateReasons& reasons, const char* initialVerb = "cannot create")
{
    if (!hList)
        return Fail(op, reasons.NoVariable);
    // This test comes before the handles are cleared, so CreateData(nullptr) on an already filled
    // proxy is refused and the proxy keeps its working handles.
    if (!EmptyList(hList))
        return Fail(op, reasons.NotEmpty);
    ClearSlots(record, slots);
    qelVar hVer = nullptr;
    // The version must be the first item made. LoadSlots counts the slot items from 1, so an item
    // made ahead of the version would shift the layout for whoever attaches the record later.
    if (!IntItem(hList, versionName, 1, hVer))
        return Fail(op, reasons.NoVersion);
    return CreateSlots(record, hList, slots, op, initialVerb);
}

template <typename Record, size_t N>
bool LoadSlots(Record& record, qelVar hList, const Slot<Record> (&slots)[N], const char* op)
{
    // Item 0 is the version, so row r of the table is item r + 1. For a mesh that puts hName at 1,
    // hVertBuf at 5 and hInfoEx at 11.
    int index = 1;
    for (const Slot<Record>& slot : slots)
    {
        // The handle is stored before it is tested, so a failing row leaves null in its own
        // member. Rows before it are already set and rows after it are not reached.
        if (!(record.*slot.Handle = TypedItem(hList, index++, slot.Type)))
            return FailOn(op, "cannot get", slot.What);
    }
    return true;
}

// Attaches `to` to item i of the list.
template <typename Item>
bool AttachItem(qelVar hList, int i, Item& to, const char* op, const char* attachReason)
{
    // A null list and an index out of range both end up as the same "cannot get item" report.
    qelVar item = ItemAt(hList, i);
    if (!item)
        return qelReportFailure(op, "cannot get item");
    if (!to.Attach(item))
        return qelReportFailure(op, attachReason);
    return true;
}

// Appends a new record to the list; its index, or -1 (reported, and nothing
// is left behind).
template <typename Item> int NewItem(qelVar hList, const char* name, Item& item, const char* op, const char* dataReason)
{
    // An empty name is passed on as null, so "" and null both make an unnamed item.
    qelVar handle = qlist_CreateItem(hList, qVarID_varlist, name && *name ? name : nullptr);
    // The comma reports first and then yields -1. Returning the report's bool instead would turn
    // false into 0, which is a valid index.
    if (!handle)
        return qelReportFailure(op, "cannot create new item"), -1;
    // The new item is taken to be the last one: a list that grows from 2 entries to 3 gives index
    // 2.
    const int index = qlist_nItems(hList) - 1;
    if (!item.CreateData(handle))
    {
        // The proxy lets go before the item is deleted, so it does not keep handles into an entry
        // that is gone.
        item.Detach();
        qlist_DelItemI(hList, index);
        return qelReportFailure(op, dataReason), -1;
    }
    return index;
}

// These start values live at file scope because the slot tables store their addresses and use them
// whenever a record is created.
const qel::matrix3f kMeshAxes = qel::matrix3f::Identity();
const qel::vector3f kMeshOffset(0.0f, 0.0f, 0.0f);
const qel::vector3f kMeshScale(1.0f, 1.0f, 1.0f);
// A new face group carries mode 0 until Init stores the caller's mode.
const int32_t kMeshModeNone = 0;

// Row order is the record's layout. Moving or inserting a row changes the index at which LoadSlots
// looks, so records stored with the former order would fail the type check or land in the wrong
// member. Rows with a null start value are created without one being set.
const Slot<CqMesh> kMeshSlots[] = {
    {&CqMesh::hName, qVarID_string, "Name", nullptr, "mesh name"},
    {&CqMesh::hAxes, qVarID_matrix3f, "Axes", &kMeshAxes, "mesh axes"},
    {&CqMesh::hOffset, qVarID_vector3f, "Offset", &kMeshOffset, "mesh offset"},
    {&CqMesh::hScale, qVarID_vector3f, "Scale", &kMeshScale, "mesh scale"},
    {&CqMesh::hVertBuf, qVarID_buffer, "VertBuf", nullptr, "mesh vertex buffer"},
    {&CqMesh::hNormBuf, qVarID_buffer, "NormBuf", nullptr, "mesh normal buffer"},
    {&CqMesh::hTexBuf, qVarID_buffer, "TexBuf", nullptr, "mesh texture buffer"},
    {&CqMesh::hFaceGroupList, qVarID_varlist, "FaceGroupList", nullptr, "face group list"},
    {&CqMesh::hMtlLib, qVarID_varlist, "MtlLib", nullptr, "material library"},
    {&CqMesh::hSubMeshList, qVarID_varlist, "SubMeshList", nullptr, "sub mesh list"},
    {&CqMesh::hInfoEx, qVarID_varlist, "InfoEx", nullptr, "InfoEx"},
};

// Rows map to items 1 to 6 behind fgVer, so their order is bound to stored records just as in the
// mesh table.
const Slot<CqMeshFaceGroup> kFaceGroupSlots[] = {
    {&CqMeshFaceGroup::hMeshMode, qVarID_int, "MeshMode", &kMeshModeNone, "face group mesh mode"},
    {&CqMeshFaceGroup::hVertIndexBuf, qVarID_buffer, "VertIndexBuf", nullptr, "vert index buffer"},
    {&CqMeshFaceGroup::hNormIndexBuf, qVarID_buffer, "NormIndexBuf", nullptr, "norm index buffer"},
    {&CqMeshFaceGroup::hTexIndexBuf, qVarID_buffer, "TexIndexBuf", nullptr, "tex index buffer"},
    {&CqMeshFaceGroup::hMtlName, qVarID_string, "MtlName", nullptr, "material name"},
    {&CqMeshFaceGroup::hInfoEx, qVarID_varlist, "InfoEx", nullptr, "InfoEx"},
};

// A material reports nothing: its callers look at the result. ("Imgage" is
// how the item names are spelt in stored meshes.)
const Slot<CqMeshMtl> kMaterialSlots[] = {
    {&CqMeshMtl::hAmbCol, qVarID_vector4f, "AmbCol", nullptr, nullptr},
    {&CqMeshMtl::hDiffCol, qVarID_vector4f, "DiffCol", nullptr, nullptr},
    {&CqMeshMtl::hSpecCol, qVarID_vector4f, "SpecCol", nullptr, nullptr},
    {&CqMeshMtl::hAmbImageFile, qVarID_string, "AmbImgageFile", nullptr, nullptr},
    {&CqMeshMtl::hDiffImageFile, qVarID_string, "DiffImgageFile", nullptr, nullptr},
    {&CqMeshMtl::hSpecImageFile, qVarID_string, "SpecImgageFile", nullptr, nullptr},
    {&CqMeshMtl::hSpecPower, qVarID_float, "SpecPower", nullptr, nullptr},
    {&CqMeshMtl::hInfoEx, qVarID_varlist, "InfoEx", nullptr, nullptr},
};
} // namespace

// --- CqMesh ----------------------------------------------------------------------

void CqMesh::ClearHandles()
{
    ClearSlots(*this, kMeshSlots);
}

// Works in two steps: CqVar::Create makes the varlist, then CreateData(nullptr) fills the variable
// now held.
bool CqMesh::Create()
{
    static constexpr const char* kOp = "CqMesh::Create";
    // A proxy that already holds a record is refused, so the record is not swapped out under
    // handles still in use.
    if (hvar)
        return qelReportFailure(kOp, "variable is already created");
    if (!CqVar::Create(qVarID_varlist))
        return qelReportFailure(kOp, "call to CqVar::Create failed");
    if (!CreateData(nullptr))
        return qelReportFailure(kOp, "call to CqMesh::CreateData failed");
    return true;
}

// With a target the proxy attaches to it first and fills it; with null it fills the variable it
// already holds. The target is attached through CqVar, not CqMesh::Attach, because an empty list
// has no version or items to load yet.
bool CqMesh::CreateData(qelVar hTarget)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMesh::CreateData", reason); };
    if (hTarget && !CqVar::Attach(hTarget))
        return fail("call to CqVar::Attach failed for target");
    return CreateRecord(*this, hvar, "MeshVer", kMeshSlots, "CqMesh::CreateData",
                        {"mesh variable not created", "mesh not initialised", "cannot set mesh version"});
}

// The old item handles go before the base class attaches, so a failed attach cannot leave handles
// of the former record behind.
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

// Looks the items up again from the record's list. Attach uses it, and it can also be called
// alone, which is why it clears the handles itself.
bool CqMesh::LoadHandles()
{
    static constexpr const char* kOp = "CqMesh::LoadHandles";
    ClearHandles();
    if (const char* problem = VersionProblem(hvar))
    {
        // A record of another version is let go entirely. The problem text is a string literal, so
        // it can still be used after Detach.
        Detach();
        return qelReportFailure(kOp, std::string(problem) + " mesh version");
    }
    return LoadSlots(*this, hvar, kMeshSlots, kOp);
}

const char* CqMesh::GetName() const
{
    return hName ? qstr_GetText(hName) : nullptr;
}

// Null is stored as empty text, so a name can be cleared either way.
bool CqMesh::SetName(const char* name)
{
    return hName && qstr_SetText(hName, name ? name : "");
}

// Hands out the data of the Scale item itself, not a copy, so writing through the pointer changes
// the record. Without a Scale item *out is left untouched.
bool CqMesh::GetScalePtr(qel::vector3f** out) const
{
    if (!out || !hScale)
        return false;
    *out = static_cast<qel::vector3f*>(qvar_GetDataPtr(hScale));
    return *out != nullptr;
}

// The vertex buffer is required and goes first, then normals, then texture coordinates. There is
// no rollback: if the normals are refused, the new vertices are already in the mesh.
bool CqMesh::SetCoords(qelVar hVert, qelVar hNorm, qelVar hTex)
{
    if (!hvar)
        return false;
    auto fail = [](const char* reason) { return qelReportFailure("CqMesh::SetCoords", reason); };
    if (!hVert || qbuffer_ItemType(hVert) != qVarID_vector3f)
        return fail("invalid vertex buffer type (vector3f expected)");
    if (!hVertBuf || !qvar_CopyValue(hVertBuf, hVert))
        return fail("cannot copy vert buffer");
    // Normals and texture coordinates are optional: an empty source leaves
    // the mesh's buffer as it is.
    const auto copySide = [&](qelVar hSrc, qelVar hDest, const char* badType, const char* noCopy)
    {
        // The count is tested before the type, so an empty source is skipped whatever its item
        // type is.
        if (BufferCount(hSrc) == 0)
            return true;
        if (qbuffer_ItemType(hSrc) != qVarID_vector3f)
            return fail(badType);
        if (!hDest || !qvar_CopyValue(hDest, hSrc))
            return fail(noCopy);
        return true;
    };
    // The && stops at the first failure, so texture coordinates are not copied when the normals
    // were refused.
    return copySide(hNorm, hNormBuf, "invalid norm buffer type (vector3f expected)", "cannot copy norm buffer") &&
           copySide(hTex, hTexBuf, "invalid tex buffer type (vector3f expected)", "cannot copy tex buffer");
}

// The three counters give 0 without a record, and the getters below take indices from 0 up to one
// less than the count.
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

// Without a record this and the next two getters return false silently; with one, AttachItem
// reports what went wrong.
bool CqMesh::GetFaceGroup(int i, CqMeshFaceGroup& faceGroup) const
{
    return hvar && AttachItem(hFaceGroupList, i, faceGroup, "CqMesh::GetFaceGroup",
                              "call to CqMeshFaceGroup::Attach failed");
}

bool CqMesh::GetMaterial(int i, CqMeshMtl& material) const
{
    return hvar && AttachItem(hMtlLib, i, material, "CqMesh::GetMaterial", "call to CqMeshMtl::Attach failed");
}

bool CqMesh::GetSubMesh(int i, CqMesh& mesh) const
{
    return hvar && AttachItem(hSubMeshList, i, mesh, "CqMesh::GetSubMesh", "call to CqMesh::Attach failed");
}

// A missing record or list gives -1 without a report, while failures inside NewItem are reported.
// On success the record belongs to the mesh's list, and the caller's proxy is attached to it for
// filling.
int CqMesh::NewFaceGroup(CqMeshFaceGroup& faceGroup, const char* name)
{
    if (!hvar || !hFaceGroupList)
        return -1;
    return NewItem(hFaceGroupList, name, faceGroup, "CqMesh::NewFaceGroup",
                   "call to CqMeshFaceGroup::CreateData failed");
}

int CqMesh::NewMaterial(CqMeshMtl& material, const char* name)
{
    if (!hvar || !hMtlLib)
        return -1;
    return NewItem(hMtlLib, name, material, "CqMesh::NewMaterial", "call to CqMeshMtl::CreateData failed");
}

// A negative start is treated as 0. Names may repeat, so a caller continues from the last hit plus
// one: with entries "a", "b", "a", searching "a" from 0 gives 0 and from 1 gives 2.
int CqMesh::FindMaterial(const char* name, int start) const
{
    if (!hvar || !name || !hMtlLib)
        return -1;
    const int n = qlist_nItems(hMtlLib);
    for (int i = start < 0 ? 0 : start; i < n; ++i)
    {
        qelVar item = qlist_GetItemI(hMtlLib, i);
        // An entry without a handle ends the search with a report and -1, the same value as for a
        // name that is not found.
        if (!item)
            return qelReportFailure("CqMesh::FindMaterial", "call to cannot get sub item handle"), -1;
        // Unnamed entries are passed over. The comparison is exact, including upper and lower
        // case.
        const char* itemName = qvar_GetName(item);
        if (itemName && std::strcmp(itemName, name) == 0)
            return i;
    }
    return -1;
}

namespace
{
// Returns false so that a check can log its reason and leave in one statement.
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
    // An empty buffer passes without a type check: normals and texture coordinates may be absent,
    // and an index pointing into an empty buffer is caught later by the range tests.
    if (qbuffer_nItems(hBuf) > 0 && qbuffer_ItemType(hBuf) != qVarID_vector3f)
        return Invalid(badType);
    return true;
}

// Indices of a buffer of int items, lent by the host.
const int32_t* Indices(qelVar hBuf)
{
    // The cast holds because the callers have checked that the item type is int before asking for
    // the pointer.
    return static_cast<const int32_t*>(qbuffer_GetPtr(hBuf));
}

// Lets one routine check normal and texture indices with messages of their own. The first four are
// used by CheckSideIndices, the last two by the reading steps in Validate.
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
    // Stays false on failure and for an empty buffer, so a true value means the indices have the
    // right type and length and coordinates to point at.
    used = false;
    if (!hIdx || !qvar_IsType(hIdx, qVarID_buffer))
        return Invalid(r.missing);
    const int32_t n = qbuffer_nItems(hIdx);
    if (n == 0)
        return true;
    // Corner k takes its vertex, normal and texture index from position k of three parallel
    // buffers, so a side buffer that is in use needs the vertex count exactly: 36 corners need 36
    // normal indices.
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

// Goes from the outside in: coordinate buffers, then the groups' index buffers, then the indices
// themselves, then the sub meshes. It stops at the first broken rule.
bool CqMesh::Validate() const
{
    if (!hvar)
        return false;
    if (!CheckCoordBuffer(hVertBuf, "cannot attach vertex buffer", "vertex buffer is not type vector3f") ||
        !CheckCoordBuffer(hNormBuf, "cannot attach normal buffer", "normal buffer is not type vector3f") ||
        !CheckCoordBuffer(hTexBuf, "cannot attach texture buffer", "texture buffer is not type vector3f"))
        return false;
    // Read once the three buffers are known to exist; these counts are the upper limits for the
    // indices of all groups.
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
        // Unlike the side buffers, the vertex index buffer must be typed as int even when it has
        // no items.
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
        // Pointers are requested just where there is something to read. A null ni or ti then means
        // that the side is not in use, which the corner loop relies on.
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
            // Valid indices run from 0 to nVerts - 1: with 8 vertices, 7 passes while 8 and -1
            // fail.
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
        // Recurses through nested meshes. The inner call logs the precise reason first, and each
        // enclosing mesh adds this line, so the first entry in the log is the cause.
        if (!sub.Validate())
            return Invalid("sub mesh failed validation");
    }
    return true;
}

// --- CqMeshFaceGroup -------------------------------------------------------------

void CqMeshFaceGroup::ClearHandles()
{
    ClearSlots(*this, kFaceGroupSlots);
}

// Passes "cannot set" as the verb for the row with a start value, so a MeshMode failure is worded
// differently from an item that could not be made.
bool CqMeshFaceGroup::CreateData(qelVar hTarget)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMeshFaceGroup::CreateData", reason); };
    if (hTarget && !CqVar::Attach(hTarget))
        return fail("call to CqVar::Attach failed on hTarget");
    return CreateRecord(*this, hvar, "fgVer", kFaceGroupSlots, "CqMeshFaceGroup::CreateData",
                        {"face group variable was not created", "face group is not initialised",
                         "cannot set face group version"},
                        "cannot set");
}

// Same sequence as for a mesh: drop old handles, attach, check the version, load the items in
// table order.
bool CqMeshFaceGroup::Attach(qelVar handle)
{
    static constexpr const char* kOp = "CqMeshFaceGroup::Attach";
    ClearHandles();
    if (!CqVar::Attach(handle))
        return qelReportFailure(kOp, "call to CqVar::Attach failed");
    if (const char* problem = VersionProblem(hvar))
    {
        Detach();
        return qelReportFailure(kOp, std::string(problem) + " face group version");
    }
    return LoadSlots(*this, hvar, kFaceGroupSlots, kOp);
}

void CqMeshFaceGroup::Detach()
{
    ClearHandles();
    CqVar::Detach();
}

// Reads without a type id because LoadSlots accepts the item as int and nothing else. A result of
// -1 therefore means that no mode was available.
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

// Replaces the corner list that the other two index buffers are measured against, so it also has
// to look after their lengths.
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
    // Old items are freed before the copy. If the copy then fails, the group is left without its
    // former vertex indices.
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
        // Keeps the rule that a side buffer is empty or as long as the vertex indices. With 36 new
        // corners, 36 normal indices stay while 24 texture indices are freed.
        if (count > 0 && count != n)
            qbuffer_Free(side);
    }
    return true;
}

// Shared by the normal and texture setters; the target handle decides which of the two names
// appears in reports.
bool CqMeshFaceGroup::SetSideIndexBuf(qelVar hTarget, qelVar hIdx, const char* badType, const char* badLength)
{
    const char* op =
        hTarget == hNormIndexBuf ? "CqMeshFaceGroup::SetNormIndexBuf" : "CqMeshFaceGroup::SetTexIndexBuf";
    if (!hTarget)
        return qelReportFailure(op, "call to CqBuffer:Attach failed");
    if (!hIdx)
    {
        // Null is the way to drop side indices. An empty buffer is not the same thing: its count
        // of 0 fails the length test below when the group has 36 corners.
        if (BufferCount(hTarget) > 0)
            qbuffer_Free(hTarget);
        return true;
    }
    // Checked first: a rejected buffer keeps the old indices.
    if (qbuffer_ItemType(hIdx) != qVarID_int)
        return qelReportFailure(op, badType);
    // Compares with the vertex indices now in the group, so SetVertIndexBuf has to be called
    // before the side setters.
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

// Fills a created or attached group in one call. It stops at the first failure, and the steps
// before it stay in effect.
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
    // Vertex indices go before normals and textures because both side setters compare their length
    // with them.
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
    ClearSlots(*this, kMaterialSlots);
}

// Null reasons here and null texts in the table keep CreateRecord silent, so the result is the
// caller's sole sign of failure.
bool CqMeshMtl::CreateData(qelVar hTarget)
{
    if (hTarget && !CqVar::Attach(hTarget))
        return false;
    return CreateRecord(*this, hvar, "MtlVer", kMaterialSlots, "CqMeshMtl::CreateData",
                        {nullptr, nullptr, nullptr});
}

bool CqMeshMtl::Attach(qelVar handle)
{
    ClearHandles();
    if (!CqVar::Attach(handle))
        return false;
    // The problem text is used just as a yes or no; a record of another version is released
    // without a report.
    if (VersionProblem(hvar))
    {
        Detach();
        return false;
    }
    return LoadSlots(*this, hvar, kMaterialSlots, "CqMeshMtl::Attach");
}

void CqMeshMtl::Detach()
{
    ClearHandles();
    CqVar::Detach();
}

namespace
{
// Gives direct access to the item's data in the host, so changes through the pointer reach the
// material at once. *out is untouched without an item and null when the host has no data for it.
template <typename T> bool DataPtr(qelVar hItem, T** out)
{
    if (!out || !hItem)
        return false;
    *out = static_cast<T*>(qvar_GetDataPtr(hItem));
    return *out != nullptr;
}

// Both handles are tested before the first write, so a missing image item leaves the colour
// unchanged. A null file name is stored as empty text.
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

// The power is written last, and not at all when the colour or image could not be set.
bool CqMeshMtl::SetSpecular(const qel::vector4f& colour, const char* imageFile, float power)
{
    return hvar && SetColourAndImage(hSpecCol, hSpecImageFile, colour, imageFile) &&
           qvar_SetValueEx(hSpecPower, qVarID_float, &power);
}
