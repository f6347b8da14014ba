// The main frame's direct calculation commands against the real project:
// the user's answers are scripted, the calculation steps they start are
// replaced by recorders of their code and arguments.
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/menu.h>
#include <wx/utils.h>

#include "support/gui/MenuPicture.h"
#include "support/gui/RecordingWindows.h"
#include "ProjectTestEnv.h"
#include "WizardTestSupport.h"
#include "app/CMaskGen.h"
#include "app/UndoWrappers.h"
#include "calc/steps/CalcSteps.h"
#include "app/WndSettings.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/thread/CCalcThread.h"
#include "project/calllist/COrvelEngine.h"
#include "ui/frame/CalcCommands.h"
#include "ui/frame/CommandDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "ui/wizard/panes/CWizardPane_HF.h"
#include "ui/wizard/panes/MainRoadPanes.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarsShell.h"
#include "ui/view/CSetVertScale_HF_dlg.h"
#include <wx/textctrl.h>

using namespace m4tr::test;

namespace
{
// Installed by the fixture when no window metrics are present yet. It is global because the
// platform layer keeps a pointer to it.
platform::gui::CWxWindowMetrics g_Metrics;

// What a started calculation received: its arguments, or for a queued map
// operation the newest request of its stack.
struct Started
{
    // Code tells which step ran. Args is a copy of what it received and is set even for a step
    // without arguments, where it is an empty list.
    int Code = 0;
    std::shared_ptr<CVarList> Args;
};
// Steps record on the calculation thread while the test reads on its own, so g_Started is touched
// under this lock.
std::mutex g_StartedMutex;
std::vector<Started> g_Started;

// Gives the work-list stack on which a queued map operation finds its request. A null result means
// that the step gets its values as direct arguments.
const char* StackOf(int code)
{
    switch (code)
    {
    case CALC_HF_CLAMP: return "HF.Clamp";
    case CALC_HF_CLIP: return "HF.Clip";
    case CALC_HF_GRADFILTER: return "HF.GradFilter";
    case CALC_HF_CURVFILTER: return "HF.CurvFilter";
    case CALC_HF_INFLATE: return "HF.Inflate";
    case CALC_RESAMPLE: return "Resample";
    default: return nullptr;
    }
}

// A step function is not told its own code, so the code is a template parameter and each table
// entry below gets a function of its own.
template <int Code>
bool RecordStep(CMapGroup& group, CVarList* pArgs)
{
    Started s{Code, std::make_shared<CVarList>()};
    // The direct arguments are the fallback. For a queued operation with a filled stack they are
    // replaced by the last item, the newest request.
    const CVarList* pFrom = pArgs;
    CVar* pStack = nullptr;
    CVar* pNewest = nullptr;
    if (const char* stack = StackOf(Code); stack && group.WorkList().GetItem(stack, &pStack) && pStack && pStack->GetList() &&
                                           pStack->GetList()->nItems() > 0 &&
                                           pStack->GetList()->GetItemI(pStack->GetList()->nItems() - 1, &pNewest))
        pFrom = pNewest->GetList();
    // A deep copy is taken because the test looks at the values after the step has returned. pFrom
    // may be null when a calculation is started without arguments.
    if (pFrom)
        s.Args->CopyList(pFrom);
    // The lock covers just the append; the arguments are copied before it is taken.
    std::lock_guard<std::mutex> lock(g_StartedMutex);
    g_Started.push_back(std::move(s));
    return true;
}

// SetUp and TearDown both walk this table, so a step added here is put in place and taken out
// again without further changes. A code that is missing here runs whatever else is registered for
// it.
const CalcStepEntry kRecorders[] = {
    {CALC_DM_GENMAP, &RecordStep<CALC_DM_GENMAP>},
    {CALC_HF_GENMAP, &RecordStep<CALC_HF_GENMAP>},
    {CALC_HF_CLAMP, &RecordStep<CALC_HF_CLAMP>},
    {CALC_HF_CLIP, &RecordStep<CALC_HF_CLIP>},
    {CALC_HF_GRADFILTER, &RecordStep<CALC_HF_GRADFILTER>},
    {CALC_HF_CURVFILTER, &RecordStep<CALC_HF_CURVFILTER>},
    {CALC_HF_INFLATE, &RecordStep<CALC_HF_INFLATE>},
    {CALC_HF_DESIGNINFLATE, &RecordStep<CALC_HF_DESIGNINFLATE>},
    {CALC_WM_FLOODSEA, &RecordStep<CALC_WM_FLOODSEA>},
    {CALC_WM_FLOODLAKES, &RecordStep<CALC_WM_FLOODLAKES>},
    {CALC_MASKGEN, &RecordStep<CALC_MASKGEN>},
    {CALC_RESAMPLE, &RecordStep<CALC_RESAMPLE>},
};

// The user's answers, one function per question; an unset one cancels.
class ScriptedAnswers final : public ICalcCommandAsks, public ICommandDialogs, public IVarsShell
{
  public:
    // Gets the text the command offers and changes it in place; returning true stands for OK. The
    // other function members follow the same pattern.
    std::function<bool(std::string&)> Text;
    // Stored before the answer function runs, so it holds the text as offered, even if the answer
    // overwrites it or no answer is set.
    std::string ShownText;
    int ShownWidth = 0;
    std::function<bool(CVarList&)> List;
    std::function<bool(std::vector<bool>&)> Pick;
    std::vector<std::string> PickedFrom;
    // Handed back as the picker's width, as if the user had resized the window.
    int PickCx = 0;
    std::function<bool(ResizeMapAnswer&)> Resize;
    std::function<bool(const CComboSelector&, std::vector<bool>&)> Choose;

