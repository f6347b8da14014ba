// TER files of versions 3 and 5 through the terrain plug-in, loaded through
// the extension manager: the scripted exports write what the project holds,
// the import fills a new project, and the two agree with each other.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "ImportPluginEnv.h"
#include "TerFile.h"
#include "host/CQelFunc.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::ImportPluginTest;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;
namespace fs = std::filesystem;

namespace
{
using TerArg = std::variant<std::string, int32_t, float, uint32_t>;

// Declared ahead of the fixture because NewProject passes it to Heights, while the definition
// stands after the class.
float TerRamp(int x, int y);

// Each test builds a project in the global map group, calls an export or writes a file by hand,
// imports it and inspects the maps, settings, log and message boxes. The ASSERT macros in the void
// helpers leave only the helper: the test goes on after a failure there.
class TerFiles : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first because the plug-in loading and the paths below use what it
        // sets up.
        ImportPluginTest::SetUp();
        // The image plug-in reads and writes the texture copies.
        LoadPlugins({"M4TRio_Image", "M4TRio_ZevoveDAV"});
        // A skip or a fatal failure inside a called function ends only that function, so the state
        // is checked here before the rest of the setup relies on loaded plug-ins.
        if (IsSkipped() || HasFatalFailure())
            return;
        Game = Env.Env.Root() / "game";
        fs::create_directories(Game / "data");
        const std::string game = Game.string();
        // This is the remembered game folder. Version 3 files below it have their material names
        // looked up there without a question to the user; a file outside it brings up the message
        // box.
        ASSERT_TRUE(SetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v3.GameDir", VarID_string, &game));
        ASSERT_TRUE(Group().InitGroup());
        // An import offers to save the open project first: these tests
        // discard it.
        Env.Boxes.SetDefaultAnswer(platform::IDNO);
    }

