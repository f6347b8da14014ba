/*
 * Builds text .X files in memory and saves them in one step at the end. Mesh records go through
 * SaveXMesh, which writes the templates and then one Mesh block holding vertices, faces and, where
 * present, normals, materials and texture coordinates. Height fields enter at SaveXHeightField,
 * which either writes each pixel as a vertex through SaveGrid or has the map decimated and passes
 * the resulting mesh to SaveXMesh. The text helpers end each vector or face with its own
 * semicolon, and their callers add the separator of the list around it.
 */
#include "XWriter.h"

#include <vector>

#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kMesh = "CM4TRio_X::SaveMesh";
constexpr const char* kMeshCaller = "CM4TRio_X::SaveMesh";
constexpr const char* kFn = "M4TRio_X::qelSaveMesh";

// Every piece after the header line begins with its own line end.
class XText
{
  public:
    XText() { m_Out.Text("xof 0302txt 0032"); }
    // The line end goes in front of the text, so the last line written has none after it. L("")
    // followed by another line gives one blank line between them.
    void L(const std::string& line) { m_Out.Text("\r\n" + line); }
    bool Save(const std::string& path) const { return m_Out.Save(path); }

  private:
    qhfx::FileBytes m_Out;
};

// The header text already holds the opening brace; WriteTemplate adds the closing one after the
// members.
struct Template
{
    const char* header;
    const char* guid;
    std::vector<const char*> members;
};

// Vector, Coords2d, the two colours and MeshFace stand before the templates whose members use
// them, so keep that order when adding one. SaveGrid picks the Mesh entry by its exact header
// text, and a change to that string would drop the template from grid files.
const Template kTemplates[] = {
    {"template Vector {", "<3D82AB5E-62DA-11cf-AB39-0020AF71E433>", {"FLOAT x;", "FLOAT y;", "FLOAT z;"}},
    {"template Coords2d {", "<F6F23F44-7686-11cf-8F52-0040333594A3>", {"FLOAT u;", "FLOAT v;"}},
    {"template ColorRGB {",
     "<D3E16E81-7835-11cf-8F52-0040333594A3>",
     {"FLOAT red;", "FLOAT green;", "FLOAT blue;"}},
    {"template ColorRGBA {",
     "<35FF44E0-6C7C-11cf-8F52-0040333594A3>",
     {"FLOAT red;", "FLOAT green;", "FLOAT blue;", "FLOAT alpha;"}},
    {"template TextureFilename {", "<A42790E1-7810-11cf-8F52-0040333594A3>", {"STRING filename;"}},
    {"template MeshMaterialList {",
     "<F6F23F42-7686-11cf-8F52-0040333594A3>",
     {"DWORD nMaterials;", "DWORD nFaceIndexes;", "array DWORD FaceIndexes[nFaceIndexes];", "[Material]"}},
    {"template MeshTextureCoords {",
     "<F6F23F40-7686-11cf-8F52-0040333594A3>",
     {"DWORD nTextureCoords;", "array Coords2d textureCoords[nTextureCoords];"}},
    {"template MeshFace {",
     "<3D82AB5F-62DA-11cf-AB39-0020AF71E433>",
     {"DWORD nFaceVertexIndices;", "array DWORD faceVertexIndices[nFaceVertexIndices];"}},
    {"template MeshNormals {",
     "<F6F23F43-7686-11cf-8F52-0040333594A3>",
     {"DWORD nNormals;", "array Vector normals[nNormals];", "DWORD nFaceNormals;",
      "array MeshFace faceNormals[nFaceNormals];"}},
    {"template Mesh {",
     "<3D82AB44-62DA-11cf-AB39-0020AF71E433>",
     {"DWORD nVertices;", "array Vector vertices[nVertices];", "DWORD nFaces;",
      "array MeshFace faces[nFaces];", "[ ... ]"}},
    {"template Material {",
     "<3D82AB4D-62DA-11cf-AB39-0020AF71E433>",
     {"ColorRGBA faceColor;", "FLOAT power;", "ColorRGB specularColor;", "ColorRGB emissiveColor;",
      "[ ... ]"}},
};

void WriteTemplate(XText& x, const Template& t)
{
    x.L("");
    x.L(t.header);
    x.L(t.guid);
    for (const char* m : t.members)
        x.L(m);
    x.L("}");
}

// Computed floats of vertices, normals, materials and texture coordinates all pass through here,
// so the 6 sets the number of decimals for the whole file.
std::string F(float v)
{
    return qhfx::Fixed(double(v), 6);
}

