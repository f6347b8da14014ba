// The view's palettes: the built-in tables, the list built from the palette
// files and the built-ins, the files written for palettes that have none
// (through the PNG format plug-in), and the choice of a palette for the view.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "ui/view/Palettes.h"
#include "ui/view/PixelColours.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// COLORREF keeps red in the low byte, green in bits 8 to 15 and blue in bits 16 to 23, so
// RGBc(168, 84, 0) is 0x0054A8. Nothing is masked: an argument above 255 would spill into the next
// channel.
constexpr COLORREF RGBc(int r, int g, int b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}

COLORREF Packed(const colour& c)
{
    return c.ToCOLORREF();
}

// The palettes live in the settings tree, which outlasts a single test. The fixture therefore
// drops the whole "View" branch before and after each test, so that each one starts with no
// palette list and leaves none behind.
class PalettesTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        DropList();
        Resources = MakeResources();
    }
    void TearDown() override
    {
        DropList();
        ProjectTest::TearDown();
    }
    static void DropList()
    {
        // FindItemA answers with a negative index when there is no such item, which is the normal
        // case at the start of a test that follows a dropped list.
        const int index = SettingsTree().FindItemA("View");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
    }
    // Returns the names in list order, which the tests compare as well as the names themselves. A
    // missing list gives an empty result rather than a failure.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        CVarList* list = View_GetPaletteList();
        for (int i = 0; list && i < list->nItems(); ++i)
        {
            std::string name;
            EXPECT_TRUE(list->GetItemNameI(i, name));
            names.push_back(name);
        }
        return names;
    }
    // Gives nullptr both when there is no list and when the name is not in it: the index from
    // FindItemA goes straight to GetItemDataI, which has to refuse a negative one. The buffer
    // belongs to the list, so the pointer must not be used after DropList.
    static const CBufferWrap* Palette(const std::string& name)
    {
        CVarList* list = View_GetPaletteList();
        void* pData = nullptr;
        if (!list || !list->GetItemDataI(list->FindItemA(name.c_str()), VarID_buffer, &pData))
            return nullptr;
        return static_cast<const CBufferWrap*>(pData);
    }
    static COLORREF Entry(const CBufferWrap& buffer, int i)
    {
        // GetValue writes one element of the buffer into c, so the buffer has to hold VarID_colour
        // entries.
        colour c{};
        EXPECT_TRUE(buffer.GetValue(i, &c));
        return Packed(c);
    }
    // Adds a palette of its own to the list.
    static void AddPalette(const std::string& name, int count, VarID type)
    {
        // Creates the list on demand, so a test can have palettes without running
        // View_LoadPalettes. The entries get no values here, because its callers depend only on
        // the count and the element type. The function returns void because the ASSERT macros need
        // that.
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "View.Palette", &pData));
        void* pBuffer = nullptr;
        ASSERT_TRUE(static_cast<CVarList*>(pData)->CreateData(VarID_buffer, name.c_str(), &pBuffer));
        ASSERT_TRUE(static_cast<CBufferWrap*>(pBuffer)->InitByType(count, type));
    }
    // The names in the order of the built-in table, which is also the order they take in a list
    // built without palette files.
    static std::vector<std::string> BuiltInNames()
    {
        return {kBuiltInPaletteNames, kBuiltInPaletteNames + kBuiltInPaletteCount};
    }
    std::string PaletteFile(const std::string& name) const
    {
        return (fs::path(Resources) / "Palettes" / (name + ".png")).string();
    }

    std::string Resources;
};

