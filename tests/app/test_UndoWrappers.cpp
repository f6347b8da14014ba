/*
 * Runs the M4TRundo_ wrappers against fake script functions registered under M4TRio_Backup names,
 * in place of a real backup plug-in. A wrapper looks its function up by name, passes its arguments
 * as a CVar list and turns the return variable into its own result. Each test creates a LogEnv,
 * which captures log text and message boxes, and then a FakeFunctionRegistry, and it registers
 * just the functions it needs. Several fakes capture test variables by reference, so changing a
 * variable between calls changes what the plug-in appears to answer. The tests check the returned
 * value and also where a failure is reported: log view, message box, log entries or nowhere.
 */
#include <gtest/gtest.h>

#include "FakeFunctionRegistry.h"
#include "app/CM4TRApp.h"
#include "app/UndoWrappers.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;
using m4tr::test::DescribeArgs;
using m4tr::test::FakeFunctionRegistry;

namespace
{
// A backup plug-in with a record count.
struct FakeBackup
{
    // The count function captures this, so the object must stay where it was built for as long as
    // wrappers may call through the registry.
    explicit FakeBackup(FakeFunctionRegistry& reg, int records) : Records(records)
    {
        // Records is read when the function is called, not when it is registered, so a test can
        // change the count later without registering again.
        reg.Add("M4TRio_Backup.GetRecordCount", [this](CVar*, CVar* rval) { return rval->SetValue(&Records); });
        // Keeps the address of the entry that Add returns, so that a test can read Calls
        // afterwards. Undo is taken before Restore is added, so the registry has to keep its
        // entries in place as it grows.
        Undo = &reg.Add("M4TRio_Backup.Undo");
        Restore = &reg.Add("M4TRio_Backup.Restore");
    }
    int32_t Records;
    m4tr::test::FakeQelFunc* Undo;
    m4tr::test::FakeQelFunc* Restore;
};
} // namespace

TEST(UndoWrappers, WithoutThePluginCountsAndClearsFailSilentlyAndUndoTellsTheUser)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    // Zero is the answer both for a missing plug-in and for an empty record list; neither this
    // call nor the clearing one writes to the log view or opens a box.
    EXPECT_EQ(M4TRundo_nRecords(), 0);
    EXPECT_FALSE(M4TRundo_ClearRecords());
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_EQ(log.Boxes.Count(), 0u);

    // A backup without the plug-in is reported in the log view, unlike the two silent calls above.
    EXPECT_FALSE(M4TRundo_BackupMaps("HF", nullptr, 1, nullptr));
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"M4TRundo_BackupMaps error:\r\n - cannot get backup/restore function\r\n"}));

    // Undo and Restore report through an error box instead of the log view.
    EXPECT_FALSE(M4TRundo_Undo());
    EXPECT_FALSE(M4TRundo_Restore());
    auto boxes = log.Boxes.Boxes();
    // Asserted, because the lines below index into the list and would read past its end if a box
    // were missing.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Undo failed: cannot get restore function.");
    EXPECT_EQ(boxes[0].Style, platform::MB_ICONERROR);
    EXPECT_EQ(boxes[1].Text, "Restore failed: cannot get restore function.");
}

TEST(UndoWrappers, UndoWithNoRecordsSaysSoAndDoesNotCallThePlugin)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    FakeBackup backup(reg, 0);
    // The count function exists and answers 0, so the wrappers stop there with an information box
    // rather than the error box for a missing plug-in.
    EXPECT_FALSE(M4TRundo_Undo());
    EXPECT_FALSE(M4TRundo_Restore());
    EXPECT_EQ(backup.Undo->Calls, 0);
    EXPECT_EQ(backup.Restore->Calls, 0);
    auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Nothing to undo.");
    EXPECT_EQ(boxes[0].Style, platform::MB_ICONINFORMATION);
    EXPECT_EQ(boxes[1].Text, "Nothing to restore.");

    // The registered count function now answers 2, which lets the next Undo through to the
    // plug-in.
    backup.Records = 2;
    EXPECT_TRUE(M4TRundo_Undo());
    EXPECT_EQ(backup.Undo->Calls, 1);
    // The fake Undo takes nothing off Records, so the count is still 2.
    EXPECT_EQ(M4TRundo_nRecords(), 2);
}

