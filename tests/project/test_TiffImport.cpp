// TIFF and GeoTIFF height fields imported through the TIFF plug-in, loaded
// through the extension manager: pixel layouts, strips and tiles, mosaics
// for big images, every refusal, and the georeference a GeoTIFF leaves in
// the project.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <array>
#include <functional>
#include <memory>

#include "ImportPluginEnv.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/ProgramState.h"
#include "host/CProgressBox.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/FileSizeLimit.h"
#include "support/TiffWriter.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

using m4tr::test::ImportPluginTest;
using m4tr::test::TiffWriter;
using Bytes = TiffWriter::Bytes;
namespace fs = std::filesystem;

namespace
{
Bytes U16s(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        TiffWriter::Put16(b, static_cast<uint16_t>(v));
    return b;
}

Bytes F32s(std::initializer_list<float> values)
{
    Bytes b(values.size() * 4);
    std::memcpy(b.data(), std::data(values), b.size());
    return b;
}

// The description tags of a chunky image.
void Describe(TiffWriter& t, uint32_t w, uint32_t h, uint16_t bits, uint16_t spp, int sampleFormat)
{
    t.Long(256, {w}).Long(257, {h}).Short(259, {1}).Short(262, {static_cast<uint16_t>(spp == 3 ? 2 : 1)});
    t.Short(277, {spp}).Short(284, {1});
    if (spp == 3)
        t.Short(258, {bits, bits, bits});
    else
        t.Short(258, {bits});
    if (sampleFormat)
        t.Short(339, {static_cast<uint16_t>(sampleFormat)});
}

// An image in strips of rowsPerStrip rows; pixels row by row.
TiffWriter Striped(uint32_t w, uint32_t h, uint16_t bits, uint16_t spp, const Bytes& pixels, uint32_t rowsPerStrip,
                   int sampleFormat = 0)
{
    TiffWriter t;
    const size_t rowBytes = static_cast<size_t>(w) * spp * bits / 8;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < h; y += rowsPerStrip)
    {
        const size_t rows = std::min(rowsPerStrip, h - y);
        const Bytes strip(pixels.begin() + static_cast<long>(y * rowBytes),
                          pixels.begin() + static_cast<long>((y + rows) * rowBytes));
        offsets.push_back(t.Block(strip));
        counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    Describe(t, w, h, bits, spp, sampleFormat);
    t.Long(273, offsets).Long(278, {rowsPerStrip}).Long(279, counts);
    return t;
}

// An 8-bit grey image in tiles; edge tiles clipped to the image or padded
// to full size (with 0xEE).
TiffWriter Tiled(uint32_t w, uint32_t h, uint32_t tw, uint32_t tl, const Bytes& pixels, bool padded)
{
    TiffWriter t;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t ty = 0; ty < h; ty += tl)
        for (uint32_t tx = 0; tx < w; tx += tw)
        {
            const uint32_t cols = padded ? tw : std::min(tw, w - tx);
            const uint32_t rows = padded ? tl : std::min(tl, h - ty);
            Bytes tile;
            for (uint32_t y = ty; y < ty + rows; ++y)
                for (uint32_t x = tx; x < tx + cols; ++x)
                    tile.push_back(x < w && y < h ? pixels[y * w + x] : 0xEE);
            offsets.push_back(t.Block(tile));
            counts.push_back(static_cast<uint32_t>(tile.size()));
        }
    Describe(t, w, h, 8, 1, 0);
    t.Long(322, {tw}).Long(323, {tl}).Long(324, offsets).Long(325, counts);
    return t;
}

// 0, 1, 2, ... as bytes.
Bytes Ramp(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

// A 3 x 2 grey image whose only strip starts two bytes before the end of
// the file.
struct TruncatedStrip
{
    TiffWriter File;
    size_t Length = 0;

    TruncatedStrip()
    {
        auto make = [](uint32_t offset) {
            TiffWriter t;
            Describe(t, 3, 2, 8, 1, 0);
            t.Field(273, TiffWriter::LONG, 1, offset).Long(278, {2});
            return t;
        };
        Length = make(0).Build().size();
        File = make(static_cast<uint32_t>(Length - 2));
    }
};

class TiffImport : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_TIFF"});
    }
    CVar* Record(const char* path = nullptr)
    {
        CVar* pVar = nullptr;
        for (const char* p : {path ? path : "Formats.Project maps.Heightfield.tif", "Formats.Project maps.Heightfield.TIF"})
            if (SettingsTree().GetItemA(p, &pVar))
                return pVar;
        return nullptr;
    }
    void SetOption(const char* name, VarID id, const void* value)
    {
        ASSERT_NE(Record(), nullptr);
        ASSERT_TRUE(FileConfigOf(Record())->SetOptionValue(name, id, value));
    }
    // Imports the file as the project's height field.
    bool Import(const TiffWriter& tiff, const std::string& name = "in.tif")
    {
        const fs::path file = Env.Env.Root() / "tiff" / name;
        tiff.Save(file);
        return Group().HF_ImportFromFile(file.string().c_str());
    }
    CMapWrap* HF()
    {
        CMapWrap* pMap = nullptr;
        return GetMap("HF", &pMap) ? pMap : nullptr;
    }
    // The height field's rows from the map's top row (the file's first).
    std::vector<std::vector<float>> RowsFromTop()
    {
        std::vector<std::vector<float>> rows;
        CMapWrap* pMap = HF();
        if (!pMap)
            return rows;
        for (int y = pMap->GetHeight() - 1; y >= 0; --y)
        {
            rows.emplace_back();
            for (int x = 0; x < pMap->GetWidth(); ++x)
            {
                float v = NAN;
                EXPECT_TRUE(pMap->GetPixel(x, y, &v));
                rows.back().push_back(v);
            }
        }
        return rows;
    }
    template <typename T> bool Georef(const char* name, VarID id, T& value)
    {
        return Group().Settings().Get((std::string("Georeferencing.") + name).c_str(), id, &value);
    }
};

