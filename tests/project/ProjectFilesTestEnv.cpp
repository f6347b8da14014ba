/*
 * Reads and writes maps in a small binary test format and sets up the fixture whose project files
 * go through it. Map storage asks Lookup for a plug-in by name and gets the one g_Plugin points
 * at, which is a member of the running fixture, so SetUp sets that pointer and TearDown clears it.
 * AddFormat puts records into the settings tree that carry the name Lookup answers to. The
 * remaining helpers fill, compare and save maps, or write a file in the format directly, so
 * WriteTestMap and LoadMapFile must agree on the byte layout.
 */
#include "ProjectFilesTestEnv.h"

#include <cstring>
#include <fstream>

#include "host/CFileConfigTileFormat.h"
#include "host/MapFormatPlugins.h"
#include "maps/MapDefs.h"
#include "maps/MapResample.h"
#include "vars/SettingsTree.h"

namespace m4tr::test
{
namespace
{
// Borrowed from the running fixture and null between tests, so Lookup then finds no plug-in.
TestFormatPlugin* g_Plugin = nullptr;

IMapFormatPlugin* Lookup(const std::string& name)
{
    return name == "TestIO" ? g_Plugin : nullptr;
}

// Gives null unless the variable holds a map and is named "TempMap", so a call that hands over its
// map under another name fails in the plug-in methods.
CMapWrap* MapOf(CVar* pVar)
{
    return pVar && pVar->IsType(VarID_map) && pVar->GetName() == "TempMap" ? static_cast<CMapWrap*>(pVar->GetDataPtr()) : nullptr;
}

// Ties the map to the file it now matches. When the variable yields no format, the map keeps the
// one it had.
void RecordFile(CMapWrap& map, const char* fileName, CVar* pFormatVar)
{
    map.SetFilePath(fileName);
    map.SetMapFlag(MAPFLAG_SAVED, true);
    if (auto format = CFileConfigTileFormat::FromVar(pFormatVar))
        map.SetFormat(format.get());
}
} // namespace

bool TestFormatPlugin::LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar, bool setAsMapFile, bool)
{
    CMapWrap* map = MapOf(pMapVar);
    std::ifstream in(fileName, std::ios::binary);
    char magic[4] = {};
    int32_t head[3] = {};
    float scale = 1.0f;
    char wrap = 0;
    // The header is 21 bytes: 4 of magic, 12 for three integers, 4 for the scale and 1 for the
    // wrap flag. A bad header returns before the map is touched or the load counted.
    if (!map || !in.read(magic, 4) || std::memcmp(magic, "TST1", 4) != 0 || !in.read(reinterpret_cast<char*>(head), sizeof head) ||
        !in.read(reinterpret_cast<char*>(&scale), sizeof scale) || !in.read(&wrap, 1))
        return false;
    ++MapLoads;
    // An initialised map is freed first, since the file may bring another size or type.
    if (map->IsInitialised())
        map->FreeMap(true);
    // A nonzero type from the caller wins over the one stored in the file; zero takes the stored
    // one.
    const int type = mapType ? mapType : head[2];
    if (!map->InitMap(head[0], head[1], type, scale, wrap != 0))
        return false;
    // The pixel size is asked for after InitMap because it depends on the type just set.
    std::vector<char> px(static_cast<size_t>(map->GetPixelSize()));
    for (int y = 0; y < head[1]; ++y)
        for (int x = 0; x < head[0]; ++x)
            if (!in.read(px.data(), static_cast<std::streamsize>(px.size())) || !map->SetPixel(x, y, px.data()))
                return false;
    // Set only once the last pixel is in, so a file that ends early returns false without the map
    // being marked ready here.
    map->SetMapFlag(MAPFLAG_READY, true);
    map->SetMapFlag(MAPFLAG_MODIFIED, false);
    if (setAsMapFile)
        RecordFile(*map, fileName, pFormatVar);
    return true;
}

