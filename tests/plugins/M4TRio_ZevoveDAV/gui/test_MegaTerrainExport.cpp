// The MegaTerrain export as the program runs it: the TER plug-in loaded into
// a project, the main frame's command calling it by name, the export dialog
// worked through its controls and rendered under the build folder, then the
// linked tile files and the mission file read back.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PluginProjectDialogTest.h"
#include "../project/PluginTestEnv.h"
#include "../project/ScriptRunnerStandIn.h"
#include "TerFile.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
enum : int
{
    MT_FILE = 5000,
    MT_GAMEDIR = 5004,
    MT_MTL = 5008,
    MT_SPLIT = 5010,
    MT_TILES = 5024,
    MT_SIZE = 5025,
    MT_COMMAND = 33143, // "Export to TGEA MegaTerrain"
};

std::string MtRead(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MtReadTer(const fs::path& file, ter::TerBlock& block)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    std::string reason;
    const bool read = std::fgetc(f) == 5 && ter::ReadTerBlock(f, 5, block, reason);
    std::fclose(f);
    return read;
}

class MegaTerrainExport : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        StartPluginProject({"M4TRio_Image", "M4TRio_ZevoveDAV"}, m_Host);
        if (!Started())
            return;
        Game = Env->Env.Root() / "Game";
        fs::create_directories(Game);
    }
    void TearDown() override
    {
        ScriptRegistry() = nullptr;
        PluginProjectDialogTest::TearDown();
    }

    // A field rising 0.1 m a pixel to the right, with one alpha layer.
    void MakeField(int width, int height)
    {
        CMapWrap* pHF = nullptr;
        ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
        if (pHF->IsInitialised())
            pHF->FreeMap(false);
        ASSERT_TRUE(pHF->InitMap(width, height, MAPTYPE_HF, 1.0f, false));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float v = static_cast<float>(x) * 0.1f;
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
        CMapWrap* pAlpha = nullptr;
        ASSERT_TRUE(GetOrCreateMap("Alpha_1", &pAlpha));
        if (pAlpha->IsInitialised())
            pAlpha->FreeMap(false);
        ASSERT_TRUE(pAlpha->InitMap(width, height, MAPTYPE_RGBA, 1.0f, false));
        auto& s = m_Project->Group().Settings();
        SetOneTexturedAlphaLayer(s, (Env->Env.Root() / "grass.png").string());
    }

    // The main frame's command, which runs the export as a one-line script.
    bool RunFromTheFrame(const ModalDriver::Step& step)
    {
        ScriptRegistry() = Plugins.Manager();
        CVar proto;
        EXPECT_TRUE(proto.Create(VarID_varlist, "Args"));
        EXPECT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        EXPECT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        if (!Plugins.Manager()->GetQelFunc("QelScript.RunScript2"))
        {
            EXPECT_NE(
                Plugins.Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto),
                nullptr);
        }
        ProgramState().InitComplete = true;
        auto* frame = new CMainFrame;
        ProgramObjects().MainFrame = frame;
        ModalDriver driver;
        if (step)
            driver.Then(step);
        const bool ran = frame->RunCommand(MT_COMMAND);
        const bool done = !step || driver.Done();
        ProgramObjects().MainFrame = nullptr;
        frame->Destroy();
        ProgramState().InitComplete = false;
        return ran && done;
    }

    // The dialog step of an export to "island" in the game folder, without
    // copying textures.
    ModalDriver::Step ExportIsland()
    {
        return [this](wxDialog& dlg)
        {
            TypeText(&dlg, MT_GAMEDIR, Game.string());
            TypeText(&dlg, MT_FILE, "island");
            SetCheck(&dlg, MT_MTL, false);
            Click(&dlg, platform::IDOK);
        };
    }

    // A registered command called by name, as the File menu calls it.
    bool RunRegistered(const char* name, const ModalDriver::Step& step)
    {
        ModalDriver driver;
        driver.Then(step);
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name);
        EXPECT_NE(pFunc, nullptr) << name;
        const bool called = pFunc && pFunc->CallFunction(nullptr, nullptr);
        return called && driver.Done();
    }

    std::vector<std::string> BoxTexts() const
    {
        return Env->Boxes.Texts();
    }

    fs::path Game;

  private:
    CProjectHostShell m_Host;
};
} // namespace

