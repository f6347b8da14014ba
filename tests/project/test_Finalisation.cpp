// The finalisation list: queueing, running in order, stopping at the first
// failure, deferring while a calculation runs, and the single actions.
#include <filesystem>
#include <fstream>

#include "ProjectFilesTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using m4tr::test::ProjectFilesTest;

namespace
{
// One action as a test writes it down. Queue() turns it into a nested list whose items are known
// by position: name, flags, then the argument and the style if present.
struct Op
{
    std::string name;
    std::string arg;
    // False leaves the item out altogether. That differs from an empty arg, which MessageBox
    // accepts as nothing to do while a missing one is an error.
    bool hasArg = true;
    int style = -1; // -1: no style item
};

// With the map file formats of the project file tests, so that the saving
// actions write real map files.
class FinalisationTest : public ProjectFilesTest
{
protected:
    void Queue(std::initializer_list<Op> ops)
    {
        CVarList list;
        for (const Op& op : ops)
        {
            CVarList* pOp = nullptr;
            // Creates the nested list inside the outer one and returns a pointer to it, so it is
            // filled in place and not freed here.
            ASSERT_TRUE(list.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
            const uint32_t flags = 0;
            ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &op.name));
            // The flags item has to be added even though it is 0, because the argument is found by
            // its place after it.
            ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
            if (op.hasArg)
            {
                ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &op.arg));
            }
            if (op.style >= 0)
            {
                const uint32_t style = static_cast<uint32_t>(op.style);
                ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &style));
            }
        }
        // The list is local and gone when Queue() returns, while the actions run later, so the
        // queue cannot depend on it staying alive.
        ASSERT_TRUE(Group().Finalisation().Add(&list));
    }
    int Queued()
    {
        // Stays at -1 if the callback is not run, which no test takes for an empty queue.
        int queued = -1;
        EXPECT_TRUE(
            Group().Finalisation().Inspect("Test", [&](const CVarList& queue) { queued = queue.nItems(); }));
        return queued;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    // Records the scripts the script plug-in is asked to run (the file name
    // option included).
    void FakeScripts()
    {
        // Stands in for the script plug-in. Without a script text the call fails; the options and
        // the file name in them are optional.
        Registry.Add("QelScript.RunScript2", [this](CVar* pArgs, CVar*) {
            std::string script, file;
            CVarList* pList = pArgs ? pArgs->GetList() : nullptr;
            if (!pList || !pList->GetItemValueA("ScriptStr", VarID_string, &script))
                return false;
            CVar* pOptions = nullptr;
            if (pList->GetItemValueA("hOptions", VarID_hvar, &pOptions) && pOptions && pOptions->GetList())
                pOptions->GetList()->GetItemValueA("FileName", VarID_string, &file);
            // A script that came from a file is recorded as "file:text" and an inline one as its
            // text alone, so a test can see both where a script was found and what was read from
            // it.
            Scripts.push_back(file.empty() ? script : file + ":" + script);
            // The hook runs while the action is still in progress, which lets a test change the
            // queue from inside a running script.
            if (OnScript)
                OnScript(script);
            // A script with the text "fail" is recorded and then reported as failed, giving tests
            // a way to break off the list.
            return script != "fail";
        });
    }

    std::vector<std::string> Scripts;
    std::function<void(const std::string&)> OnScript;
};

TEST_F(FinalisationTest, EmptyArgumentsRunAsDoneAndShowNothing)
{
    // An empty argument means there is nothing to do, so each action counts as done and the list
    // goes on. The log shows that the actions were run and not dropped.
    Queue({{"MessageBox", ""}, {"PlayWAV", ""}, {"RunScript", ""}, {"RunScriptFile", ""}});
    EXPECT_TRUE(Group().Finalisation().Run());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(Sound.Calls().empty());
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(LogContains("CMapGroup::RunFinalisationOp - running 'PlayWAV'"));
    EXPECT_TRUE(LogContains("CMapGroup::RunFinalisationList - done"));
}

