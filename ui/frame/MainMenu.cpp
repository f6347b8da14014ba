/*
 * Holds the command table and turns it into the wxWidgets main menu by way of a plain tree of
 * CMenuNode values. MainMenuModel walks the titles in kMenus, gathers each menu's rows from kRows
 * and converts their ids; BuildMainMenu then has AppendMenuNodes render that tree into real menus.
 * AppendNewMenuNodes extends a menu already built, and the MenuModelOf pair goes the other way,
 * reading shown menus back into a tree. Table rows carry command numbers while the tree and the
 * wxWidgets items carry menu ids, so ids must pass through MenuIdFromCommand or CommandFromMenuId
 * at that border. Row order matters, because a submenu's row has to come before the rows placed in
 * it.
 */
#include "ui/frame/MainMenu.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include <wx/menu.h>

#include "platform/gui/MenuItemPictures.h"

#include "ui/frame/CalcCommands.h"
#include "ui/frame/EditCommands.h"
#include "ui/frame/FeatureCommands.h"
#include "ui/frame/FileOpenCommand.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/ImportExportCommands.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MosaicCommands.h"
#include "ui/frame/SchemeCommands.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/frame/RecentProjects.h"
#include "ui/frame/ResourceCommands.h"
#include "ui/frame/ToolbarPictures.h"
#include "ui/frame/UpdateNoticeWindows.h"
#include "ui/frame/UpdateRules.h"
#include "ui/frame/WizardCommands.h"
#include "ui/frame/DisplayCommands.h"

