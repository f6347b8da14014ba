#pragma once
// PNG pictures of ours compiled into the program or a plug-in (tables made
// by resources/tools/EmbedToolbarPictures.cmake), so that no installed file
// can go missing.
#include <cstddef>
#include <wx/bitmap.h>
#include <wx/image.h>

struct ToolbarPictureFile
{
    const char* Name; // the file name without ".png"
    const unsigned char* Bytes;
    std::size_t Size;
};

// The picture of that name in the table; an invalid image when there is none
// or its file cannot be read.
wxImage EmbeddedPicture(const ToolbarPictureFile* files, std::size_t count, const char* name);
// The first picture whose name starts with the resource number and '_'
// ("17012_run"), with its magenta pixels made transparent; an invalid bitmap
// when there is none.
wxBitmap EmbeddedPictureOfResource(const ToolbarPictureFile* files, std::size_t count, int resourceId);
