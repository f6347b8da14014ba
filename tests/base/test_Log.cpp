/*
 * Exercises the event log and the operation reports built on it. Plain entries, errors,
 * notifications and queries go to the log file, the log window or a message box, depending on
 * whether the log is open, the session is interactive and the program is shutting down. LogEnv
 * provides the log and the recorders for a case, and the tests set the shared EventLog() and
 * ProgramState() directly before they call. The OperationReport tests check how COperationReport
 * objects gather the reports made during their lifetime and how ShowOperationReports tells them in
 * one box.
 */
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "base/OperationBox.h"
#include "support/HoldingLogView.h"
#include "support/LogEnv.h"

using namespace platform;
using m4tr::test::HoldingLogView;
using m4tr::test::LogEnv;

TEST(EventLog, StartsClosedAndInteractive)
{
    // No LogEnv is made here, so the checks see the shared object as it stands. They hold only
    // while other tests in the same process put back what they change.
    const CEventLog& log = EventLog();
    EXPECT_EQ(log.LogView.load(), nullptr);
    EXPECT_FALSE(log.LogFileReady);
    EXPECT_EQ(log.Interactive, 1);
    EXPECT_EQ(&EventLog(), &log);
}

TEST(EventLog, OpeningWritesTheSessionHeaderFollowedByThreeLineBreaks)
{
    LogEnv log;
    ASSERT_TRUE(log.Opened());
    EXPECT_TRUE(EventLog().LogFileReady);
    // The whole file must match, so text after the three line breaks fails as well. The date runs
    // day, month, year.
    const std::regex header(
        "M4TR session commenced at [0-2][0-9]:[0-5][0-9]:[0-6][0-9] on [0-3][0-9]-[01][0-9]-[0-9]{4}"
        "\r\n\r\n\r\n");
    EXPECT_TRUE(std::regex_match(log.ReadLog(), header)) << log.ReadLog();
    EXPECT_EQ(log.Boxes.Count(), 0u);
}

TEST(EventLog, OpeningTruncatesAnEarlierLog)
{
    LogEnv log;
    WriteLogStr("from before");
    // The log is already open; opening it again starts the file afresh. ReadEntries gives what
    // follows the session header, so nothing is left once the earlier line is gone.
    ASSERT_TRUE(EventLog().InitLogFile());
    EXPECT_EQ(log.ReadEntries(), "");
}

TEST(EventLog, EntriesAreStoredAsSpecified)
{
    // A plain entry gets a closing CR LF even if its text ends in one, which is why "a\r\nb\r\n"
    // is stored with two. An error also gets an empty line before and after it. Empty plain
    // entries and errors store nothing, while an empty notification still leaves its line.
    const struct
    {
        const char* Label;
        void (*Write)();
        const char* Stored;
    } cases[] = {
        {"plain", [] { WriteLogStr("Loading palettes"); }, "Loading palettes\r\n"},
        {"CR LF kept single", [] { WriteLogStr("a\r\nb\r\n"); }, "a\r\nb\r\n\r\n"},
        {"LF becomes CR LF", [] { WriteLogStr("a\nb"); }, "a\r\nb\r\n"},
        {"lone CR dropped", [] { WriteLogStr("a\rb"); }, "ab\r\n"},
        {"percent signs unchanged", [] { WriteLogStr("100% done %s %d %n"); }, "100% done %s %d %n\r\n"},
        {"empty plain entry", [] { WriteLogStr(""); }, ""},
        {"error entry", [] { ReportError("CFoo::Bar error:\r\n - cannot do it"); },
         "\r\nCFoo::Bar error:\r\n - cannot do it\r\n\r\n"},
        {"empty error", [] { ReportError(""); }, ""},
        {"notification", [] { ShowNotification("Plugin 'x' is already installed.", MB_ICONINFORMATION); },
         "Notification: 'Plugin 'x' is already installed.', style = 64\r\n"},
        {"empty notification", [] { ShowNotification("", MB_ICONERROR); },
         "Notification: '', style = 16\r\n"},
        {"query", [] { ShowQuery("Quit?", MB_YESNO, IDNO); }, "Query: 'Quit?' returned IDNO\r\n"},
    };
    for (const auto& c : cases)
    {
        LogEnv log;
        // Without a user, notifications open no box and the query logs its default answer, IDNO.
        EventLog().Interactive = 0;
        c.Write();
        EXPECT_EQ(log.ReadEntries(), c.Stored) << c.Label;
    }
}

