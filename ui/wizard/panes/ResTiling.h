#pragma once
// The resolution and tiling group shared by the derived-map panes (attributes
// map, normals, second light-map pane, texture): a resolution ratio against
// the heightfield, a mosaic tile size, the size and tile read-outs and the
// size checks on Next. The arithmetic and the checks are plain functions,
// free of the toolkit; CResTilingGroup binds them to a pane dialog.
#include <string>

// The group's fields; each of the four panes derives from it, so the fields
// keep their names on the pane.
struct CResTilingFields
{
    bool HiResFlag = false;
    int Ratio = 1; // map pixels per heightfield pixel along each axis, 1...32
    bool MosaicFlag = true;
    int TileSize = 512; // tile edge in pixels, 1...4096
    int HFnx = 0;
    int HFny = 0;
    bool HFSizeKnown = false; // without it no size is shown or checked
};

// What differs between the four panes: control ids, texts and the wording of
// the checks' messages.
struct ResTilingRow
{
    const char* PaneClass;  // heads the log line of a forced mosaic
    const char* MapWords;   // "attributes map": the size message's wording
    const char* HiResText;  // the hi-res check box
    const char* RatioLabel; // label of the ratio edit
    const char* TileLabel;  // label of the tile edit
    int HiResId;
    int RatioId;
    int MosaicId;
    int TileId;
    // Light map and texture read their edits through the strict integer
    // exchange on each update; the other two take the leading number.
    bool StrictEdits;
    int RatioSpinId = 1361;
    int TileSpinId = 1362;
    int SizeTextId = 1244;
    int TileTextId = 1243;
};

extern const ResTilingRow kResTilingAM; // attributes map, dialog 302
extern const ResTilingRow kResTilingTN; // normals, dialog 303
extern const ResTilingRow kResTilingLM; // second light-map pane, dialog 223
extern const ResTilingRow kResTilingTX; // texture, dialog 202

constexpr int kResTilingRatioMin = 1;
constexpr int kResTilingRatioMax = 32;
constexpr int kResTilingTileMin = 1;
constexpr int kResTilingTileMax = 4096;
// The spin arrows keep the tile size within these; typed sizes may go lower.
constexpr int kResTilingTileSpinMin = 64;
// Largest edge of a tiled map, in pixels.
constexpr int kResTilingMaxTiledSize = 4194304;
// "Local.File.AutoMosaicLimit" when the setting is missing.
constexpr int kResTilingDefaultAutoMosaicLimit = 8192;

// One spin step through the powers of two: a proposed change of zero or less
// (the up arrow) gives the smallest power of two above value and at least 2,
// one above zero (the down arrow) the largest below it, at least 1.
int PowerOfTwoStep(int value, int delta);
// The step, clamped to the ratio's range (1...32) or the spin's tile range
// (64...4096).
int ResTilingRatioStep(int ratio, int delta);
int ResTilingTileStep(int tileSize, int delta);

// The two read-outs and whether Next may be pressed.
struct ResTilingInfo
{
    std::string SizeText;
    std::string TileText;
    bool Valid = false;
};
// From the values as the controls show them: hiRes and mosaic are the boxes'
// states, ratio and tileSize the edits' numbers. Only the first problem
// found is shown.
ResTilingInfo ResTilingInfoOf(const CResTilingFields& size, bool hiRes, int ratio, bool mosaic, int tileSize);

// The group's part of Next, run on the pane's stored fields. A map wider or
// higher than "Local.File.AutoMosaicLimit" (created as 8192 when missing; 0
// or less turns the rule off) is switched to tiles of 512 with a log line,
// and forcedMosaic is set so that the pane shows its fields again. A tiled
// map beyond 4194304 pixels, a tile size or ratio out of range are refused
// with a message box: false keeps the wizard on the pane.
[[nodiscard]] bool ResTilingCheckSize(CResTilingFields& fields, const ResTilingRow& row, bool& forcedMosaic);
