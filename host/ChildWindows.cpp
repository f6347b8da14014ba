/*
 * Keeps one process-wide map from window handle to the name of its plug-in, with g_Lock held
 * around every read or change of it.
 */
#include "host/ChildWindows.h"

#include <map>
#include <mutex>

#include "base/Log.h"

namespace
{
std::mutex g_Lock;
// Built on first use, so it exists even for a call made during static initialisation. Callers hold
// g_Lock while they use the reference.
std::map<void*, std::string>& Windows()
{
    static std::map<void*, std::string> windows;
    return windows;
}
} // namespace

bool HOST_RegisterChildWnd(void* window, const std::string& pluginName)
{
    if (!window || pluginName.empty())
    {
        return ReportFailure("HOST_RegisterChildWnd", "no window or no plug-in name");
    }
    std::lock_guard<std::mutex> lock(g_Lock);
    // emplace leaves an existing entry as it is: the same plug-in may register a window twice,
    // another one is refused.
    auto [it, added] = Windows().emplace(window, pluginName);
    if (!added && it->second != pluginName)
    {
        return ReportFailure("HOST_RegisterChildWnd", "the window belongs to plug-in '" + it->second + "'");
    }
    return true;
}

bool HOST_UnregisterChildWnd(void* window)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return Windows().erase(window) > 0;
}

void HOST_ForgetChildWnds(const std::string& pluginName)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    std::erase_if(Windows(), [&](const auto& entry) { return entry.second == pluginName; });
}

bool HOST_IsChildWndRegistered(void* window)
{
    if (!window)
        return false;
    std::lock_guard<std::mutex> lock(g_Lock);
    return Windows().contains(window);
}
