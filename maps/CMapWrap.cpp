/*
 * Holds one map whose pixels live either in m_SubMap, as plain rows in RAM, or in m_Mosaic, as
 * tiles. InitMap2 and InitMosaic choose the storage and set the describing fields, and later calls
 * branch on m_IsMosaic and m_AllocMode. A map must be freed with FreeMap before it can be
 * initialised again. Flags and the format record are kept in a settings list, and the altitude
 * range is cached until the pixels change hands or it is reset. m_Busy is a flag that users of the
 * map claim and that freeing and exchanging wait for.
 */
#include "maps/CMapWrap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "platform/Time.h"

namespace
{
// The order must follow the MAPFLAG ids, which FlagPath uses as positions counted from 1: id 1
// gives "Flags.IsReady".
const char* const kFlagNames[] = {"IsReady", "IsSaved", "IsMosaic", "IsInvalid", "IsModified", "SeamFixFlag"};

std::string FlagPath(int id)
{
    return std::string("Flags.") + kFlagNames[id - 1];
}

// Bytes of one altitude: 2 for the 16-bit integers of MAPTYPE_DM, 4 for floats. 0 marks a type
// without an altitude range, which makes InitMinMaxBuffer fail.
int MinMaxItemSize(int type)
{
    if (type == MAPTYPE_DM)
        return 2;
    if (type == MAPTYPE_HF || type == MAPTYPE_WM)
        return 4;
    return 0;
}
} // namespace

CMapWrap::CMapWrap() : m_Mosaic(this)
{
    // m_pSettings points at the list inside m_SettingsVar, so it needs no freeing of its own. It
    // stays null when the list cannot be created, which is why its users test it.
    if (m_SettingsVar.Create(VarID_varlist, "Settings"))
        m_pSettings = m_SettingsVar.GetList();
}

CMapWrap::~CMapWrap()
{
    // FreeMap returns early when no map type is set and gives up when the map stays busy, so the
    // mip-maps are cleared separately. On a busy map this can take 5 s.
    FreeMap(true);
    ClearMipMaps();
}

// Resets the fields and mip-maps but does not free m_SubMap or m_Mosaic, so the storage must be
// dealt with by the caller. keepSettings spares the settings list, the file path and the format.
// Callers that set fields for a new map must do so after this call.
void CMapWrap::ResetState(bool keepSettings)
{
    if (!keepSettings)
    {
        if (m_pSettings)
            m_pSettings->DeleteAll();
        m_FilePath.clear();
        m_Format.reset();
    }
    m_HorizScale = 1.0f;
    m_MapType = 0;
    m_IsMosaic = false;
    m_Initialised = false;
    m_WrapFlag = false;
    m_BytesPerPixel = 0;
    m_MinMaxValid = false;
    m_AllocMode = MAPALLOC_NONE;
    ClearMipMaps();
}

// --- Initialisation ------------------------------------------------------------------

bool CMapWrap::CheckMapSize(int nx, int ny, int /*type*/, bool /*mosaic*/, float horizScale)
{
    if (nx < 1 || ny < 1)
        return ReportFailure("CMapWrap::CheckMapSize", "nx or ny <0");
    // A bad scale is only reported. The size alone decides the result.
    if (horizScale <= 0.0f)
        ReportError(FormatStr("CMapWrap::CheckMapSize warning:\r\n - invalid horizontal scale (%f)", static_cast<double>(horizScale)));
    return true;
}

bool CMapWrap::InitMap(int nx, int ny, int type, float horizScale, bool wrapFlag)
{
    if (!InitMap2(nx, ny, type, horizScale, wrapFlag, 0, 0))
    {
        WriteLogStr("CMapWrap::InitMap error:\r\n - call to InitMap2 failed");
        return false;
    }
    return true;
}

