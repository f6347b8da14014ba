/*
 * Lets the person choose, preview and edit the colour schemes with which the view draws the design
 * map. DoModal builds the window once, then copies the schemes from the settings list into
 * m_Schemes, and all editing works on these copies. m_Current selects the scheme and the tree
 * selects the layer; FillLayerSchemeCombo refreshes the controls from the two after most changes.
 * Preview lends a copy to the view, so the view has to be given another scheme before that copy is
 * freed. OK replaces the items of the settings list, while Cancel gives the view back the scheme
 * noted by AttachView, which must be called before DoModal.
 */
#include "ui/view/CDisplayOptions_DM_dlg.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <strings.h>
#include <thread>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/view/M4TRView.h"
#include "ui/view/SchemeDMRules.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

using namespace platform::gui;

namespace
{
constexpr const char* kDlg = "CDisplayOptions_DM_dlg";
// The view's display type while it shows the design map; other types are not redrawn on a scheme
// change, except that Redraw switches the view over.
constexpr int kDisplayTypeDM = 100;
enum : int
{
    IDC_REDLABEL = 1105,
    IDC_GREENLABEL = 1106,
    IDC_BLUELABEL = 1107,
};

// Positions are in dialog units. What the small form needs ends at y = 38, above kSelectCy; the
// rest starts at 44 or lower and is hidden by SetExpand.
const DlgControl kControls[] = {
    {CDisplayOptions_DM_dlg::IDC_SCHEMES, DlgCtl::ComboList, nullptr, 7, 7, 140, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 152, 6, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 206, 6, 50, 14},
    {CDisplayOptions_DM_dlg::IDC_OPTIONS, DlgCtl::PushButton, "< Options >", 7, 24, 60, 14},
    {CDisplayOptions_DM_dlg::IDC_PREVIEW, DlgCtl::PushButton, "Preview", 71, 24, 50, 14},
    {CDisplayOptions_DM_dlg::IDC_TREE, DlgCtl::TreeView, nullptr, 7, 44, 122, 164,
     DS_BORDER | DS_TREELINES | DS_LINESROOT | DS_SINGLESEL},
    {CDisplayOptions_DM_dlg::IDC_LAYERSCHEME, DlgCtl::ComboList, nullptr, 134, 44, 122, 14},
    {IDC_REDLABEL, DlgCtl::Static, "Red", 134, 64, 24, 8},
    {IDC_GREENLABEL, DlgCtl::Static, "Green", 134, 80, 24, 8},
    {IDC_BLUELABEL, DlgCtl::Static, "Blue", 134, 96, 24, 8},
    {CDisplayOptions_DM_dlg::IDC_MODE, DlgCtl::Edit, nullptr, 134, 144, 122, 12, DS_BORDER | DS_READONLY},
    {CDisplayOptions_DM_dlg::IDC_NEW, DlgCtl::PushButton, "New scheme", 7, 214, 60, 14},
    {CDisplayOptions_DM_dlg::IDC_RENAME, DlgCtl::PushButton, "Rename", 71, 214, 50, 14},
    {CDisplayOptions_DM_dlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 125, 214, 50, 14},
};
// The sliders and the three-state check boxes are made beside the table.
struct ExtraRect
{
    int id, x, y, cx, cy;
    const char* caption;
};
// The order red, green, blue is also the index into m_pSliders, on which ShowSliders and
// OnSliderReleased rely.
const ExtraRect kSliders[3] = {{CDisplayOptions_DM_dlg::IDC_RED, 160, 61, 96, 14, nullptr},
                               {CDisplayOptions_DM_dlg::IDC_GREEN, 160, 77, 96, 14, nullptr},
                               {CDisplayOptions_DM_dlg::IDC_BLUE, 160, 93, 96, 14, nullptr}};
// The order must match the array of member pointers in Build, log before text.
const ExtraRect kChecks[2] = {
    {CDisplayOptions_DM_dlg::IDC_LOGCHECK, 134, 114, 122, 10, "Log palette"},
    {CDisplayOptions_DM_dlg::IDC_TEXTCHECK, 134, 128, 122, 10, "Show text overlay"}};
// Controls shown only in the expanded form. A new control placed below kSelectCy belongs here too,
// or it stays visible in the small form's state.
const int kEditOnly[] = {CDisplayOptions_DM_dlg::IDC_MODE,
                         CDisplayOptions_DM_dlg::IDC_TREE,
                         CDisplayOptions_DM_dlg::IDC_LAYERSCHEME,
                         CDisplayOptions_DM_dlg::IDC_LOGCHECK,
                         CDisplayOptions_DM_dlg::IDC_TEXTCHECK,
                         CDisplayOptions_DM_dlg::IDC_RED,
                         CDisplayOptions_DM_dlg::IDC_GREEN,
                         CDisplayOptions_DM_dlg::IDC_BLUE,
                         IDC_REDLABEL,
                         IDC_GREENLABEL,
                         IDC_BLUELABEL,
                         CDisplayOptions_DM_dlg::IDC_NEW,
                         CDisplayOptions_DM_dlg::IDC_RENAME,
                         CDisplayOptions_DM_dlg::IDC_DELETE};
constexpr int kFormCx = 263;
constexpr int kSelectCy = 44;
constexpr int kEditCy = 234;

// Replaces the first "%s" by plain text search, so a percent sign in a scheme name is not taken as
// a format. "%s (2)" with "Dark" gives "Dark (2)".
std::string Fmt1(const char* fmt, const std::string& a)
{
    std::string out = fmt;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, a);
    return out;
}

