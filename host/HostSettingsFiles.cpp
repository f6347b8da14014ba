/*
 * Moves two branches of the settings tree, "Extensions.DllInfo" and "Formats", between memory and
 * their XML files. Each load reads into a temporary list and copies to the tree only after the
 * read succeeded, so a bad file does not leave half its contents there. Format records are checked
 * against the plug-in list already in the tree, so LoadExtensionsIni has to run before
 * LoadFormatsIni; otherwise every plug-in format in the file is dropped.
 */
#include "host/HostSettingsFiles.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

void LoadExtensionsIni()
{
    WriteLogStr("Loading extensions settings");
    CVarList temp;
    if (!ReadSettingsFile("CM4TRApp::LoadExtensionsIni", "extensions_x64.ini.xml", SettingsFileMissing::Report, temp,
                          SETTINGSFILE_READ_FLAGS, "extensions.ini.xml"))
        return;
    CVar* pInfo = nullptr;
    // An entry of the right name that is not a list counts as missing, and the tree keeps what it
    // had.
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
        const CVarList* pInfo = RECORD_GetList(SettingsTree(), "Extensions.DllInfo");
        if (!pInfo)
            return true;
        CVar copy;
        if (!copy.Create(VarID_varlist, "DllInfo"))
            return false;
        // Only entries that are lists themselves go into the copy, and the copy decides below
        // whether there is anything to write: a source of three plain values counts as empty.
        for (int i = 0; i < pInfo->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pInfo->GetItemI(i, &pItem) && pItem->GetList())
                copy.GetList()->AddCopy(pItem);
        }
        std::string iniDir;
        if (!GetIniDir(iniDir))
            return ReportFailure("CM4TRApp::SaveExtensionsIni", "cannot get IniDir");
        const std::string path = SettingsWritePath(iniDir, "extensions_x64.ini.xml");
        if (copy.GetList()->nItems() > 0)
        {
            if (!M4TRxml_WriteFile(path.c_str(), &copy))
                return ReportFailureHeaded("CM4TRApp::SaveExtensionsIni error",
                                           "Call to M4TRxml_WriteFile failed");
            return true;
        }
        if (deleteIfEmpty)
        {
            // The error_code form does not throw, so a file that is absent or cannot be removed
            // does not change the result.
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

namespace
{
// Drops from the list, at every depth, the plug-in formats whose plug-in is not
// an enabled entry of pDlls.
void ValidateFormatsAgainst(CVarList& list, const CVarList* pDlls)
{
    // The index moves on only past items that stay. With A, B, C and B deleted at index 1, C takes
    // index 1 and is looked at next; stepping on after a deletion would skip it.
    for (int i = 0; i < list.nItems();)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem))
            break;
        if (CVarList* pSub = pItem->GetList())
        {
            // A sublist stays even when all its formats are dropped, so the map lists keep their
            // places.
            ValidateFormatsAgainst(*pSub, pDlls);
            ++i;
            continue;
        }
        const CFileConfig* pCfg = FileConfigOf(pItem);
        // Items that are not format records, and formats that need no plug-in, are kept unchecked.
        if (!pCfg || !pCfg->IsPluginFormat)
        {
            ++i;
            continue;
        }
        bool enabled = false;
        // Without a plug-in list, or with an empty plug-in name, the index is -1 and the format is
        // dropped.
        const int dll = pDlls && !pCfg->PluginName.empty() ? pDlls->FindItemA(pCfg->PluginName.c_str()) : -1;
        CVar* pEntry = nullptr;
        if (dll >= 0 && pDlls->GetItemI(dll, &pEntry) && pEntry->GetList())
        {
            uint8_t flag = 0;
            // The flag has to be read successfully and be nonzero; an entry without "EnableFlag"
            // counts as disabled.
            enabled = RECORD_GetItem(*pEntry->GetList(), "EnableFlag", VarID_bool, &flag) && flag != 0;
        }
        if (enabled)
        {
            ++i;
            continue;
        }
        // Logged before the deletion, because pCfg is the item's own record and must not be read
        // afterwards.
        WriteLogStr("ValidateFormatList notification:\r\n - deleting format '" + pCfg->FileExt +
                    "'; plugin '" + pCfg->PluginName + "' not found");
        list.DeleteItemI(i);
    }
}
} // namespace

void ValidateFormatList(CVarList* pList)
{
    if (pList)
        ValidateFormatsAgainst(*pList, RECORD_GetList(SettingsTree(), "Extensions.DllInfo"));
}

void LoadFormatsIni()
{
    WriteLogStr("Loading formats list");
    std::string iniDir;
    if (!GetIniDir(iniDir))
        WriteLogStr("CM4TRApp::LoadFormatsIni error:\r\n - cannot get IniDir");

    // In order of precedence. An unknown ini directory gives an empty first path, which the search
    // skips, so the user and default directories still get their turn.
    const std::string places[3] = {iniDir.empty() ? std::string() : Join(iniDir, "formats.ini.xml"),
                                   Join(UserSettingsDir(), "formats.ini.xml"),
                                   Join(DefaultSettingsDir(), "formats.ini.xml")};
    // A first start has no list yet: the misses are notes, not errors.
    const char* misses[3] = {"CM4TRApp::LoadFormatsIni note:\r\n - file not found in ini dir settings",
                             "CM4TRApp::LoadFormatsIni note:\r\n - file not found in user dir settings",
                             "CM4TRApp::LoadFormatsIni note:\r\n - file not found in exe dir settings"};
    std::string path;
    // The search stops at the first file that exists. If that file then fails to load, later
    // places are not tried and the empty lists are made instead.
    for (int i = 0; i < 3 && path.empty(); ++i)
    {
        if (!places[i].empty() && myPathFileExists(places[i]))
            path = places[i];
        else
            WriteLogStr(misses[i]);
    }
    if (path.empty())
        WriteLogStr("CM4TRApp::LoadFormatsIni note:\r\n - formats ini not found; fresh lists are made");
    else
    {
        CVarList temp;
        if (!M4TRxml_ReadFile(path.c_str(), &temp, SETTINGSFILE_READ_FLAGS))
            ReportError("CM4TRApp::LoadFormatsIni error:\r\n - could not load Formats.ini.xml");
        else
        {
            // Checked while still in the temporary list, so formats without an enabled plug-in
            // never reach the tree.
            ValidateFormatList(&temp);
            if (SettingsTree().CopyListEx(&temp))
                return;
            ReportError("CM4TRApp::LoadFormatsIni error:\r\n - could not copy Formats.ini.xml data to app");
        }
    }

    // Without a usable file: the empty project-map lists, written at once.
    static const char* const kMaps[] = {"Design map",     "Heightfield",     "Water map", "Salinity map",
                                        "Attributes map", "Terrain normals", "Light map", "Texture map"};
    CVar* pMaps = nullptr;
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, "Formats.Project maps", &pMaps) || !pMaps->GetList())
        return;
    for (const char* name : kMaps)
    {
        CVar* pList = nullptr;
        // Leaving here skips the save, so an incomplete set of lists is not written to the file.
        if (!pMaps->GetList()->GetOrCreate(VarID_varlist, name, &pList))
            return;
    }
    SaveFormatsIni();
}

bool SaveFormatsIni()
{
    CVar* pFormats = nullptr;
    if (!SettingsTree().GetItemA("Formats", &pFormats))
    {
        ReportError("CM4TRApp::SaveFormatsIni error\n - Could not get 'Formats' var from app");
        return false;
    }
    return SaveSettingsBranch("CM4TRApp::SaveFormatsIni", "Formats", "formats.ini.xml", "Saving formats list to ");
}

