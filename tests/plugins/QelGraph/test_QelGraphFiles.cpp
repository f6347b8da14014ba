// Graph files with the filter plug-ins' classes: values kept, graphs loaded
// and run by the graph plug-in, and the plug-in's shutdown during a run.
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <thread>

#include "QgTestEnv.h"
#include "host/CExtDLL.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

using namespace qg_test;

namespace
{
// Reads in binary mode, so that no byte is translated. A file that cannot be opened gives an empty
// string and no error, so callers must check for empty before they compare.
std::string GfBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QgFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(G.Load("M4TRio_HFF")) << G.Env.LogText();
        ASSERT_TRUE(G.LoadAll()) << G.Env.LogText();
        G.Env.ClearReports();
    }
    QgEnv G;
};
} // namespace

TEST_F(QgFiles, EveryConstantKeepsItsValueInASavedGraph)
{
    // The numbers are picked to show a wrong width or sign. 200 does not fit a signed byte; 60000
    // read as a signed short would be -5536; 4000000000 is above the signed 32-bit limit;
    // -5000000000 needs 64 bits. One third has no exact binary form, so a double written with too
    // few digits would come back changed.
    const uint8_t colour[3] = {10, 20, 30};
    const bool yes = true;
    const uint8_t byte = 200;
    const int16_t shortValue = -300;
    const uint16_t ushortValue = 60000;
    const int32_t intValue = -70000;
    const uint32_t uintValue = 4000000000u;
    const int64_t int64Value = -5000000000LL;
    const float floatValue = 2.5f;
    const double doubleValue = 1.0 / 3.0;
    // The value pointers refer to the locals above, and size is the number of bytes to compare
    // after loading. The string row has size 0 because it is set and compared as text; its text
    // holds characters that markup treats specially.
    const struct
    {
        const char* cls;
        int32_t type;
        const void* value;
        size_t size;
    } rows[] = {
        {"Variable.bool", qVarID_bool, &yes, sizeof yes},
        {"Variable.byte", qVarID_byte, &byte, sizeof byte},
        {"Variable.short", qVarID_short, &shortValue, sizeof shortValue},
        {"Variable.ushort", qVarID_ushort, &ushortValue, sizeof ushortValue},
        {"Variable.int", qVarID_int, &intValue, sizeof intValue},
        {"Variable.uint", qVarID_uint, &uintValue, sizeof uintValue},
        {"Variable.int64", qVarID_int64, &int64Value, sizeof int64Value},
        {"Variable.float", qVarID_float, &floatValue, sizeof floatValue},
        {"Variable.double", qVarID_double, &doubleValue, sizeof doubleValue},
        {"Variable.string", qVarID_string, "a <text> & \"quotes\"", 0},
        {"Variable.colour", qVarID_colour, colour, sizeof colour},
    };
    for (const auto& r : rows)
    {
        CqFilter f;
        ASSERT_TRUE(G.Add(r.cls, f)) << r.cls;
        const qelVar hValue = qlist_GetItemA(f.GetOptionsList(), "Value");
        if (r.type == qVarID_string)
            ASSERT_TRUE(qstr_SetText(hValue, static_cast<const char*>(r.value)));
        else
            ASSERT_TRUE(qvar_SetValueEx(hValue, r.type, r.value)) << r.cls;
    }
    const fs::path file = G.Env.Root() / "constants.qgraph";
    ASSERT_TRUE(G.Graph.SaveAs(file.string().c_str())) << G.Env.LogText();
    // A second graph receives the file, so the values checked below cannot be those still held by
    // G.Graph.
    CqGraph back;
    ASSERT_TRUE(back.Create());
    ASSERT_TRUE(back.Load(file.string().c_str())) << G.Env.LogText();
    // One filter for each row. This must stop the test on a mismatch, because the loop indexes the
    // rows and the loaded filters with the same number and so also checks that the file keeps
    // their order.
    ASSERT_EQ(back.nFilters(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const auto& r = rows[i];
        CqFilter f;
        ASSERT_TRUE(back.GetFilter(f, i));
        EXPECT_STREQ(f.GetClassName(), r.cls);
        const qelVar hValue = qlist_GetItemA(f.GetOptionsList(), "Value");
        // The type is checked before the read, so a value that came back under another type is not
        // hidden by a conversion.
        ASSERT_EQ(qvar_GetTypeID(hValue), r.type) << r.cls;
        if (r.type == qVarID_string)
        {
            EXPECT_EQ(QgText(hValue), static_cast<const char*>(r.value));
            continue;
        }
        // Compares raw bytes, so float and double must match to the last bit and not just nearly.
        std::vector<uint8_t> got(r.size);
        ASSERT_TRUE(qvar_GetValueEx(hValue, r.type, got.data())) << r.cls;
        EXPECT_EQ(got, std::vector<uint8_t>(static_cast<const uint8_t*>(r.value),
                                            static_cast<const uint8_t*>(r.value) + r.size))
            << r.cls;
    }
    ASSERT_TRUE(back.Delete());
}

TEST_F(QgFiles, AGraphOfTheThreePluginsRunsAgainFromItsFile)
{
    ASSERT_TRUE(MapGroupOrNull() && MapGroupOrNull()->InitMapList());
    CqMap hf;
    ASSERT_TRUE(hf.Attach(qproj_GetOrCreateMap("HF")));
    ASSERT_TRUE(qmap_Init(hf.GetHandle(), 5, 3, 20, 1.0f, false));
    // Fills the 5 by 3 map row by row with the square of the index: i = 7 goes to x 2, y 1 with
    // the value 49. The uneven heights make a shifted or swapped pixel change the saved file.
    for (int i = 0; i < 15; ++i)
    {
        const float z = float(i * i);
        ASSERT_TRUE(hf.SetPixel(i % 5, i / 5, &z));
    }
    const fs::path output = G.Env.Root() / "out.hff";
    CqFilter script, name, save;
    ASSERT_TRUE(G.Add("Advanced.QelScript", script));
    ASSERT_TRUE(G.Add("Variable.string", name));
    ASSERT_TRUE(G.Add("File.SaveMapFile", save));
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(name.GetOptionsList(), "Value"), output.string().c_str()));
    // The script looks the map up by its name when it runs, and hands it on through out0. The
    // graph file therefore carries the name and not the pixels, and the second run needs the map
    // "HF" to be still in the project.
    ASSERT_TRUE(
        qstr_SetText(qlist_GetItemA(script.GetOptionsList(), "Script"), "set out0 <GetMap \"HF\">\nreturn true"));
    // The save filter takes the map on input 0 and the file path on input 1.
    ASSERT_EQ(G.Connect(script, 0, save, 0), 0);
    ASSERT_EQ(G.Connect(name, 0, save, 1), 0);
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    const std::string first = GfBytes(output);
    // Two unreadable files would both read as empty and compare equal at the end, so the first
    // result must have content.
    ASSERT_FALSE(first.empty());
    const fs::path file = G.Env.Root() / "three.qgraph";
    ASSERT_TRUE(G.Graph.SaveAs(file.string().c_str())) << G.Env.LogText();
    // With the first output gone, the comparison below can succeed only if the second run writes
    // the file again.
    fs::remove(output);

    bool result = false;
    // From here on the graph plug-in's own graph is used, not G.Graph. CallBool itself tells
    // whether the call went through, and result holds what the function returned, so both are
    // checked.
    ASSERT_TRUE(G.CallBool("QelGraph.LoadGraphFile", {file.string()}, &result));
    ASSERT_TRUE(result) << G.Env.LogText();
    ASSERT_TRUE(G.CallBool("QelGraph.RunGraph", {}, &result));
    EXPECT_TRUE(result) << G.Env.LogText();
    EXPECT_EQ(GfBytes(output), first);
}

