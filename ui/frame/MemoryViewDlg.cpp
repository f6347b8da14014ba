/*
 * Shows the settings tree in a window and lets a variable be edited by activating its item.
 * ShowWnd creates the window on first use and then has Refresh rebuild the whole tree; AddVar does
 * the main work, choosing by type id whether a variable becomes one line or a branch and calling
 * itself for what lies inside. Items that may be edited carry a CMemVarItem with the variable's
 * handle, which OnNMDblclkMemoryTree resolves again when it is needed. Window handlers reach the
 * object through m_Self, so the window and the object can go away in either order.
 */
#include "ui/frame/MemoryViewDlg.h"

#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "base/HandleTable.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/program/ProgramObjects.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OwnedWindow.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;

namespace
{
// The window's menu row ("&Refresh", "&Exit") above the tree.
const DlgControl kControls[] = {
    {CMemoryViewDlg::IDC_REFRESH, DlgCtl::PushButton, "&Refresh", 0, 0, 40, 12},
    {CMemoryViewDlg::IDC_EXIT, DlgCtl::PushButton, "&Exit", 40, 0, 40, 12},
    {CMemoryViewDlg::IDC_MEMORY_TREE, DlgCtl::TreeView, "Tree1", 0, 12, 260, 228,
     DS_BORDER | DS_TREELINES | DS_LINESROOT},
};

// The variable an item stands for, by handle: an item outlives the variable
// when the settings change under the window, and a dead handle resolves to
// nothing.
class CMemVarItem : public wxTreeItemData
{
  public:
    explicit CMemVarItem(CVar* pVar) : m_Handle(pVar ? pVar->Handle() : 0) {}
    // Looks the handle up on each call instead of keeping a pointer, so the caller must test the
    // result for null every time.
    CVar* Var() const { return static_cast<CVar*>(m4tr::Handle_Find(m_Handle, m4tr::HandleKind::Var)); }

  private:
    uint64_t m_Handle;
};

// The type ids shown by their label alone: void, rectangle, pointers and
// references, maps, file formats, water bodies, display schemes, climates,
// land types, materials, plug-in records and extension menu options.
bool IsLabelOnlyType(VarID id)
{
    // AddVar asks this only after its own switch, so the types it opens as branches do not get
    // here. An id listed here is shown without a value, and VARFAC_FormatDataStr is not called for
    // it.
    switch (id)
    {
    case 1:
    case 12:
    case 20:
    case 21:
    case 22:
    case 24:
    case 26:
    case 60:
    case 100:
    case 310:
    case 320:
    case 321:
    case 340:
    case 341:
    case 342:
    case 500:
    case 520:
        return true;
    default:
        return false;
    }
}

std::string Label(const std::string& name, const std::string& typeName)
{
    // A variable "x" of type "int" gives "x (int)", and one without a name gives "(int)".
    return name.empty() ? "(" + typeName + ")" : name + " (" + typeName + ")";
}
} // namespace

CMemoryViewDlg::CMemoryViewDlg(wxWindow* parent) : m_Parent(parent) {}

// The pointer behind m_Self is cleared first. wxWidgets may delete a dialog some time after
// Destroy() is called, and its handlers hold m_Self rather than this object.
CMemoryViewDlg::~CMemoryViewDlg()
{
    *m_Self = nullptr;
    if (m_Wnd)
        m_Wnd->Destroy();
}

