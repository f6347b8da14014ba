/*
 * Gives each test a project with loaded plug-ins by swapping state that the whole process shares:
 * the host shell, the function registry and the settings roots. SetUp saves the old registry and
 * puts the plug-in manager in its place, and TearDown puts it back before the plug-ins are
 * unloaded. In between, Call finds a function by name in that manager and runs it on a list built
 * from the arguments, and the small readers look at the maps, settings and message boxes left
 * behind. A test that needs a file choice sets Files.Choice before the call.
 */
#pragma once
// A project with the Spring plug-in loaded as the program loads it, beside
// the script, image-tool and picture-file plug-ins it calls by name; the
// program's presets and local settings lists; calls of registered functions
// and reads of project maps and settings.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginTestEnv.h"
#include "project/calllist/LandTypeFunctions.h"
#include "ProjectTestEnv.h"
#include "base/ProgramState.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "project/model/ProjectHostShell.h"
#include "vars/CFileSelector.h"
#include "vars/VarFactory.h"
#include "maps/ProjectMapList.h"
#include "support/PluginHostServices.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace spring_test
{
namespace fs = std::filesystem;

// The project as the host sees it, with a file selector that answers with
// the path a test chose (or cancels when there is none).
class ChoosingHostShell : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string&, CVarList*) override
    {
        // The cast is valid only for a variable of type 300, so the id is tested first; other
        // types end as a cancelled dialog.
        auto* pSelector = var.GetTypeID() == 300 ? static_cast<CFileSelector*>(var.GetDataPtr()) : nullptr;
        if (!pSelector || Choice.empty())
            return false;
        pSelector->FileName = Choice;
        return true;
    }
    std::string Choice;
};

