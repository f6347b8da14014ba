// The terrain texture map against the real host's maps, with a recording
// stand-in for OpenGL: single and tiled textures, the tile records, the
// per-frame and memory limits, the tiles' texels, refreshing, the mip levels
// and their choice by distance, and images from files.
#include <GL/gl.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CtRoamMesh.h"
#include "CtTextureMap.h"
#include "TessaronTestEnv.h"
#include "imagecodec/BmpCodec.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CSubMap.h"
#include "maps/ProjectMapList.h"
#include "sdk/qelSDK.h"
#include "vars/CFileConfig.h"
#include "support/RawTileFormat.h"

namespace fs = std::filesystem;

namespace
{
// Keeps what OpenGL would hold: each live texture's level 0 and parameters.
class TextureRecordingGL final : public CtTextureGL
{
  public:
    // Pixels holds the rows without padding at one byte per component, so texel (x, y) starts at
    // (y * Width + x) * Components.
    struct Texture
    {
        int Width = 0, Height = 0, Components = 0;
        uint32_t Format = 0, Type = 0;
        bool Mipmaps = false;
        int MinFilter = 0, MagFilter = 0;
        float WrapS = 0, WrapT = 0;
        std::vector<uint8_t> Pixels;
    };
    // The rectangle of one UploadArea call. The calls are kept in order, so tests can check how a
    // refresh was clipped.
    struct Area
    {
        uint32_t Name;
        int X, Y, Width, Height;
    };

    uint32_t CreateTexture() override
    {
        // Lets a test play an OpenGL that cannot create textures; 0 is the name that stands for
        // none.
        if (Refuse)
            return 0;
        // Creating a texture also binds it. Upload and SetParameters carry no name and act on the
        // texture bound here, so both must follow the creation of the texture they are meant for.
        // Names are not used twice.
        m_Bound = m_Next++;
        // The lookup inserts an empty entry, so the name counts as a live texture before any
        // pixels arrive.
        Live[m_Bound];
        return m_Bound;
    }
    bool IsTexture(uint32_t name) override { return Live.count(name) != 0; }
    void DeleteTexture(uint32_t name) override
    {
        // Erasing an unknown name does nothing, yet the call is still counted. The binding is left
        // as it is.
        Live.erase(name);
        ++Deletes;
    }
    void Upload(int components, uint32_t format, uint32_t type, int width, int height, const void* pixels,
                bool mipmaps) override
    {
        // at() throws when the bound texture has been deleted or none was ever created, so an
        // upload out of order fails the test instead of passing unseen.
        Texture& t = Live.at(m_Bound);
        t.Width = width;
        t.Height = height;
        t.Components = components;
        t.Format = format;
        t.Type = type;
        t.Mipmaps = mipmaps;
        const auto* p = static_cast<const uint8_t*>(pixels);
        // The pixels are copied because the caller's buffer need not outlive the call. A 512 x 512
        // RGB tile takes 786432 bytes; the cast comes first so that the product is formed in
        // size_t.
        t.Pixels.assign(p, p + static_cast<size_t>(width) * height * components);
        ++Uploads;
    }
    void UploadArea(uint32_t name, int x, int y, int width, int height, uint32_t, uint32_t,
                    const void* pixels) override
    {
        // The texture is named here, so the binding is neither used nor changed. The component
        // count comes from the earlier full upload, which must therefore have taken place.
        Texture& t = Live.at(name);
        const auto* p = static_cast<const uint8_t*>(pixels);
        // The source rows are packed to the width of the rectangle and the target rows to that of
        // the texture, so each row is copied on its own. In a texture 100 wide with three
        // components, a rectangle at (90, 50) starts at byte (50 * 100 + 90) * 3 = 15270.
        for (int i = 0; i < height; ++i)
            std::copy_n(p + static_cast<size_t>(i) * width * t.Components,
                        static_cast<size_t>(width) * t.Components,
                        t.Pixels.begin() + (static_cast<ptrdiff_t>(y + i) * t.Width + x) * t.Components);
        Areas.push_back({name, x, y, width, height});
    }
    void SetParameters(int minFilter, int magFilter, float wrapS, float wrapT) override
    {
        Texture& t = Live.at(m_Bound);
        t.MinFilter = minFilter;
        t.MagFilter = magFilter;
        t.WrapS = wrapS;
        t.WrapT = wrapT;
    }
    bool Check(const std::string&) override { return true; }

    std::array<uint8_t, 3> Texel(uint32_t name, int x, int y) const
    {
        // Reads the first three components, so the texture needs at least that many; a fourth one
        // is ignored. A name that is not live throws.
        const Texture& t = Live.at(name);
        const size_t at = (static_cast<size_t>(y) * t.Width + x) * t.Components;
        return {t.Pixels[at], t.Pixels[at + 1], t.Pixels[at + 2]};
    }

    std::map<uint32_t, Texture> Live;
    std::vector<Area> Areas;
    // Counts full uploads; those of a rectangle are found in Areas.
    int Uploads = 0;
    int Deletes = 0;
    bool Refuse = false;

  private:
    uint32_t m_Next = 1;
    uint32_t m_Bound = 0;
};

// The height field as far as the texture map asks: its size.
class Surface final : public CtRoamMesh
{
  public:
    // The size is in height-field pixels. The texture's width divided by it gives the texels per
    // pixel on which patch offsets and the choice of a mip level depend.
    Surface(int width, int height) : CtRoamMesh(1), m_Width(width), m_Height(height) {}
    int GetMapWidth() const override { return m_Width; }
    int GetMapHeight() const override { return m_Height; }
    bool GetAltitude(int, int, float&) override { return false; }
    int RenderTriangle(CtRoamPoint, CtRoamPoint, CtRoamPoint) override { return 0; }
    bool PatchRenderBegin(int, int, CtRoamPatch*) override { return true; }
    bool PatchRenderEnd(CtRoamPatch*) override { return true; }
    bool PatchRenderBruteForce(int, int, CtRoamPatch*) override { return true; }
    void ReportRoamError(const std::string&) override {}

