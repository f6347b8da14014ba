/*
 * Keeps each control's text, place and selection in the object and builds a toolkit window from
 * them only while it is shown. Showing a child kind goes through ShowChild, which calls the kind's
 * MakeWindow and then UpdateUI to load the stored state; hiding reads edit and check contents back
 * before the window is destroyed. A dialog creates its own window first and then shows its
 * children inside it. Toolkit events are passed on as named callbacks. Destroy handlers keep
 * m_pWnd and m_Shown true to reality when the toolkit removes a window by itself.
 */
#include "ui/widgets/CommonCtrl.h"

#include <cstring>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "ui/widgets/ClrButton.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/VarFactory.h"

namespace
{
// Windows style bits that the controls read.
enum : std::uint32_t
{
    WS_BORDER = 0x00800000,
    WS_CAPTION = 0x00C00000,
    WS_SYSMENU = 0x00080000,
    WS_EX_CLIENTEDGE = 0x00000200,
};

constexpr int kTemplateItems = 1024; // of 2 bytes
constexpr std::size_t kTemplateHeader = 22;
// The caption follows 22 bytes of fixed fields in a block of 2048. The remaining 2026 bytes hold
// 1013 UTF-16 units, and one of them is kept back for the terminating zero.
constexpr std::size_t kMaxCaption = (kTemplateItems * 2 - kTemplateHeader) / 2 - 1; // 1012

// Stores the low byte first whatever the byte order of the host: 0x1234 becomes 34 12.
void Put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v)
{
    Put16(p, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::u16string ToUtf16(const std::string& utf8)
{
    std::u16string out;
    const wxString text = wxString::FromUTF8(utf8);
    for (wxUniChar c : text)
    {
        const std::uint32_t cp = c.GetValue();
        // Code points from 0x10000 up need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
    }
    return out;
}

// The factory holds a control as a void pointer, which Free here and ChildAt turn straight into a
// CCommonCtrl pointer. CCommonCtrl must therefore stay the first base of each kind, and its
// destructor must stay virtual.
template <class T> bool RegisterKind(VarID id)
{
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new T; };
    ops.Free = [](void* p) { delete static_cast<CCommonCtrl*>(p); };
    return VARFAC_RegisterType(id, ops);
}

// The control of a child item of a dialog, with the dialog's own reports.
CCommonCtrl* ChildAt(CVarList& list, int i, const char* noVar, const char* noCtrl)
{
    CVar* pVar = nullptr;
    if (!list.GetItemI(i, &pVar) || !pVar)
    {
        ReportError(noVar);
        return nullptr;
    }
    const VarID id = pVar->GetTypeID();
    // The range test relies on the control ids being consecutive, with Ctrl the lowest and Check
    // the highest. A new kind numbered outside that range would be refused as a child.
    if (id < VarID_ComUI_Ctrl || id > VarID_ComUI_Check || !pVar->GetDataPtr())
    {
        ReportError(noCtrl);
        return nullptr;
    }
    return static_cast<CCommonCtrl*>(pVar->GetDataPtr());
}
} // namespace

// ---------------------------------------------------------------------------
// Base

CCommonCtrl::CCommonCtrl() = default;

CCommonCtrl::~CCommonCtrl()
{
    *m_Alive = false;
    // A window still shown goes with its control.
    if (m_pWnd)
    {
        wxWindow* wnd = m_pWnd;
        m_pWnd = nullptr;
        wnd->Destroy();
    }
}

bool CCommonCtrl::ShowUI()
{
    ReportError("CCommonCtrl::ShowUI error:\r\n - overrideable  base method should not be called");
    return false;
}

// A control that is not shown hides successfully, so a plain CCommonCtrl in a dialog's list does
// not stop HideCtrls.
bool CCommonCtrl::HideUI()
{
    if (!m_Shown)
        return true;
    ReportError("CCommonCtrl::HideUI error:\r\n - overrideable base method should not be called");
    return false;
}

void CCommonCtrl::SetPos(int newX, int newY, int newCx, int newCy)
{
    x = newX;
    y = newY;
    cx = newCx;
    cy = newCy;
    ApplyPos();
}