TEST(EventLog, QueryLinesNameTheAnswer)
{
    // IDRETRY and 0 have no name in the log line, yet ShowQuery must still return them unchanged.
    const struct
    {
        int Answer;
        const char* Ending;
    } cases[] = {
        {IDOK, " returned IDOK"}, {IDCANCEL, " returned IDCANCEL"},     {IDYES, " returned IDYES"},
        {IDNO, " returned IDNO"}, {IDRETRY, " returned unknown value"}, {0, " returned unknown value"},
    };
    for (const auto& c : cases)
    {
        LogEnv log;
        // The queued answer stands for the button pressed. With IDNO queued the result is IDNO,
        // although the default passed below is IDOK.
        log.Boxes.QueueAnswer(c.Answer);
        EXPECT_EQ(ShowQuery("Go on?", MB_OKCANCEL | MB_ICONQUESTION, IDOK), c.Answer);
        EXPECT_EQ(log.ReadEntries(), std::string("Query: 'Go on?'") + c.Ending + "\r\n");
        ASSERT_EQ(log.Boxes.Count(), 1u);
        EXPECT_EQ(log.Boxes.Boxes()[0].Text, "Go on?");
        EXPECT_EQ(log.Boxes.Boxes()[0].Style, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
    }
}

TEST(EventLog, QueryWhileNotInteractiveTakesTheDefaultWithoutABox)
{
    LogEnv log;
    EventLog().Interactive = 0;
    EXPECT_EQ(ShowQuery("Overwrite?", MB_YESNO, IDNO), IDNO);
    // The default of QuerySaveChanges is IDYES, so an unattended run answers that changes are to
    // be saved.
    EXPECT_EQ(QuerySaveChanges(), IDYES);
    EXPECT_EQ(log.Boxes.Count(), 0u);
    EXPECT_EQ(log.ReadEntries(),
              "Query: 'Overwrite?' returned IDNO\r\nQuery: 'Save changes?' returned IDYES\r\n");
}

TEST(EventLog, QuerySaveChangesAsksYesNoCancelWithTheQuestionIcon)
{
    LogEnv log;
    // IDCANCEL differs from the default IDYES, so a result taken from the default instead of the
    // box would fail here.
    log.Boxes.QueueAnswer(IDCANCEL);
    EXPECT_EQ(QuerySaveChanges(), IDCANCEL);
    ASSERT_EQ(log.Boxes.Count(), 1u);
    EXPECT_EQ(log.Boxes.Boxes()[0].Style, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
}

TEST(EventLog, NotificationShowsItsBoxOnlyWhileInteractive)
{
    LogEnv log;
    ShowNotification("shown", MB_ICONWARNING);
    EventLog().Interactive = 0;
    ShowNotification("not shown", MB_ICONWARNING);
    const auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "shown");
    EXPECT_EQ(boxes[0].Style, unsigned(MB_ICONWARNING));
    // The file records both notifications, as being interactive decides only about the box. The
    // style is logged in decimal: MB_ICONWARNING is 0x30, hence 48.
    EXPECT_EQ(log.ReadEntries(),
              "Notification: 'shown', style = 48\r\nNotification: 'not shown', style = 48\r\n");
}

TEST(EventLog, ErrorsAreEchoedToTheLogWindowExceptDuringShutdown)
{
    LogEnv log;
    ReportError("first");
    // From here on the window gets nothing more, while the file still takes the second error. The
    // window text also lacks the empty lines that surround an error in the file.
    ProgramState().ShuttingDown = true;
    ReportError("second");
    EXPECT_EQ(log.LogView.Texts(), std::vector<std::string>{"first\r\n"});
    EXPECT_EQ(log.ReadEntries(), "\r\nfirst\r\n\r\n\r\nsecond\r\n\r\n");
    EXPECT_EQ(log.Boxes.Count(), 0u);
}

TEST(EventLog, BeforeTheLogIsOpenErrorsBecomeErrorBoxesAndNothingIsWritten)
{
    LogEnv log(false);
    // The window is attached by hand although the log stays closed. The later check for no texts
    // therefore shows that an existing window was passed over.
    EventLog().LogView = &log.LogView;
    WriteLogStr("dropped");
    ReportError("CThing::Do error:\r\n - broken");
    ShowNotification("note", MB_ICONINFORMATION);
    EXPECT_EQ(ShowQuery("ask", MB_YESNO, IDNO), IDYES); // the recorder answers the first button

    const auto boxes = log.Boxes.Boxes();
    // Four calls give three boxes: the plain entry is dropped silently, the error turns into a
    // box, and the notification and the query show their usual ones.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Text, "CThing::Do error:\r\n - broken");
    EXPECT_EQ(boxes[0].Style, unsigned(MB_ICONERROR));
    EXPECT_EQ(boxes[1].Text, "note");
    EXPECT_EQ(boxes[2].Text, "ask");
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(log.LogPath()));
}

