/*
 * Builds OBJ and MTL text in memory from a mesh record and hands each finished text to one file
 * write. SaveObjMesh works on a copy of the caller's mesh, attaches its buffers and checks them
 * before any OBJ line is made. ExportMtlLib runs before that, since the OBJ text has to name the
 * MTL file ahead of its faces, and a failure there ends the save. Both collect their lines in a
 * TextOut, which fixes the number format and the line ends.
 */
#include "ObjWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <string_view>

#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kSave = "M4TRio_OBJ::SaveMesh";
constexpr const char* kSaveCaller = "CM4TRio_OBJ::SaveMesh";
constexpr const char* kMtlCaller = "CM4TRio_OBJ::ExportMtlLib";

// Text-file output: every line ends CR LF as the files made on Windows do.
class TextOut
{
  public:
    // Formats one line through a fixed buffer, so its text is cut at 1023 characters; the CR LF is
    // added after the cut and is not lost. Text of unknown length, such as names and paths, goes
    // through Pair instead.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[1024];
        // Numbers are written with a '.' whatever locale the program runs in.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
        // uselocale changes the calling thread only, and the old locale must be put back before
        // returning. Under a locale with a decimal comma, 0.5 would otherwise come out as
        // "0,500000", which OBJ readers do not take as a number.
        const locale_t previous = uselocale(cLocale);
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf, sizeof(buf), format, ap);
        va_end(ap);
        uselocale(previous);
        // vsnprintf returns the length the full text needs, not what it stored: for 1500 the
        // append takes 1023, leaving out the terminator. A negative result, a format error, adds
        // an empty line.
        if (n > 0)
            m_Text.append(buf, size_t(std::min(n, int(sizeof(buf)) - 1)));
        m_Text += "\r\n";
    }
    // Names of any length, never used as a format.
    void Pair(std::string_view key, std::string_view value)
    {
        m_Text.append(key).append(" ").append(value).append("\r\n");
    }
    void Raw(std::string_view text) { m_Text.append(text); }
    bool Save(const std::string& path) const
    {
        int error = 0;
        return platform::WriteFileReplacing(path, m_Text.data(), m_Text.size(), false, error);
    }

  private:
    std::string m_Text;
};

// Runs a host function that fills a string handle and copies the text out before the handle's
// owner is destroyed. A null text becomes "", so success has to be read from ok and not from the
// result.
std::string HostText(bool (*fn)(const char*, qelVar), const std::string& in, bool* ok)
{
    CqStr out;
    *ok = fn(in.c_str(), out.GetHandle());
    const char* text = out.GetText();
    return text ? text : "";
}
} // namespace

// Only the bare name is cleaned, so the folder keeps its spaces: "maps/north hill.obj" gives
// "maps/north_hill.mtl". A space in the name matters because mtllib may list several files, and a
// reader could take one name for two.
std::string MtlPathFor(const std::string& objPath)
{
    bool ok = false;
    const std::string dir = HostText(qfile_GetDir, objPath, &ok);
    std::string name = HostText(qfile_TrimDir, objPath, &ok);
    name = HostText(qfile_TrimExt, name, &ok);
    for (char& c : name)
        if (c == ' ' || c == '.' || c == ',' || c == '\t')
            c = '_';
    // A name without a folder lies in the current folder, not the root.
    return dir.empty() ? name + ".mtl" : dir + "/" + name + ".mtl";
}

