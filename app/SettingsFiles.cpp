#include "app/SettingsFiles.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/AppValues.h"
#include "app/CM4TRApp.h"
#include "app/LocalSettings.h"
#include "app/Log.h"
#include "app/PathUtils.h"
#include "app/ScriptLibraries.h"
#include "app/Version.h"
#include "platform/Environment.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"

namespace fs = std::filesystem;

namespace
{
ExternalSettingsFiles s_External;

constexpr unsigned kReadFlags = M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT;

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    const char last = dir.back();
    return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

std::string UserSettingsDir()
{
    return Join(theApp().UserlandDir, "Settings");
}

std::string DefaultSettingsDir()
{
    return Join(theApp().ExeDir, "Settings (default)");
}

CVarList& Tree()
{
    return theApp().AppVarList;
}

CVarList* ListAt(const CVarList& list, const char* path)
{
    CVar* pVar = nullptr;
    return list.GetItemA(path, &pVar) ? pVar->GetList() : nullptr;
}

// How a missing file is treated by the load pattern.
enum class Missing
{
    Report, // "file not found at '<last place>'"
    Silent,
};

// Steps 2 to 4 of the load pattern: the settings folder, the file in its
// three places and the read into temp. False when the load stops here.
bool FindAndRead(const char* op, const char* fileName, Missing missing, CVarList& temp,
                 unsigned flags = kReadFlags)
{
    std::string iniDir;
    if (!GetIniDir(iniDir))
    {
        ReportError(std::string(op) + " error:\r\n - cannot get IniDir");
        return false;
    }
    std::string path, lastTried;
    if (!FindSettingsFile(iniDir, fileName, path, lastTried))
    {
        if (missing == Missing::Report)
            ReportError(std::string(op) + " error:\r\n - file not found at '" + lastTried + "'");
        return false;
    }
    if (!M4TRxml_ReadFile(path.c_str(), &temp, flags))
    {
        ReportError(std::string(op) + " error:\r\n - could not load " + fileName);
        return false;
    }
    return true;
}

// Steps 1 to 4 of the save pattern for a branch of the tree. True when the
// file was written or there was nothing to write.
bool SaveBranch(const char* op, const char* branchPath, const char* fileName, const char* savingLine)
{
    CVar* pBranch = nullptr;
    if (!Tree().GetItemA(branchPath, &pBranch))
        return true;
    std::string iniDir;
    if (!GetIniDir(iniDir))
    {
        ReportError(std::string(op) + " error:\r\n - cannot get IniDir");
        return false;
    }
    const std::string path = SettingsWritePath(iniDir, fileName);
    WriteLogStr(std::string(savingLine) + "'" + path + "'");
    if (!M4TRxml_WriteFile(path.c_str(), pBranch))
    {
        ReportError(std::string(op) + " error\r\n - Call to M4TRxml_WriteFile failed");
        return false;
    }
    return true;
}

// Loads a file whose root list is merged into the settings tree.
void LoadMerged(const char* op, const char* loadingLine, const char* fileName, Missing missing,
                const char* copyError)
{
    WriteLogStr(loadingLine);
    CVarList temp;
    if (!FindAndRead(op, fileName, missing, temp))
        return;
    if (!Tree().CopyListEx(&temp))
        ReportError(copyError);
}

// Creates a missing path setting below "Paths." as a folder selector.
void EnsureDirSetting(const char* name, const std::string& path)
{
    const std::string full = std::string("Paths.") + name;
    if (Tree().ItemExistsA(full.c_str()))
        return;
    CDirSelector sel;
    sel.Path = path;
    (void)SetAppValue(full.c_str(), VarID_dirsel, &sel);
}

void EnsureStringSetting(const char* name, const std::string& text)
{
    const std::string full = std::string("Paths.") + name;
    if (!Tree().ItemExistsA(full.c_str()))
        (void)SetAppValue(full.c_str(), VarID_string, &text);
}

// Copies the delivered resources into the user's new resource folder.
void CopyDefaultResources(const std::string& resDir)
{
    const std::string source = Join(theApp().ExeDir, "Resources (default)");
    std::error_code ec;
    fs::create_directories(resDir, ec);
    WriteLogStr("CM4TRApp::LoadPathsIni notification:\r\n - Copying resources from '" + Join(source, "*.*") +
                "' to '" + resDir + "/'");
    ec.clear();
    fs::copy(source, resDir, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    if (ec)
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(ec.value()));
        ReportError("CM4TRApp::LoadPathsIni error:\r\n - Error copying resources folder (code " +
                    std::to_string(ec.value()) + ", 0x" + hex + ")");
    }
}
} // namespace

