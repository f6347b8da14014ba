// The OpenSim export command through the loaded plug-in, with the dialog's
// answer played by the test: what reaches the ".r32" file (area, sea level,
// row order), the remembered values and the format's options afterwards.
#include <cstring>

#include "EngineExportEnv.h"
#include "OpenSimRules.h"
#include "app/SettingsFiles.h"
#include "support/TestFiles.h"
#include "maps/FormatLists.h"
#include "project/calllist/HostFnSeams.h"
#include "support/QuietMapView.h"
#include "vars/CFileConfig.h"

using namespace engine_export_test;

namespace
{
// The view's selection as the export asks for it.
class OsView final : public m4tr::test::QuietMapView
{
  public:
    // The export's map is the selected one.
    bool GetActiveMapName(std::string& name) override
    {
        name = SelMap;
        return !SelMap.empty();
    }
};

class OpenSimExport : public EngineExportTest
{
  protected:
    void SetUp() override
    {
        EngineExportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Shell.View = &m_View;
        m_Lib = dlopen((Root() / "ext" / "M4TRio_OpenSim_x64.qel").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_Lib, nullptr);
        m_Run = reinterpret_cast<RunProc>(dlsym(m_Lib, "M4TRio_OpenSim_RunWithAnswer"));
        ASSERT_NE(m_Run, nullptr);
    }
    void TearDown() override
    {
        Shell.View = &View;
        if (m_Lib)
            dlclose(m_Lib);
        EngineExportTest::TearDown();
    }

    // The command, the dialog answering OK with these values (or Cancel).
    bool Run(const fs::path& file, float seaLevel, bool invertY, bool ok = true)
    {
        return m_Run(file.c_str(), seaLevel, invertY, ok, &ShownSeaLevel, &ShownInvertY);
    }
    // A 4 x 3 height field, z = 10 y + x - 5.
    CMapWrap* MakeSmallHF()
    {
        CMapWrap* pHF = MakeHF(4, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const float z = static_cast<float>(10 * y + x) - 5.0f;
                EXPECT_TRUE(pHF->SetPixel(x, y, &z));
            }
        return pHF;
    }
    static std::vector<float> Floats(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / 4);
        for (size_t i = 0; i < out.size(); ++i)
        {
            uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
            std::memcpy(&out[i], &v, 4);
        }
        return out;
    }
    static bool FormatInvertY()
    {
        CVar* pFormat = GetFormatByExt("HF", 0, "r32");
        CVarList* pOptions = nullptr;
        CVar* pItem = nullptr;
        bool value = false;
        EXPECT_TRUE(pFormat && static_cast<CFileConfig*>(pFormat->GetDataPtr())->GetOptionList(&pOptions) &&
                    pOptions->GetItemA("InvertY", &pItem) && pItem->GetValue(&value));
        return value;
    }
    std::string LastBox() const
    {
        const auto boxes = Env.Boxes.Boxes();
        return boxes.empty() ? "" : boxes.back().Text;
    }

    float ShownSeaLevel = -1.0f;
    bool ShownInvertY = true;
    OsView m_View;

  private:
    using RunProc = bool (*)(const char*, float, bool, bool, float*, bool*);
    void* m_Lib = nullptr;
    RunProc m_Run = nullptr;
};
} // namespace

TEST_F(OpenSimExport, TheFileHoldsTheHeightsAsLittleEndianFloatsRaisedByTheSeaLevel)
{
    MakeSmallHF();
    const fs::path plain = Root() / "plain.r32";
    ASSERT_TRUE(Run(plain, 0.0f, false)) << Env.ReadLog();
    EXPECT_EQ(LastBox(), "Heightfield exported as '" + plain.string() + "' OK!");
    EXPECT_EQ(Floats(plain), (std::vector<float>{-5, -4, -3, -2, 5, 6, 7, 8, 15, 16, 17, 18}));

    // Sea level 20: 0 m becomes 20, -5 m becomes 15; the project keeps its
    // own heights. Inverted, the last row comes first.
    const fs::path raised = Root() / "raised.r32";
    ASSERT_TRUE(Run(raised, 20.0f, true)) << Env.ReadLog();
    EXPECT_EQ(Floats(raised), (std::vector<float>{35, 36, 37, 38, 25, 26, 27, 28, 15, 16, 17, 18}));
    CMapWrap* pHF = nullptr;
    float z = 0.0f;
    ASSERT_TRUE(GetMap("HF", &pHF) && pHF->GetPixel(0, 0, &z));
    EXPECT_EQ(z, -5.0f);
    // The format's own setting is back afterwards.
    EXPECT_FALSE(FormatInvertY());
}

