// Spring map files through the outside plug-ins, here small stand-ins that
// record their calls: SD7 and SMF import, the export's checks, and the
// export's calls with paths that hold a backslash or a quote.
#include <fstream>

#include "SpringTestEnv.h"

using namespace spring_test;

namespace
{
class SpringArchive : public SpringTest
{
  protected:
    void SetUp() override
    {
        SpringTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(LoadExtra(SPRING_FAKES_PLUGIN, "SpringOutsideFakes"));
    }
    static std::vector<std::string> Calls()
    {
        CVar* pCalls = nullptr;
        return SettingsTree().GetItemA("Qelmite.mem.shared.SpringFakes.Calls", &pCalls) ? Texts(pCalls)
                                                                                         : std::vector<std::string>{};
    }
    // A project ready for the export: 128 x 128 height field, a texture
    // eight times as large, the layers and the mini-map.
    void MakeExportable(int hfW = 128, int hfH = 128)
    {
        ASSERT_NE(MakeMap("HF", hfW, hfH, MAPTYPE_HF), nullptr);
        ASSERT_NE(MakeMap("TX", 8 * 128, 8 * 128, MAPTYPE_RGB), nullptr);
        ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps"));
        ASSERT_NE(MakeMap("Spring-MiniMap", 1024, 1024, MAPTYPE_RGB), nullptr);
    }
};
} // namespace

TEST_F(SpringArchive, AnArchiveWithUnderscoresFindsTheMapNamedWithBlanks)
{
    const fs::path archive = Env.Env.Root() / "Green_Hills.sd7";
    std::ofstream(archive) << "maps/Green Hills.smf\nmaps/Green Hills.smt\n";
    Files.Choice = archive.string();
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << Env.ReadLog();
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    // Its entries are looked at first.
    EXPECT_EQ(calls[0], "List " + archive.string());
    // Extracted into a folder of its own below the program's temporary folder.
    const std::string prefix = "Extract " + archive.string() + " -o\"";
    ASSERT_EQ(calls[1].rfind(prefix, 0), 0u) << calls[1];
    const std::string target = calls[1].substr(prefix.size(), calls[1].size() - prefix.size() - 1);
    EXPECT_EQ(target.rfind(ProgramState().TempDir, 0), 0u) << target;
    EXPECT_EQ(fs::path(target).filename(), "Green_Hills");
    EXPECT_EQ(fs::path(target).parent_path().filename(), "SpringImport");
    EXPECT_EQ(calls[2], "ImportSMF " + target + "/maps/Green Hills.smf");
}

