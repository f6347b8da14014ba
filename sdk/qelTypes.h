#pragma once
// Numbers a plug-in shares with the host: variable type ids, map types, map
// flags and format capability bits. The host's own headers are not available
// to plug-ins, so the values the interface uses are repeated here.
#include <cstdint>

// Variable type ids.
enum : int32_t
{
    qVarID_none = 0,
    qVarID_void = 1,
    qVarID_variant = 2,
    qVarID_bool = 3,
    qVarID_char = 4,
    qVarID_byte = 5,
    qVarID_short = 6,
    qVarID_int = 7,
    qVarID_int64 = 8,
    qVarID_float = 9,
    qVarID_double = 10,
    qVarID_string = 11,
    qVarID_rect32 = 12,
    qVarID_colour = 13,
    qVarID_vector3f = 14,
    qVarID_buffer = 15,
    qVarID_voidptr = 20,
    qVarID_varid = 23,
    qVarID_hvar = 25,
    qVarID_varref = 26,
    qVarID_varlist = 31,
    qVarID_map = 60,
    qVarID_mapid = 61,
    qVarID_format = 100,
    qVarID_vector3c = 101,
    qVarID_vector3i = 102,
    qVarID_vector3d = 103,
    qVarID_sbyte = 104,
    qVarID_ushort = 105,
    qVarID_uint = 106,
    qVarID_vector4f = 109,
    qVarID_matrix3f = 111,
    qVarID_filesel = 300,
    qVarID_dirsel = 301,
    qVarID_combosel = 302,
    qVarID_climate = 340,
    qVarID_material = 342,
    qVarID_plugin = 500,
    qVarID_qelfunc = 510,
    qVarID_progbox = 600,
};

// Map types.
enum : int32_t
{
    qMapType_Byte = 1,
    qMapType_Word = 2,
    qMapType_RGB = 3,
    qMapType_RGBA = 4,
    qMapType_DM = 10,
    qMapType_HF = 20,
    qMapType_TN = 30,
    qMapType_AM = 40,
    qMapType_DWord = 41,
    qMapType_WM = 50,
};

// Map flag ids (qmap_GetFlag, qmap_SetFlag).
enum : int32_t
{
    qMapFlag_IsReady = 1,
    qMapFlag_IsSaved = 2,
    qMapFlag_IsMosaic = 3,
    qMapFlag_IsInvalid = 4,
    qMapFlag_IsModified = 5,
    qMapFlag_SeamFix = 6,
};

// Map allocation: the one value the direct interfaces need.
enum : int32_t
{
    qMapAlloc_RAM = 1,
    qMapAllocFlag_Contiguous = 64,
    // With or without a mode: pixels in memory are not zeroed first; the
    // caller writes every one (or frees the map) before it is used.
    qMapAllocFlag_NoZero = 128,
};

// Map file format capability bits.
enum : int32_t
{
    qFormat_Native = 1,
    qFormat_Mosaic = 2,
    qFormat_Load = 4,
    qFormat_Save = 8,
    qFormat_LoadTile = 16,
    qFormat_SaveTile = 32,
};

// Progress box styles.
enum : uint32_t
{
    qProgBox_Marquee = 2,
    qProgBox_Cancel = 4,
};

// A rectangle as plug-ins take it from the host's view.
struct qelRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