TEST(EventLog, AfterShutdownClosedTheLogErrorsBecomeErrorBoxesAgain)
{
    LogEnv log;
    ProgramState().ShuttingDown = true;
    WriteLogStr("last line");
    // Clearing the flag closes the log without removing the file, so the earlier line can still be
    // read. The error below must then open a box even though the program is shutting down.
    EventLog().LogFileReady = false;
    WriteLogStr("dropped");
    ReportError("late error");
    EXPECT_EQ(log.ReadEntries(), "last line\r\n");
    ASSERT_EQ(log.Boxes.Count(), 1u);
    EXPECT_EQ(log.Boxes.Boxes()[0].Text, "late error");
}

TEST(EventLog, OpeningWithoutTheLogWindowFailsWithANotification)
{
    LogEnv log(false);
    // With no window attached, opening is refused before a file is created, as the last check
    // confirms.
    EXPECT_FALSE(EventLog().InitLogFile());
    const auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "CM4TRApp::InitLogFile error:\r\n - log view not created");
    EXPECT_EQ(boxes[0].Style, unsigned(MB_ICONERROR));
    EXPECT_FALSE(EventLog().LogFileReady);
    EXPECT_FALSE(std::filesystem::exists(log.LogPath()));
}

TEST(EventLog, OpeningInAMissingFolderFailsWithTheErrorBox)
{
    LogEnv log(false);
    EventLog().LogView = &log.LogView;
    // InitLogFile does not create a missing folder, so the open fails with ENOENT and the box
    // names the full path, the code and its text.
    EventLog().LogDir = (log.LogDir() / "missing").string();
    EXPECT_FALSE(EventLog().InitLogFile());
    const std::string path = (log.LogDir() / "missing" / "log.txt").string();
    const auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "CM4TRApp::InitLogFile error:\r\n\r\nCannot create the log file at '" + path +
                                 "'.\r\nError code " + std::to_string(ENOENT) +
                                 ": 'No such file or directory'.\r\n\r\nM4TR will now exit.");
    EXPECT_EQ(boxes[0].Style, unsigned(MB_ICONERROR));
    EXPECT_FALSE(EventLog().LogFileReady);
}

TEST(EventLog, AnEntryThatCannotBeWrittenShowsOneBoxAndTheLogStaysReady)
{
    LogEnv log;
    EventLog().LogOpenRetryMs = 0;
    // A folder in the file's place cannot be opened for appending.
    std::filesystem::remove(log.LogPath());
    std::filesystem::create_directory(log.LogPath());
    WriteLogStr("lost");
    const auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "CM4TRApp::WriteLogStr error:\r\n - cannot initialise error log file at '" +
                                 log.LogPath().string() + "' (code " + std::to_string(EISDIR) +
                                 ": 'Is a directory')");
    EXPECT_EQ(boxes[0].Style, unsigned(MB_ICONERROR));

    // During shutdown a failed entry is lost without a box.
    ProgramState().ShuttingDown = true;
    // The folder still blocks the file, so this write fails too. The box count must stay at the
    // one from the first failure.
    WriteLogStr("lost quietly");
    EXPECT_EQ(log.Boxes.Count(), 1u);
    ProgramState().ShuttingDown = false;

    // The folder is empty and can be removed, which clears the way for the next write.
    std::filesystem::remove(log.LogPath());
    EXPECT_TRUE(EventLog().LogFileReady);
    WriteLogStr("next");
    // ReadLog is used because the append creates a new file without a session header. The failed
    // entries are not written later.
    EXPECT_EQ(log.ReadLog(), "next\r\n");
}

