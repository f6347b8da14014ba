// The families "file" and "system": path arithmetic, search, folders,
// copying without a shell, XML variable files, dialogs, ticks and sleep.
#include <filesystem>

#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "project/calllist/HostFnSeams.h"
#include "project/calllist/HostFn_File.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::ProjectTest;
using m4tr::test::ReadFile;
using m4tr::test::Rval;
using m4tr::test::WriteFile;

namespace
{
// Gives each test a files folder below the environment's root and a shortcut for file.Copy; the
// other functions are called by name through CallHostFn.
class HostFnFileTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, since Root is derived from the environment that the base
        // class provides.
        ProjectTest::SetUp();
        Root = Env.Env.Root() / "files";
        fs::create_directories(Root);
    }
    // Folds the two results of file.Copy into one: the success of the call and the bool it writes.
    // False can mean either a refused call or a copy that did not work, so CopyReportsNothing
    // calls the function directly instead.
    bool Copy(const fs::path& src, const fs::path& dst, uint32_t flags)
    {
        Rval<bool> rval(VarID_bool);
        ArgList args;
        args.Str(src.string()).Str(dst.string()).Uint(flags);
        // The rval is read only after a successful call, because && stops at a failed one.
        return CallHostFn("file.Copy", rval.Get(), args.Get()) && rval.Value();
    }
    fs::path Root;
};

