/*
 * Runs a block of resolution and tiling controls inside a pane dialog. Attach must come first,
 * since the exchange, enabling and read-out methods do nothing without a dialog. User events then
 * take one path: the controls are read into the public members, the members are adjusted if
 * needed, and UpdateInfo derives the read-outs and the state of Next. The group's own writes to
 * the edits are marked by m_Writing, so that OnEdit does not take them for typing.
 */
#include "ui/wizard/panes/CResTilingGroup.h"

#include <utility>
#include <wx/spinbutt.h>
#include <wx/wx.h>

#include "ui/wizard/panes/PaneSupport.h"

using namespace platform::gui;

void CResTilingGroup::AppendControls(std::vector<DlgControl>& table, const ResTilingRow& row, int x, int y)
{
    // Each box has a line of its own; the toolkit's spin buttons are wider
    // than their table place (about 36 units), so the read-out stands clear
    // of them, and it keeps the rest of the line: the largest size ("8192 x
    // 8192 pixels") and the longest note ("mosaic with one tile?") show whole.
    const DlgControl rows[] = {
        {row.HiResId, DlgCtl::CheckBox, row.HiResText, x, y, 190, 10},
        {IDC_STATIC, DlgCtl::Static, row.RatioLabel, x + 4, y + 15, 44, 8},
        {row.RatioId, DlgCtl::Edit, nullptr, x + 50, y + 13, 24, 12, DS_BORDER | DS_CENTRE},
        {row.RatioSpinId, DlgCtl::UpDown, nullptr, x + 76, y + 13, 10, 12},
        {row.SizeTextId, DlgCtl::Edit, nullptr, x + 113, y + 15, 83, 10, DS_READONLY},
        {row.MosaicId, DlgCtl::CheckBox, "Split map into tiles (mosaic map)", x, y + 29, 190, 10},
        {IDC_STATIC, DlgCtl::Static, row.TileLabel, x + 4, y + 44, 44, 8},
        {row.TileId, DlgCtl::Edit, nullptr, x + 50, y + 42, 24, 12, DS_BORDER | DS_CENTRE},
        {row.TileSpinId, DlgCtl::UpDown, nullptr, x + 76, y + 42, 10, 12},
        {row.TileTextId, DlgCtl::Edit, nullptr, x + 113, y + 44, 83, 10, DS_READONLY},
    };
    table.insert(table.end(), std::begin(rows), std::end(rows));
}

// The handlers capture this, so the group must outlive their use by the dialog. pane is kept as a
// pointer and read at each UpdateInfo, so it must stay valid too; null is allowed.
void CResTilingGroup::Attach(wxWindow* dlg, const CResTilingFields* pane, std::function<void()> enableControls,
                             std::function<void(bool)> setNextEnabled)
{
    m_pDlg = dlg;
    m_pPane = pane;
    m_EnableControls = std::move(enableControls);
    m_SetNextEnabled = std::move(setNextEnabled);
    dlg->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdit(); }, m_Row.RatioId);
    dlg->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdit(); }, m_Row.TileId);
    dlg->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnHiResClick(); }, m_Row.HiResId);
    dlg->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMosaicClick(); }, m_Row.MosaicId);
    wizpanes::BindSpinSteps(dlg, m_Row.RatioSpinId, [this](int step) { OnSpin(true, step); });
    wizpanes::BindSpinSteps(dlg, m_Row.TileSpinId, [this](int step) { OnSpin(false, step); });
}

bool CResTilingGroup::Exchange(bool save)
{
    if (!m_pDlg)
        return false;
    if (save)
    {
        HiRes = IsDlgButtonChecked(m_pDlg, m_Row.HiResId);
        Mosaic = IsDlgButtonChecked(m_pDlg, m_Row.MosaicId);
        // The ratio is read first and a failure there leaves TileSize at its old value, while both
        // box values have already been taken.
        if (m_Row.StrictEdits)
            return ExchangeInt(m_pDlg, m_Row.RatioId, Ratio, true) && ExchangeInt(m_pDlg, m_Row.TileId, TileSize, true);
        Ratio = GetDlgItemInt(m_pDlg, m_Row.RatioId);
        TileSize = GetDlgItemInt(m_pDlg, m_Row.TileId);
        return true;
    }
    // Without the flag, writing the ratio would trigger OnEdit, which would read the old tile text
    // back into TileSize before the new value is written.
    m_Writing = true;
    CheckDlgButton(m_pDlg, m_Row.HiResId, HiRes);
    CheckDlgButton(m_pDlg, m_Row.MosaicId, Mosaic);
    SetDlgItemInt(m_pDlg, m_Row.RatioId, Ratio);
    SetDlgItemInt(m_pDlg, m_Row.TileId, TileSize);
    m_Writing = false;
    return true;
}

