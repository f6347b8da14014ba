// The attributes-map lookups: codes to climates, land types, colours and
// names and back, over a project whose climate order differs from the
// application's, and their registered functions with their own reports.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "calc/derived/AttrLookups.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using namespace m4tr::test;

namespace
{
// Builds a code from a climate in the low byte and a land type in the high byte: Code(0, 2) is 512
// and Code(1, 1) is 257. Both arguments must stay below 256, or they spill into each other or are
// cut off.
constexpr uint16_t Code(int climate, int landType)
{
    return static_cast<uint16_t>(climate + 256 * landType);
}
// Red goes into the lowest byte, then green, then blue: Packed(255, 0, 255) is 255 + 65536 * 255 =
// 16711935.
constexpr uint32_t Packed(int r, int g, int b)
{
    return static_cast<uint32_t>(r + 256 * g + 65536 * b);
}

// Application climates: Temperate (0), Desert (1), Tundra (2). The project
// holds Desert (0) and Temperate (1). Grass and Moss share a colour within
// Temperate; Rock and Stone share one across the two climates.
class AttrLookupsTest : public CalcTest
{
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        // Counting from the present number of climates keeps the indices right even if the
        // application's list is not empty at this point.
        const int base = GetClimateCount();
        AddClimate("Temperate", {{"Grass", {10, 200, 10}}, {"Rock", {120, 120, 120}}, {"Moss", {10, 200, 10}}});
        AddClimate("Desert", {{"Sand", {230, 200, 100}}, {"Stone", {120, 120, 120}}});
        AddClimate("Tundra", {{"Lichen", {90, 90, 200}}});
        // The project takes the second climate first, so its numbers differ from the application's
        // and a lookup that mixes up the two lists gives a wrong name. Tundra is left out to have
        // a climate that only the application knows.
        ASSERT_TRUE(Group().AddClimate(base + 1));
        ASSERT_TRUE(Group().AddClimate(base));
        Temperate = AppClimate(base);
    }
    struct Type
    {
        const char* Name;
        colour Colour;
    };
    // The new climate is fetched as the last of the application's list. Its land types are
    // numbered from 1 in the order given, after the placeholder at 0, so Grass, Rock and Moss
    // become 1, 2 and 3.
    void AddClimate(const std::string& name, const std::vector<Type>& types)
    {
        AddAppClimate(name);
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
        for (const Type& t : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = t.Name;
            pType->DisplayCol = t.Colour;
        }
    }
    // Kept so that a test can compare addresses and tell the project's climate itself from a copy
    // with the same name.
    CClimate* Temperate = nullptr;
    static CClimate* AppClimate(int index)
    {
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(GetClimate(index, &pClimate));
        return pClimate;
    }
    // Gives the newest report, or an empty text if there is none, so a comparison fails in the
    // ordinary way instead of reading from an empty list.
    std::string LastError()
    {
        const auto errors = Errors();
        return errors.empty() ? "" : errors.back();
    }
};