std::string IndexError(const char* handler)
{
    std::string text = kDlg;
    text += "::";
    text += handler;
    text += " error:\r\n - Scheme combo index is invalid";
    return text;
}

// Null when the setting is missing. The list belongs to the settings, so callers do not free it.
CVarList* SchemeList()
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA("Display.Schemes.DM", &pVar) && pVar ? pVar->GetList() : nullptr;
}

wxCheckBoxState ToState(CheckTri t)
{
    return t == CheckTri::On ? wxCHK_CHECKED : t == CheckTri::Mixed ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED;
}
} // namespace

CDisplayOptions_DM_dlg::CDisplayOptions_DM_dlg(wxWindow* parent) : m_pParent(parent) {}

CDisplayOptions_DM_dlg::~CDisplayOptions_DM_dlg()
{
    // The view never keeps drawing with a copy that dies with the dialog.
    RestoreStartingScheme();
}

// The scheme is noted here, before FillSchemeCombo may reset a view that has none, so cancelling
// can also bring back the state without a scheme. Neither pointer is owned.
void CDisplayOptions_DM_dlg::AttachView(CM4TRView* view)
{
    m_pView = view;
    m_pStartScheme = view ? view->Colours().GetSchemeDM() : nullptr;
}

// The quiet lookup, for code that can simply do nothing without a scheme; CurrentScheme is the one
// that reports an error.
const CSchemeDM* CDisplayOptions_DM_dlg::Scheme(int i) const
{
    return i >= 0 && i < SchemeCount() ? m_Schemes[static_cast<size_t>(i)].get() : nullptr;
}

// The layer is recovered from the item's visible text, since the tree items carry no data of their
// own. Their text must therefore stay exactly what SchemeDM_LayerText gives. -1 means no tree, no
// selection or an unknown text.
int CDisplayOptions_DM_dlg::SelectedLayer() const
{
    if (!m_pTree)
        return -1;
    const wxTreeItemId item = m_pTree->GetSelection();
    if (!item.IsOk())
        return -1;
    return SchemeDM_LayerOfText(m_pTree->GetItemText(item).utf8_string());
}

bool CDisplayOptions_DM_dlg::Build()
{
    const DlgTemplate tmpl{
        "Select scheme for design map", kFormCx, kEditCy, DF_NONE, kControls, std::size(kControls)};
    if (!BuildDialog(this, m_pParent, tmpl))
        return false;
    int x = 0, y = 0, cx = 0, cy = 0;
    for (int i = 0; i < 3; ++i)
    {
        const ExtraRect& r = kSliders[i];
        DlgRectToPixels(this, r.x, r.y, r.cx, r.cy, x, y, cx, cy);
        m_pSliders[i] = new wxSlider(this, r.id, 0, 0, 255, wxPoint(x, y), wxSize(cx, cy));
        // This event comes when a movement has ended, not for each step of a drag, so a protected
        // scheme raises its question once and not repeatedly.
        m_pSliders[i]->Bind(wxEVT_SCROLL_CHANGED, &CDisplayOptions_DM_dlg::OnSliderReleased, this);
    }
    // The array holds the addresses of the members, so that the loop fills m_pLogCheck and
    // m_pTextCheck themselves. Without wxCHK_ALLOW_3RD_STATE_FOR_USER a click only switches
    // between on and off; the mixed state is set by code alone.
    wxCheckBox** checks[2] = {&m_pLogCheck, &m_pTextCheck};
    for (int i = 0; i < 2; ++i)
    {
        const ExtraRect& r = kChecks[i];
        DlgRectToPixels(this, r.x, r.y, r.cx, r.cy, x, y, cx, cy);
        *checks[i] = new wxCheckBox(this, r.id, wxString::FromUTF8(r.caption), wxPoint(x, y), wxSize(cx, cy),
                                    wxCHK_3STATE);
    }
    m_pTree = GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
    GetDlgItem(this, IDC_SCHEMES)->Bind(wxEVT_CHOICE, &CDisplayOptions_DM_dlg::OnSchemeSelect, this);
    GetDlgItem(this, IDC_LAYERSCHEME)->Bind(wxEVT_CHOICE, &CDisplayOptions_DM_dlg::OnLayerSchemeSelect, this);
    m_pTree->Bind(wxEVT_TREE_SEL_CHANGED, &CDisplayOptions_DM_dlg::OnTreeSelect, this);
    m_pLogCheck->Bind(wxEVT_CHECKBOX, &CDisplayOptions_DM_dlg::OnLogCheck, this);
    m_pTextCheck->Bind(wxEVT_CHECKBOX, &CDisplayOptions_DM_dlg::OnTextCheck, this);
    GetDlgItem(this, IDC_MODE)->Bind(wxEVT_SET_FOCUS, &CDisplayOptions_DM_dlg::OnModeFocus, this);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnOptions, this, IDC_OPTIONS);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnPreview, this, IDC_PREVIEW);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnNew, this, IDC_NEW);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnRename, this, IDC_RENAME);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnDelete, this, IDC_DELETE);
    // The two handlers do not skip their event, so the default closing of wxDialog does not run.
    // That lets OnOK keep the dialog open when saving fails.
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDisplayOptions_DM_dlg::OnCancel, this, wxID_CANCEL);
    return true;
}

