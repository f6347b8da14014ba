#include "host/CExtDLL.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "base/Version.h"
#include "host/CExtManager.h"
#include "host/CFileConfigTileFormat.h"
#include "host/CProgressBox.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "platform/RegularFile.h"
#include "platform/Time.h"
#include "platform/VersionInfo.h"
#include "vars/CVar.h"
#include "host/HostVarTypes.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The leak check runs at exit: a plug-in unloaded before it, and the toolkit
// and GL driver it alone pulled in, would leave their leaks unnamed (and
// unsuppressible). The thread checker aborts when a library that one of its
// suppressions names (the toolkit's, pulled in by a window plug-in) is
// unloaded. Unloading still runs the plug-in's shutdown; only its mapping
// stays.
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute, resolved form of a path: dlopen then never searches the
// system's library folders, whatever the settings say.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        return path;
    fs::path resolved = fs::weakly_canonical(p, ec);
    return (ec ? p : resolved).string();
}

void* CreateExtDLL()
{
    return new (std::nothrow) CExtDLL();
}
void FreeExtDLL(void* p)
{
    delete static_cast<CExtDLL*>(p);
}

template <typename T>
T AsProc(void* p)
{
    return reinterpret_cast<T>(p);
}
} // namespace

CExtDLL::~CExtDLL()
{
    Shutdown();
}

bool CExtDLL::SetHandleVar(CVar* pVar)
{
    if (!pVar || !pVar->IsType(VarID_ExtDLL))
        return false;
    m_pHandleVar = pVar;
    return true;
}

std::string CExtDLL::GetName() const
{
    return m_pHandleVar ? m_pHandleVar->GetName() : std::string();
}

std::string CExtDLL::GetFileName() const
{
    return FileNamePart(m_Path.empty() ? m_LoadingPath : m_Path);
}

void CExtDLL::Fail(const std::string& text, bool silent) const
{
    if (silent)
        WriteLogStr(text);
    else
        ReportError(text);
}

void* CExtDLL::LoadProc(const char* exportName) const
{
    if (!m_hLib)
        return ReportFailure("CExtDLL::LoadProc", "invalid DLL instance"), nullptr;
    if (!exportName || !*exportName)
        return ReportFailure("CExtDLL::LoadProc", "invalid proc name"), nullptr;
    return ::dlsym(m_hLib, exportName);
}

void* CExtDLL::BindProc(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (void* p = ::dlsym(m_hLib, name))
            return p;
    return nullptr;
}

void CExtDLL::ClearEntryPoints()
{
    m_pInitAPI = nullptr;
    m_pInitPlugin = nullptr;
    m_pShutdown = nullptr;
    m_pUnloadAPI = nullptr;
    m_pGetApiVersion = nullptr;
    m_pSaveMapFile = nullptr;
    m_pLoadMapFile = nullptr;
    m_pSaveMapFile2 = nullptr;
    m_pLoadMapFile2 = nullptr;
    m_pSaveTileFile = nullptr;
    m_pLoadTileFile = nullptr;
}