TEST_F(PalettesTest, BuiltInPalettesHoldTheirTables)
{
    struct Case
    {
        const char* Name;
        int Index;
        COLORREF Expected;
    };
    // The samples include neighbours across a jump in the EGA-VGA table, such as 79 and 80 or 247
    // and 248, so a table shifted by one entry is noticed. Rainbow entry 128 is the rainbow at 128
    // / 256 = 0.5.
    const Case cases[] = {
        {"Monochrome", 7, RGBc(7, 7, 7)},          {"Logarithmic", 0, RGBc(0, 0, 0)},
        {"Logarithmic", 1, RGBc(31, 31, 31)},      {"Logarithmic", 255, RGBc(255, 255, 255)},
        {"Rainbow", 128, GetRainbowColour(0.5f)},  {"EGA-VGA", 6, RGBc(168, 84, 0)},
        {"EGA-VGA", 31, RGBc(252, 252, 252)},      {"EGA-VGA", 40, RGBc(252, 0, 0)},
        {"EGA-VGA", 79, RGBc(124, 156, 252)},      {"EGA-VGA", 80, RGBc(180, 180, 255)},
        {"EGA-VGA", 104, RGBc(0, 0, 112)},         {"EGA-VGA", 176, RGBc(0, 0, 64)},
        {"EGA-VGA", 247, RGBc(45, 53, 64)},         {"EGA-VGA", 248, RGBc(0, 0, 0)},
        {"Red", 9, RGBc(9, 0, 0)},                 {"Green", 9, RGBc(0, 9, 0)},
        {"Blue", 9, RGBc(0, 0, 9)},                {"Thermal", 100, RGBc(100, 0, 0)},
        {"Thermal", 180, RGBc(180, 131, 0)},       {"Thermal", 255, RGBc(255, 255, 255)},
        {"Boolean", 0, RGBc(0, 0, 0)},             {"Boolean", 1, RGBc(255, 255, 255)},
        {"InverseBoolean", 0, RGBc(255, 255, 255)}, {"InverseBoolean", 255, RGBc(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        colour out{};
        ASSERT_TRUE(GetBuiltInPaletteEntry(c.Name, c.Index, out)) << c.Name;
        EXPECT_EQ(Packed(out), c.Expected) << c.Name << " " << c.Index;
    }
    colour out{};
    // 256 is the first index past the table, and the lower-case name shows that built-in names are
    // matched with their exact case.
    EXPECT_FALSE(GetBuiltInPaletteEntry("Thermal", 256, out));
    EXPECT_FALSE(GetBuiltInPaletteEntry("thermal", 0, out));
}

TEST_F(PalettesTest, TheListHoldsTheBuiltInsAndTheViewTakesACopy)
{
    View_LoadPalettes();
    // An exact match, so neither an extra name nor a different order passes. The loop below can
    // then look up each palette by name.
    ASSERT_EQ(Names(), BuiltInNames());
    for (const std::string& name : BuiltInNames())
    {
        const CBufferWrap* buffer = Palette(name);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->nItems(), 256);
        for (int i = 0; i < 256; ++i)
        {
            colour c{};
            ASSERT_TRUE(GetBuiltInPaletteEntry(name, i, c));
            ASSERT_EQ(Entry(*buffer, i), Packed(c)) << name << " " << i;
        }
    }

    CPixelColours colours;
    ASSERT_TRUE(View_SetPalette(colours, "EGA-VGA"));
    ASSERT_EQ(colours.GetPalette()->nItems(), 256);
    EXPECT_EQ(Entry(*colours.GetPalette(), 40), RGBc(252, 0, 0));
    // A built-in entry changed in the list comes back at the next build.
    const colour black{0, 0, 0};
    // The const_cast is needed because Palette hands out a const buffer. The change goes directly
    // into the list's own entry, so the next View_LoadPalettes has something to put right.
    ASSERT_TRUE(const_cast<CBufferWrap*>(Palette("Red"))->SetValue(9, &black));
    View_LoadPalettes();
    EXPECT_EQ(Entry(*Palette("Red"), 9), RGBc(9, 0, 0));
    // The second build reuses the items that are already there: the names are neither doubled nor
    // reordered.
    EXPECT_EQ(Names(), BuiltInNames());
}

TEST_F(PalettesTest, SetPaletteRefusesWhatIsNoPaletteAndKeepsTheOldOne)
{
    CPixelColours colours;
    // This has to come before AddPalette, which would create the list and turn the error into a
    // missing palette.
    EXPECT_FALSE(View_SetPalette(colours, "Monochrome"));
    EXPECT_TRUE(HasError("CM4TRView::SetPalette error:\r\n - cannot get palette list"));

    // Two entries are accepted and one is refused, which pins the smallest size. "Ints" has four
    // entries, so only its element type can be the reason for its refusal.
    AddPalette("Two", 2, VarID_colour);
    AddPalette("One", 1, VarID_colour);
    AddPalette("Ints", 4, VarID_int);
    ASSERT_TRUE(View_SetPalette(colours, "Two"));
    // Kept to check identity: after each refusal the view must still hold this very buffer, not
    // one with equal contents.
    const auto before = colours.GetPalette();
    struct Case
    {
        const char* Name;
        const char* Error;
    };
    const Case cases[] = {
        {"Nothing", "CM4TRView::SetPalette error:\r\n - palette 'Nothing' not found"},
        {"One", "CM4TRView::SetPalette error:\r\n - invalid buffer size for palette 'One'"},
        {"Ints", "CM4TRView::SetPalette error:\r\n - invalid buffer type for palette 'Ints'"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(View_SetPalette(colours, c.Name));
        EXPECT_TRUE(HasError(c.Error)) << c.Name;
        EXPECT_EQ(colours.GetPalette(), before);
    }
}

// --- Palette files ---------------------------------------------------------------------------

class PaletteFilesTest : public PalettesTest
{
protected:
    void SetUp() override
    {
        PalettesTest::SetUp();
        // GTEST_SKIP leaves SetUp at once and the test body does not run, but TearDown still does.
        // Plugins.Unload is then called with nothing loaded.
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_Image"}); !missing.empty())
            GTEST_SKIP() << "the PNG format plug-in is not built: " << missing;
        // The static keeps the result for the whole process, so the types are registered at most
        // once, and not at all if something else has registered them already.
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        ASSERT_TRUE(types);
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_Image"}));
        // The folder has to exist before WriteColumn saves into it.
        fs::create_directories(fs::path(Resources) / "Palettes");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the plug-in goes while the project it was loaded beside still
        // exists.
        Plugins.Unload();
        PalettesTest::TearDown();
    }
    // Writes a PNG of one column whose row j has the colour fn(j).
    template <typename Fn>
    void WriteColumn(const std::string& name, int rows, Fn fn)
    {
        // One column is enough, because a palette file gives one entry for each row: an image of
        // 64 rows becomes a palette of 64 entries.
        CMapWrap image;
        ASSERT_TRUE(image.InitMap(1, rows, MAPTYPE_RGB));
        for (int j = 0; j < rows; ++j)
        {
            const colour c = fn(j);
            ASSERT_TRUE(image.SetPixel(0, j, &c));
        }
        ASSERT_TRUE(Group().SaveMapFile3(&image, PaletteFile(name).c_str(), nullptr, false, false));
    }
    // The pixels of a palette file, row by row.
    std::vector<std::vector<COLORREF>> ReadFile(const std::string& name)
    {
        CMapWrap image;
        std::vector<std::vector<COLORREF>> rows;
        EXPECT_TRUE(Group().LoadMapFile2(&image, PaletteFile(name).c_str(), MAPTYPE_RGB, nullptr, false, false));
        for (int y = 0; y < image.GetHeight(); ++y)
        {
            rows.emplace_back();
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                colour c{};
                EXPECT_TRUE(image.GetPixel(x, y, &c));
                rows.back().push_back(Packed(c));
            }
        }
        return rows;
    }

    LoadedPlugins Plugins;
};

TEST_F(PaletteFilesTest, EveryPaletteWithoutAFileIsWrittenTwentyPixelsWide)
{
    View_LoadPalettes();
    // front() on an empty list is never reached, because the message is evaluated only when the
    // expectation fails.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    for (const std::string& name : BuiltInNames())
    {
        SCOPED_TRACE(name);
        const std::vector<std::vector<COLORREF>> rows = ReadFile(name);
        ASSERT_EQ(rows.size(), 256u);
        // Comparing a whole row with twenty copies of entry j checks the width and the colours at
        // once.
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(rows[j], std::vector<COLORREF>(20, Entry(*Palette(name), j))) << j;
    }
    // At the next start the files load first, in the folder's order, and
    // keep their places when the built-ins are written over them.
    DropList();
    // The files written by the first pass are still on disk, so this build starts from them
    // instead of from an empty folder.
    View_LoadPalettes();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    std::vector<std::string> sorted = BuiltInNames();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(), sorted);
}

