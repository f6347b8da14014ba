/*
 * Turns two view angles into the rotation matrix, aims them at a point, and tests points against a
 * cone around the forward row. LookAt sets the angles and rebuilds the matrix; code that sets the
 * angles itself must call UpdateOrientation before IsInView.
 */
#include "CtCamera.h"

#include <cmath>

bool CtCamera::UpdateOrientation()
{
    Rotation.SetAzimElev(static_cast<float>(Azimuth), static_cast<float>(Elevation));
    return true;
}

bool CtCamera::LookAt(double x, double y, double z)
{
    const double dx = x - Position.x, dy = y - Position.y, dz = z - Position.z;
    if (dy == 0.0)
        Azimuth = dx > 0.0 ? 1.570796325 : -1.570796325;
    else
    {
        // The arctangent covers only half the circle, so points behind get half a turn more: dx =
        // 1, dy = -1 gives -0.785 + 3.142 = 2.356.
        Azimuth = std::atan(dx / dy);
        if (dy < 0.0)
            Azimuth += 3.14159265;
    }
    const double h = std::sqrt(dy * dy + dx * dx);
    if (h == 0.0)
        Elevation = dz > 0.0 ? 1.570796325 : -1.570796325;
    else
        Elevation = std::atan(dz / h);
    return UpdateOrientation();
}

double CtCamera::GetViewConeAngle() const
{
    // 45 degrees at zoom 1 gives about 0.94 radians; zoom 2 halves it.
    const float angle = ViewportAngle * 3.14159f / 180.0f / static_cast<float>(Zoom) * 1.2f;
    return static_cast<double>(angle);
}

bool CtCamera::IsInView(const tessaron::Vec3d& p, float halfAngle, float nearDist) const
{
    if (!FrustumCulling)
        return true;
    if (halfAngle == 0.0f)
        halfAngle = static_cast<float>(GetViewConeAngle());
    const double vx = p.x - Position.x, vy = p.y - Position.y, vz = p.z - Position.z;
    const double len = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (nearDist != 0.0f && static_cast<double>(nearDist) >= len)
        return true;
    if (len == 0.0)
        return false;
    const double* f = Rotation.m[1];
    const float angle = std::acos(static_cast<float>((f[0] * vx + f[1] * vy + f[2] * vz) / len));
    return angle >= 0.0f && halfAngle > angle;
}
