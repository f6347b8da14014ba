/*
 * Decodes attributes-map codes into climates, land types, colours and names, and finds codes or
 * names by searching the climates in list order. Most of the work sits in helpers that take a
 * group pointer: the calc_AM_ functions hand them the address of their reference, the registered
 * functions whatever a.Group() gives. Decoding is a chain, pixel to code to climate to land type
 * to colour, so a failure low in the chain may be reported again by its callers. The registered
 * functions run their bodies through CalcWrap and are listed in one constant table; nothing is
 * remembered between calls.
 */
#include "calc/derived/AttrLookups.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr int kCodeLimit = 256; // a code holds a climate and a land type index of one byte each

// Red ends up in the lowest byte: the colour (10, 20, 30) packs to 10 + 5120 + 1966080 = 1971210.
uint32_t Pack(const colour& c)
{
    return c.r + 256u * c.g + 65536u * c.b;
}

// An exact match of the three channels, without tolerance: a colour one step off in one channel is
// not found.
bool SameColour(const colour& a, const colour& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The first land type from 1 on of that colour in the climate, or 0.
int FindColour(const CClimate& climate, const colour& c)
{
    // The cap keeps the index found within the code's high byte; starting at 1 skips the
    // placeholder and leaves 0 free to mean "not found".
    const int n = std::min(climate.nLandTypes(), kCodeLimit);
    for (int j = 1; j < n; ++j)
    {
        CLandType* pType = nullptr;
        // A land type that cannot be retrieved is passed over, and of several with the same colour
        // the lowest index wins.
        if (climate.GetLandType(j, &pType) && SameColour(pType->DisplayCol, c))
            return j;
    }
    return 0;
}

// The lookups on a project that may be missing (a call by name without one):
// the reports of a missing project are theirs.
bool GetClimateIn(CMapGroup* pGroup, uint16_t code, CClimate** ppClimate)
{
    // Must come before the group is used, since a call by name may arrive here with a null
    // pointer.
    if (!pGroup)
        return ReportFailure("calc_AM_GetClimate", "cannot get group handle");
    // The low byte alone: code 770 is 2 + 256 x 3, so the climate index is 2.
    const int index = code & 0xFF;
    if (!ppClimate || !pGroup->GetClimate(index, ppClimate))
        return ReportFailure("calc_AM_GetClimate", FormatStr("invalid climate ID (%d)", index));
    return true;
}

// The climate is resolved first, because the high byte counts land types within that climate only;
// the same index in another climate is another land type.
bool GetLandTypeIn(CMapGroup* pGroup, uint16_t code, CLandType** ppLandType)
{
    CClimate* pClimate = nullptr;
    // GetClimateIn has already reported the cause, so a bad climate leaves two reports.
    if (!GetClimateIn(pGroup, code, &pClimate))
        return ReportFailure("calc_AM_GetClimate", "cannot retrieve climate");
    // The code is unsigned 16 bit, so this is 0 to 255; 770 gives 3. Index 0, the placeholder, is
    // looked up like the others.
    const int index = code >> 8;
    if (!ppLandType || !pClimate->GetLandType(index, ppLandType))
        return ReportFailure("calc_AM_GetLandType",
                             FormatStr("cannot retrieve land type %d in climate '%s'\r\n - climate has %d types", index,
                                       pClimate->Name.c_str(), pClimate->nLandTypes()));
    return true;
}

// A null pColour fails at once and without a report; after a failure *pColour keeps its old value.
bool GetPixelColourIn(CMapGroup* pGroup, uint16_t code, uint32_t* pColour)
{
    CLandType* pType = nullptr;
    if (!pColour || !GetLandTypeIn(pGroup, code, &pType))
        return false;
    *pColour = Pack(pType->DisplayCol);
    return true;
}

// Returns 0 both without a project and without a match, in either case without a report of its
// own.
uint16_t GetIDfromColourIn(CMapGroup* pGroup, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!pGroup)
        return 0;
    const colour wanted{red, green, blue};
    const int n = std::min(pGroup->nClimates(), kCodeLimit);
    for (int i = 0; i < n; ++i)
    {
        CClimate* pClimate = nullptr;
        // A climate that cannot be retrieved does not end the search; its index stays counted, so
        // the codes of later climates do not shift.
        if (!pGroup->GetClimate(i, &pClimate))
            continue;
        // With j at least 1 a match is at least 256, so it cannot be confused with the 0 for
        // "none": climate 2, land type 3 gives 2 + 768 = 770.
        if (const int j = FindColour(*pClimate, wanted); j > 0)
            return static_cast<uint16_t>(i + 256 * j);
    }
    return 0;
}

