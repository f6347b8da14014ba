/*
 * Carries out height-field and resize operations in two halves joined by named stacks in the
 * group's working list. The queueing functions pack their arguments as named items, push them as
 * one request and start the matching code; the step bound to that code in kSteps takes the newest
 * request off the stack, checks its types and maps, and runs the calculation from its slot. Both
 * halves must agree on the stack name, the item names and the item types, since nothing else links
 * them. After a successful height-field change the maps derived from it are marked stale. Requests
 * hold map addresses, not maps, so a step looks each one up in the project again before using it.
 */
#include "calc/steps/QueuedOps.h"

#include <memory>
#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/heightfield/Inflate.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/SmoothFilters.h"
#include "calc/steps/StepBinding.h"
#include "maps/CMapWrap.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"

namespace
{
// The maps a resample of the design map or the heightfield makes stale
// (a heightfield change makes kMapsFromHF stale).
const char* const kAfterDM[] = {"HF", "WM", "WS", "AM", "TN", "LM", "TX"};
// Differs from kAfterDM only in its first entry: each list names the other of the two base maps
// and leaves out the one just resampled.
const char* const kAfterHFResample[] = {"DM", "WM", "WS", "AM", "TN", "LM", "TX"};

// One item of a request.
struct RequestItem
{
    const char* Name;
    VarID ID;
    // Borrowed address of a value whose type must fit ID. It has to stay valid until PushRequest
    // returns, which is why the callers keep their values in named locals.
    const void* Value;
};

// Tags the address with its kind so that ReadMap can refuse anything but a map. Only the address
// is kept, and no ownership passes to the request.
TypePtr MapPtr(CMapWrap* pMap)
{
    return TypePtr{pMap, VarID_map};
}

// Pushes a request and starts its code. A busy project is refused before
// anything is pushed (the calculation may be taking from this very stack);
// a start refused all the same takes the request back.
bool PushRequest(CMapGroup& group, const char* caller, const char* stack, int32_t code,
                 std::initializer_list<RequestItem> items)
{
    if (group.Calc().IsBusy())
    {
        group.Calc().Begin(code); // shows "Thread already in use" and refuses
        return false;
    }
    CVarList* pStack = nullptr;
    if (!group.WorkList().GetOrCreateList(stack, &pStack) || !pStack)
        return ReportFailure(caller, FormatStr("cannot get or create '%s' stack", stack));
    CVar* pRequest = nullptr;
    // The request is created inside the stack and filled in place, so each failure from here on
    // has to take it out again.
    if (!pStack->Create(VarID_varlist, nullptr, &pRequest) || !pRequest || !pRequest->GetList())
        return ReportFailure(caller, FormatStr("cannot create list in '%s' stack", stack));
    for (const RequestItem& item : items)
    {
        // A half-filled request is removed at once. No calculation has been started for it yet,
        // and left behind it would be the newest one for the next step to take.
        if (!pRequest->GetList()->AddValue(item.ID, item.Name, item.Value))
        {
            ReportFailure(caller, FormatStr("cannot create list in '%s' stack", stack));
            pStack->DeleteItemI(pStack->GetItemIndex(pRequest));
            return false;
        }
    }
    // Begin comes last because the started step reads the stack: all items must be in place by
    // then.
    if (!group.Calc().Begin(code))
    {
        // The position is looked up again from the pointer instead of being taken as the last one.
        // A negative index means the request is no longer in the stack, and there is nothing to
        // delete.
        const int index = pStack->GetItemIndex(pRequest);
        if (index >= 0)
            pStack->DeleteItemI(index);
        return false;
    }
    return true;
}

// The newest request of a stack, taken off it before any item is read: a
// step that fails afterwards has used its request up.
bool TakeRequest(CMapGroup& group, const std::string& caller, const char* stack, CVarList& request)
{
    CVar* pStackVar = nullptr;
    if (!group.WorkList().GetItem(stack, &pStackVar) || !pStackVar || !pStackVar->GetList())
        return ReportFailure(caller, FormatStr("cannot get '%s' stack", stack));
    CVarList* pStack = pStackVar->GetList();
    CVar* pLast = nullptr;
    // The newest request sits at the end: with three in the stack this is index 2. An empty stack
    // gives -1, and pLast then tells whether there is an item to delete.
    const int last = pStack->nItems() - 1;
    // The contents are copied into the caller's list first, because the stack's own item is
    // deleted just below and the step goes on reading afterwards.
    if (!pStack->GetItemI(last, &pLast) || !pLast || !pLast->GetList() || !request.CopyList(pLast->GetList()))
    {
        ReportFailure(caller, FormatStr("cannot retrieve list from '%s' stack", stack));
        // A request that was found but could not be copied is dropped too; otherwise each later
        // run would meet it again.
        if (pLast)
            pStack->DeleteItemI(last);
        return false;
    }
    pStack->DeleteItemI(last);
    return true;
}

// T must be the C++ type that belongs to id, such as int32_t for VarID_int, since GetValue writes
// straight into out. The type test comes first and nothing is converted: a "nLevels" stored as a
// float is refused.
template <typename T>
bool ReadItem(const CVarList& request, const std::string& caller, const char* name, VarID id, T& out)
{
    CVar* pItem = nullptr;
    if (!request.GetItemA(name, &pItem) || !pItem || !pItem->IsType(id) || !pItem->GetValue(&out))
        return ReportFailure(caller, FormatStr("cannot retrieve '%s'", name));
    return true;
}

// A map item of a request, checked against the project's map list: the
// result is the project's own map.
bool ReadMap(const CVarList& request, const std::string& caller, const char* name, CMapWrap*& pMap)
{
    TypePtr ptr{};
    if (!ReadItem(request, caller, name, VarID_typeptr, ptr))
        return false;
    // The item's own type was checked as a typed pointer; this checks what it points to.
    if (ptr.varID != VarID_map)
        return ReportFailure(caller, FormatStr("'%s' is incorrect type", name));
    if (!ptr.pData)
        return ReportFailure(caller, FormatStr("'%s' is NULL", name));
    CVarList* pMaps = nullptr;
    // Only addresses are compared, and the pointer from the request is not followed before a
    // match. A map that has left the project since the request was queued is therefore refused
    // instead of being used.
    if (GetMapList(&pMaps) && pMaps)
    {
        for (int i = 0; i < pMaps->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pMaps->GetItemI(i, &pItem) && pItem && pItem->IsType(VarID_map) && pItem->GetDataPtr() == ptr.pData)
            {
                pMap = static_cast<CMapWrap*>(ptr.pData);
                return true;
            }
        }
    }
    ReportFailure(caller, FormatStr("'%s' is not a map of the project", name));
    return false;
}

