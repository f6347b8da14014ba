#pragma once
// The fixture of the light-map, texture, finalisation and open-project pane
// tests: the project test environment (a project, a recording file dialog
// and queries) with those panes registered, wizard animation and the
// walk-through guide off, and a wizard opened modeless over chosen panes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/button.h>

#include "ProjectTestEnv.h"
#include "WizardTestSupport.h"
#include "app/CM4TRApp.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/calllist/COrvelEngine.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/LightTextureFinalOpenPanes.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

namespace m4tr::test
{
class Panes3WizardTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Dialog units and DPI are measured by the toolkit, as in the program.
        if (!platform::GetWindowMetrics())
        {
            platform::SetWindowMetrics(&m_Metrics);
            m_OwnMetrics = true;
        }
        ASSERT_TRUE(VARS_RegisterFileConfigType());
        ASSERT_TRUE(UI_RegisterLightTextureFinalOpenWizardPanes());
        StillThemes();
        const bool off = false;
        ASSERT_TRUE(SetAppValue("Local.UI.Wizards.Animation", VarID_bool, &off));
        ASSERT_TRUE(SetAppValue("Local.Wthru.Enabled", VarID_bool, &off));
    }
    void TearDown() override
    {
        Wizard.reset();
        Settle();
        if (CVarList* pScripts = GetScriptEngine().GetProgramList())
            pScripts->DeleteAll();
        for (const char* item : {"Display", "Presets"})
            SettingsTree().DeleteItemA(item);
        if (m_OwnMetrics)
            platform::SetWindowMetrics(nullptr);
        ProjectTest::TearDown();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield(true);
    }
    // A wizard of these panes shown modeless; false when it cannot be made.
    bool Open(const char* program, std::initializer_list<VarID> panes)
    {
        Wizard = std::make_unique<CWizardDlg>(nullptr);
        Wizard->ProgramName = program;
        for (VarID type : panes)
            if (!Wizard->AddPane(type))
                return false;
        if (!Wizard->CreateAndInit())
            return false;
        Wizard->Show();
        Settle();
        return true;
    }
    // The theme's state transitions off: a picture shows a button as it is
    // now, not halfway through fading to its new state.
    static void StillThemes()
    {
        using SettingsFn = void* (*)();
        using SetFn = void (*)(void*, const char*, ...);
        auto settings = reinterpret_cast<SettingsFn>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
        auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "g_object_set"));
        if (settings && set && settings())
            set(settings(), "gtk-enable-animations", 0, nullptr);
    }
    template <class T> T* Pane(VarID type)
    {
        CWizardPane* pPane = nullptr;
        return Wizard && Wizard->GetPaneByType(type, &pPane) ? dynamic_cast<T*>(pPane) : nullptr;
    }
    template <class T> T* PaneDlg(VarID type)
    {
        CWizardPane* pPane = nullptr;
        return Wizard && Wizard->GetPaneByType(type, &pPane) && pPane ? dynamic_cast<T*>(pPane->GetPaneWnd()) : nullptr;
    }
    wxButton* Button(int id) const { return platform::gui::GetDlgItemAs<wxButton>(Wizard.get(), id); }
    bool NextEnabled() const
    {
        wxButton* pNext = Button(CWizardDlg::IDC_NEXT);
        return pNext && pNext->IsEnabled() && Wizard->IsNextEnabled();
    }
    // Presses Next as a user would: not while it is disabled.
    bool PressNext()
    {
        wxButton* pNext = Button(CWizardDlg::IDC_NEXT);
        if (!pNext || !pNext->IsShown() || !pNext->IsEnabled())
            return false;
        wxCommandEvent click(wxEVT_BUTTON, pNext->GetId());
        click.SetEventObject(pNext);
        pNext->GetEventHandler()->ProcessEvent(click);
        Settle();
        return true;
    }
    bool PressPrev()
    {
        wxButton* pPrev = Button(CWizardDlg::IDC_PREV);
        if (!pPrev || !pPrev->IsShown() || !pPrev->IsEnabled())
            return false;
        wxCommandEvent click(wxEVT_BUTTON, pPrev->GetId());
        click.SetEventObject(pPrev);
        pPrev->GetEventHandler()->ProcessEvent(click);
        Settle();
        return true;
    }
    // The wizard window as a user sees it, saved under the build folder's
    // "program-images" as <name>.png.
    void Snapshot(const std::string& name)
    {
        Settle();
        EXPECT_FALSE(SaveWizardSnapshot(Wizard.get(), name).empty()) << name;
    }

    std::unique_ptr<CWizardDlg> Wizard;

  private:
    platform::gui::CWxWindowMetrics m_Metrics;
    bool m_OwnMetrics = false;
};
} // namespace m4tr::test
