#pragma once
// The climate, material and vegetation libraries: filled at start-up from
// their settings files ("climates.ini.xml", "materials.ini.xml",
// "vegetation.ini.xml", each an index of resource files) and then from a scan
// of their folders under the resources folder ("Climates" for climates and
// materials, "Vegetation"), which adds the files not yet loaded. The climate
// and material libraries are written back after the editors change them.
//
// The loaders run once, in the order materials, climates, vegetation, during
// the settings load of start-up; they append to the lists of ResourceLists.h
// and report their own failures. None of them stops start-up.
void LoadMaterialIni();
void LoadClimateIni();
void LoadVegetationIni();
// Write the library's index; paths inside the climates folder are stored
// relative to it.
void SaveClimateIni();
void SaveMaterialIni();
