// DirectX .X meshes: "file.X.SaveMesh" writes any mesh record as a text .X
// file for other plug-ins, and height fields are saved as .X through the
// map file format hook, as the full grid or through the mesh decimator.
#include "XWriter.h"
#include "platform/VersionInfo.h"
#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
void AddOptions(CqList& options)
{
    qhfx::AddMeshOptions(options, true, true);
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.8")

    QEL_GUARDED_INIT(M4TRio_X, qhfx::RegisterExporter("DirectX mesh file", "x", "DirectX", AddOptions,
                                                      {{"file.X.SaveMesh", "qelSaveMesh"}}))

    QEL_GUARDED_ENTRY(M4TRio_X, qelSaveMesh, SaveXMeshFunction(rval, args))

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_X, SaveXHeightField(hMap, FileName, hFormat, hProgress))

} // extern "C"
