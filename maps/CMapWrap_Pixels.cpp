// Pixel access of CMapWrap: coordinate wrapping, single-pixel reads and
// writes (with the mip levels kept in step), bilinear interpolation and the
// tile-by-tile kernel runs.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MipMaps.h"

namespace
{
// A memcpy with a constant size can be turned into a plain load and store by the compiler, which
// pays off in code run once per pixel. The default case takes the remaining sizes, such as the 3
// bytes of an RGB pixel.
inline void CopyPixel(void* dst, const void* src, int bpp)
{
    switch (bpp)
    {
    case 1:
        std::memcpy(dst, src, 1);
        break;
    case 2:
        std::memcpy(dst, src, 2);
        break;
    case 4:
        std::memcpy(dst, src, 4);
        break;
    case 8:
        std::memcpy(dst, src, 8);
        break;
    default:
        std::memcpy(dst, src, static_cast<size_t>(bpp));
        break;
    }
}

// The cell corner at or below v; values beyond the int range give INT_MIN.
inline int64_t FloorCorner(double v)
{
    // Written as a negated range test so that NaN ends up here too: comparisons with NaN are
    // false.
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX)))
        return INT_MIN;
    int64_t c = static_cast<int64_t>(std::trunc(v));
    // Truncation moves negative values up, so they are lowered by one: -2.5 goes to -2 and then
    // -3. A whole -2.0 also gives -3; the fraction in InterpSamples is then 1.0, which puts the
    // full weight on the neighbour at -2, so the interpolated value is the same.
    if (v < 0)
        --c;
    return c;
}

// Corners are kept in 64 bits because they can leave the int range: INT_MIN is lowered by one in
// FloorCorner, and the neighbour of INT_MAX is one above it. InterpSamples tests here before it
// narrows them.
inline bool FitsInt(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}
// Copies a pixel from or to memory another thread reads or writes at the same time.
inline void CopySharedPixel(void* dst, const void* src, int bpp)
{
    // Atomic access byte by byte avoids a data race, but not a mixed pixel: a reader may see some
    // bytes of the old value and some of the new. The const_cast is there because atomic_ref needs
    // a non-const object; the source is only loaded from.
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<uint8_t*>(const_cast<void*>(src));
    for (int i = 0; i < bpp; ++i)
        std::atomic_ref<uint8_t>(d[i]).store(std::atomic_ref<uint8_t>(s[i]).load(std::memory_order_relaxed),
                                             std::memory_order_relaxed);
}
} // namespace

// --- Coordinates -----------------------------------------------------------------------

bool CMapWrap::IsInMap(int x, int y) const
{
    // The parameters are copies, so wrapping them does not reach the caller. On a wrapping map,
    // positions beyond a wrapping edge therefore count as inside.
    return WrapCoords(x, y);
}

int64_t CMapWrap::XYToIndex(int x, int y) const
{
    // WrapCoords changes x and y in place, so the index is that of the wrapped position. In a map
    // 100 wide, (5, 2) gives 2 * 100 + 5 = 205; a position outside gives -1.
    if (!WrapCoords(x, y))
        return -1;
    // The multiplication is done in 64 bits, as the pixel number of a large map can exceed an int.
    return static_cast<int64_t>(y) * GetWidth() + x;
}

// Undoes XYToIndex together with IndexToY: in a map 100 wide, 205 gives x = 5 and y = 2. An index
// outside the map gives -1 and is not wrapped.
int CMapWrap::IndexToX(int64_t k) const
{
    if (k < 0 || k >= GetPixelCount())
        return -1;
    return static_cast<int>(k % GetWidth());
}

int CMapWrap::IndexToY(int64_t k) const
{
    if (k < 0 || k >= GetPixelCount())
        return -1;
    return static_cast<int>((k - k % GetWidth()) / GetWidth());
}

// --- Single pixels -----------------------------------------------------------------------

void CMapWrap::SetSharedPixels(bool shared)
{
    // Relaxed order makes the switch itself atomic but orders no pixel accesses around it, so
    // threads already running may notice the change late.
    m_SharedPixels.store(shared, std::memory_order_relaxed);
}

bool CMapWrap::HasSharedPixels() const
{
    return m_SharedPixels.load(std::memory_order_relaxed);
}

// Does no wrapping of its own on the direct paths; GetPixel wraps the position first and is the
// one to call with arbitrary coordinates.
bool CMapWrap::GetPixelFast(int x, int y, void* dst)
{
    if (m_IsMosaic)
        return m_Mosaic.GetPixel(x, y, dst);
    // Positions outside the storage, and storage without a data pointer, go to the checked access
    // of CSubMap. XYToIndex wraps the position for it, or passes -1 if it lies outside the map.
    if (x < 0 || y < 0 || x >= m_SubMap.GetWidth() || y >= m_SubMap.GetHeight() || !m_SubMap.GetDataPtr())
        return m_SubMap.GetPixel(XYToIndex(x, y), dst);
    // Rows are addressed through their own pointer and the offset is widened to 64 bits before the
    // multiplication.
    const uint8_t* pPixel = m_SubMap.LinePtrFast(y) + static_cast<int64_t>(x) * m_BytesPerPixel;
    // While other threads use the same pixels, both reads and writes have to take the atomic copy.
    // SetPixelFast makes the same choice.
    if (m_SharedPixels.load(std::memory_order_relaxed))
        CopySharedPixel(dst, pPixel, m_BytesPerPixel);
    else
        CopyPixel(dst, pPixel, m_BytesPerPixel);
    return true;
}

