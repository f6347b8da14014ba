// The wrapper plug-in QelWrap, loaded from the extensions folder: the host
// interface called through its registered functions, as scripts call it.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HostFnTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "project/calllist/HostFn_Common.h"
#include "support/TestAppShell.h"
#include "vars/CBufferWrap.h"
#include "vars/VarFactory.h"

using m4tr::test::ArgList;
using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;

namespace
{
struct QwVec
{
    float x, y, z;
};

// Adds a variant item that holds a value of that type.
template <typename T> void QwAddVariant(ArgList& args, VarID id, const T& value)
{
    CVarList& list = args.List();
    ASSERT_TRUE(list.Create(VarID_variant, "pValue"));
    void* pData = nullptr;
    ASSERT_TRUE(list.GetItemDataI(list.nItems() - 1, VarID_variant, &pData));
    auto* pHeld = static_cast<CVar*>(pData);
    ASSERT_TRUE(pHeld->Create(id, "held"));
    ASSERT_TRUE(pHeld->SetValue(&value));
}

bool QwOwnGetX(CVar* pRval, CVar*)
{
    const float v = -1.0f;
    return pRval->SetValue(&v);
}

class QelWrapTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"QelWrap", "QelScript"}); !missing.empty())
            GTEST_SKIP() << "the plug-in QelWrap is not built: " << missing;
        m4tr::test::EnsureHostFnTypes();
        if (!HOSTFN_GetProvided("file.GetExt"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        (void)MakeResources();
        // The manager first, so that a test can register a name before the
        // plug-in does.
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"QelScript"}));
        SetFunctionRegistry(Plugins.Manager());
    }
    void TearDown() override
    {
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    // Whether the plug-in started.
    bool StartWrap()
    {
        const std::filesystem::path ext = Env.Env.Root() / "ext";
        std::filesystem::copy_file(LoadedPlugins::Built("QelWrap"), ext / "QelWrap_x64.qel");
        const std::string file = "QelWrap_x64.qel";
        const bool enable = true;
        EXPECT_TRUE(SetAppValue("Extensions.DllInfo.QelWrap.FileName", VarID_string, &file));
        EXPECT_TRUE(SetAppValue("Extensions.DllInfo.QelWrap.EnableFlag", VarID_bool, &enable));
        return Plugins.Manager()->LoadDLL("QelWrap");
    }
    void LoadWrap() { ASSERT_TRUE(StartWrap()) << ::testing::PrintToString(Errors()); }

    // Calls a registered function; the call's own answer.
    bool Call(const char* name, ArgList& args, CVar& rval)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        return pFunc && pFunc->CallFunction(args.Get(), &rval);
    }

    CVar& Rval(VarID id)
    {
        m_Rval.Clear();
        EXPECT_TRUE(m_Rval.Create(id, "rval"));
        return m_Rval;
    }

    // A map of that type initialised through "map.Init".
    void InitMap(CVar& map, int32_t type)
    {
        ASSERT_TRUE(map.Create(VarID_map, "QwMap"));
        ArgList args;
        args.Handle(&map).Int(4).Int(4).Add(VarID_mapid, type).Float(1.0f).Bool(false);
        CVar& rval = Rval(VarID_bool);
        ASSERT_TRUE(Call("map.Init", args, rval));
        bool done = false;
        ASSERT_TRUE(rval.GetValue(&done) && done) << type;
    }

    template <typename T> T Value(CVar& var)
    {
        T value{};
        EXPECT_TRUE(var.GetValue(&value));
        return value;
    }

    LoadedPlugins Plugins;
    CVar m_Rval;
};

