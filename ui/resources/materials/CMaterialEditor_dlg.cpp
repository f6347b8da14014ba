/*
 * Edits one material on two private copies: m_Values holds what the text, number and check
 * controls show, m_Working holds the layers and splat settings. SetMaterial fills both and must
 * come before DoModal. Exchange moves m_Values to and from the controls, while the layer and splat
 * dialogs work on m_Working directly. OK reads the controls, checks them and only then has
 * StoreMaterial bring both copies into the caller's material. Row 0 of the layer list stands for a
 * new layer, so layer i sits in row i + 1.
 */
#include "ui/resources/materials/CMaterialEditor_dlg.h"

#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/CTexLayer.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/program/ProgramWindows.h"
#include "ui/resources/materials/CMaterialSplatEdit_dlg.h"
#include "ui/resources/materials/CTexLayerEdit_dlg.h"
#include "ui/resources/materials/MaterialDlgSupport.h"

using namespace platform::gui;
using namespace materials;
using Dlg = CMaterialEditor_dlg;

namespace
{
// The three colour factor edits are not in this table; the constructor adds them once the dialog
// is built, and Exchange needs them as much as the rest.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Material name and filename", 7, 5, 316, 48},
    {IDC_STATIC, DlgCtl::Static, "Name:", 14, 20, 30, 8},
    {Dlg::IDC_NAME, DlgCtl::Edit, nullptr, 46, 18, 120, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "File:", 14, 36, 30, 8},
    {Dlg::IDC_FILE, DlgCtl::Edit, nullptr, 46, 34, 250, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_FILE, DlgCtl::PushButton, "...", 300, 34, 16, 12},
    {IDC_STATIC, DlgCtl::GroupBox, "Texture/bump-map layers", 7, 58, 316, 82},
    {Dlg::IDC_LAYERS, DlgCtl::ListBox, nullptr, 14, 70, 238, 64, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_LAYER_NEW, DlgCtl::PushButton, "Copy/new", 258, 70, 58, 14},
    {Dlg::IDC_LAYER_EDIT, DlgCtl::PushButton, "Edit", 258, 88, 58, 14},
    {Dlg::IDC_LAYER_REMOVE, DlgCtl::PushButton, "Remove", 258, 106, 58, 14},
    {IDC_STATIC, DlgCtl::GroupBox, "Rendering options", 7, 145, 316, 98},
    {Dlg::IDC_BUMP, DlgCtl::CheckBox, "Enable bump-mapping", 14, 158, 92, 10},
    {IDC_STATIC, DlgCtl::Static, "Strength:", 110, 159, 34, 8},
    {Dlg::IDC_BUMP_STRENGTH, DlgCtl::Edit, nullptr, 146, 157, 40, 12, DS_BORDER | DS_CENTRE},
    {Dlg::IDC_STRATA, DlgCtl::CheckBox, "Enable strata overlay", 14, 176, 92, 10},
    {IDC_STATIC, DlgCtl::Static, "File name:", 110, 177, 34, 8},
    {Dlg::IDC_STRATA_FILE, DlgCtl::Edit, nullptr, 146, 175, 150, 12, DS_BORDER},
    {Dlg::IDC_BROWSE_STRATA, DlgCtl::PushButton, "...", 300, 175, 16, 12},
    {IDC_STATIC, DlgCtl::Static, "Scale:", 110, 193, 34, 8},
    {Dlg::IDC_STRATA_SCALE, DlgCtl::Edit, nullptr, 146, 191, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Strength:", 200, 193, 34, 8},
    {Dlg::IDC_STRATA_STRENGTH, DlgCtl::Edit, nullptr, 236, 191, 40, 12, DS_BORDER | DS_CENTRE},
    {Dlg::IDC_COLMOD, DlgCtl::CheckBox, "Enable colour balancing", 14, 210, 92, 10},
    {IDC_STATIC, DlgCtl::Static, "Specular strength:", 14, 227, 90, 8},
    {Dlg::IDC_SPECULAR, DlgCtl::Edit, nullptr, 110, 225, 40, 12, DS_BORDER | DS_CENTRE},
    {Dlg::IDC_SPLAT, DlgCtl::PushButton, "Splat settings...", 100, 250, 66, 14},
    {Dlg::IDC_PREVIEW, DlgCtl::PushButton, "Preview", 170, 250, 46, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 223, 250, 48, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 275, 250, 48, 14},
};
const DlgTemplate kTemplate{"Material Editor", 330, 270, DF_NONE, kControls, std::size(kControls)};
const int kFactorIds[3] = {Dlg::IDC_COLMOD_R, Dlg::IDC_COLMOD_G, Dlg::IDC_COLMOD_B};
} // namespace

