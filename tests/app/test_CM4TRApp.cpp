/*
 * Tests how the application learns its version and turns it into text. ReadVersionBlock takes a
 * record from a program file and fills the version fields of ProgramState, from which the version
 * and folder names are formatted. Failures are provoked with small files built for the purpose and
 * compared by their exact messages. The state is global, so tests that change it hold a
 * SavedVersion, which restores it on leaving.
 */
#include <gtest/gtest.h>

#include "app/CM4TRApp.h"
#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "platform/Environment.h"
#include "platform/VersionInfo.h"
#include "support/ElfBuilder.h"
#include "support/TempEnv.h"
#include "vars/SettingsTree.h"

// Puts a version record into the test program itself, which ReadVersionBlock later reads back from
// the running program's own file.
M4TR_EMBED_VERSION_RECORD();

namespace
{
// Keeps the version fields of the one application object as a test found them.
class SavedVersion
{
  public:
    SavedVersion()
        : m_Parts{ProgramState().VersionMajor, ProgramState().VersionMinor, ProgramState().BuildKind, ProgramState().BuildNumber},
          m_Date(ProgramState().BuildDate)
    {
    }
    ~SavedVersion()
    {
        theApp().SetVersion(m_Parts[0], m_Parts[1], m_Parts[2], m_Parts[3]);
        // SetVersion takes only the four numbers, so the date has to be put back separately.
        ProgramState().BuildDate = m_Date;
    }

  private:
    std::uint8_t m_Parts[4];
    std::string m_Date;
};
} // namespace

TEST(CM4TRApp, ConstructionGivesTheInitialValues)
{
    CM4TRApp app;
    EXPECT_EQ(app.ClimateList, nullptr);
    EXPECT_EQ(&theApp(), &theApp());
}

TEST(Version, TextsFollowTheBuildKind)
{
    // Major and minor are padded to two digits. The long text leaves out the build number for a
    // release with build 0 and for a kind it does not know, such as 7, while the folder name gives
    // all four numbers in each case.
    const struct
    {
        int Major, Minor, Kind, Build;
        const char* Text;
        const char* Folder;
    } cases[] = {
        {2, 9, 3, 1, "02.09 x64 release build 1", "02.09.3.1 x64"},
        {2, 9, 3, 0, "02.09 x64", "02.09.3.0 x64"},
        {2, 9, 1, 4, "02.09 x64 beta 4", "02.09.1.4 x64"},
        {2, 9, 0, 12, "02.09 x64 dev build 12", "02.09.0.12 x64"},
        {2, 10, 2, 3, "02.10 x64 RC 3", "02.10.2.3 x64"},
        {12, 0, 7, 5, "12.00 x64", "12.00.7.5 x64"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FormatVersionStr(c.Major, c.Minor, c.Kind, c.Build), c.Text);
        EXPECT_EQ(FormatVersionFolderName(c.Major, c.Minor, c.Kind, c.Build), c.Folder);
    }
}

TEST(Version, ApplicationTextsUseTheLowByteOfEachPart)
{
    SavedVersion saved;
    theApp().SetVersion(2, 9, 3, 1);
    EXPECT_EQ(GetVersionStr(), "02.09 x64 release build 1");
    EXPECT_EQ(GetVersionFolderName(), "02.09.3.1 x64");
    // Only the low byte is kept: 300 - 256 = 44 and 257 - 256 = 1.
    theApp().SetVersion(300, 9, 3, 257);
    EXPECT_EQ(ProgramState().VersionMajor, 44);
    EXPECT_EQ(ProgramState().BuildNumber, 1);
    EXPECT_EQ(GetVersionFolderName(), "44.09.3.1 x64");
}

TEST(Version, BuildDateReadsTheCompilerDateText)
{
    // The compiler pads a day below 10 with a space, hence the two spaces here, and the padding
    // must not reach the result.
    EXPECT_EQ(FormatBuildDate("Mar  5 2012"), "5-Mar-2012");
    EXPECT_EQ(FormatBuildDate("Dec 14 2024"), "14-Dec-2024");
    EXPECT_EQ(FormatBuildDate("Mar"), "");
    EXPECT_EQ(FormatBuildDate(nullptr), "");
}

TEST(CM4TRApp, ReadVersionBlockTakesTheProgramFilesRecord)
{
    SavedVersion saved;
    // Filled beforehand to check that success clears an old message.
    std::string error = "stale";
    ASSERT_TRUE(theApp().ReadVersionBlock(platform::GetProgramFilePath(), error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ProgramState().VersionMajor, M4TR_VERSION_MAJOR & 0xFF);
    EXPECT_EQ(ProgramState().VersionMinor, M4TR_VERSION_MINOR & 0xFF);
    EXPECT_EQ(ProgramState().BuildKind, M4TR_VERSION_KIND & 0xFF);
    EXPECT_EQ(ProgramState().BuildNumber, M4TR_VERSION_BUILD & 0xFF);
    EXPECT_EQ(ProgramState().BuildDate, FormatBuildDate(__DATE__));
}

TEST(CM4TRApp, ReadVersionBlockFailuresGiveTheStartUpTexts)
{
    SavedVersion saved;
    m4tr::test::TempEnv env;
    // The files fail at successive stages: a path that cannot be read, a file that is no ELF file,
    // and a valid ELF file without the version section. Each stage has its own message.
    const auto noRecord = env.Root() / "no-record";
    m4tr::test::WriteBytes(noRecord, m4tr::test::BuildElf({{".text", {1, 2, 3, 4}}}));
    const auto notElf = env.Root() / "not-elf";
    m4tr::test::WriteBytes(notElf, std::vector<std::uint8_t>(100, 'x'));
    const auto withRecord = env.Root() / "with-record";
    m4tr::test::WriteBytes(
        withRecord,
        m4tr::test::BuildElf({{".m4tr_version", m4tr::test::VersionRecordBytes(2, 9, 3, 1, "Mar  5 2012")}}));
    const struct
    {
        std::string Path;
        const char* Error;
    } cases[] = {
        {"", "CM4TRApp::InitInstance error:\r\n - cannot get EXE version info size"},
        {(env.Root() / "missing").string(),
         "CM4TRApp::InitInstance error:\r\n - cannot get EXE version info size"},
        {notElf.string(), "CM4TRApp::InitInstance error:\r\n - cannot get EXE version info"},
        {noRecord.string(), "CM4TRApp::InitInstance error:\r\n - cannot get fixed file version info"},
    };
    // Values that no file here contains, so a failed read that touched the major version would be
    // noticed.
    theApp().SetVersion(255, 255, 255, 255);
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(theApp().ReadVersionBlock(c.Path, error)) << c.Path;
        EXPECT_EQ(error, c.Error) << c.Path;
        EXPECT_EQ(ProgramState().VersionMajor, 255);
    }
    std::string error;
    // The same call succeeds once the section is present, so the failures above come from the
    // files and not from the setup.
    ASSERT_TRUE(theApp().ReadVersionBlock(withRecord.string(), error));
    EXPECT_EQ(GetVersionStr(), "02.09 x64 release build 1");
    EXPECT_EQ(ProgramState().BuildDate, "5-Mar-2012");
}
