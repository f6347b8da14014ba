// The event log window: error reports from many threads collected and shown
// at the next refresh with one beep, the copy and clear buttons, closing that
// only hides, and the shutdown that keeps reports out of the window.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>

#include "ProjectTestEnv.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/ProgramState.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "support/BuildDirs.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/LogView.h"

using m4tr::test::LogEnv;
using m4tr::test::RecordingSound;

namespace
{
class LogViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.Opened());
        // The window object in place of the test's recorder, as start-up installs it.
        EventLog().LogView = &View;
        platform::SetSoundSink(&Sound);
    }
    void TearDown() override
    {
        platform::SetSoundSink(nullptr);
        EventLog().LogView = nullptr;
        ProgramState().ShuttingDown = false;
    }
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
    }
    int Beeps()
    {
        int beeps = 0;
        for (const std::string& call : Sound.Calls())
            beeps += call == "Beep:" + std::to_string(platform::BEEP_ICONINFORMATION);
        return beeps;
    }

    LogEnv Env;
    RecordingSound Sound;
    CLogView View{nullptr};
};

std::string ClipboardText()
{
    wxTextDataObject data;
    if (!wxTheClipboard->Open())
        return "<cannot open>";
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return got ? data.GetText().utf8_string() : "<empty>";
}
} // namespace

TEST_F(LogViewTest, ReportsFromManyThreadsShowTheWindowOnceWithOneBeep)
{
    EXPECT_EQ(View.GetWindow(), nullptr) << "the window is made when first needed";
    constexpr int kThreads = 4;
    constexpr int kReports = 50;
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t)
        reporters.emplace_back([t] {
            for (int i = 0; i < kReports; ++i)
                ReportError("<" + std::to_string(t) + ":" + std::to_string(i) + ">");
        });
    for (auto& r : reporters)
        r.join();
    EXPECT_FALSE(View.IsShown()) << "reports never touch the window";

    View.Flush();
    ASSERT_NE(View.GetWindow(), nullptr);
    EXPECT_TRUE(View.IsShown());
    EXPECT_TRUE(View.GetWindow()->IsShown());
    EXPECT_EQ(View.GetWindow()->GetTitle(), "Event log");
    EXPECT_EQ(Beeps(), 1);
    const std::string shown = View.GetShownText();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kReports; ++i)
        {
            const std::string report = "<" + std::to_string(t) + ":" + std::to_string(i) + ">\r\n";
            EXPECT_NE(shown.find(report), std::string::npos) << report;
        }
    // Nothing new: no second appearance and no beep.
    View.Flush();
    EXPECT_EQ(Beeps(), 1);

    // A report while the window is shown lands at the bottom, without a beep.
    ReportError("later");
    View.Flush();
    EXPECT_EQ(Beeps(), 1);
    const std::string after = View.GetShownText();
    ASSERT_GE(after.size(), 7u);
    EXPECT_EQ(after.substr(after.size() - 7), "later\r\n");
}

// The reports of an operation a person started join the text without
// popping the window up: the operation's box tells them. When the last such
// operation ends and no box told its reports, the window pops up then, with
// the session's reports in it.
TEST_F(LogViewTest, AnOperationsReportsJoinTheTextAndPopUpOnlyWhenNoBoxToldThem)
{
    ReportError("CMainFrame::OnFileImport error:\r\n - an earlier failure");
    View.Flush();
    ASSERT_TRUE(View.IsShown());
    View.HideLog();
    {
        COperationReport command;
        ReportError("M4TRio_ZevoveDAV::ExportTer3 error:\r\n - the height field is larger than 4096 x 4096");
        ReportError("QelScript error: Command 'Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI' failed.\r\n - Line 1: "
                    "'Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI'");
        View.Flush();
        EXPECT_FALSE(View.IsShown());
        EXPECT_TRUE(ShowOperationReports(command));
    }
    View.Flush();
    EXPECT_FALSE(View.IsShown()) << "the box told the reports";
    EXPECT_EQ(Beeps(), 1);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
              "M4TRio_ZevoveDAV::ExportTer3 error:\r\n - the height field is larger than 4096 x 4096");

    {
        COperationReport command;
        ReportError("CMapGroup::SaveAll error:\r\n - cannot write 'T_HF.hff'");
    }
    View.Flush();
    EXPECT_TRUE(View.IsShown()) << "nothing told that report";
    EXPECT_EQ(Beeps(), 2);
    const std::string shown = View.GetShownText();
    for (const char* part : {"an earlier failure", "larger than 4096 x 4096", "Command 'Torque.", "cannot write"})
        EXPECT_NE(shown.find(part), std::string::npos) << part;
    Settle();
    EXPECT_FALSE(m4tr::test::SaveWindowSnapshot(View.GetWindow(), m4tr::test::BinaryDir() / "dialog-images",
                                                "event_log_after_operations", true)
                     .empty());
}

