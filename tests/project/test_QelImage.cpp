// The image tools plug-in, loaded through the extension manager: overlays,
// the stretched drape, transparency, the colour helpers and the channel
// operations, each called by its registered name as a script would.
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ImportPluginEnv.h"
#include "host/CProgressBox.h"
#include "support/CancellingProgressShell.h"
#include "host/CQelFunc.h"
#include "host/CFileConfigTileFormat.h"
#include "host/HostShell.h"
#include "maps/CMosaicMap.h"
#include "maps/FormatLists.h"
#include "support/TestAppShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using m4tr::test::ImportPluginTest;

namespace
{
using QiPixel = std::vector<int>;

// Fixture for calling the plug-in's functions by name on maps built in memory. Map makes the
// variables, Set and Get move single pixels, and Call packs H, I, U, T, F and C arguments into a
// list, runs the function and leaves its bool answer in Rval. Map variables live until the fixture
// is destroyed, so tests hold plain pointers to them and free nothing.
class QelImageTest : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_Image", "QelImage"});
    }

    // A map variable outside the project, filled by fill(x, y) when given.
    CVar* Map(int w, int h, int type, const std::function<QiPixel(int, int)>& fill = {}, bool wrap = false)
    {
        // Growing a deque at its end leaves existing elements in place, so pointers returned
        // earlier stay valid. The name uses the size after the insertion, so the first map is
        // QiMap1.
        CVar& var = m_Maps.emplace_back();
        EXPECT_TRUE(var.Create(VarID_map, ("QiMap" + std::to_string(m_Maps.size())).c_str()));
        // Type 0 skips InitMap and returns a map variable that holds no map yet. Tests use it as
        // an output the function has to create, or as an uninitialised input that must be refused.
        if (type != 0)
        {
            // The scale of 2.0 is fixed for these maps, and the transparency test relies on it
            // when it checks that the scale survives a conversion.
            EXPECT_TRUE(Wrap(&var)->InitMap(w, h, type, 2.0f, wrap));
            if (fill)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        Set(&var, x, y, fill(x, y));
        }
        return &var;
    }
    // The cast is unchecked, so the variable must have been created as VarID_map.
    static CMapWrap* Wrap(CVar* var) { return static_cast<CMapWrap*>(var->GetDataPtr()); }
    // Writes one pixel of a map with one byte per channel. px may hold at most four values. A
    // failed assertion leaves only this helper, and the calling test goes on.
    static void Set(CVar* var, int x, int y, const QiPixel& px)
    {
        uint8_t bytes[4] = {};
        for (size_t i = 0; i < px.size(); ++i)
            bytes[i] = static_cast<uint8_t>(px[i]);
        ASSERT_TRUE(Wrap(var)->SetPixel(x, y, bytes));
    }
    // Returns as many bytes as the map's pixel size, so a comparison also checks the channel
    // count: a byte map yields one value and an RGBA map four. Height field pixels are floats and
    // go through GetF.
    static QiPixel Get(CVar* var, int x, int y)
    {
        uint8_t bytes[4] = {};
        EXPECT_TRUE(Wrap(var)->GetPixel(x, y, bytes));
        return QiPixel(bytes, bytes + Wrap(var)->GetPixelSize());
    }
    static float GetF(CVar* var, int x, int y)
    {
        // The start value lies outside the results these tests expect, so a failed read cannot
        // pass for a real one.
        float v = -999.0f;
        EXPECT_TRUE(Wrap(var)->GetPixel(x, y, &v));
        return v;
    }

    // One argument: a handle, an int, a flag word, a float, a colour or a
    // map type id, in the function's order.
    struct Arg
    {
        // Selects the member whose address Call hands over; the other members keep their defaults.
        VarID Type;
        // Passed as the address of this pointer, since the value of a handle argument is the CVar
        // pointer itself.
        CVar* Handle = nullptr;
        int Int = 0;
        float Float = 0.0f;
        uint8_t Colour[3] = {};
    };
    // A null pointer is allowed and stands for a channel map that is left out.
    static Arg H(CVar* v) { return {VarID_hvar, v}; }
    static Arg I(int v) { return {VarID_int, nullptr, v}; }
    // Flag words share the Int member. The small non-negative values used here have the same bits
    // as signed and unsigned numbers.
    static Arg U(int v) { return {VarID_uint, nullptr, v}; }
    static Arg T(int v) { return {VarID_mapid, nullptr, v}; }
    static Arg F(float v) { return {VarID_float, nullptr, 0, v}; }
    static Arg C(int r, int g, int b)
    {
        Arg a{VarID_colour};
        a.Colour[0] = static_cast<uint8_t>(r);
        a.Colour[1] = static_cast<uint8_t>(g);
        a.Colour[2] = static_cast<uint8_t>(b);
        return a;
    }

    // Calls the function; Rval receives the bool return value.
    bool Call(const char* name, std::initializer_list<Arg> args)
    {
        // A name that is not registered is recorded as a failure and ends the call with false,
        // leaving Rval as the previous call set it.
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        if (!pFunc)
            return false;
        CVar list, rval;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        // Items are named a0, a1 and so on, not after the real parameters, so an argument is
        // matched by its place in the list and callers must keep the function's order.
        int i = 0;
        for (const Arg& a : args)
        {
            const std::string item = "a" + std::to_string(i++);
            // Points into the caller's Arg, which outlives the call, and picks the member by type.
            // Int, flag word and map type id all fall through to Int.
            const void* p = a.Type == VarID_hvar     ? static_cast<const void*>(&a.Handle)
                            : a.Type == VarID_float  ? static_cast<const void*>(&a.Float)
                            : a.Type == VarID_colour ? static_cast<const void*>(a.Colour)
                                                     : static_cast<const void*>(&a.Int);
            EXPECT_TRUE(list.GetList()->SetItemValueA(item.c_str(), a.Type, p));
        }
        // Two answers come back: the returned result says whether the call itself succeeded, and
        // Rval holds the value the function produced. They can differ, as after an abort, where
        // the call returns true and Rval is false.
        const bool result = pFunc->CallFunction(&list, &rval);
        // Cleared first so that a failed read cannot leave the answer of an earlier call.
        Rval = false;
        EXPECT_TRUE(rval.GetValue(&Rval));
        return result;
    }

    // Overwritten by the next Call, so a test that makes several calls before checking must copy
    // it in between.
    bool Rval = false;

  private:
    // Must stay a container that does not move its elements on growth, because tests keep pointers
    // to the variables.
    std::deque<CVar> m_Maps;
};

