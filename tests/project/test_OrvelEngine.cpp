// Call-list programs and the engine: scopes, call initialisation, argument
// evaluation, type adaptation and how failures stop a program.
#include "OrvelTestFuncs.h"
#include "ProjectTestEnv.h"

#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "project/calllist/COrvelToken.h"
#include "vars/VarFactory.h"

using m4tr::test::Orvel;
using m4tr::test::ProjectTest;

namespace
{
// Builds call lists by hand, runs them through the script engine and compares what the test
// functions recorded and which errors were reported. SetUp gives each test a program "P1" with a
// block "main"; Call appends a call to a block, and Nest puts an inner call in place of one
// argument. ExecuteProgram or ExecuteBlock then evaluates the arguments and makes the calls. The
// Orvel() recorder keeps the names of the functions that ran and their arguments as
// "name:type=value" text, so it has to be cleared before a new run is judged on its own.
class OrvelEngineTest : public ProjectTest
{
protected:
    // A fatal failure in here keeps the test body from running, so the tests use Program and Main
    // without checking them for null.
    void SetUp() override
    {
        ProjectTest::SetUp();
        m4tr::test::RegisterOrvelTestFuncs();
        Orvel().Clear();
        ASSERT_TRUE(Engine().CreateProgram("P1", &Program));
        ASSERT_TRUE(Program->CreateBlock("main", &Main));
    }
    static COrvelEngine& Engine() { return GetScriptEngine(); }

    // A null pBlock means the "main" block. EXPECT is used because ASSERT can only return from
    // void functions, so after a failed add the caller still gets a pointer, which starts out as
    // null.
    COrvelFunc* Call(const char* name, COrvelBlock* pBlock = nullptr)
    {
        COrvelFunc* pFunc = nullptr;
        EXPECT_TRUE((pBlock ? pBlock : Main)->AddFuncCall(name, &pFunc));
        return pFunc;
    }
    // Replaces the argument item by a call of fnName (held by a variant when
    // asked) and returns the nested call.
    COrvelFunc* Nest(COrvelFunc* pOuter, const char* argName, const char* fnName, bool inVariant = false)
    {
        CVarList& args = pOuter->Args();
        // The position is kept because the engine pairs arguments with the prototype by place and
        // not by name: further down, an item named "Given" at index 0 arrives as "A".
        const int index = args.FindItemA(argName);
        EXPECT_GE(index, 0);
        args.DeleteItemI(index);
        auto* pItem = new CVar();
        void* pData = nullptr;
        if (inVariant)
        {
            // A variant's data is itself a CVar, so the call is created one level deeper. pData is
            // used twice: first for the held variable, then for the call inside it.
            EXPECT_TRUE(pItem->CreateAndGetData(VarID_variant, argName, &pData));
            auto* pHeld = static_cast<CVar*>(pData);
            EXPECT_TRUE(pHeld->CreateAndGetData(VarID_OrvelFunc, nullptr, &pData));
        }
        else
            EXPECT_TRUE(pItem->CreateAndGetData(VarID_OrvelFunc, argName, &pData));
        auto* pInner = static_cast<COrvelFunc*>(pData);
        // The call has to be initialised before it is returned, since this gives it the arguments
        // that callers then set by name, such as "V" of Test.Int.
        EXPECT_TRUE(pInner->InitByName(fnName, Program));
        // The list takes over pItem, which is why nothing here deletes it.
        EXPECT_TRUE(args.AddAt(index, pItem));
        return pInner;
    }

