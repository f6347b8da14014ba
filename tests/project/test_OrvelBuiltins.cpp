// The engine's built-in units Core, Project, View, MemberFunc.map and Var.
#include "OrvelBlockFixture.h"
#include "OrvelTestFuncs.h"
#include "ProjectFilesTestEnv.h"
#include "ProjectTestEnv.h"
#include "base/ValueTypes.h"
#include "maps/CMapWrap.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"

using m4tr::test::Orvel;
using m4tr::test::ProjectTest;

namespace
{
// Puts the Orvel program and its test functions on top of either project fixture, so the same
// helpers serve tests with and without map file formats.
template <class Base>
class BuiltinFixture : public m4tr::test::OrvelBlockFixture<Base>
{
protected:
    void SetUp() override
    {
        m4tr::test::OrvelBlockFixture<Base>::SetUp();
        m4tr::test::RegisterOrvelTestFuncs();
        // The record of test calls is reached through Orvel() and not held by the fixture.
        // Clearing it keeps the calls of an earlier test out of this one.
        Orvel().Clear();
    }
};
using BuiltinTest = BuiltinFixture<ProjectTest>;
// With the map file formats of the project file tests, for saving and opening.
using BuiltinFilesTest = BuiltinFixture<m4tr::test::ProjectFilesTest>;

// --- Core ----------------------------------------------------------------------------------

TEST_F(BuiltinTest, GetVarReturnsACopyOfAGlobalWithItsName)
{
    const std::string text = "global text";
    ASSERT_TRUE(Program->GetGlobals().AddValue(VarID_string, "Greeting", &text));
    COrvelFunc* pGet = Call("GetVar");
    SetArg(pGet, "VarName", VarID_string, std::string("Greeting"));
    ASSERT_TRUE(Run());
    // The returned variable takes over the name of the global as well as its value.
    EXPECT_EQ(pGet->RetVal().GetName(), "Greeting");
    std::string value;
    ASSERT_TRUE(pGet->RetVal().GetValue2(VarID_string, &value));
    EXPECT_EQ(value, "global text");

    // Changes the argument of the call already in the program, so the next Run repeats the same
    // program with the new name.
    SetArg(pGet, "VarName", VarID_string, std::string("Nobody"));
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_core_GetVar error:\r\n - 'Nobody' not found in current namespace"));
}

// pData is the address of the variable, not of the int inside it, while varID tells the type of
// its content.
TEST_F(BuiltinTest, GetVarPtrPointsAtTheVariableItself)
{
    const int n = 4;
    ASSERT_TRUE(Main->Locals().AddValue(VarID_int, "N", &n));
    CVar* pN = nullptr;
    ASSERT_TRUE(Main->Locals().GetItemA("N", &pN));
    COrvelFunc* pGet = Call("GetVarPtr");
    SetArg(pGet, "VarName", VarID_string, std::string("N"));
    ASSERT_TRUE(Run());
    TypePtr result{};
    ASSERT_TRUE(pGet->RetVal().GetValue2(VarID_VarTypePtr, &result));
    EXPECT_EQ(result.pData, pN);
    EXPECT_EQ(result.varID, VarID_int);
}

TEST_F(BuiltinTest, DynCreateMakesLocalsFromTheInitialValue)
{
    COrvelFunc* pCreate = Call("DynCreate");
    // A dotted name puts the new variable into a list among the locals, and it is read back below
    // by the same dotted name.
    SetArg(pCreate, "VarName", VarID_string, std::string("Sub.Count"));
    SetArg(pCreate, "VarType", VarID_VarTypeID, VarID(VarID_int));
    CVar* pInit = nullptr;
    ASSERT_TRUE(pCreate->Args().GetItemA("InitData", &pInit));
    void* pData = nullptr;
    ASSERT_TRUE(pInit->GetData(&pData));
    // InitData is a variable holding another variable, which lets the initial value have any type.
    // The inner one gets its type first and then its value.
    auto* pHeld = static_cast<CVar*>(pData);
    const int twelve = 12;
    ASSERT_TRUE(pHeld->Create(VarID_int));
    ASSERT_TRUE(pHeld->SetValue(&twelve));

    COrvelFunc* pVoid = Call("ListCreate");
    SetArg(pVoid, "VarName", VarID_string, std::string("Marker"));
    // A void variable has no value, so only its type can be checked afterwards.
    SetArg(pVoid, "VarType", VarID_VarTypeID, VarID(VarID_void));

    COrvelFunc* pCast = Call("DynCreate");
    SetArg(pCast, "VarName", VarID_string, std::string("Small"));
    SetArg(pCast, "VarType", VarID_VarTypeID, VarID(VarID_byte));
    ASSERT_TRUE(pCast->Args().GetItemA("InitData", &pInit));
    ASSERT_TRUE(pInit->GetData(&pData));
    // 300 does not fit in a byte. The conversion keeps the low eight bits, 300 - 256 = 44.
    const int big = 300;
    ASSERT_TRUE(static_cast<CVar*>(pData)->Create(VarID_int));
    ASSERT_TRUE(static_cast<CVar*>(pData)->SetValue(&big));

    ASSERT_TRUE(Run());
    int count = 0;
    ASSERT_TRUE(Main->Locals().GetItemValueA("Sub.Count", VarID_int, &count));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(Main->Locals().GetItemTypeA("Marker"), VarID_void);
    uint8_t small = 0;
    ASSERT_TRUE(Main->Locals().GetItemValueA("Small", VarID_byte, &small));
    EXPECT_EQ(small, 44);
}

TEST_F(BuiltinTest, ArgumentCountsAreChecked)
{
    // The engine refuses arguments beyond the prototype before the call...
    COrvelFunc* pError = Call("AppError");
    const std::string extra = "extra";
    ASSERT_TRUE(pError->Args().AddValue(VarID_string, "More", &extra));
    // Stands behind the failing call in both runs. The empty call record at the end shows that the
    // program stopped before it.
    Call("Test.Count");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("COrvelEngine::CallFunc error:\r\n - Cannot retrieve arg from prototype"));
    // ...and the built-in refuses a call with fewer.
    pError->Args().DeleteAll();
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_core_AppError error: function does not take 0 arguments"));
    EXPECT_TRUE(Orvel().GetCalls().empty());
}

