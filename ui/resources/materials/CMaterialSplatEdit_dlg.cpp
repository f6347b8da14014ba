/*
 * Edits a material's splat textures through a copy of their values. SetMaterial fills the copy,
 * DoModal shows it in the controls, and each handler reads the controls back into it before
 * acting. The material is written only when OK is pressed, by StoreSplatValues. SetMaterial has to
 * run before DoModal: without a bound material the dialog shows a fresh SplatValues, and OK stores
 * nothing.
 */
#include "ui/resources/materials/CMaterialSplatEdit_dlg.h"

#include <wx/wx.h>

#include "app/CMaterial.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "ui/resources/materials/MaterialDlgSupport.h"

using namespace platform::gui;
using namespace materials;
using Dlg = CMaterialSplatEdit_dlg;

namespace
{
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Base texture", 7, 9, 50, 8},
    {Dlg::IDC_BASE, DlgCtl::Edit, nullptr, 60, 7, 120, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_BASE, DlgCtl::PushButton, "...", 183, 7, 16, 12},
    {Dlg::IDC_AUTOBASE, DlgCtl::CheckBox, "Auto", 204, 8, 32, 10},
    {IDC_STATIC, DlgCtl::Static, "Normal map", 7, 27, 50, 8},
    {Dlg::IDC_NORMAL, DlgCtl::Edit, nullptr, 60, 25, 120, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_NORMAL, DlgCtl::PushButton, "...", 183, 25, 16, 12},
    {Dlg::IDC_AUTONORMAL, DlgCtl::CheckBox, "Auto", 204, 26, 32, 10},
    {IDC_STATIC, DlgCtl::Static, "Detail map", 7, 45, 50, 8},
    {Dlg::IDC_DETAIL, DlgCtl::Edit, nullptr, 60, 43, 120, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_DETAIL, DlgCtl::PushButton, "...", 183, 43, 16, 12},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 132, 66, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 186, 66, 50, 14},
};
const DlgTemplate kTemplate{"Material splat settings", 243, 87, DF_NONE, kControls, std::size(kControls)};
} // namespace

CMaterialSplatEdit_dlg::CMaterialSplatEdit_dlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    Bind(wxEVT_CHECKBOX, &Dlg::OnAuto, this, DlgId(IDC_AUTOBASE));
    Bind(wxEVT_CHECKBOX, &Dlg::OnAuto, this, DlgId(IDC_AUTONORMAL));
    for (int id : {IDC_BROWSE_BASE, IDC_BROWSE_NORMAL, IDC_BROWSE_DETAIL})
        Bind(wxEVT_BUTTON, &Dlg::OnBrowse, this, DlgId(id));
    Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
}

void CMaterialSplatEdit_dlg::SetMaterial(CMaterial* pMaterial)
{
    // A null call keeps an earlier binding together with its values.
    if (!pMaterial)
        return;
    m_pMaterial = pMaterial;
    m_Values = SplatValuesOf(*pMaterial);
}

int CMaterialSplatEdit_dlg::DoModal()
{
    // Without a window there is nothing to run, so the caller gets the same answer as for Cancel.
    if (!GetHandle())
        return platform::IDCANCEL;
    Exchange(false);
    UpdateControls();
    return RunModal(*this);
}

void CMaterialSplatEdit_dlg::Exchange(bool save)
{
    ExchangeText(this, IDC_BASE, m_Values.Base, save);
    ExchangeCheck(this, IDC_AUTOBASE, m_Values.AutoBase, save);
    ExchangeText(this, IDC_NORMAL, m_Values.Normal, save);
    ExchangeCheck(this, IDC_AUTONORMAL, m_Values.AutoNormal, save);
    ExchangeText(this, IDC_DETAIL, m_Values.Detail, save);
}

void CMaterialSplatEdit_dlg::UpdateControls()
{
    EnableDlgItem(this, IDC_BASE, !m_Values.AutoBase);
    EnableDlgItem(this, IDC_BROWSE_BASE, !m_Values.AutoBase);
    EnableDlgItem(this, IDC_NORMAL, !m_Values.AutoNormal);
    EnableDlgItem(this, IDC_BROWSE_NORMAL, !m_Values.AutoNormal);
}

void CMaterialSplatEdit_dlg::OnAuto(wxCommandEvent&)
{
    // UpdateControls decides from m_Values and not from the check boxes, so the controls must be
    // read first. Ticking "Auto" only disables the name: its text stays until StoreSplatValues
    // drops it on OK.
    Exchange(true);
    UpdateControls();
}

void CMaterialSplatEdit_dlg::OnBrowse(wxCommandEvent& event)
{
    // Takes over whatever was typed so far; otherwise the Exchange(false) after a choice would put
    // older values back into the other fields.
    Exchange(true);
    const int id = event.GetId();
    std::string* pText = &m_Values.Detail;
    int mapType = MAPTYPE_RGB;
    if (id == DlgId(IDC_BROWSE_BASE))
        pText = &m_Values.Base;
    else if (id == DlgId(IDC_BROWSE_NORMAL))
    {
        pText = &m_Values.Normal;
        mapType = MAPTYPE_TN;
    }
    const std::string climates = ClimatesDir();
    BrowseStart start{climates, ""};
    if (!pText->empty())
    {
        std::string path;
        // The material's own lookup is asked first; text that it cannot resolve is taken relative
        // to the climates folder.
        if (m_pMaterial && m_pMaterial->GetFilePath(*pText, path, false))
            start = BrowseStartFor(path, climates);
        else
            start = BrowseStartFor(*pText, climates);
    }
    std::string chosen;
    if (!ChooseFile(this, true, start, ImageFilter(ImagePattern(mapType, true)), "jpg", chosen))
        return;
    *pText = StoredName(chosen, climates);
    Exchange(false);
}

void CMaterialSplatEdit_dlg::OnOK(wxCommandEvent&)
{
    // This handler does not skip the event, so the toolkit's default OK handling does not run and
    // the dialog has to be ended here.
    Exchange(true);
    if (m_pMaterial)
        StoreSplatValues(m_Values, *m_pMaterial);
    EndModal(wxID_OK);
}
