// The scene objects without a window: the camera's look-at, view cone and
// culling test, the object tree with its materials and handles, and the
// HUD's line list.
#include <cmath>
#include <memory>

#include "CtCamera.h"
#include "CtHUD.h"
#include "CtMesh.h"
#include "TessaronTestEnv.h"

using tessaron_test::TessaronTest;

namespace
{
using SceneTest = TessaronTest;
} // namespace

TEST(TessaronCamera, LookAtTurnsTheAzimuthAndElevationTowardsThePoint)
{
    struct Case
    {
        double X, Y, Z;
        double Azimuth, Elevation;
    };
    const Case cases[] = {
        {0, 10, 0, 0.0, 0.0},
        {0, -10, 0, 3.14159265, 0.0},
        {10, 0, 0, 1.570796325, 0.0},
        {-10, 0, 0, -1.570796325, 0.0},
        {0, 10, 10, 0.0, std::atan(1.0)},
        {0, 0, 5, -1.570796325, 1.570796325},
        {0, 0, -5, -1.570796325, -1.570796325},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y << ", " << c.Z);
        CtCamera camera;
        ASSERT_TRUE(camera.LookAt(c.X, c.Y, c.Z));
        EXPECT_DOUBLE_EQ(camera.Azimuth, c.Azimuth);
        EXPECT_DOUBLE_EQ(camera.Elevation, c.Elevation);
    }
}

TEST(TessaronCamera, OrientationLooksWhereTheAnglesSay)
{
    CtCamera camera;
    camera.Position = {5, 5, 5};
    ASSERT_TRUE(camera.LookAt(15, 5, 5));
    const double* forward = camera.Rotation.m[1];
    EXPECT_NEAR(forward[0], 1.0, 1e-6);
    EXPECT_NEAR(forward[1], 0.0, 1e-6);
    EXPECT_NEAR(forward[2], 0.0, 1e-6);
    const double* up = camera.Rotation.m[2];
    EXPECT_NEAR(up[2], 1.0, 1e-6);

    camera.Azimuth = 0.0;
    camera.Elevation = -0.5235988;
    ASSERT_TRUE(camera.UpdateOrientation());
    EXPECT_NEAR(camera.Rotation.m[1][1], std::cos(0.5235988), 1e-6);
    EXPECT_NEAR(camera.Rotation.m[1][2], -0.5, 1e-6);
}

TEST(TessaronCamera, ViewConeAndCullingTest)
{
    CtCamera camera;
    EXPECT_NEAR(camera.GetViewConeAngle(), 0.9425, 1e-4);
    camera.Zoom = 2.0;
    EXPECT_NEAR(camera.GetViewConeAngle(), 0.9425 / 2, 1e-4);
    camera.Zoom = 1.0;

    // Looking along +y from the origin.
    ASSERT_TRUE(camera.UpdateOrientation());
    EXPECT_TRUE(camera.IsInView({0, 100, 0}, 0.0f, 0.0f));
    EXPECT_TRUE(camera.IsInView({50, 100, 0}, 0.0f, 0.0f));
    EXPECT_FALSE(camera.IsInView({100, 10, 0}, 0.0f, 0.0f));
    EXPECT_FALSE(camera.IsInView({0, -50, 0}, 0.0f, 0.0f));
    // Within the near distance even behind the camera.
    EXPECT_TRUE(camera.IsInView({0, -50, 0}, 0.0f, 100.0f));
    EXPECT_FALSE(camera.IsInView({0, -150, 0}, 0.0f, 100.0f));
    // At the eye there is no angle.
    EXPECT_FALSE(camera.IsInView({0, 0, 0}, 0.0f, 0.0f));
    camera.FrustumCulling = false;
    EXPECT_TRUE(camera.IsInView({0, -150, 0}, 0.0f, 0.0f));
}

TEST_F(SceneTest, FindMaterialAClimbsToTheGrandparentAndEachMissingLevelReports)
{
    CtObject root;
    auto* parent = new CtObject;
    auto* child = new CtObject;
    ASSERT_TRUE(root.AddChild(parent));
    ASSERT_TRUE(parent->AddChild(child));
    CtMaterial* made = nullptr;
    EXPECT_EQ(root.NewMaterial("Rock", &made), 0);
    EXPECT_EQ(root.NewMaterial(nullptr, &made), 1);
    EXPECT_EQ(made->Name, "");

    CtMaterial* found = nullptr;
    ASSERT_TRUE(child->FindMaterialA("Rock", &found));
    EXPECT_EQ(found->Name, "Rock");
    EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());

    EXPECT_FALSE(child->FindMaterialA("rock", &found));
    int reports = 0;
    for (const std::string& e : Errors())
        reports += e == "CtObject::FindMaterialA error:\r\n - cannot find material 'rock'";
    EXPECT_EQ(reports, 3);
}

