#pragma once
// Whole-map passes of height fields that change each altitude on its own:
// the rows run over the map's own storage (a map in RAM in bands of rows, a
// mosaic tile by tile with each tile locked for its rows), the pieces on the
// workers of the maps shell (in order on the caller's thread without one).
// A map with mip-maps goes pixel by pixel through the pixel setter on the
// caller's thread instead, so that its levels keep their sample points.
#include <cstdint>
#include <functional>

class CMapWrap;

enum class HFRowsResult
{
    Done,
    Stopped,     // a hook returned false (it has said why, or it was an abort)
    ReadFailed,  // a pixel, row or tile could not be had
    WriteFailed, // a pixel could not be written back
};

struct HFRowPass
{
    // Changes the count altitudes of row y from column x0 on, in place. False
    // stops the pass; the row's changes stay.
    std::function<bool(float* alt, int x0, int y, int count)> Row;
    // After each row, from any worker: the pixels done so far (counted over
    // every worker, this row included) and the map's pixel count. False
    // stops the pass after this row. May be empty.
    std::function<bool(uint64_t done, uint64_t total)> AfterRow;
};

// Runs the pass over every row of an initialised height field. Pieces not
// started when one stops are skipped; rows already changed stay changed. The
// caller holds the map's busy flag; the stored altitude range and the modified
// flag are the caller's to update.
[[nodiscard]] HFRowsResult maps_RunHFRows(CMapWrap& map, const HFRowPass& pass);

// The parallel counterpart of CMapWrap::Iterate over the whole map with the
// options hold-busy and modified, and with showProgress a stage of the
// running calculation titled title (a progress box when none runs), both
// through the maps shell:
// kernelRow(alt, count) changes a run of altitudes in place. Afterwards the
// map is marked modified, its stored range invalidated and its mip-maps
// cleared, also after an abort. False, reported in the iteration's words,
// for a busy map, an abort or a storage failure.
[[nodiscard]] bool maps_IterateHFRows(CMapWrap& map, bool showProgress, const char* title,
                                      const std::function<void(float* alt, int count)>& kernelRow);
