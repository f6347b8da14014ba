#pragma once
// The Atlas export driver: writes the intermediate files and the build
// script, starts the engine on it and has its console log watched. The
// registered function "Torque.M4TRio_Dazud2.AtlasExport" runs it.
#include <functional>

#include "ConsoleWatch.h"
#include "host/qel_api.h"

namespace atlas
{
inline constexpr const char* kTgeaSetting = "Plugins.M4TRio_Dazud2.Paths.TGEA_exe";

// The registered function's body: return variable and argument list.
bool AtlasExport(qelVar rval, qelVar args);

// How the watch's outcome reaches the user-interface thread: post(task)
// runs task there later and gives false when it cannot. Without a poster
// the outcome only goes to the event log.
using UiPoster = std::function<bool(std::function<void()>)>;
void SetUiPoster(UiPoster post);

// The one watch of this plug-in.
CAtlasWatcher& Watcher();
// Shows the outcome of a watch: on the user-interface thread.
void DeliverWatchResult(const WatchResult& result);
// Forgets which program the user allowed to start.
void ForgetStartApproval();
} // namespace atlas
