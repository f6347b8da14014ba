// The OpenSim RAW32 export: one menu command with its dialog
// (OpenSimExport.h) that hands the height field to the host's "r32" format.
#include <cstring>

#include "OpenSimExport.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

bool RunOpenSimDialog(opensim::Choice& choice, void* context);

namespace
{
// What a test program plays as the user of the dialog.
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

    QEL_DECLARE_API_VERSION("16.01.0")

    bool qelInitPlugin(void)
    {
        return qelGuard("M4TRio_OpenSim::qelInitPlugin", false, [] {
            qfunc_Load("UI.M4TRio_OpenSim.ExportRaw32_UI", "ExportRaw32_UI", qVarID_void, nullptr);
            qmenu_InsertItem("UI.M4TRio_OpenSim.ExportRaw32_UI", "Export to OpenSim", 3, 0);
            return true;
        });
    }

    QEL_EXPORT bool ExportRaw32_UI(qelVar, qelVar)
    {
        return qelGuard("UI.M4TRio_OpenSim.ExportRaw32_UI", false,
                        [] { return opensim::ExportRaw32Command(&RunOpenSimDialog, nullptr); });
    }

    // For test programs: the command with the dialog's answer given (ok
    // false plays Cancel); the values the dialog was opened with come back
    // in shownSeaLevel and shownInvertY.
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
