#pragma once
// The fixture of the project file tests: the project test environment with
// the format lists of a small in-process format plug-in ("TestIO": whole
// maps and tiles as plain binary files with the extensions "tst", and the
// non-native "tsx"), the built-in RAW format, the standard project maps and
// the project's file operations registered.
#include <filesystem>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "vars/CFileConfig.h"

namespace m4tr::test
{
// The whole-map layout of the test format: "TST1", nx, ny, type (int32),
// scale (float), wrap (byte), then the pixel rows.
class TestFormatPlugin final : public IMapFormatPlugin
{
public:
    bool LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override;
    bool SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override;
    bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) override;
    bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) override;

    int MapSaves = 0;
    int MapLoads = 0;
};

class ProjectFilesTest : public ProjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a format record to "Formats.<list>"; returns its record.
    CFileConfig* AddFormat(const std::string& list, const std::string& ext, int flags, bool plugin, bool isDefault = false);
    std::filesystem::path Root() const { return Env.Env.Root(); }
    // A RAM map of the project filled with Fill(x, y).
    CMapWrap* FilledMap(const char* name, int nx, int ny, int type);
    static float Fill(int x, int y) { return static_cast<float>(x * 3 + y * 1000); }
    static bool SamePixels(CMapWrap& a, CMapWrap& b);
    // Every pixel's bytes, row by row.
    static std::vector<char> PixelBytes(CMapWrap& map);
    // Writes a whole map in the test format (a heightfield of the values).
    static void WriteTestMap(const std::filesystem::path& path, int nx, int ny, const std::vector<float>& values);
    // Saves a small project (a design map and the first climate) at path.
    void SaveProject(const std::string& path);
    // Makes the test format's plug-in the one map files save and load
    // through again, after an extension manager installed its own lookup.
    void UseTestFormatPlugin();

    TestFormatPlugin Plugin;
};
} // namespace m4tr::test
