#pragma once
// The OpenSim export command: the project's height field, or a selected
// rectangle of it, raised by a sea level, through the host's "r32" format.
// The dialog is passed in, so that the command runs without windows too.
#include <string>

namespace opensim
{
struct Choice
{
    float SeaLevel = 20.0f;
    bool InvertY = false;
    std::string FileName;
};
// Shows the choice and lets the user change it; false for Cancel.
using DialogProc = bool (*)(Choice& choice, void* context);

// "UI.M4TRio_OpenSim.ExportRaw32_UI": true when it finished or the user
// stopped it, false when a step failed.
bool ExportRaw32Command(DialogProc dialog, void* context);
} // namespace opensim
