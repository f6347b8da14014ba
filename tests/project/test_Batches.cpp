// Batches: copy names, saved copies in folders of their own, the one-copy
// rule without a folder, the queue that stops at its first failing entry,
// and the elapsed time in total hours.
#include <filesystem>
#include <fstream>
#include <mutex>

#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "app/BatchFiles.h"
#include "app/CBatchDef.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "project/batch/Batches.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using m4tr::test::ProjectTest;

namespace
{
std::mutex g_BatchMutex;
std::vector<std::string> g_Tags;

// Records the copy's "Tag" setting; the copy tagged "B" fails.
bool TaggedStep(CMapGroup& group, CVarList*)
{
    std::string tag;
    group.Settings().Get("Tag", VarID_string, &tag);
    std::lock_guard<std::mutex> lock(g_BatchMutex);
    g_Tags.push_back(tag);
    return tag != "B";
}

TEST(BatchNames, CopiesArePaddedToTheWidthOfTheCount)
{
    struct Case
    {
        int i;
        int count;
        const char* expected;
    } const cases[] = {{1, 12, "Isle_01"}, {12, 12, "Isle_12"}, {1, 9, "Isle_1"},     {9, 9, "Isle_9"},
                       {1, 100, "Isle_001"}, {10, 100, "Isle_010"}, {100, 100, "Isle_100"}, {1, 1, "Isle"}};
    for (const Case& c : cases)
        EXPECT_EQ(Batch_CopyName("Isle", c.i, c.count), c.expected) << c.i << "/" << c.count;
}

TEST(BatchNames, ElapsedTimeCountsTotalHours)
{
    EXPECT_EQ(Batch_FormatElapsed(25 * 3600 + 3 * 60), "25:03:00");
    EXPECT_EQ(Batch_FormatElapsed(59), "00:00:59");
    EXPECT_EQ(Batch_FormatElapsed(3600 + 61), "01:01:01");
}

class BatchTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m4tr::test::EnsureHostFnTypes();
        g_Tags.clear();
        AddAppClimate("Temperate");
        Out = Env.Env.Root() / "out";
        ASSERT_TRUE(Group().InitMapList());
    }
    void TearDown() override
    {
        ClearBatchList();
        ProjectTest::TearDown();
    }
    CBatchDef& AddEntry(const std::string& dir, const std::string& root, int copies)
    {
        void* pData = nullptr;
        EXPECT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "BatchList", &pData));
        void* pEntry = nullptr;
        EXPECT_TRUE(static_cast<CVarList*>(pData)->CreateData(VarID_BatchDef, nullptr, &pEntry));
        auto& entry = *static_cast<CBatchDef*>(pEntry);
        entry.OutputDir = dir;
        entry.RootName = root;
        entry.nCopies = copies;
        return entry;
    }
    bool BoxShown(const std::string& text)
    {
        for (const auto& box : Env.Boxes.Boxes())
            if (box.Text == text)
                return true;
        return false;
    }
    // The projects saved under a new name since the last Mark, from the log.
    std::vector<std::string> Saved() const
    {
        static const std::string kLine = "CMapGroup::SaveGroupAs - saving project as '";
        std::vector<std::string> paths;
        const std::string log = Env.ReadEntries().substr(m_Mark);
        for (size_t at = log.find(kLine); at != std::string::npos; at = log.find(kLine, at + 1))
        {
            const size_t begin = at + kLine.size();
            paths.push_back(log.substr(begin, log.find('\'', begin) - begin));
        }
        return paths;
    }
    // The saves of the whole project since the last Mark, from the log.
    int SaveAlls() const
    {
        const std::string log = Env.ReadEntries().substr(m_Mark);
        int count = 0;
        for (size_t at = log.find("CMapGroup::SaveAll\r\n"); at != std::string::npos;
             at = log.find("CMapGroup::SaveAll\r\n", at + 1))
            ++count;
        return count;
    }
    void Mark() { m_Mark = Env.ReadEntries().size(); }

    fs::path Out;
    size_t m_Mark = 0;
};

TEST_F(BatchTest, CopiesAreSavedInFoldersOfTheirOwn)
{
    const fs::path cwd = fs::current_path();
    struct Case
    {
        int copies;
        const char* first;
        const char* last;
    } const cases[] = {{12, "Isle_01", "Isle_12"}, {9, "Isle_1", "Isle_9"}, {1, "Isle", "Isle"}};
    int saveAlls = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.copies);
        Mark();
        ClearBatchList();
        AddEntry((Out / std::to_string(c.copies)).string(), "Isle", c.copies);
        EXPECT_TRUE(MapGroup_RunBatch(Group()));
        const std::vector<std::string> saved = Saved();
        saveAlls += SaveAlls();
        ASSERT_EQ(saved.size(), static_cast<size_t>(c.copies));
        const fs::path folder = Out / std::to_string(c.copies);
        EXPECT_EQ(fs::path(saved.front()), folder / c.first / (std::string(c.first) + ".proj"));
        EXPECT_EQ(fs::path(saved.back()), folder / c.last / (std::string(c.last) + ".proj"));
        EXPECT_TRUE(fs::exists(folder / c.last / (std::string(c.last) + ".proj")));
        // The last copy stays open; the entry stays queued.
        EXPECT_TRUE(Group().IsInit());
        CVarList* pList = nullptr;
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetItemDataA("BatchList", VarID_varlist, &pData));
        pList = static_cast<CVarList*>(pData);
        EXPECT_EQ(pList->nItems(), 1);
    }
    EXPECT_EQ(saveAlls, 12 + 9 + 1);
    // Absolute paths throughout: the process's folder never changes.
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(BatchTest, WithoutAFolderOnlyOneCopyIsMadeAndNotSaved)
{
    Mark();
    AddEntry("", "Isle", 5);
    EXPECT_TRUE(MapGroup_RunBatch(Group()));
    EXPECT_TRUE(BoxShown("CMapGroup::RunBatch warning:\r\n - Making only one copy because no path was defined for "
                         "batch"));
    EXPECT_TRUE(Saved().empty());
    EXPECT_EQ(SaveAlls(), 0);
    EXPECT_EQ(Group().nClimates(), 1);
    EXPECT_EQ(EventLog().Interactive.load(), 1);
}