using Rows = std::vector<std::vector<float>>;
} // namespace

TEST_F(TiffImport, RegistersTwoReadOnlyGeoTiffFormats)
{
    struct Expect
    {
        const char* Path;
        bool UseProjGeoref;
    };
    for (const Expect& e : {Expect{"Formats.Project maps.Heightfield", true}, Expect{"Formats.Generic maps.HF", false}})
    {
        CVar* pList = nullptr;
        ASSERT_TRUE(SettingsTree().GetItemA(e.Path, &pList)) << e.Path;
        const CFileConfig* pFound = nullptr;
        for (int i = 0; i < pList->GetList()->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetList()->GetItemI(i, &pItem) && FileConfigOf(pItem) && FileConfigOf(pItem)->FileExt == "tif")
                pFound = FileConfigOf(pItem);
        }
        ASSERT_NE(pFound, nullptr) << e.Path;
        EXPECT_EQ(pFound->FullName, "GeoTIFF");
        EXPECT_EQ(pFound->Flags, FILECFG_NATIVE | FILECFG_LOAD) << e.Path;
        bool split = false, geo = !e.UseProjGeoref;
        int threshold = 0;
        EXPECT_TRUE(pFound->GetOptionValue("Import.SplitToMos.EnableFlag", VarID_bool, &split));
        EXPECT_TRUE(pFound->GetOptionValue("Import.SplitToMos.Threshold", VarID_int, &threshold));
        EXPECT_TRUE(pFound->GetOptionValue("UseProjGeoref", VarID_bool, &geo));
        EXPECT_TRUE(split);
        EXPECT_EQ(threshold, 8192);
        EXPECT_EQ(geo, e.UseProjGeoref) << e.Path;
    }
}

