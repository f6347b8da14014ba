#pragma once
// The one convention by which every calculation that scripts and plug-ins
// call by dotted name ("calc.HF.Fractal") turns the generic call (a return
// variable and an argument list) into a typed call. Each name has one row:
// its wrapper's name (which opens every report), its form, and per argument
// the word its reports use and what a handle must hold. The prototype and
// the return type come from the host's one table (host/HostFunctionTable.cpp),
// so a row never restates them. A wrapper then only says what it calls:
//
//     bool qelfunc_calc_DM_SetLayer(CVar* pRval, CVar* pArgs)
//     {
//         return CalcWrap("calc.DM.SetLayer", pRval, pArgs,
//                         [](CalcArgs& a) { return calc_DM_SetLayer(a.Map(0), a.Map(1), a.Int(2)); });
//     }
//
// The wrapper's result is false only for a malformed call, with exactly one
// report of its own ("<wrapper> error:\r\n - <reason>"); the calculation's
// success travels in the return variable. Ranges, map types, sizes and busy
// flags are the calculation's checks, not the wrapper's.
#include <array>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/ValueTypes.h"
#include "host/CExtManager.h"
#include "vars/VarTypes.h"

class CBufferWrap;
class CClimate;
class CMapGroup;
class CMapWrap;
class CSchemeHF;
class CVar;

enum class CalcForm : uint8_t
{
    Ordinary, // bool result: false first, true when the calculation succeeded
    NoArgs,   // the same without an argument list
    Typed,    // a result of the declared type, written only when there is one
    Numbered  // as Ordinary; reasons count the arguments ("cannot get arg 2")
};

// What a handle argument (type id 25) must name.
enum class CalcHandle : uint8_t
{
    Map,      // a map variable (60)
    Buffer,   // a buffer (15)
    SchemeHF, // a height-field display scheme (321)
    Climate,  // a climate (340)
    String,   // a string (11)
    Raw       // handed on unresolved; the calculation checks it
};

struct CalcArgSpec
{
    const char* Word = nullptr;        // word of the reasons; null: the prototype's name
    CalcHandle Handle = CalcHandle::Map;
    bool Optional = false;             // a null handle passes null
    const char* Reason = nullptr;      // the whole reason of a failed read, or of
                                       // a failed optional handle
};

constexpr int kCalcMaxArgs = 12;

struct CalcFnRow
{
    const char* Name;  // dotted name in the host table
    HostFuncProc Fn;   // the wrapper
    const char* Impl;  // the wrapper's name: "qelfunc_calc_HF_Fractal"
    CalcForm Form = CalcForm::Ordinary;
    bool NeedsProject = false;          // reads the open project before its arguments
    const char* Suffix = " input";      // ends a value reason: "cannot retrieve x<suffix>"
    std::array<CalcArgSpec, kCalcMaxArgs> Args = {};
    const char* RvalReason = nullptr; // a failed typed result; null: "cannot set rval"
};

// The arguments of one call, read and resolved in prototype order.
class CalcArgs
{
public:
    int32_t Int(int i) const { return m_Slots[i].I; }
    float Float(int i) const { return m_Slots[i].F; }
    bool Bool(int i) const { return m_Slots[i].B != 0; }
    uint16_t UShort(int i) const { return m_Slots[i].U16; }
    uint32_t UInt(int i) const { return m_Slots[i].U32; }
    colour Colour(int i) const { return m_Slots[i].C; }
    const std::string& Str(int i) const { return m_Slots[i].S; }
    // Resolved handles (null only for an optional handle given as null).
    CMapWrap* Map(int i) const { return static_cast<CMapWrap*>(m_Slots[i].P); }
    CBufferWrap* Buffer(int i) const { return static_cast<CBufferWrap*>(m_Slots[i].P); }
    CSchemeHF* SchemeHF(int i) const { return static_cast<CSchemeHF*>(m_Slots[i].P); }
    CClimate* Climate(int i) const { return static_cast<CClimate*>(m_Slots[i].P); }
    const std::string* HandleStr(int i) const { return static_cast<const std::string*>(m_Slots[i].P); }
    CVar* Handle(int i) const { return m_Slots[i].H; } // the handle as given
    // The open project: the row's own check (NeedsProject) has refused a
    // call without one; the other rows get it through Project.
    CMapGroup* Group() const { return m_pGroup; }
    // The open project for a calculation that reports its absence in its own
    // words: without one the report "<heading>\r\n - <reason>" and null.
    CMapGroup* Project(std::string_view heading, std::string_view reason) const;

