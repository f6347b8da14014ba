#pragma once
// "Metal map settings": the four patch kinds (picture, metal value, radius)
// and the base metal value, edited on a private copy of the presets that
// OK writes back.
#include <cstdint>
#include <string>

#include "CSpringDialog.h"
#include "sdk/CqList.h"

class CMetalDlg : public CSpringDialog
{
  public:
    enum
    {
        IDC_METAL = 21000,
        IDC_METAL_SPIN = 21001,
        IDC_TEXTURE = 21002,
        IDC_BROWSE = 21003,
        IDC_PATCH = 21004,
        IDC_MINMETAL = 21005,
        IDC_RADIUS = 21006,
        IDC_RADIUS_SPIN = 21007,
        IDC_MINMETAL_SPIN = 21009,
        IDC_VIEW = 21010,
        IDC_HELP_LINK = 21090,
    };

    explicit CMetalDlg(wxWindow* parent) : CSpringDialog(parent) {}

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindHandlers() override;
    void OnInitDialog() override;
    void LoadFrom(int i);
    void StoreTo(int i);
    // Controls into the fields; strict checks (with a message) only when
    // `strict`, else a field that is no number keeps its value.
    bool ReadControls(bool strict);
    void Refresh();
    void OnSpin(int id, int delta);
    void OnBrowse();
    void OnView();
    void OnPatchChange();
    void OnOK(wxCommandEvent& event) override;

    CqList m_Work;
    int m_Shown = -1;
    int m_Metal = 0;
    std::uint32_t m_Radius = 1;
    int m_MinMetal = 0;
    std::string m_Texture;
};
