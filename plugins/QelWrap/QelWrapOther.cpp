// Selectors, progress boxes, buffers and file formats.
#include <cstdio>

#include "QelWrap.h"

namespace qelwrap
{
namespace
{
// Unpacks script call arguments, passes them to the host's selector, progress box, buffer and
// format functions, and hands the result back through rval. A Call built from rval, args and a tag
// is the shared tool: Get and Text read arguments by index from 0, Answer takes the result with
// its type, and Fail takes a reason. HandleArg reads argument 0 as the object's handle.
// SelectorText, ProgBox and Buffer run it first, so the callable given to them runs only after
// that read succeeds. Functions that need further arguments read them before the host call.
bool HandleArg(const Call& c, qelVar& h, const char* reason)
{
    return c.Get(0, qVarID_hvar, &h) || c.Fail(reason);
}

// Selector functions whose text result the SDK wrapper writes into rval.
template <typename F>
bool SelectorText(qelVar rval, qelVar args, const char* tag, const char* handleReason, F get)
{
    // The callable writes into rval itself, so Answer is not used here. The && keeps it from
    // running without a handle, and a false from it ends in the "cannot set rval" failure.
    const Call c{rval, args, tag};
    qelVar h = nullptr;
    return HandleArg(c, h, handleReason) && (get(h, rval) || c.Fail("cannot set rval"));
}

// Shared start of the progress box functions. The lambda receives the Call and the handle, reads
// any further arguments from index 1 on, and its return value becomes the function's.
template <typename F> bool ProgBox(qelVar rval, qelVar args, const char* name, F call)
{
    // The tag is joined from the prefix and name: "SetTitle" gives "progbox_SetTitle".
    const Call c{rval, args, std::string("progbox_") + name};
    qelVar h = nullptr;
    return HandleArg(c, h, "cannot get progbox handle") && call(c, h);
}

// Same pattern as ProgBox for buffers, with tags such as "buffer_GetValue". BufferValue builds on
// it for the two functions that work on a referenced variable.
template <typename F> bool Buffer(qelVar rval, qelVar args, const char* name, F call)
{
    const Call c{rval, args, std::string("buffer_") + name};
    qelVar h = nullptr;
    return HandleArg(c, h, "cannot get buffer handle") && call(c, h);
}

// Used for the cast error text in buffer_SetValue2. It returns a std::string by value, so a
// pointer from c_str() holds only until the end of the full expression that made it.
std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, "");
}

// buffer.GetValue and buffer.SetValue: the referenced variable's own data.
template <typename F> bool BufferValue(qelVar rval, qelVar args, const char* name, F copy)
{
    // Capturing copy by reference is fine because Buffer calls the lambda before it returns. The
    // index goes to copy as read, with no range check at this level.
    return Buffer(rval, args, name,
                  [&](const Call& c, qelVar hBuf)
                  {
                      int32_t index = 0;
                      qelVar hValue = nullptr;
                      if (!c.Get(1, qVarID_int, &index))
                          return c.Fail("cannot get index value");
                      if (!c.Get(2, qVarID_varref, &hValue) || !hValue)
                          return c.Fail("cannot get hValue argument");
                      // The copy works through an untyped pointer, so the variable's type must
                      // equal the item type exactly; nothing is converted. With a float buffer, a
                      // reference to an int variable stops here. buffer_SetValue2 is the variant
                      // that casts.
                      if (qvar_GetTypeID(hValue) != qbuffer_ItemType(hBuf))
                          return c.Fail("data type mismatch");
                      void* data = qvar_GetDataPtr(hValue);
                      if (!data)
                          return c.Fail("cannot get value data pointer");
                      // A false from copy is given to Answer as the script's bool result, not to
                      // Fail.
                      return c.Answer(qVarID_bool, copy(hBuf, index, data));
                  });
}
} // namespace

// --- selectors ---

