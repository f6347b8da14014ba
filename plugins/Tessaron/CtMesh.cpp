/*
 * Builds meshes from host buffers, mesh records or cylinder parameters and draws them with OpenGL.
 * Coordinates go into the mesh first, then face groups are added that index into them; both keep
 * copies of the buffers, so callers may release their own. Indices are checked once, when a group
 * is set up, and drawing relies on that. A mesh owns its face groups, while a group only points to
 * its mesh and material. Sub-meshes of a record become children, loaded the same way. The first
 * draw can compile a display list that later draws replay.
 */
#include "CtMesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "sdk/CqList.h"
#include "sdk/CqMesh.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelMeshFiles.h"
#include "sdk/qelSDK.h"

namespace
{
bool IsIndexType(int32_t type)
{
    return type == qVarID_int || type == qVarID_ushort || type == qVarID_uint;
}

// A signed index is read as unsigned: -1 becomes 4294967295, which the range check in
// InitFaceGroup refuses because it is not below the vertex count.
uint32_t ReadMeshIndex(const void* p, int type, int i)
{
    if (type == qVarID_ushort)
        return static_cast<const uint16_t*>(p)[i];
    return static_cast<const uint32_t*>(p)[i];
}

// A new host buffer holding a copy of hSource; null when it cannot be made
// (which of the two steps failed goes to *created).
qelVar CopyMeshBuffer(qelVar hSource, bool* created)
{
    qelVar copy = qvar_Create(qVarID_buffer);
    *created = copy != nullptr;
    if (!copy)
        return nullptr;
    if (!qvar_CopyValue(copy, hSource))
    {
        qvar_Delete(&copy);
        return nullptr;
    }
    return copy;
}

// The handle is nulled even when the host refuses the deletion, so a second Free does not try
// again.
void DeleteMeshBuffer(qelVar& h)
{
    if (h && !qvar_Delete(&h))
        qelWriteToLog("CtMesh warning:\r\n - cannot delete buffer");
    h = nullptr;
}

// Whether the window's context is there to take OpenGL names back.
bool MeshContextLive()
{
    return CtMaterial::Host() && CtMaterial::Host()->IsShown();
}

// The index count a primitive needs: the report's text when n does not fit.
const char* MeshModeRefusal(int mode, int n)
{
    // Modes 1 to 8 have the values of the GL primitive constants, so Render can pass them straight
    // to glBegin. The count must fill whole primitives: 6 indices make two triangles, 7 are
    // refused since 7 % 3 is 1. Strips and fans need only a minimum, except that a quad strip
    // takes its indices in pairs.
    switch (mode)
    {
    case 1: return n >= 2 && n % 2 == 0 ? nullptr : "invalid face buffer size (GL_LINES)";
    case 2: return n >= 2 ? nullptr : "invalid index buffer size (GL_LINE_LOOP)";
    case 3: return n >= 2 ? nullptr : "invalid index buffer size (GL_LINE_STRIP)";
    case 4: return n >= 3 && n % 3 == 0 ? nullptr : "invalid index buffer size (GL_TRIANGLES)";
    case 5: return n >= 3 ? nullptr : "invalid index buffer size (GL_TRIANGLE_STRIP)";
    case 6: return n >= 3 ? nullptr : "invalid index buffer size (GL_TRIANGLE_FAN)";
    case 7: return n >= 4 && n % 4 == 0 ? nullptr : "invalid index buffer size (GL_QUADS)";
    case 8: return n >= 4 && n % 2 == 0 ? nullptr : "invalid index buffer size (GL_QUAD_STRIP)";
    default: return "invalid mesh type";
    }
}
} // namespace

// --- face group ---------------------------------------------------------------------------------

CtMeshFaceGroup::~CtMeshFaceGroup()
{
    Free();
}

bool CtMeshFaceGroup::Free()
{
    DeleteMeshBuffer(m_hIndices);
    DeleteMeshBuffer(m_hNormIndices);
    DeleteMeshBuffer(m_hTexIndices);
    m_pIndices = m_pNormIndices = m_pTexIndices = nullptr;
    m_pMesh = nullptr;
    m_pMaterial = nullptr;
    m_nIndices = 0;
    m_Mode = 0;
    m_IndexType = 0;
    return true;
}

