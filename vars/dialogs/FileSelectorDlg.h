#pragma once
// The dialogs behind the file and folder selectors (CFileSelector,
// CDirSelector): the toolkit's file dialog and folder browser. User-interface
// thread only.
#include <string>

class CDirSelector;
class CFileSelector;
class wxWindow;

// Shows the file dialog for the selector and stores the choice; true when
// FileName changed. A null or empty title keeps the dialog's own title.
[[nodiscard]] bool FileSelector_DoDialog(CFileSelector& selector, const char* title);
// Shows the folder browser starting at the selector's path (the current
// folder when it is empty); true when a folder was chosen.
[[nodiscard]] bool DirSelector_DoDialog(CDirSelector& selector);

// The file name the dialog opens at: "<DefaultDir>/*.<DefaultExt>" (or
// "/*.*") for an empty FileName, FileName itself when it is absolute, else
// FileName inside DefaultDir; FileName alone without a DefaultDir.
std::string FileSelector_InitialName(const CFileSelector& selector);
// The selector's filter text ("desc|pattern|...|") as the toolkit wants it.
std::string FileSelector_Wildcard(const std::string& filterStr);

// The folder browser lives with the shared widgets.
#include "platform/gui/widgets/BrowseForFolder.h"
