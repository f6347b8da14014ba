#pragma once
// The map lent to a format plug-in for one call: the variable "TempMap"
// (type id 60) over the map, detached again on destruction so the map
// stays with its owner.
#include "vars/CVar.h"

class CMapWrap;

class CLentMapVar
{
public:
    explicit CLentMapVar(CMapWrap* pMap);
    ~CLentMapVar();
    CLentMapVar(const CLentMapVar&) = delete;
    CLentMapVar& operator=(const CLentMapVar&) = delete;
    // The variable, or null when it could not be made.
    CVar* Get() { return m_Ok ? &m_Var : nullptr; }

private:
    CVar m_Var;
    bool m_Ok = false;
};