TEST(EventLog, EntriesFromManyThreadsStayWhole)
{
    LogEnv log;
    constexpr int kThreads = 6;
    constexpr int kLines = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                {
                    const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                    // Every tenth line goes through ReportError, so both kinds of entry compete
                    // for the file. With 40 lines that is i = 0, 10, 20 and 30, four errors a
                    // thread.
                    if (i % 10 == 0)
                        ReportError(text);
                    else
                        WriteLogStr(text);
                }
            });
    }
    // All writers must have ended before the file is read, or entries could still be missing.
    for (auto& thread : threads)
        thread.join();

    const std::string entries = log.ReadEntries();
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kLines; ++i)
        {
            const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
            const std::string stored = i % 10 == 0 ? "\r\n" + text + "\r\n\r\n" : text + "\r\n";
            EXPECT_NE(entries.find(stored), std::string::npos) << text;
        }
    }
    // The search above proves that each entry is present, and the count of 6 * 40 = 240 that none
    // was stored twice. The window got the errors alone, 240 / 10 = 24.
    std::size_t count = 0;
    for (auto at = entries.find("thread "); at != std::string::npos; at = entries.find("thread ", at + 1))
        ++count;
    EXPECT_EQ(count, std::size_t(kThreads * kLines));
    EXPECT_EQ(log.LogView.Texts().size(), std::size_t(kThreads * kLines / 10));
}

TEST(EventLog, SystemErrorTextsHaveNoTrailingBreakAndUnknownCodesNoText)
{
    EXPECT_EQ(SysErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SysErrorText(987654), "");
}

TEST(EventLog, AHeadingThatEndsInALineBreakGetsNoEmptyLine)
{
    LogEnv log;
    // The three headings differ only in their ending: none, LF, and CR LF. All must give one line
    // break before the detail line.
    for (const char* heading : {"CMapGroup::WM_FloodWaterTable error", "CMapGroup::WM_FloodWaterTable error\n",
                                "CMapGroup::WM_FloodWaterTable error\r\n"})
        ReportFailureHeaded(heading, "heightfield isn't initialised");
    const std::vector<std::string> texts = log.LogView.Texts();
    ASSERT_EQ(texts.size(), 3u);
    for (const std::string& text : texts)
        EXPECT_EQ(text, "CMapGroup::WM_FloodWaterTable error\r\n - heightfield isn't initialised\r\n");
}