TEST_F(TiffImport, PixelLayoutsStripsAndTilesLandUpsideDownInTheMap)
{
    const Bytes grey = {10, 20, 30, 40, 50, 60};
    // A 5 x 3 image in tiles of 4 x 2: the right column and the bottom row
    // of tiles are edge tiles.
    const Bytes ramp15 = Ramp(15);
    const Rows ramp15Rows = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}};
    // The only tile's offset and byte count stand in their entries.
    TiffWriter oneTile;
    {
        Bytes tile(4 * 4, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                tile[y * 4 + x] = grey[y * 3 + x];
        const uint32_t at = oneTile.Block(tile);
        Describe(oneTile, 3, 2, 8, 1, 0);
        oneTile.Long(322, {4}).Long(323, {4}).Long(324, {at}).Long(325, {16});
    }
    // Offsets and byte counts as SHORT values, two of them inline.
    TiffWriter shortOffsets;
    {
        const uint32_t a = shortOffsets.Block({10, 20, 30});
        const uint32_t b = shortOffsets.Block({40, 50, 60});
        Describe(shortOffsets, 3, 2, 8, 1, 0);
        shortOffsets.Short(273, {static_cast<uint16_t>(a), static_cast<uint16_t>(b)}).Short(278, {1}).Short(279, {3, 3});
    }
    // A second directory is never read.
    TiffWriter twoDirectories = Striped(3, 2, 8, 1, grey, 2);
    twoDirectories.NextDirectory(Striped(1, 1, 8, 1, {99}, 1));
    // Without RowsPerStrip the whole image is one strip.
    TiffWriter noRowsPerStrip;
    {
        const uint32_t at = noRowsPerStrip.Block(grey);
        Describe(noRowsPerStrip, 3, 2, 8, 1, 0);
        noRowsPerStrip.Long(273, {at});
    }

    struct Case
    {
        const char* Label;
        TiffWriter File;
        Rows Expected;
    };
    const Case cases[] = {
        {"grey 8-bit, a strip per row", Striped(3, 2, 8, 1, grey, 1), {{10, 20, 30}, {40, 50, 60}}},
        {"grey 8-bit, one strip", Striped(3, 2, 8, 1, grey, 2), {{10, 20, 30}, {40, 50, 60}}},
        {"no RowsPerStrip", noRowsPerStrip, {{10, 20, 30}, {40, 50, 60}}},
        {"16-bit unsigned", Striped(3, 1, 16, 1, U16s({0, 40000, 65535}), 1, 1), {{0, 40000, 65535}}},
        {"16-bit signed", Striped(3, 1, 16, 1, U16s({0xFFFF, 40000, 32767}), 1, 2), {{-1, -25536, 32767}}},
        {"32-bit float", Striped(3, 1, 32, 1, F32s({-1.5f, 2.25f, 1000.0f}), 1, 3), {{-1.5f, 2.25f, 1000.0f}}},
        {"RGB", Striped(2, 1, 8, 3, {30, 60, 90, 3, 6, 9}, 1), {{60, 6}}},
        {"tiles, clipped edges", Tiled(5, 3, 4, 2, ramp15, false), ramp15Rows},
        {"tiles, padded edges", Tiled(5, 3, 4, 2, ramp15, true), ramp15Rows},
        {"one tile larger than the image", oneTile, {{10, 20, 30}, {40, 50, 60}}},
        {"SHORT strip offsets", shortOffsets, {{10, 20, 30}, {40, 50, 60}}},
        {"two directories", twoDirectories, {{10, 20, 30}, {40, 50, 60}}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Import(c.File)) << c.Label << "\n" << ::testing::PrintToString(Errors());
        EXPECT_EQ(HF()->GetMapType(), MAPTYPE_HF) << c.Label;
        EXPECT_EQ(RowsFromTop(), c.Expected) << c.Label;
        EXPECT_FALSE(HF()->IsMosaic()) << c.Label;
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_TRUE(LogContains("interpreting strip offset as literal"));
    EXPECT_TRUE(LogContains("CM4TRio_TIFF::LoadMapFile notification:\r\n - loaded file '"));
}

TEST_F(TiffImport, RefusalsReportThePartsTexts)
{
    const std::string load = "CM4TRio_TIFF::LoadMapFile error:\r\n - ";
    const std::string pixel = "CM4TRio_TIFF::ReadTiffPixel error\r\n - ";
    const Bytes grey = {10, 20, 30, 40, 50, 60};
    auto with = [&](std::function<void(TiffWriter&)> change) {
        TiffWriter t = Striped(3, 2, 8, 1, grey, 1);
        change(t);
        return t;
    };
    // One strip of two rows that starts two bytes before the file's end.
    TruncatedStrip truncated;
    // A strip offset list far longer than the file.
    TiffWriter hugeList = Striped(3, 2, 8, 1, grey, 1);
    hugeList.Field(273, TiffWriter::LONG, 1000000000u, 8);
    TiffWriter wrongTile = Tiled(5, 3, 4, 2, Ramp(15), false);
    wrongTile.Long(325, {8, 7, 8, 4});

    struct Case
    {
        const char* Label;
        TiffWriter File;
        std::vector<std::string> Reports;
    };
    const Case cases[] = {
        {"big-endian", TiffWriter().Header(0x4D4D, 42), {load + "Motorola byte order is not supported"}},
        {"byte order", TiffWriter().Header(0x4142, 42), {load + "File is not valid TIFF (invalid byte order code)"}},
        {"magic", TiffWriter().Header(0x4949, 43), {load + "File is not valid TIFF (invalid magic number)"}},
        {"no entries", TiffWriter(), {load + "invalid item count in IFD"}},
        {"32-bit float without SampleFormat",
         Striped(3, 1, 32, 1, F32s({1, 2, 3}), 1),
         {pixel + "unsupported sample format in BBP 32, PI 1 for HF",
          "CM4TRio_TIFF::LoadMapFile error\r\n - call to ReadTiffPixel failed on pixel 0,0 (size is 3x1), file pos 8 / "}},
        {"16-bit sample format 3", Striped(3, 1, 16, 1, U16s({1, 2, 3}), 1, 3),
         {pixel + "unsupported sample format in BBP 16, PI 1 for HF"}},
        {"compression", with([](TiffWriter& t) { t.Short(259, {5}); }), {load + "unsupported compression mode"}},
        {"palette", with([](TiffWriter& t) { t.Short(262, {3}); }), {load + "palettised images are not supported"}},
        {"photometric 5", with([](TiffWriter& t) { t.Short(262, {5}); }), {load + "unsupported photometric interpretation"}},
        {"planar", with([](TiffWriter& t) { t.Short(284, {2}); }), {load + "unsupported planar configuration"}},
        {"width 0", with([](TiffWriter& t) { t.Long(256, {0}); }), {load + "invalid width"}},
        {"rows per strip 0", with([](TiffWriter& t) { t.Long(278, {0}); }), {load + "invalid rows per strip"}},
        {"strip offset type", with([](TiffWriter& t) { t.Field(273, 12, 1, 8); }), {load + "unsupported strip offset type"}},
        {"unequal bits", with([](TiffWriter& t) { t.Short(277, {3}).Short(258, {8, 16, 8}); }),
         {load + "layers of unequal bits/sample are not supported"}},
        {"truncated strip", truncated.File,
         {pixel + "cannot read pixel in BBP 8, PI 1 for HF",
          "CM4TRio_TIFF::LoadMapFile error\r\n - call to ReadTiffPixel failed on pixel 2,0 (size is 3x2), file pos " +
              std::to_string(truncated.Length) + " / " + std::to_string(truncated.Length)}},
        {"huge strip list", hugeList, {load + "Cannot initialise strip offset buffer"}},
        {"no layout", TiffWriter().Long(256, {3}).Long(257, {2}),
         {load + "strip count is zero, and tile size is not specified; no idea how data is formatted"}},
        {"tile size", wrongTile,
         {"CM4TRio_TIFF::LoadMapFile error\r\n - unexpected tile size on tile x1y0 of 2x2 tiles (tile 1), size = 7 "
          "bytes (2 expected)."}},
    };
    for (const Case& c : cases)
    {
        const size_t before = Errors().size();
        EXPECT_FALSE(Import(c.File)) << c.Label;
        const std::vector<std::string> all = Errors();
        const std::vector<std::string> got(all.begin() + static_cast<long>(before), all.end());
        for (const std::string& report : c.Reports)
        {
            const bool found = std::any_of(got.begin(), got.end(),
                                           [&](const std::string& g) { return g.rfind(report, 0) == 0; });
            EXPECT_TRUE(found) << c.Label << ": " << report << "\n" << ::testing::PrintToString(got);
        }
        EXPECT_FALSE(got.empty()) << c.Label;
    }
}

// Float strips go straight into the map's rows, several at a time when
// they follow one another in the file: the rows land right whether the
// strips are in order, out of order, or a read spans many of them, and a
// strip cut short names its first missing pixel.
TEST_F(TiffImport, FloatStripsReadStraightIntoTheRows)
{
    // 130 x 700 floats (more than one read's worth), in strips of 3 rows,
    // the last one ragged.
    const uint32_t w = 130, h = 700, rps = 3;
    auto value = [](uint32_t x, uint32_t y)
    { return static_cast<float>(y) * 1000.0f + static_cast<float>(x) - 0.25f; };
    Bytes pixels(static_cast<size_t>(w) * h * 4);
    Rows expected(h, std::vector<float>(w));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const float v = value(x, y);
            std::memcpy(pixels.data() + (static_cast<size_t>(y) * w + x) * 4, &v, 4);
            expected[y][x] = v;
        }
    // The same strips written last first.
    TiffWriter reversed;
    {
        const size_t rowBytes = static_cast<size_t>(w) * 4;
        std::vector<uint32_t> offsets, counts;
        for (uint32_t y0 = ((h - 1) / rps) * rps;; y0 -= rps)
        {
            const size_t rows = std::min(rps, h - y0);
            const Bytes strip(pixels.begin() + static_cast<long>(y0 * rowBytes),
                              pixels.begin() + static_cast<long>((y0 + rows) * rowBytes));
            offsets.insert(offsets.begin(), reversed.Block(strip));
            counts.insert(counts.begin(), static_cast<uint32_t>(strip.size()));
            if (y0 == 0)
                break;
        }
        Describe(reversed, w, h, 32, 1, 3);
        reversed.Long(273, offsets).Long(278, {rps}).Long(279, counts);
    }
    const std::pair<const char*, TiffWriter> files[] = {{"in order", Striped(w, h, 32, 1, pixels, rps, 3)},
                                                        {"last strip first", reversed}};
    for (const auto& [label, file] : files)
    {
        ASSERT_TRUE(Import(file)) << label << "\n" << ::testing::PrintToString(Errors());
        EXPECT_TRUE(RowsFromTop() == expected) << label;
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    // A 4 x 3 float image, a strip per row, whose last strip starts 6 bytes
    // before the end of the file: its pixel 0 is whole, pixel 1 is not.
    auto cut = [](uint32_t lastOffset)
    {
        TiffWriter t;
        const uint32_t a = t.Block(F32s({1, 2, 3, 4}));
        const uint32_t b = t.Block(F32s({5, 6, 7, 8}));
        Describe(t, 4, 3, 32, 1, 3);
        t.Long(273, {a, b, lastOffset}).Long(278, {1}).Long(279, {16, 16, 16});
        return t;
    };
    const size_t length = cut(0).Build().size();
    const size_t before = Errors().size();
    EXPECT_FALSE(Import(cut(static_cast<uint32_t>(length - 6))));
    const std::vector<std::string> all = Errors();
    const std::vector<std::string> got(all.begin() + static_cast<long>(before), all.end());
    const std::string where =
        "CM4TRio_TIFF::LoadMapFile error\r\n - call to ReadTiffPixel failed on pixel 1,2 (size is "
        "4x3), file pos " +
        std::to_string(length - 2) + " / " + std::to_string(length);
    for (const std::string& report :
         {where,
          std::string("CM4TRio_TIFF::ReadTiffPixel error\r\n - cannot read pixel in BBP 32, PI 1 for HF")})
        EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                                [&](const std::string& g) { return g.rfind(report, 0) == 0; }))
            << report << "\n"
            << ::testing::PrintToString(got);
}