bool CExtDLL::LoadDLL(const char* path, bool silentError)
{
    if (m_hLib)
        return ReportFailure("CExtDLL::LoadDLL", "DLL instance already exists");
    const std::string filePath = AbsolutePath(path ? path : "");
    m_LoadingPath = filePath;
    const std::string fileName = FileNamePart(filePath);
    // A FIFO would hold the loader (and this thread) until something wrote
    // to it: only a regular file is looked at.
    if (std::string refusal; !platform::NoIrregularFileAt(filePath, refusal))
    {
        Fail("CExtDLL::LoadDLL error:\r\n - " + refusal, silentError);
        m_LoadingPath.clear();
        return false;
    }

    platform::FileVersion version;
    if (platform::ReadFileVersion(filePath, version) == platform::VersionReadResult::Ok)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%d.%d.%d.%d", version.Parts[0], version.Parts[1], version.Parts[2],
                      version.Parts[3]);
        m_FileVersion = text;
        WriteLogStr("Plugin file version: " + m_FileVersion);
    }

    std::error_code ec;
    const auto size = fs::file_size(filePath, ec);
    m_FileSize = ec ? 0 : static_cast<int32_t>(size);
    if (!ec)
        WriteLogStr("Plugin file size: " + std::to_string(m_FileSize) + " bytes");

    struct stat st{};
    if (::stat(filePath.c_str(), &st) == 0)
    {
        m_LastWriteTime = static_cast<int64_t>(st.st_mtime);
        std::tm local{};
        const std::time_t t = st.st_mtime;
        if (::localtime_r(&t, &local))
        {
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
            WriteLogStr(std::string("Plugin last write time: ") + text);
        }
    }

    m_hLib = ::dlopen(filePath.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
    if (!m_hLib)
    {
        const char* err = ::dlerror();
        const std::string reason = err ? err : "";
        const bool exists = fs::exists(filePath, ec);
        std::string text = "CExtDLL::LoadDLL error:\r\n - call to LoadLibrary failed for '" + filePath + "'\r\n - ";
        if (!exists)
            text += "Plugin file not found at specified path.";
        else if (reason.find("cannot open shared object file") != std::string::npos)
            text += "Plugin requires additional dependencies that were not found.\r\n - " + reason;
        else
            text += "dlopen error: " + reason;
        Fail(text, silentError);
        m_LoadingPath.clear();
        return false;
    }

    WriteLogStr("Checking plugin API version:");
    m_pGetApiVersion = AsProc<qelGetApiVersion_fn>(BindProc({"_qelGetApiVersion@0", "qelGetApiVersion"}));
    if (!m_pGetApiVersion)
    {
        Fail("CExtDLL::LoadDLL error:\r\n - cannot find function 'qelGetApiVersion' in plugin '" + filePath + "'",
             silentError);
        return false;
    }
    const char* apiVersion = nullptr;
    try
    {
        apiVersion = m_pGetApiVersion();
    }
    catch (...)
    {
        Fail("CExtDLL::LoadDLL error:\r\n - call to 'qelGetApiVersion' failed with an exception in plugin '" +
                 filePath + "'",
             silentError);
        return false;
    }
    m_ApiVersion = apiVersion ? apiVersion : "";
    WriteLogStr(" - Qelmite " + m_ApiVersion);

    if (CompareVersions(QEL_API_VERSION, m_ApiVersion) == 2)
    {
        Fail("ERROR! Plugin cannot be loaded:\r\n - " + fileName + " uses Qelmite API v" + m_ApiVersion +
                 ", whereas;\r\n - M4TR " + GetVersionStr() + " supports up to Qelmite API v" + QEL_API_VERSION +
                 ".\r\n\r\nPlease upgrade your copy of M4TR to use this plugin.",
             silentError);
        return false;
    }
    if (CompareVersions(QEL_API_VERSION_MIN, m_ApiVersion) == 1)
    {
        Fail("ERROR! Plugin cannot be loaded:\r\n - " + fileName + " uses Qelmite API v" + m_ApiVersion +
                 ", whereas;\r\n - M4TR " + GetVersionStr() + " requires at least Qelmite API v" +
                 QEL_API_VERSION_MIN + ".\r\n\r\nPlease update your plugin to use with this version of M4TR.",
             silentError);
        return false;
    }

    m_pInitAPI = AsProc<qelInitAPI_fn>(BindProc({"_qelInitAPI@16", "qelInitAPI"}));
    m_pInitPlugin = AsProc<qelInitPlugin_fn>(BindProc({"_qelInitPlugin@0", "qelInitPlugin"}));
    m_pShutdown = AsProc<qelShutdown_fn>(BindProc({"_qelShutdown@0", "qelShutdown", "ExtShutdown"}));
    m_pUnloadAPI = AsProc<qelUnloadAPI_fn>(BindProc({"_qelUnloadAPI@0", "qelUnloadAPI"}));
    m_pSaveMapFile = AsProc<qelSaveMapFile_fn>(BindProc({"_qelSaveMapFile@16", "qelSaveMapFile", "ExtSaveMapFile"}));
    m_pLoadMapFile = AsProc<qelLoadMapFile_fn>(BindProc({"_qelLoadMapFile@20", "qelLoadMapFile"}));
    m_pSaveMapFile2 =
        AsProc<qelSaveMapFile2_fn>(BindProc({"_qelSaveMapFile2@20", "qelSaveMapFile2", "ExtSaveMapFile2"}));
    m_pLoadMapFile2 =
        AsProc<qelLoadMapFile2_fn>(BindProc({"_qelLoadMapFile2@24", "qelLoadMapFile2", "ExtLoadMapFile2"}));
    m_pSaveTileFile =
        AsProc<qelSaveTileFile_fn>(BindProc({"_qelSaveTileFile@16", "qelSaveTileFile", "ExtSaveTileFile"}));
    m_pLoadTileFile =
        AsProc<qelLoadTileFile_fn>(BindProc({"_qelLoadTileFile@16", "qelLoadTileFile", "ExtLoadTileFile"}));
    // A plug-in refused here was never started, so its shutdown must not be
    // called later either: forget what was bound.
    if (!m_pInitAPI)
    {
        ClearEntryPoints();
        Fail("CExtDLL::LoadDLL error:\r\n - cannot find function 'qelInitAPI' in plugin '" + filePath + "'",
             silentError);
        return false;
    }
    if (!m_pInitPlugin)
    {
        ClearEntryPoints();
        Fail("CExtDLL::LoadDLL error:\r\n - cannot find function 'qelexport bool __stdcall qelInitPlugin(void)' in "
             "plugin '" +
                 filePath + "'",
             silentError);
        return false;
    }

    m_Path = filePath;
    WriteLogStr("Initialising plugin...");
    if (InitPlugin())
    {
        WriteLogStr("Plugin '" + fileName + "' initialised OK");
        return true;
    }
    WriteLogStr("Initialisation FAILED");
    Shutdown();
    ReportError("Plugin '" + fileName + "' failed to initialise and has been disabled.");
    return false;
}