bool TestFormatPlugin::SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool setAsMapFile, bool)
{
    CMapWrap* map = MapOf(pMapVar);
    if (!map || !map->IsInitialised())
        return false;
    // Counted before writing, so a save that fails on the disk still counts, while one refused for
    // lack of an initialised map does not.
    ++MapSaves;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    const int32_t head[3] = {map->GetWidth(), map->GetHeight(), map->GetMapType()};
    const float scale = map->GetHorizScale();
    const char wrap = map->GetWrapFlag() ? 1 : 0;
    out.write("TST1", 4);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(&scale), sizeof scale);
    out.write(&wrap, 1);
    std::vector<char> px(static_cast<size_t>(map->GetPixelSize()));
    for (int y = 0; y < head[1]; ++y)
        for (int x = 0; x < head[0]; ++x)
            if (!map->GetPixel(x, y, px.data()) || !out.write(px.data(), static_cast<std::streamsize>(px.size())))
                return false;
    // Catches a failed open or header write when the pixel loop had nothing to write.
    if (!out)
        return false;
    if (setAsMapFile)
    {
        RecordFile(*map, fileName, pFormatVar);
        // Cleared only when the file becomes the map's own; saving a copy leaves the map as
        // modified as it was.
        map->SetMapFlag(MAPFLAG_MODIFIED, false);
    }
    return true;
}

// A tile file is the tile's raw memory without a header, so its length must be at least
// GetMemSize() of the tile's submap; a shorter file makes the read fail.
bool TestFormatPlugin::LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar*)
{
    CMapWrap* map = MapOf(pMapVar);
    CSubMap* pixels = map && pTile && map->GetMosaic() ? map->GetMosaic()->GetTileSubMap(*pTile) : nullptr;
    std::ifstream in(fileName, std::ios::binary);
    return pixels && in.read(static_cast<char*>(pixels->GetDataPtr()), pixels->GetMemSize());
}

bool TestFormatPlugin::SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar*)
{
    CMapWrap* map = MapOf(pMapVar);
    CSubMap* pixels = map && pTile && map->GetMosaic() ? map->GetMosaic()->GetTileSubMap(*pTile) : nullptr;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    return pixels && out.write(static_cast<const char*>(pixels->GetDataPtr()), pixels->GetMemSize());
}

void ProjectFilesTest::SetUp()
{
    ProjectTest::SetUp();
    ASSERT_TRUE(VARS_RegisterFileConfigType());
    g_Plugin = &Plugin;
    SetFormatPluginLookup(Lookup);
    for (const char* list : {"BYTE", "WORD", "RGB", "RGBA", "DM", "HF", "TN", "AM", "DWORD", "WM", "AuxWM"})
        ASSERT_TRUE(AddFormat(std::string("Generic maps.") + list, "tst", FILECFG_ALL, true, true));
    // Registered without the default mark, so "tst" stays the default of the heightfield list.
    ASSERT_TRUE(AddFormat("Generic maps.HF", "tsx", FILECFG_ALL & ~FILECFG_NATIVE, true));
    ASSERT_TRUE(AddFormat("Generic maps.BYTE", "raw", FILECFG_NATIVE | FILECFG_LOAD | FILECFG_SAVE, false));
    ASSERT_TRUE(AddFormat("Generic maps.HF", "raw", FILECFG_NATIVE | FILECFG_LOAD | FILECFG_SAVE, false));
    ASSERT_TRUE(Group().InitMapList());
    const std::string iniDir = (Root() / "ini").string();
    std::filesystem::create_directories(iniDir);
    ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &iniDir));
    AddAppClimate("Alpine");
    AddAppClimate("Desert");
}

void ProjectFilesTest::UseTestFormatPlugin()
{
    SetFormatPluginLookup(Lookup);
}

