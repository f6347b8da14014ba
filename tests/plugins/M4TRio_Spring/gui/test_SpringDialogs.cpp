// The Spring plug-in's settings dialogs loaded as the program loads them:
// the feature manager with its editor (copy, cancel, delete with the painted
// pixels following, add with a refused text, then a TDF file of the new
// feature), and the metal settings (defaults, spins, patch kinds, refused
// numbers, a viewer request for a file that is no picture). Pictures of the
// three dialogs go under the build folder.
#include <fstream>
#include <sstream>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>

#include "PluginProjectDialogTest.h"
#include "../project/PluginTestEnv.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectHostShell.h"
#include "support/PluginHostServices.h"
#include "support/TestMapsShell.h"
#include "host/HostMapsShell.h"
#include "base/ProgramState.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The FM_ ids belong to the feature manager, the FE_ ids to its editor and the MD_ ids to the
// metal settings. The enum is unscoped so that they pass as plain int ids.
enum : int
{
    FM_LIST = 21036,
    FM_COPY = 21037,
    FM_EDIT = 21038,
    FM_DELETE = 21039,
    FE_NAME = 21016,
    FE_DESC = 21034,
    FE_WORLD = 21017,
    FE_FOOTX = 21019,
    FE_HITDENSITY = 21029,
    FE_BLOCKING = 21022,
    MD_METAL = 21000,
    MD_METAL_SPIN = 21001,
    MD_TEXTURE = 21002,
    MD_PATCH = 21004,
    MD_MINMETAL = 21005,
    MD_RADIUS = 21006,
    MD_RADIUS_SPIN = 21007,
    MD_VIEW = 21010,
};

class SpringDialogs : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        // The project can start only after the base set-up. The shell is a member, so it outlives
        // the dialogs that a test opens through it.
        StartPluginProject({"QelScript", "M4TRio_Spring"}, m_HostShell);
    }

    bool Call(const std::string& name, CVar* pArgs = nullptr, CVar* pRval = nullptr)
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name.c_str());
        EXPECT_NE(pFunc, nullptr) << name;
        CVar rval;
        if (!pRval)
        {
            EXPECT_TRUE(rval.Create(VarID_void, "rval"));
            pRval = &rval;
        }
        // The expectation above does not stop the function, so the null test is needed before the
        // call.
        return pFunc && pFunc->CallFunction(pArgs, pRval);
    }
    static CVar* Presets()
    {
        CVar* pVar = nullptr;
        return SettingsTree().GetItemA("Presets", &pVar) ? pVar : nullptr;
    }
    // Needs the Presets root to exist. A path that is not there gives null, which the tests also
    // use to show that nothing was saved.
    static CVar* PresetItem(const std::string& path)
    {
        CVar* pVar = nullptr;
        return Presets()->GetList()->GetItemA(path.c_str(), &pVar) ? pVar : nullptr;
    }
    // Appends a record with a name and nothing else, so what the editor shows in its other fields
    // comes from its defaults. The first call also creates the list; later ones add to its end.
    static void AddFeature(const std::string& name)
    {
        CVar* pList = nullptr;
        ASSERT_TRUE(Presets()->GetList()->GetOrCreateEx(VarID_varlist, "Spring.Features.AllWorlds", &pList));
        CVar* pRecord = nullptr;
        // The record itself has no name and is found by its position, which is also what the
        // painted pixels refer to.
        ASSERT_TRUE(pList->GetList()->Create(VarID_varlist, "", &pRecord));
        CVar* pItem = nullptr;
        ASSERT_TRUE(pRecord->GetList()->Create(VarID_string, "Name", &pItem) && pItem->SetValue(&name));
    }
    static std::vector<std::string> FeatureNames()
    {
        std::vector<std::string> names;
        CVar* pList = PresetItem("Spring.Features.AllWorlds");
        for (int i = 0; pList && i < pList->GetList()->nItems(); ++i)
        {
            CVar* pRecord = nullptr;
            CVar* pName = nullptr;
            std::string name;
            if (pList->GetList()->GetItemI(i, &pRecord) && pRecord->GetList()->GetItemA("Name", &pName))
            {
                EXPECT_TRUE(pName->GetValue(&name));
            }
            // A record without a name still adds an empty text, so the result keeps the order and
            // length of the list.
            names.push_back(name);
        }
        return names;
    }
    static std::vector<std::string> ListLines(wxDialog& dlg)
    {
        std::vector<std::string> lines;
        if (auto* list = platform::gui::GetDlgItemAs<wxListBox>(&dlg, FM_LIST))
            for (unsigned i = 0; i < list->GetCount(); ++i)
                lines.push_back(list->GetString(i).ToStdString());
        return lines;
    }
    // Sends the event of one arrow press straight to the control, so the dialog's own handler does
    // the step and the limit check.
    static void Spin(wxDialog& dlg, int id, bool up)
    {
        wxWindow* spin = platform::gui::GetDlgItem(&dlg, id);
        ASSERT_NE(spin, nullptr);
        wxSpinEvent e(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
        e.SetEventObject(spin);
        spin->ProcessWindowEvent(e);
    }
    static void Choose(wxDialog& dlg, int id, int index)
    {
        auto* choice = platform::gui::GetDlgItemAs<wxChoice>(&dlg, id);
        ASSERT_NE(choice, nullptr);
        // In wxWidgets, setting the selection from code sends no event, so the dialog would not
        // notice it. The event is therefore built and sent by hand, with the same index.
        choice->SetSelection(index);
        wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
        e.SetInt(index);
        e.SetEventObject(choice);
        choice->ProcessWindowEvent(e);
    }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }

  private:
    CProjectHostShell m_HostShell;
};
} // namespace

