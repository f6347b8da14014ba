/*
 * Forwards the caller's budget unchanged to the maps tile setting.
 */
#include "maps/Tiles.h"
void StartupApplyLocalSettings(long budget)
{
    maps_SetTileBudget(budget);
}
