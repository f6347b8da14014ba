// Script texts compiled and run by the script plug-in, loaded from its built
// file as the program loads it, with a few small functions of our own for the
// scripts to call. A run must end, and its answer must match what it left in
// the result: true with the caller's result set, or false.
//
// Inputs that could run without end or reach beyond the input are skipped: a
// loop ('while'), a script file read (a device file never ends) and the
// runners that read files or open windows.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzSupport.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::fuzz::Fail;
namespace fs = std::filesystem;

namespace
{
CExtManager* g_pManager = nullptr;
std::string g_Resources;

CVar* Arg(CVar* pArgs, int index)
{
    CVar* pItem = nullptr;
    return pArgs && pArgs->GetList() && pArgs->GetList()->GetItemI(index, &pItem) ? pItem : nullptr;
}

template <typename T> T Value(CVar* pArgs, int index)
{
    T value{};
    if (CVar* pItem = Arg(pArgs, index))
        (void)pItem->GetValue(&value); // a missing value stays zero
    return value;
}

bool GetPath(CVar* pRval, CVar* pArgs)
{
    return Value<std::string>(pArgs, 0) == "M4TR.Resources" && pRval->SetValue(&g_Resources);
}

bool Add(CVar* pRval, CVar* pArgs)
{
    const int64_t sum = static_cast<int64_t>(static_cast<uint64_t>(Value<int64_t>(pArgs, 0)) +
                                             static_cast<uint64_t>(Value<int64_t>(pArgs, 1)));
    return pRval->SetValue(&sum);
}

bool Less(CVar* pRval, CVar* pArgs)
{
    const bool less = Value<int64_t>(pArgs, 0) < Value<int64_t>(pArgs, 1);
    return pRval->SetValue(&less);
}

bool Echo(CVar*, CVar* pArgs)
{
    return Arg(pArgs, 0) != nullptr;
}

bool TypeOf(CVar* pRval, CVar* pArgs)
{
    CVar* pItem = Arg(pArgs, 0);
    CVar* pInner = pItem ? static_cast<CVar*>(pItem->GetDataPtr()) : nullptr;
    const int32_t type = pInner ? pInner->GetTypeID() : -1;
    return pRval->SetValue(&type);
}

// The referenced variable takes the value when the types match.
bool Set(CVar*, CVar* pArgs)
{
    CVar* pTarget = Value<CVar*>(pArgs, 0);
    CVar* pItem = Arg(pArgs, 1);
    CVar* pValue = pItem ? static_cast<CVar*>(pItem->GetDataPtr()) : nullptr;
    if (!pTarget || !pValue || pTarget->GetTypeID() != pValue->GetTypeID())
        return false;
    return VARFAC_CopyValues(pValue->GetTypeID(), pValue->GetDataPtr(), pTarget->GetDataPtr());
}

bool Ref(CVar* pRval, CVar* pArgs)
{
    CVar* pTarget = Value<CVar*>(pArgs, 0);
    return pTarget && pRval->SetValue(&pTarget);
}

void Register(const char* name, HostFuncProc fn, VarID returnId,
              std::initializer_list<std::pair<const char*, VarID>> args)
{
    CVar prototype;
    if (!prototype.Create(VarID_varlist, "args"))
        Fail("a prototype cannot be created");
    for (const auto& [argName, type] : args)
        if (!prototype.GetList()->Create(type, argName))
            Fail("a prototype cannot be created");
    if (!g_pManager->LoadQelFuncLocal(fn, name, returnId, &prototype))
        Fail(std::string("cannot register ") + name);
}

bool Skipped(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"while", "file", "runscript3", "scriptui", "editscript"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}
} // namespace

