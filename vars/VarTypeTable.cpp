/*
 * Holds the fixed list of type descriptions and answers lookups by id in constant time. A second
 * table, computed by the compiler from the first, maps each id to its row, so nothing is set up at
 * run time and no call order is needed. FindType in the header goes through TypeIndex and then
 * Types, which use the same row numbers. Static assertions stop the build when the row count is
 * wrong or an id repeats.
 */
#include "vars/VarTypeTable.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace m4tr::vars
{
namespace
{
// Row for a value of a fixed byte size. Unused name places are null, so a reader of the names must
// expect null after the first.
constexpr TypeDesc P(VarID id, int size, const char* n0, const char* n1 = nullptr)
{
    return {id, size, Kind::Plain, {n0, n1, nullptr}};
}
// Row for an object type. The size is 0, as only the plain kinds give a byte count.
constexpr TypeDesc O(VarID id, const char* n0, const char* n1 = nullptr, const char* n2 = nullptr)
{
    return {id, 0, Kind::Object, {n0, n1, n2}};
}

// Names are matched one after the other; they are unique, so the order only
// follows the ids.
constexpr TypeDesc kTypes[] = {
    {1, 0, Kind::Void, {"void", nullptr, nullptr}},
    {2, 0, Kind::Builtin, {"variant", "var", nullptr}},
    P(3, 1, "bool"),
    P(4, 1, "char"),
    P(5, 1, "byte", "ubyte"),
    P(6, 2, "short"),
    P(7, 4, "int"),
    P(8, 8, "int64"),
    P(9, 4, "float"),
    P(10, 8, "double"),
    {11, 0, Kind::Builtin, {"string", nullptr, nullptr}},
    P(12, 16, "rect32"),
    P(13, 3, "colour"),
    P(14, 12, "vector3f"),
    O(15, "buffer"),
    P(20, 8, "voidptr", "LPVOID"),
    {21, 0, Kind::TypePtr, {"typeptr", nullptr, nullptr}},
    {22, 0, Kind::TypePtr, {"VarTypePtr", nullptr, nullptr}},
    P(23, 4, "varid"),
    {24, 8, Kind::PlainNoCompare, {"FARPROC", nullptr, nullptr}},
    P(25, 8, "hvar", "hVar"),
    P(26, 8, "varref"),
    {31, 0, Kind::Builtin, {"varlist", "VarList", nullptr}},
    O(40, "OrvelProgram"),
    O(41, "OrvelBlock"),
    O(42, "OrvelFunc"),
    O(44, "OrvelToken"),
    O(50, "MapGroup"),
    O(60, "map", "MapWrap"),
    P(61, 4, "mapid"),
    O(100, "FileConfig", "codec", "format"),
    P(101, 3, "vector3c"),
    P(102, 12, "vector3i"),
    P(103, 24, "vector3d"),
    P(104, 1, "sbyte"),
    P(105, 2, "ushort"),
    P(106, 4, "uint"),
    P(107, 4, "vector4c"),
    P(108, 16, "vector4i"),
    P(109, 16, "vector4f"),
    P(110, 32, "vector4d"),
    P(111, 36, "matrix3f"),
    O(201, "WizardPane_Open"),
    O(202, "WizardPane_Import"),
    O(203, "WizardPane_ImportImageHF"),
    O(204, "WizardPane_ImportDM"),
    O(205, "WizardPane_Algorithms"),
    O(206, "WizardPane_Design"),
    O(207, "WizardPane_Design2"),
    O(208, "WizardPane_Fractal"),
    O(209, "WizardPane_Perlin"),
    O(210, "WizardPane_WaterFlood"),
    O(211, "WizardPane_WaterTable"),
    O(212, "WizardPane_LightMap"),
    O(213, "WizardPane_Texture"),
    O(214, "WizardPane_TX_Alpha"),
    O(215, "WizardPane_TX_Alpha2"),
    O(216, "WizardPane_Export"),
    O(217, "WizardPane_Mosaic"),
    O(218, "WizardPane_Automation"),
    O(219, "WizardPane_AM"),
    O(220, "WizardPane_Normals"),
    O(221, "WizardPane_HF"),
    O(222, "WizardPane_Finalisation"),
    O(2121, "WizardPane_LightMap2"),
    O(2122, "WizardPane_LM_Water"),
    O(300, "filesel", "FileSelector"),
    O(301, "dirsel", "DirSelector"),
    O(302, "combosel", "ComboSelector"),
    O(305, "font"),
    O(310, "WaterBody", "waterbody"),
    O(320, "SchemeDM"),
    O(321, "SchemeHF"),
    O(322, "ContourLine"),
    O(330, "BatchDef"),
    O(340, "climate", "Climate"),
    O(341, "landtype", "LandType"),
    O(342, "material", "Material"),
    O(343, "vegtype", "VegType"),
    O(344, "maskgen", "MaskGen"),
    O(400, "ComUI_Ctrl"),
    O(401, "ComUI_Dialog"),
    O(402, "ComUI_Edit"),
    O(403, "ComUI_Combo"),
    O(404, "ComUI_Button"),
    O(405, "ComUI_Static"),
    O(406, "ComUI_Check"),
    O(500, "ExtDLL"),
    O(510, "qelfunc", "QelFunc"),
    O(520, "ExtMenuOption"),
    O(600, "progbox"),
};
static_assert(std::size(kTypes) == kTypeCount, "kTypeCount must match the table");

// Highest id in the table. A row with a larger id needs this raised: the write below would
// otherwise fall outside the array, which a constant expression may not do, and the build stops.
constexpr VarID kMaxId = 2122;

// Id -> table index + 1 (0: not in the table), built at compile time.
constexpr auto kIndex = []
{
    std::array<int16_t, kMaxId + 1> index{};
    // Storing row + 1 lets the zero fill mean absent: "voidptr" (20) is row 15, so slot 20 holds
    // 16, while slot 16 stays 0.
    for (int i = 0; i < kTypeCount; ++i)
        index[static_cast<size_t>(kTypes[i].id)] = static_cast<int16_t>(i + 1);
    return index;
}();

constexpr bool IdsUnique()
{
    // When two rows share an id, the later one has overwritten the slot, so the earlier row no
    // longer reads back its own number.
    for (int i = 0; i < kTypeCount; ++i)
        if (kIndex[static_cast<size_t>(kTypes[i].id)] != i + 1)
            return false;
    return true;
}
static_assert(IdsUnique(), "a type id appears twice in the table");
} // namespace

std::span<const TypeDesc> Types()
{
    return {kTypes, std::size(kTypes)};
}

int TypeIndex(VarID id)
{
    if (id < 0 || id > kMaxId)
        return -1;
    // An id in a gap has slot 0 and gives -1; id 20 gives 16 - 1 = 15.
    return kIndex[static_cast<size_t>(id)] - 1;
}
} // namespace m4tr::vars