  private:
    int m_Width, m_Height;
};

// The colour of map pixel (x, y): x in red and green, y in blue.
std::array<uint8_t, 3> Colour(int x, int y)
{
    // x is split over two bytes because the maps are wider than 256: (2048, 7) becomes {0, 8, 7}.
    // y keeps its low byte alone, so rows 256 apart look alike, and (0, 0) is the same as kBlack.
    return {static_cast<uint8_t>(x & 255), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y & 255)};
}
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};

// Fixture for the texture map tests. Gl and Owner are members while the texture maps are locals of
// the tests, so both are still there when a texture map's destructor deletes its textures.
class TextureMapTest : public tessaron_test::TessaronTest
{
  protected:
    // A project map of the type, filled with Colour when it is RGB.
    qelVar Map(const char* name, int width, int height, int type = 3, bool fill = true)
    {
        CMapWrap* pMap = MakeMap(name, width, height, type);
        EXPECT_NE(pMap, nullptr);
        if (!pMap)
            return nullptr;
        // Colour yields three bytes, so other map types are left unfilled. Tests that look at
        // sizes and counts alone pass false for fill and save the time for large maps.
        if (type == 3 && fill)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    EXPECT_TRUE(pMap->SetPixel(x, y, Colour(x, y).data()));
                }
        // The handle is fetched by name, so a test can ask the project for the same map again
        // later.
        return qproj_GetMap(name);
    }
    static bool Load(CtTextureMap& texture, qelVar map, float scale = -1.0f)
    {
        // Shared settings for most loads: mip-mapped minification, clamped edges, and mip-maps
        // requested.
        return texture.LoadFromQMAP(map, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                    GL_CLAMP_TO_EDGE, true, scale);
    }
    // The texture the level gives the patch at (x0, y0), 0 when none.
    static uint32_t PatchTexture(CtTextureMap& texture, int x0, int y0, float distance,
                                 float* uOffset = nullptr)
    {
        uint32_t name = 0;
        float u = 0, v = 0, us = 0, vs = 0;
        if (!texture.GetPatchTexture(x0, y0, name, u, v, us, vs, distance))
            return 0;
        if (uOffset)
            *uOffset = u;
        return name;
    }
    // The host keeps mip-maps as mosaics in the map type's default format,
    // saving their tiles when it frees them.
    void AllowMipmaps() { ASSERT_TRUE(m4tr::test::UseRawTilesByDefault("RGB")); }
    void SetPixel(const char* name, int x, int y, std::array<uint8_t, 3> colour)
    {
        CMapWrap* pMap = nullptr;
        // The pixel is changed in the host's map behind the texture map's back. Texels that were
        // already uploaded keep the old colour until a refresh.
        ASSERT_TRUE(GetOrCreateMap(name, &pMap));
        ASSERT_TRUE(pMap->SetPixel(x, y, colour.data()));
    }

    TextureRecordingGL Gl;
    Surface Owner{1024, 1024};
};
} // namespace

TEST(TextureMapRules, FormatsEstimatesAndMipLevelIndexes)
{
    // For a refused type the remaining expected fields are all zero.
    struct FormatCase
    {
        int Type;
        bool Tiled;
        bool Ok;
        int Components;
        uint32_t Format, PixelType;
    };
    // Type 4 is accepted as a single texture and refused when tiled, so the answer depends on both
    // arguments. Type 30 differs from type 3 in the signed pixel type alone.
    const FormatCase formats[] = {
        {1, false, true, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE},
        {3, true, true, 3, GL_RGB, GL_UNSIGNED_BYTE},
        {4, false, true, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {4, true, false, 0, 0, 0},
        {30, true, true, 3, GL_RGB, GL_BYTE},
        {41, true, true, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {20, false, false, 0, 0, 0},
        {0, false, false, 0, 0, 0},
    };
    for (const FormatCase& c : formats)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << (c.Tiled ? " tiled" : ""));
        const CtTexFormat f = Tex_FormatForMapType(c.Type, c.Tiled);
        EXPECT_EQ(f.Ok, c.Ok);
        EXPECT_EQ(f.Components, c.Components);
        EXPECT_EQ(f.Format, c.Format);
        EXPECT_EQ(f.Type, c.PixelType);
    }

    // The estimate is side * side * 3 * 1.34, cut to an integer: 1053818 bytes for a plain tile. A
    // stitched tile has a border texel on each side, which makes the side 514 and the estimate
    // 1062067.
    EXPECT_EQ(Tex_TileEstimate(512, false), static_cast<int>(512.0 * 512 * 3 * 1.34));
    EXPECT_EQ(Tex_TileEstimate(512, true), static_cast<int>(514.0 * 514 * 3 * 1.34));

    struct LevelCase
    {
        int Divisor, Step, Maximum, Level;
    };
    // Level i stands for the divisor step^(i + 1), and a divisor between two levels goes to the
    // coarser one: with step 2, 3 counts as 4 and gives level 1. Past the maximum the index stops
    // one beyond the last level, 3 for the divisors 2, 4 and 8. A step below 2 gives -1.
    const LevelCase levels[] = {
        {1, 2, 8, 0},   {2, 2, 8, 0},    {3, 2, 8, 1},  {4, 2, 8, 1},  {8, 2, 8, 2},
        {9, 2, 8, 3},   {1000, 2, 8, 3}, {0, 2, 8, 0},  {4, 4, 64, 0}, {16, 4, 64, 1},
        {17, 4, 64, 2}, {5, 1, 8, -1},   {5, 0, 8, -1},
    };
    for (const LevelCase& c : levels)
        EXPECT_EQ(Tex_MipLevelIndex(c.Divisor, c.Step, c.Maximum), c.Level)
            << c.Divisor << " / step " << c.Step << " / max " << c.Maximum;
}

