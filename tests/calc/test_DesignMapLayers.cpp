// The design-map layers, and the wrapper convention that every registered
// calculation follows, shown on the layer functions.
#include <gtest/gtest.h>

#include "CalcTestSupport.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
// Fills small design maps, copies single layers into and out of them, and checks the results pixel
// by pixel. A design-map pixel is a 16-bit altitude followed by eight bytes; layer 0 is the
// altitude, exchanged with a heightfield, and layers 1 to 8 are the bytes, exchanged with byte
// maps. The first tests call the layer functions directly, the last ones go through the registered
// names. There two results must be kept apart: the wrapper's own return value, and the
// calculation's success stored in rval. Failures are recognised by the exact text of the recorded
// reports.
class DesignMapLayersTest : public CalcTest
{
protected:
    // A 3 x 2 design map whose every byte is set, so untouched bytes show.
    CMapWrap* FilledDM()
    {
        CMapWrap* pDM = MakeMap("DM", 3, 2, MAPTYPE_DM);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Byte layer n holds the value n, so a value read back names the layer it came
                // from. The altitude is negative to show that its sign survives.
                DMPixel px{-7, 1, 2, 3, 4, 5, 6, 7, 8};
                EXPECT_TRUE(pDM->SetPixel(x, y, &px));
            }
        return pDM;
    }
    static DMPixel Pixel(CMapWrap* pMap, int x, int y)
    {
        DMPixel px;
        EXPECT_TRUE(pMap->GetPixel(x, y, &px));
        return px;
    }
};

TEST_F(DesignMapLayersTest, AltitudeIsTruncatedTowardZeroAndOtherBytesStay)
{
    CMapWrap* pDM = FilledDM();
    CMapWrap* pHF = MakeMap("HF", 3, 2, MAPTYPE_HF);
    // The values cover both roundings and both overflows: 12.9 and -12.9 lose their fraction
    // toward zero, while 40000 and -40000 lie outside int16_t and are held at its limits, 32767
    // and -32768.
    const float values[] = {12.9f, -12.9f, 40000.0f, -40000.0f, 0.5f, -0.5f};
    const int16_t expected[] = {12, -12, 32767, -32768, 0, 0};
    // k runs along the rows of the 3 x 2 map, so k = 4 is pixel (1, 1).
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(pHF->SetPixel(k % 3, k / 3, &values[k]));

    ASSERT_TRUE(calc_DM_SetLayer(pDM, pHF, DMLAYER_ALTITUDE));
    for (int k = 0; k < 6; ++k)
    {
        const DMPixel px = Pixel(pDM, k % 3, k / 3);
        EXPECT_EQ(px.Alt, expected[k]) << values[k];
        // The first and the last byte after the altitude stand for the bytes that an altitude
        // write must leave alone.
        EXPECT_EQ(px.PeakRough, 1);
        EXPECT_EQ(px.SpecialArg, 8);
    }
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_MODIFIED));
}

TEST_F(DesignMapLayersTest, ByteLayerIntoAMissingDesignMapCreatesItWithOnlyThatByte)
{
    CMapWrap* pByte = MakeMap("Rough", 4, 3, MAPTYPE_BYTE);
    const uint8_t value = 200;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_TRUE(pByte->SetPixel(x, y, &value));
    // This map is left uninitialised on purpose: the call has to take the size, 4 x 3, from the
    // layer map.
    CMapWrap dm;

    ASSERT_TRUE(calc_DM_SetLayer(&dm, pByte, DMLAYER_FRACTAL));
    ASSERT_TRUE(dm.IsInitialisedAs(MAPTYPE_DM));
    EXPECT_EQ(dm.GetWidth(), 4);
    EXPECT_EQ(dm.GetHeight(), 3);
    // Read as raw bytes to check the pixel's layout: bytes 0 and 1 are the altitude, byte 2 is
    // PeakRough, and byte 3 is the fractal layer. The other nine must be zero.
    uint8_t bytes[10];
    ASSERT_TRUE(dm.GetPixel(3, 2, bytes));
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(bytes[b], b == 3 ? 200 : 0) << "byte " << b;
}

