/*
 * Loads and saves meshes through functions registered per file format, resolves the image paths of
 * their materials and edits mesh geometry in place. qmesh_Load and qmesh_Save choose the format by
 * extension and go through LoadFormat or SaveFormat to CallMeshFunction, which makes the call.
 * After loading, qmesh_Load also resolves the image paths against the mesh's folder and validates
 * the mesh; qmesh_Save does no path work, which is left to qmesh_SaveMaterialPaths.
 * qmesh_ReadFileArgs and qmesh_RegisterFileFunction serve the called side, so their argument order
 * must match CallMeshFunction.
 */
#include "sdk/qelMeshFiles.h"

#include <filesystem>
#include <string>
#include <strings.h>
#include <utility>

#include "sdk/CqFunc.h"
#include "sdk/CqList.h"
#include "sdk/CqMesh.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVector.h"
#include "sdk/qelWrappers.h"

namespace fs = std::filesystem;

namespace
{
bool SameNoCase(const char* a, const char* b)
{
    return a && b && strcasecmp(a, b) == 0;
}

// Stored paths may use either separator; the file system here takes '/'.
std::string Slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string Join(const char* dir, const std::string& name)
{
    // An empty or null folder adds no separator, so the name stays relative: "" with "a.png" gives
    // "a.png", while "C:\m" with "tex\a.png" gives "C:/m/tex/a.png".
    std::string joined = Slashes(dir ? dir : "");
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    return joined + Slashes(name);
}

// Calls a registered mesh load or save function with the record.
bool CallMeshFunction(const char* function, const char* registered, CqMesh& mesh, const char* path,
                      uint32_t flags, qelVar hOptions, const std::string& falseReason)
{
    CqFunc func;
    if (!func.GetFunc(registered))
        return qelReportFailure(function, std::string("cannot get '") + registered + "' function");
    // A null path is passed on as an empty text, so it is the registered function that has to
    // refuse it.
    if (!func.SetArgText(0, path ? path : ""))
        return qelReportFailure(function, "cannot set function arg");
    qelVar hMesh = mesh.GetHandle();
    func.SetArgValue(1, qVarID_hvar, &hMesh);
    func.SetArgValue(2, qVarID_uint, &flags);
    func.SetArgValue(3, qVarID_hvar, &hOptions);
    if (!func.Execute2(nullptr, nullptr))
        return qelReportFailure(function, "function call failed");
    // Execute2 tells only whether the call ran. The function's own answer is in rval, and a false
    // there is reported with the caller's falseReason.
    bool result = false;
    if (!func.rval.GetValueEx(qVarID_bool, &result))
        return qelReportFailure(function, "cannot get rval");
    if (!result)
        return qelReportFailure(function, falseReason);
    return true;
}

// A proxy without a record is given one here, which it keeps even when the load then fails;
// SaveFormat refuses such a proxy instead, as it would have nothing to write. quoted only changes
// the failure text, and reload makes the proxy fetch its data handles again after the call.
bool LoadFormat(const char* function, const char* registered, CqMesh* mesh, const char* path, uint32_t flags,
                qelVar hOptions, bool quoted, bool reload)
{
    if (!mesh)
        return qelReportFailure(function, "invalid mesh handle");
    if (!mesh->GetHandle() && !mesh->Create())
        return qelReportFailure(function, "cannot create mesh");
    const std::string name = quoted ? std::string("'") + registered + "'" : std::string(registered);
    if (!CallMeshFunction(function, registered, *mesh, path, flags, hOptions,
                          "call to " + name + " returned false"))
        return false;
    // The loader may have rebuilt the record.
    if (reload && !mesh->LoadHandles())
        return qelReportFailure(function, "cannot reaload data handles (mesh is invalid)");
    return true;
}

bool SaveFormat(const char* function, const char* registered, CqMesh* mesh, const char* path, uint32_t flags,
                qelVar hOptions)
{
    if (!mesh)
        return qelReportFailure(function, "invalid mesh handle");
    if (!mesh->GetHandle())
        return qelReportFailure(function, "mesh is not initialised");
    return CallMeshFunction(function, registered, *mesh, path, flags, hOptions,
                            std::string("call to '") + registered + "' returned false");
}

// The extension as the host gives it (the text after the first dot of the
// file name); empty when it cannot be had.
std::string Extension(const char* path)
{
    CqStr ext;
    if (!path || !qfile_GetExt(path, ext.GetHandle()) || !ext.GetText())
        return {};
    return ext.GetText();
}
} // namespace

