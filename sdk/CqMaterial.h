#pragma once
// Proxy of one of the host's materials (type id 342): found by name and read
// by text parameter through the host functions "material.GetMaterialA" and
// "material.GetString". The two function proxies are shared by all
// instances, bound on first use and released when the plug-in unloads.
//
// Used from one thread.
#include "sdk/CqVar.h"

class CqMaterial : public CqVar
{
  public:
    CqMaterial() = default;

    // Refuses a handle that is not a material.
    bool Attach(qelVar handle) override;
    bool GetMaterialA(const char* name);
    // The text parameter ("Name", "FileName", ...) into the caller's string
    // variable; false without a call when no material is held.
    bool GetString(const char* paramName, qelVar hResult);

    // Deletes the shared function proxies (done by qelUnloadAPI).
    static void ReleaseSharedFuncs();
};
