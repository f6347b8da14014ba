/*
 * Wraps the host's functions for file names, files, the open project and settings as plain calls.
 * A wrapper looks its host function up by dotted name on each call, sets the arguments by
 * position, runs it and turns the return variable into a bool, a handle, a text or a copy in the
 * caller's variable. The file wrappers share RunFileFunction, with StringResult and BoolResult
 * adding the result handling; other wrappers use CqFunc directly, the raw qfunc calls or a
 * one-line script. No state is kept between calls. A failed step gives false or null, and so can a
 * host function that ran and answered so; the return value alone does not tell them apart.
 */
#include "sdk/qelFileFuncs.h"

#include <string>

#include "sdk/CqFunc.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// Looks up the registered function, sets its arguments by setArgs and calls
// it; false (reported under function) when a step fails.
template <typename SetArgs>
bool RunFileFunction(const char* function, const char* registered, CqFunc& func, SetArgs&& setArgs)
{
    const std::string name = registered;
    // The steps run in this order because each needs the one before: arguments are set on the
    // function just found, and the call uses them. The first failure ends the sequence with its
    // own reason.
    if (!func.GetFunc(registered))
        return qelReportFailure(function, "cannot get '" + name + "' function handle");
    if (!setArgs(func))
        return qelReportFailure(function, "cannot set argument for '" + name + "' function");
    if (!func.Execute2(nullptr, nullptr))
        return qelReportFailure(function, "call to function '" + name + "' failed");
    // True says only that the call went through. What the function answered is still in func.rval,
    // which the caller's CqFunc keeps for StringResult or BoolResult to read.
    return true;
}

// A file function with a string result copied into the caller's variable.
bool StringResult(const char* function, const char* registered, const char* path, const char* second,
                  qelVar hResult)
{
    // The caller's variable is checked before anything is looked up, so a wrong handle or type
    // never causes a host call. Only a string variable is accepted; nothing is converted.
    if (!hResult)
        return qelReportFailure(function, "invalid result handle");
    if (qvar_GetTypeID(hResult) != qVarID_string)
        return qelReportFailure(function, "invalid result type");
    CqFunc func;
    // A null second leaves argument 1 unset, while an empty string sets it: qfile_GetDir passes
    // null and sends one argument, qfile_TrimPath sends two even without a default path.
    const auto setArgs = [&](CqFunc& f)
    { return f.SetArgText(0, path) && (!second || f.SetArgText(1, second)); };
    if (!RunFileFunction(function, registered, func, setArgs))
        return false;
    // The text has to be copied out here, since func and its rval end with this function.
    if (!qvar_CopyValue(hResult, func.rval.GetHandle()))
        return qelReportFailure(function, std::string("cannot copy rval from '") + registered + "' function");
    return true;
}

// A file function with a bool result; arguments are set by setArgs.
template <typename SetArgs>
bool BoolResult(const char* function, const char* registered, const char* rvalReason, SetArgs&& setArgs)
{
    CqFunc func;
    if (!RunFileFunction(function, registered, func, setArgs))
        return false;
    // Starts as false and is returned as read. A false answer from the host is a normal result and
    // is not reported here, unlike a result that cannot be read.
    bool result = false;
    if (!func.rval.GetValueEx(qVarID_bool, &result))
        return qelReportFailure(function, rvalReason);
    return result;
}

bool OnePath(const char* function, const char* registered, const char* path)
{
    // Held in a named string because BoolResult receives only a pointer into it, which must stay
    // valid until the call returns. For qfile_DirExists it reads "cannot get rval from
    // 'file.DirExists' function".
    const std::string rvalReason = std::string("cannot get rval from '") + registered + "' function";
    return BoolResult(function, registered, rvalReason.c_str(),
                      [&](CqFunc& f) { return f.SetArgText(0, path); });
}

// A function whose result is a handle. reasons: no function, failed call,
// unreadable result; null reasons are not reported.
qelVar HandleResult(const char* function, const char* registered, const char* const reasons[3])
{
    CqFunc func;
    // Stays null until the result is read. If the function ran but answered with a null handle,
    // that null is returned without a report from here.
    qelVar handle = nullptr;
    if (!func.GetFunc(registered))
    {
        // A null reason only silences this report; the failure still ends the call with null.
        if (reasons[0])
            qelReportFailure(function, reasons[0]);
        return nullptr;
    }
    if (!func.Execute2(nullptr, nullptr))
    {
        if (reasons[1])
            qelReportFailure(function, reasons[1]);
        return nullptr;
    }
    if (!func.rval.GetValueEx(qVarID_hvar, &handle))
    {
        if (reasons[2])
            qelReportFailure(function, reasons[2]);
        return nullptr;
    }
    return handle;
}

