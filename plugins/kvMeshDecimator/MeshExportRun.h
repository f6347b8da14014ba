#pragma once
// The export of the project's height field as decimated mesh files, tile by
// tile, with the texture and auxiliary map images and the material that
// refers to the texture. The dialog checks the entries, stores the settings
// and hands everything over; this runs without windows (a message box for
// the 3DS limit aside) and stops at the first failure, which it reports.
#include <map>
#include <string>
#include <vector>

#include "host/qel_api.h"

struct MeshExportJob
{
    qelVar hHF = nullptr;
    qelVar hTX = nullptr; // null: no texture image
    std::string FileName; // absolute
    float MaxError = 1.0f;
    bool Tiles = false;
    int TileSize = 513;
    bool Normals = true;
    bool TexCoords = true;
    bool OriginCentre = true;
    bool PowerOfTwo = false;
    int AxisMode = 0; // 1: XZ plane, Y up
    int FaceMode = 0; // 1: clockwise
    bool UseArea = false;
    int AreaX0 = 0, AreaY0 = 0, AreaWidth = 0, AreaHeight = 0;
    std::vector<std::string> AuxMaps;
    std::map<std::string, std::string> Formats; // image extension by map name
};

// False after a report (or the 3DS box); files of finished tiles stay.
bool RunMeshExport(const MeshExportJob& job);

// Makes sure every map in names has a usable image format in hFormats (a
// list of string items named after the maps, each an extension). A map met
// for the first time gets a format other programs open, PNG or else BMP,
// when one of its type can save; otherwise its default format. An entry no
// format of the map's type handles becomes the first that can save. False
// after a report.
bool PrepareImageFormats(qelVar hFormats, const std::vector<std::string>& names);