TEST(UndoWrappers, DuringShutdownEveryWrapperOnlyLogsItsRefusal)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    FakeBackup backup(reg, 3);
    // This state is reached through a global accessor, so it has to be put back before the test
    // ends. The checks up to that point are EXPECTs, which do not leave the function on failure,
    // so the reset is still reached.
    ProgramState().ShuttingDown = true;
    EXPECT_FALSE(M4TRundo_Undo());
    // The fake holds three records, so a 0 here shows that the shutdown refusal takes precedence
    // over the count.
    EXPECT_EQ(M4TRundo_nRecords(), 0);
    EXPECT_FALSE(M4TRundo_BackupMaps("HF", "r", 0, ""));
    // Clearing at exit is the normal case: logged plainly, not as an error.
    EXPECT_FALSE(M4TRundo_ClearRecords());
    ProgramState().ShuttingDown = false;
    EXPECT_EQ(backup.Undo->Calls, 0);
    EXPECT_EQ(log.Boxes.Count(), 0u);
    EXPECT_TRUE(log.LogView.Texts().empty());
    // The entries are compared as one string, which also fixes their order: one message for each
    // of the four calls, in calling order.
    EXPECT_EQ(log.ReadEntries(), "M4TRundo_Undo error:\r\n - call aborted; application is shutting down\r\n"
                                 "M4TRundo_nRecords error:\r\n - call aborted; application is shutting down\r\n"
                                 "M4TRundo_BackupMaps error:\r\n - call aborted; application is shutting down\r\n"
                                 "M4TRundo_ClearRecords - skipped while the application shuts down; the backup "
                                 "plug-in removes its records at its own shutdown\r\n");
}

TEST(UndoWrappers, BackupsSendTheirArgumentsInOrderAndNeedATrueResult)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    std::vector<std::string> sent;
    bool result = true;
    // One body serves all three functions. It overwrites sent on each call, so sent must be
    // checked before the next wrapper runs.
    auto body = [&](CVar* args, CVar* rval) {
        sent = DescribeArgs(args);
        EXPECT_EQ(args->GetName(), "args");
        return rval->SetValue(&result);
    };
    reg.Add("M4TRio_Backup.BackupMapList2", body);
    reg.Add("M4TRio_Backup.BackupMapArea", body);
    reg.Add("M4TRio_Backup.EditRecord.Init", body);

    EXPECT_TRUE(M4TRundo_BackupMaps("TX|AM", nullptr, 1, "view.ShowMap \"HF\""));
    // The null record name arrives as an empty string; the argument is not dropped, so the list
    // keeps its four entries in order.
    EXPECT_EQ(sent, (std::vector<std::string>{"MapNames:11=TX|AM", "RecordName:11=", "Flags:106=1",
                                              "RestoreScript:11=view.ShowMap \"HF\""}));

    EXPECT_TRUE(M4TRundo_BackupMapArea("HF", 1, 2, 3, 4, "brush", 0, nullptr));
    EXPECT_EQ(sent, (std::vector<std::string>{"MapName:11=HF", "x1:7=1", "y1:7=2", "cx:7=3", "cy:7=4",
                                              "RecordName:11=brush", "Flags:106=0", "RestoreScript:11="}));

    // The mask resolution of -1 is not passed on as it is: the plug-in receives 64. The null
    // script becomes an empty string here too.
    EXPECT_TRUE(M4TRundo_InitEditRecord("paint", "HF|WM", -1, 0, nullptr));
    EXPECT_EQ(sent, (std::vector<std::string>{"RecordName:11=paint", "MapNames:11=HF|WM", "EditMaskRes:7=64",
                                              "Flags:106=0", "RestoreScript:11="}));
    EXPECT_TRUE(log.LogView.Texts().empty());

    // The fakes captured result by reference, so from here on they run normally but answer false.
    result = false;
    EXPECT_FALSE(M4TRundo_BackupMaps("HF", "r", 0, ""));
    EXPECT_FALSE(M4TRundo_InitEditRecord("paint", "HF", 8, 0, ""));
    // Both calls return false, yet just the BackupMaps failure is logged; a false answer to
    // InitEditRecord leaves no text in the log view.
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"M4TRundo_BackupMaps error:\r\n - backup/restore fucntion call failed (gracefully)\r\n"}));
}

