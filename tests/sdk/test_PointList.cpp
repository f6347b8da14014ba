// Point lists: the record a plug-in builds is the record other plug-ins read
// by position, and conversions between coordinate modes go through the
// project's height field.
#include <cmath>
#include <numbers>

#include "SdkTestSupport.h"
#include "base/ValueTypes.h"
#include "host/CExtDLL.h"
#include "maps/CMapWrap.h"
#include "sdk/qelSDK.h"

using namespace sdk_test;

namespace
{
// Looks a map up by its project name in the environment's variables: "HF" becomes Test.Project.HF.
// MakeHF creates that variable as Project.HF, without the prefix, so both spellings have to stay
// in step for the lookup to find it.
CVar* PlProjectMap(const std::string& name)
{
    return SdkEnv::Var("Test.Project." + name);
}

// Serves as the host function project.GetMap, through which a conversion gets the height field. A
// call without a MapName string fails. Otherwise the pointer goes into the return value just as
// the lookup gave it, so a missing height field is left for the conversion to notice.
bool PlGetMap(CVar* pRval, CVar* pArgs)
{
    std::string name;
    if (!pArgs->GetList()->GetItemValueA("MapName", VarID_string, &name))
        return false;
    CVar* pMap = PlProjectMap(name);
    return pRval->SetValue(&pMap);
}

class PointListTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The function is provided before this binary binds, so that it is already there when the
        // SDK looks for its host functions. Clearing the reports comes last, because the
        // ErrorCount() checks must see only what the test itself caused.
        ASSERT_TRUE(Env.Functions.Provide("project.GetMap", &PlGetMap));
        ASSERT_TRUE(Env.BindInProcess());
        Env.ClearReports();
    }

    // A project height field of the size, every pixel at the height.
    CMapWrap* MakeHF(int nx, int ny, float height)
    {
        // Reuses the variable when a test has already made it, as the conversion error test does
        // with an uninitialised one; InitMap sets it up either way. The checks below are EXPECT
        // because gtest's ASSERT macros return without a value and do not compile in a function
        // that returns one.
        CVar* pVar = PlProjectMap("HF");
        if (!pVar)
            pVar = SdkEnv::NewVar(VarID_map, "Project.HF");
        auto* pMap = static_cast<CMapWrap*>(pVar->GetDataPtr());
        EXPECT_TRUE(pMap->InitMap(nx, ny, 20, 2.0f, false));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                EXPECT_TRUE(pMap->SetPixel(x, y, &height));
        return pMap;
    }

    // Reads item 3 of the host record directly and not through the proxy, so a test can compare
    // what was stored with what GetFlags() says. The result stays 0 if the item cannot be read.
    static uint32_t StoredFlags(const CqPointList& list)
    {
        uint32_t flags = 0;
        EXPECT_TRUE(FromHandle(list.GetHandle())->GetList()->GetItemValueI(3, VarID_uint, &flags));
        return flags;
    }

    SdkEnv Env;
};
} // namespace

