#pragma once
// The renderer's settings: the shared host list "Tessaron.Settings", one
// dotted key per setting, persisted as "Tessaron.ini.xml" in the settings
// folder. Load reads the file into the list once per plug-in load; Read
// copies every setting into the configuration and puts the built-in default
// into the list for each missing one; Save writes the list to the file.
#include <cstdint>
#include <string>

#include "sdk/CqList.h"

struct TessaronConfig
{
    // User interface and timing.
    bool StartMaximised = true;
    bool ShowHUD = true;
    float MouseSpeed = 1.0f;
    bool MousePanInvertY = false;
    bool ShowDebugMessages = false;
    int32_t TimerLoop = 10;
    // Terrain.
    int32_t FarDistance = 1024;
    int32_t PatchSize = 64;
    bool OptimiseForView = true;
    float MinFrameVariance = 0.01f;
    bool BruteForceForEditor = true;
    bool TexLodEnabled = true;
    int32_t TexLodDistance = 2048;
    bool TexLodAutoBias = true;
    bool StitchTileBorders = false;
    int32_t TotalVram = 104857600;
    int32_t MaxUsedVram = 83886080;
    int32_t MinUsedVram = 39845888;
    bool UseRuntimeLight = false;
    bool SmoothRuntimeLightNormals = false;
    float DefaultColour[3] = {0.6f, 1.0f, 0.3f};
    bool ElevLutEnabled = true;
    float ElevLutRange = 1000.0f;
    bool ElevLutAutoRange = false;
    std::string ElevLutFile;
    bool DetailMapShown = true;
    float DetailMapScale = 64.0f;
    std::string DetailMapFile;
    // Atmosphere, water, light and camera.
    uint8_t SkyColour[3] = {153, 179, 230};
    uint8_t FogColour[3] = {158, 179, 217};
    float FogEndFactor = 0.8f;
    float FogStartFactor = 0.2f;
    bool FogEnabled = true;
    bool WaterShown = true;
    std::string WaterTexture;
    float WaterTextureScale = 10.0f;
    float WaterTextureAlpha = 0.5f;
    bool LightingEnabled = true;
    float ViewportAngle = 45.0f;
    bool FrustumCulling = true;
    bool ShowPathsAndPresets = false;
    float SpeedWalk = 1.0f;
    float SpeedWalkTurbo = 3.0f;
    float SpeedFly = 5.0f;
    float SpeedFlyTurbo = 15.0f;
    int32_t SpeedUnitMode = 2;
    // Sky.
    bool SkyboxShown = false;
    std::string SkyboxFaces[6];
    // Key bindings, in the order of KeyNames().
    char Keys[24] = {'w', 's', 'a', 'd', 'e', 'r', 33, 34, 't', ' ', '0', '9',
                     9,   'p', 'c', 'h', 'm', '=', '-', ']', '[', '\\', ',', '.'};
    // Cursor mesh.
    std::string CursorMeshFile;
    bool CursorShown = true;
    float CursorScale[3] = {1.0f, 1.0f, 1.0f};
};

class CTessaronSettings
{
  public:
    // The shared list, created on first use; the proxy holds it unowned.
    bool GetSettingsList(CqList& list);
    // False only when the list cannot be had.
    bool ReadSettings(TessaronConfig& config);
    bool LoadSettings();
    bool SaveSettings();
    // Writes one value into the list (a menu command's change).
    bool WriteValue(const char* key, int32_t typeId, const void* value);
    // The settings file's path; empty when the settings folder is unknown.
    static std::string FilePath();

    static const char* const* KeyNames(); // the 24 key binding settings

  private:
    qelVar m_hList = nullptr;
    bool m_Loaded = false;
};