TEST_F(AttrLookupsTest, CodesResolveToClimateLandTypeAndColour)
{
    struct Case
    {
        uint16_t Code;
        const char* Climate; // null: the lookup fails
        const char* Type;
        uint32_t Colour;
        const char* Error;
    };
    // Code 0 is a success, with the placeholder and its colour. Temperate has three land types and
    // the placeholder, four in all, so index 4 is the first one out of range. Climate 2 exists in
    // the application, but the project holds only 0 and 1.
    const Case cases[] = {
        {0, "Desert", CClimate::kPlaceholderName, Packed(255, 0, 255), nullptr},
        {Code(1, 1), "Temperate", "Grass", Packed(10, 200, 10), nullptr},
        {Code(0, 2), "Desert", "Stone", Packed(120, 120, 120), nullptr},
        {Code(1, 4), "Temperate", nullptr, 0,
         "calc_AM_GetLandType error:\r\n - cannot retrieve land type 4 in climate 'Temperate'\r\n"
         " - climate has 4 types"},
        {Code(2, 1), nullptr, nullptr, 0, "calc_AM_GetClimate error:\r\n - invalid climate ID (2)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Code);
        CClimate* pClimate = nullptr;
        CLandType* pType = nullptr;
        uint32_t packed = 0;
        EXPECT_EQ(calc_AM_GetClimate(Group(), c.Code, &pClimate), c.Climate != nullptr);
        if (c.Climate)
        {
            EXPECT_EQ(pClimate->Name, c.Climate);
        }
        // The colour lookup must succeed and fail together with the land type lookup. Both run
        // before the error is checked, so the check searches all reports and does not rely on the
        // last one.
        EXPECT_EQ(calc_AM_GetLandType(Group(), c.Code, &pType), c.Type != nullptr);
        EXPECT_EQ(calc_AM_GetPixelColour(Group(), c.Code, &packed), c.Type != nullptr);
        if (c.Type)
        {
            EXPECT_EQ(pType->Name, c.Type);
            EXPECT_EQ(packed, c.Colour);
        }
        else
            EXPECT_TRUE(HasError(c.Error));
    }
}

TEST_F(AttrLookupsTest, ColourAndNameSearchesFindTheFirstInClimateAndLandTypeOrder)
{
    // Codes by colour: project order, land types from 1 (the placeholder's
    // colour finds nothing), climates the project lacks are not searched.
    EXPECT_EQ(calc_AM_GetIDfromColour(Group(), 10, 200, 10), Code(1, 1));
    // Rock in Temperate has the same colour, but Desert is climate 0 of the project and is
    // searched first, so Stone wins.
    EXPECT_EQ(calc_AM_GetIDfromColour(Group(), 120, 120, 120), Code(0, 2));
    // A result of 0 stands for nothing found, so it cannot be told apart from the code of climate
    // 0 with the placeholder.
    EXPECT_EQ(calc_AM_GetIDfromColour(Group(), 255, 0, 255), 0);
    EXPECT_EQ(calc_AM_GetIDfromColour(Group(), 90, 90, 200), 0);

    struct NameCase
    {
        colour Colour;
        // With 0 the application's climates are searched and with 1 the project's. The same grey
        // therefore gives Rock in one case and Stone in the other, and Lichen is found only with
        // 0.
        uint32_t Flags;
        const char* Climate; // null: none found
        const char* Type;
    };
    const NameCase names[] = {
        {{120, 120, 120}, 0, "Temperate", "Rock"}, // the application's order
        {{120, 120, 120}, 1, "Desert", "Stone"},   // the project's
        {{10, 200, 10}, 1, "Temperate", "Grass"},
        {{90, 90, 200}, 0, "Tundra", "Lichen"},
        {{90, 90, 200}, 1, nullptr, nullptr},
    };
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(std::to_string(c.Flags) + (c.Climate ? c.Climate : "-"));
        // The question marks show that a search without a result leaves both strings as they were.
        std::string climate = "?";
        std::string type = "?";
        EXPECT_EQ(calc_AM_GetNameFromColour(Group(), c.Colour, c.Flags, climate, type), c.Climate != nullptr);
        EXPECT_EQ(climate, c.Climate ? c.Climate : "?");
        EXPECT_EQ(type, c.Type ? c.Type : "?");
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrLookupsTest, CodesByNameIgnoreLetterCase)
{
    uint16_t code = 0;
    EXPECT_TRUE(calc_AM_GetID(Group(), "desert", "STONE", &code));
    EXPECT_EQ(code, Code(0, 2));
    // The placeholder can be found by name too; it is land type 0, so the code is just the
    // climate's number, 1.
    EXPECT_TRUE(calc_AM_GetID(Group(), "Temperate", "[Invalid Land Type]", &code));
    EXPECT_EQ(code, Code(1, 0));
    // Tundra is known to the application but not to the project, and Grass, further down, belongs
    // to the other climate. Both must fail, each with its own reason.
    EXPECT_FALSE(calc_AM_GetID(Group(), "Tundra", "Lichen", &code));
    EXPECT_EQ(LastError(), "calc_AM_GetID error:\r\n - climate not found");
    EXPECT_FALSE(calc_AM_GetID(Group(), "Desert", "Grass", &code));
    EXPECT_EQ(LastError(), "calc_AM_GetID error:\r\n - land type not found");
}

TEST_F(AttrLookupsTest, PixelColoursReadTheProjectMapAndWrapCoordinates)
{
    CMapWrap* pAM = nullptr;
    ASSERT_TRUE(GetOrCreateMap("AM", &pAM));
    ASSERT_TRUE(pAM->InitMap2(4, 3, MAPTYPE_AM, 1.0f, true, MAPALLOC_RAM, 0));
    // A map full of code 0 gives the placeholder's colour everywhere except at the one Grass
    // pixel, so a wrong position shows at once.
    const uint16_t zero = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_TRUE(pAM->SetPixel(x, y, &zero));
    const uint16_t grass = Code(1, 1);
    ASSERT_TRUE(pAM->SetPixel(1, 2, &grass));

    uint32_t packed = 0;
    // A null map stands for the project's own attributes map. Index 9 is row 2, column 1, at 4
    // pixels a row.
    EXPECT_TRUE(calc_AM_GetPixelColourByIndex(Group(), nullptr, 2 * 4 + 1, &packed));
    EXPECT_EQ(packed, Packed(10, 200, 10));
    // Cleared so that the colour left by the call before cannot pass for this one. Column 5 wraps
    // to 5 - 4 = 1 and row -1 to 3 - 1 = 2.
    packed = 0;
    EXPECT_TRUE(calc_AM_GetPixelColourAt(Group(), nullptr, 5, -1, &packed)); // wraps to (1, 2)
    EXPECT_EQ(packed, Packed(10, 200, 10));
    EXPECT_TRUE(calc_AM_GetPixelColourAt(Group(), pAM, 0, 0, &packed));
    EXPECT_EQ(packed, Packed(255, 0, 255));

    // The map has 4 * 3 = 12 pixels, so 12 is the first index past the end; an index is refused
    // where coordinates wrap.
    EXPECT_FALSE(calc_AM_GetPixelColourByIndex(Group(), pAM, 12, &packed));
    EXPECT_EQ(LastError(), "calc_AM_GetPixelColourByIndex error:\r\n - cannot read pixel 12");
    CMapWrap* pHF = MakeMap("HF", 4, 3, MAPTYPE_HF); // four bytes a pixel: never read as a code
    EXPECT_FALSE(calc_AM_GetPixelColourAt(Group(), pHF, 0, 0, &packed));
    // The report names the lookup by index although the call was by coordinates, because the
    // latter passes its work on to the former.
    EXPECT_EQ(LastError(), "calc_AM_GetPixelColourByIndex error:\r\n - attributes map is not initialised");
}

// --- Registered functions ------------------------------------------------------------

TEST_F(AttrLookupsTest, RegisteredLookupsReturnTheirObjectsAndValues)
{
    CalcCall climate("calc.AM.GetClimateByCode");
    // The return variable must have the type of the object looked up before the call, since the
    // function refuses any other type.
    ASSERT_TRUE(climate.RvalVar.ReInit(VarID_climate));
    climate.Set(0, Code(1, 3));
    ASSERT_TRUE(climate.Run());
    EXPECT_EQ(climate.RvalVar.GetDataPtr(), Temperate); // the project's climate itself
    // The variable only points at the project's object. If it owned it, clearing the variable
    // would destroy a climate still in use.
    EXPECT_FALSE(climate.RvalVar.OwnsData());

    CalcCall landType("calc.AM.GetLandTypeByCode");
    ASSERT_TRUE(landType.RvalVar.ReInit(VarID_landtype));
    landType.Set(0, Code(0, 1));
    ASSERT_TRUE(landType.Run());
    EXPECT_EQ(static_cast<CLandType*>(landType.RvalVar.GetDataPtr())->Name, "Sand");
    EXPECT_FALSE(landType.RvalVar.OwnsData());

    CalcCall pixel("calc.AM.GetPixelColour");
    ASSERT_TRUE(pixel.RvalVar.ReInit(VarID_colour));
    pixel.Set(0, Code(0, 1));
    ASSERT_TRUE(pixel.Run());
    colour c{};
    ASSERT_TRUE(pixel.RvalVar.GetValue(&c));
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{230, 200, 100}));

    CalcCall id("calc.AM.GetIDfromColour");
    ASSERT_TRUE(id.RvalVar.ReInit(VarID_ushort));
    for (const auto& [in, out] : {std::pair{colour{120, 120, 120}, Code(0, 2)}, std::pair{colour{1, 2, 3}, uint16_t{0}}})
    {
        id.Set(0, in);
        ASSERT_TRUE(id.Run()); // none found is still a success
        // Starting at 99 shows that a search without a result really writes 0.
        uint16_t v = 99;
        ASSERT_TRUE(id.RvalVar.GetValue(&v));
        EXPECT_EQ(v, out);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrLookupsTest, RegisteredNameLookupsFillTheNamedStrings)
{
    CVar cli;
    CVar type;
    ASSERT_TRUE(cli.Create(VarID_string, "cli"));
    ASSERT_TRUE(type.Create(VarID_string, "type"));
    // Joins both strings into one text, so a case needs a single comparison; two empty strings
    // give just the slash.
    const auto names = [&] {
        std::string a;
        std::string b;
        EXPECT_TRUE(cli.GetValue(&a));
        EXPECT_TRUE(type.GetValue(&b));
        return a + "/" + b;
    };
    struct Case
    {
        const char* Name;
        std::function<void(CalcCall&)> Input;
        uint32_t Flags;
        bool Found;
        const char* Names;
    };
    // Moss has the colour of Grass, which comes first in Temperate. The last case would give Grass
    // if the name were looked up by way of the colour.
    const Case cases[] = {
        {"calc.AM.GetNameFromColour", [](CalcCall& call) { call.Set(0, colour{120, 120, 120}); }, 1, true,
         "Desert/Stone"},
        {"calc.AM.GetNameFromColour", [](CalcCall& call) { call.Set(0, colour{90, 90, 200}); }, 0, true,
         "Tundra/Lichen"},
        {"calc.AM.GetNameFromColour", [](CalcCall& call) { call.Set(0, colour{1, 2, 3}); }, 1, false, "/"},
        {"calc.AM.GetNameFromID", [](CalcCall& call) { call.Set(0, Code(1, 3)); }, 7, true, "Temperate/Moss"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Names);
        // Both strings are emptied before each case, so names left by the case before cannot pass
        // for a result.
        const std::string empty;
        ASSERT_TRUE(cli.SetValue2(VarID_string, &empty));
        ASSERT_TRUE(type.SetValue2(VarID_string, &empty));
        CalcCall call(c.Name);
        c.Input(call);
        call.Set(1, c.Flags);
        call.SetHandle(2, &cli);
        call.SetHandle(3, &type);
        // A search without a result is still a call that succeeds; whether something was found is
        // told by the return value alone.
        EXPECT_TRUE(call.Run());
        EXPECT_EQ(call.Rval(), c.Found);
        EXPECT_EQ(names(), c.Names);
    }
}