TEST_F(TextureMapTest, SmallMapsAreOneTextureLargeMapsAGridOfTiles)
{
    struct Case
    {
        int Width, Height;
        bool Tiled;
        int Columns, Rows;
    };
    // 2048 is the largest side that still fits one texture. One more pixel in either direction
    // switches to tiles of 512, and 2049 needs five of them because four cover just 2048.
    const Case cases[] = {
        {2048, 2048, false, 0, 0}, {2049, 16, true, 5, 1}, {16, 2049, true, 1, 5}, {100, 60, false, 0, 0}};
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        // The recorder is shared by all cases, so the tiled branch compares with the count at the
        // start of its own case.
        const int uploads = Gl.Uploads;
        // Each case gets a new name, TX0 to TX3, because all the maps live in the same project.
        qelVar map = Map(("TX" + std::to_string(n++)).c_str(), c.Width, c.Height, 3, false);
        CtTextureMap texture(&Owner);
        texture.SetGL(&Gl);
        ASSERT_TRUE(Load(texture, map));
        EXPECT_TRUE(texture.HasData());
        EXPECT_EQ(texture.IsTiled(), c.Tiled);
        EXPECT_EQ(texture.GetTileColumns(), c.Columns);
        EXPECT_EQ(texture.GetTileRows(), c.Rows);
        if (c.Tiled)
        {
            EXPECT_EQ(texture.GetTileSize(), 512);
            EXPECT_EQ(texture.nTiles(), c.Columns * c.Rows);
            // Loading a large map sets up the tile records and nothing else; texels and memory are
            // spent when a tile is first asked for.
            EXPECT_EQ(texture.nLoadedTiles(), 0);
            EXPECT_EQ(Gl.Uploads, uploads) << "no tile is loaded before it is asked for";
            EXPECT_EQ(texture.GetUsedVram(), 0);
        }
        else
        {
            uint32_t name = 0;
            ASSERT_TRUE(texture.GetTexture(name));
            EXPECT_EQ(Gl.Live.at(name).Width, c.Width);
            EXPECT_EQ(Gl.Live.at(name).Height, c.Height);
            EXPECT_EQ(Gl.Live.at(name).MinFilter, GL_LINEAR_MIPMAP_LINEAR);
            // A single texture is counted with the same formula as a tile: 2048 x 2048 gives
            // 16861102 bytes.
            EXPECT_EQ(texture.GetUsedVram(), static_cast<int64_t>(3.0 * c.Width * c.Height * 1.34));
        }
        texture.Free();
        // Free has to delete every texture name, or the leftovers would be counted against the
        // next case.
        EXPECT_TRUE(Gl.Live.empty());
        EXPECT_FALSE(texture.HasData());
    }
}

TEST_F(TextureMapTest, MapsWithoutAnUploadFormatAreRefused)
{
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    EXPECT_FALSE(Load(texture, Map("HF", 16, 16, 20)));
    EXPECT_TRUE(HasError("CtTextureMap::LoadFromQMAP error:\r\n - unsupported map type"));
    // At 2049 pixels wide the map takes the tiled path, which does not accept type 4, and the
    // error comes from LoadTiled. The same type loads below at a width of 64.
    EXPECT_FALSE(Load(texture, Map("RGBA", 2049, 8, 4, false)));
    EXPECT_TRUE(HasError("CtTextureMap::LoadTiled error:\r\n - unsupported map type"));
    EXPECT_FALSE(texture.HasData());
    EXPECT_TRUE(Load(texture, Map("RGBA2", 64, 8, 4, false)));
    // The texture map still holds the RGBA2 texture here, so the empty recorder checked below
    // proves that a failed load lets go of the earlier content.
    EXPECT_FALSE(Load(texture, nullptr));
    EXPECT_TRUE(HasError("CtTextureMap::LoadFromQMAP error:\r\n - cannot attach texture map"));
    EXPECT_TRUE(Gl.Live.empty()) << "a failed load frees what the texture map held";

    // From here on the recorder hands out name 0, which the load must treat as a failure even
    // though map and format are fine.
    Gl.Refuse = true;
    EXPECT_FALSE(Load(texture, Map("TX", 16, 16)));
    EXPECT_TRUE(HasError("CtTextureMap::LoadFromQMAP error:\r\n - texture object not created by OpenGL"));
}