bool CtMeshFaceGroup::Fail(const char* reason, bool free)
{
    qelReportFailure("CtMeshFaceGroup::InitFaceGroup", reason);
    if (free)
        Free();
    return false;
}

// A missing buffer or an i out of range gives 0, which a caller cannot tell from a real index 0.
uint32_t CtMeshFaceGroup::IndexAt(int buffer, int i) const
{
    const void* p = buffer == 0 ? m_pIndices : buffer == 1 ? m_pNormIndices : m_pTexIndices;
    if (!p || i < 0 || i >= m_nIndices)
        return 0;
    return ReadMeshIndex(p, m_IndexType, i);
}

// Copies the index buffers and checks them against the coordinates the mesh holds at this moment.
// The mesh must therefore have its coordinates already: with a vertex count of 0 the first index
// is refused.
bool CtMeshFaceGroup::InitFaceGroup(CtMesh* mesh, int mode, qelVar hIndices, qelVar hNormIndices,
                                    qelVar hTexIndices, CtMaterial* material)
{
    Free();
    if (!mesh)
        return Fail("invalid pMesh argument", false);
    m_pMesh = mesh;
    m_pMaterial = material;
    if (!hIndices)
        return Fail("invalid hIndices arg");
    m_IndexType = qbuffer_ItemType(hIndices);
    if (!IsIndexType(m_IndexType))
        return Fail("unsupported index buffer type");
    bool created = false;
    m_hIndices = CopyMeshBuffer(hIndices, &created);
    if (!m_hIndices)
        return Fail(created ? "cannot copy index buffer" : "cannot create index buffer");
    m_nIndices = qbuffer_nItems(m_hIndices);

    // Normal and texture indices are read with the vertex indices' item
    // type, so a buffer of another type is refused rather than misread.
    struct Side
    {
        qelVar Source;
        qelVar* Copy;
        const char *Size, *Type, *Create, *CopyFail;
    };
    const Side sides[2] = {
        {hNormIndices, &m_hNormIndices, "size of norm index buffer does not match that of index buffer",
         "type of norm index buffer does not match that of index buffer", "cannot create norm index buffer",
         "cannot copy norm index buffer"},
        {hTexIndices, &m_hTexIndices, "size of tex index buffer does not match that of index buffer",
         "type of tex index buffer does not match that of index buffer", "cannot create tex index buffer",
         "cannot copy tex index buffer"},
    };
    for (const Side& side : sides)
    {
        // An absent or empty side buffer is no error: its copy stays null and Render leaves out
        // that attribute.
        if (!side.Source || qbuffer_nItems(side.Source) <= 0)
            continue;
        if (qbuffer_nItems(side.Source) != m_nIndices)
            return Fail(side.Size);
        if (qbuffer_ItemType(side.Source) != m_IndexType)
            return Fail(side.Type);
        *side.Copy = CopyMeshBuffer(side.Source, &created);
        if (!*side.Copy)
            return Fail(created ? side.CopyFail : side.Create);
    }

    // A known mode with a wrong count frees the group at once; an unknown mode keeps the copies
    // until the next Free, which the destructor also calls.
    if (const char* refusal = MeshModeRefusal(mode, m_nIndices))
        return Fail(refusal, mode >= 1 && mode <= 8);
    m_Mode = mode;

    m_pIndices = qbuffer_GetPtr(m_hIndices);
    if (!m_pIndices)
        return Fail("cannot get pointer to index buffer");
    if (m_hNormIndices && !(m_pNormIndices = qbuffer_GetPtr(m_hNormIndices)))
        return Fail("cannot get pointer to norm buffer");
    if (m_hTexIndices && !(m_pTexIndices = qbuffer_GetPtr(m_hTexIndices)))
        return Fail("cannot get pointer to tex buffer");

    // With 8 vertices the indices 0 to 7 pass and 8 is refused. Normal indices for a mesh without
    // normals are refused likewise, as the limit is then 0. Render reads the coordinates without
    // another check, so the mesh's buffers must not shrink while the group exists.
    const auto nVerts = static_cast<uint32_t>(mesh->nVerts());
    const auto nNormals = static_cast<uint32_t>(mesh->nNormals());
    const auto nTex = static_cast<uint32_t>(mesh->nTexCoords());
    for (int i = 0; i < m_nIndices; ++i)
    {
        if (ReadMeshIndex(m_pIndices, m_IndexType, i) >= nVerts)
            return Fail("a vertex index within a face exceeds the limit of the vertex buffer");
        if (m_pNormIndices && ReadMeshIndex(m_pNormIndices, m_IndexType, i) >= nNormals)
            return Fail("a normal index within a face exceeds the limit of the normal buffer");
        if (m_pTexIndices && ReadMeshIndex(m_pTexIndices, m_IndexType, i) >= nTex)
            return Fail("a texture index within a face exceeds the limit of the texture buffer");
    }
    return true;
}

