#pragma once
// The material manager: a working copy of the application's material list
// in which materials are created, copied, loaded, edited, removed,
// reordered and found in a folder. OK replaces the application's list with
// the copy (its callers save the files); Cancel drops every change. A
// resizable window that lays its controls out from the dialogs' window
// settings. User-interface thread only.
#include <string>

#include "ui/resources/CListManager_dlg.h"
#include "ui/resources/materials/MaterialRules.h"

class CMaterial;

class CMaterialManager_dlg : public CListManager_dlg
{
  public:
    enum : int
    {
        IDC_CREATE = IDC_FIRST,
    };

    // Reads the layout values for the main window's DPI.
    explicit CMaterialManager_dlg(wxWindow* parent = nullptr);

    void LoadFile(const std::string& path) override;
    void ScanFolder(const std::string& folder) override;

    materials::ManagerLayoutValues Layout;

  private:
    bool AppList(CVarList** ppList) const override;
    const std::string* NameAt(int i) const override;
    void UpdateButtons() override;
    void LayoutControls() override;
    void OnFirst() override;
    void OnLoad() override;
    void OnEdit() override;
    std::string ScanStart(const std::string& resources) const override;
    void OnOK() override;

    // Appends a default material to the working list; its index or -1.
    int AppendMaterial();
    CMaterial* At(int index) const;
};
