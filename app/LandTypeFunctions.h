#pragma once
// The registered host functions of the family "landtype": the name and the
// base texture of the land type that an attributes-map code stands for. Each
// takes a return variable and an argument list variable, as every registered
// host function does, and returns a success flag.
#include <cstdint>

class CLandType;
class CVar;

bool qelfunc_landtype_GetTypeNameByID(CVar* pRval, CVar* pArgs);
bool qelfunc_landtype_GetBaseTextureNameByID(CVar* pRval, CVar* pArgs);
// Kept for old plug-ins; always fails.
bool qelfunc_landtype_GetTexturePixelByID(CVar* pRval, CVar* pArgs);

// The land type of an attributes-map code (low byte: climate index in the
// open project, high byte: land type index), reporting its own failures. The
// attributes-map calculation installs it at start-up; until then the
// functions report that they cannot retrieve a land type.
using AMLandTypeLookup = bool (*)(uint16_t code, CLandType** ppLandType);
void LANDTYPE_SetAMLandTypeLookup(AMLandTypeLookup lookup);

// Provides the three functions to the host's function table. The start-up
// registration passes the host's provider (HOSTFN_Provide), which keeps this
// library free of the plug-in host.
using HostFunctionProvider = bool (*)(const char* name, bool (*pFunc)(CVar* pRval, CVar* pArgs));
[[nodiscard]] bool LANDTYPE_RegisterHostFunctions(HostFunctionProvider provide);
