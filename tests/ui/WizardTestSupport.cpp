/*
 * Drives real wizard windows from inside the test process and turns the script programs they build
 * into comparable text. WizardTest prepares settings, log and window metrics for each test and
 * clears them afterwards, so nothing leaks into the next one. Wizards are either opened modeless
 * by OpenWizard or caught by WizardRunner through the shared TestWindows hook. Button presses are
 * synthesized events followed by SettleWizard, so a test sees the state after queued work has run.
 * The dump functions then walk a program's block recursively, DumpVar and DumpCall calling each
 * other for nested calls.
 */
#include "support/gui/RecordingWindows.h"
#include "support/gui/LayoutCheck.h"
#include "WizardTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "ProjectTestEnv.h"
#include "support/gui/WindowSnapshot.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
namespace
{
// Static storage keeps the pointer that SetUp installs valid for the whole run, beyond any single
// fixture object.
platform::gui::CWxWindowMetrics g_Metrics;
} // namespace

void WizardTest::SetUp()
{
    EnsureProjectRegistered();
    // Dialog units and DPI are measured by the toolkit, as in the program.
    if (!platform::GetWindowMetrics())
    {
        platform::SetWindowMetrics(&g_Metrics);
        // Remembers that this fixture installed the metrics, so TearDown removes only its own and
        // leaves metrics set by somebody else in place.
        m_OwnMetrics = true;
    }
    Env = std::make_unique<LogEnv>();
    ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
    ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
}

void WizardTest::TearDown()
{
    // Events still queued may use the settings, the programs or the log, so they are handled
    // before any of these is taken away.
    SettleWizard();
    // Whole root items go, which removes the two "Local" flags from SetUp together with whatever
    // the test stored beneath these names.
    for (const char* item : {"Display", "Local", "Presets"})
        SettingsTree().DeleteItemA(item);
    if (CVarList* pScripts = GetScriptEngine().GetProgramList())
        pScripts->DeleteAll();
    Env.reset();
    if (m_OwnMetrics)
        platform::SetWindowMetrics(nullptr);
    m_OwnMetrics = false;
}

// A case-sensitive substring search over all reports; an empty text matches as soon as there is
// one report. Needs Env, so it works only between SetUp and TearDown.
bool WizardTest::ErrorContains(const std::string& text) const
{
    for (const std::string& error : Env->LogView.Texts())
        if (error.find(text) != std::string::npos)
            return true;
    return false;
}

// Handling one event may queue another, hence several passes; the fixed number keeps a window that
// constantly posts events from hanging the test. The true argument makes a call from within a
// running yield return quietly.
void SettleWizard()
{
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield(true);
}

// The program name and the panes are set before CreateAndInit, in the order given. A failure is
// recorded without stopping the test, so the caller must check for null before using the wizard.
std::unique_ptr<CWizardDlg> OpenWizard(const char* programName, std::initializer_list<VarID> panes)
{
    auto dlg = std::make_unique<CWizardDlg>(nullptr);
    dlg->ProgramName = programName;
    for (VarID type : panes)
        dlg->AddPane(type);
    if (!dlg->CreateAndInit())
    {
        ADD_FAILURE() << "the wizard window cannot be created";
        return nullptr;
    }
    dlg->Show();
    SettleWizard();
    return dlg;
}

namespace
{
wxButton* Button(const CWizardDlg& dlg, int id)
{
    return platform::gui::GetDlgItemAs<wxButton>(&dlg, id);
}

// An event sent by hand reaches the handler even when the button is hidden or disabled, so both
// are checked first. The handler has finished when ProcessWindowEvent returns; settling then
// covers what it queued.
bool Press(CWizardDlg& dlg, int id, const char* what)
{
    wxButton* pButton = Button(dlg, id);
    if (!pButton || !pButton->IsShown() || !pButton->IsEnabled())
    {
        ADD_FAILURE() << "the " << what << " button cannot be pressed";
        return false;
    }
    wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
    click.SetEventObject(pButton);
    pButton->ProcessWindowEvent(click);
    SettleWizard();
    return true;
}
} // namespace