TEST_F(FinalisationTest, FirstFailureDropsTheRest)
{
    // The middle action fails because no project path has been set. The box before it has been
    // shown by then, the one after it must not appear.
    Queue({{"MessageBox", "first", true, 0x30}, {"SaveProject", "", false}, {"MessageBox", "never"}});
    EXPECT_FALSE(Group().Finalisation().Run());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, 0x30u);
    EXPECT_TRUE(HasError("CMapGroup::RunFinalisationOp error:\r\n - project path has not been set (please use SaveAs)"));
    // A failure is reported twice: by the action with its cause, and by the list that stopped
    // because of it.
    EXPECT_TRUE(HasError("CMapGroup::RunFinalisationList error:\r\n - call to RunFinalisationOp failed"));
    EXPECT_EQ(Queued(), 0);
    // The rest of the list was dropped with the failure, so this run finds an empty queue, which
    // counts as success.
    EXPECT_TRUE(Group().Finalisation().Run()); // nothing is retried
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(FinalisationTest, UnsupportedAndMalformedOperationsFail)
{
    // Each case pairs an action with the reason expected in the error. Names are compared exactly,
    // so "saveproject" is not SaveProject; missing and empty arguments have reasons of their own.
    struct Case
    {
        Op op;
        const char* reason;
    } const cases[] = {
        {{"saveproject", "", false}, "unsupported operation 'saveproject'"},
        {{"ExportMapLayer", "", false}, "unsupported operation 'ExportMapLayer'"},
        {{"SaveProjectAs", "", false}, "cannot get filename arg for SaveProjectAs"},
        {{"SaveProjectAs", ""}, "zero-length filename arg for SaveProjectAs"},
        {{"MessageBox", "", false}, "cannot get message arg for MessageBox"},
        {{"PlayWAV", "", false}, "cannot get filename arg for PlayWAV"},
        {{"RunGraphFile", "../../etc/passwd"}, "invalid filename arg for RunGraphFile"},
        {{"", ""}, "opname is zero-length"},
    };
    MakeResources();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.op.name);
        // A message box follows every bad action. No box may show up by the end, which proves for
        // each case that the failure stopped the list.
        Queue({c.op, {"MessageBox", "after"}});
        EXPECT_FALSE(Group().Finalisation().Run());
        EXPECT_TRUE(HasError(std::string("CMapGroup::RunFinalisationOp error:\r\n - ") + c.reason));
        EXPECT_EQ(Queued(), 0);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(FinalisationTest, SavingSavesTheChangedMapsAndSavesTheProjectAs)
{
    const std::filesystem::path dir = Root() / "maps";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(Group().SetProjectPath((dir / "alps.proj").string().c_str()));
    CMapWrap* pHF = FilledMap("HF", 8, 8, MAPTYPE_HF);
    CMapWrap* pDM = FilledMap("DM", 8, 8, MAPTYPE_DM);
    ASSERT_NE(pHF, nullptr);
    ASSERT_NE(pDM, nullptr);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    // Marked as saved and unchanged, DM gives the project save no reason to write it, in contrast
    // to HF.
    pDM->SetMapFlag(MAPFLAG_SAVED, true); // saved before and not changed since
    pDM->SetMapFlag(MAPFLAG_MODIFIED, false);
    std::string hfFile, dmFile;
    ASSERT_TRUE(Group().GetFilenameFor("HF", hfFile, false));
    ASSERT_TRUE(Group().GetFilenameFor("DM", dmFile, false));

    // Saving the project writes the changed map only.
    Queue({{"SaveProject", "", false}});
    EXPECT_TRUE(Group().Finalisation().Run());
    // One map file was written, and the checks below show that it was HF. Its modified mark is
    // cleared, so a second save would find nothing to do.
    EXPECT_EQ(Plugin.MapSaves, 1);
    EXPECT_TRUE(std::filesystem::exists(hfFile));
    EXPECT_FALSE(std::filesystem::exists(dmFile));
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(std::filesystem::exists(dir / "alps.proj"));

    Queue({{"SaveProjectAs", (dir / "copy.proj").string()}});
    EXPECT_TRUE(Group().Finalisation().Run());
    EXPECT_TRUE(std::filesystem::exists(dir / "copy.proj"));
    // Saving under a new name also moves the project there: later saves go to copy.proj.
    EXPECT_EQ(Group().GetProjectPath(), (dir / "copy.proj").string());

    // A folder that cannot be made: below a plain file.
    std::ofstream(dir / "file") << "x";
    Queue({{"SaveProjectAs", (dir / "file" / "x.proj").string()}});
    EXPECT_FALSE(Group().Finalisation().Run());
    EXPECT_TRUE(HasError("CMapGroup::RunFinalisationOp error:\r\n - call to SaveGroupAs failed"));
}