// A request item takes the address of its value, so the constant needs an object of its own.
const bool kTrue = true;

// The heightfield steps 202-207: take the request, read its numbers and its
// map, call, and mark what the change made stale.
struct HFStep
{
    const char* Caller;
    // Must be the name the queueing function pushed to, such as "HF.Clamp"; with any other name
    // the step does not find its request.
    const char* Stack;
    const char* Slot; // the calculation's slot, named when it is empty
};

// call must return false when the request cannot be read, and true once pMap is set and the
// calculation has been tried, with its outcome in ok. The two results are separate because a
// failed read leaves no map to flag.
template <typename Call>
bool RunHFStep(CMapGroup& group, const HFStep& step, Call&& call)
{
    CVarList request;
    if (!TakeRequest(group, step.Caller, step.Stack, request))
        return false;
    CMapWrap* pMap = nullptr;
    bool ok = false;
    if (!call(request, pMap, ok))
        return false;
    // Derived maps are marked stale only when the height field really got its new values.
    if (ok)
        MarkMapsInvalid(kMapsFromHF);
    // pMap is not null here: call returns true only after ReadMap has succeeded, and that sets it.
    pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok;
}

void ShowDestination(CMapWrap& dst)
{
    // The view may be absent, and a map without a name cannot be asked for by name; in both cases
    // nothing is shown.
    IProjectView* pView = GetProjectView();
    if (pView && !dst.GetName().empty())
        pView->ShowMap(dst.GetName(), true, false);
}
} // namespace