TEST_F(PointListTest, CreateFillsModeDefaultsAndPointItemsFollowTheFlags)
{
    struct Case
    {
        uint32_t flags;
        // Create puts 1 into each of the three upper bytes, the modes, that is zero. The low byte
        // and nonzero modes stay as given: 0x19 is stored as 0x1010119, while 0x2010219 is stored
        // unchanged.
        uint32_t stored;
        int nItems;    // items of a point
        int paramdAt;  // -1 when absent
        int optionsAt; // -1 when absent
    };
    // The position is item 0 and each bit in the low byte adds one item: 0x19 has three bits set,
    // so a point has 1 + 3 = 4 items. Items do not follow bit order: 0x04 alone puts the options
    // at 1, but in 0x1F they come last, at 5, after paramd at 4.
    const Case cases[] = {
        {0, 0x1010100, 1, -1, -1},        {0x19, 0x1010119, 4, 3, -1}, {0x1F, 0x101011F, 6, 4, 5},
        {0x2010219, 0x2010219, 4, 3, -1}, {0x04, 0x1010104, 2, -1, 1},
    };
    for (const Case& c : cases)
    {
        // The trace prints the flags in decimal, so a failure in the 0x1F case is labelled 31.
        SCOPED_TRACE(c.flags);
        CqPointList list;
        ASSERT_TRUE(list.Create(nullptr, c.flags));
        EXPECT_EQ(StoredFlags(list), c.stored);
        EXPECT_EQ(list.GetFlags(), c.stored);
        ASSERT_EQ(list.CreatePoint("P0"), 0);
        CVar* pPoint = nullptr;
        ASSERT_TRUE(FromHandle(list.GetHandle())->GetList()->GetItemA("PointList.P0", &pPoint));
        EXPECT_EQ(pPoint->GetList()->nItems(), c.nItems);
        if (c.paramdAt >= 0)
        {
            ASSERT_TRUE(list.SetPointParamD(0, 2.5));
            double d = 0.0;
            EXPECT_TRUE(pPoint->GetList()->GetItemValueI(c.paramdAt, VarID_double, &d));
            EXPECT_EQ(d, 2.5);
        }
        else
            EXPECT_FALSE(list.SetPointParamD(0, 2.5));
        if (c.optionsAt >= 0)
        {
            CVar* pOptions = nullptr;
            ASSERT_TRUE(pPoint->GetList()->GetItemI(c.optionsAt, &pOptions));
            EXPECT_EQ(pOptions->GetTypeID(), VarID_varlist);
        }
    }
    // Setting paramd on a point without that item returns false but reports nothing, so the count
    // is still zero after the cases that refuse it.
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(PointListTest, RecordIsReadBackByTheRenderersCameraPathLayout)
{
    CqPointList path;
    ASSERT_TRUE(path.Create(nullptr, 0x2010219));
    ASSERT_EQ(path.CreatePoint("Start"), 0);
    ASSERT_TRUE(path.SetPointXYZ(0, 10.0, 20.0, 30.0));
    ASSERT_TRUE(path.SetPointYPR(0, 90.0, -5.0, 0.5));
    ASSERT_TRUE(path.SetPointParamI(0, 7));
    ASSERT_TRUE(path.SetPointParamD(0, 0.25));
    // Starts at -1, which is none of the stored angles, so an output left unwritten shows.
    // GetPointYPR accepts null for an angle the caller does not want, here the pitch.
    double yaw = -1.0;
    double roll = -1.0;
    EXPECT_TRUE(path.GetPointYPR(0, &yaw, nullptr, &roll));
    EXPECT_EQ(yaw, 90.0);
    EXPECT_EQ(roll, 0.5);
    EXPECT_STREQ(path.GetPointName(0), "Start");

    // What the renderer reads: items by position, with the host's types.
    CVarList* pRecord = FromHandle(path.GetHandle())->GetList();
    uint32_t version = 0;
    ASSERT_TRUE(pRecord->GetItemValueI(0, VarID_uint, &version));
    EXPECT_EQ(version, 1u);
    CVar* pPoint = nullptr;
    ASSERT_TRUE(pRecord->GetItemA("PointList.Start", &pPoint));
    ::vector3d xyz{};
    ::vector3d ypr{};
    int parami = 0;
    double paramd = 0.0;
    // These positions hold for the low byte 0x19, which leaves out the point flags. With 0x1F that
    // extra item moves paramd from 3 to 4, so a reader that works by position depends on the flags
    // of the list.
    ASSERT_TRUE(pPoint->GetList()->GetItemValueI(0, VarID_vector3d, &xyz));
    ASSERT_TRUE(pPoint->GetList()->GetItemValueI(1, VarID_vector3d, &ypr));
    ASSERT_TRUE(pPoint->GetList()->GetItemValueI(2, VarID_int, &parami));
    ASSERT_TRUE(pPoint->GetList()->GetItemValueI(3, VarID_double, &paramd));
    EXPECT_EQ(xyz.z, 30.0);
    EXPECT_EQ(ypr.y, -5.0);
    EXPECT_EQ(parami, 7);
    EXPECT_EQ(paramd, 0.25);

    // A proxy attached to it sees the same; a list without YPR refuses it
    // and leaves the outputs alone.
    CqPointList reader;
    ASSERT_TRUE(reader.Attach(path.GetHandle()));
    EXPECT_EQ(reader.GetFlags(), 0x2010219u);
    int32_t back = 0;
    EXPECT_TRUE(reader.GetPointParamI(0, &back));
    EXPECT_EQ(back, 7);
    CqPointList plain;
    // The low byte of 0x10200 is zero, so point A has a position and nothing else. Index 1 further
    // down is one past the only point.
    ASSERT_TRUE(plain.Create(nullptr, 0x10200));
    ASSERT_EQ(plain.CreatePoint("A"), 0);
    double untouched[3] = {4.0, 4.0, 4.0};
    EXPECT_FALSE(plain.GetPointYPR(0, untouched));
    EXPECT_EQ(untouched[0], 4.0);
    EXPECT_FALSE(plain.GetPointXYZ(1, untouched));
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(PointListTest, AttachAndCreateRefuseWhatIsNotAnEmptyRecord)
{
    CqPointList list;
    ASSERT_TRUE(list.Create(nullptr, 0));
    // Item 0 is the record's version. Replacing the 1 that Create put there with 2 is enough for
    // Attach to refuse an otherwise complete record.
    uint32_t two = 2;
    ASSERT_TRUE(FromHandle(list.GetHandle())->GetList()->SetItemValueI(0, VarID_uint, &two));
    CqPointList other;
    EXPECT_FALSE(other.Attach(list.GetHandle()));
    EXPECT_TRUE(Env.HasError("CqPointList::Attach error:\r\n - unsupported version number"));
    // Not empty: nothing is added.
    const int before = FromHandle(list.GetHandle())->GetList()->nItems();
    // Given a handle, Create fills that variable instead of making its own, and it demands an
    // empty varlist. The count taken beforehand shows that the refusal comes before any item is
    // written.
    EXPECT_FALSE(other.Create(list.GetHandle(), 0));
    EXPECT_TRUE(Env.HasError("CqPointList::Create error:\r\n - container is not empty"));
    EXPECT_EQ(FromHandle(list.GetHandle())->GetList()->nItems(), before);
    CqStr text;
    EXPECT_FALSE(other.Create(text.GetHandle(), 0));
    EXPECT_TRUE(Env.HasError("CqPointList::Create error:\r\n - container is not a varlist"));
}

TEST_F(PointListTest, ConvertToChangesUnitsAnglesAndHeights)
{
    // Pixel coordinates run to size - 1, so unscaled x is multiplied by 10 and y by 20: (0.5,
    // 0.25) becomes (5, 5). The unequal sides would expose swapped axes, and the even height of 5
    // makes the terrain offset the same at every point.
    MakeHF(11, 21, 5.0f);
    CqPointList source;
    ASSERT_TRUE(source.Create(nullptr, 0x2020103)); // unscaled, above terrain, degrees, YPR and flags
    ASSERT_EQ(source.CreatePoint("A"), 0);
    ASSERT_TRUE(source.SetPointXYZ(0, 0.5, 0.25, 1.5));
    ASSERT_TRUE(source.SetPointYPR(0, 90.0, 0.0, 180.0));
    ASSERT_TRUE(source.SetPointFlags(0, 0xABu));
    // The sub-list has its own flags, without YPR. Its copy takes the flags of dest instead, and
    // its points are converted too: (1, 1) lands on the last pixel, (10, 20).
    ASSERT_GE(source.CreateSubList("Branch", 0x2020100), 0);
    CqPointList branch;
    ASSERT_TRUE(source.GetSubList(0, branch));
    ASSERT_EQ(branch.CreatePoint("B"), 0);
    ASSERT_TRUE(branch.SetPointXYZ(0, 1.0, 1.0, 0.0));

    CqPointList dest;
    ASSERT_TRUE(dest.Create(nullptr, 0x1010201)); // HF pixels, absolute, radians, YPR
    // A point already in the destination shows that ConvertTo replaces the contents; if it
    // appended, nPoints() would be 2.
    ASSERT_EQ(dest.CreatePoint("Old"), 0);
    ASSERT_TRUE(source.ConvertTo(dest)) << ::testing::PrintToString(Env.Errors());
    ASSERT_EQ(dest.nPoints(), 1);
    EXPECT_STREQ(dest.GetPointName(0), "A");
    double p[3] = {};
    ASSERT_TRUE(dest.GetPointXYZ(0, p));
    EXPECT_DOUBLE_EQ(p[0], 5.0);
    EXPECT_DOUBLE_EQ(p[1], 5.0);
    EXPECT_DOUBLE_EQ(p[2], 6.5); // 1.5 above terrain at 5
    double ypr[3] = {};
    ASSERT_TRUE(dest.GetPointYPR(0, ypr));
    EXPECT_NEAR(ypr[0], 1.5707963, 1e-7);
    EXPECT_NEAR(ypr[2], std::numbers::pi, 1e-6);
    uint32_t flags = 0;
    EXPECT_FALSE(dest.GetPointFlags(0, &flags)); // only the source carries them
    ASSERT_EQ(dest.nSubLists(), 1);
    CqPointList outBranch;
    ASSERT_TRUE(dest.GetSubList(0, outBranch));
    EXPECT_EQ(outBranch.GetFlags(), dest.GetFlags());
    ASSERT_TRUE(outBranch.GetPointXYZ(0, p));
    EXPECT_DOUBLE_EQ(p[0], 10.0);
    EXPECT_DOUBLE_EQ(p[1], 20.0);
    EXPECT_DOUBLE_EQ(p[2], 5.0);

    // And back from radians to degrees.
    CqPointList degrees;
    // Differs from dest only in the top byte, 2 for degrees against 1 for radians, so just the
    // angles need converting.
    ASSERT_TRUE(degrees.Create(nullptr, 0x2010201));
    ASSERT_TRUE(dest.ConvertTo(degrees));
    ASSERT_TRUE(degrees.GetPointYPR(0, ypr));
    EXPECT_NEAR(ypr[0], 90.0, 1e-5);
}

TEST_F(PointListTest, ConvertToReportsWhatItCannotConvert)
{
    CqPointList pixels;
    ASSERT_TRUE(pixels.Create(nullptr, 0x10200));
    CqPointList odd;
    // Create accepts the XY mode byte 0x30, and only ConvertTo rejects it. The same call then
    // fails for three reasons in turn, which shows the order of the checks: height field present,
    // height field initialised, source mode known.
    ASSERT_TRUE(odd.Create(nullptr, 0x13000));
    ASSERT_EQ(odd.CreatePoint("A"), 0);

    // Height-field pixels need the project's height field.
    EXPECT_FALSE(odd.ConvertTo(pixels));
    EXPECT_TRUE(Env.HasError("CqPointList::ConvertTo error:\r\n - cannot get heightfield"));
    ASSERT_NE(SdkEnv::NewVar(VarID_map, "Project.HF"), nullptr);
    EXPECT_FALSE(odd.ConvertTo(pixels));
    EXPECT_TRUE(Env.HasError("CqPointList::ConvertTo error:\r\n - heightfield is not initialised"));
    MakeHF(4, 4, 0.0f);
    Env.ClearReports();
    EXPECT_FALSE(odd.ConvertTo(pixels));
    EXPECT_TRUE(Env.HasError("CqPointList::ConvertTo error:\r\n - unknown source XY coordinate mode"));

    // Same modes: positions pass unchanged.
    CqPointList same;
    ASSERT_TRUE(same.Create(nullptr, 0x10200));
    ASSERT_EQ(same.CreatePoint("A"), 0);
    // x = 123 and y = -7 lie outside the 4 by 4 height field, so getting them back shows that
    // equal modes are neither rescaled nor clamped.
    ASSERT_TRUE(same.SetPointXYZ(0, 123.0, -7.0, 2.0));
    ASSERT_TRUE(same.ConvertTo(pixels));
    double p[3] = {};
    ASSERT_TRUE(pixels.GetPointXYZ(0, p));
    EXPECT_EQ(p[0], 123.0);
    EXPECT_EQ(p[1], -7.0);

    CqPointList named;
    // XY mode 4 needs the name of a source map, which this list was never given. The list has no
    // points either, so the name is required even when there is nothing to convert.
    ASSERT_TRUE(named.Create(nullptr, 0x10400));
    EXPECT_FALSE(named.ConvertTo(pixels));
    EXPECT_TRUE(Env.HasError("CqPointList::ConvertTo error:\r\n - cannot get source map name"));
}
