// The main window's commands that open the settings windows of the
// foundation: the thread manager, the mosaic cache, the extension manager
// and the map file format preferences; the tree editors of the settings
// tree's lists and of the project settings; and the patch file.
#include <string>
#include <vector>

#include "app/BatchFiles.h"
#include "app/CM4TRApp.h"
#include "app/LocalSettings.h"
#include "app/SettingsFiles.h"
#include "app/dialogs/CCacheManagerDlg.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/ProgramState.h"
#include "host/CFileConfigTileFormat.h"
#include "host/HostSettingsFiles.h"
#include "host/dialogs/CExtManager_dlg.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/dialogs/CThreadSettingsDlg.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CFileFormatOptions_dlg.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/FileSelectorDlg.h"

namespace
{
// The format marked in a format list of the dialog's result, or null.
CVar* MarkedFormat(CVarList& list)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!list.GetItemI(i, &pVar))
            continue;
        if (const CFileConfig* pRecord = FileConfigOf(pVar); pRecord && pRecord->IsActive)
            return pVar;
    }
    return nullptr;
}

// Applies the marked formats of the dialog's "Project maps" to the saved
// project maps whose format changes; returns the labels of the maps that
// must be saved again.
std::vector<std::string> ApplyProjectMapFormats(CVar& formatsCopy)
{
    std::vector<std::string> affected;
    CVarList* pFormats = formatsCopy.GetList();
    CVar* pProjectMaps = nullptr;
    if (!pFormats || !pFormats->GetItemA("Project maps", &pProjectMaps) || !pProjectMaps->GetList())
        return affected;
    CVarList& maps = *pProjectMaps->GetList();
    for (int i = 0; i < maps.nItems(); ++i)
    {
        CVar* pSub = nullptr;
        if (!maps.GetItemI(i, &pSub) || !pSub->GetList() || pSub->GetList()->nItems() == 0)
            continue;
        // The lists carry the maps' long names ("Heightfield"); the project
        // knows its maps by their short ones ("HF").
        const std::string name = pSub->GetName();
        std::string shortName;
        CMapWrap* pMap = nullptr;
        if (name.empty() || !TranslateMapName(name, false, shortName) || !GetMap(shortName.c_str(), &pMap) ||
            !pMap || !GetMapFlag(shortName.c_str(), MAPFLAG_SAVED))
            continue;
        CVar* pMarkedVar = MarkedFormat(*pSub->GetList());
        if (!pMarkedVar)
            continue;
        const CFileConfig* pActive = FileConfigOf(GetActiveFormat(name.c_str(), 0));
        if (pActive && FileConfigOf(pMarkedVar)->IsSameAs(pActive))
            continue;
        if (pMap->IsMosaic())
        {
            // A mosaic's tiles are rewritten in the new format at once.
            const auto format = CFileConfigTileFormat::FromVar(pMarkedVar);
            if (!format || !pMap->SetFormat(format.get()))
                ReportError("CMainFrame::OnFilePreferences error:\r\n - cannot convert mosaic '" + name + "'");
            continue;
        }
        if (!pMap->IsInitialised() && MapGroupOrNull())
            MapGroupOrNull()->AutoLoadMap(shortName.c_str());
        SetMapFlag(shortName.c_str(), MAPFLAG_SAVED, false);
        affected.push_back(name);
    }
    return affected;
}

// How a command opens the tree dialog.
struct TreeOptions
{
    const char* Title;
    int Width;
    int Height;
    bool ShowValues;
    bool ShowTypes;
    bool Expand;
};

// The list at a path of the settings tree, created empty when missing.
CVarList* SettingsList(const char* path)
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, path, &pData) || !pData)
        return nullptr;
    return static_cast<CVarList*>(pData);
}

// Shows the tree dialog on the list, modally; IDCANCEL when the list cannot
// be attached (no dialog is shown then).
int EditListInTree(CMainFrame& frame, CVarList* list, const TreeOptions& options)
{
    if (!list)
        return platform::IDCANCEL;
    CVarListTree_dlg dlg(&frame);
    dlg.Caption = options.Title;
    dlg.Width = options.Width;
    dlg.Height = options.Height;
    dlg.ShowValues = options.ShowValues;
    dlg.ShowTypeNames = options.ShowTypes;
    dlg.ExpandLists = options.Expand;
    if (!dlg.AttachList(list))
        return platform::IDCANCEL;
    return dlg.DoModal();
}

