// Map files of the project: RAW, formats by name and extension, exports,
// the automatic save and load of project maps, and mosaics opened as maps.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectFilesTestEnv.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapResample.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"

using m4tr::test::ProjectFilesTest;
namespace fs = std::filesystem;

namespace
{
// Saves, loads and exports single maps through Group() and checks the files this leaves on disk,
// the path and flags recorded on the map, and sample pixels. Most tests first call StartProject,
// because the automatic file names are built from the project path. FilledMap sets pixels that
// Fill(x, y) can reproduce later, which lets a test trace a pixel through tiles, mip levels and
// resizing. Format options are changed in the shared format lists, and resizing works only after
// InstallResize has supplied the calculation.
class ProjectMapFiles : public ProjectFilesTest
{
protected:
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    CVar* RawFormat(const char* list) { return GetFormatByExt(list, 0, "raw"); }
    // Changes the format held in the named list, not a copy for one call, so later saves and loads
    // that use this format see the option. The value is an untyped pointer and must point to the
    // type that id names.
    void SetRawOption(const char* list, const char* name, VarID id, const void* value)
    {
        auto* cfg = static_cast<CFileConfig*>(RawFormat(list)->GetDataPtr());
        ASSERT_TRUE(cfg->SetOptionValue(name, id, value));
    }
    // A project with a path in <root>/P.
    std::string StartProject()
    {
        // EXPECT rather than ASSERT, since an ASSERT can only be used in a function returning
        // void. No project file is written: a path below P is enough for the automatic names.
        EXPECT_TRUE(Group().InitGroup());
        fs::create_directories(Root() / "P");
        const std::string path = (Root() / "P" / "T.proj").string();
        EXPECT_TRUE(Group().SetProjectPath(path.c_str()));
        return path;
    }
    // Nearest-neighbour resampling, as a stand-in for the resize calculation.
    void InstallResize()
    {
        // Each target pixel takes the source pixel at x * source width / nx, rounded down, and
        // likewise for y. From 256 to 128 pixels, target (10, 20) reads source (20, 40). The value
        // passes through one float, so this suits maps whose pixel is a float.
        ShellForMaps.Resample = [](CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t) {
            CMapWrap& src = *pSrc;
            float v = 0;
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    if (!src.GetPixel(x * src.GetWidth() / nx, y * src.GetHeight() / ny, &v) || !pDst->SetPixel(x, y, &v))
                        return false;
            return true;
        };
    }
};
} // namespace

TEST_F(ProjectMapFiles, RawWritesTheSizeIntoTheNameButRecordsThePathGiven)
{
    CMapWrap* pMap = FilledMap("SH", 1024, 512, MAPTYPE_BYTE);
    ASSERT_TRUE(pMap);
    const bool append = true;
    SetRawOption("BYTE", "Export.AppendSizeToFilename", VarID_bool, &append);
    const fs::path path = Root() / "out" / "map.raw";
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(Group().SaveMapFile3(pMap, path.string().c_str(), nullptr, true, false));
    EXPECT_TRUE(fs::exists(Root() / "out" / "map_1024x512.raw"));
    // One byte per pixel and no header, so the length is exactly width times height.
    EXPECT_EQ(fs::file_size(Root() / "out" / "map_1024x512.raw"), 1024u * 512u);
    EXPECT_FALSE(fs::exists(path));
    // The map remembers the name the caller gave although the file on disk is called
    // map_1024x512.raw.
    EXPECT_EQ(pMap->GetFilePath(), path.string());
    EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_SAVED));

    // Heightfields never go through RAW.
    CMapWrap* pHF = FilledMap("HF", 8, 8, MAPTYPE_HF);
    EXPECT_FALSE(Group().SaveMapFile3(pHF, (Root() / "out" / "hf.raw").string().c_str(), nullptr, false, false));
    EXPECT_TRUE(LogContains("CMapGroup::SaveMapFile3 error:\r\n - save failed"));
}

