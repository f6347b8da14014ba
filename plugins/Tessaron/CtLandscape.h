#pragma once
// The root of the scene: it holds the project's height field, water map and
// texture map (marked busy while held) and the render mode. The terrain's
// tiles, patches and textures hang below it; this object itself only checks
// and holds the maps and draws its children.
#include "CtObject.h"
#include "host/qel_api.h"

class CtCamera;

class CtLandscape : public CtObject
{
  public:
    ~CtLandscape() override;
    // Fails with its report without a height field or with an empty one.
    // Flags: 4 wireframe, 8 polygon, 16 textured (the last set bit wins).
    bool InitLandscape(qelVar hHF, qelVar hWM, qelVar hTX, CtCamera* camera, uint32_t flags);
    // Lets the maps go and deletes the objects below the landscape.
    bool FreeData();
    bool IsInitialised() const { return m_Initialised; }
    int GetMapWidth() const { return m_Width; }
    int GetMapHeight() const { return m_Height; }
    float GetHorizScale() const { return m_HorizScale; }
    double GetVertScale() const { return 1.0 / m_HorizScale; }
    int GetRenderMode() const { return RenderMode; }
    void SetRenderMode(int mode) { RenderMode = mode; }
    bool GetAltitude(int x, int y, float& out) const;
    qelVar HeightfieldMap() const { return m_hHF; }
    qelVar WaterMap() const { return m_hWM; }

    int RenderMode = 1;

  private:
    void Hold(qelVar& slot, qelVar map);
    qelVar m_hHF = nullptr;
    qelVar m_hWM = nullptr;
    qelVar m_hTX = nullptr;
    CtCamera* m_pCamera = nullptr;
    bool m_Initialised = false;
    int m_Width = 0;
    int m_Height = 0;
    float m_HorizScale = 1.0f;
};