bool qmesh_LoadQMESH(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return LoadFormat("qmesh_LoadQMESH", "file.QMESH.LoadMesh", mesh, path, flags, hOptions, true, true);
}

bool qmesh_LoadOBJ(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return LoadFormat("qmesh_LoadOBJ", "file.OBJ.LoadMesh", mesh, path, flags, hOptions, true, true);
}

bool qmesh_LoadS3O(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return LoadFormat("qmesh_LoadS3O", "file.S3O.LoadMesh", mesh, path, flags, hOptions, false, false);
}

bool qmesh_Load(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    static constexpr const char* kFn = "qmesh_Load";
    if (!mesh)
        return qelReportFailure(kFn, "invalid mesh handle");
    // A null path or a failed lookup gives an empty extension, which no table entry matches, so it
    // ends as an unrecognised file type.
    const std::string ext = Extension(path);
    using Loader = bool (*)(CqMesh*, const char*, uint32_t, qelVar);
    const std::pair<const char*, std::pair<Loader, const char*>> loaders[] = {
        {"qmesh", {&qmesh_LoadQMESH, "call to qmesh_LoadQMESH failed"}},
        {"obj", {&qmesh_LoadOBJ, "call to qmesh_LoadOBJ failed"}},
        {"s3o", {&qmesh_LoadS3O, "call to qmesh_LoadS3O failed"}},
    };
    const std::pair<Loader, const char*>* pLoader = nullptr;
    // The loop runs on after a match, but the names in the table are distinct, so at most one
    // entry is chosen. Case is ignored.
    for (const auto& entry : loaders)
        if (SameNoCase(ext.c_str(), entry.first))
            pLoader = &entry.second;
    if (!pLoader)
        return qelReportFailure(kFn, "unrecognised file type");
    if (!pLoader->first(mesh, path, flags, hOptions))
        return qelReportFailure(kFn, pLoader->second);
    // Relative image paths count from the mesh file's own folder, which is why it is worked out
    // here. One image that cannot be found fails the whole load, although the mesh record has been
    // filled by then.
    CqStr dir;
    if (!qfile_GetDir(path, dir.GetHandle()) || !dir.GetText())
        return qelReportFailure(kFn, "cannot get directory name");
    if (!qmesh_LoadMaterialPaths(mesh, dir.GetText()))
        return qelReportFailure(kFn, "cannot load material paths");
    // A mesh that fails here is only logged, whereas the failures above are reported.
    if (!mesh->Validate())
    {
        qelWriteToLog("qmesh_Load error:\r\n - mesh is invalid");
        return false;
    }
    return true;
}

bool qmesh_SaveQMESH(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return SaveFormat("qmesh_SaveQMESH", "file.QMESH.SaveMesh", mesh, path, flags, hOptions);
}

bool qmesh_SaveOBJ(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return SaveFormat("qmesh_SaveOBJ", "file.OBJ.SaveMesh", mesh, path, flags, hOptions);
}

bool qmesh_Save3DS(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return SaveFormat("qmesh_Save3DS", "file.3DS.SaveMesh", mesh, path, flags, hOptions);
}

bool qmesh_SaveX(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return SaveFormat("qmesh_SaveX", "file.X.SaveMesh", mesh, path, flags, hOptions);
}

bool qmesh_SaveDAE(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    return SaveFormat("qmesh_SaveDAE", "file.DAE.SaveMesh", mesh, path, flags, hOptions);
}

bool qmesh_Save(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions)
{
    if (!mesh)
        return qelReportFailure("qmesh_Save", "invalid mesh handle");
    const std::string ext = Extension(path);
    using Saver = bool (*)(CqMesh*, const char*, uint32_t, qelVar);
    const std::pair<const char*, Saver> savers[] = {
        {"qmesh", &qmesh_SaveQMESH}, {"obj", &qmesh_SaveOBJ}, {"3ds", &qmesh_Save3DS},
        {"dae", &qmesh_SaveDAE},     {"x", &qmesh_SaveX},
    };
    // The saver has reported its own failure, so its answer is returned as it stands, without the
    // second report that qmesh_Load adds.
    for (const auto& entry : savers)
        if (SameNoCase(ext.c_str(), entry.first))
            return entry.second(mesh, path, flags, hOptions);
    qelReportError("qmesh_Save error:\r\n - urecognised file type");
    return false;
}

