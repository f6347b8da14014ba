#include "ui/frame/ToolbarPictures.h"

#include <cstring>
#include <wx/image.h>
#include <wx/mstream.h>

namespace
{
wxImage LoadPicture(const ToolbarPictureFile* files, std::size_t count, const char* name)
{
    for (std::size_t i = 0; name && i < count; ++i)
    {
        const ToolbarPictureFile& file = files[i];
        if (std::strcmp(file.Name, name) != 0)
            continue;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream in(file.Bytes, file.Size);
        wxImage image;
        if (image.LoadFile(in, wxBITMAP_TYPE_PNG))
            return image;
        break;
    }
    return wxImage();
}

// Magenta marks the clear pixels of the menu pictures and the icon.
wxImage MaskedPicture(const char* name)
{
    wxImage image = LoadPicture(kMenuPictureFiles, kMenuPictureFileCount, name);
    if (image.IsOk())
        image.SetMaskColour(255, 0, 255);
    return image;
}
} // namespace

wxBitmap ToolbarPicture(const char* name)
{
    const wxImage image = LoadPicture(kToolbarPictureFiles, kToolbarPictureFileCount, name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxBitmap MenuPicture(const char* name)
{
    const wxImage image = MaskedPicture(name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

const wxIconBundle& ProgramIcons()
{
    static const wxIconBundle icons = []
    {
        wxIconBundle bundle;
        for (const char* name : {"program_icon_16", "program_icon_32"})
        {
            wxImage image = MaskedPicture(name);
            if (!image.IsOk())
                continue;
            image.InitAlpha(); // the mask becomes the icon's clear pixels
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            bundle.AddIcon(icon);
        }
        return bundle;
    }();
    return icons;
}
