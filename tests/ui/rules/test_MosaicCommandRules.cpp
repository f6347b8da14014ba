// The mosaic and transform commands' update rules over state snapshots:
// which storage each command needs, and the functions the transforms call.
#include <gtest/gtest.h>
#include <string>

#include "maps/MapDefs.h"
#include "ui/frame/MosaicCommands.h"

// The rules over a state snapshot: which storage each command needs.
TEST(MosaicCommandRules, EachCommandNeedsTheStorageItChanges)
{
    // Builds a ready project whose one map "L" is shown and fully set up, so a command that is off
    // is off because of the four arguments. Mosaic is true for anything but RAM, so a temporary
    // mosaic counts as one as well.
    auto state = [](int allocMode, int type, bool busy, bool seamFix) {
        CFrameState s;
        s.Ready = true;
        s.HasProject = true;
        s.ShownMap = "L";
        CMapState& m = s.Layers["L"];
        m.Exists = m.Ready = m.Initialised = true;
        m.AllocMode = allocMode;
        m.Mosaic = allocMode != MAPALLOC_RAM;
        m.Type = type;
        m.Busy = busy;
        m.SeamFix = seamFix;
        return s;
    };
    struct Case
    {
        const char* label;
        CFrameState s;
        bool combine, split, tileSize, seamFix;
    };
    // The four flags follow the order combine, split, tile size, seam fix. Combine and tile size
    // go with a file mosaic, split with RAM or a temporary mosaic but not with a design map, and a
    // busy map turns all four off.
    const Case cases[] = {
        {"RAM byte map", state(MAPALLOC_RAM, MAPTYPE_BYTE, false, false), false, true, false, true},
        {"file mosaic", state(MAPALLOC_MOSAIC, MAPTYPE_BYTE, false, false), true, false, true, true},
        {"temporary mosaic", state(MAPALLOC_TEMPMOSAIC, MAPTYPE_HF, false, false), false, true, false, true},
        {"design map", state(MAPALLOC_RAM, MAPTYPE_DM, false, false), false, false, false, true},
        {"busy mosaic", state(MAPALLOC_MOSAIC, MAPTYPE_BYTE, true, false), false, false, false, false},
        {"seams fixed", state(MAPALLOC_MOSAIC, MAPTYPE_BYTE, false, true), true, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UpdateMosaicCmd_Combine(c.s).Enable, Tri(c.combine));
        EXPECT_EQ(UpdateMosaicCmd_Split(c.s).Enable, Tri(c.split));
        EXPECT_EQ(UpdateMosaicCmd_Settilesize(c.s).Enable, Tri(c.tileSize));
        EXPECT_EQ(UpdateMosaicCmd_Seamfix(c.s).Enable, Tri(c.seamFix));
    }
    // The finished seam fix shows as a check mark on a command that the table has just found
    // disabled.
    EXPECT_EQ(UpdateMosaicCmd_Seamfix(state(MAPALLOC_MOSAIC, MAPTYPE_BYTE, false, true)).Check, CmdTri::On);

    // Unify: only with "HF" or "WM" a mosaic, none of them busy.
    CFrameState s;
    s.Ready = true;
    // Indexing creates the entry, so both maps are present here and the command is off because
    // neither is a mosaic.
    s.Layers["HF"].Mosaic = false;
    s.Layers["WM"].Mosaic = false;
    EXPECT_EQ(UpdateMosaicCmd_UnifyScales(s).Enable, CmdTri::Off);
    s.Layers["WM"].Mosaic = true;
    EXPECT_EQ(UpdateMosaicCmd_UnifyScales(s).Enable, CmdTri::On);
    // WM is the one mosaic here, so its being busy is enough to turn the command off again.
    s.Layers["WM"].Busy = true;
    EXPECT_EQ(UpdateMosaicCmd_UnifyScales(s).Enable, CmdTri::Off);

    // Transforms need their function registered.
    CFrameState t = state(MAPALLOC_RAM, MAPTYPE_BYTE, false, false);
    // HasFunction has not been assigned yet, and the rule answers Off in that case.
    EXPECT_EQ(UpdateMosaicCmd_RotateCW(t).Enable, CmdTri::Off);
    // Knows a single name, so RotateCW comes on while MirrorX stays off: each transform asks for
    // its own function.
    t.HasFunction = [](const std::string& name) { return name == "UI.kvRotate.RotateActiveCW"; };
    EXPECT_EQ(UpdateMosaicCmd_RotateCW(t).Enable, CmdTri::On);
    EXPECT_EQ(UpdateMosaicCmd_MirrorX(t).Enable, CmdTri::Off);
}