void CCommonCtrl::ApplyPos()
{
    if (!m_pWnd)
        return;
    const wxPoint pos = m_pWnd->GetPosition();
    const wxSize size = m_pWnd->GetSize();
    // With x -1, y 20, cx 0 and cy 30, a window at (5, 5) of 80 by 20 ends at (5, 20) with 80 by
    // 30. wxSIZE_FORCE has the toolkit apply the values even when nothing changed.
    m_pWnd->SetSize(x < 0 ? pos.x : x, y < 0 ? pos.y : y, cx <= 0 ? size.x : cx, cy <= 0 ? size.y : cy,
                    wxSIZE_FORCE);
}

// Answers from the stored fields, not from the window. A new control gives -1 on all four sides,
// which ShowChild turns into a width and height of 0 and so into toolkit defaults.
void CCommonCtrl::GetRect(int& left, int& top, int& right, int& bottom) const
{
    left = x;
    top = y;
    right = x + cx;
    bottom = y + cy;
}

bool CCommonCtrl::Enable(bool enable)
{
    const bool previous = m_Enabled;
    m_Enabled = enable;
    if (m_pWnd)
        m_pWnd->Enable(enable);
    return previous;
}

// Brings a new or existing window into line with the stored state. Kinds with more state extend
// this and call it first; a false result here means that there is no window to update.
bool CCommonCtrl::UpdateUI()
{
    if (!m_pWnd)
        return false;
    if (wxWindow* parent = GetParentWnd())
        m_pWnd->SetFont(parent->GetFont());
    m_pWnd->Enable(m_Enabled);
    ApplyPos();
    return true;
}

void CCommonCtrl::SetText(const std::string& text)
{
    Text = text;
    if (m_Shown && m_pWnd)
    {
        // ChangeValue, unlike SetValue, sends no text event, so setting the text from code does
        // not run the edit box's change callbacks.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(m_pWnd))
            edit->ChangeValue(wxString::FromUTF8(text));
        else
            m_pWnd->SetLabel(wxString::FromUTF8(text));
    }
}

std::string& CCommonCtrl::GetText(std::string& out)
{
    // While the control is shown the window holds the current text, so Text is refreshed from it
    // first. A hidden control answers with the last stored text.
    if (m_Shown && m_pWnd)
    {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(m_pWnd))
            Text = edit->GetValue().utf8_string();
        else
            Text = m_pWnd->GetLabel().utf8_string();
    }
    out = Text;
    return out;
}

// Nothing to exchange in the base. It reports success so that buttons, labels and other kinds
// without an override do not stop a dialog's UpdateData loop.
bool CCommonCtrl::UpdateData(bool)
{
    return true;
}

bool CCommonCtrl::FireCallbacks(const char* eventName)
{
    if (!eventName || !*eventName)
        return false;
    const int index = m_Callbacks.FindItemA(eventName);
    CVar* pList = nullptr;
    if (index < 0 || !m_Callbacks.GetItemI(index, &pList) || !pList || !pList->GetList())
        return false;
    CVarList& list = *pList->GetList();
    // The count is read again on each pass, so a callback added to this event's list by another
    // callback still runs in the same round.
    for (int i = 0; i < list.nItems(); ++i)
    {
        void* pFunc = nullptr;
        if (list.GetItemTypeI(i) == VarID_voidptr && list.GetItemValueI(i, VarID_voidptr, &pFunc) && pFunc)
            reinterpret_cast<CommonCtrlCallback>(pFunc)(eventName, this);
    }
    return true;
}

bool CCommonCtrl::AddCallback(const char* eventName, CommonCtrlCallback func)
{
    void* pData = nullptr;
    if (!eventName || !*eventName || !m_Callbacks.GetOrCreateData(VarID_varlist, eventName, &pData) || !pData)
    {
        ReportError("CCommonCtrl::AddCallback error:\r\n - cannot create list");
        return false;
    }
    // The list stores the function as an untyped pointer. FireCallbacks casts it back to
    // CommonCtrlCallback, so both places must change together if the signature does.
    void* pFunc = reinterpret_cast<void*>(func);
    if (!static_cast<CVarList*>(pData)->AddValue(VarID_voidptr, nullptr, &pFunc))
    {
        ReportError("CCommonCtrl::AddCallback error:\r\n - cannot create callback pointer");
        return false;
    }
    return true;
}

void CCommonCtrl::SetParentWnd(wxWindow* parent)
{
    m_pParentWnd = parent;
    m_pParentCtrl = nullptr;
}

