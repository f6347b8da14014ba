// The two registries of the extension manager and the registration of the
// host interface.
#include <fstream>
#include <set>
#include <sstream>

#include "HostTestSupport.h"
#include "host/ExtFunc.h"
#include "vars/SettingsTree.h"

using namespace host_test;

namespace
{
// The target of the registrations in these tests. They only compare or store its address and never
// call it themselves, so one function can stand for many names and return types.
bool NothingDone(CVar*, CVar*)
{
    return true;
}

// Returns null when the path is not found, so callers need to test only the pointer.
CVar* Item(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) ? pVar : nullptr;
}

// Leaves of one type below a list, by dotted name.
void CollectLeaves(const CVarList& list, VarID id, const std::string& prefix, std::vector<std::string>& out)
{
    // Walks depth first in index order, so the names come out in the order of the lists. A test
    // that compares the whole vector depends on this.
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem))
            continue;
        // The start list has no part in the name because it is entered with an empty prefix. Item
        // HF inside calc becomes "calc.HF", and Perlin inside that becomes "calc.HF.Perlin".
        const std::string name = prefix.empty() ? pItem->GetName() : prefix + "." + pItem->GetName();
        // An item of the wanted type ends the descent even if it holds a list. Items of other
        // types without a list are dropped silently.
        if (pItem->IsType(id))
            out.push_back(name);
        else if (pItem->GetList())
            CollectLeaves(*pItem->GetList(), id, name, out);
    }
}

// A missing path, an item that is no list and an empty list all give an empty vector, so a test
// has to state the count or the names it expects.
std::vector<std::string> Leaves(const char* path, VarID id)
{
    std::vector<std::string> out;
    CVar* pList = Item(path);
    if (pList && pList->GetList())
        CollectLeaves(*pList->GetList(), id, "", out);
    return out;
}

// C type names for the signature dump.
template <typename T>
struct TypeText;
// The primary template is only declared, so a signature with a type that has no entry here does
// not compile. The text is the type exactly as spelled in the entry. Two entries that name the
// same type would define one specialization twice.
#define M4TR_TYPE_TEXT(type)                                                                                          \
    template <>                                                                                                       \
    struct TypeText<type>                                                                                             \
    {                                                                                                                 \
        static constexpr const char* value = #type;                                                                   \
    };
M4TR_TYPE_TEXT(void)
M4TR_TYPE_TEXT(bool)
M4TR_TYPE_TEXT(int32_t)
M4TR_TYPE_TEXT(uint32_t)
M4TR_TYPE_TEXT(int64_t)
M4TR_TYPE_TEXT(float)
M4TR_TYPE_TEXT(double)
M4TR_TYPE_TEXT(const char*)
M4TR_TYPE_TEXT(void*)
M4TR_TYPE_TEXT(const void*)
M4TR_TYPE_TEXT(void**)
M4TR_TYPE_TEXT(float*)
M4TR_TYPE_TEXT(const float*)
M4TR_TYPE_TEXT(int32_t*)
M4TR_TYPE_TEXT(qelVar)
M4TR_TYPE_TEXT(qelVar*)
M4TR_TYPE_TEXT(qelTile)
M4TR_TYPE_TEXT(qelProc)
#undef M4TR_TYPE_TEXT

template <typename R, typename... A>
std::string Signature(R (*)(A...))
{
    // Only the type of the pointer is used, so a null pointer will do. For bool (*)(int32_t,
    // float*) the text grows from "bool(" to "bool(int32_t" to "bool(int32_t, float*" and is then
    // closed.
    std::string text = std::string(TypeText<R>::value) + "(";
    const char* names[] = {TypeText<A>::value...};
    for (size_t i = 0; i < sizeof...(A); ++i)
        text += (i ? ", " : "") + std::string(names[i]);
    return text + ")";
}
} // namespace

TEST(CExtManager, RegisteringDottedNameCreatesListsAndTheListIsNoFunction)
{
    HostEnv env;
    ASSERT_NE(env.Manager.LoadQelFuncLocal(&NothingDone, "calc.HF.Perlin", VarID_bool, nullptr), nullptr);

    EXPECT_EQ(SettingsTree().GetItemTypeA("Extensions.Functions.Qelmite.calc"), VarID_varlist);
    EXPECT_EQ(SettingsTree().GetItemTypeA("Extensions.Functions.Qelmite.calc.HF"), VarID_varlist);
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("calc.HF.Perlin", &pFunc));
    EXPECT_EQ(pFunc->GetName(), "Perlin");
    // No owner was passed in. A local registration is put down to the host itself.
    EXPECT_EQ(pFunc->GetOwner(), "M4TR-CORE");
    EXPECT_TRUE(env.Manager.QelFuncExists("calc.HF.Perlin"));

    EXPECT_EQ(env.Manager.GetQelFuncVar("calc.HF"), nullptr);
    EXPECT_TRUE(env.HasError("CExtManager::GetQelFuncVar error:\r\n - function var is incorrect type"));
    EXPECT_EQ(env.Manager.GetQelFuncVar("calc.HF.Missing"), nullptr);
    // The two failed lookups differ: a list found under the name is reported, while a name that
    // does not exist just gives null. Only the first one counts here.
    EXPECT_EQ(env.ErrorCount(), 1u);
}

