// Height fields as binary B3D models: one node "terrain" with one mesh of
// positions and triangles, either the full grid of pixels or the mesh
// decimator's reduced mesh. Coordinates are stored in pixel units and the
// node's scale turns them back into metres. Every number is written field
// by field in little-endian order.
#include <functional>

#include "platform/VersionInfo.h"
#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

// Turns a height map into B3D bytes in memory and puts them on disk in one go at the end.
// SaveMapFile reads the options and picks SaveDecimated or SaveGrid. Both test their counts with
// CheckCounts before calling WriteB3D, whose 32-bit lengths depend on those limits. They hand
// WriteB3D two callbacks, one for vertices and one for triangles, so the byte layout exists once
// while the mesh source varies. A callback that fails has already reported why, and WriteB3D then
// just returns false.
M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kErr = "CM4TRio_B3D::SaveMapFile";
constexpr const char* kCaller = "CM4TRio_B3D::SaveMapFile";
constexpr int64_t kLimit = 65536;

// The item names must match those SaveMapFile reads back; a missing "DecimatorPrompt" makes the
// export fail there.
void AddOptions(CqList& options)
{
    qhfx::AddAxes(options, true);
    qhfx::AddBool(options, "InvertFaceNormals", false);
    qhfx::AddBool(options, "DecimatorPrompt", true);
}

// Three zero-based vertex indices; their order decides which side the face points to.
struct Tri
{
    int32_t a, b, c;
};

// The limits are checked in this order: triangles first.
bool CheckCounts(int64_t n, int64_t t)
{
    // Exactly 65536 passes. For a full square grid the triangles are the tighter bound: 182 x 182
    // pixels give 2 x 181 x 181 = 65522 and pass, 183 x 183 give 66248 and are refused.
    if (t > kLimit)
        return qelReportFailure(kCaller, "triangle count exceeds 65536; this is not allowed in B3D");
    if (n > kLimit)
        return qelReportFailure(kCaller, "vertex count exceeds 65536; this is not allowed in B3D");
    return true;
}

// The whole file: vertex(i) gives vertex i in file units, triangle(i) the
// i-th triangle as written.
bool WriteB3D(const std::string& path, float scale, int32_t n, int32_t t,
              const std::function<bool(int32_t, float*)>& vertex,
              const std::function<bool(int32_t, Tri*)>& triangle)
{
    // A chunk's length leaves out its own 8-byte tag and length but counts those of the chunks
    // nested in it. For a 2 x 2 map (n = 4, t = 2): vrts 60, tris 28, mesh 60 + 28 + 20 = 108,
    // node 8 + 48 + 108 = 164, bb3d 176.
    const int32_t vrts = 12 + 12 * n;
    const int32_t tris = 4 + 12 * t;
    const int32_t mesh = vrts + tris + 20;
    const int32_t node = 8 + 48 + mesh;
    const int32_t bb3d = node + 12;
    qhfx::FileBytes out;
    struct Chunk
    {
        const char* tag;
        size_t after;
        int32_t length;
    };
    std::vector<Chunk> chunks;
    const auto open = [&](const char* tag, int32_t length)
    {
        out.Tag(tag);
        out.Int32(length);
        // The size is taken after the header is written, so the check at the end counts content
        // only.
        chunks.push_back({tag, out.Size(), length});
    };
    open("BB3D", bb3d);
    out.Int32(1);
    open("NODE", node);
    // The explicit 8 takes in the terminating zero, which the node length counts.
    out.Text(std::string("terrain", 8));
    // Position, scale, then the rotation as a quaternion with w first; 1, 0, 0, 0 means no
    // rotation.
    for (float f : {0.0f, 0.0f, 0.0f, scale, scale, scale, 1.0f, 0.0f, 0.0f, 0.0f})
        out.Float32(f);
    open("MESH", mesh);
    // -1 means that the mesh has no brush.
    out.Int32(-1);
    open("VRTS", vrts);
    // No vertex flags and no texture coordinate sets, so a vertex is just three floats, the 12
    // bytes used in the length.
    out.Int32(0);
    out.Int32(0);
    out.Int32(0);
    float v[3];
    for (int32_t i = 0; i < n; ++i)
    {
        if (!vertex(i, v))
            return false;
        for (float f : v)
            out.Float32(f);
    }
    // Taken before the header of "TRIS" is written, because that header is not part of the vertex
    // chunk.
    const size_t trisStart = out.Size();
    open("TRIS", tris);
    out.Int32(-1);
    Tri tri{};
    for (int32_t i = 0; i < t; ++i)
    {
        if (!triangle(i, &tri))
            return false;
        out.Int32(tri.a);
        out.Int32(tri.b);
        out.Int32(tri.c);
    }
    // Each chunk's length must be what its content came to: the vertex
    // chunk ends where the triangle chunk starts, the others at the end.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
    {
        const size_t end = it->tag == std::string("VRTS") ? trisStart : out.Size();
        const int64_t written = int64_t(end - it->after);
        if (written != it->length)
            return qelReportFailure(kCaller, std::string(it->tag) + " section length was " +
                                                 std::to_string(written) + "; " + std::to_string(it->length) +
                                                 " expected");
    }
    // Nothing is written to the path before this point, so a failed callback or length check
    // leaves an existing file untouched.
    if (!out.Save(path))
        return qelReportFailure(kCaller, "cannot create file '" + path + "'");
    return true;
}

