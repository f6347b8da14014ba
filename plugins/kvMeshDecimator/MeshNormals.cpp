/*
 * Fills the per-vertex normals and texture coordinates of a triangle mesh, along with their index
 * buffers in face group 0. GenNormals and GenTexCoords both begin by attaching the mesh parts that
 * one Layer names, and both copy the group's vertex indices so that one index selects a vertex and
 * its layer value. GenNormals2 does the summing for GenNormals on plain buffers. Earlier layer
 * contents are discarded, and the vertices and face indices must be in place beforehand. A failure
 * is reported and ends the work at once, which can leave a layer partly filled.
 */
#include "MeshNormals.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "sdk/CqBuffer.h"
#include "sdk/CqMesh.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVector.h"
#include "sdk/qelWrappers.h"

namespace
{
// Replaces target's items with a copy of source's.
bool CopyIndices(CqBuffer& target, qelVar hSource)
{
    if (target.nItems() > 0 && !qbuffer_Free(target.GetHandle()))
        return false;
    // Comparing the counts catches a copy that came out shorter or longer than its source.
    return target.CopyValue(hSource) && target.nItems() == qbuffer_nItems(hSource);
}

// Fast item access for the buffers that have items; an empty buffer (a face
// group without faces, a mesh without vertices) is read through the plain
// interface, which has nothing to read, rather than reported as an error.
void OpenDirect(std::initializer_list<CqBuffer*> buffers)
{
    for (CqBuffer* b : buffers)
        if (b->nItems() > 0)
            b->OpenDirectInterface();
}

// A per-vertex layer of a mesh (normals, texture coordinates): its buffer,
// the index buffer of face group 0 for it, and their names in reports.
struct Layer
{
    // Pointers to members let AttachLayer pick the right buffers from a mesh and group that it has
    // only just attached.
    qelVar CqMesh::*buffer;
    qelVar CqMeshFaceGroup::*indices;
    const char* bufferName;
    const char* indexName;
};

constexpr Layer kNormals{&CqMesh::hNormBuf, &CqMeshFaceGroup::hNormIndexBuf, "norm", "norm"};
constexpr Layer kTexCoords{&CqMesh::hTexBuf, &CqMeshFaceGroup::hTexIndexBuf, "tex coord", "tex"};

// The mesh, its vertex buffer and a layer's buffer, and face group 0 with
// its vertex and layer index buffers.
struct LayerParts
{
    CqMesh mesh;
    CqMeshFaceGroup group;
    CqBuffer verts, values, vertIdx, valueIdx;
};

// Attaches the parts of the mesh for the layer; false after a report.
bool AttachLayer(const char* fn, qelVar hMesh, const Layer& layer, LayerParts& m)
{
    if (!hMesh || !m.mesh.Attach(hMesh))
        return qelReportFailure(fn, "cannot attach mesh object");
    if (!m.verts.Attach(m.mesh.hVertBuf))
        return qelReportFailure(fn, "cannot attach vertex buffer");
    if (!m.values.Attach(m.mesh.*layer.buffer))
        return qelReportFailure(fn, std::string("cannot attach ") + layer.bufferName + " buffer");
    // Only face group 0 is used. For normals its triangles must reach every vertex, since
    // GenNormals2 rejects a vertex that no face touched.
    if (m.mesh.nFaceGroups() < 1 || !m.mesh.GetFaceGroup(0, m.group))
        return qelReportFailure(fn, "cannot get face group");
    if (!m.vertIdx.Attach(m.group.hVertIndexBuf))
        return qelReportFailure(fn, "cannot get face group vert index buffer");
    if (!m.valueIdx.Attach(m.group.*layer.indices))
        return qelReportFailure(fn,
                                std::string("cannot get face group ") + layer.indexName + " index buffer");
    return true;
}
} // namespace

