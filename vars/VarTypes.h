#pragma once
// Type ids of variables. The numbers are stored in files and cross the
// plug-in interface, so they never change. The canonical names and the
// further accepted names live in the type factory (VarFactory.h).
#include <cstdint>

using VarID = int32_t;

// 0 means "not created"; the factory refuses it like every unlisted id.
constexpr VarID VarID_none = 0;

// Plain values and the basic objects.
constexpr VarID VarID_void = 1;
constexpr VarID VarID_variant = 2; // a CVar owned by the variant
constexpr VarID VarID_bool = 3;    // one byte, non-zero is true
constexpr VarID VarID_char = 4;    // signed byte
constexpr VarID VarID_byte = 5;    // uint8_t
constexpr VarID VarID_short = 6;   // int16_t
constexpr VarID VarID_int = 7;     // int32_t
constexpr VarID VarID_int64 = 8;   // int64_t
constexpr VarID VarID_float = 9;
constexpr VarID VarID_double = 10;
constexpr VarID VarID_string = 11;     // std::string
constexpr VarID VarID_rect32 = 12;     // rect32
constexpr VarID VarID_colour = 13;     // colour
constexpr VarID VarID_vector3f = 14;   // vector3f
constexpr VarID VarID_buffer = 15;     // CBufferWrap
constexpr VarID VarID_voidptr = 20;    // void*, not owned
constexpr VarID VarID_typeptr = 21;    // TypePtr, target not owned
constexpr VarID VarID_VarTypePtr = 22; // TypePtr designating a CVar
constexpr VarID VarID_VarTypeID = 23;  // a VarID ("varid")
constexpr VarID VarID_FARPROC = 24;    // function pointer
constexpr VarID VarID_hvar = 25;       // CVar*, not owned
constexpr VarID VarID_varref = 26;     // CVar*, not owned
constexpr VarID VarID_varlist = 31;    // CVarList

// Objects of later subsystems; each registers its type with the factory.
constexpr VarID VarID_OrvelProgram = 40;
constexpr VarID VarID_OrvelBlock = 41;
constexpr VarID VarID_OrvelFunc = 42;
constexpr VarID VarID_OrvelToken = 44;
constexpr VarID VarID_MapGroup = 50;
constexpr VarID VarID_map = 60;   // CMapWrap
constexpr VarID VarID_mapid = 61; // int32_t map type code (plain)
constexpr VarID VarID_FileConfig = 100;

// More plain values.
constexpr VarID VarID_vector3c = 101;
constexpr VarID VarID_vector3i = 102;
constexpr VarID VarID_vector3d = 103;
constexpr VarID VarID_sbyte = 104;
constexpr VarID VarID_ushort = 105;
constexpr VarID VarID_uint = 106;
constexpr VarID VarID_vector4c = 107;
constexpr VarID VarID_vector4i = 108;
constexpr VarID VarID_vector4f = 109;
constexpr VarID VarID_vector4d = 110;
constexpr VarID VarID_matrix3f = 111;

// Wizard panes.
constexpr VarID VarID_WizardPane_Open = 201;
constexpr VarID VarID_WizardPane_Import = 202;
constexpr VarID VarID_WizardPane_ImportImageHF = 203;
constexpr VarID VarID_WizardPane_ImportDM = 204;
constexpr VarID VarID_WizardPane_Algorithms = 205;
constexpr VarID VarID_WizardPane_Design = 206;
constexpr VarID VarID_WizardPane_Design2 = 207;
constexpr VarID VarID_WizardPane_Fractal = 208;
constexpr VarID VarID_WizardPane_Perlin = 209;
constexpr VarID VarID_WizardPane_WaterFlood = 210;
constexpr VarID VarID_WizardPane_WaterTable = 211;
constexpr VarID VarID_WizardPane_LightMap = 212;
constexpr VarID VarID_WizardPane_Texture = 213;
constexpr VarID VarID_WizardPane_TX_Alpha = 214;
constexpr VarID VarID_WizardPane_TX_Alpha2 = 215;
constexpr VarID VarID_WizardPane_Export = 216;
constexpr VarID VarID_WizardPane_Mosaic = 217;
constexpr VarID VarID_WizardPane_Automation = 218;
constexpr VarID VarID_WizardPane_AM = 219;
constexpr VarID VarID_WizardPane_Normals = 220;
constexpr VarID VarID_WizardPane_HF = 221;
constexpr VarID VarID_WizardPane_Finalisation = 222;
constexpr VarID VarID_WizardPane_LightMap2 = 2121;
constexpr VarID VarID_WizardPane_LM_Water = 2122;

// Selectors, records and library objects.
constexpr VarID VarID_filesel = 300;
constexpr VarID VarID_dirsel = 301;
constexpr VarID VarID_combosel = 302;
constexpr VarID VarID_font = 305;
constexpr VarID VarID_WaterBody = 310;
constexpr VarID VarID_SchemeDM = 320;
constexpr VarID VarID_SchemeHF = 321;
constexpr VarID VarID_ContourLine = 322;
constexpr VarID VarID_BatchDef = 330;
constexpr VarID VarID_climate = 340;
constexpr VarID VarID_landtype = 341;
constexpr VarID VarID_material = 342;
constexpr VarID VarID_vegtype = 343;
constexpr VarID VarID_maskgen = 344;

// Controls described by variables.
constexpr VarID VarID_ComUI_Ctrl = 400;
constexpr VarID VarID_ComUI_Dialog = 401;
constexpr VarID VarID_ComUI_Edit = 402;
constexpr VarID VarID_ComUI_Combo = 403;
constexpr VarID VarID_ComUI_Button = 404;
constexpr VarID VarID_ComUI_Static = 405;
constexpr VarID VarID_ComUI_Check = 406;

// Plug-in host objects.
constexpr VarID VarID_ExtDLL = 500;
constexpr VarID VarID_qelfunc = 510;
constexpr VarID VarID_ExtMenuOption = 520;
constexpr VarID VarID_progbox = 600;

// Data of "typeptr" (21) and "VarTypePtr" (22): a pointer that is not owned
// and the type id of what it points to. 16 bytes, copied whole.
struct TypePtr
{
    void* pData;
    VarID varID;
};
static_assert(sizeof(TypePtr) == 16);