    bool AskText(const std::string&, const std::string&, int width, std::string& text) override
    {
        ShownText = text;
        ShownWidth = width;
        // An empty std::function counts as false, which gives the cancel and also avoids calling
        // it, as that would throw.
        return Text && Text(text);
    }
    // Cannot be scripted and answers cancel. The vertical-range test removes these answers and
    // uses the program's own dialog.
    bool AskVertRange(CMapWrap&, float&, float&) override { return false; }
    bool EditList(CVarList& list, const std::string&, int, int) override { return List && List(list); }
    bool PickEntries(const std::string&, const std::vector<std::string>& entries, std::vector<bool>& selected, int& cx,
                     int&) override
    {
        PickedFrom = entries;
        cx = PickCx;
        return Pick && Pick(selected);
    }
    bool AskClipHeight(ClipHeightAnswer&) override { return false; }
    bool AskResizeMap(int, int, ResizeMapAnswer& answer) override { return Resize && Resize(answer); }
    bool AskNewMapLayer(NewMapLayerAnswer&) override { return false; }
    bool ChooseOptions(const CComboSelector& selector, std::vector<bool>& chosen) override
    {
        return Choose && Choose(selector, chosen);
    }
};

// Connects a real main frame and project with scripted answers and recorded steps. A test sets
// Answers and the queued box replies, calls a command, and then reads StartedCalcs(), which waits
// for the calculation thread first.
class CalcCommands : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Metrics that are already installed are left alone, and m_OwnMetrics remembers which case
        // it was, so TearDown removes only what was installed here.
        if (!platform::GetWindowMetrics())
        {
            platform::SetWindowMetrics(&g_Metrics);
            m_OwnMetrics = true;
        }
        ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
        ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
        ASSERT_TRUE(UI_RegisterCoreWizardPanes());
        ASSERT_TRUE(UI_RegisterMainRoadWizardPanes());
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
        for (const CalcStepEntry& e : kRecorders)
        {
            // The code may already have a step, so it is released first and the recorder then
            // registered.
            CCalcThread::UnregisterStep(e.Code);
            ASSERT_TRUE(CCalcThread::RegisterStep(e.Code, e.Step));
        }
        {
            // The list is global and would otherwise still hold the calculations of the test
            // before. The braces release the lock before the frame is built.
            std::lock_guard<std::mutex> lock(g_StartedMutex);
            g_Started.clear();
        }
        // One object answers the calculation questions, the command dialogs and the variable
        // shell. TearDown has to take back all three pointers, since the object goes away with the
        // fixture.
        m4tr::test::TestWindows().CalcAsks = &Answers;
        m4tr::test::TestWindows().Dialogs = &Answers;
        InstallVarsShell(&Answers);
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
    }
    void TearDown() override
    {
        // The calculation thread is waited for before anything is taken down, because a running
        // step could still use the frame, the steps or the answers.
        Group().Calc().Join();
        // Cleared before Destroy, so no code finds the frame through the global pointer while it
        // is being deleted.
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        SettleWizard();
        InstallVarsShell(nullptr);
        m4tr::test::TestWindows().Dialogs = nullptr;
        m4tr::test::TestWindows().CalcAsks = nullptr;
        for (const CalcStepEntry& e : kRecorders)
            CCalcThread::UnregisterStep(e.Code);
        // Script programs left behind by commands or wizards would be visible to the next test, as
        // the engine is shared.
        if (CVarList* pScripts = GetScriptEngine().GetProgramList())
            pScripts->DeleteAll();
        if (m_OwnMetrics)
            platform::SetWindowMetrics(nullptr);
        // These branches of the settings tree belong to the application and not to the project.
        // They are deleted so that remembered dialog values, window sizes and mask files do not
        // reach the next test.
        for (const char* item : {"Display", "Local", "Presets", "Qelmite.mem.shared.masks"})
            SettingsTree().DeleteItemA(item);
        ProjectTest::TearDown();
    }

    // The calculations started so far, once they have run.
    std::vector<Started> StartedCalcs()
    {
        // Calculations run on their own thread, so without the Join the list could be read before
        // the step has recorded itself. The result is a copy, but its Args still point to the same
        // recorded lists.
        Group().Calc().Join();
        std::lock_guard<std::mutex> lock(g_StartedMutex);
        return g_Started;
    }
    std::vector<int> StartedCodes()
    {
        std::vector<int> codes;
        for (const Started& s : StartedCalcs())
            codes.push_back(s.Code);
        return codes;
    }
    void ClearStarted()
    {
        // Joined first, since a calculation still under way would otherwise add its record after
        // the clearing.
        Group().Calc().Join();
        std::lock_guard<std::mutex> lock(g_StartedMutex);
        g_Started.clear();
    }
    // Makes a map and marks it ready, as a finished calculation would leave it. It can return
    // null, because EXPECT does not stop the function, so callers check the pointer.
    CMapWrap* DoneMap(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = MakeMap(name, nx, ny, type);
        EXPECT_NE(pMap, nullptr);
        EXPECT_TRUE(SetMapFlag(name, MAPFLAG_READY, true));
        return pMap;
    }
    bool Initialised(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) && pMap && pMap->IsInitialised();
    }
    void SetString(const char* key, const std::string& value)
    {
        ASSERT_TRUE(Group().Settings().Set(key, VarID_string, &value));
    }
    void SetInt(const char* key, int32_t value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &value)); }
    void SetBool(const char* key, bool value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_bool, &value)); }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }

    ScriptedAnswers Answers;
    // Belongs to wxWidgets: it is released with Destroy and not with delete.
    CMainFrame* Frame = nullptr;

  private:
    bool m_OwnMetrics = false;
};

// Walks through the refusals in the order the command makes them: no algorithm, an unknown one, a
// declined overwrite. The map has to survive each of these before the last run gives it up.
TEST_F(CalcCommands, GenerateDesignMapChecksTheAlgorithmBeforeItGivesUpTheMap)
{
    CMapWrap* pDM = DoneMap("DM", 4, 4, MAPTYPE_DM);
    ASSERT_NE(pDM, nullptr);
    const int32_t keep = 1;
    ASSERT_TRUE(pDM->GetSettings()->AddValue(VarID_int, "Keep", &keep)); // a map setting that overwriting clears

    CalcCmd_GenDM(*Frame);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No design map algorithm has been identified"});

    Env.Boxes.Clear();
    SetString("DM.Algorithm", "Ridges");
    // The exact box list shows that the overwrite question was not put first, so the user is not
    // asked to give up a map for a calculation that cannot start.
    CalcCmd_GenDM(*Frame);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unrecognised design map algorithm"}) << "asked nothing before";
    EXPECT_TRUE(Initialised("DM")) << "an unknown algorithm keeps the design map";

    Env.Boxes.Clear();
    // Written in lower case on purpose: the command accepts it although other tests here use
    // "PeakDM", so the name's case does not matter.
    SetString("DM.Algorithm", "peakdm");
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    CalcCmd_GenDM(*Frame);
    EXPECT_TRUE(Initialised("DM"));
    Env.Boxes.QueueAnswer(platform::IDOK);
    CalcCmd_GenDM(*Frame);
    // The question appears twice, once for the declined and once for the accepted run, as the
    // boxes are not cleared in between. Just the second run started a calculation.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Overwrite existing design map?", "Overwrite existing design map?"}));
    EXPECT_EQ(StartedCodes(), std::vector<int>{CALC_DM_GENMAP});
    // The recorder builds no new map, so the state left by the command itself stays visible: the
    // old map is freed.
    EXPECT_FALSE(Initialised("DM"));
    EXPECT_FALSE(pDM->GetSettings() && pDM->GetSettings()->ItemExistsA("Keep")) << "its map settings are cleared";
    EXPECT_TRUE(LogContains("OnCalcDM (CMainFrame)"));
}

TEST_F(CalcCommands, GenerateHeightfieldAsksEverythingBeforeItFreesTheHeightfield)
{
    CMapWrap* pHF = DoneMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    const int32_t keep = 1;
    ASSERT_TRUE(pHF->GetSettings()->AddValue(VarID_int, "Keep", &keep));
    SetString("HF.Algorithm", "Fractal");
    // With the mosaic flag on, the command asks for the project to be saved, which brings in the
    // second question. Further down the flag is off and one OK is enough.
    SetBool("HF.MosaicFlag", true);
    // Overwrite: OK; the project must be saved first: refused.
    Env.Boxes.QueueAnswer(platform::IDOK);
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    CalcCmd_GenHF(*Frame);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Overwrite existing heightfield?",
                                                    "The project must be saved before proceeding.",
                                                    "Calculation aborted"}));
    EXPECT_TRUE(Initialised("HF")) << "a refused save keeps the height field";
    // Both questions come before the map is touched, so declining the second leaves the map in
    // place and starts nothing.
    EXPECT_TRUE(StartedCodes().empty());

    SetBool("HF.MosaicFlag", false);
    Env.Boxes.QueueAnswer(platform::IDOK);
    CalcCmd_GenHF(*Frame);
    EXPECT_EQ(StartedCodes(), std::vector<int>{CALC_HF_GENMAP});
    EXPECT_FALSE(Initialised("HF"));
    // Unlike the design map, the height field loses its pixels but keeps its map settings, so
    // "Keep" must still be there.
    EXPECT_TRUE(pHF->GetSettings() && pHF->GetSettings()->ItemExistsA("Keep")) << "its map settings are kept";
}