TEST_F(LogViewTest, ClearCopyAndTheCloseBoxThatOnlyHides)
{
    // Nothing to copy: a note, and the clipboard keeps what it had.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("before"));
    wxTheClipboard->Close();
    View.OnCopyText();
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Nothing to copy");
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, unsigned(platform::MB_ICONINFORMATION));
    EXPECT_EQ(ClipboardText(), "before");

    ReportError("first");
    View.Flush();
    ASSERT_TRUE(View.IsShown());
    // The buttons, as a user presses them.
    wxDialog* wnd = View.GetWindow();
    const auto press = [wnd](int id) {
        wxCommandEvent click(wxEVT_BUTTON, platform::gui::DlgId(id));
        click.SetEventObject(platform::gui::GetDlgItem(wnd, id));
        wnd->ProcessWindowEvent(click);
    };
    press(CLogView::IDC_CLEAR);
    EXPECT_EQ(View.GetShownText(), "Log cleared\r\n");
    press(CLogView::IDC_COPY);
    EXPECT_EQ(ClipboardText(), "Log cleared\r\n");

    // The close box hides; the text is there when the window comes back.
    ReportError("kept");
    View.Flush();
    Settle(); // mapped on the display before it is closed
    wnd->Close();
    Settle();
    EXPECT_FALSE(View.IsShown());
    EXPECT_EQ(View.GetWindow(), wnd) << "hidden, not destroyed";
    EXPECT_FALSE(wnd->IsShown());
    View.ShowLog();
    EXPECT_EQ(View.GetShownText(), "Log cleared\r\nkept\r\n");
    press(CLogView::IDC_CLOSE);
    EXPECT_FALSE(View.IsShown());
}

// A report that quotes bytes that are not UTF-8 (the text of a script file
// of random bytes, a file name) shows them as replacement characters: the
// report and every later one stay readable in the window and in its copy.
TEST_F(LogViewTest, AReportHoldingBytesThatAreNotUtf8IsShownWithTheReportsAfterIt)
{
    ReportError("QelScript error:\r\n - unexpected character '\xFF\xFE' in 'garbage\xE9.qs'");
    View.Flush();
    ASSERT_TRUE(View.IsShown());
    ReportError("a later report");
    View.Flush();
    const std::string shown = View.GetShownText();
    EXPECT_NE(shown.find("unexpected character '\xEF\xBF\xBD\xEF\xBF\xBD' in 'garbage\xEF\xBF\xBD.qs'\r\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("a later report\r\n"), std::string::npos) << shown;
    View.OnCopyText();
    EXPECT_NE(ClipboardText().find("a later report"), std::string::npos);
    // The text kept for the log is the bytes as they came.
    EXPECT_NE(View.GetErrorText().find("'\xFF\xFE'"), std::string::npos);
}

TEST_F(LogViewTest, ReportsDuringShutdownReachTheFileButNotTheWindow)
{
    ProgramState().ShuttingDown = true;
    ReportError("while closing");
    EXPECT_NE(Env.ReadLog().find("while closing"), std::string::npos);
    EXPECT_EQ(View.GetErrorText(), "");
    View.Flush();
    EXPECT_EQ(View.GetWindow(), nullptr);
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(LogViewTest, KeptTextDropsItsOldestLinesBeyondTheLimit)
{
    const std::string line(1000, 'x');
    const std::size_t lines = CLogView::kMaxText / 1002 + 10;
    const auto numbered = [&line](std::size_t i) { return "<" + std::to_string(i) + ">" + line + "\r\n"; };
    for (std::size_t i = 0; i < lines; ++i)
        View.AddErrorStr(numbered(i));
    const std::string text = View.GetErrorText();
    EXPECT_LE(text.size(), CLogView::kMaxText);
    EXPECT_EQ(text.find(numbered(0)), std::string::npos) << "the oldest line is gone";
    ASSERT_GE(text.size(), numbered(lines - 1).size());
    EXPECT_EQ(text.substr(text.size() - numbered(lines - 1).size()), numbered(lines - 1)) << "the newest is kept";
    EXPECT_EQ(text.front(), '<') << "the text starts at a whole line";
}