// --- Queueing ----------------------------------------------------------------------------

bool MapGroup_ResampleThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int nxNew, int nyNew,
                               float horizScale, bool fixAllScales)
{
    const TypePtr srcPtr = MapPtr(src);
    const TypePtr dstPtr = MapPtr(dst);
    // Copied to int32_t because the step reads these items back as int32_t under VarID_int.
    const int32_t nx = nxNew;
    const int32_t ny = nyNew;
    return PushRequest(group, "CMapGroup::ResampleThreaded", "Resample", CALC_RESAMPLE,
                       {{"nxNew", VarID_int, &nx},
                        {"nyNew", VarID_int, &ny},
                        {"FixAllScales", VarID_bool, &fixAllScales},
                        {"HorizScale", VarID_float, &horizScale},
                        {"SrcMapPtr", VarID_typeptr, &srcPtr},
                        {"DestMapPtr", VarID_typeptr, &dstPtr},
                        {"ShowProg", VarID_bool, &kTrue}});
}

bool MapGroup_CropThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int x1, int x2, int y1, int y2)
{
    const TypePtr srcPtr = MapPtr(src);
    const TypePtr dstPtr = MapPtr(dst);
    // Both x values come first, then both y values. CropThreadProc reads them by name, so their
    // order in the request does not matter, but each name must keep its own index.
    const int32_t v[4] = {x1, x2, y1, y2};
    return PushRequest(group, "CMapGroup::CropThreaded", "Crop", CALC_CROP,
                       {{"x1", VarID_int, &v[0]},
                        {"x2", VarID_int, &v[1]},
                        {"y1", VarID_int, &v[2]},
                        {"y2", VarID_int, &v[3]},
                        {"SrcMapPtr", VarID_typeptr, &srcPtr},
                        {"DestMapPtr", VarID_typeptr, &dstPtr},
                        {"ShowProg", VarID_bool, &kTrue}});
}

namespace
{
// The project map of that name as a request pointer; a missing map refuses
// the operation before anything is pushed.
bool ProjectMapPtr(const char* name, TypePtr& ptr)
{
    // The name is resolved when the operation is queued, so the request holds the map that was
    // "HF" or "DM" at that moment. No report is made here; the caller just gets false.
    CMapWrap* pMap = nullptr;
    if (!GetMap(name, &pMap) || !pMap)
        return false;
    ptr = MapPtr(pMap);
    return true;
}
} // namespace

bool MapGroup_HF_ClampMapThreaded(CMapGroup& group, float minAlt, float maxAlt)
{
    TypePtr hf{};
    if (!ProjectMapPtr("HF", hf))
        return false;
    // The step asks for "MinAlt", "MaxAlt" and "MapPtr" by these exact names; renaming one here
    // alone makes it fail with a "cannot retrieve" report.
    return PushRequest(group, "CMapGroup::HF_ClampMapThreaded", "HF.Clamp", CALC_HF_CLAMP,
                       {{"MinAlt", VarID_float, &minAlt}, {"MaxAlt", VarID_float, &maxAlt}, {"MapPtr", VarID_typeptr, &hf}});
}