// Fails on a mesh without materials, so SaveObjMesh asks for the count first. The library handle
// is read straight from the mesh, whose handles must be loaded by then.
bool ExportMtlLib(CqMesh& mesh, const std::string& path)
{
    const int count = mesh.nMaterials();
    if (count < 1)
        return qelReportFailure(kMtlCaller, "no materials in mesh");
    TextOut out;
    out.Line("# M4TRio_OBJ MTL File");
    out.Line("# Material Count: %d", count);
    CqList lib;
    if (!lib.Attach(mesh.hMtlLib))
        return qelReportFailure(kMtlCaller, "cannot get material 0");
    for (int i = 0; i < count; ++i)
    {
        CqMeshMtl mtl;
        if (!mesh.GetMaterial(i, mtl))
        {
            (void)out.Save(path); // keeps the materials before it; reported below
            return qelReportFailure(kMtlCaller, "cannot get material " + std::to_string(i));
        }
        // The name comes from the library list and the values from the mesh, both by the same
        // index i. A missing name still gives a newmtl line, which keeps the following values in a
        // block of their own.
        const char* name = lib.GetItemName(i);
        out.Pair("newmtl", name ? name : "");
        // MTL has one dissolve per material while each colour carries its own fourth component, so
        // the last colour present decides. With ambient 0.5, diffuse 0.8 and no specular the line
        // is "d 0.800000"; with no colours it stays 1.
        float dissolve = 1.0f;
        qel::vector4f* colour = nullptr;
        if (mtl.GetAmbColPtr(&colour))
        {
            out.Line("Ka %f %f %f", double(colour->x), double(colour->y), double(colour->z));
            dissolve = colour->w;
        }
        if (mtl.GetDiffColPtr(&colour))
        {
            out.Line("Kd %f %f %f", double(colour->x), double(colour->y), double(colour->z));
            dissolve = colour->w;
        }
        if (mtl.GetSpecColPtr(&colour))
        {
            out.Line("Ks %f %f %f", double(colour->x), double(colour->y), double(colour->z));
            dissolve = colour->w;
        }
        float* power = nullptr;
        if (mtl.GetSpecPowerPtr(&power))
            out.Line("Ns %f", double(*power));
        // The stored fourth component is the dissolve itself, as the reader
        // keeps it.
        out.Line("d %f", double(dissolve));
        CqList info;
        // The illum line appears only when the extra info holds MTL_illum as an int; an absent
        // item or another type leaves the line out instead of writing 0.
        int32_t illum = 0;
        if (mtl.hInfoEx && info.Attach(mtl.hInfoEx))
        {
            const qelVar hIllum = info.GetItemA("MTL_illum");
            if (hIllum && qvar_GetTypeID(hIllum) == qVarID_int && qvar_GetValueEx(hIllum, qVarID_int, &illum))
                out.Line("illum %d", illum);
        }
        const std::pair<const char*, qelVar> images[] = {
            {"map_Ka", mtl.hAmbImageFile}, {"map_Kd", mtl.hDiffImageFile}, {"map_Ks", mtl.hSpecImageFile}};
        for (const auto& [key, hPath] : images)
        {
            const char* text = hPath ? qstr_GetText(hPath) : nullptr;
            if (text && *text)
                out.Pair(key, text);
        }
        out.Raw("\r\n");
    }
    if (!out.Save(path))
        return qelReportFailure(kMtlCaller, "cannot create file '" + path + "'");
    return true;
}