TEST(UndoWrappers, FlagAndRecordQueriesReadTheReturnValue)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    bool autoFlag = true;
    reg.Add("M4TRio_Backup.GetAutoBackupFlag", [&](CVar*, CVar* rval) {
        EXPECT_EQ(rval->GetName(), "rval");
        return rval->SetValue(&autoFlag);
    });
    reg.Add("M4TRio_Backup.SetAutoBackupFlag", [&](CVar* args, CVar* rval) {
        // Writes the received argument straight into autoFlag, the variable the getter above
        // answers with, so the setter's effect shows in the next query.
        EXPECT_TRUE(args->GetList()->GetItemValueA("AutoBackupFlag", VarID_bool, &autoFlag));
        bool ok = true;
        return rval->SetValue(&ok);
    });
    reg.Add("M4TRio_Backup.GetRecordFlags", [](CVar* args, CVar* rval) {
        int32_t index = -1;
        EXPECT_TRUE(args->GetList()->GetItemValueA("index", VarID_int, &index));
        uint32_t flags = index == 1 ? 2u : 0u;
        // For a negative index the && stops before SetValue, so the function fails without a
        // return value. Index 1 gives flags 2; index -1 makes the wrapper return 0 and log a
        // failed call.
        return index >= 0 && rval->SetValue(&flags);
    });
    // Succeeds only when called with a null argument list, and never sets the return variable.
    reg.Add("M4TRio_Backup.EditRecord.Finalise", [](CVar* args, CVar*) { return args == nullptr; });

    EXPECT_TRUE(M4TRundo_GetAutoBackupFlag());
    EXPECT_TRUE(M4TRundo_SetAutoBackupFlag(false));
    EXPECT_FALSE(M4TRundo_GetAutoBackupFlag());
    EXPECT_EQ(M4TRundo_GetRecordFlags(1), 2u);
    EXPECT_EQ(M4TRundo_GetRecordFlags(-1), 0u);
    // The finalise call leaves its result false: it is returned as such.
    EXPECT_FALSE(M4TRundo_FinaliseEditRecord());
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"M4TRundo_GetRecordFlags error:\r\n - function call failed\r\n"}));
}

TEST(UndoWrappers, AutomaticBackupOnlyWhenTheFlagIsOnAndNeverQuotesAnUnsafeName)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    // Without the plug-in nothing is asked and nothing reported.
    EXPECT_TRUE(M4TRundo_AutoBackup("HF", "Clip HF", 0, "view.ShowMap \"HF\""));
    EXPECT_TRUE(log.LogView.Texts().empty());

    bool flag = false, result = true;
    std::vector<std::string> sent;
    reg.Add("M4TRio_Backup.GetAutoBackupFlag", [&](CVar*, CVar* rval) { return rval->SetValue(&flag); });
    reg.Add("M4TRio_Backup.BackupMapList2", [&](CVar* args, CVar* rval) {
        sent = DescribeArgs(args);
        return rval->SetValue(&result);
    });
    EXPECT_TRUE(M4TRundo_AutoBackup("HF", "Clip HF", 0, M4TRundo_ShowMapScript("HF")));
    // The backup fake fills sent with its four arguments whenever it runs, so an empty list proves
    // it was not called.
    EXPECT_TRUE(sent.empty()) << "automatic backup is off";

    flag = true;
    EXPECT_TRUE(M4TRundo_AutoBackup("Roads", "Crop Roads", 1, M4TRundo_ShowMapScript("Roads")));
    EXPECT_EQ(sent, (std::vector<std::string>{"MapNames:11=Roads", "RecordName:11=Crop Roads", "Flags:106=1",
                                              "RestoreScript:11=view.ShowMap \"Roads\""}));
    EXPECT_EQ(M4TRundo_RefreshMapScript("AM"), "view.RefreshMap \"AM\"");
    // The name is placed between quotes in the script text, where a quote, backslash or line break
    // could end or alter the string. Such names give an empty script instead.
    for (const char* unsafe : {"a\"b", "a\\b", "a\nb"})
    {
        EXPECT_EQ(M4TRundo_ShowMapScript(unsafe), "") << unsafe;
        EXPECT_EQ(M4TRundo_RefreshMapScript(unsafe), "") << unsafe;
    }

    result = false;
    // With the flag on and the plug-in answering false, the failure reaches the caller and the log
    // names the map.
    EXPECT_FALSE(M4TRundo_AutoBackup("WM", "Flood sea", 1, M4TRundo_ShowMapScript("WM")));
    EXPECT_NE(log.ReadLog().find("Backup of WM failed; the command goes on"), std::string::npos);
}