// "project.GetMap" and "project.CreateMap" over the raw route, with an
// argument list made by hand.
qelVar MapByName(const char* function, const char* registered, const char* name)
{
    qelVar hFunc = qfunc_GetFunc(registered);
    if (!hFunc)
    {
        qelReportError(std::string(function) + " error - function not found");
        return nullptr;
    }
    // Created only after the function was found, so the early return above leaves no list behind.
    // From here on this function owns the list and must reach the qvar_Delete below.
    qelVar hArgs = qvar_Create(qVarID_varlist);
    if (!hArgs)
    {
        qelReportFailure(function, "cannot create arg list");
        return nullptr;
    }
    qelVar hMap = nullptr;
    // The item is created inside hArgs, so deleting the list is the only clean-up done for it.
    qelVar hName = qlist_CreateItem(hArgs, qVarID_string, "MapName");
    if (!hName || !qstr_SetText(hName, name))
        qelReportFailure(function, "cannot set MapName value");
    else
    {
        // A failed call or an unreadable result gives null without a report from here, which lets
        // qproj_GetOrCreateMap go on to create the map after a look-up that found none.
        qelVar hRval = nullptr;
        // The chain stops at the first failure. Setting hMap back to null keeps a value left by a
        // failed read from being returned as a map.
        if (!qfunc_Execute(hFunc, hArgs, &hRval) || !hRval || !qvar_GetValueEx(hRval, qVarID_hvar, &hMap))
            hMap = nullptr;
    }
    // The argument list goes on every path, not only after a successful call.
    if (!qvar_Delete(&hArgs))
        qelReportFailure(function, "call to qvar_Delete failed");
    // A failed delete is reported but does not discard the map: the handle was already read out of
    // the return variable.
    return hMap;
}

// Runs a project function as a one-line script and reads its bool result.
bool ScriptBool(const char* script)
{
    // Without a name the constructor uses Create, so this proxy owns the variable and deletes it
    // on every return.
    CqVar result(qVarID_bool, nullptr);
    bool value = false;
    // The final test of value matters: a script that ran and answered false gives false too. A
    // variable, script or read that failed looks the same to the caller and is not reported here.
    return result.GetHandle() && qscript_Execute("qs", script, result.GetHandle()) &&
           result.GetValueEx(qVarID_bool, &value) && value;
}
} // namespace

// --- file names ---------------------------------------------------------------------------

bool qfile_GetDir(const char* path, qelVar hResult)
{
    return StringResult("qfile_GetDir", "file.GetDir", path, nullptr, hResult);
}

bool qfile_GetExt(const char* path, qelVar hResult)
{
    return StringResult("qfile_GetExt", "file.GetExt", path, nullptr, hResult);
}

bool qfile_TrimDir(const char* path, qelVar hResult)
{
    return StringResult("qfile_TrimDir", "file.TrimDir", path, nullptr, hResult);
}

bool qfile_TrimExt(const char* path, qelVar hResult)
{
    return StringResult("qfile_TrimExt", "file.TrimExt", path, nullptr, hResult);
}

bool qfile_TrimEllipses(const char* path, qelVar hResult)
{
    return StringResult("qfile_TrimEllipses", "file.TrimEllipses", path, nullptr, hResult);
}

bool qfile_TrimPath(const char* path, const char* defaultPath, qelVar hResult)
{
    // A null default path is sent as an empty string, because StringResult takes null to mean that
    // there is no second argument.
    return StringResult("qfile_TrimPath", "file.TrimPath", path, defaultPath ? defaultPath : "", hResult);
}

// --- files and folders ------------------------------------------------------------------------

bool qfile_FileExists(const char* path)
{
    return OnePath("qfile_FileExists", "file.FileExists", path);
}

bool qfile_IsAbsolutePath(const char* path)
{
    return OnePath("qfile_IsAbsolutePath", "file.IsAbsolutePath", path);
}

bool qfile_DirExists(const char* path)
{
    return OnePath("qfile_DirExists", "file.DirExists", path);
}

bool qfile_CreateDir(const char* path)
{
    return OnePath("qfile_CreateDir", "file.CreateDir", path);
}

