// The main calculation steps: the algorithm settings and their dispatch, the
// automatic backups, the saved-project demand of mosaics, the normals
// recalculated ahead of the light map, the mask list, and calculations that
// nobody provides failing plainly.
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "calc/steps/CalcSteps.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"

using m4tr::test::ProjectTest;

namespace
{
// One recorded backup request. Tests compare it whole, so a difference in one of the three texts
// or in the flags is enough to fail them.
struct Backup
{
    std::string Maps, Record, Restore;
    // Starts at 99, which no test here expects, so flags that were not read from the arguments
    // cannot pass for the expected 0.
    uint32_t Flags = 99;
    bool operator==(const Backup& other) const
    {
        return Maps == other.Maps && Record == other.Record && Restore == other.Restore && Flags == other.Flags;
    }
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Backup. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Backup& b, std::ostream* os)
{
    *os << "{" << b.Maps << ", " << b.Record << ", " << b.Restore << ", " << b.Flags << "}";
}

// Reads one named string argument. A null variable, a missing list or a missing item is recorded
// as a test failure under the argument's name, but the caller carries on, with an empty text when
// there was no list to read.
std::string Text(CVar* pArgs, const char* name)
{
    std::string value;
    EXPECT_TRUE(pArgs && pArgs->GetList() && pArgs->GetList()->GetItemValueA(name, VarID_string, &value)) << name;
    return value;
}

// The stands, the backup functions and the guide hook only write down that they were reached.
// Tests compare the whole records, which checks the order of the calls and also that nothing else
// ran.
class CalcStepsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Notes each guide page a step asks for and accepts it. The hook holds a pointer to this
        // fixture, so TearDown has to clear it.
        Shell.Guide = [this](int page) {
            Guides.push_back(page);
            return true;
        };
    }
    void TearDown() override
    {
        // Waits for the calculation thread before anything is taken down, because a step still
        // running there could call stands that write into this fixture.
        Group().Calc().Join();
        // Done after every test, also those that registered nothing, so that a test stopped
        // halfway by an ASSERT does not leave its steps registered for the next one.
        CALC_UnregisterMainSteps();
        Shell.Guide = nullptr;
        ProjectTest::TearDown();
    }

    // The backup plug-in with its automatic backup on, recording each backup.
    void InstallBackup()
    {
        Registry.Add("M4TRio_Backup.GetAutoBackupFlag", [](CVar*, CVar* pRval) {
            const bool on = true;
            return pRval->SetValue2(VarID_bool, &on);
        });
        // A backup is recorded twice: Backups keeps its arguments, while Calls keeps its place
        // among the calculations, so a test can tell that it came first.
        Registry.Add("M4TRio_Backup.BackupMapList2", [this](CVar* pArgs, CVar* pRval) {
            Backup b{Text(pArgs, "MapNames"), Text(pArgs, "RecordName"), Text(pArgs, "RestoreScript")};
            EXPECT_TRUE(pArgs->GetList()->GetItemValueA("Flags", VarID_uint, &b.Flags));
            Backups.push_back(b);
            Calls.push_back("backup");
            const bool ok = true;
            return pRval->SetValue2(VarID_bool, &ok);
        });
    }
    // A mask calculation that records its call.
    void ProvideMasks()
    {
        // Stand does not fit here, because the mask calculation also takes the list of masks as a
        // second parameter.
        Calcs.MaskGen_ProcessList = [this](CMapGroup&, CVarList*) {
            Calls.push_back("calc_MaskGen_ProcessList");
            return true;
        };
    }
    // A calculation stand-in that records its call and answers `result`.
    std::function<bool(CMapGroup&)> Stand(const std::string& name, bool result = true)
    {
        // The name and the result are captured by value, since the returned function is called
        // long after the parameters are gone.
        return [this, name, result](CMapGroup&) {
            Calls.push_back(name);
            return result;
        };
    }
    void SetText(const char* key, const std::string& value)
    {
        // A failing ASSERT leaves only this helper, not the test that called it, which goes on
        // without the setting.
        ASSERT_TRUE(Group().Settings().Set(key, VarID_string, &value));
    }
    void SetBool(const char* key, bool value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_bool, &value)); }
    // False both for a name without a map and for a map whose entry exists but whose pixels were
    // freed. Tests use it to see whether a step kept or dropped an old map.
    bool Initialised(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) && pMap && pMap->IsInitialised();
    }

    // What the steps run: nothing until a test stands something in.
    CMainCalculations Calcs;
    std::vector<Backup> Backups;
    // Names of the backups and calculations reached, in the order they ran.
    std::vector<std::string> Calls;
    // Pages asked of the guide hook. It stays empty when a step fails before it gets there.
    std::vector<int> Guides;
};
} // namespace

