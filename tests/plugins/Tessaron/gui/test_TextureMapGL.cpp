// The terrain texture map with Mesa's OpenGL on the test display (xvfb-run):
// the texels a tile and a single texture hold, read back from OpenGL, their
// mipmap chains at the texture's own size, and the textures gone after Free.
#include <GL/gl.h>

#include <array>
#include <vector>

#include "CtRoamMesh.h"
#include "CtTextureMap.h"
#include "PbufferContext.h"
#include "TessaronTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "sdk/qelSDK.h"

namespace
{
// Smallest concrete mesh that can own a CtTextureMap: it reports a 1024 by 1024 map, gives no
// altitudes and draws nothing, so the tests exercise texture code without terrain.
class Surface final : public CtRoamMesh
{
  public:
    Surface() : CtRoamMesh(1) {}
    int GetMapWidth() const override { return 1024; }
    int GetMapHeight() const override { return 1024; }
    bool GetAltitude(int, int, float&) override { return false; }
    int RenderTriangle(CtRoamPoint, CtRoamPoint, CtRoamPoint) override { return 0; }
    bool PatchRenderBegin(int, int, CtRoamPatch*) override { return true; }
    bool PatchRenderEnd(CtRoamPatch*) override { return true; }
    bool PatchRenderBruteForce(int, int, CtRoamPatch*) override { return true; }
    void ReportRoamError(const std::string&) override {}
};

using Rgb = std::array<uint8_t, 3>;

// Splits x over two bytes so that columns past 255 stay distinct: x = 612, y = 7 gives {100, 2,
// 7}. Rows repeat after 256, which the maps here, at most 60 high, don't reach.
Rgb Colour(int x, int y)
{
    return {static_cast<uint8_t>(x & 255), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y & 255)};
}

// One level of a texture as OpenGL holds it.
struct Level
{
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    // Expects tightly packed rows of three bytes per texel, as ReadLevel stores them. There is no
    // bounds check, so x and y must lie inside the level.
    Rgb At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
        return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
    }
};

// Needs a current OpenGL context, and leaves the texture bound and the pack alignment at 1.
Level ReadLevel(uint32_t texture, int level)
{
    Level out;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &out.Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &out.Height);
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height * 3);
    // The default alignment of 4 would pad rows: a 50 texel row takes 150 bytes but would be
    // written as 152, running past the end of Pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.Pixels.data());
    return out;
}

class TextureMapGL : public tessaron_test::TessaronTest
{
  protected:
    void SetUp() override
    {
        TessaronTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Context.IsCurrent()) << "no OpenGL context; run under xvfb-run";
    }

    // Fills the map with Colour and returns its handle, looked up by name. ASSERT macros need a
    // void function, hence EXPECT with an early return of null.
    qelVar Map(const char* name, int width, int height)
    {
        CMapWrap* pMap = MakeMap(name, width, height, 3);
        EXPECT_NE(pMap, nullptr);
        if (!pMap)
            return nullptr;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The temporary array lives until the end of the full expression, so the pointer
                // stays valid during the call.
                EXPECT_TRUE(pMap->SetPixel(x, y, Colour(x, y).data()));
            }
        return qproj_GetMap(name);
    }

    PbufferContext Context;
    Surface Owner;
};
} // namespace

TEST_F(TextureMapGL, ATileHoldsItsPartOfTheMapWithZerosOffTheMapAndAMipmapChain)
{
    // 2049 columns make four full tiles of 512 and a fifth, index 4, with a single map column.
    // Only rows 0 to 15 of a tile lie on the map.
    qelVar map = Map("TX", 2049, 16);
    CtTextureMap texture(&Owner);
    ASSERT_TRUE(texture.LoadFromQMAP(map, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                     GL_CLAMP_TO_EDGE, true, -1.0f));
    ASSERT_TRUE(texture.IsTiled());
    CtTextureMap::TileRecord record;
    ASSERT_TRUE(texture.LoadTile(1, 0, record, false));
    const Level tile = ReadLevel(record.Texture, 0);
    ASSERT_EQ(tile.Width, 512);
    ASSERT_EQ(tile.Height, 512);
    // Tile 1 starts at map column 512, so its texel (511, 15) is map pixel (1023, 15), coloured
    // {255, 3, 15}.
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 15}, {100, 7}})
        EXPECT_EQ(tile.At(x, y), Colour(512 + x, y)) << x << ", " << y;
    EXPECT_EQ(tile.At(3, 16), (Rgb{0, 0, 0}));
    EXPECT_EQ(ReadLevel(record.Texture, 1).Width, 256);

    // Tile 4 starts at column 2048, so column 0 holds map data, {0, 8, 9} in row 9, and column 1
    // is already off the map.
    ASSERT_TRUE(texture.LoadTile(4, 0, record, false));
    const Level last = ReadLevel(record.Texture, 0);
    EXPECT_EQ(last.At(0, 9), Colour(2048, 9));
    EXPECT_EQ(last.At(1, 9), (Rgb{0, 0, 0}));

    const uint32_t name = record.Texture;
    texture.Free();
    // ReadLevel has bound this name, so glIsTexture would return true until the texture is
    // deleted.
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapGL, ASingleTextureKeepsItsOwnSizeAndItsChainFollowsARefresh)
{
    qelVar map = Map("TX", 100, 60);
    CtTextureMap texture(&Owner);
    ASSERT_TRUE(texture.LoadFromQMAP(map, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                     GL_CLAMP_TO_EDGE, true, -1.0f));
    uint32_t name = 0;
    ASSERT_TRUE(texture.GetTexture(name));
    Level level0 = ReadLevel(name, 0);
    ASSERT_EQ(level0.Width, 100);
    ASSERT_EQ(level0.Height, 60);
    EXPECT_EQ(level0.At(99, 59), Colour(99, 59));

    // The whole map one colour: every level of the chain follows.
    CMapWrap* pMap = nullptr;
    ASSERT_TRUE(GetOrCreateMap("TX", &pMap));
    const Rgb red = {200, 0, 0};
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_TRUE(pMap->SetPixel(x, y, red.data()));
    // The area reaches past the 100 by 60 map on every side, so the refresh must cope with
    // coordinates outside it.
    ASSERT_TRUE(texture.RefreshArea(-5, -5, 500, 500));
    EXPECT_EQ(ReadLevel(name, 0).At(99, 59), red);
    const Level level1 = ReadLevel(name, 1);
    ASSERT_EQ(level1.Width, 50);
    // Level 1 is 50 by 30, making (49, 29) its last texel. With a uniform map, averaging
    // neighbours still gives exactly red, so equality holds.
    EXPECT_EQ(level1.At(49, 29), red);
    EXPECT_EQ(level1.At(0, 0), red);
    EXPECT_TRUE(Errors().empty());

    texture.Free();
    EXPECT_FALSE(glIsTexture(name));
}
