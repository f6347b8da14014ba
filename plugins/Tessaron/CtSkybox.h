#pragma once
// The sky: six textured faces of a cube of edge twice the far distance,
// centred on the camera and turned about the world's z axis. Faces whose
// image cannot be loaded are left out; with none the skybox hides itself.
#include <string>

#include "CtObject.h"
#include "host/qel_api.h"

class CtCamera;

class CtSkybox : public CtObject
{
  public:
    enum Face
    {
        FRONT_YPOS,
        BACK_YNEG,
        RIGHT_XPOS,
        LEFT_XNEG,
        TOP_ZPOS,
        BOTTOM_ZNEG,
        FACES
    };
    explicit CtSkybox(const CtCamera* camera = nullptr) : m_pCamera(camera) {}
    ~CtSkybox() override;

    // Loads what it can; always true.
    bool LoadTextures();
    bool FreeTextures();
    bool DoRenderMethod() override;
    int LoadedFaces() const { return m_Loaded; }

    std::string FaceFiles[FACES];
    float RotationDeg = 0.0f;
    int FarDistance = 1024;

  private:
    const CtCamera* m_pCamera = nullptr;
    unsigned m_Textures[FACES] = {};
    qelVar m_Maps[FACES] = {};
    int m_Loaded = 0;
};
