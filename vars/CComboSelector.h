#pragma once
// A list of option texts with a current option and, in multi-select mode, a
// selection flag per option: the data of a variable of type id 302
// ("combosel"). The selector is itself a variable list whose items are the
// options (string variables, in order).
#include <string>
#include <vector>

#include "vars/CVarList.h"

class CComboSelector : public CVarList
{
public:
    enum : int
    {
        CS_MULTISELECT = 1, // several options may be selected
        CS_ALLOWEMPTY = 2,  // the dialog accepts an empty choice
    };

    CComboSelector() = default;

    int nOptions() const { return nItems(); }
    bool GetOption(int i, std::string& text) const;
    [[nodiscard]] bool SetOption(int i, const std::string& text);
    // Appends an option; its index, -1 when it cannot be created.
    int AddOptionA(const std::string& text);
    // First option equal to the text (case-sensitive); -1 for none or empty.
    int FindOptionA(const char* text) const;

    // The current option, -1 for none.
    int GetCurSelI() const { return m_CurSel; }
    bool GetCurSelA(std::string& text) const;
    [[nodiscard]] bool SetCurSelI(int i);
    // Null or empty text makes none current.
    bool SetCurSelA(const char* text);

    [[nodiscard]] bool GetSelI(int i) const;
    [[nodiscard]] bool SetSelI(int i, bool selected);
    [[nodiscard]] bool GetSelA(const char* text) const;
    [[nodiscard]] bool SetSelA(const char* text, bool selected);

    // Replace the options; the current option stays, selection flags are
    // cleared.
    [[nodiscard]] bool SetOptionList(const CVarList& list);
    [[nodiscard]] bool SetOptionsA(const std::string& text); // "a|b|c", empty pieces dropped
    void GetOptionsA(std::string& text) const; // joined with '|'

    void SetTitle(const char* title) { m_Title = title ? title : ""; }
    const std::string& GetTitle() const { return m_Title; }
    int GetFlags() const { return m_Flags; }
    bool IsMultiSelect() const { return (m_Flags & CS_MULTISELECT) != 0; }

    bool InitCS(const char* options, const char* selection, const char* title, int flags);
    // Makes the destination an equal selector: options, current option, title,
    // flags and selection states.
    [[nodiscard]] bool CopyTo(CComboSelector* pDst) const;

    // Lets the user choose through the selection dialog of the variable
    // system's shell; false when cancelled or when there is no dialog.
    [[nodiscard]] bool DoDialog();

private:
    void ResetSelFlags();

    std::vector<bool> m_SelFlags; // one per option in multi-select mode
    int m_CurSel = 0;
    int m_Flags = 0;
    std::string m_Title = "Select option";
};
