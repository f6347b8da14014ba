// The T3D material manager of the TER plug-in, loaded through the extension
// manager and run by its registered name; the dialog driven through its
// real controls and rendered to a PNG under the build folder.
#include <deque>
#include <filesystem>
#include <wx/listbox.h>

#include "DialogTestSupport.h"
#include "../project/PluginTestEnv.h"
#include "../project/ScriptRunnerStandIn.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "support/TestMapsShell.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The tests find the dialog's controls by these numbers, so they must equal the ids the plug-in
// gives them.
enum MgrIds
{
    MGR_LIST = 5009,
    MGR_DIFFUSE_SIZE = 5014,
    MGR_RESET = 5022,
};

// The host's variable editor answers with the queued names.
class MgrHostShell : public CProjectHostShell
{
  public:
    // Records the title of each request, then puts the next queued name into the variable. With
    // the queue empty it returns false and leaves the variable as it was.
    bool EditVarUI(CVar& var, const std::string& title, CVarList*) override
    {
        Titles.push_back(title);
        if (Names.empty())
            return false;
        const std::string name = Names.front();
        Names.pop_front();
        return var.SetValue(&name);
    }
    // Used from front to back, one name per rename, so a test queues them in the order of its
    // double clicks.
    std::deque<std::string> Names;
    std::vector<std::string> Titles;
};

class T3DManagerPlugin : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Skips instead of failing when the plug-in is missing. GTEST_SKIP leaves SetUp at this
        // point, so nothing below is installed.
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_ZevoveDAV"}); !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
        // Runs once per process, since types and host functions are registered globally. Each part
        // first asks whether its registration is already there, as another fixture may have done
        // it.
        static const bool registered =
            (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
            (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
            (HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions());
        ASSERT_TRUE(registered);
        m_Project = std::make_unique<ScopedProject>();
        m_Maps.Project = true;
        InstallMapsShell(&m_Maps);
        InstallHostShell(&Shell);
        ASSERT_TRUE(Plugins.Load(Env->Env.Root(), {"M4TRio_ZevoveDAV"}));
        // Remembered before it is replaced, so that TearDown can put it back.
        m_PreviousRegistry = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        ScriptRegistry() = Plugins.Manager();
        // Describes the arguments of the script function registered below: a string and an options
        // handle, in that order.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        // Registers the one-line script runner under the name "QelScript.RunScript2", so scripts
        // run without a real script plug-in.
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto),
                  nullptr);
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
    }
    void TearDown() override
    {
        // MaterialList points into the "Materials" item of the settings tree, so it is cleared
        // before that item is deleted.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        // Both registries refer to the plug-in manager and must let go of it before Unload().
        ScriptRegistry() = nullptr;
        SetFunctionRegistry(m_PreviousRegistry);
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        // The project goes only after the plug-in is unloaded and the shells are uninstalled.
        m_Project.reset();
        DialogTest::TearDown();
    }
    // Needs the project made in SetUp; the pointer is null before that and after TearDown.
    CMapGroup& Group() { return m_Project->Group(); }

    // One alpha image of layers with these T3D names, each made from the
    // host material of the same name.
    void MakeLayers(const std::vector<std::string>& names)
    {
        CVar* pMaterials = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
        // Only borrows the list: the settings tree owns it, and the materials created below live
        // in it.
        theApp().MaterialList = pMaterials->GetList();
        auto& s = Group().Settings();
        const bool yes = true;
        // The layers all go into a single image, Alpha_1. The tests use three names, which fits
        // the four per image set here.
        const int one = 1, four = 4, count = static_cast<int>(names.size());
        ASSERT_TRUE(s.Set("Ops.GenAlpha", VarID_bool, &yes));
        ASSERT_TRUE(s.Set("Alpha.HiResRatio", VarID_int, &one));
        ASSERT_TRUE(s.Set("Alpha.nAlphasPerImage", VarID_int, &four));
        ASSERT_TRUE(s.Set("Alpha.ImageCount", VarID_int, &one));
        ASSERT_TRUE(s.Set("Alpha.LayerCount", VarID_int, &count));
        for (int i = 0; i < count; ++i)
        {
            void* pData = nullptr;
            ASSERT_TRUE(theApp().MaterialList->CreateData(VarID_material, nullptr, &pData));
            auto* pMaterial = static_cast<CMaterial*>(pData);
            pMaterial->Name = names[i];
            pMaterial->SplatAutoBase = false;
            pMaterial->SplatAutoNormal = false;
            // Layers are numbered from 1 in the settings but from 0 in the tests: index 0 is
            // "Layer 1".
            const std::string layer = "Alpha.Images.Alpha_1.Layer " + std::to_string(i + 1);
            ASSERT_TRUE(s.Set((layer + ".MtlName").c_str(), VarID_string, &names[i]));
            ASSERT_TRUE(s.Set((layer + ".T3D-MtlName").c_str(), VarID_string, &names[i]));
        }
    }
    // Takes an index from 0, so LayerName(1) reads "Layer 2". A missing entry is reported as a
    // failure and gives an empty string.
    std::string LayerName(int i)
    {
        std::string name;
        EXPECT_TRUE(Group().Settings().Get(
            ("Alpha.Images.Alpha_1.Layer " + std::to_string(i + 1) + ".T3D-MtlName").c_str(), VarID_string, &name));
        return name;
    }
    // Gives the i-th record of the stored T3D list, in list order rather than layer order. The
    // result is null if the list does not exist or i is past its end.
    CVarList* Record(int i)
    {
        CVar* pList = nullptr;
        CVar* pRecord = nullptr;
        return Group().Settings().List().GetItemA("T3D.MaterialList", &pList) && pList->GetList()->GetItemI(i, &pRecord)
                   ? pRecord->GetList()
                   : nullptr;
    }
    std::string RecordName(int i)
    {
        std::string name;
        CVarList* pRecord = Record(i);
        return pRecord && pRecord->GetItemValueA("internalName", VarID_string, &name) ? name : "<none>";
    }

    // Queues the step, then calls the command by its registered name as the host would. The call
    // blocks until the step closes the dialog, so the results can be checked when this returns.
    bool Run(const ModalDriver::Step& step)
    {
        ModalDriver driver;
        driver.Then(step);
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("Torque.M4TRio_ZevoveDAV.T3D.MaterialManagerUI");
        EXPECT_NE(pFunc, nullptr);
        const bool called = pFunc && pFunc->CallFunction(nullptr, nullptr);
        EXPECT_TRUE(driver.Done());
        return called;
    }
    // Reads the list box from top to bottom; a missing control gives an empty vector, which fails
    // the comparisons.
    static std::vector<std::string> Lines(wxDialog& dlg)
    {
        std::vector<std::string> lines;
        if (auto* list = platform::gui::GetDlgItemAs<wxListBox>(&dlg, MGR_LIST))
            for (unsigned i = 0; i < list->GetCount(); ++i)
                lines.push_back(list->GetString(i).ToStdString());
        return lines;
    }

    LoadedPlugins Plugins;
    MgrHostShell Shell;

  private:
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    std::unique_ptr<ScopedProject> m_Project;
    TestMapsShell<CHostMapsShell> m_Maps;
};
} // namespace

