/*
 * Converts height fields to colour, byte and 16-bit maps, turns byte maps back into altitudes, and
 * paints a height field through a palette with contour lines on top. Four of the conversions share
 * one course: Convert checks the input, makes or re-creates the output and marks both maps busy,
 * then WalkRows hands tile blocks to parallel jobs that pass each row to a small row function. The
 * contour conversion runs in plain nested loops instead, because the colour of a pixel also
 * depends on its four neighbours. Both courses take the input's busy flag before the output's and
 * give both back whether the run succeeds or not. The table at the end binds the conversions to
 * their registered names.
 */
#include "calc/heightfield/HFConvert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/TileRows.h"
#include "calc/derived/MapAreaLock.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "maps/SafeNames.h"
#include "project/model/CMapGroup.h"
#include "vars/CBufferWrap.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/DisplaySchemes.h"

namespace
{
// Block edge in pixels for maps that are not mosaics, and the fallback where a mosaic reports no
// positive tile size.
constexpr int kRamBlock = 512;

// What tells the conversions of the common course apart.
struct ConvOp
{
    // The name under which failures of this conversion are reported.
    const char* Fn;
    int InType;
    int OutType;
    const char* BaseName;
    const char* Title;
    const char* NotInit;   // input of another type
    const char* Empty;     // input with every byte 0
    const char* InBusy;
    const char* OutBusy;
    bool FileMosaicOnly;   // a mosaic output only for a file-mosaic input
    const char* Ext1;      // tile formats tried, by extension
    const char* Ext2;      // or null
    bool SaveMosaic;       // a file-mosaic output is saved at the end
};

// The first of base, base_2 .. base_1023 that names no project map; empty
// when every one does.
std::string FreeMapName(const std::string& base)
{
    // A name counts as free when the lookup fails or yields null. With HF_RGB and HF_RGB_2 taken
    // the result is HF_RGB_3; the numbering starts at 2 because the bare name stands for the
    // first.
    CMapWrap* pTaken = nullptr;
    if (!GetMap(base.c_str(), &pTaken) || !pTaken)
        return base;
    for (int i = 2; i <= 1023; ++i)
    {
        std::string name = FormatStr("%s_%d", base.c_str(), i);
        pTaken = nullptr;
        if (!GetMap(name.c_str(), &pTaken) || !pTaken)
            return name;
    }
    return {};
}

// The first of the named formats that can hold mosaics, else the map type's
// default tile format (our own map format where the named ones are absent).
std::shared_ptr<CMosaicTileFormat> FormatByExt(int type, const char* ext1, const char* ext2)
{
    for (const char* ext : {ext1, ext2})
    {
        if (!ext)
            continue;
        // A format that is found but lacks the mosaic flag is passed over like a missing one, so
        // the second extension still gets its turn.
        if (CVar* pVar = GetFormatByExt(nullptr, type, ext))
            if (auto format = CFileConfigTileFormat::FromVar(pVar); format && (format->GetFlags() & FILECFG_MOSAIC))
                return format;
    }
    // This may still come back null; CreateOutput tests for it.
    return MapsShell().DefaultTileFormat("", type);
}

// Makes an uninitialised output as the input's twin of the given type. The
// reasons are the caller's: false with the reason set.
bool CreateOutput(CMapWrap& in, CMapWrap& out, int type, bool mosaic, const char* base, const char* ext1,
                  const char* ext2, const std::string& pathOverride, const char*& reason)
{
    const int w = in.GetWidth();
    const int h = in.GetHeight();
    // A plain map needs only the input's size, scale and wrap flag; name, format and path matter
    // to mosaics alone.
    if (!mosaic)
    {
        if (out.InitMap(w, h, type, in.GetHorizScale(), in.GetWrapFlag()))
            return true;
        reason = "cannot initialise map";
        return false;
    }
    const std::shared_ptr<CMosaicTileFormat> format = FormatByExt(type, ext1, ext2);
    if (!format)
    {
        reason = "cannot get format handle map";
        return false;
    }
    // A name the output already carries wins; the base name serves only a nameless output.
    // FreeMapName returns an empty string when all its candidates are taken, hence the second
    // test.
    std::string name = out.GetName();
    if (name.empty())
        name = FreeMapName(base);
    if (name.empty())
    {
        reason = "no free name for the output map";
        return false;
    }
    // The name may come from a script or a file: one safe component, under
    // the session's temporary folder.
    const std::string safe = maps_SafeFileName(name);
    // An output called HF_RGB, if that name is safe as it stands, goes to a folder HF_RGB with the
    // file HF_RGB.mmf inside it. A path given by the caller replaces all of this.
    const std::string path =
        pathOverride.empty() ? Join(Join(maps_GetSessionTempDir(), safe), safe + ".mmf") : pathOverride;
    // The output takes over the input's tile size, which is also the block size of WalkRows, so a
    // block covers the same square of pixels in both mosaics.
    const int tile = in.IsMosaic() && in.GetMosaicTileSize() > 0 ? in.GetMosaicTileSize() : kRamBlock;
    if (!out.InitMosaic(w, h, tile, type, name.c_str(), path, format.get(), in.GetHorizScale(), in.GetWrapFlag(),
                        true))
    {
        reason = "cannot initialise map";
        return false;
    }
    // The map keeps the name as it was given; the safe form is used for the path only.
    out.SetName(name);
    return true;
}

// The blocks of a walk over an nx x ny map with b-pixel blocks, block rows
// outer.
struct Blocks
{
    int B = kRamBlock;
    int CountX = 0;
    int CountY = 0;
    // Both counts round up so that partial blocks at the right and bottom are walked too: 1000 x
    // 600 pixels with blocks of 512 give 2 x 2 blocks.
    Blocks(int nx, int ny, int b) : B(b), CountX((nx + b - 1) / b), CountY((ny + b - 1) / b) {}
    int Count() const { return CountX * CountY; }
};

// Walking a mosaic in steps of its own tile size keeps the work of one job within one tile.
int BlockSizeOf(CMapWrap& map)
{
    return map.IsMosaic() && map.GetMosaicTileSize() > 0 ? map.GetMosaicTileSize() : kRamBlock;
}

// One report per walk, from whichever worker failed first.
class FirstReport
{
public:
    // Returns false in every case, so a job can return the call directly. The atomic exchange lets
    // just one thread see the old false and report. A null reason stays silent and does not use up
    // the one report.
    bool Fail(const char* fn, const char* reason)
    {
        if (reason && !m_Done.exchange(true))
            ReportFailure(fn, reason);
        return false;
    }

private:
    std::atomic<bool> m_Done{false};
};

// The common walk: every row of every block read from the input, converted
// by row(src, dst, count) and written to the output.
template <typename RowFn>
bool WalkRows(const ConvOp& op, CMapGroup& group, CMapWrap& in, CMapWrap& out, bool showProgress, RowFn row)
{
    const int nx = in.GetWidth();
    const int ny = in.GetHeight();
    const Blocks blocks(nx, ny, BlockSizeOf(in));
    const uint64_t total = static_cast<uint64_t>(in.GetPixelCount());
    // Pixels finished so far, added up by all workers together.
    std::atomic<uint64_t> done{0};
    FirstReport report;
    return calc_RunTileJobs(blocks.Count(), [&](int n) {
        // Block n counts along a block row first. With 1000 x 600 pixels and blocks of 512, block
        // 3 is bx = 1, by = 1 and covers x 512 to 999 and y 512 to 599; the min cuts it at the
        // map's edge.
        const int bx = n % blocks.CountX;
        const int by = n / blocks.CountX;
        const TileArea a{bx * blocks.B, std::min(nx, (bx + 1) * blocks.B) - 1, by * blocks.B,
                         std::min(ny, (by + 1) * blocks.B) - 1};
        // The locks are declared before the reader and the writer, so they are destroyed after
        // them: the areas stay locked until both row helpers are gone.
        const CMapAreaLock inLock(in, a);
        if (!inLock.Ok())
            return report.Fail(op.Fn, "cannot get input pixel");
        const CMapAreaLock outLock(out, a);
        if (!outLock.Ok())
            return report.Fail(op.Fn, "cannot set output pixel");
        CTileRowReader reader(&in, a);
        CTileRowWriter writer(&out, a);
        const int count = a.x2 - a.x1 + 1;
        for (int y = a.y1; y <= a.y2; ++y)
        {
            const uint8_t* src = reader.Row(y, a.x1, a.x2);
            if (!src)
                return report.Fail(op.Fn, "cannot get input pixel");
            uint8_t* dst = writer.Row(y, a.x1, a.x2);
            // A row function that returns false ends the job without a reason of its own; Convert
            // still reports the general failure.
            if (!row(src, dst, count))
                return report.Fail(op.Fn, nullptr);
            if (!writer.Commit())
                return report.Fail(op.Fn, "cannot set output pixel");
            if (showProgress)
            {
                // fetch_add returns the count before the addition, so this row is added once more.
                // Workers call independently, so the reported values may arrive slightly out of
                // order.
                const uint64_t now = done.fetch_add(static_cast<uint64_t>(count)) + static_cast<uint64_t>(count);
                // A false return means the user aborted. It travels the same way as a pixel error,
                // so Convert frees the busy flags and leaves the output unmarked.
                if (!group.Calc().SetProgress(now, total))
                    return report.Fail(op.Fn, "User aborted calculation");
            }
        }
        return true;
    });
}

// The common course of ConvToRGB, ConvToByte, ConvToU16 and BYTE_ConvToHF.
// range(min, max) checks the range and gives the reason of a refusal, or null.
template <typename RangeFn, typename MakeRowFn>
bool Convert(const ConvOp& op, CMapGroup* pGroup, CMapWrap* pIn, CMapWrap* pOut, bool showProgress, RangeFn range,
             MakeRowFn makeRow)
{
    // The output is not touched until the checks on the input, the altitude range and the output
    // handle have passed, so a refusal there leaves its old content in place.
    if (!pGroup)
        return ReportFailure(op.Fn, "cannot get map group handle");
    if (!pIn)
        return ReportFailure(op.Fn, "invalid heightfield handle");
    if (!pIn->IsInitialisedAs(op.InType))
        return ReportFailure(op.Fn, op.NotInit);
    if (pIn->IsEmpty())
        return ReportFailure(op.Fn, op.Empty);
    // These stay 0 for a byte input, whose range check and row maker ignore them and use the
    // altitudes passed by the caller instead.
    float mn = 0.0f;
    float mx = 0.0f;
    if (op.InType == MAPTYPE_HF && !pIn->GetMinMaxAlt(&mn, &mx))
        return ReportFailure(op.Fn, "cannot get alt range");
    if (const char* refused = range(mn, mx))
        return ReportFailure(op.Fn, refused);
    if (!pOut)
        return ReportFailure(op.Fn, "cannot initialise map");
    // Made anew as the output, the input would be lost.
    if (pOut == pIn)
        return ReportFailure(op.Fn, "output map is the input map");

    // An output of the right type and size is kept and overwritten in place, with its own storage,
    // scale and wrap flag. Anything else is freed here and made anew below.
    if (pOut->IsInitialised() && (!pOut->IsMapType(op.OutType) || pOut->GetWidth() != pIn->GetWidth() ||
                                  pOut->GetHeight() != pIn->GetHeight()))
    {
        // The name is saved and put back around the free, so that CreateOutput finds it and does
        // not invent one from the base name.
        const std::string name = pOut->GetName();
        pOut->FreeMap(false);
        pOut->SetName(name);
    }
    if (!pOut->IsInitialised())
    {
        // A plain input gives a plain output. A mosaic input gives a mosaic output, except that
        // the RGB conversion also demands file-mosaic storage and otherwise makes a plain map.
        const bool mosaic =
            pIn->IsMosaic() && (!op.FileMosaicOnly || pIn->GetAllocMode() == MAPALLOC_MOSAIC);
        const char* reason = nullptr;
        if (!CreateOutput(*pIn, *pOut, op.OutType, mosaic, op.BaseName, op.Ext1, op.Ext2, {}, reason))
            return ReportFailure(op.Fn, reason);
    }

    // A refused flag means another operation holds the map. If the output refuses, the input's
    // flag must be given back, or the input would stay busy for good.
    if (!pIn->SetBusyFlag(true))
        return ReportFailure(op.Fn, op.InBusy);
    if (!pOut->SetBusyFlag(true))
    {
        pIn->SetBusyFlag(false);
        return ReportFailure(op.Fn, op.OutBusy);
    }
    if (showProgress)
        pGroup->Calc().StartProgress(op.Title, true, true);
    // makeRow runs once, before the walk, so the scale factors are worked out a single time. The
    // row function it returns is shared by all workers and must therefore not change any state of
    // its own.
    const bool ok = WalkRows(op, *pGroup, *pIn, *pOut, showProgress, makeRow(mn, mx));
    if (op.OutType == MAPTYPE_HF)
        pOut->ResetMinMaxAlt(); // rows went past the pixel setter
    // Both flags are cleared before the result is looked at, so a failed or aborted run leaves
    // neither map busy. Such a run also skips the ready and modified flags below.
    pOut->SetBusyFlag(false);
    pIn->SetBusyFlag(false);
    if (!ok)
        return ReportFailure(op.Fn, "an error has occurred");
    pOut->SetMapFlag(MAPFLAG_READY, true);
    pOut->SetMapFlag(MAPFLAG_MODIFIED, true);
    // The save comes after the flags are set. If it fails the call returns false, although the
    // converted pixels are in the map and it is marked ready.
    if (op.SaveMosaic && pOut->IsMosaic() && pOut->GetAllocMode() == MAPALLOC_MOSAIC && !pOut->FlushMosaic(false))
        return ReportFailure(op.Fn, "call to SaveMosaic failed");
    return true;
}

// Refuses a flat field, since the row functions divide by this range. Written as a positive test,
// it also refuses a NaN range, for which every comparison is false.
const char* HFRange(float mn, float mx)
{
    return mx - mn > 0.0f ? nullptr : "invalid alt range";
}

// A palette usable as colours, or null.
const CBufferWrap* ColourPalette(const CBufferWrap* pPalette)
{
    // Pixels are copied from the palette three bytes at a time, so entries of another size or type
    // cannot serve. What null means is up to the caller: ConvToRGB falls back to grey, while
    // ConvToRGB2Area refuses a palette that was given but is unusable.
    if (!pPalette || pPalette->ItemType() != VarID_colour || pPalette->ItemSize() != 3 || pPalette->nItems() < 1)
        return nullptr;
    return pPalette;
}

// A row of float altitudes from bytes that may not be aligned.
inline float AltAt(const uint8_t* src, int i)
{
    // Copying the bytes avoids reading a float through a misaligned pointer, which the language
    // does not allow.
    float v = 0.0f;
    std::memcpy(&v, src + static_cast<size_t>(i) * sizeof(float), sizeof(float));
    return v;
}

// The one conversion of the four that asks for a file-mosaic input before making a mosaic, and the
// one that does not save the result at the end.
constexpr ConvOp kToRGB{"calc_HF_ConvToRGB",     MAPTYPE_HF,
                        MAPTYPE_RGB,             "HF_RGB",
                        "Converting HF to RGB",  "map not initialised as heightfield",
                        "heightfield is empty",  "heightfield is busy",
                        "output image is busy",  true,
                        "qmap",                  "png",
                        false};
constexpr ConvOp kToByte{"calc_HF_ConvToByte",         MAPTYPE_HF,
                         MAPTYPE_BYTE,                 "HF_BYTE",
                         "Converting HF to byte map",  "map not initialised as heightfield",
                         "heightfield is empty",       "heightfield is busy",
                         "output map is busy",         false,
                         "qmap",                       "png",
                         true};
constexpr ConvOp kToU16{"calc_HF_ConvToU16",         MAPTYPE_HF,
                        MAPTYPE_WORD,                "HF_U16",
                        "Converting HF to U16 map",  "map not initialised as heightfield",
                        "heightfield is empty",      "heightfield is busy",
                        "output map is busy",        false,
                        "qmap",                      "png",
                        true};
// The altitude range of this conversion comes from the caller, not from the map. It names a single
// tile format; without it FormatByExt goes straight to the default.
constexpr ConvOp kToHF{"calc_BYTE_ConvToHF",         MAPTYPE_BYTE,
                       MAPTYPE_HF,                   "BYTE_HF",
                       "Converting byte map to HF",  "map not initialised as byte map",
                       "input map is empty",         "input map is busy",
                       "output map is busy",         false,
                       "hfz",                        nullptr,
                       true};
} // namespace

