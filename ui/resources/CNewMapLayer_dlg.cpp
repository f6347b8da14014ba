/*
 * Collects the name, type, size and tiling of a new map layer and lets the dialog close with OK
 * only when the input passes its checks. DoModal takes a starting size from an existing project
 * map and fills the controls. After that, Exchange moves values between members and controls,
 * while the handlers keep the list of tile formats matched to the name and type. m_Writing marks
 * the dialog's own writes, so that OnNameChanged ignores them. OnOk reads the fields strictly,
 * then checks the name, asks about overwriting, and checks the size last.
 */
#include "ui/resources/CNewMapLayer_dlg.h"

#include <iterator>

#include <wx/choice.h>
#include <wx/spinbutt.h>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/frame/CommandDialogRules.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/PaneRules.h"

using namespace platform::gui;

namespace
{
using NewLayerDlg = CNewMapLayer_dlg;

const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Layer name:", 7, 9, 50, 8},
    {NewLayerDlg::IDC_NAME, DlgCtl::Edit, nullptr, 60, 7, 140, 13},
    {IDC_STATIC, DlgCtl::Static, "Layer type:", 7, 27, 50, 8},
    {NewLayerDlg::IDC_MAPTYPE, DlgCtl::ComboList, nullptr, 60, 25, 90, 14},
    {IDC_STATIC, DlgCtl::Static, "Width:", 7, 46, 50, 8},
    {NewLayerDlg::IDC_WIDTH, DlgCtl::Edit, nullptr, 60, 44, 45, 13},
    {IDC_STATIC, DlgCtl::Static, "Height:", 115, 46, 35, 8},
    {NewLayerDlg::IDC_HEIGHT, DlgCtl::Edit, nullptr, 155, 44, 45, 13},
    {NewLayerDlg::IDC_MOSAIC, DlgCtl::CheckBox, "Split map into tiles (mosaic map)", 7, 64, 160, 10},
    {IDC_STATIC, DlgCtl::Static, "Tile size:", 17, 81, 40, 8},
    {NewLayerDlg::IDC_TILESIZE, DlgCtl::Edit, nullptr, 60, 79, 40, 13},
    {NewLayerDlg::IDC_TILESPIN, DlgCtl::UpDown, nullptr, 100, 79, 10, 13},
    {IDC_STATIC, DlgCtl::Static, "File format:", 17, 99, 40, 8},
    {NewLayerDlg::IDC_FORMAT, DlgCtl::ComboList, nullptr, 60, 97, 60, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 95, 120, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 150, 120, 50, 14},
};
const DlgTemplate kTemplate{"New map layer", 207, 141, DF_NONE, kControls, std::size(kControls)};

const char* const kHelpPage = "/docs/doku.php?id=m4tr:userguide:ops:layers:newlayer";

// The size of a project map; false when there is no such map or it has no pixels.
bool ProjectMapSize(const char* name, int& width, int& height)
{
    // On failure width and height are left untouched, which lets the caller try another map or
    // keep the values it had.
    CMapWrap* pMap = nullptr;
    if (!GetMap(name, &pMap) || !pMap || pMap->GetWidth() == 0 || pMap->GetHeight() == 0)
        return false;
    width = pMap->GetWidth();
    height = pMap->GetHeight();
    return true;
}
} // namespace

CNewMapLayer_dlg::CNewMapLayer_dlg(wxWindow* parent)
{
    // Without a built window nothing is bound, and DoModal returns IDCANCEL because there is no
    // handle.
    if (!BuildDialog(this, parent, kTemplate))
        return;
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnNameChanged(); }, DlgId(IDC_NAME));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnCbnSelchangeMaptypeCombo(); }, DlgId(IDC_MAPTYPE));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChanged(); }, DlgId(IDC_FORMAT));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMosaicClicked(); }, DlgId(IDC_MOSAIC));
    // The up arrow asks for a change of zero or less, the down arrow for a
    // positive one; the dialog sets the size itself.
    Bind(
        wxEVT_SPIN_UP,
        [this](wxSpinEvent& e)
        {
            // Vetoing keeps the control's own position where it is, so it can't run into the end
            // of its range; the arrows serve purely as two buttons.
            e.Veto();
            OnSpin(-1);
        },
        DlgId(IDC_TILESPIN));
    Bind(
        wxEVT_SPIN_DOWN,
        [this](wxSpinEvent& e)
        {
            e.Veto();
            OnSpin(1);
        },
        DlgId(IDC_TILESPIN));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

