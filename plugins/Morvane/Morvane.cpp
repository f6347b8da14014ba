// The mesh viewer plug-in: shows a mesh record in a 3D window for the host
// and other plug-ins (the decimator previews through it), and views a
// decimated copy of the project's height field or a mesh file.
#include <string>

#include "CMorvaneDlg.h"
#include "MorvaneRules.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
// The one viewer window object of the plug-in, from the plug-in's start to
// its shutdown (the toolkit is still up then, so the window goes with it).
CMorvaneDlg* s_pViewer = nullptr;
// Creates the object on first use, so callers never get null. InitPlugin calls it early;
// ShutdownViewer tests the pointer itself, so as not to create a viewer just to delete it.
CMorvaneDlg& Viewer()
{
    if (!s_pViewer)
        s_pViewer = new CMorvaneDlg;
    return *s_pViewer;
}

// False for a null handle or when the value can't be set.
bool SetRval(qelVar hRval, bool value)
{
    return hRval && qvar_SetValueEx(hRval, qVarID_bool, &value);
}

// Fetches one argument by position in the wanted type. A null list, a missing item or a failed
// read all give false, and the callers then give up before they change the viewer.
bool ReadArg(qelVar hArgs, int index, int32_t typeId, void* out)
{
    const qelVar item = hArgs ? qlist_GetItemI(hArgs, index) : nullptr;
    return item && qvar_GetValueEx(item, typeId, out);
}

void CloseViewer()
{
    CMorvaneDlg& v = Viewer();
    if (v.IsOpen())
        v.CloseWnd();
}

void OpenViewer()
{
    CMorvaneDlg& v = Viewer();
    if (v.IsOpen())
        return;
    // Window() must pick the modeless frame from here on.
    v.m_bModal = false;
    v.OpenModeless();
}

// Only stores the values. The clip planes reach OpenGL when the projection is next built, so the
// callers set the camera before DoModal.
void SetCamera(const morvane::CameraSetup& c)
{
    CMorvaneDlg& v = Viewer();
    v.m_CamPos[0] = c.Pos.x;
    v.m_CamPos[1] = c.Pos.y;
    v.m_CamPos[2] = c.Pos.z;
    v.m_AzimDeg = c.AzimDeg;
    v.m_ElevDeg = c.ElevDeg;
    v.m_NearClip = c.NearClip;
    v.m_FarClip = c.FarClip;
}

// Decimates the height field into a local mesh and shows that in a modal run. An empty height
// field, or a decimation that returns false, ends the command with true and no window.
bool ViewHF()
{
    CqMap hf;
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF || !hf.Attach(hHF))
        return false;
    const int w = hf.GetWidth();
    const int h = hf.GetHeight();
    if (w == 0 || h == 0)
    {
        qapp_MessageBox("The heightfield is not initialised!", platform::MB_OK | platform::MB_ICONERROR);
        return true;
    }
    CqMesh mesh;
    if (!mesh.Create())
        return false;
    // 2 normals, 256 the decimation dialog without its preview.
    if (!kvMeshDecimator_DecimateHF_UI(hHF, &mesh, 258, nullptr))
        return true;
    const float s = hf.GetHorizScale();
    float zc = 0.0f;
    // The height at the middle of the map, for example pixel (256, 256) of a 513 by 513 field, is
    // passed on to the conversion; it stays 0 if the pixel can't be read.
    hf.GetPixel(w / 2, h / 2, &zc);
    if (auto* xyz = static_cast<float*>(qbuffer_GetPtr(mesh.hVertBuf)); xyz && s != 0.0f)
        morvane::ToPixelUnits(xyz, static_cast<size_t>(qbuffer_nItems(mesh.hVertBuf)), s, w, h, zc);
    CMorvaneDlg& v = Viewer();
    // Lent without a copy: the local mesh outlives the modal run, and the viewer forgets it when
    // the run ends. This fails while the viewer is open, in which case the camera is left as it
    // was.
    if (!v.LoadMesh(mesh.GetHandle(), 0))
        return false;
    SetCamera(morvane::HeightFieldCamera(w, h));
    return v.DoModal() != 0;
}

constexpr const char* kMeshFilter = "Supported mesh files|*.qmesh;*.obj|Qelmite mesh files (*.qmesh)|*.qmesh|"
                                    "Wavefront object files (*.obj)|*.obj|All files (*.*)|*.*|";