// Works in three passes: clear one sum per vertex, add each face's unit normal to the sums of its
// three corners, then scale each sum to length 1. Indices are read in threes, so their count must
// be a multiple of three. One degenerate face fails the whole mesh.
bool GenNormals2(qelVar hIndexBuf, qelVar hVertBuf, qelVar hNormBuf)
{
    static constexpr const char* fn = "kvMeshDecimator::GenNormals2";
    CqBuffer verts, norms, indices;
    if (!hVertBuf || !verts.Attach(hVertBuf))
        return qelReportFailure(fn, "cannot attach vertex buffer");
    if (!hNormBuf || !norms.Attach(hNormBuf))
        return qelReportFailure(fn, "cannot attach norm buffer");
    if (!hIndexBuf || !indices.Attach(hIndexBuf))
        return qelReportFailure(fn, "cannot attach index buffer");
    const int nVerts = verts.nItems();
    if (norms.nItems() > 0 && !qbuffer_Free(norms.GetHandle()))
        return qelReportFailure(fn, "call to CqBuffer::InitByType failed for mesh norm buffer");
    if (!norms.InitByType(nVerts, qVarID_vector3f))
        return qelReportFailure(fn, "call to CqBuffer::InitByType failed for mesh norm buffer");
    const qel::vector3f zero;
    for (int i = 0; i < nVerts; ++i)
        if (!norms.SetValue(i, &zero))
            return qelReportFailure(fn, "cannot set norm");
    // Must follow InitByType: OpenDirect passes over buffers without items, and norms has none
    // before that.
    OpenDirect({&verts, &norms, &indices});

    const int nIdx = indices.nItems();
    for (int f = 0; f < nIdx; f += 3)
    {
        int32_t v[3] = {};
        qel::vector3f p[3];
        for (int i = 0; i < 3; ++i)
        {
            if (!indices.GetValue(f + i, &v[i]))
                return qelReportFailureF(fn, "cannot get vertex index %d (f=%d,i=%d,size=%d)", f + i, f, i, nIdx);
            if (!verts.GetValue(v[i], &p[i]))
                return qelReportFailure(fn, "cannot get vertex");
        }
        // Both edges start at corner 0, so the length test catches corner 0 coinciding with corner
        // 1 or 2. If corners 1 and 2 coincide, e1 equals e2 and only the cross product reveals it.
        const qel::vector3f e1 = qel::vector3f::Sub(p[0], p[1]);
        const qel::vector3f e2 = qel::vector3f::Sub(p[0], p[2]);
        if (qel::vector3f::LengthSq(e1) == 0.0 || qel::vector3f::LengthSq(e2) == 0.0)
            return qelReportFailure(fn, "invalid tangent vector");
        // Two coincident corners or three points on a line have no normal:
        // normalising would spread non-numbers into every vertex they touch.
        const qel::vector3f cross = qel::vector3f::CrossProd(e1, e2);
        // The negated comparison also rejects a length that is not a number.
        if (!(qel::vector3f::LengthSq(cross) > 0.0))
            return qelReportFailure(fn, "invalid tangent vector");
        // Corners (0,0,0), (1,0,0), (0,1,0) give edges (-1,0,0) and (0,-1,0) and the normal
        // (0,0,1). Wound the other way they give (0,0,-1), which the flip turns back; otherwise
        // neighbours of opposite winding could cancel in the sums.
        qel::vector3f n = qel::vector3f::Normalise(cross);
        // Terrain normals point up whatever the winding.
        if (n.z < 0.0f)
            n = qel::vector3f::Scale(n, -1.0f);
        for (int i = 0; i < 3; ++i)
        {
            qel::vector3f sum;
            if (!norms.GetValue(v[i], &sum))
                return qelReportFailure(fn, "cannot get norm");
            sum = qel::vector3f::Add(sum, n);
            if (!norms.SetValue(v[i], &sum))
                return qelReportFailure(fn, "cannot set norm");
        }
    }
    for (int i = 0; i < nVerts; ++i)
    {
        qel::vector3f n;
        if (!norms.GetValue(i, &n))
            return qelReportFailure(fn, "cannot get norm");
        // A zero sum means that no face used the vertex, or that the normals of vertical faces,
        // which the flip leaves alone, cancelled out. Neither leaves a direction to normalise.
        if (qel::vector3f::LengthSq(n) == 0.0)
            return qelReportFailure(fn, "invalid normal coordinate");
        n = qel::vector3f::Normalise(n);
        if (!norms.SetValue(i, &n))
            return qelReportFailure(fn, "cannot set norm");
    }
    return true;
}

bool GenNormals(qelVar hMesh)
{
    static constexpr const char* fn = "kvMeshDecimator::GenNormals";
    LayerParts m;
    if (!AttachLayer(fn, hMesh, kNormals, m))
        return false;
    if (!CopyIndices(m.valueIdx, m.group.hVertIndexBuf))
        return qelReportFailure(fn, "cannot copy face group vert index buffer to norm index buffer");
    if (!GenNormals2(m.group.hVertIndexBuf, m.mesh.hVertBuf, m.mesh.hNormBuf))
        return qelReportFailure(fn, "call to GenNormals2 failed");
    return true;
}

// Expects positions in world units with the map's first pixel at x = 0, y = 0, so it has to run
// before any recentring of the vertices.
bool GenTexCoords(qelVar hMesh, float horizScale, int32_t width, int32_t height)
{
    static constexpr const char* fn = "kvMeshDecimator::GenTexCoords";
    LayerParts m;
    if (!AttachLayer(fn, hMesh, kTexCoords, m))
        return false;
    CqBuffer& verts = m.verts;
    CqBuffer& tex = m.values;
    CqBuffer& vertIdx = m.vertIdx;
    if (tex.nItems() > 0 && !qbuffer_Free(tex.GetHandle()))
        return qelReportFailure(fn, "call to CqBuffer::InitByType failed for mesh tex buffer");
    const int nVerts = verts.nItems();
    if (!tex.InitByType(nVerts, qVarID_vector3f))
        return qelReportFailure(fn, "call to CqBuffer::InitByType failed for mesh tex buffer");
    if (!CopyIndices(m.valueIdx, m.group.hVertIndexBuf))
        return qelReportFailure(fn, "cannot copy face group vert index buffer to tex index buffer");
    // Vertices that no face refers to keep this value, because the loop below reaches only indexed
    // ones.
    const qel::vector3f zero;
    for (int i = 0; i < nVerts; ++i)
        if (!tex.SetValue(i, &zero))
            return qelReportFailure(fn, "cannot set tex coord");
    if (!(horizScale > 0.0f))
        return qelReportFailure(fn, "invalid horizontal scale");
    // The image spans the distance from the first pixel to the last, hence one less than the pixel
    // count. A width of 513 at scale 10 gives su = 5120, so a vertex at x = 2560 gets u = 0.5.
    const float su = float(width - 1) * horizScale;
    const float sv = float(height - 1) * horizScale;
    OpenDirect({&verts, &tex, &vertIdx});
    const int nIdx = vertIdx.nItems();
    // Goes through the indices, so a vertex shared by several faces is written several times, each
    // time with the same value.
    for (int i = 0; i < nIdx; ++i)
    {
        int32_t v = 0;
        if (!vertIdx.GetValue(i, &v))
            return qelReportFailureF(fn, "cannot get vertex index %d", i);
        qel::vector3f p;
        if (!verts.GetValue(v, &p))
            return qelReportFailure(fn, "cannot get vertex");
        const qel::vector3f uv(p.x / su, p.y / sv, 0.0f);
        if (!tex.SetValue(v, &uv))
            return qelReportFailure(fn, "cannot set tex coord");
    }
    return true;
}
