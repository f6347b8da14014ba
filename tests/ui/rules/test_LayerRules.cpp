// The map layer commands' update rules over snapshots of the state, and
// their rows in the command table.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "maps/MapDefs.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LayerCommands.h"

namespace
{
// Checks the update rules as plain functions from a CFrameState snapshot to a CmdUi, so no window
// or running frame is needed. Each case builds a fresh idle project from the helpers here, makes
// one small change to it, calls a rule and compares the enable and check parts of the result. A
// second test looks up command ids in the table and compares the handler found there, so the rules
// and the wiring are covered apart from each other.
CMapState Layer(bool initialised, bool saved, bool mosaic = false)
{
    CMapState m;
    m.Exists = true;
    // Ready and Initialised start out equal, but some cases below clear Initialised alone, so the
    // rules they test must turn a command off even while Ready is still true.
    m.Ready = m.Initialised = initialised;
    m.Saved = saved;
    m.Mosaic = mosaic;
    m.Type = MAPTYPE_HF;
    return m;
}

// A started, idle project showing its saved height field; the attributes
// map is there and initialised, a road layer never saved.
CFrameState IdleProject()
{
    CFrameState s;
    s.Ready = true;
    s.HasProject = true;
    s.ProjectOpen = true;
    // The keys are the layer names that the cases use with operator[]. That operator would quietly
    // add a default layer for a missing name, so a case that edits "HF" or "AM" relies on the
    // entry made here.
    s.Layers = {{"HF", Layer(true, true)}, {"AM", Layer(true, false)}, {"Roads", Layer(true, false)}};
    // Must be a key of Layers: cases that change s.Layers["HF"] mean to change the shown layer.
    s.ShownMap = "HF";
    return s;
}

// Compared as text so that a failed expectation prints a word instead of a bare enum value.
std::string Name(CmdTri t)
{
    return t == CmdTri::On ? "on" : t == CmdTri::Off ? "off" : "untouched";
}
} // namespace