bool SaveObjMesh(qelVar rvalHandle, qelVar args)
{
    const std::optional<qmesh_FileArgs> a = qmesh_ReadFileArgs(args, kSave);
    if (!a)
        return false;
    const std::string& fileName = a->FileName;
    const qelVar hMesh = a->hMesh;
    CqList options;
    if (a->hOptions && !options.Attach(a->hOptions))
        return qelReportFailure(kSave, "cannot attach options arg");
    qelWriteToLog(std::string("M4TRio_OBJ::SaveMesh report:\r\n - saving file '") + fileName + "'");

    // The caller's mesh stays as it is: paths are rewritten in a copy.
    CqMesh mesh;
    if (!hMesh || !mesh.Create() || !mesh.CopyValue(hMesh))
        return qelReportFailure(kSave, "cannot copy mesh");
    if (!mesh.LoadHandles())
        return qelReportFailure(kSave, "cannot load mesh handles");
    bool ok = false;
    const std::string dir = HostText(qfile_GetDir, fileName, &ok);
    if (!ok)
        return qelReportFailure(kSave, "cannot get directory name");
    // A file name without a folder gives an empty dir, and "." then stands for the current folder.
    if (!qmesh_SaveMaterialPaths(&mesh, dir.empty() ? "." : dir.c_str(), true))
        return qelReportFailure(kSave, "cannot prepare material paths for saving");

    // The references taken below point into tris, so it has to live until the last face is
    // written. A null result means success; otherwise it is the reason to report.
    qmesh_Triangles tris;
    if (const char* why = qmesh_AttachTriangles(mesh, tris))
        return qelReportFailure(kSaveCaller, why);
    CqBuffer& verts = tris.Verts;
    const CqMeshFaceGroup& group = tris.Group;
    CqBuffer& vertIdx = tris.Indices;
    CqBuffer norms, tex;
    if (!norms.Attach(mesh.hNormBuf))
        return qelReportFailure(kSaveCaller, "cannot get mesh normal buffer");
    if (!tex.Attach(mesh.hTexBuf))
        return qelReportFailure(kSaveCaller, "cannot get mesh texture coord buffer");
    CqBuffer normIdx, texIdx;
    if (!normIdx.Attach(group.hNormIndexBuf))
        return qelReportFailure(kSaveCaller, "cannot get face group norm index buffer");
    if (!texIdx.Attach(group.hTexIndexBuf))
        return qelReportFailure(kSaveCaller, "cannot get face group texcoord index buffer");
    const int nIdx = vertIdx.nItems();
    // A broken last face would be written with made-up indices.
    if (nIdx % 3)
        return qelReportFailure(kSaveCaller, "invalid face index count (multiple of three expected)");
    // The index buffers decide, not the value buffers: normals that no face refers to are not
    // written, and the same two flags later pick the form of the face lines.
    const bool withNormals = normIdx.nItems() > 0;
    const bool withTex = texIdx.nItems() > 0;

    std::string mtlName;
    if (mesh.nMaterials() > 0)
    {
        const std::string mtlPath = MtlPathFor(fileName);
        if (!ExportMtlLib(mesh, mtlPath))
            return qelReportFailure(kSaveCaller, "call to ExportMtlLib failed");
        // Only the file name goes into mtllib, so the OBJ and MTL files can be moved together to
        // another folder.
        mtlName = HostText(qfile_TrimDir, mtlPath, &ok);
    }

    // Empty buffers (no normals, no texture coordinates) have nothing to open.
    for (CqBuffer* b : {&verts, &norms, &tex, &vertIdx, &normIdx, &texIdx})
        if (b->nItems() > 0)
            b->OpenDirectInterface();
    TextOut out;
    out.Line("# M4TR terrain export, using kvMeshDecimator");
    out.Line("# %d vertices, %d polygons", verts.nItems(), nIdx / 3);
    if (!mtlName.empty())
        out.Pair("mtllib", mtlName);
    out.Line("o terrain_o");
    qel::vector3f v;
    for (int i = 0; i < verts.nItems(); ++i)
    {
        if (!verts.GetValue(i, &v))
            return qelReportFailure(kSaveCaller, "cannot get vertex");
        // A whole z is written without decimals, so (1.5, 2, 12) gives "v 1.500000 2.000000 12",
        // and a z of 12.25 gives "12.250000".
        if (v.z == std::trunc(v.z))
            out.Line("v %f %f %.0f", double(v.x), double(v.y), double(v.z));
        else
            out.Line("v %f %f %f", double(v.x), double(v.y), double(v.z));
    }
    if (withNormals)
        for (int i = 0; i < norms.nItems(); ++i)
            if (norms.GetValue(i, &v))
                out.Line("vn %.3f %.3f %.3f", double(v.x), double(v.y), double(v.z));
    // Texture coordinates are stored as three floats, of which the third is dropped.
    if (withTex)
        for (int i = 0; i < tex.nItems(); ++i)
            if (tex.GetValue(i, &v))
                out.Line("vt %f %f", double(v.x), double(v.y));
    out.Line("g terrain_g");
    const char* groupMtl = group.GetMtlName();
    if (groupMtl && *groupMtl)
        out.Pair("usemtl", groupMtl);
    // The count was checked to be a multiple of three, so f + 2 stays inside the vertex index
    // buffer.
    for (int f = 0; f < nIdx; f += 3)
    {
        int32_t a[3] = {}, n[3] = {}, t[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            vertIdx.GetValue(f + k, &a[k]);
            if (withNormals)
                normIdx.GetValue(f + k, &n[k]);
            if (withTex)
                texIdx.GetValue(f + k, &t[k]);
        }
        // OBJ counts from 1 and the buffers from 0, hence each + 1. Vertices 0, 1, 2 that share
        // normal 0 give "f 1//1 2//1 3//1", where the empty place between the slashes marks the
        // missing texture index.
        if (withNormals && withTex)
            out.Line("f %d/%d/%d %d/%d/%d %d/%d/%d", a[0] + 1, t[0] + 1, n[0] + 1, a[1] + 1, t[1] + 1,
                     n[1] + 1, a[2] + 1, t[2] + 1, n[2] + 1);
        else if (withNormals)
            out.Line("f %d//%d %d//%d %d//%d", a[0] + 1, n[0] + 1, a[1] + 1, n[1] + 1, a[2] + 1, n[2] + 1);
        else if (withTex)
            out.Line("f %d/%d %d/%d %d/%d", a[0] + 1, t[0] + 1, a[1] + 1, t[1] + 1, a[2] + 1, t[2] + 1);
        else
            out.Line("f %d %d %d", a[0] + 1, a[1] + 1, a[2] + 1);
    }
    // The OBJ file on disk is first touched here, so an error return above leaves an earlier one
    // as it was.
    if (!out.Save(fileName))
        return qelReportFailure(kSaveCaller, "cannot create file '" + fileName + "'");

    return qvar_SetBoolResult(rvalHandle, true, kSave);
}
