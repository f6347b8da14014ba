#include "QgPictures.h"

#include <string>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

wxBitmap GraphEditorPicture(int resourceId)
{
    const std::string prefix = std::to_string(resourceId) + "_";
    for (std::size_t i = 0; i < kGraphEditorPictureFileCount; ++i)
    {
        const ToolbarPictureFile& file = kGraphEditorPictureFiles[i];
        if (std::string(file.Name).rfind(prefix, 0) != 0)
            continue;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream stream(file.Bytes, file.Size);
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG))
            return {};
        // Magenta is the mask colour of our pictures.
        image.SetMaskColour(255, 0, 255);
        return wxBitmap(image);
    }
    return {};
}
