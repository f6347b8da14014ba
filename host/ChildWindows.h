#pragma once
// The windows that loaded plug-ins offer to lay over the map view. The view
// embeds only a window listed here, so a handle from a script or a stale
// plug-in never reaches the toolkit. A plug-in registers its window once it
// has made it and unregisters it before destroying it; unloading a plug-in
// forgets the windows it left behind. Safe from any thread.
#include <string>

// False (reported) for a null window, an empty plug-in name, or a window
// another plug-in registered.
[[nodiscard]] bool HOST_RegisterChildWnd(void* window, const std::string& pluginName);
// False when the window was not registered.
bool HOST_UnregisterChildWnd(void* window);
void HOST_ForgetChildWnds(const std::string& pluginName);
bool HOST_IsChildWndRegistered(void* window);
