#include "ui/frame/ToolbarPictures.h"

#include <cstring>
#include <wx/image.h>
#include <wx/mstream.h>

wxBitmap ToolbarPicture(const char* name)
{
    for (std::size_t i = 0; name && i < kToolbarPictureFileCount; ++i)
    {
        const ToolbarPictureFile& file = kToolbarPictureFiles[i];
        if (std::strcmp(file.Name, name) != 0)
            continue;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream in(file.Bytes, file.Size);
        wxImage image;
        if (image.LoadFile(in, wxBITMAP_TYPE_PNG))
            return wxBitmap(image);
        break;
    }
    return wxBitmap();
}