TEST_F(AttrLookupsTest, RegisteredLookupsReportInTheirOwnWords)
{
    CVar text;
    CVar number;
    ASSERT_TRUE(text.Create(VarID_string, "text"));
    ASSERT_TRUE(number.Create(VarID_int, "number"));
    struct Case
    {
        const char* Name;
        VarID Rval;
        std::function<void(CalcCall&)> Spoil;
        const char* Error;
    };
    // The inner lambda copies the two pointers, because the parameters they come from are gone
    // once the outer one has returned.
    const auto handles = [&](CVar* pCli, CVar* pType) {
        return [=](CalcCall& call) {
            call.SetHandle(2, pCli);
            call.SetHandle(3, pType);
        };
    };
    const auto drop = [](int i) { return [=](CalcCall& call) { call.List().DeleteItemI(i); }; };
    // Each case spoils one thing in a call that is otherwise complete. Code 519 in the first
    // message is 7 + 256 * 2. Where two items are deleted, the higher index goes first, since
    // removing the lower one would shift the other.
    const Case cases[] = {
        {"calc.AM.GetClimateByCode", VarID_climate, [](CalcCall& call) { call.Set(0, Code(7, 2)); },
         "qelfunc_calc_AM_GetClimate error:\r\n - cannot retrieve climate (cli=7, lt=2, code=519)"},
        {"calc.AM.GetClimateByCode", VarID_bool, [](CalcCall&) {},
         "qelfunc_calc_AM_GetClimate error:\r\n - incorrect rval type"},
        {"calc.AM.GetLandTypeByCode", VarID_landtype, [](CalcCall& call) { call.Set(0, Code(1, 9)); },
         "qelfunc_calc_AM_GetLandType error:\r\n - cannot retrieve land type"},
        {"calc.AM.GetLandTypeByCode", VarID_landtype, drop(0),
         "qelfunc_calc_AM_GetLandType error:\r\n - cannot retrieve input code"},
        {"calc.AM.GetPixelColour", VarID_colour, [](CalcCall& call) { call.Set(0, Code(5, 1)); },
         "qelfunc_calc_AM_GetPixelColour error:\r\n - call to calc_AM_GetPixelColour failed"},
        {"calc.AM.GetIDfromColour", VarID_ushort, drop(0),
         "qelfunc_calc_AM_GetIDfromColour error:\r\n - cannot retrieve input colour"},
        {"calc.AM.GetNameFromColour", VarID_bool, drop(1),
         "qelfunc_calc_AM_GetNameFromColour error:\r\n - cannot retrieve input flags"},
        {"calc.AM.GetNameFromColour", VarID_bool, handles(nullptr, &text),
         "qelfunc_calc_AM_GetNameFromColour error:\r\n - invalid cli name var handle"},
        {"calc.AM.GetNameFromColour", VarID_bool, handles(&number, &text),
         "qelfunc_calc_AM_GetNameFromColour error:\r\n - cannot get cli name string"},
        {"calc.AM.GetNameFromID", VarID_bool, handles(&text, nullptr),
         "qelfunc_calc_AM_GetNameFromID error:\r\n - invalid type name var handle"},
        {"calc.AM.GetNameFromID", VarID_bool, handles(&text, &number),
         "qelfunc_calc_AM_GetNameFromID error:\r\n - cannot get type name string"},
        {"calc.AM.GetNameFromID", VarID_bool, drop(3),
         "qelfunc_calc_AM_GetNameFromID error:\r\n - cannot retrieve input type name var handle"},
        {"calc.AM.GetNameFromID", VarID_bool, [](CalcCall& call) { call.List().DeleteItemI(3); call.List().DeleteItemI(2); },
         "qelfunc_calc_AM_GetNameFromID error:\r\n - cannot retrieve input cli name var handle"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Error);
        CalcCall call(c.Name);
        if (c.Rval != VarID_bool)
        {
            ASSERT_TRUE(call.RvalVar.ReInit(c.Rval));
        }
        // Only the name lookups have more than two arguments. They get two valid string handles
        // before Spoil runs; in the other order these would cover up the damage.
        if (call.List().nItems() > 2)
            handles(&text, &text)(call);
        c.Spoil(call);
        EXPECT_FALSE(call.Run());
        EXPECT_EQ(LastError(), c.Error);
    }
}
} // namespace
