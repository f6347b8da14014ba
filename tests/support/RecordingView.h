#pragma once
// A project view that shows nothing and records what it was asked: the
// maps shown and edited, refreshes, buffer redraws and the water mix flags.
// Safe to call from the calculation thread.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "project/model/ProjectShell.h"

namespace m4tr::test
{
class RecordingView final : public IProjectView
{
public:
    bool ShowMap(const std::string& name, bool, bool) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Shown.push_back(name);
        return true;
    }
    bool OnToolsEditActive(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Edited.push_back(name);
        return true;
    }
    void Refresh(bool rebuild) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Refreshes.push_back(rebuild);
    }
    bool RedrawBufferThreadProc() override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++BufferRedraws;
        return true;
    }
    void SetWaterMixFlags(bool salinity, bool waterTable) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        MixFlags = salinity && waterTable;
    }
    int GetDisplayType() override { return Display.load(); }
    void FlagMapRedrawRegion(int x1, int y1, int x2, int y2, bool) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Regions.push_back({x1, y1, x2, y2});
    }
    std::vector<std::string> ShownMaps()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Shown;
    }

    std::mutex Mutex;
    std::vector<std::string> Shown, Edited;
    std::vector<bool> Refreshes;
    int BufferRedraws = 0;
    std::atomic<int> Display{0};
    std::vector<std::array<int, 4>> Regions;
    bool MixFlags = false;
};
} // namespace m4tr::test
