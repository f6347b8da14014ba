// The renderer window's camera paths and video capture: recording and
// playing paths in the project's path list, their dialogs, the video stream
// through the outside video plug-in, and the overlays of one frame (teleport
// markers, path lines, the selected area's box).
#include "CTessaronWnd.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CtMesh.h"
#include "CtRoamPatch.h"
#include "TessaronRules.h"
#include "GlCheck.h"
#include "TessaronBox.h"
#include "sdk/CqFunc.h"
#include "sdk/CqMap.h"
#include "sdk/CqPointList.h"
#include "sdk/CqSelectors.h"
#include "sdk/CqStr.h"
#include "sdk/qelSDK.h"

namespace
{
// PathCapUI puts this first in its choice list, so PromptChoice preselects it. It is told apart
// from the stored names by its text alone, ignoring case.
constexpr const char* kNewPath = "[ new path ]";

// Folds only the letters A to Z, so the result does not depend on the locale. The lengths are
// compared first, which keeps both indexes in range in the loop.
bool SameTextNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Builds the '|'-separated form that PromptChoice expects: "a" and "b" become "a|b", and no names
// give an empty string.
std::string JoinOptions(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
    {
        if (!joined.empty())
            joined += "|";
        joined += name;
    }
    return joined;
}
} // namespace

tessaron::CameraPose CTessaronWnd::CurrentPose() const
{
    return {Camera.Position.x, Camera.Position.y, Camera.Position.z, Camera.Azimuth, Camera.Elevation, Camera.Zoom};
}

// Stores the pose in the camera and nothing more. PathTick follows a recall with glResize and
// Camera.UpdateOrientation to bring the view into line with it.
void CTessaronWnd::ApplyPose(const tessaron::CameraPose& pose)
{
    Camera.Position = {pose.X, pose.Y, pose.Z};
    Camera.Azimuth = pose.Azimuth;
    Camera.Elevation = pose.Elevation;
    Camera.Zoom = pose.Zoom;
}

// --- prompts -------------------------------------------------------------------------------------

bool CTessaronWnd::PromptText(const char* prompt, std::string& text)
{
    CqStr value;
    CqList options;
    if (!value.GetHandle() || !options.GetHandle())
        return false;
    const bool no = false;
    (void)options.SetItemValueA("AllowResize", qVarID_bool, &no);
    (void)options.SetItemValueA("Multiline", qVarID_bool, &no);
    // The text passed in is the starting value of the edit box. If the user cancels, the function
    // returns before the assignment below, so the caller's string is unchanged.
    if (!qstr_SetText(value.GetHandle(), text.c_str()) || !value.EditUI(prompt, 0, options.GetHandle()))
        return false;
    text = value.GetText() ? value.GetText() : "";
    return true;
}

// Shows a '|'-separated list with its first item preselected and writes to picked only on success,
// so a cancelled dialog leaves the caller's string alone.
bool CTessaronWnd::PromptChoice(const char* prompt, const std::string& choices, std::string& picked)
{
    CqComboSel choice;
    const size_t bar = choices.find('|');
    // For "a|b|c" the bar is at 1 and this gives "a". With a single item find returns npos, and
    // substr then takes the whole string.
    const std::string first = choices.substr(0, bar);
    if (!choice.GetHandle() || !choice.Init(choices.c_str(), first.c_str(), 0) || !choice.EditUI(prompt, 0, nullptr))
        return false;
    CqStr text;
    if (!text.GetHandle() || !choice.GetCurSelA(text.GetHandle()) || !text.GetText())
        return false;
    picked = text.GetText();
    return true;
}

// --- path recording ------------------------------------------------------------------------------

