// The raw host interface as a plug-in sees it: every case runs inside the
// test plug-in "Probe", which calls the host through the function pointers
// it bound by name, and reports what it got back in a result list.
#include <limits>

#include "HostTestSupport.h"
#include "base/ProgramState.h"
#include "host/ExtFunc.h"
#include "maps/CMapWrap.h"
#include "vars/SettingsTree.h"
#include "host/CExtDLL.h"

using namespace host_test;

namespace
{
// Loads the plug-in anew for each test and gives it an argument list and a result list. Args is
// not emptied between calls, so a test that runs two functions passes the same arguments to both.
class ProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Env.Manager.RegisterHostFunctions();
        Env.Install("Probe", "Probe");
        ASSERT_TRUE(Env.Manager.LoadDLL("Probe"));
        ASSERT_TRUE(SettingsTree().GetItemA("Extensions.DllHandles.Probe", &ProbeVar));
        ASSERT_TRUE(Args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(Result.Create(VarID_varlist, "rval"));
    }

    // Calls "Probe.<function>" with Args; the results land in Result.
    bool Run(const char* function)
    {
        CQelFunc* pFunc = nullptr;
        // False means either that the function is not registered or that its call failed, so tests
        // assert on Run before they read Result.
        if (!Env.Manager.GetQelFunc((std::string("Probe.") + function).c_str(), &pFunc))
            return false;
        return pFunc->CallFunction(&Args, &Result);
    }
    void AddHandle(CVar* pVar)
    {
        // The value of a handle item is the pointer itself, so the address of the pointer is
        // passed.
        ASSERT_TRUE(Args.GetList()->AddValue(VarID_hvar, nullptr, &pVar));
    }
    void AddText(const std::string& text)
    {
        ASSERT_TRUE(Args.GetList()->AddValue(VarID_string, nullptr, &text));
    }
    template <typename T>
    T Get(const char* name, VarID id)
    {
        // If the item is missing or has another type, the test is marked as failed but goes on
        // with zero, false or null instead of an undefined value.
        T value{};
        EXPECT_TRUE(Result.GetList()->GetItemValueA(name, id, &value)) << name;
        return value;
    }
    bool GetBool(const char* name) { return Get<bool>(name, VarID_bool); }
    CVar* GetHandle(const char* name) { return Get<CVar*>(name, VarID_hvar); }

    HostEnv Env;
    CVar* ProbeVar = nullptr;
    CVar Args;
    CVar Result;
};

// A map variable of the settings tree, initialised by the caller.
CMapWrap* NewMap(const char* name, CVar** ppVar)
{
    // The tree gives the map object and the variable that holds it in two separate calls on the
    // same path. Both belong to the tree, so a test must not delete them.
    void* pData = nullptr;
    EXPECT_TRUE(SettingsTree().CreateDataEx(VarID_map, (std::string("Test.") + name).c_str(), &pData));
    EXPECT_TRUE(SettingsTree().GetItemA((std::string("Test.") + name).c_str(), ppVar));
    return static_cast<CMapWrap*>(pData);
}
} // namespace

TEST_F(ProbeTest, VarCreateNeedsAPluginIdAndFillsThePluginsTempList)
{
    ASSERT_TRUE(Run("VarCreate"));
    EXPECT_EQ(GetHandle("NullID"), nullptr);
    EXPECT_EQ(GetHandle("NonPluginID"), nullptr);
    // Both ids were refused with a null handle alone, without any report.
    EXPECT_EQ(Env.ErrorCount(), 0u);

    CVar* pFirst = GetHandle("First");
    CVar* pSecond = GetHandle("Second");
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pFirst, pSecond);
    void* pData = nullptr;
    // Variables made by a plug-in are kept in a temporary list under the plug-in's own name.
    ASSERT_TRUE(SettingsTree().GetItemDataA("Qelmite.mem.temp.Probe", VarID_varlist, &pData));
    auto* pTemp = static_cast<CVarList*>(pData);
    // The prototype list the plug-in made and deleted at start is gone.
    ASSERT_EQ(pTemp->nItems(), 2);
    // The list keeps the order of creation, and the handle given to the plug-in is the listed
    // variable itself.
    EXPECT_EQ(pTemp->GetItemIndex(pFirst), 0);
    EXPECT_EQ(pTemp->GetItemIndex(pSecond), 1);
    EXPECT_TRUE(pFirst->GetName().empty());
    EXPECT_EQ(pFirst->GetTypeID(), VarID_int);
}