    // A 256 x 256 heightfield of h(x, y) metres.
    void Heights(float (*h)(int, int))
    {
        // An existing 256-wide map is refilled in place; a missing one or one of another width is
        // made anew. The short circuit keeps the null pointer from being used when GetMap finds
        // nothing.
        CMapWrap* pHF = nullptr;
        if (!GetMap("HF", &pHF) || pHF->GetWidth() != 256)
            pHF = MakeMap("HF", 256, 256, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const float v = h(x, y);
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
    }

    // count layers, perImage per image; layer i weighs 10 * (i + 1) + x % 7
    // and its texture is tex<i>.png.
    void Layers(int count, int perImage)
    {
        // Only settings and alpha maps are made here. The texture files named by TexFile are not
        // created, so a test that copies textures has to write real images and change the settings
        // itself.
        auto& s = Group().Settings();
        const bool yes = true;
        const int one = 1;
        ASSERT_TRUE(s.Set("Ops.GenAlpha", VarID_bool, &yes));
        ASSERT_TRUE(s.Set("Alpha.HiResRatio", VarID_int, &one));
        ASSERT_TRUE(s.Set("Alpha.LayerCount", VarID_int, &count));
        ASSERT_TRUE(s.Set("Alpha.nAlphasPerImage", VarID_int, &perImage));
        // The settings keep the full count, but at most eight layers are filled.
        for (int i = 0; i < std::min(count, 8); ++i)
        {
            // Image and layer numbers in the keys count from 1. With three layers per image, i = 4
            // gives image 4 / 3 + 1 = 2 and layer 4 % 3 + 1 = 2, which is channel 1 of Alpha_2.
            const int image = i / perImage + 1;
            const std::string key = "Alpha.Images.Alpha_" + std::to_string(image) + ".Layer " +
                                    std::to_string(i % perImage + 1) + ".TexFile";
            const std::string tex = (Game / "art" / ("tex" + std::to_string(i) + ".png")).string();
            ASSERT_TRUE(s.Set(key.c_str(), VarID_string, &tex));
            const std::string mapName = "Alpha_" + std::to_string(image);
            CMapWrap* pMap = nullptr;
            // The map must be reused from one layer to the next: with four per image, layers 0 to
            // 3 share Alpha_1, and a new map for each would lose the channels already written.
            if (!GetMap(mapName.c_str(), &pMap) || pMap->GetWidth() != 256)
                pMap = MakeMap(mapName.c_str(), 256, 256, MAPTYPE_RGBA);
            ASSERT_NE(pMap, nullptr);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                {
                    // The pixel is read, changed in one channel and written back, so the weights
                    // of the other layers in the same image survive.
                    uint8_t px[4] = {};
                    ASSERT_TRUE(pMap->GetPixel(x, y, px));
                    // The largest value is 10 * 8 + 6 = 86, which fits the byte. The tens tell the
                    // layer and the units tell the column, so swapped channels or shifted columns
                    // show up.
                    px[i % perImage] = static_cast<uint8_t>(10 * (i + 1) + x % 7);
                    ASSERT_TRUE(pMap->SetPixel(x, y, px));
                }
        }
    }

    // A new project: the ramp of TerRamp and three layers in one image.
    void NewProject()
    {
        // The group is freed and set up again so that layers, settings and textures of an earlier
        // loop pass do not reach the next one.
        ASSERT_TRUE(Group().FreeGroup(true));
        ASSERT_TRUE(Group().InitGroup());
        Heights(TerRamp);
        Layers(3, 4);
    }

    // Calls a registered export; Rval gets its return value.
    bool Call(const char* name, const std::vector<TerArg>& args)
    {
        // The return value and Rval answer different questions: the first tells whether the call
        // itself went through, the second what the export reported. A refused export gives true
        // here and false in Rval, so tests check both.
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        // The expectation above does not stop the function, so a missing export has to leave here;
        // Rval then keeps its old value.
        if (!pFunc)
            return false;
        CVar list, rval;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        int i = 0;
        for (const TerArg& a : args)
        {
            // Items are named a0, a1 and so on in the order given. The exports take their
            // arguments by position, so a left-out argument shifts the ones behind it.
            const std::string item = "a" + std::to_string(i++);
            // The type held by the variant picks the type of the list item, so callers must write
            // 0.0f for a float and uint32_t(0) for the flags; a plain 0 goes in as an int.
            if (const auto* s = std::get_if<std::string>(&a))
                EXPECT_TRUE(list.GetList()->SetItemValueA(item.c_str(), VarID_string, s));
            else if (const auto* n = std::get_if<int32_t>(&a))
                EXPECT_TRUE(list.GetList()->SetItemValueA(item.c_str(), VarID_int, n));
            else if (const auto* f = std::get_if<float>(&a))
                EXPECT_TRUE(list.GetList()->SetItemValueA(item.c_str(), VarID_float, f));
            else
                EXPECT_TRUE(list.GetList()->SetItemValueA(item.c_str(), VarID_uint, &std::get<uint32_t>(a)));
        }
        const bool result = pFunc->CallFunction(&list, &rval);
        // Rval starts as true, so that a false seen by a test has been read from the return
        // variable and is not left over from an earlier call.
        Rval = true;
        EXPECT_TRUE(rval.GetValue(&Rval));
        return result;
    }
    // The last three arguments are the heightfield script, the texture script and the flags. Flags
    // 0 leaves the textures where they are; the test for flag 1 builds its own list.
    bool Export3(const fs::path& file, const std::string& texDir, float zOffset = 0.0f, float zScale = 1.0f,
                 const std::string& hf = "", const std::string& tx = "")
    {
        return Call("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3",
                    {file.string(), texDir, 0, 0, zOffset, zScale, hf, tx, uint32_t(0)});
    }
    // Version 5 takes two neighbour file names between the scripts and the flags, so its list has
    // eleven arguments where version 3 has nine.
    bool Export5(const fs::path& file, const std::string& texDir, const std::string& nx = "",
                 const std::string& ny = "")
    {
        return Call(
            "Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5",
            {file.string(), texDir, 0, 0, 0.0f, 1.0f, std::string(), std::string(), nx, ny, uint32_t(0)});
    }

    // The import is not called through the extension manager like the exports but by its symbol in
    // the plug-in library, which has to be loaded already.
    bool Import(const fs::path& file)
    {
        const fs::path built = Env.Env.Root() / "ext" / "M4TRio_ZevoveDAV_x64.qel";
        // RTLD_NOLOAD returns a handle only for a library that is already in the process. The
        // import thus runs in the instance the manager loaded and shares its state, and a plug-in
        // that was not loaded shows as null.
        void* lib = dlopen(built.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(lib, nullptr);
        if (!lib)
            return false;
        auto* import = reinterpret_cast<bool (*)(const char*)>(dlsym(lib, "M4TRio_ZevoveDAV_ImportTER"));
        EXPECT_NE(import, nullptr);
        // The null check repeats the expectation above because EXPECT records a failure and
        // carries on.
        const bool done = import && import(file.c_str());
        // Balances the reference taken by dlopen; the manager's own reference keeps the plug-in
        // loaded.
        dlclose(lib);
        return done;
    }

    // The value argument is what Get starts from. Where zero is the expected result, callers pass
    // -1, so that a setting that was never stored cannot pass for a stored zero.
    template <typename T> T Setting(const char* key, VarID id, T value = T())
    {
        EXPECT_TRUE(Group().Settings().Get(key, id, &value)) << key;
        return value;
    }
    // Null means that the project has no such map, which some tests expect. An import builds a new
    // project, so maps are fetched again after it and older pointers are not used.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }

    // Root of the made-up game folder; SetUp creates it with its data folder and stores it as the
    // version 3 game folder.
    fs::path Game;
    // What the export run by the last Call returned; meaningful only after a Call.
    bool Rval = false;
};

// A hand-made file: heights k % 4096, material byte k % 13, the given names
// with alpha blocks of slot * 16 + x % 5, then the scripts and neighbours.
std::string TerFixture(int version, const std::vector<std::pair<int, std::string>>& names,
                       const std::string& tx = "", const std::string& hf = "")
{
    ter::TerBlock block;
    block.Version = version;
    for (int k = 0; k < ter::kSamples; ++k)
    {
        block.Heights[k] = static_cast<uint16_t>(k % 4096);
        block.MaterialMap[k] = static_cast<uint8_t>(k % 13);
    }
    for (const auto& [slot, name] : names)
    {
        block.Names[slot] = name;
        // Only a named slot gets an alpha block; the others stay empty, and the file then holds no
        // block for them.
        block.Alpha[slot].resize(ter::kSamples);
        // The pattern follows k over the whole block. Since 256 % 5 is 1, it moves on by one with
        // each run of 256 samples. The largest value is 7 * 16 + 4 = 116.
        for (int k = 0; k < ter::kSamples; ++k)
            block.Alpha[slot][k] = static_cast<uint8_t>(slot * 16 + k % 5);
    }
    block.TextureScript = tx;
    block.HeightfieldScript = hf;
    std::string bytes;
    std::string reason;
    // EXPECT is used because ASSERT needs a void function; after a failure the bytes are still
    // returned, and the test that uses them goes on.
    EXPECT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
    return bytes;
}

// Heights run from 0.01 to 765 + 127.5 + 0.01 = 892.51 metres, below the 2048 metres where the
// format ends. The slopes are whole multiples of the 1/32 metre step in the file; the 0.01 is not,
// so it exercises the rounding.
float TerRamp(int x, int y)
{
    return static_cast<float>(x) * 3.0f + static_cast<float>(y) * 0.5f + 0.01f;
}
} // namespace

// One round trip per version: the project is exported, a few bytes of the file are checked, and
// the import must bring back heights, mask, weights and layer settings.
TEST_F(TerFiles, ExportThenImportGivesTheHeightsMaskAndLayersBack)
{
    for (const int version : {3, 5})
    {
        SCOPED_TRACE(version);
        NewProject();
        // The material mask has a name of its own for each version, and the import stores it under
        // the same name the export reads.
        CMapWrap* pMask =
            MakeMap(version == 3 ? "TGE-MaterialMask" : "TGEA-MaterialMask", 256, 256, MAPTYPE_BYTE);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const uint8_t v = static_cast<uint8_t>(x ^ y);
                ASSERT_TRUE(pMask->SetPixel(x, y, &v));
            }
        const fs::path file = Game / "data" / "t.ter";
        // The scripts go only into the version 3 call and the neighbour name only into the version
        // 5 call.
        ASSERT_TRUE(version == 3 ? Export3(file, "textures", 0.0f, 1.0f, "hf \"x\"", "tx")
                                 : Export5(file, "textures", "right.ter", ""))
            << Env.ReadLog();
        ASSERT_TRUE(Rval) << Env.ReadLog();
        const std::string bytes = ReadFile(file);
        // The smallest file is 1 version byte, 131072 bytes of heights, 65536 of material map, 8
        // name lengths and 8 bytes for two script counts: 196625. The check also keeps the substr
        // below within the string.
        ASSERT_GE(bytes.size(), 196625u);
        EXPECT_EQ(bytes[0], version);
        // Names start at 1 + 131072 + 65536 = 196609, each with its length in front: 0x0d is 13
        // for "textures/tex0". The file extension is dropped.
        EXPECT_EQ(bytes.substr(196609, 18), std::string("\x0dtextures/tex0\x0dtex"));

        ASSERT_TRUE(Import(file)) << Env.ReadLog();
        CMapWrap* pHF = Map("HF");
        ASSERT_NE(pHF, nullptr);
        ASSERT_EQ(pHF->GetWidth(), 256);
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{255, 0}, std::pair{17, 200}, std::pair{255, 255}})
        {
            float h = 0.0f;
            ASSERT_TRUE(pHF->GetPixel(x, y, &h));
            // Heights are stored in steps of 1/32 metre, so the value read back may differ by up
            // to one step.
            EXPECT_NEAR(h, TerRamp(x, y), 1.0 / 32) << x << "," << y;
        }
        CMapWrap* pBack = Map(version == 3 ? "TGE-MaterialMask" : "TGEA-MaterialMask");
        ASSERT_NE(pBack, nullptr);
        uint8_t m = 0;
        ASSERT_TRUE(pBack->GetPixel(200, 3, &m));
        // The mask was filled with x ^ y, so pixel (200, 3) must hold 203.
        EXPECT_EQ(m, 200 ^ 3);
        CMapWrap* pAlpha = Map("Alpha_1");
        ASSERT_NE(pAlpha, nullptr);
        uint8_t px[4] = {};
        ASSERT_TRUE(pAlpha->GetPixel(9, 1, px));
        // Column 9 gives 9 % 7 = 2 on top of the tens of each layer. The fourth channel has no
        // layer and must stay zero.
        EXPECT_EQ(px[0], 10 + 2);
        EXPECT_EQ(px[1], 20 + 2);
        EXPECT_EQ(px[2], 30 + 2);
        EXPECT_EQ(px[3], 0);
        EXPECT_EQ(Setting<int>("Alpha.LayerCount", VarID_int), 3);
        EXPECT_EQ(Setting<int>("Alpha.ImageCount", VarID_int), 1);
        // The material name is the last part of the stored texture name, without its folder.
        EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 2.MtlName", VarID_string), "tex1");
        EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 3.LayerColour", VarID_string), "blue");
        if (version == 3)
        {
            EXPECT_EQ(Setting<std::string>("ZevoveDAV.HeightfieldScript", VarID_string), "hf \"x\"");
        }
    }
}