// --- material image paths ------------------------------------------------------------

namespace
{
// True when the normalised path lies in the normalised folder.
bool IsUnder(const fs::path& path, const fs::path& dir)
{
    // Compares whole path elements, not characters: "/m/texture/a.png" is not under "/m/tex",
    // though a plain prefix test would accept it. Both paths must be normalised first, or a ".."
    // after a matching start could lead out of the folder again.
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++p)
    {
        if (d->empty())
            continue; // the trailing separator of a folder
        if (p == path.end() || *p != *d)
            return false;
    }
    return true;
}

using PathFileFn = bool (*)(qelVar, const char*, bool);

// Calls use on each part of the mesh that count and get enumerate; false when
// a part cannot be read (reported as `unread`) or use fails.
template <typename Part, typename Use>
bool ForEachPart(const char* function, const CqMesh& mesh, int (CqMesh::*count)() const,
                 bool (CqMesh::*get)(int, Part&) const, const char* unread, Use&& use)
{
    // The count is read once, so use must not add or remove parts. part is filled anew for each
    // index, and use changes the mesh through the handles in it. A false from use ends the loop
    // without a report from here, so use has to make its own.
    const int n = (mesh.*count)();
    for (int i = 0; i < n; ++i)
    {
        Part part;
        if (!(mesh.*get)(i, part))
            return qelReportFailure(function, unread);
        if (!use(part))
            return false;
    }
    return true;
}

// Applies fn to the three image paths of every material, then recurses into
// the sub meshes.
bool ForEachImagePath(const char* function, CqMesh* mesh, const char* dir, bool copyImages, PathFileFn fn,
                      const char* const reasons[3])
{
    if (!mesh)
        return qelReportFailure(function, "invalid mesh handle");
    const auto eachPath = [&](CqMeshMtl& material)
    {
        // The order must match the reasons tables of the callers: ambient, diffuse, specular. The
        // first failure ends the walk, and paths rewritten before it stay rewritten.
        const qelVar paths[3] = {material.hAmbImageFile, material.hDiffImageFile, material.hSpecImageFile};
        for (int k = 0; k < 3; ++k)
            if (!fn(paths[k], dir, copyImages))
                return qelReportFailure(function, reasons[k]);
        return true;
    };
    // Each level above a failing sub mesh adds its own report to the first one.
    const auto recurse = [&](CqMesh& sub)
    {
        return ForEachImagePath(function, &sub, dir, copyImages, fn, reasons) ||
               qelReportFailure(function, "recursive call failed for submesh");
    };
    return ForEachPart(function, *mesh, &CqMesh::nMaterials, &CqMesh::GetMaterial, "cannot get material",
                       eachPath) &&
           ForEachPart(function, *mesh, &CqMesh::nSubMeshes, &CqMesh::GetSubMesh, "cannot get submesh", recurse);
}

// Runs body on a material's image path variable and its text; false
// (reported) when hPath is no string variable. A material without that
// image (an empty text) has nothing to do.
template <typename Body> bool OnImagePath(const char* function, qelVar hPath, Body&& body)
{
    CqStr path;
    if (!hPath || qvar_GetTypeID(hPath) != qVarID_string || !path.Attach(hPath))
        return qelReportFailure(function, "invalid string handle");
    // The text is copied because body may set the variable through path while it still needs the
    // old text.
    const std::string text = path.GetText() ? path.GetText() : "";
    return text.empty() || body(path, text);
}

// Gives the load function the signature PathFileFn asks for; loading copies no images, so the bool
// is ignored.
bool LoadPathFile(qelVar hPath, const char* dir, bool)
{
    return qmesh_LoadMaterialPathFile(hPath, dir);
}
} // namespace