bool GetNameFromColourIn(CMapGroup* pGroup, const colour& c, uint32_t flags, std::string& climateName,
                         std::string& typeName)
{
    // Only a search of the project's climates needs a group; with bit 0 clear a null group is
    // accepted, as the application's list is read instead.
    const bool projectOnly = (flags & 1u) != 0;
    if (projectOnly && !pGroup)
        return false;
    // No cap of 256 here, because no code is built from the climate's position; FindColour still
    // caps the land types.
    const int n = projectOnly ? pGroup->nClimates() : GetClimateCount();
    for (int i = 0; i < n; ++i)
    {
        CClimate* pClimate = nullptr;
        if (!(projectOnly ? pGroup->GetClimate(i, &pClimate) : GetClimate(i, &pClimate)) || !pClimate)
            continue;
        CLandType* pType = nullptr;
        if (const int j = FindColour(*pClimate, c); j > 0 && pClimate->GetLandType(j, &pType))
        {
            // The names are written only on a match, so the caller's strings are unchanged when
            // the result is false.
            climateName = pClimate->Name;
            typeName = pType->Name;
            return true;
        }
    }
    return false;
}
} // namespace

bool calc_AM_GetClimate(CMapGroup& group, uint16_t code, CClimate** ppClimate)
{
    return GetClimateIn(&group, code, ppClimate);
}

bool calc_AM_GetLandType(CMapGroup& group, uint16_t code, CLandType** ppLandType)
{
    return GetLandTypeIn(&group, code, ppLandType);
}

bool calc_AM_GetPixelColour(CMapGroup& group, uint16_t code, uint32_t* pColour)
{
    return GetPixelColourIn(&group, code, pColour);
}

bool calc_AM_GetPixelColourByIndex(CMapGroup& group, CMapWrap* pAM, int64_t index, uint32_t* pColour)
{
    // A null map stands for the project's "AM"; if that lookup fails, this function adds no
    // report.
    if (!pAM && !GetMap("AM", &pAM))
        return false;
    // A code is two bytes: a map of another pixel size is no attributes map.
    if (!pAM || !pAM->IsInitialisedAs(MAPTYPE_AM))
        return ReportFailure("calc_AM_GetPixelColourByIndex", "attributes map is not initialised");
    // GetPixel fills this variable with one pixel, so the check of the map's type above has to
    // stay ahead of the read.
    uint16_t code = 0;
    if (index < 0 || index >= pAM->GetPixelCount() || !pAM->GetPixel(index, &code))
        return ReportFailure("calc_AM_GetPixelColourByIndex",
                             FormatStr("cannot read pixel %lld", static_cast<long long>(index)));
    return calc_AM_GetPixelColour(group, code, pColour);
}

bool calc_AM_GetPixelColourAt(CMapGroup& group, CMapWrap* pAM, int x, int y, uint32_t* pColour)
{
    // The map is resolved here as well as in the function called below, since turning (x, y) into
    // an index already needs it.
    if (!pAM && !GetMap("AM", &pAM))
        return false;
    return calc_AM_GetPixelColourByIndex(group, pAM, pAM ? pAM->XYToIndex(x, y) : -1, pColour);
}

uint16_t calc_AM_GetIDfromColour(CMapGroup& group, uint8_t red, uint8_t green, uint8_t blue)
{
    return GetIDfromColourIn(&group, red, green, blue);
}

