// Spring map files through the outside plug-ins, here small stand-ins that
// record their calls: SD7 archives (7z, made here with libarchive) and SMF
// import, archives whose entries would land outside the import folder or are
// no plain files or folders, archive paths the archiver cannot take, the
// export's checks, and the export's calls with paths that hold a backslash
// or a quote.
#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <sstream>

#include "SpringTestEnv.h"
#include "support/WaitingFifo.h"

using namespace spring_test;

namespace
{
// An entry of a test archive: a file with its text, a symbolic link, or an
// entry of another type (a FIFO, a device).
struct Entry
{
    std::string Name;
    std::string Text;
    std::string LinkTarget;
    unsigned Type = 0;
};

// Writes the entries as a 7z archive.
::testing::AssertionResult Write7z(const fs::path& path, const std::vector<Entry>& entries)
{
    archive* a = archive_write_new();
    if (archive_write_set_format_7zip(a) != ARCHIVE_OK || archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    {
        archive_write_free(a);
        return ::testing::AssertionFailure() << "cannot write " << path;
    }
    bool ok = true;
    for (const Entry& e : entries)
    {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.Name.c_str());
        if (e.Type != 0)
        {
            archive_entry_set_filetype(entry, e.Type);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, 0);
        }
        else if (e.LinkTarget.empty())
        {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.Text.size()));
        }
        else
        {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.LinkTarget.c_str());
        }
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
             (e.Text.empty() ||
              archive_write_data(a, e.Text.data(), e.Text.size()) == static_cast<la_ssize_t>(e.Text.size()));
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (!ok)
        return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    // The folder the last extraction wrote into, from its -o switch.
    static fs::path ExtractedInto()
    {
        const auto calls = Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (const size_t at = it->find(" -o\""); it->rfind("Extract ", 0) == 0 && at != std::string::npos)
                return it->substr(at + 4, it->size() - at - 5);
        ADD_FAILURE() << "nothing was extracted";
        return {};
    }
    // A file in a folder beside the import's, "outside/kept.txt" holding
    // "kept", for links to lead to.
    fs::path MakeOutsideFile() const
    {
        const fs::path outside = Env.Env.Root() / "outside";
        fs::create_directories(outside);
        std::ofstream(outside / "kept.txt") << "kept\n";
        return outside / "kept.txt";
    }
    // Whether anything of that name exists below the test's folder.
    bool AnyNamed(const std::string& name) const
    {
        for (const auto& item : fs::recursive_directory_iterator(Env.Env.Root()))
            if (item.path().filename() == name)
                return true;
        return false;
    }
};

// The export's project checks, with the outside plug-ins there or not.
class SpringExport : public SpringArchive
{
  protected:
    // A project ready for the export: a height field (128 x 128 unless
    // said), a texture eight times as large, the layers and the mini-map.
    void MakeExportable(int hfW = 128, int hfH = 128)
    {
        ASSERT_NE(MakeMap("HF", hfW, hfH, MAPTYPE_HF), nullptr);
        ASSERT_NE(MakeMap("TX", 8 * 128, 8 * 128, MAPTYPE_RGB), nullptr);
        ASSERT_TRUE(Call("Spring.M4TRio_Spring.CreateSpringMaps"));
        ASSERT_NE(MakeMap("Spring-MiniMap", 1024, 1024, MAPTYPE_RGB), nullptr);
    }
};

// The Spring plug-in alone: no writer and no archiver.
class SpringExportAlone : public SpringExport
{
  protected:
    void SetUp() override { SpringTest::SetUp(); }
};
} // namespace