TEST_F(TextureMapTest, TileRecordsAreRowMajorAndTilesCarryTheirPixelsWithZerosOffTheMap)
{
    // 2049 x 600: five columns and two rows of 512, the last ones mostly off the map.
    Map("TX", 2049, 600);
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(texture.LoadTiled(qproj_GetMap("TX"), GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                  GL_CLAMP_TO_EDGE, true, -1.0f));
    ASSERT_EQ(texture.GetTileColumns(), 5);
    ASSERT_EQ(texture.GetTileRows(), 2);
    // The index is row * columns + column, here 1 * 5 + 3 = 8.
    EXPECT_EQ(texture.TileIndex(3, 1), 8);

    CtTextureMap::TileRecord record;
    ASSERT_TRUE(texture.LoadTile(3, 1, record, false));
    EXPECT_TRUE(texture.GetTileRecord(8).Loaded);
    EXPECT_EQ(texture.nLoadedTiles(), 1);
    const TextureRecordingGL::Texture& tile = Gl.Live.at(record.Texture);
    EXPECT_EQ(tile.Width, 512);
    EXPECT_TRUE(tile.Mipmaps);
    // GL_LINEAR was passed as the minifying filter, but mip-maps were requested, and the tile ends
    // up with the filter that makes use of them.
    EXPECT_EQ(tile.MinFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(tile.WrapS, static_cast<float>(GL_CLAMP_TO_EDGE));
    // Tile (3, 1) starts at map pixel (3 * 512, 1 * 512) = (1536, 512). The map's last row, 599,
    // is therefore the tile's row 87, and row 88 is the first one off the map.
    EXPECT_EQ(Gl.Texel(record.Texture, 0, 0), Colour(1536, 512));
    EXPECT_EQ(Gl.Texel(record.Texture, 511, 87), Colour(2047, 599));
    EXPECT_EQ(Gl.Texel(record.Texture, 5, 88), kBlack) << "rows below the map";

    ASSERT_TRUE(texture.LoadTile(4, 0, record, false));
    // Column 4 starts at x 2048, which is the map's last column, so a single column of this tile
    // carries map pixels.
    EXPECT_EQ(Gl.Texel(record.Texture, 0, 7), Colour(2048, 7));
    EXPECT_EQ(Gl.Texel(record.Texture, 1, 7), kBlack) << "columns right of the map";

    // Columns run from 0 to 4. Forcing a load overrides limits, not the range check.
    EXPECT_FALSE(texture.LoadTile(5, 0, record, true));
    EXPECT_TRUE(HasError("CtTextureMap::LoadTile error:\r\n - invalid tile coordinates 5, 0"));

    // A 4 x 2 grid.
    Map("TX2", 2048, 1024, 3, false);
    CtTextureMap grid(&Owner);
    grid.SetGL(&Gl);
    // LoadFromQMAP would make one texture of a map this size, so LoadTiled is called directly.
    // With four columns the same tile has index 7 instead of 8, which shows that the index follows
    // the real column count.
    ASSERT_TRUE(grid.LoadTiled(qproj_GetMap("TX2"), GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                               true, -1.0f));
    EXPECT_EQ(grid.nTiles(), 8);
    EXPECT_EQ(grid.TileIndex(3, 1), 7);
    ASSERT_TRUE(grid.LoadTile(3, 1, record, false));
    EXPECT_TRUE(grid.GetTileRecord(7).Loaded);
}

TEST_F(TextureMapTest, StitchedTilesCarryABorderFromTheirNeighbours)
{
    Map("TX", 2049, 16);
    CtTextureMap texture(&Owner, true);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
    CtTextureMap::TileRecord record;
    ASSERT_TRUE(texture.LoadTile(1, 0, record, false));
    const TextureRecordingGL::Texture& tile = Gl.Live.at(record.Texture);
    EXPECT_EQ(tile.Width, 514);
    // The border shifts everything by one: texel (tx, ty) of tile 1 is map pixel (512 + tx - 1, ty
    // - 1). So tx 0 reads x 511 and tx 513 reads x 1024, both from neighbouring tiles, while ty 0
    // would be row -1.
    EXPECT_EQ(Gl.Texel(record.Texture, 1, 1), Colour(512, 0));
    EXPECT_EQ(Gl.Texel(record.Texture, 0, 1), Colour(511, 0)) << "left neighbour";
    EXPECT_EQ(Gl.Texel(record.Texture, 513, 16), Colour(1024, 15)) << "right neighbour";
    EXPECT_EQ(Gl.Texel(record.Texture, 5, 0), kBlack) << "above the map";
    EXPECT_EQ(texture.GetTileRecord(1).Bytes, Tex_TileEstimate(512, true));
}

TEST_F(TextureMapTest, PatchesAreTexturedFromTheTileThatHoldsTheirOrigin)
{
    // Two texels per height-field pixel.
    Map("TX", 2050, 16);
    struct Case
    {
        bool Stitch;
        int X0;
        int Tile;
        float UOffset;
    };
    // Pixel 300 is texel 600, which lies in tile 1 at 600 - 512 = 88, so the offset is 88 / 512.
    // The border of a stitched tile moves it to 89 and divides by 514. Pixel 1024 is texel 2048,
    // the very start of tile 4.
    const Case cases[] = {
        {false, 0, 0, 0.0f},      {false, 300, 1, 88.0f / 512}, {false, 1024, 4, 0.0f},
        {true, 0, 0, 1.0f / 514}, {true, 300, 1, 89.0f / 514},
    };
    // A height field 1025 wide under a map of 2050 gives exactly two texels per pixel, so the
    // offsets come out as whole texels; the fixture's own Owner would not.
    Surface owner(1025, 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "x0 " << c.X0 << (c.Stitch ? " stitched" : ""));
        CtTextureMap texture(&owner, c.Stitch);
        texture.SetGL(&Gl);
        ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
        uint32_t name = 0;
        float u = 0, v = 0, us = 0, vs = 0;
        ASSERT_TRUE(texture.GetPatchTexture(c.X0, 0, name, u, v, us, vs, true));
        EXPECT_EQ(name, texture.GetTileRecord(c.Tile).Texture);
        EXPECT_TRUE(texture.GetTileRecord(c.Tile).Loaded);
        EXPECT_FLOAT_EQ(u, c.UOffset);
        // One height-field pixel is two texels of the tile texture.
        EXPECT_FLOAT_EQ(us, 2050.0f / (1025.0f * (c.Stitch ? 514 : 512)));
        EXPECT_FLOAT_EQ(texture.GetTexelsPerPixel(), 2050.0f / 1025.0f);
    }
}

