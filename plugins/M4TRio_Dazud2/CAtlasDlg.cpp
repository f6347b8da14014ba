/*
 * Runs the export settings dialog: member fields hold the values and the controls show them, with
 * UpdateData copying in either direction. OnSpin and OnBrowse read the controls first, change one
 * field and write everything back, so typed input is not lost. OK ends the dialog only after the
 * values, the engine's path, the target folder and, for blended textures, the project's layer
 * count have passed; a refused check leaves it open for another try. The engine's path is no
 * field: it sits in the local settings.
 */
#include "CAtlasDlg.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <wx/choice.h>
#include <wx/spinbutt.h>

#include "AtlasDriver.h"
#include "AtlasRules.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/DialogOnce.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
using A = CAtlasDlg;

// Each arrow pair stands one unit right of its edit field (64 + 30 = 94, arrows at 95). Nothing in
// the table links the two; OnSpin does that by id.
const DlgControl kAtlasControls[] = {
    {IDC_STATIC, DlgCtl::Static, "File name:", 7, 8, 34, 8},
    {A::IDC_FILENAME, DlgCtl::Edit, nullptr, 64, 7, 138, 12, DS_BORDER},
    {A::IDC_BROWSE, DlgCtl::PushButton, "...", 205, 7, 13, 12},
    {IDC_STATIC, DlgCtl::Static, "Export profile:", 7, 24, 47, 8},
    {A::IDC_PROFILE, DlgCtl::ComboList, nullptr, 64, 21, 75, 14},
    {IDC_STATIC, DlgCtl::Static, "Max. error (m):", 7, 38, 50, 8},
    {A::IDC_MAXERROR, DlgCtl::Edit, nullptr, 64, 36, 30, 12, DS_BORDER | DS_CENTRE},
    {A::IDC_MAXERROR_SPIN, DlgCtl::UpDown, nullptr, 95, 35, 11, 14},
    {IDC_STATIC, DlgCtl::Static, "Tree depth:", 7, 55, 39, 8},
    {A::IDC_TREEDEPTH, DlgCtl::Edit, nullptr, 64, 53, 30, 12, DS_BORDER | DS_CENTRE},
    {A::IDC_TREEDEPTH_SPIN, DlgCtl::UpDown, nullptr, 95, 52, 11, 14},
    {IDC_STATIC, DlgCtl::Static, "Virt. tex. res:", 7, 72, 44, 8},
    {A::IDC_TEXRES, DlgCtl::Edit, nullptr, 64, 70, 30, 12, DS_BORDER | DS_CENTRE},
    {A::IDC_TEXRES_SPIN, DlgCtl::UpDown, nullptr, 95, 69, 11, 14},
    {A::IDC_USE8TEX, DlgCtl::CheckBox, "I have compiled TGEA with the '8 textures' resource.", 7, 88, 184, 10},
    {A::IDC_TGEAPATH, DlgCtl::PushButton, "TGEA path...", 7, 104, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 114, 122, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 168, 122, 50, 14},
};

void AdlgBox(const std::string& text, unsigned style)
{
    qapp_MessageBox(text.c_str(), style);
}

std::string AdlgReal(float v)
{
    // "%g" keeps six significant digits and drops trailing zeros: 8.0 shows as "8", 0.25 as
    // "0.25". A value with more digits is rounded once it has passed through the edit field and
    // back.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
    return buf;
}

float AdlgParse(const std::string& text)
{
    // atof stops at the first character that does not fit and gives 0 when there is no number at
    // all, so an emptied max. error becomes 0 and is refused by OnOK.
    return static_cast<float>(std::atof(text.c_str()));
}

// The stored TGEA path, the item created empty when missing; false when the
// local list is missing or the item has another type.
bool AdlgSetting(CqStr& item)
{
    CqList local;
    return local.Attach(qsettings_GetLocalList()) && item.Attach(local.GetOrCreateItem(qVarID_string, atlas::kTgeaSetting));
}
} // namespace

bool CAtlasDlg::Create()
{
    const DlgTemplate tmpl{"Export to TGEA Atlas", 225, 143, DF_NONE, kAtlasControls, std::size(kAtlasControls)};
    return BuildDialogOnce(this, nullptr, tmpl, [this] {
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTgeaPath(); }, DlgId(IDC_TGEAPATH));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            auto* combo = GetDlgItemAs<wxChoice>(this, IDC_PROFILE);
            m_Profile = combo ? combo->GetSelection() : 0;
            EnableProfileControls();
        }, DlgId(IDC_PROFILE));
        for (const int id : {IDC_MAXERROR_SPIN, IDC_TREEDEPTH_SPIN, IDC_TEXRES_SPIN})
        {
            // The veto keeps the control's own position unchanged, so the arrows act purely as
            // step buttons and cannot get stuck at the end of the control's range. The id is
            // captured by value because the loop variable is gone by the time an event arrives.
            Bind(wxEVT_SPIN_UP, [this, id](wxSpinEvent& e) { e.Veto(); OnSpin(id, true); }, DlgId(id));
            Bind(wxEVT_SPIN_DOWN, [this, id](wxSpinEvent& e) { e.Veto(); OnSpin(id, false); }, DlgId(id));
        }
        OnInitDialog();
    });
}

