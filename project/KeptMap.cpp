#include "project/KeptMap.h"

#include <filesystem>
#include <system_error>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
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

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The master file and every tile name of a file mosaic, the master first.
// Whole or not at all: a list that could not be read to its end is empty.
bool MosaicFiles(CMapWrap& map, std::vector<std::string>& files)
{
    files.clear();
    CMosaicMap* pMosaic = map.GetMosaic();
    if (!pMosaic)
        return false;
    const std::string& master = pMosaic->GetMasterPath();
    std::vector<std::string> names(1, GetFileExt(master).empty() ? master + ".mmf" : master);
    for (int y = 0; y < pMosaic->GetnMapsY(); ++y)
        for (int x = 0; x < pMosaic->GetnMapsX(); ++x)
        {
            std::string tile;
            if (!pMosaic->GetTileName(x, y, tile))
                return false;
            names.push_back(std::move(tile));
        }
    files = std::move(names);
    return true;
}
} // namespace

CKeptMap::CKeptMap() = default;

CKeptMap::~CKeptMap()
{
    if (!m_MovedFiles.empty())
        WriteLogStr(FormatStr("Map '%s' was neither given back nor dropped: its files stay renamed aside as '%s' and "
                              "%zu more",
                              m_Name.c_str(), AsideName(m_MovedFiles.front()).c_str(), m_MovedFiles.size() - 1));
}

std::string CKeptMap::AsideName(const std::string& path)
{
    return path + ".m4tr-kept";
}