    // Belongs to the engine. ExecuteProgram with true as its second argument deletes the program,
    // even after a failed call, and neither Program nor Main may be used after that.
    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};

TEST_F(OrvelEngineTest, VariableLookupWalksCallingBlocksThenGlobals)
{
    COrvelBlock* pInner = nullptr;
    ASSERT_TRUE(Program->CreateBlock("inner", &pInner));
    const int one = 1, two = 2, three = 3;
    ASSERT_TRUE(Main->Locals().AddValue(VarID_int, "L", &one));
    ASSERT_TRUE(Program->GetGlobals().AddValue(VarID_int, "G", &two));
    ASSERT_TRUE(Program->GetGlobals().AddValue(VarID_int, "L", &three));
    // This link alone brings main's locals into reach of "inner"; creating both blocks in one
    // program does not connect their scopes.
    pInner->SetCallingBlock(Main);

    CVar* pVar = nullptr;
    int value = 0;
    ASSERT_TRUE(pInner->GetVar("L", &pVar));
    ASSERT_TRUE(pVar->GetValue(&value));
    EXPECT_EQ(value, 1); // the calling block's local hides the global
    ASSERT_TRUE(pInner->GetVar("G", &pVar));
    ASSERT_TRUE(pVar->GetValue(&value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(pInner->GetVar("Missing", &pVar));
    // With the link cut, "L" is no longer found in main and the search falls through to the
    // global, which holds 3.
    pInner->SetCallingBlock(nullptr);
    ASSERT_TRUE(pInner->GetVar("L", &pVar));
    ASSERT_TRUE(pVar->GetValue(&value));
    EXPECT_EQ(value, 3);
}

TEST_F(OrvelEngineTest, UnknownNameLeavesTheBlockUnchanged)
{
    // One good call goes in first, so the count of 1 below shows both that the failed add left
    // nothing behind and that it removed nothing.
    Call("Test.Count");
    EXPECT_FALSE(Main->AddFuncCall("Test.NoSuchFunc"));
    EXPECT_EQ(Main->Calls().nItems(), 1);
    EXPECT_TRUE(HasError("COrvelEngine::GetFunctionPrototype error:\r\n - function 'Test.NoSuchFunc' not found"));
    EXPECT_TRUE(HasError("COrvelBlock::AddFuncCall error:\r\n - cannot initialise function"));
}

TEST_F(OrvelEngineTest, UnitNamesResolveShortNamesInOrder)
{
    COrvelFunc* pDef = nullptr;
    ASSERT_TRUE(Engine().GetFunctionPrototype("proj_Init", Program, &pDef));
    COrvelFunc* pDirect = nullptr;
    ASSERT_TRUE(Engine().GetFunctionPrototype("Project.proj_Init", nullptr, &pDirect));
    // Comparing addresses shows that the short and the full name lead to one shared definition,
    // not to two equal copies.
    EXPECT_EQ(pDef, pDirect);
    // Without a program there are no units to try, so a short name cannot be resolved.
    EXPECT_FALSE(Engine().GetFunctionPrototype("proj_Init", nullptr, &pDef));
    // "Test" is not one of a program's units.
    EXPECT_FALSE(Engine().GetFunctionPrototype("Count", Program, &pDef));
}

TEST_F(OrvelEngineTest, CallsStartFromDefinitionValuesAndNeverChangeThem)
{
    COrvelFunc* pCall = Call("Test.Record");
    const int five = 5;
    ASSERT_TRUE(pCall->Args().SetItemValueA("A", VarID_int, &five));
    COrvelFunc* pDef = nullptr;
    ASSERT_TRUE(Engine().GetFunctionPrototype("Test.Record", nullptr, &pDef));
    // Starts at -1 so that a read which succeeds without writing anything is not mistaken for the
    // expected 0.
    int value = -1;
    ASSERT_TRUE(pDef->Args().GetItemValueA("A", VarID_int, &value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(pCall->GetDefinition(), pDef);
    COrvelFunc* pSecond = Call("Test.Record");
    ASSERT_TRUE(pSecond->Args().GetItemValueA("A", VarID_int, &value));
    EXPECT_EQ(value, 0);
}

TEST_F(OrvelEngineTest, TokenTypeNamesAndTheirTextForm)
{
    COrvelToken token;
    token.Text = "abc";
    token.TokenType = 18;
    std::string name;
    ASSERT_TRUE(token.GetTokenTypeName(name));
    EXPECT_EQ(name, "lit_str");
    token.TokenType = 29;
    EXPECT_FALSE(token.GetTokenTypeName(name));
    EXPECT_TRUE(HasError("COrvelToken::GetTokenTypeName error:\r\n - unrecognised token type"));

    CVar var;
    void* pData = nullptr;
    ASSERT_TRUE(var.CreateAndGetData(VarID_OrvelToken, "T", &pData));
    static_cast<COrvelToken*>(pData)->Text = "x";
    static_cast<COrvelToken*>(pData)->TokenType = 2;
    std::string text;
    // The text form is the token's text in quotes followed by its type name in brackets, so type 2
    // shows as "name".
    ASSERT_TRUE(VARFAC_FormatDataStr(&var, text, false));
    EXPECT_EQ(text, "'x' (name)");
}

// A tree of variables shows a token's sub-tokens themselves and a call's
// return value and arguments only as copies.
TEST_F(OrvelEngineTest, TokensAndCallsGiveTheirPartsToATreeOfVariables)
{
    CVar tokenVar;
    void* pData = nullptr;
    ASSERT_TRUE(tokenVar.CreateAndGetData(VarID_OrvelToken, "T", &pData));
    auto* pToken = static_cast<COrvelToken*>(pData);
    const int one = 1;
    ASSERT_TRUE(pToken->SubTokens.SetItemValueA("S", VarID_int, &one));
    VarTreeParts parts;
    ASSERT_TRUE(VARFAC_HasTreeParts(VarID_OrvelToken));
    ASSERT_TRUE(VARFAC_GetTreeParts(&tokenVar, parts));
    // The same address means that the tree works on the token's own list, and a change made
    // through it reaches the token.
    EXPECT_EQ(parts.Items, &pToken->SubTokens);
    EXPECT_TRUE(parts.Views.empty());

    COrvelFunc* pCall = Call("Test.Record");
    const int seven = 7;
    ASSERT_TRUE(pCall->Args().SetItemValueA("A", VarID_int, &seven));
    // Checked first so that the "rval" view below is compared with a real type and not with
    // VarID_none.
    ASSERT_NE(pCall->RetVal().GetTypeID(), VarID_none);
    CVar callVar;
    ASSERT_TRUE(callVar.CreateAndGetData(VarID_OrvelFunc, "C", &pData));
    ASSERT_TRUE(pCall->CopyTo(static_cast<COrvelFunc*>(pData)));
    ASSERT_TRUE(VARFAC_GetTreeParts(&callVar, parts));
    EXPECT_EQ(parts.Items, nullptr);
    ASSERT_EQ(parts.Views.size(), 2u);
    EXPECT_EQ(parts.Views[0]->GetName(), "rval");
    EXPECT_EQ(parts.Views[0]->GetTypeID(), pCall->RetVal().GetTypeID());
    EXPECT_EQ(parts.Views[1]->GetName(), "Args");
    int value = 0;
    ASSERT_TRUE(parts.Views[1]->GetList()->GetItemValueA("A", VarID_int, &value));
    EXPECT_EQ(value, 7);
    // The view has the same values but another address, so editing it cannot change the call.
    EXPECT_NE(parts.Views[1]->GetList(), &static_cast<COrvelFunc*>(pData)->Args());

    EXPECT_FALSE(VARFAC_HasTreeParts(VarID_int));
    CVar plain;
    ASSERT_TRUE(plain.Create(VarID_int, "I"));
    EXPECT_FALSE(VARFAC_GetTreeParts(&plain, parts));
}

TEST_F(OrvelEngineTest, PlainArgumentsReachTheFunctionAsItsOwnList)
{
    COrvelFunc* pCall = Call("Test.Record");
    const int seven = 7;
    ASSERT_TRUE(pCall->Args().SetItemValueA("A", VarID_int, &seven));
    // Passing false keeps the program after the run; pCall is still read below and would dangle if
    // the program were deleted.
    ASSERT_TRUE(Engine().ExecuteProgram("P1", false));
    // With nothing to evaluate or adapt, the engine passes the call's own list and makes no copy.
    EXPECT_EQ(Orvel().LastList, &pCall->Args());
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"A:7=7", "B:11="}));
}

TEST_F(OrvelEngineTest, NestedCallResultArrivesNamedLikeTheArgument)
{
    COrvelFunc* pCall = Call("Test.Record");
    COrvelFunc* pInner = Nest(pCall, "A", "Test.Int");
    const int forty = 40;
    ASSERT_TRUE(pInner->Args().SetItemValueA("V", VarID_int, &forty));
    ASSERT_TRUE(Engine().ExecuteProgram("P1", false));
    EXPECT_NE(Orvel().LastList, &pCall->Args());
    // Test.Int returns its argument plus one, so 40 arrives as 41. The item is still called "A"
    // and still has type 7, the int type.
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"A:7=41", "B:11="}));
    // The inner call runs first, because its result is needed before the outer argument list is
    // complete.
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Int", "Record"}));
}

