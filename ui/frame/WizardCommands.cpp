/*
 * Runs the wizard commands and says when they are allowed. A command first asks its questions,
 * then passes a WizardRun to RunWizard, which shows the dialog, lets AfterOK complete the named
 * program and has the script engine execute it. The WizardRule functions look at the live project,
 * maps and registered panes, in contrast to the snapshot rules of UpdateRules, and WizardHeldOff
 * joins the two kinds of answer. What the commands share is the current project with its settings
 * and maps, and the engine's list of programs.
 */
#include "ui/frame/WizardCommands.h"

#include "project/model/CurrentProject.h"
#include "ui/frame/UpdateRules.h"

#include <functional>
#include <memory>
#include <string>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "ui/wizard/panes/PaneCommits.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// The parts of a wizard command after its questions.
struct WizardRun
{
    const char* Program = "Wizard";
    VarID StartPane = 0;
    // Called after StartPane is set; both may be given, as the light map and alpha wizards do.
    std::function<void(CWizardDlg&)> AddPanes;            // instead of a start pane
    std::function<bool(CWizardDlg&, COrvelBlock&)> AfterOK; // false: the program is not run
};

// True when the program ran.
bool RunWizard(const WizardRun& run)
{
    auto dlg = std::make_unique<CWizardDlg>(nullptr);
    dlg->ProgramName = run.Program;
    if (run.StartPane)
        dlg->SetStartPane(run.StartPane);
    if (run.AddPanes)
        run.AddPanes(*dlg);
    // A dialog closed without OK returns before the engine is asked for anything, so AfterOK and
    // its backups do not take place.
    if (dlg->DoModal() != platform::IDOK)
        return false;
    COrvelEngine& engine = GetScriptEngine();
    if (run.AfterOK)
    {
        COrvelProgram* pProgram = nullptr;
        COrvelBlock* pMain = nullptr;
        // The tests run left to right, so AfterOK gets a block only once the program and its main
        // block exist. The dialog is still alive here, which lets AfterOK use its panes.
        if (!engine.GetProgram(run.Program, &pProgram) || !pProgram || !pProgram->GetOrCreateBlock("main", &pMain) ||
            !pMain || !run.AfterOK(*dlg, *pMain))
        {
            // Nobody would run or delete it later: a half-built program must
            // not be left behind in the engine's list.
            engine.DeleteProgram(run.Program);
            return false;
        }
    }
    return engine.ExecuteProgram(run.Program, true);
}

// A wizard that starts on one pane and runs its program as it stands.
bool RunWizard(const char* program, VarID startPane)
{
    WizardRun run;
    run.Program = program;
    run.StartPane = startPane;
    return RunWizard(run);
}

bool Ready()
{
    return ProgramState().InitComplete.load();
}

bool MapReady(const char* name)
{
    return GetMapFlag(name, 1);
}

bool MapDone(const char* name)
{
    return GetMapFlag(name, 1) && !GetMapFlag(name, 4);
}

bool Registered(VarID type)
{
    return WizardPane_IsRegistered(type);
}

// Sets Touch, so the answer counts even when it disables. WizardCmdRule{false}, returned by some
// rules for a missing project or map, leaves the item alone.
WizardCmdRule Rule(bool enable, bool check = false)
{
    return WizardCmdRule{true, enable, check};
}

// "Overwrite ...?" before a map that is already done is computed again.
bool OverwriteAllowed(const char* map, const char* question, unsigned style)
{
    // A map that is not done ends the test before ShowQuery, so the user is asked only when a
    // finished result is at stake.
    return !MapDone(map) || ShowQuery(question, style | platform::MB_OKCANCEL, platform::IDOK) == platform::IDOK;
}

void PresetDesignParams(CWizardPane_Design2* pPane, const char* help)
{
    // The callers pass the result of a dynamic_cast straight in, which is null for a pane of
    // another type.
    if (!pPane)
        return;
    pPane->Params.SeaLand = pPane->Params.FlatSteep = pPane->Params.FeatureScale = 0;
    pPane->ExistingMap = true;
    pPane->HelpPage = help;
}
} // namespace

