/*
 * Turns two kinds of entry call into one provider call. Both fill a Request and meet in
 * CallProvider, which builds the argument list, makes the call and stores the elapsed seconds in
 * the map group's settings. The fixed-ratio form looks up the current map group, which may be
 * absent; the thread form is handed its group and a request list that may be null. Both take the
 * start tick before the request is filled, so the stored time includes the preparation.
 */
#include "project/thread/DesignInflate.h"

#include <cstdint>
#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kProvider = "calc.HF.DesignInflateEx";
constexpr uint32_t kFlagSelArea = 1;

struct Request
{
    int32_t HFinDM = 0;
    uint32_t Flags = 0;
    // Set: pOptions is passed, holding SelArea when Flags bit 0 is set.
    bool PassOptions = false;
    // Borrowed, and read only when Flags bit 0 is set; it may be null.
    const CVarList* pSource = nullptr; // where SelArea comes from
};

// Calls the provider and times the call. False when the provider is missing
// or the call itself fails; otherwise true, with the provider's answer in
// result.
bool CallProvider(CMapGroup* pGroup, const Request& request, const char* timerKey, uint32_t start, bool& result)
{
    // Cleared first, so each early return leaves a defined answer behind.
    result = false;
    IQelFunc* pFunc = FN_GetQelFunc(kProvider);
    if (!pFunc)
        return false;

    CVar argVar;
    CVar optionsVar;
    CVar rval;
    if (!argVar.Create(VarID_varlist, "args") || !argVar.GetList() || !rval.Create(VarID_bool, "rval"))
        return ReportFailure("calc_HF_DesignInflate", "cannot create arg list");
    CVarList& args = *argVar.GetList();
    // The prototype is copied before any item is set; copied later, it could replace the values of
    // this request.
    if (const CVarList* pPrototype = pFunc->GetArgPrototype(); pPrototype && !args.CopyList(pPrototype))
        return ReportFailure("calc_HF_DesignInflate", "cannot copy arg list prototype");
    if (!args.SetItemValueA("HF_in_DM", VarID_int, &request.HFinDM) ||
        !args.SetItemValueA("Flags", VarID_uint, &request.Flags))
        return ReportFailure("calc_HF_DesignInflate", "cannot set arguments");
    if (request.PassOptions)
    {
        if (!optionsVar.Create(VarID_varlist, "Options") || !optionsVar.GetList())
            return ReportFailure("calc_HF_DesignInflate", "cannot create options list");
        if (request.Flags & kFlagSelArea)
        {
            // Without a source list the rectangle is passed on as four zeros.
            int32_t rect[4] = {0, 0, 0, 0};
            if (request.pSource)
                request.pSource->GetItemValueA("SelArea", VarID_rect32, rect);
            if (!optionsVar.GetList()->SetItemValueA("SelArea", VarID_rect32, rect))
                return ReportFailure("calc_HF_DesignInflate", "cannot set SelArea");
        }
        // The argument holds a pointer to optionsVar, not its contents. That is why optionsVar is
        // declared at function level: inside this block it would be destroyed before CallFunction
        // runs.
        CVar* pOptions = &optionsVar;
        if (!args.SetItemValueA("pOptions", VarID_hvar, &pOptions))
            return ReportFailure("calc_HF_DesignInflate", "cannot set arguments");
    }

    if (!pFunc->CallFunction(&argVar, &rval))
        return false;
    if (pGroup)
    {
        // Ticks of 1000 at the start and 3500 now store 2.5. The time is kept even when the
        // provider's answer is false, but not when the call itself failed.
        const float seconds = static_cast<float>(platform::GetTickCount() - start) / 1000.0f;
        pGroup->Settings().Set(timerKey, VarID_float, &seconds);
    }
    rval.GetValue(&result);
    return true;
}

bool DesignInflateFixed(int32_t ratio)
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (pGroup)
        pGroup->InflateOffsetBalance = 0;
    const uint32_t start = platform::GetTickCount();
    Request request;
    request.HFinDM = ratio;
    bool mosaic = false;
    if (pGroup && pGroup->Settings().Get("HF.MosaicFlag", VarID_bool, &mosaic) && mosaic)
        request.Flags = 2;
    // The ratio also picks the timer item: 16 is timed under "CalcTimers.HF.DesignInflate16".
    const std::string timer = FormatStr("CalcTimers.HF.DesignInflate%d", ratio);
    bool result = false;
    if (!CallProvider(pGroup, request, timer.c_str(), start, result))
        return false;
    // A run its user cancelled is no error: the calculation logs the cancel.
    if (!result && !(pGroup && pGroup->Calc().IsAborted()))
        ReportError(FormatStr("calc_HF_DesignInflate%d error:\r\n - call to DesignInflateEx failed", ratio));
    return result;
}
} // namespace

bool calc_HF_DesignInflate16() { return DesignInflateFixed(16); }
bool calc_HF_DesignInflate32() { return DesignInflateFixed(32); }
bool calc_HF_DesignInflate64() { return DesignInflateFixed(64); }
bool calc_HF_DesignInflate128() { return DesignInflateFixed(128); }

bool MapGroup_HF_DesignInflateThreadProc(CMapGroup& group, CVarList* pRequest)
{
    const uint32_t start = platform::GetTickCount();
    group.InflateOffsetBalance = 0;
    Request request;
    request.PassOptions = true;
    request.pSource = pRequest;
    if (pRequest)
    {
        pRequest->GetItemValueA("HF_in_DM", VarID_int, &request.HFinDM);
        pRequest->GetItemValueA("Flags", VarID_uint, &request.Flags);
    }
    bool result = false;
    // Needs both: the call went through, and the provider answered true.
    return CallProvider(&group, request, "CalcTimers.HF.DesignInflateEx", start, result) && result;
}
