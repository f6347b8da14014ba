#pragma once
// A message box of the renderer: the text goes to the event log first, then
// into a box of the given style (platform::MB_* numbers) when the program has
// windows. Returns the answer.
#include <string>

#include "platform/MessageBox.h"

int TessaronBox(const std::string& text, unsigned style);

// Opens a web page or document in the user's own program through the
// host's link opener; false when the host cannot open it.
bool OpenLinkTarget(const std::string& target);
// The renderer's page of the online user guide.
bool OpenHelpPage();
// The online page of the renderer's controls, read when the list of
// controls does not ship with the resources.
bool OpenControlsPage();
