#pragma once
// The maps' shell of the tests: a settable compactor state (expand unless set
// otherwise), tile formats from functions the test sets, and, when Project is
// set, a project folder whose progress calls are recorded, and the delay
// points passed to Point when it is set. Base is the
// shell the rest comes from: the defaults, or the host's for tests that use
// the format lists. Header-only: only tests that link the map library use it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "maps/MapsShell.h"

namespace m4tr::test
{
template <class Base = CMapsShellDefaults>
class TestMapsShell : public Base
{
public:
    using DefaultFormatFn = std::function<std::shared_ptr<CMosaicTileFormat>(const std::string&, int)>;
    using FormatByExtFn =
        std::function<std::shared_ptr<CMosaicTileFormat>(const std::string&, int, const std::string&)>;

    bool GetCompactorState(int& state) override
    {
        if (!HasState.load())
            return false;
        state = State.load();
        return true;
    }
    bool HasProject() override { return Project; }
    std::string GetProjectFolder() override { return Folder; }
    void StartProgress(const std::string& title, const std::string& stage) override
    {
        Record(title + "|" + stage);
    }
    void EndProgress(const std::string& next) override { Record(next); }
    std::shared_ptr<CMosaicTileFormat> DefaultTileFormat(const std::string& mapName, int type) override
    {
        return Default ? Default(mapName, type) : Base::DefaultTileFormat(mapName, type);
    }
    std::shared_ptr<CMosaicTileFormat> TileFormatByExt(const std::string& mapName, int type,
                                                       const std::string& ext) override
    {
        return ByExt ? ByExt(mapName, type, ext) : Base::TileFormatByExt(mapName, type, ext);
    }
    void TestPoint(const char* point) override
    {
        if (Point)
            Point(point);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

    std::atomic<int> State{1};
    std::atomic<bool> HasState{true};
    bool Project = false;
    std::string Folder;
    DefaultFormatFn Default;
    FormatByExtFn ByExt;
    // Set while no map work runs.
    std::function<void(const char* point)> Point;

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(call);
    }
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};
} // namespace m4tr::test