// Makes a relative image path into one that starts with dir, stores it in the variable and
// requires the file to exist. An absolute path is kept as it stands and is only checked for
// existence.
bool qmesh_LoadMaterialPathFile(qelVar hPath, const char* dir)
{
    static constexpr const char* kFn = "qmesh_LoadMaterialPathFile";
    return OnImagePath(kFn, hPath,
                       [&](CqStr& path, const std::string& text)
                       {
                           std::string full = text;
                           if (!qfile_IsAbsolutePath(text.c_str()))
                           {
                               // The mesh file names its images; they must stay in its folder.
                               const fs::path folder = fs::path(Slashes(dir ? dir : "")).lexically_normal();
                               // With dir "C:\m", the text "tex\a.png" gives "C:/m/tex/a.png" and
                               // passes, while "..\x.png" normalises to "C:/x.png", which is not
                               // under "C:/m", and is refused. With an empty dir IsUnder accepts
                               // anything, so there the test for a leading ".." does the work.
                               const fs::path joined = fs::path(Join(dir, text)).lexically_normal();
                               if (!IsUnder(joined, folder) || (!joined.empty() && *joined.begin() == ".."))
                                   return qelReportFailure(kFn, "image path leaves the mesh folder");
                               full = joined.generic_string();
                               // The variable is rewritten before the file is looked for, so after
                               // "file not found" it already holds the joined path.
                               if (!path.SetText(full.c_str()))
                                   return qelReportFailure(kFn, "invalid string handle");
                           }
                           // A folder is no image.
                           if (!qfile_FileExists(full.c_str()) || qfile_DirExists(full.c_str()))
                               return qelReportFailure(kFn, "file not found");
                           return true;
                       });
}

bool qmesh_LoadMaterialPaths(CqMesh* mesh, const char* dir)
{
    static const char* const reasons[3] = {"cannot load ambient material path name",
                                           "cannot load diffuse material path name",
                                           "cannot load specular material path name"};
    return ForEachImagePath("qmesh_LoadMaterialPaths", mesh, dir, false, &LoadPathFile, reasons);
}

// A path that is already relative is only checked against dir and stays as it is, even with
// copyImages. For an absolute one the host is asked for a form relative to dir, and the variable
// is rewritten only after the checks and any copy have succeeded.
bool qmesh_SaveMaterialPathFile(qelVar hPath, const char* dir, bool copyImages)
{
    static constexpr const char* kFn = "qmesh_SaveMaterialPathFile";
    return OnImagePath(kFn, hPath,
                       [&](CqStr& path, const std::string& original)
                       {
                           if (!qfile_IsAbsolutePath(original.c_str()))
                           {
                               if (!qfile_FileExists(Join(dir, original).c_str()))
                                   return qelReportFailure(kFn, "image file cannot be found");
                               return true;
                           }
                           if (!qfile_FileExists(original.c_str()))
                               return qelReportFailure(kFn, "image file does not exist");
                           CqStr folder;
                           if (!qfile_GetDir(original.c_str(), folder.GetHandle()))
                               return qelReportFailure(kFn, "cannot get material image path name");
                           CqStr fileName;
                           if (!qfile_TrimDir(original.c_str(), fileName.GetHandle()) || !fileName.GetText())
                               return qelReportFailure(kFn, "cannot get material image directory name");
                           const std::string name = fileName.GetText();
                           CqStr relative;
                           if (!qfile_TrimPath(original.c_str(), dir ? dir : "", relative.GetHandle()) ||
                               !relative.GetText())
                           {
                               if (copyImages &&
                                   !qfile_CopyFile(original.c_str(), Join(dir, name).c_str(), 0))
                                   return qelReportFailure(kFn, "cannot copy material image");
                               return true;
                           }
                           std::string stored = relative.GetText();
                           if (qfile_IsAbsolutePath(stored.c_str()))
                           {
                               // Outside the folder: with copyImages the image goes beside the file
                               // under its own name, so the path stays valid wherever the folder goes.
                               if (!copyImages)
                                   return true;
                               if (!qfile_CopyFile(original.c_str(), Join(dir, name).c_str(), 0))
                                   return qelReportFailure(kFn, "cannot copy material image");
                               stored = name;
                           }
                           else if (copyImages)
                           {
                               // A stored path "tex\a.png" with dir "C:/m" gives the target
                               // "C:/m/tex/a.png". When that is the original itself the copy is
                               // skipped, so a file is not copied onto itself; the comparison
                               // allows for differences in case and separators.
                               const std::string target = Join(dir, stored);
                               if (!SameNoCase(target.c_str(), Slashes(original).c_str()) &&
                                   !qfile_CopyFile(original.c_str(), target.c_str(), 0))
                                   return qelReportFailure(kFn, "cannot copy material image");
                           }
                           // A failed copy returns before this point, so the material then keeps
                           // its old path.
                           if (!path.SetText(stored.c_str()))
                               return qelReportFailure(kFn, "cannot copy path name");
                           return true;
                       });
}