void EditSettingsList(CMainFrame& frame, const char* handler, const char* path, const TreeOptions& options)
{
    WriteLogStr(std::string(handler) + " (CMainFrame)");
    EditListInTree(frame, SettingsList(path), options);
}

template <class T> void WriteLocal(const char* path, VarID id, T value)
{
    // A value of another type is replaced; one of the right type keeps its place.
    if (SettingsTree().ItemExistsA(path) && SettingsTree().GetItemTypeA(path) != id)
        SettingsTree().DeleteItemA(path);
    SetAppValue(path, id, &value);
}

template <class T> bool ReadLocal(const char* path, VarID id, T& value)
{
    return SettingsTree().GetItemTypeA(path) == id && GetAppValue(path, id, &value);
}
} // namespace

void OnMultiThreadSettings(CMainFrame& frame)
{
    CThreadSettingsDlg dlg(&frame);
    dlg.DoModal();
}

void OnMosaicCacheSettings(CMainFrame& frame)
{
    CCacheManagerDlg dlg(&frame);
    dlg.DoModal();
}

void OnExtensionManager(CMainFrame& frame)
{
    WriteLogStr("OnExtensionManager (CMainFrame)");
    bool changed = false;
    {
        CExtManager_dlg dlg(&frame);
        dlg.DoModal();
        changed = dlg.Changed;
    }
    SaveExtensionsIni(false);
    if (changed && ShowQuery("M4TR must be restarted for your changes to be applied. Restart now?",
                             platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDYES) == platform::IDYES)
        theApp().ForceRestart(nullptr);
}

void OnFilePreferences(CMainFrame& frame)
{
    WriteLogStr("OnFilePreferences (CMainFrame)");
    if (!MapGroupOrNull())
        return;
    CFileFormatOptions_dlg dlg(&frame);
    if (dlg.DoModal() != platform::IDOK || !dlg.GetFormatsCopy())
    {
        dlg.FreeFormatsCopy();
        return;
    }
    const std::vector<std::string> affected = ApplyProjectMapFormats(*dlg.GetFormatsCopy());

    CVar* pFormats = nullptr;
    if (!SettingsTree().GetItemA("Formats", &pFormats) || !pFormats)
        ReportError("OnOptionsFiletypes error\r\n - Cannot get app var list");
    else if (dlg.GetFormatsCopy()->CopyTo(pFormats)) // a failed copy is reported and not saved
        SaveFormatsIni();
    dlg.FreeFormatsCopy();

    if (affected.empty())
        return;
    std::string text = "The following maps have been affected by these changes:\r\n";
    for (const std::string& name : affected)
        text += "\r\n" + name;
    text += "\r\n\r\nDo you wish to re-save these maps in the new formats right now?";
    if (ShowQuery(text, platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDYES) == platform::IDYES)
        MapGroupOrNull()->SaveAll(false);
}

