/*
 * Asks for the target file, game folder, texture path and options of a terrain export, and checks
 * them before the dialog closes. OnInitDialog fills the members from the map size, the local
 * presets and the project settings, and UpdateData carries them to the controls and back. The
 * handlers work on the same members, so they read the controls first and write them back after a
 * change. OK runs its checks in order, creates the texture folder if need be, stores the presets
 * and the file name, and only then ends the modal loop.
 */
#include "CTorqueExportDlg.h"

#include <filesystem>
#include <iterator>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "TerExportText.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/BrowseForFolder.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
using D = CTorqueExportDlg;

const DlgControl kTedControls[] = {
    {D::IDC_FILENAME, DlgCtl::Edit, nullptr, 58, 7, 173, 12, DS_BORDER},
    {D::IDC_BROWSE_FILE, DlgCtl::PushButton, "...", 233, 7, 13, 12},
    {D::IDC_TEXPATH, DlgCtl::Edit, nullptr, 58, 22, 153, 12, DS_BORDER},
    {D::IDC_AUTOTEXPATH, DlgCtl::CheckBox, "Auto", 215, 24, 31, 10},
    {D::IDC_GAMEDIR, DlgCtl::Edit, nullptr, 58, 37, 173, 12, DS_BORDER},
    {D::IDC_BROWSE_GAMEDIR, DlgCtl::PushButton, "...", 233, 37, 13, 12},
    {D::IDC_EXPORT_MIS, DlgCtl::CheckBox, "Generate mission file", 7, 54, 82, 10},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 143, 128, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 196, 128, 50, 14},
    {IDC_STATIC, DlgCtl::Static, "TER file name:", 7, 8, 47, 8},
    {IDC_STATIC, DlgCtl::Static, "Texture path:", 7, 23, 46, 8},
    {IDC_STATIC, DlgCtl::Static, "Game folder:", 7, 39, 42, 8},
    {D::IDC_EXPORT_MTL, DlgCtl::CheckBox, "Export materials", 7, 68, 68, 10},
    {D::IDC_WATERBLOCK, DlgCtl::CheckBox, "Include water block", 7, 82, 78, 10},
    {D::IDC_SPLIT, DlgCtl::CheckBox, "Split TER into tiles", 7, 95, 73, 10},
    {IDC_STATIC, DlgCtl::Static, "TER size:", 19, 109, 30, 8},
    {D::IDC_TILECOUNT, DlgCtl::Edit, nullptr, 114, 109, 131, 12, DS_BORDER | DS_READONLY},
    // The drop-down's closed height; its list opens below it.
    {D::IDC_TERSIZE, DlgCtl::ComboList, nullptr, 58, 107, 48, 14},
};

// Entry i is the text of 256 << i, so 4096 is entry 4. The loops that fill and select the size
// list rely on this order.
const char* const kTerSizes[] = {"256", "512", "1024", "2048", "4096"};

// Each version's preset path and help page.
struct VersionTexts
{
    int Version;
    const char* Preset;
    const char* Help;
};
// The order matters: HelpPage falls back on the entry at index 1.
constexpr VersionTexts kVersionTexts[] = {
    {3, "Plugins.M4TRio_ZevoveDAV.v3", "https://m4tr.example.org/help/torque/tge-terrain-export/"},
    {5, "Plugins.M4TRio_ZevoveDAV.v5", "https://m4tr.example.org/help/torque/tgea-terrain-export/"},
    {7, "Plugins.M4TRio_ZevoveDAV.v7", "https://m4tr.example.org/help/torque/t3d-terrain-export/"},
};

// The result points into the static table, so it stays valid and is never freed by the caller.
const VersionTexts* TextsOf(int version)
{
    for (const VersionTexts& texts : kVersionTexts)
        if (texts.Version == version)
            return &texts;
    return nullptr;
}

// Null for a version without presets.
const char* PresetPath(int version)
{
    const VersionTexts* texts = TextsOf(version);
    return texts ? texts->Preset : nullptr;
}

// Any other version reads the TGEA page.
const char* HelpPage(int version)
{
    const VersionTexts* texts = TextsOf(version);
    return (texts ? texts : &kVersionTexts[1])->Help;
}

