/*
 * Moves settings between XML files and the one tree that SettingsTree() returns, where other code
 * finds them by dotted path. The loaders shown read a file into a temporary list first and then
 * copy it into the tree, so a file that cannot be read leaves the tree as it was; the savers write
 * one branch of the tree back to its file. LoadPathsIni also supplies default paths and fills an
 * empty resources folder. LoadSettings first points three application fields at lists inside the
 * tree, then runs the other loaders in an order that matters, because some read what earlier ones
 * stored. Failures are logged or reported and the program carries on with what the tree holds.
 */
#include "app/SettingsFiles.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/CM4TRApp.h"
#include "app/FileSearch.h"
#include "app/LocalSettings.h"
#include "app/ResourceLibraries.h"
#include "app/SchemesFile.h"
#include "app/ScriptLibraries.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "host/HostSettingsFiles.h"
#include "platform/Environment.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{




// Returns null when the path is missing, so callers must test the result. The pointer leads into
// the list that was searched, not to a copy: LoadMruIni relies on this to delete entries in place,
// and ReadPresetsFile may use it only while its temporary list lives.
CVarList* ListAt(const CVarList& list, const char* path)
{
    CVar* pVar = nullptr;
    return list.GetItemA(path, &pVar) ? pVar->GetList() : nullptr;
}





// Creates a missing path setting below "Paths." as a folder selector.
void EnsureDirSetting(const char* name, const std::string& path)
{
    // The name is given without the prefix: "M4TR.IniDir" becomes "Paths.M4TR.IniDir". A setting
    // that exists is left alone, so a path the user stored wins over the default.
    const std::string full = std::string("Paths.") + name;
    if (SettingsTree().ItemExistsA(full.c_str()))
        return;
    CDirSelector sel;
    sel.Path = path;
    SetAppValue(full.c_str(), VarID_dirsel, &sel);
}

// Follows the same rule as EnsureDirSetting for plain text: it only fills a gap. The value is
// handed over as a pointer to a std::string, the form in which LoadMruIni reads VarID_string items
// back.
void EnsureStringSetting(const char* name, const std::string& text)
{
    const std::string full = std::string("Paths.") + name;
    if (!SettingsTree().ItemExistsA(full.c_str()))
        SetAppValue(full.c_str(), VarID_string, &text);
}

// Whether the resources folder holds at least one climate file: without one
// no project can be given a climate.
bool HoldsClimates(const std::string& resDir)
{
    CVarList found;
    // Only the count matters and the list of hits is dropped. Climate files outside the "Climates"
    // subfolder do not count.
    return RecursiveFindByExt(Join(resDir, "Climates"), "cli.xml", found) > 0;
}

// Copies the delivered resources into the user's resource folder, keeping
// files the user has there. A failed copy is shown once, with what to do,
// since without climates every new project fails later.
void CopyDefaultResources(const std::string& resDir)
{
    const std::string source = Join(ProgramState().ExeDir, "Resources (default)");
    // The filesystem calls that take an error code report failure through it instead of throwing,
    // so a read-only or missing folder cannot end the start-up here.
    std::error_code ec;
    // The result is not tested at this point: if the folder cannot be made, the copy below fails
    // too, and its error is the one shown to the user.
    fs::create_directories(resDir, ec);
    WriteLogStr("CM4TRApp::LoadPathsIni notification:\r\n - Copying resources from '" + Join(source, "*.*") +
                "' to '" + resDir + "/'");
    ec.clear();
    // Because existing files are skipped, the copy can be repeated after an earlier attempt that
    // stopped halfway: it adds what is missing and leaves edited files untouched.
    fs::copy(source, resDir, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    std::string reason;
    // There are three outcomes: an error code, a copy that worked but brought no climates, and
    // success. The first two set the reason and go on to the message box; success returns before
    // it.
    if (ec)
    {
        char hex[16];
        // The code is given in decimal and hexadecimal, so 17 reads "code 17, 0x11". Sixteen
        // characters are ample for the eight digits of a 32-bit value and the terminator.
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(ec.value()));
        ReportError("CM4TRApp::LoadPathsIni error:\r\n - Error copying resources folder (code " +
                    std::to_string(ec.value()) + ", 0x" + hex + ")");
        reason = SysErrorText(ec.value());
        if (reason.empty())
            reason = ec.message();
    }
    else if (!HoldsClimates(resDir))
    {
        ReportError("CM4TRApp::LoadPathsIni error:\r\n - the delivered resources hold no climates");
        reason = "the delivered resources hold no climates";
    }
    else
        return;
    ShowNotification("M4TR could not copy its default resources (climates, materials, textures and vegetation) "
                     "from\r\n'" + source + "'\r\nto\r\n'" + resDir + "':\r\n" + reason +
                         ".\r\n\r\nWithout them new projects have no climate. Check that the folder 'Resources "
                         "(default)' beside the program is complete (./run.sh builds it) and that the resources "
                         "folder can be written, then start M4TR again.",
                     platform::MB_OK | platform::MB_ICONERROR);
}

