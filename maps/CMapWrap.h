#pragma once
// The map: one named raster of fixed-size pixels of one map type, stored in
// RAM (one CSubMap) or as a mosaic of tiles (CMosaicMap), chosen from the
// pixel count when it is initialised. Every other part of the program
// creates, sizes, reads, writes, saves and frees maps through this class; it
// is the data of variables of type id 60.
//
// Per-pixel work should fetch a row pointer once (GetLinePtr) or run a kernel
// tile by tile (IterateEx); GetPixel/SetPixel resolve one pixel per call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/ValueTypes.h"
#include "maps/CMosaicMap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

class CMapWrap;
class CMosaicTileFormat;

// One companion map of an IterateEx run. The caller fills Map and Flags; the
// run fills the rest.
struct CoMapRecord
{
    CMapWrap* Map = nullptr;
    int Flags = 0;             // COMAP_* bits
    uint8_t* Pixel = nullptr;  // the co-map pixel at the current position
    CSubMap* Storage = nullptr; // the co-map's RAM storage or in-memory tile
    bool Locked = false;       // a tile of the co-map is locked for the run
};
enum : int
{
    COMAP_BUSY = 1,     // hold the co-map busy for the run
    COMAP_MODIFIED = 8, // the kernel writes the co-map
};

// Per-pixel callback of IterateEx: map coordinates, the pixel's bytes, the
// co-maps (their Pixel fields point at the same position). Result bits: 1
// success, 2 the pixel was changed, higher bits are OR-ed into the result.
using MapKernel = int (*)(CMapWrap* map, int x, int y, uint8_t* pixel, CoMapRecord* coMaps, int nCoMaps, void* userData);

// IterateEx flags.
enum : int
{
    ITERATE_BUSY = 1,          // hold the map busy for the run
    ITERATE_PROGRESSBOX = 2,   // show a progress box
    ITERATE_CALCPROGRESS = 4,  // report progress as a stage of the running calculation
    ITERATE_MARKMODIFIED = 8,  // mark the map modified even when no kernel changed a pixel
};

// What describes a map's pixels beside their storage: type, bytes a pixel,
// allocation, scale, wrap, range and the file and format they belong to. A
// hand-over of the storage takes it along whole.
struct MapShape
{
    int m_MapType = 0;
    int m_NominalType = 0;
    int m_BytesPerPixel = 0;
    int m_AllocMode = MAPALLOC_NONE;
    float m_HorizScale = 1.0f;
    bool m_WrapFlag = false;
    bool m_IsMosaic = false;
    bool m_Initialised = false;
    uint8_t m_MinMax[8] = {};
    int m_MinMaxItemSize = 0;
    std::string m_FilePath;
    std::shared_ptr<CMosaicTileFormat> m_Format;
};

class CMapWrap : private MapShape
{
public:
    CMapWrap();
    ~CMapWrap();
    CMapWrap(const CMapWrap&) = delete;
    CMapWrap& operator=(const CMapWrap&) = delete;

    // --- Life cycle ------------------------------------------------------------
    void ResetState(bool keepSettings);
    [[nodiscard]] bool InitMap(int nx, int ny, int type, float horizScale = 1.0f, bool wrapFlag = false);
    // allocFlags 0 chooses the storage from the pixel count; tileSize <= 0
    // means 512 for mosaics.
    [[nodiscard]] bool InitMap2(int nx, int ny, int type, float horizScale, bool wrapFlag, int allocFlags, int tileSize);
    // A file mosaic; a null format takes the default format of the type.
    [[nodiscard]] bool InitMosaic(int nx, int ny, int tileSize, int type, const char* name, const std::string& path,
                                  const CMosaicTileFormat* format, float horizScale, bool wrapFlag, bool writeMaster);
    [[nodiscard]] bool CheckMapSize(int nx, int ny, int type, bool mosaic, float horizScale);
    // Frees the storage (a mosaic is saved first); refuses, keeping
    // everything, when the map stays busy or the storage cannot be freed.
    bool FreeMap(bool clearSettings);
    bool FreeMosaic();
    [[nodiscard]] bool FlushMosaic(bool release);