bool SaveDecimated(qelVar hMap, const std::string& path, bool yUp, bool invert, int32_t h, float hs)
{
    // The decimator's dialog learns the limits, so that the user is not
    // refused only after the decimation.
    CqList limits;
    const int32_t limit = int32_t(kLimit);
    if (!limits.Create() || !limits.SetItemValueA("MaxTriangles", qVarID_int, &limit) ||
        !limits.SetItemValueA("MaxVertices", qVarID_int, &limit))
        return qelReportFailure(kCaller, "cannot create decimator options");
    qhfx::DecimatedMesh decimated;
    // A null result means success; otherwise it is the reason to report.
    if (const char* why = qhfx::DecimateForExport(hMap, decimated, limits.GetHandle()))
        return qelReportFailure(kCaller, why);
    CqBuffer& verts = decimated.Verts;
    CqBuffer& idx = decimated.Indices;
    const int32_t n = verts.nItems();
    const int32_t t = idx.nItems() / 3;
    // The limits given to the decimator are not relied on; the mesh it returned is counted again.
    if (!CheckCounts(n, t))
        return false;
    const auto vertex = [&](int32_t i, float* out)
    {
        qel::vector3f v;
        if (!verts.GetValue(i, &v))
            return qelReportFailure(kCaller, "cannot get mesh vertex");
        // Dividing all three coordinates by the horizontal scale gives pixel units, which the
        // node's scale undoes.
        const float x = v.x / hs, y = v.y / hs, z = v.z / hs;
        out[0] = x;
        out[1] = yUp ? z : y;
        // Swapping y and z alone would mirror the terrain and turn its faces round. Counting the
        // rows from the other end makes the change a pure rotation, so the triangle order holds
        // for both axis settings.
        out[2] = yUp ? float(h) - y - 1.0f : z;
        return true;
    };
    const auto triangle = [&](int32_t i, Tri* tri)
    {
        int32_t k[3];
        for (int j = 0; j < 3; ++j)
            if (!idx.GetValue(i * 3 + j, &k[j]))
                return qelReportFailure(kCaller, "cannot get face index");
        *tri = invert ? Tri{k[2], k[1], k[0]} : Tri{k[0], k[1], k[2]};
        return true;
    };
    return WriteB3D(path, hs, n, t, vertex, triangle);
}

bool SaveGrid(qelVar hMap, const std::string& path, qelVar hProgBox, bool yUp, bool invert, int32_t w,
              int32_t h, float hs)
{
    // Calculated in 64 bits so that a huge map is refused by CheckCounts instead of overflowing;
    // only after that is narrowing to int32_t harmless.
    const int64_t t64 = 2 * int64_t(w - 1) * (h - 1);
    if (!CheckCounts(int64_t(w) * h, t64))
        return false;
    // One unit per vertex plus one per grid cell, not per triangle; the triangle callback
    // therefore advances only on even indices.
    qhfx::GridProgress progress(hProgBox, "Saving B3D", int64_t(w) * h + int64_t(w - 1) * (h - 1), 0);
    const auto vertex = [&](int32_t i, float* out)
    {
        progress.Unit();
        const int32_t col = i % w, row = i / w;
        float a = 0;
        if (!qmap_GetPixel(hMap, col, row, &a))
            return qelReportFailure(kCaller, "cannot read map pixel");
        out[0] = float(col);
        out[1] = yUp ? a / hs : float(row);
        out[2] = yUp ? float(h - row - 1) : a / hs;
        return true;
    };
    const auto triangle = [&](int32_t i, Tri* tri)
    {
        const int32_t cell = i / 2;
        if (i % 2 == 0)
            progress.Unit();
        // A map one pixel wide or high has no triangles, so this callback is not called and w - 1
        // is never a zero divisor.
        const int32_t r = cell / (w - 1), c = cell % (w - 1);
        const int32_t v = r * w + c;
        // Both halves of a cell share the edge from v + 1 to v + w and wind the same way. With w =
        // 3, triangle 5 is the second half of cell 2: r = 1, c = 0, v = 3, giving 7, 6, 4, or 4,
        // 6, 7 when inverted.
        if (i % 2 == 0)
            *tri = invert ? Tri{v + w, v + 1, v} : Tri{v, v + 1, v + w};
        else
            *tri = invert ? Tri{v + 1, v + w, v + w + 1} : Tri{v + w + 1, v + w, v + 1};
        return true;
    };
    if (!WriteB3D(path, hs, w * h, int32_t(t64), vertex, triangle))
        return false;
    progress.Hide();
    return true;
}

bool SaveMapFile(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox)
{
    CqList options;
    const std::optional<bool> axesYUp = qhfx::OpenExport(hMap, hFormat, options, {kErr, kErr, kErr});
    // Tests whether there is a value, not what it is: a contained false is a valid axis choice.
    if (!axesYUp)
        return false;
    const bool yUp = *axesYUp;
    const bool invert = qhfx::BoolOption(options, "InvertFaceNormals").value_or(false);
    const std::optional<bool> prompt = qhfx::BoolOption(options, "DecimatorPrompt");
    if (!prompt)
        return qelReportFailure(kErr, "cannot get DecimatorPrompt option");
    const int32_t w = qmap_GetWidth(hMap), h = qmap_GetHeight(hMap);
    const float hs = qmap_GetHorizScale(hMap);
    if (w < 1 || h < 1)
        return qelReportFailure(kCaller, "invalid map size");
    const std::string path = fileName ? fileName : "";
    // The user is asked only when the option is on and the decimator is available; any other
    // outcome exports the full grid, which the limits may refuse.
    if (*prompt && qhfx::DecimatorAvailable() && qhfx::AskDecimator(w, h))
        return SaveDecimated(hMap, path, yUp, invert, h, hs);
    return SaveGrid(hMap, path, hProgBox, yUp, invert, w, h, hs);
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.7")

    QEL_GUARDED_INIT(M4TRio_B3D, qhfx::RegisterExporter("Blitz3D object file", "B3D", "Blitz3D", AddOptions))

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_B3D, SaveMapFile(hMap, FileName, hFormat, hProgress))

} // extern "C"
