#pragma once
// The main window's commands on how the shown layer is stored: combine a
// mosaic into one map, split a map into a mosaic (through the mosaic pane),
// change a mosaic's tile size, duplicate tile borders (the seam fix on the
// calculation thread), unify the mosaic scales of "HF" and "WM", and rotate
// or mirror the shown layer through the rotation plug-in called by name.
// The storage work is the map's and the project's; these commands check,
// ask and report.
//
// User-interface thread only.
#include <string>

#include "ui/frame/CommandTable.h"

class CMainFrame;

// The two questions of these commands that are no wizard. The program asks
// through the variable editor and the text entry dialog; the window layer's
// seam hands them out (IProgramWindows::MosaicCommandAsks), and tests answer
// through it.
class IMosaicCommandAsks
{
  public:
    virtual ~IMosaicCommandAsks() = default;
    // The seam fix's tile size, preset in value; false on Cancel.
    virtual bool AskSeamTileSize(int& value) = 0;
    // The new tile size as typed, preset with the current size; false on Cancel.
    virtual bool AskNewTileSize(std::string& text) = 0;
};

// The tile sizes a mosaic may be changed to.
inline constexpr int kMosaicMinTileSize = 1;
inline constexpr int kMosaicMaxTileSize = 8192;
// The typed text as a tile size; false (value unchanged) for text that is no
// whole number in the range.
[[nodiscard]] bool MosaicCmd_ParseTileSize(const std::string& text, int& value);

// The command table's handlers.
void MosaicCmd_OnCalcMosaicCombine(CMainFrame& frame);      // 32968
void MosaicCmd_OnCalcMosaicSplit(CMainFrame& frame);        // 32967
void MosaicCmd_OnCalcMosaicSeamfix(CMainFrame& frame);      // 32977
void MosaicCmd_OnCalcMosaicSettilesize(CMainFrame& frame);  // 304
void MosaicCmd_OnOptionsUnifyMosaicScales(CMainFrame& frame); // 32857
void MosaicCmd_OnRotateCW(CMainFrame& frame);   // 33120
void MosaicCmd_OnRotateCCW(CMainFrame& frame);  // 33119
void MosaicCmd_OnMirrorX(CMainFrame& frame);    // 33121
void MosaicCmd_OnMirrorY(CMainFrame& frame);    // 33122
void MosaicCmd_OnMirrorXY(CMainFrame& frame);   // 33123

// Their update rules.
CmdUi UpdateMosaicCmd_Combine(const CFrameState& s);
CmdUi UpdateMosaicCmd_Split(const CFrameState& s);
CmdUi UpdateMosaicCmd_Seamfix(const CFrameState& s);
CmdUi UpdateMosaicCmd_Settilesize(const CFrameState& s);
CmdUi UpdateMosaicCmd_UnifyScales(const CFrameState& s);
CmdUi UpdateMosaicCmd_RotateCW(const CFrameState& s);
CmdUi UpdateMosaicCmd_RotateCCW(const CFrameState& s);
CmdUi UpdateMosaicCmd_MirrorX(const CFrameState& s);
CmdUi UpdateMosaicCmd_MirrorY(const CFrameState& s);
CmdUi UpdateMosaicCmd_MirrorXY(const CFrameState& s);
