/*
 * Narrows the installed project view to the map operations; a view of another kind, or none, gives
 * null.
 */
#include "project/calllist/HostFnSeams.h"

IHostMapView* HostFn_GetView()
{
    return dynamic_cast<IHostMapView*>(GetProjectView());
}
