#include "project/KeptMap.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/MapsShell.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "platform/DurableFiles.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeNames.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "vars/CVarList.h"

namespace fs = std::filesystem;

// The project's files of a kept file mosaic, renamed aside in their folder,
// as its record on disk lists them.
struct KeptMapSwitch
{
    struct File
    {
        std::string Name; // in Folder
        platform::FileIdentity Id;
    };
    std::string Map;
    std::string Folder;
    bool Stands = false; // the new map was written whole under the master's name
    std::vector<File> Files; // the master first

    std::string Own(const File& f) const { return Join(Folder, f.Name); }
    std::string Aside(const File& f) const { return CKeptMap::AsideName(Own(f)); }
    std::string Record() const { return CKeptMap::RecordName(Own(Files.front())); }
};

namespace
{
const char* const kKeep = "CMapGroup::KeepMap";
const char* const kRestore = "CMapGroup::RestoreMap";
const char* const kDrop = "CMapGroup::DropMap";
const char* const kRecover = "CMapGroup::RecoverKeptMaps";
const char* const kRecordHeader = "M4TR kept map switch";

using Switch = KeptMapSwitch;

CMapWrap* ProjectMap(const std::string& name)
{
    CMapWrap* pMap = nullptr;
    return GetMap(name.c_str(), &pMap) ? pMap : nullptr;
}

bool CopySettings(CMapWrap& to, const CMapWrap& from)
{
    return to.GetSettings() && from.GetSettings() && to.GetSettings()->CopyList(from.GetSettings());
}

std::string ErrorText(int code)
{
    return std::generic_category().message(code);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The master file of a mosaic whose master path (without extension) that
// is, named as the mosaic's writer names it.
std::string MasterFileOf(const std::string& masterPath)
{
    return GetFileExt(masterPath).empty() ? masterPath + ".mmf" : masterPath;
}

// The master file where the project puts the mosaic of that map; empty for a
// name that is no plain name.
std::string OwnMasterFile(const std::string& projectFolder, const std::string& projectName, const std::string& name)
{
    if (!IsSafeName(name))
        return {};
    if (projectFolder.empty())
        return MasterFileOf(Join(Join(maps_GetSessionTempDir(), name), name));
    return MasterFileOf(Join(Join(projectFolder, name), projectName + "_" + name));
}

std::string OwnMasterFile(const std::string& name)
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (pGroup && pGroup->HasProjectPath())
        return OwnMasterFile(pGroup->GetProjectFolder(), pGroup->GetProjectName(), name);
    return OwnMasterFile(std::string(), std::string(), name);
}

// The same file name, letters compared as they are (they differ on Linux).
bool SamePath(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(a, ea);
    const fs::path pb = fs::weakly_canonical(b, eb);
    return !ea && !eb && pa == pb;
}

// The master file and every tile name of a file mosaic, the master first.
// Whole or not at all: a list that could not be read to its end is empty.
bool MosaicFiles(CMapWrap& map, std::vector<std::string>& files)
{
    files.clear();
    CMosaicMap* pMosaic = map.GetMosaic();
    if (!pMosaic)
        return false;
    std::vector<std::string> names(1, MasterFileOf(pMosaic->GetMasterPath()));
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

// --- Switches held by this session ----------------------------------------------------------
// A record that an object of this session holds is its switch, under way;
// any other record was left behind (a crash, or a switch that could not be
// undone) and waits for the project to be opened again.

std::mutex g_LiveMutex;
std::set<std::string> g_Live;

bool ClaimRecord(const std::string& record)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    return g_Live.insert(record).second;
}

void ReleaseRecord(const std::string& record)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    g_Live.erase(record);
}

bool IsLive(const std::string& record)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    return g_Live.count(record) > 0;
}

// --- The record ------------------------------------------------------------------------------
// Text lines ("\r\n"): the header, "Map <name>", "State unfinished|stands",
// one "File <name> <inode> <size> <modified ns>" a file (the master first),
// "End". Fields are separated by tabs; '%', tabs and line breaks in names are
// written as "%25", "%09", "%0D", "%0A".

