// Mesh records: what Validate lets through and what it refuses (with the one
// log line it writes), version checks, and face-group index buffers that
// keep their contents when a new one is refused.
#include <functional>

#include "SdkTestSupport.h"
#include "base/ValueTypes.h"
#include "host/CExtDLL.h"
#include "sdk/qelSDK.h"

using namespace sdk_test;

namespace
{
// The helpers are void functions using ASSERT, so a failure inside one marks the test as failed
// but ends only that helper; the test body goes on unless it checks for it.
class MeshRecordTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        Env.ClearReports();
    }

    // A buffer of int items.
    static void Ints(CqBuffer& buf, std::initializer_list<int32_t> values)
    {
        ASSERT_TRUE(buf.InitByType(static_cast<int32_t>(values.size()), qVarID_int));
        int i = 0;
        for (int32_t v : values)
            ASSERT_TRUE(buf.SetValue(i++, &v));
    }

    // Item i is (i, 2i, 0), so item 3 is (3, 6, 0). The tests use these values for vertices and
    // for normals, which are therefore not of unit length.
    static void Coords(CqBuffer& buf, int n)
    {
        ASSERT_TRUE(buf.InitByType(n, qVarID_vector3f));
        for (int i = 0; i < n; ++i)
        {
            const qel::vector3f v(float(i), float(2 * i), 0.0f);
            ASSERT_TRUE(buf.SetValue(i, &v));
        }
    }

    // A mesh of four vertices and one face group of two triangles.
    void MakeQuad(CqMesh& mesh, CqMeshFaceGroup& group)
    {
        ASSERT_TRUE(mesh.Create());
        CqBuffer verts;
        Coords(verts, 4);
        // The local buffers end with this function while the caller goes on using the mesh, so the
        // mesh must keep contents of its own.
        ASSERT_TRUE(mesh.SetCoords(verts.GetHandle(), nullptr, nullptr));
        ASSERT_EQ(mesh.NewFaceGroup(group, "Ground"), 0);
        CqBuffer idx;
        // With four vertices the valid indices are 0 to 3. The six entries form the triangles 0,
        // 1, 2 and 2, 1, 3; tests that add normal indices need six of them as well.
        Ints(idx, {0, 1, 2, 2, 1, 3});
        ASSERT_TRUE(group.Init(MESHMODE_TRIANGLES, "Rock", idx.GetHandle(), nullptr, nullptr));
    }

    // Returns the reason from the last Validate line in the log, or an empty text if there is
    // none. The search runs backwards because the log grows over all cases of a test.
    std::string ValidateReason() const
    {
        const std::string log = Env.LogText();
        const std::string tag = "CqMesh::Validate error:\r\n - ";
        const size_t at = log.rfind(tag);
        if (at == std::string::npos)
            return {};
        const size_t from = at + tag.size();
        // The length is the distance to the line end. If the log stops without one, npos minus
        // from is still larger than the rest, and substr takes everything that is left.
        return log.substr(from, log.find_first_of("\r\n", from) - from);
    }

    SdkEnv Env;
};
} // namespace

