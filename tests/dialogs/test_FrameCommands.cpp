// The main window's commands that open the dialogs of the foundation, run
// in this process on a real main window.
#include <filesystem>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Runs a menu command of the frame as the menu would.
void RunCommand(CMainFrame& frame, int command)
{
    wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
    event.SetEventObject(&frame);
    frame.ProcessWindowEvent(event);
}
} // namespace

TEST_F(DialogTest, FormatPreferencesCommandUnsavesChangedMapsAndWritesTheFormats)
{
    ScopedProject project;
    ASSERT_TRUE(project.Group().InitMapList());
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    ASSERT_TRUE(pHF->InitMap(8, 8, MAPTYPE_HF));
    ASSERT_TRUE(SetMapFlag("HF", MAPFLAG_SAVED, true));
    const fs::path iniDir = Env->Env.Root() / "ini";
    fs::create_directories(iniDir);
    CDirSelector ini;
    ini.Path = iniDir.string();
    ASSERT_TRUE(SettingsTree().SetItemValueA("Paths.M4TR.IniDir", VarID_dirsel, &ini));
    CFileConfig* pHff = AddFormatRecord("Project maps.Heightfield.HFF", "hff", "hff", FILECFG_ALL, true);
    CFileConfig* pBt = AddFormatRecord("Project maps.Heightfield.BT", "bt", "bt", FILECFG_ALL, false);

    ProgramState().InitComplete = true; // the command is offered once start-up is complete
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;

    // Cancel changes nothing.
    {
        ModalDriver driver;
        driver.Then(UseFormatThen("BT", platform::IDCANCEL));
        RunCommand(*frame, ID_FILE_PREFERENCES);
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(pHff->IsActive);
        EXPECT_FALSE(pBt->IsActive);
        EXPECT_TRUE(GetMapFlag("HF", MAPFLAG_SAVED));
        EXPECT_EQ(Boxes().Count(), 0u);
    }

    // OK with another format for the saved height field: the map must be
    // saved again, and the user is asked whether to do it now (No).
    Boxes().QueueAnswer(platform::IDNO);
    ModalDriver driver;
    driver.Then(UseFormatThen("BT", platform::IDOK));
    RunCommand(*frame, ID_FILE_PREFERENCES);
    EXPECT_TRUE(driver.Done());

    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("Formats.Project maps.Heightfield.BT", VarID_FileConfig, &pData));
    EXPECT_TRUE(static_cast<CFileConfig*>(pData)->IsActive);
    ASSERT_TRUE(SettingsTree().GetItemDataA("Formats.Project maps.Heightfield.HFF", VarID_FileConfig, &pData));
    EXPECT_FALSE(static_cast<CFileConfig*>(pData)->IsActive);
    EXPECT_FALSE(GetMapFlag("HF", MAPFLAG_SAVED));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The following maps have been affected by these changes:\r\n\r\nHeightfield"
                                       "\r\n\r\nDo you wish to re-save these maps in the new formats right now?");
    EXPECT_TRUE(fs::exists(iniDir / "formats.ini.xml")) << "the formats settings file is written";

    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    PumpEvents();
    ProgramState().InitComplete = false;
}