TEST_F(ProjectMapFiles, RawReadingSkipsTheHeaderAndDetectsAShortFile)
{
    const int width = 8, height = 4, header = 16;
    SetRawOption("BYTE", "Import.Width", VarID_int, &width);
    SetRawOption("BYTE", "Import.Height", VarID_int, &height);
    SetRawOption("BYTE", "Import.HeaderSize", VarID_int, &header);
    const fs::path path = Root() / "in.raw";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(16, 'H');
        // The bytes run from 1 to 32 after the 16 header bytes. Pixel (7, 3) is number 3 * 8 + 7 =
        // 31 counted from 0 and must read 32; a header that was not skipped would give 'H' at (0,
        // 0).
        for (int i = 0; i < 32; ++i)
            out.put(static_cast<char>(i + 1));
    }
    CMapWrap* pMap = Map("SH");
    ASSERT_TRUE(Group().LoadMapFile2(pMap, path.string().c_str(), MAPTYPE_BYTE, RawFormat("BYTE"), true, false));
    uint8_t v = 0;
    ASSERT_TRUE(pMap->GetPixel(0, 0, &v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(pMap->GetPixel(7, 3, &v));
    EXPECT_EQ(v, 32);
    EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_READY));

    // Leaves 47 bytes where 16 + 8 * 4 = 48 are needed, so a single missing byte has to be
    // noticed.
    fs::resize_file(path, 16 + 31);
    // Freed first, so that the map being uninitialised afterwards shows that the failed load left
    // nothing half made.
    ASSERT_TRUE(pMap->FreeMap(true));
    EXPECT_FALSE(Group().LoadMapFile2(pMap, path.string().c_str(), MAPTYPE_BYTE, RawFormat("BYTE"), true, false));
    EXPECT_TRUE(ErrorContains("is shorter than 48 bytes"));
    EXPECT_FALSE(pMap->IsInitialised());
    EXPECT_FALSE(Group().LoadMapFile2(Map("HF"), path.string().c_str(), MAPTYPE_HF, RawFormat("HF"), true, false));
}

// Only the extension is replaced: the one of a format the map takes, else
// the text after the last dot.
TEST_F(ProjectMapFiles, SaveMapFileReplacesOnlyTheExtension)
{
    StartProject();
    ASSERT_TRUE(FilledMap("HF", 4, 4, MAPTYPE_HF));
    // In "my.tsx.raw" the last extension alone is replaced, even though "tsx" names a format too,
    // and "plain" has no extension to replace and gets one added. The path recorded on the map
    // must be that of the file really written.
    for (const auto& [given, saved] : {std::pair{"my.map.hf", "my.map.tst"}, std::pair{"my.map.tst", "my.map.tst"},
                                       std::pair{"my.tsx.raw", "my.tsx.tst"}, std::pair{"plain", "plain.tst"}})
    {
        ASSERT_TRUE(Group().SaveMapFile((Root() / "P" / given).string().c_str(), "HF", nullptr, true)) << given;
        EXPECT_TRUE(fs::exists(Root() / "P" / saved)) << given;
        EXPECT_EQ(Map("HF")->GetFilePath(), (Root() / "P" / saved).string());
    }
}

// A map name becomes part of its file's name in the project folder: a name
// holding a path step makes no file at all (it could reach another's).
TEST_F(ProjectMapFiles, AMapNameHoldingAPathStepMakesNoFile)
{
    StartProject();
    for (const char* name : {"a/b", "b\\c", "c:d"})
    {
        CMapWrap* pMap = FilledMap(name, 4, 4, MAPTYPE_HF);
        ASSERT_NE(pMap, nullptr) << name;
        EXPECT_FALSE(Group().AutoSaveMap(name)) << name;
        EXPECT_TRUE(HasError(std::string("CMapGroup::GetDefaultFilenameFor error\r\n - map name '") + name +
                             "' cannot be a file name"));
        EXPECT_FALSE(pMap->GetMapFlag(MAPFLAG_SAVED)) << name;
        // Starting a mosaic would create files under the same default name, so this way in must
        // refuse the name as well as the save does.
        EXPECT_FALSE(Group().AutoInitMap(pMap, 64, 64, MAPTYPE_HF, 1.0f, false, true, 32, nullptr)) << name;
    }
    std::vector<std::string> made;
    // Looks through the subfolders too, as "a/b" could have made a folder rather than a file. P
    // itself is new and empty at the start of the test.
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "P"))
        made.push_back(entry.path().lexically_relative(Root() / "P").string());
    EXPECT_TRUE(made.empty()) << made.front();
}

