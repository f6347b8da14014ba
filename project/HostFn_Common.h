#pragma once
// The frame shared by every named host function of the project layer. Each
// function has one row in its family's table: its implementing name (which
// opens every report), the style in which it treats its return variable, the
// texts of its argument-list checks, of its argument reads, of a missing
// project or view and of its final write. The prototype and the return type
// come from the one table of the host interface (host/HostFunctionTable.cpp),
// so a row never restates them. A function body then only says what it does:
//
//     CHostFnFrame f("project.SaveProjectAs", pRval, pArgs);
//     std::string file;
//     if (!f.Enter(false) || !f.Arg(0, file)) return false;
//     ...
//     return f.Set(true);
//
// Reports read "<implementing name> error:\r\n - <reason>".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

constexpr int kHostFnMaxArgTexts = 5;

struct HostFnRow
{
    const char* Name;          // dotted name in the host interface table
    HostFuncProc Fn;           // the callback
    const char* Impl;          // implementing name
    RvalStyle Style = RvalStyle::None;
    const char* RvalText = nullptr; // reason of the style's check
    const char* RvalNullText = "invalid rval handle";
    HostFnArgsTexts Args = kArgsNone;
    const char* ServiceText = nullptr; // missing project or view; null: silent
    const char* SetText = kSilent;     // final write; kUnchecked: not looked at
    // Reasons of the argument reads by position; null: "cannot get <name> arg".
    const char* ArgText[kHostFnMaxArgTexts] = {};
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

class CHostFnFrame
{
public:
    CHostFnFrame(const char* name, CVar* pRval, CVar* pArgs);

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

    // Reports "<implementing name> error:\r\n - <reason>" (nothing for
    // kSilent) and gives false.
    bool Fail(std::string_view reason);
    bool Fail(const char* reason); // null: silent

    CVar* Rval() const { return m_pRval; }
    CVarList* Args() const { return m_pList; }
    VarID ReturnID() const { return m_ReturnID; }
    // The type id of the prototype's argument at a position (0 when none).
    VarID ArgID(int index) const;
    const std::string& Impl() const { return m_Impl; }
    void SetImpl(const char* impl) { m_Impl = impl ? impl : ""; }

private:
    [[nodiscard]] bool CheckRvalImpl(const void* pDefault, bool fits);
    [[nodiscard]] bool ArgImpl(int index, void* pOut, bool fits, const char* reason = nullptr);
    [[nodiscard]] bool SetImpl(const void* pValue, bool fits, const char* reason);
    std::string ArgName(int index) const;

    const HostFnRow* m_Row = nullptr;
    CVar* m_pRval = nullptr;
    CVar* m_pArgs = nullptr;
    CVarList* m_pList = nullptr;
    VarID m_ReturnID = VarID_none;
    std::string_view m_Prototype;
    std::string m_Impl;
};

// A host function whose result is the top-level settings item of that name
// ("Presets", "Climates", ...); fails with the reason when it is missing.
[[nodiscard]] bool HostFn_RootItem(const char* name, CVar* pRval, CVar* pArgs, const char* itemName,
                                   const char* missing);

// Provides every named host function of the project layer to the host
// interface table (HOSTFN_Provide). Once, at start-up, before
// CExtManager::Init. False when any was refused.
[[nodiscard]] bool PROJECT_RegisterHostFunctions();
