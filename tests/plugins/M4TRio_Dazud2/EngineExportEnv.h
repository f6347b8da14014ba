#pragma once
// The engine-export plug-ins loaded through the extension manager into a
// project test, with the height-file and image formats they save through.
// Program starts of the Atlas plug-in are recorded, never made: the
// recorder plays the engine by writing the console log it would write.
#include <dlfcn.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ImportPluginEnv.h"
#include "calc/CalcWrapper.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "vars/SettingsTree.h"

namespace engine_export_test
{
namespace fs = std::filesystem;

struct RecordedStart
{
    std::vector<std::string> Argv;
    std::string WorkingDir;
    bool LogExisted = false;
};

class StartRecorder
{
  public:
    static bool Record(void* context, const char* const* argv, const char* workingDir)
    {
        auto* self = static_cast<StartRecorder*>(context);
        RecordedStart start;
        for (; argv && *argv; ++argv)
            start.Argv.emplace_back(*argv);
        start.WorkingDir = workingDir ? workingDir : "";
        const fs::path log = fs::path(start.WorkingDir) / "console.log";
        start.LogExisted = fs::exists(log);
        // What the engine writes when its build went through.
        std::ofstream(log, std::ios::binary) << self->LogText;
        std::lock_guard<std::mutex> lock(self->Mutex);
        self->Starts.push_back(start);
        return true;
    }
    std::vector<RecordedStart> Taken()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Starts;
    }
    std::string LogText = "Atlas build...\nBuild complete!\n";

  private:
    std::mutex Mutex;
    std::vector<RecordedStart> Starts;
};

class EngineExportTest : public m4tr::test::ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        // The calculations the plug-ins call by name, before the plug-ins
        // bind to the host.
        static const bool calc = HOSTFN_GetProvided("calc.map.CopyArea") || CALC_RegisterHostFunctions();
        ASSERT_TRUE(calc);
        LoadPlugins({"M4TRio_RawHF", "M4TRio_Image", "M4TRio_Dazud2", "M4TRio_OpenSim"});
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* root : {"Local", "Presets"})
        {
            CVar* pRoot = nullptr;
            if (!SettingsTree().GetItemA(root, &pRoot))
            {
                ASSERT_TRUE(SettingsTree().Create(VarID_varlist, root, &pRoot));
            }
        }
        ASSERT_TRUE(Group().InitGroup());
        m_Atlas = dlopen((Env.Env.Root() / "ext" / "M4TRio_Dazud2_x64.qel").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_Atlas, nullptr);
        auto* set = reinterpret_cast<void (*)(bool (*)(void*, const char* const*, const char*), void*)>(
            dlsym(m_Atlas, "M4TRio_Dazud2_SetProgramStarter"));
        ASSERT_NE(set, nullptr);
        set(&StartRecorder::Record, &Starts);
    }
    void TearDown() override
    {
        if (m_Atlas)
        {
            JoinWatch();
            dlclose(m_Atlas);
        }
        SettingsTree().DeleteItemA("Presets");
        ImportPluginTest::TearDown();
    }

    // Waits for the console watch of the last build started.
    void JoinWatch()
    {
        if (auto* join = reinterpret_cast<void (*)()>(dlsym(m_Atlas, "M4TRio_Dazud2_JoinWatch")))
            join();
    }

    // A project height field with z(x, y) = base + step * (x + y).
    CMapWrap* MakeHF(int nx, int ny, float base = 0.0f, float step = 0.0f, float scale = 10.0f)
    {
        CMapWrap* pOld = nullptr;
        if (GetMap("HF", &pOld) && pOld->IsInitialised())
            pOld->FreeMap(false);
        CMapWrap* pHF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        EXPECT_NE(pHF, nullptr);
        if (!pHF)
            return nullptr;
        pHF->SetHorizScale(scale);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const float z = base + step * static_cast<float>(x + y);
                EXPECT_TRUE(pHF->SetPixel(x, y, &z));
            }
        pHF->SetMapFlag(MAPFLAG_READY, true);
        return pHF;
    }

    static bool SetLocal(const char* path, const std::string& text)
    {
        return SetAppValue((std::string("Local.") + path).c_str(), VarID_string, &text);
    }

    fs::path Root() const { return Env.Env.Root(); }

    StartRecorder Starts;

  private:
    void* m_Atlas = nullptr;
};
} // namespace engine_export_test
