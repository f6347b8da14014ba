#pragma once
// Climate files (".cli.xml"): one climate with its land types as an XML
// variable file. The writer always writes version "2.2", which links each
// land type to a material by name and lists the materials the climate needs.
// The reader also takes version "2.1", whose land types carried their
// textures themselves; with materials enabled it turns those into materials
// of the application's library and writes a material file for each.
#include <string>

class CClimate;

// Writes the climate to path, replacing an existing file.
[[nodiscard]] bool SaveCLI_XML(const std::string& path, const CClimate& climate);
// Reads the file into a new climate (one holding only its placeholder). With
// withMaterials the materials the file depends on are loaded into the
// material library (and version "2.1" land types converted); without, the
// material library is not touched. True when the file held a land type.
[[nodiscard]] bool LoadCLI_XML(const std::string& path, CClimate& climate, bool withMaterials);