bool CMapWrap::InitMap2(int nx, int ny, int type, float horizScale, bool wrapFlag, int allocFlags, int tileSize)
{
    // MAPALLOC_NOZERO is a modifier and not a kind of storage. It is taken out first so that a
    // request with nothing else in it still counts as 0 and gets an automatic choice.
    const bool zeroed = (allocFlags & MAPALLOC_NOZERO) == 0;
    allocFlags &= ~MAPALLOC_NOZERO;
    int request = allocFlags;
    // Widened before multiplying, since 50000 x 50000 pixels already exceed 32 bits.
    const int64_t n = static_cast<int64_t>(nx) * ny;
    if (allocFlags == 0)
    {
        // The limits are inclusive on the lower side. 512 x 512 takes small RAM, 4097 x 4097
        // (16785409) still takes RAM, 16384 x 16384 (268435456) takes virtual tiles, and 20000 x
        // 20000 takes a temporary mosaic. A tile size given by the caller asks for tiles, so it
        // leads to virtual storage even for a small map.
        if (n > 268435456LL)
            request = MAPALLOC_TEMPMOSAIC;
        else if (n > 16785409LL)
            request = MAPALLOC_VIRTUAL;
        else if (tileSize > 0)
            request = MAPALLOC_VIRTUAL;
        else if (n <= 262144LL)
            request = MAPALLOC_SMALLRAM;
        else
            request = MAPALLOC_RAM;
    }
    const bool mosaic = (request & (MAPALLOC_TEMPMOSAIC | MAPALLOC_VIRTUAL | MAPALLOC_VIRTUALFILE)) != 0;
    if (!CheckMapSize(nx, ny, type, mosaic, horizScale))
    {
        WriteLogStr("CMapWrap::InitMap2 error:\r\n - invalid map size");
        return false;
    }
    // Checked before any storage is made, so the existing pixels are not replaced behind the
    // caller's back.
    if (m_Initialised)
        return ReportFailure("CMapWrap::InitMap2", "map already initialised");
    // MAPTYPE_USER is refused along with unknown types, because bpp stays 0 for it.
    const int bpp = type > 0 && type != MAPTYPE_USER ? PixelMemSizeOf(type) : 0;
    if (bpp <= 0)
        return ReportFailure("CMapWrap::InitMap2", "unknown map type");
    if (tileSize <= 0)
        tileSize = 512;
    if (request & (MAPALLOC_RAM | MAPALLOC_SMALLRAM))
    {
        if (!m_SubMap.InitMap(nx, ny, bpp, true, zeroed))
        {
            WriteLogStr("CMapWrap::InitMap2 error:\r\n - cannot allocate SubMap");
            return false;
        }
    }
    else if (request & MAPALLOC_TEMPMOSAIC)
    {
        // The number k is part of the folder, so two unnamed maps, or two with the same name, get
        // separate paths as long as their numbers differ.
        const int k = maps_GetNamedUID("TempMosaic");
        const std::string name = m_Name.empty() ? FormatStr("TempMosaic%d", k) : m_Name;
        const std::string path = FormatStr("%s/TempMosaic/%d/%s.mmf", maps_GetSessionTempDir().c_str(), k, name.c_str());
        std::shared_ptr<CMosaicTileFormat> format = MapsShell().DefaultTileFormat(name, type);
        if (!format)
            return ReportFailure("CMapWrap::InitMap2", "cannot get format var");
        // InitMosaic sets the fields itself and clones the format, so this branch returns without
        // passing through the common end and may let its own format go.
        if (!InitMosaic(nx, ny, tileSize, type, name.c_str(), path, format.get(), horizScale, wrapFlag, false))
            return ReportFailure("CMapWrap::InitMap2", "cannot initialise temp mosaic");
        // InitMosaic has just recorded MAPALLOC_MOSAIC. The mode is corrected afterwards so that
        // FlushMosaic does not mark a temporary mosaic as saved.
        m_AllocMode = MAPALLOC_TEMPMOSAIC;
        return true;
    }
    else if (request & (MAPALLOC_VIRTUAL | MAPALLOC_VIRTUALFILE))
    {
        if (!m_Mosaic.InitMosaicVirtual(nx, ny, tileSize, type, horizScale, request))
            return ReportFailure("CMapWrap::InitMap2", "cannot initialise virtual mosaic");
    }
    else
        return ReportFailure("CMapWrap::InitMap2", "unsupported mem mode");
    // Reset after the storage was obtained, so a failed request leaves the fields of the empty map
    // as they were. The assignments must follow, because the reset puts type, scale and wrap flag
    // back to their defaults.
    ResetState(false);
    m_MapType = type;
    m_NominalType = type;
    // Virtual storage is tiled as well and counts as a mosaic, although no mosaic file was asked
    // for.
    m_IsMosaic = (request & (MAPALLOC_RAM | MAPALLOC_SMALLRAM)) == 0;
    m_Initialised = true;
    m_BytesPerPixel = bpp;
    m_WrapFlag = wrapFlag;
    m_HorizScale = horizScale;
    // Small RAM is recorded as plain RAM, so a test for MAPALLOC_RAM elsewhere covers both.
    if (request & (MAPALLOC_RAM | MAPALLOC_SMALLRAM))
        m_AllocMode = MAPALLOC_RAM;
    else if (request & MAPALLOC_VIRTUAL)
        m_AllocMode = MAPALLOC_VIRTUAL;
    else
        m_AllocMode = MAPALLOC_VIRTUALFILE;
    ClearMipMaps();
    return true;
}