bool CExtDLL::InitPlugin()
{
    try
    {
        if (!m_hLib)
            return ReportFailure("CExtDLL::InitPlugin", "invalid DLL instance handle");
        if (!m_pInitAPI)
            return ReportFailure("CExtDLL::InitPlugin", "invalid handle to DLL function 'qelInitAPI'");
        if (!m_pInitPlugin)
            return ReportFailure("CExtDLL::InitPlugin", "invalid handle to DLL function 'qelInitPlugin'");
        CExtManager* pManager = m_pManager ? m_pManager : GetExtManager();
        RawFuncAddr finder = pManager ? pManager->GetFuncHandle("app.GetFuncHandle") : nullptr;
        if (!finder)
            return ReportFailure("CExtDLL::InitPlugin", "invalid handle to DLL function 'GetFuncHandle'");
        if (!m_pInitAPI(reinterpret_cast<qelFindFuncProc>(finder), ToHandle(m_pHandleVar)))
        {
            WriteLogStr("CExtDLL::InitPlugin error:\r\n - call to DLL function 'qelInitAPI' failed");
            return false;
        }
        if (!m_pInitPlugin())
        {
            WriteLogStr("CExtDLL::InitPlugin error:\r\n - call to DLL function 'qelInitPlugin' failed");
            return false;
        }
        return true;
    }
    catch (...)
    {
        ReportError("CExtDLL::InitPlugin exception, skipping");
        return false;
    }
}

void CExtDLL::Shutdown()
{
    if (!m_hLib)
        return;
    const std::string fileName = GetFileName();
    try
    {
        if (m_pShutdown)
        {
            WriteLogStr("CExtDLL::Shutdown - calling Shutdown on '" + fileName + "'");
            m_pShutdown();
        }
        if (m_pUnloadAPI)
        {
            WriteLogStr("CExtDLL::Shutdown - calling UnloadAPI on '" + fileName + "'");
            m_pUnloadAPI();
        }
    }
    catch (...)
    {
        ReportError("CExtDLL::Shutdown exception, skipping");
    }
    // Whatever happened above, nothing may keep pointing into the library
    // once it is released.
    ClearEntryPoints();
    if (CExtManager* pManager = m_pManager)
        pManager->OnPluginUnloading(*this, m_hLib);
    ::dlclose(m_hLib);
    m_hLib = nullptr;
}

