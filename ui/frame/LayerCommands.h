#pragma once
// The main window's commands on single map layers: new, close, reload and
// save (the shown layer or several chosen from a list), the texture import,
// the custom layer import, show a layer, resize and crop the shown layer and
// the export of the attributes map's type list. Each checks the project and
// the layer, asks the user and hands the work to the project, the map, the
// view or a plug-in function called by name.
//
// User-interface thread only.
#include <string>
#include <vector>

#include "ui/frame/CommandTable.h"

class CMainFrame;
class CM4TRView;
class CMapWrap;

// The questions these commands ask through dialogs of other parts: which
// layers of a list, which one option, a map rectangle and a file name, and
// opening a written file. The program uses its dialogs; tests answer for the
// user.
class ILayerDialogs
{
  public:
    virtual ~ILayerDialogs() = default;
    // The layer list: entry texts with their pre-selection in, the user's
    // choice out. caller names the command in the DPI warning. False on
    // Cancel.
    virtual bool ChooseLayers(CMainFrame& frame, const char* caller, const std::string& caption,
                              const std::vector<std::string>& entries, std::vector<bool>& selected) = 0;
    // One option of a list; current is the option offered first (none when
    // it is no option). False on Cancel.
    virtual bool ChooseOption(const std::string& title, const std::vector<std::string>& options,
                              const std::string& current, std::string& chosen) = 0;
    // An inclusive rectangle of the map, checked against its size; the
    // values are the start and, after OK, the answer.
    virtual bool AskMapArea(CMainFrame& frame, CMapWrap& map, const std::string& caption, int& x1, int& x2, int& y1,
                            int& y2) = 0;
    // The open (open true) or save file dialog; filter in the bar-separated
    // form. False on Cancel.
    virtual bool AskFile(CMainFrame& frame, bool open, const std::string& defaultExt, const std::string& filter,
                         const std::string& title, std::string& path) = 0;
    // Opens a file in the application the desktop has for it.
    virtual void OpenFile(const std::string& path) = 0;
};

// Per-layer operations, also used by the commands on the shown layer.
// Closes one layer; true when it was closed.
bool LayerCmd_CloseLayer(CMainFrame& frame, const std::string& name, bool confirm);
// Reloads one layer from its saved file.
void LayerCmd_ReloadLayer(CMainFrame& frame, const std::string& name, bool confirm);
// Saves one layer: in the project folder (mosaics in place), or through a
// save dialog while the project has no file.
void LayerCmd_SaveLayer(CMainFrame& frame, const std::string& name);

// The area a command on a layer starts from: the view's selected area when
// it lies on that layer, else the whole layer (x1, x2, y1, y2 inclusive).
struct LayerArea
{
    int x1, x2, y1, y2;
};
LayerArea SelectedAreaOrWhole(CM4TRView& view, const CMapWrap& map, const std::string& name);

// The command table's handlers.
void LayerCmd_OnFileNewmaplayer(CMainFrame& frame);     // 277
void LayerCmd_OnFileCloseActiveMap(CMainFrame& frame);  // 274
void LayerCmd_OnCloseClosemap(CMainFrame& frame);       // 275
void LayerCmd_OnFileLoadActive(CMainFrame& frame);      // 269
void LayerCmd_OnFileLoadMap(CMainFrame& frame);         // 268
void LayerCmd_OnSaveSaveactivemap(CMainFrame& frame);   // 272
void LayerCmd_OnSaveSavemap(CMainFrame& frame);         // 271
void LayerCmd_OnFileImportTexturemap(CMainFrame& frame); // 33108
void LayerCmd_OnFileImportCustom(CMainFrame& frame);    // 291
void LayerCmd_OnViewShowmap(CMainFrame& frame);         // 280
void LayerCmd_OnCalcActiveResize(CMainFrame& frame);    // 33103
void LayerCmd_OnCalcActiveCrop(CMainFrame& frame);      // 33160
void LayerCmd_OnCalcTextureList(CMainFrame& frame);     // 32919

// Their update rules.
CmdUi UpdateLayerCmd_Newmaplayer(const CFrameState& s);
CmdUi UpdateLayerCmd_CloseActiveMap(const CFrameState& s);
CmdUi UpdateLayerCmd_CloseClosemap(const CFrameState& s);
CmdUi UpdateLayerCmd_LoadActive(const CFrameState& s);
CmdUi UpdateLayerCmd_LoadMap(const CFrameState& s);
CmdUi UpdateLayerCmd_SaveActivemap(const CFrameState& s);
CmdUi UpdateLayerCmd_SaveSavemap(const CFrameState& s);
CmdUi UpdateLayerCmd_ImportTexturemap(const CFrameState& s);
CmdUi UpdateLayerCmd_ImportCustom(const CFrameState& s);
CmdUi UpdateLayerCmd_Showmap(const CFrameState& s);
CmdUi UpdateLayerCmd_ActiveResize(const CFrameState& s); // also crop
CmdUi UpdateLayerCmd_TextureList(const CFrameState& s);
