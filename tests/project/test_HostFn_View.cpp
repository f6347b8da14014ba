// The family "view", against a recording map view: the shutdown guard, the
// shown map, the selection, schemes, palettes, the image drape and the
// brush radius.
#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "project/calllist/HostFnSeams.h"
#include "vars/CBufferWrap.h"
#include "vars/SettingsTree.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::ProjectTest;
using m4tr::test::Rval;

namespace
{
// Each test calls a view host function by name through CallHostFn, passing an argument list and a
// typed result variable. The fixture puts a FakeMapView into Shell.View before the test, so calls
// that get through land there. The fake answers from fields the test sets beforehand, such as
// Active, SelMap or CurrentDM, and records what it was asked to do in fields such as Shown, Drape
// and Reflects. A test can therefore check the call's success, the result value, the reported
// error and the effect on the view separately. The settings tree and the shutdown flag outlive a
// single test, so the fixture restores them afterwards.
struct DrapeCall
{
    std::string Name;
    // The starting values differ from the defaults the drape test expects (-1 against 0 here, true
    // against false for Blink, 0 against 1000 for BlinkMs), so a load that never reached the view
    // cannot pass as one with defaults.
    int NameMode = -1;
    float Transparency = -1.0f;
    bool BgndKey = true;
    colour Bgnd{};
    bool ForeKey = true;
    colour Fore{};
    bool Blink = true;
    int BlinkMs = 0;
};

class FakeMapView final : public IHostMapView
{
public:
    bool ShowMap(const std::string& name, bool, bool) override
    {
        Shown.push_back(name);
        return true;
    }
    bool OnToolsEditActive(const std::string&) override { return true; }
    void Refresh(bool) override {}
    bool RedrawBufferThreadProc() override { return true; }
    void SetWaterMixFlags(bool, bool) override {}
    // A refresh is recorded in Shown as well, so Shown alone does not tell a refresh from a show.
    bool RefreshMap(const std::string& name) override { return ShowMap(name, false, false); }
    void SetDrawDisabled(bool disabled) override { DrawDisabled = disabled; }
    void SetBatchFlag(bool) override {}
    bool GetActiveMapName(std::string& name) override
    {
        // The name is written even when it is empty; the return value is what says whether a map
        // is shown.
        name = Active;
        return !Active.empty();
    }
    int GetMouseMode() override { return 3; }
    bool SetMouseMode(int) override { return true; }
    int GetBrushRadius() override { return Radius; }
    bool SetBrushRadius(int radius) override
    {
        Radius = radius;
        ++RadiusCalls;
        return true;
    }
    bool SetBrushRadiusEx(int radius, bool reflect) override
    {
        Reflects.push_back(reflect);
        // Going through the plain setter makes RadiusCalls count both kinds of call, while
        // Reflects grows only for this one.
        return SetBrushRadius(radius);
    }
    bool GetSelAreaMapName(std::string& name) override
    {
        name = SelMap;
        return !SelMap.empty();
    }
    rect32 GetSelArea() override { return Sel; }
    bool SetSelArea2(const std::string&, int, int, int, int) override { return true; }
    bool SetSchemeDM(const std::string&) override { return true; }
    bool HasCurrentScheme(bool dm) override { return (dm ? CurrentDM : CurrentHF) != nullptr; }
    bool IsCurrentScheme(bool dm, const CVar& scheme) override
    {
        // A scheme is recognised by the address of its record, not by its name, so a test makes
        // one current by storing the pointer it gave to AddScheme.
        return scheme.GetDataPtr() == (dm ? CurrentDM : CurrentHF);
    }
    // Refusing the reset means that a type without a current scheme stays without one, which the
    // last step of the scheme test relies on.
    bool ResetScheme(bool) override { return false; }
    bool LoadImageDrape(const std::string& name, int mode, float transparency, bool bgndKey, const colour& bgnd,
                        bool foreKey, const colour& fore, bool blink, int blinkMs) override
    {
        // The braces fill DrapeCall in declaration order, so its fields must stay in the same
        // order as these parameters.
        Drape = {name, mode, transparency, bgndKey, bgnd, foreKey, fore, blink, blinkMs};
        return true;
    }
    void ClearImageDrape(bool) override {}
    bool IsImageDrapeShown() override { return false; }
    bool SetChildWnd(void*, unsigned) override { return true; }
    void* GetHWND() override { return this; }