void CTessaronWnd::PathCapUI()
{
    const std::vector<std::string> names = tessaron::PathNames(m_hPathList);
    // Nothing has been changed yet if the pause is refused, so there is nothing to undo. Once it
    // succeeds, the paths through this method run on to the matching SetPause(false).
    if (!SetPause(true))
        return;
    std::string name;
    bool ok = true;
    if (!names.empty())
    {
        std::string picked;
        // Picking a stored name fills name and skips the typing loop below. Picking the first item
        // leaves name empty, which is what starts that loop, and cancelling clears ok.
        ok = PromptChoice("Please select path name", std::string(kNewPath) + "|" + JoinOptions(names), picked);
        if (ok && !SameTextNoCase(picked, kNewPath))
            name = picked;
    }
    // A typed name becomes one item of the path list: a '.' would make it a
    // path of nested lists, so such a name is asked for again.
    while (ok && name.empty())
    {
        ok = PromptText("Enter path name", name);
        if (ok && !tessaron::IsPathName(name))
        {
            TessaronBox("A path name must not be empty or contain '.'.", platform::MB_OK | platform::MB_ICONWARNING);
            // Clearing the refused name keeps the loop going. Cancelling the prompt ends it
            // through ok instead.
            name.clear();
        }
    }
    SetPause(false);
    if (ok)
        PathCapStart(name.c_str());
    UpdateMenu();
}

// Recording and playback share m_hPathEntry, m_LastPose and m_PathTicks, so neither may start
// while the other runs. No member is changed until BeginPath has returned an entry, so a failed
// start leaves the window idle.
bool CTessaronWnd::PathCapStart(const char* name)
{
    if (m_PathRecording)
        return qelReportFailure("CTessaronWnd::PathCapStart", "already recording a path");
    if (m_PathPlaying)
        return qelReportFailure("CTessaronWnd::PathCapStart", "already playing a path");
    if (!name || !*name)
        return qelReportFailure("CTessaronWnd::PathCapStart", "invalid path name");
    qelVar entry = tessaron::BeginPath(m_hPathList, name);
    if (!entry)
        return false;
    m_hPathEntry = entry;
    m_LastPose = CurrentPose();
    // The recorder begins with the current pose as the one being held. It reaches the list later,
    // when PathTick sees it end or PathCapStop flushes it.
    m_Recorder.Start(m_LastPose);
    m_PathTicks = 0;
    m_PathRecording = true;
    return true;
}

// Writes out the pose the recorder still holds, with its hold count. Having nothing to take counts
// as success; false means that no recording runs or that the append failed.
bool CTessaronWnd::PathCapAddPoint()
{
    if (!m_PathRecording)
        return false;
    tessaron::CameraPose pose;
    int hold = 0;
    if (!m_Recorder.Take(pose, hold))
        return true;
    return tessaron::AppendPathPoint(m_hPathEntry, pose, hold);
}

bool CTessaronWnd::PathCapStop()
{
    if (!m_PathRecording)
        return false;
    // The last pose has not been written by PathTick yet, so it is flushed here. This must come
    // before the two resets below, because PathCapAddPoint needs both the recording flag and the
    // entry.
    PathCapAddPoint();
    m_hPathEntry = nullptr;
    m_PathRecording = false;
    return true;
}

// --- path playback -------------------------------------------------------------------------------

void CTessaronWnd::PathPlayUI()
{
    CqList project;
    if (!project.Attach(qproj_GetSettingsList()))
    {
        qelReportError("CTessaronWnd::PathPlayStart error:\r\n - cannot get project settings list");
        return;
    }
    // The names are read from the project's settings list, while PathPlayStart looks the picked
    // one up in m_hPathList. Both must lead to the same path list for the name to be found.
    const std::vector<std::string> names = tessaron::PathNames(project.GetItemA("Tessaron.PathList"));
    if (names.empty())
    {
        const char* text = "No paths have been recorded in this project.";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!SetPause(true))
        return;
    std::string picked;
    const bool ok = PromptChoice("Please select path", JoinOptions(names), picked);
    SetPause(false);
    if (ok)
        PathPlayStart(picked.c_str());
    UpdateMenu();
}

bool CTessaronWnd::PathPlayStart(const char* name)
{
    if (m_PathRecording || m_PathPlaying)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "already recording a path");
    if (!name || !*name)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "invalid path name");
    CqList paths;
    qelVar entry = nullptr;
    // The name is checked before the lookup because a '.' would be followed into nested lists. A
    // missing list, a failed attach and a bad name all leave entry null and end in the one report
    // below.
    if (m_hPathList && paths.Attach(m_hPathList) && tessaron::IsPathName(name))
        entry = paths.GetItemA(name);
    if (!entry)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "cannot get path entry");
    m_hPathEntry = entry;
    m_PlayIndex = 0;
    // The flag must be set before PathPlayRecall, which returns at once without it. The first
    // point is thus applied here and not at the next tick; a path of one point also finishes
    // within this call.
    m_PathPlaying = true;
    PathPlayRecall();
    return true;
}

