/*
 * Calculations are run here by dotted name, through the same table row the host would call, on
 * maps the tests fill and read back pixel by pixel. A CalcCall builds its argument list from the
 * prototype when constructed, the test then sets items by index, and Run hands both variables to
 * the row's function, after which Rval reads the result. The host functions have to be registered
 * before that. The worker helpers change process-wide program state and settings, so each use has
 * to be undone before the next test.
 */
#include "CalcTestSupport.h"

#include <algorithm>

#include "app/LocalSettings.h"
#include "base/ProgramState.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "host/CExtManager.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/SystemInfo.h"
#include "project/HostFn_Common.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
bool RegisterHostFunctionsOnce()
{
    // The types come first and are skipped if already registered; a failing step stops the ones
    // after it. The static keeps the first outcome, so a failure is returned again on later calls,
    // not retried.
    static const bool registered = (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
                                   PROJECT_RegisterHostFunctions() && CALC_RegisterHostFunctions();
    return registered;
}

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
    // Items are created in prototype order, so index i in Set is the prototype's entry i. The name
    // is copied to a std::string because a string_view need not end in a null character.
    for (int i = 0; HOSTFN_PrototypeEntry(pDef->Args, i, item, id); ++i)
    {
        CVar* pItem = nullptr;
        EXPECT_TRUE(List().CreateEx(id, std::string(item).c_str(), &pItem));
    }
}

bool CalcCall::Run()
{
    const HostFnRow* pRow = Calc_FindRow(Name);
    EXPECT_NE(pRow, nullptr) << Name;
    return pRow && pRow->Fn(&RvalVar, &Args);
}

float Alt(CMapWrap& map, int x, int y)
{
    // A failed read returns this value along with the failed expectation.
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
            // A failed write ends only this function: the remaining pixels keep their old values
            // and the caller carries on.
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
    // Row-major, as Pixels writes it: in a map 4 wide, pixel (1, 2) is entry 9. The list must hold
    // at least width times height entries, as the index is not checked.
    Fill(map, [&](int x, int y) { return values[static_cast<size_t>(y) * static_cast<size_t>(map.GetWidth()) + static_cast<size_t>(x)]; });
}

void Fill(CMapWrap& map, float value)
{
    Fill(map, [value](int, int) { return value; });
}

int Changed(const std::vector<float>& a, const std::vector<float>& b)
{
    int n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i] ? 1 : 0;
    // Entries without a counterpart count as changed: lists of 5 and 3 with one difference in the
    // first 3 give 1 + 2 = 3.
    return n + static_cast<int>(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
}

CMapWrap* CalcTest::DesignMap(int nx, int ny)
{
    CMapWrap* pDM = MakeMap("DM", nx, ny, MAPTYPE_DM);
    DMPixel zero;
    for (int w = 0; w < ny; ++w)
        for (int u = 0; u < nx; ++u)
            EXPECT_TRUE(pDM->SetPixel(u, w, &zero));
    return pDM;
}

void CalcTest::ExpectPassRefusals(const std::function<bool(CMapWrap*, CMapWrap*)>& pass, CMapWrap& hf,
                                  CMapWrap& dm, std::initializer_list<PassRefusal> cases)
{
    for (const PassRefusal& c : cases)
    {
        SCOPED_TRACE(c.Report ? c.Report : "quiet");
        const size_t errors = Errors().size();
        ASSERT_TRUE(!c.Busy || c.Busy->SetBusyFlag(true));
        EXPECT_FALSE(pass(c.HF, c.DM));
        if (c.Report)
            EXPECT_TRUE(HasError(c.Report));
        else
            EXPECT_EQ(Errors().size(), errors);
        // The pass must release any flag it took itself, yet leave the case's own flag set; with
        // no Busy map both must be free.
        EXPECT_EQ(hf.GetBusyFlag(), c.Busy == &hf);
        EXPECT_EQ(dm.GetBusyFlag(), c.Busy == &dm);
        if (c.Busy)
            c.Busy->SetBusyFlag(false);
    }
}

CMapWrap* CalcTest::GridMap()
{
    CVar* pVar = nullptr;
    if (!Group().WorkList().GetItem("ProgressGridMap", &pVar) || !pVar)
        return nullptr;
    return static_cast<CMapWrap*>(pVar->GetDataPtr());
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
    // An existing variable is reused, so repeated calls with one name give handles to the same
    // map.
    if (pList && !pList->GetItemA(name, &pVar))
    {
        EXPECT_TRUE(pList->CreateEx(VarID_map, name, &pVar));
    }
    return pVar;
}
void UseEightProcessors()
{
    ProgramState().Processors = 8;
}

void ForgetProcessors()
{
    ProgramState().Processors = platform::GetAffinityProcessorCount();
    // The whole "Local" branch goes, not just the thread manager's values; a negative index means
    // there is none.
    const int index = SettingsTree().FindItemA("Local");
    if (index >= 0)
        SettingsTree().DeleteItemI(index);
}

void SetWorkers(int32_t count)
{
    const bool on = true;
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count));
}

void CalcWorkersTest::SetUp()
{
    CalcTest::SetUp();
    UseEightProcessors();
}

void CalcWorkersTest::TearDown()
{
    // Reverse order of SetUp: the processor count and settings are restored before the base
    // fixture is torn down.
    ForgetProcessors();
    CalcTest::TearDown();
}

void CalcWorkersTest::Workers(int32_t count)
{
    SetWorkers(count);
}
} // namespace m4tr::test
