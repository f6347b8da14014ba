// The material proxy and the mesh decimator client: what reaches the host's
// and the decimator's functions, what never does, and the material proxy's
// shared functions going away with the plug-in.
#include <map>

#include "SdkTestSupport.h"
#include "host/CExtDLL.h"
#include "maps/CMapWrap.h"
#include "sdk/qelSDK.h"
#include "vars/VarFactory.h"

using namespace sdk_test;

namespace
{
// Counts calls by function name. Reading a count with [] adds an entry of zero, so a test that
// checks empty() has to do so before it reads any count.
std::map<std::string, int> g_McCalls;
bool g_McDecimatorAnswer = true;

// Materials and climates belong to the application; here they are empty
// stand-ins of the same type ids.
bool McRegisterStandIns()
{
    // Each value is a single int on the heap. Create and Free belong together: what one allocates
    // with new, the other must delete as the same type.
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new int(0); };
    ops.Free = [](void* p) { delete static_cast<int*>(p); };
    ops.Copy = [](const void* s, void* d)
    {
        *static_cast<int*>(d) = *static_cast<const int*>(s);
        return true;
    };
    ops.Compare = [](const void* a, const void* b)
    { return *static_cast<const int*>(a) == *static_cast<const int*>(b); };
    ops.Format = [](const void*, std::string& out, bool)
    {
        out = "stand-in";
        return true;
    };
    bool ok = true;
    // SetUp runs this for every test, so types that are already registered are skipped. The call
    // stands to the left of && ok so that one failure does not keep the other type from being
    // registered.
    for (VarID id : {VarID_climate, VarID_material})
        if (!VARFAC_IsTypeRegistered(id))
            ok = VARFAC_RegisterType(id, ops) && ok;
    return ok;
}

// Any name but "Rock" gives a null handle, yet the function itself succeeds. The proxy has to
// notice the null for itself, and the call is counted all the same.
bool McGetMaterialA(CVar* pRval, CVar* pArgs)
{
    ++g_McCalls["material.GetMaterialA"];
    std::string name;
    pArgs->GetList()->GetItemValueA("MaterialName", VarID_string, &name);
    CVar* pMaterial = name == "Rock" ? SdkEnv::Var("Test.Materials.Rock") : nullptr;
    return pRval->SetValue(&pMaterial);
}

// Gives text only for "FileName" on a material; anything else yields an empty string and still
// counts as success.
bool McGetString(CVar* pRval, CVar* pArgs)
{
    ++g_McCalls["material.GetString"];
    std::string param;
    CVar* pMaterial = nullptr;
    pArgs->GetList()->GetItemValueA("ParamName", VarID_string, &param);
    pArgs->GetList()->GetItemValueA("hMaterial", VarID_hvar, &pMaterial);
    const std::string text = pMaterial && param == "FileName" ? "rock.dds" : "";
    return pRval->SetValue(&text);
}

// The decimator: one triangle in a face group "Terrain".
bool McDecimate(CVar* pRval, CVar* pArgs)
{
    ++g_McCalls["UI.MeshDecimator.DecimateUI"];
    if (g_McDecimatorAnswer)
    {
        CVar* pMesh = nullptr;
        pArgs->GetList()->GetItemValueA("hMesh", VarID_hvar, &pMesh);
        CqMesh mesh;
        CqMeshFaceGroup group;
        CqBuffer verts;
        CqBuffer idx;
        // Three vertices and three indices are set up, and the first failure skips the rest of the
        // chain. NewFaceGroup must answer 0, the index of a first group, so a mesh that already
        // has groups is refused.
        bool ok = pMesh && mesh.Attach(ToHandle(pMesh)) && verts.InitByType(3, qVarID_vector3f) &&
                  idx.InitByType(3, qVarID_int) && mesh.SetCoords(verts.GetHandle(), nullptr, nullptr) &&
                  mesh.NewFaceGroup(group, "Terrain") == 0;
        for (int32_t i = 0; ok && i < 3; ++i)
            ok = idx.SetValue(i, &i);
        // Returning false here means the call itself failed. A cancelled dialog is different: the
        // function returns true and hands back false as its value.
        if (!ok || !group.Init(MESHMODE_TRIANGLES, "", idx.GetHandle(), nullptr, nullptr))
            return false;
    }
    return pRval->SetValue(&g_McDecimatorAnswer);
}

class MaterialClientTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // These globals outlive a test, so each one has to start them afresh.
        g_McCalls.clear();
        g_McDecimatorAnswer = true;
        // The types have to be registered before the material and climate variables below can be
        // made.
        ASSERT_TRUE(McRegisterStandIns());
        ASSERT_TRUE(Env.Functions.Provide("material.GetMaterialA", &McGetMaterialA));
        ASSERT_TRUE(Env.Functions.Provide("material.GetString", &McGetString));
        ASSERT_NE(SdkEnv::NewVar(VarID_material, "Materials.Rock"), nullptr);
        ASSERT_NE(SdkEnv::NewVar(VarID_climate, "Climates.Alpine"), nullptr);
    }

    // Kept apart from SetUp because the plug-in test loads a library of its own and does not bind
    // this process. The prototype list names the arguments the decimator is called with;
    // McDecimate picks out hMesh by that name.
    void Bind()
    {
        ASSERT_TRUE(Env.BindInProcess());
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "pHF"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hMesh"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_uint, "Flags"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(
            Env.Manager.LoadQelFuncLocal(&McDecimate, "UI.MeshDecimator.DecimateUI", VarID_bool, &proto),
            nullptr);
        Env.ClearReports();
    }

    // Counts the variables held for one plug-in. A missing list counts as 0, so a folder that is
    // gone and an empty one look the same.
    static int TempCount(const std::string& plugin)
    {
        CVar* pTemp = SdkEnv::Var("Qelmite.mem.temp." + plugin);
        return pTemp && pTemp->GetList() ? pTemp->GetList()->nItems() : 0;
    }

    static qelVar Handle(const std::string& path) { return ToHandle(SdkEnv::Var(path)); }

    SdkEnv Env;
};
} // namespace

TEST_F(MaterialClientTest, FindsAMaterialByNameAndReadsItsText)
{
    Bind();
    CqMaterial material;
    CqStr text;
    // Nothing held: no function is bound or called.
    const int temp = TempCount(kInProcessName);
    EXPECT_FALSE(material.GetString("FileName", text.GetHandle()));
    EXPECT_TRUE(g_McCalls.empty());
    EXPECT_EQ(TempCount(kInProcessName), temp);
    EXPECT_EQ(Env.ErrorCount(), 0u);

    // The handle is real but of the wrong type, so this tests the type check and not a failed
    // lookup.
    EXPECT_FALSE(material.Attach(Handle("Test.Climates.Alpine")));
    EXPECT_TRUE(Env.HasError("CqMaterial::Attach error:\r\n - no material var attached"));
    EXPECT_EQ(material.GetHandle(), nullptr);

    EXPECT_FALSE(material.GetMaterialA("Sand"));
    EXPECT_TRUE(Env.HasError("CqMaterial::GetMaterialA error:\r\n - cannot get rval"));
    ASSERT_TRUE(material.GetMaterialA("Rock"));
    EXPECT_EQ(material.GetHandle(), Handle("Test.Materials.Rock"));
    ASSERT_TRUE(material.GetString("FileName", text.GetHandle()));
    EXPECT_STREQ(text.GetText(), "rock.dds");
    // "Sand" and "Rock" both reached the host. The first GetString did not, as no material was
    // held then.
    EXPECT_EQ(g_McCalls["material.GetMaterialA"], 2);
    EXPECT_EQ(g_McCalls["material.GetString"], 1);
}

