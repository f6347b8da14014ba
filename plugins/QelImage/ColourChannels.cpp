/*
 * Runs three channel operations on maps, each as one call with an argument list and one pass over
 * the pixels. A body reads its arguments through CImageCall, takes a Reference from a source map,
 * makes each output fit it and only then sets the busy flags. Sweep walks the positions block by
 * block, asks CSweepProgress whether to go on and hands each position to the body's lambda, which
 * reads, computes and writes. The lambda's failure or an abort ends the sweep with false. The maps
 * are released before outputs are marked and the call finishes, and an early return releases them
 * through the destructor of CBusyFlags.
 */
#include "ColourChannels.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QelImageCall.h"

namespace qelimage
{
namespace
{
// The map whose size, scale, wrap flag and tiles the outputs follow.
struct Reference
{
    int32_t Width = 0;
    int32_t Height = 0;
    float HorizScale = 1.0f;
    bool Wrap = false;
    bool Mosaic = false;
    int32_t TileSize = 512; // the sweep's block size too

    static Reference Of(qelVar hMap)
    {
        Reference r;
        r.Width = qmap_GetWidth(hMap);
        r.Height = qmap_GetHeight(hMap);
        r.HorizScale = qmap_GetHorizScale(hMap);
        r.Wrap = qmap_GetWrapFlag(hMap);
        r.Mosaic = qmap_GetMosaicFlag(hMap);
        // A map in memory, or a mosaic that reports no tile size, keeps 512, so the block loops in
        // Sweep always advance by a positive step.
        if (r.Mosaic && qmap_GetTileSize(hMap) > 0)
            r.TileSize = qmap_GetTileSize(hMap);
        return r;
    }
};

// "<what> x,y (size = wxh)"; the output reports put a space after the comma.
std::string SizeText(const char* what, int32_t x, int32_t y, const Reference& ref, bool spaced = false)
{
    // For x 3 and y 4 on an 800x600 map, the spaced form ends in "3, 4 (size = 800x600)" and the
    // other in "3,4 (size = 800x600)".
    return spaced ? qelFormat("%s %d, %d (size = %dx%d)", what, x, y, ref.Width, ref.Height)
                  : qelFormat("%s %d,%d (size = %dx%d)", what, x, y, ref.Width, ref.Height);
}

// Frees an output that does not have the wanted type and size.
bool FreeIfUnfit(qelVar hOut, int32_t type, const Reference& ref)
{
    // Type 0 means the map is uninitialised, so there is nothing to free. Only type, width and
    // height decide the fit; a map that passes is kept, and its old pixels stay until the sweep
    // overwrites them.
    const int32_t have = qmap_GetMapType(hOut);
    if (have == 0 || (have == type && qmap_GetWidth(hOut) == ref.Width && qmap_GetHeight(hOut) == ref.Height))
        return true;
    return qmap_Free(hOut);
}

// Creates an uninitialised output: a file mosaic in the session's temporary
// folder ("<temp>/<op>/Temp<n>/Temp<n>.mmf", named "<op>_Temp<n>") when
// asMosaic, else a map in memory.
bool CreateOutput(qelVar hOut, int32_t type, const Reference& ref, bool asMosaic, const char* op,
                  qelVar hFormat)
{
    // After FreeIfUnfit succeeded, a map that still has a type already fits, so it is used again
    // instead of being created.
    if (qmap_GetMapType(hOut) != 0)
        return true;
    if (!asMosaic)
        return qmap_Init(hOut, ref.Width, ref.Height, type, ref.HorizScale, ref.Wrap);
    // A file mosaic needs both a tile format and a temporary folder. The test covers a null and an
    // empty folder text, either of which would give a path outside the temporary folder.
    CqStr temp;
    if (!hFormat || !qapp_GetTempDir(temp) || !temp.GetText() || !*temp.GetText())
        return false;
    // The same number goes into the folder, the file and the map name, which ties them together.
    // For op "SplitColours" and number 7, the path ends in "/SplitColours/Temp7/Temp7.mmf" and the
    // name is "SplitColours_Temp7".
    const std::string n = std::to_string(qapp_GetUID());
    const std::string path = std::string(temp.GetText()) + "/" + op + "/Temp" + n + "/Temp" + n + ".mmf";
    const std::string name = std::string(op) + "_Temp" + n;
    return qmap_InitMosaic(hOut, ref.Width, ref.Height, type, ref.HorizScale, ref.Wrap, path.c_str(),
                           ref.TileSize, hFormat, name.c_str());
}

// The busy flags of one call: each map once, released in reverse order.
class CBusyFlags
{
  public:
    // Covers the early returns of the bodies: if the second map of a call turns out to be busy,
    // the first one is released here.
    ~CBusyFlags() { ReleaseAll(); }
    bool Set(qelVar hMap)
    {
        // A handle already held succeeds at once. One byte map may feed both R and G of a merge,
        // and its second appearance must not be taken for a map that is busy elsewhere.
        if (std::find(m_Held.begin(), m_Held.end(), hMap) != m_Held.end())
            return true;
        if (!qmap_SetBusyFlag(hMap, true))
            return false;
        // Recorded only after the host accepted the flag, so ReleaseAll does not clear a flag that
        // this call failed to get.
        m_Held.push_back(hMap);
        return true;
    }
    // The bodies call this as soon as the sweep ends, before MarkDone and Finish. Emptying the
    // list makes the later call from the destructor do nothing.
    void ReleaseAll()
    {
        for (auto it = m_Held.rbegin(); it != m_Held.rend(); ++it)
            qmap_SetBusyFlag(*it, false); // a held flag always clears
        m_Held.clear();
    }

