#pragma once
// The frame loop's arithmetic, kept apart from the window so that it is
// tested without a display: movement per tick, the hold above the ground,
// the zoom keys, the key polling rule, the frame-rate meter and the HUD text.
#include <cstdint>
#include <functional>
#include <string>

#include "host/qel_api.h"

namespace tessaron
{
struct MoveKeys
{
    bool Forward = false, Backward = false, Left = false, Right = false, Up = false, Down = false;
};

struct MoveSpeeds
{
    float Walk = 1.0f, WalkTurbo = 3.0f, Fly = 5.0f, FlyTurbo = 15.0f;
    int UnitMode = 2; // 0 km/h, 1 mph, 2 height-field vertices per tick
};

// The rate the speed conversions divide by: the measured one, or 25 frames a
// second while nothing has been measured yet (the meter reads 0 for the first
// ten frames after a show).
double EffectiveFrameRate(float measured);

// The base speed of the mode converted to map units per tick.
double SpeedPerTick(const MoveSpeeds& speeds, bool walk, bool turbo, double horizScale, float frameRate);

struct MoveStep
{
    double Dx = 0.0, Dy = 0.0, Dz = 0.0;
    float DisplayedSpeed = 0.0f; // km/h
};
// One tick's move along the camera's horizontal forward and right vectors
// (their z is dropped and they are normalised here).
MoveStep ComputeMove(const MoveKeys& keys, double fx, double fy, double fz, double rx, double ry, double rz,
                     double speed, double horizScale, float frameRate);

// Height kept above the ground: two metres, at least half a pixel spacing.
double GroundClearance(double vertFactor);
// Lifts z to the ground plus the clearance; in walk mode also lowers it there.
double HoldAboveGround(double z, double ground, double vertFactor, bool walk);

// One tick of the zoom keys, kept within 1 to 8; changed tells whether a key
// was down (the projection and the mesh then follow).
double StepZoom(double zoom, bool zoomIn, bool zoomOut, bool& changed);

// The key code polled for a binding: the upper-case character of a letter or
// digit, -1 for other keys (those follow the key messages).
int PolledKeyCode(char binding);

// Measures the frame rate over every ten frames.
class FrameRateMeter
{
  public:
    void Restart(int64_t nowMs);
    void FrameDrawn(int64_t nowMs);
    float Rate() const { return m_Rate; }

  private:
    int64_t m_BaseMs = 0;
    int m_Count = 0;
    float m_Rate = 0.0f;
};

// Whether the HUD text is rebuilt this frame: every frame below 5 fps, else
// about five times a second.
bool HudTextDue(float frameRate, int64_t frameCounter);

struct HudValues
{
    double X = 0, Y = 0, Z = 0;
    float Speed = 0.0f;
    double VertFactor = 1.0;
    bool HasGround = false;
    double Ground = 0.0;
    bool Walk = false, Turbo = false;
    float FrameRate = 0.0f;
    int FrameMs = 0;
    int64_t TexUsed = 0, TexTotal = 0;
    int TexBias = 0;
    bool TexBiasAuto = false;
    int Triangles = 0, TriangleTarget = 0;
    float FrameVariance = 0.0f;
    double FarDistance = 0.0, HorizScale = 1.0;
    bool CursorValid = false;
    double CursorX = 0, CursorY = 0, CursorZ = 0;
};
std::string HudText(const HudValues& v);

// Runs and removes the scripts the queue (a host list of strings) holds at
// the call, oldest first; scripts queued meanwhile wait for the next call, so
// a script that queues itself cannot hold the thread. The number run.
int RunQueuedScripts(qelVar queue, const std::function<bool(const std::string&)>& run);
} // namespace tessaron