TEST_F(CalcCommands, SmoothingTakesItsThresholdInDegreesOrAsAGradient)
{
    ASSERT_NE(DoneMap("HF", 8, 8, MAPTYPE_HF), nullptr);
    // Passed is the gradient the step should receive. Degrees are turned into a slope by the
    // tangent, 45 giving 1.0, while a gradient goes through unchanged. The last three rows go just
    // past the limits: 90 degrees, a negative threshold and 0 iterations.
    const struct
    {
        const char* Unit;
        float Threshold;
        int Iterations;
        float Passed; // NAN: refused
        const char* Box;
    } cases[] = {
        {"Degrees", 45.0f, 3, 1.0f, nullptr},
        {"Gradient", 0.25f, 10, 0.25f, nullptr},
        {"Degrees", 90.0f, 10, NAN, "Error: Threshold must be less than 90 degrees"},
        {"Degrees", -1.0f, 10, NAN, "Error: Threshold must be greater than or equal to 0"},
        {"Gradient", 1.0f, 0, NAN, "Error: Max iterations must be greater than 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Unit) + " " + std::to_string(c.Threshold));
        ClearStarted();
        Env.Boxes.Clear();
        // Plays the user filling in the settings list. It is set anew in each round because it
        // reads the current case by reference.
        Answers.List = [&](CVarList& list) {
            void* pUnits = nullptr;
            EXPECT_TRUE(list.GetItemDataA("Threshold units", VarID_combosel, &pUnits));
            return pUnits && static_cast<CComboSelector*>(pUnits)->SetCurSelA(c.Unit) &&
                   list.SetItemValueA("Slope threshold", VarID_float, &c.Threshold) &&
                   list.SetItemValueA("Max iterations", VarID_int, &c.Iterations);
        };
        CalcCmd_SmoothGradient(*Frame);
        const std::vector<Started> started = StartedCalcs();
        // NaN is not equal to itself, so the refused cases are recognised with isnan and not with
        // a comparison.
        if (std::isnan(c.Passed))
        {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Box});
            continue;
        }
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].Code, CALC_HF_GRADFILTER);
        float threshold = -1.0f;
        int32_t levels = 0;
        EXPECT_TRUE(started[0].Args->GetItemValueA("Threshold", VarID_float, &threshold));
        EXPECT_TRUE(started[0].Args->GetItemValueA("nLevels", VarID_int, &levels));
        // Compared with a tolerance, because the tangent of 45 degrees is not exactly 1 in
        // floating point.
        EXPECT_NEAR(threshold, c.Passed, 1e-4);
        EXPECT_EQ(levels, c.Iterations);
    }
    // The last settings are kept for the next time; the curvature filter has its own.
    float kept = 0.0f;
    EXPECT_TRUE(GetAppValue("Presets.Dialogs.DiffFilterHF.LastUsed.Slope threshold", VarID_float, &kept));
    // This 1.0 is the threshold of the last case, which was refused for its 0 iterations; the
    // first case typed 45. The entered values are therefore kept even when the command rejects
    // them.
    EXPECT_EQ(kept, 1.0f);
    ClearStarted();
    std::string unitOffered;
    // Accepts the list without changing it, so the unit read here is the curvature filter's own
    // default and not the one chosen for the slope filter.
    Answers.List = [&](CVarList& list) {
        void* pUnits = nullptr;
        EXPECT_TRUE(list.GetItemDataA("Threshold units", VarID_combosel, &pUnits));
        if (pUnits)
            static_cast<CComboSelector*>(pUnits)->GetCurSelA(unitOffered);
        return true;
    };
    CalcCmd_SmoothCurvature(*Frame);
    EXPECT_EQ(unitOffered, "Degrees/metre");
    EXPECT_EQ(StartedCodes(), std::vector<int>{CALC_HF_CURVFILTER});
}

TEST(CalcCommandScale, TypedScaleTexts)
{
    // Commas, spaces and a leading plus are dropped, so " 7 5 " reads as 75. A sign further in or
    // a letter is refused. Empty text counts as the valid number 0, and a negative number is valid
    // here too; the command itself refuses scales that are not positive.
    const struct
    {
        const char* Text;
        bool Valid;
        double Value;
    } cases[] = {
        {"1,000.5", true, 1000.5}, {"+12", true, 12.0},  {" 7 5 ", true, 75.0}, {"-5", true, -5.0},
        {"1-0", false, 0.0},       {"1+0", false, 0.0},  {"12m", false, 0.0},   {"", true, 0.0},
    };
    for (const auto& c : cases)
    {
        // A value that no case expects, so a parser that reports success without writing a result
        // is noticed.
        double value = -99.0;
        EXPECT_EQ(CalcCmd_ParseScale(c.Text, value), c.Valid) << c.Text;
        if (c.Valid)
        {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
    // The number of decimals follows the truncated log10 of the scale: 2 for 250 gives none, 1 for
    // 10 gives two, and 0 for 2.5 gives three. For 0.05 it is -1, and six decimals are printed.
    EXPECT_EQ(CalcCmd_FormatScale(250.0f), "250");
    EXPECT_EQ(CalcCmd_FormatScale(10.0f), "10.00");
    EXPECT_EQ(CalcCmd_FormatScale(2.5f), "2.500");
    EXPECT_EQ(CalcCmd_FormatScale(0.5f), "0.500"); // log10 -0.3 truncates to 0
    EXPECT_EQ(CalcCmd_FormatScale(0.05f), "0.050000");
    // No logarithm of a scale that is not positive.
    EXPECT_EQ(CalcCmd_FormatScale(0.0f), "0.000000");
    EXPECT_EQ(CalcCmd_FormatScale(-3.0f), "-3.000000");
}

TEST_F(CalcCommands, HorizontalScaleIsSetFromTheTypedTextOrRefused)
{
    CMapWrap* pHF = DoneMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(pHF->SetHorizScale(10.0f));
    std::string typed = "1-0";
    // typed is captured by reference, so changing the variable between two commands changes the
    // answer of the same function.
    Answers.Text = [&](std::string& text) {
        text = typed;
        return true;
    };
    CalcCmd_HfHorizScale(*Frame);
    // The command offers the current scale in the form CalcCmd_FormatScale gives it.
    EXPECT_EQ(Answers.ShownText, "10.00");
    EXPECT_EQ(Answers.ShownWidth, 310);
    typed = "-5";
    CalcCmd_HfHorizScale(*Frame);
    // "1-0" fails as a number, whereas "-5" is read correctly and then fails the check for a
    // positive scale, so the two messages differ.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Scale is not a valid number",
                                                    "Invalid scale entered:\nScale must be greater than 0"}));
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 10.0f);

    typed = "+1,000.5";
    CalcCmd_HfHorizScale(*Frame);
    // One accepted entry has to arrive in three places, the map, the group's current scale and the
    // project setting, and mark the map as modified. A change to the command must keep them in
    // step.
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 1000.5f);
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 1000.5f);
    float setting = 0.0f;
    EXPECT_TRUE(Group().Settings().Get("HF.HorizScale", VarID_float, &setting));
    EXPECT_FLOAT_EQ(setting, 1000.5f);
    EXPECT_TRUE(GetMapFlag("HF", MAPFLAG_MODIFIED));
}

