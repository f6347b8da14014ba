#pragma once
// What map storage needs of the layers above it (the project, progress
// windows, the format lists), as small interfaces those layers install at
// start-up. Each is set once on the user-interface thread before any map
// work; tests install their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMosaicTileFormat;

// The project's memory compactor state: -1 purge, 0 hold, 1 expand.
class ICompactorStateSource
{
public:
    virtual ~ICompactorStateSource() = default;
    virtual int GetCompactorState() = 0;
};
void maps_SetCompactorStateSource(ICompactorStateSource* source);
ICompactorStateSource* maps_GetCompactorStateSource();

// A progress box; false from SetPos means the user cancelled.
class IMapProgressBox
{
public:
    virtual ~IMapProgressBox() = default;
    virtual bool SetPos(int64_t pos) = 0;
    virtual void SetText(const std::string& text) = 0;
};

// The running calculation's progress and the general progress boxes.
class IMapProgressHost
{
public:
    virtual ~IMapProgressHost() = default;
    // True while the project runs a calculation.
    virtual bool IsCalcRunning() = 0;
    virtual void BeginCalcStage(const std::string& text) = 0;
    // False once the user has aborted.
    virtual bool SetCalcProgress(int64_t count, int64_t total) = 0;
    virtual void EndCalcStage() = 0;
    virtual std::unique_ptr<IMapProgressBox> OpenProgressBox(const std::string& text, int64_t maximum, unsigned style) = 0;
};
void maps_SetProgressHost(IMapProgressHost* host);
IMapProgressHost* maps_GetProgressHost();

// The default tile format of a map name and type (the format lists).
using TileFormatProvider = std::function<std::shared_ptr<CMosaicTileFormat>(const std::string& mapName, int type)>;
void maps_SetDefaultTileFormatProvider(TileFormatProvider provider);
std::shared_ptr<CMosaicTileFormat> maps_GetDefaultTileFormat(const std::string& mapName, int type);

// A test-only delay point: tests install a hook to force an interleaving of
// threads at a named point. Null (the default) costs one atomic load.
using MapsTestHook = void (*)(const char* point);
void maps_SetTestHook(MapsTestHook hook);
void maps_TestPoint(const char* point);
