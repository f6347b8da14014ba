#pragma once
// The view's palettes: the list "View.Palette" of the application settings,
// one buffer of colour items (type id 13) per palette, built at start-up from
// the PNG files of the resources folder "Palettes" (column 0, one entry per
// row) followed by the built-in palettes. Every palette without a file is
// written there as an image 20 pixels wide, so that users can see and copy it.
#include <string>

#include "base/ValueTypes.h"

class CPixelColours;
class CVarList;

// The built-in palettes in list order, 256 entries each.
constexpr int kBuiltInPaletteCount = 10;
extern const char* const kBuiltInPaletteNames[kBuiltInPaletteCount];

// Entry i (0..255) of the built-in palette of that name (exact case); false
// for another name or index.
[[nodiscard]] bool GetBuiltInPaletteEntry(const std::string& name, int i, colour& out);

// Builds "View.Palette" and writes the missing palette files. Problems are
// reported and building goes on with the next file or palette.
void View_LoadPalettes();

// The palette list, or null when it does not exist.
CVarList* View_GetPaletteList();

// Copies the named palette of the list into the view's colours. False,
// reported, the view's palette unchanged, when it is missing, has fewer than
// two entries or is not a palette. Redrawing is the caller's part.
[[nodiscard]] bool View_SetPalette(CPixelColours& colours, const std::string& name);