// Every function is registered once, under the plug-in's name; a name that
// is already taken is refused without stopping the others.
TEST_F(QelWrapTest, RegistersItsFunctions)
{
    LoadWrap();

    CVarList* pList = nullptr;
    ASSERT_TRUE(Plugins.Manager()->GetQelFuncList(&pList));
    // The registry is a tree of dotted names.
    int owned = 0;
    const auto count = [&owned](const CVarList& list, const auto& self) -> void
    {
        for (int i = 0; i < list.nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (!list.GetItemI(i, &pItem))
                continue;
            if (pItem->GetTypeID() == VarID_qelfunc)
                owned += static_cast<CQelFunc*>(pItem->GetDataPtr())->GetOwner() == "QelWrap" ? 1 : 0;
            else if (pItem->GetList())
                self(*pItem->GetList(), self);
        }
    };
    count(*pList, count);
    EXPECT_EQ(owned, 86);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(QelWrapTest, ATakenNameFailsTheStartWithOneReportAndKeepsItsFirstOwner)
{
    CVar prototype;
    ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
    ASSERT_TRUE(prototype.GetList()->Create(VarID_vector3f, "v"));
    ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&QwOwnGetX, "vector3f.GetX", VarID_float, &prototype),
              nullptr);
    EXPECT_FALSE(StartWrap());
    const std::vector<std::string> errors = Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "QelWrap::qelInitPlugin error:\r\n - the host refused to register the function "
                         "'vector3f.GetX'"),
              1)
        << ::testing::PrintToString(errors);

    // The taken name still answers with the first owner's function.
    ArgList args;
    args.Add(VarID_vector3f, QwVec{2, 3, 4});
    CVar& rval = Rval(VarID_float);
    ASSERT_TRUE(Call("vector3f.GetX", args, rval));
    EXPECT_EQ(Value<float>(rval), -1.0f);
}

TEST_F(QelWrapTest, VectorArithmetic)
{
    LoadWrap();
    const QwVec x{1, 0, 0}, y{0, 1, 0};
    {
        ArgList args;
        args.Add(VarID_vector3f, x).Add(VarID_vector3f, y);
        ASSERT_TRUE(Call("vector3f.CrossProd", args, Rval(VarID_vector3f)));
        const QwVec z = Value<QwVec>(m_Rval);
        EXPECT_EQ(z.x, 0.0f);
        EXPECT_EQ(z.y, 0.0f);
        EXPECT_EQ(z.z, 1.0f);
    }
    // The zero vector has length 0; only normalising it is refused.
    const std::pair<QwVec, float> lengths[] = {{{3, 4, 0}, 5.0f}, {{0, 0, 0}, 0.0f}};
    for (const auto& [v, length] : lengths)
    {
        ArgList args;
        args.Add(VarID_vector3f, v);
        ASSERT_TRUE(Call("vector3f.GetLength", args, Rval(VarID_float)));
        EXPECT_EQ(Value<float>(m_Rval), length);
    }
    ArgList zero;
    zero.Add(VarID_vector3f, QwVec{0, 0, 0});
    EXPECT_FALSE(Call("vector3f.Normalise", zero, Rval(VarID_vector3f)));
    EXPECT_TRUE(
        HasError("QelWrap::vector3f_Normalise error:\r\n - zero-length vector; divide by zero error."));

    ArgList scale;
    scale.Add(VarID_vector3f, QwVec{1, 2, 3}).Float(2.0f).Float(0.5f).Float(-1.0f);
    ASSERT_TRUE(Call("vector3f.ScaleXYZ", scale, Rval(VarID_vector3f)));
    const QwVec scaled = Value<QwVec>(m_Rval);
    EXPECT_EQ(scaled.x, 2.0f);
    EXPECT_EQ(scaled.y, 1.0f);
    EXPECT_EQ(scaled.z, -3.0f);

    // An argument of another type is named by its position.
    ArgList wrong;
    wrong.Add(VarID_vector3f, x).Int(1);
    EXPECT_FALSE(Call("vector3f.Add", wrong, Rval(VarID_vector3f)));
    EXPECT_TRUE(HasError("QelWrap::vector3f_Add error:\r\n - cannot get arg1 value"));
}

