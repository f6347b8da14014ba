// The roads plug-in loaded through the extension manager and called by its
// registered names, as the renderer's road tool and scripts call it: the
// road bed, the cut-and-fill band beside it, wrapping maps and roads along
// point lists.
#include <cmath>

#include "SdkTestSupport.h"
#include "host/CExtDLL.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "sdk/qelSDK.h"

using namespace sdk_test;

namespace
{
bool RdGetMap(CVar* pRval, CVar* pArgs)
{
    std::string name;
    pArgs->GetList()->GetItemValueA("MapName", VarID_string, &name);
    CVar* pMap = SdkEnv::Var("Test.Project." + name);
    return pRval->SetValue(&pMap);
}

// One argument of a call: its type and bytes.
struct RdArg
{
    VarID type;
    double d = 0.0;
    float f = 0.0f;
    int i = 0;
    unsigned u = 0;
    CVar* h = nullptr;
    ::vector3d v{};
};
RdArg RdH(CVar* h)
{
    return {VarID_hvar, 0.0, 0.0f, 0, 0, h};
}
RdArg RdD(double d)
{
    return {VarID_double, d};
}
RdArg RdF(float f)
{
    return {VarID_float, 0.0, f};
}
RdArg RdI(int i)
{
    return {VarID_int, 0.0, 0.0f, i};
}
RdArg RdU(unsigned u)
{
    return {VarID_uint, 0.0, 0.0f, 0, u};
}
RdArg RdV(double x, double y, double z)
{
    return {VarID_vector3d, 0.0, 0.0f, 0, 0, nullptr, {x, y, z}};
}

class RoadsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.Functions.Provide("project.GetMap", &RdGetMap));
        ASSERT_TRUE(Env.Load(m4tr::test::ExtensionsBuildDir() / "kvRoads_x64.qel", "kvRoads"))
            << Env.LogText();
        Env.ClearReports();
    }

    // The project height field, every pixel at the height.
    CMapWrap* MakeHF(int n, float height, bool wrap = false, float scale = 1.0f)
    {
        CVar* pVar = SdkEnv::NewVar(VarID_map, "Project.HF");
        HF = pVar;
        auto* pMap = static_cast<CMapWrap*>(pVar->GetDataPtr());
        EXPECT_TRUE(pMap->InitMap(n, n, 20, scale, wrap));
        Fill(height);
        return pMap;
    }

    void Fill(float height)
    {
        CMapWrap* pMap = Map();
        for (int y = 0; y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
                EXPECT_TRUE(pMap->SetPixel(x, y, &height));
    }

    CMapWrap* Map() const { return static_cast<CMapWrap*>(HF->GetDataPtr()); }

    float At(int x, int y) const
    {
        float v = NAN;
        EXPECT_TRUE(Map()->GetPixel(x, y, &v));
        return v;
    }

    double Sum() const
    {
        double s = 0.0;
        for (int y = 0; y < Map()->GetHeight(); ++y)
            for (int x = 0; x < Map()->GetWidth(); ++x)
                s += At(x, y) * (1.0 + x + 1000.0 * y);
        return s;
    }

    // Calls a registered function; rvalBool receives a bool result.
    bool Call(const char* name, const std::vector<RdArg>& args, bool* rvalBool = nullptr)
    {
        CQelFunc* pFunc = nullptr;
        if (!Env.Manager.GetQelFunc(name, &pFunc))
            return false;
        CVar list;
        CVar rval;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        EXPECT_TRUE(rval.Create(rvalBool ? VarID_bool : VarID_void, "rval"));
        int k = 0;
        for (const RdArg& a : args)
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(list.GetList()->Create(a.type, ("a" + std::to_string(k++)).c_str(), &pItem));
            const void* p = a.type == VarID_double  ? static_cast<const void*>(&a.d)
                            : a.type == VarID_float ? static_cast<const void*>(&a.f)
                            : a.type == VarID_int   ? static_cast<const void*>(&a.i)
                            : a.type == VarID_uint  ? static_cast<const void*>(&a.u)
                            : a.type == VarID_hvar  ? static_cast<const void*>(&a.h)
                                                    : static_cast<const void*>(&a.v);
            EXPECT_TRUE(pItem->SetValue(p));
        }
        const bool ok = pFunc->CallFunction(&list, &rval);
        if (rvalBool)
        {
            EXPECT_TRUE(rval.GetValue(rvalBool));
        }
        return ok;
    }

    // A ramp along y = 32 from x = 10 to x = 50, both ends at height 0.
    bool FlatRamp(float width, float grad, float maxWidth)
    {
        return Call("calc.HF.roads.LinearRampEx", {RdH(HF), RdD(10), RdD(32), RdD(0), RdD(50), RdD(32),
                                                   RdD(0), RdF(width), RdF(grad), RdF(maxWidth)});
    }

    SdkEnv Env;
    CVar* HF = nullptr;
};
} // namespace

