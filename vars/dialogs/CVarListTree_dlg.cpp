/*
 * Lets the user edit a working copy of a variable list in a tree. AttachList wraps the caller's
 * list in m_Master and deep-copies that into m_Working, from which DoModal fills the tree on each
 * run. The tree items carry pointers straight into the copy, so edits and deletions change its
 * variables at once, while the attached list is first written in OnOK. AttachList has to come
 * first, and the attached list must outlive the dialog, because the destructor still hands it back
 * to its former owner.
 */
#include "vars/dialogs/CVarListTree_dlg.h"

#include <wx/button.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;

namespace
{
// These positions hold only until StartLayout, when LayoutControls moves all three controls by the
// pixel sizes from the settings.
const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 227, 7, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 227, 22, 50, 14},
    {CVarListTree_dlg::IDC_TREE, DlgCtl::TreeView, nullptr, 7, 7, 214, 144, DS_BORDER | DS_TREELINES | DS_SINGLESEL},
};
const DlgTemplate kTemplate{"", 284, 158, DF_RESIZABLE, kControls, std::size(kControls)};

// Item data: the variable an item stands for (null for a variant's own
// item), the list that holds it (null when it is not a list item), and
// whether it is only a view that edits must not touch.
class VarItemData : public wxTreeItemData
{
  public:
    VarItemData(CVar* pVar, CVarList* pContainer, bool viewOnly)
        : Var(pVar), Container(pContainer), ViewOnly(viewOnly)
    {
    }
    CVar* Var;
    CVarList* Container;
    bool ViewOnly;
};

bool ShowsLinesAtRoot(VarID id)
{
    return id == VarID_varlist || VARFAC_HasTreeParts(id);
}

// Removes cleared (type 0) items, which cannot be saved, from the list and
// its sub-lists.
void DropClearedItems(CVarList& list)
{
    // Runs backwards so that a deletion does not shift the items still to be visited.
    for (int i = list.nItems() - 1; i >= 0; --i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem) || !pItem)
            continue;
        if (pItem->GetTypeID() == VarID_none)
            list.DeleteItemI(i);
        else if (CVarList* pSub = pItem->GetList())
            DropClearedItems(*pSub);
    }
}

// After a positional update the target may still hold items beyond the end
// of the source (items the user deleted); they go.
void TrimToSource(CVarList& dst, const CVarList& src)
{
    // Works inside out: sub-lists standing at the same position on both sides are trimmed first,
    // then this list.
    for (int i = 0; i < src.nItems() && i < dst.nItems(); ++i)
    {
        CVar* pSrc = nullptr;
        CVar* pDst = nullptr;
        if (src.GetItemI(i, &pSrc) && dst.GetItemI(i, &pDst) && pSrc && pDst && pSrc->GetList() && pDst->GetList())
            TrimToSource(*pDst->GetList(), *pSrc->GetList());
    }
    // Cuts from the end, so the positions already matched stay put: with 3 items against 2 in the
    // source, the item at index 2 goes.
    while (dst.nItems() > src.nItems())
        dst.DeleteItemI(dst.nItems() - 1);
}
} // namespace

// The window itself is not made here but in DoModal, so the parent is kept until then.
CVarListTree_dlg::CVarListTree_dlg(wxWindow* parent) : CSizedDialog(400, 250), m_pParent(parent)
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CVarListTree_dlg::CVarListTree_dlg");
    // Unset sizes keep their defaults.
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Buttons.cx", VarID_int, &ButtonCx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Buttons.cy", VarID_int, &ButtonCy, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Margin", VarID_int, &Margin, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "StdDlg.Spacing", VarID_int, &Spacing, true, true);
}

CVarListTree_dlg::~CVarListTree_dlg()
{
    // m_pAttached is set only after m_Master has taken the list, so a failed or missing AttachList
    // leaves nothing to undo.
    if (m_pAttached)
    {
        // The master wrapper borrowed the list; give it back to its owner.
        m_pAttached->AssignParent(m_pAttachedOwner);
        for (int i = 0; i < m_pAttached->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (m_pAttached->GetItemI(i, &pItem) && pItem)
                pItem->SetParent(m_pAttachedOwner);
        }
        // Detaching comes before Clear, so that clearing the wrapper does not take the caller's
        // list with it.
        m_Master.DetachData();
        m_Master.Clear();
    }
}