bool MapGroup_HF_ClipMapThreaded(CMapGroup& group, float clipAlt, float setAlt, int clipMode)
{
    TypePtr hf{};
    if (!ProjectMapPtr("HF", hf))
        return false;
    // The mode is passed on as given; neither this function nor the step checks its range.
    const int32_t mode = clipMode;
    return PushRequest(group, "CMapGroup::HF_ClipMapThreaded", "HF.Clip", CALC_HF_CLIP,
                       {{"ClipAlt", VarID_float, &clipAlt},
                        {"SetAlt", VarID_float, &setAlt},
                        {"ClipMode", VarID_int, &mode},
                        {"MapPtr", VarID_typeptr, &hf}});
}

namespace
{
// The gradient and curvature filters take the same request: a threshold,
// a number of levels and the heightfield.
bool PushHFFilter(CMapGroup& group, const char* caller, const char* stack, int32_t code, float threshold,
                  int nLevels)
{
    // Looked up once for both filters, so they refuse a project without a height field in the same
    // way.
    TypePtr hf{};
    if (!ProjectMapPtr("HF", hf))
        return false;
    const int32_t levels = nLevels;
    return PushRequest(group, caller, stack, code,
                       {{"Threshold", VarID_float, &threshold},
                        {"nLevels", VarID_int, &levels},
                        {"MapPtr", VarID_typeptr, &hf}});
}
} // namespace

bool MapGroup_HF_GradFilterThreaded(CMapGroup& group, float threshold, int nLevels)
{
    // Stack and code belong together: the step registered for CALC_HF_GRADFILTER reads from
    // "HF.GradFilter". Pairing it with the other filter's code would start a step that looks in
    // the wrong stack.
    return PushHFFilter(group, "CMapGroup::HF_GradFilterThreaded", "HF.GradFilter", CALC_HF_GRADFILTER,
                        threshold, nLevels);
}

bool MapGroup_HF_CurvFilterThreaded(CMapGroup& group, float threshold, int nLevels)
{
    return PushHFFilter(group, "CMapGroup::HF_CurvFilterThreaded", "HF.CurvFilter", CALC_HF_CURVFILTER,
                        threshold, nLevels);
}

bool MapGroup_HF_InflateThreaded(CMapGroup& group, int nLevels)
{
    TypePtr hf{};
    TypePtr dm{};
    // Both maps are needed, the height field to be inflated and the design map that goes with it.
    // If either is missing, nothing is pushed and false comes back.
    if (!ProjectMapPtr("HF", hf) || !ProjectMapPtr("DM", dm))
        return false;
    const int32_t levels = nLevels;
    return PushRequest(group, "CMapGroup::HF_InflateThreaded", "HF.Inflate", CALC_HF_INFLATE,
                       {{"nLevels", VarID_int, &levels}, {"pHF", VarID_typeptr, &hf}, {"pDM", VarID_typeptr, &dm}});
}

// --- Steps ----------------------------------------------------------------------------------

bool MapGroup_HF_ClampMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const HFStep step{"CMapGroup::HF_ClampMapThreadProc", "HF.Clamp", "HF_ClampMap"};
    return RunHFStep(group, step, [&](const CVarList& r, CMapWrap*& pMap, bool& ok) {
        float minAlt = 0.0f;
        float maxAlt = 0.0f;
        if (!ReadItem(r, step.Caller, "MinAlt", VarID_float, minAlt) ||
            !ReadItem(r, step.Caller, "MaxAlt", VarID_float, maxAlt) || !ReadMap(r, step.Caller, "MapPtr", pMap))
            return false;
        // The outcome goes into ok, while the lambda returns true to say that the request was read
        // and pMap is valid.
        ok = RunStepCalculation(step.Caller, step.Slot, calcs.HF_ClampMap, group, pMap, minAlt, maxAlt,
                                true);
        return true;
    });
}

// Scale and shift share the request form: one number and the map.
using ValueCalculation = std::function<bool(CMapGroup&, CMapWrap*, float, bool)> CQueuedOpCalculations::*;