void OnOptionsProjSettings(CMainFrame& frame)
{
    WriteLogStr("OnOptionsProjSettings (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!group || !group->IsInit())
        return;
    EditListInTree(frame, &group->Settings().List(),
                         {"Edit project settings", 400, 400, true, true, false});
}

void OnOptionsLocalSettings(CMainFrame& frame)
{
    WriteLogStr("OnOptionsLocalSettings (CMainFrame)");
    CVarList* local = SettingsList("Local");
    if (!local)
        return;
    // The values the program holds elsewhere while it runs go into the list
    // first, and come back only with OK.
    CMapGroup* group = MapGroupOrNull();
    if (group)
    {
        WriteLocal<std::uint8_t>("Local.MosaicCache.AutoMode", VarID_bool,
                                 group->Compactor.AutoMode.load() ? 1 : 0);
        WriteLocal<std::uint8_t>("Local.MosaicCache.OvercacheFlag", VarID_bool,
                                 group->Compactor.Enabled.load() ? 1 : 0);
        WriteLocal<std::int32_t>("Local.MosaicCache.OvercacheTarget", VarID_int,
                                 group->Compactor.Target.load());
        WriteLocal<std::int32_t>("Local.MosaicCache.CompactorThreshold", VarID_int,
                                 group->Compactor.Maximum.load());
        WriteLocal<std::int32_t>("Local.MosaicCache.CompactorWarning", VarID_int,
                                 group->Compactor.Warning.load());
    }
    CProgramState& program = ProgramState();
    WriteLocal<std::uint8_t>("Local.Debug.WritePluginNameInEventLog", VarID_bool,
                             program.DebugPluginNames ? 1 : 0);
    WriteLocal<std::uint8_t>("Local.Debug.WriteMosaicCacheStateToEventLog", VarID_bool,
                             program.DebugMosaicCacheState ? 1 : 0);

    if (EditListInTree(frame, local, {"Edit local settings", 400, 400, true, true, false}) != platform::IDOK)
        return;

    std::uint8_t flag = 0;
    std::int32_t value = 0;
    if (group)
    {
        if (ReadLocal("Local.MosaicCache.AutoMode", VarID_bool, flag))
            group->Compactor.AutoMode.store(flag != 0);
        if (ReadLocal("Local.MosaicCache.OvercacheFlag", VarID_bool, flag))
            group->Compactor.Enabled.store(flag != 0);
        if (ReadLocal("Local.MosaicCache.OvercacheTarget", VarID_int, value))
            group->Compactor.Target.store(value);
        if (ReadLocal("Local.MosaicCache.CompactorThreshold", VarID_int, value))
            group->Compactor.Maximum.store(value);
        if (ReadLocal("Local.MosaicCache.CompactorWarning", VarID_int, value))
            group->Compactor.Warning.store(value);
    }
    if (ReadLocal("Local.Debug.WritePluginNameInEventLog", VarID_bool, flag))
        program.DebugPluginNames = flag != 0;
    if (ReadLocal("Local.Debug.WriteMosaicCacheStateToEventLog", VarID_bool, flag))
        program.DebugMosaicCacheState = flag != 0;
}

void OnOptionsFilePaths(CMainFrame& frame)
{
    EditSettingsList(frame, "OnOptionsFilePaths", "Paths", {"Edit file paths", 600, 300, true, false, true});
}

void OnOptionsWindowSettings(CMainFrame& frame)
{
    EditSettingsList(frame, "OnOptionsWindowSettings", "Display.Windows",
                     {"Edit window settings", 400, 400, true, true, false});
}

void OnOptionsPresetSettings(CMainFrame& frame)
{
    EditSettingsList(frame, "OnOptionsPresetSettings", "Presets",
                     {"Edit presets", 400, 400, true, true, false});
}

void OnOptionsStringSettings(CMainFrame& frame)
{
    EditSettingsList(frame, "OnOptionsStringSettings", "Strings",
                     {"Edit strings", 400, 400, false, true, false});
}

bool SettingsCmd_ApplyPatchFile(const std::string& path)
{
    std::vector<PatchLine> lines;
    if (!M4TRio_ReadPatchFile(path, lines))
    {
        ShowNotification("Patch failed!", platform::MB_ICONERROR);
        return false;
    }
    // A patch may set any setting, among them which libraries load and which
    // editor runs: the user sees the changes first, and without a user
    // nothing is applied.
    const std::string question = "The patch file '" + path +
                                 "' makes these changes to the settings:\r\n\r\n" +
                                 M4TRio_DescribePatch(lines) + "\r\nDo you want to apply them?";
    if (ShowQuery(question, platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
    {
        WriteLogStr("OnLoadPatchFile (CMainFrame) - patch not applied");
        return false;
    }
    if (!M4TRio_ApplyPatch(lines))
    {
        ShowNotification("Patch failed!", platform::MB_ICONERROR);
        return false;
    }
    ShowNotification("Patch succeeded!", platform::MB_ICONINFORMATION);
    return true;
}

void OnLoadPatchFile(CMainFrame&)
{
    CFileSelector selector;
    selector.IsOpenDlg = true;
    selector.DefaultExt = "patch.txt";
    selector.FilterStr = "M4TR patch files (*.patch.txt)|*.patch.txt|";
    if (!FileSelector_DoDialog(selector, "Select patch file") || selector.FileName.empty())
        return;
    SettingsCmd_ApplyPatchFile(selector.FileName);
}
