// The double-click on a map pixel: the report texts per map type, the
// edits with their undo backup and redraw, and the right button's rule and
// tab menus, all without windows.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "ui/view/MouseRules.h"
#include "ui/view/PixelReports.h"
#include "ui/view/ViewContextMenu.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace m4tr::test;

namespace
{
TEST(PixelReportTexts, EachMapTypeReadsAsTheUserSeesIt)
{
    // Four bytes of 255 read as a signed 32-bit number are -1, which the decimal line has to show.
    const uint8_t ones[4] = {255, 255, 255, 255};
    // Four different bytes, so that a swapped order would show in the hex text: 171 is AB, and the
    // whole reads 0102ABFF.
    const uint8_t rgba[4] = {1, 2, 171, 255};
    TexturePixelFacts texture;
    texture.Alt = 12.5f;
    texture.Land = TexturePixelFacts::Names{"Alpine", "Scree"};
    // The first number is the water body's id and the last its level, as the reports below print
    // them.
    texture.Water = WMPixel{4, WATER_LAKE, 0, 7.0f};
    // Altitude and land names stay unset here and for the shore, and the report drops the line of
    // each fact that is unset.
    TexturePixelFacts sea;
    sea.Water = WMPixel{1, WATER_SEA, 0, 0.0f};
    TexturePixelFacts shore;
    shore.Water = WMPixel{1, WATER_LAKESHORE, 0, 3.0f};
    // The 16-bit value 4660 is 0x1234; its hex line gives the low byte first, as 0x3412, while the
    // high and low byte lines give 0x12 = 18 and 0x34 = 52. The height field's gradient is the
    // length of the two slopes, the root of 3 * 3 + 4 * 4, which is 5.
    const struct
    {
        // Water reports print what they are given and what applies: salinity 0.25 becomes 25%, and
        // the ocean leaves it out even when given. For the water table the depth is land minus
        // water, 100 - 90 = 10; without a land altitude both lines go, and a source id of 0 is not
        // named.
        const char* Case;
        // An empty wanted text means there is nothing to tell, as for dry land without a height
        // field. A water type without a name of its own is given by its number instead.
        std::string Got, Want;
    } cases[] = {
        {"16-bit", Word16PixelReport(1, 2, 4660),
         "16-bit map pixel (1, 2)\nDecimal = 4660\r\nHex = 0x3412\r\nHigh byte = 18\r\nLow byte = 52"},
        {"32-bit all ones", Dword32PixelReport(0, 9, ones),
         "32-bit map pixel (0, 9)\nDecimal = -1\r\nHex = 0xFFFFFFFF\r\nByte 1 = 255\r\nByte 2 = 255\r\nByte 3 = "
         "255\r\nByte 4 = 255"},
        {"RGBA in storage order", RgbaPixelReport(3, 4, rgba),
         "RGBA pixel (3, 4)\nHex = 0x0102ABFF\r\nByte 1 = 1\r\nByte 2 = 2\r\nByte 3 = 171\r\nByte 4 = 255"},
        {"lake with salinity", WaterPixelReport(4, 5, WMPixel{3, WATER_LAKE, 0, 12.5f}, std::nullopt, 0.25f),
         "Water map pixel (4, 5)\nWater type = Lake\nWater level = 12.5m\nWaterBodyID = 3\nSalinity = 25%\n"},
        {"lake shore without salinity", WaterPixelReport(4, 5, WMPixel{3, WATER_LAKESHORE, 0, 1.0f}, 5.0f, std::nullopt),
         "Water map pixel (4, 5)\nWater type = Lake shore\nWater level = 1.0m\nWaterBodyID = 3\n"},
        {"ocean", WaterPixelReport(0, 1, WMPixel{0, WATER_SEA, 0, 0.0f}, 5.0f, 0.5f),
         "Water map pixel (0, 1)\nWater type = Ocean\nWater level = 0.0m\nWaterBodyID = 0"},
        {"water table naming its source", WaterPixelReport(1, 1, WMPixel{7, WATER_TABLE, 0, 90.0f}, 100.0f, 0.1f),
         "Water-table at pixel (1, 1)\nLand altitude = 100.0m\nWater level = 90.0m\nDepth below surface = "
         "10.0m\nSalinity = 10%\nDominant source ID = 7\n"},
        {"water table without source or height field",
         WaterPixelReport(1, 1, WMPixel{0, WATER_TABLE, 0, 90.0f}, std::nullopt, std::nullopt),
         "Water-table at pixel (1, 1)\nWater level = 90.0m\n"},
        {"dry land", WaterPixelReport(2, 2, WMPixel{}, 42.25f, std::nullopt),
         "Dry land at pixel (2, 2)\nLand altitude = 42.2m"},
        {"dry land without a height field", WaterPixelReport(2, 2, WMPixel{}, std::nullopt, 0.5f), ""},
        {"second sea by number", WaterPixelReport(0, 0, WMPixel{2, WATER_SEA2, 0, 1.0f}, std::nullopt, std::nullopt),
         "Water map pixel (0, 0)\nWater level = 1.0m\nTypeID = 20\nWaterBodyID = 2"},
        {"height field", HeightPixelReport(2, 3, 10.5f, 3.0f, -4.0f, 0.0f, 0.5f),
         "Heightfield pixel (2, 3)\nAltitude = 10.500000m\nGradient = 5.000000 m/m\nCurvature = 0.500000 m/m^2"},
        {"attributes", AttributesPixelReport(5, 6, "Alpine", "Scree"),
         "Attributes map pixel (5, 6)\nClimate: 'Alpine'\nLand type: 'Scree'"},
        {"texture over lake", TexturePixelReport(1001, 3, texture),
         "Texture pixel (1001, 3)\nAlt = 12.5m\nLand type = 'Scree'\nClimate = 'Alpine'\nWater type = Lake\nWater "
         "level = 7.0m"},
        {"texture over sea", TexturePixelReport(0, 0, sea), "Texture pixel (0, 0)\nWater type = Ocean"},
        {"texture over a shore", TexturePixelReport(0, 0, shore), "Texture pixel (0, 0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Got, c.Want) << c.Case;
    // A 2048 texture over a 1024 height field halves, truncating.
    EXPECT_EQ(CompanionPixel(1001, 1024, 2048), 500);
    EXPECT_EQ(CompanionPixel(3, 1024, 2048), 1);
}

TEST(ViewRightButton, StepsBackToTheWholeMapThenLeavesTheModeThenOffersTheMenu)
{
    // The rows follow the order in which the rule decides. A click on the tab wins over
    // everything, then a selection is dropped, then select mode ends, then the zoom steps back,
    // then the mode is left, and the context menu comes last. Each row changes little from the one
    // before, so a failing index points to one decision.
    const struct
    {
        RightClickState State;
        RightClickAction Want;
    } cases[] = {
        {{true, MOUSE_ZOOM, true, true, false, true}, RightClickAction::TabMenu},
        {{false, MOUSE_SELECT, true, true, false, true}, RightClickAction::DropSelection},
        {{false, MOUSE_SELECT, false, true, false, true}, RightClickAction::LeaveSelectMode},
        {{false, MOUSE_ZOOM, false, true, false, true}, RightClickAction::ZoomBack},
        {{false, MOUSE_ZOOM, false, true, true, true}, RightClickAction::LeaveMode},
        // A view that cannot redraw does not step back.
        {{false, MOUSE_ZOOM, false, true, false, false}, RightClickAction::LeaveMode},
        {{false, MOUSE_INFO, false, false, false, true}, RightClickAction::ContextMenu},
        {{false, MOUSE_INFO, false, true, true, true}, RightClickAction::ContextMenu},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ChooseRightClickAction(cases[i].State), cases[i].Want) << i;
}

TEST(ViewRightButton, TabMenusOfferExportOfTheSelectionOnlyOnItsMap)
{
    // Reduces the items to their ids, so order and presence are compared without the texts.
    const auto ids = [](const std::vector<ViewMenuItem>& items) {
        std::vector<int> out;
        for (const auto& item : items)
            out.push_back(item.Id);
        return out;
    };
    EXPECT_EQ(ids(TabMenuItems(true, true, true)),
              (std::vector<int>{32937, 32908, 272, 269, 274, 0, 33074, 0, 32925}));
    // Differs from the list above only in the third flag, and only 32908 is gone.
    EXPECT_EQ(ids(TabMenuItems(true, true, false)), (std::vector<int>{32937, 272, 269, 274, 0, 33074, 0, 32925}));
    EXPECT_TRUE(TabMenuItems(true, false, true).empty());
    // With the first flag false a single command is offered, even though the other two flags are
    // true.
    EXPECT_EQ(ids(TabMenuItems(false, true, true)), (std::vector<int>{33134}));
    EXPECT_EQ(TabMenuItems(true, true, true)[1].Text, "Export selected area...\tCtrl+Alt+E");
}

// --- The double-click on a project's maps -------------------------------------------------

class RecordingPixelHost final : public IPixelReportHost
{
  public:
    CMapGroup* Group() override { return MapGroupOrNull(); }
    std::string ShownMapName() override { return Shown; }
    int MouseMode() override { return Mode; }
    // Besides noting the call it really changes Mode, so code that asks MouseMode afterwards sees
    // the new one.
    void SetMouseMode(int mode) override
    {
        Mode = mode;
        Calls.push_back("mode " + std::to_string(mode));
    }
    const CVarList& IndexNames() override { return Names; }
    void RedrawPixel(int x, int y) override { Calls.push_back("pixel " + std::to_string(x) + "," + std::to_string(y)); }
    void RedrawMap(bool rebuild) override { Calls.push_back(rebuild ? "map rebuilt" : "map"); }
    // Notes the selection before Choose can change it, so Calls shows which entry the selector
    // opened on. An unset Choose answers false, like a cancelled dialog; calling the empty
    // function would throw.
    bool ChooseValueName(CComboSelector& names) override
    {
        Calls.push_back("choose from " + std::to_string(names.GetCurSelI()));
        return Choose && Choose(names);
    }
    // The caption goes into Calls even when the edit is then cancelled, so a missing redraw after
    // it shows that nothing was written.
    bool EditValue(CVar& value, const std::string& caption) override
    {
        Calls.push_back(caption);
        return Edit && Edit(value);
    }
    // Leaves no entry in Calls, so the design map tests find only redraws there.
    bool EditDesignPixel(uint8_t* pixel, CMapGroup&) override { return Design && Design(pixel); }

    std::string Shown;
    int Mode = MOUSE_INFO;
    CVarList Names;
    // Dialogs, redraws and mode changes share one list, which lets a test check their order as
    // well as their number.
    std::vector<std::string> Calls;
    std::function<bool(CComboSelector&)> Choose;
    std::function<bool(CVar&)> Edit;
    std::function<bool(uint8_t*)> Design;
};

// The maps belong to the test project and the user's part is played by Host, whose functions each
// test sets as it needs. Message boxes are caught in Env.Boxes, and Backups lists what the backup
// function was asked to save.
class PixelDoubleClick : public ProjectTest
{
  protected:
    void SetUp() override
    {
        // The base class has to set up first, because Env is used right after it.
        ProjectTest::SetUp();
        // Drops boxes from the project's own set-up, so the tests count theirs from zero.
        Env.Boxes.Clear();
    }
    std::vector<std::string> Boxes() { return Env.Boxes.Texts(); }
    // The design map 4 x 4 at altitude 100 with one low pixel of 50.
    CMapWrap* DesignMap()
    {
        CMapWrap* dm = MakeMap("DM", 4, 4, MAPTYPE_DM);
        // The altitude is the first two bytes of the pixel and the rest stays zero. It is copied
        // with memcpy because a byte buffer need not be aligned for an int16_t.
        uint8_t pixel[10] = {};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The low pixel at (0, 0) gives the map a range of 50 to 100, so an edit can fall
                // inside or outside it.
                const int16_t alt = x == 0 && y == 0 ? 50 : 100;
                std::memcpy(pixel, &alt, sizeof alt);
                EXPECT_TRUE(dm->SetPixel(x, y, pixel));
            }
        // Cleared after the map has been filled, so a flag found set later comes from the edit
        // under test.
        dm->SetMapFlag(MAPFLAG_MODIFIED, false);
        return dm;
    }
    static int16_t Alt(CMapWrap* dm, int x, int y)
    {
        uint8_t pixel[10] = {};
        EXPECT_TRUE(dm->GetPixel(x, y, pixel));
        int16_t alt = 0;
        std::memcpy(&alt, pixel, sizeof alt);
        return alt;
    }
    // The backup plug-in with automatic backup on; its BackupMapArea
    // answers ok and records what it was asked.
    void BackupPlugin(bool ok)
    {
        Registry.Add("M4TRio_Backup.GetAutoBackupFlag", [](CVar*, CVar* rval) {
            const bool on = true;
            return rval->SetValue2(VarID_bool, &on);
        });
        // The function keeps a pointer to the fixture, because it adds to its Backups, and its own
        // copy of the answer.
        Registry.Add("M4TRio_Backup.BackupMapArea", [this, ok](CVar* args, CVar* rval) {
            std::string map, record, script;
            int x = 0, y = 0, cx = 0, cy = 0;
            CVarList* a = args->GetList();
            a->GetItemValueA("MapName", VarID_string, &map);
            a->GetItemValueA("x1", VarID_int, &x);
            a->GetItemValueA("y1", VarID_int, &y);
            a->GetItemValueA("cx", VarID_int, &cx);
            a->GetItemValueA("cy", VarID_int, &cy);
            a->GetItemValueA("RecordName", VarID_string, &record);
            a->GetItemValueA("RestoreScript", VarID_string, &script);
            // Puts map, corner, size, record name and restore script on one line, so a single
            // comparison covers the whole request; an empty script shows as "[]".
            Backups.push_back(map + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" +
                              std::to_string(cy) + " '" + record + "' [" + script + "]");
            return rval->SetValue2(VarID_bool, &ok);
        });
    }

    RecordingPixelHost Host;
    std::vector<std::string> Backups;
};

TEST_F(PixelDoubleClick, TextureReadsItsCompanionsAtTheirOwnScale)
{
    CMapWrap* tx = MakeMap("TX", 2048, 2048, MAPTYPE_RGB);
    CMapWrap* hf = MakeMap("HF", 1024, 1024, MAPTYPE_HF);
    ASSERT_TRUE(tx && hf);
    const float alt = 77.0f;
    // The texture is twice as wide as the height field, so its pixel (1001, 3) belongs to (500, 1)
    // here. A lookup at the unscaled place would not find 77.
    ASSERT_TRUE(hf->SetPixel(500, 1, &alt));
    Host.Shown = "TX";
    View_PixelDoubleClick(Host, true, 1001, 3);
    // There is no attributes or water map in this project, so altitude is the one line that
    // follows the heading.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Texture pixel (1001, 3)\nAlt = 77.0m"}));
}

TEST_F(PixelDoubleClick, WaterReadsHeightAndSalinityAtThePixelAndAttributesNeedTheirClimate)
{
    CMapWrap* wm = MakeMap("WM", 4, 4, MAPTYPE_WM);
    // Salinity lies in a map of its own as a fraction, so 0.25 is reported as 25%.
    CMapWrap* ws = MakeMap("WS", 4, 4, MAPTYPE_HF);
    ASSERT_TRUE(wm && ws);
    const WMPixel lake{6, WATER_LAKE, 0, 20.0f};
    ASSERT_TRUE(wm->SetPixel(1, 3, &lake));
    const float salt = 0.25f;
    ASSERT_TRUE(ws->SetPixel(1, 3, &salt));
    Host.Shown = "WM";
    View_PixelDoubleClick(Host, true, 1, 3);
    // Dry land with no height field says nothing.
    View_PixelDoubleClick(Host, true, 0, 0);
    // Two double-clicks, but one box: the second pixel adds none.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Water map pixel (1, 3)\nWater type = Lake\nWater level = "
                                                 "20.0m\nWaterBodyID = 6\nSalinity = 25%\n"}));

    // An attributes code whose climate the project lacks is reported, not shown.
    Env.Boxes.Clear();
    CMapWrap* am = MakeMap("AM", 4, 4, MAPTYPE_AM);
    const uint16_t code = 0x0203;
    ASSERT_TRUE(am->SetPixel(2, 2, &code));
    Host.Shown = "AM";
    View_PixelDoubleClick(Host, true, 2, 2);
    // The failure goes out as an error; the loop below then makes sure that no report was shown
    // along with it.
    EXPECT_TRUE(HasError("CM4TRView::OnLButtonDblClk error\r\nCannot retrieve climate and/or land type"));
    // The mask 0xF0 keeps the icon bits of the box style. Error boxes are allowed here, but none
    // with the information icon that a report would carry.
    for (const auto& box : Env.Boxes.Boxes())
        EXPECT_NE(box.Style & 0xF0u, static_cast<unsigned>(platform::MB_ICONINFORMATION)) << box.Text;
}

