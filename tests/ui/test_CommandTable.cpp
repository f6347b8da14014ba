// The main window's command table: the menus it builds at the positions
// other code relies on, and the update rules over snapshots of the state.
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <wx/menu.h>

#include "maps/MapDefs.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/UpdateRules.h"

namespace
{
// A started, idle, open project whose maps are all done: HF and DM
// initialised as their types, AM and TX ready.
CFrameState IdleProject()
{
    CFrameState s;
    s.Ready = true;
    s.HasProject = true;
    s.ProjectOpen = true;
    const auto done = [](int type) {
        CMapState m;
        m.Exists = m.Ready = m.Initialised = true;
        m.Type = type;
        return m;
    };
    s.Maps = {{"HF", done(MAPTYPE_HF)}, {"DM", done(MAPTYPE_DM)}, {"AM", done(MAPTYPE_AM)},
              {"TX", done(MAPTYPE_RGB)}, {"WM", done(MAPTYPE_WM)}};
    s.HasFunction = [](const std::string& name) { return name == "calc.HF.DesignInflateEx"; };
    s.HasSetting = [](const std::string& name) { return name == "DM.Algorithm" || name == "Ops.FloodSea"; };
    s.SettingBool = [](const std::string& name) -> std::optional<bool> {
        if (name == "Ops.FloodSea")
            return true;
        return std::nullopt;
    };
    return s;
}

std::string Name(CmdTri t)
{
    return t == CmdTri::On ? "on" : t == CmdTri::Off ? "off" : "untouched";
}
} // namespace

TEST(CommandTable, UpdateRulesFollowTheStateSnapshot)
{
    using Change = std::function<void(CFrameState&)>;
    const Change none = [](CFrameState&) {};
    struct Case
    {
        const char* What;
        UpdateRule Rule;
        Change Setup;
        CmdTri Enable;
        CmdTri Check;
    };
    const Case cases[] = {
        // The texture command: ready, "AM" ready, "TX" not busy, project not busy.
        {"texture, all done", &UpdateCalcTX, none, CmdTri::On, CmdTri::On},
        {"texture, calculating", &UpdateCalcTX, [](CFrameState& s) { s.Busy = true; }, CmdTri::Off, CmdTri::On},
        {"texture, starting up", &UpdateCalcTX, [](CFrameState& s) { s.Ready = false; }, CmdTri::Off, CmdTri::On},
        {"texture, AM not ready", &UpdateCalcTX, [](CFrameState& s) { s.Maps["AM"].Ready = false; }, CmdTri::Off,
         CmdTri::On},
        {"texture, TX busy", &UpdateCalcTX, [](CFrameState& s) { s.Maps["TX"].Busy = true; }, CmdTri::Off, CmdTri::On},
        {"texture, TX invalid", &UpdateCalcTX, [](CFrameState& s) { s.Maps["TX"].Invalid = true; }, CmdTri::On,
         CmdTri::Off},
        {"texture, no TX", &UpdateCalcTX, [](CFrameState& s) { s.Maps.erase("TX"); }, CmdTri::Untouched,
         CmdTri::Untouched},
        // The design inflation preview needs its function and a design map.
        {"preview, all there", &UpdateCalcHfDesignInflate16, none, CmdTri::On, CmdTri::Untouched},
        {"preview, no function", &UpdateCalcHfDesignInflate16, [](CFrameState& s) { s.HasFunction = nullptr; },
         CmdTri::Off, CmdTri::Untouched},
        {"preview, DM of another type", &UpdateCalcHfDesignInflate16,
         [](CFrameState& s) { s.Maps["DM"].Type = MAPTYPE_HF; }, CmdTri::Off, CmdTri::Untouched},
        {"preview, HF busy", &UpdateCalcHfDesignInflate16, [](CFrameState& s) { s.Maps["HF"].Busy = true; },
         CmdTri::Off, CmdTri::Untouched},
        // New project leaves the item alone without a project object.
        {"new project", &UpdateFileNewmap, none, CmdTri::On, CmdTri::Untouched},
        {"new project, no project", &UpdateFileNewmap, [](CFrameState& s) { s.HasProject = false; },
         CmdTri::Untouched, CmdTri::Untouched},
        // The design map needs its algorithm setting; checked when done.
        {"design map", &UpdateCalcDM, none, CmdTri::On, CmdTri::On},
        {"design map, no algorithm", &UpdateCalcDM, [](CFrameState& s) { s.HasSetting = nullptr; }, CmdTri::Off,
         CmdTri::On},
        {"height field, no algorithm, not done", &UpdateCalcHF, [](CFrameState& s) { s.Maps["HF"].Ready = false; },
         CmdTri::Off, CmdTri::Off},
        // Flood commands are checked from their bool project settings.
        {"sea flood", &UpdateCalcFloodSea, none, CmdTri::On, CmdTri::On},
        {"lake flood, setting missing", &UpdateCalcFloodLakes, none, CmdTri::On, CmdTri::Off},
        // Missing maps: disabled for inflation and clipping, untouched for scales.
        {"inflation, no DM", &UpdateCalcHfInflate, [](CFrameState& s) { s.Maps.erase("DM"); }, CmdTri::Off,
         CmdTri::Untouched},
        {"clip, no HF", &UpdateCalcClipHF, [](CFrameState& s) { s.Maps.erase("HF"); }, CmdTri::Off,
         CmdTri::Untouched},
        {"vertical range, no HF", &UpdateHFScaleCommand, [](CFrameState& s) { s.Maps.erase("HF"); },
         CmdTri::Untouched, CmdTri::Untouched},
        {"clear water table, WM busy", &UpdateCalcClearWt, [](CFrameState& s) { s.Maps["WM"].Busy = true; },
         CmdTri::Off, CmdTri::Untouched},
        {"view in 3D, HF a byte map", &UpdateToolbar3dView, [](CFrameState& s) { s.Maps["HF"].Type = MAPTYPE_BYTE; },
         CmdTri::Off, CmdTri::Untouched},
        // Check marks from what is shown.
        {"event log, no window object", &UpdateOptionsErrorlog, none, CmdTri::Off, CmdTri::Untouched},
        {"event log, shown", &UpdateOptionsErrorlog,
         [](CFrameState& s) { s.LogViewExists = s.LogViewShown = true; }, CmdTri::On, CmdTri::On},
        {"event log, hidden", &UpdateOptionsErrorlog, [](CFrameState& s) { s.LogViewExists = true; }, CmdTri::On,
         CmdTri::Off},
        {"explore all, memory view shown", &UpdateExploreAll, [](CFrameState& s) { s.MemoryViewShown = true; },
         CmdTri::Untouched, CmdTri::On},
        {"walk-through, switched on", &UpdateHelpWalkthrough, [](CFrameState& s) { s.WthruEnabled = true; },
         CmdTri::Untouched, CmdTri::On},
        {"walk-through, missing", &UpdateHelpWalkthrough, none, CmdTri::Untouched, CmdTri::Off},
    };
    for (const Case& c : cases)
    {
        CFrameState s = IdleProject();
        c.Setup(s);
        const CmdUi ui = c.Rule(s);
        EXPECT_EQ(Name(ui.Enable), Name(c.Enable)) << c.What;
        EXPECT_EQ(Name(ui.Check), Name(c.Check)) << c.What;
    }
}