TEST_F(MeshRecordTest, NewRecordHasTheItemsOtherPluginsReadByPosition)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    CVarList* pList = FromHandle(mesh.GetHandle())->GetList();
    const std::pair<const char*, VarID> items[] = {
        {"MeshVer", VarID_int},     {"Name", VarID_string},         {"Axes", VarID_matrix3f},
        {"Offset", VarID_vector3f}, {"Scale", VarID_vector3f},      {"VertBuf", VarID_buffer},
        {"NormBuf", VarID_buffer},  {"TexBuf", VarID_buffer},       {"FaceGroupList", VarID_varlist},
        {"MtlLib", VarID_varlist},  {"SubMeshList", VarID_varlist}, {"InfoEx", VarID_varlist},
    };
    // The count is asserted before the loop, so that an extra item at the end cannot pass
    // unnoticed.
    ASSERT_EQ(pList->nItems(), 12);
    for (int i = 0; i < 12; ++i)
    {
        CVar* pItem = nullptr;
        ASSERT_TRUE(pList->GetItemI(i, &pItem));
        EXPECT_EQ(pItem->GetName(), items[i].first);
        EXPECT_EQ(pItem->GetTypeID(), items[i].second);
    }
    qel::vector3f* pScale = nullptr;
    ASSERT_TRUE(mesh.GetScalePtr(&pScale));
    EXPECT_EQ(pScale->y, 1.0f);
    ::matrix3f axes{};
    // Position 2 is "Axes". In the 3 x 3 matrix m[4] is the middle of the diagonal and m[1] lies
    // beside it, so 1 and 0 fit an identity matrix.
    ASSERT_TRUE(pList->GetItemValueI(2, VarID_matrix3f, &axes));
    EXPECT_EQ(axes.m[4], 1.0f);
    EXPECT_EQ(axes.m[1], 0.0f);

    CqMeshMtl mtl;
    ASSERT_EQ(mesh.NewMaterial(mtl, "Rock"), 0);
    ASSERT_TRUE(mtl.SetSpecular({1.0f, 0.5f, 0.25f, 1.0f}, "spec.png", 8.0f));
    CVar* pMtl = nullptr;
    // The dotted name goes through the "MtlLib" list to the material named "Rock".
    ASSERT_TRUE(pList->GetItemA("MtlLib.Rock", &pMtl));
    CVar* pImage = nullptr;
    // Position and name are both checked, the name letter by letter as the record stores it.
    ASSERT_TRUE(pMtl->GetList()->GetItemI(6, &pImage));
    EXPECT_EQ(pImage->GetName(), "SpecImgageFile");
    float power = 0.0f;
    ASSERT_TRUE(pMtl->GetList()->GetItemValueI(7, VarID_float, &power));
    EXPECT_EQ(power, 8.0f);
    EXPECT_EQ(mesh.FindMaterial("Rock", 0), 0);
    // Names are compared with regard to case. The second argument is the index to start from, so a
    // search from 1 passes over the only material.
    EXPECT_EQ(mesh.FindMaterial("rock", 0), -1);
    EXPECT_EQ(mesh.FindMaterial("Rock", 1), -1);

    // A second record over a list with items is refused and adds nothing.
    CqMesh again;
    EXPECT_FALSE(again.CreateData(mesh.GetHandle()));
    EXPECT_TRUE(Env.HasError("CqMesh::CreateData error:\r\n - mesh not initialised"));
    EXPECT_EQ(pList->nItems(), 12);
}