bool calc_HF_ConvToRGB(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pRGB, const CBufferWrap* pPalette,
                       bool showProgress)
{
    // An unusable palette is no error here: it becomes null, and the image turns out grey.
    const CBufferWrap* pColours = ColourPalette(pPalette);
    return Convert(kToRGB, pGroup, pHF, pRGB, showProgress, HFRange, [pColours](float mn, float mx) {
        const int n = pColours ? pColours->nItems() : 256;
        // The range is cut into n equal steps, not n - 1. For altitudes 0 to 128 and 256 colours
        // the scale is 2: altitude 64 gives index 128, and the maximum gives 256, which the clamp
        // brings back to 255.
        const double scale = static_cast<double>(n) / (static_cast<double>(mx) - mn);
        const auto* colours = pColours ? static_cast<const uint8_t*>(pColours->GetPtr()) : nullptr;
        return [=](const uint8_t* src, uint8_t* dst, int count) {
            for (int i = 0; i < count; ++i)
            {
                const double t = (static_cast<double>(AltAt(src, i)) - mn) * scale;
                const int k = std::clamp(static_cast<int>(t), 0, n - 1);
                uint8_t* px = dst + 3 * i;
                // Without a palette n is 256, so the index itself fits a byte and serves as the
                // grey level.
                if (colours)
                    std::memcpy(px, colours + 3 * k, 3);
                else
                    px[0] = px[1] = px[2] = static_cast<uint8_t>(k);
            }
            return true;
        };
    });
}

