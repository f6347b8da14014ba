#pragma once
// The one convention of the named host functions, for the project's families
// and the calculations' rows alike. Each function has one row in its family's
// table: its implementing name (which opens every report), the style in which
// it treats its return variable, the texts of its argument-list checks, of
// its argument reads, of a missing project or view and of its final write.
// The prototype and the return type come from the one table of the host
// interface (host/HostFunctionTable.cpp), so a row never restates them. A
// function body then only says what it does:
//
//     CHostFnFrame f("project.SaveProjectAs", pRval, pArgs);
//     std::string file;
//     if (!f.Enter(false) || !f.Arg(0, file)) return false;
//     ...
//     return f.Set(true);
//
// Reports read "<implementing name> error:\r\n - <reason>". The project of a
// call by name is the open one: the frame is the one place where a function
// called without a project looks it up.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/ValueTypes.h"
#include "host/CExtManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

class CMapGroup;
class IHostMapView;

// How a function treats its return variable before it does its work.
enum class RvalStyle : uint8_t
{
    None,  // written only at the end
    Type,  // must already have the declared type
    Data,  // its data is taken as the declared type; the default is written at once
    Early, // the default is written at once
    NoRval // the function has no result; the return variable is not looked at
};

// Marker texts. kSilent: the check fails without a report. kUnchecked: the
// result of the final write is not looked at.
extern const char kSilent[];
extern const char kUnchecked[];

struct HostFnArgsTexts
{
    const char* Null;    // no argument list
    const char* NotList; // the argument variable is no variable list
};
// The variants of the argument-list texts that the families use.
inline constexpr HostFnArgsTexts kArgsNone{nullptr, nullptr}; // no list needed
inline constexpr HostFnArgsTexts kArgHandle{"invalid arg handle", "cannot get arg list data"};
inline constexpr HostFnArgsTexts kArglistHandle{"invalid arglist handle", "cannot get arg list data"};
inline constexpr HostFnArgsTexts kArgListVariable{"invalid arg list variable", "cannot retrieve arg list data"};
inline constexpr HostFnArgsTexts kArglistShort{"invalid arglist handle", "cannot get arg list"};
inline constexpr HostFnArgsTexts kArgListHandle{"invalid arg list handle", "cannot get arg list data"};
inline constexpr HostFnArgsTexts kArgsAllSilent{kSilent, kSilent};
inline constexpr HostFnArgsTexts kArgListData{"invalid arg list handle", "cannot retrieve arg list data"};
inline constexpr HostFnArgsTexts kArgListNumbered{"invalid arg list handle", "cannot get arg list"};

// What a handle argument (type id 25) must name when it is resolved.
enum class HostFnHandle : uint8_t
{
    Map,      // a map variable (60)
    Buffer,   // a buffer (15)
    SchemeHF, // a height-field display scheme (321)
    Climate,  // a climate (340)
    String,   // a string (11)
    Raw       // handed on unresolved; the body checks it
};

// One argument of a row, by position in the prototype.
struct HostFnArg
{
    const char* Word = nullptr; // word of the built reasons; null: the prototype's name
    HostFnHandle Handle = HostFnHandle::Map;
    bool Optional = false;        // a null handle passes null
    const char* Reason = nullptr; // the whole reason of a failed read (of a failed
                                  // resolution for an optional handle)
};

constexpr int kHostFnMaxArgs = 12;
using HostFnArgs = std::array<HostFnArg, kHostFnMaxArgs>;

// The arguments of a row that only name their reasons, by position.
template <typename... Reasons>
constexpr HostFnArgs ArgReasons(Reasons... reasons)
{
    static_assert(sizeof...(Reasons) <= kHostFnMaxArgs);
    HostFnArgs args{};
    const char* texts[] = {reasons...};
    for (size_t i = 0; i < sizeof...(Reasons); ++i)
        args[i].Reason = texts[i];
    return args;
}

struct HostFnRow
{
    const char* Name;          // dotted name in the host interface table
    HostFuncProc Fn;           // the callback
    const char* Impl;          // implementing name
    RvalStyle Style = RvalStyle::None;
    const char* RvalText = nullptr; // reason of the style's check
    const char* RvalNullText = "invalid rval handle";
    HostFnArgsTexts List = kArgsNone;
    const char* ServiceText = nullptr; // missing project or view; null: silent
    const char* SetText = kSilent;     // final write; kUnchecked: not looked at
    // The arguments by position. A failed read without a reason of its own
    // reports "<ArgBefore><word><ArgAfter>" ("cannot get <name> arg"), or
    // "cannot get arg <n>" counted from one when the row counts them.
    HostFnArgs Args = {};
    const char* ArgBefore = "cannot get ";
    const char* ArgAfter = " arg";
    bool Numbered = false;
    // The values are read through the list's typed read, which reports a
    // type mismatch itself; otherwise a mismatch fails with the row's reason
    // alone.
    bool ListRead = false;
    // Rare quirks of the reports: the implementing name of the report of a
    // missing argument list, and of every report after that check.
    const char* ArgsNullImpl = nullptr;
    const char* LaterImpl = nullptr;
};