TEST(CExtManager, SecondRegistrationOfANameIsRefused)
{
    HostEnv env;
    ASSERT_NE(env.Manager.LoadQelFuncLocal(&NothingDone, "file.Once", VarID_void, nullptr), nullptr);
    EXPECT_EQ(env.Manager.LoadQelFuncLocal(&NothingDone, "file.Once", VarID_void, nullptr), nullptr);
    EXPECT_TRUE(env.HasError("CExtManager::LoadQelFuncLocal error:\r\n - function already defined"));

    // Raw addresses have a registry of their own. The cast discards the signature, which does no
    // harm as long as the address is only stored and compared.
    ASSERT_TRUE(env.Manager.AddFuncHandle("test.Raw", reinterpret_cast<RawFuncAddr>(&NothingDone)));
    EXPECT_FALSE(env.Manager.AddFuncHandle("test.Raw", reinterpret_cast<RawFuncAddr>(&NothingDone)));
    EXPECT_TRUE(env.HasError("CExtManager::AddFuncHandle error:\r\n - function of this name already exists"));
    // The refused call has not removed the first entry.
    EXPECT_EQ(env.Manager.GetFuncHandle("test.Raw"), reinterpret_cast<RawFuncAddr>(&NothingDone));
    // The front part of a registered name is no function either, and this lookup reports it as not
    // found.
    EXPECT_EQ(env.Manager.GetFuncHandle("test"), nullptr);
    EXPECT_TRUE(env.HasError("CExtManager::GetFuncHandle error:\r\n - function not found"));
}

TEST(CExtManager, HostRegistrationGivesTheRawAndNamedFunctionsOfTheTable)
{
    HostEnv env;
    // Every named host function provided, as when all subsystems are built.
    for (const HostFuncDef& def : HOSTFN_GetNamedTable())
        ASSERT_TRUE(env.Functions.Provide(def.Name, &NothingDone));
    // Has to come after the Provide calls, since a named function that is not provided by now is
    // left out. Provide also refuses a repeated name, so the loop above fails if the table holds a
    // name twice.
    env.Manager.RegisterHostFunctions();

    const auto raw = Leaves("Extensions.Functions.Core", VarID_FARPROC);
    // Raw functions marked as pending are not registered. Counting them from the same list keeps
    // the sum right when one is completed: with 2 pending, 160 leaves are expected, with none 162.
    int pending = 0;
#define M4TR_COUNT_PENDING(family, name, sdkSlot) pending += HOSTFN_IsRawPending(#family "." #name) ? 1 : 0;
    QEL_RAW_FUNCTIONS(M4TR_COUNT_PENDING)
#undef M4TR_COUNT_PENDING
    EXPECT_EQ(HOSTFN_RawFunctionCount(), 162);
    EXPECT_EQ(static_cast<int>(raw.size()), 162 - pending);

    const auto named = Leaves("Extensions.Functions.Qelmite", VarID_qelfunc);
    // Nothing is subtracted here, because the loop above provided every name in the table.
    EXPECT_EQ(named.size(), 208u);
    for (const std::string& name : named)
    {
        CQelFunc* pFunc = nullptr;
        ASSERT_TRUE(env.Manager.GetQelFunc(name.c_str(), &pFunc)) << name;
        EXPECT_EQ(pFunc->GetOwner(), "M4TR-CORE") << name;
    }
    // A refused or repeated registration would have left an error, even where the counts happen to
    // agree.
    EXPECT_EQ(env.ErrorCount(), 0u);

    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("calcman.IsBusy", &pFunc));
    EXPECT_EQ(pFunc->GetReturnTypeID(), VarID_bool);
    ASSERT_TRUE(env.Manager.GetQelFunc("calc.map.CopyArea", &pFunc));
    const CVarList& proto = pFunc->GetPrototype();
    // The second value of each pair is the numeric type ID, so this also pins the numbering and
    // not just the parameter names and their order.
    const std::pair<const char*, VarID> expected[] = {{"hMapSrc", 25}, {"sx0", 7}, {"sy0", 7},
                                                      {"snx", 7},      {"sny", 7}, {"hMapDest", 25},
                                                      {"dx0", 7},      {"dy0", 7}, {"Flags", 106}};
    // Stops the test on a wrong count, because the loop below indexes both lists up to 8.
    ASSERT_EQ(proto.nItems(), 9);
    for (int i = 0; i < 9; ++i)
    {
        std::string name;
        EXPECT_TRUE(proto.GetItemNameI(i, name));
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(proto.GetItemTypeI(i), expected[i].second);
    }
    // A function without parameters still has a prototype, which is an empty list.
    for (const char* noArgs : {"application.About", "calcman.ProgMapFree"})
    {
        ASSERT_TRUE(env.Manager.GetQelFunc(noArgs, &pFunc));
        EXPECT_EQ(pFunc->GetPrototype().nItems(), 0) << noArgs;
    }
}

