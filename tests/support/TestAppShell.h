#pragma once
// The application's shell of the tests: whether there is a project and
// whether it is busy from fields the test sets (no project unless set), and
// a record of what the application asked of the project and the windows:
// scripts run on the calculation thread, closing requests, about boxes, links
// opened and materials, masks, climates and land types edited (each
// accepted). Header-only: only tests that link the application library use
// it.
#include <string>
#include <vector>

#include "app/AppShell.h"

namespace m4tr::test
{
class TestAppShell : public CAppShellDefaults
{
public:
    bool HasProject() override { return Project; }
    bool IsProjectBusy() override { return Busy; }
    bool RunCalcScript(const std::string& script) override
    {
        Scripts.push_back(script);
        return true;
    }
    void PostCloseToMainWindow() override { ++Closes; }
    void ShowAboutBox() override { ++Abouts; }
    bool OpenLink(const std::string& url) override
    {
        Links.push_back(url);
        return true;
    }
    bool EditMaterial(CMaterial& material) override
    {
        Materials.push_back(&material);
        return true;
    }
    bool EditMask(CMaskGen& mask) override
    {
        Masks.push_back(&mask);
        return true;
    }
    bool EditClimate(CClimate& climate) override
    {
        Climates.push_back(&climate);
        return true;
    }
    bool EditLandType(CLandType& landType) override
    {
        LandTypes.push_back(&landType);
        return true;
    }

    bool Project = false;
    bool Busy = false;

    std::vector<std::string> Scripts;
    int Closes = 0;
    int Abouts = 0;
    std::vector<std::string> Links;
    std::vector<CMaterial*> Materials;
    std::vector<CMaskGen*> Masks;
    std::vector<CClimate*> Climates;
    std::vector<CLandType*> LandTypes;
};
} // namespace m4tr::test
