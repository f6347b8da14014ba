/*
 * Moves the georeference between the project's settings list and a GeoRefValues. GEOREF_Load
 * starts from defaults, overlays what is stored and falls back to a map's size when no extents
 * exist. GEOREF_CheckCodes has to pass before GEOREF_Store, which narrows the codes to 16 bits
 * without testing them. A code that is not set is expressed by the absence of its item, in both
 * directions.
 */
#include "GeoRefSettings.h"

#include <cstdint>

#include "sdk/qelSDK.h"

namespace
{
// Who the georeferencing failures are reported as.
constexpr const char* kCaller = "kvGeoRef::EditProjGeoref";

// Reads through a 16-bit variable because the item is stored as one, then widens it. On failure
// value is not touched, so the caller's default survives.
bool ReadShort(CqList& list, const char* name, int& value)
{
    int16_t v = 0;
    if (!list.GetItemValueA(name, qVarID_short, &v))
        return false;
    value = v;
    return true;
}

// The map's extents when it has pixels.
bool ExtentsOfMap(const char* name, GeoRefValues& values)
{
    // Values are written only after both tests pass, so a failed try with one map leaves them
    // clean for the next.
    const qelVar hMap = qproj_GetMap(name);
    if (!hMap || qmap_GetWidth(hMap) == 0)
        return false;
    const double scale = qmap_GetHorizScale(hMap);
    values.Left = 0.0;
    values.Bottom = 0.0;
    // The extent runs from the first pixel to the last, one step fewer than there are pixels: 1025
    // pixels at a scale of 10 give 10240, not 10250.
    values.Right = (qmap_GetWidth(hMap) - 1) * scale;
    values.Top = (qmap_GetHeight(hMap) - 1) * scale;
    values.Unit = 1;
    return true;
}
} // namespace

// Reads codes and extents independently: stored codes are kept even when the extents have to come
// from a map. Without a usable list all three codes stay marked as set, with their default
// numbers.
GeoRefStart GEOREF_Load(GeoRefValues& values)
{
    values = GeoRefValues();
    if (!qproj_IsInit())
        return GeoRefStart::NoProject;
    CqList settings;
    CqList georef;
    bool haveExtents = false;
    // Each step needs the one before it, and the type test keeps an item of another kind from
    // being read as a list.
    if (settings.Attach(qproj_GetSettingsList()) && georef.Attach(settings.GetItemA("Georeferencing")) &&
        georef.IsType(qVarID_varlist))
    {
        if (georef.GetItemA("Extents"))
        {
            // Set as soon as the list exists, so an edge that cannot be read is reported but does
            // not bring in the map's size.
            haveExtents = true;
            const struct
            {
                const char* Name;
                double* Value;
                const char* Missing;
            } edges[] = {{"Extents.left", &values.Left, "cannot get left extent"},
                         {"Extents.right", &values.Right, "cannot get right extent"},
                         {"Extents.bottom", &values.Bottom, "cannot get bottom extent"},
                         {"Extents.top", &values.Top, "cannot get top extent"}};
            for (const auto& e : edges)
                if (!georef.GetItemValueA(e.Name, qVarID_double, e.Value))
                    qelReportFailure(kCaller, e.Missing);
            // The range test matters because the unit is used as an index into the dialog's list;
            // anything else becomes 1, metres.
            if (!ReadShort(georef, "Extents.UnitCode", values.Unit) || values.Unit < 0 || values.Unit > 3)
            {
                values.Unit = 1;
                qelReportFailure(kCaller, "cannot get extent unit code");
            }
        }
        // A missing code clears its flag but leaves the default number, which the dialog then
        // shows in a locked field.
        values.DatumSet = ReadShort(georef, "EPSG_datum_code", values.Datum);
        values.ProjSet = ReadShort(georef, "EPSG_proj_code", values.Proj);
        values.ZoneSet = ReadShort(georef, "UTM_zone_code", values.Zone);
    }
    // The design map is tried only when the height field is missing or has no pixels.
    if (!haveExtents && !ExtentsOfMap("HF", values) && !ExtentsOfMap("DM", values))
        return GeoRefStart::NoMap;
    return GeoRefStart::Ok;
}

namespace
{
// One of the three codes: whether it is given, its value and its name.
struct CodeField
{
    bool Set;
    int Value;
    const char* Name;
};
} // namespace

std::string GEOREF_CheckCodes(const GeoRefValues& values)
{
    const CodeField codes[] = {{values.ZoneSet, values.Zone, "UTM zone"},
                               {values.DatumSet, values.Datum, "EPSG datum"},
                               {values.ProjSet, values.Proj, "EPSG proj."}};
    // Only codes that are set are tested, since the others are never written. The first one out of
    // range, such as 40000, is named in the message.
    for (const auto& c : codes)
        if (c.Set && (c.Value < INT16_MIN || c.Value > INT16_MAX))
            return std::string("The ") + c.Name + " code must lie between -32768 and 32767.";
    return "";
}

// Old items are deleted first, so a code that is no longer set disappears and the next load finds
// it unset. Only missing lists make the result false; a single item that fails is reported and the
// rest are still written.
bool GEOREF_Store(const GeoRefValues& values)
{
    CqList settings;
    CqList georef;
    if (!settings.Attach(qproj_GetSettingsList()) ||
        !georef.Attach(settings.GetOrCreateItem(qVarID_varlist, "Georeferencing")))
    {
        qelReportFailure(kCaller, "can neither get nor create georeferencing list");
        return false;
    }
    // Only what the dialog edits is replaced.
    for (const char* name : {"Extents", "EPSG_datum_code", "EPSG_proj_code", "UTM_zone_code"})
        if (georef.GetItemA(name))
            qlist_DelItemA(georef.GetHandle(), name); // a missing item is already gone
    // Extents was deleted above, so this normally creates an empty list with no leftovers from the
    // old one.
    CqList extents;
    if (!extents.Attach(georef.GetOrCreateItem(qVarID_varlist, "Extents")))
    {
        qelReportFailure(kCaller, "can neither get nor create extents list");
        return false;
    }
    const struct
    {
        const char* Name;
        double Value;
        const char* Failed;
    } edges[] = {{"left", values.Left, "cannot set left extent"},
                 {"right", values.Right, "cannot set right extent"},
                 {"bottom", values.Bottom, "cannot set bottom extent"},
                 {"top", values.Top, "cannot set top extent"}};
    for (const auto& e : edges)
        if (!extents.SetItemValueA(e.Name, qVarID_double, &e.Value))
            qelReportFailure(kCaller, e.Failed);
    // The item is read back as a 16-bit number, so the variable behind the pointer must have that
    // width.
    const int16_t unit = static_cast<int16_t>(values.Unit);
    if (!extents.SetItemValueA("UnitCode", qVarID_short, &unit))
        qelReportFailure(kCaller, "cannot set extent unit code");
    const CodeField codes[] = {{values.DatumSet, values.Datum, "EPSG_datum_code"},
                               {values.ProjSet, values.Proj, "EPSG_proj_code"},
                               {values.ZoneSet, values.Zone, "UTM_zone_code"}};
    for (const auto& c : codes)
    {
        // Converted before Set is looked at, but written only when it is set; GEOREF_CheckCodes
        // has covered the range of those codes.
        const int16_t code = static_cast<int16_t>(c.Value);
        if (c.Set && !georef.SetItemValueA(c.Name, qVarID_short, &code))
            qelReportFailure(kCaller, std::string("cannot set ") + c.Name);
    }
    return true;
}
