// Collapse filters: land types chosen by exact name or by a part of it folded
// into one target land type, the caller's buffer answering repeated codes,
// and the two registered functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "calc/derived/AttrFilters.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace attr_filter_tests
{
constexpr uint16_t Code(int climate, int landType)
{
    return static_cast<uint16_t>(climate + 256 * landType);
}

struct Entry
{
    std::vector<std::string> Exact;
    std::vector<std::string> Search;
    std::string Climate;
    std::string Type;
};

// Project climates: Alpine (0: Rocky cliffs, Meadow, Lake) and Lowland
// (1: bedrock, Meadow). The targets live in the application's Target
// climate (Stone, Grass), which the project does not hold yet.
class AttrFiltersTest : public CalcTest
{
  protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
        const int base = GetClimateCount();
        AddClimate("Alpine", {"Rocky cliffs", "Meadow", "Lake"});
        AddClimate("Lowland", {"bedrock", "Meadow"});
        AddClimate("Target", {"Stone", "Grass"});
        ASSERT_TRUE(Group().AddClimate(base));
        ASSERT_TRUE(Group().AddClimate(base + 1));
    }

    void AddClimate(const std::string& name, const std::vector<std::string>& types)
    {
        AddAppClimate(name);
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
        for (const std::string& t : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = t;
        }
    }

    void Add(const Entry& e)
    {
        CVar* pEntry = nullptr;
        ASSERT_TRUE(List().Create(VarID_varlist, nullptr, &pEntry));
        CVarList& l = *pEntry->GetList();
        const auto strings = [&l](const char* key, const std::vector<std::string>& values)
        {
            if (values.empty())
                return;
            CVar* pList = nullptr;
            ASSERT_TRUE(l.Create(VarID_varlist, key, &pList));
            for (const std::string& s : values)
                ASSERT_TRUE(pList->GetList()->AddValue(VarID_string, nullptr, &s));
        };
        strings("ExactMatch", e.Exact);
        strings("StringSearch", e.Search);
        l.AddValue(VarID_string, "ClimateName", &e.Climate);
        l.AddValue(VarID_string, "TypeName", &e.Type);
    }

    CVarList& List() { return *Filters.GetList(); }

    uint16_t Filter(uint16_t code)
    {
        uint16_t out = 0xBEEF;
        EXPECT_TRUE(calc_AM_FilterPixel(&Group(), code, &out, &List(), &Buffer)) << code;
        return out;
    }

    // The code of a Target land type once the project holds Target (index 2).
    static constexpr uint16_t kStone = Code(2, 1);
    static constexpr uint16_t kGrass = Code(2, 2);

    CVar Filters{VarID_varlist};
    CBufferWrap Buffer;
};

TEST_F(AttrFiltersTest, ExactNamesAndPartsMapAcrossClimatesAndTheRestStays)
{
    Add({{}, {"Rock"}, "Target", "Stone"});
    Add({{"meadow"}, {}, "target", "grass"});
    const struct
    {
        uint16_t In;
        uint16_t Out;
    } cases[] = {
        {Code(0, 1), kStone},     // Rocky cliffs: "Rock" at the start
        {Code(1, 1), kStone},     // bedrock: in lower case, inside the name
        {Code(0, 2), kGrass},     // Meadow of Alpine, matched in any letter case
        {Code(1, 2), kGrass},     // the same name in another climate maps alike
        {Code(0, 3), Code(0, 3)}, // Lake: no entry matches
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filter(c.In), c.Out) << c.In;
    // The target climate joined the project once; an unmatched code is not cached.
    EXPECT_EQ(Group().nClimates(), 3);
    uint16_t cached = 1;
    ASSERT_TRUE(Buffer.GetValue(Code(0, 3), &cached));
    EXPECT_EQ(cached, 0);
    ASSERT_TRUE(Buffer.GetValue(Code(0, 1), &cached));
    EXPECT_EQ(cached, kStone);
}

TEST_F(AttrFiltersTest, AStarMatchesEveryNameAndStopsTheList)
{
    Add({{"*"}, {}, "Target", "Grass"});
    Add({{"Lake"}, {}, "Target", "Stone"});
    for (uint16_t code : {Code(0, 1), Code(0, 3), Code(1, 1)})
        EXPECT_EQ(Filter(code), kGrass) << code;
}