// A failed load leaves the map it was to replace as it was.
TEST_F(TiffImport, AFailedLoadKeepsTheMapItWasToReplace)
{
    ASSERT_TRUE(Import(Striped(3, 2, 8, 1, {10, 20, 30, 40, 50, 60}, 1)));
    const fs::path file = Env.Env.Root() / "tiff" / "bad.tif";
    TruncatedStrip().File.Save(file);
    EXPECT_FALSE(Group().LoadMapFile2(HF(), file.string().c_str(), MAPTYPE_HF, nullptr, false, false));
    EXPECT_EQ(RowsFromTop(), (Rows{{10, 20, 30}, {40, 50, 60}}));
}

// A big image loads into a mosaic of the session's temporary folder, which
// is then copied into new memory tiles of the map. When that memory is
// refused, the load fails and the map it was to replace stays as it was:
// pixels, settings and flags. With room for the copy the same load stands.
TEST_F(TiffImport, ALoadOverAMapWhoseCopyIsRefusedLeavesTheMapAsItWas)
{
    ASSERT_TRUE(Import(Striped(3, 2, 8, 1, {10, 20, 30, 40, 50, 60}, 1)));
    const int32_t mine = 7;
    ASSERT_TRUE(HF()->GetSettings()->AddValue(VarID_int, "Mine", &mine));
    ASSERT_TRUE(HF()->GetMapFlag(MAPFLAG_READY));
    // 9000 x 16: nine tiles of 1024, whose memory tiles take 36 MiB.
    const uint32_t w = 9000, h = 16;
    Bytes pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 251);
    const fs::path file = Env.Env.Root() / "tiff" / "big.tif";
    Striped(w, h, 8, 1, pixels, 8).Save(file);
    {
        m4tr::test::FileSizeLimit full(16 << 20);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(Group().LoadMapFile2(HF(), file.string().c_str(), MAPTYPE_HF, nullptr, false, false));
    }
    EXPECT_TRUE(LogContains(" - splitting file '")) << "the load itself got as far as the copy";
    EXPECT_TRUE(ErrorContains("cannot replace the map with the loaded one"));
    EXPECT_EQ(RowsFromTop(), (Rows{{10, 20, 30}, {40, 50, 60}}));
    EXPECT_TRUE(HF()->GetSettings()->ItemExistsA("Mine"));
    EXPECT_TRUE(HF()->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(HF()->IsMosaic());

    ASSERT_TRUE(Group().LoadMapFile2(HF(), file.string().c_str(), MAPTYPE_HF, nullptr, false, false));
    ASSERT_TRUE(HF()->IsMosaic());
    EXPECT_EQ(HF()->GetWidth(), 9000);
    float v = -1;
    ASSERT_TRUE(HF()->GetPixel(4321, h - 1 - 5, &v));
    EXPECT_NEAR(v, static_cast<float>((5 * w + 4321) % 251), 0.01);
    EXPECT_FALSE(HF()->GetSettings()->ItemExistsA("Mine")) << "the settings are the loaded map's";
}

