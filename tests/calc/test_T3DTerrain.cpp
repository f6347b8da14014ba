// The T3D half of the terrain plug-in, loaded through the extension manager
// with the image plug-in (DDS base textures) and the area exporter: the
// version-7 export, the material mask and alpha maps, the materials.cs
// library with its merge, and the preparation of the material records.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "ScriptRunnerStandIn.h"
#include "HostFnTestSupport.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::test::LoadedPlugins;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;
namespace fs = std::filesystem;

namespace
{
// The handle is made from the address of the caller's variable, so that variable has to outlive
// each plug-in call that receives the handle.
qelVar H(CVar& var)
{
    return ToHandle(&var);
}

// Fixture for the T3D tests. SetUp loads the three plug-ins into a temporary project and opens a
// second handle to the terrain library; the tests then fill the project with the map helpers,
// reach the exported C functions through Fn, and compare the files, settings, message boxes and
// logged errors that result.
class T3DTerrain : public m4tr::test::ProjectTest
{
  protected:
    // The order matters: host functions and service types are registered before the plug-ins load,
    // and the function registry is taken from the plug-in manager, which has to be loaded by then.
    // The map list, the temporary folder and the game folder come last, since they need the
    // project environment that the base class sets up.
    void SetUp() override
    {
        ProjectTest::SetUp();
        // GTEST_SKIP returns from SetUp, so a build without one of the plug-ins skips the test
        // instead of failing it. TearDown still runs after a skip, with Library null and nothing
        // loaded.
        for (const std::string name : {"M4TRio_Image", "M4TRio_ExportArea", "M4TRio_ZevoveDAV"})
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        // The static makes this run once per process, and the type check comes first so that
        // service types which are already registered are not registered a second time.
        static const bool services =
            VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        ASSERT_TRUE(m4tr::test::RegisterHostFunctionsOnce() && services);
        MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_Image", "M4TRio_ExportArea", "M4TRio_ZevoveDAV"}));
        SetFunctionRegistry(Plugins.Manager());
        // The one-line scripts of the SDK's project services run through a
        // stand-in of the script plug-in's runner.
        m4tr::test::ScriptRegistry() = Plugins.Manager();
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&m4tr::test::RunOneLineScript, "QelScript.RunScript2",
                                                      VarID_void, &proto),
                  nullptr);
        ASSERT_TRUE(Group().InitMapList());
        const fs::path temp = Env.Env.Root() / "temp";
        fs::create_directories(temp);
        // Without further options this replaces the permissions, leaving the folder open to its
        // owner only.
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
        Game = Env.Env.Root() / "game";
        fs::create_directories(Game / "levels");
        const std::string game = Game.string();
        // ExportTER7 takes no game folder as an argument. The materials.cs it writes for flag 1 is
        // expected below the folder stored in this setting.
        ASSERT_TRUE(SetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v7.GameDir", VarID_string, &game));
        // RTLD_NOLOAD loads nothing: it returns a handle only if the plug-in manager already has
        // this library in the process. The tests therefore call the same instance, with the same
        // globals, that the manager initialised. A successful call also adds a reference, which
        // TearDown gives back.
        Library = dlopen((Env.Env.Root() / "ext" / "M4TRio_ZevoveDAV_x64.qel").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(Library, nullptr);
    }
    void TearDown() override
    {
        // Errors the program reported are printed only for a failed test, as the assertion alone
        // seldom tells why a plug-in call returned false.
        if (HasFailure())
            for (const std::string& e : Errors())
                std::fprintf(stderr, "reported: %s\n", e.c_str());
        // Gives back the extra reference from SetUp before the plug-ins are unloaded; while it is
        // held, the library would stay mapped after Unload.
        if (Library)
            dlclose(Library);
        // MaterialList points into the "Materials" item of the settings tree, so the pointer is
        // cleared before the item is deleted. Deleting the item also keeps one test's host
        // materials out of the next. Tests that add no materials have no such item, hence the
        // index check.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    // F is a plain function type, and the caller has to state the exact signature, because dlsym
    // carries no type information. An absent symbol records a non-fatal failure and returns null,
    // so callers that use the result without a check would crash right after the message.
    template <typename F> F* Fn(const char* name)
    {
        void* symbol = Library ? dlsym(Library, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F*>(symbol);
    }

    // An n x n heightfield of h(x, y) metres.
    template <typename F> void Heights(int n, F h)
    {
        // A failed ASSERT in this helper, as in the others that return void, leaves only the
        // helper. The test is marked as failed but goes on with the maps it has.
        CMapWrap* pHF = MakeMap("HF", n, n, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const float v = h(x, y);
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
    }
    // count layers of perImage per image, layer i named "mtl<i>"; the alpha
    // maps are made but left at 0.
    void Layers(int count, int perImage, int n)
    {
        auto& s = Group().Settings();
        const bool yes = true;
        const int one = 1;
        // Rounds up, so a partly filled last image still counts: 6 layers at 4 per image give (6 +
        // 3) / 4 = 2 images, and 7 layers at 3 give 9 / 3 = 3.
        const int images = (count + perImage - 1) / perImage;
        ASSERT_TRUE(s.Set("Ops.GenAlpha", VarID_bool, &yes));
        // Layers writes all the alpha settings on each call, so calling it again also undoes
        // values that a test has set to something invalid.
        ASSERT_TRUE(s.Set("Alpha.HiResRatio", VarID_int, &one));
        ASSERT_TRUE(s.Set("Alpha.LayerCount", VarID_int, &count));
        ASSERT_TRUE(s.Set("Alpha.nAlphasPerImage", VarID_int, &perImage));
        ASSERT_TRUE(s.Set("Alpha.ImageCount", VarID_int, &images));
        for (int i = 0; i < count; ++i)
        {
            // Image and layer numbers in the setting names start at 1, while i starts at 0. With 4
            // layers per image, layer 5 is "Alpha.Images.Alpha_2.Layer 2".
            const std::string layer = "Alpha.Images.Alpha_" + std::to_string(i / perImage + 1) + ".Layer " +
                                      std::to_string(i % perImage + 1);
            const std::string name = "mtl" + std::to_string(i);
            ASSERT_TRUE(s.Set((layer + ".T3D-MtlName").c_str(), VarID_string, &name));
            ASSERT_TRUE(s.Set((layer + ".MtlName").c_str(), VarID_string, &name));
        }
        const int type = perImage == 1 ? MAPTYPE_BYTE : perImage == 3 ? MAPTYPE_RGB : MAPTYPE_RGBA;
        for (int k = 1; k <= images; ++k)
        {
            const std::string name = "Alpha_" + std::to_string(k);
            // A map that already exists is kept with its size, type and pixels, so n and type
            // count only for the first call in a project. A test that wants another image type has
            // to free the map group first.
            ASSERT_TRUE(Map(name.c_str()) || MakeMap(name.c_str(), n, n, type)) << name;
        }
    }
    // Takes a plain function pointer, so only lambdas without captures fit. Returns null when the
    // map cannot be made; the loop condition then skips the filling.
    CMapWrap* Mask(int n, uint8_t (*value)(int, int))
    {
        CMapWrap* pMask = MakeMap("T3D-MaterialMask", n, n, MAPTYPE_BYTE);
        for (int y = 0; pMask && y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const uint8_t v = value(x, y);
                EXPECT_TRUE(pMask->SetPixel(x, y, &v));
            }
        return pMask;
    }
    // A texture of t x the heightfield's side, pixel (x, y) = (x, y, 7).
    void Texture(int n, int t)
    {
        CMapWrap* pTX = MakeMap("TX", n * t, n * t, MAPTYPE_RGB);
        ASSERT_NE(pTX, nullptr);
        for (int y = 0; y < n * t; ++y)
            for (int x = 0; x < n * t; ++x)
            {
                // The casts keep the low eight bits, so coordinates repeat every 256 pixels: in a
                // 512 wide texture, x = 300 is stored as 44.
                const uint8_t px[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
                ASSERT_TRUE(pTX->SetPixel(x, y, px));
            }
        // The ratio has to agree with the size the map was made with. The exporter leaves the base
        // texture out when the two do not match.
        ASSERT_TRUE(Group().Settings().Set("TX.TX_in_HF", VarID_int, &t));
    }

    bool Export(const fs::path& file, int x0, int y0, int n, uint32_t flags, int32_t* width = nullptr,
                float zOffset = 0.0f, float zScale = 1.0f, const std::string& texDir = "textures")
    {
        using ExportFn = bool(const char*, const char*, int32_t, int32_t, int32_t, int32_t*, float, float, uint32_t);
        // Starts at -1, which no real texture width can be, so a test can tell an export that
        // reported no width from one that did. The value is handed on after a failed export too.
        int32_t out = -1;
        auto* fn = Fn<ExportFn>("M4TRio_ZevoveDAV_ExportTER7");
        const bool done = fn && fn(file.c_str(), texDir.c_str(), x0, y0, n, &out, zOffset, zScale, flags);
        if (width)
            *width = out;
        return done;
    }
    // Looks the map up by name on each call and returns null when there is none. Tests use it to
    // fetch a map again after a plug-in call that may have rebuilt it.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // A material list variable of records, each {key, value} strings.
    static void Record(CVar& list, const std::vector<std::pair<std::string, std::string>>& keys)
    {
        CVar* pRecord = nullptr;
        // Named by its position ("m0", "m1" and so on), which stays unique as long as records are
        // only appended.
        const std::string name = "m" + std::to_string(list.GetList()->nItems());
        ASSERT_TRUE(list.GetList()->CreateEx(VarID_varlist, name.c_str(), &pRecord));
        for (const auto& [key, value] : keys)
            ASSERT_TRUE(pRecord->GetList()->SetItemValueA(key.c_str(), VarID_string, &value));
    }
    // Reads a key as a string. The marker "<missing>" stands for an absent record or key, so a
    // test can tell that case from a key that holds an empty string.
    static std::string Key(CVar& list, int record, const char* key)
    {
        CVar* pRecord = nullptr;
        std::string value;
        if (!list.GetList()->GetItemI(record, &pRecord) || !pRecord->GetList()->GetItemValueA(key, VarID_string, &value))
            return "<missing>";
        return value;
    }

    LoadedPlugins Plugins;
    // A second reference to the loaded terrain plug-in. It stays null when SetUp skips or fails
    // before opening it, which Fn and TearDown both check for.
    void* Library = nullptr;
    fs::path Game;
};

uint32_t Dds32(const std::string& bytes, std::size_t at)
{
    // Reads four bytes, lowest first, so at + 3 must lie inside the string. Each char goes through
    // uint8_t, since a negative char would otherwise spread its sign over the higher bytes. The
    // top byte is widened to uint32_t before the shift because 0x80 and above would not fit a
    // signed int.
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}
} // namespace

// Exports a tile that does not start at the map's origin, so a mix-up of tile and map coordinates
// shows in the heights, the indices and the texture alike.
TEST_F(T3DTerrain, ExportWritesTheBlockItsNamesAndItsBaseTexture)
{
    // The slopes differ in x and y, so swapped axes change the result: (3, 2) gives 3.5 m, (2, 3)
    // gives 2.75 m.
    Heights(256, [](int x, int y) { return static_cast<float>(x) + static_cast<float>(y) * 0.25f; });
    Layers(6, 4, 256);
    Mask(256, [](int x, int y) { return static_cast<uint8_t>((x + y) % 6); });
    Texture(256, 1);
    // A tile of 128 from column 128: its row 0 is the heightfield's row 0.
    const fs::path file = Game / "levels" / "tile.ter";
    int32_t width = 0;
    ASSERT_TRUE(Export(file, 128, 0, 128, 2, &width)) << Env.ReadLog();
    const std::string bytes = ReadFile(file);
    // The parts are 1 version byte, 4 bytes of size and 4 of name count (9 together), then 2
    // height bytes and 1 index byte per sample, then six names, each with one length byte and four
    // characters.
    ASSERT_EQ(bytes.size(), 9u + 3 * 128 * 128 + 6 + 6 * 4);
    // The length is given explicitly because the text holds zero bytes, where the one-argument
    // constructor would stop. 0x80 is the tile size 128, lowest byte first.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x07\x80\0\0\0", 5));
    const auto height = [&](int x, int y)
    { return static_cast<uint8_t>(bytes[5 + 2 * (y * 128 + x)]) | static_cast<uint8_t>(bytes[6 + 2 * (y * 128 + x)]) << 8; };
    // One metre is 32 units. Tile sample (0, 0) is map pixel (128, 0) at 128 m, which gives 4096.
    EXPECT_EQ(height(0, 0), 128 * 32);
    // Map pixel (131, 2) is 131.5 m high: 131 * 32 for the whole metres plus 16 for the half.
    EXPECT_EQ(height(3, 2), (131 * 32) + 16);
    // The indices start after all the heights. Tile row 2, column 3 is again map pixel (131, 2),
    // whose index is 133 % 6 = 1.
    EXPECT_EQ(static_cast<uint8_t>(bytes[5 + 2 * 128 * 128 + 2 * 128 + 3]), (131 + 2) % 6);
    // Layers 0..3 from image 1, then 0 and 1 of image 2.
    EXPECT_EQ(bytes.substr(5 + 3 * 128 * 128),
              std::string("\x06\0\0\0", 4) + "\x04mtl0\x04mtl1\x04mtl2\x04mtl3\x04mtl4\x04mtl5");
    // The base texture: 128 x 128 texture pixels from (128, 0), straight
    // through the area exporter.
    EXPECT_EQ(width, 128);
    const std::string dds = ReadFile(Game / "levels" / "tile_basetex.dds");
    // 128 bytes of signature and header, then three bytes per pixel. The exact size shows that the
    // data is uncompressed and has no smaller mip levels behind it.
    ASSERT_EQ(dds.size(), 128u + 128 * 128 * 3);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    // In a DDS file the height is stored at byte 12 and the width at byte 16.
    EXPECT_EQ(Dds32(dds, 12), 128u);
    EXPECT_EQ(Dds32(dds, 16), 128u);
    // Rows from the top of the picture, as in every image file: row 2 of
    // the file is map row 125; pixel 1 of it texture pixel (129, 125), in
    // the order blue, green, red.
    EXPECT_EQ(dds.substr(128 + 3 * (2 * 128 + 1), 3), std::string("\x07\x7d\x81", 3));
    EXPECT_TRUE(LogContains("output nx = 128, ny = 128")) << Env.ReadLog();
    // No materials.cs without flag 1.
    EXPECT_FALSE(fs::exists(Game / "art" / "terrains" / "materials.cs"));

    // Flag 1: the texture folder below the file's folder and the game's
    // materials.cs from the project's list.
    const std::string name = "mtl0";
    ASSERT_TRUE(Group().Settings().Set("T3D.MaterialList.m0.internalName", VarID_string, &name));
    // The texture folder is taken relative to the folder of the .ter file: from "levels",
    // "../art/tiles/" leads to "art/tiles" below the game folder.
    ASSERT_TRUE(Export(file, 0, 0, 128, 1 | 2, nullptr, 0.0f, 1.0f, "../art/tiles/")) << Env.ReadLog();
    EXPECT_TRUE(fs::is_directory(Game / "art" / "tiles"));
    EXPECT_NE(ReadFile(Game / "art" / "terrains" / "materials.cs").find("\tinternalName = \"mtl0\";\r\n"),
              std::string::npos);
}

TEST_F(T3DTerrain, BaseTextureOfFlagFourIsResizedToThePowerOfTwoAndNamedAtTheFirstDot)
{
    Heights(256, [](int, int) { return 1.0f; });
    Layers(1, 1, 256);
    Mask(256, [](int, int) { return uint8_t{0}; });
    Texture(256, 2);
    int32_t width = 0;
    ASSERT_TRUE(Export(Game / "a.b.ter", 0, 0, 256, 2 | 4, &width)) << Env.ReadLog();
    EXPECT_EQ(width, 512);
    // The source spans (256 - 1) * 2 + 1 = 511 pixels, from the first height sample to the last at
    // two texture pixels per step. Flag 4 stretches that to 512.
    EXPECT_TRUE(LogContains("source x=0...510 (nx=511), y=0..510 (ny=511)\r\n - output nx = 512, ny = 512"))
        << Env.ReadLog();
    const std::string dds = ReadFile(Game / "a_basetex.dds");
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(Dds32(dds, 12), 512u);
    EXPECT_EQ(Dds32(dds, 16), 512u);
    EXPECT_EQ(dds.size(), 128u + 512 * 512 * 3);

    // A texture of another size is left out without a word.
    const int three = 3;
    // With a ratio of 3 the texture would have to be 768 pixels wide, but the map is still 512.
    ASSERT_TRUE(Group().Settings().Set("TX.TX_in_HF", VarID_int, &three));
    // The odd start value shows that the helper did write the result: -1 afterwards is its own "no
    // width", not a leftover from the call above.
    width = -7;
    ASSERT_TRUE(Export(Game / "c.ter", 0, 0, 256, 2, &width)) << Env.ReadLog();
    EXPECT_EQ(width, -1);
    EXPECT_FALSE(fs::exists(Game / "c_basetex.dds"));
}

// Each case spoils one argument or one setting and leaves the rest valid, so the reported reason
// can only come from that one. The absent file shows that the checks run before the output file is
// created.
TEST_F(T3DTerrain, ExportRefusesBadArgumentsAndSettingsBeforeWritingAnything)
{
    Heights(4, [](int, int) { return 1.0f; });
    Layers(2, 4, 4);
    Mask(4, [](int, int) { return uint8_t{0}; });
    ASSERT_NE(MakeMap("TX", 4, 4, MAPTYPE_RGB), nullptr);
    const fs::path file = Game / "r.ter";
    const auto setInt = [&](const char* key, int v) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &v)); };
    const struct
    {
        int Tile;
        const char* Setting;
        int Value;
        const char* TexDir;
        const char* Reason;
    } cases[] = {
        {0, nullptr, 0, "t", "heightfield size is not a power of two"},
        {3, nullptr, 0, "t", "heightfield size is not a power of two"},
        {-4, nullptr, 0, "t", "heightfield size is not a power of two"},
        {4, "Alpha.LayerCount", 255, "t", "Torque TER files for T3D do not support more than 254 materials."},
        {4, "Alpha.nAlphasPerImage", 2, "t", "invalid nAlphasPerImage (2); alpha images hold 1, 3 or 4 layers"},
        {4, "Alpha.HiResRatio", 2, "t", "Torque TER files do not support high-resolution alpha maps."},
        {4, nullptr, 0, "", "zero-length texture path"},
        {4, nullptr, 0, "/abs", "texture path entered is absolute; must be relative!"},
        {4, nullptr, 0, "C:\\abs", "texture path entered is absolute; must be relative!"},
    };
    for (const auto& c : cases)
    {
        // Restores valid alpha settings before each case. Otherwise the layer count of 255 from
        // one case would still be set in those after it and could hide the error they are meant to
        // cause.
        Layers(2, 4, 4);
        if (c.Setting)
            setInt(c.Setting, c.Value);
        EXPECT_FALSE(Export(file, 0, 0, c.Tile, 2, nullptr, 0.0f, 1.0f, c.TexDir)) << c.Reason;
        EXPECT_TRUE(HasError(std::string("M4TRio_ZevoveDAV::ExportTER7 error:\r\n - ") + c.Reason)) << c.Reason;
        EXPECT_FALSE(fs::exists(file)) << c.Reason;
    }
    // A one-sample block is a valid file; the registered form reads eight
    // arguments and puts the outcome in its return value.
    Layers(2, 4, 4);
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFunc("Torque.M4TRio_ZevoveDAV.T3D.ExportTer7", &pFunc));
    m4tr::test::ArgList args;
    // The arguments follow the order of the C function without its width pointer, which is why
    // there are eight here and nine there.
    args.Str(file.string(), "FileName").Str("t", "TexDir").Int(1, "x0").Int(2, "y0").Int(1, "TileSize");
    args.Float(0.0f, "zOffset").Float(1.0f, "zScale").Uint(2, "Flags");
    // Starts as false, so a true value afterwards was written by the function. CallFunction's own
    // result is asserted separately from this outcome.
    m4tr::test::Rval<bool> rval(VarID_bool, false);
    ASSERT_TRUE(pFunc->CallFunction(args.Get(), rval.Get()));
    EXPECT_TRUE(rval.Value()) << Env.ReadLog();
    // One sample takes 3 bytes, and the two names "mtl0" and "mtl1" take 5 bytes each with their
    // length byte.
    EXPECT_EQ(ReadFile(file).size(), 9u + 3 + 2 * 5);
}

