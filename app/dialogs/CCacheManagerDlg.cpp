/*
 * Shows the mosaic cache settings for editing, checks them and stores them. The members hold the
 * working values: they are loaded from the settings at each DoModal, follow the controls while the
 * user types and clicks, and go back to the settings only in OnOK after CheckValues agrees. Field
 * colours and enabled states are derived from the members and the over-caching tick, so each
 * handler updates its member first and refreshes the display afterwards. ShowSettings works the
 * other way, from members to controls, and blocks OnNumberChanged meanwhile.
 */
#include "app/dialogs/CCacheManagerDlg.h"

#include "platform/gui/widgets/ShellLinkCtrl.h"

#include <initializer_list>
#include <string>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

namespace
{
// The labels share IDC_STATIC, so a label cannot be picked out by its ID; a control that the code
// must reach needs an ID of its own.
const DlgControl kControls[] = {
    {CCacheManagerDlg::IDC_MANUAL, DlgCtl::CheckBox, "Manual cache management", 7, 6, 103, 10},
    {CCacheManagerDlg::IDC_TILECOUNT, DlgCtl::Edit, nullptr, 90, 24, 40, 12, DS_BORDER | DS_CENTRE},
    {CCacheManagerDlg::IDC_OVERCACHE, DlgCtl::CheckBox, "Enable mosaic over-caching", 7, 41, 104, 10},
    {CCacheManagerDlg::IDC_TARGET, DlgCtl::Edit, nullptr, 90, 54, 40, 12, DS_BORDER | DS_CENTRE},
    {CCacheManagerDlg::IDC_MAXIMUM, DlgCtl::Edit, nullptr, 90, 68, 40, 12, DS_BORDER | DS_CENTRE},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 90, 104, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 144, 104, 50, 14},
    {IDC_STATIC, DlgCtl::Static, "Target (%):", 18, 56, 40, 8},
    {IDC_STATIC, DlgCtl::Static, "Maximum (%):", 18, 71, 48, 8},
    {IDC_STATIC, DlgCtl::Static, "Default cache tile count:", 7, 25, 79, 8},
    // The help link sits 7 units from the left and 6 above the bottom edge.
    {CCacheManagerDlg::IDC_HELPLINK, DlgCtl::Link, "On-line help", 7, 125 - 6 - 8, 60, 8},
};
const DlgTemplate kTemplate{"Mosaic cache settings", 201, 125, DF_NONE, kControls, std::size(kControls)};

const wxColour kLightRed(255, 200, 200);
const wxColour kLightGreen(200, 255, 200);
const wxColour kLightYellow(255, 255, 200);

// Does nothing when the dialog has no control of that ID.
void SetFieldColour(wxWindow* dlg, int id, const wxColour& colour)
{
    if (wxWindow* field = GetDlgItem(dlg, id))
    {
        field->SetBackgroundColour(colour); // an invalid colour restores the normal one
        field->Refresh();
    }
}

// One rule of a field's colour: the colour when the condition holds.
struct ColourRule
{
    bool Holds;
    wxColour Colour;
};

// A field in use takes the colour of the first rule that holds; otherwise,
// and when none holds, its normal colour.
void ColourField(wxWindow* dlg, int id, bool inUse, std::initializer_list<ColourRule> rules)
{
    // A default-made wxColour is invalid, which SetFieldColour passes on to bring back the normal
    // colour.
    wxColour colour;
    for (const ColourRule& rule : rules)
        if (inUse && rule.Holds)
        {
            colour = rule.Colour;
            break;
        }
    SetFieldColour(dlg, id, colour);
}

// The help pages are installed with the program.
std::string HelpPage(const char* page)
{
    return "file://" + ProgramState().ExeDir + "/Help/" + page;
}
} // namespace

CCacheManagerDlg::CCacheManagerDlg(wxWindow* parent) : m_pParent(parent) {}

// The window is built and its handlers are bound at the first call only; binding again would run
// each handler twice per event. The values are loaded at every call, so stored settings replace
// what a cancelled run left in the members.
int CCacheManagerDlg::DoModal()
{
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_CHECKBOX, &CCacheManagerDlg::OnManualClicked, this, IDC_MANUAL);
        Bind(wxEVT_CHECKBOX, &CCacheManagerDlg::OnOvercacheClicked, this, IDC_OVERCACHE);
        for (int id : {IDC_TILECOUNT, IDC_TARGET, IDC_MAXIMUM})
            Bind(wxEVT_TEXT, &CCacheManagerDlg::OnNumberChanged, this, id);
        Bind(wxEVT_BUTTON, &CCacheManagerDlg::OnOK, this, wxID_OK);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CCacheManagerDlg::OnInitDialog()
{
    // The cast gives null when the control is absent or of another class, and the link then simply
    // gets no target.
    if (auto* pLink = dynamic_cast<CShellLinkCtrl*>(GetDlgItem(this, IDC_HELPLINK)))
        pLink->SetTarget(HelpPage("MosaicCacheSettings.html"));

    // A missing setting or one of another type leaves the default.
    GetAppBool("Local.MosaicCache.AutoMode", AutoMode);
    GetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &DefaultCacheTileCount);
    GetAppBool("Local.MosaicCache.OvercacheFlag", OvercacheFlag);
    GetAppValue("Local.MosaicCache.OvercacheTarget", VarID_int, &OvercacheTarget);
    GetAppValue("Local.MosaicCache.CompactorThreshold", VarID_int, &CacheMaximum);

    ShowSettings();
    RefreshStates();
}