bool CMapWrap::InitMosaic(int nx, int ny, int tileSize, int type, const char* name, const std::string& path,
                          const CMosaicTileFormat* format, float horizScale, bool wrapFlag, bool writeMaster)
{
    WriteLogStr("CMapWrap::InitMosaic");
    if (!CheckMapSize(nx, ny, type, true, horizScale))
        return ReportFailureHeaded("CMapWrap::InitMosaic error", "invalid map size");
    std::shared_ptr<CMosaicTileFormat> fallback;
    if (!format)
    {
        // fallback keeps the default format alive while the raw pointer format is in use.
        fallback = MapsShell().DefaultTileFormat(name ? name : "", type);
        if (!fallback)
            return ReportFailureHeaded("CMapWrap::InitMosaic error",
                                       "pConfigVar argument is NULL, and GetDefaultFormat failed");
        format = fallback.get();
    }
    if (m_Initialised)
        return ReportFailureHeaded("CMapWrap::InitMosaic error", "map already initialised");
    const int bpp = type > 0 && type != MAPTYPE_USER ? PixelMemSizeOf(type) : 0;
    if (bpp <= 0)
    {
        ReportError(FormatStr("CMapWrap::InitMosaic error\r\n - unknown map type (code = %d)", type));
        return false;
    }
    // Copied before ResetState, which drops m_Format: the format passed in may be that very
    // object.
    std::shared_ptr<CMosaicTileFormat> copy = format->Clone();
    if (!copy)
        return ReportFailureHeaded("CMapWrap::InitMosaic error", "cannot copy config var");
    ResetState(false);
    m_MapType = type;
    m_NominalType = type;
    m_IsMosaic = true;
    m_Initialised = true;
    m_BytesPerPixel = bpp;
    m_WrapFlag = wrapFlag;
    m_HorizScale = horizScale;
    m_AllocMode = MAPALLOC_MOSAIC;
    // The extension is replaced, so "a/b.tif" becomes "a/b.mmf". This and the mosaic flag come
    // after ResetState, which clears both the path and the settings.
    m_FilePath = StripFileExt(path) + ".mmf";
    SetMapFlag(MAPFLAG_MOSAIC, true);
    // m_Format is still empty here, so SetFormat does not try to convert tiles. The fields are
    // already set, which lets FreeMap undo everything if this step or the next one fails.
    if (!SetFormat(copy.get()))
    {
        ReportError("CMapWrap::InitMosaic error\r\n - error setting format");
        FreeMap(true);
        return false;
    }
    if (!m_Mosaic.InitMosaic(nx, ny, tileSize > 0 ? tileSize : 512, type, name, horizScale, path, writeMaster))
    {
        ReportError("CMapWrap::InitMosaic error\r\n - cannot initialise mosaic");
        FreeMap(true);
        return false;
    }
    ClearMipMaps();
    WriteLogStr("CMapWrap::InitMosaic - done");
    return true;
}

// --- Freeing ---------------------------------------------------------------------------

bool CMapWrap::FreeStorage()
{
    // Storage that holds nothing counts as freed, which matters when an initialisation stopped
    // before its tiles or rows existed.
    if (m_IsMosaic)
    {
        if (m_Mosaic.GetnMaps() > 0 && !m_Mosaic.FreeMosaic(true, true))
            return ReportFailureHeaded("CMapWrap::FreeMap error", "cannot free mosaic");
        return true;
    }
    if (m_SubMap.GetPixelCount() > 0 && !m_SubMap.FreeMap())
        return ReportFailureHeaded("CMapWrap::FreeMap error", "cannot free map");
    return true;
}

// Looks at the busy flag every 50 ms for up to 5 s. It does not claim the flag, and a caller that
// holds the flag itself would wait out the full time and fail, so it must release it first.
bool CMapWrap::WaitUntilIdle(const char* caller)
{
    if (!m_Busy.load())
        return true;
    WriteLogStr(FormatStr("%s warning - Map '%s' (type %d) is in busy state. Waiting for 5s....", caller, m_Name.c_str(),
                          m_MapType));
    const uint32_t start = platform::GetTickCount();
    // Comparing the unsigned difference keeps the wait right when the tick counter wraps.
    while (platform::GetTickCount() - start < 5000)
    {
        maps_TestPoint("CMapWrap::FreeMap waiting");
        platform::Sleep(50);
        if (!m_Busy.load())
        {
            WriteLogStr(FormatStr("%s - busy state released OK after %dms", caller,
                                  static_cast<int>(platform::GetTickCount() - start)));
            return true;
        }
    }
    // The holder may still be using the storage: refuse rather than take it from under them.
    ReportError(FormatStr("%s error:\r\n - Timeout waiting for map '%s' (type %d) to be released from busy state", caller,
                          m_Name.c_str(), m_MapType));
    return false;
}

bool CMapWrap::FreeMap(bool clearSettings)
{
    // Type 0 means that no map was set up, so freeing twice does no harm.
    if (m_MapType == 0)
        return true;
    if (!WaitUntilIdle("CMapWrap::FreeMap"))
        return false;
    // When the storage cannot be freed the fields are kept, so the map still describes what it
    // holds and the call can be repeated.
    if (m_Initialised && !FreeStorage())
        return false;
    // Needed when the settings are kept, because ResetState then leaves the flags alone and the
    // map would still be marked as ready.
    SetMapFlag(MAPFLAG_READY, false);
    ResetState(!clearSettings);
    m_AllocMode = MAPALLOC_NONE;
    return true;
}

