// Where the program's windows open, as a window manager shows them: the main
// window, and the dialogs and boxes it opens, wholly on its screen and near
// it. Each test saves a picture of the whole screen under the build folder
// (dialog-images/placement_*.png). The main window starts where a window
// manager may put a new window, against the screen's bottom right corner,
// so that a dialog centred on it would hang off the screen.
#include <filesystem>
#include <string>
#include <vector>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/GtkFunctions.h"
#include "platform/gui/MessageBoxIcon.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/gui/WxMessageBox.h"
#include "support/gui/OpenDialogWatch.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/frame/LayerCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramWindows.h"
#include "vars/dialogs/CSelectVarDlg.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
std::string Text(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

wxRect Framed(const wxWindow* wnd)
{
    wxRect rect;
    return FramedScreenRect(wnd, rect) ? rect : wxRect();
}

class WindowPlacement : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        StartPlacingDialogs();
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        wxTheApp->SetTopWindow(Frame);
    }
    void TearDown() override
    {
        ProgramObjects().MainFrame = nullptr;
        wxTheApp->SetTopWindow(nullptr);
        Frame->Destroy();
        PumpEvents();
        StopPlacingDialogs();
        DialogTest::TearDown();
    }
    // The main window against the bottom right corner of the work area.
    void ShowFrameInTheCorner()
    {
        Area = ScreenWorkArea(nullptr);
        ASSERT_TRUE(ShowInTheCorner(Frame, wxSize(1024, 768))) << "the main window is at " << Text(Framed(Frame));
    }
    // Waits until the window is framed wholly on the screen, over the main
    // window; fails with where it is otherwise.
    void ExpectNearTheMainWindow(const wxWindow* wnd, const std::string& what)
    {
        const bool placed = WaitUntil(
            [&]
            {
                const wxRect r = Framed(wnd);
                return !r.IsEmpty() && Area.Contains(r) && r.Intersects(Framed(Frame));
            },
            10000);
        EXPECT_TRUE(placed) << what << " at " << Text(Framed(wnd)) << ", the main window at " << Text(Framed(Frame))
                            << ", the screen's work area " << Text(Area);
    }
    static std::filesystem::path Pictures() { return std::filesystem::path(M4TR_BINARY_DIR) / "dialog-images"; }

    CMainFrame* Frame = nullptr;
    wxRect Area;
};
} // namespace

TEST_F(WindowPlacement, MainWindowOpensCentredAndWhollyOnItsScreen)
{
    Area = ScreenWorkArea(nullptr);
    Frame->ShowAtStart();
    const bool placed = WaitUntil(
        [&]
        {
            const wxRect r = Framed(Frame);
            const wxPoint middle(r.x + r.width / 2, r.y + r.height / 2);
            const wxPoint areaMiddle(Area.x + Area.width / 2, Area.y + Area.height / 2);
            return !r.IsEmpty() && Area.Contains(r) && std::abs(middle.x - areaMiddle.x) <= 2 &&
                   std::abs(middle.y - areaMiddle.y) <= 2;
        },
        10000);
    EXPECT_TRUE(placed) << "the main window at " << Text(Framed(Frame)) << " on " << Text(Area);
    SaveScreenSnapshot(Pictures(), "placement_main_window");
}

TEST_F(WindowPlacement, LayerChoiceOpensOverTheMainWindowWithEveryMapAndItsWholeCaption)
{
    ShowFrameInTheCorner();
    const std::vector<std::string> maps = {"Heightfield",   "Design map",      "Water map", "Attributes map",
                                           "Light map",     "Texture map",     "Alpha_1",   "Alpha_2",
                                           "Terrain normals", "Detail texture"};
    std::vector<bool> selected(maps.size(), false);
    selected[0] = true;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            ExpectNearTheMainWindow(&d, "the layer choice");
            // Every map on a line of its own, none cut at the list's foot;
            // the caption, the list and the buttons pass the layout check.
            auto* list = GetDlgItemAs<wxListBox>(&d, CSelectVarDlg::IDC_LIST);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetCount(), maps.size());
            SaveSnapshot(&d, "CSelectVarDlg_layers");
            SaveScreenSnapshot(Pictures(), "placement_select_layer");
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_FALSE(ProgramWindows().LayerDialogs().ChooseLayers(*Frame, "CMainFrame::OnExportExportmap",
                                                              "Select layer to export", maps, selected));
    EXPECT_TRUE(driver.Done());
}

TEST_F(WindowPlacement, FileChooserOpensWhollyOnTheScreenOverItsOwner)
{
    ShowFrameInTheCorner();
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            ExpectNearTheMainWindow(&d, "the file chooser");
            SaveScreenSnapshot(Pictures(), "placement_file_chooser");
            d.EndModal(wxID_CANCEL);
        });
    std::string path;
    EXPECT_FALSE(ProgramWindows().LayerDialogs().AskFile(*Frame, false, "png", "PNG image (*.png)|*.png|",
                                                         "Save map layer as...", path));
    EXPECT_TRUE(driver.Done());
}

TEST_F(WindowPlacement, ErrorBoxOpensOverTheMainWindowWithTheErrorSign)
{
    ShowFrameInTheCorner();
    // The box while it runs; a timer looks at it and closes it.
    OpenDialogWatch watch;
    std::string icon;
    bool looked = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER,
              [&](wxTimerEvent&)
              {
                  if (looked || !watch.Open || !watch.Open->GetHandle() || Framed(watch.Open).IsEmpty())
                      return;
                  looked = true;
                  look.Stop();
                  ExpectNearTheMainWindow(watch.Open, "the error box");
                  using GetImageFn = void* (*)(void*);
                  using IconNameFn = void (*)(void*, const char**, int*);
                  const auto getImage = GtkFunction<GetImageFn>("gtk_message_dialog_get_image");
                  const auto iconName = GtkFunction<IconNameFn>("gtk_image_get_icon_name");
                  ASSERT_TRUE(getImage && iconName);
                  void* image = getImage(watch.Open->GetHandle());
                  const char* name = nullptr;
                  int size = 0;
                  if (image && GtkIsA(image, "gtk_image_get_type"))
                      iconName(image, &name, &size);
                  icon = name ? name : "";
                  SaveScreenSnapshot(Pictures(), "placement_error_box");
                  using ResponseFn = void (*)(void*, int);
                  GtkFunction<ResponseFn>("gtk_dialog_response")(watch.Open->GetHandle(), -5 /* GTK_RESPONSE_OK */);
              });
    look.Start(50);
    CWxMessageBoxSink boxes;
    EXPECT_EQ(boxes.Show("Cannot export map: Map is busy", "M4TR", platform::MB_OK | platform::MB_ICONERROR),
              platform::IDOK);
    EXPECT_TRUE(looked) << "the box was not seen";
    EXPECT_EQ(icon, "dialog-error") << "the box shows no error sign: is the icon theme installed?";
}
