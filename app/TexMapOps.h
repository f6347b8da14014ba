#pragma once
// The map operations that materials and texture layers take when they are
// made: those of map storage (maps/TextureMaps.h), unless a test has put its
// own in place. The records only ever hold CMapWrap pointers and never look
// inside them.
#include "maps/TextureMaps.h"

// Puts a test's operations in place (null restores those of map storage).
// The table must stay alive for as long as any material made with it exists.
void TEXMAP_SetOps(const TexMapOps* pOps);
// The operations new materials and layers take; never null.
const TexMapOps* TEXMAP_GetOps();