  private:
    std::vector<qelVar> m_Held;
};

// Progress of a sweep: once per 1024 pixels, through a progress box with a
// Cancel button or through the calculation manager. False after an abort.
class CSweepProgress
{
  public:
    // The total counts whole units of 1024 pixels, rounded down: a 1000x1000 map gives 976. The
    // width is widened to 64 bits before multiplying, because the product of two 32-bit sizes may
    // not fit in 32 bits.
    CSweepProgress(uint32_t flags, bool calcManAllowed, const char* title, const char* stage,
                   const Reference& ref)
        : m_Total(static_cast<int64_t>(ref.Width) * ref.Height / 1024)
    {
        // Without QIF_PROGRESS m_On stays false and Step returns true each time, so such a sweep
        // cannot be aborted by the user.
        if (!(flags & QIF_PROGRESS))
            return;
        m_On = true;
        // Both conditions are needed: ScalarProd3 passes false for calcManAllowed and therefore
        // gets the box even when QIF_CALCMAN_PROGRESS is set.
        if (calcManAllowed && (flags & QIF_CALCMAN_PROGRESS))
        {
            m_CalcMan = true;
            qCalcMan_AddCalcStage(stage); // progress is a courtesy: the sweep goes on without it
            qCalcMan_StartCalcProgress(title, true, true);
        }
        else
        {
            // The box is constructed only on this path, so the destructor can tell from the
            // optional whether there is a window to hide.
            m_Box.emplace();
            qprogbox_SetTitle(m_Box->GetHandle(), title);
            m_Box->ShowWnd(qProgBox_Cancel);
        }
    }
    ~CSweepProgress()
    {
        if (m_Box)
            qprogbox_HideWnd(m_Box->GetHandle());
    }
    bool Step()
    {
        if (!m_On)
            return true;
        // The first pixel reports 0 units and leaves the counter at 1. Pixel 1025 finds it at
        // 1024, starts again from 0, raises m_Units to 1 and reports once more. The pixels between
        // return true without asking the host, so a Cancel takes effect only at the next report.
        if (m_Counter == 1024)
        {
            m_Counter = 0;
            ++m_Units;
        }
        if (m_Counter++ != 0)
            return true;
        return m_CalcMan ? qCalcMan_SetCalcProgress(m_Units, m_Total)
                         : qprogbox_SetProgress(m_Box->GetHandle(), m_Units, m_Total);
    }
    // Split and merge call this whether or not their sweep went through, so the stage added in the
    // constructor is also passed after a failure or an abort.
    void AdvanceStage()
    {
        if (m_CalcMan)
            qCalcMan_AdvanceCalcStage();
    }