TEST_F(SceneTest, ChildrenAreOwnedAndTheirHandlesDieWithThem)
{
    CtObject root;
    auto* a = new CtMesh;
    auto* b = new CtProxy;
    ASSERT_TRUE(root.AddChild(a));
    ASSERT_TRUE(root.AddChild(b));
    ASSERT_TRUE(b->SetRenderObject(a));
    EXPECT_EQ(b->GetRenderObject(), a);
    void* handleA = a->GetHandle();
    EXPECT_EQ(CtObject::FromHandle(handleA), a);
    EXPECT_EQ(root.FindChild(b), 1);

    // Deleting through the parent: the slot goes, the handle goes stale, the
    // proxy draws nothing instead of following a dead object.
    ASSERT_TRUE(root.DeleteChild(0));
    EXPECT_EQ(root.nChildren(), 1);
    EXPECT_EQ(CtObject::FromHandle(handleA), nullptr);
    EXPECT_EQ(b->GetRenderObject(), nullptr);
    EXPECT_FALSE(root.DeleteChild(1));
    CtObject* out = nullptr;
    EXPECT_FALSE(root.GetChild(1, &out));

    // An address is not a handle.
    EXPECT_EQ(CtObject::FromHandle(b), nullptr);
    EXPECT_EQ(CtObject::FromHandle(b->GetHandle()), b);
}

TEST_F(SceneTest, AddChildRefusesCyclesAndSecondParents)
{
    CtObject root;
    auto* child = new CtObject;
    ASSERT_TRUE(root.AddChild(child));
    EXPECT_FALSE(child->AddChild(&root));
    EXPECT_FALSE(root.AddChild(&root));
    CtObject other;
    EXPECT_FALSE(other.AddChild(child));
    EXPECT_FALSE(root.AddChild(nullptr));
    EXPECT_FALSE(root.SetParent(&root));
    EXPECT_TRUE(HasError("CtObject::SetParent error:\r\n - cannot set parent to self"));
    EXPECT_EQ(root.nChildren(), 1);
}

TEST_F(SceneTest, HudTextKeepsOneItemPerNonEmptyLine)
{
    CtHUD hud;
    hud.SetText("ignored before the list exists");
    EXPECT_EQ(hud.nLines(), 0);
    ASSERT_TRUE(hud.InitLines());
    hud.SetText("a\r\n\r\nb");
    ASSERT_EQ(hud.nLines(), 2);
    EXPECT_EQ(hud.GetLine(0), "a");
    EXPECT_EQ(hud.GetLine(1), "b");
    hud.SetText("");
    EXPECT_EQ(hud.nLines(), 0);
    // The invisible HUD draws nothing and succeeds.
    hud.Visible = false;
    EXPECT_TRUE(hud.RenderObject());
}

TEST_F(SceneTest, AnInvisibleObjectHidesItsSubtreeAndSucceeds)
{
    // Drawing needs a context; an invisible object never reaches OpenGL.
    CtObject root;
    root.Visible = false;
    ASSERT_TRUE(root.AddChild(new CtObject));
    EXPECT_TRUE(root.RenderObject());
}

TEST_F(SceneTest, MeshLoadWithoutAReaderFailsWithItsReport)
{
    CtMesh mesh;
    EXPECT_FALSE(mesh.LoadMesh("/no/such/cursor.qmesh"));
    // The reader of the native mesh format is an outside plug-in: its
    // absence is reported, and the mesh logs its failed load.
    EXPECT_TRUE(ErrorContains("cannot get 'file.QMESH.LoadMesh' function"));
    EXPECT_TRUE(LogContains("CtMesh::LoadMesh error:\r\n - call to qmesh_Load failed"));
    EXPECT_EQ(mesh.nVerts(), 0);
    EXPECT_EQ(mesh.nFaceGroups(), 0);
}
