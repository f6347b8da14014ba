#pragma once
// The main window's display commands that open the view's dialogs: the
// image drape and the overlay manager. User-interface thread only.
#include "ui/frame/CommandTable.h"

class CMainFrame;

void DisplayCmd_OnViewImageOverlay(CMainFrame& frame);
void DisplayCmd_OnOverlayManager(CMainFrame& frame);

CmdUi UpdateDisplayCmd_ImageDrape(const CFrameState& s);
CmdUi UpdateDisplayCmd_OverlayManager(const CFrameState& s);