TEST_F(AttrFiltersTest, ASecondCallAnswersFromTheBufferWithoutTheList)
{
    Add({{}, {"cliff"}, "Target", "Stone"});
    EXPECT_EQ(Filter(Code(0, 1)), kStone);
    // A list that now names no known land type is not read again for the code.
    CVar* pEntry = nullptr;
    ASSERT_TRUE(List().GetItemI(0, &pEntry));
    const std::string missing = "Nothing";
    ASSERT_TRUE(pEntry->GetList()->SetItemValueA("TypeName", VarID_string, &missing));
    EXPECT_EQ(Filter(Code(0, 1)), kStone);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrFiltersTest, MissingInputsAndUnknownTargetsFailWithTheirReasons)
{
    CVar empty(VarID_varlist);
    Add({{"Lake"}, {}, "Nowhere", "Stone"});
    Add({{"Meadow"}, {}, "Target", "Gravel"});
    const struct
    {
        const CVarList* List;
        CBufferWrap* Buf;
        uint16_t Code;
        const char* Error;
    } cases[] = {
        {nullptr, &Buffer, Code(0, 1), "calc_AM_FilterPixel error:\r\n - null filter list"},
        {empty.GetList(), &Buffer, Code(0, 1), "calc_AM_FilterPixel error:\r\n - empty filter list"},
        {&List(), nullptr, Code(0, 1), "calc_AM_FilterPixel error:\r\n - null filter buffer"},
        {&List(), &Buffer, Code(0, 3), "calc_AM_FilterPixel error:\r\n - cannot register unknown climate"},
        {&List(), &Buffer, Code(0, 2),
         "calc_AM_FilterPixel error:\r\n - cannot get type ID for 'Target'/'Gravel'"},
        {&List(), &Buffer, Code(7, 1), "calc_AM_FilterPixel error:\r\n - cannot get land type"},
    };
    for (const auto& c : cases)
    {
        uint16_t out = 0;
        EXPECT_FALSE(calc_AM_FilterPixel(&Group(), c.Code, &out, c.List, c.Buf)) << c.Error;
        EXPECT_EQ(out, c.Code);
        EXPECT_TRUE(HasError(c.Error)) << c.Error;
    }
}

TEST_F(AttrFiltersTest, TheRegisteredFunctionsShareThePresetsList)
{
    ASSERT_TRUE(RegisterHostFunctionsOnce());
    // The list comes back by handle, created under the presets when missing.
    CVar handle(VarID_hvar);
    ASSERT_TRUE(Calc_FindRow("calc.AM.GetFilterList")->Fn(&handle, nullptr));
    CVar* pListVar = nullptr;
    ASSERT_TRUE(handle.GetValue(&pListVar));
    CVar* pPresets = nullptr;
    ASSERT_TRUE(GetAppItem(kAM_CollapseFiltersPath, &pPresets));
    EXPECT_EQ(pListVar, pPresets);
    Filters.GetList()->DeleteAll();
    Add({{}, {"rock"}, "Target", "Stone"});
    ASSERT_TRUE(pListVar->GetList()->CopyList(&List()));

    CVar args(VarID_varlist);
    const uint16_t input = Code(1, 1);
    args.GetList()->AddValue(VarID_ushort, "InputCode", &input);
    ASSERT_TRUE(args.GetList()->Create(VarID_buffer, "Buf"));
    args.GetList()->AddValue(VarID_hvar, "Filter", &pListVar);
    CVar code(VarID_ushort);
    const auto* pRow = Calc_FindRow("calc.AM.FilterPixel");
    ASSERT_TRUE(pRow->Fn(&code, &args));
    uint16_t out = 0;
    ASSERT_TRUE(code.GetValue(&out));
    EXPECT_EQ(out, kStone);

    CVar wrong(VarID_bool);
    EXPECT_FALSE(pRow->Fn(&wrong, &args));
    EXPECT_TRUE(HasError("qelfunc_calc_AM_FilerPixel error:\r\n - incorrect rval type"));
    const std::string gone = "Gravel";
    CVar* pEntry = nullptr;
    ASSERT_TRUE(pListVar->GetList()->GetItemI(0, &pEntry));
    ASSERT_TRUE(pEntry->GetList()->SetItemValueA("TypeName", VarID_string, &gone));
    const uint16_t other = Code(0, 1);
    ASSERT_TRUE(args.GetList()->SetItemValueA("InputCode", VarID_ushort, &other));
    EXPECT_FALSE(pRow->Fn(&code, &args));
    EXPECT_TRUE(HasError("qelfunc_calc_AM_FilerPixel error:\r\n - error applying filter"));
}
} // namespace attr_filter_tests