bool CMapWrap::GetPixel(int x, int y, void* dst)
{
    // WrapCoords rewrites x and y, so GetPixelFast receives a position inside the map. A position
    // that cannot be wrapped fails without a report, which lets InterpSamples and CopyArea probe
    // past an edge.
    if (!WrapCoords(x, y))
        return false;
    return GetPixelFast(x, y, dst);
}

bool CMapWrap::GetPixel(int64_t k, void* dst)
{
    // A pixel number does not wrap: one below 0 or past the end fails.
    if (!IsInitialised() || k < 0 || k >= GetPixelCount())
        return false;
    if (m_IsMosaic)
        return m_Mosaic.GetPixel(k, dst);
    return m_SubMap.GetPixel(k, dst);
}

bool CMapWrap::SetPixelFast(int x, int y, const void* src)
{
    // Dropped before the write, so the cached range is not trusted even if the write fails
    // half-way. Mip levels are not touched here; SetPixel takes care of them, and a direct caller
    // of this method has to do so itself.
    m_MinMaxValid.store(false, std::memory_order_relaxed);
    if (m_IsMosaic)
    {
        if (!m_Mosaic.SetPixel(x, y, src))
            return ReportFailure("CMapWrap::SetPixelFast", "call to CMosaicMap::SetPixel failed");
        return true;
    }
    // Same direct route as in GetPixelFast; whatever does not qualify falls through to the checked
    // CSubMap::SetPixel below.
    if (x >= 0 && y >= 0 && x < m_SubMap.GetWidth() && y < m_SubMap.GetHeight() && m_SubMap.GetDataPtr())
    {
        uint8_t* pPixel = m_SubMap.LinePtrFast(y) + static_cast<int64_t>(x) * m_BytesPerPixel;
        if (m_SharedPixels.load(std::memory_order_relaxed))
            CopySharedPixel(pPixel, src, m_BytesPerPixel);
        else
            CopyPixel(pPixel, src, m_BytesPerPixel);
        return true;
    }
    if (!m_SubMap.SetPixel(x, y, src))
        return ReportFailure("CMapWrap::SetPixelFast", "call to CSubMap::SetPixel failed");
    return true;
}

bool CMapWrap::SetPixel(int x, int y, const void* src)
{
    // Wrapping works on copies so that the error message can show the position the caller passed.
    int wx = x;
    int wy = y;
    if (!WrapCoords(wx, wy))
    {
        ReportError(FormatStr("CMapWrap::SetPixel error:\r\n - invalid coordinates (%d, %d) in %dx%d map, type %s\\%d, name '%s'", x, y,
                                GetWidth(), GetHeight(), maps_TypeShortName(m_MapType).c_str(), m_MapType, m_Name.c_str()));
        return false;
    }
    if (!SetPixelFast(wx, wy, src))
    {
        ReportError(FormatStr("CMapWrap::SetPixel error:\r\n - call to SetPixelFast failed for x%dy%d in %dx%d", wx, wy, GetWidth(), GetHeight()));
        return false;
    }
    // A quick test that spares most writes the walk over the levels: with an increment of 2, pixel
    // (3, 4) is in no level because 3 is odd. The test for a positive increment also keeps the
    // remainder from dividing by zero.
    if (m_MipMapsEnabled && m_MipIncrement > 0 && wx % m_MipIncrement == 0 && wy % m_MipIncrement == 0)
        WriteMipLevels(wx, wy, src);
    return true;
}

bool CMapWrap::SetPixel(int64_t k, const void* src)
{
    return SetPixel(IndexToX(k), IndexToY(k), src);
}

// A level pixel is a point sample of the map at (step * xi, step * yi).
void CMapWrap::WriteMipLevels(int x, int y, const void* src)
{
    // step is the distance in map pixels between neighbouring pixels of level i. With an increment
    // of 2, pixel (4, 8) goes to (2, 4) in level 0 and (1, 2) in level 1, and stops at level 2,
    // where 4 is not a multiple of 8.
    int64_t step = 1;
    for (int i = 0; i < m_MipMaps.nItems(); ++i)
    {
        step *= m_MipIncrement;
        // Returning is enough, since later steps are multiples of this one: a position that misses
        // one level misses those after it as well. The limit keeps step within int range.
        if (step > INT_MAX || x % step != 0 || y % step != 0)
            return;
        // A level is initialised on its first write.
        CMapWrap* level = nullptr;
        if (!mxMip_GetMipMap2(this, i, &level) || !level)
        {
            ReportError("CMapWrap::SetPixel error\r\n - cannot get mipmap");
            return;
        }
        int lx = static_cast<int>(x / step);
        int ly = static_cast<int>(y / step);
        // A level may have no pixel for this position. That is no error, and the next level is
        // still tried.
        if (!level->WrapCoords(lx, ly))
            continue;
        // Writing with SetPixelFast keeps the update from starting another round of mip levels on
        // the level itself.
        if (!level->SetPixelFast(lx, ly, src))
        {
            ReportError("CMapWrap::SetPixel error\r\n - call to SetPixelFast failed for mipmap");
            return;
        }
    }
}