// A window set directly wins over a parent control. The parent control is asked for its window
// each time, so a child follows its dialog when that is hidden and shown again with a new window.
wxWindow* CCommonCtrl::GetParentWnd() const
{
    if (m_pParentWnd)
        return m_pParentWnd;
    return m_pParentCtrl ? m_pParentCtrl->GetWnd() : nullptr;
}

bool CCommonCtrl::GetDataValue(const char* path, VarID id, void* pValue) const
{
    return m_DataList.GetItemValueA(path, id, pValue);
}

bool CCommonCtrl::SetDataValue(const char* path, VarID id, const void* pValue)
{
    return m_DataList.SetItemValueA(path, id, pValue);
}

bool CCommonCtrl::DeleteDataItem(const char* path)
{
    return m_DataList.DeleteItemA(path);
}

// The client edge is tested first. A default edit box carries both bits, since 0x50810000 contains
// WS_BORDER, and so gets the sunken border.
long CCommonCtrl::ToolkitBorder() const
{
    if (ExStyle & WS_EX_CLIENTEDGE)
        return wxBORDER_SUNKEN;
    if (Style & WS_BORDER)
        return wxBORDER_SIMPLE;
    return wxBORDER_DEFAULT;
}

wxWindow* CCommonCtrl::MakeWindow(wxWindow*, int, int, int, int)
{
    return nullptr;
}

bool CCommonCtrl::ShowChild(const char* kindName)
{
    if (m_Shown)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    GetRect(left, top, right, bottom);
    wxWindow* parent = GetParentWnd();
    wxWindow* wnd = parent ? MakeWindow(parent, left, top, right - left, bottom - top) : nullptr;
    if (!wnd)
    {
        ReportError(std::string(kindName) + "::ShowUI error:\r\n - call to create failed");
        return false;
    }
    // A parent window that goes away takes the window with it.
    wnd->Bind(wxEVT_DESTROY, [this, wnd, alive = m_Alive](wxWindowDestroyEvent& event) {
        // Destroy events travel up from child windows, so the event's object is compared with this
        // window. The comparison with m_pWnd ignores a window that HideChild has already let go.
        if (*alive && event.GetEventObject() == wnd && m_pWnd == wnd)
        {
            m_pWnd = nullptr;
            m_Shown = false;
        }
        event.Skip();
    });
    // Both fields must be set before UpdateUI, because the combo box fills itself there only when
    // it is shown and has a window. The result of UpdateUI is ignored: the control counts as shown
    // even if its contents could not be loaded.
    m_Shown = true;
    m_pWnd = wnd;
    UpdateUI();
    return true;
}

bool CCommonCtrl::HideChild()
{
    if (!m_Shown)
        return true;
    wxWindow* wnd = m_pWnd;
    // The fields are cleared before Destroy, so events sent while the window goes away already
    // find the control hidden.
    m_Shown = false;
    m_pWnd = nullptr;
    if (wnd)
        wnd->Destroy();
    return true;
}

namespace
{
// Controls without an id of their own (0, or 0xFFFF for labels) get any id.
int WindowIdOf(std::uint16_t id)
{
    return id == 0 || id == 0xFFFF ? static_cast<int>(wxID_ANY) : static_cast<int>(id);
}

wxPoint PosOf(int left, int top)
{
    return wxPoint(left < 0 ? wxDefaultCoord : left, top < 0 ? wxDefaultCoord : top);
}

wxSize SizeOf(int width, int height)
{
    return wxSize(width <= 0 ? wxDefaultCoord : width, height <= 0 ? wxDefaultCoord : height);
}
} // namespace

// ---------------------------------------------------------------------------
// Button

CCommonCtrl_Button::CCommonCtrl_Button()
{
    Text = "Button";
    Style = 0x50010000;
}

CCommonCtrl_Button::~CCommonCtrl_Button()
{
    // Hiding happens here, while the button part of the object still exists; the base destructor
    // would come too late for the handlers that use it.
    CCommonCtrl_Button::HideUI();
}

wxWindow* CCommonCtrl_Button::MakeWindow(wxWindow* parent, int left, int top, int width, int height)
{
    auto* button = new CClrButton(parent, WindowIdOf(CtrlID), wxString::FromUTF8(Text), PosOf(left, top),
                                  SizeOf(width, height));
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FireCallbacks("BN_CLICKED"); });
    return button;
}

