#pragma once
// The project's water map drawn as a translucent surface over the terrain:
// the height field's tiles and tessellation with its own pixels (water
// levels), its own triangles (dry corners lifted to a neighbouring water
// level so that the shore line closes) and its own repeating texture. No
// detail map and no elevation colouring; drawn without fog.
#include <string>

#include "CtHeightfield.h"

class ILandscapeWindow;

class CtWaterMap : public CtHeightfield
{
  public:
    explicit CtWaterMap(std::size_t poolSize = kPoolSize);

    void SetWindow(ILandscapeWindow* window) { m_pWindow = window; }

    bool DoRenderMethod() override;
    bool InitData(qelVar hMap, IHeightfieldHost* landscape) override;
    // The water level times the vertical factor, whatever the pixel's type
    // (dry pixels carry the host's level for no water).
    bool GetAltitude(int x, int y, float& altitude) override;
    // Water has no interpolated altitude.
    bool GetAltitudeInterp(double x, double y, float& altitude) override;
    // Without a water texture a textured frame draws the water as polygons.
    bool PatchRenderBegin(int x0, int y0, CtRoamPatch* patch) override;
    // 1 drawn and counted, 0 when all three corners are dry.
    int RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a) override;

    std::string TextureFileName; // "WaterMap.Texture"
    float TextureScale = 10.0f;  // "WaterMap.TextureScale"
    float TextureAlpha = 0.5f;   // "WaterMap.TextureAlpha"

  private:
    ILandscapeWindow* m_pWindow = nullptr;
};