TEST_F(ProjectMapFiles, AutoSaveOfABusyMapFailsAndLeavesTheFlagToItsHolder)
{
    StartProject();
    CMapWrap* pHF = FilledMap("HF", 4, 4, MAPTYPE_HF);
    // The test plays the part of a calculation that holds the map. The refused save must not clear
    // a flag it did not set, or the holder would lose its claim; the later save sets and releases
    // its own.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(Group().AutoSaveMap("HF"));
    EXPECT_TRUE(HasError("CMapGroup::AutoSaveMap error:\r\n - map 'HF' is busy"));
    EXPECT_TRUE(pHF->GetBusyFlag());
    pHF->SetBusyFlag(false);
    ASSERT_TRUE(Group().AutoSaveMap("HF"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
}

// The mosaic flag is read before the map is freed: a loaded mosaic is
// reloaded as a mosaic.
TEST_F(ProjectMapFiles, AutoLoadOfALoadedMosaicTakesTheMosaicPath)
{
    StartProject();
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(Group().AutoInitMap(pHF, 64, 64, MAPTYPE_HF, 1.0f, false, true, 32, nullptr));
    const float v = 4.0f;
    // With tiles of 32 pixels, (40, 40) lies in the second tile both ways, so the value comes back
    // only if more than the first tile is reloaded.
    ASSERT_TRUE(pHF->SetPixel(40, 40, &v));
    ASSERT_TRUE(Group().AutoSaveMap("HF"));
    ASSERT_TRUE(Group().AutoLoadMap("HF"));
    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(pHF->GetName(), "HF");
    float back = 0;
    ASSERT_TRUE(pHF->GetPixel(40, 40, &back));
    EXPECT_EQ(back, 4.0f);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(ProjectMapFiles, AutoLoadBringsTheMipLevelsBackUntilOneIsMissing)
{
    StartProject();
    CMapWrap* pHF = FilledMap("HF", 256, 256, MAPTYPE_HF);
    // Steps from 4 up to 64 in factors of 4 give the levels 4, 16 and 64, hence the count of three
    // below.
    ASSERT_TRUE(mxMip_GenMipMaps(pHF, 4, 64, false));
    ASSERT_TRUE(Group().AutoSaveMap("HF"));
    ASSERT_TRUE(Group().AutoLoadMap("HF"));
    ASSERT_EQ(mxMip_nMipMaps(pHF), 3);
    for (const char* name : {"4", "16", "64"})
    {
        CVar* var = nullptr;
        ASSERT_TRUE(pHF->GetMipMapList().GetItemA(name, &var)) << name;
        EXPECT_TRUE(static_cast<CMapWrap*>(var->GetDataPtr())->GetMapFlag(MAPFLAG_READY)) << name;
    }
    CMapWrap* level = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(pHF, 16, &level));
    float v = 0;
    ASSERT_TRUE(level->GetPixel(2, 3, &v));
    // Pixel (2, 3) of level 16 stands for (2 * 16, 3 * 16) = (32, 48) of the full map and equals
    // that pixel exactly, so it is not an average of its surroundings.
    EXPECT_EQ(v, Fill(32, 48));

    // As a project file leaves it: the mip settings without levels.
    ASSERT_TRUE(mxMip_ClearMipMaps(pHF));
    pHF->SetMipMapsEnabled(true);
    pHF->SetMipIncrement(4);
    pHF->SetMipMaxStep(64);
    // One missing level is enough to drop the whole set: the count goes to 0, not 2. The map
    // itself still loads.
    fs::remove(Root() / "P" / "MipMaps" / "HF" / "Mip16" / "HF_Mip16.mmf");
    ASSERT_TRUE(Group().AutoLoadMap("HF"));
    EXPECT_EQ(mxMip_nMipMaps(pHF), 0);
    EXPECT_TRUE(LogContains("CMapGroup::AutoLoadMap - clearing invalid mipmaps"));
    EXPECT_TRUE(pHF->IsInitialised());
}

TEST_F(ProjectMapFiles, AMosaicOpensAsTheMapOfItsTypeWhenItNamesNone)
{
    StartProject();
    CMapWrap source;
    auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tst"));
    const fs::path master = Root() / "ext" / "terrain.mmf";
    // The name is left empty, so LoadMosaic has nothing but the map type to choose the target map
    // by.
    ASSERT_TRUE(source.InitMosaic(40, 40, 16, MAPTYPE_HF, "", master.string(), format.get(), 1.0f, false, true));
    const float v = 9.0f;
    ASSERT_TRUE(source.SetPixel(5, 5, &v));
    // Freed before the load, so the pixel has to reach the project's map through the files.
    ASSERT_TRUE(source.FreeMap(true));
    ASSERT_TRUE(Group().LoadMosaic(master.string().c_str()));
    CMapWrap* pHF = Map("HF");
    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    float back = 0;
    ASSERT_TRUE(pHF->GetPixel(5, 5, &back));
    EXPECT_EQ(back, 9.0f);
}

// A mosaic in a format that is not native becomes a native copy under the
// project; the user's files are not rewritten, and the project stays.
TEST_F(ProjectMapFiles, AForeignMosaicIsConvertedIntoACopyUnderTheProject)
{
    StartProject();
    auto foreign = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tsx"));
    const fs::path master = Root() / "user" / "HF.mmf";
    {
        // The block ends the source map before the time stamp is read, so that its own writing
        // cannot change the file afterwards.
        CMapWrap source;
        ASSERT_TRUE(source.InitMosaic(40, 40, 16, MAPTYPE_HF, "HF", master.string(), foreign.get(), 1.0f, false, true));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const float v = Fill(x, y);
                ASSERT_TRUE(source.SetPixel(x, y, &v));
            }
    }
    const auto stamp = fs::last_write_time(Root() / "user" / "HF_x0y0.tsx");
    ASSERT_TRUE(Group().LoadMosaic(master.string().c_str()));
    CMapWrap* pHF = Map("HF");
    EXPECT_EQ(pHF->GetFormat()->GetFileExt(), "tst");
    EXPECT_EQ(pHF->GetFilePath(), (Root() / "P" / "HF" / "T_HF.mmf").string());
    // 40 pixels in tiles of 16 need three tiles each way, numbered 0 to 2, so x2y2 is the last,
    // partly filled one. Its presence shows that the conversion reached the far corner.
    EXPECT_TRUE(fs::exists(Root() / "P" / "HF" / "T_HF_x2y2.tst"));
    EXPECT_FALSE(fs::exists(Root() / "user" / "HF_x0y0.tst"));
    EXPECT_EQ(fs::last_write_time(Root() / "user" / "HF_x0y0.tsx"), stamp);
    float v = 0;
    // Lies in tile x2y1, away from the first tile, as 33 / 16 = 2 and 17 / 16 = 1.
    ASSERT_TRUE(pHF->GetPixel(33, 17, &v));
    EXPECT_EQ(v, Fill(33, 17));
    EXPECT_TRUE(Group().IsInit());
}

TEST_F(ProjectMapFiles, ExportsAtAnotherSizeLeaveTheSourceAsItWas)
{
    StartProject();
    InstallResize();
    CMapWrap* pHF = FilledMap("HF", 256, 256, MAPTYPE_HF);
    ASSERT_TRUE(pHF->SetHorizScale(10.0f));
    // Saved after the scale is set, so the map starts the exports as saved and unmodified, which
    // is the state the end of the test expects again.
    ASSERT_TRUE(Group().AutoSaveMap("HF"));
    const std::string file = pHF->GetFilePath();
    CVar* tst = GetFormatByExt("HF", 0, "tst");

    fs::create_directories(Root() / "e");
    const int saves = Plugin.MapSaves;
    ASSERT_TRUE(Group().ExportMap(pHF, (Root() / "e" / "same.tst").string().c_str(), tst, 256, 256));
    EXPECT_EQ(Plugin.MapSaves, saves + 1); // the map itself, written directly
    // A different size goes through the installed resampling into another map. Writing the result
    // into the source instead would change its size and path, which the checks at the end would
    // show.
    ASSERT_TRUE(Group().ExportMap(pHF, (Root() / "e" / "half.tst").string().c_str(), tst, 128, 64));
    CMapWrap half;
    ASSERT_TRUE(Group().LoadMapFile2(&half, (Root() / "e" / "half.tst").string().c_str(), MAPTYPE_HF, tst, false, false));
    EXPECT_EQ(half.GetWidth(), 128);
    EXPECT_EQ(half.GetHeight(), 64);

    ASSERT_TRUE(Group().ExportMosaic(pHF, (Root() / "e" / "m.mmf").string().c_str(), tst, "HF", 64, 128, 128));
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.LoadMosaic((Root() / "e" / "m.mmf").string()));
    EXPECT_EQ(mosaic.GetWidth(), 128);
    // Half the pixels over the same ground means twice the distance between them: 10 * 256 / 128 =
    // 20.
    EXPECT_EQ(mosaic.GetHorizScale(), 20.0f);
    float v = 0;
    ASSERT_TRUE(mosaic.GetPixel(10, 20, &v));
    EXPECT_EQ(v, Fill(20, 40));

    EXPECT_EQ(pHF->GetWidth(), 256);
    EXPECT_EQ(pHF->GetFilePath(), file);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
}