    // --- Mosaic files and whole-map operations (CMapWrap_Copy.cpp) -------------------
    // Opens a mosaic master file as this map's storage (the map must be free).
    [[nodiscard]] bool LoadMosaic(const std::string& path);
    // A file mosaic under a new master path (modes 2 and 4).
    [[nodiscard]] bool SaveMosaic(const std::string& path);
    // Copies src's inclusive rectangle x1..x2, y1..y2 to (dx, dy).
    [[nodiscard]] bool CopyArea(int dx, int dy, CMapWrap* src, int x1, int y1, int x2, int y2);
    [[nodiscard]] bool CopyMap(CMapWrap* src);
    [[nodiscard]] bool CopyMosaic(CMapWrap* src, const std::string& path);
    // Writes the map as a mosaic of that tile size and format; the map stays.
    [[nodiscard]] bool ExportMosaic(const std::string& path, CMosaicTileFormat* format, const char* name, int tileSize);
    // Exports the map as a mosaic and makes that mosaic its storage.
    [[nodiscard]] bool SplitToMosaic(int tileSize, const char* name, const std::string& path, CMosaicTileFormat* format);
    // A file mosaic back into the storage InitMap chooses for its size.
    [[nodiscard]] bool CombineMosaic();
    bool ZeroMap();
    bool IsEmpty();
    // Exchanges the pixels of two plain maps in RAM of one type (no mip
    // levels): a map is replaced by one built aside, its handle unchanged.
    // False, changing nothing, for any other pair.
    [[nodiscard]] bool SwapRamPixels(CMapWrap& other);
    // Takes over the storage of a map built aside, in RAM or in memory
    // tiles, without copying a pixel: this map must hold none (freed); it
    // keeps its name, settings and flags and gets from's pixels with their
    // shape (MapShape). from is left free with its settings. NotApplicable
    // for a taker that holds pixels, a file mosaic (its tiles belong to its
    // files) or a map with mip levels; Failed (reported) for a locked tile.
    // Nothing changes unless it is Done.
    [[nodiscard]] StorageHandOver TakeStorage(CMapWrap& from);
    // Exchanges the pixels of two maps of any storage, either of them free,
    // with their shape, without copying a pixel or touching a file: a map is
    // replaced by one built aside and the former freed only once the new one
    // stands. Names, settings, flags and mip levels stay with each map (a
    // caller clears levels that no longer fit). Failed (reported), changing
    // nothing, when either stays busy, a tile is locked or a lock cannot be
    // had.
    [[nodiscard]] StorageHandOver ExchangeStorage(CMapWrap& other);

    // --- Queries ---------------------------------------------------------------
    int GetWidth() const { return m_IsMosaic ? m_Mosaic.GetnPxlsX() : m_SubMap.GetWidth(); }
    int GetHeight() const { return m_IsMosaic ? m_Mosaic.GetnPxlsY() : m_SubMap.GetHeight(); }
    int64_t GetPixelCount() const { return static_cast<int64_t>(GetWidth()) * GetHeight(); }
    int GetMapType() const { return m_MapType; }
    int GetPixelSize() const { return m_BytesPerPixel; }
    [[nodiscard]] bool GetWrapFlag() const { return m_WrapFlag; }
    void SetWrapFlag(bool wrap) { m_WrapFlag = wrap; }
    bool IsInitialised() const { return m_Initialised && GetPixelCount() > 0; }
    bool IsMapType(int type) const { return m_MapType == type; }
    bool IsInitialisedAs(int type) const { return IsInitialised() && m_MapType == type; }
    bool IsMosaic() const { return m_IsMosaic; }
    int GetAllocMode() const { return m_AllocMode; }
    int GetMosaicTileSize() const { return m_IsMosaic ? m_Mosaic.GetSubMapSize() : -1; }
    int GetMosaicTilesX() const { return m_IsMosaic ? m_Mosaic.GetnMapsX() : 0; }
    int GetMosaicTilesY() const { return m_IsMosaic ? m_Mosaic.GetnMapsY() : 0; }
    CMosaicMap* GetMosaic() { return m_IsMosaic ? &m_Mosaic : nullptr; }
    bool IsContiguous() const { return m_AllocMode == MAPALLOC_RAM && m_SubMap.IsContiguous(); }
    int GetNominalType() const { return m_NominalType; }
    void SetNominalType(int type) { m_NominalType = type; }

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetFilePath() const { return m_FilePath; }
    void SetFilePath(const std::string& path) { m_FilePath = path; }
    CVarList* GetSettings() const { return m_pSettings; }