// The steps are queued before the command is called, since the call returns only after its dialogs
// have closed. Each step handles one showing of a dialog and ends with a click that closes it or
// opens another, so the manager comes up again after each visit to the editor.
TEST_F(SpringDialogs, FeatureManagerCopiesDeletesWithThePaintedPixelsAndAddsACheckedFeature)
{
    AddFeature("Rock");
    AddFeature("Tree stump");
    AddFeature("Bush");
    CMapWrap* pLayer = nullptr;
    ASSERT_TRUE(GetOrCreateMap("Spring-Features", &pLayer));
    ASSERT_TRUE(pLayer->InitMap(4, 4, MAPTYPE_BYTE));
    // A pixel holds the number of its feature, counted from 1, and 0 stands for none. Pixels 0, 1
    // and 2 of the first row get 1 for Rock, 2 for Tree stump and 3 for Bush.
    for (uint8_t v = 1; v <= 3; ++v)
        ASSERT_TRUE(pLayer->SetPixel(v - 1, 0, &v));

    ModalDriver driver;
    driver
        .Then([&](wxDialog& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "Feature Manager");
            EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{"<< New feature >>", "1 - Rock", "2 - Tree stump",
                                                                 "3 - Bush"}));
            // One button serves both commands: with no feature selected it adds, and with one
            // selected it copies.
            EXPECT_EQ(TextOf(&dlg, FM_COPY), "Add");
            EXPECT_FALSE(IsEnabled(&dlg, FM_EDIT));
            SelectListLines(&dlg, FM_LIST, {2});
            EXPECT_EQ(TextOf(&dlg, FM_COPY), "Copy");
            EXPECT_TRUE(IsEnabled(&dlg, FM_DELETE));
            EXPECT_FALSE(SaveSnapshotIn(&dlg, "program-images", "spring_feature_manager").empty());
            Click(&dlg, FM_COPY);
        })
        .Then([&](wxDialog& editor) {
            EXPECT_EQ(editor.GetTitle(), "Feature Editor");
            EXPECT_EQ(TextOf(&editor, FE_NAME), "Copy of 'Tree stump'");
            EXPECT_EQ(TextOf(&editor, FE_WORLD), "All Worlds");
            EXPECT_EQ(TextOf(&editor, FE_FOOTX), "1");
            EXPECT_EQ(TextOf(&editor, FE_HITDENSITY), "100");
            EXPECT_FALSE(SaveSnapshotIn(&editor, "program-images", "spring_feature_editor").empty());
            Click(&editor, platform::IDCANCEL);
        })
        .Then([&](wxDialog& dlg) {
            // Four lines are the new-feature entry and the three old features, so the cancelled
            // copy left nothing behind.
            EXPECT_EQ(ListLines(dlg).size(), 4u);
            SelectListLines(&dlg, FM_LIST, {2});
            Click(&dlg, FM_DELETE); // the question is answered OK
            // Bush moves up from number 3 to number 2, which is why the painted pixels have to
            // change as well.
            EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{"<< New feature >>", "1 - Rock", "2 - Bush"}));
            SelectListLines(&dlg, FM_LIST, {0});
            Click(&dlg, FM_COPY);
        })
        .Then([&](wxDialog& editor) {
            EXPECT_EQ(TextOf(&editor, FE_NAME), "");
            TypeText(&editor, FE_NAME, "Crate");
            // In the exported file a value ends at ';' and a name in brackets opens a section, so
            // this text would break the record apart. It must be refused before it is saved.
            TypeText(&editor, FE_DESC, "wooden;\r\n[Evil]");
            Click(&editor, platform::IDOK); // refused: the dialog stays
            // A dialog that had accepted the text would have ended its modal loop by now.
            EXPECT_TRUE(editor.IsModal());
            TypeText(&editor, FE_DESC, "wooden");
            Click(&editor, platform::IDOK);
        })
        .Then([&](wxDialog& dlg) {
            EXPECT_EQ(ListLines(dlg).back(), "3 - Crate");
            auto* list = platform::gui::GetDlgItemAs<wxListBox>(&dlg, FM_LIST);
            EXPECT_EQ(list->GetSelection(), 3);
            Click(&dlg, platform::IDOK);
        });
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.FeatureManagerUI"));
    // The call alone would also succeed if a dialog had not come up; this shows that the queued
    // steps were used up.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(FeatureNames(), (std::vector<std::string>{"Rock", "Bush", "Crate"}));

    const auto boxes = BoxTexts();
    // This has to be fatal, because the next lines index the first two texts.
    ASSERT_GE(boxes.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // question begins and leaves the rest free.
    EXPECT_EQ(boxes[0].rfind("Delete item 2 - Tree stump?", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("renumbered"), std::string::npos);
    EXPECT_EQ(boxes[1], "Feature texts must not hold ';', ']' or a line break.");

    // The stump's pixel is cleared and the bush keeps pointing at the bush.
    uint8_t v[4] = {};
    ASSERT_TRUE(pLayer->GetPixel(0, 0, v));
    EXPECT_EQ(v[0], 1);
    ASSERT_TRUE(pLayer->GetPixel(1, 0, v));
    // The deleted feature's 2 becomes 0, while the 3 two lines further on becomes 2 to follow the
    // bush to its new place.
    EXPECT_EQ(v[0], 0);
    ASSERT_TRUE(pLayer->GetPixel(2, 0, v));
    EXPECT_EQ(v[0], 2);

    // The new feature as the editor saved it, as a TDF file.
    const fs::path file = Env->Env.Root() / "tdf" / "crate.tdf";
    CVar args, rval;
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    CVar* pArg = nullptr;
    const std::string feature = "Crate", path = file.string();
    ASSERT_TRUE(args.GetList()->Create(VarID_string, "FeatureName", &pArg) && pArg->SetValue(&feature));
    ASSERT_TRUE(args.GetList()->Create(VarID_string, "FileName", &pArg) && pArg->SetValue(&path));
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ExportTDF", &args, &rval));
    // Binary mode keeps the line ends as they are in the file, so the comparison below also checks
    // for \r\n.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The name becomes the section heading and not a key. The world, footprint and density were
    // not typed in the test; they are the editor's defaults, saved with the feature.
    EXPECT_EQ(text.str(), "[Crate]\r\n{\r\n\tdescription=wooden;\r\n\tworld=All Worlds;\r\n\tfootprintx=1;\r\n"
                          "\tfootprintz=1;\r\n\thitdensity=100;\r\n}\r\n");
}

TEST_F(SpringDialogs, MetalSettingsStartFromDefaultsAndKeepWhatOkConfirms)
{
    // First use of the metal patches: the settings open first; Cancel ends
    // the command with nothing written.
    ModalDriver first;
    first.Then([&](wxDialog& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Metal map settings");
        Click(&dlg, platform::IDCANCEL);
    });
    // A cancelled dialog still counts as a successful command, so the missing patch list below is
    // what proves that nothing was written.
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.ApplyMetalPatches"));
    EXPECT_TRUE(first.Done());
    EXPECT_EQ(PresetItem("Spring.Metal.PatchList"), nullptr);

    ModalDriver driver;
    driver.Then([&](wxDialog& dlg) {
        EXPECT_EQ(TextOf(&dlg, MD_TEXTURE), Resources + "/Spring/Metal/metal0-alpha.png");
        EXPECT_EQ(TextOf(&dlg, MD_METAL), "64");
        EXPECT_EQ(TextOf(&dlg, MD_RADIUS), "3");
        EXPECT_EQ(TextOf(&dlg, MD_MINMETAL), "0");
        // One press changes the metal value by 10, so two take it from 64 to 84, while the radius
        // moves by 1, from 3 to 2.
        Spin(dlg, MD_METAL_SPIN, true);
        Spin(dlg, MD_METAL_SPIN, true);
        Spin(dlg, MD_RADIUS_SPIN, false);
        EXPECT_EQ(TextOf(&dlg, MD_METAL), "84");
        EXPECT_EQ(TextOf(&dlg, MD_RADIUS), "2");
        EXPECT_FALSE(SaveSnapshotIn(&dlg, "program-images", "spring_metal_settings").empty());
        // Patch kind 4: its own defaults; the value stops at 255.
        Choose(dlg, MD_PATCH, 3);
        EXPECT_EQ(TextOf(&dlg, MD_METAL), "255");
        EXPECT_EQ(TextOf(&dlg, MD_RADIUS), "5");
        EXPECT_EQ(TextOf(&dlg, MD_TEXTURE), Resources + "/Spring/Metal/metal3-alpha.png");
        // A further step of 10 would give 265, so the value has to stay at the limit of 255.
        Spin(dlg, MD_METAL_SPIN, true);
        EXPECT_EQ(TextOf(&dlg, MD_METAL), "255");
        // Only pictures go to the viewer.
        TypeText(&dlg, MD_TEXTURE, Resources + "/evil.sh");
        Click(&dlg, MD_VIEW);
        TypeText(&dlg, MD_TEXTURE, Resources + "/missing.png");
        Click(&dlg, MD_VIEW);
        // Typed numbers do not pass through the spin limit, so the range is checked when OK is
        // clicked, and the dialog stays open for a correction.
        TypeText(&dlg, MD_METAL, "300");
        Click(&dlg, platform::IDOK); // refused
        EXPECT_TRUE(dlg.IsModal());
        TypeText(&dlg, MD_METAL, "200");
        TypeText(&dlg, MD_MINMETAL, "15");
        Click(&dlg, platform::IDOK);
    });
    ASSERT_TRUE(Call("Spring.M4TRio_Spring.MetalManagerUI"));
    EXPECT_TRUE(driver.Done());
    // The three refusals in the order of the clicks; an additional message would also fail the
    // comparison.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Only image files (png, bmp, tga, jpg, dds) can be viewed.",
                                                    "File not found!", "Enter an integer between 0 and 255."}));
    uint8_t minMetal = 0;
    ASSERT_NE(PresetItem("Spring.Metal.MinMetal"), nullptr);
    ASSERT_TRUE(PresetItem("Spring.Metal.MinMetal")->GetValue(&minMetal));
    EXPECT_EQ(minMetal, 15);
    CVar* pList = PresetItem("Spring.Metal.PatchList");
    ASSERT_NE(pList, nullptr);
    // The list holds an entry for each of the four kinds, although the test edited just the first
    // and the last.
    ASSERT_EQ(pList->GetList()->nItems(), 4);
    // Reads a number from one patch entry. The stored type decides the width of the read: a byte
    // goes through its own variable and is widened, other types are read as 32 bits. A missing
    // entry records a failure and gives 0.
    auto patch = [&](int i, const char* key) {
        CVar* pEntry = nullptr;
        CVar* pItem = nullptr;
        uint32_t value = 0;
        EXPECT_TRUE(pList->GetList()->GetItemI(i, &pEntry) && pEntry->GetList()->GetItemA(key, &pItem));
        if (pItem && pItem->GetTypeID() == VarID_byte)
        {
            uint8_t b = 0;
            EXPECT_TRUE(pItem->GetValue(&b));
            value = b;
        }
        else if (pItem)
        {
            EXPECT_TRUE(pItem->GetValue(&value));
        }
        return value;
    };
    // These values were set before the switch to kind 4, so changing the kind has to keep the
    // edits of the one left behind.
    EXPECT_EQ(patch(0, "PatchMetal"), 84u);
    EXPECT_EQ(patch(0, "PatchRadius"), 2u);
    // Kind 2 was not opened in the dialog and is saved with its own default.
    EXPECT_EQ(patch(1, "PatchMetal"), 128u);
    // The typed 200 replaced the default 255, while the radius below is still the default of kind
    // 4.
    EXPECT_EQ(patch(3, "PatchMetal"), 200u);
    EXPECT_EQ(patch(3, "PatchRadius"), 5u);
}
