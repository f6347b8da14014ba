// The new-project wizard's whole calculation for its recommended project
// type (a design map inflated to the height field), every map ticked in the
// calculation queue and every pane left at its defaults, with the mosaics the
// large walk makes: a 4096² height field (--pipeline_size=N for another
// multiple of 512) in tiles of 512, and so the attributes, normals, light
// and texture maps. The steps run in the queue's order on this thread, as
// the calculation thread runs them: design map, height field (through the
// design-inflation plug-in), water (flooding and water table), attributes,
// normals, light map, texture.
//
// One run (it takes minutes at 4096²). Each step prints its wall time, the
// processor time of the whole process over it divided by that wall time
// (the mean number of busy threads), the most threads seen running at once,
// and the time in which at most one thread ran, in all and its longest
// stretch (sampled every 5 ms from /proc); the counters of the benchmark row
// carry the same figures, and the total. A closing line gives each step's
// one-thread time as a share of the total, marking those above 10 %. The settings are those the
// wizard's panes commit with their defaults (ui/wizard/panes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "BenchPluginHost.h"
#include "BenchProject.h"
#include "app/ResourceLibraries.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "base/ProgramState.h"
#include "calc/steps/StepRegistration.h"
#include "project/thread/CCalcThread.h"
#include "project/thread/OrchestrationSteps.h"

namespace fs = std::filesystem;

namespace
{
int g_Size = 4096;

// Threads of this process in the running state right now.
int RunningThreads()
{
    int running = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return 0;
    while (const dirent* e = ::readdir(dir))
    {
        if (e->d_name[0] == '.')
            continue;
        char path[320];
        std::snprintf(path, sizeof(path), "/proc/self/task/%s/stat", e->d_name);
        std::FILE* f = std::fopen(path, "r");
        if (!f)
            continue;
        char buf[512];
        const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // The state follows the closing parenthesis of the thread's name.
        const char* close = std::strrchr(buf, ')');
        if (close && close[1] == ' ' && close[2] == 'R')
            ++running;
    }
    ::closedir(dir);
    return running;
}

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The threads of the process seen running while it lives, sampled every
// few milliseconds from another thread: the most at once, and the stretches
// in which at most one ran (the step's own thread, its workers idle): their
// sum and the longest of them. An average of busy threads over a step hides
// such a stretch behind the parallel rest of it.
class ThreadSampler
{
  public:
    static constexpr auto kPeriod = std::chrono::milliseconds(5);

    ThreadSampler()
        : m_Thread([this] {
              using Clock = std::chrono::steady_clock;
              Clock::time_point last = Clock::now();
              bool single = false; // the last sample saw at most one running
              while (!m_Stop.load())
              {
                  // The sampler itself is one of them while it reads.
                  const int now = std::max(0, RunningThreads() - 1);
                  const Clock::time_point at = Clock::now();
                  m_Max = std::max(m_Max, now);
                  // The time since the last sample counts as one-thread only
                  // when both ends of it saw one thread or none.
                  if (single && now <= 1)
                  {
                      const double span = std::chrono::duration<double>(at - last).count();
                      m_Stretch += span;
                      m_OneThread += span;
                      m_Longest = std::max(m_Longest, m_Stretch);
                  }
                  else
                      m_Stretch = 0.0;
                  single = now <= 1;
                  last = at;
                  std::this_thread::sleep_for(kPeriod);
              }
          })
    {
    }
    ~ThreadSampler() { Stop(); }
    void Stop()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // After Stop.
    int MostRunning() const { return m_Max; }
    double OneThreadSeconds() const { return m_OneThread; }
    double LongestOneThreadSeconds() const { return m_Longest; }