// The text of a string item that may not be there yet (the dialog's first
// use); null when it is missing.
const char* TextItem(const CqList& list, const std::string& path)
{
    const qelVar hItem = list.GetItemA(path.c_str());
    // An item of another type counts as missing, so a caller simply keeps the value it already
    // has.
    return hItem && qvar_GetTypeID(hItem) == qVarID_string ? qstr_GetText(hItem) : nullptr;
}

// Joins a list path and an item name with a dot: "Plugins.M4TRio_ZevoveDAV.v7" and "GameDir" give
// "Plugins.M4TRio_ZevoveDAV.v7.GameDir".
std::string TedKey(const char* list, const char* item)
{
    std::string key(list);
    key.push_back('.');
    key.append(item);
    return key;
}

void TedWarn(const std::string& text)
{
    qapp_MessageBox(text.c_str(), platform::MB_ICONWARNING);
}

// What must lie inside the game folder and does not: logged and shown.
void TedWarnOutsideGame(const char* what, const std::string& gameDir, const char* label, const std::string& path)
{
    const std::string text = std::string(what) +
                             " must be exported into your game folder, or a subdirectory thereof.\r\n\r\nGame "
                             "folder is:\r\n" +
                             gameDir + "\r\n\r\n" + label + " is:\r\n" + path;
    qelWriteToLog("CTorqueExportDlg::OnBnClickedOk warning:\r\n - " + text);
    TedWarn(text);
}

bool TedStoreText(CqList& list, const std::string& name, const std::string& text)
{
    // The item is created when absent, so the first save needs no separate set-up.
    const qelVar hItem = list.GetOrCreateItem(qVarID_string, name.c_str());
    return hItem && qstr_SetText(hItem, text.c_str());
}

bool TedStoreFlag(CqList& list, const std::string& name, bool value)
{
    // The item has to exist before its value is set by name; a failure in either step gives false,
    // which StorePresets reports.
    return list.GetOrCreateItem(qVarID_bool, name.c_str()) && list.SetItemValueA(name.c_str(), qVarID_bool, &value);
}
} // namespace

CTorqueExportDlg::CTorqueExportDlg() = default;

CTorqueExportDlg::~CTorqueExportDlg() = default;

DlgTemplate CTorqueExportDlg::Template() const
{
    return {"Export to Torque TER", 253, 149, DF_NONE, kTedControls, std::size(kTedControls)};
}

void CTorqueExportDlg::BindHandlers()
{
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseFile(); }, DlgId(IDC_BROWSE_FILE));
    // The handler does not skip the event, so the stock wxDialog handling of OK does not run and
    // the dialog stays open until OnBnClickedOk calls EndModal.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); }, wxID_OK);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedAutoTexPath(); }, DlgId(IDC_AUTOTEXPATH));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEnChangeFileName(); }, DlgId(IDC_FILENAME));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseGameDir(); }, DlgId(IDC_BROWSE_GAMEDIR));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedSplit(); }, DlgId(IDC_SPLIT));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnCbnSelchangeTerSize(); }, DlgId(IDC_TERSIZE));
}

// Without a map both sides are 0, so callers need no null check of their own, but must not divide
// by the result.
void CTorqueExportDlg::MapSize(int& w, int& h) const
{
    w = m_hMap ? qmap_GetWidth(m_hMap) : 0;
    h = m_hMap ? qmap_GetHeight(m_hMap) : 0;
}