TEST_F(PixelDoubleClick, NothingOutsideTheMapOnNormalsOrUnderAnotherMapsBrush)
{
    MakeMap("TN", 4, 4, MAPTYPE_TN);
    MakeMap("HF", 4, 4, MAPTYPE_HF);
    DesignMap();
    Host.Shown = "TN";
    View_PixelDoubleClick(Host, true, 1, 1);
    Host.Shown = "HF";
    // The flag says the mouse is outside the map, so the position given with it must not be read.
    View_PixelDoubleClick(Host, false, -1, 1);
    EXPECT_TRUE(Boxes().empty());
    // The design brush is put down on the height field and kept on its map.
    Host.Mode = MOUSE_BRUSH_DM;
    // The brush belongs to DM while HF is shown, so the double-click returns the mouse to
    // MOUSE_INFO and does nothing more.
    View_PixelDoubleClick(Host, true, 1, 1);
    EXPECT_EQ(Host.Mode, MOUSE_INFO);
    Host.Mode = MOUSE_BRUSH_DM;
    // Written in small letters on purpose: the shown name has to match the brush's map without
    // regard to case, or the brush would be put down here too.
    Host.Shown = "dm";
    View_PixelDoubleClick(Host, true, 1, 1);
    EXPECT_EQ(Host.Mode, MOUSE_BRUSH_DM);
    EXPECT_TRUE(Boxes().empty());
    // The test sets Host.Mode directly, which leaves no entry, so the one mode change listed is
    // the one on the height field.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"mode 0"}));
}