bool HOST_RegisterPluginType()
{
    return m4tr::host::RegisterCreateFreeType(VarID_ExtDLL, &CreateExtDLL, &FreeExtDLL);
}

// --- Format hooks ----------------------------------------------------------------

namespace
{
// A progress box lent to a format hook for one call; hidden again when the
// call is over.
class HookProgress
{
public:
    bool Open(const std::string& text)
    {
        if (!m_Var.Create(VarID_progbox, nullptr) || !m_Var.GetDataPtr())
            return false;
        m_pBox = static_cast<CProgressBox*>(m_Var.GetDataPtr());
        m_pBox->SetTitle(text);
        m_pBox->ShowWnd(0);
        return true;
    }
    qelVar Handle() { return m_pBox ? ToHandle(&m_Var) : nullptr; }
    void Close()
    {
        if (m_pBox)
            m_pBox->HideWnd();
        m_pBox = nullptr;
        m_Var.Clear();
    }
    ~HookProgress() { Close(); }

private:
    CVar m_Var;
    CProgressBox* m_pBox = nullptr;
};

// Two mosaics of one layout: tile by tile, a row at a time, each pair of
// tiles locked while it is copied. False when the layouts differ or a tile
// cannot be had.
bool CopyMosaicTiles(CMapWrap& from, CMapWrap& to, int bpp)
{
    if (!from.IsMosaic() || !to.IsMosaic() || from.GetMosaicTileSize() != to.GetMosaicTileSize() ||
        from.GetMosaicTilesX() != to.GetMosaicTilesX() || from.GetMosaicTilesY() != to.GetMosaicTilesY())
        return false;
    for (int ty = 0; ty < from.GetMosaicTilesY(); ++ty)
        for (int tx = 0; tx < from.GetMosaicTilesX(); ++tx)
        {
            if (!from.SetMosaicTileLock(tx, ty, true))
                return false;
            bool ok = to.SetMosaicTileLock(tx, ty, true);
            if (ok)
            {
                const CSubMap* src = from.GetMosaicSubMap(tx, ty);
                CSubMap* dst = to.GetMosaicSubMap(tx, ty);
                ok = src && dst && src->GetWidth() == dst->GetWidth() && src->GetHeight() == dst->GetHeight();
                const size_t rowBytes = ok ? static_cast<size_t>(src->GetWidth()) * static_cast<size_t>(bpp) : 0;
                for (int y = 0; ok && y < src->GetHeight(); ++y)
                {
                    const uint8_t* a = src->GetLinePtr(y);
                    uint8_t* b = dst->GetLinePtr(y);
                    ok = a && b;
                    if (ok)
                        std::memcpy(b, a, rowBytes);
                }
                ok = ok && to.MarkMosaicTileModified(tx, ty);
                to.SetMosaicTileLock(tx, ty, false);
            }
            from.SetMosaicTileLock(tx, ty, false);
            if (!ok)
                return false;
        }
    return true;
}

// Copies the pixels of a loaded map that cannot hand its storage over (a
// file mosaic: its tiles belong to its files) into new storage of the
// target, which must be free.
bool CopyLoadedPixels(CMapWrap& from, CMapWrap& to)
{
    const int nx = from.GetWidth();
    const int ny = from.GetHeight();
    const int tileSize = from.IsMosaic() ? from.GetMosaicTileSize() : 0;
    // Every pixel is written next, so the new storage is not zeroed first.
    if (!to.InitMap2(nx, ny, from.GetMapType(), from.GetHorizScale(), from.GetWrapFlag(), MAPALLOC_NOZERO,
                     tileSize))
        return false;
    const int bpp = from.GetPixelSize();
    if (bpp <= 0 || bpp != to.GetPixelSize())
        return false;
    if (CopyMosaicTiles(from, to, bpp))
        return true;
    if (from.GetAllocMode() == MAPALLOC_RAM && to.GetAllocMode() == MAPALLOC_RAM)
    {
        for (int y = 0; y < ny; ++y)
        {
            const uint8_t* src = from.GetLinePtr(y);
            uint8_t* dst = to.GetLinePtr(y);
            if (!src || !dst)
                return false;
            std::memcpy(dst, src, static_cast<size_t>(nx) * static_cast<size_t>(bpp));
        }
        return true;
    }
    std::vector<uint8_t> pixel(static_cast<size_t>(bpp));
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            if (!from.GetPixel(x, y, pixel.data()) || !to.SetPixel(x, y, pixel.data()))
                return false;
    return true;
}

// Moves what a load put into the separate map over to the caller's map:
// storage, pixels, scale, range, settings and format. The target keeps its
// name and its place in the project. The new storage stands before the
// former goes: storage in memory, a plain block or a virtual mosaic's tiles,
// changes hands whole, a file mosaic is copied tile by tile, each into a map
// aside, which then exchanges storage with the target and frees the
// former. A failure on the way leaves the target as it was.
bool TransferLoadedMap(CMapWrap& from, CMapWrap& to)
{
    uint8_t lo[8] = {};
    uint8_t hi[8] = {};
    const bool range = from.IsMinMaxValid() && from.GetMinMaxAlt(lo, hi);
    // A hand-over takes the file and format along: kept for the copy too.
    const std::string file = from.GetFilePath();
    CMosaicTileFormat* const pFormat = from.GetFormat();
    CMapWrap aside;
    aside.SetName(to.GetName());
    switch (aside.TakeStorage(from))
    {
    case StorageHandOver::Done:
        break;
    case StorageHandOver::NotApplicable:
        if (!CopyLoadedPixels(from, aside))
            return false;
        break;
    case StorageHandOver::Failed:
        return false;
    }
    if (to.ExchangeStorage(aside) != StorageHandOver::Done)
        return false;
    // The former map goes now; one that cannot be let go (a mosaic whose
    // changed tiles cannot be written) comes back, and the load fails.
    if (!aside.FreeMap(true))
    {
        if (to.ExchangeStorage(aside) != StorageHandOver::Done)
            ReportError("CExtDLL::LoadMapFile error:\r\n - the former map '" + to.GetName() +
                        "' could neither be freed nor given back");
        return false;
    }
    to.ClearMipMaps();
    if (CVarList* pTo = to.GetSettings())
    {
        pTo->DeleteAll();
        if (CVarList* pFrom = from.GetSettings())
            pTo->CopyListEx(pFrom);
    }
    if (range)
        to.SetMinMaxAlt(lo, hi);
    if (!file.empty())
        to.SetFilePath(file);
    if (pFormat && pFormat != to.GetFormat())
        to.SetFormat(pFormat);
    return true;
}

bool HoldsTiles(const CMosaicTileFormat* format)
{
    constexpr int kTiles = MAPFORMAT_MOSAIC | MAPFORMAT_LOADTILE | MAPFORMAT_SAVETILE;
    return format && (format->GetFlags() & kTiles) == kTiles;
}

// The format the map's file is in becomes the map's format. A mosaic's
// format is the one its tiles are written in, though: a file format that
// cannot write tiles (a big import split into a mosaic) leaves the mosaic
// with a tile format that can.
void StoreFormat(CMapWrap& map, CVar* pFormatVar)
{
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    if (!format)
        return;
    if (map.IsMosaic() && !HoldsTiles(format.get()))
    {
        if (HoldsTiles(map.GetFormat()))
            return;
        format = CFileConfigTileFormat::FromVar(GetDefaultFormat(nullptr, map.GetMapType()));
        if (!HoldsTiles(format.get()))
        {
            WriteLogStr("CExtDLL::StoreFormat warning:\r\n - no format of the map type can hold the mosaic's tiles");
            return;
        }
    }
    (void)map.SetFormat(format.get()); // reported inside
}

// What is wrong with the arguments of a map or tile file hook, or null: the
// plug-in's procedure, the map variable, the map or tile worked on (noTarget
// names its absence) and the format variable.
const char* FileHookProblem(bool hasProc, CVar* pMapVar, bool hasTarget, const char* noTarget,
                            CVar* pFormatVar)
{
    return !hasProc                                ? "NULL handle to DLL procedure"
           : !pMapVar                              ? "invalid map var wrapper"
           : !hasTarget                            ? noTarget
           : !pFormatVar                           ? "invalid format var wrapper"
           : !pFormatVar->IsType(VarID_FileConfig) ? "format var wrapper is wrong type"
                                                   : nullptr;
}

// The checks a map file's save and load share: the plug-in has the
// procedure, the map variable holds a map and the format variable is a file
// format. The map, or null (reported under the heading).
CMapWrap* CheckMapFileArgs(const char* heading, bool hasProc, CVar* pMapVar, CVar* pFormatVar)
{
    CMapWrap* pMap =
        pMapVar && pMapVar->IsType(VarID_map) ? static_cast<CMapWrap*>(pMapVar->GetDataPtr()) : nullptr;
    const char* problem =
        FileHookProblem(hasProc, pMapVar, pMap != nullptr, "cannot get map handle", pFormatVar);
    if (problem)
        ReportFailureHeaded(heading, problem);
    return problem ? nullptr : pMap;
}
} // namespace

