/*
 * Edits one texture layer through a copy of its values. SetLayer fills the copy, DoModal shows it,
 * and Exchange moves all fields in either direction. OK reads the controls, lets CheckLayerValues
 * judge the copy and only then hands it to StoreLayerValues; a failed exchange or a refusal keeps
 * the dialog open with the user's input. SetLayer must come before DoModal, or no layer is bound
 * to receive the values.
 */
#include "ui/resources/materials/CTexLayerEdit_dlg.h"

#include <wx/choice.h>
#include <wx/wx.h>

#include "app/CTexLayer.h"
#include "base/Log.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "ui/resources/materials/MaterialDlgSupport.h"

using namespace platform::gui;
using namespace materials;
using Dlg = CTexLayerEdit_dlg;

namespace
{
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Texture settings", 7, 5, 236, 82},
    {IDC_STATIC, DlgCtl::Static, "File name:", 14, 19, 40, 8},
    {Dlg::IDC_TEXFILE, DlgCtl::Edit, nullptr, 56, 17, 160, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_TEX, DlgCtl::PushButton, "...", 220, 17, 16, 12},
    {IDC_STATIC, DlgCtl::Static, "Weighting:", 14, 35, 40, 8},
    {Dlg::IDC_TEXWEIGHT, DlgCtl::Edit, nullptr, 56, 33, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Blending:", 110, 35, 34, 8},
    {Dlg::IDC_BLEND, DlgCtl::ComboList, nullptr, 146, 32, 70, 14},
    {Dlg::IDC_COLMOD, DlgCtl::CheckBox, "Enable colour balancing", 14, 51, 120, 10},
    {IDC_STATIC, DlgCtl::GroupBox, "Bump map settings", 7, 92, 236, 46},
    {IDC_STATIC, DlgCtl::Static, "File name:", 14, 106, 40, 8},
    {Dlg::IDC_BUMPFILE, DlgCtl::Edit, nullptr, 56, 104, 160, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_BUMP, DlgCtl::PushButton, "...", 220, 104, 16, 12},
    {IDC_STATIC, DlgCtl::Static, "Weighting:", 14, 122, 40, 8},
    {Dlg::IDC_BUMPWEIGHT, DlgCtl::Edit, nullptr, 56, 120, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::GroupBox, "Resolution settings", 7, 143, 236, 48},
    {IDC_STATIC, DlgCtl::Static, "Set res:", 14, 157, 40, 8},
    {Dlg::IDC_LAYERRES, DlgCtl::Edit, nullptr, 56, 155, 40, 12, DS_BORDER | DS_CENTRE},
    {Dlg::IDC_USETEXRES, DlgCtl::CheckBox, "Relative to TX/HF", 110, 156, 100, 10},
    {IDC_STATIC, DlgCtl::Static, "Min. res:", 14, 173, 40, 8},
    {Dlg::IDC_MINRES, DlgCtl::Edit, nullptr, 56, 171, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Max. res:", 110, 173, 34, 8},
    {Dlg::IDC_MAXRES, DlgCtl::Edit, nullptr, 146, 171, 40, 12, DS_BORDER | DS_CENTRE},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 139, 198, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 193, 198, 50, 14},
};
const DlgTemplate kTemplate{"Layer Editor", 250, 219, DF_NONE, kControls, std::size(kControls)};
// Red, green, blue: AddFactorEdits picks the tint by position, so the order matters.
const int kFactorIds[3] = {Dlg::IDC_COLMOD_R, Dlg::IDC_COLMOD_G, Dlg::IDC_COLMOD_B};
} // namespace

CTexLayerEdit_dlg::CTexLayerEdit_dlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    // The factor edits are a tinted control class of their own and so are not in the table. With a
    // start of 14 and a step of 44 their left edges lie at 14, 58 and 102; a width of 40 leaves
    // gaps of 4.
    AddFactorEdits(this, kFactorIds, 14, 65, 40, 12, 44);
    if (auto* blend = GetDlgItemAs<wxChoice>(this, IDC_BLEND))
    {
        // The order fixes the stored number: Exchange treats row 1, "Modulate", as blend 1 and row
        // 0 as blend 0.
        blend->Append("Add");
        blend->Append("Modulate");
    }
    AddHelpLink(this, 7, 6);
    Bind(wxEVT_BUTTON, &Dlg::OnBrowse, this, DlgId(IDC_BROWSE_TEX));
    Bind(wxEVT_BUTTON, &Dlg::OnBrowse, this, DlgId(IDC_BROWSE_BUMP));
    Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
}