// valueName and slot are all that differ between the two operations besides the names in step. The
// lambda holds its captures by reference, which is sound because RunHFStep calls it before
// returning.
bool ValueStep(CMapGroup& group, const HFStep& step, const char* valueName, const CQueuedOpCalculations& calcs,
               ValueCalculation slot)
{
    return RunHFStep(group, step, [&](const CVarList& r, CMapWrap*& pMap, bool& ok) {
        float value = 0.0f;
        if (!ReadItem(r, step.Caller, valueName, VarID_float, value) || !ReadMap(r, step.Caller, "MapPtr", pMap))
            return false;
        ok = RunStepCalculation(step.Caller, step.Slot, calcs.*slot, group, pMap, value, true);
        return true;
    });
}

bool MapGroup_HF_ScaleMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    // The item is called "Factor" here and "Offset" for the shift, so a request made for one
    // cannot be read by the other.
    return ValueStep(group, {"CMapGroup::HF_ScaleMapThreadProc", "HF.Scale", "HF_ScaleMap"}, "Factor", calcs,
                     &CQueuedOpCalculations::HF_ScaleMap);
}

bool MapGroup_HF_ShiftMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    return ValueStep(group, {"CMapGroup::HF_ShiftMapThreadProc", "HF.Shift", "HF_ShiftMap"}, "Offset", calcs,
                     &CQueuedOpCalculations::HF_ShiftMap);
}

bool MapGroup_HF_ClipMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const HFStep step{"CMapGroup::HF_ClipMapThreadProc", "HF.Clip", "HF_ClipMap"};
    return RunHFStep(group, step, [&](const CVarList& r, CMapWrap*& pMap, bool& ok) {
        float clipAlt = 0.0f;
        float setAlt = 0.0f;
        int32_t mode = 0;
        if (!ReadItem(r, step.Caller, "ClipAlt", VarID_float, clipAlt) ||
            !ReadItem(r, step.Caller, "SetAlt", VarID_float, setAlt) ||
            !ReadItem(r, step.Caller, "ClipMode", VarID_int, mode) || !ReadMap(r, step.Caller, "MapPtr", pMap))
            return false;
        // The values keep the order of the request, with the map in front: clip height, the height
        // to set, then the mode.
        ok = RunStepCalculation(step.Caller, step.Slot, calcs.HF_ClipMap, group, pMap, clipAlt, setAlt,
                                mode, true);
        return true;
    });
}

namespace
{
// The filter steps read a threshold, a number of levels and the map.
template <typename Filter> bool FilterStep(CMapGroup& group, const HFStep& step, Filter&& filter)
{
    return RunHFStep(group, step, [&](const CVarList& r, CMapWrap*& pMap, bool& ok) {
        float threshold = 0.0f;
        int32_t levels = 0;
        if (!ReadItem(r, step.Caller, "Threshold", VarID_float, threshold) ||
            !ReadItem(r, step.Caller, "nLevels", VarID_int, levels) || !ReadMap(r, step.Caller, "MapPtr", pMap))
            return false;
        // filter gets the threshold before the levels, whatever order the calculation behind it
        // takes.
        ok = filter(pMap, threshold, levels);
        return true;
    });
}
} // namespace

bool MapGroup_HF_GradFilterThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const HFStep step{"CMapGroup::HF_GradFilterThreadProc", "HF.GradFilter", "HF_GradFilter"};
    return FilterStep(group, step,
                      [&](CMapWrap* pMap, float threshold, int32_t levels)
                      {
                          CMapWrap* const noMask = nullptr;
                          // Here the levels come before the threshold, the reverse of the lambda's
                          // parameters. Number types convert into each other silently, so swapping
                          // the two would still compile.
                          return RunStepCalculation(step.Caller, step.Slot, calcs.HF_GradFilter, group, pMap,
                                                    levels, threshold, true, noMask);
                      });
}