// Lets the user pick a mesh file and shows it in a modal run. Leaving the file dialog without a
// choice counts as success. As in ViewHF, the mesh is a local one lent to the viewer for the run.
bool ViewMeshFile()
{
    CqStr resources;
    if (!resources.Create() || !qapp_GetPath("M4TR.Resources", resources))
        return false;
    const std::string folder = std::string(resources.GetText() ? resources.GetText() : "") + "/Meshes";
    CqFileSel selector;
    if (!selector.Init(true, nullptr, kMeshFilter, nullptr, folder.c_str()))
        return false;
    if (!selector.EditUI("Select mesh file", 0, nullptr))
        return true;
    CqStr path;
    if (!path.Create() || !selector.GetPathA(path.GetHandle()) || !path.GetText())
        return qelReportFailure("Morvane::ViewMeshUI", "cannot get filesel name");
    std::string file = path.GetText();
    // A relative name is taken to be within the mesh folder that the dialog was opened on.
    if (!qfile_IsAbsolutePath(file.c_str()))
        file = folder + "/" + file;
    CqMesh mesh;
    if (!qmesh_Load(&mesh, file.c_str(), 0, nullptr))
        return qelReportFailure("Morvane::ViewMeshUI", "cannot load mesh file");
    CMorvaneDlg& v = Viewer();
    if (!v.LoadMesh(mesh.GetHandle(), 0))
        return false;
    morvane::CameraSetup camera;
    // The camera is about 14.1 units from the origin (the root of 10 * 10 + 10 * 10), between the
    // clip distances 1 and 20. This suits a mesh a few units across that lies around the origin.
    camera.Pos = {0.0, -10.0, 10.0};
    camera.AzimDeg = 0.0f;
    camera.ElevDeg = -45.0f;
    camera.NearClip = 1.0f;
    camera.FarClip = 20.0f;
    SetCamera(camera);
    return v.DoModal() != 0;
}

// Each row gives the public name, the exported entry, the result type and the arguments. The entry
// names must match those in the extern "C" block below, and the order of the arguments must match
// the indices used with ReadArg. Menu items are added only once the functions they name are
// registered.
bool RegisterFunctions()
{
    const qelFuncSpec table[] = {
        {"Morvane.DoModal", "ExtDoModal", qVarID_bool, {}},
        {"Morvane.ShowWnd", "ExtOpenWnd", qVarID_bool, {}},
        {"Morvane.HideWnd", "ExtCloseWnd", qVarID_bool, {}},
        {"Morvane.ToggleWnd", "ExtToggleWnd", qVarID_bool, {}},
        {"Morvane.IsShown", "ExtIsOpen", qVarID_bool, {}},
        {"Morvane.SetCameraPos",
         "ExtSetCameraPos",
         qVarID_bool,
         {{"x", qVarID_float},
          {"y", qVarID_float},
          {"z", qVarID_float},
          {"AzimDeg", qVarID_float},
          {"ElevDeg", qVarID_float}}},
        {"Morvane.SetClipPlanes", "ExtSetClipPlanes", qVarID_bool, {{"NearClip", qVarID_float}, {"FarClip", qVarID_float}}},
        {"Morvane.LoadMesh", "ExtLoadMesh", qVarID_bool, {{"hMesh", qVarID_hvar}, {"Flags", qVarID_uint}}},
        {"Morvane.ViewHF", "ExtViewHF", qVarID_void, {}},
        // Not called by anyone by name: registered so that the menu offers it.
        {"Morvane.ViewMeshUI", "ViewMeshUI", qVarID_void, {}},
    };
    if (!qfunc_LoadAll(table))
        return false;
    qmenu_InsertItem("Morvane.ViewHF", "View heightfield mesh", 0, 0);
    // A menu text is a path in the menu tree, so it holds no dots.
    qmenu_InsertItem("Morvane.ViewMeshUI", "View mesh file", 0, 0);
    return true;
}

// Closing comes first because it stops the timer, releases the context and stores the settings,
// all of which need the frame. The pointer is cleared so that a second call does nothing.
void ShutdownViewer()
{
    if (!s_pViewer)
        return;
    CloseViewer();
    s_pViewer->DropMesh();
    delete s_pViewer;
    s_pViewer = nullptr;
}