// Exports with copied textures, imports the result and exports it again. Every link must point at
// a copied file, nothing may be reported, and the second export must write the same names as the
// first.
TEST_F(TerFiles, OwnExportsImportWithEveryTextureLinkAndNoWarning)
{
    // The dialog's defaults: the file in data/terrains, the textures in
    // ../terrains/<name> beside it, copied by the export.
    const fs::path folder = Game / "data" / "terrains";
    fs::create_directories(Game / "art");
    for (const int version : {3, 5})
    {
        SCOPED_TRACE(version);
        NewProject();
        CMapWrap* pTex = MakeMap("Tex", 4, 4, MAPTYPE_RGB);
        ASSERT_NE(pTex, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            const std::string tex = (Game / "art" / ("tex" + std::to_string(i) + ".bmp")).string();
            // Layers only set names of files that do not exist. The copy needs real ones, so three
            // small bitmaps are saved and the settings are pointed at them.
            ASSERT_TRUE(BMP_SaveMapFile(tex, *pTex));
            const std::string key = "Alpha.Images.Alpha_1.Layer " + std::to_string(i + 1) + ".TexFile";
            ASSERT_TRUE(Group().Settings().Set(key.c_str(), VarID_string, &tex));
        }
        const fs::path file = folder / "walk3.ter";
        // The folder is taken from where the file lies: from data/terrains it goes up one and down
        // again, ending in data/terrains/walk3.
        const std::string texDir = "../terrains/walk3";
        const uint32_t copy = 1;
        const std::vector<TerArg> tail = {0, 0, 0.0f, 1.0f, std::string(), std::string()};
        std::vector<TerArg> args = {file.string(), texDir};
        args.insert(args.end(), tail.begin(), tail.end());
        // The two empty neighbour names must go in before the flags, which stay the last argument
        // in both versions; args.back() below relies on that.
        if (version == 5)
            args.insert(args.end(), {std::string(), std::string()});
        args.push_back(copy);
        const char* name = version == 3 ? "Torque.M4TRio_ZevoveDAV.TGE.ExportTer3" : "Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5";
        ASSERT_TRUE(Call(name, args)) << Env.ReadLog();
        ASSERT_TRUE(Rval) << Env.ReadLog();
        // Each name takes 23 bytes: the length byte 0x16, which is 22, and the 22 characters of
        // "../terrains/walk3/tex0".
        const std::string names = ReadFile(file).substr(196609, 3 * 23);
        EXPECT_EQ(names, std::string("\x16../terrains/walk3/tex0\x16../terrains/walk3/tex1\x16../terrains/walk3/tex2"));

        // The error list keeps growing over both passes, so its size is noted and only what the
        // import adds is compared.
        const std::size_t reported = Errors().size();
        ASSERT_TRUE(Import(file)) << Env.ReadLog();
        const std::vector<std::string> errors = Errors();
        EXPECT_EQ(std::vector<std::string>(errors.begin() + static_cast<std::ptrdiff_t>(reported), errors.end()),
                  std::vector<std::string>());
        for (const auto& box : Env.Boxes.Boxes())
            EXPECT_EQ(box.Text, "Save changes?"); // never the game folder question
        for (int i = 0; i < 3; ++i)
        {
            const std::string layer = "Alpha.Images.Alpha_1.Layer " + std::to_string(i + 1);
            // The dots in the stored name are resolved: the setting holds the full path of the
            // copied file, with the extension the name in the file lacks.
            EXPECT_EQ(Setting<std::string>((layer + ".TexFile").c_str(), VarID_string),
                      (folder / "walk3" / ("tex" + std::to_string(i) + ".bmp")).string());
            EXPECT_EQ(Setting<std::string>((layer + ".MtlName").c_str(), VarID_string), "tex" + std::to_string(i));
        }
        // Exported again from the imported project: the same names.
        const fs::path again = folder / "again.ter";
        // The argument list is used again with only the file name and the flags changed, so the
        // textures are not copied a second time.
        args[0] = again.string();
        args.back() = uint32_t(0);
        ASSERT_TRUE(Call(name, args)) << Env.ReadLog();
        ASSERT_TRUE(Rval) << Env.ReadLog();
        EXPECT_EQ(ReadFile(again).substr(196609, 3 * 23), names);
    }
}