TEST_F(BuiltinTest, MessageTextsAreNeverFormats)
{
    // Used as a format, this text would ask for arguments that nobody passes. It must come out
    // unchanged, both in the report and in the message box.
    const std::string text = "100% done %s %n %d";
    SetArg(Call("AppError"), "MsgStr", VarID_string, text);
    SetArg(Call("MessageBox"), "MsgStr", VarID_string, text);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(HasError(text));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, text);
    EXPECT_EQ(boxes.back().Style, unsigned(platform::MB_OK));
}

TEST_F(BuiltinTest, SmallValueBuilders)
{
    COrvelFunc* pColour = Call("SetColour");
    SetArg(pColour, "r", VarID_byte, uint8_t(10));
    SetArg(pColour, "g", VarID_byte, uint8_t(20));
    SetArg(pColour, "b", VarID_byte, uint8_t(30));
    COrvelFunc* pVector = Call("SetVector3f");
    SetArg(pVector, "x", VarID_float, 1.5f);
    SetArg(pVector, "y", VarID_float, -2.0f);
    SetArg(pVector, "z", VarID_float, 0.25f);
    COrvelFunc* pNegate = Call("Negate");
    const bool yes = true;
    // Set by index, so the test does not depend on the argument's name.
    ASSERT_TRUE(pNegate->Args().SetItemValueI(0, VarID_bool, &yes));
    COrvelFunc* pMinus = Call("UnaryMinus");
    // UnaryMinus works on whatever type it is given, so the prepared arguments make way for a
    // double. The result is a list whose one item keeps the name D.
    pMinus->Args().DeleteAll();
    const double d = 2.5;
    ASSERT_TRUE(pMinus->Args().AddValue(VarID_double, "D", &d));
    ASSERT_TRUE(Run());

    colour c{};
    ASSERT_TRUE(pColour->RetVal().GetValue2(VarID_colour, &c));
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    vector3f v(0, 0, 0);
    ASSERT_TRUE(pVector->RetVal().GetValue2(VarID_vector3f, &v));
    EXPECT_FLOAT_EQ(v.y, -2.0f);
    bool negated = true;
    ASSERT_TRUE(pNegate->RetVal().GetValue2(VarID_bool, &negated));
    EXPECT_FALSE(negated);
    EXPECT_EQ(m4tr::test::DescribeVar(pMinus->RetVal()), ":2={D:10=-2.5}");

    // Empties the program, so the calls made above no longer run and their pointers must not be
    // used again.
    Main->Clear();
    COrvelFunc* pBad = Call("UnaryMinus");
    pBad->Args().DeleteAll();
    const std::string s = "x";
    ASSERT_TRUE(pBad->Args().AddValue(VarID_string, "S", &s));
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_core_UnaryMinus error: unsupported data type"));
}