// --- Interpolation ---------------------------------------------------------------------------

// Visits the four samples around (x, y) that can be read, with their weights.
template <typename Fn>
bool CMapWrap::InterpSamples(double x, double y, Fn&& accumulate, double& weightSum, int& found)
{
    // For the point (2.25, 3.5) the corner is (2, 3) with fractions 0.25 and 0.5. The four weights
    // are then 0.375, 0.125, 0.375 and 0.125, which add up to 1.
    const int64_t x0 = FloorCorner(x);
    const int64_t y0 = FloorCorner(y);
    const double fx = x - static_cast<double>(x0);
    const double fy = y - static_cast<double>(y0);
    weightSum = 0.0;
    found = 0;
    uint8_t px[16];
    for (int j = 0; j < 4; ++j)
    {
        // Bit 0 of j selects the right column and j >= 2 the lower row, so j runs upper left,
        // upper right, lower left, lower right. LinInterpGeneral stores its samples under the same
        // numbers.
        const int64_t sx = x0 + (j & 1);
        const int64_t sy = y0 + (j >= 2 ? 1 : 0);
        // A sample past an edge that does not wrap is left out, and so is its weight. weightSum is
        // then below 1 and callers divide by it.
        if (!FitsInt(sx) || !FitsInt(sy) || !GetPixel(static_cast<int>(sx), static_cast<int>(sy), px))
            continue;
        const double w = ((j & 1) ? fx : 1.0 - fx) * (j >= 2 ? fy : 1.0 - fy);
        accumulate(j, px, w);
        weightSum += w;
        ++found;
    }
    return found > 0;
}

bool CMapWrap::LinInterpHF(double x, double y, float* out)
{
    if (!IsInitialised())
        return ReportFailure("CMapWrap::LinInterpHF", "map not initialised.");
    double sum = 0.0;
    double weights = 0.0;
    int found = 0;
    // At x = 3.5, y = 0 in a map 4 wide without wrapping, only column 3 is found on the right
    // edge, with a weight of 0.5. Dividing its share by 0.5 gives the pixel's own value back
    // instead of half of it.
    InterpSamples(
        x, y,
        [&](int, const uint8_t* px, double w) {
            float v;
            // Copied out because a byte buffer need not be aligned for a float.
            std::memcpy(&v, px, 4);
            sum += v * w;
        },
        weights, found);
    // The total is 0 when no sample was found. The division below has to be avoided then, and *out
    // stays as the caller left it.
    if (weights == 0.0)
    {
        ReportError(FormatStr("CMapWrap::LinInterpHF error:\r\n - cannot get any pixels for point (%f, %f)\r\n - size = %dx%d\r\n - wrap = %d", x,
                                y, GetWidth(), GetHeight(), m_WrapFlag ? 1 : 0));
        return false;
    }
    *out = static_cast<float>(sum / weights);
    return true;
}

// Shared by the RGB and TN versions. Channel decides how a stored byte is read: 0xFF counts as 255
// for uint8_t and as -1 for int8_t, so averaging signed vectors with the wrong type would spoil
// them.
template <typename Channel, typename Out>
bool CMapWrap::InterpChannels3(const char* fn, double x, double y, Out& out, Channel Out::*const (&fields)[3])
{
    if (!IsInitialised())
        return ReportFailure(fn, "map not initialised.");
    double sum[3] = {};
    double weights = 0.0;
    int found = 0;
    InterpSamples(
        x, y,
        [&](int, const uint8_t* px, double w) {
            for (int c = 0; c < 3; ++c)
                sum[c] += static_cast<Channel>(px[c]) * w;
        },
        weights, found);
    if (weights == 0.0)
        return ReportFailure(fn, FormatStr("cannot get any pixels for point (%f, %f)", x, y));
    // The cast drops the fraction: a mean of 99.75 is stored as 99, and for signed channels -1.5
    // becomes -1.
    for (int c = 0; c < 3; ++c)
        out.*fields[c] = static_cast<Channel>(sum[c] / weights);
    return true;
}

bool CMapWrap::LinInterpRGB(double x, double y, colour* out)
{
    // Pixel byte 0 goes to the first member listed, byte 1 to the second and byte 2 to the third,
    // so the order here must follow the stored bytes.
    static constexpr uint8_t colour::*kFields[3] = {&colour::r, &colour::g, &colour::b};
    return InterpChannels3("CMapWrap::LinInterpRGB", x, y, *out, kFields);
}

