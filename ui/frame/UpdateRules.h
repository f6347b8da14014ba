#pragma once
// The enable and check rules of the main window's commands, each a plain
// function of the state snapshot (CommandTable.h). A rule that leaves the
// item untouched in some case says so with CmdTri::Untouched.
#include "ui/frame/CommandTable.h"

// Start-up complete, nothing else.
CmdUi UpdateWhenReady(const CFrameState& s);

// Calculation and wizard commands.
CmdUi UpdateFileNewmap(const CFrameState& s);
CmdUi UpdateCalcAutocomplete(const CFrameState& s);
CmdUi UpdateCalcDM(const CFrameState& s);
CmdUi UpdateCalcDMfromHF(const CFrameState& s);
CmdUi UpdateCalcDmModparams(const CFrameState& s);
CmdUi UpdateCalcHF(const CFrameState& s);
CmdUi UpdateCalcFloodWizard(const CFrameState& s);
CmdUi UpdateCalcFloodWaterTable(const CFrameState& s);
CmdUi UpdateCalcAM(const CFrameState& s);
CmdUi UpdateCalcTN(const CFrameState& s);
CmdUi UpdateCalcLM(const CFrameState& s);
CmdUi UpdateCalcTX(const CFrameState& s);
CmdUi UpdateCalcTXAlphamaps(const CFrameState& s);
CmdUi UpdateCalcHfInflate(const CFrameState& s);
CmdUi UpdateCalcHfDesignInflate16(const CFrameState& s);
CmdUi UpdateCalcClipHF(const CFrameState& s); // also the two smoothing commands
CmdUi UpdateHFScaleCommand(const CFrameState& s); // horizontal scale, vertical range, resize
CmdUi UpdateCalcDM_Resize(const CFrameState& s);
CmdUi UpdateCalcFloodSea(const CFrameState& s);
CmdUi UpdateCalcFloodLakes(const CFrameState& s);
CmdUi UpdateCalcClearWt(const CFrameState& s);
CmdUi UpdateCalcClearWs(const CFrameState& s);
CmdUi UpdateCalcMaskgen(const CFrameState& s);
CmdUi UpdateExtensionmanager(const CFrameState& s);
CmdUi UpdateToolbar3dView(const CFrameState& s); // also the heightfield 3D editor
CmdUi UpdateCalcAm3dedit(const CFrameState& s);
CmdUi UpdateCalcTx3deditor(const CFrameState& s);
CmdUi UpdateCalcAlphaexpress(const CFrameState& s);
CmdUi UpdateToolbarSpringWizard(const CFrameState& s);
CmdUi UpdateGeoreferencing(const CFrameState& s);
CmdUi UpdateFileExportToDazud2(const CFrameState& s);

// Settings windows.
CmdUi UpdateMultiThreadSettings(const CFrameState& s);
CmdUi UpdateOptionsSettingsEditgroup(const CFrameState& s); // project settings
CmdUi UpdateFilePreferences(const CFrameState& s);

// Utility windows, bars and help.
CmdUi UpdateOptionsErrorlog(const CFrameState& s);
CmdUi UpdateExploreAll(const CFrameState& s);
CmdUi UpdateRamChart(const CFrameState& s);
CmdUi UpdateCpuThrottle(const CFrameState& s);
CmdUi UpdateViewToolbar(const CFrameState& s);
CmdUi UpdateViewStatusBar(const CFrameState& s);
CmdUi UpdateHelpWalkthrough(const CFrameState& s);
