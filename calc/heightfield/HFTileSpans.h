#pragma once
// Altitudes of a height field reached through its own storage, a row span at
// a time (see MapSpans). A map whose pixels must go through its setter (mip
// levels) has no spans at all here: the height-field passes write what they
// read.
#include "calc/MapSpans.h"

class HFTileSpans : public MapSpans<float>
{
public:
    explicit HFTileSpans(CMapWrap& map, int maxHeld = 8, bool resetRange = true)
        : MapSpans<float>(map, maxHeld, "HFTileSpans", resetRange)
    {
    }

    // False for a map whose pixels must go through its accessors.
    bool Usable() const { return Writable(); }
};