int CAtlasDlg::DoModal()
{
    if (!Create())
        return platform::IDCANCEL;
    return RunModal(*this);
}

float CAtlasDlg::HorizScale() const
{
    // A height field without width counts as none and gives the neutral scale 1.
    return m_hHF && qmap_GetWidth(m_hHF) > 0 ? qmap_GetHorizScale(m_hHF) : 1.0f;
}

void CAtlasDlg::OnInitDialog()
{
    static const char* const kProfiles[] = {"Unique texture", "Blended textures"};
    // The list is filled before UpdateData(false) selects an entry by index: 0 for unique, 1 for
    // blended.
    SetChoiceItems(this, IDC_PROFILE, kProfiles, m_Profile);
    // The starting error is a quarter of the horizontal scale, so a scale of 2 gives 0.5. Without
    // a usable height field m_MaxError keeps the value it had.
    if (m_hHF && qmap_GetWidth(m_hHF) > 0)
        m_MaxError = qmap_GetHorizScale(m_hHF) * 0.25f;
    UpdateData(false);
    EnableProfileControls();
    m_HelpLink = AddHelpLink(this, atlas::kUserGuidePage);
}

void CAtlasDlg::UpdateData(bool save)
{
    if (save)
    {
        // Values are taken over unchecked here, since half-typed input must not disturb the arrows
        // or Browse; the limits are tested in OnOK.
        m_FileName = GetDlgItemText(this, IDC_FILENAME);
        if (auto* combo = GetDlgItemAs<wxChoice>(this, IDC_PROFILE))
            m_Profile = combo->GetSelection();
        m_MaxError = AdlgParse(GetDlgItemText(this, IDC_MAXERROR));
        m_TreeDepth = ParseLeadingInt(GetDlgItemText(this, IDC_TREEDEPTH));
        m_TexRes = AdlgParse(GetDlgItemText(this, IDC_TEXRES));
        m_Use8Tex = IsDlgButtonChecked(this, IDC_USE8TEX);
        return;
    }
    SetDlgItemText(this, IDC_FILENAME, m_FileName);
    if (auto* combo = GetDlgItemAs<wxChoice>(this, IDC_PROFILE))
        combo->SetSelection(m_Profile);
    SetDlgItemText(this, IDC_MAXERROR, AdlgReal(m_MaxError));
    SetDlgItemInt(this, IDC_TREEDEPTH, m_TreeDepth);
    SetDlgItemText(this, IDC_TEXRES, AdlgReal(m_TexRes));
    CheckDlgButton(this, IDC_USE8TEX, m_Use8Tex);
}

void CAtlasDlg::EnableProfileControls()
{
    const bool blended = m_Profile == 1;
    // Disabled controls keep their contents and UpdateData still reads them, so switching back to
    // blended textures brings the earlier values up again.
    EnableDlgItem(this, IDC_TEXRES, blended);
    EnableDlgItem(this, IDC_TEXRES_SPIN, blended);
    EnableDlgItem(this, IDC_USE8TEX, blended);
}

void CAtlasDlg::OnSpin(int id, bool up)
{
    // Every field is read, not just the stepped one, because the write-back at the end replaces
    // the contents of all controls.
    UpdateData(true);
    bool clamped = false;
    switch (id)
    {
    case IDC_TREEDEPTH_SPIN:
        // The arrows' limit follows the map: a width of 1024 has 11 bits, so the depth goes up to
        // 11. Width 0 stands for no height field.
        m_TreeDepth = atlas::StepTreeDepth(m_TreeDepth, up, atlas::TreeDepthUpperBound(m_hHF ? qmap_GetWidth(m_hHF) : 0),
                                           clamped);
        break;
    case IDC_TEXRES_SPIN:
        m_TexRes = atlas::StepTextureResolution(m_TexRes, up, clamped);
        break;
    case IDC_MAXERROR_SPIN:
        m_MaxError = atlas::StepMaxError(m_MaxError, up, HorizScale(), clamped);
        break;
    default:
        return;
    }
    if (clamped)
        (void)platform::MessageBeep(platform::BEEP_ICONERROR); // a missing bell is not an error
    UpdateData(false);
}

void CAtlasDlg::OnBrowse()
{
    UpdateData(true);
    const std::optional<std::string> path =
        CqFileSel::Ask(false, m_FileName.c_str(), "TGEA Atlas files (*.atlas)|*.atlas|", "atlas", "",
                       "Export to TGEA Atlas");
    if (!path)
        return;
    m_FileName = *path;
    UpdateData(false);
}

