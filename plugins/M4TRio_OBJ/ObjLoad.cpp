/*
 * Loads an OBJ file into the host's mesh record. LoadObjMesh attaches or creates the mesh, runs
 * ParseObj with a PluginReaderHost that carries messages, file reads and progress to the host, and
 * passes the filled ObjData to BuildMesh. Materials are built first, then the shared coordinate
 * buffers, then the face groups, whose indices are checked against the sizes of the parsed arrays.
 * The Build and Fill functions report their own failures, so their callers just pass the false on.
 */
#include "ObjLoad.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ObjReader.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kLoad = "M4TRio_OBJ::LoadMesh";

bool Fatal(const std::string& reason)
{
    return qelReportFailure(kLoad, reason);
}

class PluginReaderHost : public objread::ReaderHost
{
  public:
    // The handle may be null when no progress box could be made; Progress then does nothing.
    explicit PluginReaderHost(qelVar hBox) : m_hBox(hBox) {}
    void Error(const std::string& text) override { qelReportError(text); }
    void Failure(const char* caller, const std::string& reason) override { qelReportFailure(caller, reason); }
    void Log(const std::string& text) override { qelWriteToLog(text); }
    std::optional<std::string> ReadFile(const std::string& path) override
    {
        std::error_code ec;
        // On some systems a directory opens as a stream and fails at the first read, so the kind
        // of file is checked first. The error_code form keeps a failing lookup from throwing.
        if (!std::filesystem::is_regular_file(path, ec))
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream s;
        // An empty file inserts nothing and sets the fail state of s, but str() still gives an
        // empty string: the file counts as read, not as missing.
        s << in.rdbuf();
        return s.str();
    }
    bool IsImageExtension(const std::string& ext) override
    {
        return qformat_GetFormatByExt("", qMapType_RGB, ext.c_str()) != nullptr;
    }
    void Progress(size_t position, size_t size) override
    {
        const int64_t done = int64_t(position), total = int64_t(size);
        if (m_hBox)
            (void)qprogbox_SetProgress(m_hBox, done, total); // progress only: no Cancel here
    }

  private:
    qelVar m_hBox;
};

bool SetImage(qelVar hPath, const std::optional<std::string>& path)
{
    // No path leaves the mesh's image untouched and counts as success; a path without a handle to
    // put it in is a failure.
    return !path || (hPath && qstr_SetText(hPath, path->c_str()));
}

// Sets just what the file gave: a colour, image, power or illumination model it did not name stays
// as NewMaterial left it.
bool BuildMaterial(CqMesh& mesh, const objread::Material& m)
{
    CqMeshMtl mtl;
    if (mesh.NewMaterial(mtl, m.name.c_str()) < 0)
        return Fatal("cannot create material in mesh");
    // Without "d" a material is opaque, as MTL files have it.
    const float alpha = m.d.value_or(1.0f);
    // The rows hold references into m and pointers to the getters, so one loop treats the three
    // colours alike. The opacity becomes the fourth component of each colour given: "Kd 0.8 0.2
    // 0.1" with "d 0.5" is stored as (0.8, 0.2, 0.1, 0.5).
    const std::tuple<const std::optional<objread::Vec3>&, bool (CqMeshMtl::*)(qel::vector4f**) const,
                     const char*>
        colours[] = {{m.ka, &CqMeshMtl::GetAmbColPtr, "cannot get ambient colour in mesh material"},
                     {m.kd, &CqMeshMtl::GetDiffColPtr, "cannot get diffuse colour in mesh material"},
                     {m.ks, &CqMeshMtl::GetSpecColPtr, "cannot get specular colour in mesh material"}};
    for (const auto& [value, getter, error] : colours)
    {
        if (!value)
            continue;
        qel::vector4f* colour = nullptr;
        if (!(mtl.*getter)(&colour) || !colour)
            return Fatal(error);
        *colour = qel::vector4f{value->x, value->y, value->z, alpha};
    }
    if (!SetImage(mtl.hAmbImageFile, m.mapKa))
        return Fatal("cannot set ambient image in mesh material");
    if (!SetImage(mtl.hDiffImageFile, m.mapKd))
        return Fatal("cannot set diffuse image in mesh material");
    if (!SetImage(mtl.hSpecImageFile, m.mapKs))
        return Fatal("cannot set specular image in mesh material");
    if (m.ns)
    {
        float* power = nullptr;
        if (!mtl.GetSpecPowerPtr(&power) || !power)
            return Fatal("cannot set specular power in mesh material");
        *power = *m.ns;
    }
    if (m.illum)
    {
        CqList info;
        const int32_t illum = *m.illum;
        if (!mtl.hInfoEx || !info.Attach(mtl.hInfoEx) || !info.SetItemValueA("MTL_illum", qVarID_int, &illum))
            return Fatal("cannot set illumination model in mesh material");
    }
    return true;
}