// ---------------------------------------------------------------------------
// Check box

CCommonCtrl_Check::CCommonCtrl_Check()
{
    Text = "Check";
    Style = 0x50010003;
}

CCommonCtrl_Check::~CCommonCtrl_Check()
{
    CCommonCtrl_Check::HideUI();
}

wxWindow* CCommonCtrl_Check::MakeWindow(wxWindow* parent, int left, int top, int width, int height)
{
    auto* box = new wxCheckBox(parent, WindowIdOf(CtrlID), wxString::FromUTF8(Text), PosOf(left, top),
                               SizeOf(width, height));
    box->Bind(wxEVT_CHECKBOX, [this, box](wxCommandEvent&) {
        // The new state is stored before the callbacks run. Check boxes share the event name of
        // buttons, so one callback can serve both.
        m_Check = box->GetValue();
        FireCallbacks("BN_CLICKED");
    });
    return box;
}

bool CCommonCtrl_Check::HideUI()
{
    // The box has to be read before HideChild drops the window, or the user's last choice would be
    // missing at the next show.
    if (auto* box = dynamic_cast<wxCheckBox*>(m_pWnd))
        m_Check = box->GetValue();
    return HideChild();
}

bool CCommonCtrl_Check::UpdateUI()
{
    if (!CCommonCtrl::UpdateUI())
        return false;
    // Setting the value from code sends no check box event, so restoring the state does not fire
    // BN_CLICKED.
    if (auto* box = dynamic_cast<wxCheckBox*>(m_pWnd))
        box->SetValue(m_Check);
    return true;
}

bool CCommonCtrl_Check::GetCheck()
{
    if (auto* box = dynamic_cast<wxCheckBox*>(m_pWnd))
        m_Check = box->GetValue();
    return m_Check;
}

bool CCommonCtrl_Check::SetCheck(bool check)
{
    // GetCheck also takes over the window's present state, so the returned value is what the user
    // last saw.
    const bool previous = GetCheck();
    if (auto* box = dynamic_cast<wxCheckBox*>(m_pWnd))
        box->SetValue(check);
    m_Check = check;
    return previous;
}

// ---------------------------------------------------------------------------
// Combo box

CCommonCtrl_Combo::CCommonCtrl_Combo()
{
    Style = 0x50010003;
    CtrlID = 0xFFFF;
}

CCommonCtrl_Combo::~CCommonCtrl_Combo()
{
    CCommonCtrl_Combo::HideUI();
}

// Owners fill this list directly. A window that is already shown does not follow such changes
// until UpdateUI or PrepareCombo runs.
CVarList* CCommonCtrl_Combo::GetStrings()
{
    void* pData = nullptr;
    if (!m_DataList.GetOrCreateData(VarID_varlist, "Strings", &pData))
        return nullptr;
    return static_cast<CVarList*>(pData);
}

wxWindow* CCommonCtrl_Combo::MakeWindow(wxWindow* parent, int left, int top, int width, int height)
{
    auto* choice = new wxChoice(parent, WindowIdOf(CtrlID), PosOf(left, top),
                                SizeOf(width, height));
    choice->Bind(wxEVT_CHOICE, [this, choice](wxCommandEvent&) {
        const int sel = choice->GetSelection();
        // The selection is copied at each change, so GetCurSel can answer without a window.
        m_CurSel = sel == wxNOT_FOUND ? -1 : sel;
    });
    return choice;
}

bool CCommonCtrl_Combo::UpdateUI()
{
    if (!CCommonCtrl::UpdateUI())
        return false;
    return PrepareCombo();
}

bool CCommonCtrl_Combo::SetCurSel(int index)
{
    CVarList* strings = GetStrings();
    if (!strings)
    {
        ReportError("CCommonCtrl_Combo::SetCurSel error:\r\n - cannot retrieve string list");
        return false;
    }
    // A negative index counts as in range and means no selection, which lets PrepareCombo succeed
    // for a combo box with nothing chosen. With two strings, index 2 clears the selection and
    // returns false.
    const bool inRange = index < strings->nItems();
    m_CurSel = inRange ? index : -1;
    if (auto* choice = dynamic_cast<wxChoice*>(m_pWnd); m_Shown && choice)
        choice->SetSelection(m_CurSel < 0 ? wxNOT_FOUND : m_CurSel);
    return inRange;
}