CMaterialEditor_dlg::CMaterialEditor_dlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    AddFactorEdits(this, kFactorIds, 110, 208, 40, 12, 44);
    AddHelpLink(this, 7, 5);
    Bind(wxEVT_LISTBOX, &Dlg::OnLayerSelect, this, DlgId(IDC_LAYERS));
    Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnLayerDoubleClick, this, DlgId(IDC_LAYERS));
    Bind(wxEVT_BUTTON, &Dlg::OnLayerNew, this, DlgId(IDC_LAYER_NEW));
    Bind(wxEVT_BUTTON, &Dlg::OnLayerEdit, this, DlgId(IDC_LAYER_EDIT));
    Bind(wxEVT_BUTTON, &Dlg::OnLayerRemove, this, DlgId(IDC_LAYER_REMOVE));
    Bind(wxEVT_BUTTON, &Dlg::OnBrowseFile, this, DlgId(IDC_BROWSE_FILE));
    Bind(wxEVT_BUTTON, &Dlg::OnBrowseStrata, this, DlgId(IDC_BROWSE_STRATA));
    Bind(wxEVT_BUTTON, &Dlg::OnSplat, this, DlgId(IDC_SPLAT));
    Bind(wxEVT_BUTTON, &Dlg::OnPreview, this, DlgId(IDC_PREVIEW));
    // Bound handlers run before wxDialog's own OK handling, and OnOK does not skip the event, so
    // pressing OK closes the dialog only through the EndModal there. Cancel has no handler here
    // and is left to wxDialog.
    Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
}

bool CMaterialEditor_dlg::SetMaterial(CMaterial* pMaterial)
{
    if (!pMaterial)
        return false;
    m_Values = MaterialValuesOf(*pMaterial);
    // The pointer is kept for OnOK, so the material must outlive the dialog.
    m_pMaterial = pMaterial;
    return pMaterial->CopyTo(&m_Working);
}

int CMaterialEditor_dlg::DoModal()
{
    // Without a window, as when the constructor could not build the dialog, the answer is the same
    // as for Cancel, so callers need no separate check.
    if (!GetHandle())
        return platform::IDCANCEL;
    Exchange(false);
    UpdateLayerList();
    return RunModal(*this);
}

wxListBox* CMaterialEditor_dlg::Layers() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LAYERS);
}

bool CMaterialEditor_dlg::Exchange(bool save)
{
    MaterialValues& v = m_Values;
    // The chain stops at the first control that fails, so on saving the fields after it keep their
    // old values. Callers therefore give up on false before they use m_Values.
    return ExchangeText(this, IDC_NAME, v.Name, save) && ExchangeText(this, IDC_FILE, v.FileName, save) &&
           ExchangeCheck(this, IDC_BUMP, v.Bump, save) && ExchangeFloat(this, IDC_BUMP_STRENGTH, v.BumpStrength, save) &&
           ExchangeCheck(this, IDC_STRATA, v.Strata, save) && ExchangeText(this, IDC_STRATA_FILE, v.StrataFile, save) &&
           ExchangeFloat(this, IDC_STRATA_SCALE, v.StrataScale, save) &&
           ExchangeFloat(this, IDC_STRATA_STRENGTH, v.StrataStrength, save) &&
           ExchangeCheck(this, IDC_COLMOD, v.ColMod, save) && ExchangeFloat(this, IDC_COLMOD_R, v.R, save) &&
           ExchangeFloat(this, IDC_COLMOD_G, v.G, save) && ExchangeFloat(this, IDC_COLMOD_B, v.B, save) &&
           ExchangeFloat(this, IDC_SPECULAR, v.Specular, save);
}

int CMaterialEditor_dlg::SelectedRow() const
{
    return materials::SelectedListRow(Layers());
}

void CMaterialEditor_dlg::SelectRow(int row)
{
    materials::SelectListRow(Layers(), row);
}

void CMaterialEditor_dlg::UpdateLayerList()
{
    std::vector<std::string> entries;
    for (int i = 0; i < m_Working.nLayers(); ++i)
    {
        CTexLayer* pLayer = nullptr;
        // The number shown equals the list row: layer 0 reads "1: ..." and stands in row 1, below
        // the new-layer row.
        if (m_Working.GetLayer(i, &pLayer))
            entries.push_back(std::to_string(i + 1) + ": " + LayerDescription(*pLayer));
    }
    RefillList(Layers(), "<< new texture layer >>", entries, 0);
    UpdateButtons();
}

