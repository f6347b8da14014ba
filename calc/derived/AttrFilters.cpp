/*
 * Looks up, for one attributes-map code at a time, the code that a filter list replaces it with.
 * calc_AM_FilterPixel asks the caller's buffer first; on a miss it takes the land type's name from
 * the project, tries the entries in order and stores the code of the first match. The two host
 * functions at the end unpack script arguments, follow handles to the real list or buffer and pass
 * them on. The only state kept between calls is in that buffer and in the project's climates.
 */
#include "calc/derived/AttrFilters.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>

#include "app/CLandType.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcCallProject.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/AttrLookups.h"
#include "project/model/CMapGroup.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr const char* kFilterPixel = "calc_AM_FilterPixel";
// One cache slot for each value a uint16_t can hold, so any input code is a valid index once the
// size check has passed.
constexpr int kCodes = 65536;

bool Fail(const std::string& reason)
{
    return ReportFailure(kFilterPixel, reason);
}

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can yield for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The first string of the entry's list that matches the name. A missing list
// matches nothing; an unreadable string is reported (false).
bool Matches(const CVarList& entry, const char* key, bool exact, const std::string& name,
             const char* itemReason, bool& matched)
{
    // The return value only tells whether the list could be read; the answer itself is in matched.
    // The loop stops at the first hit, so an unreadable string after it goes unnoticed.
    matched = false;
    CVar* pVar = nullptr;
    if (!entry.GetItemA(key, &pVar) || !pVar || !pVar->GetList())
        return true;
    const CVarList& strings = *pVar->GetList();
    const std::string lowerName = Lower(name);
    for (int i = 0; i < strings.nItems() && !matched; ++i)
    {
        std::string s;
        if (!strings.GetItemValueI(i, VarID_string, &s))
            return Fail(itemReason);
        // With the name "Sandy Beach", the string "beach" matches as a search, being part of
        // "sandy beach", but not as an exact match. The star is tested first and works in both
        // modes.
        matched = s == "*" || (exact ? EqualNoCase(s, name) : lowerName.find(Lower(s)) != std::string::npos);
    }
    return true;
}

// A variable holding a list (or a handle of one) as its list.
const CVarList* ListOf(CVar* pVar)
{
    // Exactly one level of handle is followed; a handle that leads to another handle is not
    // resolved further.
    if (pVar && pVar->IsType(VarID_hvar))
    {
        CVar* pTarget = nullptr;
        if (!pVar->GetValue(&pTarget))
            return nullptr;
        pVar = pTarget;
    }
    return pVar ? pVar->GetList() : nullptr;
}

CBufferWrap* BufferOf(CVar* pVar)
{
    if (pVar && pVar->IsType(VarID_hvar))
    {
        CVar* pTarget = nullptr;
        if (!pVar->GetValue(&pTarget))
            return nullptr;
        pVar = pTarget;
    }
    void* pData = nullptr;
    // The pointer still belongs to the variable, so it is usable only as long as that variable is.
    if (!pVar || !pVar->GetData2(VarID_buffer, &pData))
        return nullptr;
    return static_cast<CBufferWrap*>(pData);
}
} // namespace

