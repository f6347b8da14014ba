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
void AddFormatOptions(qelVar hFormat)
{
    (void)qformat_SetFlags(hFormat, 8); // a format without the flag is only missing from the export list
    CqList options;
    if (!options.Attach(qformat_GetOptionList(hFormat)))
        return;
    qhfx::AddCombo(options, "Axes", "XY plane, Z up|XZ plane, Y up", "XY plane, Z up");
    qhfx::AddCombo(options, "FaceWinding", "Clockwise|Counter-clockwise", "Counter-clockwise");
    const bool prompt = true;
    options.SetItemValueA("DecimatorPrompt", qVarID_bool, &prompt);
}

bool RegisterAll()
{
    if (const qelVar h = qformat_Create("Heightfield", "Wavefront object file", "obj", "Wavefront"))
        AddFormatOptions(h);
    if (const qelVar h = qformat_CreateGeneric(qMapType_HF, "Wavefront object file", "obj", "Wavefront"))
        AddFormatOptions(h);
    CqList prototype;
    const std::pair<const char*, const char*> functions[] = {{"file.OBJ.LoadMesh", "LoadMesh"},
                                                             {"file.OBJ.SaveMesh", "SaveMesh"}};
    for (const auto& [name, exportName] : functions)
    {
        prototype.DelAll();
        prototype.CreateItem(qVarID_string, "FileName");
        prototype.CreateItem(qVarID_hvar, "hMesh");
        prototype.CreateItem(qVarID_uint, "Flags");
        prototype.CreateItem(qVarID_hvar, "hOptions");
        qfunc_Load(name, exportName, qVarID_bool, prototype.GetHandle());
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
        return qelGuard("M4TRio_OBJ::qelInitPlugin", true, [] { return RegisterAll(); });
    }

    QEL_GUARDED_ENTRY(M4TRio_OBJ, SaveMesh, SaveObjMesh(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_OBJ, LoadMesh, LoadObjMesh(rval, args))

    bool qelSaveMapFile(qelVar hMap, const char* FileName, qelVar hFormat, qelVar hProgBox)
    {
        return qelGuard("M4TRio_OBJ::SaveMapFile", false,
                        [&] { return SaveObjHeightField(hMap, FileName, hFormat, hProgBox); });
    }

} // extern "C"