bool CVarListTree_dlg::AttachList(CVarList* pList)
{
    // One dialog takes one list: a second call is refused, as it would overwrite the owner
    // remembered for the first.
    if (!pList || m_pAttached)
        return ReportFailure("CVarListTree_dlg::AttachList", "cannot create master wrapper variable");
    // Read before Create, which puts the list under the wrapper.
    m_pAttachedOwner = pList->GetOwner();
    if (!m_Master.Create(VarID_varlist, "Root", pList))
    {
        pList->AssignParent(m_pAttachedOwner);
        ReportError("CVarListTree_dlg::AttachList error:\r\n - cannot create master wrapper variable");
        return false;
    }
    // Set before the copy is made, so the destructor gives the list back even when CopyTo fails.
    m_pAttached = pList;
    if (!m_Master.CopyTo(&m_Working))
        return ReportFailure("CVarListTree_dlg::AttachList", "cannot create working wrapper variable");
    return true;
}

// Usable only once BuildDialog has made the controls, so not between construction and DoModal.
wxTreeCtrl* CVarListTree_dlg::Tree() const
{
    return GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
}

int CVarListTree_dlg::DoModal()
{
    // Built and bound on the first run only; binding again would run each handler twice per event.
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_TREE_ITEM_ACTIVATED, &CVarListTree_dlg::OnActivated, this, IDC_TREE);
        Bind(wxEVT_TREE_KEY_DOWN, &CVarListTree_dlg::OnKeyDown, this, IDC_TREE);
        Bind(wxEVT_BUTTON, &CVarListTree_dlg::OnOK, this, wxID_OK);
        BindSizing();
    }
    // The working copy still has no type when AttachList was never called.
    if (m_Working.GetTypeID() == VarID_none)
    {
        platform::MessageBox("CVarListTree_dlg::OnInitDialog error:\r\n - no list attached!",
                             platform::MB_OK | platform::MB_ICONERROR);
        return platform::IDCANCEL;
    }
    OnInitDialog();
    return RunModal(*this);
}

void CVarListTree_dlg::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(Caption));
    wxFont font;
    if (GetStdWxFont(nullptr, font))
        Tree()->SetFont(font);
    FillTree();
    SetSize(Width, Height);
    SetSizeHints(MinCx, MinCy);
    // Comes last, so that the first layout sees the final size; from here on size events lay the
    // controls out too.
    StartLayout();
}

// A variable n of type T with value 5 gives "n (T) = 5", or "n = 5" without type names. A nameless
// one gives "(T) = 5" under either setting, since its item would otherwise have no label.
std::string CVarListTree_dlg::ItemText(const CVar& var, bool showValues, bool showTypeNames)
{
    std::string typeName;
    VARFAC_GetTypeName(var.GetTypeID(), typeName, false);
    std::string text;
    if (!var.GetName().empty())
    {
        text = var.GetName();
        if (showTypeNames)
            text += " (" + typeName + ")";
    }
    else
        text = "(" + typeName + ")";
    if (showValues && var.GetTypeID() != VarID_none && var.GetTypeID() != VarID_void)
    {
        std::string value;
        // A value that cannot be formatted, or formats to nothing, leaves the label without the "
        // = " part.
        if (VARFAC_FormatDataStr(&var, value, false) && !value.empty())
            text += " = " + value;
    }
    return text;
}