// The masks folder, which the delivered resources do not hold: the mask
// editor saves there and the mask list is scanned from there, so a mask
// saved on a fresh profile must not land anywhere else.
void EnsureMasksFolder(const std::string& resDir)
{
    const std::string masks = Join(resDir, "Masks");
    std::error_code ec;
    if (fs::is_directory(masks, ec))
        return;
    ec.clear();
    fs::create_directories(masks, ec);
    // The second test covers a call that sets no error and still leaves no folder; the message
    // then says that a file is in the way.
    if (ec || !fs::is_directory(masks))
        ReportFailure("CM4TRApp::LoadPathsIni",
                      "cannot create the masks folder '" + masks +
                          "': " + (ec ? ec.message() : std::string("a file is in the way")));
}
} // namespace

// ---------------------------------------------------------------------------





// ---------------------------------------------------------------------------
// Paths

void LoadPathsIni()
{
    WriteLogStr("Loading path list");
    // The user's own file comes first and the default one is read only when that is missing.
    // SavePathsIni writes to the user's folder alone, so the default file keeps its content.
    std::string path = Join(UserSettingsDir(), "paths.ini.xml");
    if (!myPathFileExists(path))
        path = Join(DefaultSettingsDir(), "paths.ini.xml");
    if (myPathFileExists(path))
    {
        CVarList temp;
        if (!M4TRxml_ReadFile(path.c_str(), &temp, SETTINGSFILE_READ_FLAGS))
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - could not load paths.ini.xml");
        else if (!SettingsTree().CopyListEx(&temp))
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - could not copy paths.ini.xml data to app");
    }

    if (!SettingsTree().ItemExistsA("Paths.M4TR.Resources"))
    {
        // With a profile folder of /home/u the default is /home/u/M4TR/Resources/ plus the version
        // folder name. If the variable is unset or empty, the setting is still created, but no
        // path is assigned to it.
        CDirSelector res;
        const auto profile = platform::GetEnvironmentVariable("USERPROFILE");
        if (!profile || profile->empty())
            ReportError("CM4TRApp::LoadPathsIni error:\r\n - Could not retrieve 'USERPROFILE' environmental "
                        "variable from OS");
        else
            res.Path = Join(Join(Join(*profile, "M4TR"), "Resources"), GetVersionFolderName());
        SetAppValue("Paths.M4TR.Resources", VarID_dirsel, &res);
    }
    // Whenever the folder has no climates, not only at a first start: a
    // start that stored the setting but could not fill the folder must not
    // leave the user without climates for good.
    std::string resDir;
    VarID resType = VarID_none;
    // The path is read back from the tree, so one from the file and a default stored just above
    // take the same route. An empty path skips the folder work, as there is nowhere to copy to.
    if (GetPathSetting("M4TR.Resources", resDir, resType) && !resDir.empty())
    {
        if (!HoldsClimates(resDir))
            CopyDefaultResources(resDir);
        // Runs whether or not a copy was needed or succeeded, since the masks folder does not come
        // from the copied files.
        EnsureMasksFolder(resDir);
    }

    // These defaults must follow the file load: they fill only what the file left out.
    EnsureDirSetting("M4TR.IniDir", UserSettingsDir());
    EnsureDirSetting("M4TR.ExtDir", Join(ProgramState().ExeDir, "Extensions"));
    if (!SettingsTree().ItemExistsA("Paths.M4TR.User-guide.Local"))
    {
        CFileSelector guide;
        guide.FileName = Join(Join(ProgramState().ExeDir, "Docs"), "start.html");
        guide.DefaultExt = "html";
        // Bars separate labels from patterns in pairs, and semicolons separate the patterns within
        // a pair. The first pair matches *.xhtml, *.html and *.htm, the second every file.
        guide.FilterStr = "Hyper-text markup files (*.html, *.htm)|*.xhtml;*.html;*.htm|All files (*.*)|*.*|";
        guide.IsOpenDlg = true;
        SetAppValue("Paths.M4TR.User-guide.Local", VarID_filesel, &guide);
    }
    EnsureStringSetting("M4TR.User-guide.Web", "https://m4tr.example.org/docs/");
    EnsureStringSetting("M4TR.Website.Home", "https://m4tr.example.org/");
    EnsureStringSetting("M4TR.Website.Forums", "https://m4tr.example.org/forums/");
    EnsureStringSetting("M4TR.Website.ScriptHelp", "https://m4tr.example.org/docs/scripts/");
}