CNewMapLayer_dlg::~CNewMapLayer_dlg() = default; // the link is a child window

int CNewMapLayer_dlg::DoModal()
{
    if (!GetHandle())
        return platform::IDCANCEL;
    OnInitDialog();
    return RunModal(*this);
}

void CNewMapLayer_dlg::OnInitDialog()
{
    // HF is tried first and DM only if HF gives no size. If neither does, Width and Height keep
    // the values they had before.
    if (!ProjectMapSize("HF", Width, Height))
        ProjectMapSize("DM", Width, Height);
    if (auto* pType = GetDlgItemAs<wxChoice>(this, IDC_MAPTYPE))
    {
        pType->Clear();
        for (const NewLayerType& t : NewLayer_Types())
            pType->Append(t.Entry);
        pType->SetSelection(0);
        // SetSelection sends no event, so MapType is set by hand to agree with the first entry.
        // Each DoModal therefore starts from the first type, whatever MapType held before.
        MapType = NewLayer_Types().front().MapType;
    }
    Exchange(true);
    // Needs MapType and LayerName settled, since both choose the format list.
    PrepareFormatCombo();
    EnableTileControls();
    if (!m_pLink)
    {
        m_pLink = new CShellLinkCtrl;
        if (m_pLink->Create(this, "On-line help", WizardPane_HelpUrl(kHelpPage)))
        {
            m_pLink->Show();
            m_pLink->PlaceInDialog(7, 5, CShellLinkCtrl::PLACE_FROM_BOTTOM);
        }
    }
}

// With toDialog the members go out and strict has no effect. Reading back has two forms: the loose
// one takes the numbers as they stand, for use while the user is still editing, and the strict one
// returns false at the first number that ExchangeInt rejects, leaving the later ones unread.
bool CNewMapLayer_dlg::Exchange(bool toDialog, bool strict)
{
    if (toDialog)
    {
        m_Writing = true;
        // A name box that already shows the member's text is left alone.
        if (GetDlgItemText(this, IDC_NAME) != LayerName)
            SetDlgItemText(this, IDC_NAME, LayerName);
        SetDlgItemInt(this, IDC_WIDTH, Width);
        SetDlgItemInt(this, IDC_HEIGHT, Height);
        SetDlgItemInt(this, IDC_TILESIZE, TileSize);
        CheckDlgButton(this, IDC_MOSAIC, Mosaic);
        m_Writing = false;
        return true;
    }
    LayerName = GetDlgItemText(this, IDC_NAME);
    // Must be read before the strict numbers, because it decides whether the tile size is looked
    // at. For a plain map TileSize keeps its former value.
    Mosaic = IsDlgButtonChecked(this, IDC_MOSAIC);
    if (!strict)
    {
        Width = GetDlgItemInt(this, IDC_WIDTH);
        Height = GetDlgItemInt(this, IDC_HEIGHT);
        TileSize = GetDlgItemInt(this, IDC_TILESIZE);
        return true;
    }
    // The tile size counts only for a mosaic.
    return ExchangeInt(this, IDC_WIDTH, Width, true) && ExchangeInt(this, IDC_HEIGHT, Height, true) &&
           (!Mosaic || ExchangeInt(this, IDC_TILESIZE, TileSize, true));
}

// Goes by the Mosaic member, not the check box, so the member has to be brought up to date first.
void CNewMapLayer_dlg::EnableTileControls()
{
    for (const int id : {IDC_TILESIZE, IDC_TILESPIN, IDC_FORMAT})
        EnableDlgItem(this, id, Mosaic);
}