std::string EscapeName(const std::string& name)
{
    std::string out;
    for (char c : name)
    {
        if (c == '%' || c == '\t' || c == '\r' || c == '\n')
            out += FormatStr("%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
            out += c;
    }
    return out;
}

bool UnescapeName(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size())
            return false;
        const auto res = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (res.ec != std::errc() || res.ptr != text.data() + i + 3)
            return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// A name of a file in the record's own folder: nothing that leads out of it.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool SyncFolder(const std::string& folder, std::string& failure)
{
    int code = 0;
    if (platform::SyncFolder(folder, code))
        return true;
    failure = FormatStr("cannot sync folder '%s': %s", folder.c_str(), ErrorText(code).c_str());
    return false;
}

// Written whole in place of an older one, and its folder synced.
bool WriteRecord(const Switch& sw, std::string& failure)
{
    std::string text = std::string(kRecordHeader) + "\r\nMap\t" + EscapeName(sw.Map) + "\r\nState\t" +
                       (sw.Stands ? "stands" : "unfinished") + "\r\n";
    for (const Switch::File& f : sw.Files)
        text += FormatStr("File\t%s\t%llu\t%llu\t%lld\r\n", EscapeName(f.Name).c_str(),
                          static_cast<unsigned long long>(f.Id.Inode), static_cast<unsigned long long>(f.Id.Size),
                          static_cast<long long>(f.Id.ModifiedNs));
    text += "End\r\n";
    int code = 0;
    if (!platform::WriteFileReplacing(sw.Record(), text.data(), text.size(), true, code))
    {
        failure = FormatStr("cannot write '%s': %s", sw.Record().c_str(), ErrorText(code).c_str());
        return false;
    }
    return SyncFolder(sw.Folder, failure);
}

template <typename T> bool ParseNumber(const std::string& text, T& out)
{
    const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// The record of the mosaic whose master file that is, checked: its files
// are plain names of the master's folder, the master first.
bool ReadRecord(const std::string& masterFile, Switch& sw, std::string& failure)
{
    const std::string path = CKeptMap::RecordName(masterFile);
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
    {
        failure = "it is no plain file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
    {
        failure = "it cannot be read";
        return false;
    }
    sw = Switch();
    sw.Folder = GetFileDir(masterFile);
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();)
    {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    if (lines.size() < 5 || lines.front() != kRecordHeader || lines.back() != "End")
    {
        failure = "it is not whole";
        return false;
    }
    bool hasState = false;
    for (size_t i = 1; i + 1 < lines.size(); ++i)
    {
        std::vector<std::string> fields;
        for (size_t from = 0;;)
        {
            const size_t tab = lines[i].find('\t', from);
            fields.push_back(lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        bool ok = false;
        if (fields[0] == "Map" && fields.size() == 2)
            ok = UnescapeName(fields[1], sw.Map);
        else if (fields[0] == "State" && fields.size() == 2)
        {
            ok = hasState = fields[1] == "stands" || fields[1] == "unfinished";
            sw.Stands = fields[1] == "stands";
        }
        else if (fields[0] == "File" && fields.size() == 5)
        {
            Switch::File f;
            ok = UnescapeName(fields[1], f.Name) && IsPlainFileName(f.Name) && ParseNumber(fields[2], f.Id.Inode) &&
                 ParseNumber(fields[3], f.Id.Size) && ParseNumber(fields[4], f.Id.ModifiedNs);
            sw.Files.push_back(std::move(f));
        }
        if (!ok)
        {
            failure = FormatStr("line %zu is not understood", i + 1);
            return false;
        }
    }
    if (!hasState || sw.Files.empty() || sw.Files.front().Name != GetFileName(masterFile))
    {
        failure = "it does not describe that map's files";
        return false;
    }
    return true;
}

bool RemoveRecord(const Switch& sw, std::string& failure)
{
    std::error_code ec;
    fs::remove(sw.Record(), ec);
    if (ec)
    {
        failure = FormatStr("cannot delete '%s': %s", sw.Record().c_str(), ec.message().c_str());
        return false;
    }
    return SyncFolder(sw.Folder, failure);
}

// --- The steps of a switch ------------------------------------------------------------------------

// Whether the file at that path is the one the record lists.
bool IsFile(const std::string& path, const Switch::File& f)
{
    platform::FileIdentity id;
    int code = 0;
    return platform::GetFileIdentity(path, id, code) && id == f.Id;
}

// The files still renamed aside.
std::vector<std::string> StillAside(const Switch& sw)
{
    std::vector<std::string> aside;
    for (const Switch::File& f : sw.Files)
        if (IsFile(sw.Aside(f), f) && !IsFile(sw.Own(f), f))
            aside.push_back(sw.Aside(f));
    return aside;
}

// "'a' and 3 more in 'folder'", for a report.
std::string Where(const Switch& sw, const std::vector<std::string>& files)
{
    if (files.empty())
        return FormatStr("in '%s'", sw.Folder.c_str());
    std::string text = "'" + GetFileName(files.front()) + "'";
    if (files.size() > 1)
        text += FormatStr(" and %zu more", files.size() - 1);
    return text + FormatStr(" in '%s'", sw.Folder.c_str());
}

// Record first, then the master and the tiles renamed aside (never over a
// file), then the folder synced. False at the first failure.
bool BeginSwitch(const Switch& sw, std::string& failure)
{
    if (!WriteRecord(sw, failure))
        return false;
    for (const Switch::File& f : sw.Files)
    {
        int code = 0;
        if (!platform::RenameNoReplace(sw.Own(f), sw.Aside(f), code))
        {
            failure = FormatStr("cannot rename '%s' to '%s': %s", sw.Own(f).c_str(), GetFileName(sw.Aside(f)).c_str(),
                                ErrorText(code).c_str());
            return false;
        }
    }
    return SyncFolder(sw.Folder, failure);
}

// Renames the files back under their names. What another file holds of those
// names (the replacement's) is removed first where inTheWay allows, the
// master's before anything else, so that no half-made master is read for the
// map whatever happens after; the tiles come back before the master. The
// record goes once everything is back. The failures, empty when every file
// is back.
std::vector<std::string> UndoSwitch(const Switch& sw, bool removeInTheWay)
{
    std::vector<std::string> failures;
    for (const Switch::File& f : sw.Files)
        if (!IsFile(sw.Own(f), f) && !IsFile(sw.Aside(f), f))
            failures.push_back(FormatStr("'%s' is missing (under its own name and as '%s')", sw.Own(f).c_str(),
                                         GetFileName(sw.Aside(f)).c_str()));
    if (!failures.empty())
        return failures; // not whole: nothing is touched
    auto backOne = [&](const Switch::File& f) {
        const std::string own = sw.Own(f);
        const std::string aside = sw.Aside(f);
        std::error_code ec;
        if (IsFile(own, f))
        {
            // Both names on one file: a rename made of a link and a removal
            // was cut short.
            if (IsFile(aside, f) && !fs::remove(aside, ec) && ec)
                failures.push_back(FormatStr("cannot delete '%s': %s", aside.c_str(), ec.message().c_str()));
            return true;
        }
        if (Exists(own))
        {
            if (!removeInTheWay)
            {
                failures.push_back(FormatStr("'%s' is taken by another file", own.c_str()));
                return false;
            }
            if (!fs::remove(own, ec) && ec)
            {
                failures.push_back(FormatStr("cannot delete '%s': %s", own.c_str(), ec.message().c_str()));
                return false;
            }
        }
        int code = 0;
        if (!platform::RenameNoReplace(aside, own, code))
        {
            failures.push_back(FormatStr("cannot rename '%s' back: %s", aside.c_str(), ErrorText(code).c_str()));
            return false;
        }
        return true;
    };
    const Switch::File& master = sw.Files.front();
    if (removeInTheWay && !IsFile(sw.Own(master), master) && Exists(sw.Own(master)))
    {
        std::error_code ec;
        if (!fs::remove(sw.Own(master), ec) && ec)
            failures.push_back(FormatStr("cannot delete '%s': %s", sw.Own(master).c_str(), ec.message().c_str()));
    }
    bool tilesBack = failures.empty();
    for (size_t i = 1; i < sw.Files.size(); ++i)
        tilesBack = backOne(sw.Files[i]) && tilesBack;
    // The master last: until it is back, the map does not open at all.
    if (tilesBack)
        backOne(master);
    std::string failure;
    if (!SyncFolder(sw.Folder, failure))
        failures.push_back(failure);
    if (failures.empty() && !RemoveRecord(sw, failure))
        failures.push_back(failure);
    return failures;
}

// The new map stands: marked so in the record, then the kept files and the
// record deleted. False only when the record cannot be marked (nothing is
// deleted then); kept files that cannot be deleted stay with their record
// for the next opening of the project (logged).
bool CompleteSwitch(Switch& sw, std::string& failure, size_t* deleted = nullptr)
{
    if (!sw.Stands)
    {
        sw.Stands = true;
        if (!WriteRecord(sw, failure))
        {
            sw.Stands = false;
            return false;
        }
    }
    size_t count = 0;
    bool all = true;
    for (const Switch::File& f : sw.Files)
    {
        const std::string aside = sw.Aside(f);
        if (!IsFile(aside, f))
            continue;
        std::error_code ec;
        if (fs::remove(aside, ec))
            ++count;
        else if (ec)
        {
            all = false;
            WriteLogStr(FormatStr("%s warning:\r\n - cannot delete '%s': %s", kDrop, aside.c_str(), ec.message().c_str()));
        }
    }
    if (deleted)
        *deleted = count;
    std::string syncFailure;
    if (!SyncFolder(sw.Folder, syncFailure) || (all && !RemoveRecord(sw, syncFailure)))
        WriteLogStr(FormatStr("%s warning:\r\n - %s", kDrop, syncFailure.c_str()));
    return true;
}

// The map's levels of detail on disk, made again from the map when it is
// shown: they may be another map's after a switch.
void DeleteMipMaps(const std::string& projectFolder, const std::string& name)
{
    if (!IsSafeName(name))
        return;
    const std::string folder = mxMip_GetMipMapFolder(projectFolder, name);
    if (!Exists(folder))
        return;
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::string failure;
    if (ec)
        WriteLogStr(FormatStr("%s warning:\r\n - cannot delete the mip-maps of map '%s' ('%s'): %s", kKeep, name.c_str(),
                              folder.c_str(), ec.message().c_str()));
    else if (!SyncFolder(GetFileDir(folder), failure))
        WriteLogStr(FormatStr("%s warning:\r\n - %s", kKeep, failure.c_str()));
}

void DeleteMipMaps(const std::string& name)
{
    IMapsShell& shell = MapsShell();
    if (shell.HasProject())
        DeleteMipMaps(shell.GetProjectFolder(), name);
}

// A report of a switch left behind that keeps the map's former files aside.
std::string PendingText(const std::string& name, const std::string& masterFile)
{
    Switch sw;
    std::string failure;
    const bool read = ReadRecord(masterFile, sw, failure);
    sw.Folder = GetFileDir(masterFile);
    return FormatStr("the former files of map '%s' are still kept aside from a replacement that could not be "
                     "finished (%s, listed in '%s'); open the project again to give them back",
                     name.c_str(), Where(sw, read ? StillAside(sw) : std::vector<std::string>()).c_str(),
                     GetFileName(CKeptMap::RecordName(masterFile)).c_str());
}
} // namespace

CKeptMap::CKeptMap() = default;

CKeptMap::~CKeptMap()
{
    if (!m_Switch)
        return;
    const std::vector<std::string> aside = StillAside(*m_Switch);
    if (!aside.empty())
        WriteLogStr(FormatStr("Map '%s' was neither given back nor dropped: its files stay renamed aside (%s) until "
                              "the project is opened again",
                              m_Name.c_str(), Where(*m_Switch, aside).c_str()));
    ReleaseRecord(m_Switch->Record());
}

std::string CKeptMap::AsideName(const std::string& path)
{
    return path + ".m4tr-kept";
}

std::string CKeptMap::RecordName(const std::string& masterFile)
{
    return masterFile + ".m4tr-switch";
}

bool CKeptMap::Keep(const std::string& name, bool clearSettings)
{
    if (m_Former)
        return ReportFailure(kKeep, FormatStr("cannot keep map '%s': map '%s' is held already", name.c_str(),
                                              m_Name.c_str()));
    // A switch of this map's files that nobody in this session holds was cut
    // short: its files come back before anything new takes their names.
    const std::string own = OwnMasterFile(name);
    if (!own.empty() && Exists(RecordName(own)) && !IsLive(RecordName(own)))
        return ReportFailure(kKeep, PendingText(name, own));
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

// The project's own files are renamed, not copied: in the same folder that
// costs nothing whatever the map's size.
bool CKeptMap::KeepMosaic(CMapWrap& map, const std::string& name, bool clearSettings)
{
    std::vector<std::string> files;
    if (!MosaicFiles(map, files))
        return ReportFailure(kKeep, FormatStr("cannot get the file names of map '%s'", name.c_str()));
    const std::string own = OwnMasterFile(name);
    auto sw = std::make_unique<Switch>();
    if (!own.empty() && SamePath(files.front(), own))
    {
        sw->Map = name;
        sw->Folder = GetFileDir(own);
        for (const std::string& file : files)
        {
            // Tiles are named after the master, so they share its folder.
            if (GetFileDir(file) != GetFileDir(files.front()))
                return ReportFailure(kKeep, FormatStr("tile file '%s' of map '%s' is not in the folder of its master file",
                                                      file.c_str(), name.c_str()));
            sw->Files.push_back({GetFileName(file), {}});
        }
        if (IsLive(sw->Record()))
        {
            // Kept twice in one run: the content kept first is what comes
            // back, and what replaced it since is the run's own.
            mxMip_ClearMipMaps(&map);
            if (!map.FreeMap(clearSettings))
                return ReportFailure(kKeep, FormatStr("cannot free map '%s'", name.c_str()));
            WriteLogStr(FormatStr("Map '%s' is kept aside already: what replaced it is freed", name.c_str()));
            return true;
        }
        for (const Switch::File& f : sw->Files)
            if (Exists(sw->Aside(f)))
                return ReportFailure(kKeep, FormatStr("cannot set the files of map '%s' aside: '%s' is in the way",
                                                      name.c_str(), sw->Aside(f).c_str()));
    }
    else
        sw.reset(); // another folder's: its files stay where they are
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
    DeleteMipMaps(name);
    m_Name = name;
    m_MasterFile = files.front();
    m_FilePath = filePath;
    m_Format = std::move(format);
    m_Former = std::move(pFormer);
    m_Moved = true;
    if (!sw)
    {
        WriteLogStr(FormatStr("Map '%s' kept aside until its replacement stands (file mosaic of another folder: its "
                              "files stay where they are)",
                              name.c_str()));
        return true;
    }

    // The files as they are now, saved: a tile never written has no file.
    std::string failure;
    std::vector<Switch::File> present;
    for (Switch::File& f : sw->Files)
    {
        int code = 0;
        if (platform::GetFileIdentity(sw->Own(f), f.Id, code))
            present.push_back(f);
        else if (present.empty() || code != ENOENT)
            failure = FormatStr("'%s': %s", sw->Own(f).c_str(), ErrorText(code).c_str());
        if (!failure.empty())
            break;
    }
    sw->Files = std::move(present);
    (void)ClaimRecord(sw->Record()); // not live: checked above
    if (failure.empty() && BeginSwitch(*sw, failure))
    {
        WriteLogStr(FormatStr("Map '%s' kept aside until its replacement stands (file mosaic: %zu files renamed aside)",
                              name.c_str(), sw->Files.size()));
        m_Switch = std::move(sw);
        return true;
    }
    // What was renamed goes back, and the map is opened again as it was.
    const std::vector<std::string> notBack = sw->Files.empty() ? std::vector<std::string>() : UndoSwitch(*sw, false);
    if (!notBack.empty())
    {
        m_Switch = std::move(sw);
        return ReportFailure(kKeep, FormatStr("cannot set the files of map '%s' aside (%s), nor rename them all back "
                                              "(%s): they stay %s and come back when the project is opened again",
                                              name.c_str(), failure.c_str(), notBack.front().c_str(),
                                              Where(*m_Switch, StillAside(*m_Switch)).c_str()));
    }
    ReleaseRecord(sw->Record());
    const bool back = map.LoadMosaic(m_MasterFile) && CopySettings(map, *m_Former);
    if (back)
        map.SetFilePath(m_FilePath);
    else
        ReportError(FormatStr("%s error:\r\n - cannot open map '%s' again from '%s'", kKeep, name.c_str(),
                              m_MasterFile.c_str()));
    Release();
    return ReportFailure(kKeep, FormatStr("cannot set the files of map '%s' aside (%s)", name.c_str(), failure.c_str()));
}

bool CKeptMap::RestoreMosaic(CMapWrap& map)
{
    // What the replacement wrote under the former's master name goes: a tile
    // the former never had must not be read back as its own. Only files
    // known for certain to be the replacement's under those names: a list
    // that could not be read whole deletes nothing, and a mosaic of another
    // folder has no files of the project's among them.
    std::vector<std::string> stale;
    if (m_Switch && map.IsInitialised() && map.GetAllocMode() == MAPALLOC_MOSAIC)
    {
        if (!MosaicFiles(map, stale))
            WriteLogStr(FormatStr("%s warning:\r\n - cannot list the files of the replacement of map '%s'; "
                                  "they are left where they are",
                                  kRestore, m_Name.c_str()));
        else if (!SamePath(stale.front(), m_MasterFile))
            stale.clear(); // written elsewhere: not in the former's way
    }
    // The replacement's tiles are not worth writing (a full disk may be why
    // it did not stand): its loaded tiles go unsaved.
    if (map.IsInitialised() && map.GetAllocMode() == MAPALLOC_MOSAIC && !map.GetBusyFlag())
        (void)map.FreeMosaic(); // a refusal leaves them to FreeMap
    if (map.IsInitialised() && !map.FreeMap(true))
        return ReportFailure(kRestore, FormatStr("cannot free map '%s'", m_Name.c_str()));
    DeleteMipMaps(m_Name);
    if (m_Switch)
    {
        // The former's own names are cleared by the switch itself, which
        // knows its files from the replacement's.
        for (const std::string& file : stale)
        {
            const std::string fileName = GetFileName(file);
            if (std::any_of(m_Switch->Files.begin(), m_Switch->Files.end(),
                            [&](const Switch::File& f) { return f.Name == fileName; }))
                continue;
            std::error_code ec;
            fs::remove(file, ec);
        }
        const std::vector<std::string> failures = UndoSwitch(*m_Switch, true);
        if (!failures.empty())
        {
            for (const std::string& failure : failures)
                ReportError(FormatStr("%s error:\r\n - %s", kRestore, failure.c_str()));
            return ReportFailure(kRestore, FormatStr("cannot give map '%s' all its files back: they stay %s (listed in "
                                                     "'%s'), for another try or the next opening of the project",
                                                     m_Name.c_str(), Where(*m_Switch, StillAside(*m_Switch)).c_str(),
                                                     GetFileName(m_Switch->Record()).c_str()));
        }
        ReleaseRecord(m_Switch->Record());
        m_Switch.reset();
    }
    if (!map.LoadMosaic(m_MasterFile))
        return ReportFailure(kRestore, FormatStr("cannot open map '%s' again from '%s'", m_Name.c_str(),
                                                 m_MasterFile.c_str()));
    if (!CopySettings(map, *m_Former))
        ReportError(FormatStr("%s error:\r\n - cannot give map '%s' its former settings back", kRestore, m_Name.c_str()));
    map.SetName(m_Name);
    map.SetFilePath(m_FilePath);
    WriteLogStr(FormatStr("Map '%s' given its former content back", m_Name.c_str()));
    Release();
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
    Release();
    return true;
}

// Where the new map took the former's master name, it is made whole on the
// disk before the former's files go: a crash after that opens the new map.
bool CKeptMap::DropMosaic()
{
    CMapWrap* pMap = ProjectMap(m_Name);
    const bool tookNames = pMap && pMap->IsInitialised() && pMap->GetAllocMode() == MAPALLOC_MOSAIC &&
                           pMap->GetMosaic() && SamePath(MasterFileOf(pMap->GetMosaic()->GetMasterPath()), m_MasterFile);
    if (!tookNames)
    {
        // Its names are free: the former's files are the ones the project
        // file names until the project is saved with the new map.
        const std::vector<std::string> failures = UndoSwitch(*m_Switch, false);
        if (!failures.empty())
            ReportError(FormatStr("%s error:\r\n - cannot rename the former files of map '%s' back (%s): they stay %s "
                                  "and come back when the project is opened again",
                                  kDrop, m_Name.c_str(), failures.front().c_str(),
                                  Where(*m_Switch, StillAside(*m_Switch)).c_str()));
        Release();
        return true;
    }
    int code = 0;
    std::string failure;
    if (!pMap->FlushMosaic(false) || !pMap->GetMosaic()->SaveMosaicMaster())
        failure = "its files cannot be written";
    else if (!platform::SyncFileSystemOf(m_Switch->Folder, code))
        failure = FormatStr("its files cannot be put on the disk: %s", ErrorText(code).c_str());
    if (!failure.empty() || !CompleteSwitch(*m_Switch, failure))
        return ReportFailure(kDrop, FormatStr("the new map '%s' cannot be made to stand (%s); its former content is "
                                              "still kept",
                                              m_Name.c_str(), failure.c_str()));
    WriteLogStr(FormatStr("Map '%s' stands: the former files renamed aside are deleted", m_Name.c_str()));
    Release();
    return true;
}

bool CKeptMap::Drop()
{
    if (m_Switch)
        return DropMosaic();
    Release();
    return true;
}

void CKeptMap::Release()
{
    if (m_Switch)
        ReleaseRecord(m_Switch->Record());
    m_Switch.reset();
    m_MasterFile.clear();
    m_Former.reset();
    m_Moved = false;
    m_FilePath.clear();
    m_Format.reset();
}

// --- Opening a project ---------------------------------------------------------------------

namespace
{
enum class Recovered
{
    GivenBack,
    Completed,
    Failed,
};

// The map is not loaded when a half-made map may stand under its master's
// name: the project opens without it rather than with that.
void KeepFromLoading(const std::string& name, const Switch& sw)
{
    const Switch::File& master = sw.Files.front();
    if (!Exists(sw.Own(master)) || IsFile(sw.Own(master), master))
        return;
    if (CMapWrap* pMap = ProjectMap(name))
        pMap->SetMapFlag(MAPFLAG_SAVED, false);
}

Recovered RecoverSwitch(const std::string& projectFolder, const std::string& name, const std::string& masterFile)
{
    Switch sw;
    std::string failure;
    if (!ReadRecord(masterFile, sw, failure) || sw.Map != name)
    {
        ReportError(FormatStr("%s error:\r\n - map '%s' was being replaced, but the record '%s' cannot be used (%s): "
                              "the record and the files kept aside in '%s' are left where they are",
                              kRecover, name.c_str(), CKeptMap::RecordName(masterFile).c_str(),
                              failure.empty() ? "it names another map" : failure.c_str(), GetFileDir(masterFile).c_str()));
        return Recovered::Failed;
    }
    DeleteMipMaps(projectFolder, name);
    if (sw.Stands)
    {
        size_t deleted = 0;
        (void)CompleteSwitch(sw, failure, &deleted); // the record says so already
        WriteLogStr(FormatStr("%s - map '%s': its new content had been written whole; %zu former files kept aside "
                              "deleted",
                              kRecover, name.c_str(), deleted));
        return Recovered::Completed;
    }
    const std::vector<std::string> failures = UndoSwitch(sw, true);
    if (!failures.empty())
    {
        KeepFromLoading(name, sw);
        ReportError(FormatStr("%s error:\r\n - map '%s' was being replaced when the program stopped, and its former "
                              "content cannot be given back (%s): its files stay %s (listed in '%s')",
                              kRecover, name.c_str(), failures.front().c_str(), Where(sw, StillAside(sw)).c_str(),
                              GetFileName(sw.Record()).c_str()));
        return Recovered::Failed;
    }
    WriteLogStr(FormatStr("%s - map '%s' given its former content back: its replacement was not complete", kRecover,
                          name.c_str()));
    return Recovered::GivenBack;
}
} // namespace

void CKeptMap::RecoverProject(const std::string& projectFolder, const std::string& projectName)
{
    if (projectFolder.empty() || projectName.empty())
        return;
    // A map's files live in the folder of its name.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(projectFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeEc;
        if (it->is_directory(typeEc) && IsSafeName(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> givenBack;
    for (const std::string& name : names)
    {
        const std::string master = OwnMasterFile(projectFolder, projectName, name);
        if (!Exists(RecordName(master)) || IsLive(RecordName(master)))
            continue;
        if (RecoverSwitch(projectFolder, name, master) == Recovered::GivenBack)
            givenBack.push_back("'" + name + "'");
    }
    if (givenBack.empty())
        return;
    std::string list = givenBack.front();
    for (size_t i = 1; i < givenBack.size(); ++i)
        list += (i + 1 == givenBack.size() ? " and " : ", ") + givenBack[i];
    const bool one = givenBack.size() == 1;
    ShowNotification(FormatStr("%s %s %s being replaced when the program stopped, before %s new content was complete. "
                               "%s former content has been given back.",
                               one ? "Map" : "Maps", list.c_str(), one ? "was" : "were", one ? "its" : "their",
                               one ? "Its" : "Their"),
                     platform::MB_ICONINFORMATION);
}
