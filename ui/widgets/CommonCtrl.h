#pragma once
// Window controls that live inside variables (type ids 400 to 406). A control
// exists without a window and creates or destroys its window on demand
// (ShowUI, HideUI); it keeps its text, place, styles and enabled state, a
// data list for its owner, and per event name a list of callbacks. The
// dialog kind holds child controls of the other kinds and shows them in a
// modeless dialog made from an in-memory dialog template.
//
// Styles keep their Windows bits (the values the owners store): WS_VISIBLE,
// WS_BORDER, WS_TABSTOP and the kind's own bits.
#include <cstdint>
#include <memory>
#include <string>

#include "vars/CVarList.h"
#include "vars/VarTypes.h"

class CBufferWrap;
class CCommonCtrl;
class wxWindow;
class wxDialog;

// A callback gets the event name and the control.
using CommonCtrlCallback = void (*)(const char* eventName, CCommonCtrl* ctrl);

class CCommonCtrl
{
  public:
    CCommonCtrl();
    virtual ~CCommonCtrl();
    CCommonCtrl(const CCommonCtrl&) = delete;
    CCommonCtrl& operator=(const CCommonCtrl&) = delete;

    virtual bool IsShown() const { return m_Shown; }
    virtual bool ShowUI();
    virtual bool HideUI();
    virtual void SetPos(int x, int y, int cx, int cy);
    // Moves and sizes the window: a negative x or y keeps its place, a cx or
    // cy of 0 or less keeps its size.
    virtual void ApplyPos();
    virtual void GetRect(int& left, int& top, int& right, int& bottom) const;
    // Returns the previous state.
    virtual bool Enable(bool enable);
    virtual bool IsEnabled() const { return m_Enabled; }
    virtual bool UpdateUI();
    virtual wxWindow* GetWnd() const { return m_pWnd; }
    virtual void SetText(const std::string& text);
    virtual std::string& GetText(std::string& out);
    virtual bool UpdateData(bool save);
    // Calls the event's callbacks in order; false when it has none.
    virtual bool FireCallbacks(const char* eventName);

    bool AddCallback(const char* eventName, CommonCtrlCallback func);
    void SetParentWnd(wxWindow* parent);
    void SetParentCtrl(CCommonCtrl* parent) { m_pParentCtrl = parent; }
    wxWindow* GetParentWnd() const;

    bool GetDataValue(const char* path, VarID id, void* pValue) const;
    bool SetDataValue(const char* path, VarID id, const void* pValue);
    bool DeleteDataItem(const char* path);
    CVarList* GetDataList() { return &m_DataList; }

    std::uint16_t CtrlID = 0;
    std::uint32_t Style = 0x10000000;
    std::uint32_t ExStyle = 0;
    std::string Text;
    int x = -1, y = -1, cx = 0, cy = 0;

  protected:
    // Shared steps of the child kinds: the window is made by MakeWindow.
    bool ShowChild(const char* kindName);
    bool HideChild();
    virtual wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height);
    // Toolkit style flags for the Windows style bits.
    long ToolkitBorder() const;

    bool m_Shown = false;
    wxWindow* m_pWnd = nullptr;
    wxWindow* m_pParentWnd = nullptr;
    CCommonCtrl* m_pParentCtrl = nullptr;
    CVarList m_DataList;
    CVarList m_Callbacks;
    bool m_Enabled = true;
    // Cleared when the control is deleted: handlers of a window that
    // outlives its control (a dialog is destroyed later) check it first.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

class CCommonCtrl_Button : public CCommonCtrl
{
  public:
    CCommonCtrl_Button();
    ~CCommonCtrl_Button() override;
    bool ShowUI() override { return ShowChild("CCommonCtrl_Button"); }
    bool HideUI() override { return HideChild(); }

  protected:
    wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height) override;
};

class CCommonCtrl_Check : public CCommonCtrl
{
  public:
    CCommonCtrl_Check();
    ~CCommonCtrl_Check() override;
    bool ShowUI() override { return ShowChild("CCommonCtrl_Check"); }
    bool HideUI() override;
    bool UpdateUI() override;
    bool GetCheck();
    // Returns the previous state.
    bool SetCheck(bool check);

  protected:
    wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height) override;
    bool m_Check = false;
};

class CCommonCtrl_Combo : public CCommonCtrl
{
  public:
    CCommonCtrl_Combo();
    ~CCommonCtrl_Combo() override;
    bool ShowUI() override { return ShowChild("CCommonCtrl_Combo"); }
    bool HideUI() override { return HideChild(); }
    bool UpdateUI() override;
    // True when the index was below the number of strings (else none is
    // selected).
    bool SetCurSel(int index);
    int GetCurSel() const { return m_CurSel; }
    bool PrepareCombo();
    // The strings: the list "Strings" of the data list (made when missing).
    CVarList* GetStrings();

  protected:
    wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height) override;
    int m_CurSel = -1;
};

class CCommonCtrl_Edit : public CCommonCtrl
{
  public:
    CCommonCtrl_Edit();
    ~CCommonCtrl_Edit() override;
    bool ShowUI() override;
    bool HideUI() override;
    bool UpdateData(bool save) override;

  protected:
    wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height) override;
};

class CCommonCtrl_Static : public CCommonCtrl
{
  public:
    CCommonCtrl_Static();
    ~CCommonCtrl_Static() override;
    bool ShowUI() override { return ShowChild("CCommonCtrl_Static"); }
    bool HideUI() override { return HideChild(); }

  protected:
    wxWindow* MakeWindow(wxWindow* parent, int left, int top, int width, int height) override;
};

class CCommonCtrl_Dlg : public CCommonCtrl
{
  public:
    CCommonCtrl_Dlg();
    ~CCommonCtrl_Dlg() override;
    bool IsShown() const override;
    bool ShowUI() override;
    bool HideUI() override;
    bool UpdateData(bool save) override;

    // The in-memory dialog template (little-endian): style, extended style,
    // item count 0, x, y, cx and cy (at least 1), no menu, the standard class
    // and the text as a zero-terminated UTF-16 caption, in 2048 bytes.
    bool PrepareTemplateBuffer();
    const CBufferWrap* GetTemplateBuffer() const { return m_pTemplate; }
    bool ShowCtrls();
    bool HideCtrls();
    // The child controls: variables of the type ids 400 to 406.
    CVarList* GetCtrlList() { return &m_Ctrls; }

  private:
    CBufferWrap* m_pTemplate = nullptr;
    CVarList m_Ctrls;
};

// Registers the control types (400 to 406) with the type factory. Once, from
// the program's start-up registration.
[[nodiscard]] bool UI_RegisterCommonControlTypes();