bool PressNext(CWizardDlg& dlg)
{
    return Press(dlg, CWizardDlg::IDC_NEXT, "Next");
}

bool PressPrev(CWizardDlg& dlg)
{
    return Press(dlg, CWizardDlg::IDC_PREV, "Prev");
}

bool PressCancel(CWizardDlg& dlg)
{
    return Press(dlg, CWizardDlg::IDC_CANCEL, "Cancel");
}

// An absent button and one without a label both give an empty string. The label keeps its mnemonic
// ampersands.
std::string ButtonLabel(const CWizardDlg& dlg, int id)
{
    wxButton* pButton = Button(dlg, id);
    return pButton ? pButton->GetLabel().utf8_string() : std::string();
}

bool ButtonShown(const CWizardDlg& dlg, int id)
{
    wxButton* pButton = Button(dlg, id);
    return pButton && pButton->IsShown();
}

bool ButtonEnabled(const CWizardDlg& dlg, int id)
{
    wxButton* pButton = Button(dlg, id);
    return pButton && pButton->IsEnabled();
}

WizardRunner::WizardRunner(std::function<void(CWizardDlg&)> walk) : m_Runs(std::make_shared<int>(0))
{
    // The hook holds its own share of the counter and no pointer to the runner, so a copy of the
    // hook stays valid whatever happens to the runner.
    auto runs = m_Runs;
    m4tr::test::TestWindows().WizardWalk = [walk, runs](CWizardDlg& dlg) {
        ++*runs;
        SettleWizard();
        walk(dlg);
        return dlg.GetResult();
    };
}

// The hook is a single slot that is cleared, not put back to an earlier value, so only one runner
// may live at a time.
WizardRunner::~WizardRunner()
{
    m4tr::test::TestWindows().WizardWalk = nullptr;
}

namespace
{
// Polls for a modal dialog and runs the step on it once.
class ModalStep : public wxTimer
{
  public:
    // Ticks every 20 ms until a dialog is found. A modal dialog's own event loop delivers the
    // ticks, which is how the step gets to run while ShowModal blocks its caller.
    explicit ModalStep(std::function<void(wxDialog&)> step) : m_Step(std::move(step)) { Start(20); }
    void Notify() override
    {
        for (wxWindow* pWnd : wxTopLevelWindows)
        {
            auto* pDlg = dynamic_cast<wxDialog*>(pWnd);
            if (pDlg && pDlg->IsModal() && pDlg->IsShown())
            {
                // The step may run a nested event loop, where further ticks would enter Notify
                // again.
                Stop();
                // Moved to a local because the queued delete may run inside the step's nested
                // loop, and m_Step would vanish while it is executing.
                auto step = std::move(m_Step);
                // The timer goes before the step ends the dialog's loop.
                wxTheApp->CallAfter([this] { delete this; });
                step(*pDlg);
                return;
            }
        }
    }

  private:
    std::function<void(wxDialog&)> m_Step;
};
} // namespace

void OnNextModalDialog(std::function<void(wxDialog&)> step)
{
    // The timer owns itself and is deleted after its step. Call this before opening the dialog,
    // since the opening call does not return until the dialog ends.
    new ModalStep(std::move(step));
}

std::string SaveWizardSnapshot(wxWindow* pWnd, const std::string& name)
{
    if (pWnd)
        ExpectLayoutFits(pWnd, name);
    return SaveWindowSnapshot(pWnd, std::filesystem::path(M4TR_BINARY_DIR) / "program-images", name, true);
}

