#pragma once
// Constants shared by the map classes: allocation modes, map flags, tile
// states and the limits of in-memory storage.
#include <cstdint>

// Where a map's pixels live (CMapWrap allocation mode).
enum : int
{
    MAPALLOC_NONE = 0,
    MAPALLOC_RAM = 1,
    MAPALLOC_MOSAIC = 2,
    MAPALLOC_TEMPMOSAIC = 4,
    MAPALLOC_VIRTUAL = 16,
    MAPALLOC_VIRTUALFILE = 32,
    MAPALLOC_SMALLRAM = 64, // a request only; stored as MAPALLOC_RAM
    // A request modifier: memory pixels are left unset, for a caller that
    // writes every pixel before the map is used.
    MAPALLOC_NOZERO = 128,
};

// Map flags, kept as void items "Flags.<name>" in the map's settings list.
enum : int
{
    MAPFLAG_READY = 1,
    MAPFLAG_SAVED = 2,
    MAPFLAG_MOSAIC = 3,
    MAPFLAG_INVALID = 4,
    MAPFLAG_MODIFIED = 5,
    MAPFLAG_SEAMFIX = 6,
};

// Map type codes used by the storage itself.
enum : int
{
    MAPTYPE_BYTE = 1,
    MAPTYPE_WORD = 2,
    MAPTYPE_RGB = 3,
    MAPTYPE_RGBA = 4,
    MAPTYPE_USER = 5,
    MAPTYPE_DM = 10,
    MAPTYPE_HF = 20,
    MAPTYPE_TN = 30,
    MAPTYPE_AM = 40,
    MAPTYPE_DWORD = 41,
    MAPTYPE_WM = 50,
    MAPTYPE_AUXWM = 52,
};

// Mosaic tile states.
enum : int32_t
{
    TILE_EMPTY = 0,
    TILE_LOADED = 1,
    TILE_SAVED = 2,
};

// One in-memory block may not exceed 1 GiB.
constexpr int64_t SUBMAP_MAX_BYTES = 1073741824LL;

// Capability bits of a map file format (same values as the format records).
enum : int
{
    MAPFORMAT_NATIVE = 0x01,
    MAPFORMAT_MOSAIC = 0x02,
    MAPFORMAT_LOAD = 0x04,
    MAPFORMAT_SAVE = 0x08,
    MAPFORMAT_LOADTILE = 0x10,
    MAPFORMAT_SAVETILE = 0x20,
};