bool CMapWrap::FreeMosaic()
{
    // Acts on the tiles alone. Unlike FreeMap, it leaves the type, mode and settings of this
    // object as they are.
    if (!m_IsMosaic)
        return false;
    return m_Mosaic.FreeMosaic(false, false);
}

bool CMapWrap::FlushMosaic(bool release)
{
    if (!m_IsMosaic || !m_Initialised)
        return false;
    if (m_AllocMode == MAPALLOC_MOSAIC || m_AllocMode == MAPALLOC_TEMPMOSAIC)
    {
        // With release the tiles are freed through FreeMosaic, otherwise SaveMosaic is used and
        // they stay. The flags below change only after this has succeeded.
        const bool ok = release ? m_Mosaic.FreeMosaic(true, false) : m_Mosaic.SaveMosaic(false);
        if (!ok)
            return false;
        // Temporary mosaics are flushed as well but do not get the saved mark.
        if (m_AllocMode == MAPALLOC_MOSAIC)
        {
            SetMapFlag(MAPFLAG_SAVED, true);
            SetMapFlag(MAPFLAG_MODIFIED, false);
        }
        return true;
    }
    (void)m_Mosaic.SaveMosaic(false); // reported inside; this storage is not flushed anyway
    return false;
}

// --- Queries ------------------------------------------------------------------------------

bool CMapWrap::SetBusyFlag(bool busy)
{
    if (!busy)
    {
        m_Busy.store(false);
        return true;
    }
    // Test and set in one atomic step: of several threads asking, one gets true. Whoever gets
    // false does not hold the map and must not clear the flag.
    return !m_Busy.exchange(true);
}

// --- Flags, format, scale -----------------------------------------------------------------

bool CMapWrap::SetMapFlag(int id, bool value)
{
    if (id < MAPFLAG_READY || id > MAPFLAG_SEAMFIX)
        return ReportFailure("CMapWrap::SetMapFlag", "invalid map flag ID");
    if (!m_pSettings)
        return false;
    // A flag is stored as the presence of an item, not as its value. Setting a flag that is
    // already set, or clearing one that is absent, succeeds without a change.
    const std::string path = FlagPath(id);
    if (value)
    {
        if (m_pSettings->ItemExistsA(path.c_str()))
            return true;
        return m_pSettings->CreateEx(VarID_void, path.c_str());
    }
    if (m_pSettings->ItemExistsA(path.c_str()))
        return m_pSettings->DeleteItemA(path.c_str());
    return true;
}

bool CMapWrap::GetMapFlag(int id) const
{
    if (id < MAPFLAG_READY || id > MAPFLAG_SEAMFIX)
        return ReportFailure("CMapWrap::GetMapFlag", "invalid map flag ID");
    return m_pSettings && m_pSettings->ItemExistsA(FlagPath(id).c_str());
}

bool CMapWrap::SetFormat(const CMosaicTileFormat* format)
{
    if (!format)
        return ReportFailure("CMapWrap::SetFormat", "invalid handle to format");
    // Tiles already written stay readable only when they are rewritten in the
    // new format first.
    if (m_IsMosaic && (m_AllocMode == MAPALLOC_MOSAIC || m_AllocMode == MAPALLOC_TEMPMOSAIC) && m_Mosaic.GetnPxls() > 0 && m_Format &&
        (!EqualNoCase(m_Format->GetFileExt(), format->GetFileExt()) || m_Format->GetInvertY() != format->GetInvertY()) &&
        !m_Mosaic.ChangeMosaicFormat(format))
    {
        ReportError("CMapWrap::SetFormat error:\r\n - error changing mosaic format");
        return false;
    }
    // The copy replaces m_Format after the conversion, because the test above compares the old
    // format with the new one. The caller keeps its own object.
    std::shared_ptr<CMosaicTileFormat> copy = format->Clone();
    if (!copy)
        return ReportFailure("CMapWrap::SetFormat", "cannot create format copy");
    m_Format = std::move(copy);
    // A format record is also kept in the settings, where project files read it.
    if (const CVar* record = m_Format->GetFormatRecord(); record && m_pSettings)
    {
        CVarList* list = nullptr;
        void* data = nullptr;
        if (m_pSettings->GetOrCreateData(VarID_varlist, "FileFormat", &data) && (list = static_cast<CVarList*>(data)))
        {
            // The list is emptied first so that it holds one record, the current one. A failure
            // here is reported but does not fail the call, as the format itself is already in use.
            list->DeleteAll();
            if (!list->AddCopy(record))
                ReportError("CMapWrap::SetFormat error:\r\n - cannot keep the format record in the map settings");
        }
    }
    return true;
}

// Read from calculation workers while they run, so it only reads: a loaded
// mosaic's scale lives in the mosaic itself.
float CMapWrap::GetHorizScale() const
{
    // A mosaic that has no pixels yet gives the scale stored in this object.
    if (m_IsMosaic && m_Mosaic.GetnPxls() > 0)
        return m_Mosaic.GetHorizScale();
    return m_HorizScale;
}