TEST_F(PaletteFilesTest, ImageFilesAddPalettesButNeverChangeTheBuiltIns)
{
    WriteColumn("Custom", 64, [](int j) { return colour{uint8_t(j), uint8_t(2 * j), uint8_t(255 - j)}; });
    WriteColumn("Thermal", 8, [](int) { return colour{1, 2, 3}; });
    // The two files come first, then the built-ins in table order. Thermal is missing from that
    // tail because it keeps the place its file gave it.
    std::vector<std::string> expected = {"Custom", "Thermal", "Monochrome", "Logarithmic", "Rainbow", "EGA-VGA",
                                         "Red",    "Green",   "Blue",       "Boolean",     "InverseBoolean"};
    View_LoadPalettes();
    EXPECT_EQ(Names(), expected);
    const CBufferWrap* custom = Palette("Custom");
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->nItems(), 64);
    EXPECT_EQ(Entry(*custom, 0), RGBc(0, 0, 255));
    EXPECT_EQ(Entry(*custom, 63), RGBc(63, 126, 192));
    colour thermal{};
    ASSERT_TRUE(GetBuiltInPaletteEntry("Thermal", 180, thermal));
    // 256 entries instead of the file's 8 show that the built-in table has replaced what was
    // loaded. It also makes index 180 valid for the next check.
    ASSERT_EQ(Palette("Thermal")->nItems(), 256);
    EXPECT_EQ(Entry(*Palette("Thermal"), 180), Packed(thermal));
    // The file of the built-in name stays as it was.
    EXPECT_EQ(ReadFile("Thermal"), std::vector<std::vector<COLORREF>>(8, {RGBc(1, 2, 3)}));

    CPixelColours colours;
    ASSERT_TRUE(View_SetPalette(colours, "Custom"));
    EXPECT_EQ(colours.GetPalette()->nItems(), 64);
}

TEST_F(PaletteFilesTest, AnUnreadableFileIsReportedAndTheOthersLoad)
{
    const std::string broken = PaletteFile("Broken");
    {
        // The inner block closes the file before the palettes load, so the text is flushed and no
        // handle stays open on it.
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not an image", f);
        std::fclose(f);
    }
    WriteColumn("Custom", 4, [](int j) { return colour{uint8_t(j), 0, 0}; });
    View_LoadPalettes();
    EXPECT_TRUE(HasError("CM4TRApp::LoadPalettes error:\r\n - cannot load palette buffer '" + broken + "'"));
    EXPECT_EQ(Palette("Broken"), nullptr);
    ASSERT_NE(Palette("Custom"), nullptr);
    EXPECT_EQ(Palette("Custom")->nItems(), 4);
    // Ten built-ins and Custom. The broken file leaves no empty item behind.
    EXPECT_EQ(Names().size(), 11u);
}
} // namespace
