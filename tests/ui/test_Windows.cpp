// The program's windows in this process: the about box (also rendered to a
// picture under the build folder), the main window's title and plug-in menus,
// the shared widgets and the controls made from variables.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "support/gui/RecordingWindows.h"
#include "app/CM4TRApp.h"
#include "app/dialogs/CCacheManagerDlg.h"
#include "base/ProgramState.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "project/model/CurrentProject.h"
#include "support/LogEnv.h"
#include "support/gui/ToolkitStart.h"
#include "support/gui/WindowSnapshot.h"
#include "ui/about/AboutDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/widgets/BrowseForFolder.h"
#include "ui/widgets/ClrButton.h"
#include "ui/widgets/CommonCtrl.h"
#include "ui/widgets/InPlaceCombo.h"
#include "ui/widgets/ReadOnlyEdit.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

namespace fs = std::filesystem;
using m4tr::test::LogEnv;

namespace
{
// The toolkit once for the whole test program, with the common controls
// its windows are built from.
void RegisterCommonControls()
{
    // One type id stands for the whole group: when it is registered already, the group is not
    // registered a second time. ASSERT_TRUE leaves the function with a plain return, so the
    // function has to stay void.
    if (!VARFAC_IsTypeRegistered(VarID_ComUI_Ctrl))
    {
        ASSERT_TRUE(UI_RegisterCommonControlTypes());
    }
}
// The registration runs while the globals are being initialised, before main starts the tests.
// GoogleTest takes ownership of the environment object, so nothing here deletes it; the variable
// exists only to make the call happen.
const auto* const g_Toolkit = ::testing::AddGlobalTestEnvironment(
    new m4tr::test::ToolkitTestEnvironment("test_ui", true, &RegisterCommonControls));

// Lets the toolkit draw what is pending.
void Settle()
{
    // One pass is not enough, because the window system may answer a request with further events.
    // Twenty rounds with a 10 ms pause wait at least 200 ms in all. The true argument lets a
    // nested yield return quietly instead of raising an assertion.
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// The pixels of a drawing made by the callback on a bitmap of the size.
template <class Draw> wxImage Paint(int width, int height, Draw&& draw)
{
    // A new bitmap has undefined contents, so a test may only rely on pixels that its callback has
    // painted.
    wxBitmap bitmap(width, height, 24);
    {
        // The inner block ends the device context before the conversion: a bitmap must no longer
        // be selected into a context when its pixels are read.
        wxMemoryDC dc(bitmap);
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

// Colours compare and print as "#RRGGBB".
std::string PixelAt(const wxImage& img, int x, int y)
{
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

std::string Html(const wxColour& c)
{
    return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

// Only exact matches count, so a pixel blended at the smooth edge of a letter is not taken for the
// text colour. The search stops at the first hit.
bool HasColour(const wxImage& img, const wxColour& c)
{
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (PixelAt(img, x, y) == Html(c))
                return true;
    return false;
}

// Puts a chosen version and build date into the shared program state and restores the former
// values when it goes out of scope, including when a failed ASSERT leaves the test early. Windows
// that read the version must be created while it is alive.
class VersionScope
{
  public:
    // The member initialisers copy the current values before the body overwrites them. Moving
    // these reads into the body after SetVersion would save the new values and make the destructor
    // restore nothing.
    VersionScope(int major, int minor, int kind, int build, const char* date)
        : m_Major(ProgramState().VersionMajor), m_Minor(ProgramState().VersionMinor), m_Kind(ProgramState().BuildKind),
          m_Build(ProgramState().BuildNumber), m_Date(ProgramState().BuildDate)
    {
        theApp().SetVersion(major, minor, kind, build);
        ProgramState().BuildDate = date;
    }
    ~VersionScope()
    {
        theApp().SetVersion(m_Major, m_Minor, m_Kind, m_Build);
        ProgramState().BuildDate = m_Date;
    }

  private:
    int m_Major, m_Minor, m_Kind, m_Build;
    std::string m_Date;
};
} // namespace

TEST(CAboutDlg, ShowsVersionAndBuildDateAndLinksTheLicence)
{
    // Has to come before the dialog is created: the text checked right after construction already
    // contains these values.
    VersionScope version(2, 9, 3, 1, "5-Mar-2012");
    ProgramState().ExeDir = "/opt/m4tr";
    std::vector<std::string> opened;
    // Replaces the opening of links by a recorder, so the click below starts no outside program
    // and its target can be compared.
    m4tr::test::TestWindows().LinkOpener = [&](const std::string& target) {
        opened.push_back(target);
        return true;
    };

    auto* dlg = new CAboutDlg(nullptr);
    EXPECT_EQ(dlg->GetTitle(), "About M4TR");
    // Major 2 and minor 9 are padded to two digits, giving "02.09", and kind 3 with build 1 gives
    // "release build 1 " with a space kept before the line end. AppText holds "\r\n" line ends,
    // while the control below gives back plain "\n".
    EXPECT_EQ(dlg->AppText, "M4TR terrain generator and editor\r\n\r\nVersion: 02.09 x64 release build 1 \r\nBuild "
                            "date: 5-Mar-2012");
    auto* appText = platform::gui::GetDlgItemAs<wxTextCtrl>(dlg, CAboutDlg::IDC_APP_TEXT);
    ASSERT_NE(appText, nullptr);
    EXPECT_EQ(appText->GetValue().utf8_string(),
              "M4TR terrain generator and editor\n\nVersion: 02.09 x64 release build 1 \nBuild date: 5-Mar-2012");
    EXPECT_FALSE(appText->IsEditable());
    auto* licence = platform::gui::GetDlgItemAs<wxTextCtrl>(dlg, CAboutDlg::IDC_LICENSE_TEXT);
    ASSERT_NE(licence, nullptr);
    EXPECT_FALSE(licence->GetValue().IsEmpty());

    dlg->Show();
    Settle();
    ASSERT_NE(dlg->Link, nullptr);
    EXPECT_EQ(dlg->Link->GetWindowText(), "View license text");
    EXPECT_EQ(dlg->Link->GetTarget(), "/opt/m4tr/M4TR_EULA.rtf");
    EXPECT_TRUE(dlg->Link->IsShown());
    // The margins are dialog units and depend on the dialog's font, so they are converted before
    // being compared with pixels. The link belongs at the bottom left: its top is the client
    // height less its own height and less the lower margin.
    const wxPoint margin = dlg->ConvertDialogToPixels(wxPoint(7, 6));
    EXPECT_EQ(dlg->Link->GetPosition().x, margin.x);
    EXPECT_EQ(dlg->Link->GetPosition().y, dlg->GetClientSize().y - dlg->Link->GetClientSize().y - margin.y);
    // Calls the click handler directly, with a point just inside the link's top left corner, so
    // the test does not depend on the mouse or on which window has the focus.
    dlg->Link->OnClickAt(wxPoint(1, 1));
    EXPECT_EQ(opened, (std::vector<std::string>{"/opt/m4tr/M4TR_EULA.rtf"}));

    // A picture of the box for a person to look at.
    const wxSize size = dlg->GetSize();
    wxBitmap shot(size.x, size.y, 24);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        // Copies from the screen, not from the dialog, so the picture includes the title bar and
        // border. The dialog must be visible and painted by now, which the Settle call after Show
        // sees to.
        mem.Blit(0, 0, size.x, size.y, &screen, dlg->GetScreenPosition().x, dlg->GetScreenPosition().y);
    }
    const fs::path png = fs::path(M4TR_BINARY_DIR) / "tests" / "about_box.png";
    // SaveFile creates no folders, so the "tests" folder must already exist under the build
    // folder.
    ASSERT_TRUE(shot.ConvertToImage().SaveFile(png.string(), wxBITMAP_TYPE_PNG));
    // Loading the file again shows that it can be decoded and that the whole dialog size was
    // written.
    wxImage back(png.string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(back.GetSize(), size);

    dlg->Destroy();
    // The recorder refers to the local vector, which ends with this test, so it must not stay
    // installed for later ones.
    m4tr::test::TestWindows().LinkOpener = nullptr;
    ProgramState().ExeDir.clear();
}

TEST(CAboutDlg, ReleaseBuildZeroHasNoBuildPart)
{
    VersionScope version(2, 9, 3, 0, "5-Mar-2012");
    auto* dlg = new CAboutDlg(nullptr);
    // With build 0 the words "release build" drop out too, but the space after "x64" stays. The
    // search covers only the version and date lines, not the product line above them.
    EXPECT_NE(dlg->AppText.find("\r\n\r\nVersion: 02.09 x64 \r\nBuild date: 5-Mar-2012"), std::string::npos)
        << dlg->AppText;
    dlg->Destroy();
}

TEST(CMainFrame, TitleShowsProjectProductAndVersion)
{
    struct Case
    {
        int Kind, Build;
        const char* Title;
    };
    // Each kind treats the build number differently: kind 0 shows it, kind 1 shows it only from 2
    // upwards, kind 2 joins it to "RC", and kind 3 leaves it out. So kind 1 with build 0 or 1
    // gives "beta", while build 2 gives "beta 2".
    const Case cases[] = {
        {0, 7, "Terrain - M4TR 02.09 dev build 7 (x64)"}, {1, 0, "Terrain - M4TR 02.09 beta (x64)"},
        {1, 1, "Terrain - M4TR 02.09 beta (x64)"},        {1, 2, "Terrain - M4TR 02.09 beta 2 (x64)"},
        {2, 3, "Terrain - M4TR 02.09 RC3 (x64)"},         {3, 1, "Terrain - M4TR 02.09 (x64)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::FormatTitle("Terrain", 2, 9, c.Kind, c.Build), c.Title);
}

TEST(CMainFrame, PluginMenuTreesBecomeMenus)
{
    LogEnv log;
    CVarList& tree = SettingsTree();
    // These numbers become the menu ids by adding 1000: Convert gets 1000, Flatten 1001 and To
    // disk 1002, which is how the checks below find the items.
    const int convert = 0, flatten = 1, exporter = 2;
    // In the path after "Menu.Tree", the first part names a top-level menu, the next one a
    // submenu, and the last one the item itself. The stored int is the item's number.
    ASSERT_TRUE(tree.SetItemValueA("Qelmite.Menu.Tree.Extensions.Tools.Convert", VarID_int, &convert));
    ASSERT_TRUE(tree.SetItemValueA("Qelmite.Menu.Tree.Operations.Heightfield.Flatten", VarID_int, &flatten));
    ASSERT_TRUE(tree.SetItemValueA("Qelmite.Menu.Tree.File.Export.To disk", VarID_int, &exporter));

    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    frame->UpdateExtensionMenu();
    wxMenuBar* bar = frame->GetMenuBar();
    // The positions used below (0, 3, 6) depend on the order of the menus in the bar, so the count
    // is checked before any of them is fetched.
    ASSERT_EQ(bar->GetMenuCount(), 13u);

    wxMenu* extensions = bar->GetMenu(6);
    ASSERT_EQ(extensions->GetMenuItemCount(), 3u) << "manager, separator, Tools";
    // The program's own commands carry a translated id in the menu, so the id is turned back into
    // the command number first. The ids of the plug-in items are compared as they are.
    EXPECT_EQ(CommandFromMenuId(extensions->FindItemByPosition(0)->GetId()), 33030);
    wxMenuItem* tools = extensions->FindItemByPosition(2);
    ASSERT_NE(tools->GetSubMenu(), nullptr);
    EXPECT_EQ(tools->GetItemLabelText(), "Tools");
    EXPECT_EQ(tools->GetSubMenu()->FindItemByPosition(0)->GetId(), 1000);
    EXPECT_EQ(tools->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText(), "Convert");

    // Merged into the existing "&Heightfield" submenu, not a new one.
    wxMenu* operations = bar->GetMenu(3);
    // Counts matching submenus instead of stopping at the first, so that a second "Heightfield"
    // next to the original would show up as 2. GetItemLabelText drops the "&", which lets the
    // plain name match.
    int heightfieldMenus = 0;
    for (wxMenuItem* item : operations->GetMenuItems())
        if (item->GetItemLabelText() == "Heightfield")
        {
            ++heightfieldMenus;
            EXPECT_NE(item->GetSubMenu()->FindItem(1001), nullptr);
        }
    EXPECT_EQ(heightfieldMenus, 1);
    wxMenuItem* exportMenu = bar->GetMenu(0)->FindItemByPosition(9);
    ASSERT_NE(exportMenu->GetSubMenu(), nullptr);
    EXPECT_EQ(exportMenu->GetItemLabelText(), "Export");
    EXPECT_NE(exportMenu->GetSubMenu()->FindItem(1002), nullptr);

    // A rebuild starts again from the manager item.
    frame->UpdateExtensionMenu();
    // Without clearing first, the second call would append to the three entries already there. The
    // menu pointer fetched before the rebuild is used again, so the rebuild has to refill the same
    // menu object and not replace it.
    EXPECT_EQ(extensions->GetMenuItemCount(), 3u);

    // Cleared before the frame goes, so that events handled in Settle cannot reach a destroyed
    // window through the shared pointer.
    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    Settle();
    // The settings tree outlives the test. Removing the root entry takes the three items below it
    // along, and they cannot appear in the menus of a later test.
    tree.DeleteItemA("Qelmite");
}

TEST(CMainFrame, EveryToolbarButtonShowsAPictureOfItsOwn)
{
    LogEnv log;
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    frame->SetSize(1100, 300);
    frame->Show(true);
    Settle();
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);

    // Each button's picture: a drawing of ours, unlike every other button's.
    std::vector<std::string> pictures;
    int buttons = 0;
    for (size_t i = 0; i < toolbar->GetToolsCount(); ++i)
    {
        // Separators are part of the tools count, so they are skipped before the picture checks
        // and before the button is counted.
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
        ASSERT_NE(tool, nullptr);
        if (tool->IsSeparator())
            continue;
        ++buttons;
        // Adds the tooltip to a failure message, since the checks in this loop would otherwise not
        // say which button they concern.
        SCOPED_TRACE(tool->GetShortHelp().utf8_string());
        const wxBitmap bitmap = tool->GetNormalBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(24, 24));
        wxImage image = bitmap.ConvertToImage();
        // Must hold before the loop below, because reading alpha values from an image without an
        // alpha channel is an error.
        ASSERT_TRUE(image.HasAlpha());
        int clear = 0, drawn = 0;
        // Collects the picture as raw red, green, blue and alpha bytes, 24 * 24 * 4 = 2304 of
        // them, so two pictures can be compared as plain strings.
        std::string pixels;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const uint8_t px[4] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                                       image.GetAlpha(x, y)};
                // Only fully clear and fully opaque pixels are counted; the half-transparent ones
                // of a smooth edge belong to neither group.
                clear += px[3] == 0 ? 1 : 0;
                drawn += px[3] == 255 ? 1 : 0;
                pixels.append(reinterpret_cast<const char*>(px), 4);
            }
        // A shape on a clear ground, not a filled face with a label.
        EXPECT_GT(clear, 24);
        EXPECT_GT(drawn, 24);
        // The search comes before the push_back, otherwise each picture would find itself. An
        // earlier button with identical pixels makes the count 1.
        EXPECT_EQ(std::count(pictures.begin(), pictures.end(), pixels), 0) << "the same picture as another button";
        pictures.push_back(pixels);
    }
    EXPECT_EQ(buttons, 21);
    // Building and showing the frame must not have written a message to the log view.
    EXPECT_TRUE(log.LogView.Texts().empty());

    // Tooltips, and the status-line prompts where they say more.
    const struct
    {
        int Command;
        const char* Tip;
        const char* Prompt;
    } helps[] = {{32839, "Save project", "Save all maps in the project"},
                 {32863, "Zoom all the way out", "Zoom all the way out"},
                 {33072, "View map in 3D", "View the map in the Tessaron 3D renderer"}};
    for (const auto& h : helps)
    {
        const wxToolBarToolBase* tool = toolbar->FindById(MenuIdFromCommand(h.Command));
        ASSERT_NE(tool, nullptr) << h.Command;
        EXPECT_EQ(tool->GetShortHelp().utf8_string(), h.Tip);
        EXPECT_EQ(tool->GetLongHelp().utf8_string(), h.Prompt);
    }

    const fs::path dir = fs::path(M4TR_BINARY_DIR) / "program-images";
    // An empty result counts as a failed snapshot.
    EXPECT_FALSE(m4tr::test::SaveWindowSnapshot(toolbar, dir, "main_toolbar", true).empty());

    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    Settle();
}

TEST(CClrButton, DisabledButtonShowsDisabledFaceAndEmbossedCaption)
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "host");
    auto* button = new CClrButton(parent, wxID_ANY, "Caption", wxDefaultPosition, wxSize(120, 40));
    const wxColour red(255, 0, 0), face(0, 0, 200), disabled(0, 160, 0);
    button->SetColours(red, face, disabled);
    CClrButton::State state;
    state.Disabled = true;
    // Draws straight into a bitmap with a state given by the test, so the host frame is never
    // shown and the result does not depend on the mouse or focus.
    const wxImage img = Paint(120, 40, [&](wxDC& dc) { button->DrawItem(dc, wxRect(0, 0, 120, 40), state); });
    // The point (5, 5) lies inside the frame and clear of the caption, so it shows the face colour
    // alone.
    EXPECT_EQ(PixelAt(img, 5, 5), Html(disabled));
    // The embossed caption is made of two colours, white and mid grey, and both have to be
    // present.
    EXPECT_TRUE(HasColour(img, *wxWHITE));
    EXPECT_TRUE(HasColour(img, wxColour(128, 128, 128)));
    EXPECT_FALSE(HasColour(img, red)) << "the text colour is not used while disabled";
    EXPECT_FALSE(HasColour(img, face));

    state = {};
    const wxImage up = Paint(120, 40, [&](wxDC& dc) { button->DrawItem(dc, wxRect(0, 0, 120, 40), state); });
    EXPECT_EQ(PixelAt(up, 0, 0), Html(button->Highlight)) << "raised frame";
    // The last pixel of a 120 by 40 button is (119, 39); a raised frame is light at the top left
    // and dark at the bottom right.
    EXPECT_EQ(PixelAt(up, 119, 39), Html(button->DarkShadow));
    EXPECT_EQ(PixelAt(up, 5, 5), Html(face));
    EXPECT_TRUE(HasColour(up, red));
    state.Pressed = true;
    const wxImage down = Paint(120, 40, [&](wxDC& dc) { button->DrawItem(dc, wxRect(0, 0, 120, 40), state); });
    EXPECT_EQ(PixelAt(down, 0, 0), Html(button->DarkShadow)) << "sunken frame";
    EXPECT_EQ(PixelAt(down, 1, 1), Html(button->Shadow));
    state = {};
    state.Default = true;
    const wxImage def = Paint(120, 40, [&](wxDC& dc) { button->DrawItem(dc, wxRect(0, 0, 120, 40), state); });
    // The default button gets a black outline, which moves the raised frame one pixel inwards: the
    // highlight found at (0, 0) before is now at (1, 1).
    EXPECT_EQ(PixelAt(def, 0, 0), Html(*wxBLACK));
    EXPECT_EQ(PixelAt(def, 1, 1), Html(button->Highlight));

    // Without a third colour the disabled face goes back to the system's button colour and
    // replaces the green set above.
    button->SetColour(red, face);
    EXPECT_EQ(button->DisabledFaceColour, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    parent->Destroy();
}

TEST(SharedWidgets, ReadOnlyEditAndFolderBrowser)
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "host");
    auto* edit = new CReadOnlyEdit(parent, wxID_ANY, "text");
    edit->SetTextColour(wxColour(0, 0, 180));
    EXPECT_FALSE(edit->GetOwnBkColour().has_value()) << "no background colour yet: the default shows";
    EXPECT_EQ(edit->GetForegroundColour(), wxColour(0, 0, 180));
    edit->SetBkColour(*wxWHITE);
    EXPECT_EQ(edit->GetBackgroundColour(), *wxWHITE);
    // The result is the setting before the call: colours were on, so switching them off returns
    // true, and switching them on again returns false.
    EXPECT_TRUE(edit->EnableColours(false));
    EXPECT_FALSE(edit->EnableColours(true));

