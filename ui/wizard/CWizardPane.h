#pragma once
// The base of every wizard pane and of every pane's window. A pane keeps the
// user's choices for one step of a wizard (CWizardDlg) for the whole wizard
// run; its window (a CWizardPaneDlg) exists only while it is the active step.
//
// The protocol every pane follows:
// - construction sets the base fields (InitFromType), its own defaults, then
//   usually loads its preset "Default" and the open project's settings;
// - ShowPane (wizard) records the owner, creates and fills the window
//   (ShowPaneDlg does the common part);
// - OnNext saves and checks the values, hands values to later panes through
//   "AutoCalc" and adds or removes the panes after it; false keeps the
//   wizard on the pane;
// - HidePane saves the controls (the base form) or not (HidePanePlain) and
//   destroys the window;
// - on OK every pane, in list order: PreCommit, Commit, PostCommit. Commit
//   writes into block "main" of the owner's program: project settings into
//   the list "Settings", calls with AddFuncCall.
//
// User-interface thread only.
#include <string>

#include <wx/panel.h>

#include "platform/gui/DialogBuilder.h"
#include "project/calllist/COrvelProgram.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

class COrvelBlock;
class CWizardDlg;
class CWizardPaneDlg;
class wxWindow;

class CWizardPane
{
  public:
    CWizardPane() = default;
    // Hides the pane (destroying its window).
    virtual ~CWizardPane();
    CWizardPane(const CWizardPane&) = delete;
    CWizardPane& operator=(const CWizardPane&) = delete;

    // Virtual slots. The base forms of ShowPane, SavePreset and LoadPreset
    // report that a pane class should have replaced them; the others are
    // the standard pane's.
    virtual bool HasPaneWnd() const;
    virtual void ShowPane(CWizardDlg* pWizard);
    // Places the window; nothing for an empty size or without a window.
    virtual void SetPaneSize(int x, int y, int cx, int cy);
    // Saves the controls (UpdateData true) and destroys the window.
    virtual void HidePane();
    virtual wxWindow* GetPaneWnd();
    // Controls to fields (save true) or fields to controls.
    virtual void UpdateData(bool save);
    virtual bool OnNext();
    virtual void OnPrev();
    // The base saves the controls only.
    virtual void Commit();
    virtual void OnAdd();
    virtual bool SavePreset(const char* name);
    virtual bool LoadPreset(const char* name);

    // Merge block "main" of the pre- (post-) commit program into the owner's
    // program: variables first, then calls, deep copies appended.
    void PreCommit();
    void PostCommit();

    // The item "Wizards.<preset group>" of the settings list "Presets",
    // created when missing; false for a pane without a preset group.
    [[nodiscard]] bool GetPresetList(CVarList** ppList);
    bool DeletePreset(const char* name);
    void SetNextEnabled(bool enabled);
    // The owner; false until the pane was first shown.
    [[nodiscard]] bool GetWizard(CWizardDlg** ppWizard) const;
    CWizardDlg* GetWizard() const { return m_pOwner; }
    void FocusPaneWnd();

    // Sets title, area key, preset group, has-presets, size and help page
    // from the row of the pane type table.
    void InitFromType(VarID type);

    // Block "main" of the owner's program, created when missing; false
    // without owner or program.
    [[nodiscard]] bool GetMainBlock(COrvelBlock** ppBlock) const;
    // Block "main" for a commit, which needs an open project; null without
    // one ("<op> error: - cannot get group handle") or without the block
    // (reported with blockFailure when one is given).
    COrvelBlock* CommitBlock(const char* op, const char* blockFailure = nullptr) const;
    // The list "AutoCalc" of block "main", created when missing.
    [[nodiscard]] bool GetAutoCalc(CVarList** ppList) const;
    // The list "Settings" of block "main", created when missing.
    [[nodiscard]] bool GetSettingsList(CVarList** ppList) const;

    std::string Title = "[untitled]";
    std::string PresetGroup;
    std::string AreaKey;
    std::string HelpPage; // path on the on-line guide; the link hides when empty
    bool HasPresets = false;
    bool Animating = false;
    int Width = 200; // dialog units
    int Height = 100;
    COrvelProgram PreCommitProgram;
    COrvelProgram PostCommitProgram;
    CVarList FlagList; // state that outlives the window ("NoReload")
    int GuidePage = 0; // walk-through topic started on showing; 0 = none

  protected:
    // The common part of ShowPane: when no window exists, records the
    // owner, creates pDlg as a child of the wizard (the pane owns it from
    // here, also on failure), shows it, fills it (UpdateData false) and
    // starts the guide page. False when the window exists already (pDlg is
    // then deleted) or cannot be created.
    bool ShowPaneDlg(CWizardDlg* pWizard, CWizardPaneDlg* pDlg);
    // HidePane without saving the controls, for panes whose state lives
    // outside them.
    void HidePanePlain();

    // Reports "<class>::<op> error:\r\n - base class method should not be called".
    static void BaseCalled(const char* op);

    CWizardDlg* m_pOwner = nullptr;
    CWizardPaneDlg* m_pPaneDlg = nullptr;

  private:
    void MergeProgram(COrvelProgram& source, const char* op);
};

// A pane that keeps no presets: saving and loading one answer false.
class CWizardPaneNoPresets : public CWizardPane
{
  public:
    bool SavePreset(const char*) override { return false; }
    bool LoadPreset(const char*) override { return false; }
};

// The window of a pane: a child panel of the wizard frame, its controls made
// from a resource table in dialog units.
class CWizardPaneDlg : public wxPanel
{
  public:
    CWizardPaneDlg(int resourceId, const platform::gui::DlgTemplate& tmpl);
    ~CWizardPaneDlg() override = default;

    // Creates the panel as a child of the wizard and its controls, then runs
    // OnInitDialog. False when the toolkit refuses.
    [[nodiscard]] bool CreatePane(wxWindow* pParent);
    // Fills the controls after creation; true lets the frame set the focus.
    virtual bool OnInitDialog() { return true; }
    int GetResourceId() const { return m_ResourceId; }

  protected:
    // Fills the choice control `id` with the names of the list's items and
    // selects `index` when it is one of them.
    void FillChoiceWithNames(int id, const CVarList& list, int index);

    const platform::gui::DlgTemplate& m_Template;

  private:
    int m_ResourceId;
};
