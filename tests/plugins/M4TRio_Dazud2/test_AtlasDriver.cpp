// The Atlas driver called by its registered name, as the command calls it:
// the intermediate files, the build script, the one program it starts (in a
// recorder) and the watch of the engine's log.
#include <sstream>

#include "EngineExportEnv.h"
#include "PngFile.h"

using namespace engine_export_test;

namespace
{
// Splits the file at each CR LF pair and keeps the piece after the last pair too. The script ends
// in "quit();" without a line end, so that last piece is a real line; a file that did end in CR LF
// would give an extra empty string. An unreadable file gives one empty string, not an empty list.
std::vector<std::string> AdtLines(const fs::path& file)
{
    // Binary mode keeps the CR LF pairs as they are on disk; a text mode that translated them
    // would leave nothing to split at.
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Finds a line by a part of it, for scripts whose line positions a test does not want to fix.
bool AdtHas(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class AtlasDriver : public EngineExportTest
{
  protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base SetUp leaves just that function, so it is asked
        // for here before the folder below is built.
        EngineExportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Tgea = Root() / "TGEA";
        fs::create_directories(Tgea / "game");
        // The program is a plain text file: it has to exist because its canonical path is taken
        // later, but the recorder stands in for running it.
        Exe = Tgea / "TGEA.exe";
        std::ofstream(Exe) << "engine";
        // Stores the path as the user's choice. The driver compares a caller's TgeaPath with it,
        // so without this setting the exports below would not count as naming the chosen program.
        ASSERT_TRUE(SetLocal("Plugins.M4TRio_Dazud2.Paths.TGEA_exe", Exe.string()));
    }

    // Calls "Torque.M4TRio_Dazud2.AtlasExport" with the project maps named
    // in maps (item name, project map name); the call's success and its
    // bool result.
    bool Export(const fs::path& file, int profile, const std::vector<std::pair<const char*, const char*>>& maps,
                bool& result, float texScale = 8.0f, bool use8 = false, const fs::path& tgeaPath = {})
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc("Torque.M4TRio_Dazud2.AtlasExport", &pFunc));
        // EXPECT_TRUE does not leave the function, so the null pointer is caught by hand. In that
        // case result keeps the value that the caller gave it.
        if (!pFunc)
            return false;
        CVar args;
        EXPECT_TRUE(args.Create(VarID_varlist, "args"));
        CVarList* l = args.GetList();
        CVar* p = nullptr;
        const std::string fileText = file.string();
        // With no tgeaPath the stored program is passed; a test names another one to see it
        // refused.
        const std::string tgeaText = (tgeaPath.empty() ? Exe : tgeaPath).string();
        EXPECT_TRUE(l->Create(VarID_string, "FileName", &p) && p->SetValue(&fileText));
        EXPECT_TRUE(l->Create(VarID_int, "ProfileID", &p) && p->SetValue(&profile));
        CVar* pMaps = nullptr;
        EXPECT_TRUE(l->Create(VarID_varlist, "MapList", &pMaps));
        // The first name is the item the driver looks for and the second the map in the project:
        // {"Opacity", "Alpha_1"} puts the project's Alpha_1 under the item Opacity.
        for (const auto& [item, name] : maps)
        {
            CVar* pMapVar = nullptr;
            EXPECT_TRUE(GetMapVar(name, &pMapVar)) << name;
            // The item is given the data pointer of the project's own map variable. The test of
            // pMapVar comes before its use, so an unknown map name fails this check instead of
            // crashing.
            EXPECT_TRUE(pMaps->GetList()->Create(VarID_map, item, &p) && pMapVar &&
                        p->AttachData(pMapVar->GetDataPtr(), true, false));
        }
        CVar* pOptions = nullptr;
        EXPECT_TRUE(l->Create(VarID_varlist, "Options", &pOptions));
        const float maxError = 2.5f;
        const int32_t depth = 4;
        EXPECT_TRUE(pOptions->GetList()->Create(VarID_float, "MaxError", &p) && p->SetValue(&maxError));
        EXPECT_TRUE(pOptions->GetList()->Create(VarID_int, "TreeDepth", &p) && p->SetValue(&depth));
        EXPECT_TRUE(pOptions->GetList()->Create(VarID_bool, "Use8TexResource", &p) && p->SetValue(&use8));
        EXPECT_TRUE(pOptions->GetList()->Create(VarID_float, "TexScale", &p) && p->SetValue(&texScale));
        EXPECT_TRUE(l->Create(VarID_string, "TgeaPath", &p) && p->SetValue(&tgeaText));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        // The call's success and its bool are two answers. A refused size makes the call fail,
        // while a target outside the TGEA folder or a "no" from the user lets it succeed with
        // false.
        const bool ok = pFunc->CallFunction(&args, &rval);
        // Starts as true, so a false seen by a test was really read from the return variable.
        result = true;
        EXPECT_TRUE(rval.GetValue(&result));
        return ok;
    }

