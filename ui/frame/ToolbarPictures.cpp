/*
 * Pictures are looked up by name in the tables compiled into the program and become bitmaps on
 * request. Menu pictures and the icon share one masking step, which toolbar pictures skip. A
 * failed lookup gives an invalid bitmap and no message, so callers test the result.
 */
#include "ui/frame/ToolbarPictures.h"

#include <wx/image.h>

namespace
{
// Magenta marks the clear pixels of the menu pictures and the icon.
wxImage MaskedPicture(const char* name)
{
    wxImage image = EmbeddedPicture(kMenuPictureFiles, kMenuPictureFileCount, name);
    if (image.IsOk())
        image.SetMaskColour(255, 0, 255);
    return image;
}
} // namespace

wxBitmap ToolbarPicture(const char* name)
{
    const wxImage image = EmbeddedPicture(kToolbarPictureFiles, kToolbarPictureFileCount, name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxBitmap MenuPicture(const char* name)
{
    const wxImage image = MaskedPicture(name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

const wxIconBundle& ProgramIcons()
{
    // Built on the first call and kept from then on. A size whose picture fails is left out, so
    // the bundle may be empty.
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