// One pass over the map with the requested sub-passes per block, progress
// in a window of its own grid.
bool MapGroup_HF_CurvFilterThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const HFStep step{"CMapGroup::HF_CurvFilterThreadProc", "HF.CurvFilter", "HF_CurvFilter"};
    return FilterStep(group, step,
                      [&](CMapWrap* pMap, float threshold, int32_t levels)
                      {
                          CMapWrap* const noMap = nullptr;
                          bool* const noTileOrder = nullptr;
                          const int onePass = 1;
                          const int progressWindow = 1;
                          // The requested levels go in as sub-passes, not as passes: a request for
                          // 4 levels runs onePass = 1 with 4 sub-passes. The named constants keep
                          // the two neighbouring integers apart.
                          return RunStepCalculation(step.Caller, step.Slot, calcs.HF_CurvFilter, group, pMap,
                                                    onePass, levels, threshold, progressWindow, noMap, noMap,
                                                    noTileOrder);
                      });
}

bool MapGroup_HF_InflateThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const std::string caller = "CMapGroup::HF_InflateThreadProc";
    CVarList request;
    // Handled without RunHFStep, which knows a single map, because this request carries two and
    // the mosaic case needs extra work around the calculation.
    if (!TakeRequest(group, caller, "HF.Inflate", request))
        return false;
    int32_t levels = 0;
    CMapWrap* pHF = nullptr;
    CMapWrap* pDM = nullptr;
    if (!ReadItem(request, caller, "nLevels", VarID_int, levels) || !ReadMap(request, caller, "pHF", pHF) ||
        !ReadMap(request, caller, "pDM", pDM))
        return false;
    // Fixed for both branches; the request has no item for it.
    const float factor = 1.0f;
    bool ok = false;
    if (!pHF->IsMosaic())
    {
        // An ordinary height field is passed directly and needs no working copy.
        ok = RunStepCalculation(caller, "HF_Inflate", calcs.HF_Inflate, group, pHF, pDM, levels, factor);
    }
    else
    {
        // The mosaic is inflated from a working copy of itself.
        const std::string swapPath = maps_GetSessionTempDir() + "/swap.mmf";
        CVar* pFormat = nullptr;
        CVar* pFormatList = nullptr;
        // "FileFormat" is a list whose first item is the format. Each link is tested before use,
        // and a missing one ends the step before the working copy is made.
        CVarList* pSettings = pHF->GetSettings();
        if (!pSettings || !pSettings->GetItemA("FileFormat", &pFormatList) || !pFormatList ||
            !pFormatList->GetList() || !pFormatList->GetList()->GetItemI(0, &pFormat) || !pFormat)
            return ReportFailure(caller, "Heightfield format not initialised");
        if (!pFormat->IsType(VarID_FileConfig))
            return ReportFailure(caller, "Heightfield format is wonky type");
        // The calculation gets a copy of the format because pFormat belongs to the settings of
        // pHF, the very map being inflated.
        CVar formatCopy;
        if (!pFormat->CopyTo(&formatCopy))
            return ReportFailure(caller, "Cannot copy format");
        // swapVar holds the working map, so pSwap is only good inside this block and must not be
        // kept beyond it.
        CVar swapVar;
        void* pSwapData = nullptr;
        if (!swapVar.CreateAndGetData(VarID_map, "SwapMap", &pSwapData) || !pSwapData ||
            !static_cast<CMapWrap*>(pSwapData)->CopyMosaic(pHF, swapPath))
            return ReportFailure(caller, "CopyMosaic failed");
        auto* pSwap = static_cast<CMapWrap*>(pSwapData);
        // The path is that of the height field itself, so the mosaic calculation is given the swap
        // copy to read and the field's own file for the result.
        const std::string file = pHF->GetFilePath();
        const std::string name = "HF";
        const int tileSize = pHF->GetMosaicTileSize();
        ok = RunStepCalculation(caller, "HF_InflateMosaic", calcs.HF_InflateMosaic, group, pSwap, pHF,
                                file, name, tileSize, &formatCopy, pDM, levels, factor);
        // Runs whether or not the inflation succeeded, so a failure does not leave the working
        // copy loaded, and comes before swapVar goes out of scope.
        pSwap->FreeMap(true);
    }
    // Both branches meet here: plain or mosaic, only a successful inflation makes the derived maps
    // stale.
    if (ok)
        MarkMapsInvalid(kMapsFromHF);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    pHF->SetMapFlag(MAPFLAG_READY, true);
    ReportError(FormatStr("Heightfield is now %d x %d", pHF->GetWidth(), pHF->GetHeight()));
    return ok;
}