// ---------------------------------------------------------------------------

void SetExternalSettingsFiles(const ExternalSettingsFiles& files)
{
    s_External = files;
}

bool GetIniDir(std::string& out)
{
    VarID id = VarID_none;
    return GetPathSetting("M4TR.IniDir", out, id);
}

bool FindSettingsFile(const std::string& iniDir, const char* fileName, std::string& found,
                      std::string& lastTried)
{
    std::string places[3];
    int n = 0;
    if (!iniDir.empty())
        places[n++] = Join(iniDir, fileName);
    places[n++] = Join(UserSettingsDir(), fileName);
    places[n++] = Join(DefaultSettingsDir(), fileName);
    for (int i = 0; i < n; ++i)
    {
        lastTried = places[i];
        if (myPathFileExists(places[i]) && !myPathIsDir(places[i]))
        {
            found = places[i];
            return true;
        }
    }
    return false;
}

std::string SettingsWritePath(const std::string& iniDir, const char* fileName)
{
    return Join(iniDir.empty() ? UserSettingsDir() : iniDir, fileName);
}

// ---------------------------------------------------------------------------
// Paths

void LoadPathsIni()
{
    CM4TRApp& app = theApp();
    WriteLogStr("Loading path list");
    std::string path = Join(UserSettingsDir(), "paths.ini.xml");
    if (!myPathFileExists(path))
        path = Join(DefaultSettingsDir(), "paths.ini.xml");
    if (myPathFileExists(path))
    {
        CVarList temp;
        if (!M4TRxml_ReadFile(path.c_str(), &temp, kReadFlags))
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - could not load paths.ini.xml");
        else if (!app.AppVarList.CopyListEx(&temp))
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - could not copy paths.ini.xml data to app");
    }

    if (!app.AppVarList.ItemExistsA("Paths.M4TR.Resources"))
    {
        CDirSelector res;
        const auto profile = platform::GetEnvironmentVariable("USERPROFILE");
        if (!profile || profile->empty())
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - Could not retrieve 'USERPROFILE' environmental "
                        "variable from OS");
        else
        {
            res.Path = Join(Join(Join(*profile, "M4TR"), "Resources"), GetVersionFolderName());
            // A user's first start of this version: no climates folder yet.
            if (!myPathIsDir(Join(res.Path, "Climates")))
                CopyDefaultResources(res.Path);
        }
        (void)SetAppValue("Paths.M4TR.Resources", VarID_dirsel, &res);
    }

    EnsureDirSetting("M4TR.IniDir", UserSettingsDir());
    EnsureDirSetting("M4TR.ExtDir", Join(app.ExeDir, "Extensions"));
    if (!app.AppVarList.ItemExistsA("Paths.M4TR.User-guide.Local"))
    {
        CFileSelector guide;
        guide.FileName = Join(Join(app.ExeDir, "Docs"), "start.html");
        guide.DefaultExt = "html";
        guide.FilterStr = "Hyper-text markup files (*.html, *.htm)|*.xhtml;*.html;*.htm|All files (*.*)|*.*|";
        guide.IsOpenDlg = true;
        (void)SetAppValue("Paths.M4TR.User-guide.Local", VarID_filesel, &guide);
    }
    EnsureStringSetting("M4TR.User-guide.Web", "https://m4tr.example.org/docs/");
    EnsureStringSetting("M4TR.Website.Home", "https://m4tr.example.org/");
    EnsureStringSetting("M4TR.Website.Forums", "https://m4tr.example.org/forums/");
    EnsureStringSetting("M4TR.Website.ScriptHelp", "https://m4tr.example.org/docs/scripts/");
}