// The window is built on the first call and used again later, while the schemes are copied afresh
// each time.
int CDisplayOptions_DM_dlg::DoModal()
{
    if (!GetHandle() && !Build())
        return platform::IDCANCEL;
    if (!OnInitDialog())
    {
        // FillSchemeCombo may already have given the view a default scheme before the start
        // failed, so that is undone too.
        RestoreStartingScheme();
        m_Schemes.clear();
        return platform::IDCANCEL;
    }
    return RunModal(*this);
}

// The order matters: the combo sets m_Current and the tree sets the selected layer, and both are
// needed by UpdateBold and FillLayerSchemeCombo.
bool CDisplayOptions_DM_dlg::OnInitDialog()
{
    SetExpand(false);
    if (!FillSchemeArray() || !FillSchemeCombo())
        return false;
    BuildTree();
    UpdateBold();
    FillLayerSchemeCombo();
    return true;
}

// Items without scheme data are passed over, so an index into m_Schemes need not be the item's
// index in the settings list. If none is usable the array stays empty and FillSchemeCombo reports
// it.
bool CDisplayOptions_DM_dlg::FillSchemeArray()
{
    m_Schemes.clear();
    CVarList* list = SchemeList();
    if (!list)
    {
        ReportError("CDisplayOptions_DM_dlg::FillSchemeArray error\r\n - Cannot retreive app schemes list");
        return false;
    }
    if (list->nItems() == 0)
    {
        ReportError("CDisplayOptions_DM_dlg::FillSchemeArray() error:\r\n - App list is empty");
        return false;
    }
    for (int i = 0; i < list->nItems(); ++i)
    {
        void* data = nullptr;
        if (!list->GetItemDataI(i, VarID_SchemeDM, &data) || !data)
            continue;
        auto copy = std::make_unique<CSchemeDM>(*static_cast<const CSchemeDM*>(data));
        SchemeDM_ComputeGroups(*copy);
        m_Schemes.push_back(std::move(copy));
    }
    return true;
}

// Selects the scheme the view uses, overwriting m_Current. Callers that want another selection,
// such as NewScheme, OnRename and OnDelete, must set m_Current and the combo again afterwards.
bool CDisplayOptions_DM_dlg::FillSchemeCombo()
{
    auto* combo = GetDlgItemAs<wxChoice>(this, IDC_SCHEMES);
    combo->Clear();
    m_Current = -1;
    if (m_Schemes.empty())
    {
        ReportError("CDisplayOptions_DM_dlg::FillSchemeCombo() error:\r\n - Dlg list is empty");
        return false;
    }
    for (const auto& s : m_Schemes)
        combo->Append(wxString::FromUTF8(s->Name));
    if (m_pView && !m_pView->Colours().GetSchemeDM())
        (void)m_pView->Colours().ResetSchemeDM(); // without a scheme the view shows none selected
    const CSchemeDM* viewed = m_pView ? m_pView->Colours().GetSchemeDM() : nullptr;
    // The comparison is by name because the view normally draws with the settings' object while
    // m_Schemes holds copies, so the addresses differ. Without a match m_Current stays -1.
    if (viewed)
        for (int i = 0; i < SchemeCount(); ++i)
            if (strcasecmp(m_Schemes[static_cast<size_t>(i)]->Name.c_str(), viewed->Name.c_str()) == 0)
                m_Current = i;
    // -1 clears the selection. Setting it from code sends no choice event, so the layer controls
    // have to be refreshed by the caller.
    combo->SetSelection(m_Current);
    return true;
}

// The items vector maps a layer to its tree item. SchemeDM_TreeOrder must list a parent before its
// children, or the child would be appended to an item that is not set yet.
void CDisplayOptions_DM_dlg::BuildTree()
{
    m_pTree->DeleteAllItems();
    const wxTreeItemId root = m_pTree->AddRoot("root");
    std::vector<wxTreeItemId> items(CSchemeDM::kLayers);
    for (const SchemeTreeEntry& e : SchemeDM_TreeOrder())
    {
        const wxTreeItemId parent = e.Parent < 0 ? root : items[static_cast<size_t>(e.Parent)];
        items[static_cast<size_t>(e.Layer)] =
            m_pTree->AppendItem(parent, wxString::FromUTF8(SchemeDM_LayerText(e.Layer)));
    }
    for (int group : {SCHEMEDM_ALTITUDE, SCHEMEDM_ROUGHNESS, SCHEMEDM_SPECIAL})
        m_pTree->Expand(items[static_cast<size_t>(group)]);
    // Selecting an item sends a selection event; the flag keeps OnTreeSelect from refreshing the
    // controls while the dialog is still being filled.
    m_Filling = true;
    m_pTree->SelectItem(items[SCHEMEDM_ALTITUDE]);
    m_Filling = false;
}