void WizardCmd_NewProject(CMainFrame& frame)
{
    WriteLogStr("OnFileNewmap (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup || !frame.GetView())
        return;
    // Cancel stops the command, No goes on without saving, and Yes goes on only if saving worked,
    // so a failed or abandoned save does not let the wizard start over unsaved changes.
    if (pGroup->IsModified())
    {
        const int answer = platform::MessageBox("Save changes in current project?",
                                                platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL);
        if (answer == platform::IDCANCEL)
            return;
        if (answer == platform::IDYES)
        {
            const bool saved = pGroup->HasProjectPath() ? pGroup->SaveAll(false) : pGroup->SaveGroupAsDialog();
            if (!saved)
                return;
        }
    }
    RunWizard("NewMapWizard", VarID_WizardPane_Algorithms);
}

void WizardCmd_CalcWizard(CMainFrame&)
{
    WriteLogStr("OnCalcAutocomplete (CMainFrame)");
    RunWizard("AutomationWizard", VarID_WizardPane_Automation);
}

void WizardCmd_DMfromHF(CMainFrame&)
{
    WriteLogStr("OnCalcDMfromHF (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    CMapWrap* pHF = nullptr;
    if (!pGroup || !GetMap("HF", &pHF) || !pHF)
        return;
    if (!OverwriteAllowed("DM", "Overwrite design map?", 0))
        return;
    const char* help = "/docs/doku.php?id=m4tr:userguide:ops:dm:gen_from_hf";
    // Set in AddPanes and read in AfterOK. The lambdas hold references to the locals of this
    // function, which stay valid because RunWizard calls both before it returns.
    CWizardPane_Design* pSize = nullptr;
    WizardRun run;
    run.Program = "CalcDMfromHF_Wizard";
    run.AddPanes = [&](CWizardDlg& dlg) {
        CWizardPane* pPane = nullptr;
        if (dlg.AddPane(VarID_WizardPane_Design, &pPane) && (pSize = dynamic_cast<CWizardPane_Design*>(pPane)))
        {
            pSize->HFWidth = pHF->GetWidth();
            pSize->HFHeight = pHF->GetHeight();
            // Without a design map the project has no tile size (-1); the
            // pane then keeps its own ratio rather than one Next refuses.
            if (pGroup->GetCurTileSizeDM() > 0)
                pSize->Ratio = pGroup->GetCurTileSizeDM();
            pSize->SkipCommit = true;
            pSize->HelpPage = help;
        }
        if (dlg.AddPane(VarID_WizardPane_Design2, &pPane))
            PresetDesignParams(dynamic_cast<CWizardPane_Design2*>(pPane), help);
    };
    run.AfterOK = [&](CWizardDlg&, COrvelBlock& main) {
        // The backup precedes the program's run, so it comes before DM is computed again. The
        // ratio is the one left in the size pane after OK, or 64 when there is no such pane.
        M4TRundo_AutoBackup("DM", "Gen DM from HF", 0, M4TRundo_ShowMapScript("DM"));
        return wizpanes::AppendDMfromHFCalls(main, pSize ? pSize->Ratio : 64);
    };
    RunWizard(run);
}

void WizardCmd_DMModParams(CMainFrame&)
{
    WriteLogStr("OnCalcDmModparams (CMainFrame)");
    WizardRun run;
    run.Program = "CalcDM_ModParams_Wizard";
    run.AddPanes = [](CWizardDlg& dlg) {
        CWizardPane* pPane = nullptr;
        if (dlg.AddPane(VarID_WizardPane_Design2, &pPane))
            PresetDesignParams(dynamic_cast<CWizardPane_Design2*>(pPane),
                               "/docs/doku.php?id=m4tr:userguide:ops:dm:modparams");
    };
    run.AfterOK = [](CWizardDlg&, COrvelBlock& main) {
        // Appending comes first, so a failure makes no backup; returning false has RunWizard
        // delete the program.
        if (!wizpanes::AppendModParamsCalls(main))
            return false;
        M4TRundo_AutoBackup("DM", "Mod DM params", 1, M4TRundo_ShowMapScript("DM"));
        return true;
    };
    RunWizard(run);
}

void WizardCmd_FloodWizard(CMainFrame&)
{
    WriteLogStr("OnCalcFloodWizard (CMainFrame)");
    RunWizard("WaterFloodWizard", VarID_WizardPane_WaterFlood);
}

void WizardCmd_FloodWaterTable(CMainFrame&)
{
    WriteLogStr("OnCalcFloodWaterTable (CMainFrame)");
    WizardRun run;
    run.Program = "WaterTableWizard";
    run.StartPane = VarID_WizardPane_WaterTable;
    // Adds no calls to the main block: the hook only backs up WM and WS between OK and the
    // program's run, and returns true to let the program go ahead.
    run.AfterOK = [](CWizardDlg&, COrvelBlock&) {
        M4TRundo_AutoBackup("WM|WS", "Flood water table", 1, M4TRundo_ShowMapScript("WM"));
        return true;
    };
    RunWizard(run);
}

void WizardCmd_AttribMap(CMainFrame&)
{
    WriteLogStr("OnCalcAM (CMainFrame)");
    RunWizard("AttribMapWizard", VarID_WizardPane_AM);
}

void WizardCmd_Normals(CMainFrame&)
{
    WriteLogStr("OnCalcTN (CMainFrame)");
    RunWizard("NormalsWizard", VarID_WizardPane_Normals);
}

void WizardCmd_LightMap(CMainFrame&)
{
    WriteLogStr("OnCalcLM (CMainFrame)");
    if (!OverwriteAllowed("LM", "Overwrite existing light map?", platform::MB_ICONQUESTION))
        return;
    WizardRun run;
    run.Program = "LightMapWizard";
    run.StartPane = VarID_WizardPane_LightMap;
    run.AddPanes = [](CWizardDlg& dlg) { dlg.AddPane(VarID_WizardPane_LightMap2); };
    RunWizard(run);
}

void WizardCmd_Texture(CMainFrame&)
{
    WriteLogStr("OnCalcTX (CMainFrame)");
    if (!OverwriteAllowed("TX", "Overwrite existing texture map?", platform::MB_ICONQUESTION))
        return;
    RunWizard("TextureWizard", VarID_WizardPane_Texture);
}

void WizardCmd_AlphaMaps(CMainFrame&)
{
    WriteLogStr("OnCalcAlpha (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    // Yes takes the alpha layer list away so that the wizard starts from its
    // defaults; it comes back when the wizard is cancelled.
    std::unique_ptr<CVar> kept;
    if (pGroup && pGroup->Settings().Exists("Alpha.TexList") &&
        platform::MessageBox("Do you want to re-calculate the alpha layers?",
                             platform::MB_ICONQUESTION | platform::MB_YESNO) == platform::IDYES)
    {
        CVar* pAlpha = nullptr;
        if (pGroup->Settings().List().GetItemA("Alpha", &pAlpha) && pAlpha)
        {
            // The copy is taken before Delete and covers the whole Alpha entry, not just TexList,
            // because the whole entry is removed.
            kept = std::make_unique<CVar>();
            if (!pAlpha->CopyTo(kept.get()))
                kept.reset();
        }
        pGroup->Settings().Delete("Alpha");
    }
    WizardRun run;
    run.Program = "SplatWizard";
    run.StartPane = VarID_WizardPane_TX_Alpha;
    run.AddPanes = [](CWizardDlg& dlg) { dlg.AddPane(VarID_WizardPane_TX_Alpha2); };
    // RunWizard also returns false when the program fails, so the old list comes back then too.
    // The Exists test keeps it from being added beside an Alpha entry that was made in the
    // meantime.
    if (!RunWizard(run) && kept && pGroup && !pGroup->Settings().Exists("Alpha"))
    {
        CVar* pCopy = nullptr;
        if (!kept->CopyTo(&pCopy) || !pCopy || !pGroup->Settings().List().Add(pCopy))
            ReportFailure("CMainFrame::OnCalcAlpha", "cannot restore the alpha layer list");
    }
}

WizardCmdRule WizardRule_NewProject()
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return WizardCmdRule{false};
    return Rule(Ready() && !pGroup->Calc().IsBusy());
}

WizardCmdRule WizardRule_CalcWizard()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return Rule(pGroup && Ready() && pGroup->IsInit() && !pGroup->Calc().IsBusy() &&
                Registered(VarID_WizardPane_Automation));
}

// The rules below read maps and settings only once they know that no
// calculation runs: a running one changes both as it goes. "Idle" is the
// project there and not busy.
namespace
{
// Returns null both without a project and with a busy one, so a rule that must tell the two apart
// has to ask MapGroupOrNull itself.
CMapGroup* IdleGroup()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && !pGroup->Calc().IsBusy() ? pGroup : nullptr;
}
} // namespace