// Applies the point at m_PlayIndex and loads its hold into m_PathTicks for PathTick to count down.
// It also ends the playback when that point is the last one.
bool CTessaronWnd::PathPlayRecall()
{
    if (!m_PathPlaying)
        return false;
    CqPointList points;
    // The attach only tests that the entry is a point list. It is detached again straight away,
    // since ReadPathPoint works from the handle itself.
    if (!m_hPathEntry || !points.Attach(m_hPathEntry))
    {
        PathPlayStop();
        UpdateMenu();
        return qelReportFailure("CTessaronWnd::PathPlayRecall", "cannot attach path list");
    }
    points.Detach();
    tessaron::CameraPose pose;
    int hold = 0, count = 0;
    if (tessaron::ReadPathPoint(m_hPathEntry, m_PlayIndex, pose, hold, count))
    {
        m_LastPose = pose;
        m_PathTicks = hold;
        ApplyPose(pose);
    }
    // With three points, index 1 gives 3 <= 2 and play goes on, while index 2 gives 3 <= 3 and
    // play ends. The last point therefore ends the path as soon as it is applied, without waiting
    // out its hold. A count still at 0, as for an empty path, ends it too.
    if (count <= m_PlayIndex + 1)
    {
        // Playback is stopped before the message box opens, so a tick that arrives while the box
        // is up finds no path playing.
        PathPlayStop();
        UpdateMenu();
        const char* text = "Path finished!";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return true;
}

bool CTessaronWnd::PathPlayStop()
{
    if (!m_PathPlaying)
        return false;
    m_hPathEntry = nullptr;
    m_PathPlaying = false;
    return true;
}

// Advances the path clock by one step for whichever of recording or playback is active, and does
// nothing when both are idle.
void CTessaronWnd::PathTick()
{
    if (m_PathRecording)
    {
        tessaron::CameraPose previous;
        int hold = 0;
        const tessaron::CameraPose now = CurrentPose();
        // A point is written when its pose is over, because only then is its hold known. What is
        // appended is therefore the previous pose, not the current one.
        if (m_Recorder.Tick(now, previous, hold))
            tessaron::AppendPathPoint(m_hPathEntry, previous, hold);
        m_LastPose = now;
    }
    else if (m_PathPlaying)
    {
        // A hold of 3 counts 2, 1, 0 and moves on at the third tick. Holds of 0 and 1 both last a
        // single tick.
        if (--m_PathTicks < 1)
        {
            ++m_PlayIndex;
            PathPlayRecall();
            // ApplyPose has only stored the new position, angles and zoom, so the view and
            // orientation are refreshed after the recall. This also runs when the recall has just
            // ended the path.
            glResize();
            Camera.UpdateOrientation();
        }
    }
}

// --- video ---------------------------------------------------------------------------------------

void CTessaronWnd::VideoCapUI()
{
    if (!SetPause(true))
        return;
    CqFileSel selector;
    std::string path;
    if (selector.GetHandle() &&
        selector.Init(false, "", "AVI video files (*.AVI)|*.avi|", "avi", "") &&
        selector.EditUI("Select video output file", 0, nullptr))
    {
        CqStr text;
        if (text.GetHandle() && selector.GetPathA(text.GetHandle()) && text.GetText())
            path = text.GetText();
    }
    // An empty path stands for a cancelled dialog as well as a selector that could not be set up.
    // Either way the pause is lifted and no capture starts.
    if (path.empty())
    {
        SetPause(false);
        return;
    }
    // Declared outside the loop so that a refused entry is offered again for correction; 10 is
    // just the first suggestion.
    int32_t rate = 10;
    for (;;)
    {
        CqVar value(qVarID_int, nullptr);
        if (!value.GetHandle() || !value.SetValueEx(qVarID_int, &rate) ||
            !value.EditUI("Enter output frame rate", 0, nullptr) || !value.GetValueEx(qVarID_int, &rate))
        {
            SetPause(false);
            return;
        }
        // VideoCapStart passes the rate on unchecked, so this loop is what holds it to 1 to 60.
        // Cancelling the prompt is the other way out.
        if (rate >= 1 && rate <= 60)
            break;
        TessaronBox("Please enter a frame rate between 1 and 60 inclusive.", platform::MB_OK | platform::MB_ICONWARNING);
    }
    VideoCapStart(path.c_str(), rate);
    SetPause(false);
    UpdateMenu();
}

bool CTessaronWnd::VideoCapStart(const char* fileName, int frameRate)
{
    if (m_VideoRecording)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "A video stream is already being collected");
    // Rounds the width up to a multiple of 4: 801 becomes 804 and 800 stays 800. ReadVideoFrame
    // leaves the added columns black.
    const int w = (m_ViewW + 3) / 4 * 4, h = m_ViewH;
    // The map belongs to this function until it is stored in m_hVideoFrame near the end, so the
    // failure exits after its creation have to delete it.
    qelVar frame = qvar_Create(qVarID_map);
    if (!frame)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot create video frame map");
    // The RGB type matters to ReadVideoFrame, which clears and fills the map as three bytes per
    // pixel with no gaps between rows.
    if (!qmap_Init2(frame, w, h, qMapType_RGB, 1.0f, false, 64, 0))
    {
        (void)qvar_Delete(&frame);
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot initialise video frame map");
    }
    CqFunc open;
    if (!open.GetFunc("file.AVI_VFW.OpenStream"))
    {
        const char* text = "Cannot start video capture!\r\n\r\nThe M4TRio_VFW plugin is not installed.";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
        (void)qvar_Delete(&frame);
        return false;
    }
    const int32_t width = w, height = h, rate = frameRate;
    // The order is file name, width, height, rate and a text option. The chain stops at the first
    // argument that cannot be set, so the call is not made with an incomplete list.
    bool opened = open.SetArgText(0, fileName ? fileName : "") && open.SetArgValue(1, qVarID_int, &width) &&
                  open.SetArgValue(2, qVarID_int, &height) && open.SetArgValue(3, qVarID_int, &rate) &&
                  open.SetArgText(4, "CVID") && open.Execute();
    // Starts as true, so a call that ran but gave no readable bool counts as opened. Only an
    // explicit false turns it into a failure.
    bool result = true;
    if (opened && open.rval.GetValueEx(qVarID_bool, &result))
        opened = result;
    if (!opened)
    {
        (void)qvar_Delete(&frame);
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Call to M4TRio_VFW::OpenStream failed!");
    }
    m_hVideoFrame = frame;
    // The size is kept apart from the viewport's because the window may be resized during the
    // capture while the stream and the map keep their dimensions.
    m_VideoW = w;
    m_VideoH = h;
    m_VideoFrames = 0;
    // A null function together with a frame count of 0 makes AddVideoFrame look the function up on
    // the first frame.
    m_hAddFrameFunc = nullptr;
    m_VideoRecording = true;
    return true;
}

