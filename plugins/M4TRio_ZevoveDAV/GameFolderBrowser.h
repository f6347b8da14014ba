#pragma once
// The folder browser that the TER import shows for the game folder. One
// small function, so that the shared folder browser can take its place.
#include <string>

// The folder the user chose, or an empty text when the browser was
// cancelled or could not be shown.
std::string TER_BrowseForFolder(const std::string& title, const std::string& startFolder);
