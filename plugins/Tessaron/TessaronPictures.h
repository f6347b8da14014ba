#pragma once
// The renderer's toolbar pictures (20 x 15) and menu pictures (16 x 16):
// PNG files of ours in resources/Tessaron, drawn by
// resources/tools/make_renderer_pictures.py and compiled into the plug-in,
// named by their command or resource number ("12022_pause").
#include <cstddef>
#include <wx/bitmap.h>

#include "platform/gui/EmbeddedPictures.h"

extern const ToolbarPictureFile kTessaronPictureFiles[];
extern const std::size_t kTessaronPictureFileCount;

// The picture of that number with its magenta pixels made transparent; an
// invalid bitmap when there is none.
wxBitmap TessaronPicture(int number);
