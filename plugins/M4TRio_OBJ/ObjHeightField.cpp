/*
 * Turns a height-field map into OBJ text and saves it. SaveObjHeightField checks the map and reads
 * the options, then writes the whole grid through SaveGrid or, once the user agrees, hands over to
 * SaveMapDecimated, which reads the size and options again for itself. Both routes place their
 * points through Placement, so they share one frame. The text is gathered first; the target path
 * is not used before the last map or mesh read has succeeded.
 */
#include "ObjHeightField.h"

#include <cmath>

#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kSaveMap = "CM4TRio_OBJ::SaveMapFile";
constexpr const char* kSaveMapCaller = "CM4TRio_OBJ::SaveMapFile";
constexpr const char* kHook = "CM4TRio_OBJ::qelSaveMapFile";
constexpr const char* kDeci = "CM4TRio_OBJ::SaveMapDecimated";
constexpr const char* kDeciCaller = "CM4TRio_OBJ::SaveMapDecimated";

// Where a point of the map's plane goes: centred on the origin, and with
// Y up the altitude becomes the second axis and the plane's second axis is
// mirrored.
struct Placement
{
    int32_t w = 0, h = 0;
    float s = 1;
    bool yUp = false;

    std::string Vertex(float px, float py, float height) const
    {
        // Half of w * s is taken off, not half of (w - 1) * s: with w = 4 and s = 1 the columns 0
        // to 3 land on -2 to 1.
        const float x0 = float(w) * s * -0.5f;
        const float y0 = float(h) * s * -0.5f;
        const bool wholeScale = s == std::trunc(s);
        const std::string x = qhfx::PlaneCoordinate(px + x0, wholeScale);
        if (!yUp)
            return "v " + x + " " + qhfx::PlaneCoordinate(py + y0, wholeScale) + " " + qhfx::WholeOrFixed(height);
        // Mirrors py within the range Z up has: with h = 4 and s = 1, py = 0 gives 3 - 0 - 2 = 1
        // and py = 3 gives -2.
        const float z = float(h - 1) * s - py + y0;
        return "v " + x + " " + qhfx::WholeOrFixed(height) + " " + qhfx::PlaneCoordinate(z, wholeScale) + " ";
    }
};

struct Options
{
    bool yUp = false;
    bool flip = false;
};

// The format record's options list, attached to options, and the options
// read from it; none after a report (caller names the hook that has no
// list).
std::optional<Options> ReadOptions(const char* caller, qelVar hFormat, CqList& options)
{
    // Attached to the caller's list, not a local one: SaveObjHeightField reads DecimatorPrompt
    // from it afterwards.
    if (!options.Attach(qformat_GetOptionList(hFormat)))
    {
        qelReportFailure(caller, "cannot get options list");
        return std::nullopt;
    }
    const std::optional<bool> yUp = qhfx::AxesYUp(options);
    if (!yUp)
    {
        qelReportFailure(kHook, "cannot get Axes option");
        return std::nullopt;
    }
    const std::optional<bool> clockwise = qhfx::ClockwiseWinding(options);
    if (!clockwise)
    {
        qelReportFailure(kHook, "cannot get FaceWinding option");
        return std::nullopt;
    }
    // The second value, flip, is true when exactly one choice is set: clockwise with Z up, or not
    // clockwise with Y up. With both or neither the faces keep the order they are built in.
    return Options{*yUp, *clockwise != *yUp};
}