bool CMapWrap::SetHorizScale(float scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(scale > 0.0f))
        return ReportFailureHeaded("CMapWrap::SetHorizScale error", "scale must be greater than 0");
    if (m_IsMosaic && m_Mosaic.GetnPxls() > 0)
    {
        // The flag is claimed without waiting, so a busy map fails at once. It is released before
        // the result is looked at, which keeps a failed change from leaving the map busy.
        if (!SetBusyFlag(true))
            return ReportFailureHeaded("CMapWrap::SetHorizScale error", "map is busy");
        const bool ok = m_Mosaic.SetHorizScale(scale);
        SetBusyFlag(false);
        if (!ok)
            return ReportFailureHeaded("CMapWrap::SetHorizScale error", "mosaic method failed");
    }
    // Updated last, so a refused change leaves this value in step with the mosaic's.
    m_HorizScale = scale;
    return true;
}

// --- Min/max altitude ------------------------------------------------------------------------

bool CMapWrap::InitMinMaxBuffer()
{
    const int size = MinMaxItemSize(m_MapType);
    if (size == 0)
        return false;
    // m_MinMax holds the minimum at offset 0 and the maximum right after it, at offset 2 or 4.
    // When the size changes, the old bytes would be read wrongly, so they are cleared and the
    // range is marked as unknown.
    if (m_MinMaxItemSize != size)
    {
        m_MinMaxItemSize = size;
        std::memset(m_MinMax, 0, sizeof m_MinMax);
        m_MinMaxValid = false;
    }
    return true;
}

bool CMapWrap::CalcMinMax()
{
    if (!IsInitialised())
    {
        ReportError("CMapWrap::CalcMinMax error\n - map isn't initialised");
        return false;
    }
    if (!InitMinMaxBuffer())
        return ReportFailureHeaded("CMapWrap::CalcMinMax error", "cannot initialise min/max buf");
    // The range is computed once and reused until ResetMinMaxAlt or SetMinMaxAlt with a null
    // pointer marks it as unknown.
    if (m_MinMaxValid)
        return true;
    if (m_IsMosaic)
    {
        float lo = 0.0f;
        float hi = 0.0f;
        // A mosaic supplies the range itself, so its pixels are not scanned here. SetMinMaxAlt
        // then stores it in the form of the map type.
        if (!m_Mosaic.UnifyMosaicScaleGet(lo, hi))
            return ReportFailure("CMapWrap::CalcMinMax", "CMosaicMap::UnifyMosaicScale_HF failed");
        if (m_MapType == MAPTYPE_DM)
        {
            const int16_t a = static_cast<int16_t>(lo);
            const int16_t b = static_cast<int16_t>(hi);
            return SetMinMaxAlt(&a, &b);
        }
        return SetMinMaxAlt(&lo, &hi);
    }
    // Rows of the RAM storage, each fetched once.
    const int nx = m_SubMap.GetWidth();
    const int ny = m_SubMap.GetHeight();
    const int bpp = m_BytesPerPixel;
    // For MAPTYPE_WM the range is taken from the second float of each pixel.
    const int offset = m_MapType == MAPTYPE_WM ? 4 : 0;
    float lo = 0.0f;
    float hi = 0.0f;
    for (int y = 0; y < ny; ++y)
    {
        const uint8_t* px = m_SubMap.GetLinePtr(y);
        if (!px)
            return ReportFailureHeaded("CMapWrap::CalcMinMax error", "call to GetPixel failed");
        for (int x = 0; x < nx; ++x, px += bpp)
        {
            float v;
            if (m_MapType == MAPTYPE_DM)
            {
                // Copied rather than read through a cast pointer, so the alignment of the row does
                // not matter. A 16-bit integer fits into a float exactly, so converting back at
                // the end loses nothing.
                int16_t a;
                std::memcpy(&a, px, 2);
                v = a;
            }
            else
            {
                std::memcpy(&v, px + offset, 4);
            }
            // The first pixel sets both ends. Starting from 0 would give a map with heights from
            // 120 to 300 a minimum of 0.
            if (x == 0 && y == 0)
                lo = hi = v;
            else if (v < lo)
                lo = v;
            else if (v > hi)
                hi = v;
        }
    }
    if (m_MapType == MAPTYPE_DM)
    {
        const int16_t a = static_cast<int16_t>(lo);
        const int16_t b = static_cast<int16_t>(hi);
        return SetMinMaxAlt(&a, &b);
    }
    return SetMinMaxAlt(&lo, &hi);
}

bool CMapWrap::GetMinMaxAlt(void* minAlt, void* maxAlt)
{
    // Computes the range on first use. Each buffer must hold one altitude of the map's type, a
    // 16-bit integer for MAPTYPE_DM and a float otherwise, and either pointer may be null when
    // that end is not wanted.
    if (!m_MinMaxValid && !CalcMinMax())
        return ReportFailure("CMapWrap::GetMinMaxAlt", "call to CalcMinMax failed");
    if (minAlt)
        std::memcpy(minAlt, m_MinMax, static_cast<size_t>(m_MinMaxItemSize));
    if (maxAlt)
        std::memcpy(maxAlt, m_MinMax + m_MinMaxItemSize, static_cast<size_t>(m_MinMaxItemSize));
    return true;
}