  private:
    int64_t m_Total;
    int64_t m_Units = 0;
    int m_Counter = 0;
    bool m_On = false;
    bool m_CalcMan = false;
    std::optional<CqProgBox> m_Box;
};

// The block sweep over the reference's tiles (or 512-pixel blocks); pixel
// gets the source position and the output position after mirroring. Stops
// at the first failing pixel or at an abort; true when it went through.
bool Sweep(const CImageCall& call, const Reference& ref, uint32_t flags, CSweepProgress& progress,
           const std::function<bool(int32_t, int32_t, int32_t, int32_t)>& pixel)
{
    // Finishing one block before starting the next keeps successive reads of a mosaic inside one
    // tile. The blocks at the right and bottom edges are cut short: a width of 1200 with blocks of
    // 512 gives the columns 0 to 511, 512 to 1023 and 1024 to 1199.
    const int32_t b = ref.TileSize;
    for (int32_t by = 0; by < ref.Height; by += b)
        for (int32_t bx = 0; bx < ref.Width; bx += b)
            for (int32_t y = by; y < std::min(ref.Height, by + b); ++y)
                for (int32_t x = bx; x < std::min(ref.Width, bx + b); ++x)
                {
                    // The question comes before the pixel is touched, so an abort leaves the
                    // pixels done so far in the output and the current one unwritten.
                    if (!progress.Step())
                    {
                        call.Notify("calculation aborted by user");
                        return false;
                    }
                    // Only the output position is mirrored; the source is still read in block
                    // order. With a width of 100, column 0 is written to 99 and column 99 to 0.
                    // This relies on the bodies refusing an output that is also a source, since
                    // pixels would otherwise be overwritten before they are read.
                    const int32_t ox = (flags & QIF_MIRROR_X) ? ref.Width - 1 - x : x;
                    const int32_t oy = (flags & QIF_MIRROR_Y) ? ref.Height - 1 - y : y;
                    if (!pixel(x, y, ox, oy))
                        return false;
                }
    return true;
}

// Meant for an output whose sweep went through to the end. A map in memory is also marked as
// modified and not saved, while a file mosaic gets only the ready flag.
void MarkDone(qelVar hOut)
{
    // Flags only describe the new content; a refused flag changes nothing.
    qmap_SetFlag(hOut, kFlagReady, true);
    if (!qmap_GetMosaicFlag(hOut))
    {
        qmap_SetFlag(hOut, kFlagModified, true);
        qmap_SetFlag(hOut, kFlagSaved, false);
    }
}

// The null test comes first, so the type query is never made on a null handle.
bool IsMap(qelVar h)
{
    return h && qvar_GetTypeID(h) == qVarID_map;
}

// Begins a split or merge and reads the arguments they share: the colour
// map, its four component maps (R, G, B, A; each may be null) and the flags.
bool BeginLayers(CImageCall& call, qelVar hRval, qelVar hArgs, qelVar& hColour, std::array<qelVar, 4>& layers,
                 uint32_t& flags)
{
    if (!call.Begin(hRval, hArgs))
        return false;
    // Handles are only fetched here, not judged: a null component is allowed, and each body checks
    // the rest by its own rules. Argument 0 is the colour map, 1 to 4 are the components and 5
    // holds the flags; merge reads its argument 6 itself.
    if (!call.Handle(0, hColour))
        return call.Fail("cannot access hMapRGB arg");
    for (int i = 0; i < 4; ++i)
        if (!call.Handle(1 + i, layers[static_cast<size_t>(i)]))
            return call.Fail("cannot access component hMap arg");
    if (!call.Arg(5, qVarID_uint, &flags))
        return call.Fail("cannot get Flags arg");
    return true;
}
} // namespace

// Writes one float for each source pixel: its first three channels, each multiplied by its
// coefficient, added up. The alpha of an RGBA source is read along with the pixel but takes no
// part in the sum.
bool ExtScalarProd3Body(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::ScalarProd3");
    if (!call.Begin(hRval, hArgs))
        return false;
    qelVar hSrc = nullptr, hOut = nullptr;
    if (!call.Handle(0, hSrc))
        return call.Fail("cannot access hMap arg");
    if (!IsMap(hSrc))
        return call.Fail("cannot attach hMap arg");
    const int32_t srcType = qmap_GetMapType(hSrc);
    if (srcType != qMapType_RGB && srcType != qMapType_RGBA && srcType != qMapType_TN)
        return call.Fail("map is not initialised or is wrong type");
    if (!call.Handle(1, hOut))
        return call.Fail("cannot access hOutputMap arg");
    if (!IsMap(hOut))
        return call.Fail("cannot attach hOutputMap arg");
    // The output may be freed and made anew as a height field just below, which would destroy the
    // source if both were the same map.
    if (hOut == hSrc)
        return call.Fail("output map is the source map");
    const Reference ref = Reference::Of(hSrc);
    if (!FreeIfUnfit(hOut, qMapType_HF, ref) ||
        !CreateOutput(hOut, qMapType_HF, ref, ref.Mosaic, "ScalarProd3",
                      qformat_GetDefaultFormat("HF", qMapType_HF)))
        return call.Fail("cannot initialise output map");
    float coeff[3] = {};
    uint32_t flags = 0;
    if (!call.Arg(2, qVarID_float, &coeff[0]))
        return call.Fail("cannot get rCoeff arg");
    if (!call.Arg(3, qVarID_float, &coeff[1]))
        return call.Fail("cannot get gCoeff arg");
    if (!call.Arg(4, qVarID_float, &coeff[2]))
        return call.Fail("cannot get bCoeff arg");
    if (!call.Arg(5, qVarID_uint, &flags))
        return call.Fail("cannot get Flags arg");
    CBusyFlags busy;
    if (!busy.Set(hSrc))
        return call.Fail("map is busy");
    if (!busy.Set(hOut))
        return call.Fail("output map is busy");

    // The inner scope destroys the progress, and so hides its box, before the maps are released
    // and the call finishes.
    bool ok = false;
    {
        CSweepProgress progress(flags, false, "Calculating scalar product", "", ref);
        ok =
            Sweep(call, ref, flags, progress,
                  [&](int32_t x, int32_t y, int32_t ox, int32_t oy)
                  {
                      // Four bytes have room for an RGBA pixel, the widest type accepted above.
                      uint8_t c[4] = {};
                      if (!qmap_GetPixel(hSrc, x, y, c))
                          return call.Fail(SizeText(srcType == qMapType_RGB    ? "cannot get RGB pixel"
                                                    : srcType == qMapType_RGBA ? "cannot get RGBA pixel"
                                                                               : "cannot get TN pixel",
                                                    x, y, ref));
                      float v = 0.0f;
                      if (srcType == qMapType_TN)
                      {
                          // The components of a normal are signed bytes, so a stored 254 counts as
                          // -2, and dividing by 127 turns 127 into 1.0. The normal (0, 0, 127)
                          // with coefficients 0, 0 and 1 gives 1.0. Colour channels in the other
                          // branch are not scaled: (100, 200, 50) with 1, 0.5 and 2 gives 300.
                          const auto s = [&](int i) { return static_cast<float>(static_cast<int8_t>(c[i])); };
                          v = ((s(0) * coeff[0] / 127) + s(1) * coeff[1] / 127) + s(2) * coeff[2] / 127;
                      }
                      else
                          v = ((c[0] * coeff[0]) + c[1] * coeff[1]) + c[2] * coeff[2];
                      if (!qmap_SetPixel(hOut, ox, oy, &v))
                          return call.Fail(SizeText("cannot set pixel", ox, oy, ref, true));
                      return true;
                  });
    }
    busy.ReleaseAll();
    // An aborted or failed sweep leaves the output's flags as they were.
    if (ok)
        MarkDone(hOut);
    return call.Finish(ok);
}

// Copies byte i of each source pixel into layer i and passes over null layers. An RGB source
// leaves the fourth byte of the zeroed buffer alone, so an alpha layer requested from it is filled
// with 0.
bool ExtSplitColoursBody(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::SplitColours");
    qelVar hSrc = nullptr;
    std::array<qelVar, 4> outs{};
    uint32_t flags = 0;
    if (!BeginLayers(call, hRval, hArgs, hSrc, outs, flags))
        return false;
    if (!IsMap(hSrc))
        return call.Fail("cannot attach hMap arg");
    const int32_t srcType = qmap_GetMapType(hSrc);
    if (srcType != qMapType_RGB && srcType != qMapType_RGBA)
        return call.Fail("map is not initialised as colour map");
    const Reference ref = Reference::Of(hSrc);
    bool any = false;
    for (qelVar hOut : outs)
    {
        if (!hOut)
            continue;
        if (!IsMap(hOut) || hOut == hSrc)
            return call.Fail("cannot attach layer map");
        if (!FreeIfUnfit(hOut, qMapType_Byte, ref) ||
            !CreateOutput(hOut, qMapType_Byte, ref, ref.Mosaic, "SplitColours",
                          qformat_GetFormatByExt("", qMapType_Byte, "png")))
            return call.Fail("cannot initialise output map");
        any = true;
    }
    // Four null layers are reported as a failure instead of counting as a split with nothing to
    // do.
    if (!any)
        return call.Fail("no component maps given");
    CBusyFlags busy;
    if (!busy.Set(hSrc))
        return call.Fail("map is busy");
    for (qelVar hOut : outs)
        if (hOut && !busy.Set(hOut))
            return call.Fail("output map is busy");

    bool ok = false;
    {
        CSweepProgress progress(flags, true, "Splitting RGB(A) map", "Split RGB(A) map", ref);
        ok = Sweep(call, ref, flags, progress,
                   [&](int32_t x, int32_t y, int32_t ox, int32_t oy)
                   {
                       uint8_t c[4] = {};
                       if (!qmap_GetPixel(hSrc, x, y, c))
                           return call.Fail(SizeText(srcType == qMapType_RGB ? "cannot get RGB pixel"
                                                                             : "cannot get RGBA pixel",
                                                     x, y, ref));
                       // Layers are written in the order R, G, B, A, so a map given for two of
                       // them ends up with the later channel.
                       for (size_t i = 0; i < 4; ++i)
                           if (outs[i] && !qmap_SetPixel(outs[i], ox, oy, &c[i]))
                               return call.Fail(SizeText("cannot set pixel", ox, oy, ref, true));
                       return true;
                   });
        // Unlike in ScalarProd3, releasing and marking happen inside the scope, because
        // AdvanceStage still needs the progress object and has to come after them.
        busy.ReleaseAll();
        if (ok)
            for (qelVar hOut : outs)
                if (hOut)
                    MarkDone(hOut);
        progress.AdvanceStage();
    }
    return call.Finish(ok);
}

// Builds each output pixel from up to four byte maps, where input i fills byte i and an absent
// input leaves 0. If only G is given and its pixel is 80, an RGB output gets (0, 80, 0).
bool ExtMergeColoursBody(qelVar hRval, qelVar hArgs)
{
    CImageCall call("QelImage::MergeColours");
    qelVar hOut = nullptr;
    std::array<qelVar, 4> ins{};
    uint32_t flags = 0;
    int32_t outType = 0;
    if (!BeginLayers(call, hRval, hArgs, hOut, ins, flags))
        return false;
    // The output may still be uninitialised, so the wanted type comes from the caller and not from
    // the map.
    if (!call.Arg(6, qVarID_mapid, &outType))
        return call.Fail("cannot get OutputMapType arg");
    if (outType != qMapType_RGB && outType != qMapType_RGBA)
        return call.Fail("unsupported OutputMapType value");

    // The first initialised input becomes the reference. The others must match its width and
    // height, while scale, wrap flag and block size are taken from the first alone.
    std::optional<Reference> ref;
    // Taken by reference, because an uninitialised input is set to null in the array itself, and
    // the busy flags and the sweep below then pass over it.
    for (qelVar& hIn : ins)
    {
        if (!hIn)
            continue;
        if (!IsMap(hIn))
            return call.Fail("cannot attach layer map");
        const int32_t type = qmap_GetMapType(hIn);
        if (type == 0)
        {
            hIn = nullptr; // an empty input counts as absent
            continue;
        }
        if (type != qMapType_Byte)
            return call.Fail("unsupported input map type");
        if (!ref)
            ref = Reference::Of(hIn);
        else if (qmap_GetWidth(hIn) != ref->Width || qmap_GetHeight(hIn) != ref->Height)
            return call.Fail("input map size mismatch");
    }
    if (!ref)
        return call.Fail("no component maps given");
    // An output that is also an input in use would be freed or overwritten while its pixels are
    // still needed.
    if (!IsMap(hOut) || std::find(ins.begin(), ins.end(), hOut) != ins.end())
        return call.Fail("cannot attach hMap arg");
    if (!FreeIfUnfit(hOut, outType, *ref) ||
        !CreateOutput(hOut, outType, *ref, qmap_GetMosaicFlag(hOut), "MergeColours",
                      qformat_GetFormatByExt("", outType, "png")))
        return call.Fail("cannot initialise output map");
    CBusyFlags busy;
    if (!busy.Set(hOut))
        return call.Fail("output map is busy");
    // The number in the report is the layer index, from 0 for R to 3 for A.
    for (size_t i = 0; i < 4; ++i)
        if (ins[i] && !busy.Set(ins[i]))
            return call.Fail("input map " + std::to_string(i) + " is busy");

    bool ok = false;
    {
        CSweepProgress progress(flags, true, "Merging RGB(A) map", "Merge RGB(A) map", *ref);
        ok = Sweep(
            call, *ref, flags, progress,
            [&](int32_t x, int32_t y, int32_t ox, int32_t oy)
            {
                uint8_t c[4] = {};
                for (size_t i = 0; i < 4; ++i)
                    if (ins[i] && !qmap_GetPixel(ins[i], x, y, &c[i]))
                        return call.Fail(SizeText(
                            ("cannot get input pixel (map " + std::to_string(i) + ")").c_str(), x, y, *ref));
                // An RGB output takes the first three bytes only, so a fourth input is read and
                // checked but leaves no trace in it.
                if (!qmap_SetPixel(hOut, ox, oy, c))
                    return call.Fail(
                        SizeText(outType == qMapType_RGB ? "cannot set RGB pixel" : "cannot set RGBA pixel",
                                 ox, oy, *ref));
                return true;
            });
        busy.ReleaseAll();
        if (ok)
            MarkDone(hOut);
        progress.AdvanceStage();
    }
    return call.Finish(ok);
}
} // namespace qelimage
