#pragma once
#include <functional>
// The tile budget, set by the program's start-up and by the local settings.
void maps_SetTileBudget(long bytes);
class CTiles
{
public:
    // Told when a tile is written; the program sets it.
    std::function<void(int)> OnTileDone;
    int HookCount = 0;
};