void CTorqueExportDlg::OnInitDialog()
{
    m_Initialising = true;
    // Clears the flag on every way out, including the early return for an unsupported version.
    // Left set, it would keep the file name handler from updating the automatic texture path.
    struct Done
    {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{m_Initialising};

    const char* presetPath = PresetPath(m_Version);
    if (!presetPath)
    {
        qelReportError("CTorqueExportDlg::OnInitDialog error:\r\n - unsupported file version");
        return;
    }
    int w = 0;
    int h = 0;
    MapSize(w, h);
    if (auto* sizes = GetDlgItemAs<wxChoice>(this, IDC_TERSIZE))
    {
        sizes->Clear();
        // The smallest size is offered whatever the map measures. Larger ones need version 7 and a
        // map at least that big on both sides: 1024 x 2048 gives 256, 512 and 1024. A size that
        // fits implies that the smaller ones fit, so list index i stands for 256 << i without
        // gaps, which OnCbnSelchangeTerSize depends on.
        sizes->Append(kTerSizes[0]);
        for (int i = 1; i < 5 && m_Version == 7; ++i)
            if (w >= (256 << i) && h >= (256 << i))
                sizes->Append(kTerSizes[i]);
    }
    if (m_Version == 7 && !m_SplitFlag)
        m_TerSize = std::min(ter::LargestPowerOfTwoNotAbove(std::min(w, h)), 4096);
    // Needs both the filled list and the final m_TerSize, so it comes after them.
    SelectTerSize();
    EnableDlgItem(this, IDC_SPLIT, m_Version == 7);
    EnableDlgItem(this, IDC_TERSIZE, m_SplitFlag && m_Version == 7);
    UpdateTileCount();

    CqList local;
    // A list that cannot be attached is reported, yet the dialog still opens with its defaults.
    // Having no presets for this version yet is normal and passes silently.
    if (!local.Attach(qsettings_GetLocalList()))
        qelReportError("CTorqueExportDlg::OnInitDialog error:\r\n - cannot attach presets list");
    else if (local.GetItemA(presetPath))
    {
        if (const char* gameDir = TextItem(local, TedKey(presetPath, "GameDir")))
            m_GameDir = ter::NormaliseFolder(gameDir);
        // Read before the custom path, because the flag decides whether that path is used at all.
        local.GetItemValueA(TedKey(presetPath, "AutoTexPathFlag").c_str(), qVarID_bool, &m_AutoTexPathFlag);
        if (const char* custom = TextItem(local, TedKey(presetPath, "CustomTexPath")); custom && !m_AutoTexPathFlag)
            m_TexPath = ter::ForwardSlashes(custom);
        local.GetItemValueA(TedKey(presetPath, "ExportMtlFlag").c_str(), qVarID_bool, &m_ExportMtlFlag);
        local.GetItemValueA(TedKey(presetPath, "ExportMisFlag").c_str(), qVarID_bool, &m_ExportMisFlag);
        local.GetItemValueA(TedKey(presetPath, "WaterBlockFlag").c_str(), qVarID_bool, &m_WaterBlockFlag);
    }

    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        qelReportError("CTorqueExportDlg::OnInitDialog error:\r\n - cannot get project settings");
    else
    {
        // The file name belongs to the project, while the presets above come from the local
        // settings list and are kept per version.
        if (const char* last = TextItem(settings, "ZevoveDAV.FileName"))
            m_FileName = ter::ForwardSlashes(last);
    }
    UpdateData(false);

    m_HelpLink = AddHelpLink(this, HelpPage(m_Version));

    EnableDlgItem(this, IDC_TEXPATH, !m_AutoTexPathFlag);
    if (m_AutoTexPathFlag)
        UpdateAutoTexPath();
}

// Moves the text fields and check boxes only. The tile size is kept in step by SelectTerSize and
// OnCbnSelchangeTerSize. Because saving false overwrites every one of these controls, a handler
// must call it with true first, or text typed since the last exchange is lost.
void CTorqueExportDlg::UpdateData(bool save)
{
    if (save)
    {
        m_FileName = GetDlgItemText(this, IDC_FILENAME);
        m_TexPath = GetDlgItemText(this, IDC_TEXPATH);
        m_AutoTexPathFlag = IsDlgButtonChecked(this, IDC_AUTOTEXPATH);
        m_ExportMisFlag = IsDlgButtonChecked(this, IDC_EXPORT_MIS);
        m_GameDir = GetDlgItemText(this, IDC_GAMEDIR);
        m_ExportMtlFlag = IsDlgButtonChecked(this, IDC_EXPORT_MTL);
        m_WaterBlockFlag = IsDlgButtonChecked(this, IDC_WATERBLOCK);
        m_SplitFlag = IsDlgButtonChecked(this, IDC_SPLIT);
        return;
    }
    // Setting the file name fires its change handler: the automatic path
    // follows only where the dialog asks for it.
    const bool was = m_Initialising;
    m_Initialising = true;
    SetDlgItemText(this, IDC_FILENAME, m_FileName);
    m_Initialising = was;
    SetDlgItemText(this, IDC_TEXPATH, m_TexPath);
    CheckDlgButton(this, IDC_AUTOTEXPATH, m_AutoTexPathFlag);
    CheckDlgButton(this, IDC_EXPORT_MIS, m_ExportMisFlag);
    SetDlgItemText(this, IDC_GAMEDIR, m_GameDir);
    CheckDlgButton(this, IDC_EXPORT_MTL, m_ExportMtlFlag);
    CheckDlgButton(this, IDC_WATERBLOCK, m_WaterBlockFlag);
    CheckDlgButton(this, IDC_SPLIT, m_SplitFlag);
}

void CTorqueExportDlg::UpdateAutoTexPath()
{
    if (!m_AutoTexPathFlag)
        return;
    m_TexPath.clear();
    // Read from the control, not from m_FileName: while the user types, the member still holds the
    // name from the last UpdateData.
    const std::string name = GetDlgItemText(this, IDC_FILENAME);
    if (name.empty())
        return;
    m_TexPath = ter::AutoTexturePath(m_Version, name);
    SetDlgItemText(this, IDC_TEXPATH, m_TexPath);
}

void CTorqueExportDlg::SelectTerSize()
{
    auto* sizes = GetDlgItemAs<wxChoice>(this, IDC_TERSIZE);
    if (!sizes)
        return;
    // When the size matches no entry, or its entry was not offered for this map, the index stays
    // wxNOT_FOUND and the list shows no selection.
    int index = wxNOT_FOUND;
    for (int i = 0; i < 5; ++i)
        if (m_TerSize == (256 << i))
            index = sizes->FindString(kTerSizes[i]);
    sizes->SetSelection(index);
}

void CTorqueExportDlg::UpdateTileCount()
{
    std::string text;
    // The size test also guards the divisions below. Without splitting, a map or a size, the text
    // stays empty and clears the field.
    if (m_SplitFlag && m_hMap && m_TerSize > 0)
    {
        int w = 0;
        int h = 0;
        MapSize(w, h);
        // Whole tiles only, as the division drops any remainder: a 1536 x 1024 map with size 512
        // gives "3 x 2 tiles".
        const int nx = w / m_TerSize;
        const int ny = h / m_TerSize;
        text = nx == 1 && ny == 1 ? "One tile?" : std::to_string(nx) + " x " + std::to_string(ny) + " tiles";
    }
    SetDlgItemText(this, IDC_TILECOUNT, text);
}

void CTorqueExportDlg::OnEnChangeFileName()
{
    // Skipped while the dialog writes the name itself; those callers refresh the path on their own
    // once all fields are set.
    if (!m_Initialising && m_AutoTexPathFlag)
        UpdateAutoTexPath();
}

void CTorqueExportDlg::OnBnClickedAutoTexPath()
{
    // Switching the option off leaves the last path in the field, now editable, as a start for a
    // custom one.
    UpdateData(true);
    EnableDlgItem(this, IDC_TEXPATH, !m_AutoTexPathFlag);
    if (m_AutoTexPathFlag)
        UpdateAutoTexPath();
}

void CTorqueExportDlg::OnBnClickedBrowseFile()
{
    // Brings in what was typed in the other fields, which UpdateData(false) below would otherwise
    // overwrite with older values.
    UpdateData(true);
    std::string folder;
    // A start folder is built only when there is no name yet; otherwise it is passed empty along
    // with the current name.
    if (m_FileName.empty() && !m_GameDir.empty())
        folder = ter::NormaliseFolder(m_GameDir) + "/art/terrains";
    const std::optional<std::string> path =
        CqFileSel::Ask(false, m_FileName.c_str(), "Torque terrain file (*.ter)|*.ter|", "ter", folder.c_str(),
                       "Export to Torque TER");
    if (!path)
        return;
    m_FileName = *path;
    UpdateData(false);
    // UpdateData(false) holds back the change handler, so the path for the new name has to be
    // refreshed here.
    if (m_AutoTexPathFlag)
        UpdateAutoTexPath();
}

void CTorqueExportDlg::OnBnClickedBrowseGameDir()
{
    UpdateData(true);
    // Chosen into a separate string, so m_GameDir keeps its value when the user backs out.
    std::string chosen;
    if (BrowseForFolder(this, m_GameDir, chosen))
    {
        m_GameDir = chosen;
        UpdateData(false);
    }
}

void CTorqueExportDlg::OnBnClickedSplit()
{
    m_SplitFlag = IsDlgButtonChecked(this, IDC_SPLIT);
    EnableDlgItem(this, IDC_TERSIZE, m_SplitFlag);
    UpdateTileCount();
    // Without splitting, the size follows the map again, replacing whatever was picked in the
    // list. Switching splitting on keeps the current size as the first choice.
    if (!m_SplitFlag && m_hMap)
    {
        int w = 0;
        int h = 0;
        MapSize(w, h);
        m_TerSize = std::min(ter::LargestPowerOfTwoNotAbove(std::min(w, h)), 4096);
        SelectTerSize();
    }
}

void CTorqueExportDlg::OnCbnSelchangeTerSize()
{
    auto* sizes = GetDlgItemAs<wxChoice>(this, IDC_TERSIZE);
    const int sel = sizes ? sizes->GetSelection() : wxNOT_FOUND;
    // The index turns straight into a size, 2 giving 256 << 2 = 1024. The range test leaves
    // m_TerSize alone when nothing is selected.
    if (sel >= 0 && sel < 5)
        m_TerSize = 256 << sel;
    UpdateTileCount();
}

// Each failed check returns without EndModal, so the dialog stays open with the user's input.
// Presets and file name are written only after all checks have passed and the texture folder
// exists.
void CTorqueExportDlg::OnBnClickedOk()
{
    UpdateData(true);
    if (m_FileName.empty())
    {
        TedWarn("Please enter a file name.");
        OnBnClickedBrowseFile();
        return;
    }
    if (m_GameDir.empty())
    {
        TedWarn("Please enter the game folder name.");
        OnBnClickedBrowseGameDir();
        return;
    }
    if (m_hMap && !m_SplitFlag)
    {
        int w = 0;
        int h = 0;
        MapSize(w, h);
        m_TerSize = ter::LargestPowerOfTwoNotAbove(std::min(w, h));
        // An unsplit export takes a square map with power-of-two sides: 1024 x 1024 passes, 1024 x
        // 512 does not. With no map set the check is skipped.
        if (!(ter::IsPowerOfTwo(w) && ter::IsPowerOfTwo(h) && w == h))
        {
            TedWarn("Error: Map width and height must be powers of two for non-tiled exports!");
            return;
        }
    }
    // Done before the folder is tested and before the file name is completed, as both steps and
    // the presets use this form.
    m_GameDir = ter::NormaliseFolder(m_GameDir);
    if (!qfile_DirExists(m_GameDir.c_str()))
    {
        TedWarn("The selected game folder does not exist. Please select or create the game folder.");
        OnBnClickedBrowseGameDir();
        return;
    }
    m_FileName = ter::CompleteTerFileName(m_FileName, m_GameDir, m_Version);
    // Shows the completed name before it is judged, so a warning below refers to what the user
    // sees in the field.
    UpdateData(false);

    if (!ter::IsInsideFolder(m_FileName, m_GameDir))
    {
        TedWarnOutsideGame("Terrain files", m_GameDir, "Current file name", m_FileName);
        return;
    }
    if (!m_AutoTexPathFlag)
    {
        if (m_TexPath.empty())
        {
            TedWarn("Error: Texture path is empty.");
            return;
        }
        m_TexPath = ter::NormaliseFolder(m_TexPath);
        // Refuses paths from a root or with a drive: "/art" fails on its first character and
        // "C:/art" on the colon at index 1, while "art/terrains" passes. Reading index 0 is
        // defined even for an empty string, which yields a null character.
        if (m_TexPath[0] == '/' || (m_TexPath.size() >= 2 && m_TexPath[1] == ':'))
        {
            TedWarn("Please enter a relative texture path.");
            return;
        }
    }
    if (m_FileName.find('%') != std::string::npos)
    {
        TedWarn("Error: invalid characters in file name.");
        return;
    }
    // Stands outside the branch above, so it covers automatic paths as well as custom ones.
    if (m_TexPath.find('%') != std::string::npos)
    {
        TedWarn("Error: invalid characters in texture path.");
        return;
    }

    const std::string texFolder = ter::TextureFolderFor(m_FileName, m_TexPath);
    // The version 3 export keeps its textures inside the game folder: a path
    // that leads out of it is refused here, before any folder is made.
    if (m_Version == 3 && !ter::IsInsideFolder(texFolder, m_GameDir))
    {
        TedWarnOutsideGame("Textures", m_GameDir, "Texture folder", texFolder);
        return;
    }
    if (!qfile_DirExists(texFolder.c_str()))
    {
        const std::string question = "The textures will be exported to the following folder:\r\n\r\n" + texFolder +
                                     "\r\n\r\nThis folder does not currently exist. Continue and create this "
                                     "folder?";
        if (qapp_MessageBox(question.c_str(), platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
            return;
        // The error_code overload reports file system errors without throwing. Success is judged
        // by looking for the folder again, not by the code.
        std::error_code ec;
        fs::create_directories(texFolder, ec);
        if (!qfile_DirExists(texFolder.c_str()))
        {
            qelReportError("CTorqueExportDlg::OnBnClickedOk error:\r\n - cannot create texture folder '" + texFolder +
                           "'");
            const std::string text = "Cannot create texture folder at '" + texFolder + "'.\r\n\r\nSave aborted.";
            qapp_MessageBox(text.c_str(), platform::MB_OK);
            return;
        }
    }
    qelWriteToLog("CTorqueExportDlg::OnBnClickedOk report:\r\n - File name is '" + m_FileName +
                  "'\r\n - Texture path is '" + m_TexPath + "'\r\n - Game path is '" + m_GameDir + "'");
    // StorePresets has already reported its own failure, so nothing is added here.
    if (!StorePresets())
        return;
    CqList settings;
    // The same key that OnInitDialog reads, so the name comes back the next time the dialog opens
    // in this project.
    const qelVar hName = settings.Attach(qproj_GetSettingsList())
                             ? settings.GetOrCreateItem(qVarID_string, "ZevoveDAV.FileName")
                             : nullptr;
    if (!hName || !qstr_SetText(hName, m_FileName.c_str()))
    {
        qelReportError("M4TRio_ZevoveDAV::OnBnClickedOk error:\r\n - cannot get project settings");
        return;
    }
    EndModal(wxID_OK);
}

// Writes the items under the list for this version, with the bare names that OnInitDialog reads
// through TedKey; a name changed here must change there too. The split option and tile size are
// not among them.
bool CTorqueExportDlg::StorePresets()
{
    const char* presetPath = PresetPath(m_Version);
    if (!presetPath)
    {
        qelReportError("CTorqueExportDlg::OnBnClickedOk error:\r\n - unsupported file version");
        return false;
    }
    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
    {
        qelReportError("M4TRio_ZevoveDAV::OnBnClickedOk error:\r\n - cannot attach presets list");
        return false;
    }
    CqList presets;
    if (!presets.Attach(local.GetOrCreateItem(qVarID_varlist, presetPath)))
    {
        qelReportError("M4TRio_ZevoveDAV::OnBnClickedOk error:\r\n - cannot create settings list");
        return false;
    }
    // The chain stops at the first failure, and items written before it stay written. The custom
    // path is stored only when the automatic one is off, so an earlier custom path survives
    // exports made with the automatic setting.
    bool stored = TedStoreText(presets, "GameDir", m_GameDir) &&
                  TedStoreFlag(presets, "AutoTexPathFlag", m_AutoTexPathFlag) &&
                  (m_AutoTexPathFlag || TedStoreText(presets, "CustomTexPath", m_TexPath)) &&
                  TedStoreFlag(presets, "ExportMtlFlag", m_ExportMtlFlag) &&
                  TedStoreFlag(presets, "ExportMisFlag", m_ExportMisFlag) &&
                  TedStoreFlag(presets, "WaterBlockFlag", m_WaterBlockFlag);
    if (!stored)
        qelReportError("M4TRio_ZevoveDAV::OnBnClickedOk error:\r\n - cannot store presets");
    return stored;
}
