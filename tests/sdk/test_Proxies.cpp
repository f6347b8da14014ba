// The proxy classes against the real host: who owns and deletes a host
// variable, the value proxies, and the direct interfaces of buffers, maps
// and tiles.
#include <cstring>

#include "SdkTestSupport.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "sdk/qelSDK.h"
#include "host/CExtDLL.h"

using namespace sdk_test;

namespace
{
// Binds this test binary as if it were a plug-in, so the proxies work on real host variables. The
// helpers look behind the proxies at the host's own objects, which lets a test check an effect
// without relying on the proxy that caused it.
class Proxies : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.BindInProcess());
        // Binding reports the host functions that are not built yet.
        Env.ClearReports();
    }

    // The variables the host keeps in the plug-in's temporary list.
    static int TempCount()
    {
        // Variables made by proxies are listed under the name this binary is bound with. A list
        // that does not exist counts as 0, so tests compare differences and not absolute numbers.
        CVar* pTemp = SdkEnv::Var(std::string("Qelmite.mem.temp.") + kInProcessName);
        return pTemp && pTemp->GetList() ? pTemp->GetList()->nItems() : 0;
    }
    // The cast is unchecked, so the handle must belong to a map variable.
    static CMapWrap* MapOf(qelVar h)
    {
        return static_cast<CMapWrap*>(FromHandle(h)->GetDataPtr());
    }
    // Counts how often the text occurs in the whole log. Each search resumes one character after
    // the last hit, so overlapping matches count as well.
    size_t LogCount(const std::string& part) const
    {
        const std::string log = Env.LogText();
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++n;
        return n;
    }

    SdkEnv Env;
};
} // namespace

