// Vertex normals (plain average of unit face normals turned to +z) and the
// texture coordinates that drape one image over the height field.
#include <cmath>

#include "MeshCheck.h"
#include "MeshNormals.h"
#include "SdkTestSupport.h"

using namespace sdk_test;
using namespace deci_test;

namespace
{
// The three buffers are shared by the steps of a test and refilled in place. Reports are cleared
// last in SetUp, so error checks start from an empty log.
class MeshNormalsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        ASSERT_TRUE(Verts.Create() && Idx.Create() && Norms.Create());
        Env.ClearReports();
    }

    static void Fill(CqBuffer& verts, std::initializer_list<qel::vector3f> points)
    {
        (void)qbuffer_Free(verts.GetHandle());
        // The old contents are freed first because tests fill the same buffer repeatedly with
        // different sizes. The ASSERT macros need a void function, which is why the helpers return
        // nothing.
        ASSERT_TRUE(verts.InitByType(int32_t(points.size()), qVarID_vector3f));
        int i = 0;
        for (const qel::vector3f& p : points)
            ASSERT_TRUE(verts.SetValue(i++, &p));
    }

    static void Fill(CqBuffer& idx, std::initializer_list<int32_t> values)
    {
        (void)qbuffer_Free(idx.GetHandle());
        ASSERT_TRUE(idx.InitByType(int32_t(values.size()), qVarID_int));
        int i = 0;
        for (int32_t v : values)
            ASSERT_TRUE(idx.SetValue(i++, &v));
    }

    // Compares each component with an absolute tolerance, since normalising leaves rounding errors
    // near zero that a relative comparison would reject.
    static void ExpectNear(const qel::vector3f& a, const qel::vector3f& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    }

    SdkEnv Env;
    CqBuffer Verts, Idx, Norms;
};
} // namespace

TEST_F(MeshNormalsTest, FaceNormalsAreAveragedWithEqualWeightWhateverTheWinding)
{
    // Vertex 0 is shared by a large horizontal face and a small face
    // tilted 45 degrees about the x axis.
    Fill(Verts, {{0, 0, 0}, {10, 0, 0}, {0, -10, 0}, {1, 0, 0}, {0, 1, 1}});
    // Expected normals after turning to +z. The small face has edges (1, 0, 0) and (0, 1, 1),
    // whose cross product (0, -1, 1) normalises to the tilted vector.
    const qel::vector3f up(0, 0, 1);
    const qel::vector3f tilted(0, -std::sqrt(0.5f), std::sqrt(0.5f));
    // The faces have areas of 50 and about 0.7. Weighting by area would leave vertex 0 almost
    // upright; the plain mean leans halfway, 22.5 degrees.
    const qel::vector3f mean = qel::vector3f::Normalise(qel::vector3f::Add(up, tilted));
    // In both orders exactly one of the two faces winds downwards, so each pass depends on that
    // face's normal being turned before it is averaged.
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        if (reversed)
            Fill(Idx, {0, 2, 1, 0, 4, 3});
        else
            Fill(Idx, {0, 1, 2, 0, 3, 4});
        // Norms still holds the first pass's result on the second pass; the size check below would
        // show normals appended instead of replaced.
        ASSERT_TRUE(GenNormals2(Idx.GetHandle(), Verts.GetHandle(), Norms.GetHandle())) << Env.LogText();
        const auto n = Vec3s(Norms.GetHandle());
        ASSERT_EQ(n.size(), 5u);
        ExpectNear(n[0], mean);
        // Vertices 1 and 2 belong to the large face alone and 3 and 4 to the small one, so they
        // keep a single face's normal unmixed.
        ExpectNear(n[1], up);
        ExpectNear(n[2], up);
        ExpectNear(n[3], tilted);
        ExpectNear(n[4], tilted);
    }
}

TEST_F(MeshNormalsTest, BrokenMeshesNameTheirFault)
{
    struct Case
    {
        std::initializer_list<qel::vector3f> verts;
        std::initializer_list<int32_t> idx;
        const char* reason;
    };
    // In the first case vertex 3 is used by no face, so its sum stays zero and cannot be
    // normalised. In the last case the fourth index opens a second triangle at f = 3, and its
    // corner i = 1 asks for index 3 + 1 = 4, one past the end.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2}, "invalid normal coordinate"},
        {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2}, "invalid tangent vector"},
        // Coincident second and third corners, and three points on a line,
        // have no normal either.
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {0, 1, 2}, "invalid tangent vector"},
        {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {0, 1, 2}, "invalid tangent vector"},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0}, "cannot get vertex index 4 (f=3,i=1,size=4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Fill(Verts, c.verts);
        Fill(Idx, c.idx);
        // Several cases expect the same message, so an earlier report must not satisfy a later
        // check.
        Env.ClearReports();
        EXPECT_FALSE(GenNormals2(Idx.GetHandle(), Verts.GetHandle(), Norms.GetHandle()));
        EXPECT_TRUE(Env.HasError(std::string("kvMeshDecimator::GenNormals2 error:\r\n - ") + c.reason))
            << Env.LogText();
    }
}

