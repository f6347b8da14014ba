#pragma once
// The main window's display-scheme commands.
class CMainFrame;

// "Design map schemes...": the design-map scheme dialog on the view.
void SchemeCmd_OnViewDMEffects(CMainFrame& frame);
// "Heightfield schemes...": not offered yet; says so.
void SchemeCmd_OnViewHFEffects(CMainFrame& frame);
