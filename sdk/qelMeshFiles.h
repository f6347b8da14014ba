#pragma once
// Mesh records as files, and edits of their geometry in place. The library
// reads no mesh format itself: each format's load and save are registered
// functions of mesh plug-ins ("file.<FORMAT>.LoadMesh" / "SaveMesh", called
// with FileName, the record's handle, Flags and an options handle), so a
// format whose plug-in is missing fails at the function lookup.
//
// Every function reports its failure as "<function> error:\r\n - <reason>"
// and returns false; a null mesh is refused.
#include <cstdint>
#include <optional>
#include <string>

#include "host/qel_api.h"
#include "sdk/CqBuffer.h"
#include "sdk/CqMesh.h"

// A proxy without a record gets a new empty one, which the loader fills.
[[nodiscard]] bool qmesh_LoadQMESH(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_LoadOBJ(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_LoadS3O(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
// By the extension (qmesh, obj, s3o; any case); material image paths are
// made absolute and the mesh is checked.
[[nodiscard]] bool qmesh_Load(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);

[[nodiscard]] bool qmesh_SaveQMESH(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_SaveOBJ(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_Save3DS(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_SaveX(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
[[nodiscard]] bool qmesh_SaveDAE(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);
// By the extension (qmesh, obj, 3ds, dae, x; any case).
[[nodiscard]] bool qmesh_Save(CqMesh* mesh, const char* path, uint32_t flags, qelVar hOptions);

// Registers a mesh plug-in's exported proc as one of those functions, with
// their four arguments and a bool result; false when the host refuses it
// (which the host reports).
bool qmesh_RegisterFileFunction(const char* name, const char* procName);

// The four arguments such a function is called with.
struct qmesh_FileArgs
{
    std::string FileName;
    qelVar hMesh = nullptr;
    uint32_t Flags = 0;
    qelVar hOptions = nullptr;
};
// Reads them from the function's argument list; nothing after a report
// under caller (a missing list, or a missing or mistyped argument).
std::optional<qmesh_FileArgs> qmesh_ReadFileArgs(qelVar args, const char* caller);

// A relative image path (read from a mesh file in dir) becomes dir/path; a
// path that would leave dir is refused and left as it was. An empty path
// passes unchanged.
[[nodiscard]] bool qmesh_LoadMaterialPathFile(qelVar hPath, const char* dir);
[[nodiscard]] bool qmesh_LoadMaterialPaths(CqMesh* mesh, const char* dir);
// Makes an image path relative to dir, the folder of the file being written.
// With copyImages an image outside dir is copied into it under its file
// name, which the path then becomes.
[[nodiscard]] bool qmesh_SaveMaterialPathFile(qelVar hPath, const char* dir, bool copyImages);
[[nodiscard]] bool qmesh_SaveMaterialPaths(CqMesh* mesh, const char* dir, bool copyImages);

// What a writer of triangle meshes reads first: the vertex buffer, the first
// face group (of triangles) and that group's vertex index buffer.
struct qmesh_Triangles
{
    CqBuffer Verts;
    CqMeshFaceGroup Group;
    CqBuffer Indices;
};
// Attaches them from mesh; null on success, else the reason.
const char* qmesh_AttachTriangles(CqMesh& mesh, qmesh_Triangles& out);

// Adds (dx, dy, dz) to every vertex.
[[nodiscard]] bool qmesh_Offset(CqMesh* mesh, float dx, float dy, float dz);
// Corner order (a, b, c) of every whole triple of each face group's index
// buffers becomes (a, c, b); items after the last whole triple stay.
[[nodiscard]] bool qmesh_ReverseWindFaces(CqMesh* mesh);
// (x, y, z) becomes (x, z, -y) for vertices and normals, and the winding is
// reversed to keep the faces' sides.
[[nodiscard]] bool qmesh_SwapAxesToXrightZforwardYup(CqMesh* mesh);