TEST_F(MeshNormalsTest, MeshGetsPerVertexNormalsAndTexCoordsInGroupZeroOnly)
{
    // A horizontal 3 x 2 pixel field at scale 2, in two face groups.
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    Fill(Verts, {{0, 0, 7}, {2, 0, 7}, {4, 0, 7}, {0, 2, 7}, {2, 2, 7}, {4, 2, 7}});
    ASSERT_TRUE(mesh.SetCoords(Verts.GetHandle(), nullptr, nullptr));
    CqMeshFaceGroup g0, g1;
    ASSERT_EQ(mesh.NewFaceGroup(g0, "a"), 0);
    // Two triangles for each of the two cells, covering all six vertices; the second group reuses
    // some of them.
    Fill(Idx, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4});
    ASSERT_TRUE(g0.Init(MESHMODE_TRIANGLES, nullptr, Idx.GetHandle(), nullptr, nullptr));
    ASSERT_EQ(mesh.NewFaceGroup(g1, "b"), 1);
    CqBuffer other;
    Fill(other, {0, 1, 3});
    ASSERT_TRUE(g1.Init(MESHMODE_TRIANGLES, nullptr, other.GetHandle(), nullptr, nullptr));

    ASSERT_TRUE(GenNormals(mesh.GetHandle())) << Env.LogText();
    // The extents are (3 - 1) * 2 = 4 and (2 - 1) * 2 = 2, so vertex 1 at x = 2 gets 0.5 and the
    // far corner gets (1, 1).
    ASSERT_TRUE(GenTexCoords(mesh.GetHandle(), 2.0f, 3, 2)) << Env.LogText();
    for (const qel::vector3f& n : Vec3s(mesh.hNormBuf))
        ExpectNear(n, {0, 0, 1});
    const auto t = Vec3s(mesh.hTexBuf);
    ASSERT_EQ(t.size(), 6u);
    ExpectNear(t[0], {0, 0, 0});
    ExpectNear(t[1], {0.5f, 0, 0});
    ExpectNear(t[5], {1, 1, 0});
    const auto vi = Ints(g0.hVertIndexBuf);
    EXPECT_EQ(Ints(g0.hNormIndexBuf), vi);
    EXPECT_EQ(Ints(g0.hTexIndexBuf), vi);
    // The second group keeps empty normal and texture index buffers, and the mesh must still
    // validate.
    EXPECT_EQ(qbuffer_nItems(g1.hNormIndexBuf), 0);
    EXPECT_EQ(qbuffer_nItems(g1.hTexIndexBuf), 0);
    EXPECT_TRUE(mesh.Validate()) << Env.LogText();

    // Running again replaces rather than appends.
    ASSERT_TRUE(GenNormals(mesh.GetHandle()));
    // Appending would have left 24 indices instead of 12.
    EXPECT_EQ(Ints(g0.hNormIndexBuf), vi);

    // A zero scale would make the extents zero, and the coordinates are divided by them.
    EXPECT_FALSE(GenTexCoords(mesh.GetHandle(), 0.0f, 3, 2));
    EXPECT_TRUE(Env.HasError("kvMeshDecimator::GenTexCoords error:\r\n - invalid horizontal scale"));
    CqMesh empty;
    ASSERT_TRUE(empty.Create());
    EXPECT_FALSE(GenNormals(empty.GetHandle()));
    EXPECT_TRUE(Env.HasError("kvMeshDecimator::GenNormals error:\r\n - cannot get face group"));
}

TEST_F(MeshNormalsTest, FaceGroupWithoutFacesIsNoError)
{
    // Texture coordinates for the vertices, and nothing reported.
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    Fill(Verts, {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}});
    ASSERT_TRUE(mesh.SetCoords(Verts.GetHandle(), nullptr, nullptr));
    CqMeshFaceGroup group;
    ASSERT_EQ(mesh.NewFaceGroup(group, "none"), 0);
    Fill(Idx, {0, 1, 2});
    ASSERT_TRUE(group.Init(MESHMODE_TRIANGLES, nullptr, Idx.GetHandle(), nullptr, nullptr));
    // Init is given indices first and they are then released, which leaves an existing group with
    // an empty index buffer.
    ASSERT_TRUE(qbuffer_Free(group.hVertIndexBuf));
    Env.ClearReports();
    ASSERT_TRUE(GenTexCoords(mesh.GetHandle(), 2.0f, 2, 2)) << Env.LogText();
    // Coordinates depend on the vertices alone, so all three are made although no face uses them.
    EXPECT_EQ(Vec3s(mesh.hTexBuf).size(), 3u);
    EXPECT_EQ(qbuffer_nItems(group.hTexIndexBuf), 0);
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}