TEST_F(ProbeTest, MapRangeAndTileSizeOfADesignMap)
{
    CVar* pMapVar = nullptr;
    CMapWrap* pMap = NewMap("DM", &pMapVar);
    ASSERT_TRUE(pMap->InitMap(8, 8, MAPTYPE_DM, 1.0f, false));
    // The range is set as 16-bit integers here, while the plug-in reads the same range back as
    // floats.
    const int16_t lo = -300;
    const int16_t hi = 1200;
    ASSERT_TRUE(pMap->SetMinMaxAlt(&lo, &hi));
    AddHandle(pMapVar);
    // The second handle is the argument list itself, a valid variable that is not a map.
    AddHandle(&Args);

    ASSERT_TRUE(Run("MapInfo"));
    EXPECT_TRUE(GetBool("MinMaxOk"));
    EXPECT_EQ(Get<float>("Min", VarID_float), -300.0f);
    EXPECT_EQ(Get<float>("Max", VarID_float), 1200.0f);
    // The two failure values differ: -1 for a map without tiles, 0 for a variable that is not a
    // map.
    EXPECT_EQ(Get<int>("TileSize", VarID_int), -1);
    EXPECT_EQ(Get<int>("TileSizeNotMap", VarID_int), 0);
    // A refused scale is reported as refused.
    EXPECT_FALSE(GetBool("SetScaleZero"));
    EXPECT_TRUE(GetBool("SetRangeEqual"));
    EXPECT_TRUE(GetBool("SetRangeDiffer"));
}