bool CCommonCtrl_Combo::PrepareCombo()
{
    auto* choice = dynamic_cast<wxChoice*>(m_pWnd);
    if (!m_Shown || !choice)
        return true;
    CVarList* strings = GetStrings();
    if (!strings)
    {
        ReportError("CCommonCtrl_Combo::PrepareCombo error:\r\n - cannot retrieve string list");
        return false;
    }
    // Clearing the window also drops its selection, but m_CurSel is kept and applied again at the
    // end.
    choice->Clear();
    for (int i = 0; i < strings->nItems(); ++i)
    {
        std::string text;
        if (strings->GetItemTypeI(i) != VarID_string || !strings->GetItemValueI(i, VarID_string, &text))
        {
            ReportError("CCommonCtrl_Combo::PrepareCombo error:\r\n - cannot access string");
            // The window keeps the strings added so far, without a selection, and m_CurSel stays
            // as it was.
            return false;
        }
        // The control is created without sorting, so a position in the window equals the index in
        // the string list.
        choice->Append(wxString::FromUTF8(text));
    }
    // If the list has become shorter than the old selection, this clears it and returns false,
    // which UpdateUI passes on.
    return SetCurSel(m_CurSel);
}

// ---------------------------------------------------------------------------
// Edit box

CCommonCtrl_Edit::CCommonCtrl_Edit()
{
    Text = "Edit box";
    Style = 0x50810000;
    ExStyle = WS_EX_CLIENTEDGE;
}

CCommonCtrl_Edit::~CCommonCtrl_Edit()
{
    CCommonCtrl_Edit::HideUI();
}

wxWindow* CCommonCtrl_Edit::MakeWindow(wxWindow* parent, int left, int top, int width, int height)
{
    // The window starts empty; ShowUI loads the text once the common set-up is done.
    auto* edit = new wxTextCtrl(parent, WindowIdOf(CtrlID), wxEmptyString, PosOf(left, top),
                                SizeOf(width, height), ToolkitBorder());
    // One toolkit event stands for both notifications, with the update callbacks running before
    // the change callbacks.
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        FireCallbacks("ON_EN_UPDATE");
        FireCallbacks("ON_EN_CHANGE");
    });
    edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        FireCallbacks("ON_EN_KILLFOCUS");
        // Focus events must be passed on, because the native control needs them for its own work.
        event.Skip();
    });
    return edit;
}

bool CCommonCtrl_Edit::ShowUI()
{
    if (!ShowChild("CCommonCtrl_Edit"))
        return false;
    UpdateData(false);
    return true;
}

bool CCommonCtrl_Edit::HideUI()
{
    // Saves what was typed before the window goes, so the next ShowUI brings it back. The result
    // is ignored, since false only means that there was no window to read.
    UpdateData(true);
    return HideChild();
}

bool CCommonCtrl_Edit::UpdateData(bool save)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(m_pWnd);
    if (!m_Shown || !edit)
        return false;
    if (save)
        Text = edit->GetValue().utf8_string();
    else
        edit->ChangeValue(wxString::FromUTF8(Text));
    return true;
}

// ---------------------------------------------------------------------------
// Static text

CCommonCtrl_Static::CCommonCtrl_Static()
{
    Text = "Static text";
    Style = 0x50000000;
    CtrlID = 0xFFFF;
}

CCommonCtrl_Static::~CCommonCtrl_Static()
{
    CCommonCtrl_Static::HideUI();
}

wxWindow* CCommonCtrl_Static::MakeWindow(wxWindow* parent, int left, int top, int width, int height)
{
    return new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(Text), PosOf(left, top), SizeOf(width, height));
}

// ---------------------------------------------------------------------------
// Dialog

CCommonCtrl_Dlg::CCommonCtrl_Dlg()
{
    Text = "Common Dialog";
    Style = 0x90C80080;
}

CCommonCtrl_Dlg::~CCommonCtrl_Dlg()
{
    CCommonCtrl_Dlg::HideUI();
    delete m_pTemplate;
}

bool CCommonCtrl_Dlg::IsShown() const
{
    return m_Shown && m_pWnd;
}

