// One filter entry of a graph file: what the filter's class cannot give
// again (name, flags, editor rectangle, options, pin types, input values and
// pin flags).
#include <cstdio>
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqPin.h"
#include "sdk/CqList.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVarCast.h"
#include "sdk/qelWrappers.h"

namespace
{
constexpr const char* kSerialise = "CqFilter::Serialise";
constexpr const char* kDeserialise = "CqFilter::Deserialise";

// Input pins of these types carry their value in the file; the others
// (variant, handles, pointers, maps) hold what their class gives them.
bool IsSavedValueType(int32_t typeId)
{
    // Both range tests rely on the numeric order of the type IDs: an ID lying between bool and
    // buffer, or between vector3c and uint, is saved without being named here. A new type placed
    // inside a range is therefore written to files as well, while one placed outside needs its own
    // test.
    return (typeId >= qVarID_bool && typeId <= qVarID_buffer) || typeId == qVarID_varid ||
           typeId == qVarID_varlist || typeId == qVarID_mapid ||
           (typeId >= qVarID_vector3c && typeId <= qVarID_uint);
}

// Name i belongs to element i of the four integers exchanged with the rect32 variable, so both x
// values come before both y values. Serialise and Deserialise share the table; a changed spelling
// would make existing graph files fail to load, and a changed order would swap their coordinates.
const char* const kRectKeys[4] = {"FilterRect.x1", "FilterRect.x2", "FilterRect.y1", "FilterRect.y2"};
} // namespace

// Stops at the first failure and leaves in the container whatever was written until then. Options
// and pin flags are left out when empty, and Deserialise takes a missing item as nothing to
// restore. Both pin lists are created even when the filter has no pins of that direction.
bool CqFilter::Serialise(qelVar hEntry)
{
    if (!m_hFilter)
        return qelReportFailure(kSerialise, "filter is not initialised");
    CqList entry;
    if (!hEntry || !entry.Attach(hEntry))
        return qelReportFailure(kSerialise, "cannot attach container");
    const int32_t version = static_cast<int32_t>(m_Version);
    if (!entry.SetItemValueA("FilterVersion", qVarID_int, &version))
        return qelReportFailure(kSerialise, "cannot set filter version");
    if (!entry.SetItemValueA("UID", qVarID_uint, &m_UID))
        return qelReportFailure(kSerialise, "cannot set UID");
    const struct
    {
        const char* key;
        int32_t type;
        qelVar source;
        const char* what;
    } copies[] = {{"ClassName", qVarID_string, m_hClassName, "cannot set class name"},
                  {"FilterName", qVarID_string, m_hFilterName, "cannot set  filter name"},
                  {"Flags", qVarID_uint, m_hFlags, "cannot set flags"}};
    for (const auto& c : copies)
    {
        const qelVar h = entry.CreateItem(c.type, c.key);
        if (!h || !qvar_CopyValue(h, c.source))
            return qelReportFailure(kSerialise, c.what);
    }
    int32_t rect[4] = {};
    if (!qvar_GetValueEx(m_hDisplayRect, qVarID_rect32, rect))
        return qelReportFailure(kSerialise, "cannot get filter rect");
    for (int i = 0; i < 4; ++i)
        if (!entry.SetItemValueA(kRectKeys[i], qVarID_int, &rect[i]))
            return qelReportFailure(kSerialise, "cannot store filter rect");
    if (qlist_nItems(m_hOptions) > 0)
    {
        const qelVar h = entry.CreateItem(qVarID_varlist, "OptionList");
        if (!h || !qvar_CopyValue(h, m_hOptions))
            return qelReportFailure(kSerialise, "cannot set options");
    }
    // Inputs and outputs are numbered separately, each from 0, so an ID means something only
    // together with the list it stands in.
    for (bool input : {true, false})
    {
        const qelVar hList = entry.CreateItem(qVarID_varlist, input ? "InputPinDataList" : "OutputPinDataList");
        if (!hList)
            return qelReportFailure(kSerialise, input ? "cannot create input pin data list" : "cannot create output pin data list");
        const std::string dir = input ? "input" : "output";
        for (int id = 0; id < nPins(input); ++id)
        {
            CqPin pin;
            if (!GetPin(pin, id, input))
            {
                // An input that cannot be fetched is skipped, whereas an output ends the save. The
                // loop index stays the stored ID, so a skipped input leaves a gap: with input 1 of
                // three unreadable, the list holds IDs 0 and 2.
                if (input)
                    continue;
                return qelReportFailure(kSerialise, "cannot get output pin");
            }
            const qelVar hPin = qlist_CreateItem(hList, qVarID_varlist, nullptr);
            if (!hPin)
                return qelReportFailure(kSerialise, ("cannot create " + dir + " pin item in file").c_str());
            CqList item;
            item.Attach(hPin);
            const int32_t pinId = id;
            if (!item.SetItemValueA("ID", qVarID_int, &pinId))
                return qelReportFailure(kSerialise, ("cannot set " + dir + " pin ID in file").c_str());
            // The name is written even for pins the class creates, because DeserialisePins needs
            // it to add a pin that the rebuilt filter lacks.
            const qelVar hName = item.CreateItem(qVarID_string, "Name");
            if (!hName || !qstr_SetText(hName, pin.GetName() ? pin.GetName() : ""))
                return qelReportFailure(kSerialise, ("cannot set " + dir + " pin name in file").c_str());
            // The type is taken from the value variable at this moment, so a pin re-typed after
            // its creation is saved with its new type, and the Value item below is created with
            // the same one.
            const int32_t type = qvar_GetTypeID(pin.GetValue());
            if (!item.SetItemValueA("DataType", qVarID_varid, &type))
                return qelReportFailure(kSerialise, ("cannot set " + dir + " pin type in file").c_str());
            if (input && IsSavedValueType(type))
            {
                const qelVar hValue = item.CreateItem(type, "Value");
                if (!hValue || !qvar_CopyValue(hValue, pin.GetValue()))
                    return qelReportFailure(kSerialise, "cannot set input pin data value in file");
            }
        }
    }
    if (qlist_nItems(m_hPinFlags) > 0)
    {
        const qelVar h = entry.CreateItem(qVarID_varlist, "PinFlags");
        if (!h || !qvar_CopyValue(h, m_hPinFlags))
            return qelReportFailure(kSerialise, "cannot set PinFlags");
    }
    return true;
}