void CMemoryViewDlg::Create()
{
    // The tree starts at 12, below the button row, and is 228 high, which ends it at the
    // template's height of 240. LayoutControls later replaces these places with ones from the real
    // sizes.
    const DlgTemplate tmpl{"M4TR Memory Explorer", 260, 240, DF_RESIZABLE, kControls, std::size(kControls)};
    wxDialog* wnd = BuildOwnedWindow(m_Parent, tmpl, "CMemoryViewDlg::Create");
    // On failure m_Wnd stays null, so ShowWnd gives up this time and tries again on its next call.
    if (!wnd)
        return;
    m_Wnd = wnd;
    m_Tree = GetDlgItemAs<wxTreeCtrl>(wnd, IDC_MEMORY_TREE);
    m_Created = true;
    // The handlers capture this caller instead of the object's address, for the case where the
    // window is still there after the object has gone.
    const auto with = OwnerCall(m_Self);
    const auto hide = [](CMemoryViewDlg& d) { d.HideWnd(); };
    wnd->Bind(
        wxEVT_BUTTON, [with](wxCommandEvent&) { with([](CMemoryViewDlg& d) { d.Refresh(); }); },
        DlgId(IDC_REFRESH));
    wnd->Bind(
        wxEVT_BUTTON, [with, hide](wxCommandEvent&) { with(hide); }, DlgId(IDC_EXIT));
    // Escape hides it the same way rather than behind the object's back.
    BindHide(wnd, with, hide);
    wnd->Bind(wxEVT_SIZE,
              [with](wxSizeEvent& event)
              {
                  // Skip lets wxWidgets go on with its own handling of the size event.
                  event.Skip();
                  with([](CMemoryViewDlg& d) { d.LayoutControls(); });
              });
    // wxWidgets sends this event for a double click and also when the item is activated by key.
    wnd->Bind(
        wxEVT_TREE_ITEM_ACTIVATED,
        [with](wxTreeEvent&) { with([](CMemoryViewDlg& d) { d.OnNMDblclkMemoryTree(); }); },
        DlgId(IDC_MEMORY_TREE));
    // Once the window is gone its pointers must not be used again. With m_Wnd null, the next
    // ShowWnd builds a new window and the destructor has nothing to destroy.
    BindForget(wnd, with,
               [](CMemoryViewDlg& d)
               {
                   d.m_Wnd = nullptr;
                   d.m_Tree = nullptr;
                   d.m_Shown = false;
                   d.m_Created = false;
               });
    wnd->Hide();
}

// Puts the buttons side by side at the top and gives the tree the rest. With two buttons of best
// size 80 x 26 in a client area of 500 x 400, they are 88 wide and start at 0 and 88, and the tree
// gets 500 x 374 from y 26.
void CMemoryViewDlg::LayoutControls()
{
    if (!m_Wnd || !m_Tree)
        return;
    const wxSize client = m_Wnd->GetClientSize();
    int top = 0;
    int x = 0;
    for (const int id : {IDC_REFRESH, IDC_EXIT})
        if (wxWindow* button = GetDlgItem(m_Wnd, id))
        {
            const wxSize best = button->GetBestSize();
            MoveWindow(button, x, 0, best.x + 8, best.y);
            x += best.x + 8;
            // The tallest button sets the top of the tree; with no button found, it stays 0 and
            // the tree fills the window.
            top = std::max(top, best.y);
        }
    MoveWindow(m_Tree, 0, top, client.x, client.y - top);
}

void CMemoryViewDlg::ShowWnd()
{
    if (!m_Wnd)
        Create();
    if (!m_Wnd)
        return;
    m_Wnd->Show();
    m_Wnd->Raise();
    // This must be set before Refresh, which does nothing while the window counts as hidden.
    m_Shown = true;
    LayoutControls();
    Refresh();
}

// Keeps the window and its items. The contents may grow old meanwhile, but ShowWnd rebuilds them
// before they are used again.
void CMemoryViewDlg::HideWnd()
{
    if (!m_Wnd || !m_Shown)
        return;
    m_Wnd->Hide();
    m_Shown = false;
}