namespace
{
// A class whose render waits, in the run's thread, until the run is asked to
// stop: it stands for a long render when the plug-in shuts down.
std::atomic<bool> g_GfRendering{false};
// Starts as true, the failing value, so that a render which never reaches its check cannot let the
// test pass.
std::atomic<bool> g_GfDeletedDuringRender{true};
// The render is a plain function without a context argument, so it reaches the test's log through
// this pointer, which the test sets before the run.
sdk_test::SdkEnv* g_GfEnv = nullptr;

// Takes the filter handle from argument 0 and gives the filter one int output. AddPin returns the
// new pin's index, so 0 means that it was added as the first. The chain stops at the first
// failure; that outcome goes into pRval, while the function's own return tells whether it could be
// stored.
bool GfSlowCreate(CVar* pRval, CVar* pArgs)
{
    qelVar hFilter = nullptr;
    CqFilter filter;
    CqVar value;
    bool ok = qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 0), qVarID_hvar, &hFilter) && filter.Attach(hFilter) &&
              value.Create(qVarID_int) && filter.AddPin("Out", QF_PIN_OUTPUT, value.GetHandle()) == 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &ok);
}

// Runs on the thread that called RunGraph. It finds the graph through its filter, so the state it
// polls is that of the graph being run.
bool GfSlowRender(CVar* pRval, CVar* pArgs)
{
    qelVar hFilter = nullptr;
    CqFilter filter;
    CqGraph graph;
    if (!qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 0), qVarID_hvar, &hFilter) || !filter.Attach(hFilter) ||
        !graph.Attach(filter.GetGraph()))
        return false;
    // Releases the test's thread, which waits for this flag before it calls the shutdown. Set any
    // earlier, the shutdown could arrive before the render had a graph to watch.
    g_GfRendering = true;
    // Bounded only so that a broken shutdown fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (graph.GetRunState() != QG_RUNSTATE_ABORT && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    // The graph record must still be there while its filter renders.
    g_GfDeletedDuringRender = g_GfEnv->LogText().find("QelGraph::Shutdown - deleting graph") != std::string::npos;
    // The result is an int because the function is registered with that return type.
    const int32_t zero = 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &zero);
}

