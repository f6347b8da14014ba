#pragma once
// The small dialogs some frame commands take their values from: the clip
// level of the height field, a map's new size, a new map layer. The commands
// ask through this interface, so they run the same whether the answers come
// from the program's dialogs or from a test answering for the user; they are
// reached through the window layer's seam (ProgramWindows), whose program
// answer runs the clip, resize and new-layer dialogs.
//
// User-interface thread only.
#include <string>

struct ClipHeightAnswer
{
    float ClipAlt = 0.0f; // clip level, metres
    float SetAlt = 0.0f;  // new height, metres
    int ClipMode = 0;     // 0 clip below, 1 clip above
};

struct ResizeMapAnswer
{
    int NewWidth = 0;
    int NewHeight = 0;
};

struct NewMapLayerAnswer
{
    std::string Name;
    int Width = 0;
    int Height = 0;
    int MapType = 1;
    std::string FileFormat; // extension of the mosaic tile format
    bool Mosaic = false;
    int TileSize = 512;
    // The user already agreed to overwrite an existing layer of that name.
    bool OverwriteAgreed = false;
};

class ICommandDialogs
{
  public:
    virtual ~ICommandDialogs() = default;
    // Each returns false when the user cancelled; the answer is then unchanged.
    virtual bool AskClipHeight(ClipHeightAnswer& answer) = 0;
    // Starts from the old size as both the original and the new size.
    virtual bool AskResizeMap(int oldWidth, int oldHeight, ResizeMapAnswer& answer) = 0;
    virtual bool AskNewMapLayer(NewMapLayerAnswer& answer) = 0;
};