    char small[100] = "untouched";
    // The first call passes a real buffer of only 100 bytes, the second a size of 300 without a
    // buffer. Both are refused, and the refused buffer keeps its text.
    EXPECT_FALSE(BrowseForFolder(parent, "/tmp", small, sizeof(small)));
    EXPECT_STREQ(small, "untouched");
    EXPECT_FALSE(BrowseForFolder(parent, "/tmp", nullptr, 300));
    parent->Destroy();
}

TEST(CShellLinkCtrl, TextColourSizeAndPlace)
{
    auto* dlg = new wxDialog(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(400, 300));
    auto* link = new CShellLinkCtrl;
    EXPECT_FALSE(link->Show()) << "not created yet";
    // With an empty target the control is a plain label: normal button text colour and no
    // underline. Setting a target afterwards turns it into a link.
    ASSERT_TRUE(link->Create(dlg, "Plain caption", ""));
    EXPECT_FALSE(link->Create(dlg, "again", "")) << "created once";
    EXPECT_EQ(link->GetTextColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    EXPECT_FALSE(link->GetTextFont().GetUnderlined());
    EXPECT_FALSE(link->IsShown()) << "hidden until shown";
    link->SetTarget("https://example.org/");
    EXPECT_EQ(link->GetTextColour(), wxColour(0, 102, 204));
    EXPECT_TRUE(link->GetTextFont().GetUnderlined());
    EXPECT_TRUE(link->Show());
    dlg->Show();
    Settle();
    EXPECT_EQ(link->GetClientSize(), link->GetTextSize()) << "sized to its text";

    // The distances are dialog units, and the two flags measure them from the right and bottom
    // edges. The control's own width and height are therefore subtracted as well, as in the
    // expected values below.
    ASSERT_TRUE(link->PlaceInDialog(5, 5, CShellLinkCtrl::PLACE_FROM_RIGHT | CShellLinkCtrl::PLACE_FROM_BOTTOM));
    const wxPoint du = dlg->ConvertDialogToPixels(wxPoint(5, 5));
    EXPECT_EQ(link->GetPosition().x, dlg->GetClientSize().x - link->GetClientSize().x - du.x);
    EXPECT_EQ(link->GetPosition().y, dlg->GetClientSize().y - link->GetClientSize().y - du.y);

    // Giving a size explicitly ends the automatic sizing, so the longer caption set next must not
    // widen the control.
    link->SetWindowPos(10, 10, 30, 12, 0);
    EXPECT_FALSE(link->IsAutoSize());
    link->SetWindowText("a much longer caption than thirty pixels");
    EXPECT_EQ(link->GetSize(), wxSize(30, 12)) << "an explicit size stays";

    std::vector<std::string> opened;
    m4tr::test::TestWindows().LinkOpener = [&](const std::string& t) {
        opened.push_back(t);
        return true;
    };
    link->OnClickAt(wxPoint(link->GetTextSize().x + 5, 1)); // beside the text
    EXPECT_TRUE(opened.empty());
    link->OnClickAt(wxPoint(2, 2));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/"}));
    m4tr::test::TestWindows().LinkOpener = nullptr;
    dlg->Destroy();
}

namespace
{
// The callback gets no context pointer of its own, so it reports through these globals. A test has
// to clear the list before the step it wants to observe.
std::vector<std::string> g_Events;
bool g_CheckAtEvent = false;
void RecordEvent(const char* name, CCommonCtrl* ctrl)
{
    g_Events.push_back(name);
    // Reads the check box from inside the callback, which shows whether the new state was stored
    // before the callback ran. Reading it after the event would not show that order.
    if (auto* check = dynamic_cast<CCommonCtrl_Check*>(ctrl))
        g_CheckAtEvent = check->GetCheck();
}

// Creates a control of the given type in the dialog's list and returns it, or null when the
// creation fails. The cast from void* is unchecked, so T must be the class that belongs to the id.
template <class T> T* AddCtrl(CCommonCtrl_Dlg& dlg, VarID id, const char* name)
{
    void* pData = nullptr;
    if (!dlg.GetCtrlList()->CreateData(id, name, &pData))
        return nullptr;
    return static_cast<T*>(pData);
}
} // namespace

TEST(CCommonCtrl, DialogShowsItsControlsAndRoutesTheirEvents)
{
    LogEnv log;
    g_Events.clear();
    CVar dlgVar(VarID_ComUI_Dialog);
    // The dialog object belongs to dlgVar; the pointer is only borrowed and must not be deleted.
    auto* dlg = static_cast<CCommonCtrl_Dlg*>(dlgVar.GetDataPtr());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Text, "Common Dialog");
    ASSERT_TRUE(dlg->AddCallback("OnInitDialog", RecordEvent));
    auto* button = AddCtrl<CCommonCtrl_Button>(*dlg, VarID_ComUI_Button, "button");
    auto* check = AddCtrl<CCommonCtrl_Check>(*dlg, VarID_ComUI_Check, "check");
    auto* combo = AddCtrl<CCommonCtrl_Combo>(*dlg, VarID_ComUI_Combo, "combo");
    auto* edit = AddCtrl<CCommonCtrl_Edit>(*dlg, VarID_ComUI_Edit, "edit");
    auto* label = AddCtrl<CCommonCtrl_Static>(*dlg, VarID_ComUI_Static, "label");
    ASSERT_TRUE(button && check && combo && edit && label);
    button->SetPos(10, 10, 100, 30);
    check->SetPos(10, 50, 100, 25);
    combo->SetPos(10, 80, 120, 30);
    edit->SetPos(10, 120, 150, 30);
    label->SetPos(10, 160, 150, 20);
    ASSERT_TRUE(button->AddCallback("BN_CLICKED", RecordEvent));
    ASSERT_TRUE(check->AddCallback("BN_CLICKED", RecordEvent));
    ASSERT_TRUE(edit->AddCallback("ON_EN_CHANGE", RecordEvent));
    check->Enable(false); // remembered while hidden
    const std::string strings[] = {"one", "two", "three"};
    // The strings go in before the selection, because SetCurSel checks the index against their
    // number. Index 1 then means "two".
    for (const auto& s : strings)
        ASSERT_TRUE(combo->GetStrings()->AddValue(VarID_string, nullptr, &s));
    EXPECT_TRUE(combo->SetCurSel(1));

    dlg->SetPos(50, 50, 300, 260);
    // Returns with the window open instead of waiting for it to close, so the steps below can work
    // on the live controls.
    ASSERT_TRUE(dlg->ShowUI());
    EXPECT_EQ(g_Events, (std::vector<std::string>{"OnInitDialog"}));
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(dlg->ShowUI());
    EXPECT_EQ(log.LogView.Texts().back(), "CCommonCtrl_Dlg::ShowUI error:\r\n - Window is already shown\r\n");
    for (CCommonCtrl* c : std::vector<CCommonCtrl*>{button, check, combo, edit, label})
        EXPECT_TRUE(c->IsShown());
    // Settings made before any window existed must be carried over to the real controls when they
    // are created: disabled, entry 1 selected, three strings.
    EXPECT_FALSE(check->GetWnd()->IsEnabled());
    EXPECT_EQ(dynamic_cast<wxChoice*>(combo->GetWnd())->GetSelection(), 1);
    EXPECT_EQ(dynamic_cast<wxChoice*>(combo->GetWnd())->GetCount(), 3u);

    // A click of the button, a click of the check box by the user.
    g_Events.clear();
    // ProcessWindowEvent runs the handlers before it returns, so the recorded events can be
    // checked without letting the toolkit run.
    wxCommandEvent click(wxEVT_BUTTON, button->GetWnd()->GetId());
    click.SetEventObject(button->GetWnd());
    button->GetWnd()->ProcessWindowEvent(click);
    check->Enable(true);
    auto* box = dynamic_cast<wxCheckBox*>(check->GetWnd());
    // Setting the value from code sends no event, so the one a user's click would cause is built
    // by hand below, with 1 for checked.
    box->SetValue(true);
    wxCommandEvent toggled(wxEVT_CHECKBOX, box->GetId());
    toggled.SetEventObject(box);
    toggled.SetInt(1);
    box->ProcessWindowEvent(toggled);
    EXPECT_EQ(g_Events, (std::vector<std::string>{"BN_CLICKED", "BN_CLICKED"}));
    EXPECT_TRUE(g_CheckAtEvent) << "the state is stored before the callbacks run";

    // Typing into the edit box.
    g_Events.clear();
    // Unlike the check box, a text control does send its change event when SetValue is called. The
    // number of events is left open; only the last one is compared.
    dynamic_cast<wxTextCtrl*>(edit->GetWnd())->SetValue("typed");
    EXPECT_FALSE(g_Events.empty());
    EXPECT_EQ(g_Events.back(), "ON_EN_CHANGE");

    // Place and size: a negative x keeps the place, a positive size applies.
    const wxPoint before = label->GetWnd()->GetPosition();
    label->SetPos(-1, -1, 90, 22);
    EXPECT_EQ(label->GetWnd()->GetPosition(), before);
    EXPECT_EQ(label->GetWnd()->GetSize(), wxSize(90, 22));

    // With three strings the valid indexes are 0 to 2. A refused index does not keep the old
    // selection: it clears it, both in the stored value and in the window.
    EXPECT_FALSE(combo->SetCurSel(3)) << "index equal to the number of strings";
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(dynamic_cast<wxChoice*>(combo->GetWnd())->GetSelection(), wxNOT_FOUND);

    // Hiding takes the windows away, so text and check state must have been stored in the control
    // objects to be readable below. SetCheck also has to work without a window.
    ASSERT_TRUE(dlg->HideUI());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_FALSE(edit->IsShown());
    EXPECT_EQ(edit->Text, "typed") << "the typed text stays after hiding";
    EXPECT_TRUE(check->GetCheck()) << "the last state stays after hiding";
    EXPECT_TRUE(check->SetCheck(false));
    Settle();
}

