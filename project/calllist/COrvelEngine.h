#pragma once
// The call-list script engine. It runs programs that are lists of calls of
// its own built-in functions (the definitions under "OrvelScript.FuncDef" of
// the settings tree); the registry of plug-in functions is not reachable from
// a call list. The application object holds one engine as a member, so this
// header stays light: everything it needs is declared forward.
#include "vars/VarTypes.h"

class CVar;
class CVarList;
class COrvelProgram;
class COrvelBlock;
class COrvelFunc;

// Every built-in has this signature: the call's return variable, the
// evaluated argument list and the block that runs the call. True = success.
using OrvelFuncPtr = bool (*)(CVar* pRetVal, CVarList* pArgs, COrvelBlock* pBlock);

class COrvelEngine;

// Registers one unit of built-ins into the engine; false when any was refused.
using OrvelUnitRegistration = bool (*)(COrvelEngine& engine);

class COrvelEngine
{
public:
    COrvelEngine() = default;
    ~COrvelEngine() = default;
    COrvelEngine(const COrvelEngine&) = delete;
    COrvelEngine& operator=(const COrvelEngine&) = delete;

    // Registers the built-in units (Core, Project, View, MemberFunc.map, the
    // added units, Var) and takes "OrvelScript.Scripts" as the program list. Once, at
    // start-up; a second registration of a name is refused and reported.
    [[nodiscard]] bool Init();

    // A unit of built-ins of a layer above the project (the calculations'
    // "Calc"), which Init registers after MemberFunc.map, in the order added.
    // Added once the script engine is initialised, it is registered into it
    // at once; adding the same registration again does nothing.
    [[nodiscard]] static bool AddBuiltinUnit(OrvelUnitRegistration registration);

    // Registers the definition "Unit.Name" with its return type and argument
    // prototype (copied, values included).
    [[nodiscard]] bool CreateFunc(const char* name, OrvelFuncPtr pFunc, VarID retType, const CVarList* pProto);
    // The definition of a name: first as given, then with each unit name of
    // the program in front ("proj_Init" -> "Project.proj_Init").
    [[nodiscard]] bool GetFunctionPrototype(const char* name, const COrvelProgram* pProgram, COrvelFunc** ppDef) const;

    [[nodiscard]] bool CreateProgram(const char* name, COrvelProgram** ppProgram = nullptr);
    [[nodiscard]] bool GetProgram(const char* name, COrvelProgram** ppProgram) const;
    bool DeleteProgram(const char* name);
    // Runs the block "main" of the program; with deleteAfter the program is
    // deleted whatever the result (not when it or its "main" is missing).
    bool ExecuteProgram(const char* name, bool deleteAfter);

    // Runs the calls of a block in order; the first failure ends it.
    [[nodiscard]] bool ExecuteBlock(COrvelBlock* pBlock, COrvelBlock* pCallingBlock);
    // Evaluates a list of items (calls, lists, variants, values). *ppOut is
    // the list itself when nothing needed evaluating, else pSwap.
    [[nodiscard]] bool ExecuteList(CVarList* pList, CVarList* pSwap, CVarList** ppOut, COrvelBlock* pBlock);
    // Runs one call and copies its result into the destination variable.
    [[nodiscard]] bool ExecuteFunc(COrvelFunc* pFunc, CVar* pDst, COrvelBlock* pBlock);
    // Evaluates the call's arguments, adapts their types to the prototype and
    // calls the function.
    [[nodiscard]] bool CallFunc(COrvelFunc* pFunc, COrvelBlock* pBlock);

    CVarList* GetProgramList() const { return m_pScripts; }

private:
    CVarList* m_pScripts = nullptr; // the list of "OrvelScript.Scripts"
};

// The program's engine.
COrvelEngine& GetScriptEngine();
// Start-up creates the program's engine and shutdown deletes it; false when
// its initialisation failed (it is reported).
bool Project_CreateScriptEngine();
void Project_DeleteScriptEngine();