bool calc_HF_ConvToByte(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pByte, bool showProgress)
{
    return Convert(kToByte, pGroup, pHF, pByte, showProgress, HFRange, [](float mn, float mx) {
        // Here the range is spread over 255 steps and truncated. For altitudes 0 to 100, altitude
        // 50 gives 127.5 and is stored as 127; the maximum gives 255.
        const double range = static_cast<double>(mx - mn);
        return [=](const uint8_t* src, uint8_t* dst, int count) {
            for (int i = 0; i < count; ++i)
            {
                const double t = static_cast<double>(AltAt(src, i) - mn) * 255.0 / range;
                dst[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(t), 0, 255));
            }
            return true;
        };
    });
}

bool calc_HF_ConvToU16(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pU16, uint16_t minVal, uint16_t maxVal,
                       bool showProgress)
{
    return Convert(kToU16, pGroup, pHF, pU16, showProgress, HFRange, [minVal, maxVal](float mn, float mx) {
        const double range = static_cast<double>(mx - mn);
        // The span is taken in double and may be negative, when minVal lies above maxVal.
        const double span = static_cast<double>(maxVal) - static_cast<double>(minVal);
        const int lo = minVal;
        const int hi = maxVal;
        return [=](const uint8_t* src, uint8_t* dst, int count) {
            for (int i = 0; i < count; ++i)
            {
                // For altitudes 0 to 10 and output values 100 to 1100, altitude 5 gives 5 * 1000 /
                // 10 + 100 = 600. The lower bound is applied last, so with minVal above maxVal
                // every pixel becomes minVal.
                const double t = static_cast<double>(AltAt(src, i) - mn) * span / range + lo;
                // At most MaxVal, then at least MinVal, as the rule has it.
                const int v = std::max(std::min(static_cast<int>(t), hi), lo);
                const auto u = static_cast<uint16_t>(v);
                std::memcpy(dst + 2 * static_cast<size_t>(i), &u, 2);
            }
            return true;
        };
    });
}

