#pragma once
// The filter classes that the graph plug-in brings itself, and their
// handlers:
//  - "General.CastType" passes its input to its output, converting between
//    the types of the pins it is connected to; its pins are variant while
//    unconnected and take their peer's type when connected.
//  - "General.CastType2" converts between two types chosen in its options.
// The handlers are registered functions; the export names below are the
// procedures the host looks up in the plug-in that links this library.
// The macro pin handlers (ExtRenderMacro, ExtNotifyMacro) are exported but
// registered by nobody here.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "host/qel_api.h"

namespace QelGraph
{
inline constexpr const char* kFuncCreateDefault = "QelGraph.FilterFactory.Create.QelGraphDefault";
inline constexpr const char* kFuncDestroyDefault = "QelGraph.FilterFactory.Destroy.QelGraphDefault";
inline constexpr const char* kFuncNotifyCast = "QelGraph.FilterFactory.Notify.General.CastType";
inline constexpr const char* kFuncRenderCast = "QelGraph.FilterFactory.Render.General.CastType";
inline constexpr const char* kFuncOptionsCast2 = "QelGraph.FilterFactory.Options.General.CastType2";

inline constexpr const char* kClassCastType = "General.CastType";
inline constexpr const char* kClassCastType2 = "General.CastType2";
inline constexpr const char* kClassMacroExport = "Advanced.MacroExport";
inline constexpr const char* kClassMacroImport = "Advanced.MacroImport";

// The type names offered by the options of "General.CastType2".
inline constexpr const char* kCastType2Choices = "bool|byte|short|ushort|int|uint|int64|float|double|string|hvar";

// One registered function of the built-in classes.
struct BuiltinFunc
{
    const char* name;       // registered name
    const char* exportName; // procedure exported by the plug-in
    qelFuncProc proc;       // the same procedure
    int32_t returnType;
    std::vector<std::pair<const char*, int32_t>> args; // prototype, in order
};

// The five registered functions, in registration order.
const std::vector<BuiltinFunc>& BuiltinFunctions();

// Registers one function; the default loads it by its export name from the
// calling plug-in ("func.Load").
using BuiltinLoader = std::function<bool(const BuiltinFunc&)>;
bool LoadBuiltinByExport(const BuiltinFunc& func);

// Registers the default create, destroy, notify and render functions, the
// class "General.CastType", the options function and the class
// "General.CastType2", in that order, into the shared class list (which must
// exist). Stops at the first failure, after a report; a function the host
// refuses is left to the kit's report of the start.
bool RegisterBuiltinClasses(const BuiltinLoader& loader = LoadBuiltinByExport);

// True for the peer pin types "General.CastType" adopts.
bool IsCastableType(int32_t typeId);
} // namespace QelGraph

extern "C"
{
    QEL_EXPORT bool ExtClassCreate(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtClassDestroy(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtNotifyCast(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtRenderCast(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtOptionsCast2(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtRenderMacro(qelVar hRval, qelVar hArgs);
    QEL_EXPORT bool ExtNotifyMacro(qelVar hRval, qelVar hArgs);
}
