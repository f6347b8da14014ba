#pragma once
// File and folder choices carried by variables: the file selector (type id
// 300, "filesel") keeps the chosen file together with what the file dialog
// needs to ask for it again; the folder selector (301, "dirsel") keeps one
// folder path. Settings, plug-in option lists and tool dialogs hold them.
#include <string>

#include "vars/VarTypes.h"

class CFileSelector
{
  public:
    CFileSelector() = default;

    // Copies every field; false for a null target.
    [[nodiscard]] bool CopyTo(CFileSelector* pTarget) const;
    // Equal when the four texts agree ignoring case and the dialog kind agrees.
    bool IsSameAs(const CFileSelector& other) const;

    // The chosen file: absolute, or relative to DefaultDir when that is set.
    std::string FileName;
    // Pairs of description and pattern, each part followed by '|'.
    std::string FilterStr = "All files (*.*)|*.*|";
    std::string DefaultDir;
    // Without the dot; added to a typed name that has none.
    std::string DefaultExt;
    // True: an Open dialog; false: a Save dialog.
    bool IsOpenDlg = true;
};

class CDirSelector
{
  public:
    // Copies the path; false for a null target.
    [[nodiscard]] bool CopyTo(CDirSelector* pTarget) const;

    std::string Path;
};

// Registers the selector types (300, 301) with the type factory. Once per
// run; repeated calls do nothing.
[[nodiscard]] bool VARS_RegisterSelectorTypes();

// The path text of a selector's data (type id 300 or 301); false for any
// other type and for null data.
[[nodiscard]] bool SELECTOR_ReadPath(VarID id, const void* pData, std::string& out);