    // The engine receives this file's bare name as its argument, which resolves because its
    // working folder is Tgea.
    fs::path Script() const { return Tgea / "M4TRio_Dazud2_export_script.cs"; }
    // The files below the TGEA folder, relative to it.
    std::vector<std::string> FilesInTgea() const
    {
        // Folders are listed as well as files. They are sorted because directory iteration has no
        // fixed order, and the generic form gives forward slashes to compare with.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(Tgea))
            files.push_back(fs::relative(e.path(), Tgea).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Makes a square map. ASSERT cannot be used in a function that returns a value, so a failure
    // is recorded and the null pointer still goes back.
    CMapWrap* MakeRGB(const char* name, int side, int type = MAPTYPE_RGB)
    {
        CMapWrap* pMap = MakeMap(name, side, side, type);
        EXPECT_NE(pMap, nullptr);
        return pMap;
    }
    // A layer record of the project's alpha images with its texture file,
    // a small PNG (or none when empty).
    void AddLayer(int image, int layer, const std::string& file)
    {
        CVar* pLayer = nullptr;
        // Image 1 and layer 2, for example, give "Alpha.Images.Alpha_1.Layer 2".
        const std::string path = "Alpha.Images.Alpha_" + std::to_string(image) + ".Layer " + std::to_string(layer);
        ASSERT_TRUE(Group().Settings().List().GetOrCreateEx(VarID_varlist, path.c_str(), &pLayer));
        CVar* p = nullptr;
        // The colour is set before the early return, so a layer without a texture still has a
        // record that the driver must step over.
        const std::string colour = "Red";
        ASSERT_TRUE(pLayer->GetList()->Create(VarID_string, "LayerColour", &p) && p->SetValue(&colour));
        if (file.empty())
            return;
        // The driver turns layer textures into JPEG files, so it needs a readable picture here; 8
        // x 8 pixels in three channels are enough.
        Raster raster;
        std::string reason;
        ASSERT_TRUE(RASTER_Allocate(raster, 8, 8, 3, reason));
        ASSERT_TRUE(PNG_WriteImage(file, raster, reason)) << reason;
        ASSERT_TRUE(pLayer->GetList()->Create(VarID_string, "TexFile", &p) && p->SetValue(&file));
    }

    fs::path Tgea;
    fs::path Exe;
};
} // namespace

TEST_F(AtlasDriver, UniqueTextureExportWritesItsFilesAndStartsTheChosenProgramAfterOneQuestion)
{
    MakeHF(512, 512, 0.0f, 0.1f);
    MakeRGB("TX", 1024);
    // A log left from an earlier build must not end the new watch.
    std::ofstream(Tgea / "console.log") << "Build complete!";
    // The question comes up inside the export call, so its answer has to be queued first. One
    // answer is queued for two exports.
    Env.Boxes.QueueAnswer(platform::IDYES);
    bool result = false;
    ASSERT_TRUE(Export(Tgea / "game" / "terrain.atlas", 0, {{"HF", "HF"}, {"TX", "TX"}}, result)) << Env.ReadLog();
    EXPECT_TRUE(result) << Env.ReadLog();

    // The 512 field is written at 513 x 513 samples; the script keeps 512.
    EXPECT_EQ(fs::file_size(Tgea / "game" / "deleteme" / "HF.raw"), 513u * 513u * 2u);
    EXPECT_TRUE(fs::exists(Tgea / "game" / "deleteme" / "TX" / "TX.mmf"));
    const auto lines = AdtLines(Script());
    ASSERT_EQ(lines.size(), 19u);
    // A match of rfind at position 0 tests the beginning of the line. The height step that follows
    // depends on the field's range and is left out here.
    EXPECT_EQ(lines[8].rfind("atlasOldGenerateChunkFileFromRaw16(\"game/deleteme/HF.raw\", 512, 10.000000, ", 0), 0u)
        << lines[8];
    // The 1024 pixel texture makes 2 tiles of 512 per side. The %d marks stay in the text for the
    // engine to fill in.
    EXPECT_EQ(lines[12], "atlasGenerateTextureTOCFromTiles(2, \"game/deleteme/TX/TX_x%dy%d\", "
                         "\"game/deleteme/tex.atlas\", 1);");
    EXPECT_EQ(lines[15], "atlasGenerateUniqueTerrain(\"game/terrain.atlas\", \"game/deleteme/geom.atlas\", "
                         "\"game/deleteme/tex.atlas\");");

    // The stored program, the script's name, the TGEA folder to work in.
    auto starts = Starts.Taken();
    // Guards the index in the checks that follow; a second start would also be an error here.
    ASSERT_EQ(starts.size(), 1u);
    // The driver starts the resolved path, so the expected one is made canonical too; a link in
    // the temporary folder's path would otherwise make them differ.
    EXPECT_EQ(starts[0].Argv, (std::vector<std::string>{fs::canonical(Exe).string(), "M4TRio_Dazud2_export_script.cs"}));
    EXPECT_EQ(fs::path(starts[0].WorkingDir), Tgea);
    // The stale console.log written above already held the end marker, so it must be gone by the
    // time the program starts.
    EXPECT_FALSE(starts[0].LogExisted);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_NE(Env.Boxes.Boxes()[0].Text.find(fs::canonical(Exe).string()), std::string::npos);
    // The lines checked next are written by the watcher thread, so it has to finish before the log
    // is read.
    JoinWatch();
    EXPECT_TRUE(LogContains("TGEA console file closed, contents follow:"));
    EXPECT_TRUE(LogContains("Atlas build completed OK!"));

    // The next export starts it without asking again.
    ASSERT_TRUE(Export(Tgea / "game" / "terrain.atlas", 0, {{"HF", "HF"}, {"TX", "TX"}}, result));
    EXPECT_TRUE(result);
    // The recorder keeps earlier starts, so the second export brings the count to two, while the
    // box count stays at one.
    EXPECT_EQ(Starts.Taken().size(), 2u);
    EXPECT_EQ(Env.Boxes.Count(), 1u);
}

TEST_F(AtlasDriver, SizesOutsideTheAtlasRuleAreRefusedBeforeAnyFileOutsideTheScratchFolder)
{
    // Each case breaks one rule and keeps the other: 1000 x 1000 is square but no power of two,
    // and 512 x 256 has two powers of two but is not square.
    const struct
    {
        int W, H;
        const char* Reason;
    } cases[] = {{1000, 1000, "size must be power of two"}, {512, 256, "size must be square"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Reason);
        MakeHF(c.W, c.H);
        bool result = true;
        // No texture map is handed over, yet the size of the height field must be what gets
        // reported.
        EXPECT_FALSE(Export(Tgea / "game" / "terrain.atlas", 0, {{"HF", "HF"}}, result));
        EXPECT_FALSE(result);
        EXPECT_TRUE(HasError(std::string("M4TRio_Dazud2::AtlasExport error:\r\n - ") + c.Reason)) << Env.ReadLog();
        // The scratch folder is made before the size check and stays empty: no raw file and no
        // script. The second round finds the same folder left by the first.
        EXPECT_EQ(FilesInTgea(), (std::vector<std::string>{"TGEA.exe", "game", "game/deleteme"}));
    }
    EXPECT_TRUE(Starts.Taken().empty());
}

TEST_F(AtlasDriver, TheRawHoldsTheRealRangeInSixteenBitStepsAndTheScriptItsStep)
{
    // 513 x 513 from 100 m up by 655.35 m: one step is 1 cm.
    MakeHF(513, 513, 100.0f, 655.35f / 1024.0f);
    MakeRGB("TX", 513);
    Env.Boxes.QueueAnswer(platform::IDYES);
    bool result = false;
    ASSERT_TRUE(Export(Tgea / "terrain.atlas", 0, {{"HF", "HF"}, {"TX", "TX"}}, result));
    EXPECT_TRUE(result) << Env.ReadLog();
    // The texture is no wider than the field: a warning, and on it goes.
    EXPECT_TRUE(HasError("M4TRio_Dazud2::AtlasExport warning:\r\n - texture resolution is low (1x); may cause "
                         "rendering artefacts in TGEA."));
    // The scratch folder lies beside the Atlas file, so with a target directly in the TGEA folder
    // it is no longer below "game".
    const fs::path raw = Tgea / "deleteme" / "HF.raw";
    // A side of 513 already has the extra sample and is not raised to 514. The check also ensures
    // that the byte indexes below exist.
    ASSERT_EQ(fs::file_size(raw), 513u * 513u * 2u);
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Samples are stored low byte first. The lowest one is 0 although it lies at 100 m, so the raw
    // file holds heights above the field's minimum.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0);
    EXPECT_EQ(bytes[bytes.size() - 2] | (bytes[bytes.size() - 1] << 8), 65535);
    const auto lines = AdtLines(Script());
    // The fourth argument, 0.010000, is the metres for one raw step; the side stays 513 here
    // because the field came with it.
    EXPECT_EQ(lines[8].rfind("atlasOldGenerateChunkFileFromRaw16(\"deleteme/HF.raw\", 513, 10.000000, 0.010000, ", 0),
              0u)
        << lines[8];
    // Directly in the TGEA folder the Atlas file gets its "./".
    EXPECT_EQ(lines[15].rfind("atlasGenerateUniqueTerrain(\"./terrain.atlas\", ", 0), 0u) << lines[15];
}

TEST_F(AtlasDriver, OnlyTargetsInsideTheTgeaFolderAndOnlyTheChosenProgram)
{
    MakeHF(512, 512);
    MakeRGB("TX", 1024);
    // TGEA2 begins with the text TGEA, so a comparison of plain text prefixes would wrongly take
    // it as inside.
    fs::create_directories(Root() / "TGEA2");
    // This name differs from TGEA just in case, so the test relies on a file system that keeps the
    // two apart.
    fs::create_directories(Root() / "tgea");
    for (const fs::path& target : {Root() / "tgea" / "terrain.atlas", Root() / "TGEA2" / "terrain.atlas"})
    {
        SCOPED_TRACE(target);
        // Cleared in each round, so that the count of one below speaks of this target alone.
        Env.Boxes.Clear();
        bool result = true;
        // The user is told of a wrong folder in a box and the call itself succeeds; just the
        // returned bool says that nothing was exported.
        EXPECT_TRUE(Export(target, 0, {{"HF", "HF"}, {"TX", "TX"}}, result));
        EXPECT_FALSE(result);
        ASSERT_EQ(Env.Boxes.Count(), 1u);
        EXPECT_EQ(Env.Boxes.Boxes()[0].Style, platform::MB_ICONERROR);
        EXPECT_EQ(Env.Boxes.Boxes()[0].Text.rfind("Error: The atlas file must be exported to the TGEA directory", 0),
                  0u);
    }
    // The folder rule comes before the scratch folder is made, unlike the size rule, which leaves
    // an empty one behind.
    EXPECT_FALSE(fs::exists(Root() / "TGEA2" / "deleteme"));

    // A program that a caller names but the user never chose.
    const fs::path other = Root() / "TGEA2" / "other.exe";
    std::ofstream(other) << "x";
    bool result = true;
    EXPECT_FALSE(Export(Root() / "TGEA2" / "terrain.atlas", 0, {{"HF", "HF"}, {"TX", "TX"}}, result, 8.0f, false, other));
    EXPECT_FALSE(result);
    EXPECT_TRUE(ErrorContains("'TgeaPath' is not the TGEA program chosen in the Atlas export dialog"));

    // The user says no to the start: the files are there, nothing runs.
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDNO);
    EXPECT_TRUE(Export(Tgea / "terrain.atlas", 0, {{"HF", "HF"}, {"TX", "TX"}}, result));
    EXPECT_FALSE(result);
    EXPECT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_TRUE(fs::exists(Script()));
    // Covers the whole test: neither the wrong folders, the other program nor the declined
    // question led to a start.
    EXPECT_TRUE(Starts.Taken().empty());
}