// Each case writes a file with a single material name and checks the path the import stores for
// it. A name that leads out of the permitted folders is reported but does not make the import
// fail.
TEST_F(TerFiles, MaterialNamesResolveInsideTheirTextureFolderOnly)
{
    const fs::path folder = Game / "data" / "terrains";
    fs::create_directories(folder / "walk3");
    fs::create_directories(Game / "terrains");
    WriteFile(folder / "walk3" / "rock.png", "not read");
    WriteFile(Game / "terrains" / "grass.png", "not read");
    // This file really exists three levels above the terrain folder, so the refused case below
    // cannot pass merely because nothing was found.
    WriteFile(Env.Env.Root() / "secret.png", "not read");
    // The same name can end differently per version. "../terrains/walk3/rock" leaves and re-enters
    // the file's own folder, so version 5 accepts it too, while "../../terrains/grass" names an
    // existing file of the game folder that lies outside that one and is refused.
    const struct
    {
        int Version;
        const char* Name;
        fs::path TexFile; // empty: refused
    } cases[] = {
        // Version 3: the game folder first, then beside the file.
        {3, "terrains/grass", Game / "terrains" / "grass.png"},
        {3, "../terrains/walk3/rock", folder / "walk3" / "rock.png"},
        {3, "../../../secret", {}},
        {3, "/etc/passwd", {}},
        // Version 5: beside the file only.
        {5, "walk3/rock", folder / "walk3" / "rock.png"},
        {5, "../terrains/walk3/rock", folder / "walk3" / "rock.png"},
        {5, "../../terrains/grass", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const fs::path file = folder / "names.ter";
        WriteFile(file, TerFixture(c.Version, {{0, c.Name}}));
        const std::size_t reported = Errors().size();
        ASSERT_TRUE(Import(file)) << Env.ReadLog();
        const std::string texFile = Setting<std::string>("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string);
        const std::vector<std::string> errors = Errors();
        const std::vector<std::string> added(errors.begin() + static_cast<std::ptrdiff_t>(reported), errors.end());
        if (c.TexFile.empty())
        {
            // A refused name stays in the setting as it was read, with exactly one warning that
            // gives the slot and the name.
            EXPECT_EQ(texFile, c.Name);
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0], "M4TRio_ZevoveDAV::ImportTER" + std::to_string(c.Version) +
                                    " warning:\r\n - material 0 name leaves the texture folder: '" + c.Name + "'");
        }
        else
        {
            EXPECT_EQ(texFile, c.TexFile.string());
            // The message after << is built only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(added.empty()) << added.front();
        }
    }
}

