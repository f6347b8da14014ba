/*
 * Turns the model tags and GeoKeys of a TIFF into map scales and, when a store is passed,
 * georeference items for the project. ReadGeoTiff reads the tag arrays first, then walks the key
 * directory through HandleKey, which writes some items straight to the store and leaves the model
 * type and units in Keys. Scale and extents are chosen after the last key, because they combine
 * keys with tags. A failed seek or an unreadable key directory is reported and stops the load.
 * Other problems become log notes, whose text can reach GeoScales and from there the message of
 * NotTakenText.
 */
#include "GeoTiff.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tiff
{
namespace
{
const std::string kError = "CM4TRio_TIFF::LoadMapFile error:\r\n - ";

// Logs what the load goes on without (a tag it cannot read, a key it does
// not know); gives the text, for the reason of what the map does not take.
std::string Note(Channel& channel, const std::string& text)
{
    channel.Log("CM4TRio_TIFF::LoadMapFile note:\r\n - " + text);
    return text;
}

// The store gets a bare pointer, so the type id must match the variable behind it: int16_t for
// kShort, double for kDouble, uint16_t for kUShort.
constexpr int32_t kShort = 6;
constexpr int32_t kDouble = 10;
constexpr int32_t kUShort = 105;

std::string F(double value)
{
    // A very large double needs over 300 characters with %f. snprintf then cuts the text to 63
    // characters, which only shortens a log line.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

std::string N(int64_t value)
{
    return std::to_string(value);
}

bool Contains(std::initializer_list<int> list, int value)
{
    for (int v : list)
        if (v == value)
            return true;
    return false;
}

// Doubles of an entry; false when they cannot be read.
bool ReadDoubles(Reader& reader, const Entry& entry, std::vector<double>& out)
{
    std::vector<unsigned char> raw;
    // Type 12 is the TIFF DOUBLE of 8 bytes, the item size the copy loop below relies on. The
    // callers test the type before they come here.
    Entry asDoubles = entry;
    asDoubles.Type = 12;
    if (!reader.ReadRaw(asDoubles, raw))
        return false;
    // The output is sized only after a successful read, so a failure leaves it as it was. The
    // values are copied bytewise because the raw buffer is an array of bytes, not of doubles.
    out.resize(entry.Count);
    for (uint32_t i = 0; i < entry.Count; ++i)
        std::memcpy(&out[i], raw.data() + 8 * static_cast<size_t>(i), sizeof(double));
    return true;
}

// The position of an entry's array lies in the file.
bool Seekable(Reader& reader, const Entry& entry)
{
    // The product is formed in 64 bits, so a huge count cannot wrap to a small size. An array of
    // up to 4 bytes sits in the entry's value field itself, so Value is an offset only above that:
    // 3 doubles take 24 bytes and need the test, 2 shorts do not. Only the start of the array is
    // tested here.
    const uint64_t bytes = static_cast<uint64_t>(entry.Count) * Reader::TypeSize(entry.Type);
    return bytes <= 4 || entry.Value <= reader.FileLength();
}

// What the key loop leaves for the choice of scale and position at the end of ReadGeoTiff. 0
// stands for a key that did not occur.
struct Keys
{
    int32_t ModelType = 0;
    int32_t LinearUnits = 0;
    int32_t AngularUnits = 0;
};

// An EPSG code key: a code in lo..hi is kept under the setting and logged
// with its kind, any other is logged as unknown.
void EpsgCode(Channel& channel, GeorefStore* store, uint32_t value, uint32_t lo, uint32_t hi,
              const char* setting, const char* key, const char* kind)
{
    // Both bounds belong to the range. Code 4326 in 4200 to 4999 is stored and logged as
    // "GeographicType (EPSG GCS 4326)".
    if (value < lo || value > hi)
    {
        channel.Log(std::string(key) + " (unknown)");
        return;
    }
    // The callers' upper bounds, 4999 and 6999, keep the code within a signed 16-bit item. Raising
    // a bound above 32767 would need another type id.
    const int16_t code = static_cast<int16_t>(value);
    if (store)
        store->Set(setting, kShort, &code);
    channel.Log(std::string(key) + " (" + kind + " " + N(value) + ")");
}

// The vertical units the heights can be scaled from, to metres.
void VerticalUnits(Channel& channel, uint32_t value, GeoScales& scales)
{
    const struct
    {
        uint32_t Code;
        float Metres;
        const char* Name;
    } kUnits[] = {
        {9001, 1.0f, "metre"}, {9002, 0.3048f, "linear foot"}, {9003, 0.3048006f, "US survey foot"}};
    for (const auto& unit : kUnits)
        if (unit.Code == value)
        {
            scales.Vertical = unit.Metres;
            channel.Log(std::string(" - VerticalUnits: ") + unit.Name);
            return;
        }
    // Reached for a code outside the table. Vertical keeps the value it had, 1 by default, and the
    // reason is kept for the user's message.
    channel.Log(" - VerticalUnits");
    scales.HeightUnitNotTaken = Note(channel, "unsupported vertical unit code " + N(value));
}

// Acts on one key. Model type and units only go into keys, because their meaning depends on tags
// and on keys that may follow; codes and the vertical scale take effect at once. The GeoAscii text
// has to be read before the first call, since the citation is cut out of it.
void HandleKey(Channel& channel, GeorefStore* store, const std::string& ascii, bool haveAscii, uint32_t id,
               uint32_t location, uint32_t count, uint32_t value, Keys& keys, GeoScales& scales)
{
    switch (id)
    {
    case 1024:
        // Kept even outside 1 to 3, so that ReadGeoTiff can name an unsupported type in its note.
        keys.ModelType = static_cast<int32_t>(value);
        if (value >= 1 && value <= 3)
            channel.Log(value == 1   ? " - GTModelType (Projected)"
                        : value == 2 ? " - GTModelType (Geographic)"
                                     : " - GTModelType (Geocentric)");
        break;
    case 1025:
        if (value == 1 || value == 2)
            channel.Log(value == 1 ? " - GTRasterType (PixelIsArea)" : " - GTRasterType (PixelIsPoint)");
        break;
    case 2048:
        EpsgCode(channel, store, value, 4200, 4999, "EPSG_proj_code", " - GeographicType", "EPSG GCS");
        break;
    case 2049:
        // The value is a character offset into the GeoAscii text and the
        // count its length, as for every ASCII key.
        if (location != 34737)
            Note(channel, "unsupported location for GeogCitation");
        else if (!haveAscii)
            Note(channel, "cannot retrieve GeogCitation from GeoAsciiParams");
        else if (static_cast<uint64_t>(value) + count > ascii.size())
            Note(channel, "unsupported offset for GeogCitation");
        else
        {
            // The test above must come first, because substr throws when the offset lies past the
            // end of the text.
            std::string citation = ascii.substr(value, count);
            // GeoTIFF ends its strings with a bar, and a TIFF text may count its closing NUL. With
            // "WGS 84|", value 0 and count 7, the log shows "WGS 84".
            while (!citation.empty() && (citation.back() == '|' || citation.back() == '\0'))
                citation.pop_back();
            channel.Log(" - GeogCitation (" + citation + ")");
        }
        break;
    case 2050:
        EpsgCode(channel, store, value, 6200, 6999, "EPSG_datum_code", " - GeogGeodeticDatum", "EPSG Datum");
        break;
    case 2054:
        keys.AngularUnits = static_cast<int32_t>(value);
        channel.Log(" - GeogAngularUnits");
        break;
    case 3072:
        if (store)
        {
            // The directory is accepted only as TIFF type 3, unsigned 16-bit, so the value fits
            // without loss.
            const uint16_t code = static_cast<uint16_t>(value);
            store->Set("ProjectedCS", kUShort, &code);
            const int32_t zone = UtmZoneOfProjectedCS(value);
            // 0 means that the code names no UTM zone, and no zone item is written. A southern
            // zone is stored as a negative number.
            if (zone != 0)
            {
                const int16_t zone16 = static_cast<int16_t>(zone);
                store->Set("UTM_zone_code", kShort, &zone16);
            }
        }
        channel.Log(" - ProjectedCSType");
        break;
    case 3076:
        keys.LinearUnits = static_cast<int32_t>(value);
        channel.Log(" - ProjLinearUnits");
        break;
    case 4099:
        VerticalUnits(channel, value, scales);
        break;
    // An unknown key is no error: it is logged and the walk goes on with the next one.
    default:
        channel.Log(" - Unknown GeoKey");
        break;
    }
}
} // namespace

// A line is added only for a reason that is not empty. Without any line the result is empty, which
// the caller takes as nothing to tell.
std::string NotTakenText(const std::string& file, const GeoScales& scales)
{
    std::string lines;
    if (!scales.ScaleNotTaken.empty())
    {
        char metres[32];
        // The scale shown is the one the map really got, so this must run after ReadGeoTiff has
        // settled it. %g drops trailing zeros: 10 m appears as "10".
        std::snprintf(metres, sizeof(metres), "%g", static_cast<double>(scales.Horizontal));
        lines += "\r\n - its horizontal scale (" + scales.ScaleNotTaken + "): the map has " + metres +
                 " m per pixel";
    }
    if (!scales.PositionNotTaken.empty())
        lines += "\r\n - its position (" + scales.PositionNotTaken +
                 "): the project's georeferencing extents are not the file's";
    if (!scales.HeightUnitNotTaken.empty())
        lines += "\r\n - its height unit (" + scales.HeightUnitNotTaken + "): the heights are taken as metres";
    return lines.empty() ? std::string() : "The file '" + file + "' was loaded without part of it:" + lines;
}

// Splits the code into a family (all but the last two digits) and a zone (the last two). 32633
// gives family 326 and zone 33; 32733 gives family 327, which is in the southern list, and so -33.
int32_t UtmZoneOfProjectedCS(uint32_t code)
{
    const int family = static_cast<int>(code / 100);
    const int zone = static_cast<int>(code % 100);
    if (Contains({204, 205, 218, 228, 230, 232, 234, 239, 240, 245, 247, 252, 262, 263, 267, 269, 270, 271, 274, 296,
                  298, 304, 307, 310, 311, 322, 324, 326},
                 family))
        return zone;
    if (Contains({208, 211, 220, 223, 238, 259, 264, 292, 293, 297, 323, 325, 327}, family))
        return -zone;
    // Families that mix zones with other systems: the southern codes count
    // their zones from another base.
    if (family == 248)
        return code >= 24818 && code <= 24821 ? zone : code >= 24877 && code <= 24880 ? -(zone - 60) : 0;
    // This family has just two UTM codes, so they are matched whole: 26632 is zone 32 north and
    // 26692 is zone 32 south.
    if (family == 266)
        return code == 26632 ? 32 : code == 26692 ? -32 : 0;
    // Southern zones are numbered from 60 here: 29178 ends in 78, and 78 - 60 = 18 gives -18,
    // while 29118 gives 18. Codes outside both ranges give 0.
    if (family == 291)
        return code >= 29118 && code <= 29122 ? zone : code >= 29177 && code <= 29185 ? -(zone - 60) : 0;
    return 0;
}

// The false returns all come before the first key is handled, so a stopped load has changed
// neither scales nor the store.
bool ReadGeoTiff(Reader& reader, Channel& channel, GeorefStore* store, GeoScales& scales)
{
    const GeoEntries& geo = reader.GetImage().Geo;
    const Image& image = reader.GetImage();

    std::vector<double> pixelScale;
    bool havePixelScale = false;
    if (geo.PixelScale.Present)
    {
        if (!Seekable(reader, geo.PixelScale))
        {
            channel.Report(kError + "Seek failed for model scale list");
            return false;
        }
        // The flag is set only for exactly three doubles (the X, Y and Z steps), which is what
        // allows the indexing of pixelScale further down.
        if (geo.PixelScale.Count != 3)
            Note(channel, "invalid item count in model scale list");
        else if (geo.PixelScale.Type != 12)
            Note(channel, "invalid item type in model scale list");
        else if (!ReadDoubles(reader, geo.PixelScale, pixelScale))
            Note(channel, "cannot initialise model scale buffer");
        else
        {
            havePixelScale = true;
            for (size_t i = 0; i < pixelScale.size(); ++i)
                channel.Log("ModelPixelScale[" + N(static_cast<int64_t>(i)) + "]: " + F(pixelScale[i]));
        }
    }

    std::vector<double> tiepoint;
    bool haveTiepoint = false;
    if (geo.Tiepoint.Present)
    {
        if (!Seekable(reader, geo.Tiepoint))
        {
            channel.Report(kError + "Seek failed for model tiepoint list");
            return false;
        }
        // A tie point is six doubles: raster I, J, K and model X, Y, Z. Twelve values are two
        // points and pass, though only the first is used below. The 64-bit size test that follows
        // keeps a count larger than the file from sizing a buffer.
        if (geo.Tiepoint.Count < 6 || geo.Tiepoint.Count % 6 != 0)
            Note(channel, "invalid item count in model tiepoint list");
        else if (geo.Tiepoint.Type != 12)
            Note(channel, "invalid item type in model tiepoint list");
        else if (static_cast<uint64_t>(geo.Tiepoint.Count) * 8 > reader.FileLength())
            Note(channel, "cannot initialise model tiepoint buffer");
        else if (!ReadDoubles(reader, geo.Tiepoint, tiepoint))
            Note(channel, "cannot read model tiepoint buffer");
        else
        {
            haveTiepoint = true;
            for (size_t i = 0; i < tiepoint.size(); ++i)
                channel.Log("ModelTiepoint[" + N(static_cast<int64_t>(i)) + "]: " + F(tiepoint[i]));
        }
    }

    std::string ascii;
    bool haveAscii = false;
    if (geo.AsciiParams.Present)
    {
        if (!Seekable(reader, geo.AsciiParams))
        {
            channel.Report(kError + "Seek failed for GeoAsciiParams list");
            return false;
        }
        std::vector<unsigned char> raw;
        if (geo.AsciiParams.Count == 0)
            Note(channel, "invalid item count in GeoAsciiParams list");
        else if (geo.AsciiParams.Type != 2)
            Note(channel, "invalid item type in GeoAsciiParams list");
        else if (!reader.ReadRaw(geo.AsciiParams, raw))
            Note(channel, "invalid item count in GeoAsciiParams list");
        else
        {
            haveAscii = true;
            // The bytes are kept whole, NULs included, so that the character offsets in the keys
            // still fit.
            ascii.assign(raw.begin(), raw.end());
            // Going through c_str ends the logged text at the first NUL.
            channel.Log("GeoAsciiParams: '" + std::string(ascii.c_str()) + "'");
            size_t start = 0;
            int part = 0;
            // Logs the parts that end in a bar: "A|B|" gives part 0 'A' and part 1 'B'. Text after
            // the last bar appears only in the line above.
            for (size_t bar = ascii.find('|'); bar != std::string::npos; bar = ascii.find('|', start))
            {
                channel.Log("GeoAsciiParams[" + N(part++) + "]: '" + ascii.substr(start, bar - start) + "'");
                start = bar + 1;
            }
        }
    }

    // These values are only logged. No key handled here takes its value from them.
    if (geo.DoubleParams.Present)
    {
        if (!Seekable(reader, geo.DoubleParams))
        {
            channel.Report(kError + "Seek failed for GeoDoubleParams list");
            return false;
        }
        std::vector<double> doubles;
        if (geo.DoubleParams.Count == 0)
            Note(channel, "invalid item count in GeoDoubleParams list");
        else if (geo.DoubleParams.Type != 12)
            Note(channel, "invalid item type in GeoDoubleParams list");
        else if (static_cast<uint64_t>(geo.DoubleParams.Count) * 8 > reader.FileLength())
            Note(channel, "cannot initialise buffer for GeoDoubleParams");
        else if (!ReadDoubles(reader, geo.DoubleParams, doubles))
            Note(channel, "cannot read GeoDoubleParams buffer");
        else
            for (size_t i = 0; i < doubles.size(); ++i)
                channel.Log("GeoDoubleParams[" + N(static_cast<int64_t>(i)) + "]: " + F(doubles[i]));
    }

    Keys keys;
    // Why the keys say nothing, when their directory cannot be used.
    std::string keysWhy;
    if (geo.KeyDirectory.Present)
    {
        if (!Seekable(reader, geo.KeyDirectory))
        {
            channel.Report(kError + "Seek failed for GeoKeyDir list");
            return false;
        }
        // The directory opens with four items: version, revision, minor revision and key count.
        // Fewer would leave nothing to read the count from. A bad count or type costs the keys but
        // not the load, and keysWhy keeps the reason for later.
        if (geo.KeyDirectory.Count <= 3)
            keysWhy = Note(channel, "invalid item count in GeoKeyDir list");
        else if (geo.KeyDirectory.Type != 3)
            keysWhy = Note(channel, "invalid item type in GeoKeyDir list");
        else
        {
            std::vector<uint64_t> dir;
            bool bounded = false;
            if (!reader.ReadValues(geo.KeyDirectory, dir, &bounded))
            {
                channel.Report(kError + (bounded ? "cannot read GeoKeyDir buffer" : "cannot initialise GeoKeyDir buffer"));
                return false;
            }
            const uint64_t keyCount = dir[3];
            channel.Log("GeoKeyDirectory data:\r\n - Ver: " + N(dir[0]) + "\r\n - Rev: " + N(dir[1]) +
                        "\r\n - RevMinor = " + N(dir[2]) + "\r\n - Count: " + N(keyCount));
            // The size must match the count exactly, which keeps the key loop inside the array.
            // Five keys need 4 * 5 + 4 = 24 items, and the last key takes items 20 to 23.
            if (dir[0] != 1)
                keysWhy = Note(channel, "unsupported GeoKeyDirectory version");
            else if (dir.size() != 4 * keyCount + 4)
                keysWhy = Note(channel, "invalid GeoKey count");
            else
                for (uint64_t k = 0; k < keyCount; ++k)
                {
                    // Four items make a key: its id, the tag its value is in, the number of
                    // values, and the value or offset.
                    const uint64_t* key = &dir[4 + 4 * k];
                    channel.Log("GeoKey tag " + N(key[0]) + " (" + Hex(static_cast<uint32_t>(key[0])) +
                                ".H), location " + N(key[1]) + " (" + Hex(static_cast<uint32_t>(key[1])) +
                                ".H), count " + N(key[2]) + ", offset " + N(key[3]));
                    HandleKey(channel, store, ascii, haveAscii, static_cast<uint32_t>(key[0]),
                              static_cast<uint32_t>(key[1]), static_cast<uint32_t>(key[2]),
                              static_cast<uint32_t>(key[3]), keys, scales);
                }
        }
    }

    // What the map takes from the file, and why not where it does not.
    bool scaleTaken = false;
    bool positionTaken = false;
    std::string scaleWhy;
    std::string positionWhy;
    if (keys.ModelType == 1)
    {
        // An empty pixelScale is never indexed, as havePixelScale is tested first, and a NaN step
        // fails the comparison. The step is then tested both in metres and as feet: the smaller
        // product shows an underflow (1e-46 becomes 0 as a float), the plain step an overflow
        // (1e39 is too large).
        const bool haveStep = havePixelScale && pixelScale[0] > 0.0;
        // A step that gives no usable float scale counts as missing.
        const bool usable = haveStep && std::isfinite(static_cast<float>(pixelScale[0] * 0.3048)) &&
                            static_cast<float>(pixelScale[0] * 0.3048) > 0.0f &&
                            std::isfinite(static_cast<float>(pixelScale[0]));
        // Without a linear unit key the unit is 0 and the step is not interpreted. Horizontal then
        // keeps its value.
        if (keys.LinearUnits != 0 && usable)
        {
            channel.Log("Calculating horiz scale from projection linear units");
            const double step = pixelScale[0];
            if (keys.LinearUnits == 9001)
            {
                scales.Horizontal = static_cast<float>(step);
                scaleTaken = true;
                channel.Log(" - " + F(scales.Horizontal) + " metres");
            }
            else if (keys.LinearUnits == 9002 || keys.LinearUnits == 9003)
            {
                // Code 9002 is the international foot and 9003 the US survey foot. A step of 10
                // with code 9002 gives 3.048 metres per pixel.
                const float factor = keys.LinearUnits == 9002 ? 0.3048f : 0.3048006f;
                scales.Horizontal = static_cast<float>(step * factor);
                scaleTaken = true;
                channel.Log(" - " + F(scales.Horizontal) + " metres (was " + F(step) +
                            (keys.LinearUnits == 9002 ? " int'l. feet)" : " US survey feet)"));
            }
            else
            {
                // The first note is the reason the user is told; the second goes only to the log.
                scaleWhy = Note(channel, "unsupported projection linear units in projected model type");
                Note(channel, "horizontal scale not handled in projected model type");
            }
        }
        else
            scaleWhy = Note(channel, "horizontal scale not handled in projected model type");
        // The project keeps no extents of a projected map: what it takes is
        // the coordinate system and zone, so this is no loss of this file's.
        Note(channel, "georeferencing extents not handled in projected model type");
        positionTaken = true;
    }
    else if (keys.ModelType == 2)
    {
        // 9102 is the degree. The first test that fails supplies the reason for both scale and
        // position. The tie point must sit at raster 0, 0, because its model coordinates are taken
        // below as the left and top edges.
        if (keys.AngularUnits != 9102)
            scaleWhy = positionWhy = Note(channel, "unsupported GeogAngularUnits");
        else if (!havePixelScale)
            scaleWhy = positionWhy = Note(channel, "cannot get X scaling step");
        else if (!haveTiepoint)
            scaleWhy = positionWhy = Note(channel, "cannot get tiepoint I");
        else if (tiepoint[0] != 0.0 || tiepoint[1] != 0.0)
            scaleWhy = positionWhy = Note(channel, "unsupported tiepoint");
        else
        {
            const double xStep = pixelScale[0];
            const double yStep = pixelScale[1];
            const double left = tiepoint[3];
            const double top = tiepoint[4];
            // Rows run southwards, so the bottom is below the top. With 1000 x 500 pixels, steps
            // of 0.01 and the corner at 10, 50, right is 20 and bottom is 45.
            const double right = image.Width * xStep + left;
            const double bottom = top - yStep * image.Height;
            // A mean earth radius of about 6372.8 km, weighted three to one towards the equatorial
            // radius.
            const double radius = std::sqrt((3.0 * 6378135.0 * 6378135.0 + 6356750.0 * 6356750.0) * 0.25);
            // The arc from top to bottom divided by the number of rows, so the X step plays no
            // part. A Y step of 0.01 degree gives about 1112 m per pixel.
            float scale = static_cast<float>(radius * (std::fabs(top - bottom) / 180.0 * 3.14159265) / image.Height);
            // A Y step of 0 gives a scale of 0 and is refused; a NaN fails the comparison too.
            scaleTaken = scale > 0.0f && std::isfinite(scale);
            if (!scaleTaken)
            {
                scaleWhy = Note(channel, "Failed to calculate horizontal scale from geographic extents (defaulting to 10m)");
                // scaleTaken stays false, so the user is told that the map has 10 m per pixel. The
                // extents are still stored.
                scale = 10.0f;
            }
            scales.Horizontal = scale;
            if (store)
            {
                store->Set("Extents.left", kDouble, &left);
                store->Set("Extents.right", kDouble, &right);
                store->Set("Extents.top", kDouble, &top);
                store->Set("Extents.bottom", kDouble, &bottom);
                // The unit item is a 16-bit value like the other kShort items; 0 goes with extents
                // in degrees.
                const int16_t degrees = 0;
                store->Set("Extents.UnitCode", kShort, &degrees);
            }
            positionTaken = true;
        }
    }
    else if (keys.ModelType != 0)
        scaleWhy = positionWhy = Note(channel, "unsupported GTModelType (" + N(keys.ModelType) + ")");
    else
        scaleWhy = positionWhy = keysWhy.empty() ? "the file names no model type" : keysWhy;
    // Only what the file holds can be missed: a scale without the model
    // scale tag, a position without a tie point, was never there to take.
    if (geo.PixelScale.Present && !scaleTaken)
        scales.ScaleNotTaken = scaleWhy;
    // Without a store the caller did not ask for a position, so there is none to miss.
    if (store && geo.Tiepoint.Present && !positionTaken)
        scales.PositionNotTaken = positionWhy;
    // True means that the load can go on, even when nothing was taken and the scales are still
    // those passed in.
    return true;
}
} // namespace tiff