bool DoModalBody(qelVar hRval)
{
    CMorvaneDlg& v = Viewer();
    // The result value false tells the caller that a viewer is already open, while the call itself
    // still returns true.
    if (v.IsOpen())
        return SetRval(hRval, false), true;
    v.DoModal();
    SetRval(hRval, true);
    return true;
}

bool OpenWndBody(qelVar hRval)
{
    SetRval(hRval, false);
    OpenViewer();
    SetRval(hRval, true);
    return true;
}

bool SetCameraPosBody(qelVar hRval, qelVar hArgs)
{
    float v[5] = {};
    // All five values are read before any is stored, so a missing argument leaves the camera as it
    // was. An open viewer shows the new position with its next frame, since glDrawScene reads it
    // every time.
    for (int i = 0; i < 5; ++i)
        if (!ReadArg(hArgs, i, qVarID_float, &v[i]))
            return false;
    CMorvaneDlg& d = Viewer();
    d.m_CamPos[0] = v[0];
    d.m_CamPos[1] = v[1];
    d.m_CamPos[2] = v[2];
    d.m_AzimDeg = v[3];
    d.m_ElevDeg = v[4];
    SetRval(hRval, true);
    return true;
}

bool SetClipPlanesBody(qelVar hRval, qelVar hArgs)
{
    float nearClip = 0.0f, farClip = 0.0f;
    if (!ReadArg(hArgs, 0, qVarID_float, &nearClip) || !ReadArg(hArgs, 1, qVarID_float, &farClip))
        return false;
    CMorvaneDlg& d = Viewer();
    d.m_NearClip = nearClip;
    d.m_FarClip = farClip;
    // Unlike the camera position, the clip planes are part of the projection, which isn't rebuilt
    // for each frame. A closed viewer picks them up in InitRenderer.
    if (d.IsOpen())
        d.UpdateViewport();
    SetRval(hRval, true);
    return true;
}

// The record must be a list, and both arguments are required. A caller that deletes its record
// while the viewer may still draw it needs bit 0 of the flags, which makes a copy. If the viewer
// is open or the record is refused, the result value is false.
bool LoadMeshBody(qelVar hRval, qelVar hArgs)
{
    qelVar hMesh = nullptr;
    uint32_t flags = 0;
    if (!ReadArg(hArgs, 0, qVarID_hvar, &hMesh) || !hMesh || !qvar_IsType(hMesh, qVarID_varlist))
        return false;
    if (!ReadArg(hArgs, 1, qVarID_uint, &flags))
        return false;
    return SetRval(hRval, Viewer().LoadMesh(hMesh, flags));
}

// The viewer window object first, then the functions that show it.
bool InitPlugin()
{
    Viewer();
    return RegisterFunctions();
}
} // namespace

// C linkage keeps the entry names unmangled, so that they can be found under the names given in
// the function table.
extern "C"
{
    QEL_DECLARE_API_VERSION("10.9.0")

    QEL_GUARDED_INIT(Morvane, InitPlugin())

    QEL_GUARDED_SHUTDOWN(Morvane, ShutdownViewer())

    QEL_GUARDED_ENTRY(Morvane, ExtDoModal, DoModalBody(rval))
    QEL_GUARDED_ENTRY(Morvane, ExtOpenWnd, OpenWndBody(rval))
    QEL_GUARDED_ENTRY(Morvane, ExtCloseWnd, (CloseViewer(), SetRval(rval, true), true))
    QEL_GUARDED_ENTRY(Morvane, ExtToggleWnd, (Viewer().IsOpen() ? CloseViewer() : OpenViewer(), true))
    QEL_GUARDED_ENTRY(Morvane, ExtIsOpen, SetRval(rval, Viewer().IsOpen()))
    QEL_GUARDED_ENTRY(Morvane, ExtSetCameraPos, SetCameraPosBody(rval, args))
    QEL_GUARDED_ENTRY(Morvane, ExtSetClipPlanes, SetClipPlanesBody(rval, args))
    QEL_GUARDED_ENTRY(Morvane, ExtLoadMesh, LoadMeshBody(rval, args))
    QEL_GUARDED_ENTRY(Morvane, ExtViewHF, ViewHF())
    QEL_GUARDED_ENTRY(Morvane, ViewMeshUI, ViewMeshFile())
} // extern "C"