// The last semicolon closes the vector itself. The caller still adds a comma or a semicolon for
// the list, so a line ends in ";," inside a list and in ";;" at its end.
std::string Vec(const qel::vector3f& v)
{
    return F(v.x) + ";" + F(v.y) + ";" + F(v.z) + ";";
}

// The leading 3 is the number of corners that MeshFace asks for: corners 0, 1, 2 give "3;0,1,2;".
// As with Vec, the list separator is left to the caller.
std::string Face(int32_t a, int32_t b, int32_t c)
{
    return "3;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ";";
}

// The n vectors of the buffer, one a line, the list ended by ';'; failure
// is the reason of the mesh save's report when one cannot be read.
bool WriteVectors(XText& x, const CqBuffer& values, int n, const char* failure)
{
    qel::vector3f v;
    for (int i = 0; i < n; ++i)
    {
        if (!values.GetValue(i, &v))
            return qelReportFailure(kMeshCaller, failure);
        // With n = 3, the vectors at i = 0 and 1 are followed by a comma and the one at i = 2 by
        // the semicolon that ends the list.
        x.L(Vec(v) + (i + 1 < n ? "," : ";"));
    }
    return true;
}

// The n triangles of the index buffer, likewise.
bool WriteFaces(XText& x, const CqBuffer& indices, int n, const char* failure)
{
    for (int f = 0; f < n; ++f)
    {
        // Triangle f owns the three indices from f * 3 on, so f = 2 reads indices 6, 7 and 8. The
        // caller must pass an n of at most a third of the buffer's items.
        int32_t k[3];
        for (int j = 0; j < 3; ++j)
            if (!indices.GetValue(f * 3 + j, &k[j]))
                return qelReportFailure(kMeshCaller, failure);
        x.L(Face(k[0], k[1], k[2]) + (f + 1 < n ? "," : ";"));
    }
    return true;
}

// An empty result can also mean a path without a directory, so failure is told apart through ok.
// The text is copied into the returned string because out ends with this function.
std::string HostDir(const std::string& path, bool* ok)
{
    CqStr out;
    *ok = out.Create() && qfile_GetDir(path.c_str(), out.GetHandle());
    const char* text = out.GetText();
    return text ? text : "";
}

// Materials are optional in the file: without a group material, a material count or a library to
// attach, the block is left out and the save goes on. The function therefore has no result to
// check.
void WriteMaterials(XText& x, CqMesh& mesh, const std::string& groupMtl)
{
    if (groupMtl.empty() || mesh.nMaterials() < 1)
        return;
    const int index = mesh.FindMaterial(groupMtl.c_str(), 0);
    // A list that names no material of the library would be broken.
    if (index < 0)
        return;
    CqList lib;
    if (!lib.Attach(mesh.hMtlLib))
        return;
    x.L("");
    x.L("MeshMaterialList {");
    x.L(std::to_string(mesh.nMaterials()) + "; // nMaterials");
    // A single face index stands for the whole mesh, since just one face group is written. Its
    // value is the position of the group's material in the library, the same order in which the
    // loop below writes the materials.
    x.L("1;");
    x.L(std::to_string(index) + ";;");
    for (int i = 0; i < mesh.nMaterials(); ++i)
    {
        CqMeshMtl mtl;
        if (!mesh.GetMaterial(i, mtl))
            continue;
        const char* name = lib.GetItemName(i);
        qel::vector4f* diff = nullptr;
        qel::vector4f* specular = nullptr;
        float* power = nullptr;
        // Fallbacks for a material without a diffuse colour, specular colour or power. The
        // references d and s may be bound to zero, so it has to be a named value that lives as
        // long as they do.
        const qel::vector4f zero{0, 0, 0, 0};
        const float noPower = 0;
        const qel::vector4f& d = mtl.GetDiffColPtr(&diff) && diff ? *diff : zero;
        const qel::vector4f& s = mtl.GetSpecColPtr(&specular) && specular ? *specular : zero;
        const float p = mtl.GetSpecPowerPtr(&power) && power ? *power : noPower;
        const char* image = mtl.hDiffImageFile ? qstr_GetText(mtl.hDiffImageFile) : nullptr;
        x.L(std::string("Material ") + (name ? name : "") + " {");
        // The diffuse colour is a ColorRGBA and has four numbers; the specular and emissive ones
        // are ColorRGB and have three, so the specular w is not written.
        x.L(F(d.x) + ";" + F(d.y) + ";" + F(d.z) + ";" + F(d.w) + ";; // diff col");
        x.L(F(p) + "; // spec power");
        x.L(F(s.x) + ";" + F(s.y) + ";" + F(s.z) + ";; // spec col");
        // The emissive colour is not taken from the material but is black for each one.
        x.L("0.0;0.0;0.0;; // emissive col");
        x.L("TextureFilename {");
        x.L(std::string("\"") + (image ? image : "") + "\";");
        x.L("}");
        x.L("}");
    }
    x.L("}");
}
} // namespace

