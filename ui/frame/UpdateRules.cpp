/*
 * Turns a snapshot of the program's state into the look of a command's item: enabled, disabled or
 * left untouched, with or without a check mark. The Update functions test start-up, the running
 * calculation, the project and the maps a command needs, and hand back a CmdUi. Tests that several
 * commands share sit in the helpers of the unnamed namespace. Nothing here stores a result or
 * changes the snapshot, so an answer is as fresh as the state passed in.
 */
#include "ui/frame/UpdateRules.h"

#include "maps/MapDefs.h"

namespace
{
// An empty CmdUi asks for no change, unlike Enabled(false), which switches the item off. The rules
// use it for a missing project or map.
CmdUi Untouched()
{
    return CmdUi{};
}

// The usual pair: start-up complete and no calculation running.
bool Idle(const CFrameState& s)
{
    return s.Ready && !s.Busy;
}

// A map initialised and not busy.
bool Workable(const CMapState& m)
{
    return m.Initialised && !m.Busy;
}

// Commands that work on an existing map: untouched without it, enabled when
// it is workable and nothing runs.
CmdUi OnWorkableMap(const CFrameState& s, const char* name)
{
    const CMapState& m = s.Map(name);
    // Existence comes first: without the map the answer is untouched even while a calculation
    // runs, and only an existing map can switch the item off.
    if (!m.Exists)
        return Untouched();
    return Enabled(Idle(s) && Workable(m));
}

// Generate commands of maps derived from the height field.
CmdUi DerivedFromHF(const CFrameState& s, const char* map)
{
    const CMapState& hf = s.Map("HF");
    // The check mark comes from the derived map and does not affect enabling. With the program
    // idle, HF ready and not busy and TN done, UpdateCalcTN gives enabled and checked, so a
    // finished map can be computed again.
    return EnabledChecked(Idle(s) && hf.Ready && !hf.Busy, s.Map(map).Done());
}
} // namespace

CmdUi UpdateWhenReady(const CFrameState& s)
{
    return Enabled(s.Ready);
}

CmdUi UpdateFileNewmap(const CFrameState& s)
{
    if (!s.HasProject)
        return Untouched();
    return Enabled(Idle(s));
}

CmdUi UpdateCalcAutocomplete(const CFrameState& s)
{
    return Enabled(s.HasProject && s.Ready && s.ProjectOpen && !s.Busy);
}

CmdUi UpdateCalcDM(const CFrameState& s)
{
    if (!s.HasProject)
        return Untouched();
    return EnabledChecked(Idle(s) && s.SettingExists("DM.Algorithm") && !s.Map("DM").Busy, s.Map("DM").Done());
}

// Depends on HF alone: whether DM exists or is done makes no difference here. An HF marked invalid
// disables the command even when it is ready.
CmdUi UpdateCalcDMfromHF(const CFrameState& s)
{
    const CMapState& hf = s.Map("HF");
    return Enabled(Idle(s) && hf.Ready && !hf.Invalid);
}

CmdUi UpdateCalcDmModparams(const CFrameState& s)
{
    return Enabled(Idle(s) && s.Map("DM").Ready);
}

CmdUi UpdateCalcHF(const CFrameState& s)
{
    if (!s.HasProject)
        return Untouched();
    return EnabledChecked(Idle(s) && s.SettingExists("HF.Algorithm") && !s.Map("HF").Busy, s.Map("HF").Done());
}

CmdUi UpdateCalcFloodWizard(const CFrameState& s)
{
    if (!s.HasProject)
        return Untouched();
    return Enabled(Idle(s) && s.Map("HF").Ready);
}

// Ops.WaterTable drives only the check mark, so the item can be checked and disabled at once, for
// example while a calculation runs with the setting on.
CmdUi UpdateCalcFloodWaterTable(const CFrameState& s)
{
    return EnabledChecked(Idle(s) && s.Map("HF").Ready, s.SettingTrue("Ops.WaterTable"));
}

CmdUi UpdateCalcAM(const CFrameState& s)
{
    if (!s.HasProject)
        return Untouched();
    const CMapState& hf = s.Map("HF");
    return EnabledChecked(Idle(s) && hf.Ready && s.ProjectOpen && !hf.Busy, s.Map("AM").Done());
}

CmdUi UpdateCalcTN(const CFrameState& s)
{
    return DerivedFromHF(s, "TN");
}

CmdUi UpdateCalcLM(const CFrameState& s)
{
    return DerivedFromHF(s, "LM");
}

CmdUi UpdateCalcTX(const CFrameState& s)
{
    const CMapState& tx = s.Map("TX");
    if (!tx.Exists)
        return Untouched();
    return EnabledChecked(Idle(s) && s.Map("AM").Ready && !tx.Busy, tx.Done());
}

CmdUi UpdateCalcTXAlphamaps(const CFrameState& s)
{
    const CMapState& am = s.Map("AM");
    return Enabled(Idle(s) && am.Ready && !am.Busy);
}

// The conditions fold into one flag, so a missing project, HF or DM disables the item, where
// OnWorkableMap would leave it untouched.
CmdUi UpdateCalcHfInflate(const CFrameState& s)
{
    const CMapState& hf = s.Map("HF");
    const CMapState& dm = s.Map("DM");
    return Enabled(s.HasProject && hf.Exists && dm.Exists && Idle(s) && Workable(hf) && Workable(dm));
}

CmdUi UpdateCalcHfDesignInflate16(const CFrameState& s)
{
    return Enabled(s.Map("DM").InitialisedAs(MAPTYPE_DM) && s.FunctionExists("calc.HF.DesignInflateEx") &&
                   Idle(s) && !s.Map("HF").Busy);
}

