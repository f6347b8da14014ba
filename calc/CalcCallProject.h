#pragma once
// The one place where a call by name finds the open project, for the callers
// that do not come through CalcWrap (calc/CalcWrapper.h): the wrappers that
// read their arguments in their own words (null without a project, as the
// host-function frame gives it), and the call-list engine's Calc unit
// ("<fn> error:\r\n - cannot get group" and null without one). Every other
// calculation receives its project from its caller.
class CMapGroup;
class CVar;

CMapGroup* CalcCallProject(const char* name, CVar* pRval, CVar* pArgs);
CMapGroup* CalcBuiltinProject(const char* fn);
