#pragma once
// Calling the calculations the way scripts and plug-ins do: by dotted name,
// with an argument list built from the host table's prototype.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "calc/CalcWrapper.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace m4tr::test
{
// The host's types and the names the project and the calculations provide,
// registered once for the whole test process (a name is provided only once).
[[nodiscard]] bool RegisterHostFunctionsOnce();

// An argument list variable with the prototype's items, all default, and a
// bool return variable.
struct CalcCall
{
    explicit CalcCall(const char* name);
    CVarList& List() { return *Args.GetList(); }
    // Sets item i (of the prototype's type).
    template <typename T>
    void Set(int i, const T& value)
    {
        EXPECT_TRUE(List().SetItemValueI(i, List().GetItemTypeI(i), &value)) << "item " << i;
    }
    void SetHandle(int i, CVar* pVar) { Set(i, pVar); }
    // Calls the wrapper the registry would call.
    bool Run();
    bool Rval() const;

    std::string Name;
    CVar Args;
    CVar RvalVar;
};

// A variable holding a map of the project (or a fresh one), as a handle names.
CVar* MapVar(const char* name);

// Height-field pixels as the tests read and write them (the test fails
// where a pixel cannot be read or written).
float Alt(CMapWrap& map, int x, int y);
void Fill(CMapWrap& map, const std::function<float(int, int)>& f);
// Every pixel, row by row; and the same back.
std::vector<float> Pixels(CMapWrap& map);
void SetValues(CMapWrap& map, const std::vector<float>& values);
void Fill(CMapWrap& map, float value);
// How many entries of two pixel lists differ.
int Changed(const std::vector<float>& a, const std::vector<float>& b);

// A design-map pass given maps it must refuse. Busy, when set, is made busy
// first; Report is the report the refusal gives, null when it gives none.
struct PassRefusal
{
    CMapWrap* HF;
    CMapWrap* DM;
    CMapWrap* Busy;
    const char* Report;
};

class CalcTest : public ProjectTest
{
protected:
    // The design map "DM" of the project, every pixel 0.
    CMapWrap* DesignMap(int nx, int ny);
    // The project's progress grid, or null.
    CMapWrap* GridMap();
    // Runs the pass on each case: it fails with the case's report (or adds
    // none), and the busy flags of hf and dm are free again except the one
    // the case set, which stays with its holder.
    void ExpectPassRefusals(const std::function<bool(CMapWrap*, CMapWrap*)>& pass, CMapWrap& hf, CMapWrap& dm,
                            std::initializer_list<PassRefusal> cases);
};

// Eight processors, whatever the machine has, for the thread manager; a
// fixture of another base calls the first in its SetUp and the second in its
// TearDown.
void UseEightProcessors();
void ForgetProcessors();
// The thread manager's worker count, with several threads allowed.
void SetWorkers(int32_t count);

// Calculations that run on the thread manager's workers: eight processors,
// whatever the machine has, and the worker count of each test's choosing.
class CalcWorkersTest : public CalcTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    static void Workers(int32_t count);
};
} // namespace m4tr::test