TEST_F(T3DTerrain, HeightsOutsideTheFileRangeAreClampedWithAWarning)
{
    // At 32 units per metre, 2048 m is 65536, one too many, and becomes 65535; -1 m becomes 0;
    // 2047.96875 m is exactly 65535 and fits; 0.03 m is 0.96 units and becomes 0, so heights are
    // cut off and not rounded.
    Heights(4, [](int x, int) { return x == 0 ? 2048.0f : x == 1 ? -1.0f : x == 2 ? 2047.96875f : 0.03f; });
    Layers(1, 4, 4);
    Mask(4, [](int, int) { return uint8_t{0}; });
    ASSERT_NE(MakeMap("TX", 4, 4, MAPTYPE_RGB), nullptr);
    const fs::path file = Game / "clamp.ter";
    ASSERT_TRUE(Export(file, 0, 0, 4, 2)) << Env.ReadLog();
    // Row 0 holds the four heights in order, two bytes each: 65535, 0, 65535, 0.
    EXPECT_EQ(ReadFile(file).substr(5, 8), std::string("\xff\xff\0\0\xff\xff\0\0", 8));
    EXPECT_TRUE(ErrorContains("vertical range of heightfield exceeds limit of TER format")) << Env.ReadLog();
    EXPECT_TRUE(ErrorContains("clamped to 0...65535"));
}

