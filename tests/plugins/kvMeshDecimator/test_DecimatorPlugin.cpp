// The decimator plug-in loaded through the extension manager and called by
// its registered names, with the in-process SDK building the arguments.
#include "MeshCheck.h"
#include "SdkTestSupport.h"
#include "host/CExtDLL.h"
#include "host/CQelFunc.h"

using namespace sdk_test;
using namespace deci_test;

namespace
{
// An unattachable handle or a nameless item gives an empty string, so a comparison with an
// expected name fails cleanly instead of building a std::string from null. The name is copied into
// the returned string while the local list is still in scope.
std::string DpItemName(qelVar hList, int i)
{
    CqList list;
    const char* name = list.Attach(hList) ? list.GetItemName(i) : nullptr;
    return name ? name : "";
}

// The fixture gives the tests a freshly loaded plug-in and a field of 65 x 33 pixels at scale 2.
// Pixel spacing counts gaps, not pixels, so the field spans (65 - 1) * 2 = 128 by (33 - 1) * 2 =
// 64 units; the tests rely on those two numbers.
class DecimatorPluginTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        ASSERT_TRUE(Env.Load(m4tr::test::ExtensionsBuildDir() / "kvMeshDecimator_x64.qel", "kvMeshDecimator"))
            << Env.LogText();
        // Clears what binding and loading reported, so that later error checks see the test's own
        // messages.
        Env.ClearReports();
        ASSERT_TRUE(HF.Create());
        ASSERT_TRUE(HF.Init2(65, 33, qMapType_HF, 2.0f, false, 0, 0));
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 65; ++x)
            {
                // Integer heights from 0 to 16 that jump between neighbours, so the decimator has
                // real relief to work on: x = 5, y = 2 gives (25 + 6) % 17 = 14.
                const float z = float((x * x + 3 * y) % 17);
                ASSERT_TRUE(HF.SetPixel(x, y, &z));
            }
    }

    // "calc.mesh.DecimateHF" with its five arguments; the bool result too.
    bool Decimate(qelVar hMap, qelVar hMesh, float maxError, uint32_t flags, qelVar hOptions, bool* result)
    {
        CQelFunc* pFunc = nullptr;
        if (!Env.Manager.GetQelFunc("calc.mesh.DecimateHF", &pFunc))
            return false;
        CqList args;
        const qelVar hArgs = args.GetHandle();
        // The && chain creates the items in argument order and stops at the first failure. Map,
        // mesh and options are hvar items whose value is itself a handle, hence the address of the
        // handle is passed.
        bool ok =
            qvar_SetValueEx(qlist_CreateItem(hArgs, qVarID_hvar, "pHF"), qVarID_hvar, &hMap) &&
            qvar_SetValueEx(qlist_CreateItem(hArgs, qVarID_hvar, "hMesh"), qVarID_hvar, &hMesh) &&
            qvar_SetValueEx(qlist_CreateItem(hArgs, qVarID_float, "MaxError"), qVarID_float, &maxError) &&
            qvar_SetValueEx(qlist_CreateItem(hArgs, qVarID_uint, "Flags"), qVarID_uint, &flags) &&
            qvar_SetValueEx(qlist_CreateItem(hArgs, qVarID_hvar, "hOptions"), qVarID_hvar, &hOptions);
        EXPECT_TRUE(ok);
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        // Two outcomes are kept apart: the return value tells whether the call succeeded, and rval
        // carries the plug-in function's own bool.
        ok = pFunc->CallFunction(FromHandle(hArgs), &rval);
        // Read even when the call failed, because the refusal test checks that the bool comes back
        // false.
        EXPECT_TRUE(rval.GetValue(result));
        return ok;
    }

    SdkEnv Env;
    CqMap HF;
};
} // namespace

TEST_F(DecimatorPluginTest, EmptyListBecomesANamedMeshWithNormalsAndTexCoords)
{
    // A plain empty list is passed where a mesh is expected; the call has to turn it into one in
    // place.
    CqList meshList;
    CqList options;
    (void)options.CreateItem(qVarID_int, "Ignored");
    bool result = false;
    // Flags 0x6 ask for normals and texture coordinates together; the next test passes 0 and
    // expects an empty normal buffer.
    ASSERT_TRUE(Decimate(HF.GetHandle(), meshList.GetHandle(), 0.5f, 0x6, options.GetHandle(), &result))
        << Env.LogText();
    EXPECT_TRUE(result);

    CqMesh mesh;
    // The mesh wrapper attaches to the very handle that started as a list, which shows the
    // conversion kept the caller's handle.
    ASSERT_TRUE(mesh.Attach(meshList.GetHandle()));
    EXPECT_STREQ(mesh.GetName(), "TerrainMesh");
    ASSERT_EQ(mesh.nFaceGroups(), 1);
    EXPECT_EQ(DpItemName(mesh.hFaceGroupList, 0), "TerrainFaceGroup");
    CqMeshFaceGroup group;
    ASSERT_TRUE(mesh.GetFaceGroup(0, group));
    EXPECT_EQ(group.GetMeshMode(), MESHMODE_TRIANGLES);
    EXPECT_STREQ(group.GetMtlName(), "");
    const auto v = Vec3s(mesh.hVertBuf);
    const auto f = Ints(group.hVertIndexBuf);
    // The limits are the field's extents, 64 * 2 and 32 * 2. An empty text means the check found
    // no fault.
    EXPECT_EQ(MeshFault(v, f, 128.0f, 64.0f), "");
    // Normals and texture coordinates are stored one per vertex, so both index buffers must repeat
    // the vertex indices exactly.
    EXPECT_EQ(Ints(group.hNormIndexBuf), f);
    EXPECT_EQ(Ints(group.hTexIndexBuf), f);
    const auto t = Vec3s(mesh.hTexBuf);
    ASSERT_EQ(t.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i)
    {
        // Dividing by the extents maps the field onto 0..1: a vertex at x = 32 gets 32 / 128 =
        // 0.25.
        EXPECT_FLOAT_EQ(t[i].x, v[i].x / 128.0f);
        EXPECT_FLOAT_EQ(t[i].y, v[i].y / 64.0f);
    }
    // A height field has no overhangs, so its normals must all have a positive z.
    for (const qel::vector3f& n : Vec3s(mesh.hNormBuf))
        EXPECT_GT(n.z, 0.0f);
    EXPECT_TRUE(mesh.Validate()) << Env.LogText();
}