void CVarListTree_dlg::FillTree()
{
    wxTreeCtrl* pTree = Tree();
    // The items go before m_Views is cleared, because some of them point at the variables held
    // there.
    pTree->DeleteChildren(pTree->GetRootItem());
    m_Views.clear();
    CVarList* pList = m_Working.GetList();
    bool linesAtRoot = false;
    for (int i = 0; pList && i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem) || !pItem)
            continue;
        // One top-level item that can have children is enough to turn the root lines on for the
        // whole tree.
        linesAtRoot = linesAtRoot || ShowsLinesAtRoot(pItem->GetTypeID());
        AddVarToTree(pItem, pList, pTree->GetRootItem(), false);
    }
    long style = pTree->GetWindowStyleFlag();
    style = linesAtRoot ? (style | wxTR_LINES_AT_ROOT) : (style & ~wxTR_LINES_AT_ROOT);
    pTree->SetWindowStyleFlag(style);
    pTree->Refresh();
    pTree->Update();
}

// Adds one item for the variable and recurses into its parts. viewOnly is handed down, so
// everything below a view is locked as well.
void CVarListTree_dlg::AddVarToTree(CVar* pVar, CVarList* pContainer, const wxTreeItemId& parent, bool viewOnly)
{
    if (!pVar || pVar->GetTypeID() == VarID_none)
        return;
    wxTreeCtrl* pTree = Tree();
    // A variant gets an item without a variable, which can be neither edited nor deleted. Its
    // value hangs below it with no container, which tells DeleteItem to clear the value instead of
    // removing a list entry.
    if (pVar->GetTypeID() == VarID_variant)
    {
        const wxTreeItemId item = pTree->AppendItem(parent, wxString::FromUTF8(ItemText(*pVar, ShowValues, ShowTypeNames)),
                                                    -1, -1, new VarItemData(nullptr, pContainer, viewOnly));
        auto* pInner = static_cast<CVar*>(pVar->GetDataPtr());
        if (pInner && pInner->GetTypeID() != VarID_none)
            AddVarToTree(pInner, nullptr, item, viewOnly);
        return;
    }
    const wxTreeItemId item = pTree->AppendItem(parent, wxString::FromUTF8(ItemText(*pVar, ShowValues, ShowTypeNames)),
                                                -1, -1, new VarItemData(pVar, pContainer, viewOnly));
    if (!item.IsOk())
    {
        ReportError("CVarListTree_dlg::AddVarToList error:\r\n - InsertItem failed");
        return;
    }
    switch (pVar->GetTypeID())
    {
    case VarID_varlist:
    {
        CVarList* pList = pVar->GetList();
        for (int i = 0; pList && i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem))
                AddVarToTree(pItem, pList, item, viewOnly);
        }
        // Expanded after the loop, when the children are in place.
        if (ExpandLists)
            pTree->Expand(item);
        break;
    }
    default:
    {
        // Object values of other subsystems show the parts their type gives.
        VarTreeParts parts;
        if (!VARFAC_GetTreeParts(pVar, parts))
            break;
        // These are real items of the object, so they keep their list as container and can be
        // edited and deleted like others.
        for (int i = 0; parts.Items && i < parts.Items->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (parts.Items->GetItemI(i, &pItem))
                AddVarToTree(pItem, parts.Items, item, viewOnly);
        }
        for (auto& pView : parts.Views)
        {
            AddVarToTree(pView.get(), nullptr, item, true);
            // Moving the pointer leaves the variable at its address, so the item just added stays
            // valid. The view must live as long as that item, hence until the next FillTree.
            m_Views.push_back(std::move(pView));
        }
        break;
    }
    }
}

// Rewrites this one label; variant items carry no variable and are left alone.
void CVarListTree_dlg::RefreshItemText(const wxTreeItemId& item)
{
    auto* pData = static_cast<VarItemData*>(Tree()->GetItemData(item));
    if (pData && pData->Var)
        Tree()->SetItemText(item, wxString::FromUTF8(ItemText(*pData->Var, ShowValues, ShowTypeNames)));
}