namespace
{
// The source and destination maps of a resample or crop request, and its
// progress flags (2: shown; a request without the item shows progress).
bool ReadCopyEnds(const CVarList& request, const std::string& caller, CMapWrap*& pSrc, CMapWrap*& pDst,
                  uint32_t& flags)
{
    // The source is read first. When either map fails its check the flags stay as the caller set
    // them, and the caller gives up.
    if (!ReadMap(request, caller, "SrcMapPtr", pSrc) || !ReadMap(request, caller, "DestMapPtr", pDst))
        return false;
    bool show = true;
    if (request.ItemExistsA("ShowProg"))
        request.GetItemValueA("ShowProg", VarID_bool, &show);
    flags = show ? 2u : 0u;
    return true;
}
} // namespace

bool MapGroup_ResampleThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const std::string caller = "CMapGroup::ResampleThreadProc";
    CVarList request;
    if (!TakeRequest(group, caller, "Resample", request))
        return false;
    int32_t nx = 0;
    int32_t ny = 0;
    bool fixAll = false;
    float horizScale = 0.0f;
    CMapWrap* pSrc = nullptr;
    CMapWrap* pDst = nullptr;
    uint32_t flags = 0;
    if (!ReadItem(request, caller, "nxNew", VarID_int, nx) ||
        !ReadItem(request, caller, "nyNew", VarID_int, ny) ||
        !ReadItem(request, caller, "FixAllScales", VarID_bool, fixAll) ||
        !ReadItem(request, caller, "HorizScale", VarID_float, horizScale) ||
        !ReadCopyEnds(request, caller, pSrc, pDst, flags))
        return false;
    // Unlike the other slots, this one takes no group: it needs just the two maps, the new size
    // and the progress flags.
    const bool ok = RunStepCalculation(caller, "map_Resize", calcs.map_Resize, pSrc, pDst, nx, ny, flags);
    // Zero or a negative value means that the request leaves the horizontal scale alone, so the
    // destination keeps the one it has.
    if (horizScale > 0.0f)
        pDst->SetHorizScale(horizScale);
    // The source's name decides, ignoring case. Resampling "DM" to 1024 x 512 stores DM.nx = 1024
    // and DM.ny = 512; a source with another name, such as "TX", changes no settings here.
    if (ok && EqualNoCase(pSrc->GetName(), "DM"))
    {
        MarkMapsInvalid(kAfterDM);
        group.Settings().Set("DM.nx", VarID_int, &nx);
        group.Settings().Set("DM.ny", VarID_int, &ny);
    }
    else if (ok && EqualNoCase(pSrc->GetName(), "HF"))
    {
        // The design map is on this list, so resampling the height field makes it stale as well.
        MarkMapsInvalid(kAfterHFResample);
        group.Settings().Set("HF.nx", VarID_int, &nx);
        group.Settings().Set("HF.ny", VarID_int, &ny);
        // The same test as for the destination, so the stored scale changes only when a new one
        // was applied to the map.
        if (horizScale > 0.0f)
            group.Settings().Set("HF.HorizScale", VarID_float, &horizScale);
    }
    // Comes after the new sizes and scale are stored, so that the scales are fixed with the
    // current values in the settings.
    if (fixAll)
        group.FixMapScales();
    ShowDestination(*pDst);
    return ok;
}