void ProjectFilesTest::TearDown()
{
    // The maps go before the formats and the plug-in their mosaics save with.
    Project_DeleteAppMapGroup();
    CVarList& tree = SettingsTree();
    for (const char* name : {"Qelmite", "Formats", "Local"})
    {
        const int index = tree.FindItemA(name);
        if (index >= 0)
            tree.DeleteItemI(index);
    }
    // Plugin dies with the fixture, so neither the lookup nor g_Plugin may outlive this point. The
    // base class goes last because it takes down the environment that the steps above still use.
    SetFormatPluginLookup(nullptr);
    g_Plugin = nullptr;
    ProjectTest::TearDown();
}

// The record lives in the settings tree, which owns it; the returned pointer is good until
// "Formats" is deleted in TearDown. Returns null when the entry can't be created.
CFileConfig* ProjectFilesTest::AddFormat(const std::string& list, const std::string& ext, int flags, bool plugin, bool isDefault)
{
    CVar* pVar = nullptr;
    const std::string path = "Formats." + list + "." + ext;
    if (!SettingsTree().CreateEx(VarID_FileConfig, path.c_str(), &pVar) || !pVar)
        return nullptr;
    auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
    cfg->FileExt = ext;
    cfg->Flags = flags;
    cfg->IsPluginFormat = plugin;
    cfg->PluginName = plugin ? "TestIO" : "";
    cfg->Default = isDefault;
    return cfg;
}

CMapWrap* ProjectFilesTest::FilledMap(const char* name, int nx, int ny, int type)
{
    CMapWrap* pMap = MakeMap(name, nx, ny, type);
    if (!pMap)
        return nullptr;
    std::vector<char> px(static_cast<size_t>(pMap->GetPixelSize()));
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            const float v = Fill(x, y);
            std::memset(px.data(), 0, px.size());
            // Copies the float's bytes as they lie in memory, not a converted value. Pixel (2, 1)
            // gets 1006.0: a four-byte pixel holds all of it, a smaller one just its first bytes,
            // and a larger one is zero after the fourth.
            std::memcpy(px.data(), &v, std::min(px.size(), sizeof v));
            if (!pMap->SetPixel(x, y, px.data()))
                return nullptr;
        }
    return pMap;
}

bool ProjectFilesTest::SamePixels(CMapWrap& a, CMapWrap& b)
{
    // Equal types also mean equal pixel sizes, which lets both buffers below share one length.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetMapType() != b.GetMapType())
        return false;
    std::vector<char> pa(static_cast<size_t>(a.GetPixelSize())), pb(pa.size());
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!a.GetPixel(x, y, pa.data()) || !b.GetPixel(x, y, pb.data()) || pa != pb)
                return false;
    return true;
}

std::vector<char> ProjectFilesTest::PixelBytes(CMapWrap& map)
{
    std::vector<char> out;
    std::vector<char> px(static_cast<size_t>(map.GetPixelSize()));
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            // A failed read is recorded but does not stop the loop, so the result keeps its full
            // length of width times height times pixel size.
            EXPECT_TRUE(map.GetPixel(x, y, px.data()));
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// A failed assertion leaves only this helper, so a caller that depends on the saved file should
// check for fatal failures itself. Climate 0 exists because SetUp added two to the application's
// library.
void ProjectFilesTest::SaveProject(const std::string& path)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_NE(FilledMap("DM", 12, 8, MAPTYPE_DM), nullptr);
    ASSERT_TRUE(Group().AddClimate(0));
    ASSERT_TRUE(Group().SaveGroupAs(path.c_str()));
}

// Expects nx * ny values, row by row, and does not check the count. A 2 by 2 map gives 21 + 16 =
// 37 bytes; with too few values LoadMapFile runs out of data and returns false.
void ProjectFilesTest::WriteTestMap(const std::filesystem::path& path, int nx, int ny, const std::vector<float>& values)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const int32_t head[3] = {nx, ny, MAPTYPE_HF};
    const float scale = 1.0f;
    const char wrap = 0;
    out.write("TST1", 4);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(&scale), sizeof scale);
    out.write(&wrap, 1);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
}
} // namespace m4tr::test
