/*
 * Stores option texts as string items of the base list, next to a current index and, in
 * multi-select mode, a parallel vector of flags. Calls that take a text look up its index with
 * FindOptionA and pass it to the index-based calls. Replacing the options rebuilds the flags but
 * leaves the current index alone, so that index can lie past the end of a shorter list until a
 * selection is set.
 */
#include "vars/CComboSelector.h"

#include "base/Log.h"
#include "vars/VarsShell.h"

void CComboSelector::ResetSelFlags()
{
    // In single-select mode the vector is left empty, so code that indexes it checks the size as
    // well as the mode.
    m_SelFlags.assign(IsMultiSelect() ? static_cast<size_t>(nOptions()) : 0u, false);
}

bool CComboSelector::GetOption(int i, std::string& text) const
{
    void* data = nullptr;
    if (!GetItemDataI(i, VarID_string, &data) || !data)
        return false;
    text = *static_cast<const std::string*>(data);
    return true;
}

bool CComboSelector::SetOption(int i, const std::string& text)
{
    void* data = nullptr;
    if (!GetItemDataI(i, VarID_string, &data) || !data)
        return false;
    *static_cast<std::string*>(data) = text;
    return true;
}

int CComboSelector::AddOptionA(const std::string& text)
{
    CVar* var = nullptr;
    if (!Create(VarID_string, nullptr, &var) || !var)
        return -1;
    if (!var->SetValue(&text))
    {
        // The new item is the last one, so removing it puts the list back as it was before the
        // call.
        DeleteItemI(nItems() - 1);
        return -1;
    }
    // Keeps the flags parallel to the options; the new option starts unselected.
    if (IsMultiSelect())
        m_SelFlags.push_back(false);
    return nItems() - 1;
}

int CComboSelector::FindOptionA(const char* text) const
{
    if (!text || !*text)
        return -1;
    std::string option;
    for (int i = 0; i < nOptions(); ++i)
        if (GetOption(i, option) && option == text)
            return i;
    return -1;
}

bool CComboSelector::GetCurSelA(std::string& text) const
{
    if (m_CurSel < 0)
        return false;
    return GetOption(m_CurSel, text);
}

// Makes option i the sole selection. The flags are rewritten before the range check, so a bad
// index also clears them: with three options, 5 clears all three flags, leaves no current option
// and returns false. The index -1 does the same but counts as success.
bool CComboSelector::SetCurSelI(int i)
{
    m_CurSel = i;
    if (IsMultiSelect())
        for (size_t k = 0; k < m_SelFlags.size(); ++k)
            m_SelFlags[k] = static_cast<int>(k) == i;
    if (i == -1 || (i >= 0 && i < nOptions()))
        return true;
    m_CurSel = -1;
    return false;
}

bool CComboSelector::SetCurSelA(const char* text)
{
    if (!text || !*text)
        return SetCurSelI(-1);
    const int i = FindOptionA(text);
    if (i < 0)
    {
        std::string options;
        GetOptionsA(options);
        ReportError(std::string("CComboSelector::SetCurSelA error:\r\n - selection string '") + text +
                    "' was not found in options '" + options + "'");
        return false;
    }
    if (!SetCurSelI(i))
        return ReportFailure("CComboSelector::SetCurSelA", "call to SetCurSel failed");
    return true;
}

bool CComboSelector::GetSelI(int i) const
{
    if (i < 0)
        return false;
    // The current option counts as selected even when its flag is false, as it is right after
    // ResetSelFlags.
    if (i == m_CurSel)
        return true;
    if (!IsMultiSelect() || i >= static_cast<int>(m_SelFlags.size()))
        return false;
    return m_SelFlags[static_cast<size_t>(i)];
}

