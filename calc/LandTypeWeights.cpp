#include "calc/LandTypeWeights.h"

#include <algorithm>
#include <cctype>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "base/TextUtils.h"
#include "project/CMapGroup.h"
#include "vars/CVarList.h"

namespace
{
constexpr int kCodes = 65536;
constexpr int kNames = 256; // climates and land types a code can name

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool NameMatches(const std::string& name, const std::string& pattern, bool exact)
{
    if (exact)
        return EqualNoCase(name, pattern);
    return pattern.empty() || Upper(name).find(Upper(pattern)) != std::string::npos;
}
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
        uint32_t flags = 0;
        float param = 0.0f;
        std::string cliName;
        std::string typeName;
        if (!pEntry->GetItemValueA("Flags", VarID_uint, &flags))
        {
            ok = fail("cannot get type's flags");
            continue;
        }
        if (!pEntry->GetItemValueA("Param", VarID_float, &param))
        {
            ok = fail("cannot get type's param");
            continue;
        }
        if (!pEntry->GetItemValueA("CliName", VarID_string, &cliName))
        {
            ok = fail("cannot get type's climate name");
            continue;
        }
        if (!pEntry->GetItemValueA("TypeName", VarID_string, &typeName))
        {
            ok = fail("cannot get type's land type name");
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
                float& w = weights[static_cast<size_t>(k + kNames * l)];
                w = (flags & 4) ? w * param : param;
            }
        }
    }
    return ok;
}
