#pragma once
// What the main-road wizard panes write into block "main" of the wizard's
// program: the hand-over list "AutoCalc", the project settings "Settings"
// and the calls that make the project. Kept apart from the pane windows so
// that a program can be built and checked without a wizard on screen.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "ui/wizard/panes/PaneRules.h"
#include "vars/VarTypes.h"

class COrvelBlock;
class COrvelFunc;
class COrvelProgram;
class CVarList;

namespace wizpanes
{
// One value of a pane: its name in the pane's presets, the key it is kept
// under in the settings the pane reads and commits, and the member of the
// pane's values that holds it.
template <class Values> struct PaneValue
{
    const char* preset;
    const char* setting;
    std::variant<int Values::*, float Values::*, bool Values::*> member;
};

constexpr VarID VarIdOf(const int&)
{
    return VarID_int;
}
constexpr VarID VarIdOf(const float&)
{
    return VarID_float;
}
constexpr VarID VarIdOf(const bool&)
{
    return VarID_bool;
}

// Calls fn(row, type, value) for each row in order, value being the member
// of values (const when values is).
template <class Values, class Rows, class Fn> void ForEachValue(const Rows& rows, Values& values, Fn&& fn)
{
    for (const auto& row : rows)
        std::visit(
            [&](auto member)
            {
                auto& value = values.*member;
                fn(row, VarIdOf(value), value);
            },
            row.member);
}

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
// The size pane's values: presets, project settings and the hand-over list.
inline constexpr PaneValue<HFValues> kHFValues[] = {
    {"HF.nx", "HF.nx", &HFValues::Nx},
    {"HF.ny", "HF.ny", &HFValues::Ny},
    {"MosaicFlag", "HF.MosaicFlag", &HFValues::Mosaic},
    {"TileSize", "HF.MosaicSize", &HFValues::Tile},
    {"HorizScale", "HF.HorizScale", &HFValues::Scale},
    {"WrapFlag", "WrapFlag", &HFValues::Wrap},
};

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
// The parameters pane's sliders as presets and project settings; a design
// map that exists keeps the first kDMShapeValues of them.
inline constexpr PaneValue<DMParams> kDMValues[] = {
    {"SeaLand", "DM.SeaLand", &DMParams::SeaLand},
    {"FlatSteep", "DM.FlatSteep", &DMParams::FlatSteep},
    {"FeatureScale", "DM.FeatureScale", &DMParams::FeatureScale},
    {"FracRough", "DM.FracRough", &DMParams::FracRough},
    {"PeakRough", "DM.PeakRough", &DMParams::PeakRough},
    {"Cliffs", "DM.Cliffs", &DMParams::Cliffs},
    {"Erosion", "DM.Erosion", &DMParams::Erosion},
    {"Lakes", "DM.Lakes", &DMParams::Lakes},
};
inline constexpr std::size_t kDMShapeValues = 3;

// ---- Fractal and Perlin panes ----
struct FractalValues
{
    int Lmax = 10;
    float MaxAlt = 100.0f, MinAlt = -100.0f, HorizScale = 10.0f, Persistence = 0.55f;
    bool Wrap = false;
};
void FractalWriteAutoCalc(COrvelBlock& main, int lmax);
bool FractalCommit(COrvelBlock& main, const FractalValues& v, bool hasQueue);
// The fractal pane's values as presets and committed settings.
inline constexpr PaneValue<FractalValues> kFractalValues[] = {
    {"lmax", "HF.Fractal.lmax", &FractalValues::Lmax},
    {"MinAlt", "HF.Fractal.MinAlt", &FractalValues::MinAlt},
    {"MaxAlt", "HF.Fractal.MaxAlt", &FractalValues::MaxAlt},
    {"Persistence", "HF.Fractal.Persistence", &FractalValues::Persistence},
    {"HorizScale", "HF.HorizScale", &FractalValues::HorizScale},
    {"WrapFlag", "WrapFlag", &FractalValues::Wrap},
};
struct PerlinValues
{
    float Persistence = 0.42f, FeatureScale = 0.2f, MeanAlt = 0.0f, AltRange = 500.0f;
    int nOctaves = 6;
};
bool PerlinCommit(COrvelBlock& main, const PerlinValues& v, bool hasQueue);
// The Perlin pane's values as presets and as keys of the height-field
// settings ("HF." before them in the project).
inline constexpr PaneValue<PerlinValues> kPerlinValues[] = {
    {"MeanAlt", "Perlin.MeanAlt", &PerlinValues::MeanAlt},
    {"AltRange", "Perlin.AltRange", &PerlinValues::AltRange},
    {"Persistence", "Perlin.Persistence", &PerlinValues::Persistence},
    {"FeatureScale", "Perlin.FeatureScale", &PerlinValues::FeatureScale},
    {"nOctaves", "Perlin.nOctaves", &PerlinValues::nOctaves},
};

// ---- Calculation queue pane ----
// "AutoCalc.Ops": one bool per ticked flag name.
void QueueWriteOps(COrvelBlock& main, const std::vector<std::string>& flags);
bool QueueCommit(COrvelBlock& main, const std::vector<std::string>& flags);

// ---- Calls the wizard commands append after OK ----
bool AppendDMfromHFCalls(COrvelBlock& main, int ratio);
bool AppendModParamsCalls(COrvelBlock& main);
} // namespace wizpanes