bool FillVec3(qelVar hBuf, const std::vector<objread::Vec3>& items, const char* error)
{
    // The buffer must attach even when there is nothing to put in it, so an unusable vertex buffer
    // is reported for a file without vertices too.
    CqBuffer buf;
    if (!hBuf || !buf.Attach(hBuf))
        return Fatal(error);
    // The host makes no buffer of no items; a new mesh's buffer is empty.
    if (items.empty())
        return true;
    if (!buf.InitByType(int32_t(items.size()), qVarID_vector3f))
        return Fatal(error);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const qel::vector3f v{items[i].x, items[i].y, items[i].z};
        if (!buf.SetValue(int(i), &v))
            return Fatal(error);
    }
    return true;
}

// Which side list of a group is used: all faces must have it, or none.
enum class Side
{
    Unused,
    Used,
    Mismatch
};

// Counts the faces whose list is not empty. A list shorter than its face still counts: "f 1//1
// 2//2 3" has two normals for three corners, passes here as Used and is refused by FillIndices.
Side SideUse(const objread::Group& g, std::vector<int32_t> objread::Face::*member)
{
    size_t with = 0;
    for (const objread::Face& f : g.faces)
        with += (f.*member).empty() ? 0 : 1;
    if (with == 0)
        return Side::Unused;
    return with == g.faces.size() ? Side::Used : Side::Mismatch;
}

// Writes the faces' lists one after another, n indices per face, so corner 1 of quad 2 goes to 2 *
// 4 + 1 = 9. count is the size of the array the indices point into.
bool FillIndices(qelVar hBuf, const objread::Group& g, int n, std::vector<int32_t> objread::Face::*member,
                 size_t count, const char* getError, const char* rangeError, const char* setError)
{
    CqBuffer buf;
    if (!hBuf || !buf.Attach(hBuf) || !buf.InitByType(int32_t(g.faces.size()) * n, qVarID_int))
        return Fatal(setError);
    for (size_t l = 0; l < g.faces.size(); ++l)
    {
        const std::vector<int32_t>& idx = g.faces[l].*member;
        for (int k = 0; k < n; ++k)
        {
            if (size_t(k) >= idx.size())
                return Fatal(getError);
            const int32_t value = idx[size_t(k)];
            // Indices count from 0 by now. The parser passes vertex numbers such as 0 on as
            // negative indices, so "f 0 1 2" stops here with -1.
            if (value < 0 || size_t(value) >= count)
                return Fatal(rangeError);
            if (!buf.SetValue(int(l) * n + k, &value))
                return Fatal(setError);
        }
    }
    return true;
}

