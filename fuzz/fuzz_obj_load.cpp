// OBJ meshes as a plug-in loads them: qmesh_Load through the OBJ plug-in,
// loaded from its built file as the program loads it, which reads the file
// and its material libraries and builds the mesh record (buffers, face
// groups, materials), then the material paths and the mesh's check. The
// input is the OBJ file, and it is also its own material library when it
// names "in.obj" in an mtllib line; "lib.mtl" beside it names images in and
// out of the folder, "missing.mtl" one that does not exist.
//
// A mesh that loads must hold only indices inside its buffers, with face
// groups of whole triangles or quadrilaterals, and material images that
// exist, are files, and are absolute and normalised (relative ones are
// joined to the OBJ file's folder and refused when they leave it).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PluginSetup.h"
#include "host/CExtDLL.h"
#include "maps/MapsRegister.h"
#include "project/calllist/HostFn_Common.h"
#include "sdk/CqMesh.h"
#include "sdk/qelBinding.h"
#include "sdk/qelMeshFiles.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"
#include "vars/CFileSelector.h"

using m4tr::fuzz::Fail;

namespace
{
std::filesystem::path g_Dir;
std::filesystem::path g_Outside; // named by its absolute path in lib.mtl

bool BindInProcess()
{
    auto finder = reinterpret_cast<qelFindFuncProc>(m4tr::fuzz::PluginManager().GetFuncHandle("app.GetFuncHandle"));
    void* pData = nullptr;
    CVar* pID = nullptr;
    const char* path = "Extensions.DllHandles.FuzzObjLoad";
    const std::string file = "FuzzObjLoad_x64.qel";
    return finder && SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) &&
           SettingsTree().GetItemA(path, &pID) &&
           SetAppValue("Extensions.DllInfo.FuzzObjLoad.FileName", VarID_string, &file) &&
           qelInitAPI(finder, ToHandle(pID));
}

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every index of a side buffer within its coordinate buffer.
void CheckIndices(qelVar hIdx, int32_t nCoords, int32_t nCorners, const char* what)
{
    const int32_t n = qbuffer_nItems(hIdx);
    if (n == 0)
        return;
    if (n != nCorners || qbuffer_ItemType(hIdx) != qVarID_int)
        Fail(std::string(what) + " index buffer of another size or type");
    const auto* p = static_cast<const int32_t*>(qbuffer_GetPtr(hIdx));
    for (int32_t i = 0; i < n; ++i)
        if (!p || p[i] < 0 || p[i] >= nCoords)
            Fail(std::string(what) + " index " + std::to_string(p ? p[i] : -1) + " outside its buffer");
}

void CheckMesh(const CqMesh& mesh, const std::string& input)
{
    const int32_t nVerts = qbuffer_nItems(mesh.hVertBuf);
    for (int g = 0; g < mesh.nFaceGroups(); ++g)
    {
        CqMeshFaceGroup group;
        int32_t mode = 0;
        if (!mesh.GetFaceGroup(g, group) || !qvar_GetValueEx(group.hMeshMode, qVarID_int, &mode))
            Fail("a face group cannot be read");
        const int32_t nCorners = qbuffer_nItems(group.hVertIndexBuf);
        const int corners = mode == MESHMODE_TRIANGLES ? 3 : mode == 7 ? 4 : 0;
        if (!corners || nCorners % corners != 0)
            Fail("a face group of mode " + std::to_string(mode) + " with " + std::to_string(nCorners) + " corners");
        CheckIndices(group.hVertIndexBuf, nVerts, nCorners, "vertex");
        CheckIndices(group.hNormIndexBuf, qbuffer_nItems(mesh.hNormBuf), nCorners, "normal");
        CheckIndices(group.hTexIndexBuf, qbuffer_nItems(mesh.hTexBuf), nCorners, "texture");
    }
    for (int i = 0; i < mesh.nMaterials(); ++i)
    {
        CqMeshMtl material;
        if (!mesh.GetMaterial(i, material))
            Fail("a material cannot be read");
        for (const qelVar h : {material.hAmbImageFile, material.hDiffImageFile, material.hSpecImageFile})
        {
            const char* text = h ? qstr_GetText(h) : nullptr;
            if (!text || !*text)
                continue;
            const std::filesystem::path path = text;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec))
                Fail("material image '" + path.string() + "' is no file");
            // Relative paths are joined to the folder and must stay in it;
            // only one written absolute may lie elsewhere.
            if (!path.is_absolute() || path.lexically_normal() != path)
                Fail("material image '" + path.string() + "' is not absolute and normal");
            if (path.string().rfind((g_Dir / "").string(), 0) != 0 && input.find(path.string()) == std::string::npos &&
                path != g_Outside)
                Fail("material image '" + path.string() + "' outside the OBJ file's folder");
        }
    }
}
} // namespace

// The host's variables make many small allocations per input: the
// sanitizer's 30-frame allocation stacks, its fill of each new block and a
// 256 MB quarantine (paged in and out again) took more time than the code
// under test. Reports keep 5 frames of where a block was made, and a use
// after free is caught while the block is among the last 32 MB freed.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=5:max_malloc_fill_size=0:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    m4tr::fuzz::Init();
    const bool ok = VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
                    HOST_RegisterTypes() && MAPS_RegisterTypes() &&
                    // The file functions the SDK's mesh services call.
                    PROJECT_RegisterHostFunctions() && m4tr::fuzz::LoadPlugins({{"M4TRio_OBJ", M4TR_OBJ_PLUGIN_FILE}}) && BindInProcess() &&
                    // An image type for "usemtl picture.png".
                    qformat_CreateGeneric(qMapType_RGB, "Fuzz image", "png", "Fuzz") != nullptr;
    if (!ok)
        Fail("the OBJ plug-in cannot be loaded");
    g_Dir = m4tr::fuzz::FreshFolder("mesh");
    Write(g_Dir / "tex.png", "image");
    g_Outside = m4tr::fuzz::WorkDir() / "outside.png";
    Write(g_Outside, "image");
    std::filesystem::create_directories(g_Dir / "sub");
    Write(g_Dir / "sub" / "deep.png", "image");
    Write(g_Dir / "lib.mtl", "newmtl stone\nKa 0.1 0.2 0.3\nKd 1 1 1\nKs 0 0 0\nNs 8\nd 0.5\nillum 2\n"
                             "map_Kd tex.png\nmap_Ka sub/deep.png\nmap_Ks ../outside.png\n"
                             "newmtl far\nmap_Kd " + g_Outside.string() + "\n");
    Write(g_Dir / "missing.mtl", "newmtl missing\nmap_Kd gone.png\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = m4tr::fuzz::WriteInput("mesh/in.obj", data, size);
    CqMesh mesh; // owns its record
    if (!mesh.Create())
        Fail("a mesh record cannot be created");
    if (qmesh_Load(&mesh, path.c_str(), size % 2, nullptr))
        CheckMesh(mesh, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