TEST_F(MegaTerrainExport, WideFieldBecomesLinkedTilesAndOneMissionCentredOnBothAxes)
{
    // The plug-in's own menu entry is there too.
    int index = -1;
    EXPECT_TRUE(GetAppValue("Qelmite.Menu.Tree.File.Export.Torque TGEA.Export Torque MegaTerrain (v5)", VarID_int,
                            &index));

    MakeField(1024 + 100, 256 + 30); // the remainders are not exported
    const std::string game = Game.string();
    Env->Boxes.QueueAnswer(platform::IDYES); // create the texture folder
    const bool done = RunFromTheFrame(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(dlg.GetTitle(), "Export to Torque TER");
            EXPECT_EQ(TextOf(&dlg, MT_TILES), "4 x 1 tiles");
            EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, MT_SPLIT));
            EXPECT_FALSE(IsEnabled(&dlg, MT_SPLIT));
            EXPECT_FALSE(IsEnabled(&dlg, MT_SIZE));
            TypeText(&dlg, MT_GAMEDIR, game);
            TypeText(&dlg, MT_FILE, "island");
            SetCheck(&dlg, MT_MTL, false);
            EXPECT_FALSE(SaveSnapshot(&dlg, "M4TRio_ZevoveDAV_megaterrain_export").empty());
            Click(&dlg, platform::IDOK);
        });
    EXPECT_TRUE(done);

    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    const char* const files[] = {"island.ter", "island_x1y0.ter", "island_x2y0.ter", "island_x3y0.ter"};
    for (int x = 0; x < 4; ++x)
    {
        SCOPED_TRACE(files[x]);
        ter::TerBlock block;
        ASSERT_TRUE(MtReadTer(folder / files[x], block)) << Env->ReadLog();
        // Each tile holds its own window: 0 m lifted by 16 m, 0.1 m a pixel.
        EXPECT_NEAR(block.Heights[0], (static_cast<float>(256 * x) * 0.1f + 16.0f) * 32.0f, 1.0f);
        EXPECT_EQ(block.NeighbourX,
                  x < 3 ? "scriptsAndAssets/data/terrains/island_x" + std::to_string(x + 1) + "y0.ter" : "");
        EXPECT_EQ(block.NeighbourY, "");
    }
    EXPECT_FALSE(fs::exists(folder / "island_x4y0.ter"));
    EXPECT_FALSE(fs::exists(folder / "island_x0y1.ter"));

    const std::string mission = MtRead(folder / "island.mis");
    EXPECT_NE(mission.find("\t\tArea = \"-512 0 512 256\";\r\n"), std::string::npos) << mission;
    EXPECT_NE(mission.find("\t\t\tposition = \"-512 0 0\";\r\n"), std::string::npos);
    EXPECT_NE(mission.find("\t\t\tterrainFile = \"./island_x3y0.ter\";\r\n"), std::string::npos);
    EXPECT_NE(mission.find("\t\tscale = \"1024 256 50\";\r\n"), std::string::npos);
    // The spawn stands on the pixel at the world origin, (512, 0).
    char spawn[64];
    std::snprintf(spawn, sizeof spawn, "\t\t\tposition = \"0 0 %f\";\r\n", 512.0f * 0.1f + 16.0f + 5.0f);
    EXPECT_NE(mission.find(spawn), std::string::npos) << spawn;

    const std::vector<std::string> texts = BoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Torque MegaTerrain export succeeded!");
    const std::string log = Env->ReadLog();
    EXPECT_NE(log.find((folder / "island_x3y0.ter").string()), std::string::npos);
    EXPECT_NE(log.find("Mission was successfully exported as:"), std::string::npos);
}

TEST_F(MegaTerrainExport, FieldsSmallerThanATileAreRefusedBeforeTheDialog)
{
    for (const auto& [w, h] : {std::pair{255, 512}, {512, 255}})
    {
        MakeField(w, h);
        Env->Boxes.Clear();
        EXPECT_TRUE(RunFromTheFrame(nullptr)) << w << " x " << h;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid heightfield width or height."});
    }
    EXPECT_TRUE(fs::is_empty(Game));
}