bool CMapWrap::LinInterpTN(double x, double y, vector3c* out)
{
    // The members are signed, which makes InterpChannels3 read the bytes as signed values.
    static constexpr int8_t vector3c::*kFields[3] = {&vector3c::x, &vector3c::y, &vector3c::z};
    return InterpChannels3("CMapWrap::LinInterpTN", x, y, *out, kFields);
}

bool CMapWrap::LinInterp(double x, double y, void* out)
{
    if (!IsInitialised())
        return ReportFailure("CMapWrap::LinInterp", "map not initialised.");
    // out is untyped, so the caller must supply memory that suits the map type: a colour, a float,
    // a vector3c, or m_BytesPerPixel bytes for the types handled by LinInterpGeneral.
    switch (m_MapType)
    {
    case MAPTYPE_RGB:
        return LinInterpRGB(x, y, static_cast<colour*>(out));
    case MAPTYPE_HF:
        return LinInterpHF(x, y, static_cast<float*>(out));
    case MAPTYPE_TN:
        return LinInterpTN(x, y, static_cast<vector3c*>(out));
    // These types are listed by name so that a new type is refused by the default case until
    // someone has decided how its fields are to be mixed.
    case MAPTYPE_BYTE:
    case MAPTYPE_WORD:
    case MAPTYPE_RGBA:
    case MAPTYPE_DM:
    case MAPTYPE_DWORD:
    case MAPTYPE_WM:
        return LinInterpGeneral(x, y, out);
    default:
        ReportError("CMapWrap::LinInterp error:\r\n - unsupported map type.");
        return false;
    }
}

// The other types: fields interpolated per type, normalised by the weights
// of the samples found so that missing samples at an edge do not pull the
// result towards zero.
bool CMapWrap::LinInterpGeneral(double x, double y, void* out)
{
    const int bpp = m_BytesPerPixel;
    // The samples are kept side by side instead of being summed at once, because some fields are
    // averaged while others are taken whole from one sample.
    uint8_t samples[4][16] = {};
    double weight[4] = {};
    bool have[4] = {};
    double weights = 0.0;
    int found = 0;
    InterpSamples(
        x, y,
        [&](int j, const uint8_t* px, double w) {
            std::memcpy(samples[j], px, static_cast<size_t>(bpp));
            weight[j] = w;
            have[j] = true;
        },
        weights, found);
    if (found == 0)
    {
        ReportError(FormatStr("CMapWrap::LinInterp error:\r\n - cannot get any pixels for point (%f, %f), size = %d x %d", x, y, GetWidth(),
                                GetHeight()));
        return false;
    }
    // With one sample there is nothing to mix, so the pixel is passed on as it is. At the last
    // corner of a map without wrapping this is normal; anywhere else it is reported, yet still
    // counts as success.
    if (found == 1)
    {
        int j = 0;
        // Ends without a bounds check because found == 1 means that one entry of have is set.
        while (!have[j])
            ++j;
        if (!(x == GetWidth() - 1 && y == GetHeight() - 1))
            ReportError(FormatStr("CMapWrap::LinInterp error:\r\n - only one pixel found for point (%f, %f), size = %d x %d, type = %d", x, y,
                                    GetWidth(), GetHeight(), m_MapType));
        std::memcpy(out, samples[j], static_cast<size_t>(bpp));
        return true;
    }
    uint8_t result[16];
    // Bytes that no case below writes keep the value of the upper left sample, or zero if that
    // sample is missing. Both buffers are 16 bytes long.
    std::memcpy(result, samples[0], sizeof result);
    const double norm = weights > 0.0 ? 1.0 / weights : 1.0;
    // Averages one field: sample reads it from a pixel, and store writes the normalised result
    // into the output pixel. The types below differ only in the fields they pass through it.
    auto field = [&](auto sample, auto store) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j)
            if (have[j])
                sum += sample(samples[j]) * weight[j];
        store(sum * norm);
    };
    // The number of type T at the start of the pixel.
    auto leading = [&](auto zero)
    {
        using T = decltype(zero);
        field(
            [](const uint8_t* p)
            {
                T v;
                std::memcpy(&v, p, sizeof v);
                return v;
            },
            [&](double v)
            {
                // Drops the fraction: words 10 and 13 with equal weight give 11.5 and are stored
                // as 11.
                const T r = static_cast<T>(v);
                std::memcpy(result, &r, sizeof r);
            });
    };
    switch (m_MapType)
    {
    case MAPTYPE_BYTE:
        field([](const uint8_t* p) { return p[0]; }, [&](double v) { result[0] = static_cast<uint8_t>(v); });
        break;
    case MAPTYPE_WORD:
        leading(uint16_t{0});
        break;
    case MAPTYPE_DWORD:
        leading(uint32_t{0});
        break;
    case MAPTYPE_RGBA:
        // The four channels are averaged independently, the fourth like the others; colour is not
        // weighted by it.
        for (int c = 0; c < 4; ++c)
            field([c](const uint8_t* p) { return p[c]; }, [&](double v) { result[c] = static_cast<uint8_t>(v); });
        break;
    case MAPTYPE_DM:
    {
        // The pixel has a signed 16-bit number in bytes 0 and 1, five averaged bytes in 2..6 and
        // three codes in 7..9, ten bytes together.
        leading(int16_t{0});
        for (int c = 2; c <= 6; ++c)
            field([c](const uint8_t* p) { return p[c]; }, [&](double v) { result[c] = static_cast<uint8_t>(v); });
        // Climate index, special type and parameter are codes: take the last sample's.
        for (int j = 3; j >= 0; --j)
            if (have[j])
            {
                // Averaging codes would be meaningless: 2 and 4 would give the unrelated code 3. j
                // counts down, so the lower right sample is preferred and the upper left one is
                // the last resort.
                std::memcpy(result + 7, samples[j] + 7, 3);
                break;
            }
        break;
    }
    case MAPTYPE_WM:
    {
        // Only wet samples carry a level; the type and body id are the last wet sample's.
        double sum = 0.0;
        // Wet samples have a weight total of their own. Levels 10 and 12 with weights of 0.25
        // each, next to two dry samples, give 5.5 / 0.5 = 11; dividing by the full weight would
        // drag the surface down to 5.5.
        double wetWeights = 0.0;
        int last = -1;
        for (int j = 0; j < 4; ++j)
        {
            // Byte 2 tells wet from dry: zero means that the sample has no water, and its stored
            // level is ignored.
            if (!have[j] || samples[j][2] == 0)
                continue;
            float level;
            std::memcpy(&level, samples[j] + 4, 4);
            sum += level * weight[j];
            wetWeights += weight[j];
            last = j;
        }
        // Wet samples can have a total weight of 0, as when the point sits exactly on a dry pixel
        // with wet neighbours. The guard avoids dividing by zero in that case.
        const float level = last < 0 ? 0.0f : static_cast<float>(wetWeights > 0.0 ? sum / wetWeights : sum);
        std::memcpy(result + 4, &level, 4);
        if (last < 0)
        {
            // With no wet sample the result is dry as well, so the type and body id are cleared
            // along with the level.
            std::memset(result, 0, 3);
        }
        else
        {
            std::memcpy(result, samples[last], 3);
        }
        break;
    }
    default:
        break;
    }
    // Just the map's own pixel size is copied; the caller's memory need not hold the 16 bytes of
    // the work buffer.
    std::memcpy(out, result, static_cast<size_t>(bpp));
    return true;
}

