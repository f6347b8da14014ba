#pragma once
// The camera: the object's position is the eye point and its rotation the
// view frame (row 0 right, row 1 forward, row 2 up), rebuilt from azimuth and
// elevation. Draws nothing. InitCamera loads the view matrix (OpenGL); the
// rest is arithmetic.
#include "CtObject.h"

class CtCamera : public CtObject
{
  public:
    // Loads the view matrix for the frame; the window's context is current.
    bool InitCamera();
    bool UpdateOrientation();
    // Turns the camera towards the point.
    bool LookAt(double x, double y, double z);
    // Half-angle of the view cone in radians, for culling.
    double GetViewConeAngle() const;
    // The culling test: true for points inside the view cone of the given
    // half-angle (0: GetViewConeAngle) and for points within the near
    // distance (when it is not 0).
    bool IsInView(const tessaron::Vec3d& point, float halfAngle, float nearDist) const;

    double Elevation = 0.0; // radians, positive looks up
    double Azimuth = 0.0;   // radians, 0 looks along +y
    double Zoom = 1.0;      // divides the field of view
    float ViewportAngle = 45.0f; // degrees
    bool FrustumCulling = true;
};