void CVarListTree_dlg::OnActivated(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    auto* pData = item.IsOk() ? static_cast<VarItemData*>(Tree()->GetItemData(item)) : nullptr;
    // Variants' own items and views take this way out too, not just lists.
    if (!pData || !pData->Var || pData->ViewOnly || pData->Var->GetTypeID() == VarID_varlist)
    {
        event.Skip(); // lists only open or close
        return;
    }
    CVar* pVar = pData->Var;
    // Flipping in place needs the value on show; without ShowValues a boolean goes to the edit
    // dialog like other types.
    if (ShowValues && pVar->GetTypeID() == VarID_bool)
    {
        uint8_t value = 0;
        if (pVar->GetValue(&value))
        {
            value = value ? 0 : 1;
            pVar->SetValue(&value); // reported inside; the tree shows what the value is
        }
        RefreshItemText(item);
        return;
    }
    // The edit goes straight into the working copy, so the label is all that needs updating.
    if (VarUI_EditVar(pVar, nullptr, nullptr))
        RefreshItemText(item);
}

void CVarListTree_dlg::DeleteItem(const wxTreeItemId& item)
{
    auto* pData = item.IsOk() ? static_cast<VarItemData*>(Tree()->GetItemData(item)) : nullptr;
    if (!pData || !pData->Var || pData->ViewOnly)
        return;
    CVar* pVar = pData->Var;
    std::string question;
    if (!pVar->GetName().empty())
        question = "Delete '" + pVar->GetName() + "'?";
    else
    {
        std::string typeName;
        // Without a name or a type name there is nothing to ask about, so nothing is deleted.
        if (!VARFAC_GetTypeName(pVar->GetTypeID(), typeName, false))
            return;
        question = "Delete " + typeName + "?";
    }
    if (ShowQuery(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
        return;
    // Read out now because pData dies with the item. The item in turn goes before its variable, so
    // that neither it nor its children are left pointing at freed variables.
    CVarList* pList = pData->Container;
    Tree()->Delete(item); // frees pData
    // The item leaves the working list altogether: an empty item left in
    // place would reach the attached list on OK and break its next save.
    const int index = pList ? pList->GetItemIndex(pVar) : -1;
    // The index is -1 for an item without a container as well as for one its list does not find.
    if (index >= 0)
        pList->DeleteItemI(index);
    else
        pVar->Clear(); // a variant's value: the variant stays, empty
}

void CVarListTree_dlg::OnKeyDown(wxTreeEvent& event)
{
    if (event.GetKeyCode() != WXK_DELETE && event.GetKeyCode() != WXK_NUMPAD_DELETE)
    {
        event.Skip();
        return;
    }
    // With nothing selected the item is not valid, which DeleteItem checks.
    DeleteItem(Tree()->GetSelection());
}

// With a margin of 10, spacing of 8, buttons of 75 by 22 and a client width of 384, W is 385: the
// buttons start at x = 300, Cancel at y = 40, and the tree is 292 wide. The tree begins one pixel
// outside the client area and ends two below it, which keeps its border on those sides out of
// view.
void CVarListTree_dlg::LayoutControls()
{
    const wxSize client = GetClientSize();
    const int W = client.x + 1;
    const int H = client.y;
    const int x = W - Margin - ButtonCx;
    MoveWindow(GetDlgItem(this, platform::IDOK), x, Margin, ButtonCx, ButtonCy);
    MoveWindow(GetDlgItem(this, platform::IDCANCEL), x, Margin + Spacing + ButtonCy, ButtonCx, ButtonCy);
    MoveWindow(Tree(), -1, -1, W - Spacing - ButtonCx - Margin, H + 3);
}

void CVarListTree_dlg::OnOK(wxCommandEvent&)
{
    // With ReadOnly set, changes stay in the working copy even on OK.
    if (!ReadOnly && m_pAttached && m_Working.GetList())
    {
        CVarList& working = *m_Working.GetList();
        // Must precede the update, which goes by position: a cleared item would otherwise take up
        // a place in the attached list.
        DropClearedItems(working);
        // With A, B, C attached and B deleted in the copy, positions 0 and 1 are updated to A and
        // C, then trimming removes position 2. After a failed update nothing is trimmed, since the
        // positions no longer correspond.
        if (m_pAttached->UpdateList(&working))
            TrimToSource(*m_pAttached, working);
    }
    Finish(wxID_OK);
}