TEST_F(HostFnFileTest, PathArithmetic)
{
    // Each row is one call with a single string argument. The extension starts at the first dot of
    // the file name, so test.def.xml has the extension def.xml and is trimmed to test, not to
    // test.def.
    struct Case
    {
        const char* function;
        const char* in;
        const char* out;
    } const cases[] = {
        {"file.GetExt", "/maps/test.def.xml", "def.xml"},
        {"file.TrimExt", "/maps/test.def.xml", "/maps/test"},
        {"file.TrimDir", "C:\\maps\\test.def.xml", "test.def.xml"},
        {"file.GetDir", "/maps/sub/test.proj", "/maps/sub"},
        {"file.TrimEllipses", "/maps/sub/../test.proj", "/maps/test.proj"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        Rval<std::string> rval(VarID_string);
        ArgList args;
        args.Str(c.in);
        EXPECT_TRUE(CallHostFn(c.function, rval.Get(), args.Get()));
        EXPECT_EQ(rval.Value(), c.out);
    }
    Rval<std::string> rval(VarID_string);
    ArgList trim;
    // The path does not lie below /other, so TrimPath has nothing to cut off and must hand it back
    // whole without failing.
    trim.Str("/data/maps/a.proj").Str("/other");
    EXPECT_TRUE(CallHostFn("file.TrimPath", rval.Get(), trim.Get()));
    EXPECT_EQ(rval.Value(), "/data/maps/a.proj");
    ArgList noArg;
    // An empty list and a null list fail with different texts: the first gets as far as reading
    // arg0, the second is refused as a list.
    EXPECT_FALSE(CallHostFn("file.GetExt", rval.Get(), noArg.Get()));
    EXPECT_TRUE(HasError("qelfunc_file_GetExt error:\r\n - cannot retrieve arg0"));
    EXPECT_FALSE(CallHostFn("file.GetExt", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_file_GetExt error:\r\n - invalid arg list variable"));
}

TEST_F(HostFnFileTest, FindFileEmptiesTheResultListFirst)
{
    WriteFile(Root / "a.txt", "a");
    WriteFile(Root / "sub" / "b.txt", "b");
    CVar results;
    ASSERT_TRUE(results.Create(VarID_varlist, "results"));
    // This leftover entry must be gone even after a search without a match; otherwise a caller
    // would take old names for new results.
    const std::string old = "old";
    ASSERT_TRUE(results.GetList()->AddValue(VarID_string, nullptr, &old));
    // Starts as true, so the false expected below must have been written by the call. A search
    // without a match is still a successful call.
    Rval<bool> rval(VarID_bool, true);
    ArgList none;
    none.Str(Root.string()).Str("*.png").Uint(0).Handle(&results);
    EXPECT_TRUE(CallHostFn("file.FindFile", rval.Get(), none.Get()));
    EXPECT_FALSE(rval.Value());
    EXPECT_EQ(results.GetList()->nItems(), 0);

    ArgList all;
    all.Str(Root.string()).Str("*.txt").Uint(0).Handle(&results);
    EXPECT_TRUE(CallHostFn("file.FindFile", rval.Get(), all.Get()));
    EXPECT_TRUE(rval.Value());
    // With 0 as the third argument subfolders are searched too, which finds a.txt and sub/b.txt.
    // With 1 only a.txt is left; a list that was not emptied in between would hold 2 + 1 = 3
    // items.
    EXPECT_EQ(results.GetList()->nItems(), 2);
    ArgList thisFolder;
    thisFolder.Str(Root.string()).Str("*.txt").Uint(1).Handle(&results);
    EXPECT_TRUE(CallHostFn("file.FindFile", rval.Get(), thisFolder.Get()));
    EXPECT_EQ(results.GetList()->nItems(), 1);

    ArgList nullList;
    // The argument is present but holds a null handle, so the report is about the result list and
    // not about a missing argument.
    nullList.Str(Root.string()).Str("*.txt").Uint(0).Handle(nullptr);
    EXPECT_FALSE(CallHostFn("file.FindFile", rval.Get(), nullList.Get()));
    EXPECT_TRUE(HasError("qelfunc_file_FindFile error:\r\n - invalid handle to hResultList arg"));
}

// A folder that cannot be made is an ordinary outcome, given as false in the rval of a successful
// call. Only unusable arguments fail the call and leave a report.
TEST_F(HostFnFileTest, FolderCallsSucceedAndTheRvalTellsTheOutcome)
{
    // No folder can be made below a plain file, whatever rights the user running the test has.
    WriteFile(Root / "plain", "x");
    Rval<bool> rval(VarID_bool, true);
    ArgList blocked;
    blocked.Str((Root / "plain" / "child").string());
    EXPECT_TRUE(CallHostFn("file.CreateDir", rval.Get(), blocked.Get()));
    EXPECT_FALSE(rval.Value());
    ArgList made;
    made.Str((Root / "x" / "y").string());
    EXPECT_TRUE(CallHostFn("system.dir.Create", rval.Get(), made.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(fs::is_directory(Root / "x" / "y"));
    EXPECT_TRUE(CallHostFn("file.DeleteDir", rval.Get(), made.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_FALSE(fs::exists(Root / "x" / "y"));
    ArgList wrong;
    // An integer is not converted to a folder name; the type has to match.
    wrong.Int(1);
    EXPECT_FALSE(CallHostFn("system.dir.Delete", rval.Get(), wrong.Get()));
    EXPECT_TRUE(HasError("qelfunc_system_DeleteDir error:\r\n - cannot get DirName arg"));
}

TEST_F(HostFnFileTest, DeleteDirRefusesTheRootTheHomeFolderAndEmptyPaths)
{
    // HOME points into the test's temporary folder.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With an empty home the paths below would become relative and the test would work in the
    // current folder.
    ASSERT_FALSE(home.empty());
    fs::create_directories(home);
    WriteFile(fs::path(home) / "keep.txt", "keep");
    // This names the home folder only once the dots are resolved, so comparing the raw text with
    // HOME would miss it. In the same way "/tmp/.." stands for the root.
    const std::string viaDots = (fs::path(home) / "sub" / "..").string();
    fs::create_directories(fs::path(home) / "sub");
    for (const std::string& path : {std::string("/"), std::string(""), std::string("/tmp/.."), home, viaDots})
    {
        SCOPED_TRACE(path);
        for (const char* function : {"file.DeleteDir", "system.dir.Delete"})
        {
            // Starts as true, so a refusal has to be written into the rval. The call itself still
            // succeeds.
            Rval<bool> rval(VarID_bool, true);
            ArgList args;
            args.Str(path);
            EXPECT_TRUE(CallHostFn(function, rval.Get(), args.Get()));
            EXPECT_FALSE(rval.Value());
        }
    }
    // The rval alone would not show a deletion that began and then stopped; the surviving file
    // does.
    EXPECT_EQ(ReadFile(fs::path(home) / "keep.txt"), "keep");
}

TEST(HostFnFileCopy, OnlyTheDocumentedFlagBitsArePassedOn)
{
    // The mask keeps the bits 0x1000, 0x400, 0x200, 0x80, 0x40, 0x10, 0x4 and 0x1, which add up to
    // 0x16D5. The three bits of the next check lie outside it, so nothing is left of them.
    EXPECT_EQ(HostFn_CopyFlagMask(0xFFFFFFFFu), 0x16D5u);
    EXPECT_EQ(HostFn_CopyFlagMask(0x2u | 0x8u | 0x20u), 0u);
    using fs::copy_options;
    // The second argument decides whether recursion applies at all: with true it is the default,
    // and FILECOPY_NORECURSION takes it away again.
    EXPECT_EQ(HostFn_CopyOptions(0, false), copy_options::none);
    EXPECT_EQ(HostFn_CopyOptions(FILECOPY_NOCONFIRMATION, false), copy_options::overwrite_existing);
    EXPECT_EQ(HostFn_CopyOptions(0, true), copy_options::recursive);
    EXPECT_EQ(HostFn_CopyOptions(FILECOPY_NORECURSION, true), copy_options::none);
    // Dropped bits have no effect.
    EXPECT_EQ(HostFn_CopyOptions(0xFFFFFFFFu & ~FILECOPY_MASK, true), copy_options::recursive);
}

TEST_F(HostFnFileTest, CopyKeepsExistingFilesUnlessConfirmationIsOff)
{
    WriteFile(Root / "src.txt", "new");
    WriteFile(Root / "dst.txt", "old");
    // Without the flag an existing target counts as a failed copy, and its content must stay
    // untouched.
    EXPECT_FALSE(Copy(Root / "src.txt", Root / "dst.txt", 0));
    EXPECT_EQ(ReadFile(Root / "dst.txt"), "old");
    EXPECT_TRUE(Copy(Root / "src.txt", Root / "dst.txt", FILECOPY_NOCONFIRMATION));
    EXPECT_EQ(ReadFile(Root / "dst.txt"), "new");
    EXPECT_TRUE(Copy(Root / "src.txt", Root / "fresh.txt", 0));
    EXPECT_EQ(ReadFile(Root / "fresh.txt"), "new");
    // Even with all sixteen low bits set, a missing source is a failure.
    EXPECT_FALSE(Copy(Root / "missing.txt", Root / "other.txt", 0xFFFF));
}

TEST_F(HostFnFileTest, CopyOfWildcardsAndFolders)
{
    WriteFile(Root / "in" / "a.txt", "a");
    // The upper-case extension checks that *.txt matches without regard to case; the copy keeps
    // the name as it is written here.
    WriteFile(Root / "in" / "b.TXT", "b");
    WriteFile(Root / "in" / "c.dat", "c");
    // The file one level down tells a recursive copy from a flat one.
    WriteFile(Root / "in" / "deep" / "d.txt", "d");
    // A missing destination folder is made only when asked.
    EXPECT_FALSE(Copy(Root / "in" / "*.txt", Root / "out", 0));
    EXPECT_FALSE(fs::exists(Root / "out"));
    EXPECT_TRUE(Copy(Root / "in" / "*.txt", Root / "out", FILECOPY_NOCONFIRMMKDIR));
    EXPECT_EQ(ReadFile(Root / "out" / "a.txt"), "a");
    EXPECT_EQ(ReadFile(Root / "out" / "b.TXT"), "b");
    EXPECT_FALSE(fs::exists(Root / "out" / "c.dat"));

    // A folder given as the source needs no FILECOPY_NOCONFIRMMKDIR for its target, unlike the
    // wildcard above. Its contents land directly in the target: flat/c.dat, not flat/in/c.dat.
    EXPECT_TRUE(Copy(Root / "in", Root / "flat", FILECOPY_NORECURSION));
    EXPECT_TRUE(fs::exists(Root / "flat" / "c.dat"));
    EXPECT_FALSE(fs::exists(Root / "flat" / "deep" / "d.txt"));
    EXPECT_TRUE(Copy(Root / "in", Root / "tree", 0));
    EXPECT_EQ(ReadFile(Root / "tree" / "deep" / "d.txt"), "d");
    // With FILESONLY a wildcard leaves folders out.
    EXPECT_TRUE(Copy(Root / "in" / "*", Root / "files", FILECOPY_FILESONLY | FILECOPY_NOCONFIRMMKDIR));
    EXPECT_FALSE(fs::exists(Root / "files" / "deep"));
    EXPECT_TRUE(fs::exists(Root / "files" / "c.dat"));
}

TEST_F(HostFnFileTest, CopyReportsNothing)
{
    Rval<bool> rval(VarID_bool);
    // Three failures at different depths: no rval, no argument list, and a list without the
    // destination. Other functions here report such calls; this one must stay silent, so the error
    // list is checked once for all three.
    EXPECT_FALSE(CallHostFn("file.Copy", nullptr, nullptr));
    EXPECT_FALSE(CallHostFn("file.Copy", rval.Get(), nullptr));
    ArgList partial;
    partial.Str("a");
    EXPECT_FALSE(CallHostFn("file.Copy", rval.Get(), partial.Get()));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HostFnFileTest, XmlFilesSaveOnlyListsAndLoadBack)
{
    // The type is checked before the file is opened for writing, so a refused save leaves no file
    // behind.
    CVar notAList(VarID_int);
    Rval<bool> rval(VarID_bool);
    const fs::path file = Root / "sub" / "data.xml";
    ArgList bad;
    bad.Str(file.string()).Handle(&notAList);
    EXPECT_FALSE(CallHostFn("file.XML.Save", rval.Get(), bad.Get()));
    EXPECT_TRUE(HasError("qelfunc_file_SaveXML error:\r\n - invalid data list type"));
    EXPECT_FALSE(fs::exists(file));

    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "Data"));
    const int32_t seven = 7;
    ASSERT_TRUE(list.GetList()->AddValue(VarID_int, "Seven", &seven));
    ArgList save;
    // Nothing in the test makes the folder sub, so the save has to create it.
    save.Str(file.string()).Handle(&list);
    EXPECT_TRUE(CallHostFn("file.XML.Save", rval.Get(), save.Get()));
    EXPECT_TRUE(rval.Value());

    CVar loaded;
    ASSERT_TRUE(loaded.Create(VarID_varlist, "Loaded"));
    ArgList load;
    load.Str(file.string()).Handle(&loaded);
    EXPECT_TRUE(CallHostFn("file.XML.Load", rval.Get(), load.Get()));
    EXPECT_TRUE(rval.Value());
    int32_t value = 0;
    // The saved list comes back as an item inside the loaded one under its own name, hence the
    // path Data.Seven and not just Seven.
    EXPECT_TRUE(loaded.GetList()->GetItemValueA("Data.Seven", VarID_int, &value));
    EXPECT_EQ(value, 7);
}

TEST_F(HostFnFileTest, FileDialogsOfferAllFilesAndStayEmptyWhenCancelled)
{
    std::string seenFilter;
    bool confirm = false;
    // Takes the place of the real dialog. It fills in a path even when it returns false, so the
    // empty result after a cancel shows that the return value decides. confirm is captured by
    // reference, and changing it changes the next answer.
    Shell.Dialog = [&](bool, const std::string&, const std::string&, const std::string& filter, std::string& path) {
        seenFilter = filter;
        path = "/chosen/file.raw";
        return confirm;
    };
    // The old text must be replaced by an empty one on cancel, or the caller would go on with a
    // stale path.
    Rval<std::string> rval(VarID_string, "stale");
    ArgList args;
    args.Str("raw").Str("").Str("");
    EXPECT_TRUE(CallHostFn("file.OpenDlg", rval.Get(), args.Get()));
    EXPECT_EQ(rval.Value(), "");
    EXPECT_EQ(seenFilter, "All files (*.*)|*.*|");
    confirm = true;
    EXPECT_TRUE(CallHostFn("file.SaveDlg", rval.Get(), args.Get()));
    EXPECT_EQ(rval.Value(), "/chosen/file.raw");
}

TEST_F(HostFnFileTest, SleepAndTicks)
{
    Rval<bool> rval(VarID_bool);
    ArgList zero;
    // A sleep of zero checks the call without slowing the test down.
    zero.Uint(0);
    EXPECT_TRUE(CallHostFn("system.time.Sleep", rval.Get(), zero.Get()));
    EXPECT_FALSE(CallHostFn("system.time.Sleep", nullptr, zero.Get()));
    EXPECT_TRUE(HasError("qelfunc_system_Sleep error:\r\n - invalid rval handle"));
    Rval<uint32_t> ticks(VarID_uint);
    EXPECT_TRUE(CallHostFn("system.time.GetTickCount", ticks.Get(), nullptr));
    // A signed variable is refused although it has the same size: the type id must match exactly.
    Rval<int32_t> wrong(VarID_int);
    EXPECT_FALSE(CallHostFn("system.time.GetTickCount", wrong.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_system_GetTickCount error:\r\n - cannot retrieve rval data"));
}
} // namespace
