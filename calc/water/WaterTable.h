#pragma once
// The water table under the land that seas and lakes left dry, and the
// salinity that spreads from the sea into lakes and ground water ("WS").
// The model relaxes in a fixed number of iterations of eight directional
// sweeps over blocks of the water map, skipping blocks that stopped
// changing. Each sweep runs in bands of blocks on the thread manager's
// workers, in an order that gives the same maps as one block after another.
// Needs the open project; runs on the calculation thread.
#include <cstdint>

class CMapGroup;
class CMapWrap;

// The model values, after the settings "WM.Wtable" and the map scales.
struct WtableParams
{
    float MaxDepth = 1.0f;
    float RiseParam = 1.0f;
    float FallParam = 1.0f;
    float LossPerPixel = 0.0f;
    float Tolerance = 0.0f;
    float SalLossPerPixel = 0.0f;
    float GradExpon = 0.0f;
    float LakeLoss = 1.0f;
    float SalTolerance = 0.0005f;
    // The bands of a sweep on the workers: SplitRows block rows high, in
    // chunks of SplitCols block columns (0 for the defaults; rows below 0
    // run each sweep as one piece, block after block). Every split gives the
    // same maps.
    int SplitRows = 0;
    int SplitCols = 0;
};

// The whole pass on the project maps "HF", "WM" and "WS", as the settings
// "WM.Wtable" ask. An error or abort takes the water table out again and
// leaves the salinity map marked invalid.
// split: SplitRows and SplitCols as in WtableParams (the defaults when 0).
[[nodiscard]] bool MapGroup_WM_FloodWaterTable(CMapGroup& group, int splitRows = 0, int splitCols = 0);

// nIter iterations over maps the caller holds busy; sal null without
// salinity. blocks is a BYTE map of ceil(width / D) x ceil(height / D).
// False on an abort or a failed pixel access (reported).
[[nodiscard]] bool calc_WM_FloodWaterTable(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS,
                                           CMapWrap& blocks, int D, int nIter, const WtableParams& p);

// Every water-table pixel becomes dry land again (id 0, level -1e10); sea
// and lake water stay. The salinity map is marked invalid and the step flag
// "WaterTable" and the steps after it cleared. False without an initialised
// water map or when it is busy.
bool WM_ClearWaterTable(CMapGroup& group);
