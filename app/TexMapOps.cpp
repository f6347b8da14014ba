#include "app/TexMapOps.h"

#include <atomic>

namespace
{
std::atomic<const TexMapOps*> s_Ops{nullptr};
} // namespace

void TEXMAP_SetOps(const TexMapOps* pOps)
{
    s_Ops.store(pOps, std::memory_order_release);
}

const TexMapOps* TEXMAP_GetOps()
{
    const TexMapOps* pOps = s_Ops.load(std::memory_order_acquire);
    return pOps ? pOps : &TEXMAPS_GetOps();
}
