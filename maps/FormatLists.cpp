#include "maps/FormatLists.h"

#include <algorithm>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "maps/ProjectMapList.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kFlagIsSaved = 2; // map flag id of CMapWrap

std::string Str(const char* s)
{
    return s ? s : "";
}

// "'<name>' (type <code>)", as the messages of this file name a list.
std::string ListText(const char* mapName, int mapType)
{
    return "'" + Str(mapName) + "' (type " + std::to_string(mapType) + ")";
}

// The record of item i when it is a format record, else null.
CFileConfig* RecordAt(const CVarList& list, int i, CVar** ppVar)
{
    void* pData = nullptr;
    if (!list.GetItemI(i, ppVar) || !list.GetItemDataI(i, VarID_FileConfig, &pData))
        return nullptr;
    return static_cast<CFileConfig*>(pData);
}
// The list of the map's type ("Generic maps.<short name>"), without a
// report when there is none.
CVarList* TypeList(const char* mapName, int mapType)
{
    const int code = mapType != 0 ? mapType : GetMapTypeFromName(Str(mapName));
    std::string shortName;
    CVar* pVar = nullptr;
    if (!GetMapTypeShortName(code, shortName) ||
        !SettingsTree().GetItemA(("Formats.Generic maps." + shortName).c_str(), &pVar) || !pVar)
        return nullptr;
    return pVar->GetList();
}

// The format record of the extension in the list; null when there is none.
CVar* FindExt(const CVarList& list, const char* fileExt)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        const CFileConfig* pCfg = RecordAt(list, i, &pVar);
        if (pCfg && EqualNoCase(pCfg->FileExt, fileExt ? fileExt : ""))
            return pVar;
    }
    return nullptr;
}
} // namespace

namespace
{
// How a missing or an empty formats list is told: under its heading, as an
// error or only as a log line.
struct ListNotice
{
    const char* Heading;
    bool LogOnly = false;
};

void Tell(const ListNotice& notice, const std::string& reason)
{
    if (notice.LogOnly)
        WriteLogStr(std::string(notice.Heading) + "\r\n - " + reason);
    else
        ReportFailureHeaded(notice.Heading, reason);
}

// The map's formats list when it holds any; null after the notice of a
// missing or of an empty list.
CVarList* FilledFormatList(const ListNotice& missing, const ListNotice& empty, const char* mapName,
                           int mapType)
{
    CVarList* pList = nullptr;
    if (!GetFormatListData(mapName, mapType, &pList))
    {
        Tell(missing, "cannot retrieve formats list for " + ListText(mapName, mapType));
        return nullptr;
    }
    if (pList->nItems() == 0)
    {
        Tell(empty, "formats list for " + ListText(mapName, mapType) + " was empty");
        return nullptr;
    }
    return pList;
}

// The first record of the map's formats list that pick(var, record) takes;
// null when none does, or after a report under heading of a missing or empty
// list or of an item that is no record (failed then says so).
template <typename Pick>
CVar* PickRecord(const char* heading, const char* mapName, int mapType, bool& failed, Pick&& pick)
{
    failed = true;
    const CVarList* pList = FilledFormatList({heading}, {heading}, mapName, mapType);
    if (!pList)
        return nullptr;
    const CVarList& list = *pList;
    failed = false;
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        CFileConfig* pCfg = RecordAt(list, i, &pVar);
        if (!pCfg)
        {
            failed = true;
            ReportFailureHeaded(heading, "NULL file config handle for " + ListText(mapName, mapType));
            return nullptr;
        }
        if (pick(pVar, *pCfg))
            return pVar;
    }
    return nullptr;
}
} // namespace

