#pragma once
// The plug-in's binding to the host: the entry points qelGetApiVersion (a
// plug-in may define its own), qelInitAPI and qelUnloadAPI (declared in
// host/qel_api.h and defined by this library), the plug-in's identity
// handle, the lookup of host functions by dotted name and the error and log
// channel that every part of the library and of the plug-in reports through.
//
// The binding is module-global: one per plug-in. It is written only by
// qelInitAPI and qelUnloadAPI, which the host calls on its user-interface
// thread while no plug-in code runs; everything else only reads it.
#include <string>
#include <string_view>

#include "host/qel_api.h"
#include "sdk/qelFormat.h"

// The hID the host gave at qelInitAPI; null while unbound.
qelVar qelGetIDHandle();
// Resolves one dotted name through the host's finder; null (reported) when
// unbound or when the host lacks the name.
qelProc qelGetFuncHandle(const char* name);
// An error text for the host's error report; before binding (or when the host
// lacks "app.ReportError") it is shown in a "Qelmite error" message box.
void qelReportError(const char* text);
void qelReportError(const std::string& text);
// Reports "<caller> error:" with the reason on the line below, the host's
// form of an error report. Returns false, for `return qelReportFailure(...)`.
bool qelReportFailure(std::string_view caller, std::string_view reason);
// The same with a printf-style reason.
bool qelReportFailureF(std::string_view caller, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Reports a text that is already whole (older reports keep forms of their
// own) and returns false.
bool qelReportFailureText(const std::string& text);
// The same form as one line of the event log, for a failure the user is not
// shown.
void qelLogFailure(std::string_view caller, std::string_view reason);
// A line for the host's event log; when the host cannot take it, that is
// reported instead and the line is dropped.
void qelWriteToLog(const char* text);
void qelWriteToLog(const std::string& text);

namespace qel_detail
{
// Parts of the library that keep host objects for the plug-in's whole life
// release them here: qelUnloadAPI calls each function once, newest first,
// while the binding still works.
void AtUnload(void (*release)());

// The plug-in's start as QEL_GUARDED_INIT runs it (the start rule below).
bool RunStart(const char* plugin, bool (*start)()) noexcept;
// qfunc_Load asks before it registers: false once a registration of the
// running start was refused, so that the start registers nothing more.
bool StartMayRegister();
// qfunc_Load tells the running start that the host refused the name.
void NoteRefusedRegistration(const char* name);
} // namespace qel_detail

// Runs one entry point or registered function of the plug-in: an exception
// never crosses into the host; it becomes one report naming the function and
// the failure result.
template <typename R, typename F> R qelGuard(const char* function, R failure, F&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        try
        {
            qelReportError(std::string(function) + " exception");
        }
        catch (...)
        {
        }
        return failure;
    }
}

// The interface version the plug-in declares, inside its extern "C" block:
//   QEL_DECLARE_API_VERSION("16.01.0")
#define QEL_DECLARE_API_VERSION(text)                                                                        \
    const char* qelGetApiVersion(void)                                                                       \
    {                                                                                                        \
        return text;                                                                                         \
    }

// The start rule, the same for every plug-in. The plug-in's start
// (qelInitPlugin, written with QEL_GUARDED_INIT) registers its functions
// through qfunc_Load or the helpers built on it. The first registration the
// host refuses ends the start's registrations and fails the start, whatever
// the start answers; the kit reports it once, naming the plug-in and the
// function:
//   "<plugin>::qelInitPlugin error:\r\n - the host refused to register the function '<name>'"
// The start itself never reports a refusal. A start that answers false
// reports its own reason; one that throws is reported as an exception.
//   QEL_GUARDED_INIT(QG_var, InitPlugin())
#define QEL_GUARDED_INIT(plugin, ...)                                                                        \
    bool qelInitPlugin(void)                                                                                 \
    {                                                                                                        \
        return qel_detail::RunStart(#plugin, []() -> bool { return __VA_ARGS__; });                          \
    }

// Every other export of a plug-in runs under qelGuard as "<plugin>::<name>",
// so an exception is reported in one form, naming the plug-in and the
// export, and the export answers its failure result.
//
// A registered function, with the host's (rval, args) parameters, false on
// an exception; the expression may use either parameter:
//   QEL_GUARDED_ENTRY(QG_var, ExtFilterRender, RenderBody(rval, args))
#define QEL_GUARDED_ENTRY(plugin, name, ...)                                                                 \
    QEL_GUARDED_EXPORT(plugin, bool, name, false,                                                            \
                       ([[maybe_unused]] qelVar rval, [[maybe_unused]] qelVar args), __VA_ARGS__)
// Any other export, its result type, the answer on an exception and its
// parameter list written out:
//   QEL_GUARDED_EXPORT(kvRoads, bool, ExtRoadUI, true, (void), RoadUI())
#define QEL_GUARDED_EXPORT(plugin, result, name, failure, params, ...)                                       \
    QEL_EXPORT result name params                                                                            \
    {                                                                                                        \
        return qelGuard(#plugin "::" #name, static_cast<result>(failure),                                    \
                        [&]() -> result { return __VA_ARGS__; });                                            \
    }
// The plug-in's qelShutdown; the statement runs under the guard:
//   QEL_GUARDED_SHUTDOWN(M4TRio_Backup, BackupApp().DoShutdown())
#define QEL_GUARDED_SHUTDOWN(plugin, ...)                                                                    \
    void qelShutdown(void)                                                                                   \
    {                                                                                                        \
        qelGuard(#plugin "::qelShutdown", false,                                                             \
                 []                                                                                          \
                 {                                                                                           \
                     __VA_ARGS__;                                                                            \
                     return true;                                                                            \
                 });                                                                                         \
    }
// The map and tile file hooks of a format plug-in, the same way; the
// expression may use the hook's parameters (hMap, FileName, hFormat, and
// hProgress, MapType or hTile as the hook has them):
//   QEL_GUARDED_SAVE_MAP_FILE(M4TRio_X, SaveXHeightField(hMap, FileName, hFormat, hProgress))
#define QEL_GUARDED_SAVE_MAP_FILE(plugin, ...)                                                               \
    bool qelSaveMapFile(qelVar hMap, const char* FileName, [[maybe_unused]] qelVar hFormat,                  \
                        [[maybe_unused]] qelVar hProgress)                                                   \
    {                                                                                                        \
        return qelGuard(#plugin "::SaveMapFile", false, [&] { return __VA_ARGS__; });                        \
    }
#define QEL_GUARDED_LOAD_MAP_FILE(plugin, ...)                                                               \
    bool qelLoadMapFile(qelVar hMap, const char* FileName, [[maybe_unused]] uint32_t MapType,                \
                        [[maybe_unused]] qelVar hFormat, [[maybe_unused]] qelVar hProgress)                  \
    {                                                                                                        \
        return qelGuard(#plugin "::LoadMapFile", false, [&] { return __VA_ARGS__; });                        \
    }
#define QEL_GUARDED_SAVE_TILE_FILE(plugin, ...)                                                              \
    bool qelSaveTileFile(qelVar hMap, qelTile hTile, const char* FileName, [[maybe_unused]] qelVar hFormat)  \
    {                                                                                                        \
        return qelGuard(#plugin "::SaveTileFile", false, [&] { return __VA_ARGS__; });                       \
    }
#define QEL_GUARDED_LOAD_TILE_FILE(plugin, ...)                                                              \
    bool qelLoadTileFile(qelVar hMap, qelTile hTile, const char* FileName, [[maybe_unused]] qelVar hFormat)  \
    {                                                                                                        \
        return qelGuard(#plugin "::LoadTileFile", false, [&] { return __VA_ARGS__; });                       \
    }