bool combosel_InitCS(qelVar rval, qelVar args)
{
    // Arguments are handle 0, options text 1, current selection text 2 and flags 3. Only the
    // handle and the flags can fail the call here; both texts go to the host as Text returns them.
    const Call c{rval, args, "Ext_combosel_Init"};
    qelVar h = nullptr;
    uint32_t flags = 0;
    if (!HandleArg(c, h, "cannot get combosel handle"))
        return false;
    if (!c.Get(3, qVarID_uint, &flags))
        return c.Fail("cannot get flags arg");
    return c.Answer(qVarID_bool, qcombosel_Init(h, c.Text(1), c.Text(2), flags));
}

bool combosel_GetOptionsA(qelVar rval, qelVar args)
{
    return SelectorText(rval, args, "Ext_combosel_GetOptionsA", "cannot get combosel handle",
                        [](qelVar h, qelVar r) { return qcombosel_GetOptionsA(h, r); });
}

bool combosel_GetCurSelA(qelVar rval, qelVar args)
{
    return SelectorText(rval, args, "Ext_combosel_GetCurSelA", "cannot get combosel handle",
                        [](qelVar h, qelVar r) { return qcombosel_GetCurSelA(h, r); });
}

// The host's answer is the call's: rval keeps its initial value.
bool combosel_SetCurSelA(qelVar rval, qelVar args)
{
    // The host's bool is returned directly, so a refused selection makes this function return
    // false without a Fail message. A null text is stopped before the host is called.
    const Call c{rval, args, "Ext_combosel_SetCurSelA"};
    qelVar h = nullptr;
    if (!HandleArg(c, h, "cannot get combosel handle"))
        return false;
    const char* text = c.Text(1);
    if (!text)
        return c.Fail("cannot get arg value (2)");
    return qcombosel_SetCurSelA(h, text);
}

bool combosel_GetCurSelI(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_combosel_GetCurSelI"};
    qelVar h = nullptr;
    return HandleArg(c, h, "cannot get combosel handle") && c.Answer(qVarID_int, qcombosel_GetCurSelI(h));
}

// Selects by index instead of text. As in combosel_SetCurSelA, the host's bool is the return value
// and Answer is not used, so rval is not set from it.
bool combosel_SetCurSelI(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_combosel_SetCurSelI"};
    qelVar h = nullptr;
    int32_t index = 0;
    if (!HandleArg(c, h, "cannot get combosel handle"))
        return false;
    if (!c.Get(1, qVarID_int, &index))
        return c.Fail("cannot get arg value (2)");
    return qcombosel_SetCurSelI(h, index);
}

bool filesel_InitFS(qelVar rval, qelVar args)
{
    const Call c{rval, args, "filesel_Init"};
    qelVar h = nullptr;
    // Starts as false so the flag has a defined value even if the read below stores nothing.
    bool open = false;
    if (!HandleArg(c, h, "cannot get filesel handle"))
        return false;
    // The result of this read is ignored on purpose of form: a flag that cannot be read does not
    // fail the call, unlike the handle.
    c.Get(1, qVarID_bool, &open);
    return c.Answer(qVarID_bool, qfilesel_Init(h, open, c.Text(2), c.Text(3), c.Text(4), c.Text(5)));
}

// Scripts know this as filesel.GetPathA, while the export carries the name filesel_GetFilename.
// The tag follows the script name, so a search for one name will not find the other.
bool filesel_GetFilename(qelVar rval, qelVar args)
{
    return SelectorText(rval, args, "filesel_GetPathA", "cannot get filesel handle",
                        [](qelVar h, qelVar r) { return qfilesel_GetPathA(h, r); });
}

bool dirsel_InitDS(qelVar rval, qelVar args)
{
    const Call c{rval, args, "dirsel_Init"};
    qelVar h = nullptr;
    return HandleArg(c, h, "cannot get dirsel handle") && c.Answer(qVarID_bool, qdirsel_Init(h, c.Text(1)));
}

// Registered for scripts as dirsel.GetPathA under the export Ext_dirsel_GetDirname.
bool dirsel_GetDirname(qelVar rval, qelVar args)
{
    return SelectorText(rval, args, "qdirsel_GetPathA", "cannot get dirsel handle",
                        [](qelVar h, qelVar r) { return qdirsel_GetPathA(h, r); });
}

