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
    qhfx::AddCombo(options, "Axes", "XY plane, Z up|XZ plane, Y up", "XZ plane, Y up");
    qhfx::AddCombo(options, "FaceWinding", "Clockwise|Counter-clockwise", "Clockwise");
    qhfx::AddBool(options, "DecimatorPrompt", true);
}

bool RegisterAll()
{
    qhfx::RegisterFormats("DirectX mesh file", "x", "DirectX", AddOptions);
    CqList prototype;
    if (prototype.Create())
    {
        prototype.CreateItem(qVarID_string, "FileName");
        prototype.CreateItem(qVarID_hvar, "hMesh");
        prototype.CreateItem(qVarID_uint, "Flags");
        prototype.CreateItem(qVarID_hvar, "hOptions");
        qfunc_Load("file.X.SaveMesh", "qelSaveMesh", qVarID_bool, prototype.GetHandle());
    }
    return true;
}
} // namespace

extern "C"
{

    const char* qelGetApiVersion(void)
    {
        return "2.9.8";
    }

    bool qelInitPlugin(void)
    {
        return qelGuard("M4TRio_X::qelInitPlugin", true, [] { return RegisterAll(); });
    }

    QEL_GUARDED_ENTRY(M4TRio_X, qelSaveMesh, SaveXMeshFunction(rval, args))

    bool qelSaveMapFile(qelVar hMap, const char* FileName, qelVar hFormat, qelVar hProgBox)
    {
        return qelGuard("M4TRio_X::SaveMapFile", false,
                        [&] { return SaveXHeightField(hMap, FileName, hFormat, hProgBox); });
    }

} // extern "C"