bool SavePathsIni()
{
    CVar* pPaths = nullptr;
    if (!Tree().GetItemA("Paths", &pPaths))
    {
        ReportError("CM4TRApp::SavePathsIni error:\r\n - cannot get 'paths' from AppVarList");
        return false;
    }
    const std::string path = Join(UserSettingsDir(), "paths.ini.xml");
    WriteLogStr("Saving path list to '" + path + "'");
    if (!M4TRxml_WriteFile(path.c_str(), pPaths))
    {
        ReportError("CM4TRApp::SavePathsIni error\r\n - Call to M4TRxml_WriteFile failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Start-up load and exit save

void LoadSettings()
{
    CM4TRApp& app = theApp();
    WriteLogStr("Loading settings");
    struct
    {
        CVarList** field;
        const char* name;
        const char* error;
    } lists[] = {
        {&app.ClimateList, "Climates", "CM4TRApp::LoadSettings error:\r\n - cannot create climate list"},
        {&app.MaterialList, "Materials", "CM4TRApp::LoadSettings error:\r\n - cannot create material list"},
        {&app.VegTypeList, "Vegetation", "CM4TRApp::LoadSettings error:\r\n - cannot create vegetation list"},
    };
    for (auto& l : lists)
    {
        if (*l.field)
            continue;
        void* pData = nullptr;
        if (!app.AppVarList.GetOrCreateData(VarID_varlist, l.name, &pData) || !pData)
        {
            ReportError(l.error);
            return;
        }
        *l.field = static_cast<CVarList*>(pData);
    }

    LoadLocalIni();
    LoadExtensionsIni();
    LoadFormatsIni();
    LoadWindowsIni();
    if (s_External.LoadMaterials)
        s_External.LoadMaterials();
    if (s_External.LoadClimates)
        s_External.LoadClimates();
    if (s_External.LoadVegetation)
        s_External.LoadVegetation();
    LoadStringsIni();
    if (s_External.LoadSchemes)
        s_External.LoadSchemes();
    LoadMruIni();
    LoadPresetsIni();
    LoadScriptsIni();
    LoadGraphsIni();
    LoadOverlaysIni();
    LoadMasksIni();
}

void SaveSettings()
{
    WriteLogStr("Saving settings");
    try
    {
        (void)SavePathsIni();
        if (s_External.SaveSchemes)
            s_External.SaveSchemes();
        (void)SaveMruIni();
        (void)SavePresetsIni();
        (void)SaveWindowsIni();
        (void)SaveLocalIni();
        (void)SaveStringsIni();
        (void)SaveOverlaysIni();
    }
    catch (...)
    {
        ReportError("CM4TRApp::SaveSettings exception");
    }
}

// ---------------------------------------------------------------------------
// Extensions

void LoadExtensionsIni()
{
    WriteLogStr("Loading extensions settings");
    CVarList temp;
    if (!FindAndRead("CM4TRApp::LoadExtensionsIni", "extensions_x64.ini.xml", Missing::Report, temp))
        return;
    CVar* pInfo = nullptr;
    if (!temp.GetItemA("DllInfo", &pInfo) || !pInfo->GetList())
    {
        ReportError(
            "CM4TRApp::LoadExtenionsIni error:\r\n - could not retrieve DLL list from extensions.ini.xml");
        return;
    }
    if (!SetAppValue("Extensions.DllInfo", VarID_varlist, pInfo->GetList()))
        ReportError("CM4TRApp::LoadExtenionsIni error:\r\n - could not copy extensions.ini.xml data to app");
}

bool SaveExtensionsIni(bool deleteIfEmpty)
{
    try
    {
        WriteLogStr("Saving extensions settings");
        const CVarList* pInfo = ListAt(Tree(), "Extensions.DllInfo");
        if (!pInfo)
            return true;
        CVar copy;
        if (!copy.Create(VarID_varlist, "DllInfo"))
            return false;
        for (int i = 0; i < pInfo->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pInfo->GetItemI(i, &pItem) && pItem->GetList())
                (void)copy.GetList()->AddCopy(pItem);
        }
        std::string iniDir;
        if (!GetIniDir(iniDir))
        {
            ReportError("CM4TRApp::SaveExtensionsIni error:\r\n - cannot get IniDir");
            return false;
        }
        const std::string path = SettingsWritePath(iniDir, "extensions_x64.ini.xml");
        if (copy.GetList()->nItems() > 0)
        {
            if (!M4TRxml_WriteFile(path.c_str(), &copy))
            {
                ReportError("CM4TRApp::SaveExtensionsIni error\r\n - Call to M4TRxml_WriteFile failed");
                return false;
            }
            return true;
        }
        if (deleteIfEmpty)
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
        return true;
    }
    catch (...)
    {
        ReportError("CM4TRApp::SaveExtenionsIni exception");
        return false;
    }
}

// ---------------------------------------------------------------------------
// Formats

bool ValidateFormatList(CVarList* pList)
{
    if (!pList)
        return true;
    const CVarList* pDlls = ListAt(Tree(), "Extensions.DllInfo");
    for (int i = 0; i < pList->nItems();)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem))
            break;
        if (CVarList* pSub = pItem->GetList())
        {
            ValidateFormatList(pSub);
            ++i;
            continue;
        }
        const auto* pCfg = pItem->GetTypeID() == VarID_FileConfig
                               ? static_cast<const CFileConfig*>(pItem->GetDataPtr())
                               : nullptr;
        if (!pCfg || !pCfg->IsPluginFormat)
        {
            ++i;
            continue;
        }
        bool enabled = false;
        const int dll = pDlls && !pCfg->PluginName.empty() ? pDlls->FindItemA(pCfg->PluginName.c_str()) : -1;
        CVar* pEntry = nullptr;
        if (dll >= 0 && pDlls->GetItemI(dll, &pEntry) && pEntry->GetList())
        {
            CVar* pFlag = nullptr;
            const CVarList* pInfo = pEntry->GetList();
            const int f = pInfo->FindItemA("EnableFlag");
            enabled = f >= 0 && pInfo->GetItemI(f, &pFlag) && pFlag->GetTypeID() == VarID_bool &&
                      *static_cast<const unsigned char*>(pFlag->GetDataPtr()) != 0;
        }
        if (enabled)
        {
            ++i;
            continue;
        }
        WriteLogStr("ValidateFormatList notification:\r\n - deleting format '" + pCfg->FileExt +
                    "'; plugin '" + pCfg->PluginName + "' not found");
        pList->DeleteItemI(i);
    }
    return true;
}

