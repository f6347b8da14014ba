#pragma once
// A version-7 TER file into the open (new) project: the heightfield, the
// material mask, the alpha settings with one layer per named material
// (linked to the game's materials.cs when it is found), the alpha maps, and
// the base texture beside the file as "TX".
#include <cstdio>
#include <string>

#include "Ter7File.h"
#include "sdk/CqList.h"

namespace M4TRio_ZevoveDAV
{
// The file is open for binary reading just after the version byte; it is
// closed on every path.
bool ImportTER7(std::FILE* file, const std::string& path);
// A block already read whole (ReadTer7Block) into the open project; path is
// the file it came from.
bool ImportTER7Block(const ter::Ter7Block& block, const std::string& path);
// A map just filled from a file: ready, not modified, not saved.
void MarkFilled(qelVar hMap);
// Back slashes as forward ones.
std::string Slashes(std::string text);
// Sets (creating it) the string item `name`; strings are host objects, set
// through the string functions.
bool SetString(CqList& list, const std::string& name, const std::string& text);
// The alpha settings of an imported terrain of nx x ny heights: `layers`
// material layers, four to an image, and imagesList attached to the emptied
// "Alpha.Images" list. mosaicKey names the height field's mosaic flag as the
// caller's project files spell it. Null on success, else the reason.
const char* StoreAlphaSettings(CqList& settings, int32_t nx, int32_t ny, float horizScale,
                               const char* mosaicKey, int32_t layers, CqList& imagesList);
} // namespace M4TRio_ZevoveDAV
