/*
 * Holds the window measurer in one atomic pointer, replaced whole and never deleted here.
 */
#include "platform/WindowMetrics.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<IWindowMetrics*> g_Metrics{nullptr};
}

void SetWindowMetrics(IWindowMetrics* metrics)
{
    g_Metrics.store(metrics);
}

IWindowMetrics* GetWindowMetrics()
{
    return g_Metrics.load();
}
} // namespace platform