bool qfile_FindFile(const char* rootDir, const char* pattern, uint32_t flags, qelVar hResultList)
{
    // BoolResult knows nothing of this handle, so it is checked here, before the look-up.
    if (!hResultList)
        return qelReportFailure("qfile_FindFile", "invalid handle to hResult");
    return BoolResult("qfile_FindFile", "file.FindFile", "cannot get rval",
                      [&](CqFunc& f)
                      {
                          // Argument 3 carries the handle of the caller's list, not a copy of its
                          // content, so the list must stay alive during the call. The bool result
                          // is returned separately.
                          return f.SetArgText(0, rootDir) && f.SetArgText(1, pattern) &&
                                 f.SetArgValue(2, qVarID_uint, &flags) &&
                                 f.SetArgValue(3, qVarID_hvar, &hResultList);
                      });
}

bool qfile_CopyFile(const char* source, const char* destination, uint32_t flags)
{
    // The host registers its copy as "file.Copy".
    return BoolResult("qfile_CopyFile", "file.Copy", "cannot get rval",
                      [&](CqFunc& f) {
                          return f.SetArgText(0, source) && f.SetArgText(1, destination) &&
                                 f.SetArgValue(2, qVarID_uint, &flags);
                      });
}

// --- the open project ------------------------------------------------------------------------------

// What the project's list functions report when they fail.
const char* const kProjectListReasons[3] = {"can't get function handle", "extension function failed",
                                            "can't get return value"};

qelVar qproj_GetMapList()
{
    return HandleResult("qproj_GetMapList", "project.GetMapList", kProjectListReasons);
}

qelVar qproj_GetSettingsList()
{
    return HandleResult("qproj_GetSettingsList", "project.GetSettingsList", kProjectListReasons);
}

qelVar qproj_GetMap(const char* name)
{
    return MapByName("qproj_GetMap", "project.GetMap", name);
}

qelVar qproj_CreateMap(const char* name)
{
    return MapByName("qproj_CreateMap", "project.CreateMap", name);
}

qelVar qproj_GetOrCreateMap(const char* name)
{
    // Null covers both a map that does not exist and a look-up that failed, so creation is tried
    // in either case. If the argument list cannot be created both times, this code makes three
    // reports: one from each call and one below.
    qelVar hMap = qproj_GetMap(name);
    if (!hMap)
        hMap = qproj_CreateMap(name);
    if (!hMap)
        qelReportFailure("qproj_GetOrCreateMap", "can neither get nor create map");
    return hMap;
}

const char* qproj_GetProjectFilename()
{
    qelVar hFunc = qfunc_GetFunc("project.GetProjectPath");
    if (!hFunc)
    {
        qelReportError("qproj_GetProjectFilename error - function not found");
        return nullptr;
    }
    qelVar hRval = nullptr;
    // The function is run without an argument list. Both a failed call and a missing return
    // variable end here, so the text is read only from a variable that exists.
    if (!qfunc_Execute(hFunc, nullptr, &hRval) || !hRval)
    {
        qelReportError("qproj_GetProjectFilename error - qelfunc failed");
        return nullptr;
    }
    // No copy is made here: the pointer is what qstr_GetText gives for the return variable. A
    // caller that needs the text later should take its own copy.
    return qstr_GetText(hRval);
}

bool qproj_GetMapAlternateName(const char* mapName, qelVar hAltName, bool longName)
{
    static const char* const kFunction = "qproj_GetMapAlternateName";
    // The output starts as the plain map name, so if a step before the call fails, the caller
    // still has a usable name beside the false result.
    if (!qstr_SetText(hAltName, mapName))
        return qelReportFailure(kFunction, "cannot set output string");
    CqFunc func;
    if (!func.GetFunc("project.GetMapAlternateName"))
        return qelReportFailure(kFunction, "cannot get 'project.GetMapAlternateName' function");
    if (!func.SetArgText(0, mapName))
        return qelReportFailure(kFunction, "cannot set arg0");
    // The handle itself is the argument, giving the host function access to the caller's variable.
    // The alternate name therefore does not come back through rval, which holds only a bool.
    if (!func.SetArgValue(1, qVarID_hvar, &hAltName))
        return qelReportFailure(kFunction, "cannot set arg1");
    if (!func.SetArgValue(2, qVarID_bool, &longName))
        return qelReportFailure(kFunction, "cannot set arg2");
    if (!func.Execute2(nullptr, nullptr))
        return qelReportFailure(kFunction, "function call failed");
    bool result = false;
    if (!func.rval.GetValueEx(qVarID_bool, &result))
        return qelReportFailure(kFunction, "cannot get return value");
    return result;
}