void LoadFormatsIni()
{
    CM4TRApp& app = theApp();
    WriteLogStr("Loading formats list");
    std::string iniDir;
    if (!GetIniDir(iniDir))
        WriteLogStr("CM4TRApp::LoadFormatsIni error:\r\n - cannot get IniDir");

    const std::string places[3] = {iniDir.empty() ? std::string() : Join(iniDir, "formats.ini.xml"),
                                   Join(UserSettingsDir(), "formats.ini.xml"),
                                   Join(DefaultSettingsDir(), "formats.ini.xml")};
    const char* misses[3] = {"CM4TRApp::LoadFormatsIni error:\r\n - file not found in ini dir settings",
                             "CM4TRApp::LoadFormatsIni error:\r\n - file not found in user dir settings",
                             "CM4TRApp::LoadFormatsIni error:\r\n - file not found in exe dir settings"};
    std::string path;
    for (int i = 0; i < 3 && path.empty(); ++i)
    {
        if (!places[i].empty() && myPathFileExists(places[i]))
            path = places[i];
        else
            WriteLogStr(misses[i]);
    }
    if (path.empty())
        WriteLogStr("CM4TRApp::LoadFormatsIni error:\r\n - formats ini not found");
    else
    {
        CVarList temp;
        if (!M4TRxml_ReadFile(path.c_str(), &temp, kReadFlags))
            ReportError("CM4TRApp::LoadFormatsIni error:\r\n - could not load Formats.ini.xml");
        else
        {
            ValidateFormatList(&temp);
            if (app.AppVarList.CopyListEx(&temp))
                return;
            ReportError("CM4TRApp::LoadFormatsIni error:\r\n - could not copy Formats.ini.xml data to app");
        }
    }

    // Without a usable file: the empty project-map lists, written at once.
    static const char* const kMaps[] = {"Design map",     "Heightfield",     "Water map", "Salinity map",
                                        "Attributes map", "Terrain normals", "Light map", "Texture map"};
    CVar* pMaps = nullptr;
    if (!app.AppVarList.GetOrCreateEx(VarID_varlist, "Formats.Project maps", &pMaps) || !pMaps->GetList())
        return;
    for (const char* name : kMaps)
    {
        CVar* pList = nullptr;
        if (!pMaps->GetList()->GetOrCreate(VarID_varlist, name, &pList))
            return;
    }
    (void)SaveFormatsIni();
}

bool SaveFormatsIni()
{
    CVar* pFormats = nullptr;
    if (!Tree().GetItemA("Formats", &pFormats))
    {
        ReportError("CM4TRApp::SaveFormatsIni error\n - Could not get 'Formats' var from app");
        return false;
    }
    return SaveBranch("CM4TRApp::SaveFormatsIni", "Formats", "formats.ini.xml", "Saving formats list to ");
}

// ---------------------------------------------------------------------------
// Windows, strings, MRU, presets, overlays

