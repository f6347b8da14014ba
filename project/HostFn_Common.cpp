/*
 * Finds, registers and frames the host functions described by the row tables of several families.
 * A CHostFnFrame joins a function's row with its prototype, and the row then decides how the
 * return value and arguments are checked and how failures are worded. Checks and reads return
 * false through Fail, which reports under m_Impl unless the reason is one of the two silent
 * markers. The return variable and arguments belong to the caller; the frame only points to them.
 */
#include "project/HostFn_Common.h"

#include <array>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/HostFunctionTable.h"
#include "project/CurrentProject.h"
#include "project/HostFnSeams.h"
#include "vars/SettingsTree.h"

// Both markers are recognised by address and not by text, so pass these very arrays; another
// string with equal text would be reported.
const char kSilent[] = "";
const char kUnchecked[] = "";

namespace
{
using RowTable = std::span<const HostFnRow> (*)();
// The search goes through the families in this order, so the first row wins if a name occurs
// twice.
constexpr std::array<RowTable, 7> kFamilies = {HostFn_ProjectRows, HostFn_CalcManRows, HostFn_ViewRows,
                                                HostFn_FileRows,    HostFn_AppRows,     HostFn_ClimateRows,
                                                HostFn_ThreadManRows};

} // namespace

const HostFnRow* HostFn_FindRow(std::string_view name)
{
    for (RowTable table : kFamilies)
        for (const HostFnRow& row : table())
            if (name == row.Name)
                return &row;
    return nullptr;
}

bool HostFn_IsShuttingDown()
{
    return ProgramState().ShuttingDown.load();
}

bool PROJECT_RegisterHostFunctions(CHostFnTable& functions)
{
    bool ok = true;
    // Provide stands before "&& ok" so that one refused row does not keep the later ones from
    // being registered.
    for (RowTable table : kFamilies)
        for (const HostFnRow& row : table())
            ok = functions.Provide(row.Name, row.Fn) && ok;
    return ok;
}

// --- The frame -----------------------------------------------------------------------

CHostFnFrame::CHostFnFrame(const char* name, CVar* pRval, CVar* pArgs)
    : m_Row(HostFn_FindRow(name ? name : "")), m_pRval(pRval), m_pArgs(pArgs)
{
    if (const HostFuncDef* pDef = HOSTFN_Find(name))
    {
        m_ReturnID = pDef->ReturnID;
        m_Prototype = pDef->Args;
    }
    // Reports need a name even without a row: "Abc" then becomes "qelfunc_Abc".
    m_Impl = m_Row ? m_Row->Impl : std::string("qelfunc_") + (name ? name : "");
    if (m_pArgs)
        m_pList = m_pArgs->GetList();
}

// Serves callers that already hold the row and definition, and so spares both searches by name.
CHostFnFrame::CHostFnFrame(const HostFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs)
    : m_Row(&row), m_pRval(pRval), m_pArgs(pArgs), m_ReturnID(def.ReturnID), m_Prototype(def.Args),
      m_Impl(row.Impl ? row.Impl : "")
{
    if (m_pArgs)
        m_pList = m_pArgs->GetList();
}

bool CHostFnFrame::Fail(const char* reason)
{
    if (!reason)
        return false;
    return Fail(std::string_view(reason));
}

bool CHostFnFrame::Fail(std::string_view reason)
{
    // Compares the pointer, so a view made from a marker stays silent too. The result is false on
    // every path, which lets callers write "return Fail(...)".
    if (reason.data() == kSilent || reason.data() == kUnchecked)
        return false;
    return ReportFailure(m_Impl, reason);
}

VarID CHostFnFrame::ArgID(int index) const
{
    std::string_view name;
    VarID id = VarID_none;
    return HOSTFN_PrototypeEntry(m_Prototype, index, name, id) ? id : VarID_none;
}

std::string CHostFnFrame::ArgName(int index) const
{
    std::string_view name;
    VarID id = VarID_none;
    // An argument the prototype does not list is named by its index, counted from zero.
    return HOSTFN_PrototypeEntry(m_Prototype, index, name, id) ? std::string(name) : std::to_string(index);
}

bool CHostFnFrame::CheckRval()
{
    return CheckRvalImpl(nullptr, true);
}

bool CHostFnFrame::CheckRvalImpl(const void* pDefault, bool fits)
{
    if (!m_Row)
        return Fail("function has no frame");
    if (m_Row->Style == RvalStyle::NoRval)
        return true;
    if (!m_pRval)
        return Fail(m_Row->RvalNullText);
    if (!fits)
        return Fail("return value of an unexpected type");
    // The styles differ in strictness. Type tests the type and does not let the storing of a
    // default affect the result; Data also needs accessible data and a default that can be stored;
    // Early cannot do without a default, which it stores under the prototype's return type.
    switch (m_Row->Style)
    {
    case RvalStyle::Type:
        if (!m_pRval->IsType(m_ReturnID))
            return Fail(m_Row->RvalText);
        if (pDefault)
            m_pRval->SetValue(pDefault);
        return true;
    case RvalStyle::Data:
    {
        void* pData = nullptr;
        if (!m_pRval->GetData2(m_ReturnID, &pData) || (pDefault && !m_pRval->SetValue(pDefault)))
            return Fail(m_Row->RvalText);
        return true;
    }
    case RvalStyle::Early:
        if (!pDefault)
            return Fail("no default for the return value"); // a row that needs one got none
        if (!m_pRval->SetValue2(m_ReturnID, pDefault))
            return Fail(m_Row->RvalText);
        return true;
    default:
        return true;
    }
}