TEST_F(AtlasDriver, BlendedExportNamesEachLayerAndCountsEachMosaicOnItsOwn)
{
    // The sizes give each mosaic its own numbers: the light map has 2048 / 512 = 4 tiles per side,
    // the opacity map 1024 / 512 = 2.
    MakeHF(1024, 1024);
    MakeRGB("LM", 2048);
    MakeRGB("Alpha_1", 1024, MAPTYPE_RGBA);
    const fs::path textures = Root() / "textures";
    fs::create_directories(textures);
    // Numbers run on across the alpha images and count the layers that have a file: grass is 1,
    // rock 2 and sand, from the second image, 3.
    AddLayer(1, 1, (textures / "grass.png").string());
    AddLayer(1, 2, ""); // no texture file: skipped, no number used
    AddLayer(1, 3, (textures / "rock.png").string());
    AddLayer(2, 1, (textures / "sand.png").string());
    Env.Boxes.QueueAnswer(platform::IDYES);
    bool result = false;
    ASSERT_TRUE(Export(Tgea / "game" / "my terrain.atlas", 1,
                       {{"HF", "HF"}, {"LM", "LM"}, {"Opacity", "Alpha_1"}}, result, 8.0f))
        << Env.ReadLog();
    EXPECT_TRUE(result) << Env.ReadLog();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fs::exists(Tgea / "game" / "my terrain layers" / ("layer_" + std::to_string(n) + ".jpg"))) << n;
    EXPECT_FALSE(fs::exists(Tgea / "game" / "my terrain layers" / "layer_4.jpg"));
    const auto lines = AdtLines(Script());
    EXPECT_TRUE(AdtHas(lines, "atlasGenerateTextureTOCFromTiles(4, \"game/deleteme/LM/LM_x%dy%d\", "))
        << lines[12];
    EXPECT_TRUE(AdtHas(lines, "atlasGenerateTextureTOCFromTiles(2, \"game/deleteme/alpha/alpha_x%dy%d\", "
                              "\"game/deleteme/opacity.atlas\", 1);"));
    // The layer names carry no "game/" because they are relative to the Atlas file's folder,
    // unlike the other paths. The 8192 is the field's 1024 times the texture scale of 8, and the
    // fourth slot stays empty.
    EXPECT_TRUE(AdtHas(lines, "atlasGenerateBlenderTerrain(\"game/my terrain.atlas\", \"game/deleteme/geom.atlas\", "
                              "\"game/deleteme/opacity.atlas\", \"game/deleteme/lightmap.atlas\", 8192, "
                              "\"my terrain layers/layer_1.jpg\", \"my terrain layers/layer_2.jpg\", "
                              "\"my terrain layers/layer_3.jpg\", \"\");"));
    // The two numbers are map widths relative to the height field: 2048 / 1024 = 2 and 1024 / 1024
    // = 1. The export still succeeds.
    EXPECT_TRUE(HasError("M4TRio_Dazud2::AtlasExport warning:\r\n - mismatch between light map and opacity map "
                         "resolution (2 vs 1); may cause rendering artefacts in TGEA."));

    // Five textures are too many for the four-texture build.
    JoinWatch();
    // Two more layers with files raise the count from three to five, and Use8TexResource keeps its
    // default of false.
    AddLayer(2, 2, (textures / "snow.png").string());
    AddLayer(2, 3, (textures / "mud.png").string());
    bool again = true;
    EXPECT_FALSE(Export(Tgea / "game" / "my terrain.atlas", 1, {{"HF", "HF"}, {"LM", "LM"}, {"Opacity", "Alpha_1"}},
                        again));
    EXPECT_FALSE(again);
    EXPECT_TRUE(HasError("M4TRio_Dazud2::AtlasExport error:\r\n - layer count must be less than or equal to 4 for "
                         "'atlasGenerateBlenderTerrain'."))
        << Env.ReadLog();
    // The one start is that of the first export; the refused one never reached the program.
    EXPECT_EQ(Starts.Taken().size(), 1u);
}
