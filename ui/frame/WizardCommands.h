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
#include "ui/frame/UpdateRules.h"
CmdUi WizardHeldOff(CmdUi frameRule, const WizardCmdRule& own);
template <UpdateRule FrameRule, WizardCmdRule (*Own)()>
CmdUi UpdateWizardCmd(const CFrameState& s)
{
    return WizardHeldOff(FrameRule(s), Own());
}
inline constexpr UpdateRule UpdateWizardCmd_NewProject = &UpdateWizardCmd<UpdateFileNewmap, WizardRule_NewProject>;
inline constexpr UpdateRule UpdateWizardCmd_CalcWizard = &UpdateWizardCmd<UpdateCalcAutocomplete, WizardRule_CalcWizard>;
inline constexpr UpdateRule UpdateWizardCmd_DMfromHF = &UpdateWizardCmd<UpdateCalcDMfromHF, WizardRule_DMfromHF>;
inline constexpr UpdateRule UpdateWizardCmd_DMModParams =
    &UpdateWizardCmd<UpdateCalcDmModparams, WizardRule_DMModParams>;
inline constexpr UpdateRule UpdateWizardCmd_FloodWizard =
    &UpdateWizardCmd<UpdateCalcFloodWizard, WizardRule_FloodWizard>;
inline constexpr UpdateRule UpdateWizardCmd_FloodWaterTable =
    &UpdateWizardCmd<UpdateCalcFloodWaterTable, WizardRule_FloodWaterTable>;
inline constexpr UpdateRule UpdateWizardCmd_AttribMap = &UpdateWizardCmd<UpdateCalcAM, WizardRule_AttribMap>;
inline constexpr UpdateRule UpdateWizardCmd_Normals = &UpdateWizardCmd<UpdateCalcTN, WizardRule_Normals>;
inline constexpr UpdateRule UpdateWizardCmd_LightMap = &UpdateWizardCmd<UpdateCalcLM, WizardRule_LightMap>;
inline constexpr UpdateRule UpdateWizardCmd_Texture = &UpdateWizardCmd<UpdateCalcTX, WizardRule_Texture>;
inline constexpr UpdateRule UpdateWizardCmd_AlphaMaps =
    &UpdateWizardCmd<UpdateCalcTXAlphamaps, WizardRule_AlphaMaps>;