// The host's variables make many small allocations per input: the
// sanitizer's 30-frame allocation stacks, its fill of each new block and a
// 256 MB quarantine (paged in and out again) took more time than the code
// under test. Reports keep 5 frames of where a block was made, and a use
// after free is caught while the block is among the last 32 MB freed.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=5:max_malloc_fill_size=0:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    m4tr::fuzz::Init();
    bool ok = VARS_RegisterDataTypes() && HOST_RegisterTypes();
    const fs::path root = m4tr::fuzz::WorkDir();
    ProgramState().TempDir = (root / "temp" / "M4TR").string();
    ProgramState().ExeDir = root.string();
    ProgramState().UserlandDir = (root / "user").string();
    const fs::path extDir = root / "ext";
    fs::create_directories(extDir);
    fs::create_directories(root / "ini");
    fs::create_directories(root / "res" / "Scripts");
    fs::copy_file(M4TR_QEL_PLUGIN_FILE, extDir / "QelScript_x64.qel", fs::copy_options::overwrite_existing);
    g_Resources = (root / "res").string();
    const std::string ext = extDir.string();
    const std::string ini = (root / "ini").string();
    const std::string file = "QelScript_x64.qel";
    const bool enable = true;
    ok = ok && SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext) &&
         SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini) &&
         SetAppValue("Extensions.DllInfo.QelScript.FileName", VarID_string, &file) &&
         SetAppValue("Extensions.DllInfo.QelScript.EnableFlag", VarID_bool, &enable);
    static CExtManager manager;
    g_pManager = &manager;
    manager.RegisterHostFunctions();
    SetFunctionRegistry(&manager);
    if (!ok || !manager.LoadDLL("QelScript"))
        Fail("the script plug-in cannot be loaded");
    Register("application.GetPath", &GetPath, VarID_string, {{"PathName", VarID_string}});
    Register("test.add", &Add, VarID_int64, {{"a", VarID_int64}, {"b", VarID_int64}});
    Register("test.lt", &Less, VarID_bool, {{"a", VarID_int64}, {"b", VarID_int64}});
    Register("test.echo", &Echo, VarID_void, {{"text", VarID_string}});
    Register("test.hvar", &Echo, VarID_void, {{"h", VarID_hvar}});
    Register("test.typeof", &TypeOf, VarID_int, {{"v", VarID_variant}});
    Register("test.set", &Set, VarID_void, {{"var", VarID_varref}, {"value", VarID_variant}});
    Register("test.ref", &Ref, VarID_hvar, {{"var", VarID_varref}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (Skipped(text))
        return 0;
    CQelFunc* pRun = nullptr;
    if (!g_pManager->GetQelFunc("QelScript.RunScript3", &pRun) || !pRun)
        Fail("the runner is not registered");
    CVar args;
    CVar rval;
    CVar ran;
    if (!args.Create(VarID_varlist, "args") || !rval.Create(VarID_bool, "rval") || !ran.Create(VarID_bool, "ran"))
        Fail("the call's variables cannot be created");
    const std::string script(text);
    CVar* pRval = &rval;
    CVar* pNone = nullptr;
    const uint32_t flags = 0;
    CVarList& list = *args.GetList();
    if (!list.AddValue(VarID_string, "ScriptStr", &script) || !list.AddValue(VarID_hvar, "hRval", &pRval) ||
        !list.AddValue(VarID_hvar, "hExternVars", &pNone) || !list.AddValue(VarID_uint, "Flags", &flags) ||
        !list.AddValue(VarID_hvar, "hOptions", &pNone))
        Fail("the call's arguments cannot be set");
    if (!pRun->CallFunction(&args, &ran))
        Fail("the runner failed instead of answering false");
    bool answer = false;
    if (!ran.GetValue(&answer))
        Fail("the runner gave no answer");
    // A result that names a variable must name one that is still alive.
    if (answer && (rval.IsType(VarID_hvar) || rval.IsType(VarID_varref)))
    {
        CVar* pTarget = nullptr;
        if (rval.GetValue(&pTarget) && pTarget)
            (void)pTarget->GetTypeID(); // a freed variable shows here under the sanitizer
    }
    return 0;
}
