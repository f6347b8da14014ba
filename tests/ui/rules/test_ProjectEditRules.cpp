// The update rules of the File menu's project commands and of the Edit
// menu, over snapshots of the state, and the root name a batch definition
// takes from its map definition.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/frame/CommandTable.h"
#include "ui/frame/EditCommands.h"
#include "ui/frame/ProjectCommands.h"

namespace
{
// An idle open project showing an initialised layer with a selection, and
// the backup plug-in with its automatic backup on and three records.
struct Plugins
{
    // Idle's HasFunction answers from this list, so taking a name out with Remove makes the rules
    // see a plug-in that lacks just that function.
    std::vector<std::string> Functions = {"M4TRio_Backup.Undo",          "M4TRio_Backup.Restore",
                                          "M4TRio_Backup.ClearRecords",  "M4TRio_Backup.GetAutoBackupFlag",
                                          "M4TRio_Backup.BackupActiveMap", "M4TRio_Backup.BackupSelArea"};
    // Independent of the sizes of Flags and Names: the tests set it to 0 or 5 without resizing
    // either vector, which is why the lookups in Idle check their index.
    int Records = 3;
    bool AutoBackup = true;
    // The 2 at index 1 makes the second record count as a restore point. The restore case swaps it
    // for 1, and the command is then expected to be off.
    std::vector<unsigned> Flags = {0, 2, 0};
    // The undo text takes the newest record, so with three records it reads index 2, "third".
    std::vector<std::string> Names = {"first", "second", "third"};
    bool ClipboardMap = false;
};

// The callbacks keep a reference to p, so p must outlive the returned state. In return, a test can
// change p after this call and the same state reports the new values.
CFrameState Idle(const Plugins& p)
{
    CFrameState s;
    s.Ready = s.HasProject = s.ProjectOpen = true;
    s.HasView = true;
    s.ShownMap = "HF";
    s.ShownMapInitialised = true;
    s.HasSelection = true;
    // Compares whole names, so a function counts as present only when its full "plug-in.function"
    // spelling is in the list.
    s.HasFunction = [&p](const std::string& name) {
        for (const std::string& f : p.Functions)
            if (f == name)
                return true;
        return false;
    };
    s.UndoRecordCount = [&p] { return p.Records; };
    s.AutoBackupOn = [&p] { return p.AutoBackup; };
    // An index outside the vector gives 0, no flags. With Records raised to 5, records 3 and 4
    // would otherwise read past the end.
    s.UndoRecordFlags = [&p](int i) { return i >= 0 && i < static_cast<int>(p.Flags.size()) ? p.Flags[i] : 0u; };
    s.UndoRecordName = [&p](int i) {
        return i >= 0 && i < static_cast<int>(p.Names.size()) ? p.Names[i] : std::string();
    };
    s.ClipboardHasMap = [&p] { return p.ClipboardMap; };
    return s;
}

// Erases every element equal to the name, and a name that is not in the list leaves it unchanged,
// so a misspelt name would quietly test the complete plug-in.
void Remove(Plugins& p, const std::string& name)
{
    std::erase(p.Functions, name);
}
} // namespace

// Texts are compared exactly, including the blank after the tab that the "disabled" and "nothing
// to undo" texts have and the plain "Undo" text lacks.
TEST(EditRules, UndoItemTextAndStateFollowTheBackupPlugin)
{
    using Setup = std::function<void(Plugins&, CFrameState&)>;
    const struct
    {
        const char* What;
        // Takes both the plug-in and the state, because some conditions live in the flags of the
        // state and others behind its callbacks.
        Setup Change;
        bool Enabled;
        const char* Text;
    } cases[] = {
        {"three records name the third", [](Plugins&, CFrameState&) {}, true, "Undo (third)\tCTRL+Z"},
        {"no project", [](Plugins&, CFrameState& s) { s.HasProject = false; }, false, "Undo\tCTRL+Z"},
        {"calculating", [](Plugins&, CFrameState& s) { s.Busy = true; }, false, "Undo\tCTRL+Z"},
        {"no undo function", [](Plugins& p, CFrameState&) { Remove(p, "M4TRio_Backup.Undo"); }, false,
         "Undo error (missing M4TRio_Backup)"},
        {"automatic backup off, records there", [](Plugins& p, CFrameState&) { p.AutoBackup = false; }, false,
         "Undo is disabled\t CTRL+Z"},
        {"no records", [](Plugins& p, CFrameState&) { p.Records = 0; }, false, "Nothing to undo\t CTRL+Z"},
        {"a record without a name", [](Plugins& p, CFrameState&) { p.Names = {"a", "b", ""}; }, true,
         "Undo\tCTRL+Z"},
    };
    for (const auto& c : cases)
    {
        Plugins p;
        // Built before the change runs. Edits to p still count because the callbacks read p when
        // the rule calls them.
        CFrameState s = Idle(p);
        c.Change(p, s);
        const CmdUi ui = UpdateEditUndo(s);
        EXPECT_EQ(ui.Enable, Tri(c.Enabled)) << c.What;
        // Stops the test before the next line dereferences an optional that may be empty.
        ASSERT_TRUE(ui.Text) << c.What;
        EXPECT_EQ(*ui.Text, c.Text) << c.What;
    }
}