// A design map keeps its range in 16 bits: values are truncated towards zero
// and a value that does not fit is refused with a report, the range kept.
TEST(RawInterface, DesignMapRangeMustFitSixteenBits)
{
    HostEnv env;
    CVar* pMapVar = nullptr;
    CMapWrap* pMap = NewMap("DMRange", &pMapVar);
    ASSERT_TRUE(pMap->InitMap(8, 8, MAPTYPE_DM, 1.0f, false));
    const auto hMap = ToHandle(pMapVar);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second row shows the truncation: -32768.9 becomes -32768 and just fits, where rounding
    // would give -32769 and be refused. NaN does not fit either, as it has no integer value.
    const struct
    {
        float lo, hi;
        bool ok;
        // What must be read back afterwards: the new range, or -1 to 1 where the call is refused.
        float storedLo, storedHi;
    } cases[] = {
        {-300.0f, 1200.0f, true, -300.0f, 1200.0f},
        {-32768.9f, 32767.9f, true, -32768.0f, 32767.0f},
        {-32769.0f, 0.0f, false, -1.0f, 1.0f},
        {0.0f, 32768.0f, false, -1.0f, 1.0f},
        {-1e9f, 1e9f, false, -1.0f, 1.0f},
        {nan, 5.0f, false, -1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        const int16_t lo = -1, hi = 1;
        // Each row starts again from -1 to 1, so a refused row can be seen to have left the range
        // alone and cannot inherit the values of the row before.
        ASSERT_TRUE(pMap->SetMinMaxAlt(&lo, &hi));
        const size_t before = env.ErrorCount();
        EXPECT_EQ(ExtFunc_map_SetMinMaxAlt(nullptr, hMap, &c.lo, &c.hi), c.ok);
        // A refusal makes exactly one report, an accepted range none.
        EXPECT_EQ(env.ErrorCount(), before + (c.ok ? 0 : 1));
        float outLo = 0.0f, outHi = 0.0f;
        ASSERT_TRUE(ExtFunc_map_GetMinMaxAlt(nullptr, hMap, &outLo, &outHi));
        EXPECT_EQ(outLo, c.storedLo);
        EXPECT_EQ(outHi, c.storedHi);
    }
    // The text names the range that was asked for, here from the row 0 to 32768. It ends with "in
    // core" because the calls were made with a null plug-in id.
    EXPECT_TRUE(env.ErrorContains("ExtFunc_map_SetMinMaxAlt error:\r\n - altitude range 0 to 32768 does not fit a design map "
                                  "(-32768 to 32767) (in core)"));
}

TEST_F(ProbeTest, RangeOfAWaterMapCannotBeSetButCanBeInvalidated)
{
    CVar* pMapVar = nullptr;
    CMapWrap* pMap = NewMap("WM", &pMapVar);
    ASSERT_TRUE(pMap->InitMap(8, 8, MAPTYPE_WM, 1.0f, false));
    AddHandle(pMapVar);
    AddHandle(&Args);
    ASSERT_TRUE(Run("MapInfo"));
    // The same probe function as for the design map, but only the call with equal limits succeeds
    // here; a real range is refused.
    EXPECT_TRUE(GetBool("SetRangeEqual"));
    EXPECT_FALSE(GetBool("SetRangeDiffer"));
}

TEST_F(ProbeTest, TilePixelsNeedTheTileLocked)
{
    CVar* pMapVar = nullptr;
    CMapWrap* pMap = NewMap("Mosaic", &pMapVar);
    // A 64 by 64 map in tiles of 32 gives two tiles in each direction.
    ASSERT_TRUE(pMap->InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    AddHandle(pMapVar);

    ASSERT_TRUE(Run("Tile"));
    EXPECT_TRUE(GetBool("HaveTile"));
    // The plug-in tries the pointer and the pixel before it locks the tile. Both are refused, and
    // the report names the library that called.
    EXPECT_FALSE(GetBool("PtrUnlocked"));
    EXPECT_TRUE(Env.ErrorContains("tile_GetDataPtr error:\r\n - tile must be locked (in Probe_x64.qel)"));
    EXPECT_FALSE(GetBool("SetPixelUnlocked"));
    EXPECT_TRUE(Env.ErrorContains("ExtFunc_tile_SetPixel error:\r\n - tile must be locked (in Probe_x64.qel)"));
    EXPECT_TRUE(GetBool("Lock"));
    EXPECT_TRUE(GetBool("PtrLocked"));
    EXPECT_TRUE(GetBool("SetPixelLocked"));
    EXPECT_TRUE(GetBool("Unlock"));

    MosaicTile* pTile = pMap->GetMosaic()->GetTilePtr(0);
    // Writing through the locked tile has to mark it as modified, or the change could be lost when
    // tiles are saved or dropped.
    EXPECT_TRUE(pTile->Modified.load());
    float value = 0.0f;
    // Tile 0 covers map pixels 0 to 31 in both directions, so the map reads at (1, 1) what the
    // plug-in wrote into the tile.
    ASSERT_TRUE(pMap->GetPixel(1, 1, &value));
    EXPECT_EQ(value, 3.5f);
}

TEST_F(ProbeTest, FormatCreateFilesTheFormatOnceUnderItsKey)
{
    ASSERT_TRUE(Run("Format"));
    CVar* pFirst = GetHandle("First");
    ASSERT_NE(pFirst, nullptr);
    CVar* pFiled = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Formats.Project maps.Heightfield.HFF (M4TR)", &pFiled));
    // The handle given to the plug-in is the filed variable itself, not a copy, so later changes
    // through it reach the settings tree.
    EXPECT_EQ(pFiled, pFirst);
    EXPECT_EQ(Get<int>("Flags", VarID_int), 63);
    EXPECT_EQ(Get<std::string>("Ext", VarID_string), "hff");
    EXPECT_TRUE(GetBool("Native"));
    EXPECT_TRUE(GetBool("Mosaic"));
    auto* pConfig = static_cast<CFileConfig*>(pFirst->GetDataPtr());
    EXPECT_TRUE(pConfig->IsPluginFormat);
    EXPECT_EQ(pConfig->PluginName, "Probe");
    EXPECT_EQ(pConfig->FullName, "HFF map");

    // A second format under the same key gets null, and the first stays in place.
    EXPECT_EQ(GetHandle("Repeat"), nullptr);
    EXPECT_NE(GetHandle("Dotted"), nullptr);
    // A dot separates the levels of a settings path, so this key is filed with a dash in its
    // place; otherwise it would make an extra level.
    EXPECT_TRUE(SettingsTree().ItemExistsA("Formats.Project maps.Heightfield.TAR-GZ"));
    EXPECT_EQ(GetHandle("NoPlugin"), nullptr);
    EXPECT_TRUE(Env.HasError("ExtFunc_format_Create error:\r\n - invalid hID (3) (invalid DLL handle too?)"));

    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("Extensions.DllInfo.Probe.Formats", VarID_varlist, &pData));
    auto* pList = static_cast<CVarList*>(pData);
    // Only the two formats that were created are listed; the repeated and the refused one leave no
    // entry. The stored paths leave out the leading "Formats.".
    ASSERT_EQ(pList->nItems(), 2);
    std::string entry;
    ASSERT_TRUE(pList->GetItemValueI(0, VarID_string, &entry));
    EXPECT_EQ(entry, "Project maps.Heightfield.HFF (M4TR)");
}

TEST_F(ProbeTest, PluginTextsReachTheLogAsTheyStand)
{
    // The percent signs would do harm if the text were used as a format string: %s and %n would
    // look for arguments that do not exist.
    const std::string text = "value 100% of %s and %n";
    AddText(text);
    ASSERT_TRUE(Run("Log"));
    EXPECT_NE(Env.LogText().find("\r\n" + text + "\r\n"), std::string::npos);
    EXPECT_TRUE(Env.HasError(text));

    ProgramState().DebugPluginNames = true;
    ASSERT_TRUE(Run("Log"));
    // With the names switched on, the same text gets the plug-in's name in front, in the log as
    // well as in the report.
    EXPECT_NE(Env.LogText().find("\r\nProbe> " + text + "\r\n"), std::string::npos);
    EXPECT_TRUE(Env.HasError("Probe> " + text));
}

TEST_F(ProbeTest, FinderReportsAMissingNameWithThePluginsName)
{
    AddText("map.NoSuchFunction");
    ASSERT_TRUE(Run("Find"));
    // The probe itself ran well; only the lookup inside it came back empty, so Run is true and the
    // item false.
    EXPECT_FALSE(GetBool("Found"));
    EXPECT_TRUE(Env.HasError("ExtFunc_GetFuncHandle error:\r\n - Plugin 'Probe' requestied function "
                             "'map.NoSuchFunction', which was not found"));
}

TEST_F(ProbeTest, ExecuteWithANullReturnHandleLendsAReturnVariable)
{
    // The function to be executed belongs to the same plug-in, so one call into the plug-in runs
    // inside another.
    CVar* pEchoVar = Env.Manager.GetQelFuncVar("Probe.VarCreate");
    ASSERT_NE(pEchoVar, nullptr);
    AddHandle(pEchoVar);
    ASSERT_TRUE(Run("Execute"));
    EXPECT_TRUE(GetBool("Ok1"));
    EXPECT_TRUE(GetBool("Ok2"));
    CVar* pFirst = GetHandle("Rval1");
    ASSERT_NE(pFirst, nullptr);
    // Both calls lend the function's own return variable, so the second result takes the place of
    // the first. A caller who needs a result for longer has to copy it, and must not delete the
    // variable.
    EXPECT_EQ(GetHandle("Rval2"), pFirst);
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Env.Manager.GetQelFunc("Probe.VarCreate", &pFunc));
    EXPECT_EQ(pFirst, pFunc->GetOwnReturnVar());
    // VarCreate reports four items. After two calls there are still four and not eight, so old
    // results do not pile up.
    EXPECT_EQ(pFirst->GetList()->nItems(), 4);
}

