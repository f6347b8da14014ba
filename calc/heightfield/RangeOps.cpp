/*
 * Applies simple rules to the altitudes of a whole height field and registers these operations
 * under their calc.HF names. A registered function reads its arguments inside CalcWrap, gets the
 * project and calls the matching calc_HF function. Scale, slope, clip and shift each pass Walk a
 * WalkOp with their texts and a small function that changes a run of pixels; Walk does everything
 * around calc_HF_RunRows, while the clamp goes to maps_ClampMap instead. Rows can be handled by
 * several workers at once, so the row functions use only values captured by copy, and the abort
 * report and the separate progress box are guarded.
 */
#include "calc/heightfield/RangeOps.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/HFRows.h"
#include "maps/CMapWrap.h"
#include "maps/MapClamp.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "project/model/CMapGroup.h"

namespace
{
// What tells the walks of scale, slope, clip and shift apart in their
// reports and progress.
struct WalkOp
{
    const char* Fn;
    const char* LogLine;
    const char* Title;
    const char* ReadReason;  // a pixel that cannot be read (pixel access only)
    const char* WriteReason; // a pixel that cannot be written back
    bool OwnBox = false;     // outside a running calculation, a progress box of its own
    const char* EndReason = nullptr; // closes a walk that failed once begun
};

// Abort reports come once, whichever worker saw the refusal first.
class AbortReport
{
public:
    bool Refused(const char* fn, const char* reason)
    {
        // The exchange hands the old value to exactly one caller, so two workers refused at the
        // same moment still give one report.
        if (!m_Done.exchange(true))
            ReportFailure(fn, reason);
        // Returned to every caller, reported or not, so that it can serve directly as the AfterRow
        // result that stops the rows.
        return false;
    }

private:
    std::atomic<bool> m_Done{false};
};

// The common walk: checks, busy flag, progress, the rows, and the map
// marked modified with its stored range dropped on every path once the busy
// flag was taken.
template <typename Change>
bool Walk(CMapGroup& group, const WalkOp& op, CMapWrap* pMap, bool showProgress, Change change)
{
    // Logged before the checks, so the line appears even for a call that is then refused.
    if (showProgress)
        WriteLogStr(op.LogLine);
    CMapGroup* pGroup = &group;
    if (!pMap)
        return ReportFailure(op.Fn, "invalid map handle");
    if (!pMap->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(op.Fn, "map not initialised as heightfield");
    // The last early return. From here on the flag is ours, and each path must reach the release
    // below or the map stays busy.
    if (!pMap->SetBusyFlag(true))
        return ReportFailure(op.Fn, "map is busy");

    HFRowPass pass;
    // Changing a row cannot fail by itself; a walk ends early only through a failed read or write
    // or through AfterRow. The one change object is shared by the workers, so it must not keep
    // state between calls.
    pass.Row = [&change](float* alt, int x0, int y, int count) {
        change(alt, x0, y, count);
        return true;
    };
    AbortReport abort;
    std::unique_ptr<IMapProgressBox> box;
    std::mutex boxLock;
    // The separate box is used only while the project runs no calculation; otherwise the operation
    // reports through the project's own progress. Without showProgress neither branch runs and
    // AfterRow stays unset.
    if (showProgress && op.OwnBox && !pGroup->Calc().IsBusy())
    {
        // Its range counts 64 pixels a step while it advances every 65.
        box = MapsShell().OpenProgressBox(op.Title, pMap->GetPixelCount() / 64, 5);
        pass.AfterRow = [&](uint64_t done, uint64_t) {
            // AfterRow can be called from several workers, and the box is moved by one at a time.
            std::lock_guard<std::mutex> hold(boxLock);
            // Without a box the walk simply goes on; with one, a false SetPos is taken as the
            // user's abort.
            if (!box || box->SetPos(static_cast<int64_t>(done / 65)))
                return true;
            return abort.Refused(op.Fn, "User aborted calculation (inline progress)");
        };
    }
    else if (showProgress)
    {
        pGroup->Calc().StartProgress(op.Title, true, true);
        pass.AfterRow = [&](uint64_t done, uint64_t total) {
            return pGroup->Calc().SetProgress(done, total) || abort.Refused(op.Fn, "User aborted calculation");
        };
    }

    // Any result other than Done, ReadFailed or WriteFailed gets no reason below, since a refused
    // AfterRow has already reported the abort.
    const HFRowsResult result = calc_HF_RunRows(*pMap, pass);
    box.reset();
    if (result == HFRowsResult::ReadFailed)
        ReportFailure(op.Fn, op.ReadReason);
    else if (result == HFRowsResult::WriteFailed)
        ReportFailure(op.Fn, op.WriteReason);
    // Done for failed walks too, because rows already written keep their new altitudes and the old
    // range may no longer fit them. It comes before the busy flag is released, so the next holder
    // does not meet the stale range.
    pMap->ResetMinMaxAlt();
    pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
    pMap->SetBusyFlag(false);
    if (result == HFRowsResult::Done)
        return true;
    // Comes in addition to the specific reason, so an aborted or failed clip gives two reports.
    if (op.EndReason)
        ReportFailure(op.Fn, op.EndReason);
    return false;
}
} // namespace

bool calc_HF_ScaleMap(CMapGroup& group, CMapWrap* pMap, float factor, bool showProgress)
{
    static const WalkOp op{"calc_HF_ScaleMap", "Scaling heightfield range", "Scaling heightfield",
                           "GetPixel returned false", "cannot set pixel"};
    // A factor of 0 flattens the map, and a negative one turns heights into depths.
    return Walk(group, op, pMap, showProgress, [factor](float* alt, int, int, int count) {
        for (int i = 0; i < count; ++i)
            alt[i] *= factor;
    });
}

bool calc_HF_SlopeMap(CMapGroup& group, CMapWrap* pMap, float xgrad, float ygrad, float offset, bool showProgress)
{
    static const WalkOp op{"calc_HF_SlopeMap", "Sloping heightfield", "Sloping heightfield", "Overlay returned false",
                           "Overlay returned false"};
    return Walk(group, op, pMap, showProgress, [=](float* alt, int x0, int y, int count) {
        // The y part is constant along a row and is computed once. With xgrad 0.5, ygrad 2 and
        // offset 10, the pixel (4, 3) gains (2 + 6) + 10 = 18.
        const float rowPart = static_cast<float>(y) * ygrad;
        // The run starts at column x0, so the plane needs x0 + i; i alone would restart the slope
        // at each run. The gain is summed before it meets the altitude, and another order could
        // round differently.
        for (int i = 0; i < count; ++i)
            alt[i] += (static_cast<float>(x0 + i) * xgrad + rowPart) + offset;
    });
}

bool calc_HF_ClipMap(CMapGroup& group, CMapWrap* pMap, float clipAlt, float setAlt, int clipMode, bool showProgress)
{
    static const WalkOp op{"calc_HF_ClipMap",         "Clipping heightfield range", "Clipping heightfield",
                           "GetPixel returned false", "SetPixel returned false",    false,
                           "Calculation aborted due to error"};
    // With clipAlt 100 and setAlt 0, HFCLIP_BELOW turns 99.5 into 0 and leaves 100 alone. With any
    // other mode the pixels stay, yet Walk still marks the map modified and drops its range.
    auto change = [=](float* alt, int, int, int count) {
        if (clipMode == HFCLIP_BELOW)
        {
            for (int i = 0; i < count; ++i)
                alt[i] = alt[i] < clipAlt ? setAlt : alt[i];
        }
        else if (clipMode == HFCLIP_ABOVE)
        {
            for (int i = 0; i < count; ++i)
                alt[i] = alt[i] > clipAlt ? setAlt : alt[i];
        }
    };
    return Walk(group, op, pMap, showProgress, change);
}

bool calc_HF_ShiftMap(CMapGroup& group, CMapWrap* pMap, float offset, bool showProgress)
{
    // The closing true is OwnBox, which lets Walk open a separate box.
    static const WalkOp op{"calc_HF_ShiftMap",       "Offsetting heightfield range", "Shifting heightfield",
                           "Overlay returned false", "Overlay returned false",       true};
    return Walk(group, op, pMap, showProgress, [offset](float* alt, int, int, int count) {
        for (int i = 0; i < count; ++i)
            alt[i] += offset;
    });
}

// The clamp reads and writes only the map: the project its caller has is
// what makes a call by name without one fail, at the row.
bool calc_HF_ClampMap(CMapGroup& /*group*/, CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)
{
    // Bypasses Walk, so none of its checks, reports or cleanup apply here.
    return maps_ClampMap(pMap, minAlt, maxAlt, showProgress);
}

// --- Registered names ----------------------------------------------------------------

template <int clipMode, bool sameLevel>
bool calc_HF_ClipCall(const char* name, CVar* pRval, CVar* pArgs)
{
    return CalcWrap(name, pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_ClipMap error:", "cannot get map group handle");
        const int flag = sameLevel ? 2 : 3; // the progress flag follows the levels
        // With sameLevel, flag is 2: item 1 is both the clip level and the level set, and item 2
        // is the progress flag. Otherwise item 2 is the level set and item 3 the flag. A null
        // project ends the call before it is dereferenced.
        return g && calc_HF_ClipMap(*g, a.Map(0), a.Float(1), a.Float(flag - 1), clipMode, a.Bool(flag));
    });
}
// The header only declares the template, so other source files can link only to the combinations
// instantiated here; a new one needs its own line.
template bool calc_HF_ClipCall<HFCLIP_ABOVE, false>(const char*, CVar*, CVar*);
template bool calc_HF_ClipCall<HFCLIP_BELOW, false>(const char*, CVar*, CVar*);
template bool calc_HF_ClipCall<HFCLIP_ABOVE, true>(const char*, CVar*, CVar*);
template bool calc_HF_ClipCall<HFCLIP_BELOW, true>(const char*, CVar*, CVar*);

