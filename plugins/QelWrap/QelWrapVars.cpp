// Variables and variable lists. The variable functions read their arguments
// straight from the list: an unreadable one stays zero or null and the host
// call decides.
#include <cstring>

#include "QelWrap.h"

namespace qelwrap
{
namespace
{
// The result of Get is dropped on purpose here: h starts as null and stays so when the read fails.
// Callers that cannot go on without a variable, such as var_GetType and var_IsType, test the
// handle themselves.
qelVar HandleArg(const Call& c, int index)
{
    qelVar h = nullptr;
    c.Get(index, qVarID_hvar, &h);
    return h;
}

// A new or found shared variable, or a failure when the host gives none.
bool AnswerShared(const Call& c, qelVar h)
{
    if (!h)
        return c.Fail("call to API func failed");
    return c.Answer(qVarID_hvar, h);
}

// The list of a list function: the argument list, then hList (item 0).
bool ListArg(const Call& c, qelVar& hList)
{
    if (!c.args)
        return c.Fail("cannot get arg list");
    if (!c.Get(0, qVarID_hvar, &hList))
        return c.Fail("cannot get arg value");
    // Get can succeed on an argument that holds a null handle, so the handle is tested apart from
    // the read. The look functions of OnList therefore get a list that is not null.
    if (!hList)
        return c.Fail("cannot attach list");
    return true;
}

// Adds the common prefix, so that the list functions pass just their short name: "nItems" becomes
// "Ext_list_nItems".
Call ListCall(qelVar rval, qelVar args, const char* name)
{
    return Call{rval, args, std::string("Ext_list_") + name};
}
} // namespace

// The type id must be readable, otherwise nothing is created. The name is handed to the host as
// Text returns it, null included.
bool var_Create(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_Create"};
    int32_t typeId = 0;
    if (!c.Get(0, qVarID_varid, &typeId))
        return false;
    return AnswerShared(c, qvar_CreateShared(typeId, c.Text(1)));
}

bool var_GetSharedVar(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_GetSharedVar"};
    const char* name = c.Text(0);
    // A null or empty name is not looked up at all; the null handle then takes the failure path of
    // AnswerShared.
    return AnswerShared(c, name && *name ? qvar_GetSharedVar(name) : nullptr);
}

bool var_Delete(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_Delete"};
    qelVar h = HandleArg(c, 0);
    // The host wants the address of a handle. It gets that of the local h, so what it writes there
    // does not reach the argument list.
    return c.Answer(qVarID_bool, qvar_Delete(&h));
}

bool var_SetValueA(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_SetValueA"};
    const char* text = c.Text(1);
    // Null text is turned into an empty string, so an unreadable argument 1 sets the variable from
    // "" instead of passing null to the host.
    return c.Answer(qVarID_bool, qvar_SetValueText(HandleArg(c, 0), text ? text : ""));
}

bool var_EditUI(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_EditUI"};
    uint32_t flags = 0;
    c.Get(2, qVarID_uint, &flags);
    const char* prompt = c.Text(1);
    return c.Answer(qVarID_bool, qvar_EditUI(HandleArg(c, 0), prompt ? prompt : "", flags, HandleArg(c, 3)));
}

// A refused copy is not an error of the call: rval is set to a null handle first, and if
// qvar_CopyValue then fails the function still returns true with that null in place. The script
// has to test the returned handle. On success the null is overwritten with the destination handle.
bool var_CopyValue(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_CopyValue"};
    qelVar none = nullptr;
    if (!c.Set(qVarID_hvar, &none))
        return c.Fail("cannot set rval");
    qelVar hDest = nullptr, hSrc = nullptr;
    if (!c.Get(0, qVarID_hvar, &hDest))
        return c.Fail("invalid dest handle");
    if (!c.Get(1, qVarID_hvar, &hSrc))
        return c.Fail("invalid src handle");
    if (!qvar_CopyValue(hDest, hSrc))
        return true;
    return c.Set(qVarID_hvar, &hDest) || c.Fail("cannot set rval (2)");
}

bool var_GetName(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_GetName"};
    return c.SetText(qvar_GetName(HandleArg(c, 0))) || c.Fail("cannot set rval");
}

bool var_GetType(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_GetType"};
    qelVar h = HandleArg(c, 0);
    // A null handle ends the call before the host is asked for a type, and rval is left unset by
    // this function.
    if (!h)
        return false;
    return c.Answer(qVarID_varid, qvar_GetTypeID(h));
}

bool var_IsType(qelVar rval, qelVar args)
{
    const Call c{rval, args, "var_IsType"};
    qelVar h = HandleArg(c, 0);
    int32_t typeId = 0;
    // The test of h comes first, so the type id is not read when there is no variable to compare
    // it with.
    if (!h || !c.Get(1, qVarID_varid, &typeId))
        return false;
    return c.Answer(qVarID_bool, qvar_IsType(h, typeId));
}

// --- lists ---

// A list call: the list (argument 0) and what read(c, ...) takes from the
// further arguments; the answer of typeId is look(list, ...). An argument
// that cannot be read fails the call.
template <typename Read, typename Look>
bool OnList(qelVar rval, qelVar args, const char* op, int32_t typeId, Read read, Look look)
{
    const Call c = ListCall(rval, args, op);
    qelVar hList = nullptr;
    if (!ListArg(c, hList))
        return false;
    // This lambda is the "answer" the readers call with the values they have read. It puts the
    // list in front, so a name gives look(hList, name) and a type with a name gives look(hList,
    // typeId, name). A reader that fails does not call it, so look has not touched the list by
    // then.
    return read(c, [&](auto... more) { return c.Answer(typeId, look(hList, more...)); });
}

// The readers of the further arguments: none, an item's name, index or
// handle (argument 1), or a type and a name (arguments 1 and 2).
constexpr auto kNoArg = [](const Call&, auto answer) { return answer(); };

// Only a null text fails here. An empty name is passed on, and the look function decides what it
// means: list_FindItemA answers -1, list_ItemExists answers false.
constexpr auto kNameArg = [](const Call& c, auto answer)
{
    const char* name = c.Text(1);
    return name ? answer(name) : c.Fail("cannot get arg value");
};

// TypeId tells Get what to store and T is where it is stored, so the two must match, as qVarID_int
// does with int32_t and qVarID_hvar with qelVar.
template <int32_t TypeId, typename T>
constexpr auto kValueArg = [](const Call& c, auto answer)
{
    T value{};
    return c.Get(1, TypeId, &value) ? answer(value) : c.Fail("cannot get arg value");
};

constexpr auto kTypeAndNameArgs = [](const Call& c, auto answer)
{
    int32_t typeId = 0;
    const char* name = c.Text(2);
    if (!c.Get(1, qVarID_varid, &typeId) || !name)
        return c.Fail("cannot get arg value");
    // The order here is the parameter order of the look functions after the list: type first, then
    // name.
    return answer(typeId, name);
};

template <typename Look> bool ByName(qelVar rval, qelVar args, const char* op, int32_t typeId, Look look)
{
    return OnList(rval, args, op, typeId, kNameArg, look);
}

template <typename Look> bool ByIndex(qelVar rval, qelVar args, const char* op, int32_t typeId, Look look)
{
    return OnList(rval, args, op, typeId, kValueArg<qVarID_int, int32_t>, look);
}

bool list_nItems(qelVar rval, qelVar args)
{
    return OnList(rval, args, "nItems", qVarID_int, kNoArg, qlist_nItems);
}

bool list_CreateItem(qelVar rval, qelVar args)
{
    return OnList(rval, args, "CreateItem", qVarID_hvar, kTypeAndNameArgs, qlist_CreateItem);
}

// An item already under this name is returned if it has the wanted type. If it has another type
// the answer is null, and no second item of that name is made. These nulls are answers, not
// failures of the call.
bool list_GetOrCreateItem(qelVar rval, qelVar args)
{
    return OnList(rval, args, "GetOrCreateItem", qVarID_hvar, kTypeAndNameArgs,
                  [](qelVar hList, int32_t typeId, const char* name) -> qelVar
                  {
                      // An empty name neither finds nor creates an item.
                      if (!*name)
                          return nullptr;
                      const qelVar item = qlist_GetItemA(hList, name);
                      if (item)
                          return qvar_IsType(item, typeId) ? item : nullptr;
                      return qlist_CreateItem(hList, typeId, name);
                  });
}

bool list_GetItemA(qelVar rval, qelVar args)
{
    return ByName(rval, args, "GetItemA", qVarID_hvar, qlist_GetItemA);
}

bool list_GetItemI(qelVar rval, qelVar args)
{
    return ByIndex(rval, args, "GetItemI", qVarID_hvar, [](qelVar hList, int32_t index) {
        // The index counts from zero and is checked before the host sees it. With 3 items, 0 to 2
        // reach qlist_GetItemI, while -1 and 3 answer null.
        const bool inRange = index >= 0 && index < qlist_nItems(hList);
        return inRange ? qlist_GetItemI(hList, index) : nullptr;
    });
}

bool list_DelItemA(qelVar rval, qelVar args)
{
    return ByName(rval, args, "DelItemA", qVarID_bool, qlist_DelItemA);
}

bool list_DelItemI(qelVar rval, qelVar args)
{
    return ByIndex(rval, args, "DelItemI", qVarID_bool, qlist_DelItemI);
}

bool list_DelAll(qelVar rval, qelVar args)
{
    return OnList(rval, args, "DelAll", qVarID_bool, kNoArg, qlist_DelAll);
}

// Exact, case-sensitive: unlike the host's lookup by path.
bool list_FindItemA(qelVar rval, qelVar args)
{
    return ByName(rval, args, "FindItemA", qVarID_int,
                  [](qelVar hList, const char* name)
                  {
                      // An empty name makes the count 0, so the loop is skipped and the answer is
                      // -1.
                      const int32_t n = *name ? qlist_nItems(hList) : 0;
                      for (int32_t i = 0; i < n; ++i)
                      {
                          const char* itemName = qvar_GetName(qlist_GetItemI(hList, i));
                          // Items without a name are passed over. The first match wins, so of two
                          // items with equal names the lower index is returned.
                          if (itemName && std::strcmp(itemName, name) == 0)
                              return i;
                      }
                      // Written as int32_t because both returns of the lambda must deduce the same
                      // type as the loop index.
                      return int32_t{-1};
                  });
}

bool list_FindItemH(qelVar rval, qelVar args)
{
    return OnList(rval, args, "FindItemH", qVarID_int, kValueArg<qVarID_hvar, qelVar>,
                  [](qelVar hList, qelVar hVar)
                  {
                      // Items are compared by handle, not by name or value. A null handle is not
                      // searched for and gives -1.
                      const int32_t n = hVar ? qlist_nItems(hList) : 0;
                      for (int32_t i = 0; i < n; ++i)
                          if (qlist_GetItemI(hList, i) == hVar)
                              return i;
                      return int32_t{-1};
                  });
}

// Asks the host's lookup, so a name can exist here although list_FindItemA, which compares the
// item names itself, answers -1 for it.
bool list_ItemExists(qelVar rval, qelVar args)
{
    return ByName(rval, args, "ItemExists", qVarID_bool,
                  [](qelVar hList, const char* name)
                  { return *name && qlist_GetItemA(hList, name) != nullptr; });
}

bool list_Append(qelVar rval, qelVar args)
{
    return OnList(rval, args, "Append", qVarID_bool, kValueArg<qVarID_hvar, qelVar>, qlist_Append);
}
} // namespace qelwrap
