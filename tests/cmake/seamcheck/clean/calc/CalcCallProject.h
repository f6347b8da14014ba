/*
 * Forward declarations suffice here because both signatures use the classes only through pointers.
 */
#pragma once
class CMapGroup;
class CVar;
CMapGroup* CalcCallProject(const char* name, CVar* pRval, CVar* pArgs);
CMapGroup* CalcBuiltinProject(const char* fn);