TEST_F(OrvelEngineTest, VariantDestinationTakesTheReturnedType)
{
    COrvelFunc* pCall = Call("Test.Record");
    Nest(pCall, "B", "Test.Any"); // declared variant, returns a string
    ASSERT_TRUE(Engine().ExecuteProgram("P1", false));
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"A:7=0", "B:11=hello"}));
}

TEST_F(OrvelEngineTest, TypeMismatchesStopTheBlockBeforeTheOuterCall)
{
    // The two cases fail at different checks. Test.Str keeps to its declared string, which does
    // not fit the int argument. Test.Liar declares a string but returns an int; that would fit
    // "A", yet it is refused because the result is held against the declaration first.
    struct Case
    {
        const char* arg;
        const char* inner;
        const char* text;
    } const cases[] = {
        {"A", "Test.Str",
         "COrvelEngine::CallFunc error:\r\n - Argument is incorrect type (was 'string', should be 'int')"},
        {"A", "Test.Liar", "COrvelEngine::ExecuteFunc error:\r\n - var return type mismatch (was 'int', should be 'string')"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inner);
        Main->Clear();
        Orvel().Clear();
        Nest(Call("Test.Record"), c.arg, c.inner);
        Call("Test.Count");
        EXPECT_FALSE(Engine().ExecuteProgram("P1", false));
        EXPECT_TRUE(HasError(c.text));
        EXPECT_TRUE(HasError("Program 'P1' terminated following errors"));
        // The recorder stores names without their unit, so adding 5 skips "Test." and turns
        // "Test.Str" into "Str". Only the inner call is listed: neither Record nor the Count after
        // it was reached.
        EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{c.inner + 5}));
    }
}