// Visits the whole tree with a stack of its own instead of recursion. It starts with the children
// of the root, because the text "root" names no layer.
void CDisplayOptions_DM_dlg::UpdateBold()
{
    const CSchemeDM* s = Scheme(m_Current);
    if (!s)
        return;
    wxTreeItemIdValue cookie;
    std::vector<wxTreeItemId> stack;
    for (wxTreeItemId it = m_pTree->GetFirstChild(m_pTree->GetRootItem(), cookie); it.IsOk();
         it = m_pTree->GetNextChild(m_pTree->GetRootItem(), cookie))
        stack.push_back(it);
    while (!stack.empty())
    {
        const wxTreeItemId it = stack.back();
        stack.pop_back();
        const int layer = SchemeDM_LayerOfText(m_pTree->GetItemText(it).utf8_string());
        m_pTree->SetItemBold(it, SchemeDM_IsBold(*s, layer));
        // The cookie holds the position of one enumeration, so these children need their own and
        // cannot share the outer one.
        wxTreeItemIdValue c2;
        for (wxTreeItemId ch = m_pTree->GetFirstChild(it, c2); ch.IsOk(); ch = m_pTree->GetNextChild(it, c2))
            stack.push_back(ch);
    }
}

// The handler name goes only into the error text. The returned pointer stays valid while m_Schemes
// grows, because the vector moves the owning pointers and not the schemes; it ends when that
// scheme is deleted or the array is cleared.
CSchemeDM* CDisplayOptions_DM_dlg::CurrentScheme(const char* handler)
{
    if (m_Current < 0 || m_Current >= SchemeCount())
    {
        ReportError(IndexError(handler));
        return nullptr;
    }
    return m_Schemes[static_cast<size_t>(m_Current)].get();
}