bool SaveXMesh(const std::string& fileName, qelVar hMesh)
{
    // The work is done on a copy because qmesh_SaveMaterialPaths below is handed the mesh itself
    // to prepare for saving, and the caller's record must not change.
    CqMesh mesh;
    if (!hMesh || !mesh.Create() || !mesh.CopyValue(hMesh))
        return qelReportFailure(kMesh, "cannot copy mesh");
    // The buffer, library and group handles read further down, such as hNormBuf and hMtlLib,
    // belong to the copy and are used only once this has succeeded.
    if (!mesh.LoadHandles())
        return qelReportFailure(kMesh, "cannot load mesh handles");
    bool ok = false;
    const std::string dir = HostDir(fileName, &ok);
    if (!ok)
        return qelReportFailure(kMesh, "cannot get directory name");
    // A bare file name has no directory part, so "." is passed to mean the current one.
    if (!qmesh_SaveMaterialPaths(&mesh, dir.empty() ? "." : dir.c_str(), true))
        return qelReportFailure(kMesh, "cannot prepare material paths for saving");
    qmesh_Triangles tris;
    if (const char* why = qmesh_AttachTriangles(mesh, tris))
        return qelReportFailure(kMeshCaller, why);
    const CqBuffer& verts = tris.Verts;
    const CqMeshFaceGroup& group = tris.Group;
    const CqBuffer& vertIdx = tris.Indices;
    CqBuffer norms, tex, normIdx, texIdx;
    // Normals have an index list of their own, whose length may differ from that of the vertices.
    // The texture indices must match the vertex indices in number, because the loop further down
    // walks both lists with one counter. If a condition fails, that part is left out without an
    // error.
    const bool withNormals = norms.Attach(mesh.hNormBuf) && norms.nItems() > 0 &&
                             normIdx.Attach(group.hNormIndexBuf) && normIdx.nItems() > 0;
    const bool withTex = tex.Attach(mesh.hTexBuf) && tex.nItems() > 0 && texIdx.Attach(group.hTexIndexBuf) &&
                         texIdx.nItems() == vertIdx.nItems();

    CqList groups;
    // The mesh takes the name of face group 0, and "TerrainMesh" when the list cannot be attached
    // or the name is null or empty.
    const char* groupName = groups.Attach(mesh.hFaceGroupList) ? groups.GetItemName(0) : nullptr;
    const std::string meshName = groupName && *groupName ? groupName : "TerrainMesh";
    const char* mtlText = group.GetMtlName();
    const std::string groupMtl = mtlText ? mtlText : "";

    const int nVerts = verts.nItems();
    const int nTris = vertIdx.nItems() / 3;
    XText x;
    for (const Template& t : kTemplates)
        WriteTemplate(x, t);
    x.L("");
    // This brace stays open while normals, materials and texture coordinates are written, as they
    // are nested in the mesh; the last "}" before the save closes it.
    x.L("Mesh " + meshName + " {");
    x.L(std::to_string(nVerts) + "; // nVertices");
    if (!WriteVectors(x, verts, nVerts, "cannot get mesh vertex"))
        return false;
    x.L("");
    x.L(std::to_string(nTris) + "; // nFaces (tri-mesh)");
    if (!WriteFaces(x, vertIdx, nTris, "cannot get face index"))
        return false;
    if (withNormals)
    {
        x.L("");
        x.L("MeshNormals {");
        x.L(std::to_string(norms.nItems()) + "; // nNormals");
        if (!WriteVectors(x, norms, norms.nItems(), "cannot get mesh normal"))
            return false;
        // The count comes from the normal indices themselves, so the face list that follows has
        // just as many lines as it announces.
        const int nNormFaces = normIdx.nItems() / 3;
        x.L(std::to_string(nNormFaces) + "; // nFaces");
        if (!WriteFaces(x, normIdx, nNormFaces, "cannot get normal index"))
            return false;
        x.L("}");
    }
    WriteMaterials(x, mesh, groupMtl);
    if (withTex)
    {
        // .X gives one texture coordinate per vertex: each vertex takes the
        // coordinate its corners index.
        std::vector<qel::vector3f> perVertex(size_t(nVerts), qel::vector3f{0, 0, 0});
        // When the corners of one vertex use different coordinates, the later corner wins: if
        // vertex 7 is read first with coordinate 4 and then with 9, it ends up with 9. The test on
        // vi keeps the write inside perVertex, and a vertex that no corner names stays at 0, 0.
        for (int i = 0; i < vertIdx.nItems(); ++i)
        {
            int32_t vi = 0, ti = 0;
            if (vertIdx.GetValue(i, &vi) && texIdx.GetValue(i, &ti) && vi >= 0 && vi < nVerts)
                tex.GetValue(ti, &perVertex[size_t(vi)]);
        }
        x.L("");
        x.L("MeshTextureCoords {");
        x.L(std::to_string(nVerts) + "; // nTexCoords");
        for (int i = 0; i < nVerts; ++i)
        {
            const qel::vector3f& t = perVertex[size_t(i)];
            // The second coordinate is turned upside down, so 0.25 is written as 0.75. The third
            // component of the vector is not used.
            x.L(F(t.x) + ";" + F(1.0f - t.y) + ";" + (i + 1 < nVerts ? "," : ";"));
        }
        x.L("}");
    }
    x.L("");
    x.L("}");
    if (!x.Save(fileName))
        return qelReportFailure(kMeshCaller, "cannot create file '" + fileName + "'");
    return true;
}

