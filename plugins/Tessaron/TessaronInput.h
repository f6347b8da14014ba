#pragma once
// The input rules of the renderer window that need neither OpenGL nor the
// toolkit: which typed character runs which action, the mouse wheel, the
// triangle budget and far distance keys, the next render mode, the edit
// records of the brush modes and the cursor pick through the terrain.
#include <functional>
#include <string>
#include <vector>

#include "TessaronMath.h"

namespace tessaron
{
// The actions of the typed-character bindings, in the order they are
// matched; Escape always hides the window.
enum class KeyAction
{
    PauseToggle,
    ScreenCapture,
    HfEditor,
    MoveModeToggle,
    TexLodBiasDecr,
    TexLodBiasIncr,
    TexLodBiasAuto,
    TurboToggle,
    Teleport,
    RoamTriIncr,
    RoamTriDecr,
    FogDistDecr,
    FogDistIncr,
    SkyboxRotLft,
    SkyboxRotRgt,
    Hide,
    RenderModeToggle,
};

// Every action whose binding equals the character, in matching order (a
// character bound twice runs both). Keys are the 24 bindings in the order of
// the settings ("UI.Keys.Forward" first).
std::vector<KeyAction> ActionsForChar(const char keys[24], int ch);

// The brush radius after one wheel notch: a step of a tenth of the radius,
// at least 1, down for a delta below 1, kept within the limits.
int WheelRadius(int radius, int delta, int lowest = 1, int highest = 200);
// The zoom after one wheel notch: ÷ or × 1.2, kept within 1 to 8.
double WheelZoom(double zoom, int delta);

// The terrain triangle budget keys: false when the target is at its limit.
bool RaiseTriangleTarget(long long& target);
bool LowerTriangleTarget(long long& target, float& frameVariance);
// The far distance keys (÷ or × 2^0.2; at least 256 going down; going up
// also raises the frame variance by half).
int LowerFarDistance(int farDistance);
int RaiseFarDistance(int farDistance, float& frameVariance);

// Polygon → wireframe → textured (or polygon without a texture) → polygon.
int NextRenderMode(int mode, bool hasTexture);

// The edit record a brush stroke opens in mouse modes 2 to 4.
struct EditRecordPlan
{
    std::string RecordName;
    std::string MapNames;
    std::string RestoreScript;
    std::string Case; // "HF", "AM", "TX"
};
// False for other modes.
bool EditRecordForMode(int mode, EditRecordPlan& plan);

// The ground under a ray from the camera (direction normalised, pointing
// into the scene) on a map of width × height pixels, within the far
// distance. Altitude reads the terrain at a point; report receives the
// failures. True with the hit (x, y, altitude) when the ray meets the ground.
using AltitudeAt = std::function<bool(double x, double y, float& altitude)>;
bool PickGround(const Vec3d& camera, const Vec3d& direction, double farDistance, int width, int height,
                const AltitudeAt& altitude, const std::function<void(const std::string&)>& report, float hit[3]);
} // namespace tessaron

namespace tessaron
{
// Speed units of the speed dialog: 0 km/h, 1 mph, 2 height-field vertices
// per frame. A frame rate below 1 counts as 25, a scale below 0.01 as 1.
double ConvertSpeed(double value, int fromUnit, int toUnit, double frameRate, double horizScale);
// A preset or path name typed by the user: not empty and without '.', which
// would make the name a path into nested lists.
bool IsPlainItemName(const std::string& name);
} // namespace tessaron