// The pixel value's type must be the map type's; design and water maps are
// never touched.
TEST_F(QelWrapTest, PixelValueTypeFollowsTheMapType)
{
    LoadWrap();
    CVar hf;
    InitMap(hf, 20);
    CVar intValue, floatValue;
    ASSERT_TRUE(intValue.Create(VarID_int, "i"));
    ASSERT_TRUE(floatValue.Create(VarID_float, "f"));
    {
        ArgList args;
        args.Handle(&hf).Int(1).Int(1).Handle(&intValue);
        EXPECT_FALSE(Call("map.GetPixel", args, Rval(VarID_bool)));
        EXPECT_TRUE(HasError(
            "QelWrap::map_GetPixel error:\r\n - invalid value type for map type 20 (var was int/7)"));
    }
    {
        const float altitude = 12.5f;
        ASSERT_TRUE(floatValue.SetValue(&altitude));
        ArgList set;
        set.Handle(&hf).Int(1).Int(2).Handle(&floatValue);
        ASSERT_TRUE(Call("map.SetPixel", set, Rval(VarID_bool)));
        EXPECT_TRUE(Value<bool>(m_Rval));
        const float zero = 0.0f;
        ASSERT_TRUE(floatValue.SetValue(&zero));
        ArgList get;
        get.Handle(&hf).Int(1).Int(2).Handle(&floatValue);
        ASSERT_TRUE(Call("map.GetPixel", get, Rval(VarID_bool)));
        EXPECT_TRUE(Value<bool>(m_Rval));
        EXPECT_EQ(Value<float>(floatValue), altitude);
        // A read that the host refuses still succeeds as a call: the value
        // is the preset zero and rval false.
        ArgList outside;
        outside.Handle(&hf).Int(40).Int(2).Handle(&floatValue);
        ASSERT_TRUE(Call("map.GetPixel", outside, Rval(VarID_bool)));
        EXPECT_FALSE(Value<bool>(m_Rval));
        EXPECT_EQ(Value<float>(floatValue), 0.0f);
    }
    for (int32_t type : {10, 50})
    {
        CVar map;
        InitMap(map, type);
        for (CVar* pValue : {&intValue, &floatValue})
        {
            ArgList args;
            args.Handle(&map).Int(0).Int(0).Handle(pValue);
            EXPECT_FALSE(Call("map.SetPixel", args, Rval(VarID_bool))) << type;
        }
        EXPECT_TRUE(ErrorContains("QelWrap::map_SetPixel error:\r\n - invalid value type for map type " +
                                  std::to_string(type)));
    }
}

// SetValue2 casts what the variant holds into the buffer's item type.
TEST_F(QelWrapTest, BufferSetValue2CastsIntoTheItemType)
{
    LoadWrap();
    CVar buffer;
    ASSERT_TRUE(buffer.Create(VarID_buffer, "QwBuf"));
    {
        ArgList args;
        args.Handle(&buffer).Int(2).Add(VarID_VarTypeID, int32_t{VarID_float});
        ASSERT_TRUE(Call("buffer.InitByType", args, Rval(VarID_bool)));
        ASSERT_TRUE(Value<bool>(m_Rval));
    }
    {
        ArgList args;
        args.Handle(&buffer).Int(1);
        QwAddVariant(args, VarID_string, std::string("2.5"));
        ASSERT_TRUE(Call("buffer.SetValue2", args, Rval(VarID_bool)));
        EXPECT_TRUE(Value<bool>(m_Rval));
        float stored = 0.0f;
        ASSERT_TRUE(static_cast<CBufferWrap*>(buffer.GetDataPtr())->GetValue(1, &stored));
        EXPECT_EQ(stored, 2.5f);
    }
    {
        ArgList args;
        args.Handle(&buffer).Int(0);
        QwAddVariant(args, VarID_vector3f, QwVec{1, 2, 3});
        EXPECT_FALSE(Call("buffer.SetValue2", args, Rval(VarID_bool)));
        EXPECT_TRUE(
            HasError("QelWrap::buffer_SetValue2 error:\r\n - cannot cast argument from vector3f/14 to "
                     "buffer type float/9"));
    }
    // buffer.SetValue wants the item type itself.
    {
        CVar number;
        ASSERT_TRUE(number.Create(VarID_int, "n"));
        ArgList args;
        args.Handle(&buffer).Int(0).Add(VarID_varref, &number);
        EXPECT_FALSE(Call("buffer.SetValue", args, Rval(VarID_bool)));
        EXPECT_TRUE(HasError("QelWrap::buffer_SetValue error:\r\n - data type mismatch"));
    }
}