TEST(CCommonCtrl, BaseKindCannotBeShownAndTemplateIsLaidOutAsStored)
{
    LogEnv log;
    CVar base(VarID_ComUI_Ctrl);
    auto* ctrl = static_cast<CCommonCtrl*>(base.GetDataPtr());
    ASSERT_NE(ctrl, nullptr);
    EXPECT_FALSE(ctrl->ShowUI());
    EXPECT_EQ(log.LogView.Texts().back(),
              "CCommonCtrl::ShowUI error:\r\n - overrideable  base method should not be called\r\n");
    EXPECT_TRUE(ctrl->HideUI()) << "not shown: nothing to hide";

    CCommonCtrl_Dlg dlg;
    // The bytes C3 A9 are the UTF-8 form of one letter, code point E9. The template stores text as
    // two-byte units with the low byte first, so it appears there as 0xE9, 0.
    dlg.Text = "Ab\xC3\xA9";
    // The width of 0 is not stored as given: the place and size come out as 3, 4, 1, 7.
    dlg.SetPos(3, 4, 0, 7);
    ASSERT_TRUE(dlg.PrepareTemplateBuffer());
    const CBufferWrap* buffer = dlg.GetTemplateBuffer();
    ASSERT_EQ(buffer->MemSize(), 2048);
    const auto* p = static_cast<const unsigned char*>(buffer->GetPtr());
    const unsigned char expected[] = {0x80, 0x00, 0xC8, 0x90, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0, 1, 0, 7, 0, 0, 0,
                                      0,    0,    'A',  0,    'b', 0, 0xE9, 0, 0, 0};
    // Compares only the first 30 bytes; what the rest of the 2048 byte buffer holds is not
    // checked.
    EXPECT_EQ(std::vector<unsigned char>(p, p + sizeof(expected)),
              std::vector<unsigned char>(expected, expected + sizeof(expected)));
    // Firing an event name without any registered callback reports false.
    EXPECT_FALSE(ctrl->FireCallbacks("nothing registered"));
}

