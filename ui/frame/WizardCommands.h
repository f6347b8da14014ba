#pragma once
// The main frame's wizard commands: each opens a wizard and, when the user
// finishes it, hands the wizard's call-list program to the script engine,
// which starts the calculation. Some first ask a question or preset their
// panes, two append calls of their own after OK. Each command has an update
// rule: whether its menu item is enabled and checked now.
//
// User-interface thread only.
class CMainFrame;

void WizardCmd_NewProject(CMainFrame& frame);      // 32953 File: New project
void WizardCmd_CalcWizard(CMainFrame& frame);      // 33020 Operations: Calculation wizard
void WizardCmd_DMfromHF(CMainFrame& frame);        // 32959 Design map: Generate from HF
void WizardCmd_DMModParams(CMainFrame& frame);     // 32973 Design map: Modify parameters
void WizardCmd_FloodWizard(CMainFrame& frame);     // 33007 Water map: Flood wizard
void WizardCmd_FloodWaterTable(CMainFrame& frame); // 32878 Water map: Flood water-table
void WizardCmd_AttribMap(CMainFrame& frame);       // 32789 Attributes map: Generate map
void WizardCmd_Normals(CMainFrame& frame);         // 32777 Terrain normals: Generate map
void WizardCmd_LightMap(CMainFrame& frame);        // 32799 Light map: Generate map
void WizardCmd_Texture(CMainFrame& frame);         // 32821 Texture map: Generate map
void WizardCmd_AlphaMaps(CMainFrame& frame);       // 32966 Alpha maps: Generate maps

// An update rule's answer. Touch false leaves the item's state as it is.
struct WizardCmdRule
{
    bool Touch = true;
    bool Enable = false;
    bool Check = false;
};
WizardCmdRule WizardRule_NewProject();
WizardCmdRule WizardRule_CalcWizard();
WizardCmdRule WizardRule_DMfromHF();
WizardCmdRule WizardRule_DMModParams();
// The per-map rules also stay disabled while their pane type is not
// registered.
WizardCmdRule WizardRule_FloodWizard();
WizardCmdRule WizardRule_FloodWaterTable();
WizardCmdRule WizardRule_AttribMap();
WizardCmdRule WizardRule_Normals();
WizardCmdRule WizardRule_LightMap();
WizardCmdRule WizardRule_Texture();
WizardCmdRule WizardRule_AlphaMaps();

// The command table's update rules of these commands: the main window's
// rule, held off while the command's own rule says no (its wizard cannot be
// built yet, or its question would refuse).
#include "ui/frame/CommandTable.h"
CmdUi UpdateWizardCmd_NewProject(const CFrameState& s);
CmdUi UpdateWizardCmd_CalcWizard(const CFrameState& s);
CmdUi UpdateWizardCmd_DMfromHF(const CFrameState& s);
CmdUi UpdateWizardCmd_DMModParams(const CFrameState& s);
CmdUi UpdateWizardCmd_FloodWizard(const CFrameState& s);
CmdUi UpdateWizardCmd_FloodWaterTable(const CFrameState& s);
CmdUi UpdateWizardCmd_AttribMap(const CFrameState& s);
CmdUi UpdateWizardCmd_Normals(const CFrameState& s);
CmdUi UpdateWizardCmd_LightMap(const CFrameState& s);
CmdUi UpdateWizardCmd_Texture(const CFrameState& s);
CmdUi UpdateWizardCmd_AlphaMaps(const CFrameState& s);
