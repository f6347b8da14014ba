/*
 * Keeps the filter classes in a variable list shared through the host and builds filter records
 * from them. A class is either of type 1, an entry of registered function handles, or of type 2,
 * an entry of declarations and handler texts parsed from a script file. Entries are read mostly by
 * position, so the order in which their items are created is their layout. CreateFilter fills a
 * record, runs the class's create handler and counts script filters; DestroyFilter or ForgetFilter
 * takes the count back, and UnRegisterFilter refuses a class whose count is above zero.
 */
#include "graphlib/CqFilterFactory.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "graphlib/CqFilter.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "platform/RegularFile.h"
#include "sdk/CqFunc.h"
#include "sdk/CqList.h"
#include "sdk/CqStr.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// Positions of a class entry.
enum : int
{
    // These positions must follow the order in which RegisterFilter and LoadFilterScript create
    // the items. Positions 2 and up mean different things for the two class types, so the type at
    // position 1 has to be known before they are read.
    kEntryName = 0,
    kEntryType = 1,
    // Function class: handles of the registered functions.
    kFuncCreate = 2,
    kFuncRender = 3,
    kFuncOptions = 4,
    kFuncDestroy = 5,
    kFuncNotify = 6,
    // Script class: declarations and handler texts.
    kScriptFileName = 2,
    kScriptInputs = 3,
    kScriptOutputs = 4,
    kScriptOptions = 5,
    kScriptFilterData = 6,
    kScriptCreate = 7,
    kScriptRender = 8,
    kScriptOptionsText = 9,
    kScriptDestroy = 10,
    kScriptNotify = 11,
    kScriptFlags = 12,
    kScriptPinFlags = 13,
};

// Live filters of a script class, kept in its entry after the fourteen
// items of the file so that every plug-in sharing the list sees one count.
constexpr const char* kInstancesKey = "Instances";

// Returns false so that a failure is reported and returned in one statement. Callers with another
// return type discard that false with the comma operator and yield their own failure value.
bool Say(const std::string& prefix, const std::string& what)
{
    qelReportError(prefix + ":\r\n - " + what);
    return false;
}

// Adds the class prefix and the word error to the method name; Say prints its prefix as given.
bool Report(const char* op, const std::string& what)
{
    return Say(std::string("CqFilterFactory::") + op + " error", what);
}