TEST_F(CalcCommands, ResizingTheHeightfieldCanKeepItsPhysicalSize)
{
    CMapWrap* pHF = DoneMap("HF", 1024, 1024, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(pHF->SetHorizScale(10.0f));
    // The answer comes filled with the current width. It is 1024 in both runs, because the
    // recorder does not really resize the map.
    Answers.Resize = [](ResizeMapAnswer& answer) {
        EXPECT_EQ(answer.NewWidth, 1024);
        answer.NewWidth = answer.NewHeight = 512;
        return true;
    };
    Env.Boxes.QueueAnswer(platform::IDYES);
    Env.Boxes.QueueAnswer(platform::IDNO);
    CalcCmd_HfResize(*Frame);
    // The first calculation must be over before the second command, since the thread refuses a new
    // one while it is busy.
    Group().Calc().Join();
    CalcCmd_HfResize(*Frame);
    const std::vector<Started> started = StartedCalcs();
    ASSERT_EQ(started.size(), 2u);
    ASSERT_FALSE(Env.Boxes.Boxes().empty());
    // 1024 pixels at 10 m are 10240 m, shown as 10.2 km. Spread over 512 pixels that is 10240 /
    // 512 = 20 m per pixel.
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
              "Do you want to retain the same physical map size? (10.2 x 10.2km)\r\n\r\n[Note this will change the "
              "horizontal scale from 10.0m/px to 20.0m/px.]");
    // -1 is what the step receives in place of a scale when the existing one is to stay.
    const float expected[] = {20.0f, -1.0f}; // No keeps the scale
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(started[i].Code, CALC_RESAMPLE);
        float scale = 0.0f;
        int32_t nx = 0;
        EXPECT_TRUE(started[i].Args->GetItemValueA("HorizScale", VarID_float, &scale));
        EXPECT_TRUE(started[i].Args->GetItemValueA("nxNew", VarID_int, &nx));
        EXPECT_FLOAT_EQ(scale, expected[i]);
        EXPECT_EQ(nx, 512);
    }
}

TEST_F(CalcCommands, ResizingTheDesignMapTakesTheAcceptedRoundedSizeAndRefusesAnEmptyDesignMap)
{
    ASSERT_NE(DoneMap("DM", 4, 4, MAPTYPE_DM), nullptr);
    SetInt("HF.nx", 256);
    SetInt("HF.ny", 256);
    SetInt("DM.HF_in_DM", 64);
    const float scale10 = 10.0f;
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &scale10));
    int heightfieldSize = 32;
    // Called for each wizard the command opens. heightfieldSize is captured by reference, so the
    // same callback enters 32 in the first run and 100 in the second.
    WizardRunner runner([&](CWizardDlg& dlg) {
        // An ASSERT in this lambda leaves only the lambda, which is why the number of runs and the
        // results are checked again outside.
        ASSERT_EQ(dlg.GetPaneCount(), 2);
        auto* pSize = dynamic_cast<CWizardPane_HF*>(dlg.GetPane(0));
        auto* pDesign = dynamic_cast<CWizardPane_Design*>(dlg.GetPane(1));
        ASSERT_NE(pSize, nullptr);
        ASSERT_NE(pDesign, nullptr);
        EXPECT_TRUE(pSize->DesignMode);
        EXPECT_TRUE(pDesign->SkipCommit);
        EXPECT_EQ(pSize->Values.Nx, 256);
        ASSERT_TRUE(PressNext(dlg));
        EXPECT_EQ(pDesign->Ratio, 64);
        // Sizes the form's own limits would not let through, as both panes hold them.
        pSize->Values.Nx = pSize->Values.Ny = heightfieldSize;
        // The design pane holds its own copy of the size, so both have to be changed for the form
        // to stay consistent.
        pDesign->HFWidth = pDesign->HFHeight = heightfieldSize;
        ASSERT_TRUE(PressNext(dlg));
        EXPECT_TRUE(dlg.Ended());
    });
    CalcCmd_DMResize(*Frame);
    ASSERT_EQ(runner.Runs(), 1);
    EXPECT_TRUE(BoxTexts().empty()) << "no rounding to 0 x 0 is offered";
    // With a ratio of 64, a height field of 32 pixels comes out at 0 design-map cells. That is an
    // error and must not be turned into a question about 0 x 0 pixels.
    EXPECT_TRUE(HasError("CMainFrame::OnCalcDM_Resize error:\r\n - invalid DM size (0 x 0)"))
        << ::testing::PrintToString(Errors());
    int32_t nx = 0;
    EXPECT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 256) << "a refused size changes no setting";
    EXPECT_TRUE(StartedCodes().empty());
    COrvelProgram* pGone = nullptr;
    EXPECT_FALSE(GetScriptEngine().GetProgram("DesignSize_Wizard", &pGone)) << "the form's program never stays";

    // 100 is offered as 128, a multiple of the ratio; the accepted size is taken.
    heightfieldSize = 100;
    Env.Boxes.QueueAnswer(platform::IDOK);
    CalcCmd_DMResize(*Frame);
    ASSERT_EQ(runner.Runs(), 2);
    // 100 / 64 is about 1.56 and goes to 2 cells, and 2 * 64 = 128 is the size offered.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"To fit with a design map resolution of 64, your heightfield must "
                                                    "be resized to 128 x 128 pixels.\r\n\r\nIs this OK?"}));
    const std::vector<Started> started = StartedCalcs();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Code, CALC_RESAMPLE);
    int32_t dmNx = 0;
    float scale = 0.0f;
    EXPECT_TRUE(started[0].Args->GetItemValueA("nxNew", VarID_int, &dmNx));
    EXPECT_TRUE(started[0].Args->GetItemValueA("HorizScale", VarID_float, &scale));
    EXPECT_EQ(dmNx, 2);
    // One design-map cell covers 64 height-field pixels of 10 m, so its scale is 640 m.
    EXPECT_FLOAT_EQ(scale, 640.0f);
    std::string algorithm;
    EXPECT_TRUE(Group().Settings().Get("DM.nx", VarID_int, &dmNx));
    EXPECT_TRUE(Group().Settings().Get("HF.Algorithm", VarID_string, &algorithm));
    EXPECT_EQ(dmNx, 2);
    EXPECT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 128);
    // Accepting also switches the height field to being inflated from the design map, with the
    // ratio 64 as part of the algorithm's name.
    EXPECT_EQ(algorithm, "InflateDM64");
}

TEST_F(CalcCommands, PreviewAreaPassesTheRatioAndTheDesignMapSelection)
{
    CMapWrap* pHF = DoneMap("HF", 64, 64, MAPTYPE_HF);
    ASSERT_NE(DoneMap("DM", 4, 4, MAPTYPE_DM), nullptr);
    ASSERT_NE(pHF, nullptr);
    CM4TRView* pView = Frame->GetView();
    ASSERT_NE(pView, nullptr);

    // Without the ratio setting nothing is given up.
    Env.Boxes.QueueAnswer(platform::IDOK);
    // The overwrite question is answered with OK here, yet the height field has to stay: the ratio
    // is looked up before the map is freed.
    CalcCmd_HfPreviewArea(*Frame);
    EXPECT_TRUE(HasError("CMainFrame::OnCalcHfDesigninflate16 error:\r\n - cannot get HF_in_DM setting"));
    EXPECT_TRUE(Initialised("HF"));

    SetInt("DM.HF_in_DM", 32);
    std::string offered;
    int current = -1;
    Answers.Choose = [&](const CComboSelector& selector, std::vector<bool>& chosen) {
        selector.GetOptionsA(offered);
        current = selector.GetCurSelI();
        // One flag per option in the order offered. The third is 64x, while the setting says 32,
        // so the 64 found in the arguments below can come only from this choice.
        chosen = {false, false, true, false}; // 64x
        return true;
    };
    ASSERT_TRUE(pView->SetSelArea2("DM", 1, 2, 3, 4));
    Env.Boxes.QueueAnswer(platform::IDOK);
    CalcCmd_HfPreviewArea(*Frame);
    EXPECT_EQ(offered, "16x|32x (current)|64x|128x");
    EXPECT_EQ(current, 1);
    EXPECT_FALSE(Initialised("HF"));

    // The selection on another map is not the preview's.
    Group().Calc().Join();
    // The first run freed the height field and the recorder made no new one, so it is built again
    // for the second run.
    ASSERT_NE(DoneMap("HF", 64, 64, MAPTYPE_HF), nullptr);
    ASSERT_TRUE(pView->SetSelArea2("HF", 5, 6, 7, 8));
    Env.Boxes.QueueAnswer(platform::IDOK);
    CalcCmd_HfPreviewArea(*Frame);

    const std::vector<Started> started = StartedCalcs();
    ASSERT_EQ(started.size(), 2u);
    // The first run had a selection on the design map and passes Flags 1 together with SelArea. In
    // the second the selection lies on the height field, so Flags is 0 and SelArea is left out.
    const uint32_t flags[] = {1u, 0u};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(started[i].Code, CALC_HF_DESIGNINFLATE);
        int32_t ratio = 0;
        // 99 is neither expected value, so a missing argument cannot pass for a correct one.
        uint32_t f = 99;
        EXPECT_TRUE(started[i].Args->GetItemValueA("HF_in_DM", VarID_int, &ratio));
        EXPECT_TRUE(started[i].Args->GetItemValueA("Flags", VarID_uint, &f));
        EXPECT_EQ(ratio, 64);
        EXPECT_EQ(f, flags[i]);
    }
    rect32 sel{};
    EXPECT_TRUE(started[0].Args->GetItemValueA("SelArea", VarID_rect32, &sel));
    EXPECT_EQ((std::vector<int32_t>{sel.x1, sel.y1, sel.x2, sel.y2}), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(started[1].Args->ItemExistsA("SelArea"));
}