namespace
{
bool qelfunc_calc_HF_ScaleMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ScaleMap", pRval, pArgs,
                    [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_ScaleMap error:", "cannot get map group handle");
        return g && calc_HF_ScaleMap(*g, a.Map(0), a.Float(1), a.Bool(2)); });
}

bool qelfunc_calc_HF_SlopeMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.SlopeMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_SlopeMap error:", "cannot get map group handle");
        return g && calc_HF_SlopeMap(*g, a.Map(0), a.Float(1), a.Float(2), a.Float(3), a.Bool(4));
    });
}

bool qelfunc_calc_HF_ClipMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ClipMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_ClipMap error:", "cannot get map group handle");
        // The mode is passed on unchecked; a number that is no clip mode still gives a full walk
        // that changes no altitude.
        return g && calc_HF_ClipMap(*g, a.Map(0), a.Float(1), a.Float(2), a.Int(3), a.Bool(4));
    });
}

bool qelfunc_calc_HF_ClipAbove(CVar* pRval, CVar* pArgs)
{
    return calc_HF_ClipCall<HFCLIP_ABOVE, false>("calc.HF.ClipAbove", pRval, pArgs);
}

bool qelfunc_calc_HF_ClipBelow(CVar* pRval, CVar* pArgs)
{
    return calc_HF_ClipCall<HFCLIP_BELOW, false>("calc.HF.ClipBelow", pRval, pArgs);
}