TEST_F(OpenSimExport, ASelectedAreaOfTheHeightFieldIsOfferedAndExportedAlone)
{
    MakeSmallHF();
    m_View.SelMap = "HF";
    m_View.Sel = {1, 2, 0, 1}; // x 1..2, y 0..1
    const struct
    {
        int Answer;
        std::vector<float> Values;
    } cases[] = {
        {platform::IDYES, {-4, -3, 6, 7}},
        {platform::IDNO, {-5, -4, -3, -2, 5, 6, 7, 8, 15, 16, 17, 18}},
        {platform::IDCANCEL, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Answer);
        Env.Boxes.Clear();
        Env.Boxes.QueueAnswer(c.Answer);
        const fs::path file = Root() / ("area" + std::to_string(c.Answer) + ".r32");
        ASSERT_TRUE(Run(file, 0.0f, false)) << Env.ReadLog();
        ASSERT_GE(Env.Boxes.Count(), 1u);
        EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Export selected area?\r\n\r\nX = 1...2 (2px)\r\nY = 0...1 (2px)");
        EXPECT_EQ(Env.Boxes.Boxes()[0].Style, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        EXPECT_EQ(Floats(file), c.Values);
    }
    // A selection on another map is not asked about.
    m_View.SelMap = "TX";
    MakeMap("TX", 4, 3, MAPTYPE_RGB);
    Env.Boxes.Clear();
    ASSERT_TRUE(Run(Root() / "whole.r32", 0.0f, false));
    EXPECT_EQ(Env.Boxes.Count(), 1u) << "only the closing note";
    EXPECT_EQ(Floats(Root() / "whole.r32").size(), 12u);
}

TEST_F(OpenSimExport, TheDialogOpensWithTheRememberedValuesAndCancelWritesNothing)
{
    MakeSmallHF();
    ASSERT_TRUE(Run(Root() / "first.r32", 5.5f, true));
    EXPECT_EQ(ShownSeaLevel, 20.0f);
    EXPECT_FALSE(ShownInvertY);
    ASSERT_TRUE(Run(Root() / "never.r32", 0.0f, false, false));
    EXPECT_EQ(ShownSeaLevel, 5.5f);
    EXPECT_TRUE(ShownInvertY);
    EXPECT_FALSE(fs::exists(Root() / "never.r32"));
}

// The values live in the presets, which reach the next start through the
// presets file: from a profile that has none yet (no presets list at all)
// through the exit save and the start-up load.
TEST_F(OpenSimExport, TheRememberedValuesComeBackAfterTheProgramStartsAgain)
{
    MakeSmallHF();
    // The settings folder of the loaded plug-ins' environment.
    const fs::path presetsFile = Root() / "ini" / "presets.ini.xml";
    // A first start: no presets file, so no presets list.
    ASSERT_TRUE(SettingsTree().DeleteItemA("Presets"));
    LoadPresetsIni();

    ASSERT_TRUE(Run(Root() / "first.r32", 31.5f, true)) << Env.ReadLog();
    EXPECT_EQ(ShownSeaLevel, 20.0f);
    ASSERT_TRUE(Run(Root() / "never.r32", 0.0f, false, false));
    EXPECT_EQ(ShownSeaLevel, 31.5f) << "the same run";
    EXPECT_TRUE(ShownInvertY);

    // Exit and start again, twice: each start reads what the last exit wrote.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        ASSERT_TRUE(SavePresetsIni());
        ASSERT_TRUE(SettingsTree().DeleteItemA("Presets"));
        LoadPresetsIni();
        ASSERT_TRUE(Run(Root() / "never.r32", 0.0f, false, false));
        EXPECT_EQ(ShownSeaLevel, 31.5f) << m4tr::test::ReadFile(presetsFile);
        EXPECT_TRUE(ShownInvertY);
    }
    EXPECT_FALSE(fs::exists(Root() / "never.r32"));
}

TEST_F(OpenSimExport, AFailedExportLeavesTheFormatsInvertYAsItWas)
{
    MakeSmallHF();
    const fs::path nowhere = Root() / "missing folder" / "hf.r32";
    EXPECT_FALSE(Run(nowhere, 0.0f, true));
    EXPECT_TRUE(HasError("M4TRio_OpenSim::ExportRaw32_UI error:\r\n - call to CqMap::ExportMap failed!"))
        << Env.ReadLog();
    EXPECT_FALSE(FormatInvertY());
}

TEST_F(OpenSimExport, HeightFieldsThatCannotBeExportedStopTheCommand)
{
    const fs::path file = Root() / "hf.r32";
    // A height field without pixels: the user is told, the command finished.
    EXPECT_TRUE(Run(file, 0.0f, false));
    EXPECT_EQ(LastBox(), "The heightfield is uninitialised!");
    // Not calculated yet.
    MakeSmallHF()->SetMapFlag(MAPFLAG_READY, false);
    EXPECT_FALSE(Run(file, 0.0f, false));
    EXPECT_TRUE(HasError("M4TRio_OpenSim::ExportRaw32_UI error:\r\n - the heightfield is not ready"));
    EXPECT_FALSE(fs::exists(file));
}

TEST(OpenSimRules, DialogTexts)
{
    EXPECT_EQ(opensim::SeaLevelText(20.0f), "20");
    EXPECT_EQ(opensim::SeaLevelText(20.5f), "20.500000");
    EXPECT_EQ(opensim::SeaLevelText(-3.0f), "-3");
    EXPECT_EQ(opensim::ParseSeaLevel("12.5 m"), 12.5f);
    EXPECT_EQ(opensim::ParseSeaLevel("sea"), 0.0f);
    EXPECT_EQ(opensim::WithR32Extension("/maps/island"), "/maps/island.r32");
    EXPECT_EQ(opensim::WithR32Extension("/maps/island.raw"), "/maps/island.raw");
    EXPECT_EQ(opensim::WithR32Extension("/maps.v2/island"), "/maps.v2/island.r32");
    EXPECT_EQ(opensim::BaseNameOf("/maps/island.tar.r32"), "island");
    EXPECT_EQ(opensim::BaseNameOf("/maps/.r32"), "");
    EXPECT_EQ(opensim::ProposedFileName("/projects/Isle of Man.m4p"), "Isle of Man_HF.r32");
    EXPECT_EQ(opensim::ProposedFileName(""), "");
}
