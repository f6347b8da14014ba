/*
 * Shows a decimated mesh in the viewer by calling the registered Morvane functions in a fixed
 * order: load the mesh, place the camera, set the clip planes, run the modal window. The vertices
 * are first rescaled in the caller's own buffer, so a second call with the same buffer would shift
 * and shrink them again. Each step runs only if the one before it succeeded.
 */
#include "ViewerPreview.h"

#include <algorithm>
#include <cstdio>

#include "MeshNormals.h"
#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace
{
void PreviewBox(const char* text, uint32_t style = platform::MB_OK)
{
    qapp_MessageBox(text, style);
}
} // namespace

bool PreviewDecimatedMesh(qelVar hVerts, qelVar hFaces, int w, int h, float s, const char* caller,
                          const char* tileNote)
{
    if (!(s > 0.0f))
        return qelReportFailure(caller, "invalid horiz scale");
    if (auto* xyz = static_cast<float*>(qbuffer_GetPtr(hVerts)))
        for (int32_t i = 0, n = qbuffer_nItems(hVerts); i < n; ++i, xyz += 3)
        {
            // With w = 1024 and s = 10, x = 5120 becomes 512 - 512 = 0, the middle of the map.
            // Heights are divided by s too, which keeps the proportions.
            xyz[0] = xyz[0] / s - static_cast<float>(w) * 0.5f;
            xyz[1] = xyz[1] / s - static_cast<float>(h) * 0.5f;
            xyz[2] = xyz[2] / s;
        }
    CqFunc load;
    if (!qfunc_GetFunc("Morvane.LoadMesh") || !load.GetFunc("Morvane.LoadMesh"))
    {
        PreviewBox("Cannot get Morvane.LoadMesh function!");
        return false;
    }
    CqMesh mesh;
    CqMeshFaceGroup group;
    // The order matters: GenNormals reads the vertices and the indices of face group 0, which the
    // calls before it supply.
    if (!mesh.Create() || !mesh.SetCoords(hVerts, nullptr, nullptr) || mesh.NewFaceGroup(group, "") < 0 ||
        !group.Init(MESHMODE_TRIANGLES, nullptr, hFaces, nullptr, nullptr) || !GenNormals(mesh.GetHandle()))
        return qelReportFailure(caller, "cannot generate normals");

    const qelVar hMesh = mesh.GetHandle();
    const uint32_t flags = 0;
    bool loaded = false;
    qelVar hRval = nullptr;
    if (!load.SetArgValue(0, qVarID_hvar, &hMesh) || !load.SetArgValue(1, qVarID_uint, &flags) ||
        !load.Execute2(nullptr, &hRval) || !hRval || !qvar_GetValueEx(hRval, qVarID_bool, &loaded) || !loaded)
    {
        PreviewBox("Morvane.LoadMesh failed!");
        return false;
    }
    // The camera distance follows the longer side: 1300 pixels give d = 1000 and, below, a far
    // clip plane at 2600.
    const double d = std::max(w, h) / 1.3;
    std::string line = qelFormat("Morvane.SetCameraPos %f %f %f %f %f", 0.0, -d, d, 0.0, -50.0);
    if (!qscript_Execute("qs", line.c_str(), nullptr))
    {
        PreviewBox("Morvane.SetCameraPos failed!");
        return false;
    }
    line = qelFormat("Morvane.SetClipPlanes %f %f", 1.0, 2.0 * std::max(w, h));
    if (!qscript_Execute("qs", line.c_str(), nullptr))
    {
        PreviewBox("Morvane.SetClipPlanes failed!");
        return false;
    }
    if (tileNote)
        PreviewBox(tileNote, platform::MB_OK | platform::MB_ICONINFORMATION);
    if (!qscript_Execute("qs", "Morvane.DoModal", nullptr))
    {
        PreviewBox("Morvane.DoModal failed!");
        return false;
    }
    return true;
}