TEST_F(T3DTerrain, MaskTakesTheHeaviestLayerAndTheLowestOnATie)
{
    Heights(2, [](int, int) { return 0.0f; });
    Layers(5, 3, 2);
    // (0,0) all zero; (1,0) layer 2 (image 1) ties layer 3 (image 2);
    // (0,1) layer 4 alone heaviest; (1,1) layer 1 over layer 4.
    const uint8_t image1[4][3] = {{0, 0, 0}, {0, 9, 200}, {5, 0, 0}, {0, 100, 0}};
    const uint8_t image2[4][3] = {{0, 0, 0}, {200, 0, 0}, {0, 50, 0}, {0, 99, 255}}; // channel 2 is spare
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_TRUE(Map("Alpha_1")->SetPixel(k % 2, k / 2, image1[k]));
        ASSERT_TRUE(Map("Alpha_2")->SetPixel(k % 2, k / 2, image2[k]));
    }
    CVar* pMask = nullptr;
    // Deliberately the wrong size: the generator has to bring the mask to the 2 x 2 of the alpha
    // maps, or the reads at (1, 1) below would fail.
    ASSERT_NE(MakeMap("T3D-MaterialMask", 1, 1, MAPTYPE_BYTE), nullptr);
    ASSERT_TRUE(GetMapVar("T3D-MaterialMask", &pMask));
    auto* generate = Fn<bool(qelVar)>("M4TRio_ZevoveDAV_GenerateMtlMask");
    ASSERT_TRUE(generate && generate(ToHandle(pMask))) << Env.ReadLog();
    CMapWrap* pMap = Map("T3D-MaterialMask");
    ASSERT_NE(pMap, nullptr);
    // In order: no weight at all gives layer 0; 200 against 200 goes to the lower layer 2; 50
    // against 5 gives layer 4; 100 against 99 gives layer 1.
    const uint8_t expected[4] = {0, 2, 4, 1};
    for (int k = 0; k < 4; ++k)
    {
        // 99 is no layer index here, so a read that leaves the variable alone cannot pass for a
        // result.
        uint8_t v = 99;
        ASSERT_TRUE(pMap->GetPixel(k % 2, k / 2, &v));
        EXPECT_EQ(v, expected[k]) << k;
    }

    // More than 254 layers is refused before the mask is touched.
    const int many = 255;
    ASSERT_TRUE(Group().Settings().Set("Alpha.LayerCount", VarID_int, &many));
    EXPECT_FALSE(generate(ToHandle(pMask)));
    EXPECT_TRUE(HasError("M4TRio_ZevoveDAV::GenerateMtlMask error:\r\n - alpha count exceeds limit of 254"));
    uint8_t v = 0;
    ASSERT_TRUE(pMap->GetPixel(1, 0, &v));
    EXPECT_EQ(v, 2);
}

