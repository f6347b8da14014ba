#pragma once
// The renderer window's two modal dialogs: "Movement speed" edits the four
// movement speeds and their unit, "Teleport to..." a camera pose with named
// presets kept in the project or in the renderer settings. The toolkit
// stays in the source file.
#include <functional>

struct SpeedValues
{
    double Speeds[4] = {1, 3, 5, 15}; // walk, walk turbo, fly, fly turbo
    int UnitMode = 2;
    double FrameRate = 0.0;
    double HorizScale = 1.0;
};
// True on OK with the values taken back.
bool RunSpeedDialog(SpeedValues& values);

struct TeleportPose
{
    double X = 0, Y = 0, Z = 0;
    double Azimuth = 0, Elevation = 0; // degrees
};
// True on OK with the pose taken back; apply moves the camera while the
// dialog stays open.
bool RunTeleportDialog(TeleportPose& pose, const std::function<void(const TeleportPose&)>& apply);