TEST_F(PixelDoubleClick, ValueNamesSetTheChosenIndexUpToTheMapsLargestValue)
{
    CMapWrap* map = MakeMap("Zones", 4, 4, MAPTYPE_BYTE);
    // The pixel starts at 1, so the selector should open on entry 1, "grass".
    const uint8_t one = 1;
    ASSERT_TRUE(map->SetPixel(2, 2, &one));
    const auto addName = [&](const std::string& name) { return Host.Names.AddValue(VarID_string, name.c_str(), &name); };
    for (const char* name : {"none", "grass", "rock"})
        ASSERT_TRUE(addName(name));
    Host.Shown = "Zones";
    int pick = 300;
    // Holds pick by reference, so the later change to 2 takes effect without setting Choose again.
    Host.Choose = [&](CComboSelector& names) {
        (void)names.SetCurSelI(pick);
        return true;
    };
    // An index beyond 255 is never written: the selector is given 301 names.
    for (int i = 3; i <= 300; ++i)
        ASSERT_TRUE(addName("n" + std::to_string(i)));
    View_PixelDoubleClick(Host, true, 2, 2);
    uint8_t value = 0;
    ASSERT_TRUE(map->GetPixel(2, 2, &value));
    // Entry 300 does not fit a byte and would be cut to 300 - 256 = 44; the pixel has to keep its
    // 1 instead.
    EXPECT_EQ(value, 1);
    pick = 2;
    View_PixelDoubleClick(Host, true, 2, 2);
    ASSERT_TRUE(map->GetPixel(2, 2, &value));
    EXPECT_EQ(value, 2);
    // The selector was opened twice, both times on 1, but only the accepted choice redrew its
    // pixel.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"choose from 1", "choose from 1", "pixel 2,2"}));
}