// The true result is set only after the mesh has been saved; on each earlier failure the function
// returns false and leaves rvalHandle alone.
bool SaveXMeshFunction(qelVar rvalHandle, qelVar args)
{
    const std::optional<qmesh_FileArgs> a = qmesh_ReadFileArgs(args, kFn);
    if (!a)
        return false;
    qelWriteToLog("M4TRio_X::qelSaveMesh report:\r\n - saving file '" + a->FileName + "'");
    if (!SaveXMesh(a->FileName, a->hMesh))
        return false;
    return qvar_SetBoolResult(rvalHandle, true, kFn);
}

namespace
{
constexpr const char* kApp = "CM4TRio_XApp::SaveMapFile";
constexpr const char* kMap = "CM4TRio_X::SaveMapFile";
constexpr const char* kHook = "CM4TRio_X::qelSaveMapFile";
constexpr const char* kGridCaller = "CM4TRio_XApp::SaveX";

bool SaveGrid(qelVar hMap, const std::string& path, qelVar hProgBox, bool yUp, bool reverse, int32_t w,
              int32_t h, float hs)
{
    XText x;
    // Grid files hold only vertices and faces, so the Mesh template is the only one written.
    for (const Template& t : kTemplates)
        if (std::string(t.header) == "template Mesh {")
            WriteTemplate(x, t);
    x.L("");
    x.L("Mesh TerrainMesh {");
    // Counted in 64 bits: a map of 50000 by 50000 has 2,500,000,000 vertices, more than an int32_t
    // can hold.
    const int64_t n = int64_t(w) * h;
    x.L(std::to_string(n) + "; // nVertices");
    // The total is one unit per vertex and one per cell, though a cell gives two triangles: a 3 by
    // 3 map has 9 + 4 = 13. The two loops below must call Unit just as often.
    qhfx::GridProgress progress(hProgBox, "Saving X", n + int64_t(w - 1) * (h - 1), 0);
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col)
        {
            progress.Unit();
            float a = 0;
            if (!qmap_GetPixel(hMap, col, row, &a))
                return qelReportFailure(kGridCaller, "cannot read map pixel");
            const float px = float(col) * hs;
            // With Y up, row 0 lies at the far end: for h = 3 and hs = 10, rows 0, 1 and 2 get z =
            // 20, 10 and 0. With Z up, rows simply run along y from 0.
            const qel::vector3f v =
                yUp ? qel::vector3f{px, a, float(h - 1 - row) * hs} : qel::vector3f{px, float(row) * hs, a};
            x.L(Vec(v) + (int64_t(row) * w + col + 1 < n ? "," : ";"));
        }
    x.L("");
    x.L(std::to_string(2 * int64_t(w - 1) * (h - 1)) + "; // nFaces (tri-mesh)");
    for (int32_t r = 0; r + 1 < h; ++r)
        for (int32_t c = 0; c + 1 < w; ++c)
        {
            progress.Unit();
            // Vertex numbers follow the row by row order of the vertex loop. In a map with w = 3,
            // the cell r = 0, c = 1 has corners 1, 2, 4 and 5 and gives triangles 1,2,4 and 5,4,2,
            // which share the edge from 2 to 4. Reversed they are 4,2,1 and 2,4,5.
            const int32_t v = r * w + c;
            // Only the second triangle of the bottom right cell ends the face list; the first one
            // is still followed by it and needs a comma.
            const bool last = r + 2 == h && c + 2 == w;
            x.L((reverse ? Face(v + w, v + 1, v) : Face(v, v + 1, v + w)) + ",");
            x.L((reverse ? Face(v + 1, v + w, v + w + 1) : Face(v + w + 1, v + w, v + 1)) +
                (last ? ";" : ","));
        }
    x.L("}");
    if (!x.Save(path))
        return qelReportFailure(kGridCaller, "cannot create file '" + path + "'");
    progress.Hide();
    return true;
}