TEST_F(TextureMapTest, AFrameLoadsAtMostFiveTilesUnlessForced)
{
    Map("TX", 3073, 8, 3, false); // seven columns
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
    ASSERT_EQ(texture.nTiles(), 7);
    CtTextureMap::TileRecord record;

    // Starting a frame sets the count of loads to zero; the limit applies between this call and
    // the next one.
    ASSERT_TRUE(texture.TextureRenderBegin());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(texture.LoadTile(i, record, false)) << i;
    // The sixth load is turned away by its return value alone. It is no error, since the tile can
    // be asked for again in a later frame.
    EXPECT_FALSE(texture.LoadTile(5, record, false));
    EXPECT_FALSE(texture.GetTileRecord(5).Loaded);
    EXPECT_TRUE(texture.LoadTile(0, record, false)) << "a loaded tile costs no load";
    // Forcing passes the limit but is still counted, which is why the frame ends with six loads.
    EXPECT_TRUE(texture.LoadTile(5, record, true));
    EXPECT_EQ(texture.GetFrameLoads(), 6);
    ASSERT_TRUE(texture.TextureRenderEnd());

    ASSERT_TRUE(texture.TextureRenderBegin());
    EXPECT_EQ(texture.GetFrameLoads(), 0);
    EXPECT_TRUE(texture.LoadTile(6, record, false));
    EXPECT_EQ(texture.nLoadedTiles(), 7);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapTest, TheBudgetRefusesQuietlyUnlessForcedAndFreeDeletesEveryTile)
{
    Map("TX", 3073, 8, 3, false);
    const int tile = Tex_TileEstimate(512, false);
    {
        CtTextureMap texture(&Owner);
        texture.SetGL(&Gl);
        // Room for exactly two tiles. The limit is inclusive: when it is fully used, 0 more bytes
        // still fit and 1 does not.
        texture.TotalVram = 2 * tile;
        ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
        CtTextureMap::TileRecord record;
        ASSERT_TRUE(texture.TextureRenderBegin());
        EXPECT_TRUE(texture.LoadTile(0, record, false));
        EXPECT_TRUE(texture.LoadTile(1, record, false));
        EXPECT_TRUE(texture.HasVramFor(0));
        EXPECT_FALSE(texture.HasVramFor(1));
        EXPECT_FALSE(texture.LoadTile(2, record, false));
        // A forced load ignores the budget, so the memory in use may exceed TotalVram; here it
        // reaches three tiles.
        EXPECT_TRUE(texture.LoadTile(2, record, true));
        EXPECT_EQ(texture.GetUsedVram(), 3 * static_cast<int64_t>(tile));
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(Gl.Live.size(), 3u);

        // Unloading returns the tile's estimated bytes and deletes its texture, but the record
        // stays for a later load.
        ASSERT_TRUE(texture.UnloadTile(1));
        EXPECT_EQ(texture.GetUsedVram(), 2 * static_cast<int64_t>(tile));
        EXPECT_EQ(Gl.Live.size(), 2u);
        texture.Free();
        EXPECT_TRUE(Gl.Live.empty());
        EXPECT_EQ(texture.GetUsedVram(), 0);

        // The destructor frees as well.
        ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
        ASSERT_TRUE(texture.LoadTile(3, record, true));
    }
    EXPECT_TRUE(Gl.Live.empty());
}

TEST_F(TextureMapTest, TheFrameEndUnloadsUnusedTilesOnlyWhileMemoryIsShortAndSteersTheBias)
{
    Map("TX", 3073, 8, 3, false);
    const int tile = Tex_TileEstimate(512, false);
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
    // The two marks are set in whole tiles, so the number of loaded tiles tells directly on which
    // side of each mark the memory stands.
    texture.MinUsedVram = 2 * tile;
    texture.MaxUsedVram = 3 * tile;
    texture.LodBias = 1;
    CtTextureMap::TileRecord record;

    // Two tiles: at the lower mark, kept; the bias stays.
    ASSERT_TRUE(texture.TextureRenderBegin());
    ASSERT_TRUE(texture.LoadTile(0, record, false));
    ASSERT_TRUE(texture.LoadTile(1, record, false));
    ASSERT_TRUE(texture.TextureRenderEnd());
    // This frame uses neither tile. They stay because memory is at the lower mark and not above
    // it.
    ASSERT_TRUE(texture.TextureRenderBegin());
    ASSERT_TRUE(texture.TextureRenderEnd());
    EXPECT_EQ(texture.nLoadedTiles(), 2);
    EXPECT_EQ(texture.LodBias, 1);

    // Four tiles: over both marks; the two this frame did not use go, the bias rises.
    ASSERT_TRUE(texture.TextureRenderBegin());
    ASSERT_TRUE(texture.LoadTile(2, record, false));
    ASSERT_TRUE(texture.LoadTile(3, record, false));
    // Four tiles stand against an upper mark of three. Tiles 0 and 1 were last used in an earlier
    // frame and go; tiles 2 and 3 were loaded in this one and stay.
    ASSERT_TRUE(texture.TextureRenderEnd());
    EXPECT_EQ(texture.nLoadedTiles(), 2);
    EXPECT_TRUE(texture.GetTileRecord(2).Loaded);
    EXPECT_TRUE(texture.GetTileRecord(3).Loaded);
    EXPECT_EQ(texture.LodBias, 2);

    // Below the lower mark unused tiles stay and the bias falls, not below 0.
    texture.MinUsedVram = 3 * tile;
    // Four frames at two tiles, below the new mark of three, take the bias from 2 to 1 to 0, and
    // the last two show that it stops there.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(texture.TextureRenderBegin());
        ASSERT_TRUE(texture.TextureRenderEnd());
    }
    EXPECT_EQ(texture.LodBias, 0);
    EXPECT_EQ(texture.nLoadedTiles(), 2);
    // With the automatic steering off the frame end leaves LodBias alone, even a negative value
    // set by hand.
    texture.LodAutoBiasEnabled = false;
    texture.LodBias = -2;
    ASSERT_TRUE(texture.TextureRenderEnd());
    EXPECT_EQ(texture.LodBias, -2);
}

