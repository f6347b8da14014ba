// The driver of scripts/kill-trial.sh: each step is one run of this program,
// on the project folder named by M4TR_KILL_TRIAL_DIR.
//  - KillTrial.MakeProject: a saved project "P" whose height field is a file
//    mosaic of 1024² in tiles of 64², set to be generated anew (Perlin) at
//    1536²; "old.sum" holds the checksum of its pixels.
//  - KillTrial.Regenerate: opens the project and regenerates the height field
//    as the height-field command does, until the calculation ends. It prints
//    "regenerating" when the calculation starts; the script kills it at a
//    random moment after that. Once the generator has made the new map, its
//    checksum goes to "new.sum" (before the new map is made to stand).
//  - KillTrial.Open: opens the project as the program does and prints one line
//    "outcome: old|new|other ..." for what it found (and where the kill had
//    left the switch), then saves the project and checks that nothing of the
//    switch is left.
// Without M4TR_KILL_TRIAL_DIR every step is skipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProjectFilesTestEnv.h"
#include "app/UndoWrappers.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/steps/CalcSteps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/ReplacingFile.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kOldSize = 1024;
constexpr int kNewSize = 1536;
constexpr int kTile = 64;

fs::path TrialDir()
{
    const char* dir = std::getenv("M4TR_KILL_TRIAL_DIR");
    return dir && *dir ? fs::path(dir) : fs::path();
}

// FNV-1a over the size and every pixel's bytes, row by row; "none" without a
// map.
std::string Checksum(CMapWrap* pMap)
{
    if (!pMap || !pMap->IsInitialised())
        return "none";
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    const int w = pMap->GetWidth(), ht = pMap->GetHeight();
    add(&w, sizeof w);
    add(&ht, sizeof ht);
    std::vector<unsigned char> px(static_cast<size_t>(pMap->GetPixelSize()));
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (!pMap->GetPixel(x, y, px.data()))
                return "unreadable";
            add(px.data(), px.size());
        }
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d-%016llx", w, ht, static_cast<unsigned long long>(h));
    return text;
}

CMapWrap* HF()
{
    CMapWrap* pMap = nullptr;
    return GetMap("HF", &pMap) ? pMap : nullptr;
}

void WriteDurably(const fs::path& file, const std::string& text)
{
    int code = 0;
    ASSERT_TRUE(platform::WriteFileReplacing(file.string(), text.data(), text.size(), true, code)) << code;
}

class KillTrial : public m4tr::test::ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        Dir = TrialDir();
        if (Dir.empty())
            GTEST_SKIP() << "M4TR_KILL_TRIAL_DIR is not set: run scripts/kill-trial.sh";
        ProjectFilesTest::SetUp();
        CMainCalculations calcs = CALC_MainCalculations();
        // The program's generator; its result is noted before it is made to stand.
        calcs.HF_NewPerlinMap = [dir = Dir](CMapGroup& group) {
            if (!MapGroup_HF_NewPerlinMap(group))
                return false;
            int code = 0;
            const std::string sum = Checksum(HF());
            return platform::WriteFileReplacing((dir / "new.sum").string(), sum.data(), sum.size(), true, code);
        };
        ASSERT_TRUE(CALC_RegisterMainSteps(calcs));
    }
    void TearDown() override
    {
        if (Dir.empty())
            return;
        Group().Calc().Join();
        CALC_UnregisterMainSteps();
        ProjectFilesTest::TearDown();
    }
    fs::path ProjectFile() const { return Dir / "P" / "P.proj"; }

    fs::path Dir;
};