bool CKeptMap::Keep(const std::string& name, bool clearSettings)
{
    Drop();
    CMapWrap* pMap = ProjectMap(name);
    if (!pMap || !pMap->IsInitialised())
        return true; // nothing to give up
    if (pMap->GetBusyFlag())
        return ReportFailure(kKeep, FormatStr("map '%s' is busy", name.c_str()));
    const int alloc = pMap->GetAllocMode();
    if (alloc == MAPALLOC_MOSAIC)
        return KeepMosaic(*pMap, name, clearSettings);
    if (alloc == MAPALLOC_TEMPMOSAIC)
    {
        // Its tiles live in the temporary folder and go with it; copying
        // them all would cost what the calculation costs.
        WriteLogStr(FormatStr("Map '%s' is a temporary mosaic: it is freed, not kept aside", name.c_str()));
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

// Its files are renamed, not copied: in the same folder that costs nothing
// whatever the map's size.
bool CKeptMap::KeepMosaic(CMapWrap& map, const std::string& name, bool clearSettings)
{
    std::vector<std::string> files;
    if (!MosaicFiles(map, files))
        return ReportFailure(kKeep, FormatStr("cannot get the file names of map '%s'", name.c_str()));
    // The master is written anew, so that it describes the map as it is.
    if (!map.GetMosaic()->SaveMosaicMaster())
        return ReportFailure(kKeep, FormatStr("cannot write the master file of map '%s'", name.c_str()));
    auto pFormer = std::make_unique<CMapWrap>();
    pFormer->SetName(name);
    if (!CopySettings(*pFormer, map))
        return ReportFailure(kKeep, FormatStr("cannot keep the settings of map '%s'", name.c_str()));
    const std::string filePath = map.GetFilePath();
    std::shared_ptr<CMosaicTileFormat> format = map.GetFormatShared();
    mxMip_ClearMipMaps(&map);
    // Freeing saves every changed tile first.
    if (!map.FreeMap(clearSettings))
        return ReportFailure(kKeep, FormatStr("cannot free map '%s'", name.c_str()));
    m_Name = name;
    m_MasterFile = files.front();
    m_FilePath = filePath;
    m_Format = std::move(format);
    m_Former = std::move(pFormer);
    m_Moved = true;
    std::string failed;
    if (!FileExists(m_MasterFile))
        failed = m_MasterFile;
    for (size_t i = 0; failed.empty() && i < files.size(); ++i)
    {
        // A tile never written has no file.
        if (i > 0 && !FileExists(files[i]))
            continue;
        std::error_code ec;
        std::filesystem::rename(files[i], AsideName(files[i]), ec);
        if (ec)
            failed = files[i] + ": " + ec.message();
        else
            m_MovedFiles.push_back(files[i]);
    }
    if (failed.empty())
    {
        WriteLogStr(FormatStr("Map '%s' kept aside until its replacement stands (file mosaic: %zu files renamed aside)",
                              name.c_str(), m_MovedFiles.size()));
        return true;
    }
    // The map is opened again as it was.
    const bool back = MoveBack() && map.LoadMosaic(m_MasterFile) && CopySettings(map, *m_Former);
    if (back)
        map.SetFilePath(m_FilePath);
    else
        ReportError(FormatStr("%s error:\r\n - cannot open map '%s' again from '%s'", kKeep, name.c_str(),
                              m_MasterFile.c_str()));
    Drop();
    return ReportFailure(kKeep, FormatStr("cannot set the files of map '%s' aside (%s)", name.c_str(), failed.c_str()));
}

bool CKeptMap::MoveBack()
{
    bool ok = true;
    for (const std::string& file : m_MovedFiles)
    {
        std::error_code ec;
        std::filesystem::rename(AsideName(file), file, ec);
        if (ec)
        {
            ok = false;
            ReportError(FormatStr("%s error:\r\n - cannot rename '%s' back: %s", kRestore, AsideName(file).c_str(),
                                  ec.message().c_str()));
        }
    }
    m_MovedFiles.clear();
    return ok;
}

bool CKeptMap::RestoreMosaic(CMapWrap& map)
{
    // What the replacement wrote under the former's names goes: a tile the
    // former never had must not be read back as its own. Only files known
    // for certain to be the replacement's under those names: a list that
    // could not be read whole deletes nothing.
    std::vector<std::string> stale;
    if (map.IsInitialised() && map.GetAllocMode() == MAPALLOC_MOSAIC)
    {
        if (!MosaicFiles(map, stale))
            WriteLogStr(FormatStr("%s warning:\r\n - cannot list the files of the replacement of map '%s'; "
                                  "they are left where they are",
                                  kRestore, m_Name.c_str()));
        else if (stale.front() != m_MasterFile)
            stale.clear(); // written elsewhere: not in the former's way
    }
    if (!map.FreeMap(true))
        return ReportFailure(kRestore, FormatStr("cannot free map '%s'", m_Name.c_str()));
    for (const std::string& file : stale)
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    if (!MoveBack())
        return ReportFailure(kRestore, FormatStr("cannot give map '%s' its files back", m_Name.c_str()));
    if (!map.LoadMosaic(m_MasterFile))
        return ReportFailure(kRestore, FormatStr("cannot open map '%s' again from '%s'", m_Name.c_str(),
                                                 m_MasterFile.c_str()));
    if (!CopySettings(map, *m_Former))
        ReportError(FormatStr("%s error:\r\n - cannot give map '%s' its former settings back", kRestore, m_Name.c_str()));
    map.SetName(m_Name);
    map.SetFilePath(m_FilePath);
    WriteLogStr(FormatStr("Map '%s' given its former content back", m_Name.c_str()));
    Drop();
    return true;
}

bool CKeptMap::Restore()
{
    if (!m_Former)
        return true;
    CMapWrap* pMap = ProjectMap(m_Name);
    if (!pMap)
        return ReportFailure(kRestore, FormatStr("cannot get map '%s'", m_Name.c_str()));
    if (!m_MasterFile.empty())
        return RestoreMosaic(*pMap);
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
        pMap->SetFormat(m_Format.get());
    WriteLogStr(FormatStr("Map '%s' given its former content back", m_Name.c_str()));
    Drop();
    return true;
}

void CKeptMap::Drop()
{
    for (const std::string& file : m_MovedFiles)
    {
        std::error_code ec;
        if (!std::filesystem::remove(AsideName(file), ec) && ec)
            WriteLogStr(FormatStr("CMapGroup::DropMap warning:\r\n - cannot delete '%s': %s", AsideName(file).c_str(),
                                  ec.message().c_str()));
    }
    m_MovedFiles.clear();
    m_MasterFile.clear();
    m_Former.reset();
    m_Moved = false;
    m_FilePath.clear();
    m_Format.reset();
}