WizardCmdRule WizardRule_DMfromHF()
{
    // The order of the terms matters: IdleGroup comes first so that the maps are not read during a
    // calculation. HF must be done here, where the flood and normals rules are content with ready.
    return Rule(IdleGroup() && Ready() && MapDone("HF") && Registered(VarID_WizardPane_Design) &&
                Registered(VarID_WizardPane_Design2));
}

WizardCmdRule WizardRule_DMModParams()
{
    return Rule(IdleGroup() && Ready() && MapReady("DM") && Registered(VarID_WizardPane_Design2));
}

WizardCmdRule WizardRule_FloodWizard()
{
    // Separates a missing project, which leaves the item untouched, from a busy one, for which
    // IdleGroup gives null and the rule disables.
    if (!MapGroupOrNull())
        return WizardCmdRule{false};
    return Rule(IdleGroup() && Ready() && MapReady("HF") && Registered(VarID_WizardPane_WaterFlood));
}

WizardCmdRule WizardRule_FloodWaterTable()
{
    CMapGroup* pGroup = IdleGroup();
    bool waterTable = false;
    // Read only from an idle project; otherwise the check mark stays off.
    if (pGroup)
        pGroup->Settings().Get("Ops.WaterTable", VarID_bool, &waterTable);
    return Rule(pGroup && Ready() && MapReady("HF") && Registered(VarID_WizardPane_WaterTable), waterTable);
}

