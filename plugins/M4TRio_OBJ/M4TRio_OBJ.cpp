// Wavefront OBJ meshes: "file.OBJ.SaveMesh" writes a mesh record with its
// materials for other plug-ins (the decimator's export among them), and the
// OBJ height-field formats are registered for the host's map export;
// "file.OBJ.LoadMesh" reads OBJ files with their material libraries.
#include "ObjHeightField.h"
#include "ObjLoad.h"
#include "ObjWriter.h"
#include "platform/VersionInfo.h"
#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
// The three options of both height-field formats, at their defaults.
void AddOptions(CqList& options)
{
    qhfx::AddMeshOptions(options, false, false);
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.8")

    QEL_GUARDED_INIT(M4TRio_OBJ,
                     qhfx::RegisterExporter("Wavefront object file", "obj", "Wavefront", AddOptions,
                                            {{"file.OBJ.LoadMesh", "LoadMesh"},
                                             {"file.OBJ.SaveMesh", "SaveMesh"}}))

    QEL_GUARDED_ENTRY(M4TRio_OBJ, SaveMesh, SaveObjMesh(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_OBJ, LoadMesh, LoadObjMesh(rval, args))

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_OBJ, SaveObjHeightField(hMap, FileName, hFormat, hProgress))

} // extern "C"