TEST_F(T3DTerrain, AlphaMapsFromAMaskGiveTheMaskBackInEachImageType)
{
    for (const int perImage : {1, 3, 4})
    {
        SCOPED_TRACE(perImage);
        // Each round starts from an empty map group. Layers keeps alpha maps that exist, so the
        // second round would otherwise work on the byte maps of the first.
        ASSERT_TRUE(Group().FreeGroup(true));
        ASSERT_TRUE(Group().InitGroup());
        Heights(16, [](int, int) { return 0.0f; });
        Layers(7, perImage, 16);
        CMapWrap* pMask = Mask(16, [](int x, int y) { return static_cast<uint8_t>((x * 3 + y) % 7); });
        ASSERT_NE(pMask, nullptr);
        CVar* pMaskVar = nullptr;
        ASSERT_TRUE(GetMapVar("T3D-MaterialMask", &pMaskVar));
        auto* alphas = Fn<bool(qelVar)>("M4TRio_ZevoveDAV_GenerateAlphaMaps");
        ASSERT_TRUE(alphas && alphas(ToHandle(pMaskVar))) << Env.ReadLog();
        const int type = perImage == 1 ? MAPTYPE_BYTE : perImage == 3 ? MAPTYPE_RGB : MAPTYPE_RGBA;
        // Seven layers need 7, 3 and 2 images at 1, 3 and 4 layers per image.
        const int images = (7 + perImage - 1) / perImage;
        for (int k = 1; k <= images; ++k)
            EXPECT_EQ(Map(("Alpha_" + std::to_string(k)).c_str())->GetMapType(), type) << k;
        // Hard weights: 255 in the layer's own channel only.
        uint8_t px[4] = {};
        // 17 % 7 is layer 3. That is Alpha_4 with one layer per image, channel 0 of Alpha_2 with
        // three, and channel 3 of Alpha_1 with four.
        const int layer = (5 * 3 + 2) % 7; // pixel (5, 2)
        ASSERT_TRUE(Map(("Alpha_" + std::to_string(layer / perImage + 1)).c_str())->GetPixel(5, 2, px));
        for (int c = 0; c < perImage; ++c)
            EXPECT_EQ(px[c], c == layer % perImage ? 255 : 0) << c;

        // Wipe the mask, rebuild it from the alpha maps: the same indices.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint8_t zero = 0;
                ASSERT_TRUE(pMask->SetPixel(x, y, &zero));
            }
        auto* mask = Fn<bool(qelVar)>("M4TRio_ZevoveDAV_GenerateMtlMask");
        ASSERT_TRUE(mask(ToHandle(pMaskVar))) << Env.ReadLog();
        CMapWrap* pBack = Map("T3D-MaterialMask");
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                uint8_t v = 0;
                ASSERT_TRUE(pBack->GetPixel(x, y, &v));
                // ASSERT stops at the first wrong pixel, so a broken rebuild gives one message
                // with its position and not up to 256 of them.
                ASSERT_EQ(v, (x * 3 + y) % 7) << x << "," << y;
            }
    }
}

TEST_F(T3DTerrain, IllegalMaskValuesAskOnceAndAreCounted)
{
    Heights(8, [](int, int) { return 0.0f; });
    Layers(3, 4, 8);
    // Every pixel with x >= 6 holds 3 or 200: 16 illegal pixels.
    Mask(8, [](int x, int y) { return static_cast<uint8_t>(x < 6 ? (x + y) % 3 : y % 2 ? 3 : 200); });
    CVar* pMaskVar = nullptr;
    ASSERT_TRUE(GetMapVar("T3D-MaterialMask", &pMaskVar));
    auto* alphas = Fn<bool(qelVar)>("M4TRio_ZevoveDAV_GenerateAlphaMaps");
    // One answer is queued for 16 illegal pixels. The count of one box below shows that OK applies
    // to the rest of the conversion as well.
    Env.Boxes.QueueAnswer(platform::IDOK);
    ASSERT_TRUE(alphas(ToHandle(pMaskVar))) << Env.ReadLog();
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    // The question names the first illegal pixel in row order: in row 0 that is column 6, which
    // holds 200 because y is even.
    EXPECT_NE(Env.Boxes.Boxes()[0].Text.find("TER material mask pixel x6/y0 contains illegal value:\r\n - value = 200\r\n"
                                             " - allowed range = 0...2."),
              std::string::npos)
        << Env.Boxes.Boxes()[0].Text;
    EXPECT_TRUE(ErrorContains("16 material mask pixels held illegal values and were left without a layer"));
    uint8_t px[4] = {9, 9, 9, 9};
    // This pixel holds 3, one past the last layer. The image has a spare fourth channel that an
    // index of 3 would hit, so the zero there shows that the value was dropped and not written.
    ASSERT_TRUE(Map("Alpha_1")->GetPixel(7, 3, px));
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{0, 0, 0, 0}));

    // Cancel stops the conversion.
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(alphas(ToHandle(pMaskVar)));
    EXPECT_TRUE(HasError(
        "M4TRio_ZevoveDAV::GenerateAlphaMaps error:\r\n - alpha map conversion aborted by user following errors"));
    // Two layers per image has no alpha map type.
    const int two = 2;
    ASSERT_TRUE(Group().Settings().Set("Alpha.nAlphasPerImage", VarID_int, &two));
    EXPECT_FALSE(alphas(ToHandle(pMaskVar)));
    EXPECT_TRUE(ErrorContains("invalid nAlphasPerImage (2); alpha images hold 1, 3 or 4 layers"));
}

TEST_F(T3DTerrain, MaterialsFileIsWrittenLineByLineWithBackupsAndReadsBack)
{
    fs::create_directories(Game / "art" / "terrains");
    // The texture already lies below the game folder, so the script is expected to name it in
    // place, relative to that folder and without its extension.
    WriteFile(Game / "art" / "terrains" / "grass.png", "grass pixels");
    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "mtl"));
    CVar* pRecord = nullptr;
    // The values are stored with their own types, as int, bool and string. In the script they all
    // come out as quoted text, in the order in which the keys were added here.
    ASSERT_TRUE(list.GetList()->CreateEx(VarID_varlist, "grass", &pRecord));
    CVarList& r = *pRecord->GetList();
    const std::string grass = "grass";
    const std::string diffuse = (Game / "art" / "terrains" / "grass.png").string();
    const int size = 512, detail = 10;
    const bool yes = true;
    ASSERT_TRUE(r.SetItemValueA("internalName", VarID_string, &grass));
    ASSERT_TRUE(r.SetItemValueA("diffuseMap", VarID_string, &diffuse));
    ASSERT_TRUE(r.SetItemValueA("diffuseSize", VarID_int, &size));
    ASSERT_TRUE(r.SetItemValueA("detailSize", VarID_int, &detail));
    ASSERT_TRUE(r.SetItemValueA("Enabled", VarID_bool, &yes));
    ASSERT_TRUE(r.SetItemValueA("isManaged", VarID_bool, &yes));

    using SaveFn = bool(qelVar, const char*, const char*, const char*);
    using LoadFn = bool(qelVar, const char*, const char*);
    auto* save = Fn<SaveFn>("M4TRio_ZevoveDAV_SaveMaterialCS");
    auto* load = Fn<LoadFn>("M4TRio_ZevoveDAV_LoadMaterialCS");
    const fs::path cs = Game / "art" / "terrains" / "materials.cs";
    const std::string textures = (Game / "levels" / "textures").string();
    ASSERT_TRUE(save(H(list), cs.c_str(), Game.c_str(), textures.c_str())) << Env.ReadLog();
    EXPECT_EQ(ReadFile(cs), "//\r\n// materials.cs exported by M4TR\r\n//\r\n\r\n"
                            "new TerrainMaterial()\r\n{\r\n"
                            "\tinternalName = \"grass\";\r\n"
                            "\tdiffuseMap = \"art/terrains/grass\";\r\n"
                            "\tdiffuseSize = \"512\";\r\n"
                            "\tdetailSize = \"10\";\r\n"
                            "\tEnabled = \"1\";\r\n"
                            "\tisManaged = \"1\";\r\n"
                            "};\r\n\r\n");
    // The first save finds nothing to replace, so it makes no backup and asks nothing.
    EXPECT_FALSE(fs::exists(cs.string() + ".old"));
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    // Written again over itself: each save keeps the file before it, and
    // the unchanged material merges without a question.
    for (const char* backup : {".old", ".old.2", ".old.3"})
    {
        ASSERT_TRUE(save(H(list), cs.c_str(), Game.c_str(), textures.c_str())) << Env.ReadLog();
        EXPECT_TRUE(fs::exists(cs.string() + backup)) << backup;
    }
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    CVar back;
    ASSERT_TRUE(back.Create(VarID_varlist, "back"));
    ASSERT_TRUE(load(H(back), cs.c_str(), Game.c_str())) << Env.ReadLog();
    ASSERT_EQ(back.GetList()->nItems(), 1);
    CVar* pBack = nullptr;
    ASSERT_TRUE(back.GetList()->GetItemI(0, &pBack));
    const std::vector<std::string> keys = {"internalName", "diffuseMap", "diffuseSize", "detailSize", "Enabled",
                                           "isManaged"};
    // Count and order of the keys have to survive the round trip, so that saving a loaded file
    // does not reshuffle it.
    ASSERT_EQ(pBack->GetList()->nItems(), static_cast<int>(keys.size()));
    for (int i = 0; i < static_cast<int>(keys.size()); ++i)
    {
        CVar* pKey = nullptr;
        ASSERT_TRUE(pBack->GetList()->GetItemI(i, &pKey));
        EXPECT_EQ(pKey->GetName(), keys[i]);
    }
    EXPECT_EQ(Key(back, 0, "diffuseMap"), diffuse); // full path, extension found
    // The file holds these values as quoted text, yet they can be read back as a number and a
    // flag.
    int readSize = 0;
    bool enabled = false;
    ASSERT_TRUE(pBack->GetList()->GetItemValueA("diffuseSize", VarID_int, &readSize));
    ASSERT_TRUE(pBack->GetList()->GetItemValueA("Enabled", VarID_bool, &enabled));
    EXPECT_EQ(readSize, 512);
    EXPECT_TRUE(enabled);
}

