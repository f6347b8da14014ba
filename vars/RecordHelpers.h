#pragma once
// Small helpers shared by the resource records (climates, materials,
// vegetation) and their files.
#include <string>

#include "base/PathUtils.h"
#include "vars/CVarList.h"

// Reads an item of a record file quietly: false, with nothing written and
// nothing reported, when the item is missing or of another type. Records
// read optional keys this way, since an absent key simply keeps a default.
inline bool RECORD_GetItem(const CVarList& list, const char* path, VarID id, void* pDst)
{
    CVar* pVar = nullptr;
    return list.GetItemA(path, &pVar) && pVar->IsType(id) && pVar->GetValue(pDst);
}

// The variable list stored at the path, or null.
inline CVarList* RECORD_GetList(const CVarList& list, const char* path)
{
    CVar* pVar = nullptr;
    return list.GetItemA(path, &pVar) ? pVar->GetList() : nullptr;
}

// Joins a folder and a name held by a record. Stored names may come from
// files written on Windows, so their backslashes become '/'; an empty folder
// leaves the name as it is.
inline std::string RECORD_JoinPath(const std::string& dir, std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return Join(dir, name);
}

// Reads a record file ("cli.xml", "mat.xml", "veg.xml", ...) into file and
// returns the list of its first item, the record's data; null after one report
// under op (the operation's "... error:\r\n - " prefix) when the name is empty,
// the extension is not ext, the file does not read or holds no list.
const CVarList* RECORD_ReadFile(const std::string& op, const std::string& path, const char* ext, CVarList& file);