TEST_F(RoadsTest, BedIsSetAndTheBandBesideItIsCutOrFilledUpToTheGradient)
{
    // Height 10 is cut down to the band; -10 is filled up to it.
    struct Case
    {
        float ground;
        float grad;
        float maxWidth;
        int dy;         // distance of the pixel from the centre line
        float expected; // of the pixel at x = 30
    };
    const Case cases[] = {
        {10.0f, 1.0f, 6.0f, 0, 0.0f},  {10.0f, 1.0f, 6.0f, 2, 0.0f}, // exactly the half-width: the bed
        {10.0f, 1.0f, 6.0f, -3, 1.0f}, {10.0f, 1.0f, 6.0f, 6, 4.0f}, // exactly EdgeMaxWidth: still cut
        {10.0f, 1.0f, 6.0f, 7, 10.0f}, {-10.0f, 1.0f, 6.0f, 5, -3.0f},
        {0.5f, 1.0f, 6.0f, 4, 0.5f},   // inside the band: left
        {10.0f, 0.0f, 6.0f, 6, 0.0f},  // gradient 0 flattens the band
        {10.0f, 1.0f, 2.0f, 3, 10.0f}, // EdgeMaxWidth at the half-width: only the bed
        {10.0f, 1.0f, 2.0f, 2, 0.0f},
    };
    MakeHF(64, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "ground " << c.ground << " grad " << c.grad << " max "
                                          << c.maxWidth << " dy " << c.dy);
        Fill(c.ground);
        ASSERT_TRUE(FlatRamp(4.0f, c.grad, c.maxWidth)) << ::testing::PrintToString(Env.Errors());
        EXPECT_FLOAT_EQ(At(30, 32 + c.dy), c.expected);
        // The ramp ends square at its end points.
        EXPECT_EQ(At(9, 32), c.ground);
        EXPECT_EQ(At(51, 32), c.ground);
    }

    // The horizontal scale turns pixels into metres for the gradient.
    ASSERT_TRUE(Map()->SetHorizScale(2.0f));
    Fill(10.0f);
    ASSERT_TRUE(FlatRamp(4.0f, 1.0f, 6.0f));
    EXPECT_FLOAT_EQ(At(30, 35), 2.0f);
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(RoadsTest, EqualEndPointsAreRefusedAndTheMapIsLeftAlone)
{
    MakeHF(32, 3.0f);
    const double before = Sum();
    EXPECT_FALSE(Call("calc.HF.roads.LinearRampEx",
                      {RdH(HF), RdD(5), RdD(5), RdD(0), RdD(5), RdD(5), RdD(9), RdF(4), RdF(1), RdF(8)}));
    EXPECT_TRUE(Env.HasError("kvRoads::LinearRamp error:\r\n - zero-length vector"));
    EXPECT_EQ(Sum(), before);

    // A map that is not a height field.
    CVar* pOther = SdkEnv::NewVar(VarID_map, "AM");
    ASSERT_TRUE(static_cast<CMapWrap*>(pOther->GetDataPtr())->InitMap(8, 8, 40));
    EXPECT_FALSE(Call("calc.HF.roads.LinearRampExV",
                      {RdH(pOther), RdV(1, 1, 0), RdV(5, 5, 0), RdF(2), RdF(1), RdF(2)}));
    EXPECT_TRUE(Env.HasError("kvRoads::LinearRamp error:\r\n - HF is not initialised"));
    EXPECT_FALSE(Call("calc.HF.roads.LinearRampExV", {RdH(SdkEnv::Var("Test.Project")), RdV(1, 1, 0),
                                                      RdV(5, 5, 0), RdF(2), RdF(1), RdF(2)}));
    EXPECT_TRUE(Env.HasError("kvRoads::ExtLinearRampExV error:\r\n - hMap is wrong type"));
}

TEST_F(RoadsTest, WideBandIsCompleteOnAllFourSides)
{
    MakeHF(400, 10.0f);
    // A road along x and one along y, each with a band of 100 pixels and
    // gradient 0: the whole band comes down to the road.
    ASSERT_TRUE(Call("calc.HF.roads.LinearRampExV",
                     {RdH(HF), RdV(200, 150, 0), RdV(200, 250, 0), RdF(2), RdF(0), RdF(100)}));
    for (int x : {100, 101, 299, 300})
        EXPECT_EQ(At(x, 200), 0.0f) << x;
    EXPECT_EQ(At(99, 200), 10.0f);
    EXPECT_EQ(At(200, 149), 10.0f);

    Fill(10.0f);
    ASSERT_TRUE(Call("calc.HF.roads.LinearRampExV",
                     {RdH(HF), RdV(150, 200, 0), RdV(250, 200, 0), RdF(2), RdF(0), RdF(100)}));
    for (int y : {100, 300})
        EXPECT_EQ(At(200, y), 0.0f) << y;
    EXPECT_EQ(At(200, 301), 10.0f);
}