// Restores an entry onto a filter that already exists; the class name and UID in the entry are not
// read here. Items are applied as they are read, so a failure part way leaves the filter with some
// of the new state. Flags, name and rectangle are required, the other items may be absent.
bool CqFilter::Deserialise(qelVar hEntry)
{
    qelWriteToLog("CqFilter::Deserialise");
    if (!m_hFilter)
        return qelReportFailure(kDeserialise, "filter is not initialised");
    CqList entry;
    if (!hEntry || !entry.Attach(hEntry))
        return qelReportFailure(kDeserialise, "cannot attach container");
    int32_t version = 0;
    if (!entry.GetItemValueA("FilterVersion", qVarID_int, &version))
        return qelReportFailure(kDeserialise, "cannot get filter version");
    m_Version = static_cast<uint32_t>(version);
    // Versions 0 and 1 are accepted. The signed number is converted before the test, so a negative
    // one such as -1 becomes 4294967295 and is refused too.
    if (m_Version > 1)
        return qelReportFailure(kDeserialise, "unsupported filter version");
    const qelVar hFlags = entry.GetItemA("Flags");
    if (!hFlags || !qvar_IsType(hFlags, qVarID_uint) || !qvar_CopyValue(m_hFlags, hFlags))
        return qelReportFailure(kDeserialise, "cannot get flags");
    const qelVar hName = entry.GetItemA("FilterName");
    if (!hName || !qvar_IsType(hName, qVarID_string) || !qvar_CopyValue(m_hFilterName, hName))
        return qelReportFailure(kDeserialise, "cannot get filter name");
    int32_t rect[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!entry.GetItemValueA(kRectKeys[i], qVarID_int, &rect[i]))
            return qelReportFailure(kDeserialise, "cannot recall filter rect");
    if (!qvar_SetValueEx(m_hDisplayRect, qVarID_rect32, rect))
        return qelReportFailure(kDeserialise, "cannot set filter rect");
    const qelVar hOptions = entry.GetItemA("OptionList");
    // An absent, wrongly typed or empty list leaves the options the filter already has; only a
    // failed copy of a filled list is an error. The pin flags below follow the same rule.
    if (hOptions && qvar_IsType(hOptions, qVarID_varlist) && qlist_nItems(hOptions) > 0 &&
        !qvar_CopyValue(m_hOptions, hOptions))
        return qelReportFailure(kDeserialise, "cannot copy options");
    for (bool input : {true, false})
    {
        const qelVar hPins = entry.GetItemA(input ? "InputPinDataList" : "OutputPinDataList");
        if (hPins && !DeserialisePins(hPins, input))
            return false;
    }
    const qelVar hPinFlags = entry.GetItemA("PinFlags");
    if (hPinFlags && qvar_IsType(hPinFlags, qVarID_varlist) && qlist_nItems(hPinFlags) > 0 &&
        !qvar_CopyValue(m_hPinFlags, hPinFlags))
        return qelReportFailure(kDeserialise, "cannot set PinFlags");
    qelWriteToLog("CqFilter::Deserialise - done!");
    return true;
}

