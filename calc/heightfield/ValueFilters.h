#pragma once
// Value filters of height fields: each altitude is remapped on its own,
// without looking at its neighbours. The minimum and maximum filters are
// clips (calc_HF_ClipMap with ClipAlt = SetAlt) and have no function here.
class CMapGroup;
class CMapWrap;

// The S-curve filter: factor blends the cosine ramp (1) with the straight
// line (0) over the map's range. Mode 0 works on magnitudes against the
// largest one, max(|min|, |max|), and gives non-negative altitudes; mode 1
// works across [min, max]. Holds the map's busy flag. A flat map (no range)
// and any other mode fail.
[[nodiscard]] bool calc_HF_PhaseFilter(CMapWrap* pMap, float factor, int mode);

// h becomes |h|^power with the sign of h (in double precision). Refuses a
// map whose bytes are all zero.
[[nodiscard]] bool calc_HF_PowerFilter(CMapWrap* pMap, float power, bool showProgress);

// The power filter on altitudes taken relative to the largest magnitude N:
// h becomes (|h| / N)^power x N with the sign of h, so N and -N stay.
// Shows its progress in the project given.
[[nodiscard]] bool calc_HF_PowerFilterNorm(CMapGroup& group, CMapWrap* pMap, float power, bool showProgress);

// Every pixel of the output becomes base^(e x exponentFactor), e the
// exponent map's altitude at the same place. A null output overwrites the
// exponent map; an output not initialised yet is made a height field of the
// exponent map's size, scale and wrap. Refuses an exponent map whose bytes
// are all zero and an output of another size.
[[nodiscard]] bool calc_HF_ExponentialFilter(float base, float exponentFactor, CMapWrap* pExponentMap,
                                             CMapWrap* pOutputMap, bool showProgress);
