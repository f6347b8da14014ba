#pragma once
// What the climate and material managers share: a resizable window whose
// list shows a "new entry" row and then the entries of a working copy of one
// of the application's lists, with buttons to create or copy, load, edit,
// remove, reorder and find entries in a folder. Its window settings carry
// the kind's prefix ("<prefix>.WndSize.cx" ...); the window size is stored
// again when it closes. A kind supplies its controls, its button states and
// layout, and what creating, loading, editing, scanning and OK mean for it.
// User-interface thread only.
#include <initializer_list>
#include <string>

#include <wx/dialog.h>

#include "vars/CVarList.h"

class wxCloseEvent;
class wxCommandEvent;
class wxListBox;
class wxSizeEvent;
namespace platform::gui
{
struct DlgTemplate;
}

class CListManager_dlg : public wxDialog
{
  public:
    // What one kind of manager is, beside its behaviour.
    struct Kind
    {
        const platform::gui::DlgTemplate* Template;
        const char* SettingsPrefix; // "CliManager"
        const char* NewRow;         // the list's first row
        const char* DeleteQuestion; // before the quoted name of an entry to remove
        // Name the window opening and closing in the reports of an unknown DPI.
        const char* OpenCaller;
        const char* CloseCaller;
        int ListId;
        int FirstId; // the create/copy button
        int LoadId, EditId, RemoveId, UpId, DownId, ScanId;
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

    int WndCx;
    int WndCy;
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
    virtual void ArrangeControls() = 0;
    // Controls and bindings of the kind's own, once the window exists; and
    // their contents, before the first fill of the list.
    virtual void BindKind() {}
    virtual void InitKind() {}

    virtual void OnFirst() = 0; // create or copy
    virtual void OnLoad() = 0;
    virtual void OnEdit() = 0;
    virtual void OnScan() = 0;
    virtual void OnOK() = 0;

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
    // Stores the window size and ends the window with the result.
    void Finish(int result);
    bool LayoutReady() const { return m_LayoutReady; }

    CVarList m_List;

  private:
    wxListBox* List() const;
    void PlaceControl(int id, int x, int y, int cx, int cy);
    void StoreSize();

    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    const Kind& m_Kind;
    wxWindow* m_pParent = nullptr;
    int m_Dpi = 96;
    bool m_LayoutReady = false;
};
