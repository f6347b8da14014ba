#pragma once
// What the main-road wizard panes write into block "main" of the wizard's
// program: the hand-over list "AutoCalc", the project settings "Settings"
// and the calls that make the project. Kept apart from the pane windows so
// that a program can be built and checked without a wizard on screen.
#include <string>
#include <vector>

#include "ui/wizard/panes/PaneRules.h"

class COrvelBlock;
class COrvelFunc;
class COrvelProgram;
class CVarList;

namespace wizpanes
{
// Block "main" of the program, created when missing; null without program.
COrvelBlock* MainBlock(COrvelProgram* pProgram);
// A list among the block's variables (dotted path), created when missing.
CVarList* BlockList(COrvelBlock& main, const char* path);
// Appends a call; a failure is reported as "<caller> error:\r\n - <reason>".
COrvelFunc* AppendCall(COrvelBlock& main, const char* name, const char* caller, const char* reason);
// Turns argument `index` of a call into a nested call of `fn`; with
// onlyArg the argument list is emptied first and the nested call becomes
// its one argument. Null when the function is unknown.
COrvelFunc* NestCall(COrvelFunc& outer, int index, const char* fn, const COrvelProgram* pProgram, bool onlyArg);
// The list that a call's first argument holds; null when there is none.
CVarList* FirstArgList(COrvelFunc& func);
// Adds to the list a nested call Core.GetVar(path), named `name` (unnamed
// when null).
bool AddGetVarCall(CVarList& list, const char* name, const std::string& path, const COrvelProgram* pProgram);
// Appends "Project.proj_RegSettingsEx"(GetVar("Settings")).
bool AppendRegSettingsEx(COrvelBlock& main, const char* caller, const char* reason);

// ---- Height-field size pane ----
void HFWriteAutoCalc(COrvelBlock& main, const HFValues& v);
struct HFCommitMode
{
    bool BlankHF = false;
    bool DesignMode = false;
    bool HasQueue = false;
    std::string SessionTempDir; // where a blank mosaic keeps its tiles
};
bool HFCommit(COrvelBlock& main, const HFValues& v, const HFCommitMode& mode);

// ---- Design-map panes ----
struct DMSizeValues
{
    int HFWidth = 512;
    int HFHeight = 512;
    int Ratio = 64;
    bool Blank = false;
};
bool DMSizeCommit(COrvelBlock& main, const DMSizeValues& v, bool hasQueue);
struct DMParams
{
    int Cliffs = 50, Erosion = 5, FeatureScale = 50, FlatSteep = 50, Lakes = 25, SeaLand = 75;
    int FracRough = 50, PeakRough = 50;
    std::string Climate; // empty: none chosen
    bool ExistingMap = false;
};
bool DMParamsCommit(COrvelBlock& main, const DMParams& v);

// ---- Fractal and Perlin panes ----
struct FractalValues
{
    int Lmax = 10;
    float MaxAlt = 100.0f, MinAlt = -100.0f, HorizScale = 10.0f, Persistence = 0.55f;
    bool Wrap = false;
};
void FractalWriteAutoCalc(COrvelBlock& main, int lmax);
bool FractalCommit(COrvelBlock& main, const FractalValues& v, bool hasQueue);
struct PerlinValues
{
    float Persistence = 0.42f, FeatureScale = 0.2f, MeanAlt = 0.0f, AltRange = 500.0f;
    int nOctaves = 6;
};
bool PerlinCommit(COrvelBlock& main, const PerlinValues& v, bool hasQueue);

// ---- Calculation queue pane ----
// "AutoCalc.Ops": one bool per ticked flag name.
void QueueWriteOps(COrvelBlock& main, const std::vector<std::string>& flags);
bool QueueCommit(COrvelBlock& main, const std::vector<std::string>& flags);

// ---- Calls the wizard commands append after OK ----
bool AppendDMfromHFCalls(COrvelBlock& main, int ratio);
bool AppendModParamsCalls(COrvelBlock& main);
} // namespace wizpanes