TEST_F(MegaTerrainExport, AFailingTileEndsTheExportBeforeTheMissionFile)
{
    MakeField(1024, 256);
    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    // A folder where the third tile's file would go.
    fs::create_directories(folder / "island_x2y0.ter");
    Env->Boxes.QueueAnswer(platform::IDYES); // create the texture folder
    EXPECT_TRUE(RunFromTheFrame(ExportIsland()));
    const std::string log = Env->ReadLog();
    EXPECT_NE(log.find("M4TRio_ZevoveDAV::ExtExportMegaTer5UI error:\r\n - TER export failed on tile x2y0"),
              std::string::npos)
        << log;
    // The tiles before it stay; nothing after it is written.
    EXPECT_TRUE(fs::exists(folder / "island.ter"));
    EXPECT_TRUE(fs::exists(folder / "island_x1y0.ter"));
    EXPECT_FALSE(fs::exists(folder / "island_x3y0.ter"));
    EXPECT_FALSE(fs::exists(folder / "island.mis"));
    const std::vector<std::string> texts = BoxTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Torque MegaTerrain export succeeded!"), texts.end());
}

TEST_F(MegaTerrainExport, AMissionFileThatCannotBeWrittenIsReportedUnderTheCommandsName)
{
    MakeField(512, 256);
    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    // A folder where the mission file would go.
    fs::create_directories(folder / "island.mis");
    Env->Boxes.QueueAnswer(platform::IDYES); // create the texture folder
    EXPECT_TRUE(RunFromTheFrame(ExportIsland()));
    const std::string log = Env->ReadLog();
    EXPECT_NE(log.find("M4TRio_ZevoveDAV::ExtExportMegaTerUI error:\r\n - Cannot open mission file '" +
                       (folder / "island.mis").string() + "' for writing"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(folder / "island_x1y0.ter"));
    const std::vector<std::string> texts = BoxTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Torque MegaTerrain export succeeded!"), texts.end());
}

// The single-file exports of a field larger than one file: the file holds
// the window from (0, 0), the success report says so, and an existing
// mission file is replaced only when the user agrees.
TEST_F(MegaTerrainExport, ASingleTgeaFileOfALargeFieldSaysItHoldsOnlyTheWindowAndAsksBeforeReplacingTheMission)
{
    MakeField(512, 300);
    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    fs::create_directories(folder / "island"); // the texture folder
    const fs::path mission = folder / "island.mis";
    std::ofstream(mission) << "mine";
    const std::string note = "Only the window (0, 0) to (255, 255) of the 512 x 300 heightfield was exported. The "
                             "MegaTerrain export (Torque TGEA) takes the whole field.";
    for (const int answer : {platform::IDNO, platform::IDYES})
    {
        SCOPED_TRACE(answer);
        Env->Boxes.Clear();
        Env->Boxes.QueueAnswer(answer); // replace the mission file?
        EXPECT_TRUE(RunRegistered("Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5_UI", ExportIsland()))
            << Env->ReadLog();
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 2u) << Env->ReadLog();
        EXPECT_EQ(texts[0], "The mission file\r\n\r\n" + mission.string() + "\r\n\r\nalready exists. Overwrite it?");
        EXPECT_EQ(texts[1], "Torque TER export succeeded!\r\n\r\n" + note);
        EXPECT_NE(Env->ReadLog().find(note), std::string::npos);
        const std::string text = MtRead(mission);
        if (answer == platform::IDNO)
            EXPECT_EQ(text, "mine");
        else
            EXPECT_NE(text.find("\t\tterrainFile = \"./island.ter\";\r\n"), std::string::npos) << text;
    }
    ter::TerBlock block;
    ASSERT_TRUE(MtReadTer(folder / "island.ter", block));
    // Column 255 of the field, 0.1 m a pixel, lifted by 16 m.
    EXPECT_NEAR(block.Heights[255], (255 * 0.1f + 16.0f) * 32.0f, 1.0f);
}
