/*
 * Works out file extensions, checks and compares paths stored in project files, and brings an
 * opened mosaic into the default native format. The extension functions look at the file name
 * alone, and each stripping function cuts off exactly what its partner finds. Path comparison goes
 * through the same slash and dot normalising as the stored-path check. The mosaic conversion uses
 * that comparison to choose between converting in place and copying, and it gives the map's busy
 * flag back for as long as it runs.
 */
#include "project/model/ProjectFileUtil.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapSettings.h"
#include "project/model/CMapGroup.h"
#include "vars/CFileConfig.h"

namespace prjfile
{
std::string LastDotExt(const std::string& path)
{
    // Only the file name is searched, so a dot in a folder name, as in "v1.2/readme", is not taken
    // for an extension.
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The cut is counted from the end of the path: "dir/alps.old.proj" has 17 characters and its last
// dot starts a tail of 5, so the first 12 stay, "dir/alps.old".
std::string StripLastDotExt(const std::string& path)
{
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, path.size() - (name.size() - dot));
}

std::string MapFileExt(const std::string& path, const char* listName, int mapType)
{
    const std::string name = GetFileName(path);
    const std::vector<CVar*> formats = GetFormatsForFiles(listName, mapType);
    // Going from the leftmost dot tries the longest candidate first: for "a.b.c" that is "b.c",
    // then "c".
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
    {
        const std::string ext = name.substr(dot + 1);
        for (const CVar* pVar : formats)
            if (EqualNoCase(static_cast<const CFileConfig*>(pVar->GetDataPtr())->FileExt, ext))
                return ext;
    }
    return LastDotExt(path);
}

// The extension comes back as spelled in the path, not as the format spells it, so its length plus
// one for the dot is what has to go. A name ending in a dot has an empty extension and is returned
// whole.
std::string StripMapFileExt(const std::string& path, const char* listName, int mapType)
{
    const std::string ext = MapFileExt(path, listName, mapType);
    return ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
}

std::string ForwardSlashes(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool ResolveStoredPath(const std::string& folder, const std::string& stored, std::string& out)
{
    out.clear();
    if (stored.empty())
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters.
    for (const char c : stored)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    const std::string name = ForwardSlashes(stored);
    if (IsAbsolutePath(name))
    {
        out = name;
        return true;
    }
    if (folder.empty())
        return false;
    const std::string base = ForwardSlashes(folder);
    // A matching prefix alone is not enough: with the folder "/prj", "/prj2/x" also begins with
    // it, so the next character must be a slash. Any ".." in a relative name is refused as well,
    // even inside a name such as "a..b".
    const std::string joined = ResolvePathDots(Join(base, name));
    // Nothing may climb out of the folder, not even temporarily.
    if (joined.size() <= base.size() + 1 || joined.compare(0, base.size(), base) != 0 || joined[base.size()] != '/' ||
        name.find("..") != std::string::npos)
        return false;
    out = joined;
    return true;
}

// Compares two paths as the project compares stored paths.
bool SamePath(const std::string& a, const std::string& b)
{
    return EqualNoCase(ResolvePathDots(prjfile::ForwardSlashes(a)), ResolvePathDots(prjfile::ForwardSlashes(b)));
}

namespace
{
// The caller's busy flag is lent back to the map while it is converted, so
// that freeing it does not wait for the caller itself.
class BusyLoan
{
public:
    // Remembers whether the flag was set, so that a map that was not busy is not marked busy at
    // the end.
    explicit BusyLoan(CMapWrap& map) : m_Map(map), m_Held(map.GetBusyFlag())
    {
        if (m_Held)
            m_Map.SetBusyFlag(false);
    }
    ~BusyLoan()
    {
        if (m_Held)
            m_Map.SetBusyFlag(true);
    }
    BusyLoan(const BusyLoan&) = delete;
    BusyLoan& operator=(const BusyLoan&) = delete;

private:
    CMapWrap& m_Map;
    bool m_Held;
};

} // namespace

// After a failure the caller must not go on using the map's contents. After success the map may
// show another file than before, but it keeps its name.
bool ConvertToNativeMosaic(CMapGroup& group, CMapWrap& map, const char* caller)
{
    BusyLoan loan(map);
    // A copy of the name, because it is needed again after the map has been freed.
    const std::string name = map.GetName();
    CVar* pDefault = GetDefaultFormat(name.c_str(), map.GetMapType());
    if (!pDefault)
    {
        ReportFailure(caller, "cannot get default mosaic format");
        map.FreeMap(true);
        return false;
    }
    std::shared_ptr<CFileConfigTileFormat> native = CFileConfigTileFormat::FromVar(pDefault);
    if (!native)
    {
        ReportFailure(caller, "cannot get mosaic format data (#2)");
        map.FreeMap(true);
        return false;
    }
    const std::string folder = group.GetProjectFolder();
    const std::string source = map.GetFilePath();
    // The target without its extension: for project "alps" in "/prj" and map "D_HF" it is
    // "/prj/D_HF/alps_D_HF".
    const std::string base = group.HasProjectPath() ? Join(Join(folder, name), group.GetProjectName() + "_" + name)
                                                    : Join(Join(maps_GetSessionTempDir(), name), name);
    // The size test comes first, so that reading the character just past the folder's length stays
    // within the source path.
    const bool projectOwn = !folder.empty() && source.size() > folder.size() &&
                            (source[folder.size()] == '/' || source[folder.size()] == '\\') &&
                            SamePath(source.substr(0, folder.size()), folder);
    // The second test catches a source that already is the copy's target, as in the temporary
    // folder; exporting it would write onto the file being read.
    if (projectOwn || SamePath(StripFileExt(source), base))
    {
        if (!map.SetFormat(native.get()))
        {
            ReportFailure(caller, FormatStr("cannot convert mosaic '%s' into its native format", source.c_str()));
            map.FreeMap(true);
            return false;
        }
        return true;
    }
    WriteLogStr(FormatStr("%s - copying mosaic '%s' into '%s.mmf'", caller, source.c_str(), base.c_str()));
    // The result is kept rather than acted on at once, since the source has to be freed whether or
    // not the export worked.
    const bool exported = map.ExportMosaic(base, native.get(), name.c_str(), map.GetMosaicTileSize());
    // Nothing of the source changed: it is let go without saving.
    if (CMosaicMap* mosaic = map.GetMosaic(); mosaic && mosaic->GetnMaps() > 0)
        mosaic->FreeMosaic(false, true);
    map.FreeMap(true);
    if (!exported)
        return ReportFailure(caller, FormatStr("cannot copy mosaic '%s' into its native format", source.c_str()));
    if (!map.LoadMosaic(base + ".mmf"))
        return ReportFailure(caller, FormatStr("cannot open the copy '%s.mmf'", base.c_str()));
    map.SetName(name);
    return true;
}
} // namespace prjfile
