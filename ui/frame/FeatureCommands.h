#pragma once
// Commands served by plug-ins that the main window knows only by the names
// of their registered functions: the 3D view and editors, the alpha-map
// filter, the Spring mapping wizard, georeferencing and the Torque
// exporters. A missing plug-in gets a message, an offer of its page or
// nothing, as each command says.
#include <string>
#include <utility>
#include <vector>

class CMainFrame;

void OnToolbar3dView(CMainFrame& frame);               // 33072
void OnCalcHf3dedit(CMainFrame& frame);                // 265
void OnCalcAm3dedit(CMainFrame& frame);                // 307
void OnCalcTx3deditor(CMainFrame& frame);              // 323
void OnCalcAlphaexpress(CMainFrame& frame);            // 259
void OnToolbarSpringWizard(CMainFrame& frame);         // 33093
void OnGeoreferencing(CMainFrame& frame);              // 33101
void OnFileExportToDazud2(CMainFrame& frame);          // 313
void OnTorqueExportT3D(CMainFrame& frame);             // 33141
void OnTorqueExportTGEAAtlas(CMainFrame& frame);       // 33142
void OnTorqueExportTGEAMegaTerrain(CMainFrame& frame); // 33143
void OnTorqueExportTGEATer(CMainFrame& frame);         // 33144
void OnTorqueExportTGE(CMainFrame& frame);             // 33145

// The entries of the Torque export pop-up, in order: (command, text) of each
// exporter whose function is registered.
std::vector<std::pair<int, std::string>> TorqueExportEntries();

// Where the georeferencing plug-in can be had: a placeholder page of ours.
extern const char* const kGeoRefPluginPage;