void CMemoryViewDlg::Refresh()
{
    if (!m_Wnd || !m_Tree || !m_Shown)
        return;
    // Drawing is held back while the items are replaced. Thaw must follow on every path, so do not
    // return between the two calls.
    m_Tree->Freeze();
    m_Tree->DeleteAllItems();
    // The top-level settings hang below this root, which has no text. Since all items are made
    // anew, opened branches and the selection are lost on each refresh.
    const wxTreeItemId root = m_Tree->AddRoot(wxString());
    CVarList& settings = SettingsTree();
    for (int i = 0; i < settings.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (settings.GetItemI(i, &pVar))
            AddVarToList(pVar, root, wxTreeItemId());
    }
    m_Tree->Thaw();
}

wxTreeItemId CMemoryViewDlg::InsertItem(const std::string& label, const wxTreeItemId& parent,
                                        const wxTreeItemId& after, CVar* pData)
{
    // The tree takes over the data object and deletes it with the item. An item without data
    // cannot be edited by activating it.
    wxTreeItemData* data = pData ? new CMemVarItem(pData) : nullptr;
    const wxString text = wxString::FromUTF8(label);
    // A valid sibling places the new item right after it; otherwise it goes last, which keeps
    // items in list order.
    if (after.IsOk())
        return m_Tree->InsertItem(parent, after, text, -1, -1, data);
    return m_Tree->AppendItem(parent, text, -1, -1, data);
}

// Adds a variable under its own name as an editable item. For a null variable it returns the
// sibling it was given, so a caller can pass each result on as the next position.
wxTreeItemId CMemoryViewDlg::AddVarToList(CVar* pVar, const wxTreeItemId& parent, const wxTreeItemId& after)
{
    if (!m_Tree || !pVar)
        return after;
    return AddVar(pVar, pVar->GetName(), parent, after, true);
}

void CMemoryViewDlg::AddChildren(const CVarList& list, const wxTreeItemId& parent, bool withData)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        // An entry that cannot be fetched is passed over and the rest of the list still appears.
        if (list.GetItemI(i, &pItem) && pItem)
            AddVar(pItem, pItem->GetName(), parent, wxTreeItemId(), withData);
    }
}

void CMemoryViewDlg::AddListItem(const char* name, const CVarList& list, const wxTreeItemId& parent)
{
    // The heading has no variable behind it, so it gets no data, yet the entries below it do and
    // can be edited.
    const wxTreeItemId item =
        InsertItem(Label(name, VARFAC_TypeName(VarID_varlist)), parent, wxTreeItemId(), nullptr);
    if (item.IsOk())
        AddChildren(list, item, true);
}

void CMemoryViewDlg::AddCopyItem(const char* name, const CVar& var, const wxTreeItemId& parent)
{
    // Shows a value under a given name. The cast only satisfies AddVar's parameter; passing false
    // keeps the handle off this item, so activating it does not open an editor.
    AddVar(const_cast<CVar*>(&var), name, parent, wxTreeItemId(), false);
}

