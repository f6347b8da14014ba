/*
 * Builds by hand the three linked variable lists that describe which land type uses which material
 * on which alpha layer, and turns such lists into one line of text. BuildAlphaLists fills them
 * from plain fixture rows, and AlphaListsText reads them back through the same item names. What
 * links the lists is a material's position in the given vector: it becomes the material's AlphaID,
 * the place of its layer and the MtlIndex of each type that uses it.
 */
#pragma once
// Alpha layer lists as the layer-list calculation leaves them: land types
// keyed by climate x 256 + land type, materials ordered by pixel count with
// their coverage, one layer per material.
#include <cstdint>
#include <string>
#include <vector>

#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace m4tr::test
{
struct FixtureType
{
    // Its decimal text becomes the name of the type's entry: climate 3 with land type 0 gives
    // "768".
    int Key; // climate index x 256 + land-type index
    std::string TypeName;
    std::string Material;
    int Count;
};

// Materials in the order given (largest count first), layer k = material k.
inline bool BuildAlphaLists(CVarList& types, CVarList& mtls, CVarList& alphas,
                            const std::vector<FixtureType>& fixture,
                            const std::vector<std::string>& materials, const std::string& texFolder = "")
{
    // Old content goes first, so the same lists can be filled again; a false return further down
    // leaves them partly filled.
    types.DeleteAll();
    mtls.DeleteAll();
    alphas.DeleteAll();
    int total = 0;
    for (const FixtureType& t : fixture)
        total += t.Count;
    for (size_t m = 0; m < materials.size(); ++m)
    {
        CVar* pEntry = nullptr;
        if (!mtls.Create(VarID_varlist, materials[m].c_str(), &pEntry) || !pEntry->GetList())
            return false;
        int32_t count = 0;
        for (const FixtureType& t : fixture)
            count += t.Material == materials[m] ? t.Count : 0;
        // With counts 60, 30 and 10, where the first two types use Grass, Grass gets 90 / 100 =
        // 0.9. A total of 0 gives coverage 0 instead of a division by zero.
        const float coverage = total > 0 ? static_cast<float>(count) / static_cast<float>(total) : 0.0f;
        const int32_t id = static_cast<int32_t>(m);
        CVarList& e = *pEntry->GetList();
        if (!e.SetItemValueA("Count", VarID_int, &count) ||
            !e.SetItemValueA("Coverage", VarID_float, &coverage) ||
            !e.SetItemValueA("AlphaID", VarID_int, &id))
            return false;
        // Without a folder the entry has no TexFile item at all, rather than an empty one.
        if (!texFolder.empty())
        {
            const std::string file = texFolder + "/" + materials[m] + ".bmp";
            if (!e.SetItemValueA("TexFile", VarID_string, &file))
                return false;
        }
        CVar* pAlpha = nullptr;
        // The layer has no name of its own; its single void item carries the material's name,
        // which AlphaListsText prints between the brackets.
        if (!alphas.Create(VarID_varlist, nullptr, &pAlpha) || !pAlpha->GetList() ||
            !pAlpha->GetList()->Create(VarID_void, materials[m].c_str()))
            return false;
    }
    for (const FixtureType& t : fixture)
    {
        CVar* pEntry = nullptr;
        if (!types.Create(VarID_varlist, std::to_string(t.Key).c_str(), &pEntry) || !pEntry->GetList())
            return false;
        // Stays -1 for a type whose material is not in the vector; the build still succeeds and
        // the text then shows, for example, "256=-1".
        int32_t index = -1;
        for (size_t m = 0; m < materials.size(); ++m)
            if (materials[m] == t.Material)
                index = static_cast<int32_t>(m);
        const int32_t count = t.Count;
        CVarList& e = *pEntry->GetList();
        if (!e.SetItemValueA("Count", VarID_int, &count) ||
            !e.SetItemValueA("TypeName", VarID_string, &t.TypeName) ||
            !e.SetItemValueA("MtlName", VarID_string, &t.Material) ||
            !e.SetItemValueA("MtlIndex", VarID_int, &index))
            return false;
    }
    return true;
}

// The lists' shape as text: layers with their members, then each material's
// AlphaID, then each type's MtlIndex: "[Grass Rock] [Sand] | Grass=0 Rock=0
// Sand=1 | 256=0 512=0 768=1".
inline std::string AlphaListsText(const CVarList& types, const CVarList& mtls, const CVarList& alphas)
{
    std::string text;
    for (int j = 0; j < alphas.nItems(); ++j)
    {
        CVar* pAlpha = nullptr;
        // A malformed entry ends the dump with a marker naming the kind of list at fault, so a
        // comparison with the expected text fails there.
        if (!alphas.GetItemI(j, &pAlpha) || !pAlpha->GetList())
            return "<broken layer>";
        text += j ? " [" : "[";
        for (int k = 0; k < pAlpha->GetList()->nItems(); ++k)
        {
            std::string name;
            pAlpha->GetList()->GetItemNameI(k, name);
            text += (k ? " " : "") + name;
        }
        text += "]";
    }
    text += " |";
    for (int m = 0; m < mtls.nItems(); ++m)
    {
        CVar* pEntry = nullptr;
        int32_t id = -1;
        if (!mtls.GetItemI(m, &pEntry) || !pEntry->GetList() ||
            !pEntry->GetList()->GetItemValueA("AlphaID", VarID_int, &id))
            return "<broken material>";
        text += " " + pEntry->GetName() + "=" + std::to_string(id);
    }
    text += " |";
    for (int t = 0; t < types.nItems(); ++t)
    {
        CVar* pEntry = nullptr;
        int32_t index = -1;
        if (!types.GetItemI(t, &pEntry) || !pEntry->GetList() ||
            !pEntry->GetList()->GetItemValueA("MtlIndex", VarID_int, &index))
            return "<broken type>";
        text += " " + pEntry->GetName() + "=" + std::to_string(index);
    }
    return text;
}
} // namespace m4tr::test