std::string Face(int32_t a, int32_t b, int32_t c)
{
    return "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

// Faces refer to vertices by their position in the file, so the row-by-row vertex order and the
// index formula below must change together. A map one pixel wide or high gets vertices and no
// faces.
bool SaveGrid(qelVar hMap, const std::string& path, qelVar hProgBox, const Placement& at, bool flip)
{
    const int32_t w = at.w, h = at.h;
    qhfx::FileBytes out;
    out.Line("# M4TR terrain export");
    out.Line("# " + std::to_string(int64_t(w) * h) + " vertices, " +
             std::to_string(2 * int64_t(w - 1) * (h - 1)) + " polygons");
    // One unit per vertex and one per cell, matching the two loops: 3 x 3 pixels make 9 + 4 = 13.
    qhfx::GridProgress progress(hProgBox, "Saving OBJ", int64_t(w) * h + int64_t(w - 1) * (h - 1), 1);
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j)
        {
            progress.Unit();
            float height = 0;
            if (!qmap_GetPixel(hMap, j, i, &height))
                return qelReportFailure(kSaveMapCaller, "cannot read map pixel");
            out.Line(at.Vertex(float(j) * at.s, float(i) * at.s, height));
        }
    for (int32_t i = 0; i + 1 < h; ++i)
        for (int32_t j = 0; j + 1 < w; ++j)
        {
            progress.Unit();
            // OBJ counts vertices from 1. a and b are neighbours in row i, c and d the pixels
            // under them in the next row: w = 3, i = 1, j = 0 gives 4, 5, 7 and 8.
            const int32_t a = i * w + j + 1, b = a + 1, c = a + w, d = c + 1;
            // Both triangles share the edge b-c and turn the same way; flip lists the same corners
            // backwards, which reverses both.
            out.Line(flip ? Face(c, b, a) : Face(a, b, c));
            out.Line(flip ? Face(b, c, d) : Face(d, c, b));
        }
    if (!out.Save(path))
        return qelReportFailure(kSaveMapCaller, "cannot create file '" + path + "'");
    progress.Hide();
    return true;
}
} // namespace