// A failing export after an earlier failure of the session: its box holds
// the export's own reports, from any thread, the most specific first, and
// neither the earlier failure nor the reports that only name a failed call
// (a script's call chain among them). The log window keeps them all.
TEST(OperationReport, TheBoxHoldsOnlyTheOperationsReportsMostSpecificFirstWithoutCallChains)
{
    LogEnv log;
    ReportError("CEarlier::Import error:\r\n - an earlier failure");
    // Made after the import failure, so that failure never belongs to this report.
    COperationReport outer;
    EXPECT_FALSE(ShowOperationReports(outer)); // nothing failed yet
    std::thread([] { ReportError("M4TRio_X::ExportTer error:\r\n - the height field is too large"); }).join();
    // The thread was joined before this line, so its error is held by the outer report but not by
    // the inner one. Reports made from here on belong to both.
    COperationReport inner;
    ReportError("M4TRio_X::ExportTer error:\r\n - call to WriteTer failed");
    ReportError("M4TRio_X::ExportTer warning:\r\n - no texture written");
    ReportError("QelScript error: Command 'Torque.M4TRio_X.ExportTer_UI' failed.\r\n - Line 1: "
                "'Torque.M4TRio_X.ExportTer_UI'");
    // FirstError goes by time alone and does not pass over call chains, so the inner report names
    // the failed call here, while its box text below does not.
    EXPECT_EQ(outer.FirstError(), "M4TRio_X::ExportTer error:\r\n - the height field is too large");
    EXPECT_EQ(inner.FirstError(), "M4TRio_X::ExportTer error:\r\n - call to WriteTer failed");
    EXPECT_FALSE(outer.FirstErrorShown());
    EXPECT_EQ(log.Boxes.Count(), 0u); // the log took the reports
    // The window has all five: the earlier failure, the one from the thread and the three made
    // after the inner report began.
    EXPECT_EQ(log.LogView.Texts().size(), 5u);

    EXPECT_TRUE(ShowOperationReports(outer));
    EXPECT_FALSE(ShowOperationReports(outer));
    EXPECT_FALSE(ShowOperationReports(inner)); // the failure is told
    ASSERT_EQ(log.Boxes.Count(), 1u);
    EXPECT_EQ(log.Boxes.Boxes()[0].Text, "M4TRio_X::ExportTer error:\r\n - the height field is too large\r\n\r\n"
                                         "M4TRio_X::ExportTer warning:\r\n - no texture written");
    EXPECT_EQ(log.Boxes.Boxes()[0].Style, MB_ICONERROR);
    // Where only call chains were reported, the first of them says most.
    EXPECT_EQ(OperationBoxText(inner), "M4TRio_X::ExportTer warning:\r\n - no texture written");
    // A new report starts empty, so it holds just the two chains below and must fall back on the
    // first.
    COperationReport chainsOnly;
    ReportError("A::B error:\r\n - call to C failed");
    ReportError("D::E error:\r\n - 'F' failed");
    EXPECT_EQ(OperationBoxText(chainsOnly), "A::B error:\r\n - call to C failed");
}

TEST(OperationReport, ABoxHoldsAFewReportsAndCountsTheRest)
{
    LogEnv log;
    COperationReport watch;
    for (int i = 0; i < 100; ++i)
        ReportError("A::B error:\r\n - failure " + std::to_string(i));
    const std::string text = OperationBoxText(watch);
    // Calling rfind with position 0 tests whether the text starts with this report.
    EXPECT_EQ(text.rfind("A::B error:\r\n - failure 0\r\n\r\n", 0), 0u) << text;
    // The box takes the first eight reports, 0 to 7, and counts the other 100 - 8 = 92.
    EXPECT_NE(text.find(" - failure 7\r\n\r\n(92 more in the Event log)"), std::string::npos) << text;
    EXPECT_EQ(text.find("failure 8"), std::string::npos) << text;
}