bool CExtDLL::SaveMapFile(CVar* pMapVar, const char* fileName, CVar* pFormatVar, bool storeFlag, bool showProgress)
{
    try
    {
        CMapWrap* pMap = CheckMapFileArgs("CExtDLL::SaveMapFile error", m_pSaveMapFile2 || m_pSaveMapFile,
                                          pMapVar, pFormatVar);
        if (!pMap)
            return false;
        const std::string file = fileName ? fileName : "";
        HookProgress progress;
        if (showProgress && !progress.Open("Saving '" + FileNamePart(file) + "'"))
            return ReportFailureHeaded("CExtDLL::SaveMapFile error", "cannot get progress box data");
        bool ok = false;
        if (m_pSaveMapFile2)
        {
            ok = m_pSaveMapFile2(ToHandle(pMapVar), file.c_str(), ToHandle(pFormatVar), storeFlag, progress.Handle());
            if (!ok)
                WriteLogStr("CExtDLL::SaveMapFile error\r\n - call to DLL function 'SaveMapFile2' failed");
        }
        else
        {
            ok = m_pSaveMapFile(ToHandle(pMapVar), file.c_str(), ToHandle(pFormatVar), progress.Handle());
            if (!ok)
                WriteLogStr("CExtDLL::SaveMapFile error\r\n - call to DLL function 'SaveMapFile' failed");
        }
        progress.Close();
        if (ok && storeFlag)
        {
            pMap->SetMapFlag(MAPFLAG_MODIFIED, false);
            pMap->SetMapFlag(MAPFLAG_SAVED, true);
            pMap->SetFilePath(file);
            StoreFormat(*pMap, pFormatVar);
        }
        return ok;
    }
    catch (...)
    {
        ReportError("CExtDLL::SaveMapFile exception, skipping");
        return false;
    }
}

