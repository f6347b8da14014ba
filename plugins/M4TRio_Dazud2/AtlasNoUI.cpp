// Built where the program has no windows: the interactive commands say so.
#include "AtlasCommand.h"

#include "sdk/qelSDK.h"

bool RunAtlasExportUI()
{
    qelReportError("M4TRio_Dazud2::AtlasExportUI error:\r\n - the export dialog is not available in this build");
    return false;
}

bool OpenAtlasHelpPage()
{
    return true;
}

void AtlasInstallUiPoster() {}

void AtlasRemoveUiPoster() {}