    // --- Pixels shared between threads -----------------------------------------
    // A map that one thread draws while others write it (the progress grid the
    // calculation window shows): its single-pixel reads and writes in memory
    // copy byte by byte as relaxed atomics, so neither side sees a torn byte.
    void SetSharedPixels(bool shared);
    [[nodiscard]] bool HasSharedPixels() const;

    // --- Busy flag -------------------------------------------------------------
    [[nodiscard]] bool GetBusyFlag() const { return m_Busy.load(); }
    // Setting fails (false, no report) when the flag is set already.
    bool SetBusyFlag(bool busy);

    // --- Flags, format, scale --------------------------------------------------
    bool SetMapFlag(int id, bool value);
    [[nodiscard]] bool GetMapFlag(int id) const;
    CMosaicTileFormat* GetFormat() const { return m_Format.get(); }
    std::shared_ptr<CMosaicTileFormat> GetFormatShared() const { return m_Format; }
    bool SetFormat(const CMosaicTileFormat* format);
    // Puts a format in force for the tile hooks without touching the settings;
    // only the mosaic uses it, while it rewrites tiles from one format into
    // another.
    void SetTileFormatDirect(std::shared_ptr<CMosaicTileFormat> format) { m_Format = std::move(format); }
    float GetHorizScale() const;
    bool SetHorizScale(float scale);

    // --- Min/max altitude (DM, HF, WM) -------------------------------------------
    [[nodiscard]] bool InitMinMaxBuffer();
    [[nodiscard]] bool CalcMinMax();
    // Copies the two values (2 bytes each for DM, 4 for HF and WM).
    bool GetMinMaxAlt(void* minAlt, void* maxAlt);
    bool SetMinMaxAlt(const void* minAlt, const void* maxAlt);
    void ResetMinMaxAlt();
    bool IsMinMaxValid() const { return m_MinMaxValid; }

    // --- RAM access --------------------------------------------------------------
    CSubMap* GetSubMap();
    void* GetDataPtr();
    uint8_t* GetLinePtr(int y);
    uint8_t** GetScanlineArray();
    [[nodiscard]] bool MakeContiguous();

    // --- Mosaic access -------------------------------------------------------------
    CSubMap* GetMosaicSubMap(int tx, int ty);
    bool SetMosaicTileLock(int tx, int ty, bool lock);
    [[nodiscard]] bool SetMosaicLockArea(int x1, int x2, int y1, int y2, bool lock);
    bool MarkMosaicTileModified(int tx, int ty);
    void SetProjectMapFlag(bool flag) { m_Mosaic.SetProjectMapFlag(flag); }
    [[nodiscard]] bool GetProjectMapFlag() const { return m_Mosaic.GetProjectMapFlag(); }
    int RunCompactor(int maxCount, uint32_t minAgeMs, bool force);

    // --- Pixels ----------------------------------------------------------------------
    // Brings a position into a wrapping map; without wrap, true only inside.
    [[nodiscard]] bool WrapCoords(int& x, int& y) const
    {
        if (!m_Initialised)
            return false;
        const int nx = GetWidth();
        const int ny = GetHeight();
        if (nx <= 0 || ny <= 0)
            return false;
        if (m_WrapFlag)
        {
            x %= nx;
            if (x < 0)
                x += nx;
            y %= ny;
            if (y < 0)
                y += ny;
            return true;
        }
        return static_cast<unsigned>(x) < static_cast<unsigned>(nx) && static_cast<unsigned>(y) < static_cast<unsigned>(ny);
    }
    bool IsInMap(int x, int y) const;
    int64_t XYToIndex(int x, int y) const;
    int IndexToX(int64_t k) const;
    int IndexToY(int64_t k) const;
    [[nodiscard]] bool GetPixelFast(int x, int y, void* dst);
    [[nodiscard]] bool GetPixel(int x, int y, void* dst);
    [[nodiscard]] bool GetPixel(int64_t k, void* dst);
    [[nodiscard]] bool SetPixelFast(int x, int y, const void* src);
    bool SetPixel(int x, int y, const void* src);
    bool SetPixel(int64_t k, const void* src);

