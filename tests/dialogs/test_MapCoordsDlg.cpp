// The map coordinates dialog driven through its edits: relative ends,
// extents, the one-step corrections on OK and a picture of it.
#include <filesystem>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/view/CMapCoords_dlg.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
using CoordsDlg = CMapCoords_dlg;

// Adds two helpers to the dialog fixture: one reads the message shown last, the other makes an
// edit lose the focus without moving the real focus.
class MapCoordsDialog : public DialogTest
{
  protected:
    std::string LastBox() const
    {
        const auto boxes = Env->Boxes.Boxes();
        // No box gives an empty string, because back() on an empty vector is undefined; a test
        // that expects a message then fails on the comparison.
        return boxes.empty() ? std::string() : boxes.back().Text;
    }
    // The end edit loses the focus, as when the user tabs away.
    static void Leave(wxDialog& d, int id)
    {
        wxWindow* edit = GetDlgItem(&d, id);
        ASSERT_NE(edit, nullptr);
        wxFocusEvent lost(wxEVT_KILL_FOCUS, edit->GetId());
        lost.SetEventObject(edit);
        // ProcessEvent runs the handlers before it returns, so the caller can read the edit's
        // rewritten text at once without pumping events.
        edit->GetEventHandler()->ProcessEvent(lost);
    }
};
} // namespace

TEST_F(MapCoordsDialog, RelativeEndsCountFromTheStart)
{
    CoordsDlg dlg;
    dlg.Caption = "Select map area";
    dlg.X1 = 100;
    dlg.X2 = 120;
    dlg.Y1 = 5;
    dlg.Y2 = 9;
    ModalDriver driver;
    driver.Then([&](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Select map area");
        // Both ends belong to the area, so the extents are 120 - 100 + 1 = 21 and 9 - 5 + 1 = 5.
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_XEXTENT), "21 px");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_YEXTENT), "5 px");
        // In an end edit a leading plus counts from the start: 100 + 99 = 199, with an extent of
        // 199 - 100 + 1 = 100. The member already holds the sum while the edit has the focus; the
        // text is checked for 199 after the focus is lost.
        TypeText(&d, CoordsDlg::IDC_X2, "+99");
        EXPECT_EQ(dlg.X2, 199);
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_XEXTENT), "100 px");
        Leave(d, CoordsDlg::IDC_X2);
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_X2), "199");
        // An end before the start shows no extent; "+" elsewhere is a sign.
        TypeText(&d, CoordsDlg::IDC_Y2, "3");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_YEXTENT), "");
        // In the start edit "+2" is plainly 2, not 5 + 2. The end of 3 is no longer before it, so
        // the extent returns as 3 - 2 + 1 = 2.
        TypeText(&d, CoordsDlg::IDC_Y1, "+2");
        EXPECT_EQ(dlg.Y1, 2);
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_YEXTENT), "2 px");
        const std::string shot = SaveSnapshot(&d, "map_coords");
        // Only an expectation, so a failed snapshot still lets the step reach the click on OK that
        // ends DoModal.
        EXPECT_FALSE(shot.empty());
        if (!shot.empty())
        {
            const auto pictures = std::filesystem::path(M4TR_BINARY_DIR) / "program-images";
            std::filesystem::create_directories(pictures);
            std::filesystem::copy_file(shot, pictures / "map_coords_dialog.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        Click(&d, platform::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dlg.X2, 199);
    EXPECT_EQ(dlg.Y1, 2);
    EXPECT_EQ(dlg.Y2, 3);
    EXPECT_EQ(Env->Boxes.Count(), 0u);
}

TEST_F(MapCoordsDialog, OkCorrectsOneFaultAtATime)
{
    CMapWrap map;
    // The last valid column is 1023 and the last valid row 511, one less than the sizes given
    // here.
    ASSERT_TRUE(map.InitMap(1024, 512, MAPTYPE_BYTE));
    CoordsDlg dlg;
    dlg.AttachMap(&map);
    EXPECT_EQ(dlg.MapWidth, 1024);
    EXPECT_EQ(dlg.MapHeight, 512);
    ModalDriver driver;
    driver.Then([&](wxDialog& d) {
        TypeText(&d, CoordsDlg::IDC_X1, "300");
        TypeText(&d, CoordsDlg::IDC_X2, "200");
        TypeText(&d, CoordsDlg::IDC_Y1, "0");
        TypeText(&d, CoordsDlg::IDC_Y2, "511");
        // One click reports one fault, repairs it in the edits and leaves the dialog open. Here
        // the ends 300 and 200 change places.
        Click(&d, platform::IDOK);
        ASSERT_TRUE(d.IsModal());
        EXPECT_EQ(LastBox(), "Input error: x1 exceeds x2.");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_X1), "200");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_X2), "300");
        TypeText(&d, CoordsDlg::IDC_X2, "1024");
        Click(&d, platform::IDOK);
        ASSERT_TRUE(d.IsModal());
        EXPECT_EQ(LastBox(), "Input error: x2 exceeds map size.");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_X2), "1023");
        TypeText(&d, CoordsDlg::IDC_Y1, "-4");
        Click(&d, platform::IDOK);
        EXPECT_EQ(LastBox(), "Input error: y1 is smaller than 0.");
        EXPECT_EQ(TextOf(&d, CoordsDlg::IDC_Y1), "0");
        // Nothing is left to correct, so this fourth click closes the dialog and the count of
        // boxes stays at three.
        Click(&d, platform::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(Env->Boxes.Count(), 3u);
    EXPECT_EQ(dlg.X1, 200);
    EXPECT_EQ(dlg.X2, 1023);
    EXPECT_EQ(dlg.Y1, 0);
    EXPECT_EQ(dlg.Y2, 511);
}

// A null map leaves no size to check against, so ends such as 100000 pass as long as each start is
// not beyond its end.
TEST_F(MapCoordsDialog, WithoutAMapAnyOrderedRectangleIsAccepted)
{
    CoordsDlg dlg;
    dlg.AttachMap(nullptr);
    dlg.X1 = 5;
    dlg.X2 = 100000;
    dlg.Y1 = 7;
    dlg.Y2 = 90000;
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, platform::IDOK); });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(Env->Boxes.Count(), 0u);
    EXPECT_EQ(dlg.X2, 100000);
}