// The number at the start of text, read as atol reads it; saturates.
long long AtoL(const std::string& text)
{
    // Leading white space is skipped and reading stops at the first character that is no digit: "
    // 12ab" gives 12, and text without a leading number gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The number after the first colon of a section header, held between 0 and the int32_t maximum:
// "INPUTS: 3" gives 3, while "INPUTS:" and "INPUTS: -2" give 0.
int32_t Count(const std::string& line)
{
    const size_t colon = line.find(':');
    const long long n = colon == std::string::npos ? 0 : AtoL(line.substr(colon + 1));
    // The limit is applied before the narrowing cast, which would otherwise turn 4294967297 into
    // 1.
    if (n > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

// Up to three comma-separated fields; nothing is trimmed, line ends are
// skipped and text after a third comma is dropped.
std::vector<std::string> SplitFields(const std::string& line)
{
    // The three fields exist from the start, so callers can index 0 to 2 without a size check;
    // missing fields are empty strings. "a,b" gives "a", "b" and "".
    std::vector<std::string> fields(3);
    size_t field = 0;
    for (char c : line)
    {
        if (c == ',')
        {
            // At the third comma field becomes 3 and the loop ends before fields[3] could be
            // written. A value in the last field therefore cannot contain a comma.
            if (++field == fields.size())
                break;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        fields[field] += c;
    }
    return fields;
}

// The match is case-sensitive and starts at the first character, so an indented keyword is not
// recognised. A line shorter than the keyword compares unequal.
bool StartsWith(const std::string& line, const char* keyword)
{
    return line.compare(0, std::char_traits<char>::length(keyword), keyword) == 0;
}

// Folds the letters a to z alone, so the result does not depend on the locale.
bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

// The lines of a file: bytes up to each line feed, carriage returns dropped;
// a last line without a line feed counts when it is not empty.
std::vector<std::string> SplitLines(const std::string& text)
{
    // Empty lines between line feeds are kept, because section counts and handler texts are
    // measured in lines: "a\r\n\nb" gives "a", "" and "b".
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : text)
    {
        if (c == '\n')
        {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // is gathered.
            line.clear();
            open = false;
            continue;
        }
        open = true;
        if (c != '\r')
            line += c;
    }
    if (open && !line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// Gives ExternVars references to the record's Options and FilterData.
bool ReferenceLists(qelVar hExtern, qelVar hRecord, const std::string& prefix)
{
    // The keys serve twice: as the names the script sees in ExternVars and as the names of the
    // record's own lists. Stops at the first list that cannot be referenced.
    for (const char* key : {"Options", "FilterData"})
    {
        const qelVar hItem = qlist_CreateItem(hExtern, qVarID_varlist, key);
        if (!hItem || !qvar_SetVarRef(hItem, qlist_GetItemA(hRecord, key)))
            return Say(prefix, std::string("call to SerVarRef failed for ") + key);
    }
    return true;
}
} // namespace

// False when the shared variable of that name is not a variable list; the factory is then left
// detached.
bool QelGraph::GetClassFactoryVar(CqFilterFactory& factory)
{
    return factory.Attach(qvar_GetSharedVar(kClassFactoryName));
}

// Registers a function class without a destroy function and with class flags 0. False means that
// the shared class list could not be attached.
bool QelGraph::RegisterFilterClass(const char* className, const char* createFunc, const char* renderFunc,
                                   const char* optionsFunc, const char* notifyFunc)
{
    CqFilterFactory factory;
    if (!GetClassFactoryVar(factory))
        return false;
    // A refused class (a name taken already) is reported by the factory and
    // leaves the plug-in's other classes registered.
    factory.RegisterFilter(className, createFunc, renderFunc, optionsFunc, nullptr, notifyFunc, 0);
    return true;
}

// Replaces an earlier attachment even when it fails: a handle that is no variable list leaves the
// factory detached, and the look-ups then report it as not initialised.
bool CqFilterFactory::Attach(qelVar hClassList)
{
    m_hList = qvar_IsType(hClassList, qVarID_varlist) ? hClassList : nullptr;
    return m_hList != nullptr;
}

// --- look-ups -----------------------------------------------------------------

int CqFilterFactory::FindClassA(const char* className) const
{
    if (!m_hList)
        return Say("CqFilterFactory::FindClassA", "filter factory is not initialised"), -1;
    if (!className)
        return -1;
    // The search is linear and case-sensitive. An entry that cannot be read ends it with a report
    // and -1, even if the class stands further back, so half-built entries must not stay in the
    // list.
    const int n = qlist_nItems(m_hList);
    const std::string wanted = className;
    for (int i = 0; i < n; ++i)
    {
        const qelVar hEntry = qlist_GetItemI(m_hList, i);
        if (!hEntry)
            return Report("FindClassA", "cannot get class entry"), -1;
        const qelVar hName = qlist_GetItemI(hEntry, kEntryName);
        const char* name = qvar_IsType(hName, qVarID_string) ? qstr_GetText(hName) : nullptr;
        if (!name)
            return Report("FindClassA", "cannot get class name"), -1;
        if (wanted == name)
            return i;
    }
    return -1;
}

// The result is the entry inside the shared list, not a copy, so it is good for as long as the
// class stays registered. A negative index is answered with null without asking the host.
qelVar CqFilterFactory::GetClassDefinition(int index) const
{
    if (!m_hList)
        return Say("CqFilterFactory::GetClassDefinition", "filter factory is not initialised"), nullptr;
    const qelVar hEntry = index < 0 ? nullptr : qlist_GetItemI(m_hList, index);
    if (!hEntry)
        Report("GetClassDefinition", "cannot get class entry");
    return hEntry;
}

qelVar CqFilterFactory::GetClassDefinition(const char* className) const
{
    const int index = FindClassA(className);
    return index < 0 ? nullptr : GetClassDefinition(index);
}

// Returns 0 on failure, which cannot be mistaken for a class registered here: those carry type 1
// or 2.
int32_t CqFilterFactory::GetClassType(int index) const
{
    if (!m_hList)
        return Say("CqFilterFactory::GetClassType", "filter factory is not initialised"), 0;
    const qelVar hEntry = index < 0 ? nullptr : qlist_GetItemI(m_hList, index);
    if (!hEntry)
        return Report("GetClassType", "cannot get class entry"), 0;
    int32_t type = 0;
    if (!qvar_GetValueEx(qlist_GetItemI(hEntry, kEntryType), qVarID_int, &type))
        return Report("GetClassType", "cannot get class type"), 0;
    return type;
}

int32_t CqFilterFactory::GetClassType(const char* className) const
{
    const int index = FindClassA(className);
    return index < 0 ? 0 : GetClassType(index);
}

// Reads the class type first and then one of the two positions: for the render handler that is 3
// in a function class and 8 in a script class. A function class yields the stored function handle,
// which is null without a report when an optional function was not given. A script class yields
// the string item inside the class entry itself, so the handle depends on the entry staying in
// place.
qelVar CqFilterFactory::GetHandler(const char* op, const char* className, int funcPos, int scriptPos) const
{
    const std::string prefix = std::string("CqFilterFactory::") + op;
    if (!m_hList)
        return Say(prefix, "filter factory is not initialised"), nullptr;
    const int index = FindClassA(className);
    if (index < 0)
        return Say(prefix, "class not found"), nullptr;
    const qelVar hEntry = qlist_GetItemI(m_hList, index);
    const int32_t type = GetClassType(index);
    if (type == 1)
    {
        const qelVar hItem = qlist_GetItemI(hEntry, funcPos);
        if (!hItem)
            return Say(prefix, "cannot retrieve class item"), nullptr;
        qelVar h = nullptr;
        if (!qvar_GetValueEx(hItem, qVarID_hvar, &h))
            return Say(prefix, "cannot retrieve function handle"), nullptr;
        return h;
    }
    if (type == 2)
    {
        const qelVar hItem = qlist_GetItemI(hEntry, scriptPos);
        if (!qvar_IsType(hItem, qVarID_string))
            return Say(prefix, "cannot retrieve script"), nullptr;
        return hItem;
    }
    return nullptr;
}

qelVar CqFilterFactory::GetCreateFunc(const char* className) const
{
    return GetHandler("GetCreateFunc", className, kFuncCreate, kScriptCreate);
}

qelVar CqFilterFactory::GetRenderFunc(const char* className) const
{
    return GetHandler("GetRenderFunc", className, kFuncRender, kScriptRender);
}

qelVar CqFilterFactory::GetOptionsFunc(const char* className) const
{
    return GetHandler("GetOptionsFunc", className, kFuncOptions, kScriptOptionsText);
}

// Null stands both for a class without a destroy function and for a failed look-up; DestroyFilter
// takes either as nothing to run.
qelVar CqFilterFactory::GetDestroyFunc(const char* className) const
{
    return GetHandler("GetDestroyFunc", className, kFuncDestroy, kScriptDestroy);
}

qelVar CqFilterFactory::GetNotifyFunc(const char* className) const
{
    return GetHandler("GetNotifyFunc", className, kFuncNotify, kScriptNotify);
}

// Replaces the contents of pOut with the class names in list order. A failure part of the way
// through leaves the names gathered so far in pOut.
bool CqFilterFactory::EnumerateClasses(CqList* pOut, bool includeHidden) const
{
    if (!pOut)
        return false;
    if (!m_hList)
        return Say("CqFilterFactory::EnumerateClasses", "filter factory is not initialised");
    if (!qvar_IsType(m_hList, qVarID_varlist))
        return Report("EnumerateClasses", "cannot get filter list");
    if (pOut->nItems() > 0)
        pOut->DelAll();
    const int n = qlist_nItems(m_hList);
    for (int i = 0; i < n; ++i)
    {
        const qelVar hEntry = qlist_GetItemI(m_hList, i);
        if (!hEntry)
            return Report("EnumerateClasses", "cannot class entry");
        const qelVar hName = qlist_GetItemI(hEntry, kEntryName);
        if (!qvar_IsType(hName, qVarID_string))
            return Report("EnumerateClasses", "cannot get class name");
        uint32_t flags = 0;
        // An entry without a readable ClassFlags item counts as having no flags and is therefore
        // listed.
        if (!qvar_GetValueEx(qlist_GetItemA(hEntry, "ClassFlags"), qVarID_uint, &flags))
            flags = 0;
        // Bit 0 of the class flags hides a class unless the caller asks for hidden ones.
        if (!includeHidden && (flags & 1u))
            continue;
        const qelVar hOut = pOut->CreateItem(qVarID_string, nullptr);
        if (!hOut)
            return Report("EnumerateClasses", "cannot create class name");
        if (!qvar_CopyValue(hOut, hName))
            return Report("EnumerateClasses", "cannot copy class name");
    }
    return true;
}

// Copies a variable into one already created with the same type, descending into nested lists.
// Names and order are kept, so the positions of a class entry hold in the copy as well.
bool CqFilterFactory::CopyHelper(qelVar hDest, qelVar hSrc)
{
    const char* prefix = "CqFilterFactory::CopyHelper";
    const int32_t type = qvar_GetTypeID(hSrc);
    // The contents of void and map variables are not copied. The destination item made by the
    // caller remains, so the items after it keep their positions.
    if (type == qVarID_void || type == qVarID_map)
        return true;
    if (type != qVarID_varlist)
        return qvar_CopyValue(hDest, hSrc) || Say(prefix, "call to CopyValue failed in default case");
    if (!qvar_IsType(hDest, qVarID_varlist))
        return Say(prefix, "cannot attach dest list");
    // The destination is emptied first, so a copy replaces and does not append. Items that must
    // survive have to be added after the call.
    if (!qlist_DelAll(hDest))
        return Say(prefix, "cannot attach dest list");
    const int n = qlist_nItems(hSrc);
    for (int i = 0; i < n; ++i)
    {
        const qelVar hItem = qlist_GetItemI(hSrc, i);
        if (!hItem)
            return Say(prefix, "cannot get src var");
        const char* name = qvar_GetName(hItem);
        // An empty name is passed as null, which makes the new item unnamed like its source.
        const qelVar hNew = qlist_CreateItem(hDest, qvar_GetTypeID(hItem), name && *name ? name : nullptr);
        if (!hNew)
            return Say(prefix, "cannot create dest var");
        if (!CopyHelper(hNew, hItem))
            return Say(prefix, "recursive call to CopyHelper failed");
    }
    return true;
}

// Returns 0 for an unknown class and also for a function class, whose entry has no Instances item.
uint32_t CqFilterFactory::nInstances(const char* className) const
{
    uint32_t n = 0;
    const int index = FindClassA(className);
    const qelVar hEntry = index < 0 ? nullptr : qlist_GetItemI(m_hList, index);
    return hEntry && qvar_GetValueEx(qlist_GetItemA(hEntry, kInstancesKey), qVarID_uint, &n) ? n : 0;
}

// Looks at the sign of delta alone: a negative value takes one away, other values add one. False
// when the class is gone or is a function class, which keeps no count.
bool CqFilterFactory::ChangeInstances(const char* className, int delta)
{
    const int index = FindClassA(className);
    const qelVar hItem = index < 0 ? nullptr : qlist_GetItemA(qlist_GetItemI(m_hList, index), kInstancesKey);
    uint32_t n = 0;
    if (!qvar_GetValueEx(hItem, qVarID_uint, &n))
        return false;
    // The count stops at 0; without the test an unsigned 0 less one would become 4294967295 and
    // the class would look in use.
    n = delta < 0 ? (n > 0 ? n - 1 : 0) : n + 1;
    return qvar_SetValueEx(hItem, qVarID_uint, &n);
}

// --- registration ---------------------------------------------------------------

bool CqFilterFactory::RegisterFilter(const char* className, const char* createFunc, const char* renderFunc,
                                     const char* optionsFunc, const char* destroyFunc, const char* notifyFunc,
                                     uint32_t classFlags)
{
    auto fail = [](const std::string& what) { return Say("CqFilterFactory::RegisterFilter", what); };
    if (!m_hList)
        return fail("filter factory is not initialised");
    if (!className)
        return fail("invalid class name");
    if (!createFunc)
        return fail("invalid CreateFunc name");
    if (!renderFunc)
        return fail("invalid RenderFunc name");
    // The name is checked before anything is created, so a refusal leaves the shared list as it
    // was.
    if (FindClassA(className) >= 0)
        return fail(std::string("class name '") + className + "' is taken");
    // The order of the slots is the entry layout from kFuncCreate to kFuncNotify, positions 2 to
    // 6.
    struct Slot
    {
        const char* key;
        const char* name;
        const char* role;
        qelVar handle = nullptr;
    } slots[] = {{"hCreateFunc", createFunc, "Create"},
                 {"hRenderFunc", renderFunc, "Render"},
                 {"hOptionsFunc", optionsFunc, "Options"},
                 {"hDestroyFunc", destroyFunc, "Destroy"},
                 {"hNotifyFunc", notifyFunc, "Notify"}};
    // The functions are looked up before the entry exists, so a missing one needs no clean-up.
    for (Slot& s : slots)
    {
        // Create and render are always looked up; the others when given.
        const bool required = &s == &slots[0] || &s == &slots[1];
        if (!required && (!s.name || !*s.name))
            continue;
        s.handle = qfunc_GetFunc(s.name);
        if (!s.handle)
            return fail(std::string("cannot get ") + s.role + " function handle");
    }
    // From here on the entry is in the shared list, and a failure must remove it through undo. An
    // entry left without a name would stop FindClassA before it reached the classes behind it.
    qelVar hEntry = qlist_CreateItem(m_hList, qVarID_varlist, nullptr);
    if (!hEntry)
        return fail("cannot create class entry");
    auto undo = [&](const std::string& what)
    {
        qvar_Delete(&hEntry);
        return fail(what);
    };
    const qelVar hName = qlist_CreateItem(hEntry, qVarID_string, "ClassName");
    if (!hName || !qstr_SetText(hName, className))
        return undo("cannot set class name");
    const int32_t type = 1;
    const qelVar hType = qlist_CreateItem(hEntry, qVarID_int, "ClassType");
    if (!hType || !qvar_SetValueEx(hType, qVarID_int, &type))
        return undo("cannot set class type");
    // Null handles are stored too, so that an omitted function still takes its position: without
    // an options function position 4 holds null and the destroy function stays at 5.
    for (Slot& s : slots)
    {
        const qelVar h = qlist_CreateItem(hEntry, qVarID_hvar, s.key);
        if (!h || !qvar_SetValueEx(h, qVarID_hvar, &s.handle))
            return undo(std::string("cannot set ") + s.role + " function handle");
    }
    const qelVar hFlags = qlist_CreateItem(hEntry, qVarID_uint, "ClassFlags");
    if (!hFlags || !qvar_SetValueEx(hFlags, qVarID_uint, &classFlags))
        return undo("cannot set ClassFlags value");
    qelWriteToLog(std::string("CqFilterFactory::RegisterFilter - filter '") + className + "' registered OK");
    return true;
}

// Parses the file into a temporary list and copies the result into the shared list once the name
// is known to be free. A file that fails to load or a taken name thus leaves the shared list
// unchanged.
bool CqFilterFactory::RegisterFilterScript(const char* path)
{
    auto fail = [](const std::string& what) { return Say("CqFilterFactory::RegisterFilterScript", what); };
    if (!m_hList)
        return fail("filter factory is not initialised");
    if (!qvar_IsType(m_hList, qVarID_varlist))
        return fail("cannot get filter list");
    CqList temp;
    if (!temp.GetHandle() || !LoadFilterScript(path, temp.GetHandle()))
        return fail("call to LoadFilterScript failed");
    const qelVar hName = temp.GetItemI(kEntryName);
    const char* text = qvar_IsType(hName, qVarID_string) ? qstr_GetText(hName) : nullptr;
    // LoadFilterScript does not insist on a CLASSNAME line, so a null name is refused here and an
    // empty one just below.
    if (!text)
        return fail("call to cannot get class name");
    const std::string name = text;
    if (name.empty())
        return fail("invalid class name");
    if (FindClassA(name.c_str()) >= 0)
        return fail("class name '" + name + "' is taken\r\n - request failed for script '" + path + "'");
    qelVar hEntry = qlist_CreateItem(m_hList, qVarID_varlist, nullptr);
    if (!hEntry)
        return fail("cannot create class entry");
    const uint32_t none = 0;
    if (!CopyHelper(hEntry, temp.GetHandle()))
    {
        qvar_Delete(&hEntry);
        return fail("cannot copy filter definition");
    }
    // The count is added after the copy because CopyHelper empties its destination first. It lands
    // at position 14, behind positions 0 to 13 that come from the file.
    const qelVar hCount = qlist_CreateItem(hEntry, qVarID_uint, kInstancesKey);
    if (!hCount || !qvar_SetValueEx(hCount, qVarID_uint, &none))
    {
        qvar_Delete(&hEntry);
        return fail("cannot create class entry");
    }
    qelWriteToLog("CqFilterFactory::RegisterFilterScript - filter '" + name + "' registered OK for script '" +
                  path + "'");
    return true;
}

bool CqFilterFactory::UnRegisterFilter(const char* className)
{
    auto fail = [](const std::string& what) { return Say("CqFilterFactory::UnRegisterFilter", what); };
    if (!m_hList)
        return fail("filter factory is not initialised");
    const int index = FindClassA(className);
    if (index < 0)
        return fail("class name not found");
    // Filters of a script class hold handles of the string items in this entry, which CreateFilter
    // stored as their render, options and notify scripts. Deleting the entry while such filters
    // live would leave those handles dangling.
    if (const uint32_t n = nInstances(className); n > 0)
        return fail("class '" + std::string(className) + "' is in use by " + std::to_string(n) +
                    " filter(s)");
    return qlist_DelItemI(m_hList, index) || fail("cannot delete filter");
}

// --- filter script files ----------------------------------------------------------

bool CqFilterFactory::ParseDeclaration(const std::string& line, qelVar hList)
{
    // The fields are name, type and an optional initial value. They are not trimmed, so in "a, b"
    // the type looked up is " b" with its leading space.
    const std::vector<std::string> f = SplitFields(line);
    const int32_t type = qtype_GetID(f[1].c_str());
    // Type ID 0 means the name is unknown. No item is created, so the next declaration takes the
    // position this one would have had.
    if (type == 0)
        return Report("ParseDeclaration", "unrecognised variable type '" + f[1] + "'");
    const qelVar hItem = qlist_CreateItem(hList, type, f[0].empty() ? nullptr : f[0].c_str());
    if (!hItem)
        return Report("ParseDeclaration", "cannot create variable");
    // When the value is refused the item stays in the list, since it was created before the value
    // was set.
    if (!f[2].empty() && !qvar_SetValueText(hItem, f[2].c_str()))
        return Report("ParseDeclaration", "cannot set variable value");
    return true;
}

bool CqFilterFactory::ParsePinFlags(const std::string& line, qelVar hPinFlags)
{
    // For a line "PASSTHROUGH,1,0" the entry gets PinIndex 1, PinDir output and FlagParam 0; the
    // direction is fixed and not read from the line.
    const std::vector<std::string> f = SplitFields(line);
    if (!EqualNoCase(f[0], "PASSTHROUGH"))
    {
        Report("ParsePinFlags", "unrecognised pin flag type '" + f[0] + "'");
        // An unknown flag type is reported but counts as skipped, not as a failure.
        return true;
    }
    const int32_t values[4] = {QF_PINFLAG_PASSTHROUGH, static_cast<int32_t>(AtoL(f[1])), QF_PIN_OUTPUT,
                               static_cast<int32_t>(AtoL(f[2]))};
    // The keys stand in the order that CqFilter documents for its pin flag entries.
    const char* keys[4] = {"FlagType", "PinIndex", "PinDir", "FlagParam"};
    qelVar hEntry = qlist_CreateItem(hPinFlags, qVarID_varlist, nullptr);
    bool ok = hEntry != nullptr;
    for (int i = 0; ok && i < 4; ++i)
    {
        const qelVar h = qlist_CreateItem(hEntry, qVarID_int, keys[i]);
        ok = h && qvar_SetValueEx(h, qVarID_int, &values[i]);
    }
    if (!ok)
    {
        // Removes an entry that lacks some of its four items, so that the list holds complete
        // entries.
        if (hEntry)
            qvar_Delete(&hEntry);
        return Report("ParsePinFlags", "cannot create pin flag item");
    }
    return true;
}

// Creates the fourteen items of a script class first, in the order of the kScript positions, and
// then fills them from the file. hList must come in empty, or the items land at the wrong
// positions. Lines that open no known section or block are ignored, and a bad declaration is
// reported without failing the load. A failure leaves hList partly filled.
bool CqFilterFactory::LoadFilterScript(const char* path, qelVar hList)
{
    auto fail = [](const std::string& what) { return Say("CqFilterFactory::LoadFilterScript", what); };
    if (!qvar_IsType(hList, qVarID_varlist))
        return fail("cannot attach filter list");
    auto create = [hList](int32_t type, const char* key) { return qlist_CreateItem(hList, type, key); };
    const qelVar hName = create(qVarID_string, "ClassName");
    if (!hName)
        return fail("cannot create class name");
    const int32_t two = 2;
    const qelVar hType = create(qVarID_int, "ClassType");
    if (!hType || !qvar_SetValueEx(hType, qVarID_int, &two))
        return fail("cannot set class type");
    const qelVar hFile = create(qVarID_string, "FileName");
    if (!hFile || !qstr_SetText(hFile, path ? path : ""))
        return fail("cannot set file name");
    qelVar lists[4] = {};
    const char* listKeys[4] = {"InputPins", "OutputPins", "Options", "FilterData"};
    const char* listWhat[4] = {"input pins", "output pins", "options", "filter data"};
    for (int i = 0; i < 4; ++i)
        if (!(lists[i] = create(qVarID_varlist, listKeys[i])))
            return fail(std::string("cannot create ") + listWhat[i]);
    // Handler texts are gathered here and stored after the last line. Two blocks with the same
    // keyword are joined in file order.
    struct Block
    {
        const char* keyword;
        const char* key;
        qelVar handle = nullptr;
        std::string text;
    } blocks[] = {{"ON_CREATE", "OnCreate", nullptr, {}},
                  {"ON_RENDER", "OnRender", nullptr, {}},
                  {"ON_OPTIONS", "OnOptions", nullptr, {}},
                  {"ON_DESTROY", "OnDestroy", nullptr, {}},
                  {"ON_NOTIFY", "OnNotify", nullptr, {}}};
    for (Block& b : blocks)
        if (!(b.handle = create(qVarID_string, b.key)))
            return fail(std::string("cannot create ") + b.keyword + " handler");
    const qelVar hFlags = create(qVarID_uint, "Flags");
    const uint32_t zero = 0;
    if (!hFlags || !qvar_SetValueEx(hFlags, qVarID_uint, &zero))
        return fail("cannot create filter flags");
    const qelVar hPinFlags = create(qVarID_varlist, "PinFlags");
    if (!hPinFlags)
        return fail("cannot create PinFlags list");

    std::string text, refusal;
    // A null path leaves refusal empty and so gets the general message; otherwise the reader's own
    // reason is reported when it gives one.
    if (!path || !platform::ReadRegularFile(path, text, refusal))
        return fail(refusal.empty() ? "cannot open script file" : refusal);
    const std::vector<std::string> lines = SplitLines(text);

    struct Section
    {
        const char* keyword;
        qelVar list;
    } sections[] = {{"INPUTS:", lists[0]},
                    {"OUTPUTS:", lists[1]},
                    {"OPTIONS:", lists[2]},
                    {"FILTERDATA:", lists[3]},
                    {"PINFLAGS:", hPinFlags}};
    // Sections and blocks move i on past the lines they consume, so the loop has to run by index.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (StartsWith(line, "CLASSNAME:"))
        {
            // The text after the colon is taken untrimmed: "CLASSNAME: A" names the class " A".
            // The last such line wins.
            qstr_SetText(hName, line.substr(line.find(':') + 1).c_str());
            continue;
        }
        if (StartsWith(line, "FLAGS:"))
        {
            // The number is read as decimal, so "0x10" gives 0, and the cast wraps a negative one:
            // -1 becomes 4294967295. Without a FLAGS line the value stays 0.
            const auto flags = static_cast<uint32_t>(AtoL(line.substr(line.find(':') + 1)));
            if (!qvar_SetValueEx(hFlags, qVarID_uint, &flags))
                return fail("cannot set 'Flags' value");
            continue;
        }
        bool handled = false;
        for (const Section& s : sections)
        {
            if (!StartsWith(line, s.keyword))
                continue;
            handled = true;
            const int32_t n = Count(line);
            // Takes the announced number of lines whatever they contain, blank ones included, or
            // fewer when the file ends first. With "INPUTS: 2" the next two lines are declarations
            // and scanning resumes at the third.
            for (int32_t k = 0; k < n && i + 1 < lines.size(); ++k)
            {
                ++i;
                // The results are ignored because the parsers have already reported a bad line,
                // and the remaining lines of the section should still be read.
                if (s.list == hPinFlags)
                    ParsePinFlags(lines[i], hPinFlags);
                else
                    ParseDeclaration(lines[i], s.list);
            }
            break;
        }
        if (handled)
            continue;
        for (Block& b : blocks)
        {
            if (!StartsWith(line, b.keyword))
                continue;
            // The handler runs to the first line that begins with END, or to the end of the file.
            // That line is consumed and not stored. A handler line that itself begins with END in
            // the first column would close the block.
            while (++i < lines.size() && !StartsWith(lines[i], "END"))
                b.text += lines[i] + "\n";
            break;
        }
    }
    // A handler missing from the file leaves its item as created, so its position exists and
    // GetHandler can return it.
    for (Block& b : blocks)
        if (!b.text.empty() && !qstr_SetText(b.handle, b.text.c_str()))
            return fail(std::string("cannot create ") + b.keyword + " handler");
    return true;
}

// --- creation and destruction -------------------------------------------------------

bool CqFilterFactory::CreateFilter(qelVar hRecord, const char* className, CqGraph& graph, uint32_t uid)
{
    // Creates the sixteen items of the record in the order in which CqFilter reads them, so
    // hRecord must come in empty and a new item needs a matching change there. A failure leaves
    // the record partly filled, for the caller to dispose of.
    auto fail = [](const std::string& what) { return Report("CreateFilter", what); };
    if (FindClassA(className) < 0)
        return fail(std::string("invalid class name '") + (className ? className : "") + "'");
    if (!qvar_IsType(hRecord, qVarID_varlist))
        return fail("cannot attach filter");
    // A null value creates the item without setting it, which is how the empty lists are made.
    auto setItem = [hRecord](int32_t typeId, const char* key, const void* value)
    {
        const qelVar h = qlist_CreateItem(hRecord, typeId, key);
        return h && (!value || qvar_SetValueEx(h, typeId, value));
    };
    const uint32_t version = 1;
    if (!setItem(qVarID_uint, "FilterVersion", &version))
        return fail("cannot set filter version");
    // GetUID answers 0 when the graph's counter cannot advance; a filter
    // with UID 0 could never be found or connected.
    const uint32_t filterUID = uid ? uid : graph.GetUID();
    if (filterUID == 0 || !setItem(qVarID_uint, "UID", &filterUID))
        return fail("cannot set filter UID");
    const qelVar hClass = qlist_CreateItem(hRecord, qVarID_string, "ClassName");
    if (!hClass || !qstr_SetText(hClass, className))
        return fail("cannot set class name");
    const int32_t type = GetClassType(className);
    if (type == 0)
        return fail("invalid class type");
    if (!setItem(qVarID_int, "ClassType", &type))
        return fail("cannot set class type");
    // The filter name is the part of the class name after the last dot: "A.B.Blur" gives "Blur". A
    // name that ends in a dot is kept whole, as nothing would be left.
    std::string filterName = className;
    const size_t dot = filterName.rfind('.');
    if (dot != std::string::npos && dot + 1 < filterName.size())
        filterName = filterName.substr(dot + 1);
    const qelVar hName = qlist_CreateItem(hRecord, qVarID_string, "FilterName");
    if (!hName || !qstr_SetText(hName, filterName.c_str()))
        return fail("cannot set filter name");
    const uint32_t flags = 0;
    if (!setItem(qVarID_uint, "Flags", &flags))
        return fail("cannot set flags");
    qelVar hGraph = graph.GetHandle();
    if (!setItem(qVarID_hvar, "hGraph", &hGraph))
        return fail("cannot set graph handle in filter");
    if (!setItem(qVarID_varlist, "IPins", nullptr))
        return fail("cannot create IPins");
    if (!setItem(qVarID_varlist, "OPins", nullptr))
        return fail("cannot create OPins");
    qelVar hRender = GetRenderFunc(className);
    if (!hRender)
        return fail("cannot retrieve render func");
    if (type != 1 && type != 2)
        return fail("unsupported class type");
    // Both class types fill the same three record positions, 9 to 11. The item names tell whether
    // the handle is a function or a script text.
    const bool script = type == 2;
    if (!setItem(qVarID_hvar, script ? "hRenderScript" : "hRenderFunc", &hRender))
        return fail(script ? "cannot store render script" : "cannot store render func");
    // A function class may have no options or notify function; the null is stored without a
    // complaint, whereas a missing render handler refuses the filter.
    qelVar hOptions = GetOptionsFunc(className);
    if (!setItem(qVarID_hvar, script ? "hOptionsScript" : "hOptionsFunc", &hOptions))
        return fail(script ? "cannot store options script" : "cannot store options func");
    qelVar hNotify = GetNotifyFunc(className);
    if (!setItem(qVarID_hvar, script ? "hNotifyScript" : "hNotifyFunc", &hNotify))
        return fail(script ? "cannot store notify script" : "cannot store notify func");
    if (!setItem(qVarID_varlist, "Options", nullptr))
        return fail("cannot create options");
    if (!setItem(qVarID_varlist, "FilterData", nullptr))
        return fail("cannot create filter data");
    const int32_t rect[4] = {0, 0, 0, 0};
    if (!setItem(qVarID_rect32, "DisplayRect", rect))
        return fail("cannot create display rect");
    if (!setItem(qVarID_varlist, "PinFlags", nullptr))
        return fail("cannot create PinFlags list");

    // The record now has all its items, which the create handler needs because it works on the
    // record through its handle.
    bool hasOptions = false;
    if (!script)
    {
        // The arguments match the prototype made by LoadCreateFunction: the filter handle at 0 and
        // the flags at 1, with a bool result.
        CqFunc create;
        if (!create.Attach(GetCreateFunc(className)))
            return fail("cannot retrieve create func");
        qelVar self = hRecord;
        if (!create.SetArgValue(0, qVarID_hvar, &self))
            return fail("cannot set create func arg 0");
        if (!create.SetArgValue(1, qVarID_uint, &flags))
            return fail("cannot set create func arg 1");
        if (!create.Execute2(nullptr, nullptr))
            return fail("call to filter create function failed");
        // A call that could not run and a handler that ran and answered false are separate
        // failures; both refuse the filter.
        bool created = false;
        if (!create.rval.GetValueEx(qVarID_bool, &created))
            return fail("cannot get filter creation function return value");
        if (!created)
            return fail("call to filter create function returned false");
        hasOptions = hOptions != nullptr;
    }
    else if (!CreateScriptPart(hRecord, className, hasOptions))
        return false;

    CqFilter filter;
    if (!filter.Attach(hRecord))
        return fail("cannot attach filter");
    // Tested after the create handler has run, because the handler may have added items to the
    // Options list. Either an options handler or a filled list is enough for the flag.
    if ((hasOptions || qlist_nItems(filter.GetOptionsList()) > 0) && !filter.AddFlags(QF_FLAG_HAS_OPTIONS))
        return fail("cannot set flags");
    // Counted as the last step, so a creation that failed earlier does not leave the class marked
    // as in use.
    if (script && !ChangeInstances(className, +1))
        return fail("cannot count filter of class");
    return true;
}

// The script class half of CreateFilter: copies the declarations into the record, adds the pins,
// runs the create script and sets hasOptions when the options script has text. The record must
// already have its items. Reports carry CreateFilter's name.
bool CqFilterFactory::CreateScriptPart(qelVar hRecord, const char* className, bool& hasOptions)
{
    auto fail = [](const std::string& what) { return Report("CreateFilter", what); };
    auto refuse = [](const std::string& what) { return Say("CqFilterFactory::CreateFilter", what); };
    const qelVar hEntry = GetClassDefinition(className);
    if (!hEntry)
        return fail("cannot retrieve class definition");
    // The rows stand in the order in which the handles are unpacked after the loop; the two must
    // change together.
    const struct
    {
        int pos;
        const char* what;
    } declared[] = {{kScriptInputs, "input pins"},
                    {kScriptOutputs, "output pins"},
                    {kScriptOptions, "options"},
                    {kScriptFilterData, "filter data"},
                    {kScriptPinFlags, "pin flags"}};
    // The lists are all checked before the first copy, so a malformed class entry is refused
    // before its declarations reach the record.
    qelVar lists[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        lists[i] = qlist_GetItemI(hEntry, declared[i].pos);
        if (!qvar_IsType(lists[i], qVarID_varlist))
            return refuse(std::string("cannot attach ") + declared[i].what);
    }
    const qelVar hInputs = lists[0], hOutputs = lists[1], hOptions = lists[2], hData = lists[3],
                 hPinFlags = lists[4];
    // An empty list needs no copy because CreateFilter has already made an empty one in the
    // record.
    if (qlist_nItems(hOptions) > 0 && !qvar_CopyValue(qlist_GetItemA(hRecord, "Options"), hOptions))
        return refuse("cannot copy options list");
    // Goes through CopyHelper, which accepts void and map items by creating them without contents.
    if (qlist_nItems(hData) > 0 && !CopyHelper(qlist_GetItemA(hRecord, "FilterData"), hData))
        return refuse("cannot copy FilterData");
    if (qlist_nItems(hPinFlags) > 0 && !qvar_CopyValue(qlist_GetItemA(hRecord, "PinFlags"), hPinFlags))
        return refuse("cannot copy PinFlags list");

    CqFilter filter;
    if (!filter.Attach(hRecord))
        return fail("cannot attach filter for script filter pin creation");
    // Pins are added in the order of their declarations because a pin's ID is its position, and
    // the PinIndex of a pin flag counts on it. The declared item serves as the template of the
    // pin.
    for (const auto& [hList, dir] : {std::pair{hInputs, QF_PIN_INPUT}, std::pair{hOutputs, QF_PIN_OUTPUT}})
    {
        const int n = qlist_nItems(hList);
        for (int i = 0; i < n; ++i)
        {
            const qelVar hItem = qlist_GetItemI(hList, i);
            filter.AddPin(qvar_GetName(hItem), dir, hItem);
        }
    }

    const qelVar hCreate = GetCreateFunc(className);
    if (!hCreate)
        return fail("cannot retrieve create script");
    if (!qvar_IsType(hCreate, qVarID_string))
        return fail("cannot attach create script");
    const char* text = qstr_GetText(hCreate);
    if (text && *text)
    {
        // Works on a copy, so the text stays valid even if the running script changes the class
        // entry it came from.
        const std::string scriptText = text;
        CqList options;
        const qelVar hExtern = options.CreateItem(qVarID_varlist, "ExternVars");
        if (!hExtern)
            return fail("create script failed");
        for (const char* key : {"Options", "FilterData"})
        {
            const qelVar hRef = qlist_CreateItem(hExtern, qVarID_varlist, key);
            if (!hRef || !qvar_SetVarRef(hRef, qlist_GetItemA(hRecord, key)))
                return fail(std::string("call to SerVarRef failed for ") + key);
        }
        // Input and output pins go into the same ExternVars list under their own names, next to
        // Options and FilterData. A pin without a value stops the creation.
        for (bool input : {true, false})
        {
            const std::string dir = input ? "input" : "output";
            const int n = input ? filter.nIPins() : filter.nOPins();
            for (int id = 0; id < n; ++id)
            {
                CqPin pin;
                if (!(input ? filter.GetIPin(pin, id) : filter.GetOPin(pin, id)))
                    return fail("cannot retrieve " + dir + " pin for script");
                if (!pin.GetValue())
                    return fail("cannot get " + dir + " pin value for script");
                // The item is created with the type of the pin's value so that it can stand as a
                // reference to it.
                const qelVar hRef = qlist_CreateItem(hExtern, qvar_GetTypeID(pin.GetValue()), pin.GetName());
                if (!hRef || !qvar_SetVarRef(hRef, pin.GetValue()))
                    return fail("cannot reference " + dir + " pin for script");
            }
        }
        CqVar rval;
        if (!rval.Create(qVarID_int64))
            return fail("create script failed");
        qelVar hRval = rval.GetHandle();
        if (!qs_Execute(scriptText.c_str(), options.GetHandle(), &hRval))
            return fail("create script failed");
        int64_t result = 0;
        if (!qvar_GetValueEx(rval.GetHandle(), qVarID_int64, &result))
            return fail("cannot get filter creation script return value");
        // A create script signals success with 0, the reverse of a create function, which returns
        // true.
        if (result != 0)
            return fail("call to filter create script returned false");
    }

    const qelVar hOptionsScript = GetOptionsFunc(className);
    if (!hOptionsScript)
        return fail("cannot retrieve options script");
    const char* optionsText = qstr_GetText(hOptionsScript);
    // The options script item exists for script classes even when the file has no such block, so
    // the text decides and not the handle.
    hasOptions = optionsText && *optionsText;
    return true;
}

// Takes the filter out of its class's count without running a handler. DestroyFilter calls it too,
// so using both on one filter would subtract twice. Function classes keep no count and are passed
// over.
void CqFilterFactory::ForgetFilter(const CqFilter& filter)
{
    if (filter.IsAttached() && filter.GetClassType() == 2)
        ChangeInstances(filter.GetClassName(), -1);
}

// Runs the destroy handler but leaves the record to the caller. Having nothing to run counts as
// success.
bool CqFilterFactory::DestroyFilter(CqFilter& filter)
{
    if (!filter.IsAttached())
        return Report("DestroyFilter", "filter is not initialised");
    const char* className = filter.GetClassName();
    const int32_t type = filter.GetClassType();
    // Forget the filter before anything can fail: the caller deletes the
    // record whatever the handler does.
    ForgetFilter(filter);
    // A filter of a function class can outlive its class, because such classes are not counted
    // when they are unregistered. There is then no handler left to call.
    if (FindClassA(className) < 0)
        return true;
    const qelVar hDestroy = GetDestroyFunc(className);
    if (!hDestroy)
        return true;
    if (type == 1)
    {
        CqFunc destroy;
        qelVar self = filter.GetHandle();
        if (!destroy.Attach(hDestroy))
            return Report("DestroyFilter", "cannot attach destroy function");
        if (!destroy.SetArgValue(0, qVarID_hvar, &self))
            return Report("DestroyFilter", "cannot set destroy function arg");
        if (!destroy.Execute2(nullptr, nullptr))
            return Report("DestroyFilter", "destroy function failed");
        return true;
    }
    if (type != 2)
        return Report("DestroyFilter", "unknown class type");
    const char* text = qvar_IsType(hDestroy, qVarID_string) ? qstr_GetText(hDestroy) : nullptr;
    if (!text)
        return Report("DestroyFilter", "cannot attach destroy script");
    // An empty destroy script means that the class has nothing to do here.
    if (!*text)
        return true;
    const std::string scriptText = text;
    CqList options;
    const qelVar hExtern = options.CreateItem(qVarID_varlist, "ExternVars");
    // The destroy script sees Options and FilterData but no pins, unlike the create script.
    if (!hExtern || !ReferenceLists(hExtern, filter.GetHandle(), "CqFilterFactory::DestroyFilter error"))
        return false;
    // No variable is passed for the result, so the script's return value has no effect; a failure
    // to execute is what gets reported.
    if (!qs_Execute(scriptText.c_str(), options.GetHandle(), nullptr))
        return Report("DestroyFilter", "destroy script failed");
    return true;
}

// Declares the prototype that CreateFilter relies on: it sets argument 0 as the filter handle and
// argument 1 as the flags, and reads a bool result. A change here needs the same change there.
void QelGraph::LoadCreateFunction(const char* name, const char* proc)
{
    CqList proto;
    proto.CreateItem(qVarID_hvar, "hFilter");
    proto.CreateItem(qVarID_uint, "Flags");
    qfunc_Load(name, proc, qVarID_bool, proto.GetHandle());
}

// Declares a handler whose sole argument is the filter handle, the form in which DestroyFilter
// calls a destroy function. The caller chooses the return type.
void QelGraph::LoadFilterFunction(const char* name, const char* proc, int32_t returnTypeId)
{
    CqList proto;
    proto.CreateItem(qVarID_hvar, "hFilter");
    qfunc_Load(name, proc, returnTypeId, proto.GetHandle());
}