// Three different values, so a swapped or partly written channel shows up against the background.
const QiPixel kQiBack = {1, 2, 3};
} // namespace

TEST_F(QelImageTest, RegistersEveryOperationByName)
{
    for (const char* name :
         {"QelImage.ShowWikiPage", "QelImage.Overlay", "QelImage.StretchDrape", "QelImage.MakeTransparency",
          "colour.SetRGB", "colour.GetR", "colour.GetG", "colour.GetB", "QelImage.ScalarProd3",
          "QelImage.MergeColours", "QelImage.SplitColours"})
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
    }
}

TEST_F(QelImageTest, OverlayPaintsByOverlayTypeFlagsAndPosition)
{
    struct Case
    {
        const char* what;
        int overlayType, ow, oh;
        std::function<QiPixel(int, int)> fill;
        int x, y;
        // As the cases below use them: 0x01 blends by alpha, 0x02 mirrors across, 0x04 mirrors
        // down, 0x08 centres on the position and 0x10 modulates.
        unsigned flags;
        std::vector<std::pair<std::pair<int, int>, QiPixel>> expect; // target pixels after the call
    };
    const auto grey = [](int x, int) { return QiPixel{70 + x}; };
    // Each column has its own colour, so a pixel tells which overlay column it came from: column 2
    // gives 20, 40, 60.
    const auto columns = [](int x, int) { return QiPixel{10 * x, 20 * x, 30 * x}; };
    // Positions can be checked by hand. Centring a width of 5 on x 10 starts at 10 - 5 / 2 = 8 and
    // ends at 12, so columns 7 and 13 keep the background. An offset of -2 puts overlay column 2
    // on map column 0 and leaves column 1 untouched. Modulating the background 1, 2, 3 by 128
    // gives about 0.5, 1.0 and 1.5, cut down to 0, 1, 1.
    const std::vector<Case> cases = {
        {"byte overlay paints grey",
         1,
         2,
         2,
         grey,
         3,
         4,
         0,
         {{{3, 4}, {70, 70, 70}}, {{4, 5}, {71, 71, 71}}, {{5, 4}, kQiBack}}},
        {"alpha 0 blended keeps the target",
         4,
         1,
         1,
         [](int, int) {
             return QiPixel{200, 100, 50, 0};
         },
         2,
         2,
         0x01,
         {{{2, 2}, kQiBack}}},
        {"alpha 255 blended copies",
         4,
         1,
         1,
         [](int, int) {
             return QiPixel{200, 100, 50, 255};
         },
         2,
         2,
         0x01,
         {{{2, 2}, {200, 100, 50}}}},
        {"alpha ignored without the flag",
         4,
         1,
         1,
         [](int, int) {
             // The same pixel as in the alpha 0 case above; only the missing 0x01 flag makes it
             // overwrite the target.
             return QiPixel{200, 100, 50, 0};
         },
         2,
         2,
         0,
         {{{2, 2}, {200, 100, 50}}}},
        {"alpha 128 mixes",
         4,
         1,
         1,
         [](int, int) {
             // The expected values match (255 * 128 + b * 127) / 255 cut down to a whole number:
             // 128.5, 128.996 and 129.5 for the background 1, 2, 3 become 128, 128, 129. Rounding
             // to nearest would give 129 for the second channel.
             return QiPixel{255, 255, 255, 128};
         },
         2,
         2,
         0x01,
         {{{2, 2}, {128, 128, 129}}}},
        {"centred odd width",
         3,
         5,
         1,
         columns,
         10,
         0,
         0x08,
         {{{7, 0}, kQiBack}, {{8, 0}, {0, 0, 0}}, {{12, 0}, {40, 80, 120}}, {{13, 0}, kQiBack}}},
        {"mirrored across", 3, 3, 1, columns, 0, 0, 0x02, {{{0, 0}, {20, 40, 60}}, {{2, 0}, {0, 0, 0}}}},
        {"mirrored down",
         1,
         1,
         3,
         [](int, int y) { return QiPixel{100 + y}; },
         0,
         0,
         0x04,
         {{{0, 0}, {102, 102, 102}}, {{0, 2}, {100, 100, 100}}}},
        {"negative offset clips", 3, 3, 1, columns, -2, 0, 0, {{{0, 0}, {20, 40, 60}}, {{1, 0}, kQiBack}}},
        {"modulated byte", 1, 1, 1, [](int, int) { return QiPixel{128}; }, 0, 0, 0x10, {{{0, 0}, {0, 1, 1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh target, so pixels painted by one case cannot satisfy the next.
        CVar* target = Map(16, 8, 3, [](int, int) { return kQiBack; });
        CVar* overlay = Map(c.ow, c.oh, c.overlayType, c.fill);
        ASSERT_TRUE(
            Call("QelImage.Overlay", {H(target), H(overlay), I(c.x), I(c.y), U(static_cast<int>(c.flags))}));
        EXPECT_TRUE(Rval);
        for (const auto& [pos, px] : c.expect)
            EXPECT_EQ(Get(target, pos.first, pos.second), px) << pos.first << "," << pos.second;
    }
}

TEST_F(QelImageTest, OverlayRefusals)
{
    // An RGBA map is refused as the target, though it is accepted as an overlay.
    CVar* rgba = Map(4, 4, 4);
    CVar* rgb = Map(4, 4, 3);
    CVar* over = Map(2, 2, 4);
    // The refusal comes from the pixel routine at the first pixel painted, so two errors are
    // expected: its own, and one from the caller that adds the position and both sizes.
    EXPECT_FALSE(Call("QelImage.Overlay", {H(rgba), H(rgb), I(1), I(1), U(0)}));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(HasError("QelImage::OverlayPixel error:\r\n - unsupported map type"));
    EXPECT_TRUE(
        HasError("QelImage::Overlay error:\r\n - OverlayPixel failed for pixel 1, 1 (0, 0 in overlay)\r\n"
                 " - map is 4x4, overlay is 4x4"));
    // Here the map types are accepted without the flag; modulating with an RGBA overlay is what is
    // refused.
    EXPECT_FALSE(Call("QelImage.Overlay", {H(rgb), H(over), I(1), I(1), U(0x10)}));
    EXPECT_TRUE(ErrorContains("QIF_MODULATE"));
    EXPECT_FALSE(Call("QelImage.Overlay", {H(rgb), H(Map(0, 0, 0)), I(0), I(0), U(0)}));
    EXPECT_TRUE(HasError("QelImage::Overlay error:\r\n - overlay is not initialised"));
}

TEST_F(QelImageTest, StretchDrapeSamplesTheOverlayOverTheWholeMapAndMirrors)
{
    // Only the red channel differs, which is enough to name the overlay pixel; the order is row by
    // row, index y * 2 + x.
    const std::vector<QiPixel> corners = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
    CVar* overlay = Map(2, 2, 3, [&](int x, int y) { return corners[static_cast<size_t>(y * 2 + x)]; });
    CVar* plain = Map(4, 4, 3);
    // The 2x2 overlay is spread over 4x4 pixels, so map column 2 reads overlay column 2 * 2 / 4 =
    // 1, and rows work the same way.
    ASSERT_TRUE(Call("QelImage.StretchDrape", {H(plain), H(overlay), U(0x40)}));
    EXPECT_TRUE(Rval);
    EXPECT_EQ(Get(plain, 0, 0), corners[0]);
    EXPECT_EQ(Get(plain, 2, 0), corners[1]);
    EXPECT_EQ(Get(plain, 0, 2), corners[2]);
    EXPECT_EQ(Get(plain, 2, 2), corners[3]);
    CVar* turned = Map(4, 4, 3);
    // Both mirror flags turn the drape by 180 degrees: map pixel 1, 1 acts as 2, 2, which falls on
    // overlay pixel 1, 1, the last corner.
    ASSERT_TRUE(Call("QelImage.StretchDrape", {H(turned), H(overlay), U(0x06)}));
    EXPECT_EQ(Get(turned, 3, 3), corners[0]);
    EXPECT_EQ(Get(turned, 1, 1), corners[3]);
}

TEST_F(QelImageTest, MakeTransparencyClearsAlphaOnlyAtTheKeyColour)
{
    // The key colour lies on the diagonal, and the other pixels miss it by one in blue only, so a
    // tolerant match would fail the test.
    CVar* map = Map(3, 2, 3, [](int x, int y) { return x == y ? QiPixel{9, 8, 7} : QiPixel{9, 8, 6}; });
    ASSERT_TRUE(Call("QelImage.MakeTransparency", {H(map), C(9, 8, 7), U(0)}));
    EXPECT_TRUE(Rval);
    // The map is converted in place from RGB to RGBA. This is an assertion because the four-value
    // comparisons below make no sense for another type.
    ASSERT_EQ(Wrap(map)->GetMapType(), 4);
    EXPECT_EQ(Wrap(map)->GetHorizScale(), 2.0f);
    EXPECT_EQ(Get(map, 0, 0), (QiPixel{9, 8, 7, 0}));
    EXPECT_EQ(Get(map, 1, 1), (QiPixel{9, 8, 7, 0}));
    EXPECT_EQ(Get(map, 1, 0), (QiPixel{9, 8, 6, 255}));
    EXPECT_TRUE(Wrap(map)->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(Wrap(map)->GetMapFlag(MAPFLAG_MODIFIED));

    // Now RGBA: refused and left alone.
    EXPECT_FALSE(Call("QelImage.MakeTransparency", {H(map), C(9, 8, 7), U(0)}));
    EXPECT_TRUE(HasError("QelImage::MakeTransparency error:\r\n - map is incorrect type"));
    EXPECT_EQ(Get(map, 1, 0), (QiPixel{9, 8, 6, 255}));
}

// Builds its lists by hand instead of using Call, because these functions return a colour or a
// byte rather than a bool, and the arguments carry the names r, g, b and col.
TEST_F(QelImageTest, ColourHelpersBuildAndSplitColours)
{
    CQelFunc* pSet = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFunc("colour.SetRGB", &pSet));
    CVar args, rval;
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    ASSERT_TRUE(rval.Create(VarID_colour, "rval"));
    // The first element spells out std::pair so that the list's type can be deduced; the others
    // convert to it.
    for (const auto& [name, v] : {std::pair{"r", 10}, {"g", 20}, {"b", 30}})
    {
        // The value is narrowed first because a VarID_byte item is read through a pointer to one
        // byte, not to an int.
        const uint8_t b = static_cast<uint8_t>(v);
        ASSERT_TRUE(args.GetList()->SetItemValueA(name, VarID_byte, &b));
    }
    ASSERT_TRUE(pSet->CallFunction(&args, &rval));
    // Filled by SetRGB and then fed to the three getters below, so they take apart the very colour
    // that was built.
    uint8_t colour[3] = {};
    ASSERT_TRUE(rval.GetValue(colour));
    EXPECT_EQ(QiPixel(colour, colour + 3), (QiPixel{10, 20, 30}));

    const std::vector<std::pair<const char*, int>> parts = {
        {"colour.GetR", 10}, {"colour.GetG", 20}, {"colour.GetB", 30}};
    for (const auto& [name, want] : parts)
    {
        CQelFunc* pGet = nullptr;
        ASSERT_TRUE(Plugins.Manager()->GetQelFunc(name, &pGet));
        CVar in, out;
        ASSERT_TRUE(in.Create(VarID_varlist, "args"));
        ASSERT_TRUE(out.Create(VarID_byte, "rval"));
        ASSERT_TRUE(in.GetList()->SetItemValueA("col", VarID_colour, colour));
        ASSERT_TRUE(pGet->CallFunction(&in, &out)) << name;
        uint8_t got = 0;
        ASSERT_TRUE(out.GetValue(&got));
        EXPECT_EQ(got, want) << name;
    }
}

TEST_F(QelImageTest, ScalarProductWeighsColourAndNormalChannels)
{
    // Stays within a byte for this 3x2 map and changes along both axes. Pixel 1, 1 is 80, 120,
    // 215, which the weights below turn into about 118.87.
    const auto rgb = [](int x, int y) { return QiPixel{x * 80, y * 120, 255 - x * 40}; };
    CVar* colour = Map(3, 2, 3, rgb);
    // Starts without a map, so the function has to create the height field itself.
    CVar* out = Map(0, 0, 0);
    ASSERT_TRUE(Call("QelImage.ScalarProd3", {H(colour), H(out), F(0.299f), F(0.587f), F(0.114f), U(0)}));
    EXPECT_TRUE(Rval);
    ASSERT_EQ(Wrap(out)->GetMapType(), MAPTYPE_HF);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The expected value is worked out from the source formula, not read back from the
            // colour map, so an error in storing the input would show too.
            const QiPixel c = rgb(x, y);
            EXPECT_FLOAT_EQ(GetF(out, x, y), c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f);
        }
    EXPECT_TRUE(Wrap(out)->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(Wrap(out)->GetMapFlag(MAPFLAG_SAVED));

    // A normals map's z component: 127 is 1.0 and -127 is -1.0; mirrored both
    // ways the output turns by 180 degrees.
    CVar* normals = Map(2, 1, MAPTYPE_TN, [](int x, int) { return QiPixel{0, 0, x == 0 ? 127 : 129}; });
    // The byte 129 read as signed is 129 - 256 = -127. Mirroring across swaps the two columns, so
    // the 1.0 of column 0 ends up in column 1; with a single row, mirroring down changes nothing.
    ASSERT_TRUE(Call("QelImage.ScalarProd3", {H(normals), H(out), F(0), F(0), F(1), U(0x06)}));
    ASSERT_EQ(Wrap(out)->GetWidth(), 2); // the old output of another size was re-created
    EXPECT_FLOAT_EQ(GetF(out, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(GetF(out, 0, 0), -1.0f);

    // A byte map is neither a colour map nor a normals map, so it is refused as the source.
    EXPECT_FALSE(Call("QelImage.ScalarProd3", {H(Map(2, 2, 1)), H(out), F(1), F(1), F(1), U(0)}));
    EXPECT_TRUE(HasError("QelImage::ScalarProd3 error:\r\n - map is not initialised or is wrong type"));
}

TEST_F(QelImageTest, SplitAndMergeMoveChannelsBetweenColourAndByteMaps)
{
    const auto rgb = [](int x, int y) { return QiPixel{10 + x, 20 + y, 30 + x + y}; };
    CVar* colour = Map(3, 2, 3, rgb);
    CVar* red = Map(0, 0, 0);
    CVar* blue = Map(0, 0, 0);
    // Prefilled with 99 so that the zero expected later proves the channel was written and not
    // merely left alone.
    CVar* alpha = Map(3, 2, 1, [](int, int) { return QiPixel{99}; });
    // The null handle skips green. Red and blue are created by the call, while alpha already has
    // the right size.
    ASSERT_TRUE(Call("QelImage.SplitColours", {H(colour), H(red), H(nullptr), H(blue), H(alpha), U(0)}));
    EXPECT_TRUE(Rval);
    EXPECT_EQ(Get(red, 2, 1), QiPixel{12});
    EXPECT_EQ(Get(blue, 2, 1), QiPixel{33});
    EXPECT_EQ(Get(alpha, 1, 1), QiPixel{0}); // an RGB source has no alpha

    // Red alone into RGBA, turned by 180 degrees.
    CVar* merged = Map(0, 0, 0);
    // The turn brings source pixel 2, 1 with red 12 to 0, 0. Channels without an input become 0,
    // alpha included, so the result is fully transparent rather than opaque.
    ASSERT_TRUE(Call("QelImage.MergeColours",
                     {H(merged), H(red), H(nullptr), H(nullptr), H(nullptr), U(0x06), T(4)}));
    EXPECT_TRUE(Rval);
    ASSERT_EQ(Wrap(merged)->GetMapType(), 4);
    EXPECT_EQ(Get(merged, 0, 0), (QiPixel{12, 0, 0, 0}));
    EXPECT_EQ(Get(merged, 2, 1), (QiPixel{10, 0, 0, 0}));

    // The same map may feed several channels.
    ASSERT_TRUE(Call("QelImage.MergeColours", {H(merged), H(red), H(red), H(blue), H(nullptr), U(0), T(3)}));
    EXPECT_TRUE(Rval);
    EXPECT_EQ(Get(merged, 2, 1), (QiPixel{12, 12, 33}));
}

TEST_F(QelImageTest, ChannelOperationRefusals)
{
    CVar* small = Map(256, 256, 1);
    CVar* big = Map(512, 512, 1);
    CVar* out = Map(0, 0, 0);
    struct Case
    {
        const char* fn;
        std::vector<Arg> args;
        const char* error;
    };
    // Each case breaks one rule: sizes that differ, an output type that is not supported, no
    // usable channel map, or an input of the wrong type. A handle to an uninitialised map counts
    // as no map given.
    const std::vector<Case> cases = {
        {"QelImage.MergeColours",
         {H(out), H(small), H(big), H(nullptr), H(nullptr), U(0), T(3)},
         "QelImage::MergeColours error:\r\n - input map size mismatch"},
        {"QelImage.MergeColours",
         {H(out), H(small), H(nullptr), H(nullptr), H(nullptr), U(0), T(20)},
         "QelImage::MergeColours error:\r\n - unsupported OutputMapType value"},
        {"QelImage.MergeColours",
         {H(out), H(nullptr), H(Map(0, 0, 0)), H(nullptr), H(nullptr), U(0), T(3)},
         "QelImage::MergeColours error:\r\n - no component maps given"},
        {"QelImage.MergeColours",
         {H(out), H(Map(2, 2, 3)), H(nullptr), H(nullptr), H(nullptr), U(0), T(3)},
         "QelImage::MergeColours error:\r\n - unsupported input map type"},
        {"QelImage.SplitColours",
         {H(small), H(out), H(nullptr), H(nullptr), H(nullptr), U(0)},
         "QelImage::SplitColours error:\r\n - map is not initialised as colour map"},
        {"QelImage.SplitColours",
         {H(Map(2, 2, 3)), H(nullptr), H(nullptr), H(nullptr), H(nullptr), U(0)},
         "QelImage::SplitColours error:\r\n - no component maps given"},
    };
    // Repeats the packing done by Call, because Call takes an initializer list and the cases keep
    // their arguments in vectors.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        CQelFunc* pFunc = nullptr;
        ASSERT_TRUE(Plugins.Manager()->GetQelFunc(c.fn, &pFunc));
        CVar list, rval;
        ASSERT_TRUE(list.Create(VarID_varlist, "args"));
        ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
        int i = 0;
        for (const Arg& a : c.args)
        {
            const std::string item = "a" + std::to_string(i++);
            // The cases hold only handles and values stored in Int, so two branches are enough; a
            // float or colour case would need the wider choice made in Call.
            const void* p = a.Type == VarID_hvar ? static_cast<const void*>(&a.Handle) : &a.Int;
            ASSERT_TRUE(list.GetList()->SetItemValueA(item.c_str(), a.Type, p));
        }
        EXPECT_FALSE(pFunc->CallFunction(&list, &rval));
        EXPECT_TRUE(HasError(c.error));
    }
    // A busy map is refused and stays busy for its holder only.
    ASSERT_TRUE(Wrap(small)->SetBusyFlag(true));
    // Red is the first input, hence index 0 in the message. The refusal must not leave the output
    // marked busy, or later operations on it would be refused too.
    EXPECT_FALSE(
        Call("QelImage.MergeColours", {H(out), H(small), H(nullptr), H(nullptr), H(nullptr), U(0), T(3)}));
    EXPECT_TRUE(HasError("QelImage::MergeColours error:\r\n - input map 0 is busy"));
    EXPECT_FALSE(Wrap(out)->GetBusyFlag());
}


TEST_F(QelImageTest, AnAbortLeavesTheOutputFlagsAndReleasesTheMaps)
{
    // The source is left out of the flag clearing below, as only outputs are expected to stay
    // unready after an abort.
    CVar* colour = Map(64, 64, 3, [](int x, int y) { return QiPixel{x, y, 1}; });
    CVar* hf = Map(64, 64, MAPTYPE_HF);
    CVar* red = Map(64, 64, 1);
    CVar* merged = Map(64, 64, 3);
    // Cleared beforehand so that a set flag at the end could only come from an aborted operation
    // declaring its partial result finished.
    for (CVar* out : {hf, red, merged})
        ASSERT_TRUE(Wrap(out)->SetMapFlag(MAPFLAG_READY, false));
    m4tr::test::CancellingProgressShell<CProjectHostShell> shell;
    // The shell is a local object, so the normal one must be put back before the test ends. The
    // calls in between store their results instead of asserting, since an early return would skip
    // that step.
    InstallHostShell(&shell);
    const bool sp = Call("QelImage.ScalarProd3", {H(colour), H(hf), F(1), F(1), F(1), U(0x40)});
    const bool spRval = Rval;
    const bool split =
        Call("QelImage.SplitColours", {H(colour), H(red), H(nullptr), H(nullptr), H(nullptr), U(0x40)});
    const bool splitRval = Rval;
    const bool merge =
        Call("QelImage.MergeColours", {H(merged), H(red), H(nullptr), H(nullptr), H(nullptr), U(0x40), T(3)});
    const bool mergeRval = Rval;
    InstallHostShell(&ShellForHost);
    // An abort by the user is not an error: the calls succeed, and only the return value reports
    // that no full result was made.
    EXPECT_TRUE(sp && split && merge);
    EXPECT_FALSE(spRval || splitRval || mergeRval);
    for (const char* op : {"ScalarProd3", "SplitColours", "MergeColours"})
        EXPECT_TRUE(
            LogContains(std::string("QelImage::") + op + " notification:\r\n - calculation aborted by user"))
            << op;
    for (CVar* map : {colour, hf, red, merged})
    {
        // The condition exempts the colour source, whose ready flag is not under test, while the
        // busy check applies to all four maps.
        EXPECT_FALSE(Wrap(map)->GetMapFlag(MAPFLAG_READY) && map != colour);
        EXPECT_FALSE(Wrap(map)->GetBusyFlag());
    }
}

TEST_F(QelImageTest, TheHelpItemOpensTheImageToolsPageInTheBrowser)
{
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFunc("QelImage.ShowWikiPage", &pFunc));
    // The function takes no arguments, so a null list is accepted.
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval));
    // Restored before the assertions, because a failing one leaves the test while the local shell
    // is about to be destroyed.
    InstallAppShell(&ShellForApp);
    ASSERT_EQ(shell.Links.size(), 1u);
    EXPECT_TRUE(shell.Links[0].starts_with("https://")) << shell.Links[0];
}

TEST_F(QelImageTest, SplittingAMosaicWritesTemporaryPngMosaics)
{
    const auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("", 3, "png"));
    ASSERT_NE(format, nullptr);
    CVar* source = Map(0, 0, 0);
    const std::string master = (Env.Env.Root() / "src" / "src.mmf").string();
    ASSERT_TRUE(Wrap(source)->InitMosaic(600, 40, 512, 3, "Src", master, format.get(), 1.0f, false, true));
    // Column numbers are reduced to a byte, so red repeats after 256 columns; green holds the row,
    // which is the value checked at the end.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x)
            Set(source, x, y, {x % 256, y, 5});
    // An output without a map, so the form it takes is the function's choice; for a mosaic source
    // it must become a mosaic as well.
    CVar* green = Map(0, 0, 0);
    ASSERT_TRUE(
        Call("QelImage.SplitColours", {H(source), H(nullptr), H(green), H(nullptr), H(nullptr), U(0)}));
    EXPECT_TRUE(Rval) << Env.ReadLog();
    // Stops the test here if a plain map was made, as the next line uses the mosaic pointer.
    ASSERT_NE(Wrap(green)->GetMosaic(), nullptr);
    const std::string out = Wrap(green)->GetMosaic()->GetMasterPath();
    // The caller gave no path, so the new mosaic has to be placed under the temporary folder and
    // not beside the source in src.
    EXPECT_TRUE(out.starts_with((Env.Env.Root() / "temp").string())) << out;
    EXPECT_NE(out.find("/SplitColours/Temp"), std::string::npos) << out;
    // The last pixel of the last row, so the split must have reached the far corner; its green
    // value is the row number 39.
    EXPECT_EQ(Get(green, 599, 39), QiPixel{39});
    EXPECT_TRUE(Wrap(green)->GetMapFlag(MAPFLAG_READY));
}