bool calc_BYTE_ConvToHF(CMapGroup* pGroup, CMapWrap* pByte, CMapWrap* pHF, float minAlt, float maxAlt,
                        bool showProgress)
{
    // Only equal altitudes are refused. A maximum below the minimum is accepted and turns the
    // relief over: with minAlt 10 and maxAlt 0, byte 0 becomes 10 and byte 255 becomes 0.
    const auto range = [minAlt, maxAlt](float, float) -> const char* {
        return minAlt == maxAlt ? "invalid alt range" : nullptr;
    };
    return Convert(kToHF, pGroup, pByte, pHF, showProgress, range, [minAlt, maxAlt](float, float) {
        const float span = maxAlt - minAlt;
        return [=](const uint8_t* src, uint8_t* dst, int count) {
            for (int i = 0; i < count; ++i)
            {
                const float v = static_cast<float>(src[i]) / 255.0f * span + minAlt;
                // The output row is a plain byte buffer, so the float is copied in bytewise, the
                // counterpart of AltAt.
                std::memcpy(dst + 4 * static_cast<size_t>(i), &v, 4);
            }
            return true;
        };
    });
}

// --- Contour preview --------------------------------------------------------------------------

namespace
{
constexpr const char* kRGB2 = "calc_HF_ConvToRGB2";
constexpr const char* kArea = "calc_HF_ConvToRGB2Area";

// The colour of one pixel: the palette's, with the first contour line that
// hits drawn over it.
struct ContourPixel
{
    // Palette and scheme are borrowed and must outlive this object.
    const CBufferWrap* Palette = nullptr;
    const CSchemeHF* Scheme = nullptr;
    // Kept in the order of the scheme, which decides which line wins where several hit the same
    // pixel.
    std::vector<const CContourLine*> Lines;
    // The caller sets Min and Range after Bind and before the first Colour. Range must be
    // positive, as Colour divides by it.
    float Min = 0.0f;
    float Range = 1.0f;

