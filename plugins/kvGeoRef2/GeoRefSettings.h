#pragma once
// The project's georeference as the editor shows it: the "Georeferencing"
// list of the project's settings list, read into plain values and written
// back. Only the items the editor shows are replaced; others (the projected
// coordinate system a GeoTIFF import stored) stay.
#include <string>

struct GeoRefValues
{
    double Left = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    double Top = 0.0;
    // 0 Degrees, 1 Metres, 2 Feet (int.), 3 Feet (U.S.)
    int Unit = 1;
    bool ZoneSet = true;
    bool DatumSet = true;
    bool ProjSet = true;
    int Zone = 1;
    int Datum = 6326;
    int Proj = 4326;
};

enum class GeoRefStart
{
    Ok,
    NoProject, // "The project is not initialised"
    NoMap,     // "The project has no heightfield or design map"
};

// The stored georeference, or the defaults with the extents of the project's
// height field (else its design map) when none is stored.
GeoRefStart GEOREF_Load(GeoRefValues& values);
// Writes the values back; false (reported) when the lists cannot be had.
bool GEOREF_Store(const GeoRefValues& values);
// Why the values cannot be stored ("" when they can): the codes are kept as
// 16-bit numbers.
std::string GEOREF_CheckCodes(const GeoRefValues& values);
