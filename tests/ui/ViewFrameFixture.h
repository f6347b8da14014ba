#pragma once
// A project and the program's main window with its view, as the start-up
// makes them: the project's shell installed, the built-in display schemes
// and palettes loaded, start-up marked complete.
#include <gtest/gtest.h>
#include <wx/app.h>

#include "ProjectTestEnv.h"
#include "app/CM4TRApp.h"
#include "app/SchemesFile.h"
#include "base/ProgramState.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/SettingsTree.h"

namespace m4tr::test
{
class ViewFrameFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureProjectRegistered();
        ASSERT_TRUE(Project_CreateAppMapGroup());
        Group = MapGroupOrNull();
        ASSERT_NE(Group, nullptr);
        Group->InitGroup();
        ASSERT_TRUE(Group->IsInit());
        InstallProjectShell(&Shell);
        ProgramState().InitComplete = true;
        InitDefaultSchemes();
        View_LoadPalettes();
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        Frame->SetClientSize(640, 480);
        Frame->Show();
        View = Frame->GetView();
        ASSERT_NE(View, nullptr);
        Settle();
    }
    void TearDown() override
    {
        ProgramObjects().MainFrame = nullptr;
        if (Frame)
            Frame->Destroy();
        Settle();
        EXPECT_EQ(GetProjectView(), nullptr) << "nothing of the view is left behind";
        InstallProjectShell(nullptr);
        Project_DeleteAppMapGroup();
        // The project's map list outlives the project object: each test
        // starts from an empty one.
        if (CVarList* maps = nullptr; GetMapList(&maps) && maps)
            maps->DeleteAll();
        ProgramState().InitComplete = false;
        for (const char* item : {"View", "Display", "Local"})
            SettingsTree().DeleteItemA(item);
    }

    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
    }

    CProgramProjectShell Shell;
    CMapGroup* Group = nullptr;
    CMainFrame* Frame = nullptr;
    CM4TRView* View = nullptr;
};
} // namespace m4tr::test