TEST(CommandTable, CommandsWithoutHandlersStayDisabledAndUntouchedMeansEnabled)
{
    const CFrameState idle = IdleProject();
    // A command waiting for its handler is disabled although its rule allows it.
    const CommandRow texture{"&Operations", "&Texture map", 32821, "gen", nullptr, &UpdateCalcTX};
    EXPECT_EQ(Name(EvaluateCommand(texture, idle).Enable), "off");
    EXPECT_EQ(Name(EvaluateCommand(texture, idle).Check), "on") << "a check mark is still shown";

    // A handler with an untouched rule counts as enabled, as with the walk-through.
    const CommandRow walk{"&Help", "", 33023, "walk", &OnHelpWalkthrough, &UpdateHelpWalkthrough};
    EXPECT_EQ(Name(EvaluateCommand(walk, idle).Enable), "on");
    const CommandRow bare{"&Help", "", 1, "bare", &OnHelpWalkthrough, nullptr};
    EXPECT_EQ(Name(EvaluateCommand(bare, idle).Enable), "on");
}

TEST(CommandTable, MenusSitWhereCodeFindsThemAndEveryIdFitsTheToolkit)
{
    std::unique_ptr<wxMenuBar> bar(BuildMainMenu());
    const char* const titles[] = {"File",  "Edit",    "View",      "Operations", "Layers",   "Tools",   "Extensions",
                                  "Scripts", "Graphs", "Resources", "Utilities",  "Settings", "Help"};
    ASSERT_EQ(bar->GetMenuCount(), std::size(titles));
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(bar->GetMenuLabelText(i), titles[i]);

    const struct
    {
        int Menu;
        size_t Position;
        const char* Submenu;
    } submenus[] = {{MENU_FILE, MENU_FILE_SAVE, "Save"},
                    {MENU_FILE, MENU_FILE_IMPORT, "Import"},
                    {MENU_FILE, MENU_FILE_EXPORT, "Export"},
                    {MENU_LAYERS, MENU_LAYERS_ROTATE, "Rotate"},
                    {MENU_LAYERS, MENU_LAYERS_MIRROR, "Mirror"}};
    for (const auto& s : submenus)
    {
        wxMenuItem* item = bar->GetMenu(s.Menu)->FindItemByPosition(s.Position);
        ASSERT_NE(item, nullptr) << s.Submenu;
        EXPECT_NE(item->GetSubMenu(), nullptr) << s.Submenu;
        EXPECT_EQ(item->GetItemLabelText(), s.Submenu);
    }

    // Every command of the table is in the menus (or on the toolbar and keys
    // only) under an id the toolkit takes, and maps back to itself.
    int count = 0;
    const CommandRow* rows = CommandRows(&count);
    std::set<int> commands;
    for (int i = 0; i < count; ++i)
    {
        if (rows[i].Id <= 0)
            continue;
        commands.insert(rows[i].Id);
        const int id = MenuIdFromCommand(rows[i].Id);
        EXPECT_LE(id, 32766) << rows[i].Id;
        EXPECT_EQ(CommandFromMenuId(id), rows[i].Id);
        if (!rows[i].Menu)
            continue;
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_NE(item, nullptr) << rows[i].Id;
        EXPECT_EQ(item->IsCheckable(), IsCheckableCommand(rows[i].Id)) << rows[i].Id;
    }
    EXPECT_EQ(commands.count(32928), 1u);
    EXPECT_EQ(commands.count(33072), 1u) << "toolbar-only commands are rows too";
}