bool CExtDLL::LoadMapFile(CVar* pMapVar, const char* fileName, int mapType, CVar* pFormatVar, bool storeFlag,
                          bool showProgress)
{
    try
    {
        CMapWrap* pMap = CheckMapFileArgs("CExtDLL::LoadMapFile error", m_pLoadMapFile2 || m_pLoadMapFile,
                                          pMapVar, pFormatVar);
        if (!pMap)
            return false;
        // A map that holds pixels keeps them until the plug-in has read the
        // file successfully and the new storage stands: the plug-in reads
        // into a separate map (TransferLoadedMap).
        CVar separateVar;
        CVar* pTargetVar = pMapVar;
        CMapWrap* pTarget = pMap;
        if (pMap->IsInitialised())
        {
            if (!separateVar.Create(VarID_map, pMapVar->GetName().c_str()) || !separateVar.GetDataPtr())
                return ReportFailureHeaded("CExtDLL::LoadMapFile error", "cannot create map for loading");
            pTargetVar = &separateVar;
            pTarget = static_cast<CMapWrap*>(separateVar.GetDataPtr());
            pTarget->SetName(pMap->GetName());
        }
        const uint32_t start = platform::GetTickCount();
        const std::string file = fileName ? fileName : "";
        HookProgress progress;
        if (showProgress && !progress.Open("Loading '" + FileNamePart(file) + "'"))
            return ReportFailureHeaded("CExtDLL::LoadMapFile error", "cannot get progress box data");
        if (m_pLoadMapFile2)
        {
            if (!m_pLoadMapFile2(ToHandle(pTargetVar), file.c_str(), static_cast<uint32_t>(mapType),
                                 ToHandle(pFormatVar), storeFlag, progress.Handle()))
            {
                WriteLogStr("CExtDLL::LoadMapFile error\r\n - call to DLL function 'LoadMapFile2' failed");
                return false;
            }
        }
        else if (!m_pLoadMapFile(ToHandle(pTargetVar), file.c_str(), static_cast<uint32_t>(mapType),
                                 ToHandle(pFormatVar), progress.Handle()))
        {
            WriteLogStr("CExtDLL::LoadMapFile error\r\n - call to DLL function 'LoadMapFile' failed");
            return false;
        }
        progress.Close();
        if (pTarget != pMap && !TransferLoadedMap(*pTarget, *pMap))
            return ReportFailureHeaded("CExtDLL::LoadMapFile error",
                                       "cannot replace the map with the loaded one");
        std::string typeName;
        GetMapTypeShortName(pMap->GetMapType(), typeName);
        WriteLogStr("CExtDLL::LoadMapFile loaded '" + file + "' OK (in " +
                    std::to_string(platform::GetTickCount() - start) + "ms)\r\n - type = " +
                    std::to_string(pMap->GetMapType()) + " (" + typeName + ")\r\n - size = " +
                    std::to_string(pMap->GetWidth()) + "x" + std::to_string(pMap->GetHeight()));
        if (storeFlag)
        {
            pMap->SetMapFlag(MAPFLAG_SAVED, true);
            StoreFormat(*pMap, pFormatVar);
            pMap->SetFilePath(file);
        }
        pMap->SetMapFlag(MAPFLAG_READY, true);
        pMap->SetMapFlag(MAPFLAG_MODIFIED, false);
        return true;
    }
    catch (...)
    {
        ReportError("CExtDLL::LoadMapFile exception, skipping");
        return false;
    }
}