TEST_F(CalcCommands, GenerateMasksNumbersTheChosenMasksInListOrder)
{
    CalcCmd_Maskgen(*Frame);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No masks are installed!"});

    const std::filesystem::path folder = std::filesystem::path(MakeResources()) / "Masks";
    std::filesystem::create_directories(folder);
    CVar* pFiles = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Qelmite.mem.shared.masks.files", &pFiles));
    // Gives each mask a different upper altitude, 100, 200 and 300 in the order of the names, so
    // that the loaded generators can be told apart below.
    float top = 100.0f;
    for (const char* name : {"cliffs", "beach", "snow"})
    {
        CMaskGen mask;
        mask.AltRange.MaxFlag = true;
        mask.AltRange.Max = top;
        top += 100.0f;
        const std::string path = (folder / (std::string(name) + ".mask.xml")).string();
        ASSERT_TRUE(mask.SaveFileAs(path.c_str()));
        // The command finds masks through this list of paths, and the entry's name is what the
        // picker shows.
        ASSERT_TRUE(pFiles->GetList()->AddValue(VarID_string, name, &path));
    }
    Answers.PickCx = 333;
    Answers.Pick = [](std::vector<bool>& selected) {
        EXPECT_EQ(selected, (std::vector<bool>{true, true, true})) << "all offered selected";
        // Leaves out the first mask, so the numbers of the chosen masks differ from their places
        // in the full list.
        selected = {false, true, true};
        return true;
    };
    CalcCmd_Maskgen(*Frame);
    EXPECT_EQ(Answers.PickedFrom, (std::vector<std::string>{"cliffs", "beach", "snow"}));
    EXPECT_EQ(StartedCodes(), std::vector<int>{CALC_MASKGEN});
    CVar* pList = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("MaskGenList", &pList));
    ASSERT_EQ(pList->GetList()->nItems(), 2);
    // Numbering starts at 1 and counts chosen masks: beach is second in the list but becomes
    // Mask1.
    const char* const maps[] = {"Mask1_beach", "Mask2_snow"};
    const char* const files[] = {"beach.mask.xml", "snow.mask.xml"};
    const float tops[] = {200.0f, 300.0f};
    for (int i = 0; i < 2; ++i)
    {
        CVar* pEntry = nullptr;
        CVar* pHandle = nullptr;
        CVar* pMapVar = nullptr;
        ASSERT_TRUE(pList->GetList()->GetItemI(i, &pEntry));
        ASSERT_TRUE(pEntry->GetList()->GetItemA("hMap", &pHandle));
        ASSERT_TRUE(pHandle->GetValue(&pMapVar));
        CVar* pExpected = nullptr;
        ASSERT_TRUE(GetMapVar(maps[i], &pExpected)) << maps[i];
        // The handle has to point to the very variable in the map list; a copy of it with the same
        // content would not do.
        EXPECT_EQ(pMapVar, pExpected);
        // The entry holds the loaded generator, as the mask calculation reads it.
        CVar* pMaskVar = nullptr;
        ASSERT_TRUE(pEntry->GetList()->GetItemI(0, &pMaskVar));
        ASSERT_TRUE(pMaskVar->IsType(VarID_maskgen));
        const auto* pMask = static_cast<const CMaskGen*>(pMaskVar->GetDataPtr());
        // The generator's name is the file name with its extension and without the folder.
        EXPECT_EQ(pMask->Name, files[i]);
        EXPECT_TRUE(pMask->AltRange.MaxFlag);
        EXPECT_EQ(pMask->AltRange.Max, tops[i]);
    }
    int cx = 0;
    EXPECT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, 96, "MaskPick.cx", VarID_int, &cx, false, false));
    EXPECT_EQ(cx, 333) << "the picker's size is kept";
}

TEST_F(CalcCommands, WaterCommandsAskFirstAndFloodTheirWay)
{
    ASSERT_NE(DoneMap("WS", 4, 4, MAPTYPE_BYTE), nullptr);
    // The answers are used in the order they are queued: No for the water table, No for the
    // salinity map, then Yes for the salinity map. The map is checked between the last two, so its
    // removal comes from the Yes.
    Env.Boxes.QueueAnswer(platform::IDNO);
    CalcCmd_ClearWT(*Frame);
    Env.Boxes.QueueAnswer(platform::IDNO);
    CalcCmd_ClearWS(*Frame);
    EXPECT_TRUE(Initialised("WS"));
    Env.Boxes.QueueAnswer(platform::IDYES);
    CalcCmd_ClearWS(*Frame);
    EXPECT_FALSE(Initialised("WS"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "As far as M4TR knows, the water table hasn't been flooded yet.\r\nDo you want to "
                              "clear it anyway?",
                              "Do you really want to clear the water salinity map?",
                              "Do you really want to clear the water salinity map?"}));
    CalcCmd_FloodSea(*Frame);
    // The sea calculation has to finish before the lakes command, because the thread takes one
    // calculation at a time.
    Group().Calc().Join();
    CalcCmd_FloodLakes(*Frame);
    EXPECT_EQ(StartedCodes(), (std::vector<int>{CALC_WM_FLOODSEA, CALC_WM_FLOODLAKES}));
}

TEST_F(CalcCommands, AutomaticBackupRecordsTheCommandsMaps)
{
    ASSERT_NE(DoneMap("HF", 8, 8, MAPTYPE_HF), nullptr);
    std::vector<std::string> records;
    // Reports automatic backup as switched on; the commands ask for this before they make a
    // record.
    Registry.Add("M4TRio_Backup.GetAutoBackupFlag", [](CVar*, CVar* pRval) {
        const bool on = true;
        return pRval->SetValue2(VarID_bool, &on);
    });
    Registry.Add("M4TRio_Backup.BackupMapList2", [&](CVar* pArgs, CVar* pRval) {
        std::string maps, name, script;
        uint32_t flags = 0;
        pArgs->GetList()->GetItemValueA("MapNames", VarID_string, &maps);
        pArgs->GetList()->GetItemValueA("RecordName", VarID_string, &name);
        pArgs->GetList()->GetItemValueA("Flags", VarID_uint, &flags);
        pArgs->GetList()->GetItemValueA("RestoreScript", VarID_string, &script);
        // Joined to one line per record, so that map, title, flags and restore script are compared
        // in one go.
        records.push_back(maps + "|" + name + "|" + std::to_string(flags) + "|" + script);
        const bool ok = true;
        // The caller may pass no variable for the result, in which case the call simply succeeds.
        return !pRval || pRval->SetValue2(VarID_bool, &ok);
    });
    CalcCmd_HfInflate(*Frame);
    Group().Calc().Join();
    CalcCmd_FloodSea(*Frame);
    // The height field was set up and the water map was not, and both commands still make their
    // record. Flags differ between them, 0 and 1.
    EXPECT_EQ(records, (std::vector<std::string>{"HF|Inflate HF|0|view.ShowMap \"HF\"",
                                                 "WM|Flood sea|1|view.ShowMap \"WM\""}));
    EXPECT_EQ(StartedCodes(), (std::vector<int>{CALC_HF_INFLATE, CALC_WM_FLOODSEA}));
}