// Succeeds at once when nothing is being recorded. If the close function is missing or fails, the
// recording flag, the size and the frame map all stay as they were, so the stop can be tried
// again.
bool CTessaronWnd::VideoCapStop()
{
    if (!m_VideoRecording)
        return true;
    CqFunc close;
    if (!close.GetFunc("file.AVI_VFW.CloseStream"))
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot find M4TRio_VFW::CloseStream function");
    bool closed = close.Execute() != nullptr;
    bool result = true;
    if (closed && close.rval.GetValueEx(qVarID_bool, &result))
        closed = result;
    if (!closed)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Call to M4TRio_VFW::CloseStream failed!");
    m_VideoRecording = false;
    m_VideoFrames = 0;
    m_VideoW = m_VideoH = 0;
    m_hAddFrameFunc = nullptr;
    if (m_hVideoFrame)
        (void)qvar_Delete(&m_hVideoFrame);
    m_hVideoFrame = nullptr;
    return true;
}

// Copies the back buffer into the video map, so it needs the window's GL context current and the
// finished image not yet swapped. OpenGL reads from the lower left, so the first row in memory is
// the bottom row of the view.
void CTessaronWnd::ReadVideoFrame()
{
    auto* pixels = m_hVideoFrame ? static_cast<uint8_t*>(qmap_GetDataPtr(m_hVideoFrame)) : nullptr;
    if (!pixels)
        return;
    // The frame holds the viewport's columns; those beyond it (the width is
    // rounded up to 4, and the window may have shrunk since the start) are
    // black rather than whatever lies past the frame.
    const int columns = m_ViewW < m_VideoW ? m_ViewW : m_VideoW;
    const int rows = m_ViewH < m_VideoH ? m_ViewH : m_VideoH;
    // The cast comes first so that the multiplication is done in size_t and not in int.
    std::memset(pixels, 0, static_cast<size_t>(m_VideoW) * m_VideoH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Makes each row start a full map width after the last, even when fewer columns are read. With
    // 801 columns in a map 804 wide, the last three pixels of a row stay black.
    glPixelStorei(GL_PACK_ROW_LENGTH, m_VideoW);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, columns, rows, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // Back to the default of 0, or later pixel reads would also be laid out with the video's row
    // width.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// Hands the map filled by ReadVideoFrame to the video plug-in. Any failure, whether a missing
// function, a failed call or a false result, ends the capture through VideoCapStop.
void CTessaronWnd::AddVideoFrame()
{
    bool added = false;
    if (m_VideoFrames == 0 && !m_hAddFrameFunc)
    {
        m_hAddFrameFunc = qfunc_GetFunc("file.AVI_VFW.AddFrame");
        if (!m_hAddFrameFunc)
            qelReportError("CTessaronWnd::DrawScene error:\r\n - Cannot find 'M4TRio_VFW::AddFrame' function.");
    }
    if (m_hAddFrameFunc && m_hVideoFrame)
    {
        CqFunc add;
        qelVar frame = m_hVideoFrame;
        if (add.Attach(m_hAddFrameFunc) && add.SetArgValue(0, qVarID_hvar, &frame) && add.Execute())
        {
            // Starts as false, unlike the results in VideoCapStart and VideoCapStop, so a frame
            // counts as added only when the plug-in clearly says so.
            bool result = false;
            added = add.rval.GetValueEx(qVarID_bool, &result) && result;
        }
        if (!added)
            qelReportError("CTessaronWnd::DrawScene error:\r\n - call to 'M4TRio_VFW::AddFrame' returned false.");
        // The handle stays in m_hAddFrameFunc for the following frames, so the local wrapper lets
        // go of it before it is destroyed.
        add.Detach();
    }
    ++m_VideoFrames;
    if (!added)
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - terminating video capture following errors.");
        VideoCapStop();
        UpdateMenu();
    }
}

// Sets the brute force flag on the visible patches within one step of the cursor's patch and
// clears it on the other visible ones. When the mode, the tool or the cursor does not apply, the
// same loop clears them all. Patches that are not visible keep the flag they had.
void CTessaronWnd::UpdatePatchHighlight()
{
    const int size = Landscape.PatchSize;
    if (size <= 0)
        return;
    const int mode = Landscape.GetRenderMode();
    const bool applies = Landscape.BruteForcePatchRenderingForEditor && m_MouseMode == 2 &&
                         (mode == tessaron::RENDER_POLYGON || mode == tessaron::RENDER_WIREFRAME) && CursorValid;
    // With a patch size of 32, a cursor at (100, 40) falls in column 3, row 1, so columns 2 to 4
    // and rows 0 to 2 are marked.
    const int cx = static_cast<int>(CursorMapPos[0] / static_cast<float>(size));
    const int cy = static_cast<int>(CursorMapPos[1] / static_cast<float>(size));
    CtHeightfield& hf = Landscape.Heightfield();
    for (int row = 0; row < hf.PatchRows(); ++row)
        for (int column = 0; column < hf.PatchColumns(); ++column)
        {
            CtRoamPatch* patch = hf.GetPatch(column, row);
            if (!patch || !patch->IsVisible())
                continue;
            patch->SetBruteForce(applies && std::abs(column - cx) <= 1 && std::abs(row - cy) <= 1);
        }
}

// --- overlays ------------------------------------------------------------------------------------

void CTessaronWnd::ReadSelectedArea()
{
    // Cleared first, so each early return below leaves no selection for RenderSelArea to draw.
    m_SelFlag = false;
    // The host's view may not offer a selection (no view in batch runs).
    if (!qfunc_GetFunc("view.GetSelectedArea") || !qfunc_GetFunc("view.GetActiveMap"))
        return;
    qelRect rect;
    if (!qview_GetSelectedArea(nullptr, &rect))
        return;
    qelVar active = qview_GetActiveMap();
    const int w = active ? qmap_GetWidth(active) : 0, h = active ? qmap_GetHeight(active) : 0;
    if (w == 0 || h == 0)
        return;
    const float sx = static_cast<float>(Landscape.GetMapWidth()) / static_cast<float>(w);
    const float sy = static_cast<float>(Landscape.GetMapHeight()) / static_cast<float>(h);
    m_SelRect[0] = static_cast<int>(static_cast<float>(rect.left) * sx);
    // The right edge is inclusive: one is added before scaling and taken off after, so the whole
    // last column is covered. At a scale of 2, left 10 and right 19 become 20 and 39.
    m_SelRect[2] = static_cast<int>(static_cast<float>(rect.right + 1) * sx) - 1;
    // In y the top edge gets the inclusive treatment and the bottom is scaled plainly, so top is
    // taken as the larger coordinate.
    m_SelRect[1] = static_cast<int>(static_cast<float>(rect.top + 1) * sy) - 1;
    m_SelRect[3] = static_cast<int>(static_cast<float>(rect.bottom) * sy);
    m_SelFlag = true;
}

void CTessaronWnd::RenderTeleportMarkers()
{
    CqPointList points;
    if (!m_hTeleportList || qlist_nItems(m_hTeleportList) == 0 || m_hTeleportList == m_BadTeleportList)
        return;
    // A stored list that is no point list would fail again every frame and
    // at every repaint: it is reported once and the frames go on without
    // the markers.
    if (!points.Attach(m_hTeleportList))
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - cannot get teleport point list");
        // Remembering the handle is what silences the next frames. A list with another handle is
        // tried afresh.
        m_BadTeleportList = m_hTeleportList;
        return;
    }
    if (points.nPoints() == 0)
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_CULL_FACE);
    CtObject marker;
    CtMaterial* material = nullptr;
    if (marker.NewMaterial("Test", &material) >= 0 && material)
        material->LightingMode = 1;
    struct Ring
    {
        float Radius, Z;
    };
    // Three pairs of cylinders, at heights 0, 0.75 and 1.5. The two radii of a pair have opposite
    // signs and slightly different sizes, which keeps their walls from coinciding.
    static const Ring rings[6] = {{0.5f, 0.0f}, {-0.499f, 0.0f}, {0.75f, 0.75f},
                                  {-0.749f, 0.75f}, {1.0f, 1.5f}, {-0.99f, 1.5f}};
    for (const Ring& ring : rings)
    {
        auto* cylinder = new CtCylinder;
        if (!marker.AddChild(cylinder))
        {
            // A refused cylinder still belongs to this function and is deleted here. An accepted
            // one is left to the marker.
            delete cylinder;
            continue;
        }
        cylinder->InitCylinder(ring.Radius, 0.5f, 64);
        cylinder->Position.z = ring.Z;
    }
    const double toRad = 3.14159265 / 180.0;
    for (int i = 0; i < points.nPoints(); ++i)
    {
        double xyz[3] = {}, ypr[3] = {};
        if (!points.GetPointXYZ(i, xyz))
            continue;
        (void)points.GetPointYPR(i, ypr);
        marker.Position = {xyz[0], xyz[1], xyz[2]};
        tessaron::Mat3d r;
        // A quarter turn about X is the starting orientation. It is set anew for each point
        // because the two rotations below build on whatever the matrix holds.
        r.m[0][0] = 1;
        r.m[0][1] = 0;
        r.m[0][2] = 0;
        r.m[1][0] = 0;
        r.m[1][1] = 0;
        r.m[1][2] = 1;
        r.m[2][0] = 0;
        r.m[2][1] = -1;
        r.m[2][2] = 0;
        // The angles are in degrees, so 90 becomes about 1.5708. ypr[1] turns about X and then
        // ypr[0], negated, about Z; ypr[2] is not used.
        r.RotateX(ypr[1] * toRad);
        r.RotateZ(-ypr[0] * toRad);
        marker.Rotation = r;
        marker.RenderObject();
    }
    glPopAttrib();
}