TEST_F(T3DTerrain, HandWrittenMaterialsFilesReadAsTheirAuthorMeant)
{
    const fs::path cs = Game / "hand.cs";
    // Differs from the exporter's own layout on purpose: plain line feeds, no blanks around one
    // equals sign, unquoted values, a commented-out key, a key the exporter does not know, and a
    // brace inside a string.
    WriteFile(cs, "new TerrainMaterial()\n{\n"
                  "   internalName = \"rock\";\n"
                  "   detailSize=10;\n"
                  "   Enabled = 1;\n"
                  "   // detailDistance = 5;\n"
                  "   custom = \"has } inside\";\n"
                  "   isManaged = \"true\";\n"
                  "   detailBrightness = \"0.5\";\n"
                  "};\n");
    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "hand"));
    ASSERT_TRUE(Fn<bool(qelVar, const char*, const char*)>("M4TRio_ZevoveDAV_LoadMaterialCS")(
        H(list), cs.c_str(), Game.c_str()));
    ASSERT_EQ(list.GetList()->nItems(), 1);
    CVar* pRecord = nullptr;
    ASSERT_TRUE(list.GetList()->GetItemI(0, &pRecord));
    CVarList& r = *pRecord->GetList();
    int detail = 0;
    // managed starts as true, so the false expected below has to come from the file.
    bool enabled = false, managed = true;
    float brightness = 0.0f;
    EXPECT_TRUE(r.GetItemValueA("detailSize", VarID_int, &detail));
    EXPECT_EQ(detail, 10);
    EXPECT_TRUE(r.GetItemValueA("Enabled", VarID_bool, &enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(r.GetItemValueA("isManaged", VarID_bool, &managed));
    EXPECT_FALSE(managed); // only "1" is true
    EXPECT_TRUE(r.GetItemValueA("detailBrightness", VarID_float, &brightness));
    EXPECT_EQ(brightness, 0.5f);
    // A reader that ended the record at the first brace would cut this value and lose the two keys
    // after it.
    EXPECT_EQ(Key(list, 0, "custom"), "has } inside");
    EXPECT_EQ(r.FindItemA("detailDistance"), -1);
    // The six are internalName, detailSize, Enabled, custom, isManaged and detailBrightness; the
    // commented line adds none.
    EXPECT_EQ(r.nItems(), 6);
}

// Covers two things the material writer has to get right: text that would end its own string in
// the script, and two different textures with the same file name that go into one folder.
TEST_F(T3DTerrain, HostileNamesStayInsideTheirStringsAndTexturesGetCopiesOfTheirOwn)
{
    fs::create_directories(Env.Env.Root() / "a");
    fs::create_directories(Env.Env.Root() / "b");
    WriteFile(Env.Env.Root() / "a" / "dirt.png", "dirt from a");
    WriteFile(Env.Env.Root() / "b" / "dirt.png", "dirt from b");
    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "mtl"));
    // Written as it stands, the quote would close the string and the engine would run quit() as a
    // statement. The expected output has a backslash before the quote, so the whole name stays one
    // value.
    Record(list, {{"internalName", "evil\"; quit(); //"}, {"diffuseMap", (Env.Env.Root() / "a" / "dirt.png").string()}});
    Record(list, {{"internalName", "other"}, {"diffuseMap", (Env.Env.Root() / "b" / "dirt.png").string()}});
    const fs::path cs = Game / "art" / "terrains" / "materials.cs";
    const fs::path textures = Game / "levels" / "tex";
    auto* save = Fn<bool(qelVar, const char*, const char*, const char*)>("M4TRio_ZevoveDAV_SaveMaterialCS");
    ASSERT_TRUE(save(H(list), cs.c_str(), Game.c_str(), textures.c_str())) << Env.ReadLog();
    const std::string text = ReadFile(cs);
    EXPECT_NE(text.find("\tinternalName = \"evil\\\"; quit(); //\";\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tdiffuseMap = \"levels/tex/dirt\";\r\n"), std::string::npos) << text;
    // Both textures lie outside the game folder and are copied into the texture folder. The second
    // "dirt" differs in content, so it gets a number and the first copy is not overwritten; its
    // record has to use the new name too.
    EXPECT_NE(text.find("\tdiffuseMap = \"levels/tex/dirt_2\";\r\n"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(textures / "dirt.png"), "dirt from a");
    EXPECT_EQ(ReadFile(textures / "dirt_2.png"), "dirt from b");

    // A control character cannot be put into the script at all.
    CVar bad;
    ASSERT_TRUE(bad.Create(VarID_varlist, "bad"));
    Record(bad, {{"internalName", "line\nbreak"}});
    const fs::path other = Game / "other.cs";
    EXPECT_FALSE(save(H(bad), other.c_str(), Game.c_str(), textures.c_str()));
    // The refusal must leave no half-written script behind.
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(T3DTerrain, MergeAsksOnlyAboutRealChangesAndStopsAtCancel)
{
    // The same texture bytes in two folders are the same texture.
    for (const char* folder : {"old", "new"})
    {
        fs::create_directories(Env.Env.Root() / folder);
        WriteFile(Env.Env.Root() / folder / "sand.png", "sand");
    }
    WriteFile(Env.Env.Root() / "new" / "mud.png", "other mud");
    WriteFile(Env.Env.Root() / "old" / "mud.png", "mud");
    // Gives the full path of a texture in one of the two folders, as the records store it.
    const auto in = [&](const char* folder, const char* file) { return (Env.Env.Root() / folder / file).string(); };
    CVar oldList, newList, dest;
    ASSERT_TRUE(oldList.Create(VarID_varlist, "old") && newList.Create(VarID_varlist, "new") &&
                dest.Create(VarID_varlist, "dest"));
    Record(oldList, {{"internalName", "sand"}, {"diffuseMap", in("old", "sand.png")}});
    Record(oldList, {{"internalName", "a"}, {"note", "1"}});
    Record(oldList, {{"internalName", "b"}, {"note", "1"}});
    Record(oldList, {{"internalName", "mud"}, {"diffuseMap", in("old", "mud.png")}});
    Record(newList, {{"internalName", "sand"}, {"diffuseMap", in("new", "sand.png")}});
    Record(newList, {{"internalName", "a"}, {"note", "2"}});
    Record(newList, {{"internalName", "b"}, {"note", "2"}});
    Record(newList, {{"internalName", "mud"}, {"diffuseMap", in("new", "mud.png")}});
    Record(newList, {{"internalName", "Sand"}, {"note", "new one"}});
    auto* merge = Fn<bool(qelVar, qelVar, qelVar)>("M4TRio_ZevoveDAV_MergeMaterialList");

    // The answers are used up in the order of the questions: yes for "a", no for "b", yes for
    // "mud". "sand" asks nothing because the texture bytes agree, and "Sand" asks nothing because
    // it matches no old name.
    Env.Boxes.QueueAnswer(platform::IDYES);
    Env.Boxes.QueueAnswer(platform::IDNO);
    Env.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(merge(H(oldList), H(newList), H(dest))) << Env.ReadLog();
    ASSERT_EQ(Env.Boxes.Count(), 3u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Replace existing 'a' material with new one?");
    EXPECT_EQ(Env.Boxes.Boxes()[2].Text, "Replace existing 'mud' material with new one?");
    ASSERT_EQ(dest.GetList()->nItems(), 5);
    // An unchanged material keeps the old record, with the path into the old folder, although the
    // new list names another one.
    EXPECT_EQ(Key(dest, 0, "diffuseMap"), in("old", "sand.png"));
    EXPECT_EQ(Key(dest, 1, "note"), "2");
    EXPECT_EQ(Key(dest, 2, "note"), "1");
    EXPECT_EQ(Key(dest, 3, "diffuseMap"), in("new", "mud.png"));
    EXPECT_EQ(Key(dest, 4, "internalName"), "Sand"); // names differ in case: added

    // Cancel at the second question: the first answer stays, false.
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDYES);
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    // Uses the same destination as the merge before.
    EXPECT_FALSE(merge(H(oldList), H(newList), H(dest)));
    EXPECT_EQ(Env.Boxes.Count(), 2u);
    EXPECT_EQ(Key(dest, 1, "note"), "2");
    EXPECT_EQ(Key(dest, 2, "note"), "1");
    // Four records are left, the number in the old list. The destination was therefore refilled
    // and not appended to, and the merge ended before "Sand" was added.
    EXPECT_EQ(dest.GetList()->nItems(), 4);

    auto* hash = Fn<bool(const char*, char*, int32_t)>("M4TRio_ZevoveDAV_CalcFileHash");
    char text[80] = {};
    WriteFile(Env.Env.Root() / "abc.txt", "abc");
    ASSERT_TRUE(hash((Env.Env.Root() / "abc.txt").c_str(), text, sizeof(text)));
    // The well-known SHA-1 test value for "abc", as 20 hex pairs with blanks between them. That is
    // 59 characters and the terminating zero, which the 80-byte buffer holds.
    EXPECT_STREQ(text, "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    EXPECT_FALSE(hash((Env.Env.Root() / "missing").c_str(), text, sizeof(text)));
    EXPECT_TRUE(HasError("CalcFileHash error:\r\n - cannot open file"));
}

TEST_F(T3DTerrain, PreparationMakesOneRecordPerNameWhateverItsCase)
{
    CVar* pMaterials = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
    // The program's material list is the list inside this settings item, not a copy. TearDown
    // clears the pointer before it deletes the item.
    theApp().MaterialList = pMaterials->GetList();
    fs::create_directories(Env.Env.Root() / "tex");
    const struct
    {
        const char* Name;
        // The first material names a file that is never created, which leads to the fallback size.
        // The second differs from it only in letter case, and the third has no texture at all.
        std::string Base;
    } materials[] = {{"Grass", (Env.Env.Root() / "tex" / "grass.missing.png").string()},
                     {"grass", ""},
                     {"Rock", ""}};
    for (const auto& m : materials)
    {
        void* pData = nullptr;
        ASSERT_TRUE(theApp().MaterialList->CreateData(VarID_material, nullptr, &pData));
        auto* pMaterial = static_cast<CMaterial*>(pData);
        pMaterial->Name = m.Name;
        // With both automatic switches off, the record's diffuseMap is expected to be exactly the
        // path given in SplatBaseFile.
        pMaterial->SplatAutoBase = false;
        pMaterial->SplatAutoNormal = false;
        pMaterial->SplatBaseFile = m.Base;
    }
    Heights(2, [](int, int) { return 0.0f; });
    Layers(4, 4, 2);
    auto& s = Group().Settings();
    // Layers 0 and 1 name their materials in two letter cases; layer 2 has
    // no T3D name yet; layer 3 has an empty one.
    for (int i = 0; i < 4; ++i)
    {
        const std::string layer = "Alpha.Images.Alpha_1.Layer " + std::to_string(i + 1);
        // Layers has set "mtl<i>" here. Without the key, the preparation has to take the T3D name
        // from MtlName.
        ASSERT_TRUE(s.Delete((layer + ".T3D-MtlName").c_str()));
        const std::string mtl = i == 1 ? "grass" : i == 0 ? "Grass" : "Rock";
        ASSERT_TRUE(s.Set((layer + ".MtlName").c_str(), VarID_string, &mtl));
    }
    const std::string empty;
    ASSERT_TRUE(s.Set("Alpha.Images.Alpha_1.Layer 4.T3D-MtlName", VarID_string, &empty));
    ASSERT_TRUE(Fn<bool()>("M4TRio_ZevoveDAV_PrepareMaterialLib")()) << Env.ReadLog();
    CVar* pList = nullptr;
    ASSERT_TRUE(s.List().GetItemA("T3D.MaterialList", &pList));
    // Four layers give three records: "Grass" and "grass" share one, "Rock" has its own, and the
    // empty name of the last layer counts as a name too.
    ASSERT_EQ(pList->GetList()->nItems(), 3) << Env.ReadLog();
    EXPECT_EQ(Key(*pList, 0, "internalName"), "Grass");
    EXPECT_EQ(Key(*pList, 0, "diffuseMap"), materials[0].Base);
    int size = 0;
    CVar* pFirst = nullptr;
    ASSERT_TRUE(pList->GetList()->GetItemI(0, &pFirst));
    ASSERT_TRUE(pFirst->GetList()->GetItemValueA("diffuseSize", VarID_int, &size));
    // 200 is the size used when the texture cannot be loaded. The path stays in the record all the
    // same, and the failure is logged.
    EXPECT_EQ(size, 200);
    EXPECT_TRUE(ErrorContains("M4TRio_ZevoveDAV::PrepareMaterialLibEx error:\r\n - cannot load material diffuse map"));
    EXPECT_EQ(Key(*pList, 1, "internalName"), "Rock");
    EXPECT_EQ(Key(*pList, 1, "diffuseMap"), "<missing>");
    // The empty string, and not "<missing>", shows that the key exists: an empty T3D name is kept
    // and not replaced by the layer's MtlName "Rock".
    EXPECT_EQ(Key(*pList, 2, "internalName"), "");
    std::string given;
    ASSERT_TRUE(s.Get("Alpha.Images.Alpha_1.Layer 2.T3D-MtlName", VarID_string, &given));
    // The layer keeps its own spelling even though its record is called "Grass".
    EXPECT_EQ(given, "grass");

    // A second run adds nothing.
    ASSERT_TRUE(Fn<bool()>("M4TRio_ZevoveDAV_PrepareMaterialLib")());
    EXPECT_EQ(pList->GetList()->nItems(), 3);
    // One record rewritten from its layer; an index past the layers is refused.
    auto* prepare = Fn<bool(qelVar, int32_t)>("M4TRio_ZevoveDAV_PrepareMaterial");
    // With four layers the valid indices are 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(prepare(ToHandle(pFirst), 4));
    EXPECT_TRUE(HasError("M4TRio_ZevoveDAV::PrepareMaterial error:\r\n - invalid layer ID (>nLayers)"));
    ASSERT_TRUE(prepare(ToHandle(pFirst), 2)) << Env.ReadLog();
    EXPECT_EQ(Key(*pList, 0, "internalName"), "Rock");
    // The first record had a diffuseMap from "Grass". "Rock" has no base file, so the key has to
    // go away; otherwise the rewritten record would still show the old texture.
    EXPECT_EQ(Key(*pList, 0, "diffuseMap"), "<missing>");
}

namespace
{
// Host materials of these names whose base splat is the given file.
void AddSplatMaterials(const std::vector<std::pair<std::string, fs::path>>& materials)
{
    CVar* pMaterials = nullptr;
    // Gets the item if it exists, so a second call in one test adds to the same list. TearDown
    // removes it again.
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
    theApp().MaterialList = pMaterials->GetList();
    for (const auto& [name, base] : materials)
    {
        void* pData = nullptr;
        ASSERT_TRUE(theApp().MaterialList->CreateData(VarID_material, nullptr, &pData));
        auto* pMaterial = static_cast<CMaterial*>(pData);
        pMaterial->Name = name;
        pMaterial->SplatAutoBase = false;
        pMaterial->SplatAutoNormal = false;
        pMaterial->SplatBaseFile = base.string();
    }
}

// Host materials of these names, without splat files.
void AddHostMaterials(std::initializer_list<const char*> names)
{
    // An empty path becomes an empty SplatBaseFile, which stands for a material without a texture.
    std::vector<std::pair<std::string, fs::path>> materials;
    for (const char* name : names)
        materials.emplace_back(name, fs::path());
    AddSplatMaterials(materials);
}

// The program's delivered texture of this name.
fs::path DeliveredTexture(const char* file)
{
    // Climbs two folders from the test data directory to reach the resources in the source tree,
    // so the test depends on that layout.
    return fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" / "Climates" /
           "Textures" / file;
}

float T3DRamp(int x, int y)
{
    // One step in x is 16 file units and one in y is 8. The extra 0.01 m lifts the lowest point
    // off zero and puts the heights between two file units, so both the lifting offset and the
    // rounding show in the comparisons.
    return static_cast<float>(x) * 0.5f + static_cast<float>(y) * 0.25f + 0.01f;
}
} // namespace

TEST_F(T3DTerrain, ExportWithoutMissionNeedsNoWaterMapAndImportsBack)
{
    AddHostMaterials({"mtl0", "mtl1", "mtl2", "mtl3", "mtl4"});
    Heights(256, T3DRamp);
    Layers(5, 4, 256);
    // The export rebuilds the mask from the alpha maps: layer (x + 2y) % 5
    // weighs most at (x, y).
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // For example, (8, 9) gives 26 % 5 = 1, so channel 1 of Alpha_1 gets 200 against 10 in
            // the others. Layer 4 goes to channel 0 of Alpha_2. The image that is not written
            // stays at 0 for that pixel.
            const int layer = (x + 2 * y) % 5;
            uint8_t px[4] = {10, 10, 10, 10};
            px[layer % 4] = 200;
            ASSERT_TRUE(Map(layer < 4 ? "Alpha_1" : "Alpha_2")->SetPixel(x, y, px));
        }
    Texture(256, 1);
    fs::create_directories(Game / "art" / "terrains");
    WriteFile(Game / "art" / "terrains" / "rock.png", "rock");
    // Only one of the five materials has a record here, and its name is in capitals. The import
    // further down has to match it to "mtl1" and leave the other layers without a host material.
    WriteFile(Game / "art" / "terrains" / "materials.cs", "new TerrainMaterial()\r\n{\r\n"
                                                          "\tinternalName = \"MTL1\";\r\n"
                                                          "\tdiffuseMap = \"art/terrains/rock\";\r\n};\r\n");
    auto* exportT3D = Fn<bool(const char*, const char*, const char*, int32_t, uint32_t)>("M4TRio_ZevoveDAV_ExportT3D");
    const fs::path file = Game / "levels" / "isle.ter";
    // No mission file asked for: the project has no water map and needs none.
    ASSERT_TRUE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 0)) << Env.ReadLog();
    ASSERT_TRUE(fs::exists(file)) << Env.ReadLog();
    EXPECT_TRUE(fs::exists(Game / "levels" / "isle_basetex.dds"));
    EXPECT_FALSE(fs::exists(Game / "levels" / "isle.mis"));
    EXPECT_EQ(Env.Boxes.Boxes().back().Text, "Torque T3D export succeeded!");
    // The mask's index names, in layer order.
    std::string third;
    CVar* pNames = nullptr;
    ASSERT_TRUE(Group().Settings().List().GetItemA("MapViewOptions.T3D-MaterialMask.IndexNames", &pNames));
    ASSERT_EQ(pNames->GetList()->nItems(), 5);
    CVar* pThird = nullptr;
    ASSERT_TRUE(pNames->GetList()->GetItemI(2, &pThird));
    ASSERT_TRUE(pThird->GetValue(&third));
    EXPECT_EQ(third, "mtl2");
    // With a mission file: a water map that holds nothing is no water map,
    // and the spawn point stands on the ground at the centre.
    ASSERT_TRUE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 1)) << Env.ReadLog();
    const std::string mission = ReadFile(Game / "levels" / "isle.mis");
    char spawn[96];
    // The lowest point is lifted to 16 m: offset 16 - 0.01.
    const float offset = static_cast<float>(16.0 - static_cast<double>(T3DRamp(0, 0)));
    // The ground at (128, 128) is 96.01 m; with the offset of 15.99 m and 5 m of clearance the
    // height printed is about 117. The map's centre is the origin of the mission's coordinates.
    std::snprintf(spawn, sizeof spawn, "\t\t\tposition = \"0.000000 0.000000 %f\";\r\n",
                  static_cast<double>(T3DRamp(128, 128)) + offset + 5.0);
    EXPECT_NE(mission.find(spawn), std::string::npos) << spawn << mission;
    EXPECT_NE(mission.find("\t\t\tterrainFile = \"levels/isle.ter\";\r\n"), std::string::npos);
    // An existing level is replaced only when the user agrees.
    WriteFile(Game / "levels" / "isle.mis", "mine");
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 1)) << Env.ReadLog();
    EXPECT_EQ(ReadFile(Game / "levels" / "isle.mis"), "mine");
    // The two boxes are the question and the closing report. Answering no keeps the old mission
    // file but does not fail the export.
    ASSERT_EQ(Env.Boxes.Count(), 2u);
    EXPECT_NE(Env.Boxes.Boxes()[0].Text.find("already exists. Overwrite its mission file?"), std::string::npos);

    // Back into a new project.
    Env.Boxes.SetDefaultAnswer(platform::IDNO); // the open project is not saved
    auto* import = Fn<bool(const char*)>("M4TRio_ZevoveDAV_ImportTER");
    ASSERT_TRUE(import(file.c_str())) << Env.ReadLog();
    CMapWrap* pHF = Map("HF");
    ASSERT_NE(pHF, nullptr);
    ASSERT_EQ(pHF->GetWidth(), 256);
    // The file holds the heights lifted by the export's 16 m of headroom.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{255, 0}, std::pair{17, 200}, std::pair{255, 255}})
    {
        float h = 0.0f;
        ASSERT_TRUE(pHF->GetPixel(x, y, &h));
        // The file stores whole steps of 1/32 m and cuts off the rest, so a height read back may
        // be up to one step too low.
        EXPECT_NEAR(h - 16.0f, T3DRamp(x, y), 1.0 / 32) << x << "," << y;
    }
    uint8_t m = 0;
    ASSERT_TRUE(Map("T3D-MaterialMask")->GetPixel(8, 9, &m));
    EXPECT_EQ(m, (8 + 18) % 5);
    int layers = 0, images = 0;
    ASSERT_TRUE(Group().Settings().Get("Alpha.LayerCount", VarID_int, &layers));
    ASSERT_TRUE(Group().Settings().Get("Alpha.ImageCount", VarID_int, &images));
    EXPECT_EQ(layers, 5);
    // Five layers at four per image need two images, which puts layer 4 in "Alpha_2.Layer 1".
    EXPECT_EQ(images, 2);
    std::string text;
    ASSERT_TRUE(Group().Settings().Get("Alpha.Images.Alpha_2.Layer 1.T3D-MtlName", VarID_string, &text));
    EXPECT_EQ(text, "mtl4");
    // Matched without regard to case; the names stay as the file has them.
    ASSERT_TRUE(Group().Settings().Get("Alpha.Images.Alpha_1.Layer 2.MtlName", VarID_string, &text));
    EXPECT_EQ(text, "mtl1");
    ASSERT_TRUE(Group().Settings().Get("Alpha.Images.Alpha_1.Layer 2.TexFile", VarID_string, &text));
    EXPECT_EQ(text, (Game / "art" / "terrains" / "rock.png").string());
    // "mtl0" has no record in materials.cs, so no MtlName is set for its layer.
    EXPECT_FALSE(Group().Settings().Exists("Alpha.Images.Alpha_1.Layer 1.MtlName"));
    // The alpha maps hold the mask back.
    uint8_t px[4] = {};
    ASSERT_TRUE(Map("Alpha_2")->GetPixel(4, 0, px)); // index 4
    // 255 and not the 200 painted above: the imported weights are made from the index mask, which
    // keeps only the winning layer.
    EXPECT_EQ(px[0], 255);
    // The base texture is the texture again.
    CMapWrap* pTX = Map("TX");
    ASSERT_NE(pTX, nullptr);
    EXPECT_TRUE(pTX->GetMapFlag(1));
    uint8_t rgb[3] = {};
    ASSERT_TRUE(pTX->GetPixel(100, 30, rgb));
    // The picture file stores its rows from the top and its colours as blue, green, red. Getting
    // (100, 30, 7) back shows that the import reverses both.
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{100, 30, 7}));
}

