/*
 * Finds a toolbar or menu picture by number among the compiled-in files.
 */
#include "TessaronPictures.h"

wxBitmap TessaronPicture(int number)
{
    return EmbeddedPictureOfResource(kTessaronPictureFiles, kTessaronPictureFileCount, number);
}