bool calc_AM_FilterPixel(CMapGroup* pGroup, uint16_t input, uint16_t* pOutput, const CVarList* pFilter,
                         CBufferWrap* pBuf)
{
    uint16_t dummy = 0;
    // Binding to a dummy lets the caller pass null when only the success and the filled cache
    // matter.
    uint16_t& output = pOutput ? *pOutput : dummy;
    output = input;
    if (!pGroup || !pGroup->IsInit())
        return false;
    if (!pFilter)
        return Fail("null filter list");
    if (pFilter->nItems() == 0)
        return Fail("empty filter list");
    if (!pBuf)
        return Fail("null filter buffer");
    // A buffer without items is set up here on the first pixel; one that already has items is used
    // as it is and must pass the size test below.
    if (pBuf->nItems() == 0 && !pBuf->Init(kCodes, 2))
        return Fail("cannot initialise filter buffer");
    uint16_t known = 0;
    if (pBuf->nItems() < kCodes || pBuf->ItemSize() != 2 || !pBuf->GetValue(input, &known))
        return Fail("cannot access buffer data");
    // The cache is keyed by input code alone, not by filter list. A buffer filled with one list
    // therefore goes on giving that list's answers, and a caller who changes the list must empty
    // it.
    if (known != 0)
    {
        output = known;
        return true;
    }
    CLandType* pType = nullptr;
    if (!calc_AM_GetLandType(*pGroup, input, &pType) || !pType)
        return Fail("cannot get land type");
    const std::string name = pType->Name;
    // Entry order is priority: the first entry that matches decides, and StringSearch is tried
    // only when ExactMatch of the same entry found nothing.
    for (int i = 0; i < pFilter->nItems(); ++i)
    {
        CVar* pEntryVar = nullptr;
        if (!pFilter->GetItemI(i, &pEntryVar) || !pEntryVar || !pEntryVar->GetList())
            return Fail("cannot get filter entry");
        const CVarList& entry = *pEntryVar->GetList();
        bool matched = false;
        if (!Matches(entry, "ExactMatch", true, name, "cannot get string item", matched))
            return false;
        if (!matched &&
            !Matches(entry, "StringSearch", false, name, "cannot get stringsearch string item", matched))
            return false;
        if (!matched)
            continue;
        std::string climateName;
        std::string typeName;
        if (!entry.GetItemValueA("ClimateName", VarID_string, &climateName))
            return Fail("cannot get climate name");
        if (!entry.GetItemValueA("TypeName", VarID_string, &typeName))
            return Fail("cannot get type name");
        // The climate has to be in the project before calc_AM_GetID looks for a type in it.
        if (!pGroup->AddClimateByName(climateName.c_str()))
            return Fail("cannot register unknown climate");
        uint16_t code = 0;
        if (!calc_AM_GetID(*pGroup, climateName.c_str(), typeName.c_str(), &code))
            return Fail(FormatStr("cannot get type ID for '%s'/'%s'", climateName.c_str(), typeName.c_str()));
        // Zero marks an empty cache slot, so it can't be stored as an answer.
        if (code == 0)
            return Fail("Type code is NULL");
        // The answer is cached before the output changes; if storing fails, the caller still sees
        // the input code.
        if (!pBuf->SetValue(input, &code))
            return Fail("cannot access buffer data");
        output = code;
        return true;
    }
    return true;
}

// --- Registered names ------------------------------------------------------------------

bool qelfunc_calc_AM_GetFilterListH(CVar* pRval, CVar*)
{
    constexpr const char* kName = "qelfunc_calc_AM_GetFilterListH";
    if (!pRval || !pRval->IsType(VarID_hvar))
        return ReportFailure(kName, "incorrect rval type");
    CVar* pList = nullptr;
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, kAM_CollapseFiltersPath, &pList) || !pList ||
        !pList->GetList())
        return ReportFailure(kName, "filter list not found");
    if (!pRval->SetValue2(VarID_hvar, &pList))
        return ReportFailure(kName, "cannot set rval");
    return true;
}

// The arguments go by position: 0 is the input code, 1 the buffer and 2 the filter list. Both of
// the last two may be given directly or as a handle.
bool qelfunc_calc_AM_FilterPixel(CVar* pRval, CVar* pArgs)
{
    // The wrapper's name as every report of it has always spelled it.
    constexpr const char* kName = "qelfunc_calc_AM_FilerPixel";
    if (!pRval || !pRval->IsType(VarID_ushort))
        return ReportFailure(kName, "incorrect rval type");
    const CVarList* pList = pArgs ? pArgs->GetList() : nullptr;
    uint16_t input = 0;
    if (!pList || !pList->GetItemValueI(0, VarID_ushort, &input))
        return ReportFailure(kName, "cannot retrieve InputCode");
    CVar* pBufVar = nullptr;
    CBufferWrap* pBuf = pList->GetItemI(1, &pBufVar) ? BufferOf(pBufVar) : nullptr;
    if (!pBuf)
        return ReportFailure(kName, "cannot retrieve Buf");
    CVar* pFilterVar = nullptr;
    const CVarList* pFilter = pList->GetItemI(2, &pFilterVar) ? ListOf(pFilterVar) : nullptr;
    if (!pFilter)
        return ReportFailure(kName, "cannot retrieve Filter");
    uint16_t output = input;
    // A call by name works on the open project, as the host-function frame has it.
    CMapGroup* pGroup = CalcCallProject(kName, pRval, pArgs);
    // A null project is not checked here, because calc_AM_FilterPixel turns it into false and this
    // line then reports it.
    if (!calc_AM_FilterPixel(pGroup, input, &output, pFilter, pBuf))
        return ReportFailure(kName, "error applying filter");
    if (!pRval->SetValue2(VarID_ushort, &output))
        return ReportFailure(kName, "cannot set rval");
    return true;
}

namespace
{
const HostFnRow kRows[] = {
    CalcRow("calc.AM.GetFilterList", qelfunc_calc_AM_GetFilterListH, "qelfunc_calc_AM_GetFilterListH",
            CalcForm::NoArgs),
    CalcRow("calc.AM.FilterPixel", qelfunc_calc_AM_FilterPixel, "qelfunc_calc_AM_FilerPixel"),
};
} // namespace

// The span points at a static table, so it stays valid for the whole run of the program.
std::span<const HostFnRow> Calc_AttrFilterRows()
{
    return kRows;
}
