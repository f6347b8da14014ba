#include "platform/gui/widgets/InPlaceCombo.h"

#include <dlfcn.h>

#include <wx/combobox.h>
#include <wx/panel.h>

namespace
{
// Whether the window library is handling an input event now (the click
// that began the edit). Its list drops down from such an event only; asked
// without one, it refuses with a warning. The library is loaded with the
// program, so its functions are looked up there.
bool HandlingInputEvent()
{
    using CurrentFn = void* (*)();
    using FreeFn = void (*)(void*);
    static const auto current = reinterpret_cast<CurrentFn>(dlsym(RTLD_DEFAULT, "gtk_get_current_event"));
    static const auto release = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "gdk_event_free"));
    if (!current || !release)
        return false;
    void* event = current();
    if (!event)
        return false;
    release(event);
    return true;
}
} // namespace

CInPlaceCombo::CInPlaceCombo() = default;

CInPlaceCombo::~CInPlaceCombo()
{
    if (wxPanel* panel = m_pPanel)
    {
        m_pPanel = nullptr;
        panel->Destroy();
    }
}

void CInPlaceCombo::AddString(const std::string& text)
{
    m_Strings.push_back(text);
}

void CInPlaceCombo::ResetContent()
{
    m_Strings.clear();
}

void CInPlaceCombo::SetCurSel(int index)
{
    if (IsEditing())
    {
        const bool valid = index >= 0 && static_cast<unsigned>(index) < m_pCombo->GetCount();
        m_pCombo->SetSelection(valid ? index : wxNOT_FOUND);
        m_CurSel = valid ? index : -1;
    }
    else
        m_CurSel = index;
}

void CInPlaceCombo::SetEndCallback(EndCallback callback, void* userData)
{
    m_pEndCallback = callback;
    m_pUserData = userData;
}

void CInPlaceCombo::BeginEdit(wxWindow* parent, int x, int y, int cx, int cy, int dropHeight)
{
    if (!m_Created)
    {
        if (!parent)
            return;
        m_pParent = parent;
        m_pPanel = new wxPanel(parent, wxID_ANY, wxPoint(x, y), wxSize(cx, cy));
        m_pCombo = new wxComboBox(m_pPanel, 1263, wxEmptyString, wxPoint(0, 0), wxSize(cx, dropHeight), 0, nullptr,
                                  wxCB_READONLY | wxCB_DROPDOWN);
        // A choice, the list closing and Enter all end the edit.
        m_pCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { StoreSelectionAndEnd(); });
        m_pCombo->Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent&) { StoreSelectionAndEnd(); });
        m_pCombo->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
                StoreSelectionAndEnd();
            else
                event.Skip();
        });
        // The parent may go first and take the list with it.
        m_pPanel->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == m_pPanel)
            {
                m_pPanel = nullptr;
                m_pCombo = nullptr;
                m_Created = m_Editing = false;
            }
            event.Skip();
        });
        m_Created = true;
    }
    m_pPanel->SetSize(x, y, cx, cy);
    m_pPanel->Show();
    m_pCombo->SetSize(0, 0, cx, dropHeight);
    m_pCombo->Clear();
    for (const std::string& s : m_Strings)
        m_pCombo->Append(wxString::FromUTF8(s));
    m_pCombo->SetFocus();
    m_Editing = true;
    SetCurSel(m_CurSel);
    // Begun by a click, the list drops down at once; otherwise the user
    // opens it.
    if (HandlingInputEvent())
        m_pCombo->Popup();
}

void CInPlaceCombo::StoreSelectionAndEnd()
{
    if (!IsEditing())
        return;
    const int sel = m_pCombo->GetSelection();
    m_CurSel = sel == wxNOT_FOUND ? -1 : sel;
    EndEdit();
}

bool CInPlaceCombo::EndEdit()
{
    if (!IsEditing())
        return false;
    // Cleared first: hiding closes the drop-down list, which reports itself
    // again.
    m_Editing = false;
    m_pPanel->Hide();
    return m_pEndCallback ? m_pEndCallback(m_pUserData) : false;
}
