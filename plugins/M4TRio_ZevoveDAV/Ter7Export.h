#pragma once
// One square block of the project's terrain as a TER file of version 7,
// with its base texture beside it ("<name>_basetex.dds") and, with flag 1,
// the game's materials.cs. Flags: 1 texture folder and materials.cs, 2 quiet
// (no progress window, no cancel), 4 a base texture of (N - 1) * T + 1
// pixels a side instead of N * T.
#include <cstdint>
#include <string>

namespace M4TRio_ZevoveDAV
{
// baseTextureWidth receives the base texture's width once it is known.
bool ExportTER7(const std::string& FileName, const std::string& TexDir, int32_t x0, int32_t y0, int32_t TileSize,
                int32_t& baseTextureWidth, float zOffset, float zScale, uint32_t Flags);
} // namespace M4TRio_ZevoveDAV