    std::vector<std::string> Shown;
    std::string Active;
    std::string SelMap;
    // All four at -1 stand for no selection.
    rect32 Sel{-1, -1, -1, -1};
    bool DrawDisabled = false;
    int Radius = 5;
    int RadiusCalls = 0;
    std::vector<bool> Reflects;
    const void* CurrentDM = nullptr;
    const void* CurrentHF = nullptr;
    DrapeCall Drape;
};

class HostFnViewTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the host function types are registered, and the fake
        // replaces the view last.
        ProjectTest::SetUp();
        m4tr::test::EnsureHostFnTypes();
        Shell.View = &MapView;
    }
    void TearDown() override
    {
        // Left set, the flag would turn the calls of later tests in the same process into no-ops.
        ProgramState().ShuttingDown = false;
        // The tests build lists such as Display.Schemes.DM and View.Palette; deleting the
        // top-level item takes the whole branch away. A test that made neither gets a negative
        // index and skips the deletion.
        for (const char* name : {"Display", "View"})
        {
            const int index = SettingsTree().FindItemA(name);
            if (index >= 0)
                SettingsTree().DeleteItemI(index);
        }
        ProjectTest::TearDown();
    }
    // Adds a scheme variable attached to a stand-in record.
    CVar* AddScheme(const char* list, VarID id, const char* name, int* pRecord)
    {
        CVar* pListVar = nullptr;
        // The list is created by the first scheme of a type and found again by the next, so
        // repeated calls add to one list. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, list, &pListVar));
        CVar* pVar = new CVar();
        EXPECT_TRUE(pVar->Create(id, name, pRecord));
        EXPECT_TRUE(pListVar->GetList()->Add(pVar));
        return pVar;
    }
    FakeMapView MapView;
};

