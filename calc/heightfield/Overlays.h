#pragma once
// Merging a small height field (an overlay: a peak, a crater, a plateau, a
// file) into a height field: added centred with a vertical stretch, as a
// maximum, minimum or soft maximum, or combined at an offset by one of six
// mix modes with an optional mask.
//
// Every function holds the maps it works on busy for the call (a map that is
// busy already refuses the call with a report), so that no other calculation
// changes or frees them meanwhile. A pass that holds its height field busy
// itself says so with OverlayHold::CallerHoldsHF; the overlay and the mask
// are taken all the same. An overlay or mask that is the height field itself
// is held once.
#include <cstdint>

class CMapGroup;
class CMapWrap;

enum class OverlayHold : uint8_t
{
    Take,         // take every map's busy flag for the call
    CallerHoldsHF // the caller holds the height field busy; take the others
};

// Mix modes of the combinations; any other value changes nothing.
enum : int
{
    MIX_REPLACE = 0,
    MIX_ADD = 1,
    MIX_SUBTRACT = 2,
    MIX_MAX = 3,
    MIX_MIN = 4,
    MIX_MULTIPLY = 5
};

// Flags of calc_HF_CombineMaps2 (values, not bits; any other shows nothing).
enum : uint32_t
{
    COMBINE_PROGRESSBOX = 1, // a progress box of its own
    COMBINE_CALCPROGRESS = 2 // the project's calculation progress window
};

// The height-field column (row) of an overlay's column (row) 0 when the
// overlay of n pixels is centred on pos: an even-sized overlay lies one pixel
// further up and left than its middle.
constexpr int calc_OverlayCorner(int pos, int n)
{
    return pos - n / 2 - (n % 2 == 0 ? 1 : 0);
}

// Adds the overlay, times zStretch, centred on (xpos, ypos). A wrapping
// height field takes the part beyond its edges round, a plain one drops it.
// zStretch 0 adds nothing. FreeMap frees the overlay's storage at the end
// (also for zStretch 0). False, reported, when either map is not initialised
// (the height field as a height field) or busy.
[[nodiscard]] bool calc_HF_ApplyOverlay(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, float zStretch,
                                        bool FreeMap, OverlayHold hold = OverlayHold::Take);

// The overlay, centred, replaces the altitude where it is higher (Max) or
// lower (Min); the overlay is freed after success. False without a report
// when a map is not initialised.
[[nodiscard]] bool calc_HF_ApplyOverlayMax(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos,
                                           OverlayHold hold = OverlayHold::Take);
[[nodiscard]] bool calc_HF_ApplyOverlayMin(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos,
                                           OverlayHold hold = OverlayHold::Take);

// A soft maximum of the centred overlay lifted by Lift and the altitude h:
// with r = v + Lift - h the altitude becomes h + myExpRamp(r, Softness) * r,
// so v + Lift far above the ground, h far below it and a blend of width
// Softness between. The overlay is freed after success.
[[nodiscard]] bool calc_HF_ApplyOverlayMax2(CMapWrap* pHF, CMapWrap* pOverlay, int xpos, int ypos, float Lift,
                                            float Softness, OverlayHold hold = OverlayHold::Take);

// Mixes the overlay into the height field: pixel (j, i) takes overlay pixel
// (j + ax, i + ay). Per axis the offset mode gives ax (ay likewise):
//   0  -xOffset                                   overlay origin at column xOffset
//   1  (overlay width - HF width) / 2 - xOffset   centred, moved right by xOffset
//   2  xOffset + (overlay width - HF width)       right edges aligned, moved left
//   other: the height field's height on both axes.
// Rows outer, columns inner, on the caller's thread. False without a report
// when a map is not initialised.
[[nodiscard]] bool calc_HF_CombineMapsEx(CMapWrap* pHF, CMapWrap* pOverlay, int MixMode, int xOffset, int yOffset,
                                         int xOffsetMode, int yOffsetMode, OverlayHold hold = OverlayHold::Take);

// calc_HF_CombineMapsEx with the overlay centred (offset mode 1 both ways).
[[nodiscard]] bool calc_HF_CombineMaps(CMapWrap* pHF, CMapWrap* pOverlay, int MixMode, int offset_xmid,
                                       int offset_ymid, OverlayHold hold = OverlayHold::Take);

// The combination with an optional mask of the overlay's size (a byte map
// weighs value / 255, a word map value / 65535, a height field its value):
// replace blends (1 - u) h + u v, add and subtract scale the overlay by u,
// maximum, minimum and multiply apply where u is not 0. A null or
// uninitialised mask is no mask. Other offset modes take the overlay's width
// on both axes. Both maps must be height fields. Runs tile by tile, on the
// thread manager's workers unless a map is given twice; Flags (COMBINE_*)
// choose the progress shown (the project's, group, or a box), and a refused
// progress report stops the run. Pixels already changed by a failed run stay.
[[nodiscard]] bool calc_HF_CombineMaps2(CMapGroup& group, CMapWrap* pHF, CMapWrap* pOverlay, CMapWrap* pMask,
                                        int MixMode, int xOffset, int yOffset, int xOffsetMode, int yOffsetMode,
                                        uint32_t Flags, OverlayHold hold = OverlayHold::Take);