namespace
{
// Calls a plug-in's tile file hook; its failures are reported under
// "CExtDLL::<op>".
template <typename Hook>
bool CallTileHook(Hook hook, CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar,
                  const char* op)
{
    const std::string caller = std::string("CExtDLL::") + op;
    try
    {
        const char* problem =
            FileHookProblem(hook != nullptr, pMapVar, pTile != nullptr, "invalid tile handle", pFormatVar);
        if (problem)
            return ReportFailureHeaded(caller + " error", problem);
        if (!hook(ToHandle(pMapVar), ToTileHandle(pTile), fileName, ToHandle(pFormatVar)))
            return ReportFailureHeaded(caller + " error",
                                       std::string("call to DLL function '") + op + "' failed");
        return true;
    }
    catch (...)
    {
        ReportError(caller + " exception, skipping");
        return false;
    }
}
} // namespace

bool CExtDLL::SaveTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar)
{
    return CallTileHook(m_pSaveTileFile, pMapVar, pTile, fileName, pFormatVar, "SaveTileFile");
}

bool CExtDLL::LoadTileFile(CVar* pMapVar, MosaicTile* pTile, const char* fileName, CVar* pFormatVar)
{
    return CallTileHook(m_pLoadTileFile, pMapVar, pTile, fileName, pFormatVar, "LoadTileFile");
}
