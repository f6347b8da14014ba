/*
 * Stores the tile budget and gives tile sets a do-nothing completion callback.
 */
#include "maps/Tiles.h"
namespace
{
long g_Budget = 64;
}
void maps_SetTileBudget(long bytes)
{
    g_Budget = bytes;
}
void maps_WatchTiles(CTiles& tiles)
{
    tiles.OnTileDone = [](int) {};
}
