#pragma once
// The numbers and checks behind the clip, resize and new-layer dialogs:
// the locked aspect ratio and percentage texts of a resize, the layer types
// and limits of a new layer and the tile formats it offers. Plain functions:
// no window needed.
#include <string>
#include <vector>

class CVarList;

// --- Resize -------------------------------------------------------------------------------

// The other side of a locked aspect ratio: x = newSide / origSide * origOther
// in single precision, truncated, plus 1 when its fraction is more than 0.5
// (exactly 0.5 rounds down). A missing original (0 or less) gives nothing
// to scale by: the other side is then `current`.
int Resize_LockedSide(int newSide, int origSide, int origOther, int current);
// "50.00%" below 100 %, "200%" from 100 % on; empty when the original side
// is 0 or less.
std::string Resize_PercentText(int newSide, int origSide);
// "Original size:\r\n%d x %d".
std::string Resize_OriginalText(int width, int height);
// Empty when the new size can be taken, else the text that refuses it.
std::string Resize_Check(int width, int height);

// --- New map layer ------------------------------------------------------------------------

constexpr int kNewLayerMaxMapSide = 8193;       // ordinary maps
constexpr int kNewLayerMaxMosaicSide = 2097152; // mosaics
constexpr int kNewLayerMinTile = 2;
constexpr int kNewLayerMaxTile = 4096;

struct NewLayerType
{
    const char* Entry;
    int MapType;
};
// The layer types in the order the dialog lists them.
const std::vector<NewLayerType>& NewLayer_Types();
// The map type of an entry's text; -1 when no entry has that text.
int NewLayer_TypeOfEntry(const std::string& entry);
// The entry of a map type; -1 when none gives it.
int NewLayer_EntryOfType(int mapType);

// A layer name the project can use as a folder and file name and that a
// generated script can quote: a plain name without quotes.
bool NewLayer_IsValidName(const std::string& name);

// What OK decides after the name and the overwrite question.
struct NewLayerVerdict
{
    std::string Message;         // empty: accepted
    bool SwitchToMosaic = false; // an ordinary map too large for one piece
};
NewLayerVerdict NewLayer_Check(int width, int height, bool mosaic, int tileSize);

// The tile formats of a format list: the extension of every record that is
// both native and usable for mosaic tiles, in list order.
std::vector<std::string> NewLayer_TileFormats(const CVarList* formats);
// The entry to select for the current format: the last one equal to it
// ignoring case, else the first; -1 for an empty list.
int NewLayer_PickFormat(const std::vector<std::string>& formats, const std::string& current);