bool qmesh_SaveMaterialPaths(CqMesh* mesh, const char* dir, bool copyImages)
{
    static const char* const reasons[3] = {"cannot save material ambient image path",
                                           "cannot save material diffuse image path",
                                           "cannot save material specular image path"};
    return ForEachImagePath("qmesh_SaveMaterialPaths", mesh, dir, copyImages, &qmesh_SaveMaterialPathFile,
                            reasons);
}

// --- geometry -------------------------------------------------------------------------

namespace
{
// The items of a coordinate buffer as vector3f, or null (reported) when the
// buffer is missing or holds items of another size. count is set either way.
qel::vector3f* Coords(const char* function, qelVar hBuf, const char* missing, int32_t& count)
{
    // Callers need count to read a null result. Null with a count above 0 means items of the wrong
    // size or no data pointer. Null with 0 means either a missing buffer, which has been reported,
    // or an empty one, which has not; callers tell these apart by testing the handle again.
    count = 0;
    if (!hBuf || qvar_GetTypeID(hBuf) != qVarID_buffer)
    {
        qelReportFailure(function, missing);
        return nullptr;
    }
    count = qbuffer_nItems(hBuf);
    if (count == 0)
        return nullptr;
    if (qbuffer_ItemSize(hBuf) != static_cast<int32_t>(sizeof(qel::vector3f)))
    {
        qelReportFailure(function, "buffer items are not type vector3f");
        return nullptr;
    }
    return static_cast<qel::vector3f*>(qbuffer_GetPtr(hBuf));
}
} // namespace

// Moves the vertices in place and leaves the normals alone, since a shift does not turn them. Sub
// meshes are not visited here, nor by the winding and axis functions below, so a caller who wants
// them changed has to go through them.
bool qmesh_Offset(CqMesh* mesh, float dx, float dy, float dz)
{
    static constexpr const char* kFn = "qmesh_Offset";
    if (!mesh)
        return qelReportFailure(kFn, "invalid mesh handle");
    int32_t n = 0;
    qel::vector3f* v = Coords(kFn, mesh->hVertBuf, "cannot get vertex buffer", n);
    // An empty vertex buffer is a success with nothing to move; a missing one fails.
    if (!v)
        return n == 0 && mesh->hVertBuf && qvar_GetTypeID(mesh->hVertBuf) == qVarID_buffer;
    const qel::vector3f d(dx, dy, dz);
    for (int32_t i = 0; i < n; ++i)
        v[i] = qel::vector3f::Add(v[i], d);
    return true;
}

bool qmesh_ReverseWindFaces(CqMesh* mesh)
{
    static constexpr const char* kFn = "qmesh_ReverseWindFaces";
    if (!mesh)
        return qelReportFailure(kFn, "invalid mesh handle");
    const auto reverse = [](CqMeshFaceGroup& group)
    {
        // The three index buffers are reordered alike, so that each corner keeps its own normal
        // and texture coordinate; an absent or empty one is skipped. The indices are taken as
        // separate triangles without a look at the group's mesh mode, so that is for the caller to
        // ensure.
        for (qelVar hIdx : {group.hVertIndexBuf, group.hNormIndexBuf, group.hTexIndexBuf})
        {
            const int32_t n = hIdx ? qbuffer_nItems(hIdx) : 0;
            if (n <= 0)
                continue;
            if (qbuffer_ItemSize(hIdx) != static_cast<int32_t>(sizeof(int32_t)))
                return qelReportFailure(kFn, "index buffer items are not type int");
            auto* idx = static_cast<int32_t*>(qbuffer_GetPtr(hIdx));
            if (!idx)
                continue;
            // Swapping the last two corners turns 0 1 2 into 0 2 1. With 7 indices only t = 0 and
            // t = 1 pass the test, so the incomplete third triangle is left as it is.
            for (int32_t t = 0; 3 * t + 2 < n; ++t)
                std::swap(idx[3 * t + 1], idx[3 * t + 2]);
        }
        return true;
    };
    return ForEachPart(kFn, *mesh, &CqMesh::nFaceGroups, &CqMesh::GetFaceGroup, "cannot get face group", reverse);
}