// --- progress boxes ---

bool progbox_ShowWnd(qelVar rval, qelVar args)
{
    // Same host call as progbox_ShowWnd2, with the flags fixed at 0.
    return ProgBox(rval, args, "ShowWnd",
                   [](const Call& c, qelVar h) { return c.Answer(qVarID_bool, qprogbox_ShowWnd(h, 0)); });
}

bool progbox_ShowWnd2(qelVar rval, qelVar args)
{
    return ProgBox(rval, args, "ShowWnd2",
                   [](const Call& c, qelVar h)
                   {
                       // The flags argument is required: if it cannot be read, the window is not
                       // shown.
                       uint32_t flags = 0;
                       if (!c.Get(1, qVarID_uint, &flags))
                           return c.Fail("cannot get flags");
                       return c.Answer(qVarID_bool, qprogbox_ShowWnd(h, flags));
                   });
}

bool progbox_HideWnd(qelVar rval, qelVar args)
{
    return ProgBox(rval, args, "HideWnd",
                   [](const Call& c, qelVar h) { return c.Answer(qVarID_bool, qprogbox_HideWnd(h)); });
}

bool progbox_SetTitle(qelVar rval, qelVar args)
{
    return ProgBox(rval, args, "SetTitle",
                   [](const Call& c, qelVar h)
                   {
                       // A null title is refused here, before the host sees it.
                       const char* title = c.Text(1);
                       if (!title)
                           return c.Fail("cannot get title handle");
                       return c.Answer(qVarID_bool, qprogbox_SetTitle(h, title));
                   });
}

bool progbox_SetProgress(qelVar rval, qelVar args)
{
    return ProgBox(rval, args, "SetProgress",
                   [](const Call& c, qelVar h)
                   {
                       // Both values are 64-bit, matching the int64 parameters in the registration
                       // table. Both must be read before the host is called; their relation to
                       // each other, such as p above pmax, is not checked here.
                       int64_t p = 0, pmax = 0;
                       if (!c.Get(1, qVarID_int64, &p))
                           return c.Fail("cannot get p value");
                       if (!c.Get(2, qVarID_int64, &pmax))
                           return c.Fail("cannot get pmax value");
                       return c.Answer(qVarID_bool, qprogbox_SetProgress(h, p, pmax));
                   });
}

// --- buffers ---

bool buffer_InitByType(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "InitByType",
                  [](const Call& c, qelVar h)
                  {
                      // nItems is an int and the type a varid, each read under its own type ID.
                      // The count is passed on without a range check.
                      int32_t nItems = 0, typeId = 0;
                      if (!c.Get(1, qVarID_int, &nItems))
                          return c.Fail("cannot get nItems value");
                      if (!c.Get(2, qVarID_varid, &typeId))
                          return c.Fail("cannot get ItemTypeID value");
                      return c.Answer(qVarID_bool, qbuffer_InitByType(h, nItems, typeId));
                  });
}

bool buffer_Free(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "Free",
                  [](const Call& c, qelVar h) { return c.Answer(qVarID_bool, qbuffer_Free(h)); });
}

bool buffer_nItems(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "nItems",
                  [](const Call& c, qelVar h) { return c.Answer(qVarID_int, qbuffer_nItems(h)); });
}

bool buffer_MemSize(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "MemSize",
                  [](const Call& c, qelVar h) { return c.Answer(qVarID_int, qbuffer_MemSize(h)); });
}

bool buffer_ItemSize(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "ItemSize",
                  [](const Call& c, qelVar h) { return c.Answer(qVarID_int, qbuffer_ItemSize(h)); });
}

bool buffer_ItemType(qelVar rval, qelVar args)
{
    // Answered as a varid, not an int, to agree with the return type registered for
    // buffer.ItemType.
    return Buffer(rval, args, "ItemType",
                  [](const Call& c, qelVar h) { return c.Answer(qVarID_varid, qbuffer_ItemType(h)); });
}

