// The script plug-in's file, echo and dialog commands, run from scripts.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostFnTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/VarFactory.h"

using m4tr::test::ArgList;
using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
// Passed by address as the raw value of a VarID_vector3d, so it has to remain three doubles in x,
// y, z order, 24 bytes in all.
struct QsfVec3d
{
    double x, y, z;
};

// As the standard library's set: the referenced variable takes the value
// when the types agree.
bool QsfSet(CVar*, CVar* pArgs)
{
    CVar* pTargetItem = nullptr;
    CVar* pValueItem = nullptr;
    if (!pArgs->GetList()->GetItemI(0, &pTargetItem) || !pArgs->GetList()->GetItemI(1, &pValueItem))
        return false;
    CVar* pTarget = nullptr;
    // The first argument is a reference: its value is a pointer to the variable to change, and a
    // null one is refused.
    if (!pTargetItem->GetValue(&pTarget) || !pTarget)
        return false;
    // The variant item's data is itself a variable, which carries the type and the value to copy.
    auto* pValue = static_cast<CVar*>(pValueItem->GetDataPtr());
    // The types are compared first because the copy uses one type for both sides.
    return pValue && pTarget->GetTypeID() == pValue->GetTypeID() &&
           VARFAC_CopyValues(pValue->GetTypeID(), pValue->GetDataPtr(), pTarget->GetDataPtr());
}

// Reads in binary mode, so no byte is translated or skipped. A file that cannot be opened gives an
// empty string, which looks the same as an empty file.
std::string QsfBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs scripts through the plug-in's own entry function. Externs is handed to each run by address,
// so what a script stores in F or I2 can be read by the test afterwards and is still there for the
// next run of the same test.
class QelStdFilesTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // A skip ends SetUp here, but TearDown still runs, with Externs not yet created and no
        // plug-in loaded.
        if (const std::string missing = LoadedPlugins::Missing({"QelScript"}); !missing.empty())
            GTEST_SKIP() << "the plug-in QelScript is not built: " << missing;
        m4tr::test::EnsureHostFnTypes();
        // One known function stands for the whole set: if it is already provided, the functions
        // are not registered a second time.
        if (!HOSTFN_GetProvided("application.GetPath"))
        {
            ASSERT_TRUE(PROJECT_RegisterHostFunctions());
        }
        (void)MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"QelScript"}));
        SetFunctionRegistry(Plugins.Manager());
        // The prototype's order, reference first and value second, is the order in which QsfSet
        // reads items 0 and 1.
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        ASSERT_TRUE(prototype.GetList()->Create(VarID_varref, "var"));
        ASSERT_TRUE(prototype.GetList()->Create(VarID_variant, "value"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&QsfSet, "test.set", VarID_void, &prototype), nullptr);
        // The list has to exist before the first AddExtern, which appends to it.
        ASSERT_TRUE(Externs.Create(VarID_varlist, "externs"));
        File = Env.Env.Root() / "data.bin";
        // Scripts name the file through this variable, so a path with backslashes never passes
        // through the escape rules of a string literal.
        AddExtern(VarID_string, "Path", File.string());
        AddExtern(VarID_voidptr, "F", static_cast<void*>(nullptr));
    }
    // Undoes SetUp in reverse: the variables first, then the plug-in, and the base environment
    // last.
    void TearDown() override
    {
        Externs.Clear();
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    // T is deduced from the argument, so callers choose it to fit the id: int32_t{0} for
    // VarID_int, and a cast null for VarID_voidptr because a bare nullptr would have a type of its
    // own.
    template <typename T> void AddExtern(VarID id, const char* name, const T& value)
    {
        ASSERT_TRUE(Externs.GetList()->AddValue(id, name, &value));
    }
    // Asks for the value under the type the item already has, so T must be the C++ type for that
    // id. An unknown name fails the expectation and returns a zero value.
    template <typename T> T Extern(const char* name)
    {
        T value{};
        EXPECT_TRUE(Externs.GetList()->GetItemValueA(name, TypeOf(name), &value));
        return value;
    }
    VarID TypeOf(const char* name)
    {
        CVar* pItem = nullptr;
        return Externs.GetList()->GetItemA(name, &pItem) ? pItem->GetTypeID() : VarID_none;
    }

    // Runs the script with the extern variables; the script's result goes
    // into a variable of the type, the run's answer is returned.
    bool Run(const std::string& script, VarID resultType = VarID_bool)
    {
        // The result variable is rebuilt for each run, so no value is carried over from the
        // previous script.
        Result.Clear();
        EXPECT_TRUE(Result.Create(resultType, "result"));
        ArgList args;
        args.Str(script, "ScriptStr")
            .Handle(&Result, "hRval")
            .Handle(&Externs, "hExternVars")
            .Uint(0, "Flags")
            .Handle(nullptr, "hOptions");
        CVar ran;
        EXPECT_TRUE(ran.Create(VarID_bool, "rval"));
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc("QelScript.RunScript3", &pFunc));
        // Two answers are kept apart: the call itself must succeed even for a script that is
        // refused, and only ran tells whether the script went through.
        EXPECT_TRUE(pFunc && pFunc->CallFunction(args.Get(), &ran));
        bool answer = false;
        EXPECT_TRUE(ran.GetValue(&answer));
        return answer;
    }
    // T has to match the type given to Run, for example int32_t for VarID_int.
    template <typename T> T ResultValue()
    {
        T value{};
        EXPECT_TRUE(Result.GetValue(&value));
        return value;
    }

    LoadedPlugins Plugins;
    CVar Externs;
    CVar Result;
    fs::path File;
};

