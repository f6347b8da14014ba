#pragma once
// Whole-map range operations of height fields: each altitude changes by a
// simple rule (scale, tilted plane, clip, shift, linear rescale). All work on
// the project given, return false with a report on failure, and run on the
// caller's thread with the rows handed to the thread manager's workers.
//
// Scale, slope, clip and shift hold the map's busy flag ("map is busy"), and
// afterwards mark the map modified and drop its stored altitude range, also
// after a failure or an abort (pixels already changed stay). With
// showProgress they log their line, show the project's progress window and
// stop at the user's abort.
class CMapGroup;
class CMapWrap;
class CVar;

// Clip modes of calc_HF_ClipMap; any other mode walks the map and changes
// nothing.
enum : int
{
    HFCLIP_BELOW = 0, // altitudes under ClipAlt become SetAlt
    HFCLIP_ABOVE = 1, // altitudes over ClipAlt become SetAlt
};

// Every altitude h becomes h x factor.
[[nodiscard]] bool calc_HF_ScaleMap(CMapGroup& group, CMapWrap* pMap, float factor, bool showProgress);
// Every altitude at (x, y) gains ((float)x x xgrad + (float)y x ygrad) + offset.
[[nodiscard]] bool calc_HF_SlopeMap(CMapGroup& group, CMapWrap* pMap, float xgrad, float ygrad, float offset, bool showProgress);
// Strict comparisons: an altitude equal to clipAlt stays.
[[nodiscard]] bool calc_HF_ClipMap(CMapGroup& group, CMapWrap* pMap, float clipAlt, float setAlt, int clipMode, bool showProgress);
// A registered clip call with its mode fixed: the map, the clip level, the
// level it sets (the clip level itself when sameLevel) and the progress flag.
template <int clipMode, bool sameLevel>
[[nodiscard]] bool calc_HF_ClipCall(const char* name, CVar* pRval, CVar* pArgs);
// Every altitude gains offset. Outside a running calculation its progress is
// a box of its own.
[[nodiscard]] bool calc_HF_ShiftMap(CMapGroup& group, CMapWrap* pMap, float offset, bool showProgress);
// Maps the current range [min, max] linearly onto [minAlt, maxAlt] and
// stores that as the map's range; a failed run leaves the range to be
// recomputed. Refuses a flat map ("invalid input range") and an empty or
// reversed new range ("invalid output range"); a busy map fails in the run.
// The maps' clamp (maps/MapClamp.h) under its registered name.
[[nodiscard]] bool calc_HF_ClampMap(CMapGroup& group, CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress);
