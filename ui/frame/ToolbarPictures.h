#pragma once
// The main window's toolbar pictures: PNG files of ours (resources/Toolbar)
// compiled into the program, so that no installed file can go missing.
#include <cstddef>
#include <wx/bitmap.h>

struct ToolbarPictureFile
{
    const char* Name; // the file name without ".png"
    const unsigned char* Bytes;
    std::size_t Size;
};
extern const ToolbarPictureFile kToolbarPictureFiles[];
extern const std::size_t kToolbarPictureFileCount;

// The named picture; an invalid bitmap when there is none of that name or
// its file cannot be read.
wxBitmap ToolbarPicture(const char* name);
