#pragma once
// The calls that the calculation panes append to block "main" of their
// wizard's program when no calculation-queue pane is in the wizard: the
// settings registration and the start of a calculation.
class COrvelBlock;
class CVarList;

// Appends "Project.proj_RegSettingsEx" whose one argument is the nested call
// "GetVar"("Settings"), evaluated when the program runs, so that the call
// hands the program's whole list "Settings" to the project. A failure is
// reported as "<paneClass>::Commit error:\r\n - cannot create function".
[[nodiscard]] bool PaneCalls_AppendRegSettings(COrvelBlock* pBlock, const char* paneClass);

// Appends funcName (the run-thread call under the name the pane uses) with
// the calculation code as its first argument. Failures: "cannot create Func"
// and argFailure ("cannot get function arg list" for most panes).
[[nodiscard]] bool PaneCalls_AppendRunThreadCalc(COrvelBlock* pBlock, const char* funcName, int code,
                                                 const char* paneClass,
                                                 const char* argFailure = "cannot get function arg list");

// A wizard pane's settings list below "Settings" of block "main" ("Settings.AM"
// etc.), created when missing; reports "<paneClass>::Commit error:\r\n - cannot
// get or create AutoCalc settings" when it cannot be had.
[[nodiscard]] bool PaneCalls_GetSettings(COrvelBlock* pBlock, const char* path, const char* paneClass,
                                         CVarList** ppList);