    // Meant to be called once per object, as lines are appended to the list without clearing it. A
    // scheme with its contour flag off counts as no scheme, which leaves the list empty and the
    // image with palette colours alone.
    void Bind(const CBufferWrap* pPalette, const CSchemeHF* pScheme)
    {
        Palette = pPalette;
        Scheme = pScheme && pScheme->ContourFlag ? pScheme : nullptr;
        if (!Scheme)
            return;
        for (int i = 0; i < Scheme->ContourLines.nItems(); ++i)
        {
            CContourLine* pLine = nullptr;
            if (Scheme->ContourLines.GetItemDataI(i, VarID_ContourLine, reinterpret_cast<void**>(&pLine)) && pLine)
                Lines.push_back(pLine);
        }
    }

    // True when r lies strictly between a and b, in either order. A neighbour exactly on the level
    // does not count: 10 lies between 12 and 8, but not between 10 and 12.
    static bool Between(float r, float a, float b) { return (a < r && r < b) || (b < r && r < a); }

    void Colour(CMapWrap& hf, int x, int y, float v, uint8_t out[3]) const
    {
        // Black is the ground colour when there is no palette. The channels are ints so that
        // blending can exceed 255 without wrapping.
        int c[3] = {0, 0, 0};
        if (Palette)
        {
            const int n = Palette->nItems();
            // Here the range spans n - 1 steps, so the last entry belongs to the maximum: with 256
            // entries and altitudes 0 to 51 the factor is 5, altitude 20 takes entry 100 and
            // altitude 51 takes entry 255. The clamp guards against rounding and values outside
            // the range.
            const int i =
                std::clamp(static_cast<int>(static_cast<float>(n - 1) / Range * (v - Min)), 0, n - 1);
            if (const auto* p = static_cast<const uint8_t*>(Palette->GetItemPtr(i)))
                c[0] = p[0], c[1] = p[1], c[2] = p[2];
        }
        if (!Lines.empty())
        {
            // The neighbours are read once for all lines, and not at all when there are none. A
            // neighbour that cannot be read drops its whole direction from the test, so a line
            // there can be found along the other direction only.
            float l = 0.0f, r = 0.0f, u = 0.0f, d = 0.0f;
            const bool hasL = hf.GetPixel(x - 1, y, &l);
            const bool hasR = hf.GetPixel(x + 1, y, &r);
            const bool hasU = hf.GetPixel(x, y - 1, &u);
            const bool hasD = hf.GetPixel(x, y + 1, &d);
            for (const CContourLine* pLine : Lines)
            {
                // The limits apply to the altitude of the pixel, not to the level of the line, and
                // both are inclusive.
                if (!pLine->Enabled || v < pLine->MinAlt || v > pLine->MaxAlt)
                    continue;
                // A spacing that is not positive has no multiples to draw.
                if (!pLine->SingleLevel && !(pLine->Spacing > 0.0f))
                    continue;
                // Truncation goes towards zero: with a spacing of 10, altitude 27 belongs to level
                // 20 and altitude -27 to level -20.
                const float level =
                    pLine->SingleLevel ? pLine->Level : std::trunc(v / pLine->Spacing) * pLine->Spacing;
                // The pixel must be on the level or on its side away from zero, so that a line is
                // drawn on one side of the crossing only. At a spacing of 10, altitude 3 can hit
                // level 0 but altitude -3 cannot.
                if (!((level >= 0.0f && v >= level) || (level < 0.0f && v <= level)))
                    continue;
                // The level must be crossed between the two neighbours left and right, or the two
                // above and below. Altitude 22 with neighbours 18 and 27 hits level 20; with
                // neighbours 21 and 27 it does not.
                if (!((hasL && hasR && Between(level, l, r)) || (hasU && hasD && Between(level, u, d))))
                    continue;
                // Blend mode 1 adds the line to the ground colour, any other mode replaces it. A
                // channel of 200 plus 100 gives 300, which the clamp at the end stores as 255.
                const int line[3] = {pLine->Red, pLine->Green, pLine->Blue};
                for (int k = 0; k < 3; ++k)
                    c[k] = pLine->BlendMode == 1 ? c[k] + line[k] : line[k];
                break;
            }
        }
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(std::clamp(c[k], 0, 255));
    }
};
} // namespace