CmdUi UpdateCalcClipHF(const CFrameState& s)
{
    const CMapState& hf = s.Map("HF");
    return Enabled(s.HasProject && hf.Exists && Idle(s) && Workable(hf));
}

CmdUi UpdateHFScaleCommand(const CFrameState& s)
{
    return OnWorkableMap(s, "HF");
}

CmdUi UpdateCalcDM_Resize(const CFrameState& s)
{
    return OnWorkableMap(s, "DM");
}

CmdUi UpdateCalcFloodSea(const CFrameState& s)
{
    return EnabledChecked(Idle(s) && s.Map("DM").Ready && s.Map("HF").Ready, s.SettingTrue("Ops.FloodSea"));
}

CmdUi UpdateCalcFloodLakes(const CFrameState& s)
{
    return EnabledChecked(Idle(s) && s.Map("DM").Ready && s.Map("HF").Ready, s.SettingTrue("Ops.FloodLakes"));
}

CmdUi UpdateCalcClearWt(const CFrameState& s)
{
    return OnWorkableMap(s, "WM");
}

// WS has its own test in place of Workable: a saved map counts as well as an initialised one, so
// with Initialised false and Saved true the command is still enabled when idle.
CmdUi UpdateCalcClearWs(const CFrameState& s)
{
    const CMapState& ws = s.Map("WS");
    if (!ws.Exists)
        return Untouched();
    return Enabled(Idle(s) && (ws.Initialised || ws.Saved) && !ws.Busy);
}

CmdUi UpdateCalcMaskgen(const CFrameState& s)
{
    const CMapState& hf = s.Map("HF");
    return Enabled(Idle(s) && !s.ShuttingDown && hf.Ready && !hf.Busy);
}

CmdUi UpdateExtensionmanager(const CFrameState& s)
{
    return Enabled(s.Ready && s.HasProject && !s.Busy);
}

// Start-up is not asked for, and a running calculation blocks the command only while a project is
// there; the AM and TX editors below are blocked by s.Busy in either case.
CmdUi UpdateToolbar3dView(const CFrameState& s)
{
    const CMapState& hf = s.Map("HF");
    return Enabled(hf.InitialisedAs(MAPTYPE_HF) && !hf.Busy && !(s.HasProject && s.Busy));
}

CmdUi UpdateCalcAm3dedit(const CFrameState& s)
{
    const CMapState& am = s.Map("AM");
    return Enabled(am.InitialisedAs(MAPTYPE_AM) && !am.Busy && !s.Busy);
}

CmdUi UpdateCalcTx3deditor(const CFrameState& s)
{
    const CMapState& tx = s.Map("TX");
    return Enabled(tx.InitialisedAs(MAPTYPE_RGB) && !tx.Busy && !s.Busy);
}

CmdUi UpdateCalcAlphaexpress(const CFrameState& s)
{
    return UpdateCalcTXAlphamaps(s);
}

CmdUi UpdateToolbarSpringWizard(const CFrameState& s)
{
    const bool on = Idle(s) && s.ProjectOpen && s.Map("HF").InitialisedAs(MAPTYPE_HF) &&
                    s.FunctionExists("Spring.kvSpringWizard.ToggleWnd") &&
                    s.FunctionExists("Spring.kvSpringWizard.IsShown");
    // The early answer keeps CallResult from being reached unless both functions exist and the
    // other conditions hold.
    if (!on)
        return Enabled(false);
    return EnabledChecked(true, s.CallResult("Spring.kvSpringWizard.IsShown"));
}

CmdUi UpdateGeoreferencing(const CFrameState& s)
{
    return Enabled(s.Ready && s.HasProject && !s.Busy && s.ProjectOpen);
}

CmdUi UpdateFileExportToDazud2(const CFrameState& s)
{
    return Enabled(s.HasProject && Idle(s) && s.ProjectOpen && s.Map("HF").Initialised);
}

CmdUi UpdateMultiThreadSettings(const CFrameState& s)
{
    return Enabled(s.HasProject && !s.Busy);
}

CmdUi UpdateOptionsSettingsEditgroup(const CFrameState& s)
{
    return Enabled(s.Ready && s.HasProject && s.ProjectOpen && !s.Busy);
}

CmdUi UpdateFilePreferences(const CFrameState& s)
{
    return Enabled(Idle(s));
}

CmdUi UpdateOptionsErrorlog(const CFrameState& s)
{
    if (!s.LogViewExists)
        return Enabled(false);
    return EnabledChecked(true, s.LogViewShown);
}

// Sets the check mark and leaves enabling as it is; the toolbar, status bar and walkthrough rules
// below do the same, so none of them can disable its item.
CmdUi UpdateExploreAll(const CFrameState& s)
{
    return CmdUi{CmdTri::Untouched, Tri(s.MemoryViewShown), std::nullopt};
}

CmdUi UpdateRamChart(const CFrameState& s)
{
    return EnabledChecked(s.Ready, s.RamChartShown);
}

CmdUi UpdateCpuThrottle(const CFrameState& s)
{
    return EnabledChecked(s.Ready, s.CpuThrottleShown);
}

CmdUi UpdateViewToolbar(const CFrameState& s)
{
    return CmdUi{CmdTri::Untouched, Tri(s.ToolbarShown), std::nullopt};
}

CmdUi UpdateViewStatusBar(const CFrameState& s)
{
    return CmdUi{CmdTri::Untouched, Tri(s.StatusBarShown), std::nullopt};
}

CmdUi UpdateHelpWalkthrough(const CFrameState& s)
{
    return CmdUi{CmdTri::Untouched, Tri(s.WthruEnabled), std::nullopt};
}