// Interpolates a byte map without rounding back to a byte. With fractions 0.25 and 0.5, an upper
// row of 100 and 200 gives 125; a lower row of 50 whose right neighbour is missing counts as 50,
// and the result is 87.5.
bool mxByte_LinInterp_AsFloat(CMapWrap* map, double x, double y, float* out)
{
    if (!map || !out || !map->IsInitialisedAs(MAPTYPE_BYTE))
        return false;
    const int x0 = static_cast<int>(std::trunc(x));
    const int y0 = static_cast<int>(std::trunc(y));
    const double fx = x - x0;
    const double fy = y - y0;
    uint8_t root = 0;
    uint8_t right = 0;
    uint8_t lower = 0;
    uint8_t lowerRight = 0;
    if (!map->GetPixel(x0, y0, &root))
        return ReportFailureHeaded("mxByte_LinInterp_AsFloat error", "cannot get root pixel");
    // A missing right neighbour makes the row take its left value, where LinInterpGeneral would
    // rescale the remaining weights.
    const double upper = map->GetPixel(x0 + 1, y0, &right) ? (1.0 - fx) * root + fx * right : root;
    // Without a lower row the upper one is the whole answer, so points on the bottom edge of a map
    // that does not wrap still succeed.
    if (!map->GetPixel(x0, y0 + 1, &lower))
    {
        *out = static_cast<float>(upper);
        return true;
    }
    const double lowerRow = map->GetPixel(x0 + 1, y0 + 1, &lowerRight) ? (1.0 - fx) * lower + fx * lowerRight : lower;
    *out = static_cast<float>((1.0 - fy) * upper + fy * lowerRow);
    return true;
}

// --- Kernel runs ----------------------------------------------------------------------------

struct CMapWrap::IterateRun
{
    IMapsShell& Shell; // read once per run
    MapKernel Kernel = nullptr;
    void* UserData = nullptr;
    // The flags after IterateEx has swapped calculation progress for a progress box where needed,
    // not always those the caller passed.
    int Flags = 0;
    CoMapRecord* CoMaps = nullptr;
    int nCoMaps = 0;
    // Counts pixels over the whole run and is not reset between tiles. Total is the size of the
    // full map, so a run over half of the map ends at half of the progress.
    int64_t Count = 0;
    int64_t Total = 0;
    IMapProgressBox* Box = nullptr;
    // An OR keeps bit 1 once any pixel has succeeded, so this alone does not show that the run
    // went through; IterateEx clears the bit after a failure.
    int Result = 0;     // OR of all kernel results
    int TileResult = 0; // OR of the current tile's kernel results
};