TEST_F(BatchTest, WithoutARootNameOnlyOneCopyIsMade)
{
    Mark();
    AddEntry(Out.string(), "", 3);
    EXPECT_TRUE(MapGroup_RunBatch(Group()));
    EXPECT_TRUE(BoxShown("CMapGroup::RunBatch warning:\r\n - Making only one copy because no root name was "
                         "defined for batch"));
    EXPECT_TRUE(Saved().empty());
}

TEST_F(BatchTest, FloodAllReplacesTheSingleWaterSteps)
{
    std::vector<int32_t> codes;
    static std::vector<int32_t>* s_Codes = nullptr;
    s_Codes = &codes;
    m4tr::test::StepsFor floodAll({CALC_WM_FLOODALL}, [](CMapGroup&, CVarList*) {
        s_Codes->push_back(CALC_WM_FLOODALL);
        return true;
    });
    m4tr::test::StepsFor single({CALC_WM_FLOODSEA, CALC_WM_FLOODLAKES, CALC_WM_WATERTABLE},
                                [](CMapGroup&, CVarList*) {
                                    s_Codes->push_back(0);
                                    return true;
                                });
    CBatchDef& entry = AddEntry("", "Isle", 1);
    const bool on = true;
    for (const char* flag : {"Ops.FloodAll", "Ops.FloodSea", "Ops.FloodLakes", "Ops.WaterTable"})
        ASSERT_TRUE(entry.Settings.SetItemValueA(flag, VarID_bool, &on));
    EXPECT_TRUE(MapGroup_RunBatch(Group()));
    EXPECT_EQ(codes, (std::vector<int32_t>{CALC_WM_FLOODALL}));
    s_Codes = nullptr;
}

TEST_F(BatchTest, QueueStopsAtTheFirstFailingEntryAndDropsTheRest)
{
    m4tr::test::StepsFor steps({CALC_DM_GENMAP}, TaggedStep);
    for (const char* tag : {"A", "B", "C"})
    {
        CBatchDef& entry = AddEntry("", "Isle", 1);
        const bool on = true;
        const std::string value = tag;
        ASSERT_TRUE(entry.Settings.SetItemValueA("Ops.GenDM", VarID_bool, &on));
        ASSERT_TRUE(entry.Settings.SetItemValueA("Tag", VarID_string, &value));
    }
    Env.Boxes.QueueAnswer(platform::IDNO);
    EXPECT_FALSE(MapGroup_RunBatchQueue(Group()));
    EXPECT_EQ(g_Tags, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(SettingsTree().ItemExistsA("BatchList"));
    EXPECT_TRUE(BoxShown("Batch terminated. Close?"));
    // Answered No: the failed copy's project stays open.
    EXPECT_TRUE(Group().IsInit());
}

TEST_F(BatchTest, FullQueueRunsEveryEntryAndReportsTheTime)
{
    for (int i = 0; i < 2; ++i)
        AddEntry("", "Isle", 1);
    EXPECT_TRUE(MapGroup_RunBatchQueue(Group()));
    EXPECT_FALSE(Env.Boxes.Boxes().empty());
    EXPECT_EQ(Env.Boxes.Boxes().back().Text.rfind("Batch completed after 00:00:", 0), 0u);
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("BatchList", VarID_varlist, &pData));
    EXPECT_EQ(static_cast<CVarList*>(pData)->nItems(), 0);
}

TEST_F(BatchTest, MissingCompletionScriptFailsTheCopy)
{
    CBatchDef& entry = AddEntry("", "Isle", 1);
    entry.CompletionScript = (Env.Env.Root() / "none.qs").string();
    Env.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_FALSE(MapGroup_RunBatch(Group()));
    EXPECT_TRUE(HasError("CMapGroup::RunBatch error:\r\n - script file not found ar '" + entry.CompletionScript + "'"));
    // Answered Yes: the project is freed.
    EXPECT_FALSE(Group().IsInit());
}

TEST_F(BatchTest, EmptyOrMissingListsAreRefused)
{
    EXPECT_FALSE(MapGroup_RunBatch(Group()));
    EXPECT_TRUE(HasError("CMapGroup::RunBatch error\r\n - cannot get batch list"));
    EXPECT_FALSE(MapGroup_RunBatchQueue(Group()));
    EXPECT_TRUE(HasError("CMapGroup::RunBatchQueue error\r\n - no batches are defined"));
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "BatchList", &pData));
    EXPECT_FALSE(MapGroup_RunBatchQueue(Group()));
    EXPECT_TRUE(HasError("CMapGroup::RunBatchQueue error\r\n - no batches are defined in array"));
}
} // namespace