bool BuildGroup(CqMesh& mesh, const objread::Group& g, const objread::ObjData& data)
{
    // The parser can leave groups without faces, such as its first one when the file has no "f"
    // line; the mesh gets no group for these.
    if (g.faces.empty())
        return true;
    CqMeshFaceGroup group;
    if (mesh.NewFaceGroup(group, g.name.c_str()) < 0)
        return Fatal("cannot create face group");
    if (g.mtlName && !g.mtlName->empty() && !group.SetMtlName(g.mtlName->c_str()))
        return Fatal("cannot set material name in face group");
    if (!group.hMeshMode || !qvar_SetValueEx(group.hMeshMode, qVarID_int, &g.meshMode))
        return Fatal("cannot set mesh mode");
    // Corners per face. The parser sets mode 4 for three corners and 7 for four, together with the
    // group's first face, so its groups with faces have one of the two.
    const int n = g.meshMode == MESHMODE_TRIANGLES ? 3 : g.meshMode == 7 ? 4 : 0;
    if (!n)
        return Fatal("invalid mesh mode in face group");
    Side norms = SideUse(g, &objread::Face::n);
    Side tex = SideUse(g, &objread::Face::t);
    // Normals that just some faces have are dropped for the whole group, and the load goes on;
    // texture coordinates are treated the same way.
    if (norms == Side::Mismatch)
        qelReportError(
            "M4TRio_OBJ::LoadMesh warning:\r\n - size of normal face list does not match vertex face "
            "list; discarding normals");
    if (tex == Side::Mismatch)
        qelReportError(
            "M4TRio_OBJ::LoadMesh warning:\r\n - size of texture face list does not match vertex face "
            "list; discarding texture coords");
    if (!FillIndices(group.hVertIndexBuf, g, n, &objread::Face::v, data.verts.size(), "cannot get face item",
                     "vertex ID is out of range", "cannot set face buffer value"))
        return false;
    if (norms == Side::Used && !FillIndices(group.hNormIndexBuf, g, n, &objread::Face::n, data.norms.size(),
                                            "cannot get norm face item", "normal ID is out of range",
                                            "cannot set norm face buffer value"))
        return false;
    if (tex == Side::Used &&
        !FillIndices(group.hTexIndexBuf, g, n, &objread::Face::t, data.tex.size(), "cannot get tex face item",
                     "tex coord ID is out of range", "cannot set tex face buffer value"))
        return false;
    return true;
}

bool BuildMesh(CqMesh& mesh, const objread::ObjData& data)
{
    for (const objread::Material& m : data.materials)
        if (!BuildMaterial(mesh, m))
            return false;
    if (!FillVec3(mesh.hVertBuf, data.verts, "cannot set vertex buffer value"))
        return false;
    if (!data.norms.empty() && !FillVec3(mesh.hNormBuf, data.norms, "cannot set normal buffer value"))
        return false;
    if (!data.tex.empty() && !FillVec3(mesh.hTexBuf, data.tex, "cannot set texture buffer value"))
        return false;
    for (const objread::Group& g : data.groups)
        if (!BuildGroup(mesh, g, data))
            return false;
    return true;
}
} // namespace

bool LoadObjMesh(qelVar rvalHandle, qelVar args)
{
    const std::optional<qmesh_FileArgs> a = qmesh_ReadFileArgs(args, kLoad);
    if (!a)
        return false;
    const std::string& fileName = a->FileName;
    // Empty when the name has no folder; ResolveFilePath then works from the current folder.
    const std::string dir = std::filesystem::path(fileName).parent_path().string();

    const qelVar hMesh = a->hMesh;
    if (!hMesh)
        return Fatal("cannot get hMesh arg");
    CqMesh mesh;
    CqList target;
    if (!target.Attach(hMesh))
        return Fatal("cannot get hMesh arg");
    // A record that already holds items is attached as an existing mesh; an empty one is given its
    // mesh data first.
    if (target.nItems() > 0)
    {
        if (!mesh.Attach(hMesh))
            return Fatal("cannot attach mesh objext");
    }
    else if (!mesh.CreateData(hMesh))
        return Fatal("cannot create mesh data");

    const uint32_t flags = a->Flags;
    const qelVar hOptions = a->hOptions;
    CqList options;
    if (hOptions && !options.Attach(hOptions))
        return Fatal("cannot attach options arg");
    qelWriteToLog("M4TRio_OBJ::LoadMesh report:\r\n - loading file '" + fileName + "'");

    std::error_code ec;
    std::ifstream in(fileName, std::ios::binary);
    if (!std::filesystem::is_regular_file(fileName, ec) || !in)
        return Fatal("cannot open file for reading");
    std::ostringstream text;
    text << in.rdbuf();
    in.close();

    CqProgBox box;
    if (box.Create())
    {
        qprogbox_SetTitle(box.GetHandle(), "Loading OBJ mesh");
        box.ShowWnd(5);
    }
    PluginReaderHost host(box.GetHandle());
    objread::ObjData data;
    objread::ParseObj(text.str(), dir, flags, host, data);
    if (box.GetHandle())
        qprogbox_HideWnd(box.GetHandle());
    if (!BuildMesh(mesh, data))
        return false;

    // Set last, so it becomes true after the whole mesh is built; the failing returns above leave
    // rval untouched.
    CqVar rval;
    const bool yes = true;
    if (!rvalHandle || !rval.Attach(rvalHandle) || !rval.SetValueEx(qVarID_bool, &yes))
        return Fatal("cannot set rval");
    return true;
}
