/*
 * Connects calculations called by name to their bodies: it looks up the row, checks the return
 * variable and argument list, reads the arguments into typed slots, runs the body and stores its
 * outcome. The family tables supply both the rows that lookup finds and the functions that
 * registration offers to the host. Checks come before the body, so a malformed call never starts a
 * calculation. How success and failure are passed back depends on the row's return style.
 */
#include "calc/CalcWrapper.h"

#include "base/Log.h"
#include "calc/CalcCallProject.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/heightfield/RangeOps.h"
#include "host/HostFunctionTable.h"
#include "project/OrvelBuiltins.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
using RowTable = std::span<const HostFnRow> (*)();
// A family must be listed here for its rows to be both found and registered. The order matters if
// two rows share a name, since lookup takes the first.
constexpr std::array kFamilies = {
    RowTable(Calc_DesignMapRows), RowTable(Calc_FractalRows), RowTable(Calc_PerlinRows),
    RowTable(Calc_MapAreaRows),
    RowTable(Calc_RangeRows),
    RowTable(Calc_ValueFilterRows),
    RowTable(Calc_OverlayRows),
    RowTable(Calc_SmoothFilterRows),
    RowTable(Calc_ChannelRows),
    RowTable(Calc_GradCurvRows),
    RowTable(Calc_ThermalRows),
    RowTable(Calc_TerraceRows),
    RowTable(Calc_PeakRows),
    RowTable(Calc_MountainRows),
    RowTable(Calc_PlateauRows),
    RowTable(Calc_VolcanoRows),
    RowTable(Calc_InflateRows),
    RowTable(Calc_AttrLookupRows),
    RowTable(Calc_AttributesRows),
    RowTable(Calc_NormalsRows),
    RowTable(Calc_ShadowRows),
    RowTable(Calc_LightRows),
    RowTable(Calc_TextureRows),
    RowTable(Calc_AttrFilterRows),
    RowTable(Calc_ConvertRows),
    RowTable(Calc_VegMaskRows),
    RowTable(Calc_MaskGenRows),
};
} // namespace

// The failure is reported only when there is no project, and null is then returned, so a body must
// still test the result.
CMapGroup* CalcArgs::Project(std::string_view heading, std::string_view reason) const
{
    if (!m_pGroup)
        ReportFailureHeaded(heading, reason);
    return m_pGroup;
}

const HostFnRow* Calc_FindRow(std::string_view name)
{
    for (RowTable table : kFamilies)
        for (const HostFnRow& row : table())
            if (name == row.Name)
                return &row;
    return nullptr;
}

bool CALC_RegisterHostFunctions(CHostFnTable& functions)
{
    bool ok = true;
    for (RowTable table : kFamilies)
        for (const HostFnRow& row : table())
            ok = functions.Provide(row.Name, row.Fn) && ok;
    return ok;
}

// Fills the values of a call, in prototype order, through the frame.
struct CalcArgsFill
{
    // Reads until the prototype has no further entry or kHostFnMaxArgs is reached. The first
    // argument that fails ends the reading, leaving earlier slots filled.
    static bool Read(CHostFnFrame& f, std::string_view prototype, CalcArgs& args)
    {
        for (int i = 0; i < kHostFnMaxArgs; ++i)
        {
            std::string_view name;
            VarID id = VarID_none;
            if (!HOSTFN_PrototypeEntry(prototype, i, name, id))
                break;
            CalcArgs::Slot& slot = args.m_Slots[size_t(i)];
            void* pOut = Storage(slot, id);
            if (!pOut)
                return f.Fail("unsupported argument type in prototype");
            if (!f.ArgValue(i, pOut))
                return false;
            // A handle takes two steps: its value is read into slot.H above, then resolved into
            // slot.P.
            if (id == VarID_hvar && !f.Resolve(i, slot.H, slot.P))
                return false;
        }
        return true;
    }

    // ArgValue writes through an untyped pointer, so the member chosen must match the id's type.
    // Supporting another type needs a slot member and a case here; until then Read rejects it.
    static void* Storage(CalcArgs::Slot& slot, VarID id)
    {
        switch (id)
        {
        case VarID_int:
            return &slot.I;
        case VarID_float:
            return &slot.F;
        case VarID_bool:
            return &slot.B;
        case VarID_ushort:
            return &slot.U16;
        case VarID_uint:
            return &slot.U32;
        case VarID_string:
            return &slot.S;
        case VarID_colour:
            return &slot.C;
        case VarID_hvar:
            return &slot.H;
        default:
            return nullptr;
        }
    }

    static void SetProject(CalcArgs& args, CMapGroup* pGroup) { args.m_pGroup = pGroup; }
    static bool HasResult(const CalcArgs& args) { return args.m_HasResult; }
    static void* Attached(const CalcArgs& args) { return args.m_pAttach; }
    static const void* Result(const CalcArgs& args) { return args.m_Result; }
};

CMapGroup* CalcCallProject(const char* name, CVar* pRval, CVar* pArgs)
{
    return CHostFnFrame(name, pRval, pArgs).Project();
}

CMapGroup* CalcBuiltinProject(const char* fn)
{
    return orvel::Group(fn);
}

bool CalcWrap(const char* name, CVar* pRval, CVar* pArgs, CalcBody body)
{
    // A null name becomes an empty one, because a string_view cannot be built from a null pointer.
    const HostFnRow* pRow = Calc_FindRow(name ? name : "");
    const HostFuncDef* pDef = HOSTFN_Find(name);
    if (!pRow || !pDef || !body)
        return ReportFailure(std::string("qelfunc_") + (name ? name : ""), "function has no row");
    return CalcWrapRow(*pRow, *pDef, pRval, pArgs, body);
}

// Returns whether the call was carried out, which in the plain style is not whether the
// calculation succeeded: a body returning false still gives true here, with the return variable
// left false. In the Type style, a failed body makes the call itself false.
bool CalcWrapRow(const HostFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs, CalcBody body)
{
    CHostFnFrame f(row, def, pRval, pArgs);
    const bool typed = row.Style == RvalStyle::Type;
    // The return variable, false until the calculation succeeded, and the list.
    if (!(typed ? f.CheckRval() : f.CheckRval(false)) || !f.CheckArgs())
        return false;
    // The project of a call by name is the open one.
    CalcArgs args;
    CMapGroup* pGroup = f.Project();
    // Rows with a ServiceText stop without a project. Others go on with null, and their body can
    // report it through CalcArgs::Project.
    if (!pGroup && row.ServiceText)
        return false;
    CalcArgsFill::SetProject(args, pGroup);
    // Arguments are read only for rows whose List.Null is set; for the others the body gets its
    // slots unfilled.
    if (row.List.Null && !CalcArgsFill::Read(f, def.Args, args))
        return false;

    // The calculation, and its success into the return variable.
    const bool ok = body(args);
    if (!typed)
    {
        if (ok)
            (void)f.Set(true, kUnchecked); // the call was well formed: its success is not the write's
        return true;
    }
    // Success alone is not enough in this style: the body must also have stored a result.
    if (!ok || !CalcArgsFill::HasResult(args))
        return false;
    // An attached object takes precedence over the result bytes, which are copied only when
    // nothing is attached.
    if (void* pObject = CalcArgsFill::Attached(args))
        return pRval->AttachData(pObject, true, false) || f.Fail(row.SetText);
    return f.SetBytes(CalcArgsFill::Result(args));
}
