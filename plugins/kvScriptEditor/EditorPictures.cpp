/*
 * Looks up one of the editor's compiled-in pictures by resource number.
 */
#include "EditorPictures.h"

wxBitmap EditorPicture(int resourceId)
{
    return EmbeddedPictureOfResource(kEditorPictureFiles, kEditorPictureFileCount, resourceId);
}