// --- Design map ----------------------------------------------------------------------------

TEST_F(CalcStepsTest, DesignMapRunsTheRandomDesignMapForPeakDMInAnyCase)
{
    InstallBackup();
    Calcs.DM_GenMapRandom = Stand("random DM");
    // Mixed case on purpose: the step has to match the name without regard to case.
    SetText("DM.Algorithm", "pEaKdM");
    EXPECT_TRUE(MapGroup_DM_GenMap(Group(), Calcs));
    // The backup has to come before the calculation, or it would save the new map instead of the
    // one about to be replaced.
    EXPECT_EQ(Calls, (std::vector<std::string>{"backup", "random DM"}));
    EXPECT_EQ(Backups, (std::vector<Backup>{{"DM", "Calc DM", "view.ShowMap \"DM\"", 0}}));
    EXPECT_EQ(Guides, std::vector<int>{5});
    // A negative start shows that the step really stored a time. Zero is accepted below, because a
    // stand may finish faster than the timer can measure.
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.DM.GenMap", VarID_float, &seconds));
    EXPECT_GE(seconds, 0.0f);
    EXPECT_TRUE(LogContains("Generating design map"));
    EXPECT_TRUE(Errors().empty());
}

// The design map step makes its backup before it looks at which algorithm is named, so an unknown
// name still leaves one backup behind. The height field step does it the other way round.
TEST_F(CalcStepsTest, DesignMapRefusesOtherAlgorithmsAfterTheBackup)
{
    InstallBackup();
    Calcs.DM_GenMapRandom = Stand("random DM");
    SetText("DM.Algorithm", "Fractal");
    EXPECT_FALSE(MapGroup_DM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::DM_GenMap error:\r\n - Unrecognised design map algorithm"));
    EXPECT_EQ(Calls, std::vector<std::string>{"backup"});
    EXPECT_TRUE(Guides.empty());
    // A refused algorithm stores no calculation time, just as it turns no guide page.
    EXPECT_FALSE(Group().Settings().Exists("CalcTimers.DM.GenMap"));

    // Without an algorithm nothing is backed up.
    Calls.clear();
    // A missing setting is a different case from an unknown name: it has its own message and stops
    // the step before the backup.
    ASSERT_TRUE(Group().Settings().Delete("DM.Algorithm"));
    EXPECT_FALSE(MapGroup_DM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::DM_GenMap error:\r\n - No design map algorithm has been identified"));
    EXPECT_TRUE(Calls.empty());
}

// InstallBackup is left out, so neither plug-in function is registered. The steps must take that
// as a normal state: they run their calculation, succeed and log no error.
TEST_F(CalcStepsTest, WithoutTheBackupPluginStepsRunWithoutBackupOrReport)
{
    Calcs.DM_GenMapRandom = Stand("random DM");
    Calcs.TN_GenMap = Stand("calc.TN.GenMap");
    SetText("DM.Algorithm", "PeakDM");
    EXPECT_TRUE(MapGroup_DM_GenMap(Group(), Calcs));
    EXPECT_TRUE(MapGroup_TN_GenMap(Group(), Calcs));
    EXPECT_EQ(Calls, (std::vector<std::string>{"random DM", "calc.TN.GenMap"}));
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// --- Height field -----------------------------------------------------------------------------

TEST_F(CalcStepsTest, UnknownHeightfieldAlgorithmFailsAndKeepsTheHeightfield)
{
    // The backup is installed so that the empty Calls below proves the refusal came before it, not
    // merely that no plug-in was there.
    InstallBackup();
    ASSERT_NE(MakeMap("HF"), nullptr);
    Calcs.HF_NewFractalMap = Stand("fractal");
    // Close to a valid name, but 8 is not among the ratios 16, 32, 64 and 128 that the inflating
    // algorithm is reached with in the next test.
    SetText("HF.Algorithm", "InflateDM8");
    EXPECT_FALSE(MapGroup_HF_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_GenMap error:\r\n - Unrecognised heightfield algorithm"));
    EXPECT_TRUE(Initialised("HF"));
    EXPECT_TRUE(Calls.empty());

    // With no algorithm named at all, the old height field has to survive as well.
    ASSERT_TRUE(Group().Settings().Delete("HF.Algorithm"));
    EXPECT_FALSE(MapGroup_HF_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_GenMap error:\r\n - No heightfield algorithm has been identified"));
    EXPECT_TRUE(Initialised("HF"));
}

TEST_F(CalcStepsTest, HeightfieldAlgorithmsReachTheirGeneratorOnAFreedHeightfield)
{
    InstallBackup();
    // Each generator notes what it is and whether the old height field was
    // already gone when it took over.
    Registry.Add("calc.HF.DesignInflateEx", [this](CVar* pArgs, CVar* pRval) {
        // The ratio comes from the algorithm's name: \"InflateDM16\" must arrive as HF_in_DM = 16
        // and is noted as \"inflate 16\". The -1 would show up in the text if the argument were
        // missing.
        int32_t ratio = -1;
        EXPECT_TRUE(pArgs->GetList()->GetItemValueA("HF_in_DM", VarID_int, &ratio));
        // If the step called the generator before freeing the old map, the text would end in \" on
        // old HF\" and no longer match the expected name.
        Calls.push_back("inflate " + std::to_string(ratio) + (Initialised("HF") ? " on old HF" : ""));
        const bool ok = true;
        return pRval->SetValue2(VarID_bool, &ok);
    });
    // Like Stand, but it also notes whether the old height field was still there at the time of
    // the call.
    auto slot = [this](const char* what) {
        return [this, what](CMapGroup&) {
            Calls.push_back(std::string(what) + (Initialised("HF") ? " on old HF" : ""));
            return true;
        };
    };
    Calcs.HF_NewFractalMap = slot("fractal");
    Calcs.HF_NewPerlinMap = slot("perlin");

    const struct
    {
        const char* Algorithm;
        const char* Reached;
    } cases[] = {{"InflateDM16", "inflate 16"}, {"inflatedm32", "inflate 32"}, {"INFLATEDM64", "inflate 64"},
                 {"InflateDm128", "inflate 128"}, {"fRACTAL", "fractal"},       {"Perlin", "perlin"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Algorithm);
        // Each successful pass frees the height field and these generators build no new one, so it
        // has to be made again for the next algorithm.
        ASSERT_NE(MakeMap("HF"), nullptr);
        Calls.clear();
        Guides.clear();
        SetText("HF.Algorithm", c.Algorithm);
        EXPECT_TRUE(MapGroup_HF_GenMap(Group(), Calcs));
        EXPECT_EQ(Calls, (std::vector<std::string>{"backup", c.Reached}));
        EXPECT_EQ(Guides, std::vector<int>{7});
    }
    // Backups is not cleared in the loop, so this looks at the one made for the last case, Perlin.
    EXPECT_EQ(Backups.back(), (Backup{"HF", "Calc HF", "view.ShowMap \"HF\"", 0}));
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// No generator is provided in either way: the inflating one is a function looked up by name in the
// registry, the other two are members of Calcs, hence the two wordings of the error. The step must
// find this out before it frees the old map.
TEST_F(CalcStepsTest, MissingHeightfieldGeneratorFailsAndKeepsTheHeightfield)
{
    ASSERT_NE(MakeMap("HF"), nullptr);
    const struct
    {
        const char* Algorithm;
        const char* Error;
    } cases[] = {
        {"InflateDM64", "CMapGroup::HF_GenMap error:\r\n - function 'calc.HF.DesignInflateEx' is not available"},
        {"Fractal", "CMapGroup::HF_GenMap error:\r\n - operation 'HF_NewFractalMap' is not available"},
        {"Perlin", "CMapGroup::HF_GenMap error:\r\n - operation 'HF_NewPerlinMap' is not available"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Algorithm);
        SetText("HF.Algorithm", c.Algorithm);
        // One height field serves all three cases, since each failure has to leave it for the
        // next.
        EXPECT_FALSE(MapGroup_HF_GenMap(Group(), Calcs));
        EXPECT_TRUE(HasError(c.Error)) << ::testing::PrintToString(Errors());
        EXPECT_TRUE(Initialised("HF"));
    }
}

// --- Attributes, normals, light and texture maps ---------------------------------------------------

TEST_F(CalcStepsTest, MosaicAttributesMapInANeverSavedProjectAsksToSaveAndCancelAborts)
{
    // Both the backup and the calculation are provided, so the empty Calls at the end shows that
    // cancelling stopped the step ahead of either.
    InstallBackup();
    Calcs.AM_GenMap = Stand("calc.AM.GenMap");
    ASSERT_NE(MakeMap("AM-image", 8, 8, MAPTYPE_RGB), nullptr);
    SetBool("AM.MosaicFlag", true);
    // The step demands a save only while the project has no path, so the test makes sure of that
    // first.
    ASSERT_FALSE(Group().HasProjectPath());
    // Queued before the step runs, because the message box is answered from inside the step.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(MapGroup_AM_GenMap(Group(), Calcs));
    const auto boxes = Env.Boxes.Boxes();
    // An ASSERT, since the lines below index into the boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "The project must be saved before proceeding.");
    EXPECT_EQ(boxes[1].Text, "Calculation aborted");
    EXPECT_EQ(boxes[1].Style, 64u);
    EXPECT_TRUE(Calls.empty());
    // Cancelling must cost the user nothing: the old image is still there.
    EXPECT_TRUE(Initialised("AM-image"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Guides.empty());
}

TEST_F(CalcStepsTest, AttributesMapDropsTheOldImageAndRunsTheCalculation)
{
    InstallBackup();
    Calcs.AM_GenMap = Stand("calc.AM.GenMap");
    ASSERT_NE(MakeMap("AM-image", 8, 8, MAPTYPE_RGB), nullptr);
    // With the flag off, the same never-saved project is not asked to be saved, which the empty
    // list of boxes confirms.
    SetBool("AM.MosaicFlag", false);
    EXPECT_TRUE(MapGroup_AM_GenMap(Group(), Calcs));
    EXPECT_EQ(Calls, (std::vector<std::string>{"backup", "calc.AM.GenMap"}));
    // Names of several maps in one backup are joined with \"|\". The image is included because the
    // step is about to drop it.
    EXPECT_EQ(Backups, (std::vector<Backup>{{"AM|AM-image", "Calc AM", "view.ShowMap \"AM\"", 0}}));
    // The stand makes no maps, so a missing image means the step itself freed the old one.
    EXPECT_FALSE(Initialised("AM-image"));
    EXPECT_EQ(Guides, std::vector<int>{12});
    EXPECT_TRUE(Env.Boxes.Boxes().empty());
}

// The light map is worked out from the normals, so missing or invalid ones are calculated first,
// and one backup covers both results. TNLM_GenMap is left empty here, which makes the step call
// the two calculations one after the other.
TEST_F(CalcStepsTest, LightMapRecalculatesMissingOrStaleNormalsFirst)
{
    InstallBackup();
    Calcs.TN_GenMap = Stand("calc.TN.GenMap");
    Calcs.LM_GenMap = Stand("calc.LM.GenMap");
    SetBool("LM.MosaicFlag", false);
    const struct
    {
        const char* Name;
        // State of the normals map before the step: whether it has pixels, and whether it is
        // flagged as out of date.
        bool Initialised, Invalid;
        std::vector<std::string> Calls;
        Backup Made;
    } cases[] = {
        {"stale normals", true, true, {"backup", "calc.TN.GenMap", "calc.LM.GenMap"},
         {"TN|LM|SH", "Calc TN + LM", "view.ShowMap \"LM\"", 0}},
        {"no normals", false, false, {"backup", "calc.TN.GenMap", "calc.LM.GenMap"},
         {"TN|LM|SH", "Calc TN + LM", "view.ShowMap \"LM\"", 0}},
        {"normals up to date", true, false, {"backup", "calc.LM.GenMap"}, {"LM|SH", "Calc LM", "view.ShowMap \"LM\"", 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CMapWrap* pTN = MakeMap("TN", c.Initialised ? 8 : 0, 8, MAPTYPE_TN);
        ASSERT_NE(pTN, nullptr);
        if (!c.Initialised)
        {
            // The entry for the normals must exist but hold no pixels. A project without the entry
            // is another case, which fails with \"cannot get normals map\".
            ASSERT_TRUE(pTN->FreeMap(true));
        }
        // Set both ways in every pass, so that no case depends on the flag an earlier one left
        // behind.
        pTN->SetMapFlag(MAPFLAG_INVALID, c.Invalid);
        Calls.clear();
        Backups.clear();
        Guides.clear();
        EXPECT_TRUE(MapGroup_LM_GenMap(Group(), Calcs));
        EXPECT_EQ(Calls, c.Calls);
        // TN is in the backup only when the normals are going to be replaced; LM and SH are in it
        // in all three cases.
        EXPECT_EQ(Backups, std::vector<Backup>{c.Made});
        EXPECT_EQ(Guides, std::vector<int>{16});
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(CalcStepsTest, StaleNormalsAndTheLightMapTakeTheOnePassWhereThereIsOne)
{
    InstallBackup();
    Calcs.TN_GenMap = Stand("calc.TN.GenMap");
    Calcs.LM_GenMap = Stand("calc.LM.GenMap");
    // All three calculations are available now. The combined one must be chosen, and the two
    // separate ones must not run besides it.
    Calcs.TNLM_GenMap = Stand("calc.TNLM.GenMap");
    SetBool("LM.MosaicFlag", false);
    ASSERT_NE(MakeMap("TN", 8, 8, MAPTYPE_TN), nullptr);
    ASSERT_TRUE(SetMapFlag("TN", MAPFLAG_INVALID, true));
    EXPECT_TRUE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_EQ(Calls, (std::vector<std::string>{"backup", "calc.TNLM.GenMap"}));
    EXPECT_EQ(Backups, (std::vector<Backup>{{"TN|LM|SH", "Calc TN + LM", "view.ShowMap \"LM\"", 0}}));
    EXPECT_EQ(Guides, std::vector<int>{16});

    // The separate stands would still succeed, so the failed result also shows that the step does
    // not fall back on them when the combined pass fails.
    Calcs.TNLM_GenMap = Stand("calc.TNLM.GenMap", false);
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - call to calc_TNLM_GenMap failed"));
}

// The step checks its needs in a fixed order: settings, normals map, calculation of the normals,
// light map. Each part of this test supplies what the part before lacked and so reaches the next
// message.
TEST_F(CalcStepsTest, LightMapFailuresNameWhatWasMissing)
{
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - cannot get light map settings"));

    // An entry named LM exists but is an integer, not a list of settings. That is told apart from
    // a missing entry by the \"(2)\" in the message.
    const int32_t notAList = 1;
    ASSERT_TRUE(Group().Settings().Set("LM", VarID_int, &notAList));
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - cannot get light map settings (2)"));

    // The integer has to go first, because LM.MosaicFlag needs a list under the name LM.
    ASSERT_TRUE(Group().Settings().Delete("LM"));
    SetBool("LM.MosaicFlag", false);
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - cannot get normals map"));

    // Normals that fail stop the step before the light map.
    ASSERT_NE(MakeMap("TN", 8, 8, MAPTYPE_TN), nullptr);
    ASSERT_TRUE(SetMapFlag("TN", MAPFLAG_INVALID, true));
    Calcs.TN_GenMap = Stand("calc.TN.GenMap", false);
    Calcs.LM_GenMap = Stand("calc.LM.GenMap");
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - call to calc_TN_GenMap failed"));
    // Only the normals were tried. The light map must not be calculated from normals that are
    // known to be out of date.
    EXPECT_EQ(Calls, std::vector<std::string>{"calc.TN.GenMap"});

    // The stand for the normals does not clear the flag, so the test does. That stand still fails,
    // so reaching the light map's error proves that valid normals are not recalculated.
    ASSERT_TRUE(SetMapFlag("TN", MAPFLAG_INVALID, false));
    Calcs.LM_GenMap = Stand("calc.LM.GenMap", false);
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::LM_GenMap error:\r\n - call to calc_LM_GenMap failed"));
}

TEST_F(CalcStepsTest, MosaicLightMapInANeverSavedProjectAsksToSaveAndCancelAborts)
{
    Calcs.TN_GenMap = Stand("calc.TN.GenMap");
    Calcs.LM_GenMap = Stand("calc.LM.GenMap");
    SetBool("LM.MosaicFlag", true);
    // Normals are present, so the step cannot stop for want of them, and the message box has to
    // come from the mosaic flag.
    ASSERT_NE(MakeMap("TN", 8, 8, MAPTYPE_TN), nullptr);
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(MapGroup_LM_GenMap(Group(), Calcs));
    // Keeps back() below from being called on an empty list.
    ASSERT_FALSE(Env.Boxes.Boxes().empty());
    EXPECT_EQ(Env.Boxes.Boxes().back().Text, "Calculation aborted");
    EXPECT_TRUE(Calls.empty());
}

TEST_F(CalcStepsTest, CalculationsThatNobodyProvidesFailTheStep)
{
    // Only the light map step needs these two. Without them it would stop at its settings or at
    // the normals map before it noticed the missing calculation.
    SetBool("LM.MosaicFlag", false);
    ASSERT_NE(MakeMap("TN", 8, 8, MAPTYPE_TN), nullptr);
    const struct
    {
        // The steps share one signature, so the table can hold them as plain function pointers.
        bool (*Step)(CMapGroup&, const CMainCalculations&);
        const char* Error;
    } cases[] = {
        {MapGroup_AM_GenMap, "CMapGroup::AM_GenMap error:\r\n - operation 'AM_GenMap' is not available"},
        {MapGroup_TN_GenMap, "CMapGroup::TN_GenMap error:\r\n - operation 'TN_GenMap' is not available"},
        {MapGroup_LM_GenMap, "CMapGroup::LM_GenMap error:\r\n - operation 'LM_GenMap' is not available"},
        {MapGroup_TX_GenMap, "CMapGroup::TX_GenMap error:\r\n - operation 'TX_GenMap' is not available"},
        {MapGroup_Alpha_GenLayerList,
         "CMapGroup::Alpha_GenLayerList error:\r\n - operation 'Alpha_GenLayerList' is not available"},
        {MapGroup_Alpha_GenMaps, "CMapGroup::Alpha_GenMaps error:\r\n - operation 'Alpha_GenMaps' is not available"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Error);
        EXPECT_FALSE(c.Step(Group(), Calcs));
        EXPECT_TRUE(HasError(c.Error)) << ::testing::PrintToString(Errors());
    }
    // The guide turns its page only after a calculation that succeeded.
    EXPECT_TRUE(Guides.empty());
}

TEST_F(CalcStepsTest, TextureMapAndAlphaStepsReturnTheirCalculationsResult)
{
    InstallBackup();
    Calcs.TX_GenMap = Stand("calc.TX.GenMap");
    EXPECT_TRUE(MapGroup_TX_GenMap(Group(), Calcs));
    EXPECT_EQ(Backups, (std::vector<Backup>{{"TX", "Calc TX", "view.ShowMap \"TX\"", 0}}));
    EXPECT_EQ(Guides, std::vector<int>{18});
    Calcs.TX_GenMap = Stand("calc.TX.GenMap", false);
    EXPECT_FALSE(MapGroup_TX_GenMap(Group(), Calcs));
    // Still the one page from the first run: the failed run added none.
    EXPECT_EQ(Guides, std::vector<int>{18});

    Calcs.Alpha_GenLayerList = Stand("layers", true);
    Calcs.Alpha_GenMaps = Stand("alpha maps", false);
    EXPECT_TRUE(MapGroup_Alpha_GenLayerList(Group(), Calcs));
    EXPECT_FALSE(MapGroup_Alpha_GenMaps(Group(), Calcs));
    // Both came from the texture map step, whose failed run had made its backup before the
    // calculation was called.
    EXPECT_EQ(Backups.size(), 2u); // the alpha steps make none
}

// --- Masks ------------------------------------------------------------------------------------

TEST_F(CalcStepsTest, MaskListIsProcessedAndItsFirstMapShown)
{
    ASSERT_NE(MakeMap("Mask A", 8, 8, MAPTYPE_BYTE), nullptr);
    CVar* pMaskVar = nullptr;
    // The list entry refers to the map through its variable, not through the map object, so that
    // is what goes into hMap below.
    ASSERT_TRUE(GetMapVar("Mask A", &pMaskVar));
    CVarList* pList = nullptr;
    // The step looks for its masks under this name in the work list, so the test builds them
    // there.
    ASSERT_TRUE(Group().WorkList().GetOrCreateList("MaskGenList", &pList));
    CVar* pFirst = nullptr;
    ASSERT_TRUE(pList->Create(VarID_varlist, "Mask 1", &pFirst));
    const std::string maskName = "slopes";
    ASSERT_TRUE(pFirst->GetList()->AddValue(VarID_string, "Name", &maskName));
    ASSERT_TRUE(pFirst->GetList()->AddValue(VarID_hvar, "hMap", &pMaskVar));

    // A start no real count can give, so the 1 expected later must come from the calculation
    // having been called.
    int items = -1;
    // Captured by reference below, so the test can change the calculation's answer between runs
    // without replacing it.
    bool result = true;
    Calcs.MaskGen_ProcessList = [&](CMapGroup& group, CVarList* pMasks) {
        EXPECT_EQ(&group, &Group());
        // The calculation must get the project's own list, not a copy.
        EXPECT_EQ(pMasks, pList);
        items = pMasks ? pMasks->nItems() : -1;
        return result;
    };
    EXPECT_TRUE(MapGroup_MaskGen_ProcessList(Group(), Calcs));
    EXPECT_EQ(items, 1);
    EXPECT_EQ(View.ShownMaps(), std::vector<std::string>{"Mask A"});

    // A failing calculation shows nothing.
    result = false;
    EXPECT_FALSE(MapGroup_MaskGen_ProcessList(Group(), Calcs));
    // The map shown by the first run is still the only one; the count does not grow.
    EXPECT_EQ(View.ShownMaps().size(), 1u);

    // A first entry without a map handle is done with nothing to show.
    result = true;
    // The map to show is taken from the first entry's handle. Without one the step still succeeds,
    // since the masks themselves were calculated.
    ASSERT_TRUE(pFirst->GetList()->DeleteItemA("hMap"));
    EXPECT_TRUE(MapGroup_MaskGen_ProcessList(Group(), Calcs));
    EXPECT_EQ(View.ShownMaps().size(), 1u);

    // The list stays in place with no entries, which has its own message, different from the one
    // for a list that was never made.
    pList->DeleteAll();
    EXPECT_FALSE(MapGroup_MaskGen_ProcessList(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::MaskGen_ProcessList error:\r\n - mask generator list is empty"));
}

// Nothing creates MaskGenList here. A calculation is provided all the same, so the empty Calls
// shows that the step stopped before reaching it.
TEST_F(CalcStepsTest, MissingMaskListFailsWithoutCallingTheCalculation)
{
    ProvideMasks();
    EXPECT_FALSE(MapGroup_MaskGen_ProcessList(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::MaskGen_ProcessList error:\r\n - cannot get mask generator list"));
    EXPECT_TRUE(Calls.empty());
}

// --- Registration -----------------------------------------------------------------------------

TEST_F(CalcStepsTest, EachCommandCodeRunsItsStep)
{
    // These settings, the normals map and the mask list are what the steps demand before they call
    // a calculation. Without them some codes would fail instead of reaching their stand.
    SetText("DM.Algorithm", "PeakDM");
    SetText("HF.Algorithm", "Perlin");
    SetBool("LM.MosaicFlag", false);
    ASSERT_NE(MakeMap("TN", 8, 8, MAPTYPE_TN), nullptr);
    CVarList* pMasks = nullptr;
    ASSERT_TRUE(Group().WorkList().GetOrCreateList("MaskGenList", &pMasks));
    ASSERT_TRUE(pMasks->Create(VarID_varlist, "Mask 1"));
    Calcs.DM_GenMapRandom = Stand("DM");
    Calcs.HF_NewPerlinMap = Stand("HF");
    Calcs.Alpha_GenLayerList = Stand("alpha layers");
    Calcs.Alpha_GenMaps = Stand("alpha maps");
    Calcs.AM_GenMap = Stand("calc.AM.GenMap");
    Calcs.TN_GenMap = Stand("calc.TN.GenMap");
    Calcs.LM_GenMap = Stand("calc.LM.GenMap");
    Calcs.TX_GenMap = Stand("calc.TX.GenMap");
    ProvideMasks();
    ASSERT_TRUE(CALC_RegisterMainSteps(Calcs));
    // A second registration is refused while the first is in force, until
    // CALC_UnregisterMainSteps.
    EXPECT_FALSE(CALC_RegisterMainSteps(Calcs)); // once only

    const struct
    {
        int32_t Code;
        const char* Reached;
    } cases[] = {{CALC_DM_GENMAP, "DM"},
                 {CALC_HF_GENMAP, "HF"},
                 {CALC_AM_GENMAP, "calc.AM.GenMap"},
                 {CALC_TN_GENMAP, "calc.TN.GenMap"},
                 {CALC_LM_GENMAP, "calc.LM.GenMap"},
                 {CALC_TX_GENMAP, "calc.TX.GenMap"},
                 {CALC_MASKGEN, "calc_MaskGen_ProcessList"},
                 {CALC_ALPHA_LAYERLIST, "alpha layers"},
                 {CALC_ALPHA_GENMAPS, "alpha maps"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Code);
        Calls.clear();
        EXPECT_TRUE(Group().Calc().Run(c.Code, nullptr));
        // Exactly one name per code. No backup shows up, as the plug-in is not installed, and the
        // light map adds no normals, as those present are valid.
        EXPECT_EQ(Calls, std::vector<std::string>{c.Reached});
    }

    // The steps run on the calculation thread as well.
    Calls.clear();
    ASSERT_TRUE(Group().Calc().Begin(CALC_TX_GENMAP));
    // The stand writes to Calls on the calculation thread without a lock, so the test may read it
    // only after joining.
    Group().Calc().Join();
    EXPECT_EQ(Calls, std::vector<std::string>{"calc.TX.GenMap"});
    CALC_UnregisterMainSteps();
    // After unregistering, the code that worked a moment ago no longer runs a step.
    EXPECT_FALSE(Group().Calc().Run(CALC_TX_GENMAP, nullptr));
}
