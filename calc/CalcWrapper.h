#pragma once
// How every calculation that scripts and plug-ins call by dotted name
// ("calc.HF.Fractal") turns the generic call (a return variable and an
// argument list) into a typed call, through the frame of every named host
// function (project/HostFn_Common.h). Each name has one row of that frame,
// made by CalcRow: its wrapper's name (which opens every report), its form,
// and per argument the word its reports use and what a handle must hold. The
// frame checks the return variable and the list, finds the open project,
// reads and resolves the arguments and reports; a wrapper only says what it
// calls:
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
#include "project/HostFn_Common.h"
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

// The row of a calculation in one of its forms: the host functions' row with
// the calculations' texts. Arguments read through the list; a failed value
// reads "cannot retrieve <word><suffix>", a handle "invalid <word> argument"
// or "cannot retrieve <word> data". needsProject: the open project is read
// before the arguments, and its absence refused. rvalReason: a failed typed
// result; null: "cannot set rval".
constexpr HostFnRow CalcRow(const char* name, HostFuncProc fn, const char* impl, CalcForm form = CalcForm::Ordinary,
                            bool needsProject = false, const char* suffix = " input", const HostFnArgs& args = {},
                            const char* rvalReason = nullptr)
{
    const bool typed = form == CalcForm::Typed;
    HostFnRow row{.Name = name, .Fn = fn, .Impl = impl};
    row.Style = typed ? RvalStyle::Type : RvalStyle::Early;
    row.RvalText = typed ? "incorrect rval type" : "cannot set rval";
    row.List = form == CalcForm::NoArgs     ? kArgsNone
               : form == CalcForm::Numbered ? kArgListNumbered
                                            : kArgListData;
    row.ServiceText = needsProject ? "cannot retrieve group" : nullptr;
    row.SetText = typed ? (rvalReason ? rvalReason : "cannot set rval") : kUnchecked;
    row.Args = args;
    row.ArgBefore = "cannot retrieve ";
    row.ArgAfter = suffix;
    row.Numbered = form == CalcForm::Numbered;
    row.ListRead = true;
    return row;
}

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
    // The open project: the row's own check (needsProject) has refused a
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
    friend struct CalcArgsFill;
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
    std::array<Slot, kHostFnMaxArgs> m_Slots;
    CMapGroup* m_pGroup = nullptr;
    alignas(8) unsigned char m_Result[16] = {};
    bool m_HasResult = false;
    void* m_pAttach = nullptr;
};

using CalcBody = bool (*)(CalcArgs& args);

// Runs the wrapper convention of the row of that name around the body.
[[nodiscard]] bool CalcWrap(const char* name, CVar* pRval, CVar* pArgs, CalcBody body);

// The design-map passes: the open project needed, the height field and the
// design map ("hHF", "hDM") their arguments. The row, and the wrapper's call
// of pass(project, height field, design map).
constexpr HostFnRow CalcPassRow(const char* name, HostFuncProc fn, const char* impl)
{
    return CalcRow(name, fn, impl, CalcForm::Ordinary, true, " input",
                   HostFnArgs{HostFnArg{"hHF"}, HostFnArg{"hDM"}});
}
template <bool (*Pass)(CMapGroup&, CMapWrap*, CMapWrap*)>
bool CalcPassWrap(const char* name, CVar* pRval, CVar* pArgs)
{
    return CalcWrap(name, pRval, pArgs, [](CalcArgs& a) { return Pass(*a.Group(), a.Map(0), a.Map(1)); });
}
// The same for a given row and table entry.
[[nodiscard]] bool CalcWrapRow(const HostFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs, CalcBody body);

// The row of a dotted name over every family of calculations, or null.
const HostFnRow* Calc_FindRow(std::string_view name);

// The tables of the families (one per kind of calculation).
std::span<const HostFnRow> Calc_DesignMapRows();
std::span<const HostFnRow> Calc_FractalRows();
std::span<const HostFnRow> Calc_PerlinRows();
std::span<const HostFnRow> Calc_MapAreaRows();
std::span<const HostFnRow> Calc_RangeRows();
std::span<const HostFnRow> Calc_ValueFilterRows();
std::span<const HostFnRow> Calc_OverlayRows();
std::span<const HostFnRow> Calc_SmoothFilterRows();
std::span<const HostFnRow> Calc_ChannelRows();
std::span<const HostFnRow> Calc_GradCurvRows();
std::span<const HostFnRow> Calc_ThermalRows();
std::span<const HostFnRow> Calc_TerraceRows();
std::span<const HostFnRow> Calc_PeakRows();
std::span<const HostFnRow> Calc_MountainRows();
std::span<const HostFnRow> Calc_PlateauRows();
std::span<const HostFnRow> Calc_VolcanoRows();
std::span<const HostFnRow> Calc_InflateRows();
std::span<const HostFnRow> Calc_AttrLookupRows();
std::span<const HostFnRow> Calc_AttributesRows();
std::span<const HostFnRow> Calc_NormalsRows();
std::span<const HostFnRow> Calc_ShadowRows();
std::span<const HostFnRow> Calc_LightRows();
std::span<const HostFnRow> Calc_TextureRows();
std::span<const HostFnRow> Calc_AttrFilterRows();
std::span<const HostFnRow> Calc_ConvertRows();
std::span<const HostFnRow> Calc_VegMaskRows();
std::span<const HostFnRow> Calc_MaskGenRows();

// Provides every wrapper to the table of host functions (the program's, once
// at start-up, before CExtManager::Init). False when any was refused.
[[nodiscard]] bool CALC_RegisterHostFunctions(CHostFnTable& functions = HOSTFN_ProgramTable());