TEST(CInPlaceCombo, EditEndsOnChoiceAndTellsTheOwner)
{
    // Stands for the window that uses the combo. The lambda captures nothing and gets this object
    // through the void pointer instead, so owner has to live as long as the callback can be
    // called.
    struct Owner
    {
        CInPlaceCombo* Combo = nullptr;
        std::vector<int> Seen;
    } owner;
    CInPlaceCombo combo;
    owner.Combo = &combo;
    combo.SetEndCallback(
        [](void* data) {
            auto* o = static_cast<Owner*>(data);
            o->Seen.push_back(o->Combo->GetCurSel());
            return true;
        },
        &owner);
    // Ending an edit that never began returns false and must not call the owner.
    EXPECT_FALSE(combo.EndEdit()) << "not editing";
    EXPECT_TRUE(owner.Seen.empty());

    for (const char* s : {"Grass", "Rock", "Sand"})
        combo.AddString(s);
    combo.SetCurSel(2); // kept until editing begins
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    frame->Show();
    // The real combo box exists only from here on; it takes over the strings and the kept index 2,
    // "Sand".
    combo.BeginEdit(frame, 10, 6, 120, 22, 200);
    Settle();
    ASSERT_TRUE(combo.IsEditing());
    EXPECT_EQ(combo.GetCombo()->GetSelection(), 2);
    EXPECT_EQ(combo.GetCombo()->GetCount(), 3u);

    // Changing the selection from code sends no event, so the user's choice is sent by hand.
    // Handling it ends the edit and calls the owner, who must read index 0, "Grass".
    combo.GetCombo()->SetSelection(0);
    wxCommandEvent chosen(wxEVT_COMBOBOX, combo.GetCombo()->GetId());
    chosen.SetEventObject(combo.GetCombo());
    chosen.SetInt(0);
    combo.GetCombo()->ProcessWindowEvent(chosen);
    EXPECT_FALSE(combo.IsEditing());
    EXPECT_EQ(owner.Seen, (std::vector<int>{0})) << "ended once, with the chosen entry";

    // 7 is beyond the three strings, but no range check applies while there is no combo box.
    combo.SetCurSel(7);
    EXPECT_EQ(combo.GetCurSel(), 7) << "outside an edit the index is only kept";
    frame->Destroy(); // takes the list window with it
    Settle();
    EXPECT_FALSE(combo.IsEditing());
}