bool CMapWrap::SetMinMaxAlt(const void* minAlt, const void* maxAlt)
{
    if (!IsInitialised())
        return false;
    if (!InitMinMaxBuffer())
        return ReportFailure("CMapWrap::SetMinMaxAlt", "cannot initialise buffer");
    // Mosaics of float altitudes keep a global range of their own, which has to follow the one
    // stored here. MAPTYPE_DM is left out.
    const bool mosaicRange = m_IsMosaic && (m_MapType == MAPTYPE_HF || m_MapType == MAPTYPE_WM);
    if (minAlt && maxAlt)
    {
        std::memcpy(m_MinMax, minAlt, static_cast<size_t>(m_MinMaxItemSize));
        std::memcpy(m_MinMax + m_MinMaxItemSize, maxAlt, static_cast<size_t>(m_MinMaxItemSize));
        m_MinMaxValid = true;
        if (mosaicRange)
        {
            float lo;
            float hi;
            std::memcpy(&lo, minAlt, 4);
            std::memcpy(&hi, maxAlt, 4);
            m_Mosaic.SetGlobalMinMaxAlt(lo, hi);
        }
        return true;
    }
    // Without both ends the range is forgotten, and the next GetMinMaxAlt computes it again.
    m_MinMaxValid = false;
    if (mosaicRange)
        m_Mosaic.SetGlobalMinMaxAlt(0.0f, 0.0f);
    return true;
}

bool CMapWrap::SwapRamPixels(CMapWrap& other)
{
    const auto plain = [](const CMapWrap& m) {
        return m.m_Initialised && !m.m_IsMosaic && m.m_AllocMode == MAPALLOC_RAM && !m.m_MipMapsEnabled;
    };
    // Both maps must be initialised RAM maps of the same type without mip-maps, which would no
    // longer match the new pixels. A refusal changes neither map.
    if (&other == this || !plain(*this) || !plain(other) || m_MapType != other.m_MapType)
        return false;
    m_SubMap.SwapStorage(other.m_SubMap);
    // Each cached range described the pixels that have just left, so both are dropped.
    ResetMinMaxAlt();
    other.ResetMinMaxAlt();
    return true;
}

StorageHandOver CMapWrap::TakeStorage(CMapWrap& from)
{
    // The receiver must be empty and the source must be initialised and without mip-maps.
    // NotApplicable is returned before anything is changed.
    if (&from == this || m_Initialised || m_MapType != 0 || !from.m_Initialised || from.m_MipMapsEnabled)
        return StorageHandOver::NotApplicable;
    const bool ram = !from.m_IsMosaic && from.m_AllocMode == MAPALLOC_RAM && !m_SubMap.IsAllocated();
    // Virtual tiles can be handed over, while mosaics in the modes MAPALLOC_MOSAIC and
    // MAPALLOC_TEMPMOSAIC are not taken.
    const bool memoryTiles =
        from.m_IsMosaic && (from.m_AllocMode == MAPALLOC_VIRTUAL || from.m_AllocMode == MAPALLOC_VIRTUALFILE);
    if (!ram && !memoryTiles)
        return StorageHandOver::NotApplicable;
    const StorageHandOver result = ExchangeStorage(from);
    if (result == StorageHandOver::Done)
    {
        // After the exchange m_MapType is the source's type, and the nominal type is set to match
        // it.
        m_NominalType = m_MapType;
        ClearMipMaps();
        // The source now has the empty storage, so its fields are reset to say so. It keeps its
        // settings, path and format.
        from.ResetState(true);
    }
    return result;
}

StorageHandOver CMapWrap::ExchangeStorage(CMapWrap& other)
{
    static const char* const kCaller = "CMapWrap::ExchangeStorage";
    if (&other == this)
        return StorageHandOver::NotApplicable;
    // Both maps must be idle, so the call may wait up to 5 s for each of them.
    if (!WaitUntilIdle(kCaller) || !other.WaitUntilIdle(kCaller))
        return StorageHandOver::Failed;
    // The only step that can refuse comes first; the rest cannot fail.
    const StorageHandOver tiles = m_Mosaic.SwapStorage(other.m_Mosaic);
    if (tiles != StorageHandOver::Done)
        return StorageHandOver::Failed;
    m_SubMap.SwapStorage(other.m_SubMap);
    std::swap(Shape(), other.Shape());
    // Swaps two atomics without a temporary: if this one is true and the other false, the other
    // receives true and its old false is stored here.
    m_MinMaxValid.store(other.m_MinMaxValid.exchange(m_MinMaxValid.load()));
    return StorageHandOver::Done;
}