    [[nodiscard]] bool LinInterp(double x, double y, void* out);
    [[nodiscard]] bool LinInterpHF(double x, double y, float* out);
    [[nodiscard]] bool LinInterpRGB(double x, double y, colour* out);
    [[nodiscard]] bool LinInterpTN(double x, double y, vector3c* out);

    // Runs the kernel over the map or the rectangle (x1, x2, y1, y2,
    // inclusive), tile by tile for a mosaic. Returns the OR of the kernel
    // results with bit 0 cleared when anything failed; 0 for a refusal.
    int IterateEx(MapKernel kernel, void* userData, const rect32* rect, int flags, const char* text, CoMapRecord* coMaps,
                  int nCoMaps);
    int Iterate(MapKernel kernel, void* userData, const rect32* rect, int flags, const char* text);

    // --- Mip-maps ----------------------------------------------------------------------
    CVarList& GetMipMapList() { return m_MipMaps; }
    [[nodiscard]] bool GetMipMapsEnabled() const { return m_MipMapsEnabled; }
    void SetMipMapsEnabled(bool enabled) { m_MipMapsEnabled = enabled; }
    int GetMipIncrement() const { return m_MipIncrement; }
    void SetMipIncrement(int increment) { m_MipIncrement = increment; }
    int GetMipMaxStep() const { return m_MipMaxStep; }
    void SetMipMaxStep(int step) { m_MipMaxStep = step; }
    // Deletes the levels and disables mip-maps.
    void ClearMipMaps();
    // The map of level i (step increment^(i+1)); null when there is none.
    CMapWrap* GetMipMapLevel(int i);

private:
    struct IterateRun;
    bool FreeStorage();
    // The map is made and held in RAM as one block; false after a report
    // naming caller.
    bool InRam(const char* caller) const;
    void WriteMipLevels(int x, int y, const void* src);
    [[nodiscard]] bool RunRows(IterateRun& run, CSubMap& storage, int originX, int originY, const rect32& local);
    [[nodiscard]] bool LinInterpGeneral(double x, double y, void* out);
    template <typename Fn>
    bool InterpSamples(double x, double y, Fn&& accumulate, double& weightSum, int& found);
    // The weighted mean of the three bytes of the samples around (x, y), each
    // read as a Channel, into the three fields of out; false after a report
    // naming fn.
    template <typename Channel, typename Out>
    bool InterpChannels3(const char* fn, double x, double y, Out& out, Channel Out::*const (&fields)[3]);

    MapShape& Shape() { return *this; }
    // Waits up to 5 s for the busy flag to clear; false, reported under
    // caller, when it stays set.
    bool WaitUntilIdle(const char* caller);

    CSubMap m_SubMap;
    CMosaicMap m_Mosaic;
    CVar m_SettingsVar;
    CVarList* m_pSettings = nullptr;
    std::string m_Name;
    CVarList m_MipMaps;
    bool m_MipMapsEnabled = false;
    int m_MipIncrement = 4;
    int m_MipMaxStep = 0;
    // Cleared by pixel writes from any thread; exchanged beside the shape.
    std::atomic<bool> m_MinMaxValid{false};
    std::atomic<bool> m_Busy{false};
    std::atomic<bool> m_SharedPixels{false};
};

// The bilinear value of a BYTE map as a float.
[[nodiscard]] bool mxByte_LinInterp_AsFloat(CMapWrap* map, double x, double y, float* out);