TEST_F(RoadsTest, WrappingMapGetsThePixelsBeyondItsBorder)
{
    MakeHF(64, 10.0f, true);
    ASSERT_TRUE(
        Call("calc.HF.roads.LinearRampExV", {RdH(HF), RdV(1, 10, 0), RdV(1, 50, 0), RdF(6), RdF(1), RdF(3)}));
    EXPECT_EQ(At(0, 30), 0.0f);
    EXPECT_EQ(At(63, 30), 0.0f); // x = -1
    EXPECT_EQ(At(62, 30), 0.0f); // x = -2, exactly the half-width
    EXPECT_EQ(At(61, 30), 10.0f);

    // Not wrapping: the pixels inside still change when an end lies outside.
    CVar* pFlat = SdkEnv::NewVar(VarID_map, "Flat");
    auto* pMap = static_cast<CMapWrap*>(pFlat->GetDataPtr());
    ASSERT_TRUE(pMap->InitMap(16, 16, 20));
    ASSERT_TRUE(Call("calc.HF.roads.LinearRampExV",
                     {RdH(pFlat), RdV(-20, 8, 4), RdV(20, 8, 4), RdF(2), RdF(1), RdF(1)}));
    float v = 0.0f;
    ASSERT_TRUE(pMap->GetPixel(0, 8, &v));
    EXPECT_EQ(v, 4.0f);
    EXPECT_FALSE(Call("calc.HF.roads.LinearRamp",
                      {RdH(pFlat), RdI(-1), RdI(8), RdI(10), RdI(8), RdF(2), RdF(1), RdF(1)}));
    EXPECT_TRUE(Env.HasError("kvRoads::ExtLinearRamp error:\r\n - cannot get HF pixel (x1/y1)"));
}

TEST_F(RoadsTest, RampBetweenTwoPixelsKeepsTheirHeights)
{
    MakeHF(64, 0.0f);
    const float low = 3.0f;
    const float high = 9.0f;
    ASSERT_TRUE(Map()->SetPixel(10, 10, &low));
    ASSERT_TRUE(Map()->SetPixel(40, 40, &high));
    ASSERT_TRUE(Call("calc.HF.roads.LinearRamp",
                     {RdH(HF), RdI(10), RdI(10), RdI(40), RdI(40), RdF(3), RdF(1), RdF(3)}));
    EXPECT_NEAR(At(10, 10), low, 1e-5);
    EXPECT_NEAR(At(40, 40), high, 1e-5);
    EXPECT_NEAR(At(25, 25), 6.0f, 1e-5);
}

TEST_F(RoadsTest, CreateRoadRunsRampsAlongAPointList)
{
    MakeHF(64, 10.0f);
    CVar* pPoints = SdkEnv::NewVar(VarID_varlist, "Road");
    ASSERT_TRUE(Env.BindInProcess());
    CqPointList road;
    ASSERT_TRUE(road.Create(ToHandle(pPoints), 0x10200));
    ASSERT_EQ(road.CreatePoint("A"), 0);
    ASSERT_TRUE(road.SetPointXYZ(0, 10, 10, 0));
    Env.ClearReports();

    bool result = true;
    EXPECT_FALSE(Call("calc.HF.roads.CreateRoad",
                      {RdH(HF), RdH(pPoints), RdF(2), RdF(1), RdF(2), RdU(0), RdH(nullptr)}, &result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(Env.HasError("kvRoads::qelCreateRoad error:\r\n - insufficient points in point list"));

    ASSERT_EQ(road.CreatePoint("B"), 1);
    ASSERT_TRUE(road.SetPointXYZ(1, 40, 10, 0));
    ASSERT_EQ(road.CreatePoint("C"), 2);
    ASSERT_TRUE(road.SetPointXYZ(2, 40, 50, 8));
    EXPECT_TRUE(Call("calc.HF.roads.CreateRoad",
                     {RdH(HF), RdH(pPoints), RdF(2), RdF(1), RdF(2), RdU(0), RdH(nullptr)}, &result))
        << ::testing::PrintToString(Env.Errors());
    EXPECT_TRUE(result);
    EXPECT_EQ(At(25, 10), 0.0f);
    EXPECT_NEAR(At(40, 30), 4.0f, 1e-5);
    EXPECT_EQ(At(25, 20), 10.0f);
}