void CCacheManagerDlg::ShowSettings()
{
    m_Initialised = false; // the fields' change notices must not overwrite the members
    // The tick box shows the opposite of the member: ticked means manual, thus AutoMode false.
    CheckDlgButton(this, IDC_MANUAL, !AutoMode);
    CheckDlgButton(this, IDC_OVERCACHE, OvercacheFlag);
    SetDlgItemInt(this, IDC_TILECOUNT, DefaultCacheTileCount);
    SetDlgItemInt(this, IDC_TARGET, OvercacheTarget);
    SetDlgItemInt(this, IDC_MAXIMUM, CacheMaximum);
    m_Initialised = true;
}

void CCacheManagerDlg::RefreshStates()
{
    ColourTileCount();
    ColourTarget();
    ColourMaximum();
    UpdateEnabledStates();
}

// The tile count and the over-caching tick can be changed in manual mode only; the two percentages
// need the over-caching tick as well.
void CCacheManagerDlg::UpdateEnabledStates()
{
    const bool manual = !AutoMode;
    EnableDlgItem(this, IDC_TILECOUNT, manual);
    EnableDlgItem(this, IDC_OVERCACHE, manual);
    const bool percentages = manual && IsDlgButtonChecked(this, IDC_OVERCACHE);
    EnableDlgItem(this, IDC_TARGET, percentages);
    EnableDlgItem(this, IDC_MAXIMUM, percentages);
}

// Below 9 is red and exactly 16 green; 12, for instance, keeps the normal colour. The colours are
// only hints, and CheckValues decides what is accepted.
void CCacheManagerDlg::ColourTileCount()
{
    ColourField(this, IDC_TILECOUNT, !AutoMode,
                {{DefaultCacheTileCount < 9, kLightRed}, {DefaultCacheTileCount == 16, kLightGreen}});
}

// The red rule comes first and wins: a target of 70 is green under a maximum of 75 but red under a
// maximum of 60. The result depends on CacheMaximum too, so that member must be up to date before
// the call.
void CCacheManagerDlg::ColourTarget()
{
    ColourField(this, IDC_TARGET, !AutoMode && IsDlgButtonChecked(this, IDC_OVERCACHE),
                {{OvercacheTarget <= 0 || OvercacheTarget > 100 || OvercacheTarget > CacheMaximum, kLightRed},
                 {OvercacheTarget == 70, kLightGreen}});
}

// The order of the rules matters: 101 also exceeds 80, but the red rule is met before the yellow
// one. So 101 is red, 85 yellow and 75 green.
void CCacheManagerDlg::ColourMaximum()
{
    ColourField(this, IDC_MAXIMUM, !AutoMode && IsDlgButtonChecked(this, IDC_OVERCACHE),
                {{CacheMaximum <= 0 || CacheMaximum > 100, kLightRed},
                 {CacheMaximum > 80, kLightYellow},
                 {CacheMaximum == 75, kLightGreen}});
}

// Runs at every change of a number field, so half-typed values reach the members as well: typing
// 16 passes through 1, which colours the field red until the 6 follows. Nothing is refused here
// for that reason; the limits are applied at OK.
void CCacheManagerDlg::OnNumberChanged(wxCommandEvent& event)
{
    if (!m_Initialised)
        return;
    const int value = GetDlgItemInt(this, event.GetId());
    switch (event.GetId())
    {
    case IDC_TILECOUNT:
        DefaultCacheTileCount = value;
        ColourTileCount();
        break;
    case IDC_TARGET:
        OvercacheTarget = value;
        ColourTarget();
        break;
    case IDC_MAXIMUM:
        CacheMaximum = value;
        ColourMaximum();
        break;
    default: break;
    }
}

// Both percentage fields count as in use only while this box is ticked, so their colours and
// enabled states are worked out anew.
void CCacheManagerDlg::OnOvercacheClicked(wxCommandEvent&)
{
    OvercacheFlag = IsDlgButtonChecked(this, IDC_OVERCACHE);
    ColourTarget();
    ColourMaximum();
    UpdateEnabledStates();
}