void CTessaronWnd::RenderCameraPaths()
{
    CqList paths;
    if (!m_hPathList || !paths.Attach(m_hPathList) || paths.nItems() == 0)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The lines are still tested against the depth buffer but do not write to it, so they cannot
    // hide what is drawn later.
    glDepthMask(GL_FALSE);
    const auto frame = static_cast<uint32_t>(m_Frames & 0xffffffffu);
    for (int i = 0; i < paths.nItems(); ++i)
    {
        CqPointList points;
        if (!points.Attach(paths.GetItemI(i)))
        {
            qelReportError("CTessaronWnd::DrawScene error:\r\n - cannot get path list");
            m_Pause.RequestStop();
            // Leaves the loop instead of returning, so that glPopAttrib still balances the push
            // above.
            break;
        }
        float rgb[3];
        tessaron::PathColour(i, rgb);
        // Sums the holds of the earlier points, which places each point in time along its path:
        // holds of 5, 3 and 4 give 0, 5 and 8. PathPulseAlpha gets this with the frame number.
        int before = 0;
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j < points.nPoints(); ++j)
        {
            double xyz[3] = {};
            int32_t hold = 0;
            if (!points.GetPointXYZ(j, xyz))
                continue;
            (void)points.GetPointParamI(j, &hold);
            glColor4f(rgb[0], rgb[1], rgb[2], tessaron::PathPulseAlpha(hold, before, frame));
            glVertex3d(xyz[0], xyz[1], xyz[2]);
            before += hold;
        }
        glEnd();
    }
    glPopAttrib();
}

