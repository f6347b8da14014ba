/*
 * Finds a picture in a compiled-in table by scanning it in order, by exact name or by number
 * prefix, and decodes its PNG bytes anew on each call. Nothing is cached, and failure comes back
 * as an invalid object.
 */
#include "platform/gui/EmbeddedPictures.h"

#include <cstring>
#include <string>
#include <wx/imagpng.h>
#include <wx/mstream.h>

namespace
{
wxImage DecodePicture(const ToolbarPictureFile& file)
{
    // The handler list is shared by the whole program and owns what it is given, so one is added
    // only when absent.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(file.Bytes, file.Size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
        return wxImage();
    return image;
}
} // namespace

wxImage EmbeddedPicture(const ToolbarPictureFile* files, std::size_t count, const char* name)
{
    for (std::size_t i = 0; name && i < count; ++i)
        if (std::strcmp(files[i].Name, name) == 0)
            return DecodePicture(files[i]);
    return wxImage();
}

wxBitmap EmbeddedPictureOfResource(const ToolbarPictureFile* files, std::size_t count, int resourceId)
{
    // The underscore ends the number: 1701 gives "1701_", which does not match "17012_run".
    const std::string prefix = std::to_string(resourceId) + "_";
    for (std::size_t i = 0; i < count; ++i)
    {
        if (std::string(files[i].Name).rfind(prefix, 0) != 0)
            continue;
        wxImage image = DecodePicture(files[i]);
        if (!image.IsOk())
            return wxBitmap();
        // Magenta is the mask colour of our pictures.
        image.SetMaskColour(255, 0, 255);
        return wxBitmap(image);
    }
    return wxBitmap();
}
