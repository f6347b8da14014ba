#pragma once
// Perlin noise height fields: a whole height field of value noise around a
// mean altitude, and a disc of noise added to an existing one.
class CMapGroup;
class CMapWrap;

// The edge of the square blocks in which calc_HF_Perlin works, polls for an
// abort and shows progress: the smallest of 32, 64, 128, ... that cuts the
// map into at most 128 blocks each way, so the progress grid stays small.
int calc_HF_PerlinBlockSize(int width, int height);

// The amplitude that scales the noise sum: altRange over the first nOctaves
// powers of the persistence (1, p, p^2, ...), summed in single precision;
// 1 when that sum is 0 (no octaves).
float calc_HF_PerlinAmplitude(int nOctaves, float persistence, float altRange);

// Overwrites every pixel of the height field with meanAlt plus the noise at
// that pixel. The lattice spacing of octave 0 is featureScale times the
// map's larger side. Holds the map's busy flag; runs block by block on the
// thread manager's workers, and with showProgress shows one progress-grid
// cell per block. False, reported, for a bad map or argument or a failed
// write; false without a report after an abort. Pixels already written stay.
[[nodiscard]] bool calc_HF_Perlin(CMapGroup& group, CMapWrap* pHF, float featureScale, int nOctaves,
                                  float persistence, float meanAlt, float altRange, int noiseKey, bool showProgress);

// Adds noise inside the disc of radius rad around (xpos, ypos), weighted
// 1 - d^2 / rad^2 from the centre out; octave 0 has a lattice spacing of
// featureScale x rad. A wrapping map takes the disc across its edges, a
// plain one clips it. Takes no busy flag and does not poll for an abort.
[[nodiscard]] bool calc_HF_PerlinBomb(CMapWrap* pHF, int xpos, int ypos, int rad, float featureScale, int nOctaves,
                                      float persistence, float altRange);