class SpringTest : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Skipping returns from SetUp at once, but TearDown still runs, so it has to cope with a
        // set-up that stopped here.
        if (const std::string missing =
                m4tr::test::LoadedPlugins::Missing({"M4TRio_Spring", "QelScript", "QelImage", "M4TRio_Image"});
            !missing.empty())
            GTEST_SKIP() << "a plug-in is not built: " << missing;
        ASSERT_TRUE(m4tr::test::RegisterPluginHostServices());
        // The program's land-type functions, which name the type map's types.
        static const bool landTypes =
            HOSTFN_GetProvided("landtype.GetTypeNameByID") || PROJECT_RegisterLandTypeFunctions();
        ASSERT_TRUE(landTypes);
        // The static makes this run once per process, and the first test lets later ones reuse the
        // result. The type is looked up first because it may already be registered.
        static const bool selectors = VARFAC_IsTypeRegistered(VarID_filesel) || VARS_RegisterSelectorTypes();
        ASSERT_TRUE(selectors);
        ProgramState().TempDir = m4tr::test::MakePrivateTempDir(Env.Env.Root()).string();
        for (const char* root : {"Local", "Presets"})
        {
            CVar* pRoot = nullptr;
            if (!SettingsTree().GetItemA(root, &pRoot))
            {
                ASSERT_TRUE(SettingsTree().Create(VarID_varlist, root, &pRoot));
            }
        }
        Resources = MakeResources();
        InstallHostShell(&Files);
        ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"QelScript", "M4TRio_Image", "QelImage", "M4TRio_Spring"}));
        // The old registry must be read before the next line replaces it, or TearDown would have
        // nothing to go back to.
        m_Previous = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        // Messages shown while loading are dropped, so BoxTexts starts with those of the test
        // itself.
        Env.Boxes.Clear();
    }
    void TearDown() override
    {
        // Null means that SetUp stopped before the swap. The registry goes back before the unload,
        // so that it does not point at a manager whose plug-ins are gone.
        if (m_Previous)
            SetFunctionRegistry(m_Previous);
        Plugins.Unload();
        for (const char* root : {"Local", "Presets"})
            SettingsTree().DeleteItemA(root);
        ProjectTest::TearDown();
    }

    // A registered function with a list of arguments (string, int) and a
    // return variable of the type given; the call's success.
    struct Arg
    {
        std::string Name;
        VarID Type;
        // Used when Type is VarID_string; for other types Int is used instead.
        std::string Text;
        int Int = 0;
    };
    bool Call(const std::string& name, const std::vector<Arg>& args = {}, CVar* pRval = nullptr)
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name.c_str());
        if (!pFunc)
        {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and false returned.
            ADD_FAILURE() << "no function " << name;
            return false;
        }
        CVar list;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        for (const Arg& a : args)
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(list.GetList()->Create(a.Type, a.Name.c_str(), &pItem));
            if (a.Type == VarID_string)
            {
                EXPECT_TRUE(pItem->SetValue(&a.Text));
            }
            else
            {
                // The value is passed by the address of an int, so Type has to be one that can be
                // set from an int.
                EXPECT_TRUE(pItem->SetValue(&a.Int));
            }
        }
        CVar rval;
        if (!pRval)
        {
            EXPECT_TRUE(rval.Create(VarID_void, "rval"));
            pRval = &rval;
        }
        return pFunc->CallFunction(&list, pRval);
    }

    // The variable is looked up before GetOrCreateMap is reached, so asking for a map the project
    // lacks gives null.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        CVar* pVar = nullptr;
        if (!GetMapVar(name, &pVar) || !GetOrCreateMap(name, &pMap))
            return nullptr;
        return pMap;
    }
    static uint8_t Byte(CMapWrap* pMap, int x, int y)
    {
        // The buffer leaves room for pixels of up to 8 bytes, of which the first is returned.
        uint8_t v[8] = {};
        EXPECT_TRUE(pMap->GetPixel(x, y, v));
        return v[0];
    }

    CVar* Setting(const std::string& path)
    {
        CVar* pVar = nullptr;
        return Group().Settings().List().GetItemA(path.c_str(), &pVar) ? pVar : nullptr;
    }
    // A missing setting and one that is no string both give an empty text, so use Setting to tell
    // them from an empty string.
    std::string SettingText(const std::string& path)
    {
        CVar* pVar = Setting(path);
        std::string text;
        if (pVar && pVar->IsType(VarID_string))
        {
            EXPECT_TRUE(pVar->GetValue(&text));
        }
        return text;
    }
    // An item that is no string still adds an empty text, which keeps positions equal to those in
    // the list. Null or a variable without a list gives an empty result.
    static std::vector<std::string> Texts(CVar* pList)
    {
        std::vector<std::string> out;
        if (!pList || !pList->GetList())
            return out;
        for (int i = 0; i < pList->GetList()->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            std::string text;
            if (pList->GetList()->GetItemI(i, &pItem) && pItem->IsType(VarID_string))
            {
                EXPECT_TRUE(pItem->GetValue(&text));
            }
            out.push_back(text);
        }
        return out;
    }
    static CVar* Presets()
    {
        CVar* pVar = nullptr;
        return SettingsTree().GetItemA("Presets", &pVar) ? pVar : nullptr;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }

    // Loads a built plug-in from another folder than the program's
    // extensions (the stand-ins of the tests).
    ::testing::AssertionResult LoadExtra(const fs::path& built, const std::string& name)
    {
        const fs::path ext = Env.Env.Root() / "plugins" / "ext";
        const std::string file = name + "_x64.qel";
        fs::copy_file(built, ext / file, fs::copy_options::overwrite_existing);
        const bool enable = true;
        // LoadDLL is given just the name, so the file name and the enable flag have to be in the
        // settings before it. The chain stops at the first step that fails.
        if (!SetAppValue(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string, &file) ||
            !SetAppValue(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), VarID_bool, &enable) ||
            !Plugins.Manager()->LoadDLL(name.c_str()))
            return ::testing::AssertionFailure() << "cannot load " << name;
        return ::testing::AssertionSuccess();
    }

    std::string Resources;
    ChoosingHostShell Files;
    m4tr::test::LoadedPlugins Plugins;

  private:
    IFunctionRegistry* m_Previous = nullptr;
};
} // namespace spring_test
