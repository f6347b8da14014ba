// The frame: the one place of calc/ that finds the project for a call by name.
#include "calc/CalcCallProject.h"
CMapGroup* CalcCallProject(const char* name, CVar* pRval, CVar* pArgs)
{
    return CHostFnFrame(name, pRval, pArgs).Project();
}
CMapGroup* CalcBuiltinProject(const char* fn)
{
    return orvel::Group(fn);
}