bool SaveMapDecimated(qelVar hMap, const std::string& path, qelVar hFormat, qelVar hProgBox,
                      qelVar /*hTexMap*/)
{
    Placement at;
    at.w = qmap_GetWidth(hMap);
    at.h = qmap_GetHeight(hMap);
    at.s = qmap_GetHorizScale(hMap);
    CqList options;
    const std::optional<Options> o = ReadOptions(kDeci, hFormat, options);
    if (!o)
        return false;
    at.yUp = o->yUp;

    CqMesh mesh;
    if (!mesh.Create() || !kvMeshDecimator_DecimateHF_UI(hMap, &mesh, 6, nullptr))
        return qelReportFailure(kDeciCaller, "mesh decimator failed");
    if (!mesh.Validate())
        return qelReportFailure(kDeciCaller, "invalid mesh");
    // The index buffers are reversed in place: what is attached stays valid.
    qmesh_Triangles tris;
    if (const char* why = qmesh_AttachTriangles(mesh, tris))
        return qelReportFailure(kDeciCaller, why);
    CqBuffer norms;
    if (!norms.Attach(mesh.hNormBuf))
        return qelReportFailure(kDeciCaller, "cannot get mesh normal buffer");
    if (o->flip && !qmesh_ReverseWindFaces(&mesh))
        return qelReportFailure(kDeciCaller, "cannot reverse-wind faces");
    CqBuffer& verts = tris.Verts;
    const CqMeshFaceGroup& group = tris.Group;
    CqBuffer& vertIdx = tris.Indices;
    CqBuffer normIdx;
    // Normals are written if there are some and there are as many normal indices as vertex
    // indices; otherwise the mesh is saved without them rather than refused.
    const bool withNormals =
        norms.nItems() > 0 && normIdx.Attach(group.hNormIndexBuf) && normIdx.nItems() == vertIdx.nItems();
    const int nVerts = verts.nItems();
    const int nTris = vertIdx.nItems() / 3;

    qhfx::FileBytes out;
    const int64_t total = int64_t(nTris) + nVerts + (withNormals ? nVerts : 0);
    int64_t done = 0;
    if (hProgBox)
    {
        qprogbox_SetTitle(hProgBox, "Exporting OBJ");
        qprogbox_ShowWnd(hProgBox, 1);
    }
    const auto tick = [&]
    {
        if (hProgBox)
            (void)qprogbox_SetProgress(hProgBox, ++done, total); // progress only: no Cancel here
    };
    out.Line("# M4TR terrain export, using kvMeshDecimator");
    out.Line("# " + std::to_string(nVerts) + " vertices, " + std::to_string(nTris) + " polygons");
    out.Line("o terrain_o");
    qel::vector3f v;
    for (int i = 0; i < nVerts; ++i)
    {
        if (!verts.GetValue(i, &v))
            return qelReportFailure(kDeciCaller, "cannot get mesh vertex");
        out.Line(at.Vertex(v.x, v.y, v.z));
        tick();
    }
    if (withNormals)
        for (int i = 0; i < norms.nItems(); ++i)
        {
            if (!norms.GetValue(i, &v))
                return qelReportFailure(kDeciCaller, "cannot get mesh normal");
            // Normals turn as Vertex turns positions, without the centring: with Y up, (x, y, z)
            // becomes (x, z, -y).
            const float n2 = at.yUp ? v.z : v.y, n3 = at.yUp ? -v.y : v.z;
            out.Line("vn " + qhfx::Fixed(v.x, 3) + " " + qhfx::Fixed(n2, 3) + " " + qhfx::Fixed(n3, 3));
            tick();
        }
    out.Line("g terrain_g");
    for (int f = 0; f < nTris; ++f)
    {
        int32_t a[3] = {}, n[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            if (!vertIdx.GetValue(f * 3 + k, &a[k]) || (withNormals && !normIdx.GetValue(f * 3 + k, &n[k])))
                return qelReportFailure(kDeciCaller, "cannot get face index");
        }
        std::string line = "f";
        // The buffers count from 0, OBJ from 1. The double slash leaves out the texture index:
        // vertices 0, 1, 2 with normal 5 at each corner give "f 1//6 2//6 3//6".
        for (int k = 0; k < 3; ++k)
            line += " " + std::to_string(a[k] + 1) + (withNormals ? "//" + std::to_string(n[k] + 1) : "");
        out.Line(line);
        tick();
    }
    if (!out.Save(path))
        return qelReportFailure(kDeciCaller, "cannot create file '" + path + "'");
    return true;
}

bool SaveObjHeightField(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox)
{
    if (!hMap || qmap_GetMapType(hMap) != qMapType_HF)
        return qelReportFailure(kSaveMap, "unsupported map type");
    const std::string path = fileName ? fileName : "";
    CqList options;
    const std::optional<Options> o = ReadOptions(kSaveMap, hFormat, options);
    if (!o)
        return false;
    const std::optional<bool> prompt = qhfx::BoolOption(options, "DecimatorPrompt");
    if (!prompt)
        return qelReportFailure(kSaveMap, "cannot get DecimatorPrompt option");
    Placement at;
    at.w = qmap_GetWidth(hMap);
    at.h = qmap_GetHeight(hMap);
    at.s = qmap_GetHorizScale(hMap);
    at.yUp = o->yUp;
    // SaveGrid relies on this: with w = 0 and h = 2 its cell count (w - 1) * (h - 1) would be -1.
    if (at.w < 1 || at.h < 1)
        return qelReportFailure(kSaveMapCaller, "invalid map size");
    if (*prompt)
    {
        // A missing decimator is just a warning: control falls through to the full grid, as it
        // does when the user declines.
        if (!qhfx::DecimatorAvailable())
            qelReportError("CM4TRio_OBJ::SaveMapFile warning:\r\n - cannot get decimator function handle");
        else if (qhfx::AskDecimator(at.w, at.h))
            return SaveMapDecimated(hMap, path, hFormat, hProgBox, nullptr);
    }
    return SaveGrid(hMap, path, hProgBox, at, o->flip);
}