TEST_F(T3DTerrain, ImportRefusesForgedFilesAndMarksOnlyALoadedTextureReady)
{
    Env.Boxes.SetDefaultAnswer(platform::IDNO);
    auto* import = Fn<bool(const char*)>("M4TRio_ZevoveDAV_ImportTER");
    fs::create_directories(Game / "art" / "terrains");
    WriteFile(Game / "art" / "terrains" / "materials.cs", "");
    const auto le32 = [](int32_t v)
    {
        // Writes the lowest byte first, by shifting an unsigned copy so that negative sizes come
        // out as their two's complement bytes.
        std::string out;
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
        return out;
    };
    const std::string samples4(3 * 16, '\0'); // N = 4: heights and indices
    // 16384 is an allowed size, so that case gets as far as the data: 64 bytes hold 32 heights,
    // and the read fails at x32. The count of 300 has no names behind it; the count of 3 has one,
    // so the second length byte is absent. With a count of 0 the indices, all 0, refer to a layer
    // that does not exist.
    const struct
    {
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"\x07" + le32(-256) + std::string(64, '\0'), "terrain size is not a power of two up to 16384"},
        {"\x07" + le32(1 << 14) + std::string(64, '\0'), "cannot read heightfield value for x32y0"},
        {"\x07" + le32(4) + samples4 + le32(300), "cannot read material string length"},
        {"\x07" + le32(4) + samples4 + le32(3) + "\x01" "a", "cannot read material string length"},
        {"\x07" + le32(4) + samples4 + le32(0), "cannot convert material map to alpha maps"},
    };
    for (const auto& c : cases)
    {
        const fs::path file = Game / "levels" / "bad.ter";
        WriteFile(file, c.Bytes);
        EXPECT_FALSE(import(file.c_str())) << c.Reason;
        EXPECT_TRUE(HasError(std::string("M4TRio_ZevoveDAV::ImportTER7 error:\r\n - ") + c.Reason)) << c.Reason;
    }

    // Five names: two images; a broken base texture leaves "TX" not ready.
    const fs::path file = Game / "levels" / "five.ter";
    // The names are "a", "b", an empty one, "d" and "e", each behind its length byte: nine bytes,
    // given explicitly because of the zero. The literal is split before each letter that is also a
    // hex digit, since "\x01a" would be read as a single character.
    WriteFile(file, "\x07" + le32(4) + samples4 + le32(5) + std::string("\x01" "a\x01" "b\x00\x01" "d\x01" "e", 9));
    WriteFile(Game / "levels" / "five_basetex.dds", "not a texture");
    // A base texture that cannot be read does not fail the import; it is logged, and "TX" must not
    // be marked as ready.
    ASSERT_TRUE(import(file.c_str())) << Env.ReadLog();
    int images = 0;
    ASSERT_TRUE(Group().Settings().Get("Alpha.ImageCount", VarID_int, &images));
    EXPECT_EQ(images, 2);
    // The empty name keeps its index: "d" is layer 3, "e" layer 4.
    EXPECT_FALSE(Group().Settings().Exists("Alpha.Images.Alpha_1.Layer 3.T3D-MtlName"));
    std::string text;
    ASSERT_TRUE(Group().Settings().Get("Alpha.Images.Alpha_1.Layer 4.T3D-MtlName", VarID_string, &text));
    // "d" would move to Layer 3 if empty names were skipped, and the mask indices would then point
    // at the wrong materials.
    EXPECT_EQ(text, "d");
    CMapWrap* pTX = Map("TX");
    EXPECT_TRUE(!pTX || !pTX->GetMapFlag(1));
    EXPECT_TRUE(ErrorContains("error loading texture from"));
}