// The tables of the families, and a lookup by dotted name over all of them.
std::span<const HostFnRow> HostFn_ProjectRows();
std::span<const HostFnRow> HostFn_CalcManRows();
std::span<const HostFnRow> HostFn_ViewRows();
std::span<const HostFnRow> HostFn_FileRows();
std::span<const HostFnRow> HostFn_AppRows();
std::span<const HostFnRow> HostFn_ClimateRows();
std::span<const HostFnRow> HostFn_ThreadManRows();
const HostFnRow* HostFn_FindRow(std::string_view name);

// Whether the application is shutting down (the guard of the view family and
// of two application functions).
[[nodiscard]] bool HostFn_IsShuttingDown();

// Whether the values of type T are the data form of a type id.
template <typename T>
constexpr bool HostFn_Fits(VarID id)
{
    if constexpr (std::is_same_v<T, bool>)
        return id == VarID_bool;
    else if constexpr (std::is_same_v<T, int32_t>)
        return id == VarID_int || id == VarID_mapid;
    else if constexpr (std::is_same_v<T, int64_t>)
        return id == VarID_int64;
    else if constexpr (std::is_same_v<T, float>)
        return id == VarID_float;
    else if constexpr (std::is_same_v<T, std::string>)
        return id == VarID_string;
    else if constexpr (std::is_same_v<T, rect32>)
        return id == VarID_rect32;
    else if constexpr (std::is_same_v<T, colour>)
        return id == VarID_colour;
    else if constexpr (std::is_same_v<T, void*>)
        return id == VarID_voidptr;
    else if constexpr (std::is_same_v<T, CVar*>)
        return id == VarID_hvar;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return id == VarID_uint;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return id == VarID_ushort;
    else
        return false;
}

struct HostFuncDef;

class CHostFnFrame
{
public:
    // The row of a project family by dotted name.
    CHostFnFrame(const char* name, CVar* pRval, CVar* pArgs);
    // A given row and table entry.
    CHostFnFrame(const HostFnRow& row, const HostFuncDef& def, CVar* pRval, CVar* pArgs);

    // Step 2 without a default (styles Type and None, or Data that writes
    // nothing yet) and with one (Data and Early).
    [[nodiscard]] bool CheckRval();
    template <typename T>
    [[nodiscard]] bool CheckRval(const T& def)
    {
        return CheckRvalImpl(&def, HostFn_Fits<T>(m_ReturnID));
    }
    // Step 3, when the row asks for an argument list.
    [[nodiscard]] bool CheckArgs();
    [[nodiscard]] bool Enter() { return CheckRval() && CheckArgs(); }
    template <typename T>
    [[nodiscard]] bool Enter(const T& def)
    {
        return CheckRval(def) && CheckArgs();
    }

    // Step 4: the argument at a position of the prototype, with its type id.
    template <typename T>
    [[nodiscard]] bool Arg(int index, T& out)
    {
        return ArgImpl(index, &out, HostFn_Fits<T>(ArgID(index)));
    }
    // The same read with a reason of the caller's own.
    template <typename T>
    [[nodiscard]] bool Arg(int index, T& out, const char* reason)
    {
        return ArgImpl(index, &out, HostFn_Fits<T>(ArgID(index)), reason);
    }
    // The argument at a position into storage of its prototype type; a
    // handle is then resolved as the row's argument says, into pData (null
    // for a raw handle, or an optional one given as null).
    [[nodiscard]] bool ArgValue(int index, void* pOut) { return ArgImpl(index, pOut, true); }
    [[nodiscard]] bool Resolve(int index, CVar* pHandle, void*& pData);
    // Reads an item by name; a missing item or one of another type (which the
    // list reports) keeps the caller's default.
    template <typename T>
    void ArgByName(const char* name, VarID id, T& inout)
    {
        if (m_pList && HostFn_Fits<T>(id) && m_pList->ItemExistsA(name))
        {
            T value = inout;
            if (m_pList->GetItemValueA(name, id, &value))
                inout = value;
        }
    }

    // Step 5: the services. Missing: the row's text, or a silent failure.
    [[nodiscard]] CMapGroup* Project();
    // The project once the checks before it have passed (entered); null
    // when they failed or the project is missing.
    [[nodiscard]] CMapGroup* ProjectIf(bool entered) { return entered ? Project() : nullptr; }
    [[nodiscard]] IHostMapView* ViewIf(bool entered) { return entered ? View() : nullptr; }
    [[nodiscard]] IHostMapView* View();

    // Step 8: the result into the return variable, with the row's text.
    template <typename T>
    [[nodiscard]] bool Set(const T& value)
    {
        return SetImpl(&value, HostFn_Fits<T>(m_ReturnID), m_Row ? m_Row->SetText : kSilent);
    }
    // The same with a text of the caller's own.
    template <typename T>
    [[nodiscard]] bool Set(const T& value, const char* reason)
    {
        return SetImpl(&value, HostFn_Fits<T>(m_ReturnID), reason);
    }
    // The bytes of a value of the declared type, with the row's text.
    [[nodiscard]] bool SetBytes(const void* pValue) { return SetImpl(pValue, true, m_Row ? m_Row->SetText : kSilent); }