TEST_F(OrvelEngineTest, FailureStopsLaterCallsAndEndsWithTheProgramLine)
{
    Call("Test.Count");
    Call("Test.Fail");
    Call("Test.Count");
    EXPECT_FALSE(Engine().ExecuteProgram("P1", true));
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Count", "Fail"}));
    const auto errors = Errors();
    // Has to be fatal, because size() is unsigned and size() - 4 would wrap round to a huge index
    // if there were fewer errors.
    ASSERT_GE(errors.size(), 4u);
    // The last four errors run from the innermost level outwards, each caller adding its own line
    // after the one it called.
    EXPECT_EQ(errors[errors.size() - 4], "COrvelFunc::Call error:\r\n - function returned an error");
    EXPECT_EQ(errors[errors.size() - 3], "COrvelEngine::CallFunc error:\r\n - function returned an error");
    EXPECT_EQ(errors[errors.size() - 2], "COrvelEngine::ExecuteList error:\r\n - function execution failed");
    EXPECT_EQ(errors.back(), "Program 'P1' terminated following errors");
    EXPECT_FALSE(Engine().GetProgram("P1", nullptr)); // deleted although it failed
    EXPECT_TRUE(LogContains("Executing program 'P1'"));
}

TEST_F(OrvelEngineTest, ProgramWithoutMainFailsAndIsKept)
{
    COrvelProgram* pOther = nullptr;
    ASSERT_TRUE(Engine().CreateProgram("NoMain", &pOther));
    // Deletion is requested here too, but a program that never started for lack of a "main" block
    // stays in the engine.
    EXPECT_FALSE(Engine().ExecuteProgram("NoMain", true));
    EXPECT_TRUE(HasError("COrvelEngine::ExecuteProgram error:\r\n - 'main' not found"));
    EXPECT_TRUE(Engine().GetProgram("NoMain", nullptr));
    EXPECT_FALSE(Engine().ExecuteProgram("Nowhere", true));
    EXPECT_TRUE(HasError("COrvelEngine::ExecuteProgram error:\r\n - program not found"));
    EXPECT_FALSE(Engine().CreateProgram("NoMain", nullptr));
    EXPECT_TRUE(HasError("COrvelEngine::CreateProgram error:\r\n - cannot create program"));
}