TEST_F(HostFnViewTest, DuringShutdownNothingHappensAndOnlyGetMouseModeFails)
{
    ProgramState().ShuttingDown = true;
    Rval<bool> rval(VarID_bool, true);
    ArgList map;
    map.Str("HF");
    EXPECT_TRUE(CallHostFn("view.ShowMap", rval.Get(), map.Get()));
    EXPECT_TRUE(MapView.Shown.empty());
    ArgList flag;
    flag.Bool(false);
    EXPECT_TRUE(CallHostFn("view.EnableDraw", nullptr, flag.Get()));
    // DrawDisabled starts false, so this shows that no request to disable drawing reached the
    // view.
    EXPECT_FALSE(MapView.DrawDisabled);
    Rval<int32_t> mode(VarID_int, -1);
    EXPECT_FALSE(CallHostFn("view.GetMouseMode", mode.Get(), nullptr));
    // The fake would have answered 3; the untouched -1 shows that the failing call wrote no
    // result.
    EXPECT_EQ(mode.Value(), -1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HostFnViewTest, WithoutAViewTheFunctionsFailSilentlyOrNameTheView)
{
    Shell.View = &View; // a view without the host interface's operations
    Rval<bool> rval(VarID_bool);
    ArgList map;
    map.Str("HF");
    EXPECT_FALSE(CallHostFn("view.ShowMap", rval.Get(), map.Get()));
    EXPECT_TRUE(Errors().empty());
    Rval<void*> hwnd(VarID_voidptr);
    EXPECT_FALSE(CallHostFn("view.GetHWND", hwnd.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_view_GetHWND error:\r\n - cannot get view handle"));
}

TEST_F(HostFnViewTest, ActiveMapIsNullWhenNothingIsShown)
{
    CMapWrap* pHF = MakeMap("HF");
    ASSERT_NE(pHF, nullptr);
    // The result starts as a non-null pointer, so the null checked below must have been written by
    // the call.
    CVar placeholder(VarID_int);
    Rval<CVar*> rval(VarID_hvar, &placeholder);
    EXPECT_TRUE(CallHostFn("view.GetActiveMap", rval.Get(), nullptr));
    EXPECT_EQ(rval.Value(), nullptr);
    MapView.Active = "HF";
    EXPECT_TRUE(CallHostFn("view.GetActiveMap", rval.Get(), nullptr));
    ASSERT_NE(rval.Value(), nullptr);
    EXPECT_EQ(rval.Value()->GetDataPtr(), pHF);
    // A map name without a variable behind it is an error, unlike no shown map at all, which
    // succeeds with null.
    MapView.Active = "Gone";
    EXPECT_FALSE(CallHostFn("view.GetActiveMap", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_view_GetActiveMap error:\r\n - cannot get active map var"));
}

TEST_F(HostFnViewTest, SelectionIsGivenOnlyForTheShownMap)
{
    MapView.Active = "HF";
    MapView.SelMap = "DM";
    // The order is x1, x2, y1, y2, as the checks further down read it: x from 1 to 5 and y from 2
    // to 6.
    MapView.Sel = {1, 5, 2, 6};
    CVar name(VarID_string);
    const std::string before = "untouched";
    ASSERT_TRUE(name.SetValue(&before));
    CVar rect(VarID_rect32);
    // Starting at true proves that the call itself writes false when the selection belongs to
    // another map.
    Rval<bool> rval(VarID_bool, true);
    ArgList args;
    args.Handle(&name).Handle(&rect);
    EXPECT_TRUE(CallHostFn("view.GetSelectedArea", rval.Get(), args.Get()));
    EXPECT_FALSE(rval.Value());
    std::string after;
    ASSERT_TRUE(name.GetValue(&after));
    EXPECT_EQ(after, before);

    MapView.SelMap = "HF";
    ArgList none;
    // Both outputs may be null; the call then just answers whether there is a selection.
    none.Handle(nullptr).Handle(nullptr);
    EXPECT_TRUE(CallHostFn("view.GetSelectedArea", rval.Get(), none.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(CallHostFn("view.GetSelectedArea", rval.Get(), args.Get()));
    ASSERT_TRUE(name.GetValue(&after));
    EXPECT_EQ(after, "HF");
    rect32 got{};
    ASSERT_TRUE(rect.GetValue(&got));
    EXPECT_EQ(got.x1, 1);
    EXPECT_EQ(got.x2, 5);
    EXPECT_EQ(got.y1, 2);
    EXPECT_EQ(got.y2, 6);

    // The map names still match here, so the empty rectangle alone turns the answer to false.
    MapView.Sel = {-1, -1, -1, -1};
    EXPECT_TRUE(CallHostFn("view.GetSelectedArea", rval.Get(), none.Get()));
    EXPECT_FALSE(rval.Value());
}

TEST_F(HostFnViewTest, SchemesByTypeAndName)
{
    // Only the addresses of these integers matter: they serve as the scheme records. They must be
    // separate variables so that the pointers differ.
    int dmA = 0, dmB = 0, hf = 0;
    AddScheme("Display.Schemes.DM", VarID_SchemeDM, "Plain", &dmA);
    CVar* pCurrent = AddScheme("Display.Schemes.DM", VarID_SchemeDM, "Relief", &dmB);
    AddScheme("Display.Schemes.HF", VarID_SchemeHF, "Grey", &hf);
    // The second scheme is made current, so returning simply the first in the list would fail the
    // test.
    MapView.CurrentDM = &dmB;
    Rval<CVar*> rval(VarID_hvar);
    ArgList current;
    // The type is accepted in lower case too.
    current.Str("dm").Str("");
    EXPECT_TRUE(CallHostFn("view.GetScheme", rval.Get(), current.Get()));
    EXPECT_EQ(rval.Value(), pCurrent);

    ArgList badType;
    badType.Str("XY").Str("");
    EXPECT_FALSE(CallHostFn("view.GetScheme", rval.Get(), badType.Get()));
    EXPECT_TRUE(HasError("qelfunc_view_GetScheme error:\r\n - invalid scheme type 'XY'"));

    ArgList unknown;
    unknown.Str("HF").Str("Rainbow");
    // An unknown name is not a failure: the call succeeds with a null result and logs a warning,
    // whereas an unknown type above fails with an error.
    EXPECT_TRUE(CallHostFn("view.GetScheme", rval.Get(), unknown.Get()));
    EXPECT_EQ(rval.Value(), nullptr);
    EXPECT_TRUE(LogContains("qelfunc_view_GetScheme warning - scheme 'Rainbow' not found for type 'HF'"));

    // No current heightfield scheme and none can be made current.
    ArgList noDefault;
    noDefault.Str("HF").Str("");
    EXPECT_FALSE(CallHostFn("view.GetScheme", rval.Get(), noDefault.Get()));
    EXPECT_TRUE(HasError("qelfunc_view_GetScheme error:\r\n - cannot get default HF scheme"));
}

TEST_F(HostFnViewTest, PaletteCopiesIntoTheCallersBuffer)
{
    CVar* pList = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "View.Palette", &pList));
    void* pData = nullptr;
    ASSERT_TRUE(pList->GetList()->CreateData(VarID_buffer, "Thermal", &pData));
    ASSERT_TRUE(static_cast<CBufferWrap*>(pData)->Init(256, 3));
    CVar dest(VarID_buffer);
    Rval<bool> rval(VarID_bool);

    // Without a destination, a missing palette only gives a warning and the call still returns
    // true.
    ArgList unknownNoBuffer;
    unknownNoBuffer.Str("Nope").Handle(nullptr);
    EXPECT_TRUE(CallHostFn("view.GetPalette", rval.Get(), unknownNoBuffer.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(HasError("qelfunc_view_GetPalette warning - palette 'Nope' not found"));

    ArgList unknown;
    unknown.Str("Nope").Handle(&dest);
    // With a destination there is something to copy, so the same missing palette now fails the
    // call and leaves the buffer at 0 items.
    EXPECT_FALSE(CallHostFn("view.GetPalette", rval.Get(), unknown.Get()));
    EXPECT_TRUE(HasError("qelfunc_view_GetPalette error:\r\n - source var is not initialised as buffer"));
    EXPECT_EQ(static_cast<CBufferWrap*>(dest.GetDataPtr())->nItems(), 0);

    ArgList known;
    // The palette was stored as "Thermal", so this lookup also shows that case is ignored. The 256
    // items of the source then appear in the destination.
    known.Str("thermal").Handle(&dest);
    EXPECT_TRUE(CallHostFn("view.GetPalette", rval.Get(), known.Get()));
    EXPECT_EQ(static_cast<CBufferWrap*>(dest.GetDataPtr())->nItems(), 256);
}

TEST_F(HostFnViewTest, ImageDrapeReadsItsItemsByNameWithDefaults)
{
    Rval<bool> rval(VarID_bool);
    ArgList empty;
    EXPECT_TRUE(CallHostFn("view.ImageDrape.Load", rval.Get(), empty.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(MapView.Drape.Name, "");
    EXPECT_EQ(MapView.Drape.NameMode, 0);
    EXPECT_EQ(MapView.Drape.Bgnd.r, 255);
    EXPECT_EQ(MapView.Drape.Fore.r, 0);
    EXPECT_FALSE(MapView.Drape.Blink);
    EXPECT_EQ(MapView.Drape.BlinkMs, 1000);

    ArgList named;
    // The second argument is the item's name. The items come out of order to show that position
    // does not matter, and the string given for NameMode has the wrong type, so its default 0 is
    // used and the load still succeeds.
    named.Int(250, "BlinkPeriod_ms").Str("Roads", "DrapeName").Str("wrong type", "NameMode");
    EXPECT_TRUE(CallHostFn("view.ImageDrape.Load", rval.Get(), named.Get()));
    EXPECT_EQ(MapView.Drape.Name, "Roads");
    EXPECT_EQ(MapView.Drape.NameMode, 0);
    EXPECT_EQ(MapView.Drape.BlinkMs, 250);
}

TEST_F(HostFnViewTest, BrushRadiusExCarriesItsReflectFlag)
{
    Rval<bool> rval(VarID_bool);
    for (bool reflect : {true, false})
    {
        ArgList args;
        args.Int(12).Bool(reflect);
        EXPECT_TRUE(CallHostFn("view.SetBrushRadiusEx", rval.Get(), args.Get()));
    }
    ArgList plain;
    plain.Int(7);
    EXPECT_TRUE(CallHostFn("view.SetBrushRadius", rval.Get(), plain.Get()));
    EXPECT_EQ(MapView.Reflects, (std::vector<bool>{true, false})) << "the plain setter reflects nothing";
    EXPECT_EQ(MapView.Radius, 7);
    // Two calls with the flag and one plain call make 3; the radius went 12, 12, 7, so the last
    // one stands.
    EXPECT_EQ(MapView.RadiusCalls, 3);
    Rval<int32_t> radius(VarID_int);
    EXPECT_TRUE(CallHostFn("view.GetBrushRadius", radius.Get(), nullptr));
    EXPECT_EQ(radius.Value(), 7);
}
} // namespace