wxTreeItemId CMemoryViewDlg::AddVar(CVar* pVar, const std::string& name, const wxTreeItemId& parent,
                                    const wxTreeItemId& after, bool withData)
{
    // A variable without a type adds no item, and the caller gets its old position back.
    const VarID id = pVar->GetTypeID();
    if (id == VarID_none)
        return after;
    std::string typeName;
    if (!VARFAC_GetTypeName(id, typeName, false))
    {
        ReportError(FormatStr("CMemoryViewDlg::AddVarToList error:\r\n - cannot get type for var '%s'",
                              name.c_str()));
        return after;
    }
    const std::string label = Label(name, typeName);
    CVar* pData = withData ? pVar : nullptr;
    void* pObject = pVar->GetDataPtr();

    switch (id)
    {
    case VarID_variant:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        // The held variable is shown one level down, under its own name and type. An empty variant
        // stays a single line.
        if (auto* pHeld = static_cast<CVar*>(pObject);
            item.IsOk() && pHeld && pHeld->GetTypeID() != VarID_none)
            AddVar(pHeld, pHeld->GetName(), item, wxTreeItemId(), withData);
        return item;
    }
    case VarID_varlist:
    {
        // The list itself carries data when asked to, but the activation handler refuses this
        // type, so only its entries can be edited.
        const wxTreeItemId item = InsertItem(label, parent, after, pData);
        if (const CVarList* pList = pVar->GetList(); item.IsOk() && pList)
            AddChildren(*pList, item, withData);
        return item;
    }
    case VarID_OrvelProgram:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        if (auto* pProgram = static_cast<COrvelProgram*>(pObject); item.IsOk() && pProgram)
        {
            AddListItem("Globals", pProgram->GetGlobals(), item);
            AddListItem("Blocks", pProgram->GetBlocks(), item);
        }
        return item;
    }
    case VarID_OrvelBlock:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        if (auto* pBlock = static_cast<COrvelBlock*>(pObject); item.IsOk() && pBlock)
        {
            AddListItem("mem", pBlock->Locals(), item);
            AddListItem("ops", pBlock->Calls(), item);
        }
        return item;
    }
    case VarID_OrvelFunc:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        if (auto* pFunc = static_cast<COrvelFunc*>(pObject); item.IsOk() && pFunc)
        {
            AddListItem("args", pFunc->Args(), item);
            AddCopyItem("rval", pFunc->RetVal(), item);
        }
        return item;
    }
    case VarID_MapGroup:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        // A running calculation adds maps and changes their lists and the
        // project's settings as it goes: the project is opened up only
        // while none runs.
        if (auto* pGroup = static_cast<CMapGroup*>(pObject);
            item.IsOk() && pGroup && !pGroup->Calc().IsBusy())
        {
            AddMaps(item);
            AddListItem("Settings", pGroup->Settings().List(), item);
            AddListItem("ClimateList", pGroup->GetClimateList(), item);
        }
        return item;
    }
    case VarID_qelfunc:
    {
        const wxTreeItemId item = InsertItem(label, parent, after, nullptr);
        if (auto* pFunc = static_cast<CQelFunc*>(pObject); item.IsOk() && pFunc)
        {
            AddListItem("args", pFunc->GetPrototype(), item);
            AddCopyItem("rval", *pFunc->GetOwnReturnVar(), item);
        }
        return item;
    }
    default:
        break;
    }

    if (IsLabelOnlyType(id))
        return InsertItem(label, parent, after, pData);

    std::string text;
    std::string shown = label;
    // An empty text leaves the plain label; otherwise "x (int)" becomes, say, "x (int) = 5". If
    // formatting fails, the error is reported and the item is still added without a value.
    if (VARFAC_FormatDataStr(pVar, text, true))
    {
        if (!text.empty())
            shown += " = " + text;
    }
    else
    {
        std::string fullName;
        // The full name helps to find the variable in the tree; the plain name serves if it cannot
        // be had.
        if (!pVar->GetFullName(fullName))
            fullName = name;
        ReportError(
            FormatStr("CMemoryViewDlg::AddVarToList error:\r\n - cannot get data str for '%s' (type %s/%d)",
                      fullName.c_str(), typeName.c_str(), static_cast<int>(id)));
    }
    const wxTreeItemId item = InsertItem(shown, parent, after, pData);
    if (!item.IsOk())
    {
        ReportError("CMemoryViewDlg::AddVarToList error:\r\n - InsertItem failed");
        return after;
    }
    return item;
}