void CDisplayOptions_DM_dlg::ShowSliders(int r, int g, int b)
{
    const int v[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        m_pSliders[i]->SetValue(std::clamp(v[i], 0, 255));
}

// Brings the layer list, sliders, check boxes, mode field and bold marks in line with the current
// scheme and layer. The sliders go to 0 first, so they show no colour of the previous layer when
// this returns early or the layer has no colour scheme.
void CDisplayOptions_DM_dlg::FillLayerSchemeCombo()
{
    ShowSliders(0, 0, 0);
    CSchemeDM* s = CurrentScheme("FillLayerSchemeCombo");
    if (!s)
        return;
    if (!m_pTree->GetSelection().IsOk())
    {
        ReportError("CDisplayOptions_DM_dlg::FillLayerSchemeCombo error:\r\n - Cannot retrive TVITEM");
        return;
    }
    const int layer = SelectedLayer();
    if (layer < 0)
    {
        ReportError("CDisplayOptions_DM_dlg::FillLayerSchemeCombo error:\r\n - Unhandled TVitem type");
        return;
    }
    // The two group layers are updated before their SchemeID is read below, so that the list shows
    // the state after the latest edit.
    if (layer == SCHEMEDM_ROUGHNESS)
        SchemeDM_UpdateRoughness(*s);
    else if (layer == SCHEMEDM_SPECIAL)
        SchemeDM_UpdateSpecial(*s, false);
    auto* combo = GetDlgItemAs<wxChoice>(this, IDC_LAYERSCHEME);
    combo->Clear();
    // Row i of the combo stands for m_LayerIDs[i], which OnLayerSchemeSelect uses to turn the
    // chosen row back into an id. Both must be refilled together.
    m_LayerIDs = SchemeDM_OfferedIDs(*s, layer);
    // Stays -1, and so shows an empty selection, when the layer's present id is not among those
    // offered.
    int selection = -1;
    for (size_t i = 0; i < m_LayerIDs.size(); ++i)
    {
        combo->Append(wxString::FromUTF8(SchemeDM_IDText(m_LayerIDs[i], layer)));
        if (m_LayerIDs[i] == s->Layers[layer].SchemeID)
            selection = static_cast<int>(i);
    }
    combo->SetSelection(selection);
    if (SchemeDM_IsColourScheme(layer, s->Layers[layer].SchemeID))
        ShowSliders(s->Layers[layer].Red, s->Layers[layer].Green, s->Layers[layer].Blue);
    ShowChecks();
    ShowMode();
    UpdateBold();
}

// Also puts a box back after a refused click: the values come from the scheme, and setting them
// from code sends no check box event.
void CDisplayOptions_DM_dlg::ShowChecks()
{
    const CSchemeDM* s = Scheme(m_Current);
    const int layer = SelectedLayer();
    const SchemeCheck log = s ? SchemeDM_LogCheck(*s, layer) : SchemeCheck{};
    const SchemeCheck text = s ? SchemeDM_TextCheck(*s, layer) : SchemeCheck{};
    m_pLogCheck->Enable(log.Active);
    m_pLogCheck->Set3StateValue(ToState(log.Value));
    m_pTextCheck->Enable(text.Active);
    m_pTextCheck->Set3StateValue(ToState(text.Value));
}

void CDisplayOptions_DM_dlg::ShowMode()
{
    const CSchemeDM* s = Scheme(m_Current);
    const int mode = s ? SchemeDM_Mode(*s, SelectedLayer()) : SCHEMEMODE_NONE;
    SetDlgItemText(this, IDC_MODE, mode == SCHEMEMODE_NONE ? std::string() : SchemeDM_ModeText(mode));
}

// Asks before a built-in scheme is changed. Even when the person agrees to a new scheme the result
// is false, because the caller still holds a pointer to the protected one; the edit has to be made
// again on the new scheme.
bool CDisplayOptions_DM_dlg::MayEdit(CSchemeDM& scheme)
{
    if (!scheme.BuiltIn)
        return true;
    const std::string question = Fmt1("'%s' is a protected scheme that cannot be modified.\r\nWould you like "
                                      "to create a new custom scheme?",
                                      scheme.Name);
    if (ShowQuery(question, platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) ==
        platform::IDYES)
        NewScheme();
    // The control already shows the value the person tried to set, so the stored state is shown
    // again.
    FillLayerSchemeCombo();
    return false;
}

// except is the index of a scheme that may keep its own name, as in a rename; -1 excludes none.
bool CDisplayOptions_DM_dlg::NameInUse(const std::string& name, int except) const
{
    for (int i = 0; i < SchemeCount(); ++i)
        if (i != except && m_Schemes[static_cast<size_t>(i)]->Name == name)
            return true;
    return false;
}

// Adds a copy of the current scheme under a new name and selects it. It exists only in m_Schemes
// until OK, and cancelling the name or giving one in use changes nothing.
void CDisplayOptions_DM_dlg::NewScheme()
{
    const CSchemeDM* s = Scheme(m_Current);
    if (!s)
        return;
    CTextEdit_dlg dlg(this);
    dlg.SetCaption("Set scheme name", false);
    dlg.Text = Fmt1("%s (2)", s->Name);
    dlg.InfoText = "Please enter the name you would\r:\r\n - like to give to your scheme";
    if (dlg.DoModal() != platform::IDOK)
        return;
    // The settings list keeps one item per name, so its file stays readable.
    if (NameInUse(dlg.Text, -1))
    {
        ShowNotification(Fmt1("The scheme name '%s' is already in use.", dlg.Text),
                         platform::MB_ICONINFORMATION);
        return;
    }
    auto copy = std::make_unique<CSchemeDM>(*s);
    copy->Name = dlg.Text;
    // A copy of a protected scheme would be protected as well; clearing the flag is what makes it
    // editable.
    copy->BuiltIn = false;
    m_Schemes.push_back(std::move(copy));
    // The index is noted before FillSchemeCombo, which moves m_Current to the scheme the view
    // uses.
    const int added = SchemeCount() - 1;
    FillSchemeCombo();
    m_Current = added;
    GetDlgItemAs<wxChoice>(this, IDC_SCHEMES)->SetSelection(m_Current);
    FillLayerSchemeCombo();
}

// Switches the view to the design map when it shows something else, so that a preview is visible.
// OnOK and RestoreStartingScheme redraw only when the design map is already shown.
void CDisplayOptions_DM_dlg::Redraw()
{
    if (!m_pView)
        return;
    if (m_pView->GetDisplayType() == kDisplayTypeDM)
        m_pView->RedrawMap(true);
    else
        m_pView->ShowMap("DM", false, false);
}

void CDisplayOptions_DM_dlg::SetExpand(bool expand)
{
    m_Expanded = expand;
    SetTitle(expand ? "Edit schemes for design map" : "Select scheme for design map");
    SetDlgItemText(this, IDC_OPTIONS, expand ? "> Options <" : "< Options >");
    for (int id : kEditOnly)
        ShowDlgItem(this, id, expand);
    const int dpi =
        M4TRfns::GetWndDPIOrDefault("CDisplayOptions_DM_dlg::SetExpand", platform::gui::ToWindowHandle(this));
    // These are sizes of the whole window, used when the settings hold none for this display
    // resolution; each of the two forms has its own pair of settings.
    int cx = expand ? 305 : 266, cy = expand ? 390 : 103;
    GetWndSetting(WNDCLASS_DIALOGS, dpi, expand ? "SchemeDM.Edit.cx" : "SchemeDM.Select.cx", VarID_int, &cx,
                  true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, expand ? "SchemeDM.Edit.cy" : "SchemeDM.Select.cy", VarID_int, &cy,
                  true, true);
    // The stored size never hides the form's own controls in this display's font.
    const wxSize fit = ConvertDialogToPixels(wxSize(kFormCx, expand ? kEditCy : kSelectCy));
    const wxPoint corner = GetPosition();
    // The borders and title are taken off the stored size, since SetClientSize wants the inner
    // one: 266 with 6 of border gives 260, or more if the controls need it.
    SetClientSize(std::max(fit.x, cx - (GetSize().x - GetClientSize().x)),
                  std::max(fit.y, cy - (GetSize().y - GetClientSize().y)));
    // The form grows or shrinks from its upper left corner, which is put back in case resizing
    // moved it.
    Move(corner);
}

void CDisplayOptions_DM_dlg::OnSchemeSelect(wxCommandEvent&)
{
    // The combo rows are appended in the order of m_Schemes, so the row is the index. The view
    // keeps its scheme until Preview or OK.
    m_Current = GetDlgItemAs<wxChoice>(this, IDC_SCHEMES)->GetSelection();
    FillLayerSchemeCombo();
}

void CDisplayOptions_DM_dlg::OnTreeSelect(wxTreeEvent&)
{
    if (!m_Filling)
        FillLayerSchemeCombo();
}

void CDisplayOptions_DM_dlg::OnLayerSchemeSelect(wxCommandEvent&)
{
    CSchemeDM* s = CurrentScheme("OnApplyButton");
    // After a refusal MayEdit has refilled the combo, so the row picked must not be read any more.
    if (!s || !MayEdit(*s))
        return;
    if (!m_pTree->GetSelection().IsOk())
    {
        ReportError("CDisplayOptions_DM_dlg::OnSelchangeLayerSchemeCombo error:\r\n - Cannot retrive TVITEM");
        return;
    }
    const int pick = GetDlgItemAs<wxChoice>(this, IDC_LAYERSCHEME)->GetSelection();
    if (pick < 0 || pick >= static_cast<int>(m_LayerIDs.size()))
    {
        ReportError(
            "CDisplayOptions_DM_dlg::OnSelchangeLayerSchemeCombo error:\r\n - Cannot retrive ComboItem");
        return;
    }
    // One layer's change can alter what the groups, sliders and bold marks show, so everything is
    // refreshed afterwards.
    SchemeDM_SetLayerScheme(*s, SelectedLayer(), m_LayerIDs[static_cast<size_t>(pick)]);
    FillLayerSchemeCombo();
}

// The three sliders form one colour and are read together whichever of them moved. A layer that
// takes no colour refuses it, and the sliders fall back to 0.
void CDisplayOptions_DM_dlg::OnSliderReleased(wxScrollEvent&)
{
    CSchemeDM* s = CurrentScheme("ApplyColour");
    if (!s || !MayEdit(*s))
        return;
    if (!SchemeDM_ApplyColour(*s, SelectedLayer(), m_pSliders[0]->GetValue(), m_pSliders[1]->GetValue(),
                              m_pSliders[2]->GetValue()))
    {
        ShowSliders(0, 0, 0);
        return;
    }
    FillLayerSchemeCombo();
}

// The common path of the two check boxes: state tells whether the box applies to the layer, and
// store writes the new value. True means the value was handed to store and the caller should
// refresh; on a refusal the box is already put back.
bool CDisplayOptions_DM_dlg::StoreCheck(const char* handler, const wxCheckBox* box,
                                        SchemeCheck (*state)(const CSchemeDM&, int),
                                        bool (*store)(CSchemeDM&, int, bool))
{
    CSchemeDM* s = CurrentScheme(handler);
    if (!s)
        return false;
    const bool on = box->Get3StateValue() == wxCHK_CHECKED;
    // Active is tested first, so a box that does not apply to the layer raises no question about a
    // protected scheme.
    if (!state(*s, SelectedLayer()).Active || !MayEdit(*s))
    {
        ShowChecks();
        return false;
    }
    store(*s, SelectedLayer(), on);
    return true;
}

void CDisplayOptions_DM_dlg::OnLogCheck(wxCommandEvent&)
{
    if (StoreCheck("OnLogCheck", m_pLogCheck, SchemeDM_LogCheck, SchemeDM_SetLog))
        FillLayerSchemeCombo();
}

void CDisplayOptions_DM_dlg::OnTextCheck(wxCommandEvent&)
{
    if (!StoreCheck("PrepareTextCheck", m_pTextCheck, SchemeDM_TextCheck, SchemeDM_SetText))
        return;
    ShowChecks();
    UpdateBold();
}

// Each time the field gets the focus the mode moves on by one step. Passing the focus to the tree
// afterwards is what lets the next click count again.
void CDisplayOptions_DM_dlg::OnModeFocus(wxFocusEvent& event)
{
    event.Skip();
    // The field is a button in the look of a text: it never keeps the focus.
    CallAfter([this] { m_pTree->SetFocus(); });
    CSchemeDM* s = CurrentScheme("PrepareModeEdit");
    if (!s)
        return;
    const int layer = SelectedLayer();
    if (layer < 0)
    {
        ReportError("CDisplayOptions_DM_dlg::PrepareModeEdit error:\r\n - Cannot retrive TVITEM");
        return;
    }
    // The test for no mode comes first, so clicking an empty field of a protected scheme asks
    // nothing.
    if (SchemeDM_Mode(*s, layer) == SCHEMEMODE_NONE || !MayEdit(*s))
        return;
    SchemeDM_StepMode(*s, layer);
    ShowMode();
}

void CDisplayOptions_DM_dlg::OnOptions(wxCommandEvent&)
{
    SetExpand(!m_Expanded);
}

// The view is given the dialog's own copy and not the settings' item, so RestoreStartingScheme or
// OnOK must replace it before m_Schemes is cleared. Nothing is changed in the scheme, hence no
// MayEdit.
void CDisplayOptions_DM_dlg::OnPreview(wxCommandEvent&)
{
    CSchemeDM* s = CurrentScheme("OnApplyButton");
    if (!s || !m_pView)
        return;
    m_pView->Colours().UseSchemeDM(s);
    Redraw();
}

void CDisplayOptions_DM_dlg::OnNew(wxCommandEvent&)
{
    NewScheme();
}

void CDisplayOptions_DM_dlg::OnRename(wxCommandEvent&)
{
    CSchemeDM* s = CurrentScheme("OnApplyButton");
    if (!s || !MayEdit(*s))
        return;
    CTextEdit_dlg dlg(this);
    dlg.SetCaption("Set scheme name", false);
    dlg.Text = s->Name;
    // An unchanged name ends here like a cancel.
    if (dlg.DoModal() != platform::IDOK || dlg.Text == s->Name)
        return;
    if (NameInUse(dlg.Text, m_Current))
    {
        ShowNotification(Fmt1("The scheme name '%s' is already in use.", dlg.Text),
                         platform::MB_ICONINFORMATION);
        return;
    }
    s->Name = dlg.Text;
    // FillSchemeCombo selects the view's scheme, so the index of the renamed one is kept and set
    // again.
    const int keep = m_Current;
    FillSchemeCombo();
    m_Current = keep;
    GetDlgItemAs<wxChoice>(this, IDC_SCHEMES)->SetSelection(m_Current);
}

// Removes the scheme from the dialog's copies only; the settings list keeps it until OK.
void CDisplayOptions_DM_dlg::OnDelete(wxCommandEvent&)
{
    CSchemeDM* s = CurrentScheme("OnApplyButton");
    if (!s)
        return;
    if (s->BuiltIn)
    {
        ShowNotification(Fmt1("'%s' is a protected scheme that cannot be deleted.", s->Name),
                         platform::MB_ICONINFORMATION);
        return;
    }
    if (ShowQuery(Fmt1("Are you sure you want to delete '%s'?", s->Name),
                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDNO) != platform::IDYES)
        return;
    // The scheme leaves the array but stays alive in gone, because the view may be using it after
    // a preview and is given another one first.
    std::unique_ptr<CSchemeDM> gone = std::move(m_Schemes[static_cast<size_t>(m_Current)]);
    m_Schemes.erase(m_Schemes.begin() + m_Current);
    // The scheme before the deleted one is selected: deleting index 3 of 5 gives 2, deleting index
    // 0 gives 0, and deleting the last one left gives min(0, -1) = -1.
    int next = m_Current > 0 ? m_Current - 1 : 0;
    next = std::min(next, SchemeCount() - 1);
    if (m_pView && m_pView->Colours().GetSchemeDM() == gone.get())
    {
        if (next >= 0)
            m_pView->Colours().UseSchemeDM(m_Schemes[static_cast<size_t>(next)].get());
        else
            RestoreStartingScheme();
        Redraw();
    }
    gone.reset();
    // This fails when no scheme is left. There is nothing more to select or save, so the dialog
    // ends as cancelled and the settings stay as they are.
    if (!FillSchemeCombo())
    {
        RestoreStartingScheme();
        EndModal(wxID_CANCEL);
        return;
    }
    m_Current = next;
    GetDlgItemAs<wxChoice>(this, IDC_SCHEMES)->SetSelection(m_Current);
    FillLayerSchemeCombo();
}

// Saves in steps: build the new items aside, detach the old ones, add the new ones, move the view
// over, then free the old. The errors before the view is moved either leave the dialog open for
// another try or, without a settings list, end it as cancelled.
void CDisplayOptions_DM_dlg::OnOK(wxCommandEvent&)
{
    CVarList* list = SchemeList();
    if (!list)
    {
        ReportError("CDisplayOptions_DM_dlg::OnOK error\r:\r\n -  - Cannot retreive app schemes list");
        RestoreStartingScheme();
        EndModal(wxID_CANCEL);
        return;
    }
    // The new items are made whole before the settings change, and the old
    // ones live until the view has let go of them: a failure leaves every
    // scheme in place and the view never draws with a freed one.
    CVarList fresh;
    for (const auto& s : m_Schemes)
    {
        void* data = nullptr;
        if (!fresh.CreateData(VarID_SchemeDM, s->Name.c_str(), &data) || !data)
        {
            ReportError("CDisplayOptions_DM_dlg::OnOK error:\r\n - Cannot create scheme '" + s->Name + "'");
            // The settings list has not been touched yet, so there is nothing to undo.
            return;
        }
        static_cast<CSchemeDM*>(data)->CopyFrom(*s);
    }
    // The old items come out with their places, so that a new one the list
    // refuses puts every old one back where it was.
    std::vector<std::pair<int, CVar*>> old;
    // Going from the end keeps the indexes still to be visited unchanged while items are detached.
    // Items 0, 1, 2 are therefore stored as 2, 1, 0.
    for (int i = list->nItems() - 1; i >= 0; --i)
    {
        CVar* pVar = nullptr;
        if (list->GetItemI(i, &pVar) && pVar && pVar->IsType(VarID_SchemeDM) && list->DetachItemI(i))
            old.emplace_back(i, pVar);
    }
    CSchemeDM* chosen = nullptr;
    std::vector<CVar*> added;
    // The first item is taken each time because detaching moves the others up. i counts the new
    // items in the order of m_Schemes, so it can be compared with m_Current.
    for (int i = 0; fresh.nItems() > 0; ++i)
    {
        CVar* pVar = nullptr;
        if (!fresh.GetItemI(0, &pVar) || !pVar || !fresh.DetachItemI(0))
            break;
        if (!list->Add(pVar))
        {
            // The name is copied out because it lives inside the item deleted on the next line.
            const std::string name = static_cast<CSchemeDM*>(pVar->GetDataPtr())->Name;
            delete pVar;
            for (CVar* pNew : added)
                if (const int at = list->GetItemIndex(pNew); at >= 0)
                    list->DeleteItemI(at);
            // The new items are removed before this, and the old ones go back from the lowest
            // index up, so each place exists when its item returns: 0, then 1, then 2.
            for (auto it = old.rbegin(); it != old.rend(); ++it)
                if (!list->AddAt(it->first, it->second))
                    WriteLogStr("CDisplayOptions_DM_dlg::OnOK warning:\r\n - scheme could not be put back; it is kept aside");
            ReportError("CDisplayOptions_DM_dlg::OnOK error:\r\n - Cannot add scheme '" + name +
                        "'; the schemes are unchanged");
            return;
        }
        added.push_back(pVar);
        // This is the settings' own item and not the dialog's copy, so it outlives the clearing of
        // m_Schemes.
        if (i == m_Current)
            chosen = static_cast<CSchemeDM*>(pVar->GetDataPtr());
    }
    // The view changes to a new item before the old ones are freed. When no scheme was selected it
    // takes the default, or none if that fails.
    if (m_pView)
    {
        if (chosen)
            m_pView->Colours().UseSchemeDM(chosen);
        else if (!m_pView->Colours().ResetSchemeDM())
            m_pView->Colours().UseSchemeDM(nullptr);
    }
    // A render job on the calculation thread may still be colouring with an
    // old scheme; none starts meanwhile (they start on this thread). The old
    // items go once it has finished, or are kept should it never finish.
    bool idle = true;
    // Waits at most 1000 times 10 ms, about ten seconds, and holds up the user interface for that
    // time. The condition also stores the result in idle; without a view it stays true and nothing
    // is waited for.
    for (int wait = 0; m_pView && wait < 1000 && !(idle = !m_pView->Buffer().Flags.RenderRunning.load()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (idle)
        for (auto& item : old)
            delete item.second;
    else
        WriteLogStr("CDisplayOptions_DM_dlg::OnOK warning:\r\n - the view is still drawing; the old schemes are kept");
    // The former starting scheme may just have been deleted. Noting the present one makes
    // RestoreStartingScheme in the destructor find nothing to do.
    m_pStartScheme = m_pView ? m_pView->Colours().GetSchemeDM() : nullptr;
    if (m_pView && m_pView->GetDisplayType() == kDisplayTypeDM)
        m_pView->RedrawMap(true);
    m_Schemes.clear();
    EndModal(wxID_OK);
}

// Does nothing when the view already uses the starting scheme, so it can be called on each way
// out, and again by the destructor.
void CDisplayOptions_DM_dlg::RestoreStartingScheme()
{
    if (!m_pView || m_pView->Colours().GetSchemeDM() == m_pStartScheme)
        return;
    m_pView->Colours().UseSchemeDM(m_pStartScheme);
    if (m_pView->GetDisplayType() == kDisplayTypeDM)
        m_pView->RedrawMap(true);
}

void CDisplayOptions_DM_dlg::OnCancel(wxCommandEvent&)
{
    // This must come before the array is cleared, as the view may still be drawing with a
    // previewed copy from it.
    RestoreStartingScheme();
    m_Schemes.clear();
    EndModal(wxID_CANCEL);
}