TEST_F(FinalisationTest, ScriptFilesResolveUnderTheResourcesScriptsFolder)
{
    const std::string resources = MakeResources();
    // A bare name is looked up in the Scripts folder of the resources, while the absolute path
    // that follows is used as it stands.
    const std::string bare = resources + "/Scripts/finish.qs";
    const std::filesystem::path elsewhere = Env.Env.Root() / "other" / "abs.qs";
    std::filesystem::create_directories(elsewhere.parent_path());
    std::ofstream(bare) << "bare script";
    std::ofstream(elsewhere) << "absolute script";
    FakeScripts();
    Queue({{"RunScriptFile", "finish.qs"}, {"RunScriptFile", elsewhere.string()}, {"RunScript", "inline"}});
    EXPECT_TRUE(Group().Finalisation().Run());
    EXPECT_EQ(Scripts, (std::vector<std::string>{bare + ":bare script", elsewhere.string() + ":absolute script",
                                                 "inline"}));

    // A relative path that climbs out of the Scripts folder is refused before any script runs, and
    // the action behind it is dropped.
    Queue({{"RunScriptFile", "../outside.qs"}, {"RunScript", "never"}});
    EXPECT_FALSE(Group().Finalisation().Run());
    EXPECT_TRUE(HasError("CMapGroup::RunFinalisationOp error:\r\n - inavlid filename arg for RunScriptFile"));
    Queue({{"RunScript", "fail"}, {"RunScript", "never"}});
    EXPECT_FALSE(Group().Finalisation().Run());
    EXPECT_TRUE(HasError("CMapGroup::RunFinalisationOp error:\r\n - call to RUnScript failed"));
    // "fail" is the last script recorded, so neither of the two "never" scripts was run.
    EXPECT_EQ(Scripts.back(), "fail");
}

TEST_F(FinalisationTest, AnActionMayQueueMoreActions)
{
    // The lock is not held while an action runs, so a script that adds to
    // the list does not wait for itself; its actions run in the same pass.
    FakeScripts();
    // The hook reacts to one text only, so nothing is queued for other scripts and the list comes
    // to an end.
    OnScript = [this](const std::string& script) {
        if (script == "add more")
            Queue({{"MessageBox", "added by script"}});
    };
    Queue({{"RunScript", "add more"}, {"MessageBox", "queued first"}});
    EXPECT_TRUE(Group().Finalisation().Run());
    // The added action goes to the end of the queue, behind the one that was already waiting, and
    // is still run by the same call.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"queued first", "added by script"}));
}

TEST_F(FinalisationTest, SoundAndSleepGoThroughThePlatform)
{
    Queue({{"PlayWAV", "/sounds/done.wav"}, {"SystemSleep", "", false}});
    EXPECT_TRUE(Group().Finalisation().Run());
    // The fake records sound and sleep in one list, so this also checks their order: the sound is
    // started before the machine is suspended.
    EXPECT_EQ(Sound.Calls(), (std::vector<std::string>{"Play:/sounds/done.wav", "Suspend"}));
    // The note about entering sleep goes to the error list although nothing failed, so the run
    // still returns true.
    EXPECT_TRUE(ErrorContains("Entering system sleep mode at "));
}

TEST_F(FinalisationTest, AddingRefusesNullAndReportsAnEmptyList)
{
    CVarList empty;
    // An empty list is reported as an error yet accepted with true, whereas a null list is refused
    // with false.
    EXPECT_TRUE(Group().Finalisation().Add(&empty));
    EXPECT_TRUE(HasError("CMapGroup::AddFinalisationList error:\r\n - List is empty"));
    EXPECT_FALSE(Group().Finalisation().Add(nullptr));
    EXPECT_TRUE(HasError("CMapGroup::AddFinalisationList error:\r\n - Invalid list handle"));
    EXPECT_TRUE(Group().Finalisation().Run()); // no list at all
}

TEST_F(FinalisationTest, ClearingAndFreeingDropTheQueue)
{
    Queue({{"MessageBox", "a"}});
    Group().Finalisation().Clear();
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(LogContains("CMapGroup::ClearFinalisationList"));
    Queue({{"MessageBox", "b"}});
    // Freeing the group discards waiting actions without running them: the queue is empty, nothing
    // is pending and no box was shown for either message.
    EXPECT_TRUE(Group().FreeGroup(true));
    EXPECT_EQ(Queued(), 0);
    EXPECT_FALSE(Group().Finalisation().IsPending());
    EXPECT_TRUE(BoxTexts().empty());
}
} // namespace