bool CtMeshFaceGroup::GetMaterial(CtMaterial** out) const
{
    if (!out || !m_pMaterial)
        return false;
    *out = m_pMaterial;
    return true;
}

bool CtMeshFaceGroup::Render()
{
    if (!m_pMesh)
        return qelReportFailure("CtMeshFaceGroup::InitFaceGroup", "invalid mesh handle");
    if (m_nIndices == 0 || !m_pIndices)
        return qelReportFailure("CtMeshFaceGroup::InitFaceGroup", "no faces to render");
    const float* verts = m_pMesh->Verts();
    const float* normals = m_pMesh->Normals();
    const float* tex = m_pMesh->TexCoords();
    glBegin(static_cast<GLenum>(m_Mode));
    for (int i = 0; i < m_nIndices; ++i)
    {
        // GL ties the current normal and texture coordinate to a vertex when glVertex is called,
        // so both come before it. Where a group has no normal indices, the normal last set stays
        // in force.
        if (m_pNormIndices && normals)
            glNormal3fv(normals + 3 * ReadMeshIndex(m_pNormIndices, m_IndexType, i));
        if (m_pTexIndices && tex)
        {
            // Texture coordinates are stored as 3-vectors, hence the step of 3, but only the first
            // two components are used.
            const float* t = tex + 3 * ReadMeshIndex(m_pTexIndices, m_IndexType, i);
            glTexCoord2f(t[0], t[1]);
        }
        glVertex3fv(verts + 3 * ReadMeshIndex(m_pIndices, m_IndexType, i));
    }
    glEnd();
    return true;
}

// --- mesh ---------------------------------------------------------------------------------------

CtMesh::~CtMesh()
{
    FreeMesh();
}

// The face groups go together with the coordinates they index into. The display list is deleted
// only while the context lives; its number is forgotten in either case.
void CtMesh::FreeMesh()
{
    DeleteMeshBuffer(m_hVerts);
    DeleteMeshBuffer(m_hNormals);
    DeleteMeshBuffer(m_hTexCoords);
    m_pVerts = m_pNormals = m_pTexCoords = nullptr;
    m_nVerts = m_nNormals = m_nTexCoords = 0;
    DeleteFaceGroups();
    if (m_DisplayList && MeshContextLive())
        glDeleteLists(m_DisplayList, 1);
    m_DisplayList = 0;
}

// Takes coordinates into an empty mesh. Refusing a mesh already filled leaves it as it was,
// whereas each later failure goes through fail, which frees what was copied so far.
bool CtMesh::InitMeshCoords(qelVar hVerts, qelVar hNorms, qelVar hTexCoords)
{
    if (m_nVerts || m_nNormals || m_nTexCoords || !m_FaceGroups.empty() || m_hVerts)
        return qelReportFailure("CtMesh::InitMeshCoords",
                                "mesh is already initialised; user must call free beforehand");
    const auto fail = [this](const std::string& reason)
    {
        qelReportFailure("CtMesh::InitMeshCoords", reason);
        FreeMesh();
        return false;
    };
    // A buffer of 3-vectors copied into the mesh; kind names it in the type
    // report, name in the copy reports.
    const auto copy =
        [&fail](qelVar hIn, const std::string& kind, const std::string& name, qelVar& hOut, auto& count)
    {
        if (qbuffer_ItemType(hIn) != qVarID_vector3f)
            return fail("unsupported " + kind + " buffer type");
        bool created = false;
        hOut = CopyMeshBuffer(hIn, &created);
        if (!hOut)
            return fail((created ? "cannot copy " : "cannot create ") + name + " buffer");
        // Counted in 3-vectors, not floats, which is what the index limits of the face groups
        // compare with.
        count = qbuffer_nItems(hOut);
        return true;
    };
    if (!hVerts)
        return fail("invalid hVerts arg");
    if (!copy(hVerts, "vertex", "vertex", m_hVerts, m_nVerts))
        return false;
    if (hNorms && qbuffer_nItems(hNorms) > 0 && !copy(hNorms, "normal", "normal", m_hNormals, m_nNormals))
        return false;
    if (hTexCoords && qbuffer_nItems(hTexCoords) > 0 &&
        !copy(hTexCoords, "texture", "texture coord", m_hTexCoords, m_nTexCoords))
        return false;

    m_pVerts = static_cast<float*>(qbuffer_GetPtr(m_hVerts));
    if (!m_pVerts && m_nVerts > 0)
        return fail("cannot get pointer to vertex buffer");
    if (m_hNormals && !(m_pNormals = static_cast<float*>(qbuffer_GetPtr(m_hNormals))))
        return fail("cannot get pointer to normal buffer");
    if (m_hTexCoords && !(m_pTexCoords = static_cast<float*>(qbuffer_GetPtr(m_hTexCoords))))
        return fail("cannot get pointer to texture coord buffer");

    // Normals are brought to length 1 in the mesh's own copy: (3, 0, 4) has length 5 and becomes
    // (0.6, 0, 0.8). A zero vector stays as it is, which avoids a division by zero.
    for (int i = 0; i < m_nNormals; ++i)
    {
        float* n = m_pNormals + 3 * i;
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
            for (int k = 0; k < 3; ++k)
                n[k] /= length;
    }
    return true;
}