bool qelfunc_calc_HF_ShiftMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ShiftMap", pRval, pArgs,
                    [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_ShiftMap error:", "cannot get map group handle");
        return g && calc_HF_ShiftMap(*g, a.Map(0), a.Float(1), a.Bool(2)); });
}

bool qelfunc_calc_HF_ClampMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ClampMap", pRval, pArgs,
                    [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_ClampMap error:", "cannot get map group handle");
        return g && calc_HF_ClampMap(*g, a.Map(0), a.Float(1), a.Float(2), a.Bool(3)); });
}

// Each row pairs a calc.HF name with its function; the same name is repeated in that function's
// CalcWrap call, so a rename has to change both.
const HostFnRow kRows[] = {
    CalcRow("calc.HF.ScaleMap", qelfunc_calc_HF_ScaleMap, "qelfunc_calc_HF_ScaleMap"),
    CalcRow("calc.HF.SlopeMap", qelfunc_calc_HF_SlopeMap, "qelfunc_calc_HF_SlopeMap"),
    CalcRow("calc.HF.ClipMap", qelfunc_calc_HF_ClipMap, "qelfunc_calc_HF_ClipMap"),
    CalcRow("calc.HF.ClipAbove", qelfunc_calc_HF_ClipAbove, "qelfunc_calc_HF_ClipAbove"),
    CalcRow("calc.HF.ClipBelow", qelfunc_calc_HF_ClipBelow, "qelfunc_calc_HF_ClipBelow"),
    CalcRow("calc.HF.ShiftMap", qelfunc_calc_HF_ShiftMap, "qelfunc_calc_HF_ShiftMap"),
    CalcRow("calc.HF.ClampMap", qelfunc_calc_HF_ClampMap, "qelfunc_calc_HF_ClampMap"),
};
} // namespace

std::span<const HostFnRow> Calc_RangeRows()
{
    // The span only refers to kRows, which has static storage, so it stays valid after the return.
    return kRows;
}