TEST_F(PixelDoubleClick, DesignEditRefreshesTheViewOnlyWhenTheRangeChanges)
{
    CMapWrap* dm = DesignMap();
    Host.Shown = "DM";
    // 75 lies within the range of 50 to 100, so redrawing the one pixel is enough.
    int16_t next = 75;
    Host.Design = [&](uint8_t* pixel) {
        std::memcpy(pixel, &next, sizeof next);
        return true;
    };
    View_PixelDoubleClick(Host, true, 1, 1);
    EXPECT_EQ(Alt(dm, 1, 1), 75);
    EXPECT_TRUE(dm->GetMapFlag(MAPFLAG_MODIFIED));
    dm->SetMapFlag(MAPFLAG_MODIFIED, false);
    // -20 is below the lowest altitude so far, which changes the range of the map.
    next = -20;
    View_PixelDoubleClick(Host, true, 2, 1);
    EXPECT_EQ(Alt(dm, 2, 1), -20);
    EXPECT_TRUE(dm->GetMapFlag(MAPFLAG_MODIFIED));
    // The first edit redraws one pixel and the second the whole map, rebuilt, because a new range
    // can change how the other pixels look.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"pixel 1,1", "map rebuilt"}));
    // Cancel leaves everything.
    Host.Design = [](uint8_t*) { return false; };
    dm->SetMapFlag(MAPFLAG_MODIFIED, false);
    View_PixelDoubleClick(Host, true, 3, 3);
    EXPECT_EQ(Alt(dm, 3, 3), 100);
    // After a cancelled edit the map must not count as modified, even though the pixel buffer had
    // been handed out.
    EXPECT_FALSE(dm->GetMapFlag(MAPFLAG_MODIFIED));
}