bool calc_AM_GetID(CMapGroup& group, const char* climateName, const char* typeName, uint16_t* pCode)
{
    CMapGroup* pGroup = &group;
    // A null name is searched for as an empty one, as a string_view must not be built from a null
    // pointer.
    const std::string_view wantedClimate = climateName ? climateName : "";
    const std::string_view wantedType = typeName ? typeName : "";
    const CVarList& climates = pGroup->GetClimateList();
    int position = -1;
    // Matches the names of the list's items, not the Name of each climate; the loop stops at the
    // first match, so of equal names the first counts.
    for (int i = 0; i < climates.nItems() && position < 0; ++i)
    {
        std::string name;
        if (climates.GetItemNameI(i, name) && EqualNoCase(name, wantedClimate))
            position = i;
    }
    if (position < 0)
        return ReportFailure("calc_AM_GetID", "climate not found");
    CClimate* pClimate = nullptr;
    // A climate found at position 256 or later is refused, because its index would spill into the
    // land type's byte.
    if (position >= kCodeLimit || !pGroup->GetClimate(position, &pClimate))
        return ReportFailure("calc_AM_GetID", "cannot retrieve climate");
    const int n = std::min(pClimate->nLandTypes(), kCodeLimit);
    // Unlike the colour search this one starts at 0, so the placeholder can be found by its name:
    // in climate 2 it gives code 2.
    for (int j = 0; j < n; ++j)
    {
        CLandType* pType = nullptr;
        if (pClimate->GetLandType(j, &pType) && EqualNoCase(pType->Name, wantedType))
        {
            // A null pCode is allowed and turns the call into a test of whether the names exist.
            if (pCode)
                *pCode = static_cast<uint16_t>(position + 256 * j);
            return true;
        }
    }
    return ReportFailure("calc_AM_GetID", "land type not found");
}

bool calc_AM_GetNameFromColour(CMapGroup& group, const colour& c, uint32_t flags, std::string& climateName,
                               std::string& typeName)
{
    return GetNameFromColourIn(&group, c, flags, climateName, typeName);
}

// --- Registered functions ----------------------------------------------------------

namespace
{
constexpr const char* kCodeReason = "cannot retrieve input code";
constexpr const char* kColourReason = "cannot retrieve input colour";
constexpr const char* kRvalData = "cannot retrieve rval data";

// Writes a name into the string variable a handle names (checked by the
// caller's row as a raw handle).
bool PutName(const char* impl, CVar* pVar, const char* what, const std::string& name)
{
    if (!pVar)
        return ReportFailure(impl, std::string("invalid ") + what + " name var handle");
    if (!pVar->IsType(VarID_string) || !pVar->SetValue2(VarID_string, &name))
        return ReportFailure(impl, std::string("cannot get ") + what + " name string");
    return true;
}

// Both name handles must be usable before anything is looked up.
bool CheckNames(const char* impl, const CalcArgs& a)
{
    // 2 and 3 are the argument positions of the two name handles in both functions that call this;
    // they must agree with the rows of the table below.
    for (const auto& [index, what] : {std::pair{2, "cli"}, std::pair{3, "type"}})
    {
        CVar* pVar = a.Handle(index);
        if (!pVar)
            return ReportFailure(impl, std::string("invalid ") + what + " name var handle");
        if (!pVar->IsType(VarID_string) || !pVar->GetDataPtr())
            return ReportFailure(impl, std::string("cannot get ") + what + " name string");
    }
    return true;
}

bool qelfunc_calc_AM_GetClimate(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetClimateByCode", pRval, pArgs, [](CalcArgs& a) {
        const uint16_t code = a.UShort(0);
        CClimate* pClimate = nullptr;
        // The second report adds both halves of the code, so 770 shows as cli=2, lt=3.
        if (!GetClimateIn(a.Group(), code, &pClimate))
            return ReportFailure("qelfunc_calc_AM_GetClimate",
                                 FormatStr("cannot retrieve climate (cli=%d, lt=%d, code=%d)", code & 0xFF, code >> 8,
                                           code));
        a.AttachResult(pClimate);
        return true;
    });
}

bool qelfunc_calc_AM_GetLandType(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetLandTypeByCode", pRval, pArgs, [](CalcArgs& a) {
        CLandType* pType = nullptr;
        if (!GetLandTypeIn(a.Group(), a.UShort(0), &pType))
            return ReportFailure("qelfunc_calc_AM_GetLandType", "cannot retrieve land type");
        a.AttachResult(pType);
        return true;
    });
}

bool qelfunc_calc_AM_GetPixelColour(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetPixelColour", pRval, pArgs, [](CalcArgs& a) {
        uint32_t packed = 0;
        if (!GetPixelColourIn(a.Group(), a.UShort(0), &packed))
            return ReportFailure("qelfunc_calc_AM_GetPixelColour", "call to calc_AM_GetPixelColour failed");
        colour c{};
        // Undoes Pack byte by byte, the casts dropping the higher bits: 1971210 gives 10, 20, 30
        // again.
        c.FromRGB(static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16));
        a.SetResult(c);
        return true;
    });
}