TEST_F(ProbeTest, FailedLoadLeavesTheMapAsItWas)
{
    CVar* pMapVar = nullptr;
    CMapWrap* pMap = NewMap("HF", &pMapVar);
    // The size and the marked pixel differ from what a good load brings, so a partial change by
    // the failed load would show.
    ASSERT_TRUE(pMap->InitMap(2, 3, MAPTYPE_HF, 1.0f, false));
    const float kept = 1.25f;
    ASSERT_TRUE(pMap->SetPixel(1, 2, &kept));
    CVar format;
    ASSERT_TRUE(format.Create(VarID_FileConfig, "Probe format"));
    CExtDLL* pDll = nullptr;
    ASSERT_TRUE(Env.Manager.GetDllHandle("Probe", &pDll));

    EXPECT_FALSE(pDll->LoadMapFile(pMapVar, "/tmp/fail.hf", MAPTYPE_HF, &format, true, true));
    EXPECT_EQ(pMap->GetWidth(), 2);
    EXPECT_EQ(pMap->GetHeight(), 3);
    float value = 0.0f;
    ASSERT_TRUE(pMap->GetPixel(1, 2, &value));
    EXPECT_EQ(value, kept);
    EXPECT_NE(Env.LogText().find("CExtDLL::LoadMapFile error\r\n - call to DLL function 'LoadMapFile2' failed"),
              std::string::npos);

    // The same map and format are used again, so the failure before has not spoiled them.
    ASSERT_TRUE(pDll->LoadMapFile(pMapVar, "/tmp/good.hf", MAPTYPE_HF, &format, true, false));
    EXPECT_EQ(pMap->GetWidth(), 4);
    ASSERT_TRUE(pMap->GetPixel(0, 0, &value));
    EXPECT_EQ(value, 7.5f);
    // After a good load the map counts as saved, ready and unmodified, and takes over the path of
    // the file.
    EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(pMap->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_EQ(pMap->GetFilePath(), "/tmp/good.hf");
    // Only the second form of the hook is used when both exist.
    EXPECT_FALSE(Env.Called("Probe:LoadMapFile"));
}

// Null handles give the failure value that fits the return type, which is 0, null or false, and
// make no report, so a plug-in may pass on a failed lookup unchecked.
TEST(RawInterface, NullHandlesFailSilently)
{
    HostEnv env;
    EXPECT_EQ(ExtFunc_var_GetTypeID(nullptr, nullptr), 0);
    EXPECT_EQ(ExtFunc_str_GetText(nullptr, nullptr), nullptr);
    EXPECT_EQ(ExtFunc_list_nItems(nullptr, nullptr), 0);
    EXPECT_FALSE(ExtFunc_map_GetPixel(nullptr, nullptr, 0, 0, nullptr));
    EXPECT_EQ(ExtFunc_map_GetMosaicTile(nullptr, nullptr, 0, 0), nullptr);
    EXPECT_FALSE(ExtFunc_tile_SetLock(nullptr, nullptr, true));
    EXPECT_EQ(ExtFunc_format_GetExt(nullptr, nullptr), nullptr);
    EXPECT_FALSE(ExtFunc_func_Execute(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ExtFunc_progbox_SetProgress(nullptr, nullptr, 1, 2));
    EXPECT_EQ(env.ErrorCount(), 0u);
}

TEST(RawInterface, WrongTypedHandlesNeverReachTheVariableClasses)
{
    HostEnv env;
    CVar list(VarID_varlist);
    CVar number(VarID_int);
    EXPECT_EQ(ExtFunc_str_GetText(nullptr, ToHandle(&list)), nullptr);
    EXPECT_FALSE(ExtFunc_str_SetText(nullptr, ToHandle(&number), "x"));
    EXPECT_EQ(ExtFunc_list_nItems(nullptr, ToHandle(&number)), 0);
    float f = 1.0f;
    int before = 5;
    ASSERT_TRUE(number.SetValue(&before));
    // The type asked for must be the type of the variable. An int is not converted to float, and
    // the output keeps its old value.
    EXPECT_FALSE(ExtFunc_var_GetValueEx(nullptr, ToHandle(&number), VarID_float, &f));
    EXPECT_EQ(f, 1.0f);
    // Objects never cross by copy: a string has its own functions.
    CVar text(VarID_string);
    std::string out;
    EXPECT_FALSE(ExtFunc_var_GetValue(nullptr, ToHandle(&text), &out));
    EXPECT_EQ(env.ErrorCount(), 0u);
}

TEST(RawInterface, VarDeleteRemovesTheVariableFromItsListAndKeepsOrphans)
{
    HostEnv env;
    CVar holder(VarID_varlist);
    CVar* pItem = nullptr;
    ASSERT_TRUE(holder.GetList()->Create(VarID_int, "Doomed", &pItem));
    // The list owns the item, so pItem must not be used after this call.
    EXPECT_TRUE(ExtFunc_var_Delete(nullptr, ToHandle(pItem)));
    EXPECT_EQ(holder.GetList()->nItems(), 0);

    CVar orphan(VarID_int);
    ASSERT_TRUE(orphan.Rename("Lonely"));
    // The orphan lives on the stack and has no list that owns it. Deleting it would free memory
    // that was not allocated, so the call refuses and reports.
    EXPECT_FALSE(ExtFunc_var_Delete(nullptr, ToHandle(&orphan)));
    EXPECT_TRUE(env.HasError("ExtFunc_var_Delete error:\r\n - cannot get var parent for type=7/int name='Lonely' "
                             "(in core)"));
}

// A plug-in or script renaming a variable cannot give it a name its list
// already holds: the list's file would be refused when saved.
TEST(RawInterface, VarRenameRefusesANameInUseInTheVariablesList)
{
    HostEnv env;
    CVar holder(VarID_varlist);
    CVar* pItem = nullptr;
    ASSERT_TRUE(holder.GetList()->Create(VarID_int, "Taken"));
    ASSERT_TRUE(holder.GetList()->Create(VarID_int, "Mine", &pItem));
    // The refused rename leaves the old name in place, so the item can still be found by it.
    EXPECT_FALSE(ExtFunc_var_Rename(nullptr, ToHandle(pItem), "Taken"));
    EXPECT_EQ(pItem->GetName(), "Mine");
    EXPECT_TRUE(env.HasError("CVar::Rename error:\r\n - Name 'Taken' is already in use"));
    EXPECT_TRUE(ExtFunc_var_Rename(nullptr, ToHandle(pItem), "Free"));
    EXPECT_EQ(pItem->GetName(), "Free");
}

TEST(RawInterface, BufferIsSizedOnceUntilFreed)
{
    HostEnv env;
    CVar buffer(VarID_buffer);
    const auto h = ToHandle(&buffer);
    EXPECT_TRUE(ExtFunc_buffer_InitByType(nullptr, h, 3, VarID_float));
    EXPECT_EQ(ExtFunc_buffer_ItemSize(nullptr, h), 4);
    // Three floats of 4 bytes each make 12 bytes.
    EXPECT_EQ(ExtFunc_buffer_MemSize(nullptr, h), 12);
    EXPECT_EQ(ExtFunc_buffer_ItemType(nullptr, h), VarID_float);
    // The buffer already has memory; a second size is refused until it has been freed, so pointers
    // handed out before stay valid.
    EXPECT_FALSE(ExtFunc_buffer_Init(nullptr, h, 2, 8));
    const float in = 2.5f;
    float out = 0.0f;
    EXPECT_TRUE(ExtFunc_buffer_SetValue(nullptr, h, 2, &in));
    // The indexes run from 0 to 2, so 3 is the first one outside.
    EXPECT_FALSE(ExtFunc_buffer_SetValue(nullptr, h, 3, &in));
    EXPECT_TRUE(ExtFunc_buffer_GetValue(nullptr, h, 2, &out));
    EXPECT_EQ(out, 2.5f);
    EXPECT_EQ(static_cast<float*>(ExtFunc_buffer_GetPtr(nullptr, h))[2], 2.5f);

    EXPECT_TRUE(ExtFunc_buffer_Free(nullptr, h));
    EXPECT_EQ(ExtFunc_buffer_GetPtr(nullptr, h), nullptr);
    EXPECT_TRUE(ExtFunc_buffer_Init(nullptr, h, 2, 8));
    // Sizing by item size alone records no type, and the float type from before the free is gone.
    EXPECT_EQ(ExtFunc_buffer_ItemType(nullptr, h), 0);
}

TEST(RawInterface, ComboSelectorFindsOptionsIgnoringCase)
{
    HostEnv env;
    CVar selector(VarID_combosel);
    CVar text(VarID_string);
    const auto h = ToHandle(&selector);
    ASSERT_TRUE(ExtFunc_combosel_InitCS2(nullptr, h, "Low|Medium|High", "Medium", 0));
    EXPECT_EQ(ExtFunc_combosel_nOptions(nullptr, h), 3);
    EXPECT_EQ(ExtFunc_combosel_FindOptionA(nullptr, h, "high"), 2);
    EXPECT_EQ(ExtFunc_combosel_FindOptionA(nullptr, h, ""), -1);
    EXPECT_EQ(ExtFunc_combosel_FindOptionA(nullptr, h, "None"), -1);
    // The selection was given as text, and "Medium" is the second option, so its index is 1.
    EXPECT_EQ(ExtFunc_combosel_GetCurSelI(nullptr, h), 1);
    ASSERT_TRUE(ExtFunc_combosel_GetCurSelA(nullptr, h, ToHandle(&text)));
    EXPECT_STREQ(ExtFunc_str_GetText(nullptr, ToHandle(&text)), "Medium");
    EXPECT_TRUE(ExtFunc_combosel_SetCurSelI(nullptr, h, -1));
    EXPECT_EQ(ExtFunc_combosel_GetCurSelI(nullptr, h), -1);
    // With -1 nothing is selected, so there is no text to give and the call fails.
    EXPECT_FALSE(ExtFunc_combosel_GetCurSelA(nullptr, h, ToHandle(&text)));
    // The new option goes to the end, after indexes 0 to 2, and its index is returned.
    EXPECT_EQ(ExtFunc_combosel_AddOptionA(nullptr, h, "Extreme"), 3);
    // The wrong type of handle is refused with the failure values.
    EXPECT_EQ(ExtFunc_combosel_GetCurSelI(nullptr, ToHandle(&text)), -1);
    EXPECT_EQ(ExtFunc_combosel_AddOptionA(nullptr, ToHandle(&text), "x"), -1);
}