// Raw bytes fetched from a buffer into a variable reference would forge a
// handle: the host lends no data pointer of a reference, so nothing forged
// ever reaches it.
TEST_F(QelWrapTest, ForgedReferenceFromBufferBytesIsRefused)
{
    LoadWrap();
    CVar buffer, ref;
    ASSERT_TRUE(buffer.Create(VarID_buffer, "QwBuf"));
    ASSERT_TRUE(ref.Create(VarID_hvar, "forged"));
    ArgList init;
    init.Handle(&buffer).Int(1).Add(VarID_VarTypeID, int32_t{VarID_hvar});
    ASSERT_TRUE(Call("buffer.InitByType", init, Rval(VarID_bool)));
    ASSERT_TRUE(Value<bool>(m_Rval));
    auto* pBuf = static_cast<CBufferWrap*>(buffer.GetDataPtr());
    ASSERT_GE(pBuf->MemSize(), 8);
    std::memset(pBuf->GetPtr(), 0x41, 8);

    ArgList fetch;
    fetch.Handle(&buffer).Int(0).Add(VarID_varref, &ref);
    EXPECT_FALSE(Call("buffer.GetValue", fetch, Rval(VarID_bool)));
    EXPECT_TRUE(ErrorContains("a variable reference lends no data pointer"));
    EXPECT_TRUE(HasError("QelWrap::buffer_GetValue error:\r\n - cannot get value data pointer"));
    EXPECT_EQ(Value<CVar*>(ref), nullptr);
}

// FindItemA compares names exactly, from the first item; ItemExists asks
// the host's own lookup. An index past the end gives a null handle.
TEST_F(QelWrapTest, ListLookups)
{
    LoadWrap();
    CVar list;
    ASSERT_TRUE(list.Create(VarID_varlist, "QwList"));
    ASSERT_TRUE(list.GetList()->Create(VarID_int, "other"));
    ASSERT_TRUE(list.GetList()->Create(VarID_int, "name"));
    const std::pair<const char*, int32_t> finds[] = {{"name", 1}, {"Name", -1}, {"nam", -1}, {"", -1}};
    for (const auto& [name, index] : finds)
    {
        ArgList find;
        find.Handle(&list).Str(name);
        ASSERT_TRUE(Call("varlist.FindItemA", find, Rval(VarID_int))) << name;
        EXPECT_EQ(Value<int32_t>(m_Rval), index) << name;
        ASSERT_TRUE(Call("varlist.ItemExists", find, Rval(VarID_bool))) << name;
        CVar* pItem = nullptr;
        EXPECT_EQ(Value<bool>(m_Rval), *name && list.GetList()->GetItemA(name, &pItem)) << name;
    }

    ArgList past;
    past.Handle(&list).Int(5);
    ASSERT_TRUE(Call("varlist.GetItemI", past, Rval(VarID_hvar)));
    EXPECT_EQ(Value<CVar*>(m_Rval), nullptr);

    ArgList none;
    none.Handle(nullptr);
    EXPECT_FALSE(Call("varlist.nItems", none, Rval(VarID_int)));
    EXPECT_TRUE(HasError("QelWrap::Ext_list_nItems error:\r\n - cannot attach list"));
}