TEST_F(SpringArchive, AnArchiveWithUnderscoresFindsTheMapNamedWithBlanks)
{
    const fs::path archive = Env.Env.Root() / "Green_Hills.sd7";
    ASSERT_TRUE(Write7z(archive, {{"maps/Green Hills.smf", "smf\n", ""},
                                  {"maps/Green Hills.smt", "smt\n", ""},
                                  {"features/rock.tdf", "rock\n", ""}}));
    Files.Choice = archive.string();
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << Env.ReadLog();
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    // Extracted into a folder of its own below the program's temporary folder.
    const fs::path target = ExtractedInto();
    EXPECT_EQ(calls[0], "Extract " + archive.string() + " -o\"" + target.string() + "\"");
    EXPECT_EQ(target.string().rfind(ProgramState().TempDir, 0), 0u) << target;
    EXPECT_EQ(target.filename(), "Green_Hills");
    EXPECT_EQ(target.parent_path().filename(), "SpringImport");
    EXPECT_EQ(calls[1], "ImportSMF " + target.string() + "/maps/Green Hills.smf");
    EXPECT_EQ(ReadText(target / "maps" / "Green Hills.smt"), "smt\n");
    EXPECT_EQ(ReadText(target / "features" / "rock.tdf"), "rock\n");
}

TEST_F(SpringArchive, EntriesThatWouldLandOutsideTheImportFolderAreRefusedBeforeExtraction)
{
    const fs::path kept = MakeOutsideFile();
    const fs::path outside = kept.parent_path();
    const fs::path archive = Env.Env.Root() / "Hostile.sd7";
    Files.Choice = archive.string();
    const struct
    {
        Entry Hostile;
        const char* Why;
    } cases[] = {
        {{"../escape.txt", "x", ""}, "lies outside the folder it would be extracted to"},
        {{"maps/../../escape.txt", "x", ""}, "lies outside the folder it would be extracted to"},
        {{"maps\\..\\..\\escape.txt", "x", ""}, "lies outside the folder it would be extracted to"},
        {{(outside / "escape.txt").string(), "x", ""}, "lies outside the folder it would be extracted to"},
        // Links are refused wherever they lead: out to a file, to nothing
        // yet, or even inside.
        {{"maps/Hostile.smt", "", kept.string()}, "is a link"},
        {{"maps/Hostile.smt", "", "../../../escape.txt"}, "is a link"},
        {{"maps/Hostile.smt", "", "Hostile.smf"}, "is a link"},
        // Only plain files and folders: a FIFO would block whoever reads it,
        // a device would be made anew on extraction.
        {{"maps/Hostile.smt", "", "", AE_IFIFO}, "is neither a plain file nor a folder"},
        {{"maps/Hostile.smt", "", "", AE_IFCHR}, "is neither a plain file nor a folder"},
        {{"maps/Hostile.smt", "", "", AE_IFBLK}, "is neither a plain file nor a folder"},
    };
    for (const auto& c : cases)
    {
        fs::remove(archive);
        ASSERT_TRUE(Write7z(archive, {{"maps/Hostile.smf", "smf\n", ""}, c.Hostile}));
        EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << c.Hostile.Name;
        EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - the archive's entry '" +
                                  c.Hostile.Name + "' " + c.Why))
            << c.Hostile.Name << "\n"
            << Env.ReadLog();
        // The archiver was never asked.
        EXPECT_TRUE(Calls().empty()) << c.Hostile.Name;
        EXPECT_FALSE(AnyNamed("Hostile")) << c.Hostile.Name;
        EXPECT_FALSE(AnyNamed("escape.txt")) << c.Hostile.Name;
    }
    EXPECT_EQ(ReadText(kept), "kept\n");

    // What the entry list cannot be read from is refused too.
    std::ofstream(archive) << "not an archive\n";
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - cannot read the archive '" +
                              archive.string() + "'"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(SpringArchive, AQuoteInTheArchivesFolderOrAnArchiveThatIsAFifoIsRefusedBeforeExtraction)
{
    // The archiver would take the path in double quotes: a quote in the
    // folder would end it early.
    const fs::path quoted = Env.Env.Root() / "say \"cheese\"" / "Quoted.sd7";
    fs::create_directories(quoted.parent_path());
    ASSERT_TRUE(Write7z(quoted, {{"maps/Quoted.smf", "smf\n", ""}, {"maps/Quoted.smt", "smt\n", ""}}));
    Files.Choice = quoted.string();
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - file names holding '\"' cannot be "
                              "extracted ('" + quoted.string() + "')"))
        << Env.ReadLog();
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(AnyNamed("Quoted"));

    // A FIFO named as the archive is refused at once, not read.
    m4tr::test::WaitingFifo fifo(Env.Env.Root() / "Piped.sd7");
    ASSERT_TRUE(fifo.Made());
    Files.Choice = fifo.Path().string();
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ImportSpringMapUI error:\r\n - '" + fifo.Path().string() +
                              "' is a FIFO, not a regular file"))
        << Env.ReadLog();
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(AnyNamed("Piped"));
}