TEST_F(OrvelEngineTest, ValuesAndVariantsAdaptToThePrototype)
{
    // An int for a variant parameter arrives as a variant named like the
    // prototype item, holding the int.
    COrvelFunc* pTake = Call("Test.TakeVariant");
    // The prepared argument is removed so that an item with another name and type can take its
    // place.
    pTake->Args().DeleteAll();
    const int three = 3;
    ASSERT_TRUE(pTake->Args().AddValue(VarID_int, "X", &three));
    ASSERT_TRUE(Engine().ExecuteBlock(Main, nullptr));
    // Reads as item "V" of type 2, the variant, holding item "X" of type 7 with the value 3.
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"V:2={X:7=3}"}));

    // A variant holding an int, given for an int parameter, becomes that
    // parameter's item with the value moved in.
    Main->Clear();
    COrvelFunc* pRecord = Call("Test.Record");
    CVarList& args = pRecord->Args();
    args.DeleteItemI(0);
    auto* pVariant = new CVar();
    void* pData = nullptr;
    ASSERT_TRUE(pVariant->CreateAndGetData(VarID_variant, "Given", &pData));
    const int nine = 9;
    ASSERT_TRUE(static_cast<CVar*>(pData)->Create(VarID_int, "Inner"));
    ASSERT_TRUE(static_cast<CVar*>(pData)->SetValue(&nine));
    ASSERT_TRUE(args.AddAt(0, pVariant));
    ASSERT_TRUE(Engine().ExecuteBlock(Main, nullptr));
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"A:7=9", "B:11="}));

    // A variant holding a string for an int parameter is refused.
    Main->Clear();
    pRecord = Call("Test.Record");
    pRecord->Args().DeleteItemI(0);
    pVariant = new CVar();
    ASSERT_TRUE(pVariant->CreateAndGetData(VarID_variant, "Given", &pData));
    ASSERT_TRUE(static_cast<CVar*>(pData)->Create(VarID_string, "Inner"));
    // The held string was never given a value, so the refusal rests on its type alone.
    ASSERT_TRUE(pRecord->Args().AddAt(0, pVariant));
    EXPECT_FALSE(Engine().ExecuteBlock(Main, nullptr));
    EXPECT_TRUE(HasError("COrvelEngine::CallFunc error:\r\n - Argument is incorrect type (via variant)"));
}

TEST_F(OrvelEngineTest, CallsHeldInVariantsAndNestedListsAreEvaluated)
{
    COrvelFunc* pCall = Call("Test.Record");
    COrvelFunc* pInner = Nest(pCall, "A", "Test.Int", true);
    const int one = 1;
    ASSERT_TRUE(pInner->Args().SetItemValueA("V", VarID_int, &one));
    ASSERT_TRUE(Engine().ExecuteBlock(Main, nullptr));
    // Both wrappings are gone: the variant is opened, the call inside it turns 1 into 2, and the
    // function gets a plain int.
    EXPECT_EQ(Orvel().GetArgs(), (std::vector<std::string>{"A:7=2", "B:11="}));

    // A list argument is evaluated item by item; the function sees a copy.
    Main->Clear();
    COrvelFunc* pTake = Call("Test.TakeVariant");
    pTake->Args().DeleteAll();
    CVarList* pList = nullptr;
    ASSERT_TRUE(pTake->Args().CreateData(VarID_varlist, "L", reinterpret_cast<void**>(&pList)));
    auto* pItem = new CVar();
    void* pData = nullptr;
    ASSERT_TRUE(pItem->CreateAndGetData(VarID_OrvelFunc, "S", &pData));
    ASSERT_TRUE(static_cast<COrvelFunc*>(pData)->InitByName("Test.Str", Program));
    ASSERT_TRUE(pList->Add(pItem));
    ASSERT_TRUE(Engine().ExecuteBlock(Main, nullptr));
    ASSERT_EQ(Orvel().GetArgs().size(), 1u);
    // Only the first ten characters are compared, up to the "=" after the list's type 31; how the
    // list's contents are printed is left open.
    EXPECT_EQ(Orvel().GetArgs()[0].substr(0, 10), "V:2={L:31=");
    EXPECT_EQ(pList->GetItemTypeI(0), VarID_OrvelFunc); // the program itself is unchanged
}
} // namespace