TEST_F(MeshRecordTest, ValidateNamesTheFirstBrokenRule)
{
    struct Case
    {
        const char* name;
        // Receives the valid quad and breaks one rule, so that the reason found can only come from
        // that change.
        std::function<void(CqMesh&, CqMeshFaceGroup&)> breakIt;
        const char* reason; // null: valid
    };
    const Case cases[] = {
        {"quad", [](CqMesh&, CqMeshFaceGroup&) {}, nullptr},
        {"vertex index equal to the vertex count",
         [](CqMesh&, CqMeshFaceGroup& g)
         {
             CqBuffer idx;
             // Index 4 is the first one past the four vertices, the tightest case of the range
             // check.
             Ints(idx, {0, 1, 4});
             ASSERT_TRUE(g.SetVertIndexBuf(idx.GetHandle()));
         },
         "cannot get value from vert buffer (invalid index in face group vert index buffer)"},
        {"normal indices without normals",
         [](CqMesh&, CqMeshFaceGroup& g)
         {
             CqBuffer idx;
             // Six entries match the vertex indices in number; any other length would be refused
             // by SetNormIndexBuf before Validate could see it.
             Ints(idx, {0, 0, 0, 0, 0, 0});
             ASSERT_TRUE(g.SetNormIndexBuf(idx.GetHandle()));
         },
         "face group norm index buffer exists, but mesh norm buffer is empty"},
        {"normal index out of range",
         [](CqMesh& m, CqMeshFaceGroup& g)
         {
             CqBuffer verts;
             Coords(verts, 4);
             CqBuffer norms;
             Coords(norms, 2);
             // Two normals allow the indices 0 and 1, so the final 2 below is out of range. The
             // four vertices are given again because SetCoords sets all the coordinate buffers
             // together.
             ASSERT_TRUE(m.SetCoords(verts.GetHandle(), norms.GetHandle(), nullptr));
             CqBuffer idx;
             Ints(idx, {0, 1, 0, 1, 0, 2});
             ASSERT_TRUE(g.SetNormIndexBuf(idx.GetHandle()));
         },
         "cannot get value from norm buffer (invalid index in face group norm index buffer)"},
        {"empty vertex indices never typed int",
         [](CqMesh& m, CqMeshFaceGroup&)
         {
             CqMeshFaceGroup bare;
             // The bare group comes second, at index 1, so Validate has to go on past the valid
             // first group to find it.
             ASSERT_EQ(m.NewFaceGroup(bare, "Bare"), 1);
         },
         "face group vert index buffer is not initialised as type int"},
        {"vertex buffer of another type",
         [](CqMesh& m, CqMeshFaceGroup&)
         {
             // Changes the mesh's own buffer directly instead of going through SetCoords. The
             // count stays 4, so only the type is wrong.
             ASSERT_TRUE(qbuffer_Free(m.hVertBuf));
             ASSERT_TRUE(qbuffer_InitByType(m.hVertBuf, 4, qVarID_int));
         },
         "vertex buffer is not type vector3f"},
        {"broken sub mesh",
         [](CqMesh& m, CqMeshFaceGroup&)
         {
             qelVar hSub = qlist_CreateItem(m.hSubMeshList, qVarID_varlist, "Sub");
             CqMesh sub;
             // CreateData needs an empty list, which the new item is; it fills it with the items
             // of a mesh record.
             ASSERT_TRUE(sub.CreateData(hSub));
             CqMeshFaceGroup g;
             ASSERT_EQ(sub.NewFaceGroup(g, "G"), 0);
             CqBuffer idx;
             // The sub mesh has no vertices, so even index 0 is out of range. The reason expected
             // is the one the outer mesh gives.
             Ints(idx, {0});
             ASSERT_TRUE(g.SetVertIndexBuf(idx.GetHandle()));
         },
         "sub mesh failed validation"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CqMesh mesh;
        CqMeshFaceGroup group;
        MakeQuad(mesh, group);
        c.breakIt(mesh, group);
        // A valid mesh must add nothing to the log, so the text is compared with this copy.
        const std::string logBefore = Env.LogText();
        EXPECT_EQ(mesh.Validate(), c.reason == nullptr);
        if (c.reason)
            EXPECT_EQ(ValidateReason(), c.reason);
        else
            EXPECT_EQ(Env.LogText(), logBefore);
    }
    // Validate writes to the log, not to the error report.
    EXPECT_FALSE(Env.ErrorContains("CqMesh::Validate"));
}

TEST_F(MeshRecordTest, UnsupportedVersionDetachesTheProxy)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    const int32_t two = 2;
    // Item 0 is "MeshVer"; 2 is a version the proxy does not accept.
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemI(mesh.GetHandle(), 0), qVarID_int, &two));
    CqMesh reader;
    EXPECT_FALSE(reader.Attach(mesh.GetHandle()));
    EXPECT_TRUE(Env.HasError("CqMesh::LoadHandles error:\r\n - unsupported mesh version"));
    EXPECT_EQ(reader.GetHandle(), nullptr);
    EXPECT_EQ(reader.hVertBuf, nullptr);

    // A wrong item type stops the reading but keeps the proxy attached.
    const int32_t one = 1;
    // The version is made valid again first, otherwise the reading would stop there and never
    // reach item 6, the normal buffer.
    ASSERT_TRUE(qvar_SetValueEx(qlist_GetItemI(mesh.GetHandle(), 0), qVarID_int, &one));
    ASSERT_TRUE(qvar_ReInit(qlist_GetItemI(mesh.GetHandle(), 6), qVarID_int));
    EXPECT_FALSE(reader.Attach(mesh.GetHandle()));
    EXPECT_TRUE(Env.HasError("CqMesh::LoadHandles error:\r\n - cannot get mesh normal buffer"));
    EXPECT_EQ(reader.GetHandle(), mesh.GetHandle());
    // The vertex buffer is item 5, read before the failure at item 6, so its handle is already
    // set.
    EXPECT_NE(reader.hVertBuf, nullptr);
}