TEST_F(TextureMapTest, RefreshingTilesUnloadsExactlyTheOverlappingOnesAndTheNextLoadReadsTheMapAnew)
{
    Map("TX", 2049, 16);
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
    CtTextureMap::TileRecord record;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(texture.LoadTile(i, record, true));

    const std::array<uint8_t, 3> red = {255, 0, 0};
    SetPixel("TX", 1024, 3, red);
    // The corners are inclusive. x 1024 is the first column of tile 2, so tiles 0, 1 and 2 go,
    // while 3 and 4 stay loaded.
    ASSERT_TRUE(texture.RefreshArea(100, 0, 1024, 10));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(texture.GetTileRecord(i).Loaded, i > 2) << "column " << i;
    ASSERT_TRUE(texture.TextureRenderBegin());
    ASSERT_TRUE(texture.LoadTile(2, record, false));
    // Map pixel (1024, 3) is texel (0, 3) of tile 2. The red was set after the first load, so it
    // can come from nothing but a fresh read of the map.
    EXPECT_EQ(Gl.Texel(record.Texture, 0, 3), red);

    // Reaching past the texture on every side.
    ASSERT_TRUE(texture.RefreshArea(-50, -50, 9000, 9000));
    EXPECT_EQ(texture.nLoadedTiles(), 0);
    // The rectangle begins right of the map's 2049 columns. That counts as success with nothing to
    // do and not as an error.
    ASSERT_TRUE(texture.RefreshArea(3000, 0, 4000, 5));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapTest, RefreshingASingleTextureRewritesTheClippedRectangle)
{
    Map("TX", 100, 60);
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, qproj_GetMap("TX")));
    uint32_t name = 0;
    ASSERT_TRUE(texture.GetTexture(name));

    const std::array<uint8_t, 3> green = {0, 255, 0};
    SetPixel("TX", 0, 0, green);
    SetPixel("TX", 99, 59, green);
    // Clipping leaves columns 0 to 3 and rows 0 to 2, and since both ends count, the upload is 4 x
    // 3. The texture keeps its name; its texels are rewritten in place.
    ASSERT_TRUE(texture.RefreshArea(-10, -10, 3, 2));
    ASSERT_EQ(Gl.Areas.size(), 1u);
    EXPECT_EQ(Gl.Areas[0].X, 0);
    EXPECT_EQ(Gl.Areas[0].Y, 0);
    EXPECT_EQ(Gl.Areas[0].Width, 4);
    EXPECT_EQ(Gl.Areas[0].Height, 3);
    EXPECT_EQ(Gl.Texel(name, 0, 0), green);
    // The far corner of the rectangle was not changed in the map, so its old colour shows that the
    // rows landed at the right offsets.
    EXPECT_EQ(Gl.Texel(name, 3, 2), Colour(3, 2));

    // The map ends at column 99 and row 59, so 90 to 200 becomes 90 to 99, and 50 to 200 becomes
    // 50 to 59.
    ASSERT_TRUE(texture.RefreshArea(90, 50, 200, 200));
    ASSERT_EQ(Gl.Areas.size(), 2u);
    EXPECT_EQ(Gl.Areas[1].Width, 10);
    EXPECT_EQ(Gl.Areas[1].Height, 10);
    EXPECT_EQ(Gl.Texel(name, 99, 59), green);

    ASSERT_TRUE(texture.RefreshArea(100, 0, 120, 5)) << "wholly outside: nothing to do";
    EXPECT_EQ(Gl.Areas.size(), 2u);
    ASSERT_TRUE(texture.RefreshAll());
    EXPECT_EQ(Gl.Areas.size(), 3u);
    EXPECT_TRUE(Errors().empty());

    texture.Free();
    EXPECT_FALSE(texture.RefreshArea(0, 0, 1, 1));
    EXPECT_TRUE(HasError("CtTextureMap::RefreshArea error:\r\n - no texture loaded"));
}