TEST_F(PixelDoubleClick, EditsAreBackedUpAndAFailedBackupAsksFirst)
{
    CMapWrap* bytes = MakeMap("B", 4, 4, MAPTYPE_BYTE);
    // The quote in the name is what the restore script has to cope with, since it puts the map's
    // name between quotes.
    CMapWrap* quoted = MakeMap("Q\"x", 4, 4, MAPTYPE_BYTE);
    ASSERT_TRUE(bytes && quoted);
    uint8_t next = 9;
    // Reads next when it is called, so each step below sets a new value first.
    Host.Edit = [&](CVar& v) { return v.SetValue2(VarID_byte, &next); };
    const auto value = [](CMapWrap* map) {
        uint8_t v = 0;
        EXPECT_TRUE(map->GetPixel(1, 2, &v));
        return static_cast<int>(v);
    };

    // Without the backup plug-in the edit goes ahead unasked.
    Host.Shown = "B";
    // No backup function is registered yet, which is not treated as a failed backup: no box
    // appears.
    View_PixelDoubleClick(Host, true, 1, 2);
    EXPECT_EQ(value(bytes), 9);
    EXPECT_TRUE(Boxes().empty());

    // With it: one pixel backed up, the restore script refusing a name
    // that would break out of its quotes.
    BackupPlugin(true);
    next = 10;
    View_PixelDoubleClick(Host, true, 1, 2);
    Host.Shown = "Q\"x";
    View_PixelDoubleClick(Host, true, 1, 2);
    EXPECT_EQ(value(bytes), 10);
    EXPECT_EQ(value(quoted), 10);
    // Both pixels are backed up as a 1 x 1 area. For the quoted name only the script stays empty;
    // the backup and the edit still take place.
    EXPECT_EQ(Backups, (std::vector<std::string>{"B 1,2 1x1 'Edit B pixel 1, 2' [view.RefreshMap \"B\"]",
                                                 "Q\"x 1,2 1x1 'Edit Q\"x pixel 1, 2' []"}));
    EXPECT_TRUE(Boxes().empty());

    // A backup that fails: the user decides.
    BackupPlugin(false);
    Host.Shown = "B";
    next = 11;
    // The answer is queued before the double-click, because the box asks during the call. With No
    // the pixel keeps its 10.
    Env.Boxes.QueueAnswer(platform::IDNO);
    View_PixelDoubleClick(Host, true, 1, 2);
    EXPECT_EQ(value(bytes), 10);
    Env.Boxes.QueueAnswer(platform::IDYES);
    View_PixelDoubleClick(Host, true, 1, 2);
    EXPECT_EQ(value(bytes), 11);
    // One question for each failed backup; the earlier edits asked nothing.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].find("cannot be undone"), std::string::npos);
    // Five edits but four redraws: the fourth caption has none after it, since No stopped that
    // edit. The caption comes even then, so the value is entered before the backup is tried.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"Edit 8-bit pixel (1, 2)", "pixel 1,2", "Edit 8-bit pixel (1, 2)",
                                                    "pixel 1,2", "Edit 8-bit pixel (1, 2)", "pixel 1,2",
                                                    "Edit 8-bit pixel (1, 2)", "Edit 8-bit pixel (1, 2)", "pixel 1,2"}));
}
} // namespace
