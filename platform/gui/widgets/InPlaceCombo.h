#pragma once
// A drop-down list shown over a cell of a list control so that the user can
// pick the cell's value; the end of editing is reported through a callback,
// which reads the selection.
#include <string>
#include <vector>

class wxPanel;
class wxComboBox;
class wxWindow;

class CInPlaceCombo
{
  public:
    using EndCallback = bool (*)(void* userData);

    CInPlaceCombo();
    ~CInPlaceCombo();
    CInPlaceCombo(const CInPlaceCombo&) = delete;
    CInPlaceCombo& operator=(const CInPlaceCombo&) = delete;

    void AddString(const std::string& text);
    void ResetContent();
    // While editing: selects in the window and keeps the window's answer (-1
    // out of range); otherwise only keeps the index.
    void SetCurSel(int index);
    int GetCurSel() const { return m_CurSel; }
    void SetEndCallback(EndCallback callback, void* userData);

    // Shows the list at x, y (cx by cy) over the parent with the drop-down
    // height, filled with the strings and focused; dropped down when a click began the edit.
    void BeginEdit(wxWindow* parent, int x, int y, int cx, int cy, int dropHeight);
    // Hides the list (kept for the next edit) and returns the callback's
    // result; false when not editing or without a callback.
    bool EndEdit();
    bool IsEditing() const { return m_Created && m_Editing; }

    wxComboBox* GetCombo() const { return m_pCombo; }

  private:
    void StoreSelectionAndEnd();

    wxPanel* m_pPanel = nullptr;
    wxComboBox* m_pCombo = nullptr; // control 1263
    bool m_Created = false;
    bool m_Editing = false;
    wxWindow* m_pParent = nullptr;
    int m_CurSel = -1;
    std::vector<std::string> m_Strings;
    EndCallback m_pEndCallback = nullptr;
    void* m_pUserData = nullptr;
};