bool GetFormatListVar(const char* mapName, int mapType, CVar** ppVar)
{
    if (!ppVar)
        return false;
    CVarList* pFormats = nullptr;
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "Formats", &pData) || !pData)
        return ReportFailure("GetFormatListVar", "cannot get 'formats' list from app");
    pFormats = static_cast<CVarList*>(pData);

    const std::string name = Str(mapName);
    // The settings file lists every project map, most with no format of its
    // own: such an empty list stands aside for its map type's list, and is
    // the answer only when there is no type list to take.
    CVar* pEmptyOwn = nullptr;
    if (!name.empty())
    {
        std::string longName = name;
        TranslateMapName(name, true, longName);
        const std::string path = "Project maps." + longName;
        CVar* pOwn = nullptr;
        if (pFormats->GetItemA(path.c_str(), &pOwn) && pOwn)
        {
            const CVarList* pOwnList = pOwn->GetList();
            if (!pOwnList || pOwnList->nItems() > 0)
            {
                *ppVar = pOwn;
                return true;
            }
            pEmptyOwn = pOwn;
        }
    }

    int code = mapType;
    if (code == 0)
        code = GetMapTypeFromName(name);
    std::string shortName;
    if (!GetMapTypeShortName(code, shortName))
    {
        if (pEmptyOwn)
        {
            *ppVar = pEmptyOwn;
            return true;
        }
        WriteLogStr("GetFormatListVar warning:\r\n - cannot get map type for ID " + std::to_string(code) +
                    " (lpMapName = '" + name + "')");
        return false;
    }
    const std::string path = "Generic maps." + shortName;
    if (pFormats->GetItemA(path.c_str(), ppVar))
        return true;
    if (pEmptyOwn)
    {
        *ppVar = pEmptyOwn;
        return true;
    }
    ReportError("GetFormatListVar error:\r\n - generic map type '" + shortName +
                "' does not exist in formats list");
    return false;
}

bool GetFormatListData(const char* mapName, int mapType, CVarList** ppList)
{
    CVar* pVar = nullptr;
    void* pData = nullptr;
    if (!ppList || !GetFormatListVar(mapName, mapType, &pVar) || !pVar->GetData2(VarID_varlist, &pData))
        return false;
    *ppList = static_cast<CVarList*>(pData);
    return true;
}

CVar* GetDefaultFormat(const char* mapName, int mapType)
{
    static const char* const kHeading = "GetDefaultFormat error";
    CVar* pFirstNative = nullptr;
    CFileConfig* pFirstNativeCfg = nullptr;
    bool failed = false;
    CVar* pDefault = PickRecord(kHeading, mapName, mapType, failed,
                                [&](CVar* pVar, CFileConfig& cfg)
                                {
                                    if (!pFirstNative && (cfg.Flags & FILECFG_NATIVE))
                                    {
                                        pFirstNative = pVar;
                                        pFirstNativeCfg = &cfg;
                                    }
                                    return cfg.Default;
                                });
    if (pDefault || failed)
        return pDefault;
    if (pFirstNativeCfg)
        pFirstNativeCfg->Default = true;
    return pFirstNative;
}

CVar* GetActiveFormat(const char* mapName, int mapType)
{
    static const char* const kHeading = "GetActiveFormat error";
    bool failed = false;
    CVar* pActive = PickRecord(kHeading, mapName, mapType, failed,
                               [](CVar*, const CFileConfig& cfg) { return cfg.IsActive; });
    if (pActive || failed)
        return pActive;
    return GetDefaultFormat(mapName, mapType);
}

