/*
 * Stores camera paths in the project's list and computes how they look on the overlay. BeginPath
 * empties or creates the entry, AppendPathPoint adds one held pose at a time to it, and PathNames
 * and ReadPathPoint give names and poses back. Nothing is cached between calls: the storage
 * functions attach to the handle they are given anew. PathColour and PathPulseAlpha are pure
 * calculations.
 */
#include "TessaronPaths.h"

#include <cmath>

#include "sdk/CqList.h"
#include "sdk/CqPointList.h"
#include "sdk/qelSDK.h"

namespace tessaron
{
bool IsPathName(const std::string& name)
{
    return !name.empty() && name.find('.') == std::string::npos;
}

qelVar BeginPath(qelVar hPathList, const std::string& name)
{
    static constexpr const char* kWho = "CTessaronWnd::PathCapStart";
    if (!IsPathName(name))
    {
        qelReportFailure(kWho, "invalid path name");
        return nullptr;
    }
    CqList paths;
    if (!hPathList || !paths.Attach(hPathList))
    {
        qelReportFailure(kWho, "cannot attach Tessaron path list");
        return nullptr;
    }
    // An entry that already has this name is reused, so recording under an old name replaces that
    // path.
    qelVar entry = paths.GetOrCreateItem(qVarID_varlist, name.c_str());
    if (!entry)
    {
        qelReportFailure(kWho, "cannot create path entry");
        return nullptr;
    }
    // The old points go before Create makes the entry a point list; an entry without items skips
    // the deletion.
    if (qlist_nItems(entry) > 0 && !qlist_DelAll(entry))
    {
        qelReportFailure(kWho, "cannot create path entry");
        return nullptr;
    }
    CqPointList points;
    if (!points.Create(entry, kPathListFlags))
    {
        qelReportFailure(kWho, "cannot create path list");
        return nullptr;
    }
    return entry;
}

bool AppendPathPoint(qelVar hEntry, const CameraPose& pose, int hold)
{
    CqPointList points;
    if (!hEntry || !points.Attach(hEntry))
        return qelReportFailure("CTessaronWnd::PathCapAddPoint", "cannot attach path list");
    const int i = points.CreatePoint(nullptr);
    // The parameters must match what ReadPathPoint reads: integer for the hold, double for the
    // zoom, and roll fixed at 0.
    if (i < 0 || !points.SetPointXYZ(i, pose.X, pose.Y, pose.Z) || !points.SetPointParamI(i, hold) ||
        !points.SetPointParamD(i, pose.Zoom) || !points.SetPointYPR(i, pose.Azimuth, pose.Elevation, 0.0))
        return qelReportFailure("CTessaronWnd::PathCapAddPoint", "cannot add point");
    return true;
}

bool ReadPathPoint(qelVar hEntry, int index, CameraPose& pose, int& hold, int& count)
{
    CqPointList points;
    if (!hEntry || !points.Attach(hEntry))
        return false;
    // Set before the point is read, so the caller learns the count even when the index fails; pose
    // and hold then stay unchanged.
    count = points.nPoints();
    double xyz[3] = {}, ypr[3] = {};
    int32_t ticks = 0;
    double zoom = 1.0;
    if (!points.GetPointXYZ(index, xyz) || !points.GetPointYPR(index, ypr) || !points.GetPointParamI(index, &ticks) ||
        !points.GetPointParamD(index, &zoom))
        return false;
    pose = {xyz[0], xyz[1], xyz[2], ypr[0], ypr[1], zoom};
    hold = ticks;
    return true;
}

std::vector<std::string> PathNames(qelVar hPathList)
{
    std::vector<std::string> names;
    CqList paths;
    if (!hPathList || !paths.Attach(hPathList))
        return names;
    for (int i = 0; i < paths.nItems(); ++i)
        if (const char* name = paths.GetItemName(i))
            names.emplace_back(name);
    return names;
}

void PathColour(int index, float rgb[3])
{
    static const float colours[8][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1},
                                        {1, 0, 1}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}};
    // The second modulo keeps negative indexes in range: -1 gives 7, the last colour.
    const int k = ((index % 8) + 8) % 8;
    for (int c = 0; c < 3; ++c)
        rgb[c] = colours[k][c];
}

float PathPulseAlpha(int hold, int before, uint32_t frame)
{
    // The frame is widened to a signed type because the difference may fall below zero. Half the
    // hold aims at the middle of the point's time.
    const double phase = static_cast<double>(static_cast<int64_t>(hold / 2) + before - static_cast<int64_t>(frame));
    // The factor is pi / 20, so the pulse repeats every 40 frames. A phase of 10 gives the peak of
    // 1.
    const double base = 0.5 * std::sin(phase * 0.15707964) + 0.5;
    // The eighth power narrows the pulse: a base of 0.5 drops to about 0.004.
    return static_cast<float>(std::pow(base, 8.0));
}
} // namespace tessaron
