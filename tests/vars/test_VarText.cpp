/*
 * Tests the text side of variables: VARFAC_StrToData reads text into a CVar of a given type,
 * VARFAC_FormatDataStr writes it out, and VARFAC_CastVar converts between variables. There are two
 * written forms, chosen by a flag: the file form, which can be read back, and the display form,
 * which adds quotes, braces or codes for people. Parsing is lenient about the range and tail of
 * numbers but strict about the number and separation of list entries. Most checks run from tables,
 * so a new case is usually one more row.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "base/ValueTypes.h"
#include "support/ErrorRecorder.h"
#include "vars/CVar.h"
#include "vars/VarFactory.h"

using m4tr::test::ErrorRecorder;

namespace
{
// Returns the file form. A failed format is recorded as a test failure but does not stop the
// caller, which then goes on with whatever text was left.
std::string FileForm(const CVar& v)
{
    std::string out;
    EXPECT_TRUE(VARFAC_FormatDataStr(&v, out, false));
    return out;
}
} // namespace

// Narrow types keep the low bits: 300 as a byte is 300 - 256 = 44, 70000 as a short is 70000 -
// 65536 = 4464, and 200 as a signed byte is -56. Decimal values too big for int, uint or int64
// stop at the limit instead, so 2147483648 becomes 2147483647. Hex digits for an int are taken as
// a bit pattern, so 0xFFFFFFFF is -1. Reading a number ends at the first character that does not
// fit: "12abc" gives 12, "abc" gives 0.
TEST(VarText, ParsesTextIntoEachType)
{
    // Each text is read into a fresh variable of the type and written back
    // in the file form.
    const struct
    {
        VarID id;
        const char* text;
        const char* written;
    } cases[] = {
        {VarID_int, "0x1F", "31"},
        {VarID_int, "0X1F", "0"}, // only a lower-case x makes the prefix
        {VarID_int, "12abc", "12"},
        {VarID_int, "abc", "0"},
        {VarID_int, " -42", "-42"},
        {VarID_int, "2147483648", "2147483647"},
        {VarID_int, "-2147483649", "-2147483648"},
        {VarID_int, "0xFFFFFFFF", "-1"},
        {VarID_byte, "300", "44"},
        {VarID_sbyte, "-1", "-1"},
        {VarID_short, "70000", "4464"},
        {VarID_ushort, "0xFFFF", "65535"},
        {VarID_uint, "4000000000", "4000000000"},
        {VarID_uint, "0xEE6B2800", "4000000000"},
        {VarID_uint, "99999999999", "4294967295"},
        {VarID_uint, "-5", "0"},
        {VarID_int64, "-9223372036854775807", "-9223372036854775807"},
        {VarID_int64, "99999999999999999999", "9223372036854775807"},
        {VarID_int64, "0xFFFFFFFF", "4294967295"},
        {VarID_bool, "YES", "true"},
        {VarID_bool, "t", "true"},
        {VarID_bool, "+", "true"},
        {VarID_bool, "-", "false"},
        {VarID_bool, "No", "false"},
        {VarID_char, "A", "A"},
        {VarID_char, "#65", "A"},
        {VarID_char, "0x41", "A"},
        {VarID_colour, "255, 128, 0", "255, 128, 0"},
        {VarID_colour, "255,128,0", "255, 128, 0"},
        {VarID_colour, "255 128 0", "255, 128, 0"},
        {VarID_colour, "300, 0, 0", "44, 0, 0"},
        {VarID_vector3c, "-1, 0, 1", "-1, 0, 1"},
        {VarID_vector3c, "-1,0,1", "-1, 0, 1"},
        {VarID_vector3i, "-7,  8,9", "-7, 8, 9"},
        {VarID_vector4c, "1, 2, 3, 200", "1, 2, 3, -56"},
        {VarID_vector3f, "1.5, 2, -3", "1.5, 2, -3"},
        {VarID_vector3f, "0.000000, 1000001, 0.1", "0, 1000001, 0.1"},
        {VarID_vector3d, "0.1, 1e300, -2.5", "0.1, 1e+300, -2.5"},
        {VarID_vector4f, "1, 2, 3, 4", "1, 2, 3, 4"},
        {VarID_matrix3f, "1, 0, 0, 0, 1, 0, 0, 0, 1", "1, 0, 0, 0, 1, 0, 0, 0, 1"},
        {VarID_float, "1000001", "1000001"},
        {VarID_float, "1e-7", "1e-07"},
        {VarID_float, "1e+06", "1e+06"},
        {VarID_float, "abc", "0"},
        {VarID_float, "1e60", "inf"},
        {VarID_double, "0.1", "0.1"},
        {VarID_double, "3.14159265358979", "3.14159265358979"},
        {VarID_string, "a<br/>b", "a\r\nb"},
        {VarID_string, "", ""},
        {VarID_string, "<br/><br/>", "\r\n\r\n"},
        {VarID_VarTypeID, "VarList", "varlist"},
        {VarID_mapid, "HF", "HF"},
        {VarID_mapid, "heightfield", "HF"},
        {VarID_mapid, "20", "HF"},
        {VarID_mapid, "7", "7"},
    };
    ErrorRecorder errors;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " as type " + std::to_string(c.id));
        CVar v(c.id);
        // A text that is refused ends the whole test here, since formatting the untouched variable
        // would say nothing about the parser.
        ASSERT_TRUE(VARFAC_StrToData(&v, c.text));
        EXPECT_EQ(FileForm(v), c.written);
    }
    // Cut-off, clamped and wrapped numbers are accepted silently; a caller gets no sign that "abc"
    // was read as 0.
    EXPECT_EQ(errors.Count(), 0u);
}

// Lists may be separated by a comma, by spaces or by a comma followed by spaces, but a space
// before the comma or an empty entry breaks them. Braces are refused too, so the display form of a
// colour or vector cannot be read back.
TEST(VarText, RefusesTextThatDoesNotFitTheType)
{
    const struct
    {
        VarID id;
        const char* text;
        const char* error;
    } cases[] = {
        {VarID_bool, " true", "VARFAC_StrToData error:\r\n - unrecognised bool value ' true'"},
        {VarID_bool, "yess", "VARFAC_StrToData error:\r\n - unrecognised bool value 'yess'"},
        {VarID_char, "AB", "VARFAC_StrToData error:\r\n - incorrect data formatting for char"},
        {VarID_int, "", "VARFAC_StrToData error:\r\n - zero-length data string"},
        {VarID_colour, "{255, 128, 0}",
         "VARFAC_StrToData error:\r\n - error reading colour value (3 entries required for RGB in '{255, "
         "128, 0}')"},
        {VarID_colour, "255,,128",
         "VARFAC_StrToData error:\r\n - error reading colour value (3 entries required for "
         "RGB in '255,,128')"},
        {VarID_vector3f, "1 , 2, 3",
         "VARFAC_StrToData error:\r\n - error reading vector3f value (3 entries required)"},
        {VarID_vector3f, "{ 1, 2, 3 }",
         "VARFAC_StrToData error:\r\n - error reading vector3f value (3 entries required)"},
        {VarID_vector3c, "1, 2",
         "VARFAC_StrToData error:\r\n - error reading vector3c value (3 entries required)"},
        {VarID_vector4i, "1, 2, 3",
         "VARFAC_StrToData error:\r\n - error reading vector3i value (4 entries required)"},
        {VarID_matrix3f, "1, 2",
         "VARFAC_StrToData error:\r\n - error reading matrix3f value (9 entries required)"},
        {VarID_rect32, "1, 2, 3, 4", "VARFAC_StrToData error:\r\n - unsupported data type (rect32/12)"},
        {VarID_varlist, "x", "VARFAC_StrToData error:\r\n - unsupported data type (varlist/31)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new recorder for each row keeps the reports of earlier rows out of the comparison.
        ErrorRecorder errors;
        CVar v(c.id);
        // Takes a byte copy of the value before parsing. Types without a plain size, such as
        // varlist, give -1, which is turned into an empty copy.
        const std::vector<unsigned char> before(static_cast<unsigned char*>(v.GetDataPtr()),
                                                static_cast<unsigned char*>(v.GetDataPtr()) +
                                                    (VARFAC_DataSize(c.id) > 0 ? VARFAC_DataSize(c.id) : 0));
        // Asking for the size of such a type makes a report of its own, which must be gone before
        // the parse is checked.
        errors.Clear();
        EXPECT_FALSE(VARFAC_StrToData(&v, c.text));
        EXPECT_EQ(errors.Texts(), std::vector<std::string>{c.error});
        // A failed parse leaves the value as it was.
        if (!before.empty())
        {
            // Partly read lists are covered by this as well: "1, 2" for a vector3c must not leave
            // its first two entries in the variable.
            EXPECT_EQ(std::memcmp(before.data(), v.GetDataPtr(), before.size()), 0);
        }
    }

    ErrorRecorder errors;
    CVar varid(VarID_VarTypeID);
    // An unknown type name is reported twice, first by the name lookup and then by the parser that
    // called it.
    EXPECT_FALSE(VARFAC_StrToData(&varid, "Varlist"));
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_VarTypeInt error:\r\n - Unrecognised var type 'Varlist'",
                                        "VARFAC_StrToData error:\r\n - invalid data type in VarTypeID"}));
    errors.Clear();
    CVar notCreated;
    // Three failures with separate texts: a variable that was never created, no variable at all,
    // and no text.
    EXPECT_FALSE(VARFAC_StrToData(&notCreated, "1"));
    EXPECT_FALSE(VARFAC_StrToData(nullptr, "1"));
    CVar i(VarID_int);
    EXPECT_FALSE(VARFAC_StrToData(&i, nullptr));
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_StrToData error:\r\n - call to CVar::GetData failed",
                                        "VARFAC_StrToData error:\r\n - null handle to variable",
                                        "VARFAC_StrToData error:\r\n - null handle to data string"}));
    CVar v(VarID_void);
    // Void has nothing to read, so the missing text that is an error for int is accepted here.
    EXPECT_TRUE(VARFAC_StrToData(&v, nullptr));
}

// The values are picked to lose something if too few digits are written: 1000001 with six digits
// would come back as 1000000. The rest include the largest float, the smallest normal float and
// double, and fractions with no exact binary form.
TEST(VarText, FileFormsOfFloatsReadBackExactly)
{
    ErrorRecorder errors;
    const float floats[] = {1000001.0f,       1e-7f,       0.1f,       3.4028235e38f,
                            -1.17549435e-38f, 16777217.0f, 123456.789f};
    for (float f : floats)
    {
        CVar a(VarID_float, &f), b(VarID_float);
        // The string returned by FileForm lives until the end of the full expression, so its
        // c_str() is valid during the call.
        ASSERT_TRUE(VARFAC_StrToData(&b, FileForm(a).c_str()));
        float back = 0;
        ASSERT_TRUE(b.GetValue(&back));
        // Exact equality is intended; a tolerance would hide the loss of the last digits that this
        // test looks for.
        EXPECT_EQ(back, f) << FileForm(a);
    }
    const double doubles[] = {0.1, 1.0 / 3.0, 1e-300, 123456789.123456789, -2.2250738585072014e-308};
    for (double d : doubles)
    {
        CVar a(VarID_double, &d), b(VarID_double);
        ASSERT_TRUE(VARFAC_StrToData(&b, FileForm(a).c_str()));
        double back = 0;
        ASSERT_TRUE(b.GetValue(&back));
        EXPECT_EQ(back, d) << FileForm(a);
    }
    const vector3f v3{1000001.0f, 1e-7f, 1.0f / 3.0f};
    CVar a(VarID_vector3f, &v3), b(VarID_vector3f);
    ASSERT_TRUE(VARFAC_StrToData(&b, FileForm(a).c_str()));
    EXPECT_TRUE(a.IsSameAs(b)) << FileForm(a);
    const matrix3f m{{0.1f, 0.2f, 0.3f, 1e-7f, 1e7f, 1.0f / 3.0f, -1.0f, 2.0f, 3.0f}};
    CVar ma(VarID_matrix3f, &m), mb(VarID_matrix3f);
    ASSERT_TRUE(VARFAC_StrToData(&mb, FileForm(ma).c_str()));
    EXPECT_TRUE(ma.IsSameAs(mb)) << FileForm(ma);
    // The last entry is negative zero, which equals 0.0 as a number, so its sign can only be told
    // apart by comparing bytes.
    const vector4d v4{0.1, 1.0 / 3.0, 1e-300, -0.0};
    CVar da(VarID_vector4d, &v4), db(VarID_vector4d);
    ASSERT_TRUE(VARFAC_StrToData(&db, FileForm(da).c_str()));
    EXPECT_TRUE(da.IsSameAs(db)) << FileForm(da);
    EXPECT_EQ(errors.Count(), 0u);
}

// Each row gives one value and both of its forms. Precision differs too: the float 1000001 is
// written in full to a file but displayed as 1e+06, and a vector3f is displayed with six decimals
// where the file form stays short.
TEST(VarText, DisplayFormsDifferFromFileForms)
{
    ErrorRecorder errors;
    const std::string x = "x";
    const char a = 'A';
    const colour c{1, 2, 3};
    const vector3f v{1.5f, 0, -2};
    const float f = 1000001.0f;
    const double d = 0.1;
    const vector3d vd{0.5, 1e20, 2};
    const vector4c v4c{-1, 0, 1, 2};
    const struct
    {
        VarID id;
        const void* value;
        const char* file;
        const char* display;
    } cases[] = {
        {VarID_string, &x, "x", "\"x\""},
        {VarID_char, &a, "A", "'A' (#65)"},
        {VarID_colour, &c, "1, 2, 3", "{ 1, 2, 3 }"},
        {VarID_vector3f, &v, "1.5, 0, -2", "{ 1.500000, 0.000000, -2.000000 }"},
        {VarID_float, &f, "1000001", "1e+06"},
        {VarID_double, &d, "0.1", "0.1"},
        {VarID_vector3d, &vd, "0.5, 1e+20, 2", "{ 0.5, 1e+20, 2 }"},
        {VarID_vector4c, &v4c, "-1, 0, 1, 2", "{ -1, 0, 1, 2 }"},
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE(cs.file);
        // The value pointer is untyped, so it must point to an object of exactly the type that the
        // row's id names.
        CVar var(cs.id, cs.value);
        std::string text;
        EXPECT_TRUE(VARFAC_FormatDataStr(&var, text, false));
        EXPECT_EQ(text, cs.file);
        EXPECT_TRUE(VARFAC_FormatDataStr(&var, text, true));
        EXPECT_EQ(text, cs.display);
    }

    std::string text = "stale";
    CVar varid(VarID_VarTypeID);
    // A fresh type-id variable succeeds with empty text, whereas one holding the unknown id 999
    // fails with a report.
    EXPECT_TRUE(VARFAC_FormatDataStr(&varid, text, false));
    EXPECT_EQ(text, "");
    const VarID bogus = 999;
    ASSERT_TRUE(varid.SetValue(&bogus));
    EXPECT_FALSE(VARFAC_FormatDataStr(&varid, text, false));
    EXPECT_TRUE(errors.Saw(
        "VARFAC_FormatDataStr error:\r\n - call to VARFAC_GetTypeName failed for VarID_VarTypeID variable"));
    errors.Clear();

    // These types have no text form. They fail without a report and empty the string, so callers
    // must look at the return value.
    for (VarID silent : {VarID_rect32, VarID_varlist, VarID_typeptr})
    {
        CVar var(silent);
        text = "stale";
        EXPECT_FALSE(VARFAC_FormatDataStr(&var, text, false));
        EXPECT_EQ(text, "");
    }
    CVar voidVar(VarID_void), notCreated, variant(VarID_variant);
    // Success with nothing to print and failure can leave the same empty string: void and variant
    // return true, the variable never created returns false.
    EXPECT_TRUE(VARFAC_FormatDataStr(&voidVar, text, false));
    EXPECT_FALSE(VARFAC_FormatDataStr(&notCreated, text, false));
    EXPECT_TRUE(VARFAC_FormatDataStr(&variant, text, true));
    EXPECT_EQ(text, "");
    EXPECT_EQ(errors.Count(), 0u);

    // A handle is written as its bytes in memory order.
    CVar hvar(VarID_hvar);
    // On a little-endian machine the lowest byte, 08, comes first in memory, so the text shows the
    // number's bytes in reverse order.
    const uint64_t handle = 0x0102030405060708ull;
    std::memcpy(hvar.GetDataPtr(), &handle, 8);
    EXPECT_EQ(FileForm(hvar), "0807060504030201");
}

TEST(VarText, CastVarConvertsOnlyTheListedPairs)
{
    ErrorRecorder errors;
    const int i300 = 300;
    CVar from(VarID_int, &i300), to(VarID_byte);
    // The last argument chooses between converting (false) and only asking whether it would be
    // possible (true). Int to byte keeps the low eight bits, so 300 becomes 44.
    EXPECT_TRUE(VARFAC_CastVar(&from, &to, false));
    uint8_t b = 0;
    ASSERT_TRUE(to.GetValue(&b));
    EXPECT_EQ(b, 44);

    const std::string hello = "hello";
    CVar s1(VarID_string, &hello), s2(VarID_string), voidVar(VarID_void);
    EXPECT_TRUE(VARFAC_CastVar(&s1, &s2, true));
    EXPECT_EQ(FileForm(s2), ""); // only tested
    EXPECT_TRUE(VARFAC_CastVar(&s1, &s2, false));
    EXPECT_EQ(FileForm(s2), "hello");
    // s2 held "hello" until now; casting from void succeeds and empties it.
    EXPECT_TRUE(VARFAC_CastVar(&voidVar, &s2, false));
    EXPECT_EQ(FileForm(s2), "");
    EXPECT_EQ(errors.Count(), 0u);

    const float f = 2.5f;
    CVar fv(VarID_float, &f), iv(VarID_int), iv2(VarID_int);
    EXPECT_FALSE(VARFAC_CastVar(&fv, &iv, false));
    EXPECT_FALSE(VARFAC_CastVar(&fv, &iv, true));
    // Between two int variables the question is answered with true, while the conversion itself is
    // refused and reported.
    EXPECT_TRUE(VARFAC_CastVar(&iv, &iv2, true));
    EXPECT_FALSE(VARFAC_CastVar(&iv, &iv2, false));
    CVar notCreated;
    EXPECT_FALSE(VARFAC_CastVar(&notCreated, &iv, true));
    // A refused question is reported just like a refused conversion, so the float to int pair
    // appears twice.
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"VARFAC_CastVar error:\r\n - cannot cast from 'float' to 'int'",
                                        "VARFAC_CastVar error:\r\n - cannot cast from 'float' to 'int'",
                                        "VARFAC_CastVar error:\r\n - cannot cast from 'int' to 'int'",
                                        "VARFAC_CastVar error:\r\n - invalid 'from' var"}));
}