// Describes the arguments as a list with one named entry each, in call order, since the functions
// read them by index. The pairs hold the name first, while Create takes the type first.
bool GfRegister(CExtManager& manager, HostFuncProc proc, const char* name, VarID returnID,
                std::vector<std::pair<const char*, VarID>> args)
{
    CVar proto;
    if (!proto.Create(VarID_varlist, "Args"))
        return false;
    for (const auto& a : args)
        if (!proto.GetList()->Create(a.second, a.first))
            return false;
    return manager.LoadQelFuncLocal(proc, name, returnID, &proto) != nullptr;
}
} // namespace

TEST_F(QgFiles, ShutdownDuringARunStopsTheGraphBeforeDeletingIt)
{
    g_GfEnv = &G.Env;
    // The flags outlive a test, so they are set again here in case the test runs more than once in
    // one process.
    g_GfRendering = false;
    g_GfDeletedDuringRender = true;
    ASSERT_TRUE(GfRegister(G.Env.Manager, GfSlowCreate, "Test.Slow.Create", VarID_bool,
                           {{"hFilter", VarID_hvar}, {"Flags", VarID_uint}}));
    ASSERT_TRUE(GfRegister(G.Env.Manager, GfSlowRender, "Test.Slow.Render", VarID_int, {{"hFilter", VarID_hvar}}));
    // The class refers to its functions by name, so both must be registered with the host before
    // this call.
    ASSERT_TRUE(G.Factory.RegisterFilter("Test.Slow", "Test.Slow.Create", "Test.Slow.Render", nullptr, nullptr,
                                         nullptr, 0));
    CqFilter slow, script;
    ASSERT_TRUE(G.Add("Test.Slow", slow));
    ASSERT_TRUE(G.Add("Advanced.QelScript", script));
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(script.GetOptionsList(), "Script"), "return true"));
    // The script consumes the slow filter's output, so that the slow filter is rendered.
    ASSERT_EQ(G.Connect(slow, 0, script, 0), 0);
    const fs::path file = G.Env.Root() / "slow.qgraph";
    ASSERT_TRUE(G.Graph.SaveAs(file.string().c_str()));
    bool loaded = false;
    // The graph goes through a file because the shutdown handles the plug-in's own graph, and not
    // the one built in G.Graph.
    ASSERT_TRUE(G.CallBool("QelGraph.LoadGraphFile", {file.string()}, &loaded));
    ASSERT_TRUE(loaded) << G.Env.LogText();

    std::atomic<bool> ran{false};
    // RunGraph does not return while the slow render waits, so it needs its own thread; this one
    // must stay free to call the shutdown that ends the wait.
    std::thread run([&] { ran = G.CallBool("QelGraph.RunGraph"); });
    while (!g_GfRendering)
        std::this_thread::yield();
    // The plug-in's own shutdown entry, as the host calls it at exit.
    const fs::path lib = G.Env.ExtDir / "QelGraph_x64.qel";
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the entry found is that
    // of the running instance with its graph, not of a fresh copy. It also adds a reference, which
    // dlclose gives back below.
    void* handle = dlopen(lib.string().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto shutdown = reinterpret_cast<void (*)()>(dlsym(handle, "qelShutdown"));
    ASSERT_NE(shutdown, nullptr);
    shutdown();
    // The flags and the log are read after the join, when the render has finished writing them.
    run.join();
    dlclose(handle);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(g_GfDeletedDuringRender);
    const std::string log = G.Env.LogText();
    // The log is searched as one text, so a smaller position means an earlier entry: stopping has
    // to come before deleting.
    const size_t stopping = log.find("QelGraph::Shutdown - stopping graph");
    ASSERT_NE(stopping, std::string::npos) << log;
    EXPECT_LT(stopping, log.find("QelGraph::Shutdown - deleting graph"));
    EXPECT_NE(log.find("QelGraph::Shutdown - done!"), std::string::npos);
}