TEST_F(DecimatorPluginTest, ExistingMeshGetsAGroupAppendedAndItsVerticesReplaced)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    ASSERT_TRUE(mesh.SetName("Island"));
    CqBuffer old;
    // Three old vertices, far fewer than the result, so a replaced buffer is told from a kept one
    // by its count.
    ASSERT_TRUE(old.InitByType(3, qVarID_vector3f));
    ASSERT_TRUE(mesh.SetCoords(old.GetHandle(), nullptr, nullptr));
    CqMeshFaceGroup first;
    ASSERT_EQ(mesh.NewFaceGroup(first, "Old"), 0);
    CqBuffer idx;
    ASSERT_TRUE(idx.InitByType(3, qVarID_int));
    ASSERT_TRUE(first.Init(7, nullptr, idx.GetHandle(), nullptr, nullptr));

    bool result = false;
    // The negative error asks for full resolution, which makes the vertex and index counts below
    // predictable.
    ASSERT_TRUE(Decimate(HF.GetHandle(), mesh.GetHandle(), -1.0f, 0, nullptr, &result)) << Env.LogText();
    EXPECT_TRUE(result);
    // The plug-in changed the mesh through its handle, so the local wrapper reloads its buffer and
    // list handles before they are read.
    ASSERT_TRUE(mesh.LoadHandles());
    EXPECT_STREQ(mesh.GetName(), "Island");
    ASSERT_EQ(mesh.nFaceGroups(), 2);
    EXPECT_EQ(DpItemName(mesh.hFaceGroupList, 1), "TerrainFaceGroup");
    // The 33 rows lie in one patch stretched onto them: at full resolution
    // its whole 65 x 65 grid is emitted.
    EXPECT_EQ(qbuffer_nItems(mesh.hVertBuf), 65 * 65);
    CqMeshFaceGroup added;
    ASSERT_TRUE(mesh.GetFaceGroup(1, added));
    // 64 x 64 cells of two triangles with three indices each: 24576 indices.
    EXPECT_EQ(qbuffer_nItems(added.hVertIndexBuf), 3 * 2 * 64 * 64);
    EXPECT_EQ(qbuffer_nItems(mesh.hNormBuf), 0);
}

TEST_F(DecimatorPluginTest, RefusalsLeaveTheResultFalse)
{
    CqMap rgb;
    ASSERT_TRUE(rgb.Init2(8, 8, qMapType_RGB, 1.0f, false, 0, 0));
    CqMap empty;
    CqList meshList;
    struct Case
    {
        qelVar map;
        const char* reason;
    };
    // A map of another type, a map that was never initialised, and a handle that is no map. The
    // third case passes the same list as both map and mesh.
    const Case cases[] = {
        {rgb.GetHandle(), "map argument is not a heightfield"},
        {empty.GetHandle(), "heightfield is not initialised"},
        {meshList.GetHandle(), "invalid heightfield handle"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Env.ClearReports();
        // Starts as true, so a false afterwards must have been written by the call.
        bool result = true;
        EXPECT_FALSE(Decimate(c.map, meshList.GetHandle(), 1.0f, 0, nullptr, &result));
        EXPECT_FALSE(result);
        EXPECT_TRUE(Env.HasError(std::string("kvMeshDecimator::Decimate error:\r\n - ") + c.reason))
            << Env.LogText();
    }
    // None of the three refusals may have begun to turn the list into a mesh.
    EXPECT_EQ(qlist_nItems(meshList.GetHandle()), 0);
}

TEST_F(DecimatorPluginTest, ExportCommandWithoutAProjectReportsTheMissingHeightField)
{
    // This command is only looked up, not called; the test calls the export command alone.
    EXPECT_NE(qfunc_GetFunc("UI.MeshDecimator.DecimateUI"), nullptr);
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Env.Manager.GetQelFunc("UI.MeshDecimator.ExportMeshUI", &pFunc));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    EXPECT_FALSE(pFunc->CallFunction(nullptr, &rval));
    // Without the toolkit the command has no dialog and says so before it
    // looks for the project.
    const char* expected = M4TR_DECIMATOR_HAS_DIALOGS
                               ? "kvMeshDecimator::ExportMeshUI error:\r\n - cannot get heightfield"
                               : "kvMeshDecimator::ExportMeshUI error:\r\n - the mesh export dialog is not available";
    EXPECT_TRUE(Env.HasError(expected)) << Env.LogText();
}