void LoadWindowsIni()
{
    WriteLogStr("Loading window settings");
    CVarList temp;
    if (!FindAndRead("CM4TRApp::LoadWindowsIni", "windows.ini.xml", Missing::Report, temp))
        return;
    void* pData = nullptr;
    if (!Tree().GetOrCreateData(VarID_varlist, "Display", &pData) || !pData)
    {
        ReportError(
            "CM4TRApp::LoadWindowsIni error:\r\n - could neither get nor create 'display' list in app");
        return;
    }
    if (!static_cast<CVarList*>(pData)->CopyListEx(&temp))
        ReportError("CM4TRApp::LoadWindowsIni error:\r\n - could not copy Wizards.ini.xml data to app");
}

bool SaveWindowsIni()
{
    return SaveBranch("CM4TRApp::SaveWindowsIni", "Display.Windows", "windows.ini.xml",
                      "Saving window settings to ");
}

void LoadStringsIni()
{
    WriteLogStr("Loading string list");
    CVarList temp;
    if (!FindAndRead("CM4TRApp::LoadStringsIni", "strings.ini.xml", Missing::Report, temp, M4TRXML_LOG_STEPS))
        return;
    if (!Tree().CopyListEx(&temp))
        ReportError("CM4TRApp::LoadStringsIni error:\r\n - could not copy strings.ini.xml data to app");
}

bool SaveStringsIni()
{
    return SaveBranch("CM4TRApp::SaveStringsIni", "Strings", "strings.ini.xml", "Saving string list ");
}

void LoadMruIni()
{
    WriteLogStr("Loading MRU list");
    {
        CVarList temp;
        if (FindAndRead("CM4TRApp::LoadMruIni", "MRU.ini.xml", Missing::Silent, temp) &&
            !Tree().CopyListEx(&temp))
            ReportError("CM4TRApp::LoadMruIni error:\r\n - could not copy MRU.ini.xml data to app");
    }

    // Also after a missing or unreadable file: drop files that are gone and
    // keep the list within its limit.
    int maxMru = 10;
    if (Tree().ItemExistsA("Local.File.MaxMRU"))
        (void)Tree().GetItemValueA("Local.File.MaxMRU", VarID_int, &maxMru);
    else
        (void)Tree().SetItemValueA("Local.File.MaxMRU", VarID_int, &maxMru);

    CVarList* pMru = ListAt(Tree(), "MRU");
    if (!pMru)
        return;
    for (int i = 0; i < pMru->nItems();)
    {
        CVar* pItem = nullptr;
        if (pMru->GetItemI(i, &pItem) && pItem->GetTypeID() == VarID_string &&
            !myPathFileExists(*static_cast<const std::string*>(pItem->GetDataPtr())))
            pMru->DeleteItemI(i);
        else
            ++i;
    }
    if (maxMru > 0)
        while (pMru->nItems() > maxMru)
            pMru->DeleteItemI(pMru->nItems() - 1);
}

bool SaveMruIni()
{
    return SaveBranch("CM4TRApp::SaveMruIni", "MRU", "MRU.ini.xml", "Saving MRU list to ");
}

void LoadPresetsIni()
{
    WriteLogStr("Loading presets list");
    CVarList temp;
    if (!FindAndRead("CM4TRApp::LoadPresetsIni", "presets.ini.xml", Missing::Silent, temp))
        return;
    CVarList* pFilePresets = ListAt(temp, "Presets");
    if (!pFilePresets)
        return;
    const bool newLayout = temp.ItemExistsA("Presets.Wizards");
    void* pData = nullptr;
    const char* target = newLayout ? "Presets" : "Presets.Wizards";
    if (!Tree().GetOrCreateDataEx(VarID_varlist, target, &pData) || !pData ||
        !static_cast<CVarList*>(pData)->CopyList(pFilePresets))
        ReportError(
            std::string("CM4TRApp::LoadPresetsIni error:\r\n - could not copy presets.ini.xml data to app ") +
            (newLayout ? "(new method)" : "(old method)"));
}

bool SavePresetsIni()
{
    return SaveBranch("CM4TRApp::SavePresetsIni", "Presets", "presets.ini.xml", "Saving presets list to ");
}

void LoadOverlaysIni()
{
    LoadMerged("CM4TRApp::LoadOverlaysIni", "Loading overlay list", "overlays.ini.xml", Missing::Report,
               "CM4TRApp::LoadOverlaysIni error:\r\n - could not copy overlays.ini.xml data to app");
}

bool SaveOverlaysIni()
{
    return SaveBranch("CM4TRApp::SaveOverlaysIni", "Overlays", "overlays.ini.xml", "Saving overlay list to ");
}
