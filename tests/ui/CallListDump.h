/*
 * Turns variables, lists and script calls into text by recursion. DumpBlock walks the locals and
 * calls of a block, DumpCall finds a call's name among the registered definitions and has DumpList
 * print the arguments, and DumpValue goes back into DumpList or DumpCall for nested lists and
 * calls. A value that cannot be read appears as a question mark, so the rest of the dump still
 * comes out.
 */
#pragma once
// A call-list block as text, one line per call with its arguments, so that
// what a wizard pane commits is compared as a whole: locals first, then
// calls, e.g. "Project.proj_Open(FileName=\"/a/b.proj\")".
#include <cstdio>
#include <string>

#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace m4tr::test
{
// The registered name of a call's definition ("Project.proj_Open").
inline bool FindDefName(const CVarList& list, const COrvelFunc* pDef, const std::string& prefix, std::string& out)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem) || !pItem)
            continue;
        // Each nested list adds one part to the path: prefix "Project" and item "proj_Open" give
        // "Project.proj_Open".
        const std::string name = prefix.empty() ? pItem->GetName() : prefix + "." + pItem->GetName();
        // Matched by address: the call has to point to the very definition object held in the
        // list. The output is written only on a match, so a caller's default survives a failed
        // search.
        if (pItem->IsType(VarID_OrvelFunc) && pItem->GetDataPtr() == pDef)
        {
            out = name;
            return true;
        }
        if (pItem->IsType(VarID_varlist) && pItem->GetList() && FindDefName(*pItem->GetList(), pDef, name, out))
            return true;
    }
    return false;
}

// Declared ahead because DumpList and DumpValue call each other.
inline std::string DumpValue(const CVar& v);

inline std::string DumpList(const CVarList& list)
{
    std::string s;
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!list.GetItemI(i, &pItem) || !pItem)
            continue;
        if (!s.empty())
            s += ", ";
        if (!pItem->GetName().empty())
            s += pItem->GetName() + "=";
        s += DumpValue(*pItem);
    }
    return s;
}

inline std::string DumpCall(const COrvelFunc& f)
{
    // Stays when the definition list is missing or does not hold this call's definition.
    std::string name = "?";
    CVarList* pDefs = nullptr;
    if (SettingsTree().GetItemDataA("OrvelScript.FuncDef", VarID_varlist, reinterpret_cast<void**>(&pDefs)) && pDefs)
        FindDefName(*pDefs, f.GetDefinition(), "", name);
    return name + "(" + DumpList(f.Args()) + ")";
}

inline std::string DumpValue(const CVar& v)
{
    char buf[64];
    switch (v.GetTypeID())
    {
    case VarID_string:
    {
        std::string s;
        return v.GetValue(&s) ? "\"" + s + "\"" : "?";
    }
    case VarID_bool:
    {
        bool b = false;
        return v.GetValue(&b) ? (b ? "true" : "false") : "?";
    }
    case VarID_int:
    {
        int32_t n = 0;
        return v.GetValue(&n) ? std::to_string(n) : "?";
    }
    case VarID_uint:
    {
        uint32_t n = 0;
        // The suffix keeps an unsigned 5 ("5u") apart from a signed 5 ("5"), so a changed type
        // shows up too.
        return v.GetValue(&n) ? std::to_string(n) + "u" : "?";
    }
    case VarID_float:
    {
        float f = 0;
        if (!v.GetValue(&f))
            return "?";
        // Six significant digits without trailing zeros: 2.0 prints as "2", 1234567 as
        // "1.23457e+06".
        std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(f));
        return buf;
    }
    case VarID_colour:
    {
        unsigned char c[3] = {};
        if (!v.GetValue(c))
            return "?";
        std::snprintf(buf, sizeof(buf), "rgb(%d,%d,%d)", c[0], c[1], c[2]);
        return buf;
    }
    case VarID_vector3f:
    {
        float f[3] = {};
        if (!v.GetValue(f))
            return "?";
        std::snprintf(buf, sizeof(buf), "(%g,%g,%g)", static_cast<double>(f[0]), static_cast<double>(f[1]),
                      static_cast<double>(f[2]));
        return buf;
    }
    case VarID_varlist:
        return v.GetList() ? "{" + DumpList(*v.GetList()) + "}" : "{?}";
    case VarID_OrvelFunc:
        return v.GetDataPtr() ? DumpCall(*static_cast<const COrvelFunc*>(v.GetDataPtr())) : "?()";
    case VarID_void:
        return "void";
    default:
        // Shows only the type's number, so two different values of such a type look alike in the
        // dump.
        return "type" + std::to_string(v.GetTypeID());
    }
}

// "locals: ...\n" then one line per call.
inline std::string DumpBlock(const COrvelBlock& block)
{
    std::string s;
    if (block.Locals().nItems() > 0)
        s += "locals: " + DumpList(block.Locals()) + "\n";
    for (int i = 0; i < block.Calls().nItems(); ++i)
    {
        // An item with no call behind it adds no line.
        CVar* pItem = nullptr;
        if (block.Calls().GetItemI(i, &pItem) && pItem && pItem->GetDataPtr())
            s += DumpCall(*static_cast<const COrvelFunc*>(pItem->GetDataPtr())) + "\n";
    }
    return s;
}
} // namespace m4tr::test