TEST_F(Proxies, OwningProxyDeletesItsVariableAttachedOneLeavesIt)
{
    const int before = TempCount();
    {
        CqVar owner;
        ASSERT_TRUE(owner.Create(qVarID_int));
        EXPECT_TRUE(owner.IsOwned());
        EXPECT_EQ(TempCount(), before + 1);
        {
            // The view goes out of scope before the owner. The count stays the same and the
            // owner's handle still answers, so destroying an attached proxy leaves the variable in
            // place.
            CqVar view;
            ASSERT_TRUE(view.Attach(owner.GetHandle()));
            EXPECT_FALSE(view.IsOwned());
        }
        EXPECT_EQ(TempCount(), before + 1);
        EXPECT_EQ(qvar_GetTypeID(owner.GetHandle()), qVarID_int);
    }
    EXPECT_EQ(TempCount(), before);

    // A proxy that created a variable deletes it before holding another.
    CqVar proxy;
    ASSERT_TRUE(proxy.Create(qVarID_int));
    // The second Create first deletes the int variable, so the count is one above the start and
    // not two.
    ASSERT_TRUE(proxy.Create(qVarID_float));
    EXPECT_EQ(TempCount(), before + 1);
    EXPECT_EQ(proxy.GetTypeID(), qVarID_float);
    // Detach lets go without touching the host.
    proxy.Detach();
    EXPECT_EQ(TempCount(), before + 1);
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(Proxies, AttachOfNullOnAnOwningProxyDeletesTheVariableAndFails)
{
    CqVar proxy;
    ASSERT_TRUE(proxy.Create(qVarID_int));
    // Counted after Create, so the expected value is one less: Attach lets go of the old variable
    // before it looks at the new handle. A failed Attach therefore does not keep the previous
    // contents.
    const int before = TempCount();
    EXPECT_FALSE(proxy.Attach(nullptr));
    EXPECT_EQ(TempCount(), before - 1);
    EXPECT_EQ(proxy.GetHandle(), nullptr);
    EXPECT_NE(Env.LogText().find("CqVar::Attach error:\r\n - invalid variable handle"), std::string::npos);
}

TEST_F(Proxies, QvarDeleteClearsTheCallersHandleOnlyOnSuccess)
{
    qelVar h = qvar_Create(qVarID_int);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(qvar_Delete(&h));
    EXPECT_EQ(h, nullptr);

    // The host refuses to delete a plug-in's own record.
    qelVar id = qelGetIDHandle();
    EXPECT_FALSE(qvar_Delete(&id));
    EXPECT_EQ(id, qelGetIDHandle());
}

TEST_F(Proxies, EmptyProxyCallsNothingAndIsOnlyOfTypeZero)
{
    CqVar empty;
    EXPECT_TRUE(empty.IsType(0));
    EXPECT_FALSE(empty.IsType(qVarID_int));
    int32_t value = 0;
    EXPECT_FALSE(empty.GetValueEx(qVarID_int, &value));
    EXPECT_EQ(empty.GetName(), nullptr);
    // Deleting through an empty proxy counts as success, since nothing is left to delete. None of
    // these calls makes a report either.
    EXPECT_TRUE(empty.Delete());
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(Proxies, StringProxyEdges)
{
    CqStr text;
    ASSERT_TRUE(text.SetText("abc"));
    // Indices outside the text give 0 and no error; for "abc" the valid ones are 0 to 2. Appending
    // null leaves the text as it is and still returns it.
    EXPECT_EQ(text.GetAt(-1), 0);
    EXPECT_EQ(text.GetAt(3), 0);
    EXPECT_EQ(text.GetAt(1), 'b');
    EXPECT_STREQ(text.Append(nullptr), "abc");
    EXPECT_STREQ(text.Append("DEF"), "abcDEF");
    EXPECT_STREQ(text.AppendChar('!'), "abcDEF!");
    EXPECT_EQ(text.GetLength(), 7);
    EXPECT_EQ(text.CompareNoCase("ABCdef!"), 0);
    EXPECT_LT(text.CompareNoCase("abd"), 0);
    EXPECT_GT(text.CompareNoCase("ABC"), 0);
    CqStr empty;
    // A new CqStr already has a string variable, as the text above shows, so Detach is needed to
    // get an empty proxy. CompareNoCase then returns -1, which a caller cannot tell from a text
    // that sorts lower.
    empty.Detach();
    EXPECT_EQ(empty.Append("x"), nullptr);
    EXPECT_EQ(empty.CompareNoCase("x"), -1);
}

TEST_F(Proxies, ListProxyFindsCreatesAndRefusesItemsByType)
{
    CqList list;
    const int32_t seven = 7;
    // Setting by path creates what is missing on the way: "Sub" becomes a varlist that holds the
    // int x. Reading x as a float then fails, as values are not converted between types.
    ASSERT_TRUE(list.SetItemValueA("Sub.x", qVarID_int, &seven));
    int32_t value = 0;
    EXPECT_TRUE(list.GetItemValueA("Sub.x", qVarID_int, &value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(list.GetItemValueA("Sub.x", qVarID_float, &value));

    // An existing item of another type is neither returned nor replaced.
    EXPECT_EQ(list.GetOrCreateItem(qVarID_float, "Sub"), nullptr);
    EXPECT_EQ(qvar_GetTypeID(list.GetItemA("Sub")), qVarID_varlist);
    qelVar created = list.GetOrCreateItem(qVarID_float, "y");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(list.GetOrCreateItem(qVarID_float, "y"), created);
    EXPECT_STREQ(list.GetItemName(1), "y");

    // Setting by index only changes items that exist. The list holds Sub at 0 and y at 1, so index
    // 5 is refused and the count stays 2. CreateItem does add one, even with an empty name.
    EXPECT_FALSE(list.SetItemValueI(5, qVarID_int, &seven));
    const float f = 2.5f;
    EXPECT_TRUE(list.SetItemValueI(1, qVarID_float, &f));
    EXPECT_EQ(list.nItems(), 2);
    EXPECT_NE(list.CreateItem(qVarID_int, ""), nullptr);
    EXPECT_EQ(list.nItems(), 3);
    EXPECT_TRUE(list.DelAll());
    EXPECT_EQ(list.nItems(), 0);
}

TEST_F(Proxies, BufferDirectInterfaceCopiesItemsAndChecksIndices)
{
    CqBuffer buffer;
    // A buffer that was never initialised has no items, so there is nothing to open.
    EXPECT_FALSE(buffer.OpenDirectInterface());
    EXPECT_TRUE(Env.HasError("CqBuffer::OpenDirectInterface error:\r\n - invalid item count"));
    EXPECT_FALSE(buffer.IsDirectInterfaceOpen());

    ASSERT_TRUE(buffer.InitByType(4, qVarID_int));
    EXPECT_EQ(buffer.ItemType(), qVarID_int);
    EXPECT_EQ(buffer.ItemSize(), 4);
    EXPECT_EQ(buffer.GetItemPtr(4), nullptr);
    EXPECT_EQ(buffer.GetItemPtr(-1), nullptr);

    // Through the host and directly, the same items and the same refusals.
    for (bool direct : {false, true})
    {
        if (direct)
        {
            ASSERT_TRUE(buffer.OpenDirectInterface());
        }
        for (int i = 0; i < 4; ++i)
        {
            // The direct pass writes values one higher than the pass through the host, for example
            // 31 instead of 30 in item 3. Values left over from the first pass would therefore not
            // satisfy the second.
            const int32_t v = i * 10 + (direct ? 1 : 0);
            EXPECT_TRUE(buffer.SetValue(i, &v));
        }
        int32_t out = -1;
        EXPECT_TRUE(buffer.GetValue(3, &out));
        EXPECT_EQ(out, 30 + (direct ? 1 : 0));
        EXPECT_EQ(static_cast<int32_t*>(buffer.GetPtr())[2], 20 + (direct ? 1 : 0));
        EXPECT_FALSE(buffer.GetValue(4, &out)) << direct;
        EXPECT_FALSE(buffer.GetValue(-1, &out)) << direct;
        EXPECT_FALSE(buffer.SetValue(4, &out)) << direct;
    }
    // Re-initialising the buffer closes the cache.
    ASSERT_TRUE(qbuffer_Free(buffer.GetHandle()));
    ASSERT_TRUE(buffer.Init(2, 8));
    EXPECT_FALSE(buffer.IsDirectInterfaceOpen());
    int64_t big = 0;
    EXPECT_FALSE(buffer.GetValue(3, &big));
}

TEST_F(Proxies, MapDirectInterfaceMatchesTheHostAndRefusesOutsidePixels)
{
    CqMap map;
    ASSERT_TRUE(map.Init2(5, 3, qMapType_HF, 2.0f, false, qMapAllocFlag_Contiguous, 0));
    EXPECT_EQ(map.nPixels(), 15);
    EXPECT_FLOAT_EQ(map.GetHorizScale(), 2.0f);

    ASSERT_TRUE(map.OpenDirectInterface());
    // Opening a second time succeeds with a single warning. CqMapTile differs here: its second
    // open returns false and reports an error.
    ASSERT_TRUE(map.OpenDirectInterface());
    EXPECT_EQ(LogCount("CqMap::OpenDirectInterface warning:\r\n - already open"), 1u);

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const float v = static_cast<float>(x + 10 * y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
    float host = 0.0f;
    // Read through the host, the pixel written directly must be there: 4 + 10 * 2 = 24. Both ways
    // work on the same memory.
    ASSERT_TRUE(qmap_GetPixel(map.GetHandle(), 4, 2, &host));
    EXPECT_EQ(host, 24.0f);

    float v = 0.0f;
    // Each coordinate has to be checked on its own. With a width of 5, (5, 0) gives the linear
    // index 5, which is really pixel (0, 1), and for the last pair y * 5 + x does not fit into 32
    // bits.
    const int outside[][2] = {{5, 0}, {-1, 0}, {0, 3}, {0, -1}, {2147483647, 2147483647}};
    for (const auto& p : outside)
    {
        EXPECT_FALSE(map.GetPixel(p[0], p[1], &v)) << p[0] << "," << p[1];
        EXPECT_FALSE(map.SetPixel(p[0], p[1], &v)) << p[0] << "," << p[1];
    }
    map.CloseDirectInterface();
    EXPECT_FALSE(map.GetPixel(5, 0, &v));
    ASSERT_TRUE(map.GetPixel(3, 1, &v));
    EXPECT_EQ(v, 13.0f);

    // A mosaic has no single block of pixels: refused without a report.
    CqMap mosaic;
    ASSERT_TRUE(mosaic.Init2(16, 16, qMapType_HF, 1.0f, false, 16, 8));
    ASSERT_TRUE(mosaic.GetMosaicFlag());
    // Cleared here because the refusals above may have reported, and the check that follows
    // expects no errors at all.
    Env.ClearReports();
    EXPECT_FALSE(mosaic.OpenDirectInterface());
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(Proxies, AsContiguousMapReusesAFittingDestinationAndReplacesOthers)
{
    CqMap source;
    ASSERT_TRUE(source.Init2(4, 2, qMapType_HF, 1.5f, true, qMapAllocFlag_Contiguous, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const float v = static_cast<float>(x * 3 - y);
            ASSERT_TRUE(source.SetPixel(x, y, &v));
        }

    // Same size and type as the source but another scale and wrap flag. The unchanged data pointer
    // shows that such a map is filled in place and not allocated again.
    CqMap fitting;
    ASSERT_TRUE(fitting.Init2(4, 2, qMapType_HF, 1.0f, false, qMapAllocFlag_Contiguous, 0));
    void* before = fitting.GetDataPtr();
    ASSERT_TRUE(source.AsContiguousMap(fitting));
    EXPECT_EQ(fitting.GetDataPtr(), before);
    EXPECT_FALSE(source.IsDirectInterfaceOpen());

    // Holds 8 pixels like the source, but as 2 by 4. An equal pixel count is not enough to fit, so
    // the map is set up anew and takes over the source's size, scale and wrap flag.
    CqMap swapped;
    ASSERT_TRUE(swapped.Init2(2, 4, qMapType_HF, 1.0f, false, qMapAllocFlag_Contiguous, 0));
    ASSERT_TRUE(source.AsContiguousMap(swapped));
    EXPECT_EQ(swapped.GetWidth(), 4);
    EXPECT_EQ(swapped.GetHeight(), 2);
    EXPECT_FLOAT_EQ(swapped.GetHorizScale(), 1.5f);
    EXPECT_TRUE(swapped.GetWrapFlag());
    for (CqMap* copy : {&fitting, &swapped})
    {
        // A contiguous map stores its rows one after another without padding, so pixel (x, y) is
        // at y * 4 + x. Pixel (3, 1) is at index 7 and holds 3 * 3 - 1 = 8.
        const auto* px = static_cast<const float*>(copy->GetDataPtr());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(px[y * 4 + x], static_cast<float>(x * 3 - y));
    }

    // An empty map has nothing to copy.
    CqMap none;
    none.Detach();
    EXPECT_FALSE(none.AsContiguousMap(fitting));
    EXPECT_TRUE(Env.HasError("CqMap::AsContiguousMap error:\r\n - no map attached"));
}

TEST_F(Proxies, MapTileLocksWhileHeldAndLetsGoOfAnEarlierTile)
{
    CqMap map;
    ASSERT_TRUE(map.Init2(16, 8, qMapType_HF, 1.0f, false, 16, 8));
    CMosaicMap* mosaic = MapOf(map.GetHandle())->GetMosaic();
    ASSERT_NE(mosaic, nullptr);
    ASSERT_EQ(mosaic->GetnMapsX(), 2);
    const float value = 4.5f;
    // With tiles 8 pixels wide, x = 9 falls into tile 1 at local x = 9 - 8 = 1. This is why the
    // tile is later read at (1, 3).
    ASSERT_TRUE(map.SetPixel(9, 3, &value));
    {
        CqMapTile tile;
        ASSERT_TRUE(tile.GetMapTile(map.GetHandle(), 0, 0));
        EXPECT_TRUE(mosaic->GetTileLock(0));

        // Holding another tile releases the first one.
        ASSERT_TRUE(tile.Attach(qmap_GetMosaicTile(map.GetHandle(), 1, 0), map.GetHandle()));
        EXPECT_FALSE(mosaic->GetTileLock(0));
        EXPECT_TRUE(mosaic->GetTileLock(1));

        float out = 0.0f;
        EXPECT_TRUE(tile.GetPixel(1, 3, &out));
        EXPECT_EQ(out, 4.5f);
        ASSERT_TRUE(tile.OpenDirectInterface());
        EXPECT_FALSE(tile.OpenDirectInterface());
        EXPECT_TRUE(Env.HasError("CqMapTile::OpenDirectInterface error:\r\n - already open"));
        out = 0.0f;
        EXPECT_TRUE(tile.GetPixel(1, 3, &out));
        EXPECT_EQ(out, 4.5f);
        // Tile coordinates are local and run from 0 to 7, so x = 8 is refused although the map
        // itself is 16 wide.
        EXPECT_FALSE(tile.GetPixel(8, 0, &out));
        EXPECT_FALSE(tile.GetPixel(0, -1, &out));

        CqMap copy;
        ASSERT_TRUE(tile.AsContiguousMap(copy));
        EXPECT_EQ(copy.GetWidth(), 8);
        // The copy has the size of the tile, not of the map, so local pixel (1, 3) is at 3 * 8 + 1
        // = 25.
        EXPECT_EQ(static_cast<const float*>(copy.GetDataPtr())[3 * 8 + 1], 4.5f);
    }
    // The tile proxy has gone out of scope and its destructor released the last lock.
    EXPECT_EQ(mosaic->nLockedTiles(), 0);
}

// Map and tile copies share one body; each reports in its own name.
TEST_F(Proxies, AsContiguousMapOfATileWithoutOneReportsTheTile)
{
    // A new tile proxy holds no tile, so no Detach is needed here, unlike with CqMap. The copy's
    // width of 0 shows that the destination is not set up when the call fails.
    CqMapTile none;
    CqMap copy;
    EXPECT_FALSE(none.AsContiguousMap(copy));
    EXPECT_TRUE(Env.HasError("CqMapTile::AsContiguousMap error:\r\n - no tile attached"));
    EXPECT_EQ(copy.GetWidth(), 0);
}

TEST_F(Proxies, SelectorProxiesForwardToTheirHostVariables)
{
    CqComboSel combo;
    ASSERT_TRUE(combo.Init("Small|Medium|Large", "Medium", 0));
    // Entries are separated by "|" and counted from 0, so "Medium" is 1. Without a variable the
    // proxy returns -1, which is no valid index.
    EXPECT_EQ(combo.GetCurSelI(), 1);
    ASSERT_TRUE(combo.SetCurSelI(2));
    CqStr current;
    // The text is written into a host string variable, so the caller passes the handle of a CqStr
    // and not a character buffer. GetPathA below works the same way.
    ASSERT_TRUE(combo.GetCurSelA(current.GetHandle()));
    EXPECT_STREQ(current.GetText(), "Large");
    combo.Detach();
    EXPECT_EQ(combo.GetCurSelI(), -1);

    CqFileSel file;
    ASSERT_TRUE(file.Init(true, "/maps/a.hff", "HFF files|*.hff", "hff", "/maps"));
    CqStr path;
    ASSERT_TRUE(file.GetPathA(path.GetHandle()));
    EXPECT_STREQ(path.GetText(), "/maps/a.hff");

    CqColour colour;
    EXPECT_EQ(colour.GetTypeID(), qVarID_colour);
}
