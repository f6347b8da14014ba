#pragma once
// A version-7 TER file into the open (new) project: the heightfield, the
// material mask, the alpha settings with one layer per named material
// (linked to the game's materials.cs when it is found), the alpha maps, and
// the base texture beside the file as "TX".
#include <cstdio>
#include <string>

#include "Ter7File.h"

namespace M4TRio_ZevoveDAV
{
// The file is open for binary reading just after the version byte; it is
// closed on every path.
bool ImportTER7(std::FILE* file, const std::string& path);
// A block already read whole (ReadTer7Block) into the open project; path is
// the file it came from.
bool ImportTER7Block(const ter::Ter7Block& block, const std::string& path);
} // namespace M4TRio_ZevoveDAV