bool calc_HF_ConvToRGB2Area(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pColMap, const CBufferWrap* pPalette,
                            const CSchemeHF* pScheme, int x1, int y1, int x2, int y2, uint32_t flags)
{
    // This function never makes or resizes a map: both must exist with matching sizes.
    // calc_HF_ConvToRGB2 prepares the output before calling it.
    if (!pGroup)
        return ReportFailure(kArea, "cannot get map group");
    if (!pHF)
        return ReportFailure(kArea, "invalid handle to HF");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kArea, "HF is not initialised");
    if (!pColMap)
        return ReportFailure(kArea, "invalid handle to ColMap");
    if (!pColMap->IsInitialisedAs(MAPTYPE_RGB))
        return ReportFailure(kArea, "ColMap is not initialised as RGB");
    if (pColMap->GetWidth() != pHF->GetWidth() || pColMap->GetHeight() != pHF->GetHeight())
        return ReportFailure(kArea, "map size mismatch b/w HF and ColMap");
    // A null palette is allowed and gives contours on black.
    if (pPalette && !ColourPalette(pPalette))
        return ReportFailure(kArea, "invalid palette type");
    float mn = 0.0f;
    float mx = 0.0f;
    if (!pHF->GetMinMaxAlt(&mn, &mx))
        return ReportFailure(kArea, "cannot get min/max alt");
    // A flat field or a NaN range is refused before the division in ContourPixel::Colour.
    if (!(mx - mn > 0.0f))
        return ReportFailure(kArea, "invalid min/max alt");
    // The walk follows the tiles of the height field, then those of the image, so that pixels of
    // one tile are handled together. The block size affects only the order of the pixels, not
    // their colours.
    const int b = pHF->IsMosaic() && pHF->GetMosaicTileSize() > 0           ? pHF->GetMosaicTileSize()
                  : pColMap->IsMosaic() && pColMap->GetMosaicTileSize() > 0 ? pColMap->GetMosaicTileSize()
                                                                            : kRamBlock;
    if (!pHF->SetBusyFlag(true))
        return ReportFailure(kArea, "heightfield is busy");
    if (!pColMap->SetBusyFlag(true))
    {
        pHF->SetBusyFlag(false);
        return ReportFailure(kArea, "output image is busy");
    }

    ContourPixel rule;
    rule.Bind(pPalette, pScheme);
    rule.Min = mn;
    rule.Range = mx - mn;
    // Both corners count: a one-row area still has its pixels.
    const int64_t total = int64_t{std::max(0, x2 - x1 + 1)} * int64_t{std::max(0, y2 - y1 + 1)};
    std::unique_ptr<IMapProgressBox> box;
    // With both progress flags set, the separate box wins and the project's progress is left
    // alone.
    const bool ownBox = (flags & HFRGB2_OWN_PROGRESS) != 0;
    const bool projectProgress = !ownBox && (flags & HFRGB2_PROJECT_PROGRESS) != 0;
    if (ownBox)
        box = MapsShell().OpenProgressBox("Converting HF -> RGB", total, 4);
    else if (projectProgress)
        pGroup->Calc().StartProgress("Converting HF -> RGB", true, true);

    bool ok = true;
    int64_t done = 0;
    // Negative corners start at block 0, and the max below then starts the pixels at 0. The far
    // corner is not clipped: a pixel there that cannot be read ends the run with an error.
    const int bx1 = std::max(0, x1) / b;
    const int by1 = std::max(0, y1) / b;
    for (int by = by1; ok && by * b <= y2; ++by)
        for (int bx = bx1; ok && bx * b <= x2; ++bx)
        {
            // The block is cut down to the area. With blocks of 512 and x from 500 to 600, the
            // first block covers 500 to 511 and the second 512 to 600.
            const int ya = std::max(y1, by * b);
            const int yb = std::min(y2, by * b + b - 1);
            const int xa = std::max(x1, bx * b);
            const int xb = std::min(x2, bx * b + b - 1);
            for (int y = ya; ok && y <= yb; ++y)
                for (int x = xa; ok && x <= xb; ++x)
                {
                    float v = 0.0f;
                    if (!pHF->GetPixel(x, y, &v))
                    {
                        ReportError(FormatStr("calc_HF_ConvToRGB2Area error:\r\n - cannot get HF pixel value\r\n"
                                              " - pixel %d,%d in map %dx%d with area %d...%dx%d...%d",
                                              x, y, pHF->GetWidth(), pHF->GetHeight(), x1, x2, y1, y2));
                        ok = false;
                        break;
                    }
                    uint8_t px[3];
                    // Neighbours are read from the whole height field, even outside the area, so
                    // contours at the area's edge come out as in a full run.
                    rule.Colour(*pHF, x, y, v, px);
                    if (!pColMap->SetPixel(x, y, px))
                    {
                        ReportFailure(kArea, "cannot set ColMap pixel");
                        ok = false;
                        break;
                    }
                    // Progress is reported, and an abort noticed, once per 4096 pixels; a smaller
                    // area finishes without either.
                    if (++done % 4096 == 0 && (box || projectProgress))
                    {
                        const bool go = box ? box->SetPos(done) : pGroup->Calc().SetProgress(
                                                                      static_cast<uint64_t>(done),
                                                                      static_cast<uint64_t>(total));
                        if (!go)
                        {
                            ReportFailure(kArea, "operation cancelled by user");
                            ok = false;
                        }
                    }
                }
        }
    // Reached after success, error and cancel alike, so the box goes away and both maps are
    // released in every case.
    box.reset();
    pColMap->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    if (!ok)
        return ReportFailure(kArea, "calculation failed or was aborted by user");
    // The ready flag is left to calc_HF_ConvToRGB2, since an area may cover only part of the map.
    // Pixels written before a failure stay in the image, but the map is then not marked modified
    // here.
    pColMap->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