TEST_F(T3DTerrain, DeliveredTexturesGiveTheirSizeAndTexturesThatFailAreNamedInTheFinalReport)
{
    // Two delivered 32 x 32 bitmaps and one texture that is not there.
    AddSplatMaterials({{"mtl0", DeliveredTexture("grass.bmp")},
                       {"mtl1", DeliveredTexture("rock.bmp")},
                       {"mtl2", Env.Env.Root() / "gone" / "sand.bmp"}});
    Heights(256, T3DRamp);
    Layers(3, 4, 256);
    Texture(256, 1);
    auto* exportT3D = Fn<bool(const char*, const char*, const char*, int32_t, uint32_t)>("M4TRio_ZevoveDAV_ExportT3D");
    const fs::path file = Game / "levels" / "isle.ter";
    ASSERT_TRUE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 2)) << Env.ReadLog();
    const std::string cs = ReadFile(Game / "art" / "terrains" / "materials.cs");
    // Cuts out one material's text, from its name to the closing brace, so that each size is
    // looked up in its own record. An unknown name gives an empty string, which makes the checks
    // below fail.
    auto block = [&](const std::string& name) {
        const size_t at = cs.find("internalName = \"" + name + "\";");
        return at == std::string::npos ? std::string() : cs.substr(at, cs.find("};", at) - at);
    };
    EXPECT_NE(block("mtl0").find("diffuseSize = \"32\";"), std::string::npos) << cs;
    EXPECT_NE(block("mtl1").find("diffuseSize = \"32\";"), std::string::npos) << cs;
    EXPECT_NE(block("mtl2").find("diffuseSize = \"200\";"), std::string::npos) << cs;
    const std::vector<std::string> errors = Errors();
    // Exactly one: the two bitmaps load, and the texture that is not there is reported once and
    // not for each place that needs it.
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "M4TRio_ZevoveDAV::PrepareMaterialLibEx error:\r\n - cannot load material diffuse map"),
              1);
    EXPECT_FALSE(ErrorContains("cannot get config var"));
    // The terrain is written, but the export says that part of it failed.
    EXPECT_TRUE(fs::exists(file));
    ASSERT_FALSE(Env.Boxes.Boxes().empty());
    // The call returns true because the files were written, so this last box is where the user
    // learns about the fallback size.
    EXPECT_EQ(Env.Boxes.Boxes().back().Text,
              "Torque T3D export finished with errors: 1 material texture could not be loaded, and the material "
              "library gives it a size of 200.\r\n\r\nSee the event log for details.");
}

