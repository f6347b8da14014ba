#include "CalcTestSupport.h"

#include "app/LocalSettings.h"
#include "app/ProjectAccess.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

namespace m4tr::test
{
CalcCall::CalcCall(const char* name) : Name(name)
{
    EXPECT_TRUE(Args.Create(VarID_varlist, "args"));
    EXPECT_TRUE(RvalVar.Create(VarID_bool, "rval"));
    const HostFuncDef* pDef = HOSTFN_Find(name);
    EXPECT_NE(pDef, nullptr) << name;
    if (!pDef)
        return;
    std::string_view item;
    VarID id = VarID_none;
    for (int i = 0; HOSTFN_PrototypeEntry(pDef->Args, i, item, id); ++i)
    {
        CVar* pItem = nullptr;
        EXPECT_TRUE(List().CreateEx(id, std::string(item).c_str(), &pItem));
    }
}

bool CalcCall::Run()
{
    const CalcFnRow* pRow = Calc_FindRow(Name);
    EXPECT_NE(pRow, nullptr) << Name;
    return pRow && pRow->Fn(&RvalVar, &Args);
}

float Alt(CMapWrap& map, int x, int y)
{
    float v = -12345.0f;
    EXPECT_TRUE(map.GetPixel(x, y, &v)) << x << ", " << y;
    return v;
}

void Fill(CMapWrap& map, const std::function<float(int, int)>& f)
{
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            const float v = f(x, y);
            ASSERT_TRUE(map.SetPixel(x, y, &v)) << x << ", " << y;
        }
}

std::vector<float> Pixels(CMapWrap& map)
{
    std::vector<float> values;
    values.reserve(static_cast<size_t>(map.GetWidth()) * static_cast<size_t>(map.GetHeight()));
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
            values.push_back(Alt(map, x, y));
    return values;
}

void SetValues(CMapWrap& map, const std::vector<float>& values)
{
    Fill(map, [&](int x, int y) { return values[static_cast<size_t>(y) * static_cast<size_t>(map.GetWidth()) + static_cast<size_t>(x)]; });
}

bool CalcCall::Rval() const
{
    uint8_t value = 0;
    EXPECT_TRUE(RvalVar.GetValue(&value));
    return value != 0;
}

CVar* MapVar(const char* name)
{
    CVar* pVar = nullptr;
    CVarList* pList = nullptr;
    EXPECT_TRUE(GetMapList(&pList) && pList);
    if (pList && !pList->GetItemA(name, &pVar))
    {
        EXPECT_TRUE(pList->CreateEx(VarID_map, name, &pVar));
    }
    return pVar;
}
namespace
{
int EightProcessors()
{
    return 8;
}
} // namespace

void CalcWorkersTest::SetUp()
{
    CalcTest::SetUp();
    SetProcessorCountSource(EightProcessors);
}

void CalcWorkersTest::TearDown()
{
    SetProcessorCountSource(nullptr);
    const int index = SettingsTree().FindItemA("Local");
    if (index >= 0)
        SettingsTree().DeleteItemI(index);
    CalcTest::TearDown();
}

void CalcWorkersTest::Workers(int32_t count)
{
    const bool on = true;
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count));
}
} // namespace m4tr::test