TEST_F(CalcCommands, OperationsMenuEnablesAndRunsEachCommand)
{
    ProgramState().InitComplete = true;
    // Creates the maps the commands work on, so that the whole table can be expected to be
    // enabled. The type follows from the first letter: "HF" is a height field and the two water
    // maps are byte maps.
    for (const char* map : {"HF", "WM", "WS"})
        ASSERT_NE(DoneMap(map, 16, 16, map[0] == 'H' ? MAPTYPE_HF : MAPTYPE_BYTE), nullptr);
    ASSERT_NE(DoneMap("DM", 4, 4, MAPTYPE_DM), nullptr);
    SetString("DM.Algorithm", "PeakDM");
    SetString("HF.Algorithm", "Fractal");
    Registry.Add("calc.HF.DesignInflateEx", [](CVar*, CVar*) { return true; });
    Frame->SetClientSize(800, 560);
    Frame->Show();
    SettleWizard();

    // Command numbers with the line their handler writes to the log. That line proves the handler
    // ran even when it ended at a declined question.
    const struct
    {
        int Id;
        const char* Log;
    } commands[] = {
        {32776, "OnCalcDM (CMainFrame)"},
        {261, "OnCalcDM_Resize (CMainFrame)"},
        {32775, "OnCalcHF"},
        {316, "OnCalcHfDesignInflate16 (CMainFrame)"},
        {331, "OnCalcHfResize (CMainFrame)"},
        {32883, "OnCalcHF_SetHorizScale (CMainFrame)"},
        {32885, "OnCalcHF_SetVertScale (CMainFrame)"},
        {32970, "OnCalcClipHF (CMainFrame)"},
        {314, "OnCalcHfCurvfilter (CMainFrame)"},
        {255, "OnCalcFilerHF (CMainFrame)"},
        {263, "OnCalcHfInflate (CMainFrame)"},
        {32792, "OnCalcFloodSea (CMainFrame)"},
        {32793, "OnCalcFloodLakes (CMainFrame)"},
        {32930, "OnCalcClearWT (CMainFrame)"},
        {32931, "OnCalcClearWS (CMainFrame)"},
        {33168, "OnCalcMaskgen (CMainFrame)"},
    };
    wxMenuBar* bar = Frame->GetMenuBar();
    // Sends the update events at once. Normally a menu item's state is worked out when the menu is
    // about to open.
    bar->GetMenu(MENU_OPERATIONS)->UpdateUI(Frame);
    for (const auto& c : commands)
        EXPECT_TRUE(bar->IsEnabled(MenuIdFromCommand(c.Id))) << c.Id;

    // The picture: the same menus, popped up over the window with the
    // height-field commands open.
    std::unique_ptr<wxMenuBar> spare(BuildMainMenu());
    // Remove hands the menu over to the caller, so it needs an owner of its own beside the spare
    // menu bar.
    std::unique_ptr<wxMenu> operations(spare->Remove(MENU_OPERATIONS));
    operations->UpdateUI(Frame);
    wxMenuItem* pHeightfield = nullptr;
    for (wxMenuItem* pItem : operations->GetMenuItems())
        if (pItem->GetSubMenu() && pItem->GetItemLabelText() == "Heightfield")
            pHeightfield = pItem;
    ASSERT_NE(pHeightfield, nullptr);
    EXPECT_TRUE(pHeightfield->GetSubMenu()->IsEnabled(MenuIdFromCommand(32970)));
    SaveOpenMenuPicture(*Frame, "&Operations", "&Heightfield",
                        std::filesystem::path(M4TR_BINARY_DIR) / "program-images", "calc_commands_menu");

    // Each command chosen from the menu runs its handler; every question is
    // declined.
    Env.Boxes.SetDefaultAnswer(platform::IDCANCEL);
    // One command in the table opens a wizard. Without a callback to cancel it, the loop would
    // stay inside that dialog.
    WizardRunner runner([](CWizardDlg& dlg) { PressCancel(dlg); });
    for (const auto& c : commands)
    {
        // The number is translated as for the menu bar, so the event is the one a real click on
        // the item would send.
        wxCommandEvent choose(wxEVT_MENU, MenuIdFromCommand(c.Id));
        Frame->ProcessWindowEvent(choose);
        // Some commands do start a calculation. It is waited for, so that the next command is not
        // turned away by a busy thread.
        Group().Calc().Join();
        EXPECT_TRUE(LogContains(c.Log)) << c.Id;
    }
    EXPECT_EQ(runner.Runs(), 1);
    // These three ask nothing before they start, so declining the questions does not hold them
    // back; the others in the table must not appear here.
    EXPECT_EQ(StartedCodes(), (std::vector<int>{CALC_HF_INFLATE, CALC_WM_FLOODSEA, CALC_WM_FLOODLAKES}));
    EXPECT_TRUE(Initialised("DM") && Initialised("HF")) << "declined questions free nothing";
    ProgramState().InitComplete = false;
}
} // namespace

TEST_F(CalcCommands, VerticalRangeIsAskedByItsDialogAndClampedOnTheCalculationThread)
{
    CMapWrap* pHF = DoneMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    for (int i = 0; i < 64; ++i)
    {
        // Altitudes run from 0 to 63, which gives the dialog values for its histogram and puts the
        // typed maximum of 50 inside the range.
        const float v = static_cast<float>(i);
        pHF->SetPixel(i % 8, i / 8, &v);
    }
    std::vector<std::string> records;
    Registry.Add("M4TRio_Backup.GetAutoBackupFlag", [](CVar*, CVar* pRval) {
        const bool on = true;
        return pRval->SetValue2(VarID_bool, &on);
    });
    Registry.Add("M4TRio_Backup.BackupMapList2", [&](CVar* pArgs, CVar* pRval) {
        std::string maps, name;
        pArgs->GetList()->GetItemValueA("MapNames", VarID_string, &maps);
        pArgs->GetList()->GetItemValueA("RecordName", VarID_string, &name);
        records.push_back(maps + "|" + name);
        const bool ok = true;
        return !pRval || pRval->SetValue2(VarID_bool, &ok);
    });
    // The program's own dialog answers, typed into as a user would.
    m4tr::test::TestWindows().CalcAsks = nullptr;
    bool typed = false;
    // Looks for the open dialog and, if it is not there yet, queues itself again for the next turn
    // of the event loop. It refers to itself by reference, so the variable must stay alive until
    // the dialog has been answered; after typing it returns without queuing.
    std::function<void()> answer = [&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CSetVertScale_HF_dlg*>(w); dlg && dlg->IsModal())
            {
                EXPECT_TRUE(dlg->HasHistogram());
                dynamic_cast<wxTextCtrl*>(dlg->FindWindow(CSetVertScale_HF_dlg::IDC_MINALT))->SetValue("-5");
                dynamic_cast<wxTextCtrl*>(dlg->FindWindow(CSetVertScale_HF_dlg::IDC_MAXALT))->SetValue("50");
                // Sent to the dialog as the click on OK, so the typed texts pass through its
                // normal reading and checking.
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dlg);
                dlg->ProcessWindowEvent(ok);
                typed = true;
                return;
            }
        wxTheApp->CallAfter(answer);
    };
    // Queued before the command, because CalcCmd_HfVertRange does not return while its dialog is
    // open. The dialog's own event loop then runs the function.
    wxTheApp->CallAfter(answer);
    CalcCmd_HfVertRange(*Frame);
    EXPECT_TRUE(typed);
    EXPECT_EQ(records, std::vector<std::string>{"HF|Set HF vert. scale"});
    const std::vector<Started> started = StartedCalcs();
    ASSERT_EQ(started.size(), 1u);
    // The new range is not applied by the command itself but arrives at the clamp step as the
    // newest request on its stack, with both limits as typed.
    EXPECT_EQ(started[0].Code, CALC_HF_CLAMP);
    float lo = 0.0f, hi = 0.0f;
    EXPECT_TRUE(started[0].Args->GetItemValueA("MinAlt", VarID_float, &lo));
    EXPECT_TRUE(started[0].Args->GetItemValueA("MaxAlt", VarID_float, &hi));
    EXPECT_FLOAT_EQ(lo, -5.0f);
    EXPECT_FLOAT_EQ(hi, 50.0f);
}