// One storage block (the RAM map or one in-memory tile): row pointers are
// fetched once per row and the kernel gets each pixel's address directly.
bool CMapWrap::RunRows(IterateRun& run, CSubMap& storage, int originX, int originY, const rect32& local)
{
    // local holds inclusive positions within this block, and originX and originY turn them into
    // map positions for the kernel. The pointers used here stay usable because IterateEx holds the
    // tile locks during the call.
    const int bpp = storage.GetPixelSize();
    std::vector<int> coStride(static_cast<size_t>(run.nCoMaps));
    for (int i = 0; i < run.nCoMaps; ++i)
    {
        CSubMap* co = run.CoMaps[i].Storage;
        // Co-maps are read at the same local positions, so their storage must reach the far corner
        // of the rectangle. This is checked before the first kernel call, so nothing is half done
        // when it fails.
        if (!co || co->GetWidth() <= local.x2 || co->GetHeight() <= local.y2)
            return ReportFailure("MapWrapSubMapIterator", "cannot get co-map pixel");
        // A co-map may have another pixel size than the map itself, so its pointer moves by its
        // own step.
        coStride[static_cast<size_t>(i)] = co->GetPixelSize();
    }
    const int rowPixels = local.x2 - local.x1 + 1;
    for (int y = local.y1; y <= local.y2; ++y)
    {
        uint8_t* px = storage.LinePtrFast(y);
        if (!px)
            return ReportFailure("CSubMap::Iterate", "cannot get scanline");
        px += static_cast<int64_t>(local.x1) * bpp;
        for (int i = 0; i < run.nCoMaps; ++i)
            run.CoMaps[i].Pixel = run.CoMaps[i].Storage->LinePtrFast(y) + static_cast<int64_t>(local.x1) * coStride[static_cast<size_t>(i)];
        for (int x = local.x1; x <= local.x2; ++x)
        {
            // The kernel is given map positions: in tile column 2 of 256-pixel tiles, local x = 3
            // is passed as 515.
            const int res = run.Kernel(this, x + originX, y + originY, px, run.CoMaps, run.nCoMaps, run.UserData);
            run.Result |= res;
            run.TileResult |= res;
            // Bit 1 of a kernel result means go on. The result is added to the totals before the
            // test, so a kernel that changed data and then stopped still gets its tile marked
            // through bit 2.
            if (!(res & 1))
                return ReportFailure("CMapWrap::MapWrapSubMapIterator", "call to kernel failed");
            px += bpp;
            for (int i = 0; i < run.nCoMaps; ++i)
                run.CoMaps[i].Pixel += coStride[static_cast<size_t>(i)];
        }
        // Progress is counted in pixels and handed on once per row.
        run.Count += rowPixels;
        // A false return is the user's abort. As it is looked at once per row, rows before it are
        // complete and stay changed.
        if ((run.Flags & ITERATE_CALCPROGRESS) && !run.Shell.SetCalcProgress(run.Count, run.Total))
            return ReportFailure("MapWrapSubMapIterator",
                                 "calculation aborted by user (threaded progress abort)");
        // Box may be null when no progress box could be opened; the run then goes on without
        // showing progress or offering an abort.
        if ((run.Flags & ITERATE_PROGRESSBOX) && run.Box && !run.Box->SetPos(run.Count))
            return ReportFailure("MapWrapSubMapIterator",
                                 "calculation aborted by user (inline progress abort)");
    }
    return true;
}