// The mesh owns the group once it is in the list; until then this method must delete it. The
// material stays the property of its object and must outlive the group.
bool CtMesh::AddFaceGroup(int mode, qelVar hIndices, qelVar hNormIndices, qelVar hTexIndices, CtMaterial* material)
{
    auto* group = new (std::nothrow) CtMeshFaceGroup;
    if (!group)
        return qelReportFailure("CtMesh::AddFaceGroup", "cannot create face group");
    if (!group->InitFaceGroup(this, mode, hIndices, hNormIndices, hTexIndices, material))
    {
        // An empty group kept in the list would fail every later frame.
        delete group;
        return qelReportFailure("CtMesh::AddFaceGroup", "cannot initialise face group");
    }
    m_FaceGroups.push_back(group);
    return true;
}

bool CtMesh::GetFaceGroup(int index, CtMeshFaceGroup** out) const
{
    // The cast folds the test for negative values into the upper limit: -1 turns into 4294967295
    // and is refused.
    if (static_cast<unsigned>(index) >= m_FaceGroups.size() || !out)
        return qelReportFailure("CtMesh::GetFaceGroup", "invalid face group ID");
    *out = m_FaceGroups[static_cast<size_t>(index)];
    return *out != nullptr;
}

bool CtMesh::DeleteFaceGroups()
{
    while (!m_FaceGroups.empty())
    {
        delete m_FaceGroups.front();
        m_FaceGroups.erase(m_FaceGroups.begin());
    }
    return true;
}

bool CtMesh::DoRenderMethod()
{
    // Without normals, lighting would work with whatever normal was last set, so it is switched
    // off first. The flag remembers the push for the matching pop at the end.
    const bool pushed = m_nNormals == 0;
    if (pushed)
    {
        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
    }
    bool ok = true;
    if (m_DisplayList)
        glCallList(m_DisplayList);
    else
    {
        // The list records the GL calls of the groups and their materials as they stand now, so a
        // material changed afterwards does not alter a mesh already compiled until its list is
        // made anew. GL_COMPILE_AND_EXECUTE draws this frame as well.
        if (UseDisplayList)
        {
            m_DisplayList = glGenLists(1);
            if (!m_DisplayList)
            {
                qelReportError("CtMesh::DoRenderMethod error:\r\n - call to glGenLists returned 0");
                UseDisplayList = false;
            }
            else
                glNewList(m_DisplayList, GL_COMPILE_AND_EXECUTE);
        }
        for (int i = 0; ok && i < nFaceGroups(); ++i)
        {
            CtMeshFaceGroup* group = nullptr;
            if (!GetFaceGroup(i, &group))
                continue;
            CtMaterial* material = nullptr;
            // A group without a material draws with the state already in force. With one,
            // RenderEnd runs whether or not RenderBegin succeeded, because RenderBegin pushes its
            // attributes before anything in it can fail.
            const bool hasMaterial = group->GetMaterial(&material);
            if (hasMaterial)
                material->RenderBegin();
            ok = group->Render();
            if (hasMaterial)
                material->RenderEnd();
        }
        // Reached after a failed group too, since a list left open would swallow the GL calls that
        // follow.
        if (UseDisplayList && m_DisplayList)
            glEndList();
    }
    if (pushed)
        glPopAttrib();
    return ok;
}