// Rebuilds the list for the current name and type. If no list or no formats are found, the box
// stays empty and FileFormat is unchanged.
void CNewMapLayer_dlg::PrepareFormatCombo()
{
    auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT);
    if (!pFormat)
        return;
    pFormat->Clear();
    // A project map of this name may carry its own list.
    CVarList* pList = nullptr;
    if (!GetFormatListData(LayerName.empty() ? nullptr : LayerName.c_str(), MapType, &pList) || !pList)
        return;
    const std::vector<std::string> formats = NewLayer_TileFormats(pList);
    if (formats.empty())
        return;
    for (const std::string& ext : formats)
        pFormat->Append(wxString::FromUTF8(ext));
    // A format already in FileFormat is handed over as the one to look for. An empty FileFormat
    // takes whatever entry ends up selected, so the caller gets a value even if the user never
    // touches the box.
    pFormat->SetSelection(NewLayer_PickFormat(formats, FileFormat));
    if (FileFormat.empty())
        FileFormat = pFormat->GetStringSelection().utf8_string();
}

void CNewMapLayer_dlg::OnNameChanged()
{
    if (m_Writing)
        return;
    LayerName = GetDlgItemText(this, IDC_NAME);
    // The format list can depend on the name, so it is rebuilt with each change of the text.
    PrepareFormatCombo();
}

// An entry that maps to no type is logged, and MapType and the format list stay as they were.
void CNewMapLayer_dlg::OnCbnSelchangeMaptypeCombo()
{
    auto* pType = GetDlgItemAs<wxChoice>(this, IDC_MAPTYPE);
    const int type = pType ? NewLayer_TypeOfEntry(pType->GetStringSelection().utf8_string()) : -1;
    if (type < 0)
    {
        ReportError("CNewMapLayer_dlg::OnCbnSelchangeMaptypeCombo error:\r\n - cannot get map type");
        return;
    }
    MapType = type;
    // The chosen format stays chosen when the new type's list holds it.
    if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT); pFormat && pFormat->GetSelection() >= 0)
        FileFormat = pFormat->GetStringSelection().utf8_string();
    PrepareFormatCombo();
}

void CNewMapLayer_dlg::OnFormatChanged()
{
    if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT); pFormat && pFormat->GetSelection() >= 0)
        FileFormat = pFormat->GetStringSelection().utf8_string();
}

void CNewMapLayer_dlg::OnMosaicClicked()
{
    // Brings Mosaic up to date for EnableTileControls; the loose form accepts half-typed numbers
    // without stopping the user.
    Exchange(false);
    EnableTileControls();
}

void CNewMapLayer_dlg::OnSpin(int delta)
{
    // The write below refreshes all fields, so all must be read first. If the user had typed a
    // width of 8192 over 4096, leaving this out would put 4096 back at the next arrow click.
    Exchange(false);
    TileSize = wizpanes::HFSpinTile(TileSize, delta);
    Exchange(true);
}

void CNewMapLayer_dlg::OnOk()
{
    if (!Exchange(false, true))
        return;
    // Cleared on each attempt. The user may agree to overwrite one layer, be stopped by the size
    // check, and then enter a new name; the earlier consent must not carry over to it.
    OverwriteAgreed = false;
    if (LayerName.empty())
    {
        ShowNotification("Layer name is empty.", platform::MB_ICONINFORMATION);
        return;
    }
    // The name becomes a folder and file names and is quoted in restore scripts.
    if (!NewLayer_IsValidName(LayerName))
    {
        ShowNotification("Layer name must be a plain name: no quotes, slashes, colons, \"..\" or control "
                         "characters.",
                         platform::MB_ICONINFORMATION);
        return;
    }
    // A map with a width of zero doesn't count as existing, so no question is asked for it.
    // Declining returns to the open dialog with the entries intact.
    if (CMapWrap* pMap = nullptr; GetMap(LayerName.c_str(), &pMap) && pMap && pMap->GetWidth() != 0)
    {
        if (ShowQuery("Layer '" + LayerName + "' already exists. Overwrite?",
                      platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) != platform::IDOK)
            return;
        OverwriteAgreed = true;
    }
    const NewLayerVerdict verdict = NewLayer_Check(Width, Height, Mosaic, TileSize);
    if (!verdict.Message.empty())
    {
        ShowNotification(verdict.Message, platform::MB_ICONINFORMATION);
        // The check may propose tiling instead. The box is then ticked and the tile fields
        // enabled, but the dialog stays open so the user can look at tile size and format; the
        // next OK runs all checks again, including the overwrite question.
        if (verdict.SwitchToMosaic)
        {
            Mosaic = true;
            Exchange(true);
            EnableTileControls();
        }
        return;
    }
    EndModal(wxID_OK);
}