TEST_F(TiffImport, ABigImageBecomesAMosaicInTheTemporaryFolder)
{
    const uint32_t w = 9000, h = 100;
    Bytes pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i % w) / 100 + (i / w));
    ASSERT_TRUE(Import(Striped(w, h, 8, 1, pixels, 16))) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(HF()->IsMosaic());
    EXPECT_EQ(HF()->GetMosaicTileSize(), 1024);
    EXPECT_EQ(HF()->GetWidth(), 9000);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8999, 0}, std::pair{4321, 57}, std::pair{8999, 99}})
    {
        float v = -1;
        ASSERT_TRUE(HF()->GetPixel(x, h - 1 - y, &v));
        // The tiles are HFF files of 16-bit samples.
        EXPECT_NEAR(v, static_cast<float>(x / 100 + y), 0.01) << x << "," << y;
    }
    EXPECT_TRUE(LogContains(" - splitting file '"));
    // The session's temporary folder holds TIFF_SplitImport/<n>/<n>.mmf.
    int masters = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ProgramState().TempDir))
        if (entry.path().extension() == ".mmf" &&
            entry.path().parent_path().parent_path().filename() == "TIFF_SplitImport" &&
            entry.path().stem() == entry.path().parent_path().filename())
            ++masters;
    EXPECT_EQ(masters, 1);

    // Splitting switched off: a plain map.
    const bool off = false;
    SetOption("Import.SplitToMos.EnableFlag", VarID_bool, &off);
    ASSERT_TRUE(Import(Striped(w, h, 8, 1, pixels, 16)));
    EXPECT_FALSE(HF()->IsMosaic());
    EXPECT_EQ(HF()->GetWidth(), 9000);
}

