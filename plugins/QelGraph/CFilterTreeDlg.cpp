/*
 * Lists the filter classes the factory enumerates in a tree and hands the chosen class name to the
 * editor window. ShowDlg builds the window on first use through Create, which binds the events and
 * calls FillTree; the names become nodes there, and AddNodes puts them in the tree. A selection
 * event stores the class name in m_SelectedClass, and the button or an activated item passes it to
 * CQelGraphWnd::AddFilterOfClass. Layout runs only while m_Shown is set, so the flag has to change
 * before ArrangeControls is called.
 */
#include "CFilterTreeDlg.h"

#include <wx/button.h>

#include "CQelGraphWnd.h"
#include "graphlib/CqFilterFactory.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

namespace
{
using namespace platform::gui;

constexpr const char* kFilterReferencePage = "https://m4tr.example.org/docs/graph-filters/";

// Positions and sizes are in dialog units and serve for the creation only: ArrangeControls moves
// all three controls as soon as the dialog is shown and at each later resize.
const DlgControl kFilterTreeControls[] = {
    {CFilterTreeDlg::IDC_TREE, DlgCtl::TreeView, nullptr, 7, 7, 303, 211,
     DS_BORDER | DS_TREELINES | DS_LINESROOT | DS_SINGLESEL},
    {CFilterTreeDlg::IDC_ADDFILTER, DlgCtl::DefPushButton, "Add filter", 205, 224, 50, 14},
    {platform::IDOK, DlgCtl::PushButton, "Done", 260, 224, 50, 14},
};
const DlgTemplate kFilterTreeDlg = {"Add filter", 317, 245, DF_RESIZABLE, kFilterTreeControls,
                                    sizeof kFilterTreeControls / sizeof kFilterTreeControls[0]};

// A class item keeps its class's full name: "Add filter" adds the class
// of that name, whatever was registered or removed since the tree was made.
class CClassItemData : public wxTreeItemData
{
  public:
    explicit CClassItemData(std::string name) : ClassName(std::move(name)) {}
    std::string ClassName;
};

bool VisibleClasses(std::vector<std::string>& names)
{
    CqFilterFactory factory;
    CqList list;
    if (!QelGraph::GetClassFactoryVar(factory) || !factory.EnumerateClasses(&list, false))
        return false;
    for (int i = 0; i < list.nItems(); ++i)
    {
        const char* name = qstr_GetText(list.GetItemI(i));
        // An entry without text is kept as an empty name, so names has as many entries as the
        // list.
        names.push_back(name ? name : "");
    }
    return true;
}
} // namespace

CFilterTreeDlg::CFilterTreeDlg(CQelGraphWnd& editor) : m_Editor(editor) {}

CFilterTreeDlg::~CFilterTreeDlg() = default;

bool CFilterTreeDlg::Create()
{
    if (!BuildDialog(this, nullptr, kFilterTreeDlg))
        return qelReportFailure("CFilterTreeDlg::ShowDlg", "cannot create dialog");
    m_pTree = GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, DlgId(platform::IDOK));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedAddfilter(); }, IDC_ADDFILTER);
    Bind(wxEVT_SIZE, &CFilterTreeDlg::OnSize, this);
    if (m_pTree)
    {
        m_pTree->Bind(wxEVT_TREE_SEL_CHANGED, &CFilterTreeDlg::OnSelChanged, this);
        m_pTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CFilterTreeDlg::OnActivated, this);
    }
    // Nothing is selected yet, so the button starts disabled, in step with the empty
    // m_SelectedClass; OnSelChanged keeps the two together from here on.
    EnableDlgItem(this, IDC_ADDFILTER, false);
    m_pLink = new CShellLinkCtrl();
    if (m_pLink->Create(this, "Filter reference", kFilterReferencePage))
        m_pLink->Show();
    // FillTree's result is not passed on: when it fails it may show a message, but the dialog
    // still counts as created and opens.
    m_Created = true;
    FillTree();
    return true;
}