void CMapWrap::ResetMinMaxAlt()
{
    m_MinMaxValid = false;
    // The mosaic must forget its range too, since CalcMinMax asks it for one.
    if (m_IsMosaic)
        m_Mosaic.ClearUnifiedScale();
}

// --- RAM access -----------------------------------------------------------------------------

bool CMapWrap::InRam(const char* caller) const
{
    // The common gate of the calls that hand out pointers into RAM rows. The reason is reported in
    // the name of the caller passed in.
    if (!m_Initialised)
        return ReportFailure(caller, "map is not initialised");
    if (m_IsMosaic)
        return ReportFailure(caller, "map is a mosaic");
    if (m_AllocMode != MAPALLOC_RAM)
        return ReportFailure(caller, "map is not allocated in RAM");
    return true;
}

CSubMap* CMapWrap::GetSubMap()
{
    if (!m_Initialised)
    {
        ReportError("CMapWrap::GetSubMap error\r\n - map is not initialised");
        return nullptr;
    }
    // This also keeps mosaics out, because InitMap2 and InitMosaic never give a mosaic the mode
    // MAPALLOC_RAM.
    if (m_AllocMode != MAPALLOC_RAM)
    {
        ReportError("CMapWrap::GetSubMap error\r\n - alloc type is not MAPALLOC_RAM");
        return nullptr;
    }
    return &m_SubMap;
}

void* CMapWrap::GetDataPtr()
{
    if (!InRam("CMapWrap::GetDataPtr"))
        return nullptr;
    // Callers index the whole map from one pointer, which needs the rows to follow each other.
    // Joining them moves pixels, so row pointers fetched earlier must be fetched again.
    if (!m_SubMap.IsContiguous())
    {
        WriteLogStr("CMapWrap::GetDataPtr warning:\r\n - calling GetDataPtr on non-contiguous map; will now automatically make contiguous.");
        if (!m_SubMap.MakeContiguous())
        {
            ReportError("CMapWrap::GetDataPtr error:\r\n - call to MakeContiguous failed");
            return nullptr;
        }
    }
    return m_SubMap.GetDataPtr();
}

uint8_t* CMapWrap::GetLinePtr(int y)
{
    if (!InRam("CMapWrap::GetLinePtr"))
        return nullptr;
    return m_SubMap.GetLinePtr(y);
}

uint8_t** CMapWrap::GetScanlineArray()
{
    if (!InRam("CMapWrap::GetScanlineArray"))
        return nullptr;
    return m_SubMap.GetScanlineArray();
}

bool CMapWrap::MakeContiguous()
{
    if (m_AllocMode != MAPALLOC_RAM)
        return ReportFailure("CMapWrap::MakeContiguous", "map is not allocated in RAM");
    if (!m_SubMap.MakeContiguous())
        return ReportFailure("CMapWrap::MakeContiguous", "call to CSubMap::MakeContiguous failed");
    return true;
}

// --- Mosaic access ------------------------------------------------------------------------------

CSubMap* CMapWrap::GetMosaicSubMap(int tx, int ty)
{
    if (!m_IsMosaic)
    {
        ReportError("CMapWrap::GetMosaicSubMap error\r\n - map is not a mosaic");
        return nullptr;
    }
    // Checked before the tile is looked up, so positions outside the mosaic do not reach
    // GetTilePtr.
    if (tx < 0 || ty < 0 || tx >= m_Mosaic.GetnMapsX() || ty >= m_Mosaic.GetnMapsY())
    {
        ReportError(FormatStr("CMapWrap::GetMosaicSubMap error\r\n - cannot get handle of tile %d/%d is in map '%s'", tx, ty, m_Name.c_str()));
        return nullptr;
    }
    MosaicTile* tile = m_Mosaic.GetTilePtr(tx, ty);
    if (!tile)
    {
        ReportError(FormatStr("CMapWrap::GetMosaicSubMap error\r\n - cannot get handle of tile %d/%d is in map '%s'", tx, ty, m_Name.c_str()));
        return nullptr;
    }
    // The caller must lock the tile first, with SetMosaicTileLock or SetMosaicLockArea, and hold
    // the lock for as long as it uses the sub-map. This call does not take a lock itself.
    if (tile->LockCount.load() <= 0)
    {
        ReportError(FormatStr("CMapWrap::GetMosaicSubMap error\r\n - tile %d/%d is not locked in map '%s'", tx, ty, m_Name.c_str()));
        return nullptr;
    }
    CSubMap* sub = nullptr;
    if (!m_Mosaic.GetMemMap(tx, ty, &sub))
    {
        ReportError(FormatStr("CMapWrap::GetMosaicSubMap error\r\n - call to CMosaicMap::GetMemMap failed for tile %d/%d is in map '%s'",
                                tx, ty, m_Name.c_str()));
        return nullptr;
    }
    return sub;
}