TEST_F(MaterialClientTest, SharedFunctionsAreReleasedWhenTheLibraryUnbinds)
{
    Bind();
    // Taken before text exists, so the variable behind text is the extra 1 in the sums below. The
    // 4 comes from two shared functions with two variables each.
    const int before = TempCount(kInProcessName);
    CqMaterial material;
    CqStr text;
    ASSERT_TRUE(material.GetMaterialA("Rock"));
    ASSERT_TRUE(material.GetString("Name", text.GetHandle()));
    // Each shared function keeps an argument list and a return variable.
    EXPECT_EQ(TempCount(kInProcessName), before + 4 + 1);
    qelUnloadAPI();
    EXPECT_EQ(TempCount(kInProcessName), before + 1); // only the caller's text remains
    EXPECT_TRUE(Env.BoxTexts().empty());

    // Bound again, the proxies are made afresh.
    ASSERT_TRUE(qelInitAPI(Env.HostFinder(), ToHandle(Env.InProcessID())));
    // The same proxy object is used as before the unload, so it must not hold on to a function
    // from the earlier binding. The count of 2 is one call from each binding.
    ASSERT_TRUE(material.GetMaterialA("Rock"));
    EXPECT_EQ(g_McCalls["material.GetMaterialA"], 2);
}

TEST_F(MaterialClientTest, PluginUsingTheMaterialProxyLeavesNothingBehindAtUnload)
{
    Env.Manager.RegisterHostFunctions();
    const std::filesystem::path built = SdkEnv::ProbePlugin().parent_path() / "SdkMaterialProbe_x64.qel";
    ASSERT_TRUE(Env.Load(built, "SdkMaterialProbe")) << Env.LogText();
    EXPECT_EQ(g_McCalls["material.GetString"], 1);
    EXPECT_EQ(TempCount("SdkMaterialProbe"), 4);
    Env.Manager.ShutdownDlls();
    // Checked between shutdown and release, so the shutdown step alone must have removed the
    // variables.
    EXPECT_EQ(TempCount("SdkMaterialProbe"), 0);
    Env.Manager.ReleaseDlls();
    EXPECT_TRUE(Env.BoxTexts().empty());
}

TEST_F(MaterialClientTest, DecimatorGetsAHeightFieldAndFillsTheMesh)
{
    Bind();
    CVar* pAM = SdkEnv::NewVar(VarID_map, "AM");
    // This map is initialised, but as type 40, which the client does not take for a height field;
    // type 20 below is accepted. The refusal has to come before the decimator is called, hence the
    // empty call record.
    ASSERT_TRUE(static_cast<CMapWrap*>(pAM->GetDataPtr())->InitMap(4, 4, 40));
    CqMesh mesh;
    EXPECT_FALSE(kvMeshDecimator_DecimateHF_UI(ToHandle(pAM), &mesh, 2, nullptr));
    EXPECT_TRUE(Env.HasError("kvMeshDecimator_DecimateHF_UI error:\r\n - heightfield is not initialised"));
    EXPECT_TRUE(g_McCalls.empty());

    CVar* pHF = SdkEnv::NewVar(VarID_map, "HF");
    ASSERT_TRUE(static_cast<CMapWrap*>(pHF->GetDataPtr())->InitMap(4, 4, 20));
    CqMesh fresh; // no record: one is made for the decimator to fill
    ASSERT_TRUE(kvMeshDecimator_DecimateHF_UI(ToHandle(pHF), &fresh, 2, nullptr));
    EXPECT_EQ(g_McCalls["UI.MeshDecimator.DecimateUI"], 1);
    ASSERT_EQ(fresh.nFaceGroups(), 1);
    EXPECT_TRUE(fresh.Validate());

    // A cancelled dialog is an answer, not an error: one log line.
    Env.ClearReports();
    g_McDecimatorAnswer = false;
    CqMesh cancelled;
    EXPECT_FALSE(kvMeshDecimator_DecimateHF_UI(ToHandle(pHF), &cancelled, 0, nullptr));
    EXPECT_EQ(Env.ErrorCount(), 0u);
    // The line has the wording of an error but appears only in the log, which is why the error
    // count above stays at zero.
    EXPECT_NE(Env.LogText().find(
                  "kvMeshDecimator_DecimateHF_UI error:\r\n - call to extension function returned false"),
              std::string::npos);
}
