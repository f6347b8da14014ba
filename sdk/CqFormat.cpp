/*
 * Forwards to the host's format calls. Creating or looking up a format passes the returned handle
 * to AttachFound; the other calls first test that the held variable is a format record, and the
 * GetOptionOr pair builds on GetOptionValue.
 */
#include "sdk/CqFormat.h"

#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

bool CqFormat::Create(const char* mapName, const char* description, const char* ext, const char* qualifier)
{
    return AttachFound(qformat_Create(mapName, description, ext, qualifier));
}

bool CqFormat::CreateGeneric(int32_t mapType, const char* description, const char* ext, const char* qualifier)
{
    return AttachFound(qformat_CreateGeneric(mapType, description, ext, qualifier));
}

bool CqFormat::GetDefaultFormat(const char* mapName, int32_t mapType)
{
    return AttachFound(qformat_GetDefaultFormat(mapName, mapType));
}

bool CqFormat::SetFlags(int32_t flags)
{
    return IsType(qVarID_format) && qformat_SetFlags(hvar, flags);
}

int32_t CqFormat::GetFlags() const
{
    // 0 also stands for a record with no flags set, so the result alone does not tell the two
    // apart.
    return IsType(qVarID_format) ? qformat_GetFlags(hvar) : 0;
}

const char* CqFormat::GetExt() const
{
    return IsType(qVarID_format) ? qformat_GetExt(hvar) : nullptr;
}

qelVar CqFormat::GetOptionList() const
{
    return IsType(qVarID_format) ? qformat_GetOptionList(hvar) : nullptr;
}

bool CqFormat::GetOptionValue(const char* name, int32_t typeId, void* pOut) const
{
    return IsType(qVarID_format) && qformat_GetOptionValue(hvar, name, typeId, pOut);
}

int32_t CqFormat::GetOptionOr(const char* name, int32_t fallback) const
{
    int32_t value = 0;
    // The fallback depends on whether the read succeeded, not on the value: an option stored as 0
    // gives 0, even with fallback 5.
    return GetOptionValue(name, qVarID_int, &value) ? value : fallback;
}

bool CqFormat::GetOptionOr(const char* name, bool fallback) const
{
    bool value = false;
    return GetOptionValue(name, qVarID_bool, &value) ? value : fallback;
}

bool CqFormat::SetOptionValue(const char* name, int32_t typeId, const void* pIn)
{
    return IsType(qVarID_format) && qformat_SetOptionValue(hvar, name, typeId, pIn);
}