TEST_F(SpringArchive, EntriesOutsideTheImportFolderAreRefusedAndNothingIsWrittenThere)
{
    // Links that stay inside are kept.
    const fs::path inside = Env.Env.Root() / "Inside.sd7";
    std::ofstream(inside) << "data/Inside.smf\nmaps/Inside.smf -> ../data/Inside.smf\nmaps/Inside.smt\n";
    Files.Choice = inside.string();
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << Env.ReadLog();
    const std::string last = Calls().back();
    ASSERT_EQ(last.rfind("ImportSMF ", 0), 0u) << last;
    const fs::path target = fs::path(last.substr(10)).parent_path().parent_path();
    const fs::path imports = target.parent_path();
    EXPECT_EQ(target.filename(), "Inside");
    // What an earlier import left goes before the next one.
    std::ofstream(target / "stale.txt") << "old\n";
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    EXPECT_FALSE(fs::exists(target / "stale.txt"));
    EXPECT_TRUE(fs::exists(target / "maps" / "Inside.smt"));

    const fs::path outside = Env.Env.Root() / "outside";
    fs::create_directories(outside);
    const fs::path kept = outside / "kept.txt";
    std::ofstream(kept) << "kept\n";
    const fs::path archive = Env.Env.Root() / "Hostile.sd7";
    Files.Choice = archive.string();
    // Refused from the list, before the archiver extracts anything.
    for (const std::string& escaping : {std::string("../escape.txt"), std::string("maps\\..\\..\\escape.txt"),
                                        (outside / "escape.txt").string()})
    {
        std::ofstream(archive) << "maps/Hostile.smf\nmaps/Hostile.smt\n" << escaping << "\n";
        const size_t before = Calls().size();
        EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << escaping;
        EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - the archive's entry '" + escaping +
                                  "' lies outside the folder it would be extracted to"))
            << escaping;
        const auto calls = Calls();
        ASSERT_EQ(calls.size(), before + 1) << escaping;
        EXPECT_EQ(calls.back(), "List " + archive.string());
        EXPECT_FALSE(fs::exists(imports / "escape.txt"));
        EXPECT_FALSE(fs::exists(imports.parent_path() / "escape.txt"));
        EXPECT_FALSE(fs::exists(outside / "escape.txt"));
        EXPECT_FALSE(fs::exists(imports / "Hostile")) << escaping;
    }

    // A link among the extracted files that leads out, to a file or to
    // nothing yet: what the archive left is removed, and the file it pointed
    // at is untouched.
    for (const fs::path& pointee : {kept, outside / "missing.txt"})
    {
        std::ofstream(archive) << "maps/Hostile.smf\nmaps/Hostile.smt -> " << pointee.string() << "\n";
        EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << pointee;
        EXPECT_TRUE(ErrorContains("maps/Hostile.smt' leads outside the folder")) << pointee;
        EXPECT_FALSE(fs::exists(imports / "Hostile")) << pointee;
        EXPECT_NE(Calls().back().rfind("ImportSMF", 0), 0u);
    }
    std::ifstream in(kept);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(SpringArchive, SmfFilesGoStraightToTheReaderAndOtherExtensionsAreRefused)
{
    Files.Choice = (Env.Env.Root() / "Plain.SMF").string();
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    ASSERT_EQ(Calls().size(), 1u) << Env.ReadLog();
    EXPECT_EQ(Calls()[0], "ImportSMF " + Files.Choice);

    Files.Choice = (Env.Env.Root() / "map.zip").string();
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - Unsupported file format 'zip'"));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(SpringArchive, ExportStopsAtSizesSpringCannotTake)
{
    MakeExportable(1000, 1024);
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ExportAllUI"));
    EXPECT_EQ(BoxTexts().back().rfind("Spring requires that the heightfield size is a multiple of 128", 0), 0u);
    ASSERT_TRUE(Map("HF")->FreeMap(false));
    ASSERT_TRUE(Map("HF")->InitMap(256, 128, MAPTYPE_HF));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ExportAllUI"));
    EXPECT_EQ(BoxTexts().back().rfind("Spring requires that the texture is 8 times larger", 0), 0u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(SpringArchive, ExportHandsPathsOverAsTheyAreAndRefusesQuotes)
{
    MakeExportable();
    // A folder whose name holds a backslash before an n.
    const fs::path folder = Env.Env.Root() / "out\\new";
    fs::create_directories(folder);
    Files.Choice = (folder / "Hills.sd7").string();
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ExportAllUI")) << Env.ReadLog();
    EXPECT_EQ(BoxTexts().back(), "Spring map saved OK!");
    EXPECT_TRUE(Group().Settings().GetOpFlag("Spring_ExportOK"));
    const std::string base = folder.string();
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SaveSMD " + base + "/maps/Hills.smd");
    EXPECT_EQ(calls[1], "ExportSMF " + base + "/maps/Hills.smf");
    EXPECT_EQ(calls[2], "Archive " + base + "/Hills.sd7 | \"" + base + "/maps\" \"" + base + "/unittextures\" \"" +
                            base + "/objects3d\" \"" + base + "/features\" | -r -ms=off");
    EXPECT_TRUE(fs::exists(folder / "maps" / "Hills.smt"));

    // A quote would end the archiver's folder names early.
    const fs::path quoted = Env.Env.Root() / "say \"cheese\"";
    fs::create_directories(quoted);
    Files.Choice = (quoted / "Hills.sd7").string();
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ExportAllUI"));
    EXPECT_TRUE(ErrorContains("file names holding '\"' cannot be archived"));
    EXPECT_EQ(Calls().size(), 3u);
}