// The import's own format only reads whole files: the mosaic keeps a tile
// format that writes tiles, and the good import reports nothing.
TEST_F(TiffImport, ABigImportKeepsATileFormatThatSavesAndReportsNothing)
{
    // 9000 x 16: wider than the split threshold, 144 KB written here.
    const uint32_t w = 9000, h = 16;
    Bytes pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i % w) / 40);
    const TiffWriter t = Striped(w, h, 8, 1, pixels, 8);

    ASSERT_TRUE(Import(t)) << ::testing::PrintToString(Errors());
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(HF()->IsMosaic());
    const CMosaicTileFormat* format = HF()->GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetFileExt(), "hff");
    const int tiles = MAPFORMAT_MOSAIC | MAPFORMAT_LOADTILE | MAPFORMAT_SAVETILE;
    EXPECT_EQ(format->GetFlags() & tiles, tiles);

    // A changed pixel goes out to its tile file and comes back from it.
    const float v = 77.0f;
    ASSERT_TRUE(HF()->SetPixel(8500, 3, &v));
    ASSERT_TRUE(HF()->FlushMosaic(true));
    float back = 0.0f;
    ASSERT_TRUE(HF()->GetPixel(8500, 3, &back));
    EXPECT_NEAR(back, v, 0.01);
    ASSERT_TRUE(HF()->GetPixel(4000, 3, &back));
    EXPECT_NEAR(back, 100.0f, 0.01);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

namespace
{
// The user presses Cancel as soon as the progress box shows progress.
class CancellingShell final : public CProjectHostShell
{
  public:
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
    {
        return std::make_unique<Window>(box);
    }

  private:
    struct Window final : IProgressBoxWindow
    {
        explicit Window(CProgressBox& box) : Box(box) {}
        // Cancel is pressed once the box shows its Cancel button.
        void Show(unsigned flags) override { Shown = (flags & CProgressBox::PBF_CANCEL) != 0; }
        void Hide() override {}
        void SetText(const std::string&) override {}
        void SetProgress(int64_t, int64_t) override
        {
            if (Shown)
                Box.Cancel();
        }
        CProgressBox& Box;
        bool Shown = false;
    };
};
} // namespace

TEST_F(TiffImport, CancelInTheProgressBoxStopsTheLoadAndKeepsTheMap)
{
    ASSERT_TRUE(Import(Striped(3, 2, 8, 1, {10, 20, 30, 40, 50, 60}, 1)));
    CancellingShell shell;
    InstallHostShell(&shell);
    const fs::path file = Env.Env.Root() / "tiff" / "tall.tif";
    Striped(3, 300, 8, 1, Bytes(900, 7), 10).Save(file);
    const bool loaded = Group().LoadMapFile2(HF(), file.string().c_str(), MAPTYPE_HF, nullptr, false, true);
    InstallHostShell(&ShellForHost);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(LogContains("CM4TRio_TIFF::LoadMapFile notification:\r\n - load of '"));
    EXPECT_EQ(RowsFromTop(), (Rows{{10, 20, 30}, {40, 50, 60}}));
}

namespace
{
// Adds the GeoTIFF tags: model pixel scale, tie point, key directory.
void GeoTags(TiffWriter& t, std::vector<double> scale, std::vector<double> tiepoint,
             std::vector<std::array<int, 4>> keys, const std::string& ascii = "")
{
    if (!scale.empty())
        t.Double(33550, scale);
    if (!tiepoint.empty())
        t.Double(33922, tiepoint);
    std::vector<uint16_t> dir = {1, 1, 0, static_cast<uint16_t>(keys.size())};
    for (const auto& k : keys)
        for (int v : k)
            dir.push_back(static_cast<uint16_t>(v));
    t.Short(34735, dir);
    if (!ascii.empty())
        t.Raw(34737, TiffWriter::ASCII, static_cast<uint32_t>(ascii.size()), Bytes(ascii.begin(), ascii.end()));
}
} // namespace

