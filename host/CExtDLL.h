#pragma once
// One plug-in library loaded into the host (the data of a variable of type id
// 500 in "Extensions.DllHandles", named after the plug-in; that variable is
// the plug-in's hID). The record loads the library by absolute path, checks
// the interface version, binds the entry points, starts the plug-in, forwards
// map file operations to its format hooks and finally shuts it down and
// releases the library.
#include <cstdint>
#include <ctime>
#include <string>

#include "host/MapFormatPlugins.h"
#include "host/qel_api.h"

class CExtManager;
class CVar;
struct MosaicTile;

class CExtDLL final : public IMapFormatPlugin
{
public:
    CExtDLL() = default;
    // Shuts the plug-in down when it is still loaded.
    ~CExtDLL() override;
    CExtDLL(const CExtDLL&) = delete;
    CExtDLL& operator=(const CExtDLL&) = delete;

    // The variable (type id 500) that holds this record: the plug-in's hID.
    [[nodiscard]] bool SetHandleVar(CVar* pVar);
    CVar* GetHandleVar() const { return m_pHandleVar; }
    // The manager whose registries the plug-in uses; told when the library
    // goes, so that nothing keeps pointing into it.
    void SetManager(CExtManager* pManager) { m_pManager = pManager; }
    CExtManager* GetManager() const { return m_pManager; }

    // Loads, checks and starts the plug-in at path (made absolute here).
    // silentError sends the load errors to the event log instead of the error
    // report; the final "failed to initialise" report is always made.
    [[nodiscard]] bool LoadDLL(const char* path, bool silentError);
    [[nodiscard]] bool InitPlugin();
    // The address of an export, or null (reported without a library).
    void* LoadProc(const char* exportName) const;
    // Calls the plug-in's shutdown and unload entry points, unregisters what
    // points into the library and releases it. Does nothing when not loaded.
    void Shutdown();
    bool IsLoaded() const { return m_hLib != nullptr; }

    // Format hooks (map variable: type id 60, format variable: type id 100).
    // With storeFlag the map remembers the file and the format as its own.
    // A load into a map that holds pixels reads into a separate map first, so
    // a failed load leaves the map as it was.
    [[nodiscard]] bool SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool storeFlag,
                     bool showProgress) override;
    [[nodiscard]] bool LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar, bool storeFlag,
                     bool showProgress) override;
    [[nodiscard]] bool SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) override;
    [[nodiscard]] bool LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar) override;

    const std::string& GetPath() const { return m_Path; }
    // The file name part of the path (or of the path being loaded).
    std::string GetFileName() const;
    const std::string& GetFileVersion() const { return m_FileVersion; }
    int32_t GetFileSize() const { return m_FileSize; }
    const std::string& GetApiVersion() const { return m_ApiVersion; }
    int64_t GetLastWriteTime() const { return m_LastWriteTime; }
    // The plug-in's name: the name of its handle variable.
    std::string GetName() const;

    bool HasLoadMapHook() const { return m_pLoadMapFile || m_pLoadMapFile2; }
    bool HasSaveMapHook() const { return m_pSaveMapFile || m_pSaveMapFile2; }

private:
    void Fail(const std::string& text, bool silent) const;
    void ClearEntryPoints();
    void* BindProc(std::initializer_list<const char*> names) const;

    std::string m_Path;
    std::string m_LoadingPath; // the path while a load is under way
    std::string m_FileVersion;
    int32_t m_FileSize = 0;
    std::string m_ApiVersion;
    int64_t m_LastWriteTime = 0;
    CVar* m_pHandleVar = nullptr;
    CExtManager* m_pManager = nullptr;
    void* m_hLib = nullptr;

    qelInitAPI_fn m_pInitAPI = nullptr;
    qelInitPlugin_fn m_pInitPlugin = nullptr;
    qelShutdown_fn m_pShutdown = nullptr;
    qelUnloadAPI_fn m_pUnloadAPI = nullptr;
    qelGetApiVersion_fn m_pGetApiVersion = nullptr;
    qelSaveMapFile_fn m_pSaveMapFile = nullptr;
    qelLoadMapFile_fn m_pLoadMapFile = nullptr;
    qelSaveMapFile2_fn m_pSaveMapFile2 = nullptr;
    qelLoadMapFile2_fn m_pLoadMapFile2 = nullptr;
    qelSaveTileFile_fn m_pSaveTileFile = nullptr;
    qelLoadTileFile_fn m_pLoadTileFile = nullptr;
};

// The plug-in type (500) for the type factory.
[[nodiscard]] bool HOST_RegisterPluginType();

// Handle conversions at the plug-in boundary. A handle is an entry of the
// process's handle table, never an address: FromHandle and TileFromHandle
// are the only ways back to an object, and a non-null handle that names no
// live object of the kind is refused there and reported once for the raw
// function being run (RawCallScope).
qelVar ToHandle(CVar* pVar);
CVar* FromHandle(qelVar hVar);
struct MosaicTile;
qelTile ToTileHandle(MosaicTile* pTile);
MosaicTile* TileFromHandle(qelTile hTile);

// Names the raw function that a plug-in called, for the report of a refused
// handle, while it runs; scopes nest.
class RawCallScope
{
public:
    explicit RawCallScope(const char* function) noexcept;
    ~RawCallScope();
    RawCallScope(const RawCallScope&) = delete;
    RawCallScope& operator=(const RawCallScope&) = delete;

private:
    const char* m_Previous;
    bool m_PreviousReported;
};
