/*
 * Looks up the graph editor's pictures by resource number in the compiled-in table.
 */
#include "QgPictures.h"

wxBitmap GraphEditorPicture(int resourceId)
{
    return EmbeddedPictureOfResource(kGraphEditorPictureFiles, kGraphEditorPictureFileCount, resourceId);
}
