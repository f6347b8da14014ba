#pragma once
// New maps made from the project's settings: the fractal and Perlin height
// fields, the random design map and the cone map it starts from. They run on
// the calculation thread (or a call-list program's), report their failures
// and return false; each seeds the process-wide generator with the time,
// except the cone map, which only draws from it.
class CMapGroup;
class CMapWrap;

// The project's "HF" from "HF.Fractal.*", "WrapFlag" and "HF.HorizScale".
// An existing height field is replaced only when the user agrees; a failed
// generating step leaves no height field.
[[nodiscard]] bool MapGroup_HF_NewFractalMap(CMapGroup& group);

// The project's "HF" from "HF.nx", "HF.ny", "HF.Perlin.*", "HF.MosaicFlag",
// "HF.MosaicSize" and "HF.HorizScale". A mosaic needs a saved project; it is
// saved with the project file once filled. Declining the overwrite question
// or the save request leaves the old height field as it was.
[[nodiscard]] bool MapGroup_HF_NewPerlinMap(CMapGroup& group);

// Adds random cones (and pits) of doubling radius to an initialised height
// field, fewer at each level, then rescales it onto 0..1. featureScale (a
// fraction 0..1) sets how many levels there are. Holds the map busy; a map
// left by an abort or a failure is marked invalid.
[[nodiscard]] bool MapGroup_HF_NewConeMap(CMapGroup& group, CMapWrap* pHF, float featureScale);

// The project's "DM" from "DM.*", "WrapFlag" and "HF.HorizScale": a cone map,
// rescaled, terraced, filtered and eroded, copied into the design map, then
// the auxiliary layers. The new design map is built aside and takes the
// place of the old one only once its altitudes are complete, so a failure
// before that leaves the old one untouched.
[[nodiscard]] bool MapGroup_DM_GenMapRandom(CMapGroup& group);