    // Typed form: the calculation's result, written into the return
    // variable by the wrapper. Bytes of the declared type.
    template <typename T>
    void SetResult(const T& value)
    {
        static_assert(sizeof(T) <= sizeof(m_Result));
        std::memcpy(m_Result, &value, sizeof(T));
        m_HasResult = true;
    }
    // Typed form: the return variable is attached to this object (not owned)
    // in place of receiving a value, for results that are host objects.
    void AttachResult(void* pObject)
    {
        m_pAttach = pObject;
        m_HasResult = pObject != nullptr;
    }

private:
    friend class CalcWrapRun;
    struct Slot
    {
        int32_t I = 0;
        float F = 0.0f;
        uint8_t B = 0; // the stored byte of a bool
        uint16_t U16 = 0;
        uint32_t U32 = 0;
        colour C{};
        std::string S;
        void* P = nullptr;
        CVar* H = nullptr;
    };
    std::array<Slot, kCalcMaxArgs> m_Slots;
    CMapGroup* m_pGroup = nullptr;
    alignas(8) unsigned char m_Result[16] = {};
    bool m_HasResult = false;
    void* m_pAttach = nullptr;
};

using CalcBody = bool (*)(CalcArgs& args);

struct HostFuncDef;

// Runs the wrapper convention of the row of that name around the body.
[[nodiscard]] bool CalcWrap(const char* name, CVar* pRval, CVar* pArgs, CalcBody body);
// The same for a given row and table entry.
[[nodiscard]] bool CalcWrapRow(const CalcFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs, CalcBody body);

// The row of a dotted name over every family of calculations, or null.
const CalcFnRow* Calc_FindRow(std::string_view name);

// The tables of the families (one per kind of calculation).
std::span<const CalcFnRow> Calc_DesignMapRows();
std::span<const CalcFnRow> Calc_FractalRows();
std::span<const CalcFnRow> Calc_PerlinRows();
std::span<const CalcFnRow> Calc_MapAreaRows();
std::span<const CalcFnRow> Calc_RangeRows();
std::span<const CalcFnRow> Calc_ValueFilterRows();
std::span<const CalcFnRow> Calc_OverlayRows();
std::span<const CalcFnRow> Calc_SmoothFilterRows();
std::span<const CalcFnRow> Calc_ChannelRows();
std::span<const CalcFnRow> Calc_GradCurvRows();
std::span<const CalcFnRow> Calc_ThermalRows();
std::span<const CalcFnRow> Calc_TerraceRows();
std::span<const CalcFnRow> Calc_PeakRows();
std::span<const CalcFnRow> Calc_MountainRows();
std::span<const CalcFnRow> Calc_PlateauRows();
std::span<const CalcFnRow> Calc_VolcanoRows();
std::span<const CalcFnRow> Calc_InflateRows();
std::span<const CalcFnRow> Calc_AttrLookupRows();
std::span<const CalcFnRow> Calc_AttributesRows();
std::span<const CalcFnRow> Calc_NormalsRows();
std::span<const CalcFnRow> Calc_ShadowRows();
std::span<const CalcFnRow> Calc_LightRows();
std::span<const CalcFnRow> Calc_TextureRows();

// Provides every wrapper to the host interface table (HOSTFN_Provide). Once,
// at start-up, before CExtManager::Init. False when any was refused.
[[nodiscard]] bool CALC_RegisterHostFunctions();

// Where a call by name finds the project it works on: a plug-in calling a
// wrapper has no project of its own to pass, so the program names where the
// open one is found, at start-up. Without it every such call has no project.
using CalcCurrentProject = CMapGroup* (*)();
void CALC_SetProjectLookup(CalcCurrentProject lookup);