// Draws the selection as a box between the lowest and highest altitude of the map: four
// translucent walls, then opaque edges. Having no selection counts as success.
bool CTessaronWnd::RenderSelArea()
{
    if (!m_SelFlag)
        return true;
    float lo = 0.0f, hi = 0.0f;
    if (m_hHF)
        (void)qmap_GetMinMaxAlt(m_hHF, &lo, &hi);
    const float hs = m_hHF ? qmap_GetHorizScale(m_hHF) : 1.0f;
    // Dividing by the horizontal scale brings altitudes into the units of the map coordinates: 100
    // at a scale of 10 becomes 10. A scale of zero or less is not divided by.
    const double z0 = hs > 0.0f ? lo / hs : lo, z1 = hs > 0.0f ? hi / hs : hi;
    const double x1 = m_SelRect[0], y1 = m_SelRect[1], x2 = m_SelRect[2], y2 = m_SelRect[3];
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // The opacity swings between 0.1 and 0.3, with one full swing taking about 157 frames (2 pi /
    // 0.04).
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(0.2 + 0.1 * std::cos(0.04 * static_cast<double>(m_Frames))));
    // The corners are listed in order around the rectangle. The walls and the line loops below
    // both rely on neighbouring entries sharing an edge.
    const double corners[4][2] = {{x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k)
    {
        const double* a = corners[k];
        // The remainder closes the ring: for k = 3 the wall runs from the last corner back to
        // corner 0.
        const double* b = corners[(k + 1) % 4];
        glVertex3d(a[0], a[1], z0);
        glVertex3d(b[0], b[1], z0);
        glVertex3d(b[0], b[1], z1);
        glVertex3d(a[0], a[1], z1);
    }
    glEnd();
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (const auto& c : corners)
    {
        glVertex3d(c[0], c[1], z0);
        glVertex3d(c[0], c[1], z1);
    }
    glEnd();
    for (const double z : {z0, z1})
    {
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex3d(c[0], c[1], z);
        glEnd();
    }
    glPopAttrib();
    return glCheckError("Tessaron::RenderSelArea (OpenGL)");
}