// Each value type is written as its raw little-endian bytes and read back
// into a variable of the same type.
TEST_F(QelStdFilesTest, ValuesRoundTripInTheirByteLayout)
{
    AddExtern(VarID_int, "I", int32_t{0x01020304});
    // The targets start at zero, so the values checked later can only have come from the file.
    AddExtern(VarID_int, "I2", int32_t{0});
    AddExtern(VarID_double, "D", 2.5);
    AddExtern(VarID_double, "D2", 0.0);
    AddExtern(VarID_vector3d, "V", QsfVec3d{1.0, -2.0, 3.5});
    AddExtern(VarID_vector3d, "V2", QsfVec3d{});
    ASSERT_TRUE(Run("fopen_s F Path \"wb\"\nfwrite F I\nfwrite F D\nfwrite F V\nfclose F"));
    const std::string bytes = QsfBytes(File);
    // The sum leaves no room for padding, type marks or lengths between the values.
    ASSERT_EQ(bytes.size(), 4u + 8u + 24u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));

    // Nothing in the file tells the types apart, so the reads must follow the order of the writes.
    ASSERT_TRUE(Run("fopen_s F Path \"rb\"\nfread F I2\nfread F D2\nfread F V2\nfclose F"));
    EXPECT_EQ(Extern<int32_t>("I2"), 0x01020304);
    EXPECT_EQ(Extern<double>("D2"), 2.5);
    const QsfVec3d v = Extern<QsfVec3d>("V2");
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, -2.0);
    EXPECT_EQ(v.z, 3.5);
}

// The answers of single commands, each as the script's result.
TEST_F(QelStdFilesTest, CommandsAnswerAsTheRuntimeDoes)
{
    {
        // The inner scope closes the stream, so "abc" is on disk before the first script opens the
        // file.
        std::ofstream out(File, std::ios::binary);
        out << "abc";
    }
    AddExtern(VarID_string, "Empty", std::string());
    AddExtern(VarID_string, "Missing", (Env.Env.Root() / "missing.bin").string());
    struct Case
    {
        const char* Script;
        VarID Type;
        // Wide enough for each result type in the table, with a bool held as 0 or 1.
        int64_t Expected;
    };
    // The order matters. The reading rows rely on the file still being "abc", where seeking to the
    // end gives position 3, and so come before the appending ones. The missing file comes last
    // because the null check on F after the loop looks at what that row stored.
    const Case cases[] = {
        {"fopen_s F Path \"rb\"\nfseek F 0 2\nftell F", VarID_int64, 3},
        {"fopen_s F Path \"rb\"\nfseek F 0 2\nfgetc F", VarID_int, -1},
        {"fopen_s F Path \"rb\"\nfgetc F", VarID_int, 'a'},
        {"fopen_s F Path \"rb\"\nfgetc F\nrewind F\nfgetc F", VarID_int, 'a'},
        {"fopen_s F Path \"ab\"\nfputc F 321", VarID_bool, 0},
        {"fopen_s F Path \"ab\"\nfputc F 65", VarID_bool, 1},
        {"fopen_s F Path \"ab\"\nfwrite F Empty", VarID_bool, 0},
        {"fopen_s F Missing \"rb\"", VarID_bool, 0},
    };
    for (const Case& c : cases)
    {
        // Must hold even where 0 is expected: a command that answers false gives the script a
        // false result but does not make the run fail.
        ASSERT_TRUE(Run(c.Script, c.Type)) << c.Script;
        int64_t got = 0;
        if (c.Type == VarID_int64)
            got = ResultValue<int64_t>();
        else if (c.Type == VarID_int)
            got = ResultValue<int32_t>();
        else
            got = ResultValue<bool>();
        EXPECT_EQ(got, c.Expected) << c.Script;
    }
    // 321 went out as its low byte, 65 as itself: "abc" + 'A' + 'A'.
    EXPECT_EQ(QsfBytes(File), "abcAA");
    // fopen_s of a missing file stored a null handle.
    EXPECT_EQ(Extern<void*>("F"), nullptr);
}

