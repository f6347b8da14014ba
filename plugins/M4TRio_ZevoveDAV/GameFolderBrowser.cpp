/*
 * Seeds a temporary host variable with the start folder, lets the user edit it and reads the
 * chosen path back.
 */
#include "GameFolderBrowser.h"

#include "sdk/qelSDK.h"

// The host's folder-selection variable, edited through the host's own
// editor.
std::string TER_BrowseForFolder(const std::string& title, const std::string& startFolder)
{
    qelVar hDir = qvar_Create(qVarID_dirsel);
    if (!hDir)
        return {};
    std::string chosen;
    CqStr path;
    if (qdirsel_Init(hDir, startFolder.c_str()) && qvar_EditUI(hDir, title.c_str(), 0, nullptr) &&
        qdirsel_GetPathA(hDir, path.GetHandle()) && path.GetText())
        chosen = path.GetText();
    // Reached after a cancel or a failed step too, with chosen still empty.
    qvar_Delete(&hDir);
    return chosen;
}