TEST_F(T3DManagerPlugin, ARenameOnOkRenamesItsLayersAndDropsTheMarker)
{
    MakeLayers({"grass", "rock", "sand"});
    Shell.Names = {"stone"};
    ASSERT_TRUE(Run(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(dlg.GetTitle(), "T3D Material Manager");
            // No T3D list is stored yet, so the lines come from the three layers.
            EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"grass", "rock", "sand"}));
            EXPECT_EQ(TextOf(&dlg, MGR_DIFFUSE_SIZE), "200");
            EXPECT_FALSE(SaveSnapshot(&dlg, "CT3DTexDlg").empty());
            DoubleClickListLine(&dlg, MGR_LIST, 1);
            EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"grass", "stone", "sand"}));
            TypeText(&dlg, MGR_DIFFUSE_SIZE, "512");
            Click(&dlg, platform::IDOK);
        }))
        << Env->ReadLog();
    EXPECT_EQ(Shell.Titles, std::vector<std::string>{"Edit material name"});
    EXPECT_EQ(LayerName(0), "grass");
    EXPECT_EQ(LayerName(1), "stone");
    EXPECT_EQ(LayerName(2), "sand");
    ASSERT_NE(Record(1), nullptr);
    EXPECT_EQ(RecordName(1), "stone");
    // -1 means the item does not exist: the note of the old name must not be saved with the
    // project.
    EXPECT_EQ(Record(1)->FindItemA("internalNameOld"), -1);
    int size = 0;
    EXPECT_TRUE(Record(1)->GetItemValueA("diffuseSize", VarID_int, &size));
    EXPECT_EQ(size, 512);

    // Edits and renames of a cancelled run stay out of the project.
    Shell.Names = {"pebble"};
    ASSERT_TRUE(Run(
        [&](wxDialog& dlg)
        {
            DoubleClickListLine(&dlg, MGR_LIST, 1);
            Click(&dlg, platform::IDCANCEL);
        }));
    EXPECT_EQ(RecordName(1), "stone");
    EXPECT_EQ(LayerName(1), "stone");
}