bool MapGroup_CropThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs)
{
    const std::string caller = "CMapGroup::CropThreadProc";
    CVarList request;
    if (!TakeRequest(group, caller, "Crop", request))
        return false;
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;
    CMapWrap* pSrc = nullptr;
    CMapWrap* pDst = nullptr;
    uint32_t flags = 0;
    if (!ReadItem(request, caller, "x1", VarID_int, x1) || !ReadItem(request, caller, "x2", VarID_int, x2) ||
        !ReadItem(request, caller, "y1", VarID_int, y1) || !ReadItem(request, caller, "y2", VarID_int, y2) ||
        !ReadCopyEnds(request, caller, pSrc, pDst, flags))
        return false;
    // The inclusive rectangle goes to the destination's origin.
    const int32_t width = x2 - x1 + 1;
    // Both edges belong to the rectangle, hence the + 1: y1 = 10 and y2 = 19 give a height of 10,
    // and equal values give a single row.
    const int32_t height = y2 - y1 + 1;
    const int zero = 0;
    // The request's corner pairs become a corner and a size here: x1, y1, width, height. The two
    // zeros are the position in the destination.
    const bool ok = RunStepCalculation(caller, "map_CopyArea", calcs.map_CopyArea, group, pSrc, x1, y1,
                                       width, height, pDst, zero, zero, flags);
    ShowDestination(*pDst);
    return ok;
}

// --- Registration -------------------------------------------------------------------------------

CQueuedOpCalculations CALC_QueuedOpCalculations()
{
    // Each slot gets this layer's own function. The steps name their slot when it is empty, so the
    // names in the HFStep values should follow the fields used here.
    CQueuedOpCalculations calcs;
    calcs.HF_ClampMap = calc_HF_ClampMap;
    calcs.HF_ScaleMap = calc_HF_ScaleMap;
    calcs.HF_ShiftMap = calc_HF_ShiftMap;
    calcs.HF_ClipMap = calc_HF_ClipMap;
    calcs.HF_GradFilter = calc_HF_GradFilter;
    calcs.HF_CurvFilter = calc_HF_CurvFilter;
    calcs.HF_Inflate = calc_HF_Inflate;
    calcs.HF_InflateMosaic = calc_HF_InflateMosaic;
    calcs.map_Resize = calc_map_Resize;
    calcs.map_CopyArea = calc_map_CopyArea;
    return calcs;
}

namespace
{
// The codes are the ones the queueing functions hand to PushRequest. A step missing from this
// table would leave its pushed requests without anything to take them.
const BoundStep<CQueuedOpCalculations> kSteps[] = {
    {CALC_HF_CLAMP, MapGroup_HF_ClampMapThreadProc},
    {CALC_HF_SCALE, MapGroup_HF_ScaleMapThreadProc},
    {CALC_HF_SHIFT, MapGroup_HF_ShiftMapThreadProc},
    {CALC_HF_CLIP, MapGroup_HF_ClipMapThreadProc},
    {CALC_HF_GRADFILTER, MapGroup_HF_GradFilterThreadProc},
    {CALC_HF_CURVFILTER, MapGroup_HF_CurvFilterThreadProc},
    {CALC_HF_INFLATE, MapGroup_HF_InflateThreadProc},
    {CALC_RESAMPLE, MapGroup_ResampleThreadProc},
    {CALC_CROP, MapGroup_CropThreadProc},
};
} // namespace

bool CALC_RegisterQueuedOpSteps(const CQueuedOpCalculations& calcs)
{
    // The calculations are bound to the steps at this moment, so a different set has to be given
    // when registering, not later.
    return RegisterBoundSteps<CQueuedOpCalculations>(kSteps, calcs);
}

void CALC_UnregisterQueuedOpSteps()
{
    // Uses the same table as the registration, so the codes taken out are exactly the ones listed
    // there.
    UnregisterBoundSteps<CQueuedOpCalculations>(kSteps);
}
