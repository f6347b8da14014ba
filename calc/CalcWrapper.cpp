#include "calc/CalcWrapper.h"

#include "base/Log.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/heightfield/RangeOps.h"
#include "host/HostFunctionTable.h"
#include "project/HostFn_Common.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
CalcCurrentProject g_CurrentProject = nullptr;

using RowTable = std::span<const CalcFnRow> (*)();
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
};

VarID HandleTypeID(CalcHandle kind)
{
    switch (kind)
    {
    case CalcHandle::Map:
        return VarID_map;
    case CalcHandle::Buffer:
        return VarID_buffer;
    case CalcHandle::SchemeHF:
        return VarID_SchemeHF;
    case CalcHandle::Climate:
        return VarID_climate;
    case CalcHandle::String:
        return VarID_string;
    case CalcHandle::Raw:
        break;
    }
    return VarID_none;
}
} // namespace

CMapGroup* CalcArgs::Project(std::string_view heading, std::string_view reason) const
{
    if (!m_pGroup)
        ReportFailureHeaded(heading, reason);
    return m_pGroup;
}

const CalcFnRow* Calc_FindRow(std::string_view name)
{
    for (RowTable table : kFamilies)
        for (const CalcFnRow& row : table())
            if (name == row.Name)
                return &row;
    return nullptr;
}

void CALC_SetProjectLookup(CalcCurrentProject lookup)
{
    g_CurrentProject = lookup;
}

bool CALC_RegisterHostFunctions()
{
    bool ok = true;
    for (RowTable table : kFamilies)
        for (const CalcFnRow& row : table())
            ok = HOSTFN_Provide(row.Name, row.Fn) && ok;
    return ok;
}

// One call of a wrapper: the row, the table's prototype and the report.
class CalcWrapRun
{
public:
    CalcWrapRun(const CalcFnRow& row, const HostFuncDef& def) : m_Row(row), m_Def(def) {}

    bool Fail(std::string_view reason) const { return ReportFailure(m_Row.Impl, reason); }

    bool Run(CVar* pRval, CVar* pArgs, CalcBody body)
    {
        const bool typed = m_Row.Form == CalcForm::Typed;
        // 1-2: the return variable, false until the calculation succeeded.
        if (!pRval)
            return Fail("invalid rval handle");
        if (typed)
        {
            if (!pRval->IsType(m_Def.ReturnID))
                return Fail("incorrect rval type");
        }
        else
        {
            const bool no = false;
            if (!pRval->SetValue2(VarID_bool, &no))
                return Fail("cannot set rval");
        }
        // 3-6: the argument list, the project and the arguments.
        CalcArgs args;
        const CVarList* pList = nullptr;
        if (m_Row.Form != CalcForm::NoArgs)
        {
            if (!pArgs)
                return Fail("invalid arg list handle");
            void* pData = nullptr;
            if (!pArgs->GetData2(VarID_varlist, &pData) || !pData)
                return Fail(m_Row.Form == CalcForm::Numbered ? "cannot get arg list" : "cannot retrieve arg list data");
            pList = static_cast<const CVarList*>(pData);
        }
        // The project of a call by name is the open one.
        args.m_pGroup = g_CurrentProject ? g_CurrentProject() : nullptr;
        if (m_Row.NeedsProject && !args.m_pGroup)
            return Fail("cannot retrieve group");
        if (pList)
        {
            for (int i = 0; i < kCalcMaxArgs; ++i)
            {
                std::string_view name;
                VarID id = VarID_none;
                if (!HOSTFN_PrototypeEntry(m_Def.Args, i, name, id))
                    break;
                if (!ReadArg(*pList, i, name, id, args.m_Slots[i]))
                    return false;
            }
        }

        // 7-9: the calculation, and its success into the return variable.
        const bool ok = body(args);
        if (typed)
        {
            if (!ok || !args.m_HasResult)
                return false;
            const char* rvalReason = m_Row.RvalReason ? m_Row.RvalReason : "cannot set rval";
            if (args.m_pAttach)
                return pRval->AttachData(args.m_pAttach, true, false) || Fail(rvalReason);
            if (!pRval->SetValue2(m_Def.ReturnID, args.m_Result))
                return Fail(rvalReason);
            return true;
        }
        if (ok)
        {
            const bool yes = true;
            (void)pRval->SetValue2(VarID_bool, &yes);
        }
        return true;
    }

private:
    std::string Word(int i, std::string_view name) const
    {
        const CalcArgSpec& spec = m_Row.Args[static_cast<size_t>(i)];
        return spec.Word ? std::string(spec.Word) : std::string(name);
    }

    // The reason of a failed argument: numbered rows count the argument,
    // the others name it ("<before><word><after>").
    bool FailArg(int i, std::string_view name, std::string_view before, std::string_view after) const
    {
        if (m_Row.Form == CalcForm::Numbered)
            return Fail("cannot get arg " + std::to_string(i + 1));
        return Fail(std::string(before) + Word(i, name) + std::string(after));
    }

    bool ReadFailed(int i, std::string_view name) const
    {
        const CalcArgSpec& spec = m_Row.Args[static_cast<size_t>(i)];
        if (spec.Reason && !spec.Optional)
            return Fail(spec.Reason);
        return FailArg(i, name, "cannot retrieve ", m_Row.Suffix);
    }

    bool ReadArg(const CVarList& list, int i, std::string_view name, VarID id, CalcArgs::Slot& slot) const
    {
        void* pOut = nullptr;
        switch (id)
        {
        case VarID_int:
            pOut = &slot.I;
            break;
        case VarID_float:
            pOut = &slot.F;
            break;
        case VarID_bool:
            pOut = &slot.B;
            break;
        case VarID_ushort:
            pOut = &slot.U16;
            break;
        case VarID_uint:
            pOut = &slot.U32;
            break;
        case VarID_string:
            pOut = &slot.S;
            break;
        case VarID_colour:
            pOut = &slot.C;
            break;
        case VarID_hvar:
            pOut = &slot.H;
            break;
        default:
            return Fail("unsupported argument type in prototype");
        }
        if (!list.GetItemValueI(i, id, pOut))
            return ReadFailed(i, name);
        if (id != VarID_hvar)
            return true;
        return ResolveHandle(i, name, slot);
    }

    bool ResolveHandle(int i, std::string_view name, CalcArgs::Slot& slot) const
    {
        const CalcArgSpec& spec = m_Row.Args[static_cast<size_t>(i)];
        if (spec.Handle == CalcHandle::Raw)
            return true;
        if (!slot.H)
        {
            if (spec.Optional)
                return true;
            return FailArg(i, name, "invalid ", " argument");
        }
        if (slot.H->GetData2(HandleTypeID(spec.Handle), &slot.P) && slot.P)
            return true;
        slot.P = nullptr;
        if (spec.Optional && spec.Reason)
            return Fail(spec.Reason);
        return FailArg(i, name, "cannot retrieve ", " data");
    }

    const CalcFnRow& m_Row;
    const HostFuncDef& m_Def;
};

bool CalcWrap(const char* name, CVar* pRval, CVar* pArgs, CalcBody body)
{
    const CalcFnRow* pRow = Calc_FindRow(name ? name : "");
    const HostFuncDef* pDef = HOSTFN_Find(name);
    if (!pRow || !pDef || !body)
        return ReportFailure(std::string("qelfunc_") + (name ? name : ""), "function has no row");
    return CalcWrapRow(*pRow, *pDef, pRval, pArgs, body);
}

bool CalcWrapRow(const CalcFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs, CalcBody body)
{
    return CalcWrapRun(row, def).Run(pRval, pArgs, body);
}