TEST_F(TiffImport, GeoTiffScalesAndTheProjectsGeoreference)
{
    struct Case
    {
        const char* Label;
        std::vector<double> Scale;
        std::vector<double> Tiepoint;
        std::vector<std::array<int, 4>> Keys;
        float HorizScale;
        float FirstHeight; // raw 100
        int Zone;          // 0: none stored
        int ProjectedCS;   // 0: none stored
    };
    const Case cases[] = {
        {"geographic, Y step 0.001",
         {0.5, 0.001, 0},
         {0, 0, 0, 10.5, 50.0, 0},
         {{1024, 0, 1, 2}, {2054, 0, 1, 9102}, {2048, 0, 1, 4326}, {2050, 0, 1, 6326}},
         111.2263f, 100, 0, 0},
        {"projected 32633", {2.5, 2.5, 0}, {}, {{1024, 0, 1, 1}, {3076, 0, 1, 9001}, {3072, 0, 1, 32633}}, 2.5f, 100, 33,
         32633},
        {"projected 32733", {}, {}, {{1024, 0, 1, 1}, {3072, 0, 1, 32733}}, 1.0f, 100, -33, 32733},
        {"projected 2193", {}, {}, {{1024, 0, 1, 1}, {3072, 0, 1, 2193}}, 1.0f, 100, 0, 2193},
        {"vertical feet", {}, {}, {{4099, 0, 1, 9002}}, 1.0f, 30.48f, 0, 0},
        {"tie point off the corner", {0.5, 0.001, 0}, {0.5, 0, 0, 10.5, 50.0, 0},
         {{1024, 0, 1, 2}, {2054, 0, 1, 9102}}, 1.0f, 100, 0, 0},
    };
    for (const Case& c : cases)
    {
        TiffWriter t = Striped(2, 1, 8, 1, {100, 100}, 1);
        GeoTags(t, c.Scale, c.Tiepoint, c.Keys);
        ASSERT_TRUE(Import(t)) << c.Label << "\n" << ::testing::PrintToString(Errors());
        EXPECT_NEAR(HF()->GetHorizScale(), c.HorizScale, 0.001) << c.Label;
        float v = 0;
        ASSERT_TRUE(HF()->GetPixel(0, 0, &v));
        EXPECT_NEAR(v, c.FirstHeight, 1e-4) << c.Label;
        int16_t zone = 0;
        EXPECT_EQ(Georef("UTM_zone_code", VarID_short, zone), c.Zone != 0) << c.Label;
        EXPECT_EQ(zone, c.Zone) << c.Label;
        uint16_t cs = 0;
        EXPECT_EQ(Georef("ProjectedCS", VarID_ushort, cs), c.ProjectedCS != 0) << c.Label;
        EXPECT_EQ(cs, c.ProjectedCS) << c.Label;
    }
    // Every load succeeded: what they could not use was logged as a note,
    // not reported. Only the tie point off the corner left part of its file
    // unused (scale and position), which that load told in its one box.
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    const std::string file = (Env.Env.Root() / "tiff" / "in.tif").string();
    EXPECT_EQ(Env.Boxes.Texts(),
              std::vector<std::string>{"The file '" + file + "' was loaded without part of it:\r\n"
                                       " - its horizontal scale (unsupported tiepoint): the map has 1 m per pixel\r\n"
                                       " - its position (unsupported tiepoint): the project's georeferencing "
                                       "extents are not the file's"});
    EXPECT_TRUE(LogContains("CM4TRio_TIFF::LoadMapFile note:\r\n - unsupported tiepoint"));
    EXPECT_TRUE(LogContains("CM4TRio_TIFF::LoadMapFile note:\r\n - georeferencing extents not handled in "
                            "projected model type"));
    EXPECT_FALSE(LogContains("CM4TRio_TIFF::LoadMapFile error"));
    EXPECT_FALSE(LogContains("CM4TRio_TIFF::LoadMapFile warning"));
}