TEST_F(TextureMapTest, MipLevelsComeFromTheMapsMipMapsAndDistanceChoosesThem)
{
    qelVar map = Map("TX", 256, 256);
    AllowMipmaps();
    // Step 2 up to 8 gives the divisors 2, 4 and 8, so the 256-pixel map gets levels 128, 64 and
    // 32 wide. The raw tile format has to be set up before this call.
    ASSERT_TRUE(qmap_GenMipmaps(map, 2, 8));
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    texture.LodBias = 0;
    ASSERT_TRUE(Load(texture, map));
    ASSERT_FALSE(texture.IsTiled());
    ASSERT_EQ(texture.nMipLevels(), 3);
    EXPECT_EQ(texture.GetMipStep(), 2);
    EXPECT_EQ(texture.GetMipMax(), 8);

    // The host holds its mip-maps as mosaics, so the levels are tiled.
    struct LevelCase
    {
        int Divisor, Width;
    };
    // Divisor 1 has no level of its own and gets the finest one, 128 wide. 3 lies between 2 and 4
    // and goes to the coarser level, 64 wide.
    for (const LevelCase& c : {LevelCase{1, 128}, LevelCase{2, 128}, LevelCase{3, 64}, LevelCase{8, 32}})
    {
        CtTextureMap* level = texture.GetMipLevel(c.Divisor);
        ASSERT_NE(level, nullptr) << c.Divisor;
        EXPECT_EQ(level->GetWidth(), c.Width) << c.Divisor;
        EXPECT_TRUE(level->IsMosaic());
        EXPECT_EQ(level->GetParent(), &texture);
    }
    // 16 is beyond the maximum of 8. The index comes out as 3 with just levels 0 to 2 present, so
    // the result is null and an error is reported.
    EXPECT_EQ(texture.GetMipLevel(16), nullptr);
    EXPECT_TRUE(HasError(
        "CtTextureMap::GetMipLevel error:\r\n - cannot get mip level '3' (ID = 16, step = 2, max = 8, "
        "nLevels = 3)"));

    uint32_t full = 0;
    ASSERT_TRUE(texture.GetTexture(full));
    CtTextureMap* level0 = texture.GetMipLevel(2);
    CtTextureMap* level2 = texture.GetMipLevel(8);
    // Owner 1024 wide: a quarter texel per pixel; LOD scale 1 / 2048.
    // Distance 0: 2^0 = 1 is below the step, full resolution; bias 1 asks for divisor 2.
    EXPECT_EQ(PatchTexture(texture, 0, 0, 0.0f), full);
    texture.LodBias = 1;
    const uint32_t tile = PatchTexture(texture, 0, 0, 0.0f);
    EXPECT_NE(tile, 0u);
    EXPECT_EQ(tile, level0->GetTileRecord(0).Texture);
    // Far away the divisor saturates at the maximum.
    const uint32_t far = PatchTexture(texture, 0, 0, 1.0e7f);
    EXPECT_NE(far, 0u);
    EXPECT_EQ(far, level2->GetTileRecord(0).Texture);
    EXPECT_EQ(PatchTexture(texture, 0, 0, 1.0e30f), far);

    // The level's tile holds the host's mip-map, zeros past its edge.
    qelVar mip = qmap_GetMipmapLevel(map, 2);
    ASSERT_NE(mip, nullptr);
    // The first and last pixel of the 128-pixel level and one inside. Column and row 128, checked
    // afterwards, are the first outside it.
    for (const auto& [x, y] : {std::pair{0, 0}, {127, 127}, {40, 90}})
    {
        std::array<uint8_t, 3> pixel{};
        ASSERT_TRUE(qmap_GetPixel(mip, x, y, pixel.data()));
        EXPECT_EQ(Gl.Texel(tile, x, y), pixel) << x << ", " << y;
    }
    EXPECT_EQ(Gl.Texel(tile, 128, 5), kBlack);
    EXPECT_EQ(Gl.Texel(tile, 5, 128), kBlack);

    // LodDistance 0 counts as 1: sqrt(4 x 0.25 x 1) = 1, 2^1 + 0 = 2, level 0.
    CtTextureMap again(&Owner);
    again.SetGL(&Gl);
    again.LodBias = 0;
    again.LodDistance = 0;
    ASSERT_TRUE(Load(again, map));
    // The same patch would get full resolution with the scale of 1 / 2048 used above: the larger
    // scale alone brings the divisor up to 2 at a distance of 4.
    const uint32_t near = PatchTexture(again, 0, 0, 4.0f);
    EXPECT_NE(near, 0u);
    EXPECT_EQ(near, again.GetMipLevel(2)->GetTileRecord(0).Texture);
    EXPECT_FLOAT_EQ(again.GetLodScale(), 1.0f);
    // Without level of detail the full resolution serves every distance.
    again.LodEnabled = false;
    uint32_t againFull = 0;
    ASSERT_TRUE(again.GetTexture(againFull));
    EXPECT_EQ(PatchTexture(again, 0, 0, 1.0e7f), againFull);
}

TEST_F(TextureMapTest, ALevelThatCannotLoadFallsBackToTheCoarsestLevelForced)
{
    qelVar map = Map("TX", 256, 256, 3, false);
    AllowMipmaps();
    // A maximum of 4 gives two levels, divisors 2 and 4, so the finer level and the fallback are
    // different objects.
    ASSERT_TRUE(qmap_GenMipmaps(map, 2, 4));
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, map));
    ASSERT_EQ(texture.nMipLevels(), 2);
    CtTextureMap* fine = texture.GetMipLevel(2);
    CtTextureMap* coarsest = texture.GetMipLevel(4);
    // Room for the full-resolution texture and nothing more.
    texture.TotalVram = texture.GetUsedVram();
    // At distance 0 the bias brings the divisor to 1 + 1 = 2, which selects the fine level. Its
    // tile finds no room, and the coarsest level is then loaded regardless of the budget, so the
    // patch is still drawn with a texture.
    texture.LodBias = 1;
    ASSERT_TRUE(texture.TextureRenderBegin());
    const uint32_t name = PatchTexture(texture, 0, 0, 0.0f);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(name, coarsest->GetTileRecord(0).Texture);
    EXPECT_EQ(fine->nLoadedTiles(), 0);
    EXPECT_EQ(coarsest->nLoadedTiles(), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapTest, StitchedTilesOfAMosaicReadTheirBorderThroughTheHost)
{
    qelVar map = Map("TX", 256, 256);
    AllowMipmaps();
    ASSERT_TRUE(qmap_GenMipmaps(map, 2, 2));
    CtTextureMap texture(&Owner, true);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, map));
    CtTextureMap* level = texture.GetMipLevel(2);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->IsMosaic());
    CtTextureMap::TileRecord record;
    // The level is 128 x 128 and fits one tile. With the border, map pixel (127, 127) sits at
    // texel (128, 128), while texels 0 and 129 fall outside the map and are zero.
    ASSERT_TRUE(level->LoadTile(0, record, true));
    qelVar mip = qmap_GetMipmapLevel(map, 2);
    std::array<uint8_t, 3> pixel{};
    ASSERT_TRUE(qmap_GetPixel(mip, 127, 127, pixel.data()));
    EXPECT_EQ(Gl.Texel(record.Texture, 128, 128), pixel);
    EXPECT_EQ(Gl.Texel(record.Texture, 0, 0), kBlack);
    EXPECT_EQ(Gl.Texel(record.Texture, 129, 5), kBlack);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapTest, RefreshingATiledMapRefreshesItsMipLevelsOverTheirPartOfTheRectangle)
{
    qelVar map = Map("TX", 2049, 16);
    AllowMipmaps();
    ASSERT_TRUE(qmap_GenMipmaps(map, 2, 2));
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, map));
    ASSERT_EQ(texture.nMipLevels(), 1);
    CtTextureMap* level = texture.GetMipLevel(2);
    // Half of 2049 is rounded down to 1024, which is exactly two tiles of 512.
    ASSERT_EQ(level->nTiles(), 2);
    CtTextureMap::TileRecord record;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(texture.LoadTile(i, record, true));
    ASSERT_TRUE(level->LoadTile(0, record, true));
    ASSERT_TRUE(level->LoadTile(1, record, true));

    // x 100 .. 1022 is 50 .. 511 on the level: its first tile only.
    ASSERT_TRUE(texture.RefreshArea(100, 2, 1022, 9));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(texture.GetTileRecord(i).Loaded, i > 1) << "column " << i;
    EXPECT_FALSE(level->GetTileRecord(0).Loaded);
    EXPECT_TRUE(level->GetTileRecord(1).Loaded);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextureMapTest, AMapWithoutMipMapsHasNoLevels)
{
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(Load(texture, Map("TX", 32, 32, 3, false)));
    EXPECT_EQ(texture.nMipLevels(), 0);
    // Without mip-maps there is no usable step, so even divisor 1 gets null and an error. Drawing
    // a patch still works, with the full texture at any distance.
    EXPECT_EQ(texture.GetMipLevel(1), nullptr);
    EXPECT_TRUE(HasError("CtTextureMap::GetMipLevel error:\r\n - invalid mip step"));
    uint32_t full = 0;
    ASSERT_TRUE(texture.GetTexture(full));
    EXPECT_EQ(PatchTexture(texture, 5, 5, 1000.0f), full);
}

