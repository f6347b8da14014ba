#pragma once
// The Scripts, Graphs and Resources menus: their commands, the numbered
// items the frame builds from the script, graph, climate and material lists
// (scripts 1 to 10 and "More scripts..." 11, climates 129 to 138, materials
// 139 to 148, "More climates..." 149 and "More materials..." 150, graphs 374 to 383 and "More graphs..."
// 384), and their update rules. User-interface thread only.
#include "ui/frame/CommandTable.h"

class CMainFrame;
class CVar;

// Ids of the built items.
enum : int
{
    ID_SCRIPT_FIRST = 1,
    ID_SCRIPT_MORE = 11,
    ID_CLIMATE_FIRST = 129,
    ID_MATERIAL_FIRST = 139,
    ID_GRAPH_FIRST = 374,
    ID_GRAPH_MORE = 384,
    ID_CLIMATE_MANAGER = 32997,
    ID_MATERIAL_MANAGER = 295,
    // "More climates..." and "More materials..." run the managers' commands.
    // They keep ids of their own: the toolkit updates only the first item of
    // an id, which is the manager's own item.
    ID_CLIMATE_MORE = 149,
    ID_MATERIAL_MORE = 150,
    kResourceMenuItems = 10,
};

void ResourceCmd_OnScriptManager(CMainFrame& frame);
void ResourceCmd_OnScriptNew(CMainFrame& frame);
void ResourceCmd_OnScriptEdit(CMainFrame& frame);
void ResourceCmd_OnScriptsSetpreferrededitor(CMainFrame& frame);
void ResourceCmd_OnGraphsGraphmanager(CMainFrame& frame);
void ResourceCmd_OnGraphsGrapheditor(CMainFrame& frame);
void ResourceCmd_OnClimateManager(CMainFrame& frame);
void ResourceCmd_OnClimatesNewclimate(CMainFrame& frame);
void ResourceCmd_OnMaterialManager(CMainFrame& frame);
void ResourceCmd_OnMaterialsNewmaterial(CMainFrame& frame);
void ResourceCmd_OnMasksMaskmanager(CMainFrame& frame);
void ResourceCmd_OnMasksNewmask(CMainFrame& frame);
void ResourceCmd_OnMasksEditmask(CMainFrame& frame);

// The built items by id: "More scripts...", "More graphs..." and the
// numbered scripts, graphs, climates and materials.
bool ResourceCmd_IsBuiltItem(int id);
void ResourceCmd_RunBuiltItem(CMainFrame& frame, int id);
CmdUi UpdateResourceCmd_BuiltItem(const CFrameState& s, int id);
// Routes the built items' menu and update events to the two above.
void ResourceCmd_BindBuiltItems(CMainFrame& frame);
// Runs a script or graph entry (a string item valued with its file).
void ResourceCmd_OnScriptRunEx(CVar* pEntry);
void ResourceCmd_OnGraphRunEx(CVar* pEntry);
// Rebuilds the masks list from the list and the masks folder, dropping
// files that are gone, and saves it; false after a reported failure.
bool ResourceCmd_RescanMasks(bool fromNewMask);
// Fills the counts the rules read.
void ResourceCmd_AddState(CFrameState& s);

CmdUi UpdateResourceCmd_ScriptManager(const CFrameState& s);
CmdUi UpdateResourceCmd_ScriptNew(const CFrameState& s);
CmdUi UpdateResourceCmd_ScriptEdit(const CFrameState& s);
CmdUi UpdateResourceCmd_GraphManager(const CFrameState& s);
CmdUi UpdateResourceCmd_GraphEditor(const CFrameState& s);
CmdUi UpdateResourceCmd_ProjectIdle(const CFrameState& s); // climate, material and mask managers
CmdUi UpdateResourceCmd_StartedIdle(const CFrameState& s); // new climate, new material
CmdUi UpdateResourceCmd_MaskEdit(const CFrameState& s);    // new mask, edit mask