// A load that goes on without part of its file is no failure: no error
// report (which would open the event log) and nothing for the operation
// around it to show as its failure; the log keeps plain notes. What changes
// the result (a scale, position or height unit the file holds but the map
// does not take) is told once, in one box after the load. A load that fails
// shows no such box: its failure is what it tells.
TEST_F(TiffImport, ALoadThatWentOnWithoutPartOfTheFileSaysSoOnceAfterTheLoad)
{
    const std::string file = (Env.Env.Root() / "tiff" / "in.tif").string();
    const std::string head = "The file '" + file + "' was loaded without part of it:";
    const struct
    {
        const char* Label;
        std::vector<double> Scale;
        std::vector<double> Tiepoint;
        std::vector<std::array<int, 4>> Keys;
        std::string Box; // empty: none
    } cases[] = {
        {"projected, no linear units", {2.5, 2.5, 0}, {}, {{1024, 0, 1, 1}, {3072, 0, 1, 32633}},
         head + "\r\n - its horizontal scale (horizontal scale not handled in projected model type): the map has "
                "1 m per pixel"},
        {"geographic, no scaling step", {}, {0, 0, 0, 10.5, 50.0, 0}, {{1024, 0, 1, 2}, {2054, 0, 1, 9102}},
         head + "\r\n - its position (cannot get X scaling step): the project's georeferencing extents are not the "
                "file's"},
        {"unknown height unit", {}, {}, {{4099, 0, 1, 9005}},
         head + "\r\n - its height unit (unsupported vertical unit code 9005): the heights are taken as metres"},
        {"projected in metres with a tie point", {2.5, 2.5, 0}, {0, 0, 0, 500000, 6000000, 0},
         {{1024, 0, 1, 1}, {3076, 0, 1, 9001}, {3072, 0, 1, 32633}}, ""},
        {"no scale in the file", {}, {}, {{1024, 0, 1, 1}, {3072, 0, 1, 32633}}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Label);
        TiffWriter t = Striped(2, 1, 8, 1, {100, 100}, 1);
        GeoTags(t, c.Scale, c.Tiepoint, c.Keys);
        Env.Boxes.Clear();
        {
            COperationReport operation;
            ASSERT_TRUE(Import(t)) << ::testing::PrintToString(Errors());
            EXPECT_EQ(operation.FirstError(), "");
            EXPECT_FALSE(ShowOperationReports(operation));
        }
        EXPECT_EQ(Env.Boxes.Texts(), c.Box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Box});
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    // The box comes once its load has read the whole map.
    const std::string log = Env.ReadLog();
    const size_t told = log.rfind("Query: '" + head);
    ASSERT_NE(told, std::string::npos) << log;
    const size_t started = log.rfind("Importing heightfield from '" + file + "'", told);
    const size_t loaded = log.rfind(" - loaded file '" + file + "' OK", told);
    ASSERT_NE(started, std::string::npos);
    ASSERT_NE(loaded, std::string::npos);
    EXPECT_GT(loaded, started);
    EXPECT_TRUE(LogContains("CM4TRio_TIFF::LoadMapFile note:\r\n - horizontal scale not handled in projected model type"));
    EXPECT_FALSE(LogContains("CM4TRio_TIFF::LoadMapFile error"));

    // 32-bit samples without a sample format: the pixels cannot be read. The
    // failure is reported; the scale's note stays a note and no box says
    // what a map that was not loaded lacks.
    TiffWriter bad = Striped(2, 1, 32, 1, F32s({1, 2}), 1);
    GeoTags(bad, {2.5, 2.5, 0}, {}, {{1024, 0, 1, 1}, {3072, 0, 1, 32633}});
    Env.Boxes.Clear();
    {
        COperationReport operation;
        EXPECT_FALSE(Import(bad));
        EXPECT_EQ(operation.FirstError().rfind("CM4TRio_TIFF::ReadTiffPixel error", 0), 0u) << operation.FirstError();
    }
    EXPECT_EQ(Env.Boxes.Count(), 0u) << ::testing::PrintToString(Env.Boxes.Texts());
    EXPECT_FALSE(ErrorContains("horizontal scale not handled"));
}

TEST_F(TiffImport, AGeographicImportStoresExtentsAndCodesUnlessSwitchedOff)
{
    TiffWriter t = Striped(2, 1, 8, 1, {100, 100}, 1);
    // The citation is a character offset and length into the ASCII text.
    GeoTags(t, {0.5, 0.001, 0}, {0, 0, 0, 10.5, 50.0, 0},
            {{1024, 0, 1, 2}, {2054, 0, 1, 9102}, {2048, 0, 1, 4326}, {2050, 0, 1, 6326}, {2049, 34737, 7, 4}},
            "NAD|WGS 84|");
    ASSERT_TRUE(Import(t)) << ::testing::PrintToString(Errors());
    EXPECT_TRUE(LogContains(" - GeogCitation (WGS 84)"));
    int16_t proj = 0, datum = 0, unit = -1;
    double left = 0, right = 0, top = 0, bottom = 0;
    EXPECT_TRUE(Georef("EPSG_proj_code", VarID_short, proj));
    EXPECT_TRUE(Georef("EPSG_datum_code", VarID_short, datum));
    EXPECT_TRUE(Georef("Extents.UnitCode", VarID_short, unit));
    EXPECT_TRUE(Georef("Extents.left", VarID_double, left));
    EXPECT_TRUE(Georef("Extents.right", VarID_double, right));
    EXPECT_TRUE(Georef("Extents.top", VarID_double, top));
    EXPECT_TRUE(Georef("Extents.bottom", VarID_double, bottom));
    EXPECT_EQ(proj, 4326);
    EXPECT_EQ(datum, 6326);
    EXPECT_EQ(unit, 0);
    EXPECT_DOUBLE_EQ(left, 10.5);
    EXPECT_DOUBLE_EQ(right, 11.5);
    EXPECT_DOUBLE_EQ(top, 50.0);
    EXPECT_DOUBLE_EQ(bottom, 49.999);

    const bool off = false;
    SetOption("UseProjGeoref", VarID_bool, &off);
    TiffWriter feet = Striped(2, 1, 8, 1, {100, 100}, 1);
    GeoTags(feet, {0.5, 0.001, 0}, {0, 0, 0, 10.5, 50.0, 0},
            {{1024, 0, 1, 2}, {2054, 0, 1, 9102}, {2048, 0, 1, 4326}, {4099, 0, 1, 9002}});
    ASSERT_TRUE(Import(feet));
    EXPECT_FALSE(Group().Settings().Exists("Georeferencing"));
    // The scales still apply.
    EXPECT_NEAR(HF()->GetHorizScale(), 111.2263f, 0.001);
    float v = 0;
    ASSERT_TRUE(HF()->GetPixel(1, 0, &v));
    EXPECT_NEAR(v, 30.48f, 1e-4);
}