bool CTexLayerEdit_dlg::SetLayer(CTexLayer* pLayer)
{
    // On false an earlier layer stays bound with its values.
    if (!pLayer)
        return false;
    m_pLayer = pLayer;
    m_Values = LayerValuesOf(*pLayer);
    return true;
}

int CTexLayerEdit_dlg::DoModal()
{
    if (!GetHandle())
        return platform::IDCANCEL;
    Exchange(false);
    return RunModal(*this);
}

bool CTexLayerEdit_dlg::Exchange(bool save)
{
    TexLayerValues& v = m_Values;
    // The chain stops at the first field that fails, so the user sees one message at a time. When
    // saving, the fields before it are then already new in m_Values and those after it still old;
    // with a bad texture weighting, for example, the file name is taken but the bump settings are
    // not. Callers must therefore not use the values after false.
    bool ok = ExchangeText(this, IDC_TEXFILE, v.TexFile, save) && ExchangeFloat(this, IDC_TEXWEIGHT, v.TexWeight, save) &&
              ExchangeCheck(this, IDC_COLMOD, v.ColMod, save) && ExchangeFloat(this, IDC_COLMOD_R, v.R, save) &&
              ExchangeFloat(this, IDC_COLMOD_G, v.G, save) && ExchangeFloat(this, IDC_COLMOD_B, v.B, save) &&
              ExchangeText(this, IDC_BUMPFILE, v.BumpFile, save) &&
              ExchangeFloat(this, IDC_BUMPWEIGHT, v.BumpWeight, save) &&
              ExchangeInt(this, IDC_LAYERRES, v.LayerRes, save) && ExchangeCheck(this, IDC_USETEXRES, v.UseTexRes, save) &&
              ExchangeInt(this, IDC_MINRES, v.MinRes, save) && ExchangeInt(this, IDC_MAXRES, v.MaxRes, save);
    if (auto* blend = GetDlgItemAs<wxChoice>(this, IDC_BLEND))
    {
        // No selection, which the control reports as -1, also becomes 0.
        if (save)
            v.Blend = blend->GetSelection() == 1 ? 1 : 0;
        else
            blend->SetSelection(v.Blend == 1 ? 1 : 0);
    }
    return ok;
}

void CTexLayerEdit_dlg::Browse(int editId)
{
    // Going on after a bad number would let the final Exchange(false) replace the user's text with
    // the old value.
    if (!Exchange(true))
        return;
    std::string& text = editId == IDC_TEXFILE ? m_Values.TexFile : m_Values.BumpFile;
    const std::string climates = ClimatesDir();
    std::string chosen;
    if (!ChooseFile(this, true, BrowseStartFor(text, climates), ImageFilter(ImagePattern(MAPTYPE_RGB, false)), "",
                    chosen))
        return;
    text = StoredName(chosen, climates);
    Exchange(false);
}

void CTexLayerEdit_dlg::OnBrowse(wxCommandEvent& event)
{
    Browse(event.GetId() == DlgId(IDC_BROWSE_TEX) ? IDC_TEXFILE : IDC_BUMPFILE);
}

void CTexLayerEdit_dlg::OnOK(wxCommandEvent&)
{
    if (!Exchange(true))
        return;
    // The returned text is the message itself, and an empty one means accepted. It is checked
    // before anything is stored, so a refused entry never reaches the layer.
    const std::string refusal = CheckLayerValues(m_Values, ClimatesDir());
    if (!refusal.empty())
    {
        ShowNotification(refusal, platform::MB_ICONINFORMATION);
        return;
    }
    if (m_pLayer)
        StoreLayerValues(m_Values, *m_pLayer);
    EndModal(wxID_OK);
}
