// The mesh decimator: height fields become decimated triangle meshes in mesh
// records, by registered name ("calc.mesh.DecimateHF") for scripts and other
// plug-ins, interactively with the maximum error chosen in the decimation
// dialog ("UI.MeshDecimator.DecimateUI"), and exported as mesh files from the
// File > Export menu ("UI.MeshDecimator.ExportMeshUI").
#include <string>

#include "CDeciHF.h"
#include "DecimatorUI.h"
#include "MeshNormals.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr uint32_t kFlagNormals = 0x2;
constexpr uint32_t kFlagTexCoords = 0x4;

// Keeps only the pointer to the function name, so the name must outlive the object; string
// literals do. Fail passes on the result of the report, which lets callers report and return in
// one statement.
class Call
{
  public:
    explicit Call(const char* function) : m_Function(function) {}
    bool Fail(const char* reason) const { return qelReportFailure(m_Function, reason); }

  private:
    const char* m_Function;
};

// The arguments shared by both decimations, the maximum error aside.
struct DecimateArgs
{
    qelVar hHF = nullptr;
    qelVar hMesh = nullptr;
    // The interactive call reads no MaxError argument, so this is the value ChooseMaxError is
    // handed.
    float maxError = 1.0f;
    uint32_t flags = 0;
    qelVar hOptions = nullptr;
};

bool SetBool(CqVar& rval, bool value)
{
    return rval.SetValueEx(qVarID_bool, &value);
}

// Both decimations; the interactive one takes no MaxError and lets the user
// choose it once the decimator is ready.
bool DecimateHF(qelVar rvalHandle, qelVar args, bool interactive)
{
    const Call c(interactive ? "kvMeshDecimator::DecimateUI" : "kvMeshDecimator::Decimate");
    CqVar rval;
    // The result is set to false before anything else can fail, so an early return leaves the
    // caller with false. Only the last statement of the function changes it to true.
    if (!rvalHandle || !rval.Attach(rvalHandle) || !SetBool(rval, false))
        return c.Fail("cannot set rval");
    CqList list;
    if (!args || qvar_GetTypeID(args) != qVarID_varlist || !list.Attach(args))
        return c.Fail("cannot get arg list");
    DecimateArgs a;
    // Counts argument positions, which must match the lists in RegisterFunctions. For the
    // interactive call the test of MaxError stops before next++, so Flags is argument 2 and the
    // options 3; otherwise they are 3 and 4.
    int next = 0;
    if (!list.GetItemValueI(next++, qVarID_hvar, &a.hHF))
        return c.Fail("cannot get heightfield");
    if (!list.GetItemValueI(next++, qVarID_hvar, &a.hMesh))
        return c.Fail("cannot get mesh");
    if (!interactive && !list.GetItemValueI(next++, qVarID_float, &a.maxError))
        return c.Fail("cannot get MaxError value");
    if (!list.GetItemValueI(next++, qVarID_uint, &a.flags))
        return c.Fail("cannot get Flags value");
    if (!list.GetItemValueI(next++, qVarID_hvar, &a.hOptions))
        return c.Fail("cannot get options arg");
    CqList options;
    if (a.hOptions && !options.Attach(a.hOptions))
        return c.Fail("cannot attach options arg");
    // A caller that stores the mesh in a format with size limits names them,
    // so that the dialog refuses a mesh the save would refuse afterwards.
    meshdlg::MeshLimits limits;
    // The results of these reads are not checked, which makes both limits optional.
    if (a.hOptions)
    {
        options.GetItemValueA("MaxTriangles", qVarID_int, &limits.MaxTriangles);
        options.GetItemValueA("MaxVertices", qVarID_int, &limits.MaxVertices);
    }

    CqMap map;
    // The type is tested before attaching, and an empty map is turned away before its map type is
    // looked at.
    if (!a.hHF || qvar_GetTypeID(a.hHF) != qVarID_map || !map.Attach(a.hHF))
        return c.Fail("invalid heightfield handle");
    if (map.nPixels() == 0)
        return c.Fail("heightfield is not initialised");
    if (map.GetMapType() != qMapType_HF)
        return c.Fail("map argument is not a heightfield");
    const float scale = map.GetHorizScale();
    const int32_t width = map.GetWidth();
    const int32_t height = map.GetHeight();

    CDeciHF deci;
    if (!deci.InitData(a.hHF, a.flags, !interactive))
        return c.Fail("cannot initialise decimator heightfield");
    if (interactive)
    {
        // Bit 0x1 of the flags supplies the starting choice. The setting is written back to the
        // decimator after the dialog, because InitData has already been given the original flags.
        bool bruteForce = (a.flags & 0x1) != 0;
        switch (ChooseMaxError(a.hHF, deci, a.flags, a.maxError, bruteForce, limits))
        {
        case DeciChoice::Ok: break;
        // Cancelling is no error: the function itself returns true, but rval still holds the false
        // set at the start, so the caller can tell that no mesh was made.
        case DeciChoice::Cancelled:
            qelWriteToLog("kvMeshDecimator::DecimateUI report:\r\n - operation cancelled by user");
            return true;
        case DeciChoice::Unavailable: return false;
        }
        deci.SetFlags(0x1, bruteForce);
    }

    CqMesh mesh;
    if (!a.hMesh || qvar_GetTypeID(a.hMesh) != qVarID_varlist)
        return c.Fail("cannot attach mesh");
    // The caller supplies the list that holds the mesh. An empty list is turned into a new mesh
    // record; one with items must already be a mesh and is reused.
    if (qlist_nItems(a.hMesh) > 0)
    {
        if (!mesh.Attach(a.hMesh))
            return c.Fail("cannot attach mesh");
    }
    else if (!mesh.CreateData(a.hMesh))
        return c.Fail("cannot create mesh data");

    CqBuffer verts;
    if (!mesh.hVertBuf || !verts.Attach(mesh.hVertBuf))
        return c.Fail("invalid hVertBuffer argument");
    CqMeshFaceGroup group;
    if (mesh.NewFaceGroup(group, interactive ? "Terrain" : "TerrainFaceGroup") < 0)
        return c.Fail("cannot create mesh face group");
    // A reused mesh may still hold vertices, so they are released before RenderMesh is given the
    // same buffer for the new ones.
    if (qbuffer_MemSize(mesh.hVertBuf) > 0)
        qbuffer_Free(mesh.hVertBuf);
    CqBuffer faces;

    if (!deci.RenderMesh(a.maxError, mesh.hVertBuf, faces.GetHandle(), true))
        return c.Fail("cannot generate decimated mesh");
    group.Init(MESHMODE_TRIANGLES, nullptr, faces.GetHandle(), nullptr, nullptr);

    // Both layers copy the vertex indices of the face group and read the finished vertices, so
    // they come after RenderMesh and the group setup. Flags of 0x6 ask for both, 0 for neither.
    if ((a.flags & kFlagNormals) && !GenNormals(mesh.GetHandle()))
        return c.Fail("cannot generate mesh normals");
    if ((a.flags & kFlagTexCoords) && !GenTexCoords(mesh.GetHandle(), scale, width, height))
        return c.Fail("cannot generate mesh texture coordinates");
    // A name that a reused mesh already carries is kept.
    const char* name = mesh.GetName();
    if (!name || !*name)
        mesh.SetName("TerrainMesh");
    return SetBool(rval, true) || c.Fail("cannot set rval");
}