// The import's maps hold exactly the bits they held when the import set
// its pixels one by one: one checksum over all of them, per version.
TEST_F(TerFiles, ImportedMapsKeepTheirBits)
{
    for (const auto& [version, expected] : {std::pair{3, 7548221132782349957ull}, std::pair{5, 8400001212838205689ull}})
    {
        SCOPED_TRACE(version);
        ter::TerBlock block;
        block.Version = version;
        // The seed depends on the version, so the two files differ in their contents as well as in
        // the version byte.
        uint32_t seed = 12345u + static_cast<uint32_t>(version);
        // A linear congruential generator on 32 bits, where the overflow wraps by definition. The
        // shift drops the low bits, which repeat soonest. The order of the draws is part of the
        // test: changing it changes both checksums.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int k = 0; k < ter::kSamples; ++k)
        {
            block.Heights[k] = static_cast<uint16_t>(next());
            block.MaterialMap[k] = static_cast<uint8_t>(next());
        }
        // The gaps are deliberate in effect: five named slots are packed into four channels of
        // Alpha_1 and one of Alpha_2, so the checksum covers the packing too.
        for (const int slot : {0, 2, 5, 6, 7})
        {
            block.Names[slot] = "m" + std::to_string(slot);
            block.Alpha[slot].resize(ter::kSamples);
            for (uint8_t& a : block.Alpha[slot])
                a = static_cast<uint8_t>(next());
        }
        std::string bytes;
        std::string reason;
        ASSERT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
        const fs::path file = Game / "data" / "bits.ter";
        WriteFile(file, bytes);
        ASSERT_TRUE(Import(file)) << Env.ReadLog();

        uint64_t hash = 14695981039346656037ull; // FNV-1a
        // The order of the maps, rows and bytes enters the checksum and must stay as it is for the
        // expected values to hold.
        for (const char* name : {"HF", version == 3 ? "TGE-MaterialMask" : "TGEA-MaterialMask", "Alpha_1", "Alpha_2"})
        {
            CMapWrap* pMap = Map(name);
            ASSERT_NE(pMap, nullptr) << name;
            ASSERT_EQ(pMap->GetWidth(), 256) << name;
            ASSERT_EQ(pMap->GetHeight(), 256) << name;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                {
                    // Four bytes are enough for the float of the heightfield as well as for an
                    // RGBA pixel; GetPixelSize then limits the hash to the bytes the map really
                    // uses. Hashing a float by its bytes catches differences a tolerance would
                    // hide.
                    uint8_t px[4] = {};
                    ASSERT_TRUE(pMap->GetPixel(x, y, px));
                    for (int b = 0; b < pMap->GetPixelSize(); ++b)
                        hash = (hash ^ px[b]) * 1099511628211ull;
                }
        }
        EXPECT_EQ(hash, expected) << std::hex << hash;
    }
}

// Covers how layers are found by image and channel, and two settings that must be refused before a
// file appears.
TEST_F(TerFiles, LayersComeFromTheirImageAndChannelAndBadSettingsWriteNothing)
{
    Heights(TerRamp);
    // Two layers per image has no alpha map type: refused.
    Layers(5, 2);
    const fs::path two = Game / "data" / "two.ter";
    // The call itself works; the refusal shows in Rval, in the error text and in the missing file.
    EXPECT_TRUE(Export5(two, "t"));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(ErrorContains("invalid nAlphasPerImage (2); alpha images hold 1, 3 or 4 layers"));
    EXPECT_FALSE(fs::exists(two));
    // A new group drops the maps and settings of the refused layout before the same layers are
    // spread three to an image.
    ASSERT_TRUE(Group().FreeGroup(true));
    ASSERT_TRUE(Group().InitGroup());
    Heights(TerRamp);
    Layers(5, 3);
    const fs::path file = Game / "data" / "five.ter";
    // The slash at the end of the folder must not be doubled: the names come out as "t/tex0".
    ASSERT_TRUE(Export5(file, "t/")) << Env.ReadLog();
    ASSERT_TRUE(Rval) << Env.ReadLog();
    const std::string bytes = ReadFile(file);
    // Names vary in length, so the position of the alpha blocks is found by walking the eight
    // slots. The cast to uint8_t keeps a length above 127 from turning negative where char is
    // signed.
    std::size_t at = 196609;
    for (int i = 0; i < 8; ++i)
    {
        const std::string expected = i < 5 ? "t/tex" + std::to_string(i) : "";
        EXPECT_EQ(bytes.substr(at + 1, static_cast<uint8_t>(bytes[at])), expected) << i;
        at += 1 + static_cast<uint8_t>(bytes[at]);
    }
    // After the walk, at is the start of the first alpha block. Blocks are 65536 bytes apart, and
    // offset 3 is column 3, so layer 4 must show 50 + 3 = 53.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<uint8_t>(bytes[at + i * 65536 + 3]), 10 * (i + 1) + 3) << "layer " << i;
    // No scripts, no neighbours.
    EXPECT_EQ(bytes.size(), at + 5 * 65536 + 10);
    // The ten zeros are two 4-byte script counts and two 1-byte neighbour name lengths.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string(10, '\0'));

    const int nine = 9;
    // Only the count is raised; no ninth layer is made, since the count alone must lead to the
    // refusal.
    ASSERT_TRUE(Group().Settings().Set("Alpha.LayerCount", VarID_int, &nine));
    const fs::path refused = Game / "data" / "nine.ter";
    EXPECT_TRUE(Export5(refused, "t"));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(ErrorContains("Torque TER files for TGEA do not support more than 8 alpha layers"));
    EXPECT_FALSE(fs::exists(refused));
}