TEST_F(SpringArchive, ALinkLeadingOutOfTheExtractedFilesIsRefusedAndTheFilesRemoved)
{
    // The archive the plug-in lists is harmless, but the archiver extracts
    // another one (changed in between) with a link out of the folder, to a
    // file or to nothing yet: what it left is removed, the file it pointed
    // at untouched, and the SMF reader never called.
    const fs::path kept = MakeOutsideFile();
    const fs::path outside = kept.parent_path();
    const fs::path listed = Env.Env.Root() / "Swapped.sd7";
    ASSERT_TRUE(Write7z(listed, {{"maps/Swapped.smf", "smf\n", ""}, {"maps/Swapped.smt", "smt\n", ""}}));
    Files.Choice = listed.string();
    for (const fs::path& pointee : {kept, outside / "missing.txt"})
    {
        const fs::path extracted = Env.Env.Root() / "extracted.sd7";
        fs::remove(extracted);
        ASSERT_TRUE(Write7z(extracted, {{"maps/Swapped.smf", "smf\n", ""}, {"maps/Swapped.smt", "", pointee.string()}}));
        const std::string instead = extracted.string();
        ASSERT_TRUE(SetAppValue("Qelmite.mem.shared.SpringFakes.ExtractInstead", VarID_string, &instead));
        EXPECT_FALSE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << pointee;
        EXPECT_TRUE(ErrorContains("maps/Swapped.smt' leads outside the folder")) << pointee << Env.ReadLog();
        const auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().rfind("Extract ", 0), 0u) << calls.back();
        EXPECT_FALSE(fs::exists(ExtractedInto())) << pointee;
    }
    EXPECT_EQ(ReadText(kept), "kept\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // Extracting what was listed imports it, and what an earlier import left
    // in the folder goes first.
    ASSERT_TRUE(SettingsTree().DeleteItemA("Qelmite.mem.shared.SpringFakes.ExtractInstead"));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << Env.ReadLog();
    const fs::path target = ExtractedInto();
    std::ofstream(target / "stale.txt") << "old\n";
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ImportSpringMapUI")) << Env.ReadLog();
    EXPECT_FALSE(fs::exists(target / "stale.txt"));
    EXPECT_EQ(ReadText(target / "maps" / "Swapped.smt"), "smt\n");
    EXPECT_EQ(Calls().back(), "ImportSMF " + (target / "maps" / "Swapped.smf").string());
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

TEST_F(SpringExport, ExportStopsAtSizesSpringCannotTake)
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

TEST_F(SpringExport, ExportHandsPathsOverAsTheyAreAndRefusesQuotes)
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

TEST_F(SpringExportAlone, AnExportStoppedByAMissingWriterLeavesNoEmptyMapsFolder)
{
    MakeExportable();
    const fs::path folder = Env.Env.Root() / "out";
    fs::create_directories(folder);
    Files.Choice = (folder / "Hills.sd7").string();
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ExportAllUI"));
    EXPECT_TRUE(ErrorContains("M4TRio_Spring::ExtExportAllUI error:\r\n - cannot write SMD file"));
    EXPECT_FALSE(fs::exists(folder / "maps"));
    EXPECT_TRUE(fs::exists(folder));

    // A maps folder that was there before stays, with what it holds.
    fs::create_directories(folder / "maps");
    EXPECT_FALSE(Call("Spring.M4TRio_Spring.ExportAllUI"));
    EXPECT_TRUE(fs::is_directory(folder / "maps"));
}