TEST_F(MeshRecordTest, RejectedIndexBufferLeavesTheOldOneInPlace)
{
    CqMesh mesh;
    CqMeshFaceGroup group;
    MakeQuad(mesh, group);
    CqBuffer verts;
    Coords(verts, 4);
    CqBuffer norms;
    Coords(norms, 4);
    // The mesh needs normals of its own, since Validate at the end refuses normal indices for a
    // mesh without any.
    ASSERT_TRUE(mesh.SetCoords(verts.GetHandle(), norms.GetHandle(), nullptr));
    CqBuffer good;
    // Starts with 3 while the rejected short buffer starts with 0, so the later check of the first
    // item would show an overwrite.
    Ints(good, {3, 2, 1, 0, 1, 2});
    ASSERT_TRUE(group.SetNormIndexBuf(good.GetHandle()));
    ASSERT_TRUE(group.SetTexIndexBuf(nullptr));

    CqBuffer shortIdx;
    Ints(shortIdx, {0, 1, 2});
    CqBuffer floats;
    // Six items, the right length, so only the type can be the reason for the refusal.
    ASSERT_TRUE(floats.InitByType(6, qVarID_float));
    EXPECT_FALSE(group.SetNormIndexBuf(shortIdx.GetHandle()));
    EXPECT_TRUE(
        Env.HasError("CqMeshFaceGroup::SetNormIndexBuf error:\r\n - normal index buffer must be, but is "
                     "not, the same length as the vertex index buffer"));
    EXPECT_FALSE(group.SetNormIndexBuf(floats.GetHandle()));
    EXPECT_TRUE(Env.HasError("CqMeshFaceGroup::SetNormIndexBuf error:\r\n - invalid type for normal buffer"));
    EXPECT_FALSE(group.SetVertIndexBuf(floats.GetHandle()));
    // The refused vertex indices must not clear the normal indices either, as an accepted change
    // of length would.
    EXPECT_EQ(qbuffer_nItems(group.hVertIndexBuf), 6);
    ASSERT_EQ(qbuffer_nItems(group.hNormIndexBuf), 6);
    int32_t first = -1;
    ASSERT_TRUE(qbuffer_GetValue(group.hNormIndexBuf, 0, &first));
    EXPECT_EQ(first, 3);
    EXPECT_TRUE(mesh.Validate());

    // New vertex indices of the same length keep the normal indices; of
    // another length they clear them.
    CqBuffer same;
    Ints(same, {0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(group.SetVertIndexBuf(same.GetHandle()));
    EXPECT_EQ(qbuffer_nItems(group.hNormIndexBuf), 6);
    // Three indices replace six, so the six normal indices no longer match and are emptied. Mesh
    // mode and material name are not touched by this.
    ASSERT_TRUE(group.SetVertIndexBuf(shortIdx.GetHandle()));
    EXPECT_EQ(qbuffer_nItems(group.hNormIndexBuf), 0);
    EXPECT_EQ(group.GetMeshMode(), MESHMODE_TRIANGLES);
    EXPECT_STREQ(group.GetMtlName(), "Rock");
}
