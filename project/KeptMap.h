#pragma once
// A project map's former content kept aside while something replaces it: a
// calculation that regenerates the map, or a command that re-creates it.
// Keeping frees the project map (as FreeMap would) but holds on to what it
// was; Restore puts it back (pixels, size, scale, wrap, file and map
// settings, so the flags too) when the replacement failed, was cancelled or
// aborted; Drop lets it go once the replacement stands.
//
// A plain map in RAM is moved aside without a copy; a map in memory tiles is
// copied. A file mosaic is saved and freed, and its master file and tiles are
// renamed aside in their own folder ("<file>.m4tr-kept"), so that the new map
// can take their names; Restore renames them back and opens the mosaic again,
// Drop deletes them. A temporary mosaic is freed as before (logged).
//
// An object destroyed while it still holds a file mosaic leaves the renamed
// files where they are (logged): only Drop deletes them.
#include <memory>
#include <string>
#include <vector>

class CMapWrap;
class CMosaicTileFormat;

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
    // with the map unchanged and one report, when it is busy or cannot be
    // set aside.
    [[nodiscard]] bool Keep(const std::string& name, bool clearSettings);
    // Whether a former content is held.
    [[nodiscard]] bool Holds() const { return static_cast<bool>(m_Former); }
    const std::string& Name() const { return m_Name; }
    // Gives the former content back to the project map (whatever it holds
    // now is freed). True when nothing was held; false, reported, when the
    // map is busy or cannot take it back (the content stays held).
    [[nodiscard]] bool Restore();
    void Drop();

    // The name a file of a kept file mosaic has while it is kept aside.
    static std::string AsideName(const std::string& path);

private:
    [[nodiscard]] bool KeepMosaic(CMapWrap& map, const std::string& name, bool clearSettings);
    [[nodiscard]] bool RestoreMosaic(CMapWrap& map);
    // Renames the moved files back; false when any cannot be (the others
    // are back).
    bool MoveBack();

    std::string m_Name;
    std::unique_ptr<CMapWrap> m_Former;
    bool m_Moved = false; // moved (true) or copied (false) aside
    std::string m_FilePath;
    std::shared_ptr<CMosaicTileFormat> m_Format;
    // A kept file mosaic: its master file and the files renamed aside (the
    // master first), by their own names.
    std::string m_MasterFile;
    std::vector<std::string> m_MovedFiles;
};