// Replaces the object's materials by those of the record. Face groups hold plain pointers to
// materials, so groups using the old ones must be gone by now; LoadMesh sees to that by calling
// FreeMesh first.
bool CtMesh::LoadMtlLib(qelVar hMeshRecord)
{
    DeleteMaterials();
    CqMesh record;
    if (!record.Attach(hMeshRecord))
        return qelReportFailure("CtMesh::LoadMtlLib", "cannot get mesh material");
    const int count = record.nMaterials();
    for (int i = 0; i < count; ++i)
    {
        CqMeshMtl mtl;
        if (!record.GetMaterial(i, mtl))
            return qelReportFailure("CtMesh::LoadMtlLib", "cannot get mesh material");
        CtMaterial* material = nullptr;
        if (NewMaterial(mtl.GetName(), &material) < 0 || !material)
            return qelReportFailure("CtMesh::LoadMtlLib", "cannot add material");
        qel::vector4f colour;
        // The diffuse colour also fills the specular and the plain colour as a fallback; the
        // specular block comes later so that a colour of its own wins.
        if (mtl.hDiffCol && qvar_GetValue(mtl.hDiffCol, &colour))
        {
            const float c[4] = {colour.x, colour.y, colour.z, colour.w};
            std::memcpy(material->Diffuse, c, sizeof c);
            std::memcpy(material->Specular, c, sizeof c);
            std::memcpy(material->Colour, c, sizeof c);
        }
        if (mtl.hAmbCol && qvar_GetValue(mtl.hAmbCol, &colour))
        {
            const float c[4] = {colour.x, colour.y, colour.z, colour.w};
            std::memcpy(material->Ambient, c, sizeof c);
        }
        if (mtl.hSpecCol && qvar_GetValue(mtl.hSpecCol, &colour))
        {
            const float c[4] = {colour.x, colour.y, colour.z, colour.w};
            std::memcpy(material->Specular, c, sizeof c);
        }
        float power = 0.0f;
        if (mtl.hSpecPower && qvar_GetValue(mtl.hSpecPower, &power))
            material->Shininess = power;
        // With alpha 0 in all three colours blending is turned off, as it could otherwise make the
        // material invisible. One non-zero alpha turns it on: diffuse 0 with no ambient colour in
        // the record leaves the ambient default of 1 and gives BlendMode 1.
        const bool allClear = material->Ambient[3] == 0.0f && material->Diffuse[3] == 0.0f &&
                              material->Specular[3] == 0.0f;
        material->BlendMode = allClear ? -1 : 1;
        CqList info;
        // Without an MTL_illum entry LightingMode keeps its value; 0 switches lighting off and
        // other numbers switch it on.
        int32_t illum = 0;
        if (mtl.hInfoEx && info.Attach(mtl.hInfoEx) && info.GetItemValueA("MTL_illum", qVarID_int, &illum))
            material->LightingMode = illum != 0 ? 1 : -1;
        // The mipmapping filter relies on the last argument, true, which builds its levels. An
        // image that cannot be loaded fails the whole library, and LoadMeshEx with it.
        const char* image = mtl.hDiffImageFile ? qstr_GetText(mtl.hDiffImageFile) : nullptr;
        if (image && *image &&
            !material->LoadTexture(image, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, static_cast<float>(GL_REPEAT),
                                   static_cast<float>(GL_REPEAT), true))
            return qelReportFailure("CtMesh::LoadMtlLib", "cannot load texture file");
    }
    return true;
}