bool CFilterTreeDlg::ShowDlg()
{
    if (m_Shown)
        return true;
    if (!m_Created && !Create())
        return false;
    Show();
    // Set before ArrangeControls, which returns at once while the flag is false.
    m_Shown = true;
    ArrangeControls();
    m_Editor.OnAddFilterDlgShown();
    return true;
}

void CFilterTreeDlg::OnClose()
{
    if (!m_Shown)
        return;
    // The close event is handled without destroying the window, so the tree and the selection are
    // still there at the next ShowDlg.
    Hide();
    m_Shown = false;
    m_Editor.OnAddFilterDlgShown();
}

bool CFilterTreeDlg::FillTree()
{
    std::vector<std::string> names;
    if (!VisibleClasses(names))
    {
        qapp_MessageBox("Cannot enumerate filters!", platform::MB_OK);
        return false;
    }
    if (names.empty())
    {
        qapp_MessageBox("No filters are registered!", platform::MB_OK);
        return false;
    }
    // The number counts classes, not tree items; group nodes are left out of it.
    SetTitle(wxString::Format("Add filter [%d found]", static_cast<int>(names.size())));
    std::vector<qgedit::ClassNode> roots;
    if (!m_pTree || !qgedit::BuildClassTree(names, roots))
        return false;
    AddNodes(m_pTree->GetRootItem(), roots);
    return true;
}

// Walks the nodes depth first. Only class nodes get item data, which the tree control then owns; a
// group has none, and OnSelChanged relies on that. When an item cannot be inserted, its whole
// branch is skipped and the next sibling follows.
void CFilterTreeDlg::AddNodes(const wxTreeItemId& parent, const std::vector<qgedit::ClassNode>& nodes)
{
    for (const qgedit::ClassNode& node : nodes)
    {
        const wxTreeItemId item =
            m_pTree->AppendItem(parent, wxString::FromUTF8(node.label), -1, -1,
                                node.IsGroup() ? nullptr : new CClassItemData(node.className));
        if (!item.IsOk())
        {
            qelReportError("CFilterTreeDlg::AddVarToList error:\r\n - InsertItem failed");
            continue;
        }
        AddNodes(item, node.children);
    }
}

void CFilterTreeDlg::OnSelChanged(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const auto* data = item.IsOk() ? dynamic_cast<CClassItemData*>(m_pTree->GetItemData(item)) : nullptr;
    m_SelectedClass = data ? data->ClassName : std::string();
    EnableDlgItem(this, IDC_ADDFILTER, !m_SelectedClass.empty());
}

void CFilterTreeDlg::OnActivated(wxTreeEvent& event)
{
    // Takes the class from the activated item itself, so the add does not depend on an earlier
    // selection event; for a group the name becomes empty and nothing is added.
    OnSelChanged(event);
    OnBnClickedAddfilter();
}

void CFilterTreeDlg::OnBnClickedAddfilter()
{
    if (m_SelectedClass.empty())
        return;
    m_Editor.AddFilterOfClass(m_SelectedClass);
}

void CFilterTreeDlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    ArrangeControls();
}

bool CFilterTreeDlg::ArrangeControls()
{
    if (!m_Shown)
        return false;
    const wxSize client = GetClientSize();
    int bx = 0, by = 0, bw = 0, bh = 0;
    // The button size is converted from dialog units, so it follows the dialog font. With a client
    // area of 500 by 400 and buttons of 80 by 24, "Done" starts at 412 and "Add filter" at 324,
    // which leaves 8 pixels between them and 8 at the right edge; the tree is 362 high and ends
    // above the buttons.
    DlgRectToPixels(this, 0, 0, 49, 13, bx, by, bw, bh);
    bw += 1;
    bh += 1;
    MoveWindow(m_pTree, -1, -1, client.x + 2, client.y - bh - 14);
    MoveWindow(GetDlgItem(this, platform::IDOK), client.x - bw - 8, client.y - bh - 8, bw, bh);
    MoveWindow(GetDlgItem(this, IDC_ADDFILTER), client.x - 2 * bw - 16, client.y - bh - 8, bw, bh);
    if (m_pLink)
        m_pLink->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    return true;
}
