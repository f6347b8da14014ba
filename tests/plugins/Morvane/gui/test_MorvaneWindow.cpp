// The mesh viewer plug-in loaded as the program loads it, its window on the
// test display with Mesa's OpenGL: a known mesh drawn where the camera puts
// it (read back from the frame), the refusals while the window is open, the
// render mode kept in the settings, and the height field viewed through the
// decimation dialog. The frames are saved under the build folder
// (program-images/morvane_*.png) for a person to look at.
#include "MeshPluginsGuiEnv.h"

using namespace mesh_gui_test;

namespace
{
using MorvaneWindow = MeshPluginsTest;
} // namespace

TEST_F(MorvaneWindow, DrawsTheMeshWhereTheCameraLooksAndRefusesChangesWhileOpen)
{
    const float still = 0.0f;
    SetLocalSetting("SpinSpeed", VarID_float, &still);
    // Looking straight down from 50 above the origin, +y up on the screen:
    // a square right of the origin fills the right half only.
    bool done = false;
    ASSERT_TRUE(Call("Morvane.LoadMesh", {{VarID_hvar, 0, SquareMesh(4, 30, -8, 8)}, {VarID_uint, 1}}, &done));
    ASSERT_TRUE(done) << Log();
    ASSERT_TRUE(Call("Morvane.SetCameraPos", {F(0), F(0), F(50), F(0), F(-90)}, &done));
    EXPECT_TRUE(done);
    // Four items: refused, the camera stays.
    EXPECT_FALSE(Call("Morvane.SetCameraPos", {F(0), F(0), F(900), F(0)}));
    ASSERT_TRUE(Call("Morvane.ShowWnd", {}, &done));
    ASSERT_TRUE(done);
    ASSERT_TRUE(WaitUntil([] { return ViewerWindow() != nullptr; }));
    EXPECT_TRUE(Shown());
    EXPECT_NE(Log().find("User OpenGL version: "), std::string::npos);
    EXPECT_EQ(Log().find("OpenGL 1.2 is not supported"), std::string::npos);

    int w = 0, h = 0;
    std::vector<uint8_t> frame = Frame(ViewerWindow(), w, h);
    ASSERT_GT(w, 32);
    ASSERT_GT(h, 32);
    EXPECT_TRUE(Lit(frame, w, w * 3 / 4, h / 2));
    EXPECT_FALSE(Lit(frame, w, w / 4, h / 2));
    EXPECT_FALSE(Lit(frame, w, w * 3 / 4, h - 3)); // above the square's top edge
    SavePicture(frame, w, h, "morvane_square.png");

    // While open no mesh is taken, and a modal run is refused.
    ASSERT_TRUE(Call("Morvane.LoadMesh", {{VarID_hvar, 0, SquareMesh(-30, -4, -8, 8)}, {VarID_uint, 0}}, &done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(Call("Morvane.DoModal", {}, &done));
    EXPECT_FALSE(done);
    // A handle that is no list is refused outright.
    CVar number;
    ASSERT_TRUE(number.Create(VarID_int, "n"));
    EXPECT_FALSE(Call("Morvane.LoadMesh", {{VarID_hvar, 0, &number}, {VarID_uint, 0}}));

    // The anaglyph item, twice: the mode goes back to 0; hiding stores it.
    auto toggle = [] {
        wxCommandEvent e(wxEVT_MENU, 32778);
        ViewerWindow()->ProcessWindowEvent(e);
    };
    toggle();
    frame = Frame(ViewerWindow(), w, h);
    EXPECT_TRUE(Lit(frame, w, w * 3 / 4, h / 2));
    SavePicture(frame, w, h, "morvane_anaglyph.png");
    ASSERT_TRUE(Call("Morvane.HideWnd", {}, &done));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(StoredRenderMode(), 1);
    ASSERT_TRUE(Call("Morvane.ToggleWnd", {}));
    EXPECT_TRUE(Shown());
    toggle();
    ASSERT_TRUE(Call("Morvane.ToggleWnd", {}));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(StoredRenderMode(), 0);
    EXPECT_EQ(Log().find("glDrawScene error"), std::string::npos) << Log();
}

TEST_F(MorvaneWindow, ViewsTheHeightFieldThroughTheDecimationDialogAndForgetsTheMeshAfterwards)
{
    MakeHF(256, 128);
    bool sawDecimator = false, sawViewer = false;
    ModalDriver driver;
    driver
        .Then([&](wxDialog& dlg) {
            sawDecimator = dlg.GetTitle() == "Mesh Decimator";
            // Flags 258: no preview from inside the viewer's own command.
            EXPECT_FALSE(platform::gui::GetDlgItem(&dlg, 10006)->IsShown());
            EXPECT_EQ(TextOf(&dlg, 10000), "2.5");
            Click(&dlg, platform::IDOK);
        })
        .Then([&](wxDialog& dlg) {
            sawViewer = dlg.GetTitle() == "Morvane mesh viewer";
            ASSERT_TRUE(WaitUntil([] { return ViewerWindow() != nullptr; }));
            int w = 0, h = 0;
            const std::vector<uint8_t> frame = Frame(&dlg, w, h);
            ASSERT_GT(w, 32);
            // The map lies ahead and below: the middle of the picture shows it.
            EXPECT_TRUE(Lit(frame, w, w / 2, h / 2));
            SavePicture(frame, w, h, "morvane_heightfield.png");
            dlg.Close();
        });
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("Morvane.ViewHF");
    ASSERT_NE(pFunc, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval)) << Log();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(sawDecimator);
    EXPECT_TRUE(sawViewer);
    EXPECT_FALSE(Shown());
    // The mesh was the command's and is gone: showing the window again draws
    // nothing rather than the deleted mesh.
    bool done = false;
    ASSERT_TRUE(Call("Morvane.ShowWnd", {}, &done));
    EXPECT_TRUE(done);
    PumpEvents(10);
    EXPECT_EQ(Log().find("CMorvaneDlg::"), std::string::npos) << Log();
}

TEST_F(MorvaneWindow, AHeightFieldWithoutPixelsIsRefusedInABox)
{
    MakeHF(0, 0);
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("Morvane.ViewHF");
    ASSERT_NE(pFunc, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The heightfield is not initialised!");
}