// One state serves the whole test and only p changes between the calls, so each step builds on the
// ones before it and their order matters.
TEST(EditRules, ClearHistoryCountsTheRecordsAndEnableUndoIsCheckedWhileBackupIsOn)
{
    Plugins p;
    CFrameState s = Idle(p);
    CmdUi ui = UpdateEditClearundohistory(s);
    EXPECT_EQ(ui.Enable, CmdTri::On);
    EXPECT_EQ(ui.Text.value_or(""), "Clear undo history (3)");
    p.Records = 0;
    ui = UpdateEditClearundohistory(s);
    EXPECT_EQ(ui.Enable, CmdTri::Off);
    EXPECT_EQ(ui.Text.value_or(""), "Clear undo history (0)");
    // Five records are there on purpose: the 0 expected below can then come only from the missing
    // function, not from an empty history.
    p.Records = 5;
    Remove(p, "M4TRio_Backup.ClearRecords");
    ui = UpdateEditClearundohistory(s);
    EXPECT_EQ(ui.Enable, CmdTri::Off);
    EXPECT_EQ(ui.Text.value_or(""), "Clear undo history (0)") << "no function counts as no records";

    // ClearRecords is still missing here, which shows that this command does not depend on it.
    EXPECT_EQ(UpdateEnableUndo(s).Check, CmdTri::On);
    EXPECT_EQ(UpdateEnableUndo(s).Enable, CmdTri::On);
    p.AutoBackup = false;
    EXPECT_EQ(UpdateEnableUndo(s).Check, CmdTri::Off);
    // With no function to ask, the rule leaves the check mark alone instead of clearing it, so
    // Untouched is expected where a flag that is off gives Off.
    Remove(p, "M4TRio_Backup.GetAutoBackupFlag");
    EXPECT_EQ(UpdateEnableUndo(s).Check, CmdTri::Untouched);
    EXPECT_EQ(UpdateEnableUndo(s).Enable, CmdTri::On) << "always offered";
}

// Each case breaks one condition of the idle state, so a failure points to the condition that the
// rule overlooks.
TEST(EditRules, EnabledStatesOfTheOtherEditCommands)
{
    using Setup = std::function<void(Plugins&, CFrameState&)>;
    const Setup none = [](Plugins&, CFrameState&) {};
    const struct
    {
        const char* What;
        UpdateRule Rule;
        Setup Change;
        // Three-valued rather than bool, because during shutdown the copy rule must leave the item
        // as it is, which differs from switching it off.
        CmdTri Enable;
    } cases[] = {
        // Copy asks no plug-in: without one it only logs.
        {"copy", &UpdateEditCopy, none, CmdTri::On},
        {"copy, no selection", &UpdateEditCopy, [](Plugins&, CFrameState& s) { s.HasSelection = false; }, CmdTri::Off},
        {"copy, layer empty", &UpdateEditCopy, [](Plugins&, CFrameState& s) { s.ShownMapInitialised = false; },
         CmdTri::Off},
        {"copy, calculating", &UpdateEditCopy, [](Plugins&, CFrameState& s) { s.Busy = true; }, CmdTri::Off},
        {"copy, shutting down", &UpdateEditCopy, [](Plugins&, CFrameState& s) { s.ShuttingDown = true; },
         CmdTri::Untouched},
        {"paste, clipboard empty", &UpdateEditPaste, none, CmdTri::Off},
        {"paste, map on the clipboard", &UpdateEditPaste, [](Plugins& p, CFrameState&) { p.ClipboardMap = true; },
         CmdTri::On},
        {"paste as layer, no clipboard plug-in", &UpdateEditPasteAsNewLayer,
         [](Plugins&, CFrameState& s) { s.ClipboardHasMap = nullptr; }, CmdTri::Off},
        {"select all", &UpdateEditSelectall, none, CmdTri::On},
        {"select all, nothing shown", &UpdateEditSelectall,
         [](Plugins&, CFrameState& s) { s.ShownMap.clear(), s.ShownMapInitialised = false; }, CmdTri::Off},
        {"de-select", &UpdateEditClearselection, none, CmdTri::On},
        {"de-select, no selection", &UpdateEditClearselection,
         [](Plugins&, CFrameState& s) { s.HasSelection = false; }, CmdTri::Off},
        {"backup", &UpdateEditBackupactivemap, none, CmdTri::On},
        {"backup, layer busy", &UpdateEditBackupactivemap, [](Plugins&, CFrameState& s) { s.ShownMapBusy = true; },
         CmdTri::Off},
        {"backup, no selection backup", &UpdateEditBackupactivemap,
         [](Plugins& p, CFrameState&) { Remove(p, "M4TRio_Backup.BackupSelArea"); }, CmdTri::Off},
        {"restore, one restore point", &UpdateEditRestore, none, CmdTri::On},
        {"restore, only automatic undo points", &UpdateEditRestore,
         [](Plugins& p, CFrameState&) { p.Flags = {0, 1, 0}; }, CmdTri::Off},
        {"restore, calculating", &UpdateEditRestore, [](Plugins&, CFrameState& s) { s.Busy = true; }, CmdTri::Off},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so a removed function or changed flag does not leak into the next
        // one.
        Plugins p;
        CFrameState s = Idle(p);
        c.Change(p, s);
        EXPECT_EQ(c.Rule(s).Enable, c.Enable) << c.What;
    }
}

