#pragma once
// The fixture of the project tests: a temporary user environment with the
// event log open, the application's project object "Map group", and
// recorders for the view, the progress window, the document, sounds and the
// registered functions that the project calls by name.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CM4TRApp.h"
#include "host/FunctionCalls.h"
#include "platform/Sound.h"
#include "project/calllist/COrvelEngine.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectAppShell.h"
#include "project/model/ProjectHostShell.h"
#include "project/model/ProjectMapsShell.h"
#include "project/model/ProjectShell.h"
#include "support/LogEnv.h"
#include "support/RecordingView.h"
#include "support/TestProjectShell.h"

namespace m4tr::test
{
// Registers the types and the engine's built-ins once per process.
void EnsureProjectRegistered();

class RecordingProgressWindow final : public ICalcProgressWindow
{
public:
    void ShowDlg() override { Log("ShowDlg"); }
    void ResetProgress() override { Log("ResetProgress"); }
    void SetTitle(const std::string& title) override { Log("SetTitle:" + title); }
    void SetShowFlags(bool bar, bool time) override
    {
        Log(std::string("SetShowFlags:") + (bar ? "1" : "0") + (time ? "1" : "0"));
    }
    void SetGridPalette(int palette) override { Log("SetGridPalette:" + std::to_string(palette)); }
    void SetDisplayMode(int mode) override { Log("SetDisplayMode:" + std::to_string(mode)); }
    void SetWanted(bool wanted) override { Log(wanted ? "Wanted" : "NotWanted"); }
    bool IsShown() override { return true; }
    void RequestClose() override { Log("RequestClose"); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Log_;
    }
    // Whether the window got that call ("SetTitle:<title>", "SetDisplayMode:2").
    bool Saw(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return std::find(Log_.begin(), Log_.end(), call) != Log_.end();
    }

private:
    void Log(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Log_.push_back(text);
    }
    std::mutex Mutex;
    std::vector<std::string> Log_;
};

class RecordingDocument final : public IProjectDocument
{
public:
    void SetPathName(const std::string& path) override { Calls.push_back("SetPathName:" + path); }
    void SetTitle(const std::string& title) override { Calls.push_back("SetTitle:" + title); }
    void DeleteContents() override { Calls.push_back("DeleteContents"); }
    void OnNewDocument() override { Calls.push_back("OnNewDocument"); }
    std::vector<std::string> Calls;
};

class RecordingSound final : public platform::ISoundSink
{
public:
    bool PlaySoundFile(const std::string& path) override { return Record("Play:" + path); }
    bool MessageBeep(unsigned kind) override { return Record("Beep:" + std::to_string(kind)); }
    bool SystemSuspend() override { return Record("Suspend"); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Log;
    }

private:
    bool Record(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Log.push_back(text);
        return true;
    }
    std::mutex Mutex;
    std::vector<std::string> Log;
};

// Registered functions that the project calls by name. Bodies may run on the
// calculation thread.
class FakeRegistry final : public IFunctionRegistry
{
public:
    using Body = std::function<bool(CVar* pArgs, CVar* pRval)>;
    class Func final : public IQelFunc
    {
    public:
        explicit Func(Body body) : m_Body(std::move(body)) {}
        bool CallFunction(CVar* pArgs, CVar* pRval) override { return m_Body(pArgs, pRval); }
        const CVarList* GetArgPrototype() const override { return nullptr; }

    private:
        Body m_Body;
    };

    FakeRegistry() : m_Previous(GetFunctionRegistry()) { SetFunctionRegistry(this); }
    ~FakeRegistry() override { SetFunctionRegistry(m_Previous); }
    void Add(const std::string& name, Body body) { m_Functions[name] = std::make_unique<Func>(std::move(body)); }
    void Remove(const std::string& name) { m_Functions.erase(name); }
    IQelFunc* GetQelFunc(const std::string& name) override
    {
        auto it = m_Functions.find(name);
        return it == m_Functions.end() ? nullptr : it->second.get();
    }
    bool DllExists(const std::string&) override { return false; }

private:
    IFunctionRegistry* m_Previous;
    std::map<std::string, std::unique_ptr<Func>> m_Functions;
};

// A one-shot gate: a calculation step waits on it until the test opens it.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_Open; });
    }
    // Marks that the waiting side has arrived, so the test knows the step runs.
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Arrived = true;
        m_Cv.notify_all();
    }
    void WaitArrived()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_Arrived; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Open = false;
    bool m_Arrived = false;
};

class ProjectTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CMapGroup& Group() { return *MapGroupOrNull(); }
    // The error reports so far, as the log window got them (without the line
    // break it adds).
    std::vector<std::string> Errors();
    bool HasError(const std::string& text);
    // True when any error report contains the text.
    bool ErrorContains(const std::string& part);
    bool LogContains(const std::string& part) { return Env.ReadLog().find(part) != std::string::npos; }
    // The recent-projects list as name=path, most recent first.
    static std::vector<std::string> RecentProjects();
    // Creates an initialised RAM map of the project.
    CMapWrap* MakeMap(const char* name, int nx = 8, int ny = 8, int type = 20);
    // Adds a climate of that name to the application's library.
    void AddAppClimate(const std::string& name);
    // Points the resources folder at a fresh folder and returns it.
    std::string MakeResources();

    LogEnv Env;
    // The project as map storage sees it, with stand-ins for the clamp and
    // the resample where a test sets them.
    struct MapsShell : CProjectMapsShell
    {
        bool ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress) override
        {
            return Clamp ? Clamp(pMap, minAlt, maxAlt, showProgress)
                         : CProjectMapsShell::ClampMap(pMap, minAlt, maxAlt, showProgress);
        }
        bool ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags) override
        {
            return Resample ? Resample(pSrc, pDst, nx, ny, flags)
                            : CProjectMapsShell::ResampleMap(pSrc, pDst, nx, ny, flags);
        }
        std::function<bool(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)> Clamp;
        std::function<bool(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)> Resample;
    } ShellForMaps;
    // The project as the application layer sees it.
    CProjectAppShell ShellForApp;
    // The project as the plug-in host sees it: plug-ins reach its map files.
    CProjectHostShell ShellForHost;
    // The project's windows: the recorders below.
    TestProjectShell Shell;
    RecordingView View;
    RecordingProgressWindow Progress;
    RecordingDocument Document;
    RecordingSound Sound;
    FakeRegistry Registry;
};
} // namespace m4tr::test