  private:
    std::atomic<bool> m_Stop{false};
    int m_Max = 0;
    double m_Stretch = 0.0;
    double m_OneThread = 0.0;
    double m_Longest = 0.0;
    std::thread m_Thread;
};

template <typename T> bool Put(const char* key, VarID id, const T& value)
{
    return Bench_Project().Settings().Set(key, id, &value);
}

// What the panes commit with their defaults, for a square height field of
// g_Size with every map a mosaic of 512² tiles.
bool CommitWizardDefaults()
{
    const int32_t ratio = 64;
    const int32_t dm = g_Size / ratio;
    const int32_t tile = 512;
    const int32_t one = 1;
    const uint8_t sun[3] = {255, 240, 210}, amb[3] = {230, 245, 255}, spec[3] = {255, 255, 255};
    const float absRGB[3] = {20.0f, 50.0f, 100.0f};
    bool ok = Put("HF.nx", VarID_int, int32_t{g_Size}) && Put("HF.ny", VarID_int, int32_t{g_Size}) &&
              Put("WrapFlag", VarID_bool, false) && Put("HF.HorizScale", VarID_float, 10.0f) &&
              Put("HF.MosaicFlag", VarID_bool, true) && Put("HF.MosaicSize", VarID_int, tile);
    ok = ok && Put("DM.Algorithm", VarID_string, std::string("PeakDM")) &&
         Put("HF.Algorithm", VarID_string, std::string("InflateDM64")) && Put("DM.HF_in_DM", VarID_int, ratio) &&
         Put("DM.nx", VarID_int, dm) && Put("DM.ny", VarID_int, dm);
    ok = ok && Put("DM.SeaLand", VarID_int, int32_t{75}) && Put("DM.FlatSteep", VarID_int, int32_t{50}) &&
         Put("DM.FeatureScale", VarID_int, int32_t{50}) && Put("DM.FracRough", VarID_int, int32_t{50}) &&
         Put("DM.PeakRough", VarID_int, int32_t{50}) && Put("DM.Cliffs", VarID_int, int32_t{50}) &&
         Put("DM.Erosion", VarID_int, int32_t{5}) && Put("DM.Lakes", VarID_int, int32_t{25}) &&
         Put("DM.Climate", VarID_string, std::string("Temperate"));
    ok = ok && Put("WM.FloodAll.ClearFlag", VarID_bool, false) && Put("WM.FloodAll.WplaneFlag", VarID_bool, false) &&
         Put("WM.FloodAll.WplaneLevel", VarID_float, 0.0f) && Put("WM.FloodAll.WplaneType", VarID_int, int32_t{0}) &&
         Put("WM.FloodAll.SeaFlag", VarID_bool, true) && Put("WM.FloodAll.LakesFlag", VarID_bool, true) &&
         Put("WM.FloodAll.WtableFlag", VarID_bool, true);
    // The water-table pane's parameters.
    ok = ok && Put("WM.Wtable.nIter", VarID_int, int32_t{3}) && Put("WM.Wtable.ClearWtableBeforeCalc", VarID_bool, false) &&
         Put("WM.Wtable.Wtable.MaxDepth", VarID_float, 100.0f) && Put("WM.Wtable.Wtable.RiseParam", VarID_float, 0.8f) &&
         Put("WM.Wtable.Wtable.FallParam", VarID_float, 0.98f) && Put("WM.Wtable.Wtable.LossParam", VarID_float, 10.0f) &&
         Put("WM.Wtable.Wtable.Tolerance", VarID_float, 0.01f) && Put("WM.Wtable.Salin.EnableFlag", VarID_bool, true) &&
         Put("WM.Wtable.Salin.LossParam", VarID_float, 5.0f) && Put("WM.Wtable.Salin.GradExpon", VarID_float, 0.05f) &&
         Put("WM.Wtable.Salin.LakeLoss", VarID_float, 0.0f) && Put("WM.Wtable.Salin.Tolerance", VarID_float, 0.0005f);
    ok = ok && Put("AM.Climate", VarID_string, std::string("Temperate")) && Put("AM.AM_in_HF", VarID_int, one) &&
         Put("AM.MosaicFlag", VarID_bool, true) && Put("AM.MosaicSize", VarID_int, tile);
    ok = ok && Put("TN.BumpMapping", VarID_bool, true) && Put("TN.TangentFlag", VarID_bool, false) &&
         Put("TN.TN_in_HF", VarID_int, one) && Put("TN.MosaicFlag", VarID_bool, true) &&
         Put("TN.MosaicSize", VarID_int, tile);
    ok = ok && Bench_Project().Settings().Set("LM.Sun", VarID_colour, sun) &&
         Bench_Project().Settings().Set("LM.Amb", VarID_colour, amb) &&
         Bench_Project().Settings().Set("LM.Spec", VarID_colour, spec) && Put("LM.Azim", VarID_float, 0.0f) &&
         Put("LM.Elev", VarID_float, 30.0f) && Put("LM.Brightness", VarID_float, 1.0f) &&
         Put("LM.SunAmbRatio", VarID_float, 0.75f) && Put("LM.UseWM", VarID_bool, true) &&
         Put("LM.ShadowFlag", VarID_bool, true) && Put("LM.SpecularFlag", VarID_bool, true) &&
         Put("LM.RecalcShadowFlag", VarID_bool, false) && Put("LM.BumpMapping", VarID_bool, false) &&
         Put("LM.MosaicFlag", VarID_bool, true) && Put("LM.MosaicSize", VarID_int, tile) &&
         Put("LM.LM_in_HF", VarID_int, one) && Bench_Project().Settings().Set("LM.AbsRGB", VarID_vector3f, absRGB) &&
         Put("LM.DoFresnel", VarID_bool, true) && Put("LM.DefaultTx", VarID_float, 1.0f);
    ok = ok && Put("TX.UseLM", VarID_bool, true) && Put("TX.UseTX", VarID_bool, true) &&
         Put("TX.UseStrata", VarID_bool, true) && Put("TX.TX_in_HF", VarID_int, one) &&
         Put("TX.MosaicFlag", VarID_bool, true) && Put("TX.MosaicSize", VarID_int, tile) &&
         Put("TX.MaxRadAA", VarID_int, int32_t{4});
    return ok;
}

struct Step
{
    const char* Name;
    int32_t Code;
};
// The calculation queue's order (project/thread/AutoComplete.cpp).
constexpr Step kSteps[] = {
    {"DM", CALC_DM_GENMAP}, {"HF", CALC_HF_GENMAP}, {"WM", CALC_WM_FLOODALL}, {"AM", CALC_AM_GENMAP},
    {"TN", CALC_TN_GENMAP}, {"LM", CALC_LM_GENMAP}, {"TX", CALC_TX_GENMAP},
};

bench_plugins::PluginHost* g_Host = nullptr;

void BM_WizardPipeline(benchmark::State& state)
{
    CMapGroup& group = Bench_Project();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!group.FreeGroup(true) || !group.InitGroup() || !CommitWizardDefaults() ||
            !group.SetProjectPath((g_Host->Root() / "project" / "Pipeline.proj").c_str()) ||
            (group.nClimates() == 0 && !group.AddClimateByName("Temperate")))
        {
            g_Host->PrintLog();
            state.SkipWithError("cannot set up the project");
            return;
        }
        state.ResumeTiming();
        double total = 0.0;
        double oneThread[std::size(kSteps)] = {};
        for (size_t k = 0; k < std::size(kSteps); ++k)
        {
            const Step& step = kSteps[k];
            const double cpu0 = CpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            ThreadSampler sampler;
            const bool ok = group.Calc().Run(step.Code, nullptr);
            sampler.Stop();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double busy = wall > 0.0 ? (CpuSeconds() - cpu0) / wall : 0.0;
            total += wall;
            if (!ok)
            {
                g_Host->PrintLog();
                state.SkipWithError((std::string("step ") + step.Name + " failed").c_str());
                return;
            }
            oneThread[k] = sampler.OneThreadSeconds();
            std::printf("  step %-2s %9.3f s   busy threads %5.2f   most running %3d   one thread %8.3f s, longest "
                        "%8.3f s\n",
                        step.Name, wall, busy, sampler.MostRunning(), oneThread[k], sampler.LongestOneThreadSeconds());
            std::fflush(stdout);
            state.counters[std::string(step.Name) + "_s"] = wall;
            state.counters[std::string(step.Name) + "_busy"] = busy;
            state.counters[std::string(step.Name) + "_peak"] = sampler.MostRunning();
            state.counters[std::string(step.Name) + "_1thread_s"] = oneThread[k];
            state.counters[std::string(step.Name) + "_1thread_longest_s"] = sampler.LongestOneThreadSeconds();
        }
        std::printf("  total    %9.3f s\n", total);
        // Each step's time on at most one thread as a share of the whole
        // calculation, against the limit of 10 %.
        std::printf("  one thread, share of the total:");
        for (size_t k = 0; k < std::size(kSteps); ++k)
        {
            const double share = total > 0.0 ? 100.0 * oneThread[k] / total : 0.0;
            std::printf("  %s %.1f %%%s", kSteps[k].Name, share, share > 10.0 ? " (over 10 %)" : "");
        }
        std::printf("\n");
        state.counters["total_s"] = total;
    }
    state.counters["workers"] = threadman_GetWorkerCount();
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--pipeline_size=", 16) == 0)
            g_Size = std::atoi(argv[i] + 16);
        else
            args.push_back(argv[i]);
    }
    if (g_Size < 512 || g_Size % 512 != 0)
    {
        std::fprintf(stderr, "--pipeline_size must be a multiple of 512\n");
        return 2;
    }
    int count = static_cast<int>(args.size());
    // The calculations the plug-in calls by name, in the host's table before
    // the extension manager hands that table out.
    if (!APP_RegisterClimateTypes() || !CALC_RegisterHostFunctions())
        return 1;
    bench_plugins::PluginHost host("pipeline", {"M4TRio_Native", "M4TRio_HFF", "M4TRio_Image", "M4TRcalc_DesignInflate"});
    if (!host.Ready())
    {
        host.PrintLog();
        return 1;
    }
    g_Host = &host;
    // The program's delivered climates and materials, from its build folder.
    std::error_code ec;
    fs::create_directory_symlink(fs::path(M4TR_PROGRAM_DIR) / "Settings (default)", host.Root() / "Settings (default)",
                                 ec);
    fs::create_directories(host.Root() / "project");
    Bench_EnsureProject();
    Bench_UseAllCores();
    // The project's map list, as the program's start-up makes it.
    if (!Bench_Project().InitMapList())
        return 1;
    if (!PROJECT_RegisterOrchestrationSteps() || !CALC_RegisterSteps())
        return 1;
    // Read in place: no copy into the user's folder.
    const std::string resources = (fs::path(M4TR_PROGRAM_DIR) / "Resources (default)").string();
    if (!SetAppValue("Paths.M4TR.Resources", VarID_string, &resources))
        return 1;
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData))
        return 1;
    theApp().MaterialList = static_cast<CVarList*>(pData);
    Bench_EnsureClimateList();
    LoadMaterialIni();
    LoadClimateIni();
    if (FindAppClimate("Temperate") < 0)
    {
        std::fprintf(stderr, "the delivered climates are missing (build the program's resources)\n");
        host.PrintLog();
        return 1;
    }
    // The calculations run in a started program: the tile caches follow
    // the memory load, not the hold they keep while the program starts.
    ProgramState().InitComplete = true;
    benchmark::RegisterBenchmark("BM_WizardPipeline", BM_WizardPipeline)
        ->Arg(g_Size)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ProgramState().InitComplete = false;
    CALC_UnregisterSteps();
    PROJECT_UnregisterOrchestrationSteps();
    return 0;
}