bool SaveDecimated(qelVar hMap, const std::string& path, bool yUp, bool clockwise, int32_t h, float hs)
{
    CqMesh mesh;
    // A false result covers both a failed run and one the user cancelled, so the report names
    // both.
    if (!mesh.Create() || !kvMeshDecimator_DecimateHF_UI(hMap, &mesh, 2, nullptr))
        return qelReportFailure(kMap, "mesh decimator failed or was cancelled");
    if (!mesh.Validate())
        return qelReportFailure(kMap, "invalid mesh");
    // After the axis swap the mesh is moved by the depth of the map: h = 101 and hs = 10 give an
    // offset of 1000 along z.
    if (yUp)
    {
        // Row 0 at the far end, as the grid export places it.
        if (!qmesh_SwapAxesToXrightZforwardYup(&mesh) || !qmesh_Offset(&mesh, 0, 0, float(h - 1) * hs))
            return qelReportFailure(kMap, "cannot convert mesh to XZ plane");
    }
    // Done after the axis change, so that the winding is set on the mesh as it will be written.
    // Here the option is used directly, whereas the grid export combines it with the axis choice.
    if (clockwise && !qmesh_ReverseWindFaces(&mesh))
        return qelReportFailure(kMap, "cannot reverse-wind faces");
    // SaveXMesh has already reported the exact cause; this second report adds that it was a height
    // field save that failed.
    if (!SaveXMesh(path, mesh.GetHandle()))
        return qelReportFailure(kMap, "call to SaveMesh failed");
    return true;
}
} // namespace

bool SaveXHeightField(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox)
{
    CqList options;
    const std::optional<bool> axesYUp = qhfx::OpenExport(hMap, hFormat, options, {kApp, kMap, kHook});
    if (!axesYUp)
        return false;
    const bool yUp = *axesYUp;
    const std::optional<bool> winding = qhfx::ClockwiseWinding(options);
    if (!winding)
        return qelReportFailure(kHook, "cannot get FaceWinding option");
    const bool clockwise = *winding;
    // If the format has no such option, the user is asked.
    const bool prompt = qhfx::BoolOption(options, "DecimatorPrompt").value_or(true);
    const int32_t w = qmap_GetWidth(hMap), h = qmap_GetHeight(hMap);
    const float hs = qmap_GetHorizScale(hMap);
    // Both sizes must be at least 1 before the counts built from w - 1 and h - 1 are used.
    if (w < 1 || h < 1)
        return qelReportFailure(kGridCaller, "invalid map size");
    const std::string path = fileName ? fileName : "";
    // The order of the tests matters: the question comes up only if prompting is on and the
    // decimator is there. In all other cases, or when the answer is false, the full grid is
    // written.
    if (prompt && qhfx::DecimatorAvailable() && qhfx::AskDecimator(w, h))
        return SaveDecimated(hMap, path, yUp, clockwise, h, hs);
    // SaveGrid's plain triangle order is counter-clockwise seen from above with Z up, but
    // clockwise with Y up, because the rows then run the other way. Reversal is therefore needed
    // when just one of the two flags is set: clockwise with Y up needs none, clockwise with Z up
    // does.
    return SaveGrid(hMap, path, hProgBox, yUp, clockwise != yUp, w, h, hs);
}