namespace
{
// A backup plug-in that keeps its records as copies in memory: what a record
// holds is exactly what Undo gives back.
class MemoryBackup
{
  public:
    // Registers the plug-in's functions under the names the program calls. They hold a pointer to
    // this object, so it must stay where it is and outlive the commands that make or undo records.
    explicit MemoryBackup(m4tr::test::FakeRegistry& registry)
    {
        registry.Add("M4TRio_Backup.GetAutoBackupFlag", [](CVar*, CVar* pRval) {
            const bool on = true;
            return pRval->SetValue2(VarID_bool, &on);
        });
        registry.Add("M4TRio_Backup.GetRecordCount", [this](CVar*, CVar* pRval) {
            const int32_t count = static_cast<int32_t>(Records.size());
            return pRval->SetValue2(VarID_int, &count);
        });
        registry.Add("M4TRio_Backup.BackupMapList2", [this](CVar* pArgs, CVar* pRval) {
            std::string names;
            pArgs->GetList()->GetItemValueA("MapNames", VarID_string, &names);
            std::vector<Entry> record;
            // Splits names such as "HF|DM" at the bars. A missing bar gives npos, which min turns
            // into the end of the text: for "HF" bar is 2, the entry is "HF", start becomes 3 and
            // the loop ends.
            for (size_t start = 0; start <= names.size();)
            {
                const size_t bar = std::min(names.find('|', start), names.size());
                Entry entry{names.substr(start, bar - start), nullptr};
                start = bar + 1;
                CMapWrap* pMap = nullptr;
                if (GetMap(entry.Name.c_str(), &pMap) && pMap && pMap->IsInitialised())
                {
                    entry.Map = std::make_unique<CMapWrap>();
                    if (!entry.Map->CopyMap(pMap))
                        return false;
                }
                // A map without content is recorded too, with a null copy, so that Undo knows it
                // has to free it.
                record.push_back(std::move(entry));
            }
            Records.push_back(std::move(record));
            const bool ok = true;
            return !pRval || pRval->SetValue2(VarID_bool, &ok);
        });
        registry.Add("M4TRio_Backup.Undo", [this](CVar*, CVar*) {
            if (Records.empty())
                return false;
            // The record is taken off the stack before it is applied, so the next Undo goes one
            // step further back even if this one fails halfway.
            std::vector<Entry> record = std::move(Records.back());
            Records.pop_back();
            for (Entry& entry : record)
            {
                CMapWrap* pMap = nullptr;
                if (!GetMap(entry.Name.c_str(), &pMap) || !pMap)
                    continue;
                // Brings back the copied pixels, or frees a map that did not exist when the record
                // was made.
                if (!(entry.Map ? pMap->CopyMap(entry.Map.get()) : pMap->FreeMap(true)))
                    return false;
            }
            return true;
        });
    }
    struct Entry
    {
        std::string Name;
        std::unique_ptr<CMapWrap> Map; // null: the map was not there
    };
    std::vector<std::vector<Entry>> Records;
};

// A map's size and bytes.
std::vector<uint8_t> Pixels(const char* name)
{
    CMapWrap* pMap = nullptr;
    std::vector<uint8_t> bytes;
    if (!GetMap(name, &pMap) || !pMap || !pMap->IsInitialised())
        return bytes;
    // The size goes in front, so two maps with the same bytes but different shapes are not taken
    // as equal. One byte per side is enough for the test maps, which are at most 16 wide.
    bytes = {static_cast<uint8_t>(pMap->GetWidth()), static_cast<uint8_t>(pMap->GetHeight())};
    // Room for one pixel of up to 16 bytes; a map type with larger pixels would need a bigger
    // buffer here and in Pattern.
    uint8_t pixel[16] = {};
    for (int y = 0; y < pMap->GetHeight(); ++y)
        for (int x = 0; x < pMap->GetWidth(); ++x)
            if (pMap->GetPixel(x, y, pixel))
                bytes.insert(bytes.end(), pixel, pixel + pMap->GetPixelSize());
    return bytes;
}

// Fills a map with bytes that depend on place and seed, so a shifted, partly restored or foreign
// map is noticed. With seed 3 the first byte at x = 2, y = 1 is 3 + 10 + 11 = 24. The bytes are
// not meant as sensible altitudes.
void Pattern(CMapWrap& map, int seed)
{
    uint8_t pixel[16] = {};
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            for (int b = 0; b < map.GetPixelSize(); ++b)
                pixel[b] = static_cast<uint8_t>(seed + x * 5 + y * 11 + b);
            ASSERT_TRUE(map.SetPixel(x, y, pixel));
        }
}

// The real steps behind a person's command; after the step, one that is to
// be cancelled waits for the Cancel.
std::atomic<m4tr::test::Gate*> g_Written{nullptr};
CalcStepFn RealStepThenCancel(bool (*step)(CMapGroup&, const CMainCalculations&), CMainCalculations calcs)
{
    // The step function and the calculations are captured by value, since the registered step is
    // run after this function has returned.
    return [step, calcs](CMapGroup& group, CVarList*) {
        const bool ok = step(group, calcs);
        if (m4tr::test::Gate* pWritten = g_Written.load())
        {
            pWritten->Arrive();
            // SetProgress returns false once the calculation is aborted, which ends the wait. By
            // then the new map has been written, so the cancel comes at the latest possible
            // moment.
            while (group.Calc().SetProgress(1, 2))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The step's own result is returned even after a cancel. The former map must therefore
        // come back because of the abort and not because the step reported a failure.
        return ok;
    };
}

// Set by the test while it wants the thread occupied. With a null pointer BusyStep ends at once.
// The pointer is atomic because the calculation thread reads it.
std::atomic<m4tr::test::Gate*> g_Busy{nullptr};
bool BusyStep(CMapGroup&, CVarList*)
{
    if (m4tr::test::Gate* pBusy = g_Busy.load())
    {
        pBusy->Arrive();
        pBusy->Wait();
    }
    return true;
}
} // namespace