// A min/max reference that is not a float fails before the map is touched,
// with rval already false.
TEST_F(QelWrapTest, MinMaxAltWantsFloatReferences)
{
    LoadWrap();
    CVar hf, minAlt, maxAlt;
    InitMap(hf, 20);
    ASSERT_TRUE(minAlt.Create(VarID_int, "lo"));
    ASSERT_TRUE(maxAlt.Create(VarID_float, "hi"));
    ArgList args;
    args.Handle(&hf).Add(VarID_varref, &minAlt).Add(VarID_varref, &maxAlt);
    CVar& rval = Rval(VarID_bool);
    const bool initial = true;
    ASSERT_TRUE(rval.SetValue(&initial));
    EXPECT_FALSE(Call("map.GetMinMaxAlt", args, rval));
    EXPECT_TRUE(HasError("QelWrap::Ext_map_GetMinMaxAlt error:\r\n - MinAlt is not a float"));
    EXPECT_FALSE(Value<bool>(rval));
}

// With no format for the extension nothing is written.
TEST_F(QelWrapTest, SaveFile2WithoutAFormatWritesNothing)
{
    LoadWrap();
    CVar hf;
    InitMap(hf, 20);
    const std::filesystem::path file = Env.Env.Root() / "out.nosuchformat";
    ArgList args;
    args.Handle(&hf).Str(file.string()).Bool(false).Bool(false);
    EXPECT_FALSE(Call("map.SaveFile2", args, Rval(VarID_bool)));
    EXPECT_TRUE(HasError("QelWrap::map_SaveFile2 error:\r\n - cannot get format"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Copying between types fails in the host: rval stays null and the call
// succeeds.
TEST_F(QelWrapTest, CopyValueBetweenTypesLeavesNull)
{
    LoadWrap();
    CVar a, b;
    ASSERT_TRUE(a.Create(VarID_int, "a"));
    ASSERT_TRUE(b.Create(VarID_string, "b"));
    ArgList args;
    args.Handle(&a).Handle(&b);
    ASSERT_TRUE(Call("var.CopyValue", args, Rval(VarID_hvar)));
    EXPECT_EQ(Value<CVar*>(m_Rval), nullptr);
    ASSERT_TRUE(b.ReInit(VarID_int));
    const int32_t seven = 7;
    ASSERT_TRUE(b.SetValue(&seven));
    ASSERT_TRUE(Call("var.CopyValue", args, Rval(VarID_hvar)));
    EXPECT_EQ(Value<CVar*>(m_Rval), &a);
    EXPECT_EQ(Value<int32_t>(a), 7);
}
// Scripts reach the wrapper's functions by their dotted names.
TEST_F(QelWrapTest, ScriptsCallTheWrapper)
{
    LoadWrap();
    CVar result, ran;
    ASSERT_TRUE(result.Create(VarID_float, "result"));
    ASSERT_TRUE(ran.Create(VarID_bool, "ran"));
    ArgList args;
    args.Str("vector3f.GetLength <vector3f.Sub <vector3f.SetXYZ 4.0 6.0 1.0> <vector3f.SetXYZ 1.0 2.0 1.0>>")
        .Handle(&result)
        .Handle(nullptr)
        .Uint(0)
        .Handle(nullptr);
    ASSERT_TRUE(Call("QelScript.RunScript3", args, ran));
    EXPECT_TRUE(Value<bool>(ran)) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Value<float>(result), 5.0f);
}
// The help page opens through the browser launcher, and only when the
// address from the settings is a web address.
TEST_F(QelWrapTest, HelpPageOpensOnlyWebAddresses)
{
    LoadWrap();
    // The loaded instance itself: its export has no registered name.
    const std::string loaded = (Env.Env.Root() / "ext" / "QelWrap_x64.qel").string();
    void* pLib = dlopen(loaded.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pLib, nullptr);
    auto* pWikiPage = reinterpret_cast<qelFuncProc>(dlsym(pLib, "ExtWikiPage"));
    ASSERT_NE(pWikiPage, nullptr);
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    for (const std::string base : {"https://help.example.org/", "file:///etc/", "javascript:alert(1)//"})
    {
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Website.ScriptHelp", VarID_string, &base));
        EXPECT_TRUE(pWikiPage(nullptr, nullptr)) << base;
    }
    InstallAppShell(&ShellForApp);
    dlclose(pLib);
    EXPECT_EQ(shell.Links, (std::vector<std::string>{"https://help.example.org/QelWrap"}));
}
} // namespace
