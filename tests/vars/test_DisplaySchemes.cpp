/*
 * Checks the starting values of the display scheme records and what copying does to them, both by
 * CopyFrom and through CVar::CopyTo and VARFAC_CopyValues. DataOf gives typed access to the data
 * inside a variable; the tests that make variables of these types call EnsureDataTypes first.
 */
#include <gtest/gtest.h>

#include "DataTypesOnce.h"
#include "support/ErrorRecorder.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/DisplaySchemes.h"

using m4tr::test::ErrorRecorder;

namespace
{
template <typename T>
T* DataOf(CVar& var)
{
    // The cast is unchecked, so T has to be the type that belongs to the variable's id.
    void* data = nullptr;
    EXPECT_TRUE(var.GetData(&data));
    return static_cast<T*>(data);
}
} // namespace

TEST(DisplaySchemes, NewRecordsHaveTheirDefaults)
{
    CSchemeDM dm;
    EXPECT_EQ(dm.Name, "Unnamed Scheme");
    EXPECT_FALSE(dm.BuiltIn);
    for (const auto& layer : dm.Layers)
        EXPECT_TRUE(layer.SchemeID == 0 && layer.Red == 0 && !layer.TextFlag && layer.OverlayMode == 0);

    CContourLine line;
    EXPECT_TRUE(line.Enabled);
    EXPECT_EQ(line.Spacing, 100.0f);
    EXPECT_EQ(line.MinAlt, -1e10f);
    EXPECT_EQ(line.MaxAlt, 1e10f);

    CSchemeHF hf;
    EXPECT_TRUE(hf.ContourFlag);
    EXPECT_FALSE(hf.ShadeFlag);

    EXPECT_STREQ(SchemeDM_GetSlotInfo(SCHEMEDM_CLIFFS).DisplayName, "Cliffs / Terraces");
    EXPECT_EQ(SchemeDM_GetSlotInfo(SCHEMEDM_ROUGHNESS).FileName, nullptr);
    // The same id gives a plural or singular name depending on whether the slot is passed.
    EXPECT_STREQ(SchemeDM_GetSchemeName(40, SCHEMEDM_SPECIAL), "Standard overlays");
    EXPECT_STREQ(SchemeDM_GetSchemeName(40), "Standard overlay");
}

TEST(DisplaySchemes, CopiesCarryEveryField)
{
    m4tr::test::EnsureDataTypes();
    ErrorRecorder errors;
    CSchemeDM builtIn;
    builtIn.Name = "Default";
    builtIn.BuiltIn = true;
    builtIn.Layers[SCHEMEDM_LAKES].SchemeID = 3;
    CSchemeDM copy;
    copy.CopyFrom(builtIn);
    EXPECT_TRUE(copy.BuiltIn);
    EXPECT_EQ(copy.Name, "Default");
    EXPECT_EQ(copy.Layers[SCHEMEDM_LAKES].SchemeID, 3);

    CVar body(VarID_WaterBody), bodyCopy;
    EXPECT_TRUE(DataOf<CWaterBody>(body)->Name.empty());
    DataOf<CWaterBody>(body)->Name = "Lake 1";
    // A value above 32 bits, so a copy through a narrower integer would show.
    DataOf<CWaterBody>(body)->nPixels = 1LL << 40;
    ASSERT_TRUE(body.CopyTo(&bodyCopy));
    EXPECT_EQ(DataOf<CWaterBody>(bodyCopy)->Name, "Lake 1");
    EXPECT_EQ(DataOf<CWaterBody>(bodyCopy)->nPixels, 1LL << 40);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(DisplaySchemes, CopyingAHeightFieldSchemeAddsTheSourceLines)
{
    m4tr::test::EnsureDataTypes();
    ErrorRecorder errors;
    CVar src(VarID_SchemeHF), dst(VarID_SchemeHF);
    auto* s = DataOf<CSchemeHF>(src);
    auto* d = DataOf<CSchemeHF>(dst);
    s->ShadeFlag = true;
    s->ContourFlag = false;
    void* line = nullptr;
    ASSERT_TRUE(s->ContourLines.CreateData(VarID_ContourLine, nullptr, &line));
    static_cast<CContourLine*>(line)->Spacing = 50.0f;
    // The destination's own line tells the two ways of copying apart: it vanishes with CopyTo and
    // stays with VARFAC_CopyValues.
    ASSERT_TRUE(d->ContourLines.Create(VarID_ContourLine, nullptr));

    ASSERT_TRUE(src.CopyTo(&dst));
    // Fetched again because CopyTo replaced the data that the earlier pointer referred to.
    d = DataOf<CSchemeHF>(dst);
    EXPECT_TRUE(d->ShadeFlag);
    EXPECT_FALSE(d->ContourFlag);
    EXPECT_EQ(d->ContourLines.nItems(), 1); // CopyTo makes a fresh destination

    // One line is there already and the source adds its own, making two; the added one is at index
    // 1.
    ASSERT_TRUE(VARFAC_CopyValues(VarID_SchemeHF, s, d));
    ASSERT_EQ(d->ContourLines.nItems(), 2); // a copy into a scheme keeps its lines
    void* copied = nullptr;
    ASSERT_TRUE(d->ContourLines.GetItemDataI(1, VarID_ContourLine, &copied));
    EXPECT_EQ(static_cast<CContourLine*>(copied)->Spacing, 50.0f);
    EXPECT_EQ(errors.Count(), 0u);
}