TEST_F(T3DManagerPlugin, TwoMaterialsSwappingNamesKeepTheirOwnLayers)
{
    MakeLayers({"grass", "rock", "sand"});
    // After the first rename the list holds "rock" twice, and the second resolves it. Renaming
    // layers one after another by name would go wrong: grass to rock gives rock, rock, and then
    // rock to grass would change both.
    Shell.Names = {"rock", "grass"};
    ASSERT_TRUE(Run(
        [&](wxDialog& dlg)
        {
            DoubleClickListLine(&dlg, MGR_LIST, 0);
            DoubleClickListLine(&dlg, MGR_LIST, 1);
            EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"rock", "grass", "sand"}));
            Click(&dlg, platform::IDOK);
        }))
        << Env->ReadLog();
    EXPECT_EQ(LayerName(0), "rock");
    EXPECT_EQ(LayerName(1), "grass");
    EXPECT_EQ(LayerName(2), "sand");
    EXPECT_EQ(RecordName(0), "rock");
    EXPECT_EQ(RecordName(1), "grass");
}

TEST_F(T3DManagerPlugin, ResetRebuildsARecordFromTheLayerOfItsOwnName)
{
    MakeLayers({"grass", "rock", "sand"});
    // The list's order is not the layers': "sand" first, edited by hand.
    const std::string sand = "sand", grass = "grass";
    const int edited = 999;
    auto& s = Group().Settings();
    // Two of the three materials are stored beforehand, "sand" and then "grass". The dialog keeps
    // that order and adds the missing "rock" at the end.
    ASSERT_TRUE(s.Set("T3D.MaterialList.a.internalName", VarID_string, &sand));
    ASSERT_TRUE(s.Set("T3D.MaterialList.a.diffuseSize", VarID_int, &edited));
    ASSERT_TRUE(s.Set("T3D.MaterialList.b.internalName", VarID_string, &grass));
    // Answers the question that Reset asks; it must be queued before the dialog runs.
    Boxes().QueueAnswer(platform::IDYES);
    ASSERT_TRUE(Run(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"sand", "grass", "rock"}));
            EXPECT_EQ(TextOf(&dlg, MGR_DIFFUSE_SIZE), "999");
            SelectListLines(&dlg, MGR_LIST, {0});
            Click(&dlg, MGR_RESET);
            EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"sand", "grass", "rock"}));
            EXPECT_EQ(TextOf(&dlg, MGR_DIFFUSE_SIZE), "200");
            Click(&dlg, platform::IDOK);
        }))
        << Env->ReadLog();
    ASSERT_FALSE(Boxes().Boxes().empty());
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Restore material 'sand' to M4TR defaults?");
    EXPECT_EQ(RecordName(0), "sand");
    int size = 0;
    ASSERT_NE(Record(0), nullptr);
    EXPECT_TRUE(Record(0)->GetItemValueA("diffuseSize", VarID_int, &size));
    EXPECT_EQ(size, 200);
    // The third layer still has its name, although the matching record is the first in the list.
    EXPECT_EQ(LayerName(2), "sand");
}

TEST_F(T3DManagerPlugin, WithoutAlphaMapsTheCommandOnlyTellsTheUser)
{
    ModalDriver driver;
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("Torque.M4TRio_ZevoveDAV.T3D.MaterialManagerUI");
    ASSERT_NE(pFunc, nullptr);
    // MakeLayers was not called, so there are no alpha maps. The command still reports success and
    // shows just one message box.
    EXPECT_TRUE(pFunc->CallFunction(nullptr, nullptr));
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "The alpha maps are not available.");
}