TEST(OperationReport, CallChainsAreTheReportsThatOnlyNameAFailedCall)
{
    // A report is a chain only if each of its detail lines names a failed call; one line such as
    // "disk full" makes it specific. A reason after "failed", as in the 'x.proj' case, does so
    // too. For script errors the heading matters: a failed command is a chain, a missing 'endif'
    // is not.
    const struct
    {
        const char* Text;
        bool Chain;
    } cases[] = {
        {"calc_HF_DesignInflate64 error:\r\n - call to DesignInflateEx failed", true},
        {"calc.HF.DesignInflateEx error:\r\n - 'calc.HF.ThermalPass' failed", true},
        {"CMapGroup::HF_NewPerlinMap error\r\n - HF_Perlin2 returned false", true},
        {"M4TRxml_ReadVar error:\r\n - Call to M4TRxml_ReadVar for member failed", true},
        {"QelScript error: Command 'a.b' failed.\r\n - Line 1: 'a.b'", true},
        {"A::B error:\r\n - call to C failed\r\n - call to D failed", true},
        {"A::B error:\r\n - call to C failed\r\n - disk full", false},
        {"calc_HF_ErodeThermal error\r\n - calculation terminated following errors", false},
        {"A::B error:\r\n - 'x.proj' failed to load: it's empty", false},
        {"QelScript error: Cannot find matching 'endif'.\r\n - Line 3: 'if x'", false},
        {"No batches defined", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCallChainReport(c.Text), c.Chain) << c.Text;
}

// The reports of a watched operation reach the log window without popping
// it up; when the last watch ends and no box told them, it pops up once. A
// box, a warning box of the operation's own, or a cancel keeps it down.
TEST(OperationReport, ReportsOfAWatchedOperationPopTheLogWindowUpOnlyWhenNoBoxToldThem)
{
    const struct
    {
        const char* Label;
        void (*End)(COperationReport& watch);
        int PopUps;
    } cases[] = {
        {"untold", [](COperationReport&) {}, 1},
        {"its box", [](COperationReport& w) { ShowOperationReports(w); }, 0},
        {"a warning box", [](COperationReport&) { ShowNotification("The project 'p' contains no maps.", MB_ICONWARNING); },
         0},
        {"an information box", [](COperationReport&) { ShowNotification("Saved", MB_ICONINFORMATION); }, 1},
        {"cancelled", [](COperationReport&) { KeepOperationsQuiet(); }, 0},
    };
    for (const auto& c : cases)
    {
        LogEnv log;
        // Takes over as the log window for this case, so the report below arrives here. Being made
        // after LogEnv, it is also destroyed before it.
        HoldingLogView view;
        {
            COperationReport outer;
            {
                COperationReport watch;
                ReportError("A::B error:\r\n - failed");
                // Runs while the inner watch is alive, since ShowOperationReports needs the watch
                // whose reports it tells.
                c.End(watch);
            }
            // The inner watch has ended, but the pop-up waits for the last one, so the count is
            // still 0 in every case.
            EXPECT_EQ(view.PopUps(), 0) << c.Label << ": an outer watch still holds";
        }
        EXPECT_EQ(view.PopUps(), c.PopUps) << c.Label;
        EXPECT_EQ(view.Texts(), std::vector<std::string>{"A::B error:\r\n - failed\r\n"}) << c.Label;
        EXPECT_NE(log.ReadEntries().find("A::B error:\r\n - failed"), std::string::npos) << c.Label;
    }
    // Without a watch a report pops the window up at once, as always; a
    // watch without reports pops nothing.
    LogEnv log;
    HoldingLogView view;
    {
        COperationReport quiet;
    }
    EXPECT_EQ(view.PopUps(), 0);
    ReportError("C::D error:\r\n - alone");
    EXPECT_EQ(view.PopUps(), 1);
}

// A reader whose failure its caller tells in its own words reports to the
// log file alone: not to the window, nor to an operation's box.
TEST(OperationReport, LogOnlyReportsReachTheFileAlone)
{
    LogEnv log;
    // The watch encloses the log-only scope, so it would catch the warning if that scope did not
    // hold it back.
    COperationReport watch;
    {
        CLogOnlyReports logOnly;
        ReportError("M4TRxml_ReadDecl warning:\r\n - XML declaration not found");
    }
    EXPECT_EQ(log.ReadEntries(), "\r\nM4TRxml_ReadDecl warning:\r\n - XML declaration not found\r\n\r\n");
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_EQ(watch.FirstError(), "");
    // The restriction ends with its object, so this error reaches the watch again and becomes its
    // first.
    ReportError("A::B error:\r\n - after");
    EXPECT_EQ(watch.FirstError(), "A::B error:\r\n - after");
}

TEST(OperationReport, AReportAlreadyBoxedOrABatchRunShowsNoSecondBox)
{
    {
        LogEnv closed(false); // before the log is open every report is its own box
        COperationReport watch;
        ReportError("E::F error:\r\n - boxed");
        // The error already opened its own box, so the watch counts it as told and the call below
        // adds none. The box count stays at 1.
        EXPECT_TRUE(watch.FirstErrorShown());
        EXPECT_FALSE(ShowOperationReports(watch));
        EXPECT_EQ(closed.Boxes.Count(), 1u);
    }
    LogEnv log;
    // In a batch run nobody can answer a box, so the error stays in the log even when the reports
    // are asked for.
    EventLog().Interactive = 0;
    COperationReport watch;
    ReportError("G::H error:\r\n - batch");
    ShowOperationReports(watch);
    EXPECT_EQ(log.Boxes.Count(), 0u);
}