bool qmesh_SwapAxesToXrightZforwardYup(CqMesh* mesh)
{
    static constexpr const char* kFn = "qmesh_SwapAxesToXrightZforwardYup";
    if (!mesh)
        return qelReportFailure(kFn, "invalid mesh handle");
    const std::pair<qelVar, const char*> buffers[] = {{mesh->hVertBuf, "cannot get vertex buffer"},
                                                      {mesh->hNormBuf, "cannot get normal buffer"}};
    for (const auto& [hBuf, missing] : buffers)
    {
        int32_t n = 0;
        qel::vector3f* v = Coords(kFn, hBuf, missing, n);
        // Both buffers have to exist, but either may be empty: Coords then gives null with n = 0,
        // the next test accepts the handle and the loop does nothing.
        if (!v && n != 0)
            return false;
        if (!v && !(hBuf && qvar_GetTypeID(hBuf) == qVarID_buffer))
            return false;
        // (1, 2, 3) becomes (1, 3, -2). The new vector is complete before it is assigned, so y and
        // z are both read with their old values.
        for (int32_t i = 0; i < n; ++i)
            v[i] = {v[i].x, v[i].z, -v[i].y};
    }
    if (!qmesh_ReverseWindFaces(mesh))
        return qelReportFailure(kFn, "call to ReverseWindFaces failed");
    return true;
}

// Gives the reason back instead of reporting it, so that each caller can report under its own
// name. Only face group 0 is looked at; further groups are ignored. out is filled step by step, so
// after a failure it may be partly filled and must not be used.
const char* qmesh_AttachTriangles(CqMesh& mesh, qmesh_Triangles& out)
{
    if (!out.Verts.Attach(mesh.hVertBuf))
        return "cannot get mesh vertex buffer";
    if (mesh.nFaceGroups() < 1 || !mesh.GetFaceGroup(0, out.Group))
        return "cannot get mesh face group";
    if (out.Group.GetMeshMode() != MESHMODE_TRIANGLES)
        return "invalid mesh mode (MESHMODE_TRIANGLES expected)";
    if (!out.Indices.Attach(out.Group.hVertIndexBuf))
        return "cannot get face group vertex index buffer";
    return nullptr;
}

// The receiving side of CallMeshFunction: reads path, mesh, flags and options by position, not by
// name. Only the reads are tested, not the handles they give, so the caller has to check hMesh
// before using it.
std::optional<qmesh_FileArgs> qmesh_ReadFileArgs(qelVar args, const char* caller)
{
    const auto fail = [caller](const char* reason) -> std::optional<qmesh_FileArgs>
    {
        qelReportFailure(caller, reason);
        return std::nullopt;
    };
    CqList list;
    if (!args || qvar_GetTypeID(args) != qVarID_varlist || !list.Attach(args))
        return fail("cannot get arg list");
    const qelVar hFileName = list.GetItemI(0);
    const char* fileText = hFileName ? qstr_GetText(hFileName) : nullptr;
    if (!fileText)
        return fail("cannot get FileName arg");
    qmesh_FileArgs out;
    out.FileName = fileText;
    if (!list.GetItemValueI(1, qVarID_hvar, &out.hMesh))
        return fail("cannot get hMesh arg");
    if (!list.GetItemValueI(2, qVarID_uint, &out.Flags))
        return fail("cannot get flags arg");
    if (!list.GetItemValueI(3, qVarID_hvar, &out.hOptions))
        return fail("cannot get options arg");
    return out;
}

// Declares a function that answers with a bool and takes its arguments in the order
// CallMeshFunction sets them. A change of order or type here has to be made there and in
// qmesh_ReadFileArgs as well. No failure is reported from here; the caller gets only false.
bool qmesh_RegisterFileFunction(const char* name, const char* procName)
{
    CqList prototype;
    if (!prototype.Create())
        return false;
    prototype.CreateItem(qVarID_string, "FileName");
    prototype.CreateItem(qVarID_hvar, "hMesh");
    prototype.CreateItem(qVarID_uint, "Flags");
    prototype.CreateItem(qVarID_hvar, "hOptions");
    return qfunc_Load(name, procName, qVarID_bool, prototype.GetHandle()) != nullptr;
}
