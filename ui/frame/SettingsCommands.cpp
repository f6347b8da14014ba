// The main window's commands that open the settings windows of the
// foundation: the thread manager, the mosaic cache, the extension manager
// and the map file format preferences.
#include <string>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/SettingsFiles.h"
#include "app/dialogs/CCacheManagerDlg.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "host/CFileConfigTileFormat.h"
#include "host/HostSettingsFiles.h"
#include "host/dialogs/CExtManager_dlg.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "project/dialogs/CThreadSettingsDlg.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CFileFormatOptions_dlg.h"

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
