#pragma once
// The editor's menu pictures (bitmaps/, drawn by make_editor_bitmaps.py),
// PNG files of ours compiled into the plug-in, named by their resource
// number and command ("16002_new").
#include <cstddef>
#include <wx/bitmap.h>

#include "platform/gui/EmbeddedPictures.h"

extern const ToolbarPictureFile kEditorPictureFiles[];
extern const std::size_t kEditorPictureFileCount;

// The picture of that resource number with its magenta pixels made
// transparent; an invalid bitmap when there is none.
wxBitmap EditorPicture(int resourceId);
