#pragma once
// The graph editor's menu and toolbar pictures (resources/QelGraph, drawn by
// resources/tools/make_graph_editor_bitmaps.py), PNG files of ours compiled
// into the plug-in, named by their resource number and command
// ("17012_run").
#include <cstddef>
#include <wx/bitmap.h>

struct ToolbarPictureFile
{
    const char* Name; // the file name without ".png"
    const unsigned char* Bytes;
    std::size_t Size;
};
extern const ToolbarPictureFile kGraphEditorPictureFiles[];
extern const std::size_t kGraphEditorPictureFileCount;

// The picture of that resource number with its magenta pixels made
// transparent; an invalid bitmap when there is none.
wxBitmap GraphEditorPicture(int resourceId);
