#include "project/KeptMap.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "vars/CVarList.h"

namespace
{
const char* const kKeep = "CMapGroup::KeepMap";
const char* const kRestore = "CMapGroup::RestoreMap";

CMapWrap* ProjectMap(const std::string& name)
{
    CMapWrap* pMap = nullptr;
    return GetMap(name.c_str(), &pMap) ? pMap : nullptr;
}

bool CopySettings(CMapWrap& to, const CMapWrap& from)
{
    return to.GetSettings() && from.GetSettings() && to.GetSettings()->CopyList(from.GetSettings());
}
} // namespace

CKeptMap::CKeptMap() = default;

CKeptMap::~CKeptMap() = default;

bool CKeptMap::Keep(const std::string& name, bool clearSettings)
{
    Drop();
    CMapWrap* pMap = ProjectMap(name);
    if (!pMap || !pMap->IsInitialised())
        return true; // nothing to give up
    if (pMap->GetBusyFlag())
        return ReportFailure(kKeep, FormatStr("map '%s' is busy", name.c_str()));
    const int alloc = pMap->GetAllocMode();
    if (alloc == MAPALLOC_MOSAIC || alloc == MAPALLOC_TEMPMOSAIC)
    {
        // Its tiles are files; copying them all would cost what the
        // calculation costs.
        WriteLogStr(FormatStr("Map '%s' is a file mosaic: it is freed, not kept aside", name.c_str()));
        return pMap->FreeMap(clearSettings) || ReportFailure(kKeep, FormatStr("cannot free map '%s'", name.c_str()));
    }

    auto pFormer = std::make_unique<CMapWrap>();
    pFormer->SetName(name);
    bool moved = false;
    if (alloc == MAPALLOC_RAM)
    {
        // The levels of detail are made again from the map when it is shown.
        mxMip_ClearMipMaps(pMap);
        moved = pFormer->InitMap(1, 1, pMap->GetMapType(), pMap->GetHorizScale(), pMap->GetWrapFlag()) &&
                pMap->SwapRamPixels(*pFormer);
        if (moved && !CopySettings(*pFormer, *pMap))
        {
            (void)pMap->SwapRamPixels(*pFormer); // two plain maps of one type: it cannot fail
            return ReportFailure(kKeep, FormatStr("cannot keep the settings of map '%s'", name.c_str()));
        }
    }
    if (!moved && !pFormer->CopyMap(pMap))
        return ReportFailure(kKeep, FormatStr("cannot keep map '%s' aside", name.c_str()));
    const std::string filePath = pMap->GetFilePath();
    std::shared_ptr<CMosaicTileFormat> format = pMap->GetFormatShared();
    if (!pMap->FreeMap(clearSettings))
    {
        if (moved && !pMap->SwapRamPixels(*pFormer))
            ReportError(FormatStr("%s error:\r\n - cannot put map '%s' back", kKeep, name.c_str()));
        return ReportFailure(kKeep, FormatStr("cannot free map '%s'", name.c_str()));
    }
    m_Name = name;
    m_Former = std::move(pFormer);
    m_Moved = moved;
    m_FilePath = filePath;
    m_Format = std::move(format);
    WriteLogStr(FormatStr("Map '%s' kept aside until its replacement stands", name.c_str()));
    return true;
}

bool CKeptMap::Restore()
{
    if (!m_Former)
        return true;
    CMapWrap* pMap = ProjectMap(m_Name);
    if (!pMap)
        return ReportFailure(kRestore, FormatStr("cannot get map '%s'", m_Name.c_str()));
    // What the replacement left goes; a map still held by its writer stays.
    if (!pMap->FreeMap(true))
        return ReportFailure(kRestore, FormatStr("cannot free map '%s'", m_Name.c_str()));
    CMapWrap& former = *m_Former;
    const bool ok = m_Moved ? pMap->InitMap(1, 1, former.GetMapType(), former.GetHorizScale(), former.GetWrapFlag()) &&
                                  pMap->SwapRamPixels(former)
                            : pMap->CopyMap(&former);
    if (!ok)
        return ReportFailure(kRestore, FormatStr("cannot give map '%s' its former content back", m_Name.c_str()));
    if (m_Moved && !CopySettings(*pMap, former))
        ReportError(FormatStr("%s error:\r\n - cannot give map '%s' its former settings back", kRestore, m_Name.c_str()));
    pMap->SetFilePath(m_FilePath);
    if (m_Format)
        (void)pMap->SetFormat(m_Format.get());
    WriteLogStr(FormatStr("Map '%s' given its former content back", m_Name.c_str()));
    Drop();
    return true;
}

void CKeptMap::Drop()
{
    m_Former.reset();
    m_Moved = false;
    m_FilePath.clear();
    m_Format.reset();
}
