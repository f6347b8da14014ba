#pragma once
// The backup plug-in with its area exporter, the script plug-in and the map
// formats, loaded through the extension manager into a temporary project.
// Helpers call the plug-in's registered functions and read its record list.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CalcTestSupport.h"
#include "HostFnTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/HostFn_Common.h"
#include "support/MessageBoxRecorder.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
// What the restore scripts passed to "test.restored".
inline std::vector<std::string>& RestoredTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

inline bool RestoreScriptRan(CVar*, CVar* pArgs)
{
    std::string text;
    CVar* pItem = nullptr;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemI(0, &pItem) || !pItem->GetValue(&text))
        return false;
    RestoredTexts().push_back(text);
    return true;
}

// Polls the condition until it holds; false once a generous limit has
// passed, so that a loaded machine slows a test down instead of failing it
// while a broken one still ends. For what the backup's writer thread does.
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class BackupPluginTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The native format alone, or after the height-field format, which
        // is then the height field's active format and holds 16-bit samples.
        const auto names = {std::string("M4TRio_HFF"), std::string("M4TRio_Native"), std::string("QelScript"),
                            std::string("M4TRio_Backup"), std::string("M4TRio_ExportArea")};
        for (const std::string& name : names)
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        EnsureHostFnTypes();
        static const bool services =
            VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        ASSERT_TRUE(RegisterHostFunctionsOnce() && services);
        // The program keeps its presets in this list of the settings tree;
        // each test starts with none.
        SettingsTree().DeleteItemA("Presets");
        void* pPresets = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Presets", &pPresets));
        MakeResources();
        if (WithHeightFieldFormat)
            ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_HFF", "M4TRio_Native", "QelScript", "M4TRio_Backup",
                                                      "M4TRio_ExportArea"}));
        else if (WithAreaExporter)
            ASSERT_TRUE(Plugins.Load(Env.Env.Root(),
                                     {"M4TRio_Native", "QelScript", "M4TRio_Backup", "M4TRio_ExportArea"}));
        else
            ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_Native", "QelScript", "M4TRio_Backup"}));
        SetFunctionRegistry(Plugins.Manager());
        // Restore scripts call this to show that they ran.
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        ASSERT_TRUE(prototype.GetList()->Create(VarID_string, "text"));
        ASSERT_NE(
            Plugins.Manager()->LoadQelFuncLocal(&RestoreScriptRan, "test.restored", VarID_void, &prototype),
            nullptr);
        RestoredTexts().clear();
        ASSERT_TRUE(Group().InitMapList());
        const std::filesystem::path temp = Env.Env.Root() / "temp";
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
        ProgramState().TempDir = temp.string();
        // The record list is made first, so it is the plug-in's first list.
        ASSERT_EQ(Count(), 0);
    }
    void TearDown() override
    {
        // What the plug-ins reported, for a failed test's reader.
        if (HasFailure())
            for (const std::string& e : Errors())
                std::fprintf(stderr, "reported: %s\n", e.c_str());
        // The program clears the records before it frees the project: the
        // writer of a stroke's blocks ends there, not under the unload.
        CQelFunc* pClear = nullptr;
        if (Plugins.Manager() && Plugins.Manager()->GetQelFunc("M4TRio_Backup.ClearRecords", &pClear) && pClear)
            (void)pClear->CallFunction(nullptr, nullptr);
        Plugins.Unload(&Registry);
        SettingsTree().DeleteItemA("Presets");
        ProjectTest::TearDown();
    }

    CQelFunc* Func(const std::string& name)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(("M4TRio_Backup." + name).c_str(), &pFunc)) << name;
        return pFunc;
    }
    // A function with a bool result; nullopt when the call itself failed.
    std::optional<bool> CallBool(const std::string& name, ArgList& args)
    {
        Rval<bool> rval(VarID_bool, true);
        CQelFunc* pFunc = Func(name);
        if (!pFunc || !pFunc->CallFunction(args.Get(), rval.Get()))
            return std::nullopt;
        return rval.Value();
    }
    // A void function; the call's own success.
    bool CallVoid(const std::string& name)
    {
        CQelFunc* pFunc = Func(name);
        return pFunc && pFunc->CallFunction(nullptr, nullptr);
    }
    int Count()
    {
        Rval<int32_t> rval(VarID_int, -1);
        CQelFunc* pFunc = Func("GetRecordCount");
        EXPECT_TRUE(pFunc && pFunc->CallFunction(nullptr, rval.Get()));
        return rval.Value();
    }
    std::string RecordName(int index)
    {
        Rval<std::string> rval(VarID_string);
        ArgList args;
        args.Int(index, "index");
        CQelFunc* pFunc = Func("GetRecordName");
        EXPECT_TRUE(pFunc && pFunc->CallFunction(args.Get(), rval.Get())) << index;
        return rval.Value();
    }
    // BackupMapList2 of the names; its result.
    std::optional<bool> Backup(const std::string& names, const std::string& record = "", uint32_t flags = 0,
                               const std::string& script = "")
    {
        ArgList args;
        args.Str(names, "MapNames")
            .Str(record, "RecordName")
            .Uint(flags, "Flags")
            .Str(script, "RestoreScript");
        return CallBool("BackupMapList2", args);
    }
    std::optional<bool> BackupArea(const std::string& map, int x0, int y0, int cx, int cy)
    {
        ArgList args;
        args.Str(map, "MapName")
            .Int(x0, "x0")
            .Int(y0, "y0")
            .Int(cx, "cx")
            .Int(cy, "cy")
            .Str("", "RecordName");
        args.Uint(0, "Flags").Str("", "RestoreScript");
        return CallBool("BackupMapArea", args);
    }

    // The plug-in's record list, as the host keeps it.
    CVarList* Records()
    {
        CVar* pTemp = nullptr;
        if (!SettingsTree().GetItemA("Qelmite.mem.temp.M4TRio_Backup", &pTemp) || !pTemp->GetList())
            return nullptr;
        CVar* pFirst = nullptr;
        return pTemp->GetList()->GetItemI(0, &pFirst) && pFirst->GetList() ? pFirst->GetList() : nullptr;
    }
    CVarList* Record(int index)
    {
        CVar* pRecord = nullptr;
        return Records() && Records()->GetItemI(index, &pRecord) ? pRecord->GetList() : nullptr;
    }
    // Map entry i of record r.
    CVarList* Entry(int r, int i)
    {
        CVar* pList = nullptr;
        CVar* pEntry = nullptr;
        CVarList* pRecord = Record(r);
        return pRecord && pRecord->GetItemA("MapList", &pList) && pList->GetList() &&
                       pList->GetList()->GetItemI(i, &pEntry)
                   ? pEntry->GetList()
                   : nullptr;
    }
    int EntryCount(int r)
    {
        CVar* pList = nullptr;
        CVarList* pRecord = Record(r);
        return pRecord && pRecord->GetItemA("MapList", &pList) ? pList->GetList()->nItems() : 0;
    }
    template <typename T> T Item(CVarList* pList, const char* path, VarID id)
    {
        T value{};
        EXPECT_TRUE(pList && pList->GetItemValueA(path, id, &value)) << path;
        return value;
    }
    std::string Text(CVarList* pList, const char* path)
    {
        return Item<std::string>(pList, path, VarID_string);
    }

    // A height field map of the project filled with f(x, y).
    template <typename F> CMapWrap* FillMap(const char* name, int nx, int ny, F f, int type = MAPTYPE_HF)
    {
        CMapWrap* pMap = Map(name);
        if (!pMap || pMap->GetWidth() != nx || pMap->GetHeight() != ny || pMap->GetMapType() != type)
        {
            if (pMap)
                pMap->FreeMap(false);
            pMap = MakeMap(name, nx, ny, type);
        }
        EXPECT_NE(pMap, nullptr);
        for (int y = 0; pMap && y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const float v = f(x, y);
                pMap->SetPixel(x, y, &v);
            }
        return pMap;
    }
    // A height field mosaic of 40 x 24 pixels in tiles of 16, on its own
    // master file, filled with f(x, y); null after a failed check.
    template <typename F> CMapWrap* FillMosaic(const char* name, const std::filesystem::path& master, F f)
    {
        CMapWrap* pMap = nullptr;
        std::filesystem::create_directories(master.parent_path());
        if (!GetOrCreateMap(name, &pMap) ||
            !pMap->InitMosaic(40, 24, 16, MAPTYPE_HF, name, master.string(), nullptr, 1.0f, false, true))
        {
            ADD_FAILURE() << "cannot make the mosaic " << name;
            return nullptr;
        }
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const float v = f(x, y);
                pMap->SetPixel(x, y, &v);
            }
        return pMap;
    }
    float Pixel(const char* name, int x, int y)
    {
        CMapWrap* pMap = nullptr;
        float v = -1;
        EXPECT_TRUE(GetMap(name, &pMap) && pMap->GetPixel(x, y, &v)) << name << " " << x << "," << y;
        return v;
    }
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }

    // Set in a fixture's constructor. Without the area exporter a test may
    // register its own "map.ExportArea2".
    bool WithHeightFieldFormat = false;
    bool WithAreaExporter = true;
    LoadedPlugins Plugins;
    MessageBoxRecorder Boxes{1};
};
} // namespace m4tr::test
