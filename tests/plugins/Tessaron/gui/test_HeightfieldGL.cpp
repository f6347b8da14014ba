// The height-field terrain drawn with Mesa's OpenGL on the test display
// (xvfb-run), seen from above: polygons in the default colour, and the
// terrain texture with and without the second texture unit, all without an
// OpenGL error.
#include <GL/gl.h>

#include <array>
#include <memory>

#include "CtHeightfield.h"
#include "CtTextureMap.h"
#include "PbufferContext.h"
#include "TessaronTestEnv.h"
#include "sdk/qelSDK.h"

namespace
{
// Plays the renderer's part for the terrain: the camera answers are fixed and IsInView accepts
// every volume, while Mode and MultiTexture steer a draw and Drawn adds up its triangles.
class AboveTheMap : public IHeightfieldHost
{
  public:
    int GetPatchSize() const override { return 16; }
    bool GetOptimiseForView() const override { return false; }
    float GetFrameVariance() const override { return 0.5f; }
    double GetFarDistance() const override { return 0.0; }
    void GetCameraPosition(double& x, double& y, double& z) const override
    {
        x = y = 16.0;
        z = 500.0;
    }
    double GetViewConeAngle() const override { return 1.0; }
    bool IsInView(double, double, double, double, double) const override { return true; }
    int GetRenderMode() const override { return Mode; }
    void SetRenderMode(int mode) override { Mode = mode; }
    double GetVertScale() const override { return 1.0; }
    void AddDrawnTriangles(int count) override { Drawn += count; }
    bool HasMultiTexture() const override { return MultiTexture; }

    int Mode = CtHeightfield::MODE_POLYGON;
    int Drawn = 0;
    bool MultiTexture = false;
};

using Rgb = std::array<int, 3>;

class HeightfieldGL : public tessaron_test::TessaronTest
{
  protected:
    void SetUp() override
    {
        TessaronTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Context.IsCurrent()) << "no OpenGL context; run under xvfb-run";
        // The 16 x 16 buffer shows the 32 x 32 map from above.
        glViewport(0, 0, 16, 16);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Each buffer pixel spans 2 x 2 map units, with x to the right and y up.
        glOrtho(0.0, 32.0, 0.0, 32.0, -1000.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    Rgb DrawAndRead(CtHeightfield& terrain)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(terrain.RoamReset(nullptr));
        EXPECT_TRUE(terrain.RoamTessellate());
        EXPECT_TRUE(terrain.DoRenderMethod());
        glFinish();
        unsigned char pixel[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The centre of pixel (8, 8) lies at 8.5 * 2 = 17, so this samples the terrain at about
        // (17, 17), near the middle of the map.
        glReadPixels(8, 8, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    // Built with the fixture, before SetUp, and destroyed after TearDown, so the context outlives
    // the terrain in the test body.
    PbufferContext Context;
    AboveTheMap Land;
};
} // namespace

TEST_F(HeightfieldGL, PolygonsAndTheTerrainTextureReachTheScreen)
{
    CqMap heights;
    ASSERT_TRUE(heights.Init2(32, 32, qMapType_HF, 1.0f, false, 0, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // A saddle: 12.8 high at (0, 0) and -12 at (31, 0). Two triangles cannot follow it,
            // which is why more than two are expected below.
            const float z = static_cast<float>((x - 16) * (y - 16)) * 0.05f;
            ASSERT_TRUE(heights.SetPixel(x, y, &z));
        }
    CtHeightfield terrain(1 << 16);
    ASSERT_TRUE(terrain.InitData(heights.GetHandle(), &Land));

    const Rgb polygon = DrawAndRead(terrain);
    EXPECT_GT(Land.Drawn, 2);
    EXPECT_NEAR(polygon[0], 153, 2);
    EXPECT_NEAR(polygon[1], 255, 2);
    EXPECT_NEAR(polygon[2], 77, 2);

    CqMap colours;
    ASSERT_TRUE(colours.Init2(32, 32, qMapType_RGB, 1.0f, false, 0, 0));
    // One colour throughout, so filtering and texture coordinates cannot alter the sample. It also
    // shows up tinting: red 200 multiplied by the polygon colour's 153 / 255 would give 120 and
    // fail.
    const unsigned char violet[3] = {200, 40, 160};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_TRUE(colours.SetPixel(x, y, violet));
    ASSERT_TRUE(terrain.TextureMap().LoadFromQMAP(colours.GetHandle(), GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                                  GL_CLAMP_TO_EDGE, false, 0.0f));
    for (bool multiTexture : {false, true})
    {
        SCOPED_TRACE(multiTexture);
        // The terrain can change Mode through SetRenderMode, so it is set again for each pass and
        // compared after the draw to show that texturing was not abandoned.
        Land.MultiTexture = multiTexture;
        Land.Mode = CtHeightfield::MODE_TEXTURED;
        const Rgb textured = DrawAndRead(terrain);
        EXPECT_EQ(Land.Mode, CtHeightfield::MODE_TEXTURED);
        EXPECT_NEAR(textured[0], 200, 2);
        EXPECT_NEAR(textured[1], 40, 2);
        EXPECT_NEAR(textured[2], 160, 2);
    }
    // Freed before the errors are compared, so that a report made while freeing also fails the
    // test.
    ASSERT_TRUE(terrain.FreeData());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}