TEST_F(DesignMapLayersTest, GetLayerGivesEachByteAndTheAltitudeAsAWholeNumber)
{
    CMapWrap* pDM = FilledDM();
    for (int layer = 0; layer <= 8; ++layer)
    {
        // A new, uninitialised map in each round, so its type comes from the layer asked for and
        // not from the round before.
        CMapWrap out;
        ASSERT_TRUE(calc_DM_GetLayer(pDM, &out, layer)) << layer;
        if (layer == DMLAYER_ALTITUDE)
        {
            ASSERT_TRUE(out.IsInitialisedAs(MAPTYPE_HF));
            float alt = 0;
            ASSERT_TRUE(out.GetPixel(2, 1, &alt));
            EXPECT_EQ(alt, -7.0f);
        }
        else
        {
            ASSERT_TRUE(out.IsInitialisedAs(MAPTYPE_BYTE));
            uint8_t v = 0;
            ASSERT_TRUE(out.GetPixel(2, 1, &v));
            EXPECT_EQ(v, layer);
        }
    }
}

TEST_F(DesignMapLayersTest, WrongLayerAndMapKindsAreRefusedBeforeAnyMapIsTouched)
{
    CMapWrap* pDM = FilledDM();
    CMapWrap* pByte = MakeMap("B", 3, 2, MAPTYPE_BYTE);
    CMapWrap* pHF = MakeMap("HF", 3, 2, MAPTYPE_HF);
    // The ID is wrong in the first two rows. In the next two the ID is valid but the map is of the
    // other kind, and SetLayer refuses it instead of converting. The last row has no layer map at
    // all.
    struct Case
    {
        bool Set;
        CMapWrap* Layer;
        int ID;
        const char* Report;
    } cases[] = {
        {true, pByte, 9, "calc_DM_SetLayer error:\r\n - unsupported layer ID"},
        {false, pByte, 9, "calc_DM_GetLayer error:\r\n - unsupported layer ID"},
        {true, pByte, 0, "calc_DM_SetLayer error:\r\n - layer is not initialised as heightfield"},
        {true, pHF, 3, "calc_DM_SetLayer error:\r\n - layer is not initialised as byte map"},
        {true, nullptr, 1, "calc_DM_SetLayer error:\r\n - invalid layer handle"},
    };
    for (const Case& c : cases)
    {
        const bool ok = c.Set ? calc_DM_SetLayer(pDM, c.Layer, c.ID) : calc_DM_GetLayer(pDM, c.Layer, c.ID);
        EXPECT_FALSE(ok) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
    // Lakes still has its fill value 5 after all the refused calls, so none of them wrote to this
    // pixel.
    EXPECT_EQ(Pixel(pDM, 0, 0).Lakes, 5);
    EXPECT_TRUE(pByte->IsInitialisedAs(MAPTYPE_BYTE));
}

TEST_F(DesignMapLayersTest, AMismatchedLayerMapIsFreedAndRemadeAtTheDesignMapsSize)
{
    CMapWrap* pDM = FilledDM();
    CMapWrap* pOut = MakeMap("Out", 5, 5, MAPTYPE_HF);
    ASSERT_TRUE(calc_DM_GetLayer(pDM, pOut, DMLAYER_CLIMATE));
    // GetLayer treats the layer map as output, so a wrong type earns only a warning and the map is
    // rebuilt. SetLayer reads its layer map and therefore refuses one of the wrong type.
    EXPECT_TRUE(HasError("calc_DM_GetLayer warning:\r\n - layer initialised as wrong type; freeing"));
    EXPECT_TRUE(pOut->IsInitialisedAs(MAPTYPE_BYTE));
    EXPECT_EQ(pOut->GetWidth(), 3);
}

// --- The wrapper convention ----------------------------------------------------------

TEST_F(DesignMapLayersTest, WrapperCallsTheLayerFunctionAndPutsItsSuccessInRval)
{
    CVar* pDM = MapVar("DM");
    // The fill goes to the map by the same name, "DM", so the variable passed as the first
    // argument holds it.
    FilledDM();
    CVar* pLayer = MapVar("Layer");
    CalcCall call("calc.DM.GetLayer");
    call.SetHandle(0, pDM);
    call.SetHandle(1, pLayer);
    call.Set(2, int32_t{DMLAYER_SPECIAL});
    // Run gives the wrapper's verdict on the call, Rval the calculation's own result; here both
    // must be true.
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    auto* pMap = static_cast<CMapWrap*>(pLayer->GetDataPtr());
    uint8_t v = 0;
    ASSERT_TRUE(pMap->GetPixel(0, 0, &v));
    EXPECT_EQ(v, 7);
}

TEST_F(DesignMapLayersTest, MalformedCallsFailInTheWrappersNameWithOneReport)
{
    CVar* pDM = MapVar("DM");
    FilledDM();
    CVar buffer;
    ASSERT_TRUE(buffer.Create(VarID_buffer, "buf"));
    // The reports carry the wrapper function's name, not that of the layer function, which shows
    // that the call stopped while its arguments were being read.
    const std::string impl = "qelfunc_calc_DM_SetLayer error:\r\n - ";
    struct Case
    {
        const char* What;
        std::function<void(CalcCall&)> Prepare;
        const char* Reason;
        bool TypeMismatchFirst;
    } cases[] = {
        {"null args", [](CalcCall&) {}, "invalid arg list handle", false},
        {"one item too few",
         [&](CalcCall& c) {
             c.SetHandle(0, pDM);
             c.SetHandle(1, pDM);
             c.List().DeleteItemI(2);
         },
         "cannot get layer ID", false},
        {"null handle", [](CalcCall&) {}, "invalid hDM argument", false},
        {"buffer where a map is declared",
         [&](CalcCall& c) {
             c.SetHandle(0, pDM);
             c.SetHandle(1, &buffer);
         },
         "cannot retrieve hLayer data", false},
        {"a float where an int is declared",
         [&](CalcCall& c) {
             c.SetHandle(0, pDM);
             c.SetHandle(1, pDM);
             c.List().DeleteItemI(2);
             CVar* pItem = nullptr;
             // The new item takes the place of the deleted last one and keeps its name, so only
             // its type is wrong. The list reports the mismatch first and the wrapper then adds
             // its own report, hence two errors.
             ASSERT_TRUE(c.List().Create(VarID_float, "LayerID", &pItem));
         },
         "cannot get layer ID", true},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        const size_t before = Errors().size();
        CalcCall call("calc.DM.SetLayer");
        c.Prepare(call);
        // The first row calls the registered function directly, since its argument list must be
        // null.
        const bool ok = k == 0 ? Calc_FindRow(call.Name)->Fn(&call.RvalVar, nullptr) : call.Run();
        EXPECT_FALSE(ok) << c.What;
        EXPECT_FALSE(call.Rval()) << c.What;
        const std::vector<std::string> all = Errors();
        // Only the errors added by this row are kept, as the log also holds those of the rows
        // before.
        const std::vector<std::string> errors(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(errors.size(), c.TypeMismatchFirst ? 2u : 1u) << c.What;
        if (c.TypeMismatchFirst)
        {
            EXPECT_EQ(errors[0], "CVarList::GetItemValueI error:\r\n - type mismatch");
        }
        EXPECT_EQ(errors.back(), impl + c.Reason) << c.What;
    }
}

TEST_F(DesignMapLayersTest, AFailedCalculationIsNoWrapperFailureAndAnIntRvalIsRefused)
{
    CVar* pDM = MapVar("DM"); // holds an uninitialised map
    CalcCall call("calc.DM.GetLayer");
    call.SetHandle(0, pDM);
    call.SetHandle(1, MapVar("Layer"));
    // The arguments are well formed, so the wrapper succeeds; the uninitialised design map shows
    // only as false in rval and as a report.
    EXPECT_TRUE(call.Run());
    EXPECT_FALSE(call.Rval());
    EXPECT_TRUE(HasError("calc_DM_GetLayer error:\r\n - design map is not initialised"));

    CVar intRval;
    ASSERT_TRUE(intRval.Create(VarID_int, "rval"));
    // The arguments are the same as above, so only the int rval can make the wrapper itself fail.
    EXPECT_FALSE(Calc_FindRow("calc.DM.GetLayer")->Fn(&intRval, &call.Args));
    EXPECT_TRUE(HasError("qelfunc_calc_DM_GetLayer error:\r\n - cannot set rval"));
}
} // namespace
