#pragma once
// Camera paths: the project keeps them in the list "Tessaron.PathList", one
// point list per path named by the path's name. A point is one camera pose
// held for some frame-loop ticks: XYZ the position, YPR (azimuth, elevation,
// 0) in radians, the integer parameter the hold time in ticks, the double
// parameter the zoom.
//
// The recorder and player hold the tick counting of the frame loop; the
// storage functions read and write the project's lists. All run on the
// user-interface thread.
#include <cstdint>
#include <string>
#include <vector>

#include "host/qel_api.h"

namespace tessaron
{
// Position, YPR, int and double parameters; XY unscaled, Z absolute, radians.
constexpr uint32_t kPathListFlags = 0x2010219;

struct CameraPose
{
    double X = 0.0, Y = 0.0, Z = 0.0;
    double Azimuth = 0.0, Elevation = 0.0;
    double Zoom = 1.0;
    bool operator==(const CameraPose&) const = default;
};

// One pose written per run of equal poses, with the ticks it was held.
class PathRecorder
{
  public:
    void Start(const CameraPose& pose)
    {
        m_Last = pose;
        m_Ticks = 0;
    }
    // One tick with the camera at `now`: true when the previous pose is due
    // to be written (as `out`, held `hold` ticks).
    bool Tick(const CameraPose& now, CameraPose& out, int& hold)
    {
        ++m_Ticks;
        if (now == m_Last)
            return false;
        const bool due = Take(out, hold);
        m_Last = now;
        return due;
    }
    // The pose held since the last write; false when no tick has passed.
    bool Take(CameraPose& out, int& hold)
    {
        if (m_Ticks == 0)
            return false;
        out = m_Last;
        hold = m_Ticks;
        m_Ticks = 0;
        return true;
    }
    int Ticks() const { return m_Ticks; }

  private:
    CameraPose m_Last;
    int m_Ticks = 0;
};

// Storage. Each reports its failure in the renderer's usual form.
// A plain item name: not empty and without '.' (which would make a path of
// nested lists).
bool IsPathName(const std::string& name);
// The entry of that name in the path list, emptied and made a point list;
// null after a report (texts of CTessaronWnd::PathCapStart).
qelVar BeginPath(qelVar hPathList, const std::string& name);
bool AppendPathPoint(qelVar hEntry, const CameraPose& pose, int hold);
// Point `index` of a path; count receives the number of points.
bool ReadPathPoint(qelVar hEntry, int index, CameraPose& pose, int& hold, int& count);
// The names of the paths in list order.
std::vector<std::string> PathNames(qelVar hPathList);
// Colour of path i on the overlay, and the alpha of point j whose hold is
// `hold`, with `before` the ticks of the points before it, at frame `frame`.
void PathColour(int index, float rgb[3]);
float PathPulseAlpha(int hold, int before, uint32_t frame);
} // namespace tessaron