// Writes the whole "Paths" branch, including defaults that LoadPathsIni added. The next start
// therefore finds them in the file and does not work them out again.
bool SavePathsIni()
{
    CVar* pPaths = nullptr;
    if (!SettingsTree().GetItemA("Paths", &pPaths))
        return ReportFailure("CM4TRApp::SavePathsIni", "cannot get 'paths' from AppVarList");
    const std::string path = Join(UserSettingsDir(), "paths.ini.xml");
    WriteLogStr("Saving path list to '" + path + "'");
    if (!M4TRxml_WriteFile(path.c_str(), pPaths))
        return ReportFailureHeaded("CM4TRApp::SavePathsIni error", "Call to M4TRxml_WriteFile failed");
    return true;
}

// ---------------------------------------------------------------------------
// Start-up load and exit save

void LoadSettings()
{
    CM4TRApp& app = theApp();
    WriteLogStr("Loading settings");
    // Each row ties an application field to the tree branch it should point at. The field is held
    // by address so that the loop can set it.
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
        // A field that is already set is kept, so calling this again does not redirect it.
        if (*l.field)
            continue;
        void* pData = nullptr;
        if (!SettingsTree().GetOrCreateData(VarID_varlist, l.name, &pData) || !pData)
        {
            // Returning here means that none of the loaders below run, so one list that cannot be
            // created leaves all those files unread.
            ReportError(l.error);
            return;
        }
        *l.field = static_cast<CVarList*>(pData);
    }

    // LoadMruIni looks up "Local.File.MaxMRU", so the loader that fills the "Local" branch has to
    // run before it. Otherwise the list would be cut to the built-in limit of 10.
    LoadLocalIni();
    LoadExtensionsIni();
    LoadFormatsIni();
    LoadWindowsIni();
    LoadMaterialIni();
    LoadClimateIni();
    LoadVegetationIni();
    LoadStringsIni();
    LoadSchemesIni();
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
        // The results are ignored, so a save that returns false does not hold up the next one. An
        // exception does: it jumps to the handler and the saves after it are skipped.
        SavePathsIni();
        SaveSchemesIni();
        SaveMruIni();
        SavePresetsIni();
        SaveWindowsIni();
        SaveLocalIni();
        SaveStringsIni();
        SaveOverlaysIni();
    }
    catch (...)
    {
        ReportError("CM4TRApp::SaveSettings exception");
    }
}

// ---------------------------------------------------------------------------
// Windows, strings, MRU, presets, overlays

void LoadWindowsIni()
{
    WriteLogStr("Loading window settings");
    CVarList temp;
    if (!ReadSettingsFile("CM4TRApp::LoadWindowsIni", "windows.ini.xml", SettingsFileMissing::Report, temp))
        return;
    void* pData = nullptr;
    // The file is written from "Display.Windows", so its content goes back under "Display" and not
    // at the root of the tree, where LoadStringsIni puts its own.
    if (!SettingsTree().GetOrCreateData(VarID_varlist, "Display", &pData) || !pData)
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
    return SaveSettingsBranch("CM4TRApp::SaveWindowsIni", "Display.Windows", "windows.ini.xml",
                      "Saving window settings to ");
}

void LoadStringsIni()
{
    WriteLogStr("Loading string list");
    CVarList temp;
    if (!ReadSettingsFile("CM4TRApp::LoadStringsIni", "strings.ini.xml", SettingsFileMissing::Report, temp, M4TRXML_LOG_STEPS))
        return;
    if (!SettingsTree().CopyListEx(&temp))
        ReportError("CM4TRApp::LoadStringsIni error:\r\n - could not copy strings.ini.xml data to app");
}

bool SaveStringsIni()
{
    return SaveSettingsBranch("CM4TRApp::SaveStringsIni", "Strings", "strings.ini.xml", "Saving string list ");
}