TEST(CMainFrame, SettingsCommandsOpenTheirWindowsByTheirEnableRules)
{
    LogEnv log;
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    // Asks the frame for a command's state with the event the toolkit itself uses for menus and
    // toolbars. GetSetEnabled is tested too, so a command that no handler answered does not count
    // as enabled.
    const auto enabled = [frame](int command) {
        wxUpdateUIEvent event(MenuIdFromCommand(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        return event.GetSetEnabled() && event.GetEnabled();
    };
    // The answers below hold only without an open project, so this is checked first.
    ASSERT_EQ(MapGroupOrNull(), nullptr);
    EXPECT_TRUE(enabled(33178)) << "the mosaic cache settings are always open";
    EXPECT_FALSE(enabled(306)) << "thread settings need a project";
    EXPECT_FALSE(enabled(33030)) << "the extension manager needs a project and finished start-up";

    // The command runs the cache settings modally; Cancel closes it.
    std::string seen;
    // The modal window blocks the ProcessWindowEvent call below until it is closed, so the timer
    // has to be started beforehand; it fires inside the dialog's own event loop.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal())
            {
                seen = dlg->GetTitle().utf8_string();
                EXPECT_NE(dynamic_cast<CCacheManagerDlg*>(dlg), nullptr);
                // Leaving right after EndModal skips the restart below, so the timer stops once a
                // modal dialog has been found. Until then it tries again at 50 ms intervals.
                dlg->EndModal(wxID_CANCEL);
                return;
            }
        closer.StartOnce(50); // not open yet
    });
    closer.StartOnce(50);
    wxCommandEvent command(wxEVT_MENU, MenuIdFromCommand(33178));
    command.SetEventObject(frame);
    frame->ProcessWindowEvent(command);
    EXPECT_FALSE(seen.empty()) << "no modal window was shown";
    // The cache dialog was cancelled, so this entry must not have been created in the settings
    // tree.
    EXPECT_FALSE(SettingsTree().ItemExistsA("Local.MosaicCache.AutoMode")) << "Cancel writes nothing";

    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    Settle();
}
