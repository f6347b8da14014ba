/*
 * Runs the toolkit's dialogs for file and folder selectors and writes the choice back into the
 * selector. The initial name is split into folder and file for the dialog, and the chosen path is
 * stored relative to DefaultDir if there is one. Cancelling while a name is stored offers to clear
 * it, which counts as a change and returns true.
 */
#include "vars/dialogs/FileSelectorDlg.h"

#include <filesystem>
#include <wx/filedlg.h>
#include <wx/wx.h>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "platform/MessageBox.h"
#include "vars/CFileSelector.h"

std::string FileSelector_InitialName(const CFileSelector& sel)
{
    if (sel.DefaultDir.empty())
        return sel.FileName;
    if (sel.FileName.empty())
        return sel.DefaultDir + "/*." + (sel.DefaultExt.empty() ? std::string("*") : sel.DefaultExt);
    if (IsAbsolutePath(sel.FileName))
        return sel.FileName;
    // "maps" and "a.txt" open at "maps/a.txt".
    return sel.DefaultDir + "/" + sel.FileName;
}

std::string FileSelector_Wildcard(const std::string& filterStr)
{
    std::string wildcard = filterStr;
    // The toolkit wants plain pairs without closing bars: "Text|*.txt||" becomes "Text|*.txt". A
    // text of bars alone ends up empty and gets the all-files filter.
    while (!wildcard.empty() && wildcard.back() == '|')
        wildcard.pop_back();
    return wildcard.empty() ? std::string("All files (*.*)|*") : wildcard;
}

bool FileSelector_DoDialog(CFileSelector& sel, const char* title)
{
    // Stored names may carry Windows separators.
    std::string initial = FileSelector_InitialName(sel);
    for (char& c : initial)
        if (c == '\\')
            c = '/';
    const std::string dir = GetFileDir(initial);
    std::string file = GetFileName(initial);
    if (file.find('*') != std::string::npos)
        file.clear(); // a pattern: the filter shows the matching files

    long style = sel.IsOpenDlg ? wxFD_OPEN : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    const wxString message = (title && *title) ? wxString::FromUTF8(title) : wxString(wxFileSelectorPromptStr);
    wxFileDialog dlg(nullptr, message, wxString::FromUTF8(dir), wxString::FromUTF8(file),
                     wxString::FromUTF8(FileSelector_Wildcard(sel.FilterStr)), style);
    if (dlg.ShowModal() == wxID_OK)
    {
        // With "txt" as DefaultExt, a typed "notes" is saved as "notes.txt"; on opening it stays
        // "notes" if that file exists.
        std::string chosen = dlg.GetPath().utf8_string();
        // A typed name without an extension gets the default one (for an
        // Open dialog only when that names an existing file).
        if (!sel.DefaultExt.empty() && GetFileName(chosen).find('.') == std::string::npos &&
            (!sel.IsOpenDlg || (!myPathFileExists(chosen) && myPathFileExists(chosen + "." + sel.DefaultExt))))
            chosen += "." + sel.DefaultExt;
        if (!sel.DefaultDir.empty())
        {
            std::string relative;
            // Where no relative path can be made, the bare file name is kept.
            sel.FileName = GetRelativePath(chosen, sel.DefaultDir, relative) ? relative : GetFileName(chosen);
        }
        else
            sel.FileName = chosen;
        return true;
    }
    // Cancelled: with no stored name there is nothing to clear.
    if (sel.FileName.empty())
        return false;
    if (ShowQuery("Clear filename?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) ==
        platform::IDYES)
    {
        sel.FileName.clear();
        return true;
    }
    return false;
}

bool DirSelector_DoDialog(CDirSelector& sel)
{
    std::string chosen;
    // Cancelling leaves the selector's path as it was.
    if (!BrowseForFolder(nullptr, sel.Path, chosen))
        return false;
    sel.Path = chosen;
    return true;
}