TEST_F(TerFiles, TexturesOutsideTheGameFolderAndOutOfRangeHeightsAreHandled)
{
    // One column below the range, one just above it and the rest inside: 2048 metres would be
    // 65536 steps, one more than 16 bits hold.
    Heights([](int x, int) { return x == 0 ? -1.0f : x == 1 ? 2048.0f : 100.0f; });
    Layers(1, 4);
    // A relative path that climbs out of the game folder is refused for
    // what it is; an absolute one as absolute.
    const fs::path inGame = Game / "t.ter";
    EXPECT_TRUE(Export3(inGame, "../terrains/t"));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(HasError("M4TRio_ZevoveDAV::ExportTER3 error:\r\n - texture path '../terrains/t' leads to '" +
                         (Env.Env.Root() / "terrains" / "t").string() + "', outside the game folder '" +
                         Game.string() + "'; textures must stay inside it"))
        << Env.ReadLog();
    // This has to come before the next export, which does log the word.
    EXPECT_FALSE(ErrorContains("absolute"));
    EXPECT_TRUE(Export3(inGame, "/textures"));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(ErrorContains("texture path entered is absolute; must be relative!"));
    EXPECT_FALSE(fs::exists(inGame));
    // Version 5 keeps its textures beside the file: a path of its own is
    // refused in either spelling.
    for (const char* absolute : {"C:\\textures", "//server/textures", "/textures"})
    {
        EXPECT_TRUE(Export5(inGame, absolute));
        EXPECT_FALSE(Rval) << absolute;
    }
    EXPECT_FALSE(fs::exists(inGame));

    // Heights out of range are reported but do not stop the export: they are held at the ends of
    // the range and the file is written.
    ASSERT_TRUE(Export3(inGame, "textures"));
    ASSERT_TRUE(Rval) << Env.ReadLog();
    EXPECT_TRUE(ErrorContains("vertical range of heightfield exceeds limit of TER format"));
    const std::string bytes = ReadFile(inGame);
    // The length is given because the text starts with zero bytes, which would end a plain
    // literal. Values are stored low byte first: 3200 is 0x0c80, written as 80 0c.
    EXPECT_EQ(bytes.substr(1, 6), std::string("\0\0\xff\xff\x80\x0c", 6)); // 0, 65535, 3200
    // No material group map: zeros.
    EXPECT_EQ(bytes.substr(131073, 65536), std::string(65536, '\0'));
}