TEST_F(QelStdFilesTest, RefusedHandlesAndTypesAreReported)
{
    AddExtern(VarID_string, "Text", std::string("x"));
    AddExtern(VarID_string, "Missing", (Env.Env.Root() / "missing.bin").string());
    AddExtern(VarID_voidptr, "G", static_cast<void*>(nullptr));
    // A variable handle that points to no variable, for the commands that must look at what the
    // handle refers to.
    AddExtern(VarID_hvar, "NoVar", static_cast<CVar*>(nullptr));
    struct Case
    {
        const char* Script;
        const char* Error;
    };
    // In each row the last command is the one refused. After fclose the variable F still holds its
    // old value, which is why the second fclose reports an invalid handle and not a null one.
    const Case cases[] = {
        // fopen of a missing file succeeds with a null handle, which fclose refuses.
        {"test.set G <fopen Missing \"rb\">\nfclose G", "QelScript::fclose error:\r\n - null file handle"},
        {"fopen_s F Path \"wb\"\nfread F Text", "QelScript::fread error:\r\n - illegal data type (2)"},
        {"fopen_s F Path \"wb\"\nfclose F\nfclose F",
         "QelScript::fclose error:\r\n - invalid file handle: not an open file of this script run"},
        {"fopen_s F Path \"wb\"\nfclose F\nfputc F 1",
         "QelScript::fputc error:\r\n - invalid file handle: not an open file of this script run"},
        {"fopen_s F Path \"wb\"\nfwrite F NoVar", "QelScript::fwrite error:\r\n - illegal data type (2)"},
        {"EditUI NoVar \"Height\"", "QelScript::EditUI error:\r\n - invalid var handle"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Run(c.Script)) << c.Script;
        // The texts differ from row to row, so a message from an earlier row cannot satisfy a
        // later one.
        EXPECT_TRUE(HasError(c.Error)) << c.Script;
    }
}

// A stream that a script leaves open closes with its run, and its handle
// means nothing to the next run.
TEST_F(QelStdFilesTest, StreamsCloseWhenTheRunEnds)
{
    ASSERT_TRUE(Run("fopen_s F Path \"wb\"\nfputc F 66"));
    EXPECT_NE(Extern<void*>("F"), nullptr);
    EXPECT_EQ(QsfBytes(File), "B"); // flushed by the close at the run's end
    // F still carries the old non-null pointer from the first run, so the refusal cannot come from
    // a null check.
    EXPECT_FALSE(Run("fputc F 67"));
    EXPECT_TRUE(
        HasError("QelScript::fputc error:\r\n - invalid file handle: not an open file of this script run"));
    EXPECT_EQ(QsfBytes(File), "B");
}

TEST_F(QelStdFilesTest, EchoAndMessageBox)
{
    ASSERT_TRUE(Run("echo \"hello from a script\""));
    // The echoed text is looked up in the same place as the error messages.
    EXPECT_TRUE(HasError("hello from a script"));

    // Styles and answers keep their Windows numbers.
    Env.Boxes.QueueAnswer(7); // IDNO
    ASSERT_TRUE(Run("MessageBox \"Go on?\" 4", VarID_uint));
    EXPECT_EQ(ResultValue<uint32_t>(), 7u);
    // Stops the test here if no box was recorded, since back() needs at least one entry.
    ASSERT_FALSE(Env.Boxes.Boxes().empty());
    EXPECT_EQ(Env.Boxes.Boxes().back().Text, "Go on?");
    EXPECT_EQ(Env.Boxes.Boxes().back().Style, 4u);
}
} // namespace
