/*
 * Takes an optional map's busy flag; a refusal releases the whole hold before telling the user.
 */
#include "maps/MapBusyHold.h"

#include "base/Log.h"
#include "platform/MessageBox.h"

bool TakeBusyOrTell(CMapBusyHold& busy, CMapWrap* pMap, const char* box)
{
    if (!pMap || busy.Take(*pMap))
        return true;
    busy.ReleaseAll();
    ShowNotification(box, platform::MB_ICONINFORMATION);
    return false;
}
