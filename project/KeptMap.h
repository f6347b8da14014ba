#pragma once
// A project map's former content kept aside while something replaces it: a
// calculation that regenerates the map, or a command that re-creates it.
// Keeping frees the project map (as FreeMap would) but holds on to what it
// was; Restore puts it back (pixels, size, scale, wrap, file and map
// settings, so the flags too) when the replacement failed, was cancelled or
// aborted; Drop lets it go once the replacement stands.
//
// A plain map in RAM is moved aside without a copy; a map in memory tiles is
// copied. A temporary mosaic is freed as before (logged).
//
// A file mosaic is saved and freed, and its mip-map files (made again from
// the map when it is shown) are deleted, so that a map never gets those of
// another. Its files are the project's own when it lies where the project
// puts that map ("<project folder>/<map>/<project>_<map>.mmf", or the
// session's temporary folder without a project): those are renamed aside in
// their folder ("<file>.m4tr-kept"), so that the new map can take their
// names. Any other mosaic (one opened from another folder) is the user's: its
// files stay where they are, untouched, and Restore opens it again from them.
//
// Renaming the project's files aside is a switch that a crash may cut short,
// so a small record beside the master file ("<master>.m4tr-switch") lists the
// files with what tells each apart from a later file of the same name. The
// record and every step are on the disk (the folder synced) before the next
// step starts:
//  - Keep: record written, master then tiles renamed aside;
//  - Restore: whatever the replacement wrote under those names removed, the
//    tiles then the master renamed back, the record deleted;
//  - Drop: where the new map took the former's master name, it is written
//    whole first and the record marked so; then the kept files and the
//    record are deleted. A new map stored anywhere else leaves those names
//    free: the former's files are renamed back instead (they stay the files
//    the project file names until the project is saved).
// Opening a project (RecoverProject) finishes or undoes what a record
// describes. Nothing is ever renamed over another file.
//
// A file that cannot be renamed back stays aside and listed: Restore says
// which and where, and a later Restore tries again. An object destroyed while
// files are still aside leaves them and their record for the next opening of
// the project (logged); until then a new Keep of that map is refused.
#include <memory>
#include <string>
#include <vector>

class CMapWrap;
class CMosaicTileFormat;
struct KeptMapSwitch; // the file switch of a kept file mosaic (KeptMap.cpp)

class CKeptMap
{
public:
    CKeptMap();
    ~CKeptMap();
    CKeptMap(const CKeptMap&) = delete;
    CKeptMap& operator=(const CKeptMap&) = delete;

    // Frees the project map of that name, keeping its content; clearSettings
    // as CMapWrap::FreeMap. True when the map is free now (a missing one or
    // one that was not initialised is left alone and keeps nothing); false,
    // with the map unchanged and one report, when it is busy, cannot be set
    // aside, or files of an earlier replacement of it are still kept aside
    // (the report says where).
    [[nodiscard]] bool Keep(const std::string& name, bool clearSettings);
    // Whether a former content is held.
    [[nodiscard]] bool Holds() const { return static_cast<bool>(m_Former); }
    const std::string& Name() const { return m_Name; }
    // Gives the former content back to the project map (whatever it holds
    // now is freed). True when nothing was held; false, reported, when the
    // map is busy or cannot take it back: the content stays held, and files
    // that could not be renamed back stay listed for another try.
    [[nodiscard]] bool Restore();
    // The replacement stands: lets the former content go. False, reported,
    // when the replacement of a file mosaic cannot be written whole; the
    // former is then still held, for Restore.
    [[nodiscard]] bool Drop();

    // The name a file of a kept file mosaic has while it is kept aside.
    static std::string AsideName(const std::string& path);
    // The record of a switch of the file mosaic whose master file that is.
    static std::string RecordName(const std::string& masterFile);
    // Finishes or undoes the switches that the maps of the project in that
    // folder were left in, before the project's maps are loaded: an
    // unfinished one gives the former map back, with one message naming the
    // maps; one whose new map had been written whole deletes the kept files
    // (logged). A map that cannot be given back is reported with where its
    // files are, and is not loaded (so that a half-made map is not taken for
    // it).
    static void RecoverProject(const std::string& projectFolder, const std::string& projectName);

private:
    [[nodiscard]] bool KeepMosaic(CMapWrap& map, const std::string& name, bool clearSettings);
    [[nodiscard]] bool RestoreMosaic(CMapWrap& map);
    [[nodiscard]] bool DropMosaic();
    // Forgets what is held, on disk as in memory.
    void Release();

    std::string m_Name;
    std::unique_ptr<CMapWrap> m_Former;
    bool m_Moved = false; // moved (true) or copied (false) aside
    std::string m_FilePath;
    std::shared_ptr<CMosaicTileFormat> m_Format;
    // A kept file mosaic: its master file, and for the project's own files
    // their switch (null for a mosaic left in place).
    std::string m_MasterFile;
    std::unique_ptr<KeptMapSwitch> m_Switch;
};