// These rules are tested on plain flags: the state gets no callbacks. Save is the one File command
// here expected to stay on during a calculation, and running a batch the one that needs no open
// project.
TEST(ProjectRules, EnabledStatesFollowStartUpProjectCalculationAndSavedMaps)
{
    using Setup = std::function<void(CFrameState&)>;
    const Setup none = [](CFrameState&) {};
    const Setup busy = [](CFrameState& s) { s.Busy = true; };
    // Clears only ProjectOpen. HasProject stays true, so the cases show that the rules look at the
    // open flag itself.
    const Setup closed = [](CFrameState& s) { s.ProjectOpen = false; };
    const Setup starting = [](CFrameState& s) { s.Ready = false; };
    const struct
    {
        const char* What;
        UpdateRule Rule;
        Setup Change;
        bool Enabled;
    } cases[] = {
        {"reload", &UpdateFileLoadGroup, none, true},
        {"reload, no map ever saved", &UpdateFileLoadGroup, [](CFrameState& s) { s.AnyMapSaved = false; }, false},
        {"reload, calculating", &UpdateFileLoadGroup, busy, false},
        {"save", &UpdateFileSaveGroup, none, true},
        {"save, calculating", &UpdateFileSaveGroup, busy, true},
        {"save, no project open", &UpdateFileSaveGroup, closed, false},
        {"save, starting up", &UpdateFileSaveGroup, starting, false},
        {"save as, calculating", &UpdateFileSaveRename, busy, false},
        {"save as, no project open", &UpdateFileSaveRename, closed, false},
        {"save settings", &UpdateFileSaveMGF, none, true},
        {"save settings, calculating", &UpdateFileSaveMGF, busy, false},
        {"close", &UpdateFileCloseGroup, none, true},
        {"close, calculating", &UpdateFileCloseGroup, busy, false},
        {"close, no project open", &UpdateFileCloseGroup, closed, false},
        {"run batch, no project open", &UpdateCalcRunBatch, closed, true},
        {"run batch, calculating", &UpdateCalcRunBatch, busy, false},
        {"run batch, starting up", &UpdateCalcRunBatch, starting, false},
    };
    for (const auto& c : cases)
    {
        CFrameState s;
        // AnyMapSaved has to be set too, or the plain reload case would be off before any change
        // is made.
        s.Ready = s.HasProject = s.ProjectOpen = s.AnyMapSaved = true;
        c.Change(s);
        EXPECT_EQ(c.Rule(s).Enable, Tri(c.Enabled)) << c.What;
    }
}

// The name is cut at the first dot, not the last: "island.def.xml" gives "island", and
// ".hidden.def.xml" gives an empty root because its first dot is at position 0. Both slash and
// backslash end the folder part.
TEST(ProjectRules, BatchRootNameIsTheMapDefinitionsFileNameUpToItsFirstDot)
{
    const struct
    {
        const char* Path;
        const char* Root;
    } cases[] = {
        {"/maps/island.def.xml", "island"},
        {"/home/a.b/maps/island.def.xml", "island"}, // a dot in a folder name is not the file's
        {"C:\\maps.old\\alps.def.xml", "alps"},
        {"/maps/.hidden.def.xml", ""},
        {"/maps/plain", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileCmd_BatchRootName(c.Path), c.Root) << c.Path;
}