bool CCommonCtrl_Dlg::PrepareTemplateBuffer()
{
    // Each call replaces the buffer, so a pointer obtained earlier from GetTemplateBuffer is no
    // longer valid afterwards.
    delete m_pTemplate;
    m_pTemplate = new CBufferWrap;
    if (!m_pTemplate->Init(kTemplateItems, 2))
    {
        delete m_pTemplate;
        m_pTemplate = nullptr;
        ReportError("CCommonCtrl_Dlg::PrepareTemplateBuffer error:\r\n - could not create buffer");
        return false;
    }
    auto* p = static_cast<unsigned char*>(m_pTemplate->GetPtr());
    Put32(p + 0, Style);
    Put32(p + 4, ExStyle);
    Put16(p + 8, 0);
    // Coordinates are cut to 16 bits: the default x of -1 is stored as 0xFFFF.
    Put16(p + 10, static_cast<std::uint16_t>(x));
    Put16(p + 12, static_cast<std::uint16_t>(y));
    Put16(p + 14, static_cast<std::uint16_t>(cx < 1 ? 1 : cx));
    Put16(p + 16, static_cast<std::uint16_t>(cy < 1 ? 1 : cy));
    Put16(p + 18, 0);
    Put16(p + 20, 0);
    std::u16string caption = ToUtf16(Text);
    if (caption.size() > kMaxCaption)
        caption.resize(kMaxCaption);
    for (std::size_t i = 0; i < caption.size(); ++i)
        Put16(p + kTemplateHeader + 2 * i, caption[i]);
    return true; // the buffer was zeroed: the caption ends in a zero
}

bool CCommonCtrl_Dlg::ShowUI()
{
    if (m_Shown)
    {
        ReportError("CCommonCtrl_Dlg::ShowUI error:\r\n - Window is already shown");
        return false;
    }
    // The window below is created from the control's fields, not from this buffer, which is kept
    // for GetTemplateBuffer. Failing to build it still stops the show.
    if (!PrepareTemplateBuffer())
    {
        ReportError("CCommonCtrl_Dlg::ShowUI error:\r\n - PrepareTemplate failed");
        return false;
    }
    long style = wxCLIP_CHILDREN;
    // The whole mask is compared because WS_BORDER alone sets one of its two bits. The default
    // style 0x90C80080 contains the full mask and WS_SYSMENU, so it gets a title bar and a close
    // box.
    if ((Style & WS_CAPTION) == WS_CAPTION)
        style |= wxCAPTION;
    if (Style & WS_SYSMENU)
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    auto* dlg = new wxDialog;
    if (!dlg->Create(GetParentWnd(), WindowIdOf(CtrlID), wxString::FromUTF8(Text), wxDefaultPosition,
                     wxDefaultSize, style))
    {
        delete dlg;
        ReportError("CCommonCtrl_Dlg::ShowUI error:\r\n - CreateIndirect failed");
        return false;
    }
    // Initialisation: the dialog does not count as shown yet.
    m_pWnd = dlg;
    // Children added by these callbacks still appear, because ShowCtrls runs later. A call to
    // HideUI from here does nothing, as m_Shown is not yet set.
    FireCallbacks("OnInitDialog");

    // Enter and Escape close only a dialog of its own; inside another window
    // they do nothing.
    dlg->Bind(wxEVT_CHAR_HOOK, [this, alive = m_Alive](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (!*alive)
            return;
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE)
        {
            event.Skip();
            return;
        }
        if (!GetParentWnd())
            wxTheApp->CallAfter([this, alive] {
                if (*alive)
                    HideUI();
            });
    });
    dlg->Bind(wxEVT_CLOSE_WINDOW, [this, alive = m_Alive](wxCloseEvent&) {
        // HideUI destroys the dialog, so it is put off until this handler has returned. The
        // control may be deleted in the meantime, hence the second look at the flag.
        wxTheApp->CallAfter([this, alive] {
            if (*alive)
                HideUI();
        });
    });
    dlg->Bind(wxEVT_DESTROY, [this, dlg, alive = m_Alive](wxWindowDestroyEvent& event) {
        // The toolkit deletes a dialog some time after Destroy. If the control has been shown
        // again by then, m_pWnd is a newer window and must not be cleared.
        if (*alive && event.GetEventObject() == dlg && m_pWnd == dlg)
        {
            m_pWnd = nullptr;
            m_Shown = false;
        }
        event.Skip();
    });

    // Must precede ShowCtrls, which refuses to work unless the dialog counts as shown. The result
    // of ShowCtrls is ignored, so the dialog stays open even if a child fails.
    m_Shown = true;
    dlg->Show();
    UpdateUI();
    ShowCtrls();
    return true;
}

