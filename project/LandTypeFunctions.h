#pragma once
// The registered host functions of the family "landtype": the name and the
// base texture of the land type that an attributes-map code stands for. Each
// takes a return variable and an argument list variable, as every registered
// host function does, and returns a success flag.
#include "host/HostFunctionTable.h"

class CVar;

[[nodiscard]] bool qelfunc_landtype_GetTypeNameByID(CVar* pRval, CVar* pArgs);
[[nodiscard]] bool qelfunc_landtype_GetBaseTextureNameByID(CVar* pRval, CVar* pArgs);
// Kept for old plug-ins; always fails.
[[nodiscard]] bool qelfunc_landtype_GetTexturePixelByID(CVar* pRval, CVar* pArgs);

// The land type behind an attributes-map code (low byte: climate index in the
// open project, high byte: land type index); without a project, or without
// that climate or land type, the functions report that they cannot retrieve a
// land type.

// Provides the three functions to the table of host functions (the
// program's, once at start-up).
[[nodiscard]] bool PROJECT_RegisterLandTypeFunctions(CHostFnTable& functions = HOSTFN_ProgramTable());