// Brings the pins of one direction in line with the entry: IDs below the present pin count reuse a
// pin, higher ones add one. If the class gives 2 inputs and the file lists IDs 0, 1 and 2, the
// first two reuse the class's pins, while ID 2 is not below 2 and becomes a new pin at index 2.
bool CqFilter::DeserialisePins(qelVar hPinList, bool input)
{
    const std::string dir = input ? "input" : "output";
    for (int i = 0; i < qlist_nItems(hPinList); ++i)
    {
        CqList item;
        const qelVar hItem = qlist_GetItemI(hPinList, i);
        if (!hItem || !qvar_IsType(hItem, qVarID_varlist) || !item.Attach(hItem))
            return qelReportFailure(kDeserialise, "cannot get " + dir + " pin item");
        int32_t id = 0;
        if (!item.GetItemValueA("ID", qVarID_int, &id))
            return qelReportFailure(kDeserialise, "cannot get " + dir + " pin ID");
        // A stored value decides the type by itself and DataType is read only without one, so the
        // pin and the value have the same type when the value is copied. For outputs a Value item
        // is not looked up.
        const qelVar hValue = input ? item.GetItemA("Value") : nullptr;
        int32_t type = 0;
        if (hValue)
            type = qvar_GetTypeID(hValue);
        else if (!item.GetItemValueA("DataType", qVarID_varid, &type))
            return qelReportFailure(kDeserialise, "cannot get " + dir + " pin data type");
        // The count is asked again for each entry because AddPin raises it during the loop.
        if (id < nPins(input))
        {
            CqPin pin;
            if (!GetPin(pin, id, input))
                return qelReportFailure(kDeserialise, "cannot get " + dir + " pin");
            // Only a real difference re-initialises the pin; one whose type already matches keeps
            // its content unless a stored value replaces it below.
            if (pin.GetTypeID() != type && !qvar_ReInit(pin.GetValue(), type))
                return qelReportFailure(kDeserialise, "cannot re-initialise " + dir + " pin type");
        }
        else
        {
            const qelVar hPinName = item.GetItemA("Name");
            const char* name = hPinName && qvar_IsType(hPinName, qVarID_string) ? qstr_GetText(hPinName) : nullptr;
            if (!name)
                return qelReportFailure(kDeserialise, "cannot get " + dir + " pin name");
            CqVar temp;
            // When no variable of the stored type can be created, AddPin is not called and the
            // index is -1, so both failures end in the one report below.
            const int index =
                temp.Create(type) ? AddPin(name, input ? QF_PIN_INPUT : QF_PIN_OUTPUT, temp.GetHandle()) : -1;
            if (index < 0)
                return qelReportFailure(kDeserialise, qelFormat("cannot add %s pin '%s' (%d/%d, type %s/%d) in filter '%s'",
                                                 dir.c_str(), name, id, qlist_nItems(hPinList),
                                                 qtype_NameOr(type, std::to_string(type)).c_str(), type,
                                                 GetFilterName()));
        }
        if (hValue)
        {
            // Pins are matched by position: an entry that skips IDs appended
            // this one at the next free index, and has no pin of its ID.
            CqPin pin;
            if (!GetPin(pin, id, input))
                return qelReportFailure(kDeserialise, "cannot get input pin");
            if (!qvar_CopyValue(pin.GetValue(), hValue))
                return qelReportFailure(kDeserialise, "cannot set input pin data value");
        }
    }
    return true;
}
