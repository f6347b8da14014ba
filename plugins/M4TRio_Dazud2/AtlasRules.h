#pragma once
// The plain arithmetic and texts of the Atlas export, without the host: the
// size rules, tile counts, the dialog's arrow steps, the folder rule, the
// script form of paths and the TorqueScript build file itself.
#include <string>
#include <vector>

namespace atlas
{
inline constexpr const char* kScriptFileName = "M4TRio_Dazud2_export_script.cs";
inline constexpr const char* kConsoleLogName = "console.log";
inline constexpr const char* kBuildMarker = "Build complete!";
inline constexpr const char* kHelpPage = "https://m4tr.example.org/help/torque/tgea-atlas-export/";
inline constexpr const char* kUserGuidePage = "https://m4tr.example.org/help/torque/tgea-atlas-export/user-guide/";

// 1 counts as a power of two.
bool IsPowerOfTwo(int n);
// A side the Atlas build takes: 2^n or 2^n + 1.
bool IsAtlasSide(int side);
// The side of the RAW file: 2^n + 1 for a side of 2^n, else the side itself.
int RawSide(int side);
// Tiles of 512 pixels per side, the last one partly filled.
int TileCountPerSide(int width);
// The height field's width times the scale, in single precision, truncated.
int VirtualTextureSize(int hfWidth, float texScale);
// The default depth of the chunk tree for the widest exported map.
int DefaultTreeDepth(int largestWidth);
// The highest tree depth the arrows reach: the bit length of the width (at
// most 25), 24 without a height field.
int TreeDepthUpperBound(int hfWidth);

// One arrow step of the dialog; clamped is set when the value could not go
// the whole step (the dialog beeps).
int StepTreeDepth(int value, bool up, int upperBound, bool& clamped);
float StepTextureResolution(float value, bool up, bool& clamped);
// horizScale: the height field's, 1 without one.
float StepMaxError(float value, bool up, float horizScale, bool& clamped);

// True when path lies inside folder, both resolved (links, "." and "..")
// and compared component by component: a sibling whose name only starts
// like the folder, a name differing in letter case and the folder itself
// are not inside.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The path relative to the folder, '/'-separated (backslashes turned into
// slashes too), both resolved as above; the caller has checked that it lies
// inside.
std::string ScriptFormOf(const std::string& path, const std::string& folder);
// The Atlas file as the script names it: its script form, "./" in front
// when that has no folder part.
std::string AtlasPathForScript(const std::string& scriptForm);
// The name of layer texture n (from 1), relative to the Atlas file's folder.
std::string LayerTextureName(const std::string& baseName, int n);

// A text inside a double-quoted TorqueScript string: '\' and '"' escaped.
// False for a text with a control character, which no path may hold.
bool EscapeScriptString(const std::string& text, std::string& out);

// Everything the build file names. Paths are full paths; the script names
// them relative to TgeaDir.
struct ScriptInput
{
    int Profile = 0; // 0 unique texture, 1 blended textures
    std::string TgeaDir;
    std::string ScratchDir;
    std::string AtlasFile;
    int HFWidth = 0;
    float HorizScale = 1.0f;
    float HeightStep = 1.0f;
    float MaxError = 1.0f;
    int TreeDepth = 1;
    // Profile 0: the texture mosaic's tiles per side.
    int TextureTiles = 0;
    // The texture and light-map mosaics hold PNG tiles instead of JPEG.
    bool TexturePng = false;
    bool LightPng = false;
    // Profile 1: each mosaic's own tiles per side; Opacity2Tiles 0 when
    // there is no second opacity map.
    int LightTiles = 0;
    int OpacityTiles = 0;
    int Opacity2Tiles = 0;
    bool Use8Textures = false;
    int VirtualSize = 0;
    // The layer texture names written, in order (at most 8, or 4 without
    // the 8-texture resource).
    std::vector<std::string> Layers;
};
// The whole file, lines ending in "\r\n" except the last. False with the
// reason for a path with a control character or too many layers.
bool ComposeScript(const ScriptInput& in, std::string& text, std::string& reason);
} // namespace atlas