bool qelfunc_calc_AM_GetIDfromColour(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetIDfromColour", pRval, pArgs, [](CalcArgs& a) {
        const colour c = a.Colour(0);
        // A colour nobody has gives the result 0, and the call itself still succeeds.
        a.SetResult(GetIDfromColourIn(a.Group(), c.r, c.g, c.b));
        return true;
    });
}

bool qelfunc_calc_AM_GetNameFromColour(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetNameFromColour", pRval, pArgs, [](CalcArgs& a) {
        constexpr const char* kImpl = "qelfunc_calc_AM_GetNameFromColour";
        // Checked ahead of the search, so an unusable handle fails the call even when no land type
        // has the colour.
        if (!CheckNames(kImpl, a))
            return false;
        std::string climate;
        std::string type;
        const bool found = GetNameFromColourIn(a.Group(), a.Colour(0), a.UInt(1), climate, type);
        if (found && !(PutName(kImpl, a.Handle(2), "cli", climate) && PutName(kImpl, a.Handle(3), "type", type)))
            return false;
        // "Not found" is a result, not a failure: the call returns true with the value false, and
        // both name variables are left alone.
        a.SetResult(found);
        return true;
    });
}

bool qelfunc_calc_AM_GetNameFromID(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GetNameFromID", pRval, pArgs, [](CalcArgs& a) {
        constexpr const char* kImpl = "qelfunc_calc_AM_GetNameFromID";
        if (!CheckNames(kImpl, a))
            return false;
        // The flags are read and change nothing.
        CClimate* pClimate = nullptr;
        CLandType* pType = nullptr;
        // The climate is fetched on its own because its name is needed too; GetLandTypeIn resolves
        // it again but does not hand it out. A bad code is reported by these lookups, yet the call
        // succeeds with the value false.
        const bool found = GetClimateIn(a.Group(), a.UShort(0), &pClimate) &&
                           GetLandTypeIn(a.Group(), a.UShort(0), &pType);
        if (found && !(PutName(kImpl, a.Handle(2), "cli", pClimate->Name) &&
                       PutName(kImpl, a.Handle(3), "type", pType->Name)))
            return false;
        a.SetResult(found);
        return true;
    });
}

// Every row: typed results; the name handles are checked by the wrapper itself.
constexpr HostFnArg kCode{.Reason = kCodeReason};
constexpr HostFnArg kColour{.Reason = kColourReason};
constexpr HostFnArg kFlags{.Reason = "cannot retrieve input flags"};
constexpr HostFnArg kCliName{.Handle = HostFnHandle::Raw, .Reason = "cannot retrieve input cli name var handle"};
constexpr HostFnArg kTypeName{.Handle = HostFnHandle::Raw, .Reason = "cannot retrieve input type name var handle"};

constexpr CalcForm kTyped = CalcForm::Typed;
// The order in each brace list is the argument order that the function bodies read by number. The
// rows whose functions call SetResult carry kRvalData; the two that attach a climate or land type
// leave it out.
const HostFnRow kRows[] = {
    CalcRow("calc.AM.GetClimateByCode", qelfunc_calc_AM_GetClimate, "qelfunc_calc_AM_GetClimate", kTyped,
            false, " input", {kCode}),
    CalcRow("calc.AM.GetLandTypeByCode", qelfunc_calc_AM_GetLandType, "qelfunc_calc_AM_GetLandType", kTyped,
            false, " input", {kCode}),
    CalcRow("calc.AM.GetPixelColour", qelfunc_calc_AM_GetPixelColour, "qelfunc_calc_AM_GetPixelColour",
            kTyped, false, " input", {kCode}, kRvalData),
    CalcRow("calc.AM.GetIDfromColour", qelfunc_calc_AM_GetIDfromColour, "qelfunc_calc_AM_GetIDfromColour",
            kTyped, false, " input", {kColour}, kRvalData),
    CalcRow("calc.AM.GetNameFromColour", qelfunc_calc_AM_GetNameFromColour,
            "qelfunc_calc_AM_GetNameFromColour", kTyped, false, " input",
            {kColour, kFlags, kCliName, kTypeName}, kRvalData),
    CalcRow("calc.AM.GetNameFromID", qelfunc_calc_AM_GetNameFromID, "qelfunc_calc_AM_GetNameFromID", kTyped,
            false, " input", {kCode, kFlags, kCliName, kTypeName}, kRvalData),
};
} // namespace

std::span<const HostFnRow> Calc_AttrLookupRows()
{
    // The span views the static table and copies nothing, so it stays valid while the program
    // runs.
    return kRows;
}
