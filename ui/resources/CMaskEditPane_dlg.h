#pragma once
// The criterion panes of the mask editor, one per tab: four range panes
// (altitude, gradient in degrees, water depth, salinity) and the list of
// land-type weights. The editor drives a pane only through ShowPane,
// HidePane and ValidatePane. A range pane keeps its values in members while
// shown and writes them to the editor's working mask when hidden; the
// land-type pane changes the working mask at once. A pane's window is made
// on its first ShowPane and kept.
//
// User-interface thread only.
#include <string>

#include <wx/panel.h>

#include "ui/resources/MaskEditRules.h"

class CMaskEditDlg;
class CMaskGen;
struct CMaskRange;

class CMaskEditPane_dlg : public wxPanel
{
  public:
    ~CMaskEditPane_dlg() override = default;

    virtual void ShowPane(CMaskEditDlg* /*pOwner*/) {}
    virtual void HidePane() {}
    virtual bool ValidatePane() { return true; }

    bool IsCreated() const { return m_Created; }
    bool IsPaneShown() const { return m_Shown; }

  protected:
    // The window, a child of host filling it; once.
    bool CreatePaneWindow(wxWindow* host);
    // The owner's working mask, or null.
    CMaskGen* WorkingMask() const;

    CMaskEditDlg* m_pOwner = nullptr;
    bool m_Created = false;
    bool m_Shown = false;
};

// The range panes: one class, told apart by the range they edit and its
// units (CMaskEditPane1_dlg .. 4 below).
class CMaskRangePane_dlg : public CMaskEditPane_dlg
{
  public:
    enum : int
    {
        IDC_WEIGHTING = 1130,
        IDC_MINRAMP = 1153,
        IDC_MAXRAMP = 1156,
        IDC_MAX = 1222,
        IDC_MIN = 1387,
        IDC_MINFLAG = 1388,
        IDC_MAXFLAG = 1389,
        IDC_WEIGHTSLIDER = 1390,
        IDC_MINSLIDER = 1392,
        IDC_MAXSLIDER = 1393,
    };

    CMaskRangePane_dlg(maskedit::RangeKind kind, CMaskRange CMaskGen::*range, const char* group);

    void ShowPane(CMaskEditDlg* pOwner) override;
    void HidePane() override;
    bool ValidatePane() override;

    // The values as the pane holds them now.
    const maskedit::RangeFields& Fields() const { return m_Fields; }

  private:
    bool OnInitDialog();
    void UpdateControls();
    // Members into the controls (toDialog) or back.
    void DoDataExchange(bool toDialog);
    void UpdateSliders();
    void OnFlagClicked(int id);
    void OnWeightingTyped();
    void OnLimitTyped(int editId);
    void OnSliderMoved(int sliderId);
    bool HasLimitSliders() const { return m_Kind != maskedit::RangeKind::Plain; }

    maskedit::RangeKind m_Kind;
    CMaskRange CMaskGen::*m_pRange;
    std::string m_Group;
    maskedit::RangeFields m_Fields;
    bool m_Updating = false;
};

class CMaskEditPane1_dlg : public CMaskRangePane_dlg
{
  public:
    enum : int { IDD = 364 };
    CMaskEditPane1_dlg();
};

class CMaskEditPane2_dlg : public CMaskRangePane_dlg
{
  public:
    enum : int { IDD = 371 };
    CMaskEditPane2_dlg();
};

class CMaskEditPane3_dlg : public CMaskRangePane_dlg
{
  public:
    enum : int { IDD = 369 };
    CMaskEditPane3_dlg();
};

class CMaskEditPane4_dlg : public CMaskRangePane_dlg
{
  public:
    enum : int { IDD = 370 };
    CMaskEditPane4_dlg();
};

// The land-type weights: a list with the columns "Climate", "Land type",
// "Value" and "Mode", and New, Edit, Delete, Up and Down.
class CMaskEditPane5_dlg : public CMaskEditPane_dlg
{
  public:
    enum : int
    {
        IDD = 368,
        IDC_EDIT = 1145,
        IDC_NEW = 1147,
        IDC_UP = 1149,
        IDC_DOWN = 1150,
        IDC_DELETE = 1214,
        IDC_LIST = 1260,
    };

    void ShowPane(CMaskEditDlg* pOwner) override;
    void HidePane() override;

    void PrepareTypeList();
    void UpdateButtons();
    void OnBnClickedNewButton();
    void OnBnClickedEditButton();
    void OnBnClickedDeleteButton();
    void OnBnClickedUpButton();
    void OnBnClickedDownButton();
    // The selected row, -1 for none.
    int Selected() const;

  private:
    bool OnInitDialog();
    void Select(int row);
    void Move(int from, int to);
};
