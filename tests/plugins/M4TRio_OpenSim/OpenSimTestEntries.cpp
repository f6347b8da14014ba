// Entries of the OpenSim plug-in's test build: the export command with the
// dialog's answer played by the test.
#include "OpenSimExport.h"
#include "sdk/qelSDK.h"

namespace
{
// What the test plays as the user of the dialog.
struct OsScriptedDialog
{
    const char* FileName = nullptr;
    float SeaLevel = 0.0f;
    bool InvertY = false;
    bool Ok = false;
    float ShownSeaLevel = 0.0f;
    bool ShownInvertY = false;
};

bool OsPlayDialog(opensim::Choice& choice, void* context)
{
    auto* play = static_cast<OsScriptedDialog*>(context);
    play->ShownSeaLevel = choice.SeaLevel;
    play->ShownInvertY = choice.InvertY;
    if (!play->Ok)
        return false;
    choice.SeaLevel = play->SeaLevel;
    choice.InvertY = play->InvertY;
    choice.FileName = play->FileName ? play->FileName : "";
    return true;
}
} // namespace

extern "C"
{
    // The command with the dialog's answer given (ok false plays Cancel);
    // the values the dialog was opened with come back in shownSeaLevel and
    // shownInvertY.
    QEL_EXPORT bool M4TRio_OpenSim_RunWithAnswer(const char* fileName, float seaLevel, bool invertY, bool ok,
                                                 float* shownSeaLevel, bool* shownInvertY)
    {
        OsScriptedDialog play;
        play.FileName = fileName;
        play.SeaLevel = seaLevel;
        play.InvertY = invertY;
        play.Ok = ok;
        const bool done = qelGuard("UI.M4TRio_OpenSim.ExportRaw32_UI", false,
                                   [&] { return opensim::ExportRaw32Command(&OsPlayDialog, &play); });
        if (shownSeaLevel)
            *shownSeaLevel = play.ShownSeaLevel;
        if (shownInvertY)
            *shownInvertY = play.ShownInvertY;
        return done;
    }
} // extern "C"