// "if" runs its Expr block, and "ifelse" chooses between Expr1 and Expr2. The statement of
// "ifelse" is left as created and counts as false, so Expr2 runs and the failing Expr1 does not.
// That gives one Count from each.
TEST_F(BuiltinTest, ConditionsRunTheirBlockAndPassItsFailureOn)
{
    COrvelFunc* pIf = Call("if");
    SetArg(pIf, "Statement", VarID_bool, true);
    void* pData = nullptr;
    ASSERT_TRUE(pIf->Args().GetItemDataA("Expr", VarID_OrvelBlock, &pData));
    auto* pExpr = static_cast<COrvelBlock*>(pData);
    Call("Test.Count", pExpr);
    COrvelFunc* pElse = Call("ifelse");
    ASSERT_TRUE(pElse->Args().GetItemDataA("Expr2", VarID_OrvelBlock, &pData));
    Call("Test.Count", static_cast<COrvelBlock*>(pData));
    ASSERT_TRUE(pElse->Args().GetItemDataA("Expr1", VarID_OrvelBlock, &pData));
    Call("Test.Fail", static_cast<COrvelBlock*>(pData));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Count", "Count"}));

    // A failing block fails "if" too, so the rest of the program is skipped.
    Orvel().Clear();
    // Added behind the Count already in the block, so the second run records Count and then Fail.
    // Neither "ifelse" nor the new Count after it is reached.
    Call("Test.Fail", pExpr);
    Call("Test.Count");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_core_If error:\r\n - expression failed to evaluate"));
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Count", "Fail"}));
}

// --- Project ---------------------------------------------------------------------------------

TEST_F(BuiltinTest, RegSettingsStoresPairsAndNeedsNames)
{
    COrvelFunc* pReg = Call("proj_RegSettings");
    void* pData = nullptr;
    ASSERT_TRUE(pReg->Args().GetItemDataA("ArgList", VarID_varlist, &pData));
    auto* pList = static_cast<CVarList*>(pData);
    const std::string key = "HF.Perlin.nOctaves";
    const int eight = 8;
    // The list is flat, a name followed by its value. The items themselves have no names, hence
    // the null.
    ASSERT_TRUE(pList->AddValue(VarID_string, nullptr, &key));
    ASSERT_TRUE(pList->AddValue(VarID_int, nullptr, &eight));
    ASSERT_TRUE(Run());
    int octaves = 0;
    EXPECT_TRUE(Group().Settings().Get("HF.Perlin.nOctaves", VarID_int, &octaves));
    EXPECT_EQ(octaves, 8);

    // The place of the name now holds an int, and that fails the call.
    pList->DeleteAll();
    ASSERT_TRUE(pList->AddValue(VarID_int, nullptr, &eight));
    ASSERT_TRUE(pList->AddValue(VarID_int, nullptr, &eight));
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_proj_RegSettings error: Name argument is not type VTID_string"));
}

TEST_F(BuiltinTest, GetMapOfAMissingMapFailsWithANullPointer)
{
    // The returned pointer has to be this very map object, together with the type tag that tells a
    // user of the pointer what it points at.
    CMapWrap* pHF = MakeMap("HF", 4, 4);
    ASSERT_NE(pHF, nullptr);
    COrvelFunc* pGet = Call("proj_GetMap_TP");
    SetArg(pGet, "MapName", VarID_string, std::string("HF"));
    ASSERT_TRUE(Run());
    TypePtr result{};
    ASSERT_TRUE(pGet->RetVal().GetValue2(VarID_typeptr, &result));
    EXPECT_EQ(result.pData, pHF);
    EXPECT_EQ(result.varID, VarID_map);

    // The return variable still holds "HF" from the first run. A failed call has to reset it to
    // null and no type, so that the old pointer cannot pass for the result.
    SetArg(pGet, "MapName", VarID_string, std::string("ZZ"));
    EXPECT_FALSE(Run());
    ASSERT_TRUE(pGet->RetVal().GetValue2(VarID_typeptr, &result));
    EXPECT_EQ(result.pData, nullptr);
    EXPECT_EQ(result.varID, VarID_none);
    EXPECT_TRUE(HasError("bfunc_proj_GetMap_TP error: error retrieving map"));
}

