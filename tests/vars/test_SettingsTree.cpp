/*
 * Exercises the process-wide settings tree through its free functions: typed values under dotted
 * names, bool settings with defaults, path lookups and id counters, first on one thread and then
 * on several. SettingsTree() returns the same object to every test, so what one test stores would
 * be seen by the next; the fixture therefore deletes the top-level branches after each test. Named
 * id counters live in that tree and restart with it, while the running id of GetUID goes on
 * counting. Errors are checked by their exact text, which LogEnv collects.
 */
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#include "support/LogEnv.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using m4tr::test::LogEnv;

namespace
{
// m_Log is destroyed only after TearDown has returned, so the log environment is still in place
// while the branches are deleted.
class SettingsTreeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test that stores under a new top-level name must add it here, or its values leak into
        // later tests. Names the test did not create are passed as well, and the result is
        // ignored.
        for (const char* item : {"Local", "Paths", "UIDs", "Strings", "BatchList"})
            SettingsTree().DeleteItemA(item);
    }
    LogEnv m_Log;
};
} // namespace

// Both zeros hold only while nothing in the process has stored a setting or drawn an id, so this
// test relies on running before the others. It uses up id 0 itself.
TEST(SettingsTree, StartsEmptyAndCountsIdsFromZero)
{
    EXPECT_EQ(SettingsTree().nItems(), 0);
    EXPECT_EQ(GetUID(), 0);
    EXPECT_EQ(&SettingsTree(), &SettingsTree());
}

TEST_F(SettingsTreeTest, SetAndGetCheckTheTypeByName)
{
    const int32_t width = 512;
    ASSERT_TRUE(SetAppValue("Local.Calc.Width", VarID_int, &width));
    EXPECT_TRUE(AppValueExists("Local.Calc.Width"));
    int32_t read = 0;
    EXPECT_TRUE(GetAppValue("Local.Calc.Width", VarID_int, &read));
    EXPECT_EQ(read, 512);

    const std::string name = "x";
    ASSERT_TRUE(SetAppValue("Local.Name", VarID_string, &name));
    // The name exists but holds a string, so the read is refused. The report gives the requested
    // type first and the stored type second.
    EXPECT_FALSE(GetAppValue("Local.Name", VarID_int, &read));
    EXPECT_FALSE(GetAppValue("Local.Missing", VarID_int, &read)); // no report of its own
    EXPECT_FALSE(SetAppValue("", VarID_int, &width));
    EXPECT_FALSE(SetAppValue(nullptr, VarID_int, &width));
    // Four calls failed but three reports are expected, in call order; the lookup of the missing
    // name adds none.
    EXPECT_EQ(m_Log.LogView.Texts(),
              (std::vector<std::string>{"CM4TRApp::GetAppValue error:\r\n - incorrect data type ('int' instead of 'string')\r\n",
                                        "CM4TRApp::SetAppValue error:\r\n - zero-length name argument\r\n",
                                        "CM4TRApp::SetAppValue error:\r\n - NULL name argument\r\n"}));
}

TEST_F(SettingsTreeTest, BoolSettingsWithDefaultsStoreOnlyWhenAskedAndOnlyWhenMissing)
{
    EXPECT_TRUE(GetAppBoolOr("Local.Flags.A", true));
    EXPECT_FALSE(AppValueExists("Local.Flags.A")) << "a read with a default stores nothing";
    EXPECT_TRUE(GetAppBoolOrStore("Local.Flags.A", true));
    bool stored = false;
    ASSERT_TRUE(GetAppBool("Local.Flags.A", stored));
    EXPECT_TRUE(stored);

    // The stored false differs from the default true, so the result shows which of the two was
    // used.
    ASSERT_TRUE(SetAppBool("Local.Flags.A", false));
    EXPECT_FALSE(GetAppBoolOrStore("Local.Flags.A", true)) << "a stored value wins over the default";

    // A setting of another type reads as the default, is reported and stays.
    const int32_t number = 3;
    // An existing item counts as present even with the wrong type: the call returns the default
    // true, but the int 3 is not replaced by a bool.
    ASSERT_TRUE(SetAppValue("Local.Flags.N", VarID_int, &number));
    EXPECT_TRUE(GetAppBoolOrStore("Local.Flags.N", true));
    EXPECT_EQ(SettingsTree().GetItemTypeA("Local.Flags.N"), VarID_int);
    EXPECT_EQ(m_Log.LogView.Texts(),
              (std::vector<std::string>{"CM4TRApp::GetAppValue error:\r\n - incorrect data type ('bool' instead of 'int')\r\n"}));
}

TEST_F(SettingsTreeTest, PathSettingsAreStringsOrSelectors)
{
    const std::string dir = "/data/resources";
    // GetPathSetting puts "Paths." in front of the name it is given, so the value is stored under
    // the full name and read back without the prefix.
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &dir));
    std::string out;
    VarID type = 0;
    EXPECT_TRUE(GetPathSetting("M4TR.Resources", out, type));
    EXPECT_EQ(out, dir);
    EXPECT_EQ(type, VarID_string);

    EXPECT_FALSE(GetPathSetting("M4TR.Missing", out, type));
    EXPECT_TRUE(m_Log.LogView.Texts().empty()); // a missing path is only a log line
    // The warning does not reach the log view, so it is searched for in the written log entries
    // instead.
    EXPECT_NE(m_Log.ReadEntries().find("CM4TRApp::GetPathSetting warning:\r\n - Path 'M4TR.Missing' not found in "
                                       "AppVarList\r\n"),
              std::string::npos);

    const int32_t n = 3;
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Number", VarID_int, &n));
    EXPECT_FALSE(GetPathSetting("M4TR.Number", out, type));
    EXPECT_FALSE(GetPathSetting("", out, type));
    EXPECT_EQ(m_Log.LogView.Texts(),
              (std::vector<std::string>{"CM4TRApp::GetPathSetting error:\r\n - Path 'M4TR.Number' is incorrect type (ID = 7)\r\n",
                                        "CM4TRApp::GetPathSetting error:\r\n - PathName argument is null\r\n"}));
}

