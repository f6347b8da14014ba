// The filter-script reader: any file must load or be refused without harm,
// and a loaded class keeps its fourteen items in their places. The graph
// library's copy of the SDK binds to the real host in process, as a plug-in
// would.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "graphlib/CqFilterFactory.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "sdk/CqList.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

namespace
{
bool Bind()
{
    static CExtManager manager;
    if (!VARS_RegisterDataTypes() || !HOST_RegisterTypes())
        return false;
    manager.RegisterHostFunctions();
    auto finder = reinterpret_cast<qelFindFuncProc>(manager.GetFuncHandle("app.GetFuncHandle"));
    void* pData = nullptr;
    CVar* pID = nullptr;
    const char* path = "Extensions.DllHandles.FuzzQFilter";
    return finder && SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) &&
           SettingsTree().GetItemA(path, &pID) && qelInitAPI(finder, ToHandle(pID));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    static const bool bound = Bind();
    if (!bound)
        Fail("cannot bind the SDK to the host");
    const std::string path = m4tr::fuzz::WriteInput("input.qfilter", data, size);
    CqList list;
    if (!CqFilterFactory::LoadFilterScript(path.c_str(), list.GetHandle()))
        Fail("a readable file was refused");
    if (list.nItems() != 14)
        Fail("a class definition must have fourteen items");
    const int32_t types[14] = {qVarID_string,  qVarID_int,     qVarID_string, qVarID_varlist, qVarID_varlist,
                               qVarID_varlist, qVarID_varlist, qVarID_string, qVarID_string,  qVarID_string,
                               qVarID_string,  qVarID_string,  qVarID_uint,   qVarID_varlist};
    for (int i = 0; i < 14; ++i)
        if (!qvar_IsType(list.GetItemI(i), types[i]))
            Fail("item " + std::to_string(i) + " has the wrong type");
    return 0;
}
