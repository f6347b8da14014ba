/*
 * Checks how a material picks, blends, loads, copies and stores its texture layers, bump maps and
 * strata map. Each material is built on FakeTexMapOps(), so its images live in memory: a test
 * either sets pixels directly through AsFake() or registers a file by full path with
 * TheFakeFiles() and lets the material load it. The fakes record pixel reads, samples, requests
 * and loads, which shows the route a lookup took besides the colour it returned. Two tables drive
 * the layer selection and blending tests; the others build their materials step by step. Failures
 * are checked by their exact report.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "ResourceTestEnv.h"
#include "app/AppShell.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "support/TestAppShell.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

using m4tr::test::AsFake;
using m4tr::test::FakeTexMapOps;
using m4tr::test::FakeTexMap;
using m4tr::test::TheFakeFiles;
namespace fs = std::filesystem;

namespace
{
// Materials on the small in-memory texture maps of the resource tests.
class MaterialTest : public m4tr::test::ResourceTest
{
  protected:
    // A layer whose texture is a 4x4 image with a different colour per pixel
    // (red = x * 10 + y, green = 100, blue = 7), ready without a file.
    CTexLayer* AddPatternLayer(CMaterial& m, int layerRes)
    {
        CTexLayer* pLayer = nullptr;
        // EXPECT_ and not ASSERT_, since the helper returns a value. The material must be able to
        // add a layer, as the pointer is used right after.
        EXPECT_TRUE(m.AddLayer(&pLayer));
        pLayer->LayerRes = layerRes;
        pLayer->TexEnabled = true;
        std::vector<uint8_t> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px.insert(px.end(), {static_cast<uint8_t>(x * 10 + y), 100, 7});
        // Setting the pixels here lets lookups run without a file name. The red value identifies
        // the pixel: 22 can only come from x = 2, y = 2.
        AsFake(pLayer->GetTexMap())->Set(4, 4, px);
        return pLayer;
    }
    // One colour over the whole image makes the result independent of position and filtering, so
    // only weight, mode and modulation matter. Mode 0 adds the layer to the sum, mode 1 multiplies
    // the sum.
    CTexLayer* AddPlainLayer(CMaterial& m, uint8_t r, uint8_t g, uint8_t b, float weight, int mode)
    {
        CTexLayer* pLayer = nullptr;
        EXPECT_TRUE(m.AddLayer(&pLayer));
        pLayer->TexEnabled = true;
        pLayer->TexWeight = weight;
        pLayer->BlendMode = mode;
        AsFake(pLayer->GetTexMap())->Fill(2, 2, r, g, b);
        return pLayer;
    }
    // Turns on bump mapping for the layer only; the material has a BumpEnabled switch of its own
    // that the test must set.
    CTexLayer* AddBumpLayer(CMaterial& m, int8_t x, int8_t y, int8_t z, float weight)
    {
        CTexLayer* pLayer = nullptr;
        EXPECT_TRUE(m.AddLayer(&pLayer));
        pLayer->BumpEnabled = true;
        pLayer->BumpWeight = weight;
        // The components are signed but the image holds bytes. A value of -120 is stored as 136
        // and has to be read back as signed.
        AsFake(pLayer->GetBumpMap())
            ->Fill(2, 2, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z), true);
        return pLayer;
    }
};

// Pixel and Lin both succeed and are told apart by which list of the fake map got an entry.
// Skipped and Invalid both return false and differ in the report.
enum class Expect
{
    Pixel,   // the pixel (x, y) is read
    Lin,     // a bilinear sample at (X, Y)
    Skipped, // no sufficiently low-res texture
    Invalid, // invalid scale
};

// One row of the selection table. Without UseTexRes a positive LayerRes r at ratio q multiplies
// the position by r / q: 3 at ratio 4 turns (6, 2) into (4.5, 1.5). A negative one divides by |r|
// * q: -4 at ratio 2 divides by 8 and gives (0.75, 0.25). With UseTexRes the ratio no longer
// scales the position but still decides whether the layer is used, so 2 at ratio 3 reads the pixel
// (6, 2) itself.
struct SelectionCase
{
    const char* What;
    // A limit of 0 means no limit. Otherwise the ratio must lie within the limits: MinRes 3
    // rejects ratio 2, and MaxRes 2 rejects ratio 4.
    int LayerRes, MinRes, MaxRes;
    bool UseTexRes;
    int ResRatio;
    Expect Result;
    double X, Y; // for Lin
};

// The layer selection table at the position (6, 2).
const SelectionCase kSelection[] = {
    {"resolution 2 at ratio 2: exact", 2, 0, 0, false, 2, Expect::Pixel, 0, 0},
    {"resolution 2 at ratio 4: compress", 2, 0, 0, false, 4, Expect::Lin, 3.0, 1.0},
    {"resolution 2 at ratio 1: too coarse", 2, 0, 0, false, 1, Expect::Skipped, 0, 0},
    {"resolution 1 at ratio 1", 1, 0, 0, false, 1, Expect::Pixel, 0, 0},
    {"resolution 3 at ratio 4: compress by 4/3", 3, 0, 0, false, 4, Expect::Lin, 4.5, 1.5},
    {"resolution -4 at ratio 2: stretch by 8", -4, 0, 0, false, 2, Expect::Lin, 0.75, 0.25},
    {"texture resolution, -2 at ratio 1", -2, 0, 0, true, 1, Expect::Lin, 3.0, 1.0},
    {"texture resolution, 2 at ratio 1", 2, 0, 0, true, 1, Expect::Skipped, 0, 0},
    {"texture resolution, 2 at ratio 3", 2, 0, 0, true, 3, Expect::Pixel, 0, 0},
    {"texture resolution at ratio 0", 1, 0, 0, true, 0, Expect::Skipped, 0, 0},
    {"below the minimum resolution", 2, 3, 0, false, 2, Expect::Skipped, 0, 0},
    {"above the maximum resolution", 2, 0, 2, false, 4, Expect::Skipped, 0, 0},
    {"stretch at ratio 0", -2, 0, 0, false, 0, Expect::Skipped, 0, 0},
    {"resolution 0", 0, 0, 0, false, 2, Expect::Invalid, 0, 0},
};

TEST_F(MaterialTest, LayerSelectionFollowsResolutionTable)
{
    for (const SelectionCase& c : kSelection)
    {
        SCOPED_TRACE(c.What);
        // A new material for each row, so the lists of reads start empty and the counts below
        // belong to this one lookup.
        CMaterial m(&FakeTexMapOps());
        m.Name = "M";
        CTexLayer* pLayer = AddPatternLayer(m, c.LayerRes);
        pLayer->MinRes = c.MinRes;
        pLayer->MaxRes = c.MaxRes;
        pLayer->UseTexRes = c.UseTexRes;
        FakeTexMap* pMap = AsFake(pLayer->GetTexMap());
        // The reports pile up over the rows, so a successful row is checked by an unchanged count
        // and not by an empty list.
        const size_t errorsBefore = Errors().size();
        colour out{1, 1, 1};
        const bool ok = m.GetTexCol(6, 2, c.ResRatio, out);
        switch (c.Result)
        {
        case Expect::Pixel:
            ASSERT_TRUE(ok);
            ASSERT_EQ(pMap->PixelReads.size(), 1u);
            // The map receives the position as it was asked for; wrapping it into the image is
            // left to the map.
            EXPECT_EQ(pMap->PixelReads[0], std::make_pair(6, 2));
            // (6, 2) wraps to (2, 2) of the 4x4 image.
            EXPECT_EQ(out.r, 22);
            EXPECT_EQ(out.g, 100);
            EXPECT_EQ(out.b, 7);
            break;
        case Expect::Lin:
            ASSERT_TRUE(ok);
            ASSERT_EQ(pMap->LinSamples.size(), 1u);
            EXPECT_DOUBLE_EQ(pMap->LinSamples[0].first, c.X);
            EXPECT_DOUBLE_EQ(pMap->LinSamples[0].second, c.Y);
            break;
        case Expect::Skipped:
            EXPECT_FALSE(ok);
            // A skipped layer must be rejected by its resolution before its image is touched.
            EXPECT_TRUE(pMap->PixelReads.empty() && pMap->LinSamples.empty());
            EXPECT_TRUE(HasError("CMaterial::GetTexCol error:\r\n - material 'M' doesn't have a sufficiently low-res texture"));
            break;
        case Expect::Invalid:
            EXPECT_FALSE(ok);
            EXPECT_TRUE(HasError("CMaterial::GetTexCol error:\r\n - invalid scale"));
            break;
        }
        if (c.Result == Expect::Pixel || c.Result == Expect::Lin)
        {
            EXPECT_EQ(Errors().size(), errorsBefore);
        }
    }
}

// One row of the blending table: up to two layers in order, the modulation of the whole material,
// and the expected colour or report.
struct BlendCase
{
    const char* What;
    struct Layer
    {
        uint8_t r, g, b;
        float Weight;
        int Mode;
        float ModR; // layer colour modulation red (1: off)
    } Layers[2];
    // Rows with one layer leave the second one zeroed, and the test does not add it.
    int nLayers;
    float MaterialModR; // 1: off
    bool Ok;
    colour Result;
    const char* Error;
};

const BlendCase kBlends[] = {
    {"one additive layer: the weight cancels out", {{200, 100, 0, 0.5f, 0, 1}}, 1, 1, true, {200, 100, 0}, nullptr},
    {"additive white and modulating grey 128", {{255, 255, 255, 1, 0, 1}, {128, 128, 128, 1, 1, 1}}, 2, 1, true,
     {128, 128, 128}, nullptr},
    {"two additive layers average by weight", {{200, 0, 0, 1, 0, 1}, {100, 0, 0, 3, 0, 1}}, 2, 1, true, {125, 0, 0},
     nullptr},
    {"modulating weight 0.5 halves the darkening", {{200, 200, 200, 1, 0, 1}, {0, 0, 0, 0.5f, 1, 1}}, 2, 1, true,
     {100, 100, 100}, nullptr},
    {"modulating layers only", {{128, 128, 128, 1, 1, 1}}, 1, 1, false, {0, 0, 0},
     "CMaterial::GetTexCol error:\r\n - colour sum is zero for material 'M'"},
    {"material modulation 2.0 saturates at 255", {{200, 100, 0, 1, 0, 1}}, 1, 2.0f, true, {255, 100, 0}, nullptr},
    {"layer modulation scales the sum so far", {{100, 50, 0, 1, 0, 1}, {100, 50, 0, 1, 0, 0.5f}}, 2, 1, true,
     {50, 50, 0}, nullptr},
    {"unknown blend mode", {{100, 100, 100, 1, 2, 1}}, 1, 1, false, {0, 0, 0},
     "CMaterial::GetTexCol error:\r\n - unsupported blend mode"},
};

TEST_F(MaterialTest, TextureColourBlendsLayers)
{
    for (const BlendCase& c : kBlends)
    {
        SCOPED_TRACE(c.What);
        CMaterial m(&FakeTexMapOps());
        m.Name = "M";
        for (int i = 0; i < c.nLayers; ++i)
        {
            const auto& l = c.Layers[i];
            CTexLayer* pLayer = AddPlainLayer(m, l.r, l.g, l.b, l.Weight, l.Mode);
            // Modulation is switched on only for a factor other than 1, so the remaining rows run
            // with it off. Only red is changed, which lets green and blue show that the channels
            // are handled separately.
            if (l.ModR != 1.0f)
            {
                pLayer->ColModEnabled = true;
                pLayer->ColModR = l.ModR;
            }
        }
        if (c.MaterialModR != 1.0f)
        {
            m.ColModEnabled = true;
            m.ColModR = c.MaterialModR;
        }
        // Starts as neither black nor a result of the table. Rows that fail expect black, so the
        // lookup must write the colour even when it returns false.
        colour out{9, 9, 9};
        EXPECT_EQ(m.GetTexCol(0, 0, 1, out), c.Ok);
        EXPECT_EQ(out.r, c.Result.r);
        EXPECT_EQ(out.g, c.Result.g);
        EXPECT_EQ(out.b, c.Result.b);
        if (c.Error)
        {
            EXPECT_TRUE(HasError(c.Error));
        }
    }
}

// With no layer to try, the lookup still clears the output colour to black and names the material
// in its report.
TEST_F(MaterialTest, MaterialWithoutLayersReportsInsteadOfFailingSilently)
{
    CMaterial m(&FakeTexMapOps());
    m.Name = "Bare";
    colour out{5, 5, 5};
    EXPECT_FALSE(m.GetTexCol(0, 0, 1, out));
    EXPECT_EQ(out.r, 0);
    EXPECT_TRUE(HasError("CMaterial::GetTexCol error:\r\n - material 'Bare' has no texture layers"));
}

// The vector is the weighted average of the layers times BumpStrength, with each component then
// limited to -127 to 127.
TEST_F(MaterialTest, BumpVectorIsWeightedSumScaledByStrengthAndLimited)
{
    CMaterial m(&FakeTexMapOps());
    m.BumpEnabled = true;
    AddBumpLayer(m, 100, 0, 0, 1.0f);
    AddBumpLayer(m, 0, 100, 0, 1.0f);
    vector3c out{};
    ASSERT_TRUE(m.GetBumpCol(0, 0, 1, out));
    // Both layers have weight 1, so x is (100 + 0) / 2 = 50, and y likewise.
    EXPECT_EQ(out.x, 50);
    EXPECT_EQ(out.y, 50);
    EXPECT_EQ(out.z, 0);

    m.BumpStrength = 4.0f;
    ASSERT_TRUE(m.GetBumpCol(0, 0, 1, out));
    // 50 * 4 = 200 exceeds the limit and becomes 127.
    EXPECT_EQ(out.x, 127);
    EXPECT_EQ(out.y, 127);
    EXPECT_EQ(out.z, 0);

    AddBumpLayer(m, -120, -120, -120, 2.0f);
    ASSERT_TRUE(m.GetBumpCol(0, 0, 1, out));
    // The weights now add up to 4: z is -120 * 2 / 4 = -60, times 4 is -240, limited to -127. The
    // lower limit is -127 and not the -128 that a signed byte could hold.
    EXPECT_EQ(out.z, -127);
}

// The two cases differ for the caller. With bump maps off the lookup returns false and leaves the
// output alone; with them on but no bump layer it succeeds and gives a zero vector.
TEST_F(MaterialTest, BumpLookupWithoutBumpMapsOrBumpLayers)
{
    CMaterial m(&FakeTexMapOps());
    AddBumpLayer(m, 10, 10, 10, 1.0f);
    vector3c out{3, 3, 3};
    EXPECT_FALSE(m.GetBumpCol(0, 0, 1, out)); // bump maps off
    EXPECT_EQ(out.x, 3);

    CMaterial plain(&FakeTexMapOps());
    plain.BumpEnabled = true;
    AddPlainLayer(plain, 1, 2, 3, 1, 0);
    ASSERT_TRUE(plain.GetBumpCol(0, 0, 1, out));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 0);
}

// The height divided by StrataVertScale selects the row of the strata image, always in column 0
// here. A scale of 0 cannot be divided by, so the lookup sets it to 1 and goes on.
TEST_F(MaterialTest, StrataColourSamplesColumnZeroAndRepairsScale)
{
    CMaterial m(&FakeTexMapOps());
    m.StrataEnabled = true;
    m.StrataVertScale = 0.0f;
    // One pixel wide and four high, with the reds 10, 20, 30 and 40 from row 0 on.
    AsFake(m.GetStrataMap())->Set(1, 4, {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0});
    colour out{};
    ASSERT_TRUE(m.GetStrataCol(2.0f, out));
    EXPECT_EQ(out.r, 30);
    // The repair is written back to the material and not just used for this one lookup.
    EXPECT_FLOAT_EQ(m.StrataVertScale.load(), 1.0f);
    ASSERT_EQ(AsFake(m.GetStrataMap())->LinSamples.size(), 1u);
    EXPECT_DOUBLE_EQ(AsFake(m.GetStrataMap())->LinSamples[0].first, 0.0);
    EXPECT_DOUBLE_EQ(AsFake(m.GetStrataMap())->LinSamples[0].second, 2.0);

    m.StrataVertScale = 2.0f;
    ASSERT_TRUE(m.GetStrataCol(2.0f, out));
    // Height 2 at scale 2 is row 1, whose red is 20.
    EXPECT_EQ(out.r, 20);
}

// No strata image or file name is set here. The first lookup fails, reports and switches the
// strata off, so that a caller asking for many points does not get the same report each time.
TEST_F(MaterialTest, StrataLookupOfUnloadedStrataFailsAndDisablesIt)
{
    CMaterial m(&FakeTexMapOps());
    m.StrataEnabled = true;
    colour out{};
    EXPECT_FALSE(m.GetStrataCol(1.0f, out));
    EXPECT_TRUE(HasError("CMaterial::GetStrataCol error:\r\n - Cannot retrieve strata map pixel"));
    EXPECT_FALSE(m.StrataEnabled.load());
    EXPECT_FALSE(m.GetStrataCol(1.0f, out)); // off now: no further report
    EXPECT_EQ(CountErrorsContaining("strata map pixel"), 1);
}

TEST_F(MaterialTest, TexturesLoadOnFirstUseFromTheClimatesFolder)
{
    // The fake files are registered under full paths, so a load succeeds only if the material puts
    // the climates folder in front of its relative names.
    const std::string texPath = (Climates / "Textures" / "grass.bmp").string();
    const std::string stratPath = (Climates / "strata.bmp").string();
    TheFakeFiles().Add(texPath, 2, 2, 50, 150, 50);
    TheFakeFiles().Add(stratPath, 1, 8, 9, 9, 9);
    CMaterial m(&FakeTexMapOps());
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    // The backslash must be treated as a folder separator, otherwise the resolved name does not
    // match the registered path.
    pLayer->TexFileName = "Textures\\grass.bmp"; // written on Windows
    pLayer->TexEnabled = true;
    m.StrataEnabled = true;
    m.StrataFileName = "strata.bmp";

    ASSERT_TRUE(m.LoadTextures());
    EXPECT_TRUE(pLayer->TexLoaded.load());
    // One load for the layer's texture and one for the strata map.
    EXPECT_EQ(TheFakeFiles().Loads.load(), 2);
    colour out{};
    ASSERT_TRUE(m.GetTexCol(0, 0, 1, out));
    EXPECT_EQ(out.g, 150);
    EXPECT_EQ(TheFakeFiles().Loads.load(), 2); // loaded once
    ASSERT_TRUE(m.GetStrataCol(0.0f, out));
    EXPECT_EQ(out.r, 9);

    // Frees the images but leaves the layer switched on; that is what lets the next lookup load
    // the texture again.
    m.FreeTextures();
    EXPECT_FALSE(pLayer->TexLoaded.load());
    EXPECT_TRUE(pLayer->TexEnabled.load());
    ASSERT_TRUE(m.GetTexCol(0, 0, 1, out)); // loads again
    // Only the texture came back. The strata map is not loaded again, as nothing has asked for a
    // strata colour since.
    EXPECT_EQ(TheFakeFiles().Loads.load(), 3);
}

// A layer whose file cannot be found is switched off by the failing lookup. Both the layer and the
// material report it, each with its own warning.
TEST_F(MaterialTest, MissingTextureFileDisablesTheLayer)
{
    CMaterial m(&FakeTexMapOps());
    m.Name = "M";
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = "/nowhere/missing.bmp";
    pLayer->TexEnabled = true;
    colour out{};
    EXPECT_FALSE(m.GetTexCol(0, 0, 1, out));
    EXPECT_TRUE(HasError("CTexLayer::LoadTextures warning:\r\n - texture file not found"));
    EXPECT_TRUE(HasError("CMaterial::GetTexCol warning:\r\n - cannot load texture; disabling"));
    EXPECT_FALSE(pLayer->TexEnabled.load());
    ASSERT_EQ(TheFakeFiles().Requests.size(), 1u);
    // An absolute name is requested as it stands, without the climates folder in front.
    EXPECT_EQ(TheFakeFiles().Requests[0].first, "/nowhere/missing.bmp");
    EXPECT_EQ(TheFakeFiles().Requests[0].second, 3);
}

TEST_F(MaterialTest, RelativeBumpFileResolvesUnderClimatesFolder)
{
    const fs::path bump = Climates / "bumps" / "b.bmp";
    WriteFile(bump, "x"); // the bump loader checks that the file exists
    // The same path is needed twice: the file on disk passes the existence check, and this entry
    // supplies the image that gets loaded.
    TheFakeFiles().Add(bump.string(), 2, 2, 1, 2, 3);
    CMaterial m(&FakeTexMapOps());
    m.BumpEnabled = true;
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    // The texture has an absolute path in another folder. The bump file must still be looked up
    // under the climates folder and not beside the texture.
    pLayer->TexFileName = "/abs/tex.bmp";
    pLayer->BumpFileName = "bumps/b.bmp";
    pLayer->BumpEnabled = true;
    ASSERT_TRUE(m.LoadBumpMaps());
    EXPECT_TRUE(pLayer->BumpLoaded.load());
    // A single request shows that loading the bump maps does not touch the texture file.
    ASSERT_EQ(TheFakeFiles().Requests.size(), 1u);
    EXPECT_EQ(TheFakeFiles().Requests[0].first, bump.string());
    EXPECT_EQ(TheFakeFiles().Requests[0].second, 30);
}

// Eight threads ask for a texture that is not loaded yet. Exactly one of them may load it, and
// none may see a colour from an unfinished image.
TEST_F(MaterialTest, ConcurrentLookupsLoadATextureOnce)
{
    const std::string texPath = (Climates / "t.bmp").string();
    TheFakeFiles().Add(texPath, 2, 2, 60, 70, 80);
    CMaterial m(&FakeTexMapOps());
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = "t.bmp";
    pLayer->TexEnabled = true;

    std::vector<std::thread> workers;
    // Each thread writes only its own slot, so no lock is needed. The -1 would remain if a thread
    // never stored a result and fails the check at the end.
    std::vector<int> results(8, -1);
    // t is captured by value because the loop changes it while the threads are already running;
    // the shared objects are captured by reference and outlive the threads, which are joined
    // below.
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            int ok = 1;
            for (int i = 0; i < 50; ++i)
            {
                colour c{};
                // Collects the outcome over all 50 lookups: one failure or wrong colour makes ok
                // 0, and it stays 0.
                ok &= m.GetTexCol(i, t, 1, c) && c.r == 60 && c.g == 70 && c.b == 80;
            }
            results[t] = ok;
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(TheFakeFiles().Loads.load(), 1);
    for (int r : results)
        EXPECT_EQ(r, 1);
}

// The copy takes over settings and layers, replaces the target's own layers and leaves the images
// behind.
TEST_F(MaterialTest, CopyCopiesSettingsAndLayersButNoImages)
{
    CMaterial src(&FakeTexMapOps());
    src.Name = "Rock";
    src.FileName = "Materials/Rock.mat.xml";
    src.StrataEnabled = true;
    src.StrataFileName = "strata.bmp";
    src.BumpStrength = 2.5f;
    CTexLayer* pLayer = AddPlainLayer(src, 1, 2, 3, 0.7f, 1);
    pLayer->TexFileName = "rock.bmp";

    CMaterial dst(&FakeTexMapOps());
    // Two layers in the target against one in the source, so leftover or appended layers would
    // show in the count.
    AddPlainLayer(dst, 0, 0, 0, 1, 0);
    AddPlainLayer(dst, 0, 0, 0, 1, 0);
    ASSERT_TRUE(src.CopyTo(&dst));
    EXPECT_EQ(dst.Name, "Rock");
    EXPECT_EQ(dst.FileName, "Materials/Rock.mat.xml");
    EXPECT_TRUE(dst.StrataEnabled.load());
    EXPECT_FLOAT_EQ(dst.BumpStrength, 2.5f);
    ASSERT_EQ(dst.nLayers(), 1);
    CTexLayer* pCopy = nullptr;
    ASSERT_TRUE(dst.GetLayer(0, &pCopy));
    // The copied layer must belong to the new material; a pointer to the source would dangle once
    // that is destroyed.
    EXPECT_EQ(pCopy->Owner, &dst);
    EXPECT_EQ(pCopy->TexFileName, "rock.bmp");
    EXPECT_FLOAT_EQ(pCopy->TexWeight, 0.7f);
    EXPECT_EQ(pCopy->BlendMode, 1);
    // The source layer holds a 2x2 image, so the missing pixels are a property of the copy.
    EXPECT_FALSE(pCopy->HasTexPixels());
    EXPECT_FALSE(src.CopyTo(nullptr));
    EXPECT_TRUE(HasError("CMaterial::CopyTo error:\r\n - invalid handle"));
}

// Writes a material with many fields away from their usual values, checks parts of the file text
// and reads it back into a new material.
TEST_F(MaterialTest, MaterialFileRoundTripKeepsEveryStoredField)
{
    CMaterial m(&FakeTexMapOps());
    m.Name = "Mossy rock";
    m.FileName = "Sub/Mossy.mat.xml";
    m.ColModEnabled = true;
    m.ColModR = 0.9f;
    m.StrataEnabled = true;
    m.StrataFileName = "strata.bmp";
    m.StrataVertScale = 3.5f;
    m.StrataStrength = 0.4f;
    m.SpecStrength = 0.6f;
    m.BumpEnabled = true;
    m.BumpStrength = 2.0f;
    m.SplatAutoBase = false;
    m.SplatBaseFile = "base.bmp";
    m.SplatDetailFile = "detail.bmp";
    CTexLayer* pA = AddPlainLayer(m, 1, 1, 1, 0.25f, 1);
    // This layer has a texture but no bump file, the next one has both. The difference is checked
    // after loading.
    pA->TexFileName = "moss.bmp";
    pA->LayerRes = -2;
    pA->MinRes = 2;
    pA->UseTexRes = true;
    CTexLayer* pB = AddPlainLayer(m, 1, 1, 1, 1, 0);
    pB->TexFileName = "rock.bmp";
    pB->BumpFileName = "rock_n.bmp";
    pB->BumpWeight = 0.5f;
    pB->ColModEnabled = true;
    pB->ColModB = 1.5f;
    ASSERT_TRUE(m.SaveMaterialFile());

    const fs::path file = Climates / "Sub" / "Mossy.mat.xml";
    const std::string text = ReadFile(file);
    // The blend mode is stored as a word, MOD for mode 1, and not as a number.
    EXPECT_NE(text.find("<string name=\"BlendMode\">MOD</string>"), std::string::npos);
    EXPECT_EQ(text.find("MaxRes"), std::string::npos); // 0 is not written
    // No normal map file was set, so no such key is written either.
    EXPECT_EQ(text.find("NormalFile"), std::string::npos);

    CMaterial back(&FakeTexMapOps());
    // Loaded by its full path although it was saved under a relative name, which lets the check
    // below see the name being made relative again.
    ASSERT_TRUE(back.LoadMaterialFile(file.string()));
    EXPECT_EQ(back.Name, "Mossy rock");
    EXPECT_EQ(back.FileName, "Sub/Mossy.mat.xml"); // relative to the climates folder
    EXPECT_TRUE(back.ColModEnabled);
    EXPECT_FLOAT_EQ(back.ColModR, 0.9f);
    EXPECT_TRUE(back.StrataEnabled.load());
    EXPECT_EQ(back.StrataFileName, "strata.bmp");
    EXPECT_FLOAT_EQ(back.StrataVertScale.load(), 3.5f);
    EXPECT_FLOAT_EQ(back.StrataStrength, 0.4f);
    EXPECT_FLOAT_EQ(back.SpecStrength, 0.6f);
    EXPECT_TRUE(back.BumpEnabled);
    EXPECT_FALSE(back.SplatAutoBase);
    EXPECT_EQ(back.SplatBaseFile, "base.bmp");
    EXPECT_EQ(back.SplatDetailFile, "detail.bmp");
    ASSERT_EQ(back.nLayers(), 2);
    CTexLayer* pL = nullptr;
    ASSERT_TRUE(back.GetLayer(0, &pL));
    EXPECT_EQ(pL->Owner, &back);
    EXPECT_EQ(pL->TexFileName, "moss.bmp");
    EXPECT_TRUE(pL->TexEnabled.load());
    // The layer switches follow from the file names: no bump file, so bump mapping is off.
    EXPECT_FALSE(pL->BumpEnabled.load());
    EXPECT_EQ(pL->LayerRes, -2);
    EXPECT_EQ(pL->MinRes, 2);
    EXPECT_TRUE(pL->UseTexRes);
    EXPECT_FLOAT_EQ(pL->TexWeight, 0.25f);
    EXPECT_EQ(pL->BlendMode, 1);
    ASSERT_TRUE(back.GetLayer(1, &pL));
    // The test never set BumpEnabled on this layer; loading turns it on because a bump file name
    // is present.
    EXPECT_TRUE(pL->BumpEnabled.load());
    EXPECT_EQ(pL->BumpFileName, "rock_n.bmp");
    EXPECT_FLOAT_EQ(pL->BumpWeight, 0.5f);
    EXPECT_TRUE(pL->ColModEnabled);
    EXPECT_FLOAT_EQ(pL->ColModB, 1.5f);
    EXPECT_EQ(pL->BlendMode, 0);
}

TEST_F(MaterialTest, MaterialFileReaderChecksNameExtensionAndVersion)
{
    // Builds a small material file with one layer whose texture has a blend mode but no file name,
    // with the version and the mode left to the caller.
    const auto material = [](const char* version, const char* mode) {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"MaterialInfo\">\r\n"
                           "\t<string name=\"FileVer\">") +
               version +
               "</string>\r\n\t<string name=\"MaterialName\">X</string>\r\n"
               "\t<varlist name=\"TextureLayers\">\r\n\t\t<varlist>\r\n"
               "\t\t\t<varlist name=\"Texture\">\r\n\t\t\t\t<string name=\"BlendMode\">" +
               mode + "</string>\r\n\t\t\t</varlist>\r\n\t\t</varlist>\r\n\t</varlist>\r\n</varlist>\r\n";
    };
    // The upper-case extension and the lower-case "mod" must both be accepted.
    const fs::path outside = Root / "elsewhere" / "x.MAT.XML";
    WriteFile(outside, material("1.0", "mod"));
    CMaterial m(&FakeTexMapOps());
    ASSERT_TRUE(m.LoadMaterialFile(outside.string()));
    EXPECT_EQ(m.FileName, outside.string()); // outside the climates folder: kept whole
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.GetLayer(0, &pLayer));
    EXPECT_EQ(pLayer->BlendMode, 1);
    EXPECT_FALSE(pLayer->TexEnabled.load()); // no file name

    const fs::path v2 = Climates / "v2.mat.xml";
    WriteFile(v2, material("2.0", "ADD"));
    CMaterial other(&FakeTexMapOps());
    EXPECT_FALSE(other.LoadMaterialFile(v2.string()));
    EXPECT_TRUE(
        HasError("CMaterial::LoadMaterialFile error:\r\n - this version of M4TR does not support v2.0 material files"));
    // This file was never written, yet the report is about the extension: the name is checked
    // before the file is looked for.
    EXPECT_FALSE(other.LoadMaterialFile((Climates / "a.mat").string()));
    EXPECT_TRUE(HasError("CMaterial::LoadMaterialFile error:\r\n - invalid file extension"));
    EXPECT_FALSE(other.LoadMaterialFile(""));
    EXPECT_TRUE(HasError("CMaterial::LoadMaterialFile error:\r\n - invalid file name"));
    // Here the extension is right, so the load gets as far as opening the file and fails there.
    EXPECT_FALSE(other.LoadMaterialFile((Climates / "none.mat.xml").string()));
    EXPECT_TRUE(HasError("CMaterial::LoadMaterialFile error:\r\n - error loading file"));
}

TEST_F(MaterialTest, FilePathsAndSplatFiles)
{
    CMaterial m(&FakeTexMapOps());
    std::string out;
    // An empty name has no path, so the call fails instead of returning the bare climates folder.
    EXPECT_FALSE(m.GetFilePath("", out, false));
    ASSERT_TRUE(m.GetFilePath("a/b.bmp", out, false));
    EXPECT_EQ(out, (Climates / "a" / "b.bmp").string());
    // The last argument asks for the name relative to the climates folder; with false the full
    // path is built. An absolute path elsewhere is returned unchanged.
    ASSERT_TRUE(m.GetFilePath("a/b.bmp", out, true));
    EXPECT_EQ(out, "a/b.bmp");
    ASSERT_TRUE(m.GetFilePath("/x/y.bmp", out, false));
    EXPECT_EQ(out, "/x/y.bmp");

    EXPECT_FALSE(m.GetSplatBaseFile(out, true)); // automatic, and no layer 0
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = "t.bmp";
    pLayer->BumpFileName = "n.bmp";
    // In automatic mode the splat files come from layer 0: the base from its texture, the normal
    // map from its bump file.
    ASSERT_TRUE(m.GetSplatBaseFile(out, true));
    EXPECT_EQ(out, "t.bmp");
    ASSERT_TRUE(m.GetSplatNormalFile(out, false));
    EXPECT_EQ(out, (Climates / "n.bmp").string());
    // With automatic mode off, the material's own file name wins even though layer 0 still has a
    // bump file.
    m.SplatAutoNormal = false;
    m.SplatNormalFile = "own_n.bmp";
    ASSERT_TRUE(m.GetSplatNormalFile(out, true));
    EXPECT_EQ(out, "own_n.bmp");
}

TEST_F(MaterialTest, EditUIWithoutEditorReports)
{
    CMaterial m(&FakeTexMapOps());
    EXPECT_FALSE(m.EditUI());
    EXPECT_TRUE(HasError("CMaterial::EditUI error:\r\n - material editor is not available"));
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    EXPECT_TRUE(m.EditUI());
    // Must happen before the test ends, because the installed shell is a local variable and other
    // tests expect none to be installed.
    InstallAppShell(nullptr);
    EXPECT_EQ(shell.Materials, std::vector<CMaterial*>{&m});
}
} // namespace
