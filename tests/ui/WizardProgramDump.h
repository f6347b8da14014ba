/*
 * Turns a block's call list and a named list among its locals into text lines through two entry
 * points, DumpCalls and DumpLocals. Both end in DumpValue, which formats one variable by its type
 * id; DumpValue and DumpCall call each other, since a call's argument may itself be a call. Call
 * names are not read from the call but looked up in the global settings tree, so the definitions
 * must be registered there before a dump. Nothing here changes the block or the tree.
 */
#pragma once
// A wizard's block "main" as text, one line per setting and per call, so
// that a test compares what a wizard produced with what it should produce:
//   Settings.HF.nx = int 512
//   Project.proj_RegSettingsEx(ArgList=Core.GetVar(VarName="Settings"))
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace m4tr::test::progdump
{
// The registered name of a call's definition ("Project.proj_Init").
inline bool FindDefName(const CVarList& list, const void* pDef, const std::string& prefix, std::string& out)
{
    // Depth-first search, the first match wins. The match is by address of the definition, not by
    // name; out stays untouched when nothing matches.
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!list.GetItemI(i, &pVar) || !pVar)
            continue;
        std::string name;
        list.GetItemNameI(i, name);
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        void* pData = nullptr;
        if (pVar->IsType(VarID_OrvelFunc) && pVar->GetData(&pData) && pData == pDef)
        {
            out = path;
            return true;
        }
        if (pVar->GetList() && FindDefName(*pVar->GetList(), pDef, path, out))
            return true;
    }
    return false;
}

// Paths are relative to the definitions' root list, hence the empty prefix. The name stays "?"
// when that list is absent or does not hold the definition.
inline std::string CallName(const COrvelFunc& f)
{
    CVar* pRoot = nullptr;
    std::string name = "?";
    if (SettingsTree().GetItemA("OrvelScript.FuncDef", &pRoot) && pRoot && pRoot->GetList())
        FindDefName(*pRoot->GetList(), f.GetDefinition(), "", name);
    return name;
}

// Declared ahead because DumpValue needs it for nested calls.
std::string DumpCall(const COrvelFunc& f);

inline std::string DumpValue(const CVar& v)
{
    std::ostringstream s;
    void* pData = nullptr;
    switch (v.GetTypeID())
    {
    case VarID_bool: {
        bool b = false;
        v.GetValue(&b);
        s << "bool " << (b ? "true" : "false");
        break;
    }
    case VarID_byte: {
        uint8_t b = 0;
        v.GetValue(&b);
        // Without the cast the stream would write the byte as a character: 65 would come out as A.
        s << "byte " << int(b);
        break;
    }
    case VarID_int: {
        int32_t i = 0;
        v.GetValue(&i);
        s << "int " << i;
        break;
    }
    case VarID_float: {
        float x = 0;
        v.GetValue(&x);
        // Default stream precision, six significant digits: 1234567 becomes 1.23457e+06, so floats
        // that differ only beyond that give the same text.
        s << "float " << x;
        break;
    }
    case VarID_string: {
        std::string t;
        v.GetValue(&t);
        s << '"' << t << '"';
        break;
    }
    case VarID_hvar:
        // Only the kind is written, so a comparison of dumps does not see a difference between two
        // such values.
        s << "hvar";
        break;
    case VarID_OrvelFunc:
        if (v.GetData(&pData) && pData)
            s << DumpCall(*static_cast<const COrvelFunc*>(pData));
        break;
    case VarID_varlist: {
        s << "[";
        const CVarList* pList = v.GetList();
        for (int i = 0; pList && i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            std::string name;
            pList->GetItemNameI(i, name);
            if (pList->GetItemI(i, &pItem) && pItem)
                s << (i ? ", " : "") << (name.empty() ? "" : name + "=") << DumpValue(*pItem);
        }
        s << "]";
        break;
    }
    default:
        // A type without a case still leaves its number in the text.
        s << "type " << v.GetTypeID();
    }
    return s.str();
}

inline std::string DumpCall(const COrvelFunc& f)
{
    std::string out = CallName(f) + "(";
    const CVarList& args = f.Args();
    for (int i = 0; i < args.nItems(); ++i)
    {
        CVar* pArg = nullptr;
        std::string name;
        args.GetItemNameI(i, name);
        if (args.GetItemI(i, &pArg) && pArg)
            out += (i ? ", " : "") + (name.empty() ? "" : name + "=") + DumpValue(*pArg);
    }
    return out + ")";
}

// Settings as "path = value" lines (lists flattened), then the calls.
inline void DumpList(const CVarList& list, const std::string& prefix, std::vector<std::string>& out)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        std::string name;
        list.GetItemNameI(i, name);
        if (!list.GetItemI(i, &pVar) || !pVar)
            continue;
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        // An empty list is not descended into, which would leave no trace of it; it goes to
        // DumpValue and gives "path = []".
        if (pVar->IsType(VarID_varlist) && pVar->GetList() && pVar->GetList()->nItems() > 0)
            DumpList(*pVar->GetList(), path, out);
        else
            out.push_back(path + " = " + DumpValue(*pVar));
    }
}

// One line per call, in list order; entries that yield no call data are skipped.
inline std::vector<std::string> DumpCalls(const COrvelBlock& block)
{
    std::vector<std::string> out;
    const CVarList& calls = block.Calls();
    for (int i = 0; i < calls.nItems(); ++i)
    {
        void* pData = nullptr;
        if (calls.GetItemDataI(i, VarID_OrvelFunc, &pData) && pData)
            out.push_back(DumpCall(*static_cast<const COrvelFunc*>(pData)));
    }
    return out;
}

// The list's name starts each path, as in "Settings.HF.nx". The result is empty both when the list
// is missing and when it has no items.
inline std::vector<std::string> DumpLocals(const COrvelBlock& block, const char* listName)
{
    std::vector<std::string> out;
    CVar* pVar = nullptr;
    if (block.Locals().GetItemA(listName, &pVar) && pVar && pVar->GetList())
        DumpList(*pVar->GetList(), listName, out);
    return out;
}
} // namespace m4tr::test::progdump