bool calc_HF_ConvToRGB2(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pColMap, const CBufferWrap* pPalette,
                        const CSchemeHF* pScheme, uint32_t flags)
{
    if (!pHF)
        return ReportFailure(kRGB2, "invalid handle to HF");
    if (!pColMap)
        return ReportFailure(kRGB2, "invalid handle to ColMap");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kRGB2, "HF is not initialised");
    if (!pGroup)
        return false;
    // As a height field, the input would fail the RGB type test below and be freed before it was
    // read.
    if (pColMap == pHF)
        return ReportFailure(kRGB2, "ColMap is the heightfield");
    // Taken before any free below, so that the name can be given back to the new map and used for
    // its path.
    const std::string keptName = pColMap->GetName();
    if (pColMap->IsInitialised() && !pColMap->IsMapType(MAPTYPE_RGB))
    {
        WriteLogStr("calc_HF_ConvToRGB2 warning:\r\n - ColMap is initialised as wrong type; clearing");
        pColMap->FreeMap(false);
    }
    if (pColMap->IsInitialised())
    {
        // Another size needs new storage, while another scale is only a property and is corrected
        // in place, as every pixel is rewritten anyway.
        if (pColMap->GetWidth() != pHF->GetWidth() || pColMap->GetHeight() != pHF->GetHeight())
        {
            WriteLogStr("calc_HF_ConvToRGB2 warning:\r\n - ColMap is initialised as wrong size; clearing");
            pColMap->FreeMap(false);
        }
        else if (pColMap->GetHorizScale() != pHF->GetHorizScale())
        {
            WriteLogStr("calc_HF_ConvToRGB2 warning:\r\n - ColMap is initialised as wrong horiz scale; resetting");
            pColMap->SetHorizScale(pHF->GetHorizScale());
        }
    }
    // Covers both a map that was never initialised and one just cleared above.
    if (!pColMap->IsInitialised())
    {
        pColMap->SetName(keptName);
        const bool mosaic = pHF->IsMosaic() && pHF->GetAllocMode() == MAPALLOC_MOSAIC;
        // The project's own map of that name lives beside the project.
        std::string path;
        CMapWrap* pProjectMap = nullptr;
        // The lookup must return this very map; another map that merely shares the name does not
        // qualify. For project P and map A the file is A/P_A.mmf in the project folder. In all
        // other cases the path stays empty and CreateOutput uses the session's temporary folder.
        if (mosaic && !keptName.empty() && GetMap(keptName.c_str(), &pProjectMap) && pProjectMap == pColMap &&
            pGroup->HasProjectPath())
        {
            const std::string safe = maps_SafeFileName(keptName);
            path = Join(Join(pGroup->GetProjectFolder(), safe), pGroup->GetProjectName() + "_" + safe + ".mmf");
        }
        const char* reason = nullptr;
        if (!CreateOutput(*pHF, *pColMap, MAPTYPE_RGB, mosaic, "HF_RGB", "qmap", "png", path, reason))
            return ReportFailure(kRGB2, reason);
    }
    // The corners are inclusive, hence the - 1.
    if (!calc_HF_ConvToRGB2Area(pGroup, pHF, pColMap, pPalette, pScheme, 0, 0, pHF->GetWidth() - 1,
                                pHF->GetHeight() - 1, flags))
        return ReportFailure(kRGB2, "call to calc_HF_ConvToRGB2Area failed");
    pColMap->SetMapFlag(MAPFLAG_READY, true);
    return true;
}