TEST_F(CalcCommands, RegeneratingKeepsTheFormerMapUntilTheNewOneStandsAndUndoGivesItBack)
{
    MemoryBackup backup(Registry);
    SetString("HF.Algorithm", "Perlin");
    // The new height field will be 16 x 16 and the new design map 8 x 8, while the former maps are
    // made 12 x 10. Their pixel lists therefore differ from the start, whatever the generators
    // produce.
    SetInt("HF.nx", 16);
    SetInt("HF.ny", 16);
    SetInt("HF.Perlin.nOctaves", 4);
    SetBool("HF.MosaicFlag", false);
    SetInt("HF.MosaicSize", 0);
    SetString("DM.Algorithm", "PeakDM");
    for (const char* key : {"DM.nx", "DM.ny"})
        SetInt(key, 8);
    for (const char* key : {"DM.SeaLand", "DM.FlatSteep", "DM.FeatureScale"})
        SetInt(key, 50);
    SetInt("DM.Erosion", 0);
    SetInt("DM.HF_in_DM", 16);
    SetBool("WrapFlag", false);
    for (const char* key : {"HF.Perlin.FeatureScale", "HF.Perlin.Persistence", "HF.HorizScale"})
    {
        const float value = 0.5f;
        ASSERT_TRUE(Group().Settings().Set(key, VarID_float, &value));
    }
    for (const char* key : {"HF.Perlin.MeanAlt", "HF.Perlin.AltRange"})
    {
        const float value = 100.0f;
        ASSERT_TRUE(Group().Settings().Set(key, VarID_float, &value));
    }
    // The design map's random generator stands in by a small one that
    // replaces the map as the real one does (its layers need a climate).
    CMainCalculations calcs = CALC_MainCalculations();
    calcs.DM_GenMapRandom = [](CMapGroup&) {
        CMapWrap built;
        CMapWrap* pDM = nullptr;
        // The map is built aside and copied over the project's at the end, so a failure before
        // that leaves the project's map as it was.
        if (!built.InitMap(8, 8, MAPTYPE_DM) || !GetMap("DM", &pDM) || !pDM)
            return false;
        Pattern(built, 99);
        return pDM->CopyMap(&built);
    };
    // SetUp has put recorders on these two codes. They are released so that the real steps can
    // take their place for this test.
    CCalcThread::UnregisterStep(CALC_HF_GENMAP);
    CCalcThread::UnregisterStep(CALC_DM_GENMAP);
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, RealStepThenCancel(MapGroup_HF_GenMap, calcs)));
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_DM_GENMAP, RealStepThenCancel(MapGroup_DM_GenMap, calcs)));
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_TN_GENMAP, &BusyStep));

    const struct
    {
        const char* Map;
        int Type;
        void (*Command)(CMainFrame&);
        const char* Question;
    } cases[] = {
        {"HF", MAPTYPE_HF, CalcCmd_GenHF, "Overwrite existing heightfield?"},
        {"DM", MAPTYPE_DM, CalcCmd_GenDM, "Overwrite existing design map?"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Map);
        CMapWrap* pMap = DoneMap(c.Map, 12, 10, c.Type);
        ASSERT_NE(pMap, nullptr);
        Pattern(*pMap, 3);
        // The reference for the three parts below: the map must equal it after a refusal, after a
        // cancel and after Undo.
        const std::vector<uint8_t> before = Pixels(c.Map);
        backup.Records.clear();

        // Refused: a calculation runs. The map stays, one box says why, and
        // no undo record is made of a calculation that never started.
        m4tr::test::Gate busy;
        g_Busy = &busy;
        ASSERT_TRUE(Group().Calc().Begin(CALC_TN_GENMAP));
        // The command is given only once the thread is known to be busy; without this wait it
        // might start normally.
        busy.WaitArrived();
        Env.Boxes.Clear();
        c.Command(*Frame);
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{c.Question,
                                                        "Calculation aborted: Thread already in use (code = 5)"}));
        EXPECT_EQ(Pixels(c.Map), before);
        EXPECT_TRUE(backup.Records.empty());
        // The step is let go and waited for before g_Busy is cleared, because the gate is a local
        // variable that the thread may still be using.
        busy.Open();
        Group().Calc().Join();
        g_Busy = nullptr;

        // Cancelled after the new map was written: the former one is back.
        m4tr::test::Gate written;
        g_Written = &written;
        c.Command(*Frame);
        // The step signals after it has written the new map, so the abort below meets a project
        // whose old pixels are already replaced.
        written.WaitArrived();
        Group().Calc().Abort();
        Group().Calc().Join();
        g_Written = nullptr;
        EXPECT_EQ(Pixels(c.Map), before);
        EXPECT_TRUE(GetMapFlag(c.Map, MAPFLAG_READY));
        // The cancelled run may have left a record. It is dropped so that the count of one further
        // down belongs to the finished run alone.
        backup.Records.clear();

        // Regenerated: one undo record, made of the map itself, which Undo
        // gives back pixel for pixel.
        c.Command(*Frame);
        Group().Calc().Join();
        EXPECT_FALSE(Pixels(c.Map).empty());
        EXPECT_NE(Pixels(c.Map), before) << ::testing::PrintToString(Errors());
        ASSERT_EQ(backup.Records.size(), 1u);
        // The program's own undo is called, which reaches MemoryBackup through the registry, so
        // both the making of the record and its use are tested.
        EXPECT_TRUE(M4TRundo_Undo());
        EXPECT_EQ(Pixels(c.Map), before);
    }
    // This code is not in kRecorders, so TearDown would leave BusyStep registered.
    CCalcThread::UnregisterStep(CALC_TN_GENMAP);
}

TEST_F(CalcCommands, ADerivedMapComesBackAfterAFailureAndUndoGivesItBackAfterASuccess)
{
    MemoryBackup backup(Registry);
    CMapWrap* pHF = DoneMap("HF", 12, 10, MAPTYPE_HF);
    CMapWrap* pAM = DoneMap("AM", 12, 10, MAPTYPE_AM);
    ASSERT_TRUE(pHF && pAM);
    Pattern(*pHF, 1);
    Pattern(*pAM, 9);
    const std::vector<uint8_t> before = Pixels("AM");
    // The attributes calculation's own work stands in: it makes its map as
    // the real one does, and ends as the test says.
    bool works = false;
    CMainCalculations calcs;
    calcs.AM_GenMap = [&](CMapGroup& group) {
        CMapWrap* pNew = nullptr;
        // The project's attribute map is set up anew and filled before the step reports its
        // result. In the failing run the former content is therefore already gone and has to be
        // put back.
        if (!group.AutoInitAM() || !GetMap("AM", &pNew) || !pNew)
            return false;
        Pattern(*pNew, 77);
        return works;
    };
    CCalcThread::UnregisterStep(CALC_AM_GENMAP);
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_AM_GENMAP, [calcs](CMapGroup& group, CVarList*) {
        return MapGroup_AM_GenMap(group, calcs);
    }));

    // Started directly on the thread and not by a menu command, so the restoring and the undo
    // record have to come from the calculation's side.
    ASSERT_TRUE(Group().Calc().Begin(CALC_AM_GENMAP));
    Group().Calc().Join();
    EXPECT_EQ(Pixels("AM"), before) << "a failed calculation leaves the former map";

    works = true;
    // Removes what the failed run may have recorded, so the single record counted below is that of
    // the successful one.
    backup.Records.clear();
    ASSERT_TRUE(Group().Calc().Begin(CALC_AM_GENMAP));
    Group().Calc().Join();
    EXPECT_NE(Pixels("AM"), before);
    ASSERT_EQ(backup.Records.size(), 1u);
    EXPECT_TRUE(M4TRundo_Undo());
    EXPECT_EQ(Pixels("AM"), before);

    // Released here because TearDown covers just the codes in kRecorders, and because the
    // registered step refers to local variables of this test.
    CCalcThread::UnregisterStep(CALC_AM_GENMAP);
}
