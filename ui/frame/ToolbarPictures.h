#pragma once
// The main window's pictures: the toolbar's (resources/Toolbar), the menu
// items' and the program's icon (resources/MenuBitmaps), PNG files of ours
// compiled into the program, so that no installed file can go missing.
#include <cstddef>
#include <wx/bitmap.h>

#include "platform/gui/EmbeddedPictures.h"
#include <wx/iconbndl.h>

extern const ToolbarPictureFile kToolbarPictureFiles[];
extern const std::size_t kToolbarPictureFileCount;
extern const ToolbarPictureFile kMenuPictureFiles[];
extern const std::size_t kMenuPictureFileCount;

// The named picture; an invalid bitmap when there is none of that name or
// its file cannot be read.
wxBitmap ToolbarPicture(const char* name);
// The named menu picture with its magenta pixels made transparent; an
// invalid bitmap when there is none.
wxBitmap MenuPicture(const char* name);
// The program's icon (resource 215) in its sizes, for every window of ours.
const wxIconBundle& ProgramIcons();
