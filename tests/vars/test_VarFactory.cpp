/*
 * Checks the type table behind the variables: names to ids and back, data sizes, and the create,
 * copy, compare and format operations chosen by type id. Built-in types are tested directly on raw
 * data, and object types through a small Widget whose operations are registered at run time and
 * then used by CVar and CVarList. Registrations are shared by the whole process and outlast the
 * test that makes them, so the ids used here must not be registered elsewhere in the program. Each
 * test has its own ErrorRecorder and compares the reports with it.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "base/ValueTypes.h"
#include "support/ErrorRecorder.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

using m4tr::test::ErrorRecorder;

// Spellings are matched one by one, not by ignoring case: "VarList" and "varlist" both give 31,
// but "Varlist" gives 0. Several names may share an id, as "codec" and "format" do with 100.
TEST(VarFactory, TypeNamesMatchCaseSensitively)
{
    ErrorRecorder errors;
    const struct
    {
        const char* name;
        VarID id;
    } names[] = {
        {"VarList", 31},
        {"varlist", 31},
        {"Varlist", 0},
        {"VARLIST", 0},
        {"hVar", 25},
        {"hvar", 25},
        {"LPVOID", 20},
        {"codec", 100},
        {"format", 100},
        {"QelFunc", 510},
        {"var", 2},
        {"ubyte", 5},
        {"WizardPane_LM_Water", 2122},
        {"waterbody", 310},
        {"font", 305},
        {"progbox", 600},
        {"", 0},
    };
    // The second argument switches reporting. With false an unknown name just returns 0, so the
    // count below stays at zero.
    for (const auto& n : names)
        EXPECT_EQ(VARFAC_VarTypeInt(n.name, false), n.id) << n.name;
    EXPECT_EQ(errors.Count(), 0u);

    EXPECT_EQ(VARFAC_VarTypeInt("Varlist", true), 0);
    EXPECT_EQ(VARFAC_VarTypeInt(nullptr, true), 0);
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_VarTypeInt error:\r\n - Unrecognised var type 'Varlist'",
                                        "VARFAC_VarTypeInt error:\r\n - null pointer to VarType string"}));
}

TEST(VarFactory, EveryListedIdHasOneCanonicalName)
{
    ErrorRecorder errors;
    const struct
    {
        VarID id;
        const char* name;
    } ids[] = {{300, "filesel"},
               {310, "WaterBody"},
               {60, "map"},
               {2121, "WizardPane_LightMap2"},
               {31, "varlist"},
               {25, "hvar"},
               {100, "FileConfig"},
               {23, "varid"},
               {222, "WizardPane_Finalisation"}};
    for (const auto& i : ids)
    {
        // The old content proves that the call overwrites the string rather than appending to it
        // or leaving it alone.
        std::string name = "stale";
        EXPECT_TRUE(VARFAC_GetTypeName(i.id, name, false));
        EXPECT_EQ(name, i.name);
        // The canonical name leads back to the id.
        EXPECT_EQ(VARFAC_VarTypeInt(name.c_str(), false), i.id);
    }
    // Ids without a name lie below, between and above the listed ones. A refusal also empties the
    // string, so a caller never keeps an outdated name.
    for (VarID bad : {0, 43, 999, 2123, -1})
    {
        std::string name = "stale";
        EXPECT_FALSE(VARFAC_GetTypeName(bad, name, false)) << bad;
        EXPECT_EQ(name, "");
    }
    EXPECT_EQ(errors.Count(), 0u);
    std::string name;
    EXPECT_FALSE(VARFAC_GetTypeName(999, name, true));
    EXPECT_TRUE(errors.Saw("VARFAC_GetTypeName error:\r\n - invalid VarID: 999"));
}

// A size of 0 is a valid answer, given for id 1 without a report. Types whose data is not a plain
// block of bytes, and unknown ids, give -1 with one report each.
TEST(VarFactory, DataSizeOnlyForPlainValues)
{
    ErrorRecorder errors;
    const struct
    {
        VarID id;
        int size;
    } sizes[] = {{1, 0},  {3, 1},  {6, 2},  {8, 8},   {12, 16},  {13, 3},  {14, 12},  {20, 8},
                 {23, 4}, {24, 8}, {61, 4}, {101, 3}, {103, 24}, {107, 4}, {110, 32}, {111, 36}};
    for (const auto& s : sizes)
        EXPECT_EQ(VARFAC_DataSize(s.id), s.size) << s.id;
    EXPECT_EQ(errors.Count(), 0u);

    for (VarID other : {11, 21, 31, 60, 0})
        EXPECT_EQ(VARFAC_DataSize(other), -1) << other;
    EXPECT_TRUE(errors.Saw("VARFAC_VarTypeInt error:\r\n - invalid or unsupported VarID: 11"));
    EXPECT_EQ(errors.Count(), 5u);
}

TEST(VarFactory, ComparesPlainValuesBytewise)
{
    ErrorRecorder errors;
    // 256 and 512 are 0x0100 and 0x0200, so their lowest bytes are equal and a comparison of one
    // byte would miss the difference. The two colours likewise differ only in their third byte.
    const int a = 256, b = 512, c = 256;
    EXPECT_FALSE(VARFAC_CompareData(VarID_int, &a, &b));
    EXPECT_TRUE(VARFAC_CompareData(VarID_int, &a, &c));
    const colour red{255, 0, 0}, redBlue{255, 0, 1};
    EXPECT_FALSE(VARFAC_CompareData(VarID_colour, &red, &redBlue));
    const std::string x = "x", upper = "X";
    EXPECT_FALSE(VARFAC_CompareData(VarID_string, &x, &upper));
    EXPECT_EQ(errors.Count(), 0u);

    const TypePtr p{nullptr, 0};
    // False means either different or not comparable: even a value compared with itself gives
    // false for this type. Only the report tells the two apart.
    EXPECT_FALSE(VARFAC_CompareData(VarID_typeptr, &p, &p));
    EXPECT_FALSE(VARFAC_CompareData(VarID_void, nullptr, &p));
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_CompareData error:\r\n - cannot compare data of type code 21",
                                        "VARFAC_CompareData error:\r\n - NULL data handle"}));
}

TEST(VarFactory, CopyValuesNeedsBothPointersAndAKnownType)
{
    ErrorRecorder errors;
    int a = 1, b = 2;
    // The pointers are checked before the type matters, so a null source fails even for void,
    // while two valid pointers of type void succeed further down.
    EXPECT_FALSE(VARFAC_CopyValues(VarID_void, nullptr, &b));
    EXPECT_FALSE(VARFAC_CopyValues(VarID_int, &a, nullptr));
    EXPECT_FALSE(VARFAC_CopyValues(999, &a, &b));
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_CopyValues error:\r\n - invalid source data handle",
                                        "VARFAC_CopyValues error:\r\n - invalid destination data handle",
                                        "VARFAC_CopyValue error:\r\n - invalid var type"}));
    EXPECT_TRUE(VARFAC_CopyValues(VarID_void, &a, &b));
    EXPECT_TRUE(VARFAC_CopyValues(VarID_int, &a, &b));
    EXPECT_EQ(b, 1);
    const TypePtr src{&a, VarID_int};
    TypePtr dst{nullptr, 0};
    // The copy takes over the pointer and the type id, not the int behind it: both structures
    // refer to the same variable a.
    EXPECT_TRUE(VARFAC_CopyValues(VarID_typeptr, &src, &dst));
    EXPECT_EQ(dst.pData, &a);
    EXPECT_EQ(dst.varID, VarID_int);

    void* data = nullptr;
    EXPECT_FALSE(VARFAC_CreateData(VarID_int, nullptr));
    ASSERT_TRUE(VARFAC_CreateData(VarID_typeptr, &data));
    EXPECT_EQ(static_cast<TypePtr*>(data)->pData, nullptr);
    EXPECT_EQ(static_cast<TypePtr*>(data)->varID, 0);
    // Data must be freed under the type id it was created with, since the id selects how it is
    // destroyed.
    VARFAC_DeleteData(VarID_typeptr, data);
    EXPECT_TRUE(VARFAC_CreateData(VarID_void, &data));
    // data still held the freed address before this call, so null shows that creating a void value
    // clears the caller's pointer.
    EXPECT_EQ(data, nullptr);
}

namespace
{
// A stand-in object type of another subsystem.
struct Widget
{
    int Size = 3;
    std::string Label = "w";
    static inline int Alive = 0;
    // Only this constructor counts up. The copy operation assigns to an existing Widget and so
    // leaves the count right; a copy-constructed Widget would be counted down without having been
    // counted up.
    Widget() { ++Alive; }
    ~Widget() { --Alive; }
};

// Builds the operation set for Widget. With copyable false only Create and Free are filled in and
// the others stay empty, which gives a type that can be held but not copied, compared or printed.
VarTypeOps WidgetOps(bool copyable)
{
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new Widget(); };
    ops.Free = [](void* p) { delete static_cast<Widget*>(p); };
    if (copyable)
    {
        // The destination is a Widget that already exists; the copy assigns to it and allocates no
        // new object.
        ops.Copy = [](const void* s, void* d)
        {
            *static_cast<Widget*>(d) = *static_cast<const Widget*>(s);
            return true;
        };
        // Equality looks at Label alone, so Widgets that differ only in Size count as the same.
        ops.Compare = [](const void* a, const void* b)
        { return static_cast<const Widget*>(a)->Label == static_cast<const Widget*>(b)->Label; };
        ops.Format = [](const void* p, std::string& out, bool display)
        {
            out = static_cast<const Widget*>(p)->Label;
            if (display)
                out = "\"" + out + "\"";
            return true;
        };
    }
    return ops;
}
} // namespace

TEST(VarFactory, UnregisteredObjectTypesAreRefusedButNamed)
{
    ErrorRecorder errors;
    // The application's records are registered by the application library,
    // which this test program does not link.
    CVar v;
    // Creation fails in two layers, and each reports: first the factory, then CVar. The name
    // lookup at the end still works because names come from the table, not from registration.
    EXPECT_FALSE(v.Create(VarID_climate, "c"));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"VARFAC_CreateData error:\r\n - invalid VarID: 340",
                                                        "CVar::Create error:\r\n - invalid VarID: 340"}));
    EXPECT_FALSE(VARFAC_IsTypeRegistered(VarID_climate));
    EXPECT_EQ(VARFAC_VarTypeInt("Climate", false), VarID_climate);
}

TEST(VarFactory, RegisteredObjectTypesGetTheirOperations)
{
    ErrorRecorder errors;
    // Ids of the table that no test registers otherwise.
    ASSERT_TRUE(VARFAC_RegisterType(VarID_WizardPane_LM_Water, WidgetOps(true)));
    ASSERT_TRUE(VARFAC_RegisterType(VarID_WizardPane_LightMap2, WidgetOps(false)));
    EXPECT_TRUE(VARFAC_IsTypeRegistered(VarID_WizardPane_LM_Water));
    EXPECT_EQ(errors.Count(), 0u);

    {
        // The list and the variables live in this inner block so that all of them are destroyed
        // before the count of living Widgets is checked after it.
        CVarList list;
        CVar* a = nullptr;
        ASSERT_TRUE(list.Create(VarID_WizardPane_LM_Water, "A", &a));
        static_cast<Widget*>(a->GetDataPtr())->Label = "lake";
        // b has no type yet; copying into it also creates its data, which makes the second Widget
        // counted below.
        CVar b;
        ASSERT_TRUE(a->CopyTo(&b));
        EXPECT_EQ(static_cast<Widget*>(b.GetDataPtr())->Label, "lake");
        EXPECT_TRUE(a->IsSameAs(b));
        std::string text;
        EXPECT_TRUE(VARFAC_FormatDataStr(a, text, true));
        EXPECT_EQ(text, "\"lake\"");
        EXPECT_EQ(Widget::Alive, 2);

        // A type without copy, compare and text form.
        CVar c;
        ASSERT_TRUE(c.Create(VarID_WizardPane_LightMap2, "c"));
        CVar d;
        EXPECT_FALSE(c.CopyTo(&d));
        EXPECT_TRUE(errors.Saw("VARFAC_CopyValues error\r\n - type 'WizardPane_LightMap2' cannot be copied"));
        // text still holds "lake" in quotes from the earlier call, so the empty result shows that
        // a failed format clears it.
        EXPECT_FALSE(VARFAC_FormatDataStr(&c, text, false));
        EXPECT_EQ(text, "");
        errors.Clear();
        EXPECT_FALSE(VARFAC_CompareData(VarID_WizardPane_LightMap2, c.GetDataPtr(), c.GetDataPtr()));
        EXPECT_TRUE(errors.Saw("VARFAC_CompareData error:\r\n - cannot compare data of type code 2121"));
    }
    EXPECT_EQ(Widget::Alive, 0);

    errors.Clear();
    // The refusals in turn: an id registered before, a plain value, the built-in list type, an id
    // missing from the table, and a free object type without its two required operations.
    EXPECT_FALSE(VARFAC_RegisterType(VarID_WizardPane_LM_Water, WidgetOps(true)));
    EXPECT_FALSE(VARFAC_RegisterType(VarID_int, WidgetOps(true)));
    EXPECT_FALSE(VARFAC_RegisterType(VarID_varlist, WidgetOps(true)));
    EXPECT_FALSE(VARFAC_RegisterType(43, WidgetOps(true)));
    EXPECT_FALSE(VARFAC_RegisterType(VarID_progbox, VarTypeOps{}));
    EXPECT_EQ(
        errors.Texts(),
        (std::vector<std::string>{
            "VARFAC_RegisterType error:\r\n - type 'WizardPane_LM_Water' (VarID 2122) is already registered",
            "VARFAC_RegisterType error:\r\n - VarID 7 is not an object type that can be registered",
            "VARFAC_RegisterType error:\r\n - VarID 31 is not an object type that can be registered",
            "VARFAC_RegisterType error:\r\n - VarID 43 is not an object type that can be registered",
            "VARFAC_RegisterType error:\r\n - type 'progbox' needs create and free operations"}));
    // A refused registration leaves no half-registered type behind.
    EXPECT_FALSE(VARFAC_IsTypeRegistered(VarID_progbox));
}