void CResTilingGroup::LoadFrom(const CResTilingFields& fields)
{
    HiRes = fields.HiResFlag;
    Ratio = fields.Ratio;
    Mosaic = fields.MosaicFlag;
    TileSize = fields.TileSize;
}

void CResTilingGroup::StoreTo(CResTilingFields& fields) const
{
    fields.HiResFlag = HiRes;
    fields.Ratio = Ratio;
    fields.MosaicFlag = Mosaic;
    fields.TileSize = TileSize;
}

void CResTilingGroup::EnableControls()
{
    if (!m_pDlg)
        return;
    // Reads the boxes themselves rather than the members, so it does not depend on an earlier
    // Exchange.
    const bool hiRes = IsDlgButtonChecked(m_pDlg, m_Row.HiResId);
    const bool mosaic = IsDlgButtonChecked(m_pDlg, m_Row.MosaicId);
    EnableDlgItem(m_pDlg, m_Row.RatioId, hiRes);
    EnableDlgItem(m_pDlg, m_Row.RatioSpinId, hiRes);
    EnableDlgItem(m_pDlg, m_Row.TileId, mosaic);
    EnableDlgItem(m_pDlg, m_Row.TileSpinId, mosaic);
}

void CResTilingGroup::UpdateInfo()
{
    if (!m_pDlg)
        return;
    // Without a pane, default field values stand in for the heightfield size.
    const CResTilingFields none;
    const ResTilingInfo info = ResTilingInfoOf(m_pPane ? *m_pPane : none, HiRes, Ratio, Mosaic, TileSize);
    SetDlgItemText(m_pDlg, m_Row.SizeTextId, info.SizeText);
    SetDlgItemText(m_pDlg, m_Row.TileTextId, info.TileText);
    if (m_SetNextEnabled)
        m_SetNextEnabled(info.Valid);
}

void CResTilingGroup::OnEdit()
{
    if (m_Writing)
        return;
    if (m_Row.StrictEdits)
    {
        // While a strict edit holds no integer, the read-outs and Next keep their last state.
        if (!Exchange(true))
            return;
    }
    else
    {
        Ratio = GetDlgItemInt(m_pDlg, m_Row.RatioId);
        TileSize = GetDlgItemInt(m_pDlg, m_Row.TileId);
    }
    UpdateInfo();
}

void CResTilingGroup::OnHiResClick()
{
    // A strict edit that holds no number stops here; the box keeps its tick.
    if (!Exchange(true))
        return;
    // With strict edits, clearing the box also resets the ratio to 1. It is written under the flag
    // because UpdateInfo follows anyway.
    if (m_Row.StrictEdits && !HiRes)
    {
        Ratio = 1;
        m_Writing = true;
        SetDlgItemInt(m_pDlg, m_Row.RatioId, Ratio);
        m_Writing = false;
    }
    // The dialog's rule includes the group's own, so EnableControls is called directly only when
    // no callback was given.
    if (m_EnableControls)
        m_EnableControls();
    else
        EnableControls();
    UpdateInfo();
}

void CResTilingGroup::OnMosaicClick()
{
    if (!Exchange(true))
        return;
    if (m_EnableControls)
        m_EnableControls();
    else
        EnableControls();
    UpdateInfo();
}

void CResTilingGroup::OnSpin(bool ratio, int delta)
{
    // Takes in typed text first, so that the step starts from what the edit shows.
    if (!Exchange(true))
        return;
    if (ratio)
        Ratio = ResTilingRatioStep(Ratio, delta);
    else
        TileSize = ResTilingTileStep(TileSize, delta);
    // OnEdit ignores this write, so the read-outs need the explicit update that follows.
    Exchange(false);
    UpdateInfo();
}