bool CMapWrap::SetMosaicTileLock(int tx, int ty, bool lock)
{
    if (!m_IsMosaic)
        return ReportFailure("CMapWrap::SetMosaicTileLock", "map is not tiled");
    if (!m_Mosaic.SetTileLock(tx, ty, lock))
    {
        ReportError(FormatStr("CMapWrap::SetMosaicTileLock error:\r\n - cannot set tile lock for tile %d,%d in map %s (state %d)", tx, ty,
                                m_Name.c_str(), lock ? 1 : 0));
        return false;
    }
    return true;
}

bool CMapWrap::SetMosaicLockArea(int x1, int x2, int y1, int y2, bool lock)
{
    if (!m_IsMosaic)
        return ReportFailure("CMapWrap::SetMosaicLockArea", "map is not tiled");
    const int ts = m_Mosaic.GetSubMapSize();
    // The corners are pixels and both ends are included. With tiles of 512, x from 500 to 1100
    // covers tiles 0 to 2. Parts outside the map are cut off. Note the order of the arguments:
    // both x values come before the y values.
    const int tx1 = std::max(0, x1 / ts);
    const int tx2 = std::min(m_Mosaic.GetnMapsX() - 1, x2 / ts);
    const int ty1 = std::max(0, y1 / ts);
    const int ty2 = std::min(m_Mosaic.GetnMapsY() - 1, y2 / ts);
    std::vector<int> tiles;
    for (int ty = ty1; ty <= ty2; ++ty)
        for (int tx = tx1; tx <= tx2; ++tx)
            tiles.push_back(tx + ty * m_Mosaic.GetnMapsX());
    // The whole set goes to the mosaic in one call. To unlock, pass the same area again so that
    // the same tiles are released.
    if (!m_Mosaic.SetTileArrayLock(tiles.data(), static_cast<int>(tiles.size()), lock))
    {
        ReportError(FormatStr("CMapWrap::SetMosaicLockArea error:\r\n - cannot set tile lock for tiles %d,%d -> %d,%d (area %d,%d -> %d,%d) "
                                "in map %s (state %d)",
                                tx1, ty1, tx2, ty2, x1, y1, x2, y2, m_Name.c_str(), lock ? 1 : 0));
        return false;
    }
    return true;
}

bool CMapWrap::MarkMosaicTileModified(int tx, int ty)
{
    MosaicTile* tile = m_IsMosaic && tx >= 0 && ty >= 0 && tx < m_Mosaic.GetnMapsX() && ty < m_Mosaic.GetnMapsY()
                           ? m_Mosaic.GetTilePtr(tx, ty)
                           : nullptr;
    if (!tile)
        return ReportFailure("CMapWrap::MarkMosaicTileModified", "call to CMosaicMap::GetTilePtr failed");
    // Tiles are numbered row by row: with 4 tiles across, tile 2,1 has the index 6.
    return m_Mosaic.MarkTileModified(tx + ty * m_Mosaic.GetnMapsX());
}

int CMapWrap::RunCompactor(int maxCount, uint32_t minAgeMs, bool force)
{
    if (!m_IsMosaic)
        return 0;
    int total = 0;
    // A busy map keeps its own tiles for now, but the mip-map levels below are still handled.
    if (!m_Busy.load())
    {
        const int r = m_Mosaic.RunCompactor(0, maxCount, minAgeMs, force, false, false);
        if (r < 0)
        {
            ReportError(FormatStr("CMapWrap::RunCompactor error\r\n - call to CMosaicMap::RunCompactor failed on map '%s'", m_Name.c_str()));
            return r;
        }
        total += r;
    }
    // The limits are handed to the base map and to each tiled level in full, so they are not
    // shared between them. Levels in RAM have no tiles to free and are skipped.
    for (int i = 0; i < m_MipMaps.nItems(); ++i)
    {
        CMapWrap* level = GetMipMapLevel(i);
        if (!level)
        {
            ReportError("CMapWrap::RunCompactor error:\r\n - cannot get mipmap");
            continue;
        }
        if (!level->m_IsMosaic)
            continue;
        const int r = level->m_Mosaic.RunCompactor(0, maxCount, minAgeMs, force, false, false);
        if (r < 0)
        {
            ReportError("CMapWrap::RunCompactor error\r\n - call to  to CMosaicMap::RunCompactor failed for mipmap");
            // A failing level ends the run, and the negative code replaces the count of tiles
            // freed so far.
            return r;
        }
        total += r;
    }
    return total;
}

// --- Mip-maps -------------------------------------------------------------------------------------

void CMapWrap::ClearMipMaps()
{
    // Pointers obtained from GetMipMapLevel must not be used after this, as the levels leave the
    // list here.
    m_MipMaps.DeleteAll();
    m_MipMapsEnabled = false;
    m_MipIncrement = 0;
    m_MipMaxStep = 0;
}

CMapWrap* CMapWrap::GetMipMapLevel(int i)
{
    void* data = nullptr;
    // The level stays in the list's hands, so the caller must not delete it. Null means that the
    // list gave no map for this index.
    if (!m_MipMaps.GetItemDataI(i, VarID_map, &data))
        return nullptr;
    return static_cast<CMapWrap*>(data);
}