// Returns the OR of the kernel results: bit 1 stands for success and bit 2 for changed pixels. A
// run refused before it starts returns 0.
int CMapWrap::IterateEx(MapKernel kernel, void* userData, const rect32* rect, int flags, const char* text, CoMapRecord* coMaps, int nCoMaps)
{
    if (GetPixelCount() == 0 || !m_Initialised)
    {
        ReportError("CMapWrap::Iterate error:\r\n - not allocated");
        return 0;
    }
    if (!kernel)
    {
        ReportError("CMapWrap::Iterate error:\r\n - invalid kernel function handle");
        return 0;
    }
    if (nCoMaps < 0 || (nCoMaps > 0 && !coMaps))
        return 0;
    const int nx = GetWidth();
    const int ny = GetHeight();
    // The members are ordered x1, x2, y1, y2, not corner by corner, and both ends are inclusive.
    rect32 r{0, nx - 1, 0, ny - 1};
    if (rect)
    {
        r = *rect;
        // An explicit rectangle must lie inside the map, as neither wrapping nor clipping is done.
        // The first rule broken is the one reported.
        const char* fault = nullptr;
        if (r.x1 < 0)
            fault = "x1<0";
        else if (r.x2 >= nx)
            fault = "x2>=nx";
        else if (r.x2 < r.x1)
            fault = "x2<x1";
        else if (r.y1 < 0)
            fault = "y1<0";
        else if (r.y2 >= ny)
            fault = "y2>=ny";
        else if (r.y2 < r.y1)
            fault = "y2<y1";
        if (fault)
        {
            ReportError(FormatStr("CMapWrap::Iterate error:\r\n - invalid mask coordinate (%s)", fault));
            return 0;
        }
    }
    // These are working fields of this run. A leftover Locked would make the clean-up release a
    // tile lock that this run never took.
    for (int i = 0; i < nCoMaps; ++i)
    {
        coMaps[i].Pixel = nullptr;
        coMaps[i].Storage = nullptr;
        coMaps[i].Locked = false;
    }

    // Busy flags: all or nothing.
    bool mapBusySet = false;
    // Remembers which flags this run has set, so that releaseBusy clears those and not one that
    // was already held by somebody else.
    std::vector<bool> coBusySet(static_cast<size_t>(nCoMaps), false);
    auto releaseBusy = [&]() {
        if (mapBusySet)
            SetBusyFlag(false);
        for (int i = 0; i < nCoMaps; ++i)
            if (coBusySet[static_cast<size_t>(i)])
                coMaps[i].Map->SetBusyFlag(false);
    };
    if (flags & ITERATE_BUSY)
    {
        if (!SetBusyFlag(true))
        {
            ReportError("CMapWrap::Iterate error:\r\n - map is busy");
            return 0;
        }
        mapBusySet = true;
    }
    for (int i = 0; i < nCoMaps; ++i)
    {
        if (!(coMaps[i].Flags & COMAP_BUSY) || !coMaps[i].Map)
            continue;
        if (!coMaps[i].Map->SetBusyFlag(true))
        {
            // Gives back the map's flag and those of earlier co-maps, so a refused run leaves no
            // map blocked.
            releaseBusy();
            ReportError("CMapWrap::Iterate error:\r\n - co-map is busy");
            return 0;
        }
        coBusySet[static_cast<size_t>(i)] = true;
    }
    if (text)
        WriteLogStr(FormatStr("CMapWrap::Iterate - running '%s'", text));

    IterateRun run{MapsShell()};
    run.Kernel = kernel;
    run.UserData = userData;
    run.CoMaps = coMaps;
    run.nCoMaps = nCoMaps;
    run.Total = GetPixelCount();
    // Without a running calculation there is nobody to show its progress, so the run switches to a
    // box of its own. The local flags are changed too, which keeps BeginCalcStage and EndCalcStage
    // in pairs.
    if ((flags & ITERATE_CALCPROGRESS) && !run.Shell.IsCalcRunning())
        flags = (flags & ~ITERATE_CALCPROGRESS) | ITERATE_PROGRESSBOX;
    run.Flags = flags;
    std::unique_ptr<IMapProgressBox> box;
    if (flags & ITERATE_CALCPROGRESS)
        run.Shell.BeginCalcStage(text ? text : "");
    else if (flags & ITERATE_PROGRESSBOX)
        box = run.Shell.OpenProgressBox(text ? text : "", run.Total, 5);
    // A borrowed pointer: the unique_ptr above owns the box and keeps it until the last row is
    // done.
    run.Box = box.get();

    bool failed = false;
    if (m_IsMosaic)
    {
        const int ts = m_Mosaic.GetSubMapSize();
        // With 256-pixel tiles, columns 100..600 touch tiles 0, 1 and 2, with local ranges
        // 100..255, 0..255 and 0..88. Plain division is enough because the rectangle was checked
        // to be non-negative.
        for (int ty = r.y1 / ts; ty <= r.y2 / ts && !failed; ++ty)
        {
            for (int tx = r.x1 / ts; tx <= r.x2 / ts && !failed; ++tx)
            {
                const int ox = tx * ts;
                const int oy = ty * ts;
                const rect32 local{std::max(r.x1 - ox, 0), std::min(r.x2 - ox, ts - 1), std::max(r.y1 - oy, 0), std::min(r.y2 - oy, ts - 1)};
                // The lock comes before the tile pointer is fetched, because the kernel works on
                // raw addresses and the tile must stay in memory until the row loop is finished.
                if (!SetMosaicTileLock(tx, ty, true))
                {
                    ReportError("CMapWrap::Iterate error:\r\n - call to SetMosaicTileLock failed");
                    failed = true;
                    break;
                }
                CSubMap* tile = GetMosaicSubMap(tx, ty);
                if (!tile)
                {
                    ReportError("CMapWrap::Iterate error:\r\n - call to GetMosaicSubMap failed");
                    failed = true;
                }
                // The same tile numbers are used for the co-maps, so they must be mosaics divided
                // in the same way as this map.
                for (int i = 0; i < nCoMaps && !failed; ++i)
                {
                    CMapWrap* co = coMaps[i].Map;
                    if (!co || !co->SetMosaicTileLock(tx, ty, true))
                    {
                        ReportError("CMapWrap::Iterate error:\r\n - call to SetMosaicTileLock failed for co-map");
                        failed = true;
                        break;
                    }
                    // Recorded as soon as the lock is held, so the clean-up releases it even if
                    // the tile itself cannot be fetched next.
                    coMaps[i].Locked = true;
                    coMaps[i].Storage = co->GetMosaicSubMap(tx, ty);
                    if (!coMaps[i].Storage)
                    {
                        ReportError("CMapWrap::Iterate error:\r\n - call to GetMosaicSubMap failed for co-map");
                        failed = true;
                    }
                }
                if (!failed)
                {
                    // Reset per tile, so that a change in one tile does not mark later tiles that
                    // were merely read.
                    run.TileResult = 0;
                    if (!RunRows(run, *tile, ox, oy, local))
                    {
                        ReportError("CMapWrap::Iterate error:\r\n - call to CSubMap::Iterate failed for tile");
                        failed = true;
                    }
                    // What was written is marked even when the run stops here.
                    if (run.TileResult & 2)
                    {
                        // The kernel writes past SetPixel, so the mosaic learns of the change
                        // through this call alone.
                        if (!MarkMosaicTileModified(tx, ty))
                        {
                            ReportError("CMapWrap::Iterate error:\r\n - call to CMapWrap::MarkMosaicTileModified failed");
                            failed = true;
                        }
                        for (int i = 0; i < nCoMaps; ++i)
                            if ((coMaps[i].Flags & COMAP_MODIFIED) && !coMaps[i].Map->MarkMosaicTileModified(tx, ty))
                            {
                                ReportError("CMapWrap::Iterate error:\r\n - call to CMapWrap::MarkMosaicTileModified failed for co-map");
                                failed = true;
                            }
                    }
                }
                // Runs after failures as well and releases just the locks noted in Locked. Storage
                // is cleared because the tile may leave memory once it is unlocked.
                for (int i = 0; i < nCoMaps; ++i)
                {
                    if (coMaps[i].Locked)
                        coMaps[i].Map->SetMosaicTileLock(tx, ty, false);
                    coMaps[i].Locked = false;
                    coMaps[i].Storage = nullptr;
                }
                SetMosaicTileLock(tx, ty, false);
            }
        }
    }
    else
    {
        for (int i = 0; i < nCoMaps && !failed; ++i)
        {
            CMapWrap* co = coMaps[i].Map;
            // Outside a mosaic, rows are taken directly from the co-map's own storage, so it must
            // be an initialised RAM map. RunRows checks its size.
            if (!co || co->m_AllocMode != MAPALLOC_RAM || !co->m_Initialised)
            {
                ReportError("CMapWrap::Iterate error:\r\n - cannot get co-map submap");
                failed = true;
                break;
            }
            coMaps[i].Storage = &co->m_SubMap;
        }
        // The whole map is one block, so the origin is 0 and local and map positions are the same.
        if (!failed && !RunRows(run, m_SubMap, 0, 0, r))
            failed = true;
    }

    if (flags & ITERATE_CALCPROGRESS)
        run.Shell.EndCalcStage();
    box.reset();

    int result = run.Result;
    // Also done after a failed or aborted run, since pixels changed before the stop stay changed.
    // ITERATE_MARKMODIFIED forces it for kernels that do not return bit 2.
    if ((result & 2) || (flags & ITERATE_MARKMODIFIED))
    {
        SetMapFlag(MAPFLAG_MODIFIED, true);
        m_MinMaxValid = false;
        // The kernel has changed pixels without updating the levels, so their samples are out of
        // date and are cleared.
        if (m_MipMaps.nItems() > 0)
            ClearMipMaps();
        for (int i = 0; i < nCoMaps; ++i)
        {
            // The caller has to flag the co-maps that its kernel writes to; the others keep their
            // range and mip levels.
            if (!(coMaps[i].Flags & COMAP_MODIFIED) || !coMaps[i].Map)
                continue;
            coMaps[i].Map->SetMapFlag(MAPFLAG_MODIFIED, true);
            coMaps[i].Map->ResetMinMaxAlt();
            if (coMaps[i].Map->m_MipMaps.nItems() > 0)
                coMaps[i].Map->ClearMipMaps();
        }
    }
    // Released after the bookkeeping, so no one who waits for the flag sees changed pixels with an
    // old range or old mip levels.
    releaseBusy();
    // Bit 1 goes but bit 2 stays: a run that changed pixels and then failed turns 3 into 2, and
    // the caller can still tell that the map is no longer the same.
    if (failed)
        result &= ~1;
    if (!(result & 1))
        ReportError("CMapWrap::Iterate error:\r\n - calculation failed");
    return result;
}

int CMapWrap::Iterate(MapKernel kernel, void* userData, const rect32* rect, int flags, const char* text)
{
    // A run without co-maps; the result bits have the same meaning as those of IterateEx.
    const int result = IterateEx(kernel, userData, rect, flags, text, nullptr, 0);
    if (!(result & 1))
        ReportError("CMapWrap::Iterate error:\r\n - call to IterateEx failed");
    return result;
}
