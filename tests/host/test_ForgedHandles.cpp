// Handles that name no live object of the right kind, handed to the host by
// the test plug-in "Forger" through the raw functions it bound with the finder:
// each call gives the function's failure value and one "invalid handle"
// report, and nothing of the host's data is touched.
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "vars/SettingsTree.h"

using namespace host_test;

namespace
{
struct Case
{
    const char* function; // raw name
    const char* handle;   // what the plug-in passes (see plugins/forger.c)
    const char* result;   // what the call gives, as text
};

// One raw function of each family; "live" rows show that the same call goes
// through with a good handle, so that a refusal is the handle's doing.
const std::vector<Case> kCases = {
    {"var.SetValue", "live", "true"},
    {"var.SetValue", "deleted", "false"},
    {"var.SetValue", "freeditem", "false"},
    {"var.SetValue", "0x1234", "false"},
    {"var.SetValue", "ones", "false"},
    {"list.CreateItem", "live", "set"},
    {"list.CreateItem", "deleted", "null"},
    {"list.CreateItem", "freeditem", "null"},
    {"list.CreateItem", "0x1234", "null"},
    {"list.CreateItem", "ones", "null"},
    {"str.SetText", "live", "true"},
    {"str.SetText", "deleted", "false"},
    {"str.SetText", "freeditem", "false"},
    {"str.SetText", "0x1234", "false"},
    {"str.SetText", "ones", "false"},
    {"map.SetPixel", "live", "true"},
    {"map.SetPixel", "deleted", "false"},
    {"map.SetPixel", "freeditem", "false"},
    {"map.SetPixel", "0x1234", "false"},
    {"map.SetPixel", "ones", "false"},
    {"tile.SetPixel", "live", "true"},
    {"tile.SetPixel", "staletile", "false"},
    {"tile.SetPixel", "mapastile", "false"},
    {"tile.SetPixel", "0x1234", "false"},
    {"tile.SetPixel", "ones", "false"},
    {"combosel.AddOptionA", "live", "0"},
    {"combosel.AddOptionA", "deleted", "-1"},
    {"combosel.AddOptionA", "freeditem", "-1"},
    {"combosel.AddOptionA", "0x1234", "-1"},
    {"combosel.AddOptionA", "ones", "-1"},
    {"filesel.InitFS", "live", "true"},
    {"filesel.InitFS", "deleted", "false"},
    {"filesel.InitFS", "freeditem", "false"},
    {"filesel.InitFS", "0x1234", "false"},
    {"filesel.InitFS", "ones", "false"},
    {"format.GetFlags", "live", "63"}, // a new record allows everything
    {"format.GetFlags", "deleted", "0"},
    {"format.GetFlags", "freeditem", "0"},
    {"format.GetFlags", "0x1234", "0"},
    {"format.GetFlags", "ones", "0"},
    {"buffer.SetValue", "live", "true"},
    {"buffer.SetValue", "deleted", "false"},
    {"buffer.SetValue", "freeditem", "false"},
    {"buffer.SetValue", "0x1234", "false"},
    {"buffer.SetValue", "ones", "false"},
    {"progbox.SetTitle", "live", "true"},
    {"progbox.SetTitle", "deleted", "false"},
    {"progbox.SetTitle", "freeditem", "false"},
    {"progbox.SetTitle", "0x1234", "false"},
    {"progbox.SetTitle", "ones", "false"},
    // The plug-in id is a handle too.
    {"app.GetFuncHandle", "live", "set"},
    {"app.GetFuncHandle", "deleted", "null"},
    {"app.GetFuncHandle", "freeditem", "null"},
    {"app.GetFuncHandle", "0x1234", "null"},
    {"app.GetFuncHandle", "ones", "null"},
    // The host goes on.
    {"var.SetValue", "live", "true"},
};

// "var.SetValue" -> "ExtFunc_var_SetValue error:\r\n - invalid handle"
std::string InvalidHandleReport(const std::string& function)
{
    std::string name = function;
    name[name.find('.')] = '_';
    return "ExtFunc_" + name + " error:\r\n - invalid handle";
}

std::vector<float> Pixels(CMapWrap& map)
{
    std::vector<float> pixels;
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            float h = 0.0f;
            EXPECT_TRUE(map.GetPixel(x, y, &h));
            pixels.push_back(h);
        }
    return pixels;
}
} // namespace

TEST(ForgedHandles, EachFamilyRefusesHandlesOfNoLiveObjectOnceAndLeavesTheMapsAlone)
{
    HostEnv env;
    env.Manager.RegisterHostFunctions();
    env.Install("Forger", "Forger");
    ASSERT_TRUE(env.Manager.LoadDLL("Forger"));
    CQelFunc* pCall = nullptr;
    ASSERT_TRUE(env.Manager.GetQelFunc("Forger.Call", &pCall));

    // A map of the host's that the plug-in can find by name, with pixels that
    // must come through unchanged.
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().CreateDataEx(VarID_map, "Qelmite.mem.shared.ForgedMap", &pData));
    auto* pMap = static_cast<CMapWrap*>(pData);
    ASSERT_TRUE(pMap->InitMap(64, 64, MAPTYPE_HF, 1.0f, false));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float h = static_cast<float>(x * 3 + y * 7);
            ASSERT_TRUE(pMap->SetPixel(x, y, &h));
        }
    const std::vector<float> before = Pixels(*pMap);

    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.function) + " with " + c.handle);
        CVar args;
        CVar rval;
        ASSERT_TRUE(args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(rval.Create(VarID_varlist, "rval"));
        for (const std::string text : {c.function, c.handle})
            ASSERT_TRUE(args.GetList()->AddValue(VarID_string, nullptr, &text));
        const size_t reports = env.ErrorCount();

        if (!pCall->CallFunction(&args, &rval))
        {
            ADD_FAILURE() << "the plug-in could not make the handle or call the function";
            continue;
        }
        std::string result;
        EXPECT_TRUE(rval.GetList()->GetItemValueA("Result", VarID_string, &result));
        EXPECT_EQ(result, c.result);

        const std::vector<std::string> errors = env.Errors();
        if (std::string(c.handle) == "live")
        {
            EXPECT_EQ(errors.size(), reports);
            continue;
        }
        EXPECT_EQ(errors.size(), reports + 1);
        if (errors.size() > reports)
        {
            EXPECT_NE(errors[reports].find(InvalidHandleReport(c.function)), std::string::npos) << errors[reports];
        }
    }

    EXPECT_EQ(Pixels(*pMap), before);
    // The plug-in's list of temporary variables holds nothing left over.
    CVarList* pTemp = nullptr;
    if (SettingsTree().GetItemDataA("Qelmite.mem.temp.Forger", VarID_varlist, reinterpret_cast<void**>(&pTemp)))
    {
        EXPECT_EQ(pTemp->nItems(), 0);
    }
}