// Calls itself for the sub-meshes, so the record's tree becomes a tree of children. Materials must
// be loaded before the face groups, which look them up by name, and coordinates before the groups'
// indices are checked.
bool CtMesh::LoadMeshEx(qelVar hMeshRecord)
{
    CqMesh record;
    if (!hMeshRecord || !record.Attach(hMeshRecord))
        return qelReportFailure("CtMesh::LoadMeshEx", "invalid mesh handle");
    qel::vector3f offset, scale;
    qel::matrix3f axes;
    if (!record.hOffset || !qvar_GetValue(record.hOffset, &offset))
        return qelReportFailure("CtMesh::LoadMeshEx", "cannot get mesh offset");
    if (!record.hAxes || !qvar_GetValue(record.hAxes, &axes))
        return qelReportFailure("CtMesh::LoadMeshEx", "cannot get mesh axes");
    if (!record.hScale || !qvar_GetValue(record.hScale, &scale))
        return qelReportFailure("CtMesh::LoadMeshEx", "cannot get mesh scale");
    Position = {offset.x, offset.y, offset.z};
    for (int r = 0; r < 3; ++r)
    {
        Rotation.m[r][0] = axes.row[r].x;
        Rotation.m[r][1] = axes.row[r].y;
        Rotation.m[r][2] = axes.row[r].z;
    }
    Scale[0] = scale.x;
    Scale[1] = scale.y;
    Scale[2] = scale.z;

    if (record.nMaterials() > 0 && !LoadMtlLib(hMeshRecord))
        return qelReportFailure("CtMesh::LoadMeshEx", "cannot load material library");

    // For failures once coordinates may have been taken in: a half-filled mesh is emptied, so that
    // it does not block a later InitMeshCoords.
    const auto fail = [this](const char* reason) {
        qelReportError(std::string("CtMesh::LoadMeshEx error:\r\n - ") + reason);
        FreeMesh();
        return false;
    };
    // A record may only group sub-meshes.
    if (!record.hVertBuf || qbuffer_nItems(record.hVertBuf) <= 0)
        qelWriteToLog("CtMesh::LoadMeshEx warning:\r\n - mesh contains no vertex buffer");
    else
    {
        if (!InitMeshCoords(record.hVertBuf, record.hNormBuf, record.hTexBuf))
            return fail("InitMesh failed");
        const int groups = record.nFaceGroups();
        // Vertices without face groups count as an error, unlike a record without vertices, which
        // may still carry sub-meshes.
        if (groups <= 0)
            return fail("No items in face group list");
        for (int i = 0; i < groups; ++i)
        {
            CqMeshFaceGroup group;
            if (!record.GetFaceGroup(i, group))
                return fail("cannot get face group");
            if (!group.hVertIndexBuf)
                return fail("cannot get face buffer");
            CtMaterial* material = nullptr;
            const char* name = group.GetMtlName();
            // A name that is not found is only reported, and the group is added without a
            // material. A group that names none gets none, with no warning.
            if (name && *name && !FindMaterialA(name, &material))
            {
                qelReportError(std::string("CtMesh::LoadMeshEx warning:\r\n - could not find material '") + name +
                               "' in mesh for face group");
                material = nullptr;
            }
            if (!AddFaceGroup(group.GetMeshMode(), group.hVertIndexBuf, group.hNormIndexBuf, group.hTexIndexBuf,
                              material))
                return fail("cannot add face group");
        }
    }

    const int subs = record.nSubMeshes();
    for (int i = 0; i < subs; ++i)
    {
        CqMesh sub;
        if (!record.GetSubMesh(i, sub))
            continue;
        // Until AddChild succeeds the child is this method's to delete; afterwards it belongs to
        // this mesh and is removed through DeleteChild, by the last index.
        auto* child = new CtMesh;
        if (!AddChild(child))
        {
            delete child;
            return fail("cannot add child mesh");
        }
        if (!child->LoadMeshEx(sub.GetHandle()))
        {
            DeleteChild(nChildren() - 1);
            return fail("cannot load child mesh");
        }
    }
    return true;
}

bool CtMesh::LoadMesh(const char* fileName, uint32_t flags)
{
    // Needed first, as InitMeshCoords refuses a mesh that still has coordinates or face groups;
    // the old geometry is therefore lost even when the new file fails.
    FreeMesh();
    CqStr ext;
    if (!fileName || !*fileName || !ext.GetHandle() || !qfile_GetExt(fileName, ext.GetHandle()) || !ext.GetText())
        return qelReportFailure("CtMesh::LoadMesh", "cannot get file extension");
    CqMesh record;
    if (!qmesh_Load(&record, fileName, flags, nullptr))
    {
        qelWriteToLog("CtMesh::LoadMesh error:\r\n - call to qmesh_Load failed");
        return false;
    }
    if (!LoadMeshEx(record.GetHandle()))
    {
        qelWriteToLog("CtMesh::LoadMesh error:\r\n - call to LoadMeshEx failed");
        return false;
    }
    return true;
}