void CAtlasDlg::OnTgeaPath()
{
    CqStr setting;
    if (!AdlgSetting(setting))
        return;
    const std::string current = setting.GetText() ? setting.GetText() : "";
    std::error_code ec;
    // A stored path is offered as the starting point only while it still names a file. With the
    // error_code overload a failed lookup gives false instead of throwing.
    const std::string initial = !current.empty() && fs::is_regular_file(current, ec) ? current : "";
    if (const auto path =
            CqFileSel::Ask(true, initial.c_str(), "Executable files (*.exe)|*.exe|", "exe", "", "TGEA.exe"))
    {
        // The path is stored at once, so it stays even if the dialog is cancelled afterwards.
        setting.SetText(path->c_str());
        // A new program is asked about again before it first starts.
        atlas::ForgetStartApproval();
    }
}

void CAtlasDlg::OnOK()
{
    UpdateData(true);
    if (m_FileName.empty())
        return AdlgBox("Please enter a filename.", platform::MB_ICONWARNING);
    // Written as a negated comparison so that NaN, which atof returns for "nan", is refused too.
    if (!(m_MaxError > 0.0f))
        return AdlgBox("Max. error must be greater than 0.", platform::MB_ICONWARNING);
    if (m_TreeDepth <= 0)
        return AdlgBox("Tree depth must be greater than 0.", platform::MB_ICONWARNING);
    // The resolution matters for blended textures alone; with the other profile its control is
    // disabled and an odd value there must not block OK.
    if (m_Profile == 1 && m_TexRes < 1.0f)
        return AdlgBox("Virtual texture resolution must be greater than 1.", platform::MB_ICONWARNING);

    CqStr setting;
    if (!AdlgSetting(setting))
        return;
    // The setting's text is fetched anew on each call, because OnTgeaPath may replace it between
    // the two checks.
    auto exists = [&] {
        std::error_code ec;
        return setting.GetText() && *setting.GetText() && fs::is_regular_file(setting.GetText(), ec);
    };
    if (!exists())
    {
        AdlgBox("M4TRio_Dazud2 cannot find the TGEA executable. Please help!", platform::MB_ICONWARNING);
        OnTgeaPath();
        // The user gets one chance to pick the program per press of OK; a cancelled file dialog
        // leads back to the settings.
        if (!exists())
            return;
    }
    // The program's folder serves as the TGEA directory: "C:/TGEA/TGEA.exe" gives "C:/TGEA". A
    // bare file name has no parent path and ends in the error below.
    const std::string tgeaDir = fs::path(setting.GetText()).parent_path().string();
    if (tgeaDir.empty())
        return qelReportError("CAtlasDlg::OnOK error:\r\n - cannot get TGEA directory");
    if (!atlas::IsInsideFolder(m_FileName, tgeaDir))
    {
        const std::string text = "The atlas file must be exported to the TGEA directory, or a subdirectory "
                                 "thereof.\r\n\r\nThe TGEA directory is '" +
                                 tgeaDir + "'.";
        qelWriteToLog(text);
        return AdlgBox(text, platform::MB_ICONWARNING);
    }
    // A unique texture uses no layers, so the layer count below does not apply.
    if (m_Profile == 0)
        return EndModal(wxID_OK);

    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportError("CAtlasDlg::OnOK error:\r\n - cannot get project settings list");
    CqList images;
    if (!images.Attach(settings.GetItemA("Alpha.Images")) || !images.IsType(qVarID_varlist))
        return qelReportError("CAtlasDlg::OnOK error:\r\n - cannot get alpha image list from project settings");
    // Counts the layers with a non-empty "TexFile" over all alpha images together: two images with
    // 3 and 2 such layers give 5, which is refused without the 8-texture resource and accepted
    // with it. Entries of another type are skipped rather than treated as errors.
    int count = 0;
    for (int i = 0; i < images.nItems(); ++i)
    {
        CqList image;
        if (!image.Attach(images.GetItemI(i)) || !image.IsType(qVarID_varlist))
            continue;
        for (int j = 0; j < image.nItems(); ++j)
        {
            CqList layer;
            CqStr file;
            if (layer.Attach(image.GetItemI(j)) && layer.IsType(qVarID_varlist) &&
                layer.GetItemA("TexFile") && file.Attach(layer.GetItemA("TexFile")) && file.GetText() && *file.GetText())
                ++count;
        }
    }
    // An empty refusal means the count is accepted; the limit is 8 or 4 depending on the check
    // box.
    std::string refusal;
    if (count == 0)
        refusal = "Error: the texture layer count is zero.";
    else if (m_Use8Tex && count > 8)
        refusal = "Error: the texture layer count is " + std::to_string(count) +
                  ", but must be less than or equal to 8 for 'atlasGenerateBlenderTerrain' when using 8 textures "
                  "resource.";
    else if (!m_Use8Tex && count > 4)
        refusal = "Error: the texture layer count is " + std::to_string(count) +
                  ", but must be less than or equal to 4 for 'atlasGenerateBlenderTerrain'.";
    if (!refusal.empty())
    {
        AdlgBox(refusal, platform::MB_ICONERROR);
        qelWriteToLog(refusal);
        return;
    }
    const std::string question =
        "Please confirm export of blended terrain with " + std::to_string(count) + " texture layers.";
    // Cancel here returns to the open dialog, not to the caller.
    if (qapp_MessageBox(question.c_str(), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK)
        EndModal(wxID_OK);
}