TEST(LayerRules, FollowTheLayersAndTheProjectState)
{
    using Change = std::function<void(CFrameState&)>;
    // The loop calls Setup for every row, and calling an empty std::function throws, so rows that
    // change nothing need a real function that does nothing.
    const Change none = [](CFrameState&) {};
    const struct
    {
        const char* What;
        UpdateRule Rule;
        Change Setup;
        CmdTri Enable;
        // Rows that leave this out still assert something: the rule must not touch the check mark.
        // Only the row with the plug-in window shown expects a tick.
        CmdTri Check = CmdTri::Untouched;
    } cases[] = {
        {"type list, AM initialised", &UpdateLayerCmd_TextureList, none, CmdTri::On},
        {"type list, AM not initialised", &UpdateLayerCmd_TextureList,
         [](CFrameState& s) { s.Layers["AM"] = Layer(false, false); }, CmdTri::Off},
        {"type list, no AM", &UpdateLayerCmd_TextureList, [](CFrameState& s) { s.Layers.erase("AM"); },
         CmdTri::Untouched},
        {"type list, AM busy", &UpdateLayerCmd_TextureList, [](CFrameState& s) { s.Layers["AM"].Busy = true; },
         CmdTri::Off},
        {"type list, calculating", &UpdateLayerCmd_TextureList, [](CFrameState& s) { s.Busy = true; }, CmdTri::Off},
        {"new layer", &UpdateLayerCmd_Newmaplayer, none, CmdTri::On},
        {"new layer, no project open", &UpdateLayerCmd_Newmaplayer, [](CFrameState& s) { s.ProjectOpen = false; },
         CmdTri::Off},
        {"new layer, starting up", &UpdateLayerCmd_Newmaplayer, [](CFrameState& s) { s.Ready = false; }, CmdTri::Off},
        {"close shown", &UpdateLayerCmd_CloseActiveMap, none, CmdTri::On},
        {"close shown, nothing shown", &UpdateLayerCmd_CloseActiveMap, [](CFrameState& s) { s.ShownMap.clear(); },
         CmdTri::Off},
        {"close shown, busy layer", &UpdateLayerCmd_CloseActiveMap, [](CFrameState& s) { s.Layers["HF"].Busy = true; },
         CmdTri::Off},
        {"close list, nothing initialised", &UpdateLayerCmd_CloseClosemap,
         [](CFrameState& s) {
             // Bound by reference, so the write reaches the snapshot. Every layer stays in the
             // map, which separates "no layer initialised" from "no layers".
             for (auto& [name, m] : s.Layers)
                 m.Initialised = false;
         },
         CmdTri::Off},
        {"reload shown", &UpdateLayerCmd_LoadActive, none, CmdTri::On},
        {"reload shown, never saved", &UpdateLayerCmd_LoadActive, [](CFrameState& s) { s.ShownMap = "Roads"; },
         CmdTri::Off},
        {"reload shown, a mosaic", &UpdateLayerCmd_LoadActive, [](CFrameState& s) { s.Layers["HF"].Mosaic = true; },
         CmdTri::Off},
        {"reload list, only a saved mosaic", &UpdateLayerCmd_LoadMap,
         [](CFrameState& s) { s.Layers = {{"HF", Layer(true, true, true)}}; }, CmdTri::Off},
        {"reload list, a layer closed but saved", &UpdateLayerCmd_LoadMap,
         [](CFrameState& s) { s.Layers = {{"HF", Layer(false, true)}}; }, CmdTri::On},
        {"save list, only mosaics", &UpdateLayerCmd_SaveSavemap,
         [](CFrameState& s) { s.Layers = {{"HF", Layer(true, true, true)}}; }, CmdTri::Off},
        {"save shown, calculating", &UpdateLayerCmd_SaveActivemap, [](CFrameState& s) { s.Busy = true; }, CmdTri::Off},
        {"custom import, no plug-in", &UpdateLayerCmd_ImportCustom, none, CmdTri::Off},
        {"custom import, plug-in", &UpdateLayerCmd_ImportCustom,
         [](CFrameState& s) { s.HasFunction = [](const std::string& n) { return n == "UI.ImportMap.ImportCustomMapUI"; }; },
         CmdTri::On},
        {"show layer, built-in selector", &UpdateLayerCmd_Showmap, none, CmdTri::On},
        {"show layer, built-in selector while calculating", &UpdateLayerCmd_Showmap,
         [](CFrameState& s) { s.Busy = true; }, CmdTri::Off},
        {"show layer, window plug-in shown", &UpdateLayerCmd_Showmap,
         [](CFrameState& s) {
             // Busy is set on purpose. With the built-in selector the same flag turns the command
             // off, as the row above expects; with the plug-in window it must stay on.
             s.Busy = true;
             // HasFunction says whether a plug-in function exists and FunctionResult what it
             // returns. Both answer true for this one name only, so the rule has to ask for
             // exactly it; the true result becomes the tick.
             s.HasFunction = [](const std::string& n) { return n == "UI.ShowMapLayer.IsShown"; };
             s.FunctionResult = [](const std::string& n) { return n == "UI.ShowMapLayer.IsShown"; };
         },
         CmdTri::On, CmdTri::On},
        {"resize, shutting down", &UpdateLayerCmd_ActiveResize, [](CFrameState& s) { s.ShuttingDown = true; },
         CmdTri::Off},
        {"resize, shown layer not initialised", &UpdateLayerCmd_ActiveResize,
         [](CFrameState& s) { s.Layers["HF"].Initialised = false; }, CmdTri::Off},
        {"texture import, idle", &UpdateLayerCmd_ImportTexturemap, none, CmdTri::On},
    };
    for (const auto& c : cases)
    {
        // Built anew for each row, so that one Setup never leaks into the next case.
        CFrameState s = IdleProject();
        c.Setup(s);
        const CmdUi ui = c.Rule(s);
        EXPECT_EQ(Name(ui.Enable), Name(c.Enable)) << c.What;
        EXPECT_EQ(Name(ui.Check), Name(c.Check)) << c.What;
    }
}

TEST(LayerRules, TheMenuRowsRunTheLayerCommands)
{
    // The ids are written as numbers, so a row that is renumbered or given another handler in the
    // table fails here.
    const struct
    {
        int Id;
        CommandHandler Handler;
    } rows[] = {
        {277, &LayerCmd_OnFileNewmaplayer},     {274, &LayerCmd_OnFileCloseActiveMap},
        {275, &LayerCmd_OnCloseClosemap},       {269, &LayerCmd_OnFileLoadActive},
        {268, &LayerCmd_OnFileLoadMap},         {272, &LayerCmd_OnSaveSaveactivemap},
        {271, &LayerCmd_OnSaveSavemap},         {33108, &LayerCmd_OnFileImportTexturemap},
        {291, &LayerCmd_OnFileImportCustom},    {280, &LayerCmd_OnViewShowmap},
        {33103, &LayerCmd_OnCalcActiveResize},  {33160, &LayerCmd_OnCalcActiveCrop},
        {32919, &LayerCmd_OnCalcTextureList},
    };
    for (const auto& r : rows)
    {
        const CommandRow* row = FindCommandRow(r.Id);
        // ASSERT, not EXPECT, because the next lines dereference the row. A missing id therefore
        // ends the test, and the ids after it are not looked at.
        ASSERT_NE(row, nullptr) << r.Id;
        EXPECT_EQ(row->Handler, r.Handler) << r.Id;
        // Only the presence of an update rule is checked, not which rule it is.
        EXPECT_NE(row->Update, nullptr) << r.Id;
    }
}