TEST_F(TerFiles, FlagOneCopiesEachTextureIntoTheTextureFolder)
{
    Heights(TerRamp);
    Layers(1, 4);
    CMapWrap* pTex = MakeMap("Tex", 4, 4, MAPTYPE_RGB);
    ASSERT_NE(pTex, nullptr);
    const uint8_t rgb[3] = {10, 20, 30};
    // One coloured pixel gives the bitmap contents of its own for the comparison with the copy.
    ASSERT_TRUE(pTex->SetPixel(1, 2, rgb));
    const fs::path tex = Game / "art" / "stone.bmp";
    fs::create_directories(tex.parent_path());
    ASSERT_TRUE(BMP_SaveMapFile(tex.string(), *pTex));
    const std::string texText = tex.string();
    ASSERT_TRUE(Group().Settings().Set("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string, &texText));

    const fs::path file = Game / "data" / "c.ter";
    ASSERT_TRUE(
        Call("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3",
             {file.string(), std::string("textures"), 0, 0, 0.0f, 1.0f, std::string(), std::string(), 1u}));
    ASSERT_TRUE(Rval) << Env.ReadLog();
    // The copy goes to the texture folder beside the exported file, in data, and not to one
    // directly below the game folder.
    const fs::path copy = Game / "data" / "textures" / "stone.bmp";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(ReadFile(copy), ReadFile(tex));
    const std::string bytes = ReadFile(file);
    // The length 0x0e is 14, for the 8 + 1 + 5 characters of "textures/stone".
    EXPECT_EQ(bytes.substr(196609, 15), "\x0etextures/stone");
    // No scripts: two zero counts end the file.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
}

// Three calls: one without its last argument, one with ints in place of floats, and one with valid
// arguments that the writer refuses.
TEST_F(TerFiles, ScriptedExportsReadTheirArgumentsByPosition)
{
    Heights(TerRamp);
    Layers(1, 4);
    const fs::path file = Game / "data" / "a.ter";
    EXPECT_FALSE(Call("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3",
                      {file.string(), std::string("t"), 0, 0, 0.0f, 1.0f, std::string(), std::string()}));
    // Here the call itself fails, unlike a refusal by the writer, which leaves the call successful
    // and only sets Rval to false.
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(HasError("M4TRio_ZevoveDAV::ExtExportTer3 error:\r\n - cannot get Flags argument"))
        << Env.ReadLog();
    EXPECT_FALSE(fs::exists(file));

    // An int where a float is wanted is converted; the neighbours keep their
    // positions.
    EXPECT_TRUE(Call("Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5",
                     {file.string(), std::string("t"), 0, 0, 0, 2, std::string(), std::string(),
                      std::string("x.ter"), std::string("yy.ter"), uint32_t(0)}));
    EXPECT_TRUE(Rval) << Env.ReadLog();
    const std::string bytes = ReadFile(file);
    // The last 13 bytes are 1 + 5 for "x.ter" and 1 + 6 for "yy.ter". Had the two ints been
    // skipped, later arguments would have moved up and these names would be wrong.
    EXPECT_EQ(bytes.substr(bytes.size() - 13), std::string("\x05x.ter\x06yy.ter"));

    // A writer failure: the call worked, the result is false.
    EXPECT_TRUE(
        Call("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3",
             {std::string(), std::string("t"), 0, 0, 0.0f, 1.0f, std::string(), std::string(), uint32_t(0)}));
    EXPECT_FALSE(Rval);
    EXPECT_TRUE(ErrorContains("zero-length file name"));
}

// Slots 0 and 5 are named in the file; in the project they become layers 1 and 2 of one image, and
// an export writes them to slots 0 and 1.
TEST_F(TerFiles, ImportPacksNamedSlotsSoThatAnExportGivesTheSameNames)
{
    const fs::path folder = Env.Env.Root() / "v5";
    fs::create_directories(folder / "tx");
    // Only grass gets a file, so the same import shows a texture that is found and one that is
    // missing.
    WriteFile(folder / "tx" / "grass.png", "not read");
    const fs::path file = folder / "two.ter";
    WriteFile(file, TerFixture(5, {{0, "tx/grass"}, {5, "tx/rock"}}));
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Setting<int>("Alpha.LayerCount", VarID_int), 2);
    EXPECT_EQ(Setting<int>("Alpha.ImageCount", VarID_int), 1);
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string),
              (folder / "tx" / "grass.png").string());
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 2.MtlName", VarID_string), "rock");
    // The warning counts by the slot in the file, 5, and not by the packed layer number.
    EXPECT_TRUE(ErrorContains("material 5 texture not found at")) << Env.ReadLog();
    // Without packing, slot 5 would fall into the second image, as 5 / 4 is 1.
    EXPECT_EQ(Map("Alpha_2"), nullptr);
    uint8_t px[4] = {};
    ASSERT_TRUE(Map("Alpha_1")->GetPixel(3, 0, px));
    EXPECT_EQ(px[0], 3);
    // The second channel holds the weights of slot 5: 5 * 16 + 3 = 83.
    EXPECT_EQ(px[1], 5 * 16 + 3);

    const fs::path again = folder / "again.ter";
    ASSERT_TRUE(Export5(again, "tx"));
    ASSERT_TRUE(Rval) << Env.ReadLog();
    // 8 + 8 + 7 = 23 bytes: 9 for "tx/grass" with its length, 8 for "tx/rock" with its length, and
    // 6 zero lengths for the unused slots.
    EXPECT_EQ(ReadFile(again).substr(196609, 8 + 8 + 7),
              std::string("\x08tx/grass\x07tx/rock", 17) + std::string(6, '\0'));
}

TEST_F(TerFiles, ImportFillsImagesOfFourAndLeavesNoNamesAlone)
{
    const fs::path none = Game / "data" / "none.ter";
    WriteFile(none, TerFixture(3, {}));
    ASSERT_TRUE(Import(none)) << Env.ReadLog();
    // The -1 stands in if nothing was stored, so the zero must come from the import.
    EXPECT_EQ(Setting<int>("Alpha.LayerCount", VarID_int, -1), 0);
    EXPECT_EQ(Setting<int>("Alpha.ImageCount", VarID_int, -1), 0);
    EXPECT_TRUE(Setting<bool>("Ops.GenAlpha", VarID_bool));
    EXPECT_EQ(Map("Alpha_1"), nullptr);

    const fs::path file = Game / "data" / "five.ter";
    WriteFile(file, TerFixture(3, {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}}));
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Setting<int>("Alpha.LayerCount", VarID_int), 5);
    EXPECT_EQ(Setting<int>("Alpha.ImageCount", VarID_int), 2);
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_2.Layer 1.LayerColour", VarID_string), "red");
    uint8_t px[4] = {};
    ASSERT_TRUE(Map("Alpha_1")->GetPixel(1, 0, px));
    // Each channel holds slot * 16 + 1. The fifth layer opens a second image with 4 * 16 + 1 = 65
    // in its first channel, and its other three channels stay zero.
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{1, 17, 33, 49}));
    ASSERT_TRUE(Map("Alpha_2")->GetPixel(1, 0, px));
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{65, 0, 0, 0}));
    EXPECT_EQ(Setting<std::string>("MapViewOptions.TGE-MaterialMask.IndexedPalette", VarID_string),
              "EGA-VGA");
}

