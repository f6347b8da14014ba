#pragma once
// A message box of the renderer: the text goes to the event log first, then
// into a box of the given style (platform::MB_* numbers) when the program has
// windows. Returns the answer.
#include <string>

#include "platform/MessageBox.h"

int TessaronBox(const std::string& text, unsigned style);

// Opens the renderer's page of the online user guide with the desktop's
// browser; false when there is no desktop to ask.
bool OpenHelpPage();