TEST(CExtManager, OnlyProvidedNamedFunctionsAreRegistered)
{
    HostEnv env;
    // Only names in the host table can be provided. Any other name is refused at once and not held
    // back until registration.
    EXPECT_FALSE(env.Functions.Provide("calc.HF.NoSuchThing", &NothingDone));
    EXPECT_TRUE(env.HasError("HOSTFN_Provide error:\r\n - 'calc.HF.NoSuchThing' is not a named host function"));
    ASSERT_TRUE(env.Functions.Provide("view.SetBrushRadius", &NothingDone));
    ASSERT_TRUE(env.Functions.Provide("view.SetBrushRadiusEx", &NothingDone));
    // A second Provide of the same name is refused, even with the same function.
    EXPECT_FALSE(env.Functions.Provide("view.SetBrushRadius", &NothingDone));

    env.Manager.RegisterHostFunctions();

    EXPECT_EQ(Leaves("Extensions.Functions.Qelmite", VarID_qelfunc),
              (std::vector<std::string>{"view.SetBrushRadius", "view.SetBrushRadiusEx"}));
    CQelFunc* pOne = nullptr;
    CQelFunc* pTwo = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("view.SetBrushRadius", &pOne));
    ASSERT_TRUE(env.Manager.GetQelFunc("view.SetBrushRadiusEx", &pTwo));
    // One name is the beginning of the other. The different parameter counts show that each lookup
    // found its own entry.
    EXPECT_EQ(pOne->GetPrototype().nItems(), 1);
    EXPECT_EQ(pTwo->GetPrototype().nItems(), 2);
}

// The interface changes only on purpose: the registered raw names and their
// C signatures must match the checked-in list.
TEST(CExtManager, RegisteredRawFunctionsMatchTheCheckedInList)
{
    // Nothing is provided here, because the test looks at the raw functions alone.
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    std::set<std::string> registered;
    for (const std::string& name : Leaves("Extensions.Functions.Core", VarID_FARPROC))
        registered.insert(name);

    std::ostringstream dump;
// The type name is pasted together from family and name, so each entry needs a matching
// qel_family_name_fn type. The test for registration happens at run time, so Signature is compiled
// for pending entries as well and their types need a TypeText entry too. The lines follow the
// order of QEL_RAW_FUNCTIONS, not that of the tree.
#define M4TR_DUMP_RAW(family, name, sdkSlot)                                                                          \
    if (registered.count(#family "." #name))                                                                          \
        dump << #family "." #name " " << Signature(static_cast<qel_##family##_##name##_fn>(nullptr)) << "\n";
    QEL_RAW_FUNCTIONS(M4TR_DUMP_RAW)
#undef M4TR_DUMP_RAW

    std::ifstream in(std::string(M4TR_TEST_DATA_DIR) + "/host/raw_functions.txt", std::ios::binary);
    // If the list cannot be opened this stays empty, and the test fails with every registered
    // function shown as added.
    std::stringstream expected;
    expected << in.rdbuf();
    // Compares the whole text, so order and line ends count too. The file is opened as binary, and
    // with "\r\n" in it each line would differ.
    if (dump.str() != expected.str())
    {
        // Name the lines that differ; the whole list follows for copying.
        auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            std::istringstream stream(text);
            for (std::string line; std::getline(stream, line);)
                out.push_back(line);
            return out;
        };
        const auto now = lines(dump.str());
        const auto then = lines(expected.str());
        // Stays empty when the same lines only stand in another order or the last line break is
        // absent. The full dump below is then the only guide.
        std::string diff;
        // Plus marks a line that is registered but not in the file, minus the reverse. A changed
        // signature therefore shows up once with each sign.
        for (const auto& line : now)
            if (std::find(then.begin(), then.end(), line) == then.end())
                diff += "+ " + line + "\n";
        for (const auto& line : then)
            if (std::find(now.begin(), now.end(), line) == now.end())
                diff += "- " + line + "\n";
        ADD_FAILURE() << "The raw interface differs from tests/data/host/raw_functions.txt; update the file when the "
                         "change is on purpose.\n"
                      << diff << "Registered now:\n"
                      << dump.str();
    }
}