bool CHostFnFrame::CheckArgs()
{
    // A row without a text for null arguments asks for no argument check at all.
    if (!m_Row || !m_Row->List.Null)
        return true;
    if (!m_pArgs)
    {
        if (m_Row->ArgsNullImpl)
            m_Impl = m_Row->ArgsNullImpl;
        return Fail(m_Row->List.Null);
    }
    // Changes the name used in reports from here on, so the null test above still reports under
    // the earlier one.
    if (m_Row->LaterImpl)
        m_Impl = m_Row->LaterImpl;
    if (!m_pList)
        return Fail(m_Row->List.NotList);
    return true;
}

std::string CHostFnFrame::ArgWord(int index) const
{
    const char* word = m_Row && index >= 0 && index < kHostFnMaxArgs ? m_Row->Args[size_t(index)].Word : nullptr;
    return word ? std::string(word) : ArgName(index);
}

// The reason of a failed argument: counted from one when the row counts its
// arguments, otherwise "<before><word><after>".
bool CHostFnFrame::FailArg(int index, std::string_view before, std::string_view after)
{
    if (m_Row && m_Row->Numbered)
        return Fail("cannot get arg " + std::to_string(index + 1));
    return Fail(std::string(before) + ArgWord(index) + std::string(after));
}

bool CHostFnFrame::ArgImpl(int index, void* pOut, bool fits, const char* reason)
{
    if (!fits)
        return Fail("argument of an unexpected type");
    const HostFnArg* pSpec = m_Row && index >= 0 && index < kHostFnMaxArgs ? &m_Row->Args[size_t(index)] : nullptr;
    // The caller's own reason comes first, then the row's unless the argument is optional; failing
    // both, FailArg composes one.
    if (!reason && pSpec && !pSpec->Optional)
        reason = pSpec->Reason;
    const VarID id = ArgID(index);
    bool read = false;
    // ListRead leaves type and value to a single list call; the other way fetches the item and
    // tests its type before reading.
    if (m_Row && m_Row->ListRead)
        read = m_pList && m_pList->GetItemValueI(index, id, pOut);
    else
    {
        CVar* pItem = nullptr;
        read = m_pList && m_pList->GetItemI(index, &pItem) && pItem && pItem->IsType(id) && pItem->GetValue(pOut);
    }
    if (read)
        return true;
    if (reason)
        return Fail(reason);
    return FailArg(index, m_Row ? m_Row->ArgBefore : "cannot get ", m_Row ? m_Row->ArgAfter : " arg");
}

bool CHostFnFrame::Resolve(int index, CVar* pHandle, void*& pData)
{
    // Cleared at once, so no path that ends early leaves an old pointer behind. True does not
    // promise data: Raw handles and missing optional ones succeed with null, so callers must test
    // pData.
    pData = nullptr;
    const HostFnArg spec = m_Row && index >= 0 && index < kHostFnMaxArgs ? m_Row->Args[size_t(index)] : HostFnArg{};
    if (spec.Handle == HostFnHandle::Raw)
        return true;
    if (!pHandle)
        return spec.Optional || FailArg(index, "invalid ", " argument");
    // The type id a handle of each kind must name, in the order of HostFnHandle.
    static constexpr VarID kHandleIds[] = {VarID_map, VarID_buffer, VarID_SchemeHF,
                                           VarID_climate, VarID_string, VarID_none};
    // Guards the length of the table only; its order must be kept in step with the enum by hand.
    // The entry for Raw is never read, as Raw returned above.
    static_assert(std::size(kHandleIds) == static_cast<size_t>(HostFnHandle::Raw) + 1);
    const VarID id = kHandleIds[static_cast<size_t>(spec.Handle)];
    if (pHandle->GetData2(id, &pData) && pData)
        return true;
    pData = nullptr;
    // ArgImpl passes over the row's reason for optional arguments; it is used here, for a handle
    // that was given but has no data.
    if (spec.Optional && spec.Reason)
        return Fail(spec.Reason);
    return FailArg(index, "cannot retrieve ", " data");
}

bool CHostFnFrame::SetImpl(const void* pValue, bool fits, const char* reason)
{
    // With kUnchecked a missing or refusing return variable counts as success; a value of the
    // wrong type still fails below.
    if (!m_pRval)
        return reason == kUnchecked || Fail(reason);
    if (!fits)
        return Fail("return value of an unexpected type");
    if (m_pRval->SetValue2(m_ReturnID, pValue))
        return true;
    return reason == kUnchecked || Fail(reason);
}

// Null has already been reported with the row's ServiceText, so the caller need only return.
CMapGroup* CHostFnFrame::Project()
{
    if (CMapGroup* pGroup = MapGroupOrNull())
        return pGroup;
    Fail(m_Row ? m_Row->ServiceText : kSilent);
    return nullptr;
}

IHostMapView* CHostFnFrame::View()
{
    if (IHostMapView* pView = HostFn_GetView())
        return pView;
    Fail(m_Row ? m_Row->ServiceText : kSilent);
    return nullptr;
}

bool HostFn_RootItem(const char* name, CVar* pRval, CVar* pArgs, const char* itemName, const char* missing)
{
    CHostFnFrame f(name, pRval, pArgs);
    if (!f.Enter())
        return false;
    CVar* pItem = nullptr;
    const int index = SettingsTree().FindItemA(itemName);
    // The negative index of an unknown name is caught before it can reach GetItemI.
    if (index < 0 || !SettingsTree().GetItemI(index, &pItem) || !pItem)
        return f.Fail(missing);
    return f.Set(pItem);
}
