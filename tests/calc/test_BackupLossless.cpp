// Undo puts back exactly the pixels that were there, also where the map's
// own file format (16-bit samples for height fields) would round them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "BackupPluginEnv.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/FormatLists.h"
#include "vars/CFileConfig.h"

using m4tr::test::ArgList;
using m4tr::test::BackupPluginTest;
namespace fs = std::filesystem;

namespace
{
// Heights with fine fractions over a wide range: no 16-bit scale holds them.
float LlTerrain(int x, int y)
{
    return static_cast<float>(1200.0 * std::sin(x * 0.071) * std::cos(y * 0.053) + x * 0.0123457 + y * 0.3);
}

class BackupLossless : public BackupPluginTest
{
  protected:
    BackupLossless() { WithHeightFieldFormat = true; }

    std::vector<float> Snapshot(const char* name)
    {
        std::vector<float> pixels;
        CMapWrap* pMap = Map(name);
        for (int y = 0; pMap && y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
            {
                float v = 0;
                EXPECT_TRUE(pMap->GetPixel(x, y, &v));
                pixels.push_back(v);
            }
        return pixels;
    }
    // Every pixel compared as a float; the first difference named.
    void ExpectPixels(const char* name, const std::vector<float>& before)
    {
        CMapWrap* pMap = Map(name);
        ASSERT_NE(pMap, nullptr);
        ASSERT_EQ(static_cast<size_t>(pMap->GetWidth()) * pMap->GetHeight(), before.size());
        int differing = 0;
        for (int y = 0; y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
            {
                float v = 0;
                EXPECT_TRUE(pMap->GetPixel(x, y, &v));
                const float was = before[static_cast<size_t>(y) * pMap->GetWidth() + x];
                if (v != was && differing++ == 0)
                    ADD_FAILURE() << name << " " << x << "," << y << ": " << v << " instead of " << was;
            }
        EXPECT_EQ(differing, 0);
    }
    // Lowers every pixel of the rectangle above the level to it.
    void Clip(const char* name, float level, int x1, int y1, int x2, int y2)
    {
        CMapWrap* pMap = Map(name);
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
            {
                float v = 0;
                EXPECT_TRUE(pMap->GetPixel(x, y, &v));
                v = std::min(v, level);
                pMap->SetPixel(x, y, &v);
            }
    }
};
} // namespace

TEST_F(BackupLossless, WholeMapAreaAndStrokeRecordsUndoToTheExactFormerPixels)
{
    // The height field's own format is the 16-bit one; records must not be.
    const CFileConfig* pActive = FileConfigOf(GetActiveFormat("HF", MAPTYPE_HF));
    ASSERT_NE(pActive, nullptr);
    ASSERT_EQ(pActive->FileExt, "hff");

    FillMap("HF", 300, 200, LlTerrain);
    const std::vector<float> before = Snapshot("HF");

    // A clip of the whole map, backed up whole.
    ASSERT_EQ(Backup("HF", "clip"), true);
    Clip("HF", 100.0f, 0, 0, 299, 199);
    ASSERT_TRUE(CallVoid("Undo"));
    ExpectPixels("HF", before);

    // An area edit, backed up as its area.
    ASSERT_EQ(BackupArea("HF", 20, 30, 150, 90), true);
    Clip("HF", -50.0f, 20, 30, 169, 119);
    ASSERT_TRUE(CallVoid("Undo"));
    ExpectPixels("HF", before);

    // A brush stroke: its blocks reach well past the pixels it changes, and
    // those must come back untouched too.
    ArgList init;
    init.Str("stroke", "RecordName").Str("HF", "MapNames").Int(64, "EditMaskRes").Uint(0, "Flags");
    init.Str("", "RestoreScript");
    ASSERT_EQ(CallBool("EditRecord.Init", init), true);
    ArgList add;
    add.Int(100, "x1").Int(70, "y1").Int(140, "x2").Int(110, "y2");
    ASSERT_EQ(CallBool("EditRecord.AddMapArea", add), true);
    Clip("HF", 0.0f, 100, 70, 140, 110);
    ArgList none;
    ASSERT_EQ(CallBool("EditRecord.Finalise", none), true);
    ASSERT_TRUE(CallVoid("Undo"));
    ExpectPixels("HF", before);
    EXPECT_EQ(Count(), 0);
}

TEST_F(BackupLossless, ARebuiltMosaicKeepsItsOwnTileFormat)
{
    const fs::path master = Env.Env.Root() / "proj" / "HF" / "HF.mmf";
    CMapWrap* pMap = FillMosaic("HF", master, LlTerrain);
    ASSERT_NE(pMap, nullptr);
    ASSERT_NE(pMap->GetFormat(), nullptr);
    ASSERT_EQ(pMap->GetFormat()->GetFileExt(), "hff");
    const std::vector<float> before = Snapshot("HF");
    ASSERT_EQ(Backup("HF"), true);

    // Turned into a small memory map since: rebuilt at its old size, on
    // tiles of its own format again, not of the record's.
    ASSERT_TRUE(pMap->FreeMap(false));
    ASSERT_TRUE(pMap->InitMap2(8, 8, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    ASSERT_TRUE(CallVoid("Undo"));
    ASSERT_TRUE(pMap->IsMosaic());
    ASSERT_NE(pMap->GetFormat(), nullptr);
    EXPECT_EQ(pMap->GetFormat()->GetFileExt(), "hff");
    EXPECT_EQ(pMap->GetFilePath(), master.string());
    // Its tiles hold 16-bit samples: the pixels come back to within one step.
    const auto [lo, hi] = std::minmax_element(before.begin(), before.end());
    const float step = (*hi - *lo) / 65535.0f;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NEAR(Pixel("HF", x, y), before[static_cast<size_t>(y) * 40 + x], step) << x << "," << y;
}
