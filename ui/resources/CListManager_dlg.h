#pragma once
// What the climate and material managers share: a resizable window whose
// list shows a "new entry" row and then the entries of a working copy of one
// of the application's lists, with buttons to create or copy, load, edit,
// remove, reorder and find entries in a folder. Its window settings carry
// the kind's prefix ("<prefix>.WndSize.cx" ...); the window size is stored
// again when it closes. A kind supplies its own further controls, its button
// states and layout, and what creating, loading, editing, scanning and OK
// mean for it.
// User-interface thread only.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gui/DialogBuilder.h"
#include "vars/CVarList.h"
#include "vars/dialogs/SizedDialog.h"

class wxCommandEvent;
class wxListBox;

class CListManager_dlg : public CSizedDialog
{
  public:
    // The controls every kind has.
    enum : int
    {
        IDC_LIST = 1260,
        IDC_FIRST = 1332, // create or copy
        IDC_EDIT = 1333,
        IDC_LOAD = 1334,
        IDC_REMOVE = 1335,
        IDC_UP = 1336,
        IDC_DOWN = 1337,
        IDC_SCAN = 1382,
    };

    // What one kind of manager is, beside its behaviour.
    struct Kind
    {
        const char* Title;
        const char* FirstCaption; // the create/copy button's first text
        int ListCy;               // the list's height in dialog units
        // Controls of the kind's own, after the shared ones.
        const platform::gui::DlgControl* Extra;
        std::size_t ExtraCount;
        const char* SettingsPrefix; // "CliManager"
        const char* NewRow;         // the list's first row
        const char* DeleteQuestion; // before the quoted name of an entry to remove
        // Name the window opening and closing in the reports of an unknown DPI.
        const char* OpenCaller;
        const char* CloseCaller;
        // Removing an entry selects the one before it (otherwise the row stays).
        bool SelectBeforeRemoved;
        // A list whose selected row is gone selects the new-entry row.
        bool SelectNewRowWhenNone;
        // Closing the window empties the working copy.
        bool ClearOnClose;
    };

    // IDOK after the application's list was replaced, IDCANCEL otherwise.
    int DoModal();

    const CVarList& WorkingList() const { return m_List; }
    // The second halves of "Load" and "Scan folder", after their file and
    // folder choosers.
    virtual void LoadFile(const std::string& path) = 0;
    virtual void ScanFolder(const std::string& folder) = 0;

    // Width and Height: the window's size.
    int MinCx;
    int MinCy;

  protected:
    // One layout value of the window settings, "<prefix>.<Key>".
    struct Setting
    {
        const char* Key;
        int* Value;
    };

    // Reads the window's size settings for the main window's DPI; a value
    // that cannot be had keeps its default.
    CListManager_dlg(wxWindow* parent, const Kind& kind, int defaultCx, int defaultCy);
    // Reads the kind's own layout values alike (from its constructor, once
    // they hold their defaults).
    void ReadSettings(std::initializer_list<Setting> settings);

    // The application's list the working copy is taken from.
    virtual bool AppList(CVarList** ppList) const = 0;
    // The name the list shows for working entry i, or null to leave it out.
    virtual const std::string* NameAt(int i) const = 0;
    virtual void UpdateButtons() = 0;
    // Controls and bindings of the kind's own, once the window exists; and
    // their contents, before the first fill of the list.
    virtual void BindKind() {}
    virtual void InitKind() {}

    virtual void OnFirst() = 0; // create or copy
    virtual void OnLoad() = 0;
    virtual void OnEdit() = 0;
    virtual void OnOK() = 0;
    // Where "Scan folder" starts browsing, given the resources folder.
    virtual std::string ScanStart(const std::string& resources) const = 0;

    int SelectedRow() const;
    void SelectRow(int row);
    // Refills the list from the working copy, keeping the selected row.
    void FillList();
    // Moves a control to its place (any rectangle with x, y, cx, cy).
    template <typename R>
    void Place(int id, const R& r)
    {
        PlaceControl(id, r.x, r.y, r.cx, r.cy);
    }
    // Places the shared controls: p has List, Load, Edit, Remove, Up, Down,
    // Scan, OK and Cancel; first is the create/copy button's place.
    template <typename P, typename R> void PlaceShared(const P& p, const R& first)
    {
        Place(IDC_LIST, p.List);
        Place(IDC_FIRST, first);
        Place(IDC_LOAD, p.Load);
        Place(IDC_EDIT, p.Edit);
        Place(IDC_REMOVE, p.Remove);
        Place(IDC_UP, p.Up);
        Place(IDC_DOWN, p.Down);
        Place(IDC_SCAN, p.Scan);
        Place(platform::IDOK, p.OK);
        Place(platform::IDCANCEL, p.Cancel);
    }
    // Shows the shared buttons' states: s has FirstCaption, Edit, Remove, Up
    // and Down.
    template <typename S> void ShowShared(const S& s)
    {
        ShowButtons(s.FirstCaption, s.Edit, s.Remove, s.Up, s.Down);
    }
    // True (after telling why) while a calculation runs: it reads the list
    // that OK replaces.
    bool RefuseWhileBusy(const char* message);

    CVarList m_List;

  private:
    wxListBox* List() const;
    void PlaceControl(int id, int x, int y, int cx, int cy);
    void ShowButtons(const char* firstCaption, bool edit, bool remove, bool up, bool down);
    void OnScan();
    // Stores the window size (and drops the working copy when the kind
    // wants it).
    void SizeRemembered() override;

    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    // Up (step -1) or Down (step 1).
    void Move(int step);

    const Kind& m_Kind;
    std::vector<platform::gui::DlgControl> m_Controls;
    wxWindow* m_pParent = nullptr;
    int m_Dpi = 96;
};