namespace
{
// One row per item in menu order (see CommandRow), then the commands that no
// menu holds: the toolbar's and the keys' own.
const CommandRow kRows[] = {
    {"&File", "", 32953, "&New project...\tCtrl+N", &WizardCmd_NewProject, UpdateWizardCmd_NewProject},
    {"&File", "", 32904, "Run &batch...\tCtrl+B", &FileCmd_OnRunBatch, &UpdateCalcRunBatch},
    {"&File", "", 0, nullptr, nullptr, nullptr},
    {"&File", "", 57601, "&Open...\tCtrl+O", &FileCmd_OnOpen, &UpdateFileOpen},
    {"&File", "", -1, "&Load", nullptr, nullptr},
    {"&File", "&Load", 32825, "&Reload project", &FileCmd_OnLoadAll, &UpdateFileLoadGroup},
    {"&File", "&Load", 0, nullptr, nullptr, nullptr},
    {"&File", "&Load", 269, "Reload &active map layer", &LayerCmd_OnFileLoadActive, &UpdateLayerCmd_LoadActive},
    {"&File", "&Load", 268, "Reload &map layer...", &LayerCmd_OnFileLoadMap, &UpdateLayerCmd_LoadMap},
    {"&File", "", -1, "&Save", nullptr, nullptr},
    {"&File", "&Save", 32801, "&Save project\tCtrl+S", &FileCmd_OnSaveGroup, &UpdateFileSaveGroup},
    {"&File", "&Save", 32841, "Save project as...\tCtrl+Alt+S", &FileCmd_OnSaveAs, &UpdateFileSaveRename},
    {"&File", "&Save", 32820, "Save project settings", &FileCmd_OnSaveProjectFile, &UpdateFileSaveMGF},
    {"&File", "&Save", 0, nullptr, nullptr, nullptr},
    {"&File", "&Save", 272, "Save &active map layer", &LayerCmd_OnSaveSaveactivemap, &UpdateLayerCmd_SaveActivemap},
    {"&File", "&Save", 271, "Save &map layer...", &LayerCmd_OnSaveSavemap, &UpdateLayerCmd_SaveSavemap},
    {"&File", "", -1, "&Close", nullptr, nullptr},
    {"&File", "&Close", 32809, "&Close project", &FileCmd_OnCloseProject, &UpdateFileCloseGroup},
    {"&File", "&Close", 0, nullptr, nullptr, nullptr},
    {"&File", "&Close", 274, "Close &active map layer", &LayerCmd_OnFileCloseActiveMap, &UpdateLayerCmd_CloseActiveMap},
    {"&File", "&Close", 275, "Close &map layer...", &LayerCmd_OnCloseClosemap, &UpdateLayerCmd_CloseClosemap},
    {"&File", "", 0, nullptr, nullptr, nullptr},
    {"&File", "", -1, "&Import", nullptr, nullptr},
    {"&File", "&Import", 33012, "&Heightfield...", &ImportExportCmd_OnFileImportHF, &UpdateImportExportCmd_Import},
    {"&File", "&Import", 32957, "&Design map...", &ImportExportCmd_OnFileImportDM, &UpdateImportExportCmd_Import},
    {"&File", "&Import", 33108, "&Texture map...", &LayerCmd_OnFileImportTexturemap, &UpdateLayerCmd_ImportTexturemap},
    {"&File", "&Import", 0, nullptr, nullptr, nullptr},
    {"&File", "&Import", 291, "&New map layer...", &LayerCmd_OnFileImportCustom, &UpdateLayerCmd_ImportCustom},
    {"&File", "", -1, "&Export", nullptr, nullptr},
    {"&File", "&Export", 32937, "&Export active map layer...\tCtrl+E", &ImportExportCmd_OnFileExportActivemap, &UpdateImportExportCmd_ExportActivemap},
    {"&File", "&Export", 276, "Export &map layer...", &ImportExportCmd_OnExportExportmap, &UpdateImportExportCmd_ExportMap},
    {"&File", "&Export", 32908, "Export &selected area...\tCtrl+Alt+E", &ImportExportCmd_OnFileExportSelection, &UpdateImportExportCmd_ExportSelection},
    {"&File", "", 0, nullptr, nullptr, nullptr},
    {"&File", "", 32855, "Format &preferences...", &OnFilePreferences, &UpdateFilePreferences},
    {"&File", "", 0, nullptr, nullptr, nullptr},
    {"&File", "", 57616, "Recent File", &FileCmd_OnRecentFile, &UpdateFileRecent},
    {"&File", "", 0, nullptr, nullptr, nullptr},
    {"&File", "", 57665, "E&xit", &OnAppExit, nullptr},
    {"Edit", "", 57634, "&Copy\tCtrl+C", &EditCmd_OnCopy, &UpdateEditCopy},
    {"Edit", "", 57637, "&Paste\tCtrl+V", &EditCmd_OnPaste, &UpdateEditPaste},
    {"Edit", "", 33125, "Paste as &new layer...", &EditCmd_OnPasteAsNewLayer, &UpdateEditPasteAsNewLayer},
    {"Edit", "", 0, nullptr, nullptr, nullptr},
    {"Edit", "", 257, "&Select area...", &ViewHandlesCommand, &UpdateWhenReady},
    {"Edit", "", 57642, "Select &all\tCtrl+A", &EditCmd_OnSelectAll, &UpdateEditSelectall},
    {"Edit", "", 253, "De-select\tCtrl+D", &EditCmd_OnClearSelection, &UpdateEditClearselection},
    {"Edit", "", 0, nullptr, nullptr, nullptr},
    {"Edit", "", 57643, "&Undo\tCtrl+Z", &EditCmd_OnUndo, &UpdateEditUndo},
    {"Edit", "", 33106, "Enable 'undo'", &EditCmd_OnEnableUndo, &UpdateEnableUndo},
    {"Edit", "", 33107, "Clear undo history", &EditCmd_OnClearUndoHistory, &UpdateEditClearundohistory},
    {"Edit", "", 0, nullptr, nullptr, nullptr},
    {"Edit", "", 293, "&Backup active map", &EditCmd_OnBackupActiveMap, &UpdateEditBackupactivemap},
    {"Edit", "", 294, "&Restore to last backup", &EditCmd_OnRestore, &UpdateEditRestore},
    {"Edit", "", 0, nullptr, nullptr, nullptr},
    {"Edit", "", -1, "Screen capture", nullptr, nullptr},
    {"Edit", "Screen capture", 33097, "to &clipboard", &ViewHandlesCommand, nullptr},
    {"Edit", "Screen capture", 32832, "to &file...", &ViewHandlesCommand, nullptr},
    {"&View", "", 32925, "&Refresh\tCtrl+R", &ViewHandlesCommand, nullptr},
    {"&View", "", 280, "Show &map layer...", &LayerCmd_OnViewShowmap, &UpdateLayerCmd_Showmap},
    {"&View", "", -1, "Display &effects", nullptr, nullptr},
    {"&View", "Display &effects", 32854, "Design map schemes...", &SchemeCmd_OnViewDMEffects, nullptr},
    {"&View", "Display &effects", 262, "Show pixel edges", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 0, nullptr, nullptr, nullptr},
    {"&View", "Display &effects", 32923, "Show heightfield contour lines", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 32924, "Show gradient colouring", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 0, nullptr, nullptr, nullptr},
    {"&View", "Display &effects", 32794, "Show heightfield in water map", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 32882, "Show water table in water map", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 32881, "Show water table salinity", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 0, nullptr, nullptr, nullptr},
    {"&View", "Display &effects", 292, "RGBA alpha means opacity", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 0, nullptr, nullptr, nullptr},
    {"&View", "Display &effects", 254, "Draw map title", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 32818, "Draw scale bar", &ViewHandlesCommand, nullptr},
    {"&View", "Display &effects", 32962, "Draw mosaic tiles", &ViewHandlesCommand, nullptr},
    {"&View", "", 256, "Set view &area...", &ViewHandlesCommand, &UpdateWhenReady},
    {"&View", "", 32971, "Image &drape...", &DisplayCmd_OnViewImageOverlay, &UpdateDisplayCmd_ImageDrape},
    {"&View", "", 289, "Indexed &palette...", &ViewHandlesCommand, nullptr},
    {"&View", "", 0, nullptr, nullptr, nullptr},
    {"&View", "", 59392, "&Toolbar", &OnViewToolbar, &UpdateViewToolbar},
    {"&View", "", 59393, "&Status Bar", &OnViewStatusBar, &UpdateViewStatusBar},
    {"&Operations", "", 33020, "Calculation wizard...\tCtrl+W", &WizardCmd_CalcWizard, UpdateWizardCmd_CalcWizard},
    {"&Operations", "", 0, nullptr, nullptr, nullptr},
    {"&Operations", "", -1, "&Design map", nullptr, nullptr},
    {"&Operations", "&Design map", 32776, "&Generate map", &CalcCmd_GenDM, &UpdateCalcDM},
    {"&Operations", "&Design map", 32959, "Generate from &HF...", &WizardCmd_DMfromHF, UpdateWizardCmd_DMfromHF},
    {"&Operations", "&Design map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Design map", 261, "&Resize design map...", &CalcCmd_DMResize, &UpdateCalcDM_Resize},
    {"&Operations", "&Design map", 32973, "Modify &parameters...", &WizardCmd_DMModParams, UpdateWizardCmd_DMModParams},
    {"&Operations", "", -1, "&Heightfield", nullptr, nullptr},
    {"&Operations", "&Heightfield", 32775, "&Generate map", &CalcCmd_GenHF, &UpdateCalcHF},
    {"&Operations", "&Heightfield", 316, "Preview area from DM...", &CalcCmd_HfPreviewArea, &UpdateCalcHfDesignInflate16},
    {"&Operations", "&Heightfield", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Heightfield", 265, "&Edit heightfield in 3D", &OnCalcHf3dedit, &UpdateToolbar3dView},
    {"&Operations", "&Heightfield", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Heightfield", 331, "&Resize heightfield...", &CalcCmd_HfResize, &UpdateHFScaleCommand},
    {"&Operations", "&Heightfield", 32883, "Change &horizonal scale...", &CalcCmd_HfHorizScale, &UpdateHFScaleCommand},
    {"&Operations", "&Heightfield", 32885, "Change &vertical range...", &CalcCmd_HfVertRange, &UpdateHFScaleCommand},
    {"&Operations", "&Heightfield", 32970, "&Clip heightfield...", &CalcCmd_ClipHF, &UpdateCalcClipHF},
    {"&Operations", "&Heightfield", 314, "Smooth (curvature)...", &CalcCmd_SmoothCurvature, &UpdateCalcClipHF},
    {"&Operations", "&Heightfield", 255, "Smooth (gradient)...", &CalcCmd_SmoothGradient, &UpdateCalcClipHF},
    {"&Operations", "&Heightfield", 263, "Fractal &inflation", &CalcCmd_HfInflate, &UpdateCalcHfInflate},
    {"&Operations", "", -1, "&Water map", nullptr, nullptr},
    {"&Operations", "&Water map", 33007, "Flood wizard...", &WizardCmd_FloodWizard, UpdateWizardCmd_FloodWizard},
    {"&Operations", "&Water map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Water map", 32792, "Auto-flood &sea", &CalcCmd_FloodSea, &UpdateCalcFloodSea},
    {"&Operations", "&Water map", 32793, "Auto-flood &lakes", &CalcCmd_FloodLakes, &UpdateCalcFloodLakes},
    {"&Operations", "&Water map", 32878, "Flood water-&table...", &WizardCmd_FloodWaterTable, UpdateWizardCmd_FloodWaterTable},
    {"&Operations", "&Water map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Water map", 32930, "Clear water table", &CalcCmd_ClearWT, &UpdateCalcClearWt},
    {"&Operations", "&Water map", 32931, "Clear water salinity", &CalcCmd_ClearWS, &UpdateCalcClearWs},
    {"&Operations", "", -1, "&Attributes map", nullptr, nullptr},
    {"&Operations", "&Attributes map", 32789, "&Generate map...", &WizardCmd_AttribMap, UpdateWizardCmd_AttribMap},
    {"&Operations", "&Attributes map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Attributes map", 307, "&Edit attributes map in 3D", &OnCalcAm3dedit, &UpdateCalcAm3dedit},
    {"&Operations", "&Attributes map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Attributes map", 32919, "E&xport type info list...", &LayerCmd_OnCalcTextureList, &UpdateLayerCmd_TextureList},
    {"&Operations", "", -1, "Terrain &normals", nullptr, nullptr},
    {"&Operations", "Terrain &normals", 32777, "&Generate map...", &WizardCmd_Normals, UpdateWizardCmd_Normals},
    {"&Operations", "", -1, "&Light map", nullptr, nullptr},
    {"&Operations", "&Light map", 32799, "&Generate map...", &WizardCmd_LightMap, UpdateWizardCmd_LightMap},
    {"&Operations", "", -1, "&Texture map", nullptr, nullptr},
    {"&Operations", "&Texture map", 32821, "&Generate map...", &WizardCmd_Texture, UpdateWizardCmd_Texture},
    {"&Operations", "&Texture map", 0, nullptr, nullptr, nullptr},
    {"&Operations", "&Texture map", 323, "&Edit texture map in 3D", &OnCalcTx3deditor, &UpdateCalcTx3deditor},
    {"&Operations", "", -1, "Al&pha maps", nullptr, nullptr},
    {"&Operations", "Al&pha maps", 32966, "&Generate maps...", &WizardCmd_AlphaMaps, UpdateWizardCmd_AlphaMaps},
    {"&Operations", "Al&pha maps", 259, "Alpha e&xpress...", &OnCalcAlphaexpress, &UpdateCalcAlphaexpress},
    {"&Operations", "", -1, "&Mask maps", nullptr, nullptr},
    {"&Operations", "&Mask maps", 33168, "Generate masks...", &CalcCmd_Maskgen, &UpdateCalcMaskgen},
    {"Layers", "", 277, "&New map layer...", &LayerCmd_OnFileNewmaplayer, &UpdateLayerCmd_Newmaplayer},
    {"Layers", "", 291, "&Import layer...", &LayerCmd_OnFileImportCustom, &UpdateLayerCmd_ImportCustom},
    {"Layers", "", 32937, "E&xport layer...\tCtrl+E", &ImportExportCmd_OnFileExportActivemap, &UpdateImportExportCmd_ExportActivemap},
    {"Layers", "", 269, "&Reload layer", &LayerCmd_OnFileLoadActive, &UpdateLayerCmd_LoadActive},
    {"Layers", "", 274, "&Close layer", &LayerCmd_OnFileCloseActiveMap, &UpdateLayerCmd_CloseActiveMap},
    {"Layers", "", 0, nullptr, nullptr, nullptr},
    {"Layers", "", 33074, "&Edit layer...", &ViewHandlesCommand, nullptr},
    {"Layers", "", 0, nullptr, nullptr, nullptr},
    {"Layers", "", 33103, "Re&size...", &LayerCmd_OnCalcActiveResize, &UpdateLayerCmd_ActiveResize},
    {"Layers", "", 33160, "Cro&p", &LayerCmd_OnCalcActiveCrop, &UpdateLayerCmd_ActiveResize},
    {"Layers", "", -1, "R&otate", nullptr, nullptr},
    {"Layers", "R&otate", 33120, "Rotate CW", &MosaicCmd_OnRotateCW, &UpdateMosaicCmd_RotateCW},
    {"Layers", "R&otate", 33119, "Rotate CCW", &MosaicCmd_OnRotateCCW, &UpdateMosaicCmd_RotateCCW},
    {"Layers", "", -1, "&Mirror", nullptr, nullptr},
    {"Layers", "&Mirror", 33121, "Mirror &X-axis", &MosaicCmd_OnMirrorX, &UpdateMosaicCmd_MirrorX},
    {"Layers", "&Mirror", 33122, "Mirror &Y-axis", &MosaicCmd_OnMirrorY, &UpdateMosaicCmd_MirrorY},
    {"Layers", "&Mirror", 33123, "Mirror &both axes", &MosaicCmd_OnMirrorXY, &UpdateMosaicCmd_MirrorXY},
    {"Layers", "", -1, "Mos&aic", nullptr, nullptr},
    {"Layers", "Mos&aic", 32977, "Duplicate tile borders", &MosaicCmd_OnCalcMosaicSeamfix, &UpdateMosaicCmd_Seamfix},
    {"Layers", "Mos&aic", 0, nullptr, nullptr, nullptr},
    {"Layers", "Mos&aic", 32968, "Combine mosaic", &MosaicCmd_OnCalcMosaicCombine, &UpdateMosaicCmd_Combine},
    {"Layers", "Mos&aic", 32967, "Split into mosaic...", &MosaicCmd_OnCalcMosaicSplit, &UpdateMosaicCmd_Split},
    {"Layers", "Mos&aic", 304, "Change mosaic tile size...", &MosaicCmd_OnCalcMosaicSettilesize, &UpdateMosaicCmd_Settilesize},
    {"Tools", "", 32861, "&Default (info)", &ViewHandlesCommand, nullptr},
    {"Tools", "", 32898, "&Ruler", &ViewHandlesCommand, nullptr},
    {"Tools", "", 32910, "&Select area", &ViewHandlesCommand, nullptr},
    {"Tools", "", 32859, "&Zoom", &ViewHandlesCommand, nullptr},
    {"Tools", "", 0, nullptr, nullptr, nullptr},
    {"Tools", "", 33074, "&Edit active map layer", &ViewHandlesCommand, nullptr},
    {"Tools", "", 0, nullptr, nullptr, nullptr},
    {"Tools", "", 32840, "Design map brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 265, "Heightfield editor (3D)", &OnCalcHf3dedit, &UpdateToolbar3dView},
    {"Tools", "", 282, "Attributes map brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 307, "Attributes map brush (3D)", &OnCalcAm3dedit, &UpdateCalcAm3dedit},
    {"Tools", "", 32847, "Water flood tool", &ViewHandlesCommand, nullptr},
    {"Tools", "", 32929, "Water delete tool", &ViewHandlesCommand, nullptr},
    {"Tools", "", 33080, "Texture map brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 323, "Texture map brush (3D)", &OnCalcTx3deditor, &UpdateCalcTx3deditor},
    {"Tools", "", 284, "8-bit brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 287, "RGB brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 301, "RGBA brush", &ViewHandlesCommand, nullptr},
    {"Tools", "", 33091, "Indexed map brush", &ViewHandlesCommand, nullptr},
    {"Extensions", "", 33030, "Extension &manager...", &OnExtensionManager, &UpdateExtensionmanager},
    {"Scripts", "", 32983, "Script &manager...", &ResourceCmd_OnScriptManager, &UpdateResourceCmd_ScriptManager},
    {"Scripts", "", 0, nullptr, nullptr, nullptr},
    {"Scripts", "", 32980, "&New script...", &ResourceCmd_OnScriptNew, &UpdateResourceCmd_ScriptNew},
    {"Scripts", "", 32981, "&Edit script...", &ResourceCmd_OnScriptEdit, &UpdateResourceCmd_ScriptEdit},
    {"Scripts", "", 33087, "Set &preferred editor...", &ResourceCmd_OnScriptsSetpreferrededitor, nullptr},
    {"Scripts", "", 0, nullptr, nullptr, nullptr},
    {"Graphs", "", 33171, "Graph &manager...", &ResourceCmd_OnGraphsGraphmanager, &UpdateResourceCmd_GraphManager},
    {"Graphs", "", 33127, "Graph &editor...", &ResourceCmd_OnGraphsGrapheditor, &UpdateResourceCmd_GraphEditor},
    {"Resources", "", -1, "Climates", nullptr, nullptr},
    {"Resources", "Climates", 32997, "Climate manager...", &ResourceCmd_OnClimateManager, &UpdateResourceCmd_ProjectIdle},
    {"Resources", "Climates", 33170, "New climate...", &ResourceCmd_OnClimatesNewclimate, &UpdateResourceCmd_StartedIdle},
    {"Resources", "", -1, "Materials", nullptr, nullptr},
    {"Resources", "Materials", 295, "Material manager...", &ResourceCmd_OnMaterialManager, &UpdateResourceCmd_ProjectIdle},
    {"Resources", "Materials", 33169, "New material...", &ResourceCmd_OnMaterialsNewmaterial, &UpdateResourceCmd_StartedIdle},
    {"Resources", "", -1, "Masks", nullptr, nullptr},
    {"Resources", "Masks", 33172, "Mask manager...", &ResourceCmd_OnMasksMaskmanager, &UpdateResourceCmd_ProjectIdle},
    {"Resources", "Masks", 33163, "New mask...", &ResourceCmd_OnMasksNewmask, &UpdateResourceCmd_MaskEdit},
    {"Resources", "Masks", 33164, "Edit mask...", &ResourceCmd_OnMasksEditmask, &UpdateResourceCmd_MaskEdit},
    {"Resources", "", -1, "Overlays", nullptr, nullptr},
    {"Resources", "Overlays", 33025, "&Overlay manager...", &DisplayCmd_OnOverlayManager, &UpdateDisplayCmd_OverlayManager},
    {"Utilities", "", 32943, "Throttle &CPU...", &OnOptionsThrottleCpu, &UpdateCpuThrottle},
    {"Utilities", "", 32938, "&RAM chart", &OnOptionsRamchart, &UpdateRamChart},
    {"Utilities", "", 0, nullptr, nullptr, nullptr},
    {"Utilities", "", 32857, "&Unify mosaic scales", &MosaicCmd_OnOptionsUnifyMosaicScales, &UpdateMosaicCmd_UnifyScales},
    {"Utilities", "", 0, nullptr, nullptr, nullptr},
    {"Utilities", "", 32928, "&Event log", &OnOptionsErrorlog, &UpdateOptionsErrorlog},
    {"Settings", "", 32960, "&Project settings...", &OnOptionsProjSettings, &UpdateOptionsSettingsEditgroup},
    {"Settings", "", 33101, "&Georeferencing....", &OnGeoreferencing, &UpdateGeoreferencing},
    {"Settings", "", 0, nullptr, nullptr, nullptr},
    {"Settings", "", 306, "Multi-thread settings...", &OnMultiThreadSettings, &UpdateMultiThreadSettings},
    {"Settings", "", 33178, "Mosaic cache settings...", &OnMosaicCacheSettings, nullptr},
    {"Settings", "", 32999, "Local settings...", &OnOptionsLocalSettings, nullptr},
    {"Settings", "", 32949, "File paths...", &OnOptionsFilePaths, nullptr},
    {"Settings", "", 32963, "Windows...", &OnOptionsWindowSettings, nullptr},
    {"Settings", "", 32976, "Presets...", &OnOptionsPresetSettings, nullptr},
    {"Settings", "", 33001, "Strings...", &OnOptionsStringSettings, nullptr},
    {"Settings", "", 32922, "Explore all...", &OnOptionsExplorememory, &UpdateExploreAll},
    {"Settings", "", 0, nullptr, nullptr, nullptr},
    {"Settings", "", 33088, "Load patch file...", &OnLoadPatchFile, nullptr},
    {"&Help", "", 33023, "&Walk-through guide", &OnHelpWalkthrough, &UpdateHelpWalkthrough},
    {"&Help", "", 0, nullptr, nullptr, nullptr},
    {"&Help", "", 32964, "&Help (on-line)\tCtrl+H", &OnHelpTutorial, nullptr},
    {"&Help", "", 33028, "Support &forum\tCtrl+F", &OnHelpM4TRForums, nullptr},
    {"&Help", "", 32965, "&M4TR website", &OnHelpM4TROnLine, nullptr},
    {"&Help", "", 0, nullptr, nullptr, nullptr},
    {"&Help", "", 309, "&Check for updates", &OnHelpCheckforupdates, &UpdateWhenReady},
    {"&Help", "", 0, nullptr, nullptr, nullptr},
    {"&Help", "", 57664, "&About M4TR", &OnAppAbout, nullptr},
    // Toolbar and keys only.
    {nullptr, "", 32839, "Save project", &FileCmd_OnSaveGroup, &UpdateFileSaveGroup},
    {nullptr, "", 57603, "Save project", &FileCmd_OnSaveGroup, &UpdateFileSaveGroup},
    {nullptr, "", 57604, "Save project as", &FileCmd_OnSaveAs, nullptr},
    {nullptr, "", 32863, "Zoom all the way out", &ViewHandlesCommand, nullptr},
    {nullptr, "", 33071, "Next map layer", &ViewHandlesCommand, nullptr},
    {nullptr, "", 33072, "View map in 3D", &OnToolbar3dView, &UpdateToolbar3dView},
    {nullptr, "", 33093, "Spring mapping wizard", &OnToolbarSpringWizard, &UpdateToolbarSpringWizard},
    {nullptr, "", 313, "Export to Torque", &OnFileExportToDazud2, &UpdateFileExportToDazud2},
    {nullptr, "", 32921, "Heightfield schemes...", &SchemeCmd_OnViewHFEffects, nullptr},
    // The Torque export pop-up's entries.
    {nullptr, "", 33141, "Export to T3D", &OnTorqueExportT3D, nullptr},
    {nullptr, "", 33142, "Export to TGEA Atlas", &OnTorqueExportTGEAAtlas, nullptr},
    {nullptr, "", 33143, "Export to TGEA MegaTerrain", &OnTorqueExportTGEAMegaTerrain, nullptr},
    {nullptr, "", 33144, "Export to TGEA legacy terrain", &OnTorqueExportTGEATer, nullptr},
    {nullptr, "", 33145, "Export to TGE", &OnTorqueExportTGE, nullptr},
};

// Items that a rule may check; the toolkit refuses a check mark on others.
const int kCheckable[] = {32776, 32775, 32878, 32789, 32777, 32799, 32821, 32792, 32793, 32928, 32922,
                          32938, 32943, 59392, 59393, 33023, 32861, 32898, 32910, 32859, 33106, 32977,
                          262, 32923, 32924, 32794, 32882, 32881, 292, 254, 32818, 32962, 33074,
                          33127, 33093,
                          // The brushes and the water tools: marked while theirs is the mouse mode.
                          32840, 282, 33080, 284, 287, 301, 33091, 32847, 32929};

// The titles in bar order, which is what the MENU_ positions count on: "&File" is 0 and "&Help" is
// 12. Each title must equal the first column of its rows character for character, ampersand
// included. A title without matching rows still gives an empty menu, and a row whose title is not
// listed here appears in no menu.
const char* const kMenus[] = {"&File", "Edit", "&View", "&Operations", "Layers", "Tools", "Extensions",
                              "Scripts", "Graphs", "Resources", "Utilities", "Settings", "&Help"};
} // namespace

// Translates a command number into the id given to the wxWidgets item. Numbers outside the two
// moved ranges come back unchanged, so 306 stays 306 and the plug-in ids from 1000 to 1999 keep
// their values too.
int MenuIdFromCommand(int command)
{
    // Both bounds are tested before the shift, the upper one exclusive. Command 32953 becomes
    // 32953 - 32767 + 20000 = 20186, and the highest number the table uses in this range, 33178,
    // becomes 20411.
    if (command >= 32767 && command < 34000)
        return command - 32767 + 20000;
    // The same shift with another base: 57601 becomes 21001, and 59393 becomes 59393 - 57600 +
    // 21000 = 22793.
    if (command >= 57600 && command < 60000)
        return command - 57600 + 21000;
    return command;
}

// Turns the id of a chosen menu item back into the command number that FindCommandRow and
// IsCheckableCommand look up. The bases here must stay in step with those in MenuIdFromCommand, or
// a chosen item would lead to another command's row.
int CommandFromMenuId(int menuId)
{
    // Menu id 20186 gives 20186 - 20000 + 32767 = 32953, the number its table row carries.
    if (menuId >= 20000 && menuId < 21000)
        return menuId - 20000 + 32767;
    // The block is 2400 ids wide, the same as 57600 to 59999, so 21001 gives 57601 and the last
    // id, 23399, gives 59999.
    if (menuId >= 21000 && menuId < 23400)
        return menuId - 21000 + 57600;
    return menuId;
}

// Gives callers the whole table in menu order. The count covers separator rows (Id 0), submenu
// headings (Id -1) and the rows with a null Menu, so a caller that walks it must test Id before
// treating a row as a command, and Menu before reading it as text.
const CommandRow* CommandRows(int* count)
{
    // The count is optional; a null pointer just means that the caller does not want it.
    if (count)
        *count = static_cast<int>(std::size(kRows));
    // The rows are constant data that last as long as the program, so the caller may keep the
    // pointer and has nothing to free.
    return kRows;
}

// Finds a command's row by a linear search and returns null for an unknown number. It expects a
// command number, not a menu id: 32953 finds "&New project...", while its menu id 20186 must go
// through CommandFromMenuId first.
const CommandRow* FindCommandRow(int command)
{
    // Separators share Id 0 and submenu headings share Id -1. Without this test, a search for
    // either value would return the first such row, which has no handler.
    if (command <= 0)
        return nullptr;
    // Some commands sit in two menus, and the first row wins. For 291 that is "&New map layer..."
    // under File, not "&Import layer..." under Layers. The repeated rows carry the same handler
    // and update rule, so only the text and the place depend on which one is found; keep them
    // equal when changing either.
    for (const CommandRow& row : kRows)
        if (row.Id == command)
            return &row;
    return nullptr;
}

// Looks for the number in kCheckable, which lists command numbers. A menu id gives the wrong
// answer here: 32776 is in the list, but its menu id 20009 is not. The answer decides the kind of
// item at the time it is made, so a new command with a check mark must be added to that list as
// well as to the table.
bool IsCheckableCommand(int command)
{
    return std::find(std::begin(kCheckable), std::end(kCheckable), command) != std::end(kCheckable);
}

// Builds the tree for the whole bar from the table without touching any wxWidgets object. Each
// title gets its own pass over all rows, so the bar's order comes from kMenus and the order inside
// a menu from kRows. The rows of one menu would therefore still come together if they were apart
// in the table.
CMenuNode MainMenuModel()
{
    // The root stands for the bar itself and has no text; its children are the menus.
    CMenuNode bar = CMenuNode::MakeSubmenu("");
    for (const char* title : kMenus)
    {
        // The menu is filled completely as a local value and moved into the bar only at the end of
        // the pass, so the pointers taken into it below stay good while they are used.
        CMenuNode menu = CMenuNode::MakeSubmenu(title);
        // Submenus by their text; a submenu is filled after it is placed, so
        // it is found by its path of positions.
        std::map<std::string, std::size_t> submenus;
        for (const CommandRow& row : kRows)
        {
            // Rows with a null Menu belong to the toolbar and the keys. They must be skipped
            // first, because a std::string cannot be made from a null pointer. Wrapping the title
            // in a string also makes the comparison go by characters rather than by address.
            if (!row.Menu || std::string(row.Menu) != title)
                continue;
            CMenuNode* parent = &menu;
            // An empty Parent puts the row at the menu's top level. Otherwise it holds the
            // submenu's text exactly as in the heading row, such as "&Load" with its ampersand.
            if (*row.Parent)
            {
                const auto it = submenus.find(row.Parent);
                // A row whose submenu has not been placed yet is dropped without a message. This
                // is why the "&Load" heading stands before "&Reload project" in the table.
                if (it == submenus.end())
                    continue;
                // The address is taken afresh for each row and used only within this step. Adding
                // a top-level item may move the elements of menu.Items, while a stored position
                // stays right. Adding to the submenu's own Items leaves menu.Items alone.
                parent = &menu.Items[it->second];
            }
            // The sign of Id selects the kind of row: 0 is a separator, a negative value opens a
            // submenu, and a positive one is a command. Text is null on separator rows and must
            // not be read there.
            if (row.Id == 0)
                parent->Items.push_back(CMenuNode::MakeSeparator());
            else if (row.Id < 0)
            {
                if (parent != &menu)
                    continue; // submenus sit only at a menu's top level
                // The position is noted before the push, when the size equals the index the new
                // node will get. In File, four items precede "&Load", the separator after "Run
                // &batch..." among them, so it is stored as 4 and "&Save" as 5, which is
                // MENU_FILE_SAVE. A row added or removed ahead of a submenu shifts these numbers,
                // and the constants in the header must follow.
                submenus[row.Text] = menu.Items.size();
                menu.Items.push_back(CMenuNode::MakeSubmenu(row.Text));
            }
            else
                parent->Items.push_back(
                    CMenuNode::MakeCommand(MenuIdFromCommand(row.Id), row.Text, IsCheckableCommand(row.Id)));
        }
        // The menu is added even if no row matched, which keeps the positions of the menus after
        // it.
        bar.Items.push_back(std::move(menu));
    }
    return bar;
}

// Renders nodes into a menu, going down into submenus by calling itself. It only adds at the end,
// so what the menu already holds keeps its position. A start at or beyond the model's size adds
// nothing, which AppendNewMenuNodes relies on when there is nothing new.
void AppendMenuNodes(wxMenu& menu, const CMenuNode& model, std::size_t from)
{
    for (std::size_t i = from; i < model.Items.size(); ++i)
    {
        const CMenuNode& node = model.Items[i];
        switch (node.Type)
        {
        case CMenuNode::Separator:
            menu.AppendSeparator();
            break;
        case CMenuNode::Submenu:
        {
            // The new submenu is filled from position 0 before it is attached. Once appended it
            // belongs to the parent menu, which deletes it, so nothing here may free it.
            auto* sub = new wxMenu;
            AppendMenuNodes(*sub, node, 0);
            menu.AppendSubMenu(sub, wxString::FromUTF8(node.Text));
            break;
        }
        case CMenuNode::Command:
        {
            // The toolkit takes an item's picture only when the item is
            // made, and only beside a plain item.
            auto* item = new wxMenuItem(&menu, node.Id, wxString::FromUTF8(node.Text), wxString(),
                                        node.Checkable ? wxITEM_CHECK : wxITEM_NORMAL);
            // A checkable node or one without a picture name gets an empty bitmap, whose IsOk() is
            // false. MenuPicture is thus asked only for plain items that name a picture, and the
            // two tests below cover both the missing name and a picture that could not be had.
            const wxBitmap picture =
                node.Checkable || node.Picture.empty() ? wxBitmap() : MenuPicture(node.Picture.c_str());
            if (picture.IsOk())
                item->SetBitmap(picture);
            // The menu owns the item from here on. Its id is used as it stands, since the model
            // already holds menu ids. A tab in the text separates the label from its shortcut, so
            // "&Open...\tCtrl+O" also makes wxWidgets set up the key.
            menu.Append(item);
            if (picture.IsOk())
                platform::gui::ShowMenuItemPicture(*item);
            break;
        }
        }
    }
}

// Brings a shown menu up to a longer model. Items are matched purely by position: texts, ids and
// check kinds are not compared, so an item that was renamed, removed or inserted in the middle of
// the model is not carried over. The model must therefore begin with what the menu already shows.
void AppendNewMenuNodes(wxMenu& menu, const CMenuNode& model)
{
    // The count is taken once, before anything is added, and serves both as the end of the old
    // part and as the start of the new one. With 3 items shown and 5 in the model, positions 0 to
    // 2 are checked for submenus and 3 and 4 are appended.
    const std::size_t shown = menu.GetMenuItemCount();
    // The second bound covers a model shorter than the menu; then the surplus items simply stay.
    for (std::size_t i = 0; i < shown && i < model.Items.size(); ++i)
    {
        wxMenuItem* item = menu.FindItemByPosition(i);
        // Going down needs a submenu on both sides. If the model has one where the menu shows a
        // plain item, that position is left as it is.
        if (model.Items[i].Type == CMenuNode::Submenu && item && item->GetSubMenu())
            AppendNewMenuNodes(*item->GetSubMenu(), model.Items[i]);
    }
    // Submenus that are wholly new are among these nodes and are built in full here; the loop
    // above deals only with those that were already there.
    AppendMenuNodes(menu, model, shown);
}

// Reads a menu back into the form MainMenuModel produces, submenus included. Ids stay menu ids.
// Only the id, the label and whether the item can be checked are taken, so a picture or the
// present state of a check mark is not in the result.
CMenuNode MenuModelOf(const wxMenu& menu)
{
    CMenuNode model = CMenuNode::MakeSubmenu(menu.GetTitle().utf8_string());
    for (const wxMenuItem* item : menu.GetMenuItems())
    {
        // Separators are sorted out first, as they have no label or command id worth keeping.
        if (item->IsSeparator())
            model.Items.push_back(CMenuNode::MakeSeparator());
        else if (item->GetSubMenu())
        {
            // The recursive call names the node after the submenu's own title, which need not be
            // the text shown in the parent. The next line puts in the parent item's label, with
            // its ampersand, so that the text has the same form as in the table.
            CMenuNode sub = MenuModelOf(*item->GetSubMenu());
            sub.Text = item->GetItemLabel().utf8_string();
            model.Items.push_back(std::move(sub));
        }
        else
            model.Items.push_back(CMenuNode::MakeCommand(item->GetId(), item->GetItemLabel().utf8_string(),
                                                         item->IsCheckable()));
    }
    return model;
}

// Gives a tree of the same shape as MainMenuModel: a root without text whose children are the
// menus in bar order. Such a tree can go straight to BuildMainMenu.
CMenuNode MenuModelOf(const wxMenuBar& bar)
{
    CMenuNode model = CMenuNode::MakeSubmenu("");
    for (std::size_t i = 0; i < bar.GetMenuCount(); ++i)
    {
        CMenuNode menu = MenuModelOf(*bar.GetMenu(i));
        // The label belongs to the bar, not to the menu, so it replaces the title that the call
        // above read. GetMenuLabel keeps the ampersand, giving "&File" rather than "File".
        menu.Text = bar.GetMenuLabel(i).utf8_string();
        model.Items.push_back(std::move(menu));
    }
    return model;
}

// Makes a bar from the table alone. The model overload serves callers that have a tree of their
// own, such as one with further items added to it.
wxMenuBar* BuildMainMenu()
{
    return BuildMainMenu(MainMenuModel());
}

// Makes a new bar on every call and hands it to the caller, who owns it until it is attached to a
// frame. The root's text is not used.
wxMenuBar* BuildMainMenu(const CMenuNode& model)
{
    auto* bar = new wxMenuBar;
    // Each child of the root becomes a menu whatever its Type says, so the model must hold submenu
    // nodes at this level; only their Text and Items are read.
    for (const CMenuNode& node : model.Items)
    {
        auto* menu = new wxMenu;
        AppendMenuNodes(*menu, node, 0);
        // The bar takes over the menu here. Appending in model order is what makes the MENU_
        // positions hold in the finished bar.
        bar->Append(menu, wxString::FromUTF8(node.Text));
    }
    return bar;
}
