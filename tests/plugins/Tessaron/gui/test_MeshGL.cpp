// Meshes drawn with Mesa's OpenGL on the test display (xvfb-run): a square
// seen from above in its material's colour and then in a texture that was
// loaded while the window was hidden, a mesh without normals drawn unlit,
// and an open cylinder from above and from the side.
#include <GL/gl.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "CtMesh.h"
#include "PbufferContext.h"
#include "TessaronTestEnv.h"
#include "sdk/CqBuffer.h"
#include "sdk/CqMap.h"
#include "sdk/qelSDK.h"

namespace fs = std::filesystem;

namespace
{
class TestWindow : public IMaterialHost
{
  public:
    bool IsShown() const override { return Shown; }
    bool HasMultiTexture() const override { return false; }
    void* ActiveTextureProc() const override { return nullptr; }
    bool LightingEnabled() const override { return Lighting; }
    bool Shown = false;
    bool Lighting = true;
};

using Rgb = std::array<int, 3>;

class MeshGL : public tessaron_test::TessaronTest
{
  protected:
    void SetUp() override
    {
        TessaronTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Context.IsCurrent()) << "no OpenGL context; run under xvfb-run";
        CtMaterial::SetHost(&Window);
        glViewport(0, 0, 16, 16);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 1.0, 0.0, 1.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
    }
    void TearDown() override
    {
        CtMaterial::SetHost(nullptr);
        TessaronTest::TearDown();
    }

    // A unit square of two triangles, texture coordinates at its corners.
    void MakeSquare(CtMesh& mesh, bool normals)
    {
        CqBuffer verts, norms, tex, idx, texIdx, normIdx;
        const float v[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        ASSERT_TRUE(verts.InitByType(4, qVarID_vector3f));
        std::memcpy(verts.GetPtr(), v, sizeof v);
        ASSERT_TRUE(tex.InitByType(4, qVarID_vector3f));
        std::memcpy(tex.GetPtr(), v, sizeof v);
        const float n[] = {0, 0, 5};
        ASSERT_TRUE(norms.InitByType(1, qVarID_vector3f));
        std::memcpy(norms.GetPtr(), n, sizeof n);
        ASSERT_TRUE(mesh.InitMeshCoords(verts.GetHandle(), normals ? norms.GetHandle() : nullptr, tex.GetHandle()));
        const int32_t corners[] = {0, 1, 2, 0, 2, 3};
        const int32_t zeros[] = {0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(idx.InitByType(6, qVarID_int));
        std::memcpy(idx.GetPtr(), corners, sizeof corners);
        ASSERT_TRUE(texIdx.InitByType(6, qVarID_int));
        std::memcpy(texIdx.GetPtr(), corners, sizeof corners);
        ASSERT_TRUE(normIdx.InitByType(6, qVarID_int));
        std::memcpy(normIdx.GetPtr(), zeros, sizeof zeros);
        CtMaterial* material = nullptr;
        if (mesh.nMaterials() > 0)
        {
            ASSERT_TRUE(mesh.GetMaterial(0, &material));
        }
        ASSERT_TRUE(mesh.AddFaceGroup(4, idx.GetHandle(), normals ? normIdx.GetHandle() : nullptr,
                                      texIdx.GetHandle(), material));
    }

    Rgb Draw(CtObject& object)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(object.RenderObject());
        glFinish();
        unsigned char pixel[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(8, 8, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    PbufferContext Context;
    TestWindow Window;
};
} // namespace

TEST_F(MeshGL, AMaterialsColourAndADeferredTextureReachTheScreen)
{
    CtMesh mesh;
    CtMaterial* material = nullptr;
    ASSERT_GE(mesh.NewMaterial("paint", &material), 0);
    material->Colour[0] = 0.0f;
    material->Colour[1] = 1.0f;
    material->Colour[2] = 0.0f;
    material->Colour[3] = 1.0f;
    material->LightingMode = -1;
    ASSERT_NO_FATAL_FAILURE(MakeSquare(mesh, true));
    EXPECT_EQ(Draw(mesh), (Rgb{0, 255, 0}));
    EXPECT_TRUE(mesh.HasDisplayList());
    // The compiled list is drawn again as it was.
    material->Colour[0] = 1.0f;
    EXPECT_EQ(Draw(mesh), (Rgb{0, 255, 0}));

    // A texture file read while the window is hidden is uploaded at the
    // first draw after the window shows.
    CqMap image;
    ASSERT_TRUE(image.Init2(4, 4, qMapType_RGB, 1.0f, false, 0, 0));
    const uint8_t violet[3] = {200, 40, 160};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_TRUE(image.SetPixel(x, y, violet));
    if (!m4tr::test::LoadedPlugins::Missing({"M4TRio_Image"}).empty())
        GTEST_SKIP() << "the image plug-in is not built";
    const fs::path ext = Env.Env.Root() / "plugins" / "ext";
    fs::copy_file(m4tr::test::LoadedPlugins::Built("M4TRio_Image"), ext / "M4TRio_Image_x64.qel");
    const std::string dll = "M4TRio_Image_x64.qel";
    const bool enable = true;
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.M4TRio_Image.FileName", VarID_string, &dll));
    ASSERT_TRUE(SetAppValue("Extensions.DllInfo.M4TRio_Image.EnableFlag", VarID_bool, &enable));
    ASSERT_TRUE(Plugins.Manager()->LoadDLL("M4TRio_Image"));
    const std::string file = (Env.Env.Root() / "violet.png").string();
    qelVar format = qformat_GetFormatByExt(nullptr, qMapType_RGB, "png");
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(image.SaveFile(file.c_str(), format, false, false));
    CtMesh textured;
    CtMaterial* skin = nullptr;
    ASSERT_GE(textured.NewMaterial("skin", &skin), 0);
    ASSERT_TRUE(skin->LoadTexture(file.c_str(), GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT, false));
    EXPECT_TRUE(skin->IsLoadDeferred());
    EXPECT_FALSE(skin->HasTexture());
    ASSERT_NO_FATAL_FAILURE(MakeSquare(textured, true));
    Window.Shown = true;
    EXPECT_EQ(Draw(textured), (Rgb{200, 40, 160}));
    EXPECT_TRUE(skin->HasTexture());
    EXPECT_FALSE(skin->IsLoadDeferred());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(MeshGL, AMeshWithoutNormalsIsDrawnUnlitAndACylinderDrawsWithoutError)
{
    // Lit with no light on, a face is black; a mesh without normals turns
    // lighting off and shows its colour.
    glEnable(GL_LIGHTING);
    CtMesh mesh;
    mesh.Colour[0] = 1.0f;
    mesh.Colour[1] = 1.0f;
    mesh.Colour[2] = 0.0f;
    ASSERT_NO_FATAL_FAILURE(MakeSquare(mesh, false));
    EXPECT_EQ(Draw(mesh), (Rgb{255, 255, 0}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "the mesh puts the state back";
    glDisable(GL_LIGHTING);

    // An open tube around the middle seen from above: the middle stays
    // clear.
    CtCylinder cylinder;
    ASSERT_TRUE(cylinder.InitCylinder(0.3f, 1.0f, 32));
    cylinder.Position = {0.5, 0.5, 0.0};
    EXPECT_EQ(Draw(cylinder), (Rgb{0, 0, 0}));
    // Seen from the side (world z up the screen) its wall fills the middle.
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    cylinder.Position = {0.5, 0.0, 0.0};
    EXPECT_EQ(Draw(cylinder), (Rgb{255, 255, 255}));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}