bool buffer_GetValue(qelVar rval, qelVar args)
{
    // The host copies the item at the index into the data of the script's variable, whose type
    // BufferValue has already matched.
    return BufferValue(rval, args, "GetValue",
                       [](qelVar h, int32_t i, void* data) { return qbuffer_GetValue(h, i, data); });
}

bool buffer_SetValue(qelVar rval, qelVar args)
{
    return BufferValue(rval, args, "SetValue",
                       [](qelVar h, int32_t i, void* data) { return qbuffer_SetValue(h, i, data); });
}

// A value of any type that casts to the buffer's item type.
bool buffer_SetValue2(qelVar rval, qelVar args)
{
    return Buffer(rval, args, "SetValue2",
                  [](const Call& c, qelVar hBuf)
                  {
                      int32_t index = 0;
                      if (!c.Get(1, qVarID_int, &index))
                          return c.Fail("cannot get index value");
                      // Item gives the argument's own handle, which is tested here to be a
                      // variant, because the value inside is needed rather than a converted copy.
                      qelVar variant = c.Item(2);
                      if (!variant || !qvar_IsType(variant, qVarID_variant))
                          return c.Fail("cannot get hValue variant argument");
                      // A variant's data pointer is itself the handle of the variable it holds,
                      // hence the cast. Null means there is no held variable to read.
                      qelVar held = static_cast<qelVar>(qvar_GetDataPtr(variant));
                      if (!held)
                          return c.Fail("data type mismatch");
                      const int32_t itemType = qbuffer_ItemType(hBuf);
                      const int32_t sourceType = qvar_GetTypeID(held);
                      // Equal types need no temporary: the held variable's data goes straight to
                      // the buffer.
                      if (sourceType == itemType)
                      {
                          void* data = qvar_GetDataPtr(held);
                          if (!data)
                              return c.Fail("cannot get value data pointer");
                          return c.Answer(qVarID_bool, qbuffer_SetValue(hBuf, index, data));
                      }
                      // Otherwise the value is cast into a temporary of the item type. For a
                      // variant holding an int and a float buffer, temp is created as float, the
                      // int is cast into it, and the buffer receives the float data.
                      CqVar temp;
                      if (!temp.Create(itemType))
                          return c.Fail("cannot initialise temp var as buffer type");
                      // The TypeName strings are temporaries that live until this whole return
                      // statement is done, so their c_str() pointers stay valid while the message
                      // is built.
                      if (!qvar_Cast(temp.GetHandle(), itemType, held))
                          return c.Fail(qelFormat("cannot cast argument from %s/%d to buffer type %s/%d",
                                                  TypeName(sourceType).c_str(), sourceType,
                                                  TypeName(itemType).c_str(), itemType));
                      // Taken only after the cast, so the data is the converted value. temp is
                      // still in scope when the host reads through this pointer.
                      void* data = qvar_GetDataPtr(temp.GetHandle());
                      if (!data)
                          return c.Fail("cannot get value data pointer (2)");
                      return c.Answer(qVarID_bool, qbuffer_SetValue(hBuf, index, data));
                  });
}

// --- formats ---

bool format_GetActiveFormat(qelVar rval, qelVar args)
{
    // Argument 0 is the map name rather than a handle, so HandleArg is not used. Both the name and
    // the map type are required.
    const Call c{rval, args, "format_GetActiveFormat"};
    const char* mapName = c.Text(0);
    int32_t mapType = 0;
    if (!mapName)
        return c.Fail("cannot get map name");
    if (!c.Get(1, qVarID_mapid, &mapType))
        return c.Fail("cannot get map type ID");
    return c.Answer(qVarID_hvar, qformat_GetActiveFormat(mapName, mapType));
}

bool format_GetExt(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_format_GetExt"};
    qelVar h = nullptr;
    // Text results are stored with SetText, whose failure is reported, whereas the other results
    // in this group go through Answer.
    return HandleArg(c, h, "cannot get format handle") &&
           (c.SetText(qformat_GetExt(h)) || c.Fail("cannot set rval"));
}
} // namespace qelwrap