bool CCommonCtrl_Dlg::HideUI()
{
    if (!m_Shown)
        return true;
    // Children are hidden first, while their windows exist, so that edit and check boxes can save
    // their contents. If one fails the dialog still closes, and the destroy handlers reset the
    // children left over.
    HideCtrls();
    wxWindow* wnd = m_pWnd;
    if (wnd && !wnd->Destroy())
    {
        ReportError("CCommonCtrl_Dlg::HideUI error:\r\n - call to DestroyWindow failed");
        return false;
    }
    m_Shown = false;
    m_pWnd = nullptr;
    return true;
}

// Shows the children in list order and stops at the first failure, leaving the earlier ones shown.
// A child already shown counts as a failure, because ShowChild returns false for it.
bool CCommonCtrl_Dlg::ShowCtrls()
{
    if (!IsShown())
        return false;
    for (int i = 0; i < m_Ctrls.nItems(); ++i)
    {
        CCommonCtrl* ctrl = ChildAt(m_Ctrls, i, "CCommonCtrl_Dlg::ShowCtrls error:\r\n - could not get var",
                                    "CCommonCtrl_Dlg::ShowCtrl serror:\r\n - could not retrieve control");
        if (!ctrl)
            return false;
        // A child that was given its own parent window keeps it; the others are attached to this
        // dialog.
        if (!ctrl->GetParentWnd())
            ctrl->SetParentCtrl(this);
        if (!ctrl->ShowUI())
        {
            ReportError("CCommonCtrl_Dlg::ShowCtrl serror:\r\n - call to ShowUI failed");
            return false;
        }
    }
    return true;
}

bool CCommonCtrl_Dlg::HideCtrls()
{
    for (int i = 0; i < m_Ctrls.nItems(); ++i)
    {
        CCommonCtrl* ctrl = ChildAt(m_Ctrls, i, "CCommonCtrl_Dlg::HideCtrls error:\r\n - could not get var",
                                    "CCommonCtrl_Dlg::HideCtrls error:\r\n - could not retrieve control");
        if (!ctrl)
            return false;
        if (!ctrl->HideUI())
        {
            ReportError("CCommonCtrl_Dlg::HideCtrls error:\r\n - call to HideUI failed");
            return false;
        }
    }
    return true;
}

// Moves data between controls and windows, stopping at the first child that fails. An edit box
// without a window returns false, so a hidden dialog that holds one fails here; its text was
// already saved on hiding.
bool CCommonCtrl_Dlg::UpdateData(bool save)
{
    for (int i = 0; i < m_Ctrls.nItems(); ++i)
    {
        CCommonCtrl* ctrl = ChildAt(m_Ctrls, i, "CCommonCtrl_Dlg::UpdateData error:\r\n - could not get var",
                                    "CCommonCtrl_Dlg::UpdateData serror:\r\n - could not retrieve control");
        if (!ctrl)
            return false;
        if (!ctrl->UpdateData(save))
        {
            ReportError("CCommonCtrl_Dlg::UpdateData error:\r\n - call to UpdateData failed");
            return false;
        }
    }
    return true;
}

bool UI_RegisterCommonControlTypes()
{
    bool ok = true;
    // The &= operator does not short-circuit, so the remaining kinds are still registered after
    // one fails, and the result is true only if all succeeded.
    ok &= RegisterKind<CCommonCtrl>(VarID_ComUI_Ctrl);
    ok &= RegisterKind<CCommonCtrl_Dlg>(VarID_ComUI_Dialog);
    ok &= RegisterKind<CCommonCtrl_Edit>(VarID_ComUI_Edit);
    ok &= RegisterKind<CCommonCtrl_Combo>(VarID_ComUI_Combo);
    ok &= RegisterKind<CCommonCtrl_Button>(VarID_ComUI_Button);
    ok &= RegisterKind<CCommonCtrl_Static>(VarID_ComUI_Static);
    ok &= RegisterKind<CCommonCtrl_Check>(VarID_ComUI_Check);
    return ok;
}