// Switching to manual mode needs the user's consent and keeps the current numbers. Switching back
// to automatic mode replaces them with the defaults, but the stored settings stay untouched until
// OK.
void CCacheManagerDlg::OnManualClicked(wxCommandEvent&)
{
    const bool ticked = IsDlgButtonChecked(this, IDC_MANUAL);
    AutoMode = !ticked;
    if (ticked)
    {
        const int answer =
            ShowQuery("Using manual cache settings may cause memory exhaustion and program instability.\r\n\r\n"
                      "Are you sure you want to continue?",
                      platform::MB_YESNO | platform::MB_ICONWARNING, platform::IDYES);
        // Any answer but Yes takes back both the member and the tick, so that RefreshStates below
        // sees automatic mode again.
        if (answer != platform::IDYES)
        {
            AutoMode = true;
            CheckDlgButton(this, IDC_MANUAL, false);
        }
    }
    else
    {
        // These equal the members' initial values in the class, so a changed default has to be
        // changed in both places.
        DefaultCacheTileCount = 16;
        OvercacheFlag = true;
        OvercacheTarget = 70;
        CacheMaximum = 75;
        ShowSettings();
    }
    RefreshStates();
}

// Checks the members, with the over-caching state taken from its box. The order matters: both
// percentages are known to lie within 0 to 100 before they are compared with each other, and the
// question about a high maximum comes last, when nothing else can fail.
bool CCacheManagerDlg::CheckValues()
{
    const bool overcache = IsDlgButtonChecked(this, IDC_OVERCACHE);
    // The tile count must hold in manual mode too: the cache cannot work
    // with fewer than 9 tiles, over-caching or not.
    if ((overcache || !AutoMode) && DefaultCacheTileCount < 9)
    {
        ShowNotification(
            FormatStr("Invalid default cache tile count (%d); must be 9 or larger", DefaultCacheTileCount),
            platform::MB_ICONERROR);
        return false;
    }
    // Without over-caching the percentages are not checked, though OnOK still stores them. With it
    // they are checked in automatic mode too.
    if (!overcache)
        return true;
    if (OvercacheTarget < 0 || OvercacheTarget > 100)
    {
        ShowNotification(FormatStr("Invalid cache target (%d%%); allowed values = 0...100", OvercacheTarget),
                         platform::MB_ICONERROR);
        return false;
    }
    if (CacheMaximum < 0 || CacheMaximum > 100)
    {
        ShowNotification(FormatStr("Invalid cache maximum (%d%%); allowed values = 0...100", CacheMaximum),
                         platform::MB_ICONERROR);
        return false;
    }
    // A target of 78 with a maximum of 75 stops here, although each is a valid percentage.
    if (OvercacheTarget > CacheMaximum)
    {
        ShowNotification(FormatStr("Invalid cache target (%d%%); must be less than cache maximum (%d%%)",
                                   OvercacheTarget, CacheMaximum),
                         platform::MB_ICONERROR);
        return false;
    }
    // A maximum of 80 passes without a question; 81 needs a Yes, and any other answer returns to
    // the dialog without a further message.
    if (CacheMaximum > 80)
    {
        const int answer =
            ShowQuery(FormatStr("It's a Very Bad Idea to use a cache maximum of more than %d%%, as this may cause "
                                "memory exhaustion and program instability.\r\n\r\n"
                                "Are you sure you want to continue with this setting?",
                                80),
                      platform::MB_YESNO | platform::MB_ICONWARNING, platform::IDYES);
        if (answer != platform::IDYES)
            return false;
    }
    return true;
}

void CCacheManagerDlg::OnOK(wxCommandEvent&)
{
    OvercacheFlag = IsDlgButtonChecked(this, IDC_OVERCACHE);
    // Nothing has been stored yet, so a failed check leaves all five settings as they were and the
    // dialog open.
    if (!CheckValues())
        return;
    SetAppBool("Local.MosaicCache.AutoMode", AutoMode);
    SetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &DefaultCacheTileCount);
    SetAppBool("Local.MosaicCache.OvercacheFlag", OvercacheFlag);
    SetAppValue("Local.MosaicCache.OvercacheTarget", VarID_int, &OvercacheTarget);
    SetAppValue("Local.MosaicCache.CompactorThreshold", VarID_int, &CacheMaximum);

    // The project receives pointers to these local copies, which exist only until this method
    // returns.
    const bool autoMode = AutoMode, overcache = OvercacheFlag;
    const int target = OvercacheTarget, maximum = CacheMaximum;
    AppShell().ApplyProjectCacheSettings(&autoMode, &overcache, &target, &maximum, nullptr);
    EndModal(wxID_OK);
}