    // Reports "<implementing name> error:\r\n - <reason>" (nothing for
    // kSilent) and gives false.
    bool Fail(std::string_view reason);
    bool Fail(const char* reason); // null: silent

    const HostFnRow* Row() const { return m_Row; }
    CVar* Rval() const { return m_pRval; }
    CVarList* Args() const { return m_pList; }
    VarID ReturnID() const { return m_ReturnID; }
    // The type id of the prototype's argument at a position (0 when none).
    VarID ArgID(int index) const;
    const std::string& Impl() const { return m_Impl; }
    void SetImpl(const char* impl) { m_Impl = impl ? impl : ""; }

private:
  // pDefault null: the style's check without a default.
  [[nodiscard]] bool CheckRvalImpl(const void* pDefault, bool fits);
  [[nodiscard]] bool ArgImpl(int index, void* pOut, bool fits, const char* reason = nullptr);
  [[nodiscard]] bool SetImpl(const void* pValue, bool fits, const char* reason);
  std::string ArgName(int index) const;
  std::string ArgWord(int index) const;
  bool FailArg(int index, std::string_view before, std::string_view after);

  const HostFnRow* m_Row = nullptr;
  CVar* m_pRval = nullptr;
  CVar* m_pArgs = nullptr;
  CVarList* m_pList = nullptr;
  VarID m_ReturnID = VarID_none;
  std::string_view m_Prototype;
  std::string m_Impl;
};

// The common body of a function on the open project, after its entry checks
// (passed as entered, so that they run first): the arguments of types A...
// read in order from position 0, the project, then op(project, args...),
// whose result is written; an op without a result writes true.
//
//     CHostFnFrame f("calcman.SetCalcTitle", pRval, pArgs);
//     return HostFn_OnProject<std::string>(f, f.Enter(false), [](CMapGroup& g, const std::string& title) {
//         g.Calc().SetTitle(title.c_str());
//     });
template <typename... A, typename Op>
[[nodiscard]] bool HostFn_OnProject(CHostFnFrame& f, bool entered, Op&& op)
{
    std::tuple<A...> args{};
    const bool read = entered && std::apply(
                                     [&f](auto&... a)
                                     {
                                         [[maybe_unused]] int index = 0;
                                         return (f.Arg(index++, a) && ...);
                                     },
                                     args);
    CMapGroup* pGroup = f.ProjectIf(read);
    if (!pGroup)
        return false;
    const auto call = [&] { return std::apply([&](auto&... a) { return op(*pGroup, a...); }, args); };
    if constexpr (std::is_void_v<decltype(call())>)
    {
        call();
        return f.Set(true);
    }
    else
        return f.Set(call());
}

// A dotted name as a template argument.
template <size_t N> struct HostFnName
{
    char Text[N];
    constexpr HostFnName(const char (&text)[N]) { std::copy_n(text, N, Text); }
};

// How a whole project function enters: plain, or with false written into
// the return variable at once.
enum class HostFnEntry : uint8_t
{
    Plain,
    DefaultFalse
};

template <typename F> struct HostFnOpTraits;
template <typename C, typename R, typename... A> struct HostFnOpTraits<R (C::*)(CMapGroup&, A...) const>
{
    template <typename Op> static bool Run(CHostFnFrame& f, bool entered, const Op& op)
    {
        return HostFn_OnProject<std::remove_cvref_t<A>...>(f, entered, op);
    }
};

// A host function on the open project made whole from its dotted name and
// its operation: the frame of the row, the entry checks, then
// HostFn_OnProject with the arguments the operation takes after the project.
//
//     constexpr HostFuncProc qelfunc_project_FixMapScales = HostFn_ProjectOp<
//         "project.FixMapScales", HostFnEntry::DefaultFalse, [](CMapGroup& g) { g.FixMapScales(); }>;
template <HostFnName Name, HostFnEntry Entry, auto Op> bool HostFn_ProjectOp(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f(Name.Text, pRval, pArgs);
    const bool entered = Entry == HostFnEntry::DefaultFalse ? f.Enter(false) : f.Enter();
    return HostFnOpTraits<decltype(&decltype(Op)::operator())>::Run(f, entered, Op);
}

// A host function whose result is the top-level settings item of that name
// ("Presets", "Climates", ...); fails with the reason when it is missing.
[[nodiscard]] bool HostFn_RootItem(const char* name, CVar* pRval, CVar* pArgs, const char* itemName,
                                   const char* missing);

// Provides every named host function of the project layer to the table of
// host functions (the program's, once at start-up, before CExtManager::Init).
// False when any was refused.
[[nodiscard]] bool PROJECT_RegisterHostFunctions(CHostFnTable& functions = HOSTFN_ProgramTable());
