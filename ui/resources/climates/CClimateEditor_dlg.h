#pragma once
// The climate editor: name, file and author of one climate, its display
// colour, global coefficients, notes and its list of land types. Everything
// is edited on a working copy; OK puts the file name into the climates
// folder with ".cli.xml" and copies the working climate back, Cancel drops
// it. Only Save writes a file. User-interface thread only.
#include <string>

#include <wx/dialog.h>

#include "app/CClimate.h"

class wxCommandEvent;
class wxListBox;
class wxWindow;

class CClimateEditor_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_SAVE = 1145,
        IDC_EDIT = 1148,
        IDC_UP = 1149,
        IDC_DOWN = 1150,
        IDC_ENABLE = 1151,
        IDC_BROWSE = 1210,
        IDC_FILE = 1219,
        IDC_NAME = 1287,
        IDC_AUTHOR = 1288,
        IDC_LIST = 1289,
        IDC_COLOUR = 1292,
        IDC_PARAMS = 1294,
        IDC_NOTES = 1295,
        IDC_ADD = 1297,
        IDC_RENAME = 1298,
        IDC_DELETE = 1299,
    };

    explicit CClimateEditor_dlg(wxWindow* parent = nullptr);
    // Keeps the climate and copies it into the working climate.
    [[nodiscard]] bool AttachCli(CClimate* pClimate);
    // IDOK when the attached climate took the working copy.
    int DoModal();

    const CClimate& Working() const { return m_Working; }

  private:
    void TransferFields(bool take);
    void FillLandTypeList();
    void UpdateButtons();
    int SelectedRow() const;
    // The land type of a list row; null for the new-entry row and rows past
    // the end.
    CLandType* LandTypeAt(int row);
    void SelectRow(int row);
    wxListBox* List() const;
    // Asks for a land-type name until it is free; false when cancelled.
    bool AskLandTypeName(const std::string& caption, std::string& name, int index);
    // The messages of an empty name or file name; false after one.
    bool CheckFields();
    void EditRow(int row);

    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnEnable(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnParams(wxCommandEvent& event);
    void OnNotes(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    CClimate m_Working;
    CClimate* m_pAttached = nullptr;
};

// The climate dialogs' file chooser under its own title, starting in dir at
// file: an open dialog (climate files or any file) or a save dialog (climate
// files, asking before overwriting; a name without an extension gets
// ".cli.xml"). The chosen full path; false when cancelled.
[[nodiscard]] bool ChooseClimateFile(wxWindow* parent, bool open, const std::string& title, const std::string& dir,
                                     const std::string& file, std::string& chosen);

// Runs the editor on the climate; true when it was closed with OK.
[[nodiscard]] bool RunClimateEditor(CClimate& climate, wxWindow* parent);