void LoadMruIni()
{
    WriteLogStr("Loading MRU list");
    {
        CVarList temp;
        if (ReadSettingsFile("CM4TRApp::LoadMruIni", "MRU.ini.xml", SettingsFileMissing::Silent, temp) &&
            !SettingsTree().CopyListEx(&temp))
            ReportError("CM4TRApp::LoadMruIni error:\r\n - could not copy MRU.ini.xml data to app");
    }

    // Also after a missing or unreadable file: drop files that are gone and
    // keep the list within its limit.
    int maxMru = 10;
    // A limit missing from the tree is stored as 10, so the setting exists from then on.
    if (SettingsTree().ItemExistsA("Local.File.MaxMRU"))
        SettingsTree().GetItemValueA("Local.File.MaxMRU", VarID_int, &maxMru);
    else
        SettingsTree().SetItemValueA("Local.File.MaxMRU", VarID_int, &maxMru);

    CVarList* pMru = ListAt(SettingsTree(), "MRU");
    if (!pMru)
        return;
    // The index moves on only when nothing was deleted, because a deletion shifts the next entry
    // into the same place. With A, B, C and B gone, i = 1 removes B and is then tested again for
    // C. The type is checked before the cast, and entries that are not strings are kept.
    for (int i = 0; i < pMru->nItems();)
    {
        CVar* pItem = nullptr;
        if (pMru->GetItemI(i, &pItem) && pItem->GetTypeID() == VarID_string &&
            !myPathFileExists(*static_cast<const std::string*>(pItem->GetDataPtr())))
            pMru->DeleteItemI(i);
        else
            ++i;
    }
    // Entries are cut from the end: 12 entries with a limit of 10 lose index 11, then index 10. A
    // limit of zero or below means no trimming at all.
    if (maxMru > 0)
        while (pMru->nItems() > maxMru)
            pMru->DeleteItemI(pMru->nItems() - 1);
}

bool SaveMruIni()
{
    return SaveSettingsBranch("CM4TRApp::SaveMruIni", "MRU", "MRU.ini.xml", "Saving MRU list to ");
}

namespace
{
void ReadPresetsFile()
{
    CVarList temp;
    if (!ReadSettingsFile("CM4TRApp::LoadPresetsIni", "presets.ini.xml", SettingsFileMissing::Silent, temp))
        return;
    CVarList* pFilePresets = ListAt(temp, "Presets");
    if (!pFilePresets)
        return;
    // Decides where the file's presets go. With "Presets.Wizards" present they are copied to
    // "Presets" as they stand; without it, an entry "Presets.A" in the file ends up as
    // "Presets.Wizards.A".
    const bool newLayout = temp.ItemExistsA("Presets.Wizards");
    void* pData = nullptr;
    const char* target = newLayout ? "Presets" : "Presets.Wizards";
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, target, &pData) || !pData ||
        !static_cast<CVarList*>(pData)->CopyList(pFilePresets))
        ReportError(
            std::string("CM4TRApp::LoadPresetsIni error:\r\n - could not copy presets.ini.xml data to app ") +
            (newLayout ? "(new method)" : "(old method)"));
}

// "Presets" always holds "Wizards": dialogs and plug-ins keep their last-used
// values in the list from the first start on, and the file saved at exit is
// read back in the layout it was written in (a file without "Wizards" is the
// old layout, whose wizard presets sat directly in "Presets", and would move
// every other value under "Wizards").
bool EnsurePresetsList(const char* op)
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "Presets.Wizards", &pData) || !pData)
        return ReportFailure(op, "cannot create the presets list");
    return true;
}
} // namespace

void LoadPresetsIni()
{
    WriteLogStr("Loading presets list");
    ReadPresetsFile();
    // Follows the read and also runs when there was no file or it failed, so the "Wizards" list is
    // there in each case.
    EnsurePresetsList("CM4TRApp::LoadPresetsIni");
}

bool SavePresetsIni()
{
    // The list is ensured again in case it was removed during the run. If that fails, nothing is
    // written and the file on disk stays as it is.
    return EnsurePresetsList("CM4TRApp::SavePresetsIni") &&
           SaveSettingsBranch("CM4TRApp::SavePresetsIni", "Presets", "presets.ini.xml", "Saving presets list to ");
}

void LoadOverlaysIni()
{
    LoadMergedSettings("CM4TRApp::LoadOverlaysIni", "Loading overlay list", "overlays.ini.xml", SettingsFileMissing::Report,
               "CM4TRApp::LoadOverlaysIni error:\r\n - could not copy overlays.ini.xml data to app");
}

bool SaveOverlaysIni()
{
    return SaveSettingsBranch("CM4TRApp::SaveOverlaysIni", "Overlays", "overlays.ini.xml", "Saving overlay list to ");
}
