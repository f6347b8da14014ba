/*
 * Runs a modal dialog that edits four multithreading settings: whether threading is on, whether
 * the core count is set by hand, that count, and whether to yield in the background. Opening it
 * loads the stored settings into members and then into the controls. Check box clicks and spin
 * arrows work on the members and write the resulting count back to the edit field. Settings are
 * stored only when OK passes its checks, so the members may differ from the stored values while
 * the dialog is open.
 */
#include "project/dialogs/CThreadSettingsDlg.h"

#include <algorithm>
#include <string>
#include <wx/spinbutt.h>
#include <wx/wx.h>

#include "app/LocalSettings.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
// The arrows are a control of their own beside the edit field, which ends at 65 + 30 = 95, so the
// code has to carry the number between them.
const DlgControl kControls[] = {
    {CThreadSettingsDlg::IDC_ENABLE, DlgCtl::CheckBox, "Enable multithreading", 7, 7, 130, 10},
    {CThreadSettingsDlg::IDC_OVERRIDE, DlgCtl::CheckBox, "Core count manual override", 7, 21, 130, 10},
    {IDC_STATIC, DlgCtl::Static, "Core count:", 17, 37, 45, 8},
    {CThreadSettingsDlg::IDC_CORECOUNT, DlgCtl::Edit, nullptr, 65, 35, 30, 12, DS_BORDER | DS_CENTRE},
    {CThreadSettingsDlg::IDC_SPIN, DlgCtl::UpDown, nullptr, 96, 35, 10, 12},
    {CThreadSettingsDlg::IDC_YIELD, DlgCtl::CheckBox, "Yield core when in background", 7, 53, 130, 10},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 33, 72, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 87, 72, 50, 14},
};
const DlgTemplate kTemplate{"Multithreading settings", 144, 93, DF_NONE, kControls, std::size(kControls)};
} // namespace

CThreadSettingsDlg::CThreadSettingsDlg(wxWindow* parent) : m_pParent(parent) {}

int CThreadSettingsDlg::DoModal()
{
    // The window is built and its handlers bound only on the first call; binding them again on a
    // later call would run each handler twice per event.
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_CHECKBOX, &CThreadSettingsDlg::OnCheckClicked, this, IDC_ENABLE);
        Bind(wxEVT_CHECKBOX, &CThreadSettingsDlg::OnCheckClicked, this, IDC_OVERRIDE);
        // An up arrow is a negative delta, as the Windows control reports it.
        Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { e.Veto(); OnDeltaposCoreCountSpin(-1); }, IDC_SPIN);
        Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { e.Veto(); OnDeltaposCoreCountSpin(1); }, IDC_SPIN);
        Bind(wxEVT_BUTTON, &CThreadSettingsDlg::OnOK, this, wxID_OK);
    }
    // Runs on every call, so a reopened dialog shows the stored settings and not edits left over
    // from a cancelled one.
    OnInitDialog();
    return RunModal(*this);
}

void CThreadSettingsDlg::OnInitDialog()
{
    // The member's present value is the fallback when nothing is stored.
    Enable = GetAppBoolOr("Local.Calc.ThreadManager.EnableMultithreading", Enable);
    const bool autoDetect = GetAppBoolOr("Local.Calc.ThreadManager.AutoDetectCoreCount", true);
    ManualOverride = !autoDetect;
    // The processors of the affinity mask, counting its first 32 bits.
    m_nProcessors = std::clamp(GetProcessProcessorCount(), 1, 32);
    if (autoDetect)
        CoreCount = m_nProcessors;
    else
        GetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &CoreCount);
    Yield = GetAppBoolOr("Local.Calc.ThreadManager.YieldInBgnd", Yield);
    DoDataExchange(false);
    UpdateControls();
}

bool CThreadSettingsDlg::DoDataExchange(bool save)
{
    // The chain stops at the first exchange that fails: a save with an unreadable count has
    // already updated Enable and ManualOverride but leaves Yield as it was.
    return ExchangeCheck(this, IDC_ENABLE, Enable, save) && ExchangeCheck(this, IDC_OVERRIDE, ManualOverride, save) &&
           ExchangeInt(this, IDC_CORECOUNT, CoreCount, save) && ExchangeCheck(this, IDC_YIELD, Yield, save);
}

void CThreadSettingsDlg::UpdateControls()
{
    EnableDlgItem(this, IDC_OVERRIDE, Enable);
    EnableDlgItem(this, IDC_SPIN, Enable);
    EnableDlgItem(this, IDC_CORECOUNT, Enable && ManualOverride);
    if (!Enable)
        CoreCount = 1;
    else if (!ManualOverride)
        CoreCount = m_nProcessors;
    SetDlgItemInt(this, IDC_CORECOUNT, CoreCount);
}

void CThreadSettingsDlg::OnCheckClicked(wxCommandEvent&)
{
    // A count that is no number yet is replaced by UpdateControls anyway.
    ExchangeCheck(this, IDC_ENABLE, Enable, true);
    ExchangeCheck(this, IDC_OVERRIDE, ManualOverride, true);
    ExchangeCheck(this, IDC_YIELD, Yield, true);
    UpdateControls();
}

void CThreadSettingsDlg::OnDeltaposCoreCountSpin(int delta)
{
    if (!DoDataExchange(true))
        return;
    // The sign is turned round here: up arrives as -1 and raises the count. With 8 processors, up
    // from 8 gives 9, which beeps and falls back to 8; down from a typed 12 gives 11 and also ends
    // at 8.
    CoreCount += delta < 0 ? 1 : -1;
    if (CoreCount < 1)
    {
        platform::MessageBeep(platform::BEEP_ICONWARNING);
        CoreCount = 1;
    }
    else if (CoreCount > m_nProcessors)
    {
        platform::MessageBeep(platform::BEEP_ICONWARNING);
        CoreCount = m_nProcessors;
    }
    SetDlgItemInt(this, IDC_CORECOUNT, CoreCount);
}

void CThreadSettingsDlg::OnOK(wxCommandEvent&)
{
    if (!DoDataExchange(true))
        return;
    if (CoreCount <= 0)
    {
        platform::MessageBox("Error: core count must be positive", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Unlike the arrows, a typed count may exceed the processor count, but only after
    // confirmation: 12 on 8 processors asks, 8 does not.
    if (CoreCount > m_nProcessors)
    {
        const std::string text = "You have set the core count to " + std::to_string(CoreCount) +
                                 ", but your system only has " + std::to_string(m_nProcessors) +
                                 " physical core(s). This setting may decrease calculation speed.\r\n\r\n"
                                 "Are you sure you want to use this setting?";
        if (ShowQuery(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
            return;
    }
    SetAppBool("Local.Calc.ThreadManager.EnableMultithreading", Enable);
    // Stored with the opposite sense to the check box, matching the inversion in OnInitDialog.
    SetAppBool("Local.Calc.ThreadManager.AutoDetectCoreCount", !ManualOverride);
    SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &CoreCount);
    SetAppBool("Local.Calc.ThreadManager.YieldInBgnd", Yield);
    EndModal(wxID_OK);
}
