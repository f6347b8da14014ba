#pragma once
// The graph editor's menu and toolbar pictures (resources/QelGraph, drawn by
// resources/tools/make_graph_editor_bitmaps.py), PNG files of ours compiled
// into the plug-in, named by their resource number and command
// ("17012_run").
#include <cstddef>
#include <wx/bitmap.h>

#include "platform/gui/EmbeddedPictures.h"

extern const ToolbarPictureFile kGraphEditorPictureFiles[];
extern const std::size_t kGraphEditorPictureFileCount;

// The picture of that resource number with its magenta pixels made
// transparent; an invalid bitmap when there is none.
wxBitmap GraphEditorPicture(int resourceId);