bool qproj_IsInit()
{
    return ScriptBool("project.IsInit");
}

bool qproj_InitProject()
{
    return ScriptBool("project.InitProject");
}

bool qproj_FreeProject()
{
    return ScriptBool("project.FreeProject");
}

// --- settings ---------------------------------------------------------------------------------------

qelVar qsettings_GetLocalList()
{
    static const char* const reasons[3] = {"cannot get function", "function call failed",
                                           "cannot get return value"};
    return HandleResult("qsettings_GetLocalList", "settings.GetLocalList", reasons);
}

qelVar qsettings_GetPresetsList()
{
    // All three reasons are null, so HandleResult reports nothing and a null handle is the
    // caller's only sign of failure.
    static const char* const reasons[3] = {nullptr, nullptr, nullptr};
    return HandleResult("qsettings_GetPresetsList", "settings.GetPresetsList", reasons);
}

namespace
{
// Looks up the window-setting function and sets its first three arguments:
// the dpi, the name and a variable of typeId holding *pValue.
bool PrepareWndSetting(const char* function, const char* registered, int32_t dpi, const char* name,
                       int32_t typeId, const void* pValue, CqFunc& func, CqVar& value)
{
    // func and value belong to the caller because they must outlast this step: the call comes
    // later, and argument 2 refers to value by its handle.
    if (!func.GetFunc(registered))
        return qelReportFailure(function, "cannot get function");
    if (!func.SetArgValue(0, qVarID_int, &dpi) || !func.SetArgText(1, name))
        return qelReportFailure(function, "cannot set arg");
    if (!value.Create(typeId))
        return qelReportFailure(function, "cannot create value var");
    // The variable is filled from *pValue for both directions: when storing, it is the new
    // setting; when reading, it is the caller's default. pValue must therefore point to a valid
    // value of typeId even for a read.
    if (!value.SetValueEx(typeId, pValue))
        return qelReportFailure(function, "cannot set value var");
    qelVar hValue = value.GetHandle();
    // The argument is a handle to value rather than the value itself, so what the host function
    // writes there can be read back by qsettings_GetWndSetting.
    if (!func.SetArgValue(2, qVarID_hvar, &hValue))
        return qelReportFailure(function, "cannot set arg");
    return true;
}
} // namespace

bool qsettings_SetWndSetting(int32_t dpi, const char* name, int32_t typeId, const void* pValue)
{
    static const char* const kFunction = "qsettings_SetWndSetting";
    CqFunc func;
    CqVar value;
    if (!PrepareWndSetting(kFunction, "settings.SetWndSetting", dpi, name, typeId, pValue, func, value))
        return false;
    if (!func.Execute2(nullptr, nullptr))
        return qelReportFailure(kFunction, "function call failed");
    // The host reports why it could not store the setting.
    bool stored = false;
    // An answer that cannot be read counts as not stored.
    return func.rval.GetValueEx(qVarID_bool, &stored) && stored;
}

bool qsettings_GetWndSetting(int32_t dpi, const char* name, int32_t typeId, void* pValue, bool create,
                             bool interp96)
{
    static const char* const kFunction = "qsettings_GetWndSetting";
    CqFunc func;
    CqVar value;
    if (!PrepareWndSetting(kFunction, "settings.GetWndSetting", dpi, name, typeId, pValue, func, value))
        return false;
    // These two arguments exist only for reading, so they are added after the three shared ones
    // and before the call.
    if (!func.SetArgValue(3, qVarID_bool, &create) || !func.SetArgValue(4, qVarID_bool, &interp96))
        return qelReportFailure(kFunction, "cannot set arg");
    if (!func.Execute2(nullptr, nullptr))
        return qelReportFailure(kFunction, "function call failed");
    // A setting the host did not find (and was not asked to create) is a
    // failure: the caller's default stays as it was.
    bool found = false;
    if (!func.rval.GetValueEx(qVarID_bool, &found) || !found)
        return false;
    // The only write to *pValue, made after every other step succeeded. With an int default of
    // 300, a setting that is not found returns false and leaves 300; a found one replaces it.
    if (!value.GetValueEx(typeId, pValue))
        return qelReportFailure(kFunction, "cannot get value var");
    return true;
}
