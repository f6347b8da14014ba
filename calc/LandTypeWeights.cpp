/*
 * Turns a list of land-type entries into a flat table of weights indexed by attributes code. Each
 * readable entry is matched by name against the project's climates and then against the land types
 * of the matching ones, and it changes the weight of the codes that match both. Entries work on
 * the table in place and in list order, so a later entry can replace or scale what an earlier one
 * left. Failures go through the caller's report function and do not stop the loop.
 */
#include "calc/LandTypeWeights.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "base/TextUtils.h"
#include "project/model/CMapGroup.h"
#include "vars/CVarList.h"

namespace
{
constexpr int kCodes = 65536;
constexpr int kNames = 256; // climates and land types a code can name

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool NameMatches(const std::string& name, const std::string& pattern, bool exact)
{
    if (exact)
        return EqualNoCase(name, pattern);
    // The empty test applies to partial matching alone; with the exact flag an empty pattern
    // matches nothing but an empty name.
    return pattern.empty() || Upper(name).find(Upper(pattern)) != std::string::npos;
}

// One field of a land-type entry and the report of its absence.
struct EntryField
{
    const char* Key;
    VarID Id;
    // Points at a variable whose type must fit Id, since the value is written through an untyped
    // pointer.
    void* Value;
    const char* Failure;
};
} // namespace

bool calc_FillLandTypeWeights(CMapGroup& group, const CVarList* pEntries, const char* listName,
                              bool (*fail)(const char* reason), std::vector<float>& weights)
{
    weights.assign(kCodes, 0.0f);
    if (!pEntries || pEntries->nItems() == 0)
    {
        std::fill(weights.begin(), weights.end(), 1.0f);
        return true;
    }
    bool ok = true;
    for (int i = 0; i < pEntries->nItems(); ++i)
    {
        CVarList* pEntry = nullptr;
        if (!pEntries->GetItemDataI(i, VarID_varlist, reinterpret_cast<void**>(&pEntry)) || !pEntry)
        {
            ok = fail(("cannot get item in " + std::string(listName)).c_str());
            continue;
        }
        // Declared inside the loop, so no value of one entry can carry over into the next.
        uint32_t flags = 0;
        float param = 0.0f;
        std::string cliName;
        std::string typeName;
        // An entry's fields, read in this order; the first missing one ends
        // the entry.
        const EntryField fields[] = {
            {"Flags", VarID_uint, &flags, "cannot get type's flags"},
            {"Param", VarID_float, &param, "cannot get type's param"},
            {"CliName", VarID_string, &cliName, "cannot get type's climate name"},
            {"TypeName", VarID_string, &typeName, "cannot get type's land type name"}};
        const auto missing = std::find_if(std::begin(fields), std::end(fields),
                                          [pEntry](const EntryField& f)
                                          { return !pEntry->GetItemValueA(f.Key, f.Id, f.Value); });
        if (missing != std::end(fields))
        {
            ok = fail(missing->Failure);
            continue;
        }
        for (int k = 0; k < group.nClimates() && k < kNames; ++k)
        {
            CClimate* pClimate = nullptr;
            if (!group.GetClimate(k, &pClimate) || !pClimate)
            {
                ok = fail("cannot get group climate");
                continue;
            }
            if (!NameMatches(pClimate->Name, cliName, (flags & 1) != 0))
                continue;
            for (int l = 0; l < pClimate->nLandTypes() && l < kNames; ++l)
            {
                CLandType* pType = nullptr;
                if (!pClimate->GetLandType(l, &pType) || !pType)
                {
                    ok = fail("cannot get land type");
                    continue;
                }
                if (!NameMatches(pType->Name, typeName, (flags & 2) != 0))
                    continue;
                // Climate 2 with land type 3 is code 2 + 256 * 3 = 770.
                float& w = weights[static_cast<size_t>(k + kNames * l)];
                // Weights start at 0, so a multiplying entry on its own leaves 0; after an entry
                // that set 0.5, multiplying by 0.5 gives 0.25.
                w = (flags & 4) ? w * param : param;
            }
        }
    }
    return ok;
}