bool SetActiveFormatFor(const char* mapName, int mapType, const char* fileExt)
{
    WriteLogStr("Setting active format for '" + Str(mapName) + "'/" + std::to_string(mapType) + " to '" +
                Str(fileExt) + "'");
    CVarList* pList = FilledFormatList({"SetActiveFormatFor warning:", true}, {"SetActiveFormatFor error"},
                                       mapName, mapType);
    if (!pList)
        return false;
    CMapWrap* pMap = nullptr;
    if (!GetMap(mapName, &pMap))
    {
        ReportError("SetActiveFormatFor error\r\n - unrecognised map '" + Str(mapName) + "'");
        return false;
    }
    bool found = false;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        CFileConfig* pCfg = RecordAt(*pList, i, &pVar);
        if (!pCfg)
        {
            ReportError("SetActiveFormatFor error\r\n - Cannot retrieve config handle for " +
                        ListText(mapName, mapType));
            return false;
        }
        if (!EqualNoCase(pCfg->FileExt, fileExt ? fileExt : ""))
        {
            if (pCfg->IsActive)
            {
                pCfg->IsActive = false;
                WriteLogStr(">> Format '" + pCfg->FileExt + "' is no longer active");
                // The map's file is no longer in the chosen format.
                SetMapFlag(mapName, kFlagIsSaved, false);
            }
            continue;
        }
        pCfg->IsActive = true;
        found = true;
        std::string fullName;
        pVar->GetFullName(fullName);
        WriteLogStr(">> Active format set to '" + fullName + "' (ext = '" + pCfg->FileExt + "') OK");
    }
    if (!found)
    {
        ReportError("SetActiveFormatFor error\r\n - Cannot find file extension '" + Str(fileExt) + "' for " +
                    ListText(mapName, mapType));
        return false;
    }
    return true;
}

CVar* FindFormatByExt(const char* mapName, int mapType, const char* fileExt)
{
    const ListNotice warning{"GetFormatByExt warning", true};
    CVarList* pList = FilledFormatList(warning, warning, mapName, mapType);
    if (!pList)
        return nullptr;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!pList->GetItemI(i, &pVar))
            return nullptr;
        if (pVar->GetTypeID() != VarID_FileConfig)
        {
            ReportError("GetFormatByExt error\r\n - unrecognised format config '" +
                        std::to_string(pVar->GetTypeID()) + "' for map type '" + Str(mapName) + "'");
            return nullptr;
        }
        const auto* pCfg = static_cast<const CFileConfig*>(pVar->GetDataPtr());
        if (!pCfg)
        {
            ReportError("GetFormatByExt error\r\n - NULL file config handle for map type '" + Str(mapName) +
                        "'");
            return nullptr;
        }
        if (EqualNoCase(pCfg->FileExt, fileExt ? fileExt : ""))
            return pVar;
    }
    // A project map's own list holds the formats chosen for it; a file in
    // another format of its map type (an image for the texture map) still
    // opens through that type's list.
    if (const CVarList* pType = TypeList(mapName, mapType); pType && pType != pList)
        if (CVar* pVar = FindExt(*pType, fileExt))
            return pVar;
    return nullptr;
}

CVar* GetFormatByExt(const char* mapName, int mapType, const char* fileExt)
{
    if (CVar* pVar = FindFormatByExt(mapName, mapType, fileExt))
        return pVar;
    WriteLogStr("GetFormatByExt warning\r\n - Format '" + Str(fileExt) + "' not found for map type '" +
                Str(mapName) + "'");
    return nullptr;
}

std::vector<CVar*> GetFormatsForFiles(const char* mapName, int mapType)
{
    std::vector<CVar*> formats;
    CVarList* pList = nullptr;
    if (!GetFormatListData(mapName, mapType, &pList))
        return formats;
    auto add = [&formats](const CVarList& list) {
        for (int i = 0; i < list.nItems(); ++i)
        {
            CVar* pVar = nullptr;
            const CFileConfig* pCfg = RecordAt(list, i, &pVar);
            if (!pCfg)
                continue;
            const bool known = std::any_of(formats.begin(), formats.end(), [&](const CVar* pKnown) {
                return EqualNoCase(static_cast<const CFileConfig*>(pKnown->GetDataPtr())->FileExt, pCfg->FileExt);
            });
            if (!known)
                formats.push_back(pVar);
        }
    };
    add(*pList);
    if (const CVarList* pType = TypeList(mapName, mapType); pType && pType != pList)
        add(*pType);
    return formats;
}
