// Raw functions of the family "buffer": typed item buffers (type id 15) that
// plug-ins size, fill and read, or reach directly through a lent pointer.
#include <climits>

#include "host/ExtFunc.h"
#include "vars/CBufferWrap.h"

using namespace m4tr::host;

namespace
{
CBufferWrap* BufferOf(qelVar hBuf)
{
    return DataOfType<CBufferWrap>(hBuf, VarID_buffer);
}

// Runs call on the object hBuf holds, guarded; failure when it holds none.
template <typename R, typename Call> R OnBuffer(const char* function, qelVar hBuf, R failure, Call&& call)
{
    return OnDataOfType<CBufferWrap>(function, hBuf, VarID_buffer, failure, call);
}
} // namespace

extern "C" {

bool ExtFunc_buffer_Init(qelVar, qelVar hBuf, int32_t nItems, int32_t ItemSize)
{
    return OnBuffer("buffer.Init", hBuf, false,
                    [&](CBufferWrap& buffer) { return buffer.Init(nItems, ItemSize); });
}

bool ExtFunc_buffer_InitByType(qelVar, qelVar hBuf, int32_t nItems, int32_t VarID)
{
    return OnBuffer("buffer.InitByType", hBuf, false,
                    [&](CBufferWrap& buffer) { return buffer.InitByType(nItems, VarID); });
}

bool ExtFunc_buffer_Free(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    if (!pBuf)
        return false;
    pBuf->Free();
    return true;
}

int32_t ExtFunc_buffer_nItems(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf ? pBuf->nItems() : 0;
}

int32_t ExtFunc_buffer_MemSize(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    if (!pBuf)
        return 0;
    // The interface counts in 32 bits; a larger buffer reports the most it can.
    const int64_t size = pBuf->MemSize();
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t ExtFunc_buffer_ItemSize(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf ? pBuf->ItemSize() : 0;
}

int32_t ExtFunc_buffer_ItemType(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf ? pBuf->ItemType() : 0;
}

void* ExtFunc_buffer_GetPtr(qelVar, qelVar hBuf)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf ? pBuf->GetPtr() : nullptr;
}

bool ExtFunc_buffer_GetValue(qelVar, qelVar hBuf, int32_t Index, void* pOut)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf && pOut && pBuf->GetValue(Index, pOut);
}

bool ExtFunc_buffer_SetValue(qelVar, qelVar hBuf, int32_t Index, const void* pIn)
{
    CBufferWrap* pBuf = BufferOf(hBuf);
    return pBuf && pIn && pBuf->SetValue(Index, pIn);
}

} // extern "C"
