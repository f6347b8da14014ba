#pragma once
// What the wizard tests share: a fixture with a fresh log, settings and
// script engine per test (animation and the walk-through guide off), a
// wizard opened modeless with its panes, presses of its real buttons, a
// scoped runner for commands that run a wizard modally, answers to the
// modal dialogs a wizard opens, and the canonical text dump of a wizard
// program's block "main" that wizard tests compare against.
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>

#include "support/LogEnv.h"
#include "ui/wizard/CWizardDlg.h"
#include "vars/VarTypes.h"

class COrvelProgram;
class wxDialog;
class wxWindow;

namespace m4tr::test
{
// A fixture for wizard tests: the engine's built-ins registered, a fresh
// log with a message-box recorder, and the wizard settings put back after
// each test. Errors: Env->LogView.Texts().
class WizardTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Whether an error report contains the text.
    bool ErrorContains(const std::string& text) const;
    std::unique_ptr<LogEnv> Env;

  private:
    bool m_OwnMetrics = false;
};

// Lets the toolkit handle what is pending.
void SettleWizard();

// A wizard of these pane types, named program, created and shown modeless
// (not running its own modal loop). Null (test failed) when it cannot be
// created.
std::unique_ptr<CWizardDlg> OpenWizard(const char* programName, std::initializer_list<VarID> panes);

// Presses a real button of the wizard as a user would; a hidden or disabled
// button cannot be pressed: the test fails and false is returned.
bool PressNext(CWizardDlg& dlg);
bool PressPrev(CWizardDlg& dlg);
bool PressCancel(CWizardDlg& dlg);
std::string ButtonLabel(const CWizardDlg& dlg, int id);
bool ButtonShown(const CWizardDlg& dlg, int id);
bool ButtonEnabled(const CWizardDlg& dlg, int id);

// For the life of the object, CWizardDlg::DoModal hands the wizard (shown
// modeless) to the function, which walks it and returns.
class WizardRunner
{
  public:
    explicit WizardRunner(std::function<void(CWizardDlg&)> walk);
    ~WizardRunner();
    WizardRunner(const WizardRunner&) = delete;
    WizardRunner& operator=(const WizardRunner&) = delete;
    int Runs() const { return *m_Runs; }

  private:
    std::shared_ptr<int> m_Runs;
};

// Runs the step on the next modal dialog that opens (the presets name
// dialog, a file chooser) once it runs its loop; the step must end it.
void OnNextModalDialog(std::function<void(wxDialog&)> step);

// Saves what the window shows as <build>/program-images/<name>.png; the
// path, or empty when it could not be captured or shows only a flat colour.
std::string SaveWizardSnapshot(wxWindow* pWnd, const std::string& name);

// The canonical text of block "main": its variables in order (lists
// nested, with types and values; "Settings" and "AutoCalc" among them),
// then its calls in order with their typed arguments, argument calls nested.
//   var Settings : varlist
//     HF : varlist
//       Algorithm : int = 2
//   call Project.proj_RegSettingsEx
//     arg Settings : OrvelFunc = call GetVar
//       arg  : string = Settings
// Empty when the program or its block "main" is missing.
std::string DumpMainBlock(const COrvelProgram* pProgram);
// The same for the engine's program of that name ("<no program>" when none).
std::string DumpProgram(const char* programName);
} // namespace m4tr::test