namespace
{
// The texture map test with the image-file plug-in loaded beside the renderer.
class TextureFileTest : public TextureMapTest
{
  protected:
    void SetUp() override
    {
        TextureMapTest::SetUp();
        // A skip or a fatal failure in the base class ends its SetUp but not this one, so it has
        // to be checked here before the environment is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string name = "M4TRio_Image";
        if (!m4tr::test::LoadedPlugins::Missing({name}).empty())
            GTEST_SKIP() << "the image-file plug-in is not built";
        const std::string file = name + "_x64.qel";
        // Without an overwrite option copy_file throws when the target exists, so the folder must
        // not hold the plug-in yet.
        fs::copy_file(m4tr::test::LoadedPlugins::Built(name), Env.Env.Root() / "plugins" / "ext" / file);
        const bool enable = true;
        ASSERT_TRUE(SetAppValue(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string, &file));
        ASSERT_TRUE(SetAppValue(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), VarID_bool, &enable));
        ASSERT_TRUE(Plugins.Manager()->LoadDLL(name.c_str()));
    }

    // An image whose map has Colour(x, y) at (x, y): the image's top row is
    // the map's last.
    fs::path WriteImage(const char* name, int width, int height)
    {
        Raster image;
        std::string reason;
        EXPECT_TRUE(RASTER_Allocate(image, width, height, 3, reason)) << reason;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The image is written upside down to match the map's row order: at height 4,
                // image row 0 takes Colour(x, 3) and image row 3 takes Colour(x, 0).
                const auto c = Colour(x, height - 1 - y);
                std::copy(c.begin(), c.end(),
                          image.Pixels.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 3);
            }
        const fs::path path = Env.Env.Root() / name;
        EXPECT_TRUE(BMP_WriteImage(path.string(), image, reason)) << reason;
        return path;
    }
};
} // namespace

TEST_F(TextureFileTest, ALargeImageKeepsItsMapForTheTilesLoadedLater)
{
    const fs::path path = WriteImage("large.bmp", 2100, 4);
    CtTextureMap texture(&Owner);
    texture.SetGL(&Gl);
    ASSERT_TRUE(
        texture.LoadFromFile(path.string().c_str(), GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, true, 4.0f));
    ASSERT_TRUE(texture.IsTiled());
    EXPECT_TRUE(LogContains("CtTextureMap::LoadFromFile is loading '" + path.string() + "'"));
    CtTextureMap::TileRecord record;
    // The tile is read after LoadFromFile has returned, so the map made from the file must still
    // be held by the texture map. Column 4 starts at 2048, and texel 51 is the image's last
    // column, 2099.
    ASSERT_TRUE(texture.LoadTile(4, 0, record, false));
    EXPECT_EQ(Gl.Texel(record.Texture, 51, 3), Colour(2099, 3));

    const fs::path small = WriteImage("small.bmp", 8, 4);
    // Loading over a tiled map replaces it completely, and the small image comes back as one
    // texture.
    ASSERT_TRUE(texture.LoadFromFile(small.string().c_str(), GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT,
                                     false, 4.0f));
    uint32_t name = 0;
    ASSERT_TRUE(texture.GetTexture(name));
    EXPECT_EQ(Gl.Texel(name, 7, 3), Colour(7, 3));
    EXPECT_EQ(Gl.Live.at(name).WrapS, static_cast<float>(GL_REPEAT));
    float u = 0, v = 0;
    texture.GetTexScale(u, v);
    // The last argument of the load, 4, is divided by the image size: 4 / 8 = 0.5 across and 4 / 4
    // = 1 down.
    EXPECT_FLOAT_EQ(u, 4.0f / 8);
    EXPECT_FLOAT_EQ(v, 4.0f / 4);

    // The small texture is still loaded at this point, and a missing file removes it as well, so
    // the recorder ends up empty.
    EXPECT_FALSE(texture.LoadFromFile((Env.Env.Root() / "missing.bmp").string().c_str(), GL_LINEAR, GL_LINEAR,
                                      GL_REPEAT, GL_REPEAT, false, 1.0f));
    EXPECT_TRUE(HasError("CtTextureMap::LoadFromFile error:\r\n - cannot load texture"));
    EXPECT_FALSE(texture.HasData());
    EXPECT_TRUE(Gl.Live.empty());
}
