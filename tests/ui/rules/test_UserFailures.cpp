// How commands a person started end when they fail: one error box with its
// own reports, none when nothing failed or the failure was told already, and
// a calculation's failure told once at its end. Also the recent-projects
// list: "Recent File" and entries whose file is gone.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CCalcThread.h"
#include "support/HoldingLogView.h"
#include "support/TestFiles.h"
#include "ui/frame/CommandFailures.h"
#include "ui/frame/RecentProjects.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
class UserFailures : public ProjectTest
{
  protected:
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    void AddRecent(const std::string& name, const std::string& path)
    {
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "MRU", &pData));
        ASSERT_TRUE(static_cast<CVarList*>(pData)->SetItemValueA(name.c_str(), VarID_string, &path));
    }
    std::vector<std::string> RecentPaths()
    {
        std::vector<std::string> paths;
        for (const RecentProject& p : RecentProjectList())
            paths.push_back(p.Path);
        return paths;
    }
};

const char* const kFirst = "CMapGroup::SaveAll error:\r\n - call to AutoSaveMap failed";
const char* const kSecond = "CMainFrame::OnFileSaveGroup error:\r\n - save failed";
const char* const kExport = "M4TRio_ZevoveDAV::ExportTer3 error:\r\n - the height field is larger than 4096 x 4096";
const char* const kScriptChain = "QelScript error: Command 'Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI' failed.\r\n"
                                 " - Line 1: 'Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI'";
} // namespace

// A failing command after an earlier failure of the session: its box holds
// the command's own reports, the most specific first, without the reports
// that only name a failed call; the log window keeps everything and does not
// pop up for what the box told.
TEST_F(UserFailures, ACommandThatFailsEndsInOneBoxWithItsOwnReports)
{
    ReportError("CMainFrame::OnFileImport error:\r\n - an earlier failure");
    const struct
    {
        const char* Label;
        std::function<void()> Command;
        std::vector<std::string> Boxes;
        bool FailureBox; // the last box is the one of the failure
    } cases[] = {
        {"an export called by a script", [] { ReportError(kExport); ReportError(kScriptChain); },
         {kExport}, true},
        {"two reports", [] { ReportError(kFirst); ReportError(kSecond); }, {kSecond}, true},
        {"only a call chain", [] { ReportError(kFirst); }, {kFirst}, true},
        {"nothing reported", [] { WriteLogStr("all well"); }, {}, false},
        {"its own error box", [] { ReportError(kFirst); ShowNotification("Save failed", platform::MB_ICONERROR); },
         {"Save failed"}, false},
        {"a question on the way", [] {
             ShowQuery("Save changes?", platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDYES);
             ReportError(kExport);
         },
         {"Save changes?", kExport}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Label);
        Env.Boxes.Clear();
        m4tr::test::HoldingLogView view;
        EXPECT_EQ(RunWithFailureBox(c.Command), c.FailureBox);
        EXPECT_EQ(BoxTexts(), c.Boxes);
        EXPECT_EQ(view.PopUps(), 0);
    }
}

TEST_F(UserFailures, ACommandThatStartedACalculationLeavesTheBoxToTheCalculationsEnd)
{
    ASSERT_TRUE(Group().InitGroup());
    EXPECT_FALSE(RunWithFailureBox([this] { ASSERT_TRUE(Group().Calc().Begin(12345)); }));
    Group().Calc().Join();
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    // What the view's timer does once the project is idle.
    EXPECT_TRUE(Group().Calc().ShowFailure());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"GroupThreadCtrlFn error\r\n - Invalid command ID (12345)"});
}

TEST(CommandFailureBox, ProjectLayerAndCalculationCommandsEndInTheBoxOtherMenusDoNot)
{
    const struct
    {
        int Id;
        bool Box;
    } cases[] = {
        {57603, true},  // save project (File, also its key)
        {32776, true},  // generate the design map (Operations)
        {33103, true},  // resize the shown layer (Layers)
        {277, true},    // new map layer (Layers)
        {33030, false}, // extension manager: reports its own failures
        {57634, false}, // copy: only logs without its plug-in
    };
    for (const auto& c : cases)
    {
        const CommandRow* row = FindCommandRow(c.Id);
        ASSERT_NE(row, nullptr) << c.Id;
        EXPECT_EQ(EndsInFailureBox(*row), c.Box) << c.Id << " " << row->Text;
    }
}

TEST_F(UserFailures, RecentFileIsEnabledWhenTheListHasEntries)
{
    const struct
    {
        bool Ready, Busy;
        int Entries;
        bool Enabled;
    } cases[] = {{true, false, 2, true}, {true, false, 0, false}, {false, false, 2, false}, {true, true, 2, false}};
    for (const auto& c : cases)
    {
        CFrameState s;
        s.Ready = c.Ready;
        s.Busy = c.Busy;
        s.RecentCount = c.Entries;
        EXPECT_EQ(UpdateFileRecent(s).Enable, c.Enabled ? CmdTri::On : CmdTri::Off)
            << c.Ready << c.Busy << c.Entries;
    }
}

TEST_F(UserFailures, ARecentProjectThatIsGoneIsReportedAndOfferedForRemoval)
{
    const fs::path there = Env.Env.Root() / "there.proj";
    m4tr::test::WriteFile(there, "<x/>");
    const std::string gone = (Env.Env.Root() / "gone.proj").string();
    AddRecent("gone", gone);
    AddRecent("there", there.string());
    const std::string question =
        "The project '" + gone + "' no longer exists.\r\n\r\nRemove it from the list of recent projects?";

    EXPECT_TRUE(RecentProjectExists(there.string()));
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    // Kept when the user says No; opening it is refused without touching
    // the project.
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(Group().InitGroup());
    EXPECT_FALSE(FileCmd_OpenRecent(nullptr, gone));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, unsigned(platform::MB_YESNO | platform::MB_ICONWARNING));
    EXPECT_EQ(RecentPaths(), (std::vector<std::string>{gone, there.string()}));
    EXPECT_TRUE(Group().IsInit());

    // Removed when the user says Yes.
    Env.Boxes.QueueAnswer(platform::IDYES);
    bool removed = false;
    EXPECT_FALSE(RecentProjectExists(gone, &removed));
    EXPECT_TRUE(removed);
    EXPECT_EQ(RecentPaths(), std::vector<std::string>{there.string()});
}