// The buttons follow the selected row: with none, all three are off; row 0 allows only creating;
// from row 1 on the first button copies and the other two work. The caption is left alone when
// nothing is selected.
void CMaterialEditor_dlg::UpdateButtons()
{
    const int row = SelectedRow();
    EnableDlgItem(this, IDC_LAYER_NEW, row >= 0);
    EnableDlgItem(this, IDC_LAYER_EDIT, row >= 1);
    EnableDlgItem(this, IDC_LAYER_REMOVE, row >= 1);
    if (row >= 0)
        SetDlgItemText(this, IDC_LAYER_NEW, row == 0 ? "Create" : "Copy");
}

void CMaterialEditor_dlg::OnLayerSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CMaterialEditor_dlg::OnLayerDoubleClick(wxCommandEvent&)
{
    wxCommandEvent unused;
    if (SelectedRow() == 0)
        OnLayerNew(unused);
    else if (SelectedRow() > 0)
        OnLayerEdit(unused);
}

void CMaterialEditor_dlg::EditLayer(int row)
{
    CTexLayer* pLayer = nullptr;
    // Rejects -1 for no selection and 0 for the new-layer row; row 1 is layer 0.
    if (row < 1 || !m_Working.GetLayer(row - 1, &pLayer))
        return;
    CTexLayerEdit_dlg dlg(this);
    // The dialog gets the layer inside m_Working, not a copy, so whatever it stores still waits
    // for this editor's OK. Its result is not needed, because the list is rebuilt either way.
    if (dlg.SetLayer(pLayer))
        dlg.DoModal();
    UpdateLayerList();
}

void CMaterialEditor_dlg::OnLayerNew(wxCommandEvent&)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    CTexLayer* pSource = nullptr;
    // The source is looked up before a layer is added, so a failed lookup leaves the working copy
    // as it was.
    if (row >= 1 && !m_Working.GetLayer(row - 1, &pSource))
        return;
    CTexLayer* pLayer = nullptr;
    if (!m_Working.AddLayer(&pLayer))
        return;
    if (pSource && !pSource->CopyTo(pLayer))
        ReportError("CMaterialEditor_dlg::OnBnClickedLayerCopyNew error:\r\n - cannot copy texture layer");
    // Set after CopyTo, so the new layer belongs to the working copy whatever the copying did to
    // Owner.
    pLayer->Owner = &m_Working;
    UpdateLayerList();
    // The count is also the row of the last layer: with two layers before, the new one is layer 2
    // in row 3. Cancelling the layer dialog does not take it out again.
    SelectRow(m_Working.nLayers());
    EditLayer(m_Working.nLayers());
    UpdateButtons();
}

void CMaterialEditor_dlg::OnLayerEdit(wxCommandEvent&)
{
    EditLayer(SelectedRow());
}

void CMaterialEditor_dlg::OnLayerRemove(wxCommandEvent&)
{
    const int row = SelectedRow();
    if (row < 1 || row > m_Working.nLayers())
        return;
    if (ShowQuery("Confirm delete?", platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) !=
        platform::IDOK)
        return;
    if (!RemoveLayerAt(m_Working, row - 1))
        ReportError("CMaterialEditor_dlg::OnBnClickedLayerRemove error:\r\n - cannot remove texture layer");
    // Moves to the row above, which always exists: removing the layer in row 1 selects row 0.
    // UpdateLayerList ends by setting the buttons from the selected row, so none are set here.
    SelectRow(row - 1);
    UpdateLayerList();
}

void CMaterialEditor_dlg::OnBrowseFile(wxCommandEvent&)
{
    // Typed text must be read first, because the Exchange(false) below rewrites the controls from
    // m_Values and would undo edits not yet read.
    if (!Exchange(true))
        return;
    const std::string climates = ClimatesDir();
    const std::string proposed = ProposedMaterialFile(m_Values.FileName, m_Values.Name, climates);
    std::string chosen;
    if (!ChooseFile(this, false, BrowseStart{GetFileDir(proposed), GetFileName(proposed)},
                    "M4TR Material Files (*.mat.xml)|*.mat.xml|", "mat.xml", chosen))
        return;
    m_Values.FileName = IsAbsolutePath(chosen) ? StoredName(chosen, climates) : chosen;
    Exchange(false);
}