TEST_F(BuiltinFilesTest, OpeningAProjectGivesTheResultWithoutFailingTheCall)
{
    const std::string path = (Env.Env.Root() / "alps.proj").string();
    COrvelFunc* pOpen = Call("proj_Open");
    SetArg(pOpen, "FileName", VarID_string, path);
    // Follows the opening, so its entry in the record shows that the program went on after the
    // false result.
    Call("Test.Count");
    ASSERT_TRUE(Run()); // a failed operation is a false result, not a failed call
    bool result = true;
    ASSERT_TRUE(pOpen->RetVal().GetValue2(VarID_bool, &result));
    EXPECT_FALSE(result); // no such project file yet
    // The project reports why; the built-in adds no report of its own.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"CMapGroup::LoadProjectFile error:\r\n - file not found",
                                                  "CMapGroup::OpenGroup error:\r\n - Error loading project file"}));
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Count"}));

    // A fatal failure inside a helper only leaves the helper. The macro makes it end this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(SaveProject(path));
    // Closes the saved project, so that the second run of the same program really has to open it
    // from the file.
    ASSERT_TRUE(Group().FreeGroup(true));
    ASSERT_TRUE(Run());
    ASSERT_TRUE(pOpen->RetVal().GetValue2(VarID_bool, &result));
    EXPECT_TRUE(result);
    EXPECT_EQ(Group().GetProjectPath(), path);
}

TEST_F(BuiltinTest, ClimatesAndFinalisationThroughTheProject)
{
    AddAppClimate("Temperate");
    SetArg(Call("proj_RegClimateByID"), "CliID", VarID_byte, uint8_t(0));
    COrvelFunc* pByName = Call("proj_RegClimate");
    // There is no climate "Polar". The call itself succeeds and returns false, and the project
    // keeps the single climate added by index.
    SetArg(pByName, "CliName", VarID_string, std::string("Polar"));
    COrvelFunc* pAdd = Call("proj_AddFinalisationList");
    void* pData = nullptr;
    ASSERT_TRUE(pAdd->Args().GetItemDataA("OpList", VarID_varlist, &pData));
    CVarList* pOp = nullptr;
    // Each operation is a list of its own: the function name, a uint of flags, then the arguments
    // in order.
    ASSERT_TRUE(static_cast<CVarList*>(pData)->CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
    const std::string name = "MessageBox", text = "All done";
    const uint32_t flags = 0;
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &name));
    ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &text));
    // Runs the list added by the call before. The message box with the text shows that the stored
    // operation was really called.
    Call("proj_RunFinalisationList");
    ASSERT_TRUE(Run());
    EXPECT_EQ(Group().nClimates(), 1);
    bool found = true;
    ASSERT_TRUE(pByName->RetVal().GetValue2(VarID_bool, &found));
    EXPECT_FALSE(found);
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "All done");
}

// --- View, map members, Calc, Var ------------------------------------------------------------------

TEST_F(BuiltinTest, ViewCallsReachTheView)
{
    SetArg(Call("view_ShowMap"), "MapName", VarID_string, std::string("HF"));
    SetArg(Call("view_EditMap"), "MapName", VarID_string, std::string("DM"));
    Call("view_RedrawMap");
    ASSERT_TRUE(Run());
    EXPECT_EQ(View.Shown, (std::vector<std::string>{"HF"}));
    EXPECT_EQ(View.Edited, (std::vector<std::string>{"DM"}));
    // One redraw reaches the view as one refresh with true.
    EXPECT_EQ(View.Refreshes, (std::vector<bool>{true}));

    // Without a view the first call already fails, so only the report of view_ShowMap is expected.
    Shell.View = nullptr;
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_view_ShowMap error:\r\n - cannot get view"));
}

TEST_F(BuiltinTest, MapInitChecksThePointerType)
{
    // Type 0 leaves the map not initialised, so its size and ready flag below can only come from
    // Init.
    CMapWrap* pMap = MakeMap("AUX", 0);
    ASSERT_NE(pMap, nullptr);
    COrvelFunc* pInit = Call("MemberFunc.map.Init");
    SetArg(pInit, "pMap", VarID_typeptr, TypePtr{pMap, VarID_map});
    SetArg(pInit, "nx", VarID_int, 16);
    SetArg(pInit, "ny", VarID_int, 8);
    SetArg(pInit, "MapType", VarID_int, 20);
    SetArg(pInit, "HorizScale", VarID_float, 5.0f);
    ASSERT_TRUE(Run());
    bool ok = false;
    ASSERT_TRUE(pInit->RetVal().GetValue2(VarID_bool, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(pMap->GetWidth(), 16);
    EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_READY));

    // The pointer is valid but leads to a block, not a map. The type tag carried beside it is what
    // lets Init refuse it.
    SetArg(pInit, "pMap", VarID_typeptr, TypePtr{Main, VarID_OrvelBlock});
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("bfunc_Init error: map pointer is wrong type"));
}
} // namespace