bool RegisterFunctions()
{
    // The second string of each row is the name of an entry declared at the end of this file. The
    // order of the arguments is the order in which DecimateHF reads them, so change the two
    // together.
    const qelFuncSpec table[] = {
        {"calc.mesh.DecimateHF",
         "Decimate",
         qVarID_bool,
         {{"pHF", qVarID_hvar},
          {"hMesh", qVarID_hvar},
          {"MaxError", qVarID_float},
          {"Flags", qVarID_uint},
          {"hOptions", qVarID_hvar}}},
        {"UI.MeshDecimator.DecimateUI",
         "DecimateUI",
         qVarID_bool,
         {{"pHF", qVarID_hvar}, {"hMesh", qVarID_hvar}, {"Flags", qVarID_uint}, {"hOptions", qVarID_hvar}}},
        {"UI.MeshDecimator.ExportMeshUI", "ExportMeshUI", qVarID_void, {}},
    };
    // The functions are registered before the menu item is added, because the item refers to its
    // function by the registered name.
    if (!qfunc_LoadAll(table))
        return false;
    qmenu_InsertItem("UI.MeshDecimator.ExportMeshUI", "Export optimised mesh", 3, 0);
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(kvMeshDecimator, Decimate, DecimateHF(rval, args, false))
    QEL_GUARDED_ENTRY(kvMeshDecimator, DecimateUI, DecimateHF(rval, args, true))
    QEL_GUARDED_ENTRY(kvMeshDecimator, ExportMeshUI, RunExportMeshUI())

    QEL_GUARDED_INIT(kvMeshDecimator, RegisterFunctions())

} // extern "C"