WizardCmdRule WizardRule_AttribMap()
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return WizardCmdRule{false};
    // This early return is needed because both arguments of Rule below are evaluated: without it
    // MapDone would read AM during a calculation, even with the first argument false.
    if (pGroup->Calc().IsBusy())
        return Rule(false);
    return Rule(Ready() && MapReady("HF") && pGroup->IsInit() && !IsMapBusy("HF") && Registered(VarID_WizardPane_AM),
                MapDone("AM"));
}

WizardCmdRule WizardRule_Normals()
{
    // As in WizardRule_AttribMap, the return protects the MapDone argument, which the chain of &&
    // terms does not cover.
    if (!IdleGroup())
        return Rule(false);
    return Rule(Ready() && MapReady("HF") && !IsMapBusy("HF") && Registered(VarID_WizardPane_Normals), MapDone("TN"));
}

WizardCmdRule WizardRule_LightMap()
{
    if (!IdleGroup())
        return Rule(false);
    return Rule(Ready() && MapReady("HF") && !IsMapBusy("HF") && Registered(VarID_WizardPane_LightMap) &&
                    Registered(VarID_WizardPane_LightMap2),
                MapDone("LM"));
}

WizardCmdRule WizardRule_Texture()
{
    if (!Registered(VarID_WizardPane_Texture))
        return Rule(false);
    CMapGroup* pGroup = MapGroupOrNull();
    // A running calculation ends the rule before GetMap is called. After that, a missing TX leaves
    // the item untouched, while a missing project with TX there disables it.
    if (pGroup && pGroup->Calc().IsBusy())
        return Rule(false);
    CMapWrap* pTX = nullptr;
    if (!GetMap("TX", &pTX) || !pTX)
        return WizardCmdRule{false};
    return Rule(pGroup && Ready() && MapReady("AM") && !IsMapBusy("TX"), MapDone("TX"));
}

WizardCmdRule WizardRule_AlphaMaps()
{
    return Rule(IdleGroup() && Ready() && MapReady("AM") && !IsMapBusy("AM") && Registered(VarID_WizardPane_TX_Alpha));
}

// Can only switch off, never on: the frame's answer passes unchanged when the wizard's rule allows
// the command or does not touch it, and the wizard's check flag plays no part. An enabled frame
// rule met by Touch true and Enable false becomes Off.
CmdUi WizardHeldOff(CmdUi frameRule, const WizardCmdRule& own)
{
    if (own.Touch && !own.Enable)
        frameRule.Enable = CmdTri::Off;
    return frameRule;
}