bool CComboSelector::SetSelI(int i, bool selected)
{
    if (i < 0 || i >= nOptions())
        return false;
    // When the flags do not reach i, the call falls back to single-select handling instead of
    // indexing past the vector.
    const bool multi = IsMultiSelect() && i < static_cast<int>(m_SelFlags.size());
    if (selected)
    {
        if (!multi)
            return SetCurSelI(i);
        m_SelFlags[static_cast<size_t>(i)] = true;
        m_CurSel = i;
    }
    else if (!multi)
    {
        // Without flags only the current option can be deselected; any other index is reported as
        // a failure.
        if (i != m_CurSel)
            return false;
        m_CurSel = -1;
    }
    else
    {
        m_SelFlags[static_cast<size_t>(i)] = false;
        if (i == m_CurSel)
        {
            // The highest option still selected becomes current.
            m_CurSel = -1;
            // With options 0, 2 and 4 selected and 4 current, deselecting 4 makes 2 current. When
            // no flag is left, the current option stays -1.
            for (int k = static_cast<int>(m_SelFlags.size()) - 1; k >= 0; --k)
                if (m_SelFlags[static_cast<size_t>(k)])
                {
                    m_CurSel = k;
                    break;
                }
        }
    }
    // Catches a current index left over from a longer option list; it is dropped and the call
    // returns false, although a flag may already have changed.
    if (m_CurSel == -1 || (m_CurSel >= 0 && m_CurSel < nOptions()))
        return true;
    m_CurSel = -1;
    return false;
}

bool CComboSelector::GetSelA(const char* text) const
{
    return GetSelI(FindOptionA(text));
}

bool CComboSelector::SetSelA(const char* text, bool selected)
{
    return SetSelI(FindOptionA(text), selected);
}

bool CComboSelector::SetOptionList(const CVarList& list)
{
    if (&list == this)
    {
        ResetSelFlags();
        return true;
    }
    const bool ok = CopyList(&list);
    ResetSelFlags();
    return ok;
}

bool CComboSelector::SetOptionsA(const std::string& text)
{
    DeleteAll();
    m_SelFlags.clear();
    bool ok = true;
    size_t start = 0;
    // For "a||b" the pieces start at 0, 2 and 3; the middle one has no length and is skipped.
    // After the last piece start becomes size + 1, which ends the loop. One option that cannot be
    // added makes the result false, but the later ones are still tried.
    while (start <= text.size())
    {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        if (bar > start && AddOptionA(text.substr(start, bar - start)) < 0)
            ok = false;
        start = bar + 1;
    }
    ResetSelFlags();
    return ok;
}

void CComboSelector::GetOptionsA(std::string& text) const
{
    text.clear();
    std::string option;
    for (int i = 0; i < nOptions(); ++i)
    {
        // The separator is written even if the option cannot be read, so the other texts keep
        // their place in the joined string.
        if (i > 0)
            text += '|';
        if (GetOption(i, option))
            text += option;
    }
}

bool CComboSelector::InitCS(const char* options, const char* selection, const char* title, int flags)
{
    if (!SetOptionsA(options ? options : ""))
        return ReportFailure("CComboSelector::InitCS", "cannot set options");
    SetTitle(title);
    m_Flags = flags;
    // Must come after m_Flags is set, because the multi-select bit decides whether flags exist,
    // and before the selection is made, because it would clear the flag again.
    ResetSelFlags();
    if (!SetCurSelA(selection))
        return ReportFailure("CComboSelector::InitCS", "cannot set cur sel");
    return true;
}

bool CComboSelector::CopyTo(CComboSelector* pDst) const
{
    if (!pDst)
        return false;
    if (pDst == this)
        return true;
    // Copied member by member, so that options holding '|' or empty texts,
    // the multi-select flag and the selection states all survive.
    if (!pDst->CopyList(this))
        return ReportFailure("CComboSelector::CopyTo", "cannot copy options");
    pDst->m_SelFlags = m_SelFlags;
    pDst->m_CurSel = m_CurSel;
    pDst->m_Flags = m_Flags;
    pDst->m_Title = m_Title;
    return true;
}

bool CComboSelector::DoDialog()
{
    std::vector<bool> chosen;
    if (!VarsShell().ChooseOptions(*this, chosen))
        return false;
    // The old selection is dropped only once the dialog is accepted. Options are then selected in
    // ascending order, so the highest chosen one ends as the current option in either mode.
    m_CurSel = -1;
    ResetSelFlags();
    for (int i = 0; i < nOptions() && i < static_cast<int>(chosen.size()); ++i)
        if (chosen[static_cast<size_t>(i)])
            (void)SetSelI(i, true); // the index is in range, so it is taken
    return true;
}