namespace
{
const char* const kFuncDefRoot = "OrvelScript.FuncDef";

// The registered name of a call's definition ("Project.proj_RegSettingsEx").
std::string CallName(const COrvelFunc& func)
{
    // The definition is found by address, not by name: the tree of registered functions is
    // searched depth first and the first entry holding the same pointer gives the path, relative
    // to kFuncDefRoot.
    const COrvelFunc* pDef = func.GetDefinition();
    CVar* pRoot = nullptr;
    if (!pDef || !SettingsTree().GetItemA(kFuncDefRoot, &pRoot) || !pRoot->GetList())
        return "<unknown>";
    std::function<std::string(const CVarList&, const std::string&)> find = [&](const CVarList& list,
                                                                              const std::string& prefix) {
        for (int i = 0; i < list.nItems(); ++i)
        {
            CVar* pVar = nullptr;
            if (!list.GetItemI(i, &pVar))
                continue;
            // Prefix "Project" and entry "proj_RegSettingsEx" give "Project.proj_RegSettingsEx";
            // the empty prefix at the top adds no leading dot.
            const std::string name = prefix.empty() ? pVar->GetName() : prefix + "." + pVar->GetName();
            if (pVar->GetDataPtr() == pDef)
                return name;
            if (CVarList* pSub = pVar->GetList())
            {
                std::string found = find(*pSub, name);
                if (!found.empty())
                    return found;
            }
        }
        return std::string();
    };
    const std::string name = find(*pRoot->GetList(), "");
    return name.empty() ? "<unknown>" : name;
}

void DumpVar(const CVar& var, const std::string& indent, const char* kind, std::string& out);

// Starts without indentation because the caller has already written the start of the line; indent
// serves only the arguments, two spaces deeper.
void DumpCall(const COrvelFunc& func, const std::string& indent, std::string& out)
{
    out += "call " + CallName(func) + "\n";
    for (int i = 0; i < func.Args().nItems(); ++i)
    {
        CVar* pArg = nullptr;
        if (func.Args().GetItemI(i, &pArg))
            DumpVar(*pArg, indent + "  ", "arg", out);
    }
}

// Writes one of three forms after name and type: a list's items on deeper lines, a nested call
// after " = ", or a plain value. An empty kind drops the keyword, as for items inside a list.
void DumpVar(const CVar& var, const std::string& indent, const char* kind, std::string& out)
{
    out += indent + (*kind ? std::string(kind) + " " : std::string()) + var.GetName() + " : " +
           VARFAC_TypeName(var.GetTypeID());
    if (const CVarList* pList = var.GetList())
    {
        out += "\n";
        for (int i = 0; i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem))
                DumpVar(*pItem, indent + "  ", "", out);
        }
        return;
    }
    if (var.GetTypeID() == VarID_OrvelFunc && var.GetDataPtr())
    {
        out += " = ";
        DumpCall(*static_cast<const COrvelFunc*>(var.GetDataPtr()), indent, out);
        return;
    }
    std::string text;
    // A void variable has no value to print, and a value that cannot be formatted leaves just name
    // and type.
    if (var.GetTypeID() != VarID_void && VARFAC_FormatDataStr(&var, text, false))
        out += " = " + text;
    out += "\n";
}
} // namespace

std::string DumpMainBlock(const COrvelProgram* pProgram)
{
    COrvelBlock* pBlock = nullptr;
    if (!pProgram || !pProgram->GetBlock("main", &pBlock) || !pBlock)
        return {};
    std::string out;
    for (int i = 0; i < pBlock->Locals().nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (pBlock->Locals().GetItemI(i, &pVar))
            DumpVar(*pVar, "", "var", out);
    }
    for (int i = 0; i < pBlock->Calls().nItems(); ++i)
    {
        CVar* pCall = nullptr;
        // The cast relies on entries of Calls holding COrvelFunc data; the type is not checked
        // here, only that data exists.
        if (pBlock->Calls().GetItemI(i, &pCall) && pCall->GetDataPtr())
            DumpCall(*static_cast<const COrvelFunc*>(pCall->GetDataPtr()), "", out);
    }
    return out;
}

std::string DumpProgram(const char* programName)
{
    COrvelProgram* pProgram = nullptr;
    if (!GetScriptEngine().GetProgram(programName, &pProgram) || !pProgram)
        return "<no program>";
    return DumpMainBlock(pProgram);
}
} // namespace m4tr::test