TEST_F(SettingsTreeTest, NamedIdsCountFromZeroPerName)
{
    EXPECT_EQ(GetNamedUID("Brush"), 0);
    EXPECT_EQ(GetNamedUID("Brush"), 1);
    EXPECT_EQ(GetNamedUID("Other"), 0);
    EXPECT_EQ(GetNamedUID("Brush"), 2);
    int32_t stored = 0;
    // The tree keeps the next id to hand out, not the last one: after 0, 1 and 2 the stored value
    // is 3.
    EXPECT_TRUE(GetAppValue("UIDs.Brush", VarID_int, &stored));
    EXPECT_EQ(stored, 3);

    // Earlier tests may have drawn running ids, so only the distance from the first one is
    // checked.
    const int32_t first = GetUID();
    EXPECT_EQ(GetUID(), first + 1);
    EXPECT_EQ(GetNamedUID(""), first + 2); // no name: the running id
}

TEST_F(SettingsTreeTest, IdsStayUniqueAcrossThreads)
{
    constexpr int kThreads = 4, kEach = 200;
    // Each thread appends to its own two vectors, so they need no lock; they are read only after
    // the joins.
    std::vector<int32_t> named[kThreads], running[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
            {
                named[t].push_back(GetNamedUID("Shared"));
                running[t].push_back(GetUID());
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<int32_t> namedAll, runningAll;
    for (int t = 0; t < kThreads; ++t)
    {
        namedAll.insert(named[t].begin(), named[t].end());
        runningAll.insert(running[t].begin(), running[t].end());
    }
    // A set drops duplicates, so 4 * 200 = 800 entries mean no id was given twice. The highest
    // named id, 799, shows that none was skipped. The running ids start at an unknown value, so
    // only their number is checked.
    EXPECT_EQ(namedAll.size(), size_t(kThreads * kEach));
    EXPECT_EQ(*namedAll.rbegin(), kThreads * kEach - 1);
    EXPECT_EQ(runningAll.size(), size_t(kThreads * kEach));
}

// A calculation adds settings, lists and copied lists while the window thread
// reads others: every read sees the tree whole, and everything added is there.
TEST_F(SettingsTreeTest, OneThreadAddsWhileAnotherReads)
{
    // Stored before the writer starts and never changed by it, so a read that misses it can only
    // come from a disturbed tree.
    ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", true));
    CVarList copied;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(copied.AddValue(VarID_int, ("Item" + std::to_string(i)).c_str(), &i));

    constexpr int kAdded = 400;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kAdded; ++i)
        {
            const std::string name = "Local.Calc.Step" + std::to_string(i);
            SetAppValue((name + ".Count").c_str(), VarID_int, &i);
            SetAppValue(("Local.Copy" + std::to_string(i)).c_str(), VarID_varlist, &copied);
            GetNamedUID(("Name" + std::to_string(i % 7)).c_str());
            // Each pass removes the copy of the pass before, so list items vanish while the reader
            // walks them. The first pass asks for "Local.Copy-1", which does not exist, and at the
            // end only Copy399 is left.
            SettingsTree().DeleteItemA(("Local.Copy" + std::to_string(i - 1)).c_str());
        }
        done = true;
    });
    int reads = 0;
    bool allSeen = true;
    // At least 100 reads are made even if the writer finishes first.
    while (!done || reads < 100)
    {
        bool wthru = false;
        allSeen = allSeen && GetAppBool("Local.Wthru.Enabled", wthru) && wthru;
        CVar* local = nullptr;
        // The pointer leads into the live tree. It stays usable because the writer adds and
        // deletes only below "Local", never "Local" itself.
        if (GetAppItem("Local", &local) && local && local->GetList())
        {
            // An item may go between the count and the look: then there is
            // no name, never a torn one.
            std::string name;
            for (int i = 0; i < local->GetList()->nItems(); ++i)
                allSeen = allSeen && (!local->GetList()->GetItemNameI(i, name) || !name.empty());
        }
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(allSeen);
    for (int i : {0, kAdded / 2, kAdded - 1})
    {
        // Starting at -1 keeps a failed read from passing as the valid count 0 of the first step.
        int32_t count = -1;
        EXPECT_TRUE(GetAppValue(("Local.Calc.Step" + std::to_string(i) + ".Count").c_str(), VarID_int, &count));
        EXPECT_EQ(count, i);
    }
    int32_t last = -1;
    EXPECT_TRUE(GetAppValue(("Local.Copy" + std::to_string(kAdded - 1) + ".Item7").c_str(), VarID_int, &last));
    EXPECT_EQ(last, 7);
    EXPECT_FALSE(AppValueExists("Local.Copy0"));
}