void CMemoryViewDlg::AddMaps(const wxTreeItemId& parent)
{
    const wxTreeItemId maps = InsertItem("Maps", parent, wxTreeItemId(), nullptr);
    CVarList* pList = nullptr;
    if (!maps.IsOk() || !GetMapList(&pList) || !pList)
        return;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        // Entries that are not maps, or have no map data, are left out.
        if (!pList->GetItemI(i, &pVar) || !pVar || pVar->GetTypeID() != VarID_map || !pVar->GetDataPtr())
            continue;
        const CMapWrap& map = *static_cast<const CMapWrap*>(pVar->GetDataPtr());
        const std::string& name = pVar->GetName();
        const bool initialised = map.IsInitialised();
        const bool saved = map.GetMapFlag(MAPFLAG_SAVED);
        // Such a map has neither data nor a file, so one line is enough. A map that is saved but
        // not initialised goes on and shows, for example, "Size: 1024 x 1024 (not initialised)"
        // and its file name.
        if (!initialised && !saved)
        {
            InsertItem(name + " (not initialised)", maps, wxTreeItemId(), nullptr);
            continue;
        }
        const wxTreeItemId item = InsertItem(name, maps, wxTreeItemId(), nullptr);
        std::string size = FormatStr("Size: %d x %d", map.GetWidth(), map.GetHeight());
        if (!initialised)
            size += " (not initialised)";
        InsertItem(size, item, wxTreeItemId(), nullptr);
        InsertItem(saved ? "File name: '" + map.GetFilePath() + "'"
                         : std::string("File name: NULL (not saved)"),
                   item, wxTreeItemId(), nullptr);
        if (map.IsMosaic())
        {
            const wxTreeItemId mosaic = InsertItem("Mosaic map", item, wxTreeItemId(), nullptr);
            InsertItem(FormatStr("Mosaic size: %d x %d", map.GetMosaicTilesX(), map.GetMosaicTilesY()),
                       mosaic, wxTreeItemId(), nullptr);
            InsertItem(FormatStr("Tile size: %d x %d", map.GetMosaicTileSize(), map.GetMosaicTileSize()),
                       mosaic, wxTreeItemId(), nullptr);
            // The file type line appears only if both an active format and its settings are found.
            if (CVar* pFormat = GetActiveFormat(name.c_str(), map.GetMapType()))
                if (const CFileConfig* pConfig = FileConfigOf(pFormat))
                    InsertItem("File type: '" + pConfig->FullName + "'", mosaic, wxTreeItemId(), nullptr);
        }
        // The lines above are plain text, but the entries of this list carry their variables and
        // can be edited.
        if (CVarList* pSettings = map.GetSettings())
            AddListItem("Settings", *pSettings, item);
    }
}

void CMemoryViewDlg::OnNMDblclkMemoryTree()
{
    if (!m_Tree)
        return;
    // The focused item is preferred, with the selection used when nothing has the focus.
    const wxTreeItemId item =
        m_Tree->GetFocusedItem().IsOk() ? m_Tree->GetFocusedItem() : m_Tree->GetSelection();
    if (!item.IsOk())
        return;
    const auto* data = dynamic_cast<CMemVarItem*>(m_Tree->GetItemData(item));
    CVar* pVar = data ? data->Var() : nullptr;
    // This covers plain text items, variables that no longer exist, and lists.
    if (!pVar || pVar->GetTypeID() == VarID_varlist)
        return;
    std::string typeName;
    if (!VARFAC_GetTypeName(pVar->GetTypeID(), typeName, false))
    {
        ReportError("CMemoryViewDlg::OnNMDblclkMemoryTree error:\r\n - cannot get type string");
        return;
    }
    // If the editor returns false, the item keeps its text.
    if (!VarUI_EditVar(pVar, pVar->GetName().c_str(), nullptr))
        return;
    std::string label = pVar->GetName().empty() ? "(" + typeName + ")" : pVar->GetName();
    std::string text;
    // None and void have no value to format, so their label stays as built above.
    if (pVar->GetTypeID() != VarID_none && pVar->GetTypeID() != VarID_void &&
        VARFAC_FormatDataStr(pVar, text, true) && !text.empty())
        label += " = " + text;
    // Only this item is relabelled. Items below it, or others that show the same variable, keep
    // their old text until the next Refresh.
    m_Tree->SetItemText(item, wxString::FromUTF8(label));
}