void CMaterialEditor_dlg::OnBrowseStrata(wxCommandEvent&)
{
    if (!Exchange(true))
        return;
    const std::string climates = ClimatesDir();
    std::string chosen;
    if (!ChooseFile(this, true, BrowseStartFor(m_Values.StrataFile, climates),
                    ImageFilter(ImagePattern(MAPTYPE_RGB, false)), "", chosen))
        return;
    m_Values.StrataFile = StoredName(chosen, climates);
    Exchange(false);
}

void CMaterialEditor_dlg::OnSplat(wxCommandEvent&)
{
    CMaterialSplatEdit_dlg dlg(this);
    // Works on m_Working, so Cancel in this editor also drops what the splat dialog stored.
    dlg.SetMaterial(&m_Working);
    dlg.DoModal();
}

void CMaterialEditor_dlg::Preview()
{
    if (!Exchange(true))
        return;
    // The picture is only saved and shown for an open project.
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return;
    // A throwaway copy takes the current bump and colour settings. m_Working gets nothing from
    // m_Values here, so a preview leaves no trace in what OK or Cancel later acts on.
    CMaterial temp;
    if (!m_Working.CopyTo(&temp))
        return;
    temp.BumpEnabled = m_Values.Bump;
    temp.BumpStrength = m_Values.BumpStrength;
    temp.ColModEnabled = m_Values.ColMod;
    temp.ColModR = m_Values.R;
    temp.ColModG = m_Values.G;
    temp.ColModB = m_Values.B;
    CMapWrap map;
    if (!RenderMaterialPreview(temp, map))
    {
        ReportError("CMaterialEditor_dlg::OnBnClickedPreview error:\r\n - cannot create preview map");
        return;
    }
    const std::string path = NewPreviewPath();
    if (path.empty())
    {
        ReportError("CMaterialEditor_dlg::OnBnClickedPreview error:\r\n - cannot get the session's temporary folder");
        return;
    }
    CreateDir(GetFileDir(path));
    // Only a file that was written is handed to the viewer.
    if (!pGroup->SaveMapFile2(&map, path.c_str()) || !myPathFileExists(path))
    {
        ReportError("CMaterialEditor_dlg::OnBnClickedPreview error:\r\n - cannot save preview image '" + path + "'");
        return;
    }
    if (!ProgramWindows().HelpLauncher().OpenFile(path))
        ReportError("CMaterialEditor_dlg::OnBnClickedPreview error:\r\n - cannot open '" + path + "'");
}

void CMaterialEditor_dlg::OnPreview(wxCommandEvent&)
{
    Preview();
}

// Each check that fails returns without EndModal, so the dialog stays open with the user's input.
// The busy check comes right before the write, so a calculation begun while the dialog was open is
// caught as well.
void CMaterialEditor_dlg::OnOK(wxCommandEvent&)
{
    if (!m_pMaterial || !Exchange(true))
        return;
    std::string storedFile;
    // An empty answer means the values are accepted; storedFile then carries the file name on to
    // StoreMaterial.
    const std::string refusal = CheckMaterialValues(m_Values, ClimatesDir(), storedFile);
    if (!refusal.empty())
    {
        ShowNotification(refusal, platform::MB_ICONINFORMATION);
        return;
    }
    // Tile workers read the material while a calculation runs.
    if (AppShell().IsProjectBusy())
    {
        ShowNotification(kBusyMaterialMessage, platform::MB_ICONWARNING);
        return;
    }
    if (!StoreMaterial(m_Values, storedFile, m_Working, *m_pMaterial))
    {
        ReportError("CMaterialEditor_dlg::OnOK error:\r\n - cannot copy the material");
        return;
    }
    EndModal(wxID_OK);
}

bool RunMaterialEditor(CMaterial& material, wxWindow* parent)
{
    CMaterialEditor_dlg dlg(parent);
    if (!dlg.SetMaterial(&material))
        return false;
    // True implies that the material was written, since OnOK ends the dialog with OK only after
    // StoreMaterial succeeded.
    return dlg.DoModal() == platform::IDOK;
}

// Gives callers that know only the app shell a way to the editor; they pass no window, as the main
// frame serves as parent.
bool CProgramAppShell::EditMaterial(CMaterial& material)
{
    return RunMaterialEditor(material, ProgramObjects().MainFrame);
}