// --- Registered names -------------------------------------------------------------------------

namespace
{
// The wrappers fetch arguments by position, so each index must agree with the order of the
// argument list in kRows.
bool qelfunc_calc_HF_ConvToRGB(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ConvToRGB", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_ConvToRGB(a.Group(), a.Map(0), a.Map(1), a.Buffer(2), a.Bool(3));
    });
}

bool qelfunc_calc_HF_ConvToRGB2(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ConvToRGB2", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_ConvToRGB2(a.Group(), a.Map(0), a.Map(1), a.Buffer(2), a.SchemeHF(3), a.UInt(4));
    });
}

bool qelfunc_calc_HF_ConvToByte(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ConvToByte", pRval, pArgs,
                    [](CalcArgs& a) { return calc_HF_ConvToByte(a.Group(), a.Map(0), a.Map(1), a.Bool(2)); });
}

bool qelfunc_calc_HF_ConvToU16(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ConvToU16", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_ConvToU16(a.Group(), a.Map(0), a.Map(1), a.UShort(2), a.UShort(3), a.Bool(4));
    });
}

bool qelfunc_calc_BYTE_ConvToHF(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.ByteMap.ConvToHF", pRval, pArgs, [](CalcArgs& a) {
        return calc_BYTE_ConvToHF(a.Group(), a.Map(0), a.Map(1), a.Float(2), a.Float(3), a.Bool(4));
    });
}

constexpr HostFnArg kIn{.Word = "hMap"};
constexpr HostFnArg kOut{.Word = "hMap2"};
// Optional, as both colour conversions accept a null palette; the same holds for the scheme below.
constexpr HostFnArg kPalette{.Word = "palette", .Handle = HostFnHandle::Buffer, .Optional = true,
                             .Reason = "cannot retrieve palette buffer"};
constexpr HostFnArg kScheme{.Word = "scheme", .Handle = HostFnHandle::SchemeHF, .Optional = true,
                            .Reason = "cannot retrieve scheme"};
constexpr HostFnArg kShow{.Word = "ShowProgress"};

// The order inside each list is the argument order of the script call. ConvToRGB2, for example,
// has Flags in fifth place and its wrapper reads it as UInt(4); moving an entry means changing the
// wrapper too.
const HostFnRow kRows[] = {
    CalcRow("calc.HF.ConvToRGB", qelfunc_calc_HF_ConvToRGB, "qelfunc_calc_HF_ConvToRGB", CalcForm::Ordinary, false,
            " input", {kIn, kOut, kPalette, kShow}),
    CalcRow("calc.HF.ConvToRGB2", qelfunc_calc_HF_ConvToRGB2, "qelfunc_calc_HF_ConvToRGB2", CalcForm::Ordinary,
            false, " input", {kIn, kOut, kPalette, kScheme, HostFnArg{.Word = "Flags"}}),
    CalcRow("calc.HF.ConvToByte", qelfunc_calc_HF_ConvToByte, "qelfunc_calc_HF_ConvToByte", CalcForm::Ordinary,
            false, " input", {kIn, kOut, kShow}),
    CalcRow("calc.HF.ConvToU16", qelfunc_calc_HF_ConvToU16, "qelfunc_calc_HF_ConvToU16", CalcForm::Ordinary, false,
            " input", {kIn, kOut, HostFnArg{.Word = "umin"}, HostFnArg{.Word = "umax"}, kShow}),
    CalcRow("calc.ByteMap.ConvToHF", qelfunc_calc_BYTE_ConvToHF, "qelfunc_calc_BYTE_ConvToHF", CalcForm::Ordinary,
            false, " input", {kIn, kOut, HostFnArg{.Word = "MinAlt"}, HostFnArg{.Word = "MaxAlt"}, kShow}),
};
} // namespace

// The span refers to a static array, so it stays valid for the whole run of the program.
std::span<const HostFnRow> Calc_ConvertRows()
{
    return kRows;
}