// --- cylinder -----------------------------------------------------------------------------------

bool CtCylinder::InitCylinder(float radius, float height, int segments)
{
    if (segments < 3)
        return false;
    Segments = segments;
    Radius = radius;
    Height = height;
    // Only the side wall is built, without end caps, as one quad strip. With s = 4 there are 8
    // vertices, 4 normals and 10 indices: 0 to 7, then 0 and 1 again to join the last segment to
    // the first.
    const int s = segments;
    qelVar hVerts = qvar_Create(qVarID_buffer), hNorms = qvar_Create(qVarID_buffer);
    qelVar hIdx = qvar_Create(qVarID_buffer), hNormIdx = qvar_Create(qVarID_buffer);
    const auto release = [&] {
        for (qelVar* h : {&hVerts, &hNorms, &hIdx, &hNormIdx})
            DeleteMeshBuffer(*h);
    };
    if (!hVerts || !hNorms || !hIdx || !hNormIdx || !qbuffer_InitByType(hVerts, 2 * s, qVarID_vector3f) ||
        !qbuffer_InitByType(hNorms, s, qVarID_vector3f) || !qbuffer_InitByType(hIdx, 2 * s + 2, qVarID_ushort) ||
        !qbuffer_InitByType(hNormIdx, 2 * s + 2, qVarID_ushort))
    {
        release();
        return qelReportFailure("CtCylinder::InitCylinder", "cannot create buffers");
    }
    auto* v = static_cast<float*>(qbuffer_GetPtr(hVerts));
    auto* n = static_cast<float*>(qbuffer_GetPtr(hNorms));
    auto* vi = static_cast<uint16_t*>(qbuffer_GetPtr(hIdx));
    auto* ni = static_cast<uint16_t*>(qbuffer_GetPtr(hNormIdx));
    if (!v || !n || !vi || !ni)
    {
        release();
        return qelReportFailure("CtCylinder::InitCylinder", "cannot create buffers");
    }
    const double step = 6.2831853 / s;
    float a = 0.0f;
    for (int j = 0; j < s; ++j)
    {
        const float c = std::cos(a), sn = std::sin(a);
        const float top[3] = {radius * c, radius * sn, height};
        const float bottom[3] = {radius * c, radius * sn, 0.0f};
        // Vertices go in pairs, 6 floats to a pair, top first. For a radius of 0 or less the
        // bottom comes first, which turns the front of the wall inwards, in step with the normals:
        // at angle 0 and radius -1 the point lies at x = -1 while its normal is (1, 0, 0), towards
        // the axis.
        std::memcpy(v + 6 * j, radius > 0.0f ? top : bottom, sizeof top);
        std::memcpy(v + 6 * j + 3, radius > 0.0f ? bottom : top, sizeof top);
        n[3 * j] = c;
        n[3 * j + 1] = sn;
        n[3 * j + 2] = 0.0f;
        vi[2 * j] = static_cast<uint16_t>(2 * j);
        vi[2 * j + 1] = static_cast<uint16_t>(2 * j + 1);
        // Both ends of a wall edge share one normal, so smooth shading runs round the cylinder
        // without visible edges.
        ni[2 * j] = ni[2 * j + 1] = static_cast<uint16_t>(j);
        a = static_cast<float>(static_cast<double>(a) + step);
    }
    vi[2 * s] = 0;
    vi[2 * s + 1] = 1;
    ni[2 * s] = ni[2 * s + 1] = 0;
    // The coordinates go in first because AddFaceGroup checks the indices against them. A mesh
    // that is still filled is refused here, so FreeMesh must come before a second InitCylinder.
    bool ok = InitMeshCoords(hVerts, hNorms, nullptr);
    if (!ok)
        qelReportError("CtCylinder::InitCylinder error:\r\n - call to InitMeshCoords failed");
    else if (!(ok = AddFaceGroup(8, hIdx, hNormIdx, nullptr, nullptr)))
        qelReportError("CtCylinder::InitCylinder error:\r\n - call to AddFaceGroup failed");
    // The mesh and its group hold copies, so the local buffers go on success and failure alike.
    release();
    return ok;
}