TEST_F(KillTrial, MakeProject)
{
    fs::remove_all(Dir / "P");
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(Group().SaveGroupAs(ProjectFile().string().c_str()));
    CMapWrap* pHF = HF();
    ASSERT_TRUE(Group().AutoInitMap(pHF, kOldSize, kOldSize, MAPTYPE_HF, 10.0f, false, true, kTile, nullptr));
    for (int y = 0; y < kOldSize; ++y)
        for (int x = 0; x < kOldSize; ++x)
        {
            const float v = static_cast<float>((x * 7 + y * 13) % 997);
            ASSERT_TRUE(pHF->SetPixel(x, y, &v));
        }
    pHF->SetMapFlag(MAPFLAG_READY, true);
    const std::string perlin = "Perlin";
    const int32_t size = kNewSize, tile = kTile, octaves = 6;
    const bool mosaic = true;
    const float scale = 10.0f, feature = 0.5f, mean = 500.0f, range = 400.0f, persistence = 0.5f;
    ASSERT_TRUE(Group().Settings().Set("HF.Algorithm", VarID_string, &perlin));
    ASSERT_TRUE(Group().Settings().Set("HF.nx", VarID_int, &size));
    ASSERT_TRUE(Group().Settings().Set("HF.ny", VarID_int, &size));
    ASSERT_TRUE(Group().Settings().Set("HF.MosaicFlag", VarID_bool, &mosaic));
    ASSERT_TRUE(Group().Settings().Set("HF.MosaicSize", VarID_int, &tile));
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &scale));
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.FeatureScale", VarID_float, &feature));
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.nOctaves", VarID_int, &octaves));
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.MeanAlt", VarID_float, &mean));
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.AltRange", VarID_float, &range));
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.Persistence", VarID_float, &persistence));
    ASSERT_TRUE(Group().SaveAll(true));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Dir / "P" / "HF"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 257u) << "a master file and 256 tiles";
    WriteDurably(Dir / "old.sum", Checksum(pHF));
}

TEST_F(KillTrial, Regenerate)
{
    ASSERT_TRUE(Group().OpenGroup(ProjectFile().string().c_str()));
    ASSERT_EQ(HF()->GetWidth(), kOldSize);
    // As the height-field command starts it over a height field that is there.
    ReplacedMap hf;
    hf.Name = "HF";
    hf.Backup = [] { M4TRundo_AutoBackup("HF", "Calc HF", 0, M4TRundo_ShowMapScript("HF")); };
    std::vector<ReplacedMap> replaced;
    replaced.push_back(std::move(hf));
    std::printf("regenerating\n");
    std::fflush(stdout);
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP, nullptr, std::move(replaced)));
    Group().Calc().Join();
    EXPECT_EQ(HF()->GetWidth(), kNewSize);
    EXPECT_EQ(Checksum(HF()), m4tr::test::ReadFile(Dir / "new.sum"));
}

TEST_F(KillTrial, Open)
{
    const std::string oldSum = m4tr::test::ReadFile(Dir / "old.sum");
    const std::string newSum = m4tr::test::ReadFile(Dir / "new.sum");
    ASSERT_FALSE(oldSum.empty());
    const fs::path record = Dir / "P" / "HF" / "P_HF.mmf.m4tr-switch";
    const std::string recordText = m4tr::test::ReadFile(record);
    const bool unfinished = recordText.find("State\tunfinished") != std::string::npos;
    // Where the kill left the switch, for the reader of the results.
    size_t kept = 0, others = 0;
    for (const auto& entry : fs::directory_iterator(Dir / "P" / "HF"))
    {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".m4tr-kept"))
            ++kept;
        else if (!name.ends_with(".m4tr-switch"))
            ++others;
    }
    const std::string found = std::string(!fs::exists(record) ? "no record" : unfinished ? "record unfinished"
                                                                                          : "record stands") +
                              ", " + std::to_string(kept) + " kept, " + std::to_string(others) + " other files";
    Env.Boxes.Clear();
    const bool opened = Group().OpenGroup(ProjectFile().string().c_str());
    const std::string sum = Checksum(HF());
    const std::vector<std::string> boxes = Env.Boxes.Texts();
    std::string outcome = "other";
    std::string why;
    if (sum == oldSum)
    {
        outcome = "old";
        // Given back after a switch that had begun, and told so once.
        const bool told = boxes.size() == 1 && boxes[0].find("Map 'HF' was being replaced") != std::string::npos;
        if (told != unfinished)
        {
            outcome = "other";
            why = unfinished ? " (not told)" : " (told without cause)";
        }
    }
    else if (!newSum.empty() && sum == newSum && boxes.empty())
        outcome = "new";
    if (opened && !Group().SaveAll(false))
        why += " (the project could not be saved)";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Dir / "P" / "HF"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find(".m4tr-kept") != std::string::npos || name.find(".m4tr-switch") != std::string::npos)
            left.push_back(name);
    }
    if (!left.empty())
    {
        outcome = "other";
        why += " (" + std::to_string(left.size()) + " kept files left, e.g. " + left.front() + ")";
    }
    std::printf("outcome: %s%s map %s%s (found %s)\n", outcome.c_str(), why.c_str(), sum.c_str(),
                opened ? "" : " (open failed)", found.c_str());
    std::fflush(stdout);
}
} // namespace