TEST_F(TerFiles, VersionThreeLooksTexturesUpInTheGameFolderOrAsksForIt)
{
    fs::create_directories(Game / "terrains");
    WriteFile(Game / "terrains" / "grass.png", "not read");
    const fs::path file = Game / "data" / "g.ter";
    WriteFile(file, TerFixture(3, {{0, "terrains/grass"}}));
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string),
              (Game / "terrains" / "grass.png").string());
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 1.MtlName", VarID_string), "grass");
    // The file lies below the remembered game folder, so there is no reason to ask for it.
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    // Outside the remembered folder the user is asked; a cancelled browser
    // keeps the names as they are.
    const fs::path outside = Env.Env.Root() / "elsewhere.ter";
    WriteFile(outside, TerFixture(3, {{0, "terrains/grass"}}));
    // The recorded boxes are dropped so that the indices below count only those of the second
    // import.
    Env.Boxes.Clear();
    ASSERT_TRUE(Import(outside)) << Env.ReadLog();
    ASSERT_EQ(Env.Boxes.Count(), 2u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Save changes?"); // the first import is not saved
    EXPECT_EQ(Env.Boxes.Boxes()[1].Text,
              "To load materials from TGE terrain files, M4TR must know the path to the TGE game folder.");
    EXPECT_TRUE(LogContains("game path not set by user; skipping texture loading"));
    EXPECT_EQ(Setting<std::string>("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string), "terrains/grass");
    // Once the folder question is declined, the lookup is skipped as a whole, so no texture may be
    // reported as missing.
    EXPECT_FALSE(ErrorContains("texture not found"));
}

TEST_F(TerFiles, EmbeddedScriptsAreStoredAsReadAndNeverRun)
{
    // A quote and a line break would end a generated script line; here the
    // text is only data.
    const std::string tx = "x\" \nquit \"\\n";
    const fs::path file = Game / "data" / "s.ter";
    WriteFile(file, TerFixture(3, {}, tx, "hf"));
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    // The setting keeps the exact text, with the real line break and the two characters backslash
    // and n both untouched.
    EXPECT_EQ(Setting<std::string>("ZevoveDAV.TextureScript", VarID_string), tx);
    EXPECT_EQ(Setting<std::string>("ZevoveDAV.HeightfieldScript", VarID_string), "hf");
    // Only the log shows a converted form: the line break and the written \n both appear as a
    // carriage return and line feed.
    EXPECT_TRUE(LogContains("Escaped string is:\r\nx\" \r\nquit \"\r\n")) << Env.ReadLog();
    EXPECT_TRUE(Errors().empty()) << Env.ReadLog();
}

// Each file breaks off or lies about a length at a different place. The import must name the block
// it failed in and leave the open project as it was.
TEST_F(TerFiles, DamagedFilesFailWithTheBlockTheyBreakInAndChangeNothing)
{
    // The open project: a mask of its own.
    CMapWrap* pMask = MakeMap("TGEA-MaterialMask", 16, 16, MAPTYPE_BYTE);
    ASSERT_NE(pMask, nullptr);
    // The value 77 cannot come from the fixture, whose material bytes stay below 13, so it proves
    // that the mask is the old one.
    const uint8_t mine = 77;
    ASSERT_TRUE(pMask->SetPixel(5, 0, &mine));
    const std::string whole = TerFixture(5, {{0, "a"}, {1, "b"}});
    // Offset of the first script count: eight name lengths end at 196617, then come the 2
    // characters of "a" and "b" and two alpha blocks.
    const std::size_t scripts = 196617 + 2 + 2 * 65536;
    // The first case ends 70000 - 65536 = 4464 bytes into the second alpha block. The second gives
    // a script length of 0xffffffff, the third promises 16 bytes and has 3. The explicit lengths
    // keep the zero bytes in the strings.
    const struct
    {
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {whole.substr(0, 196617 + 2 + 70000), "cannot read alpha map value"},
        {whole.substr(0, scripts) + std::string("\xff\xff\xff\xff", 4),
         "cannot initialise texture script buffer"},
        {whole.substr(0, scripts) + std::string("\x10\0\0\0abc", 7), "cannot read texture script buffer"},
    };
    for (const auto& c : cases)
    {
        const fs::path file = Game / "data" / "bad.ter";
        WriteFile(file, c.Bytes);
        EXPECT_FALSE(Import(file));
        EXPECT_TRUE(HasError(std::string("M4TRio_ZevoveDAV::ImportTER5 error:\r\n - ") + c.Reason))
            << Env.ReadLog();
    }
    // Nothing was read into the project.
    ASSERT_NE(Map("TGEA-MaterialMask"), nullptr);
    // A finished import would have put a 256-wide mask under this name.
    EXPECT_EQ(Map("TGEA-MaterialMask")->GetWidth(), 16);
    uint8_t m = 0;
    ASSERT_TRUE(Map("TGEA-MaterialMask")->GetPixel(5, 0, &m));
    EXPECT_EQ(m, mine);
    EXPECT_EQ(Map("Alpha_1"), nullptr);
}