TEST_F(T3DTerrain, MissionFileIsReplacedOnYesAndAFailedWriteAfterTheTerrainFailsTheExport)
{
    AddHostMaterials({"mtl0", "mtl1"});
    Heights(256, T3DRamp);
    Layers(2, 4, 256);
    Texture(256, 1);
    auto* exportT3D = Fn<bool(const char*, const char*, const char*, int32_t, uint32_t)>("M4TRio_ZevoveDAV_ExportT3D");
    const fs::path file = Game / "levels" / "isle.ter";
    const fs::path mission = Game / "levels" / "isle.mis";
    WriteFile(mission, "mine");
    Env.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 1)) << Env.ReadLog();
    EXPECT_NE(Env.Boxes.Boxes().front().Text.find("already exists. Overwrite its mission file?"), std::string::npos);
    EXPECT_NE(ReadFile(mission).find("terrainFile = \"levels/isle.ter\";"), std::string::npos);

    // A mission file that cannot be written (a folder holds its name): the
    // terrain is written, the failure reported, and the export fails
    // without claiming success.
    fs::remove(mission);
    // The first export left this file behind. With it removed, finding it again below proves that
    // the second export wrote the terrain before it failed.
    fs::remove(file);
    // A folder of the same name cannot be opened for writing as a file, which makes the write fail
    // whatever permissions the test runs with.
    fs::create_directories(mission);
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_FALSE(exportT3D(file.c_str(), "textures", Game.c_str(), 256, 1));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(HasError("M4TRio_ZevoveDAV::ExtExportMegaTer7UI error:\r\n - Cannot open mission file '" +
                         mission.string() + "' for writing"))
        << Env.ReadLog();
    // Looks at all the boxes and not only the last one, so a success message shown before the
    // failure is found as well.
    for (const auto& box : Env.Boxes.Boxes())
        EXPECT_EQ(box.Text.find("succeeded"), std::string::npos) << box.Text;
}
