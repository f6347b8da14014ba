// Maps: each export reads hMap (item 0), then its further arguments in
// order, calls one SDK wrapper and writes rval.
#include <cstdio>

#include "QelWrap.h"

namespace qelwrap
{
namespace
{
// Puts "map_" before the name, so "Init" reports as QelWrap::map_Init. Functions whose tag is
// spelled differently, such as Ext_map_GetMinMaxAlt, build their Call directly.
Call MapCall(qelVar rval, qelVar args, const char* name)
{
    return Call{rval, args, std::string("map_") + name};
}

// Only an unreadable item 0 is reported. A handle that reads as null goes on to the SDK call like
// any other.
bool MapArg(const Call& c, qelVar& hMap)
{
    return c.Get(0, qVarID_hvar, &hMap) || c.Fail("cannot get map handle");
}

// The map functions that take only hMap.
template <typename F> bool MapQuery(qelVar rval, qelVar args, const char* tag, int32_t typeId, F query)
{
    // Here the tag comes complete from the caller and gets no prefix.
    const Call c{rval, args, tag};
    qelVar hMap = nullptr;
    // The query runs only once the handle has been read. Its return type must match typeId,
    // because Answer hands the host the address of that very value; a type of another size would
    // be read wrongly.
    return MapArg(c, hMap) && c.Answer(typeId, query(hMap));
}

// The arguments read one after another, each with its own message.
struct Reader
{
    // Held by reference, so the Call must outlive its Reader; both are locals of the same
    // function, or the Call is the caller's.
    const Call& c;
    // Item 0 is the map handle, which MapArg reads.
    int next = 1;
    template <typename T> bool operator()(int32_t typeId, T& value, const char* reason)
    {
        // The index moves on with every call, so the reads must be written in the order of the
        // script's arguments, and the variable's type must fit typeId. Chained with || or &&, they
        // stop at the first failure and give a single report.
        return c.Get(next++, typeId, &value) || c.Fail(reason);
    }
};

// Shared body of map_Init and map_Init2. Both read items 1 to 5; only the second goes on to the
// allocation mode in item 6 and the tile size in item 7.
bool Init(qelVar rval, qelVar args, const char* tag, bool withTiles)
{
    const Call c = MapCall(rval, args, tag);
    qelVar hMap = nullptr;
    int32_t nx = 0, ny = 0, mapType = 0, tileSize = 0;
    float scale = 0.0f;
    bool wrap = false;
    uint32_t allocMode = 0;
    Reader read{c};
    if (!MapArg(c, hMap) || !read(qVarID_int, nx, "cannot get nx") ||
        !read(qVarID_int, ny, "cannot get ny") || !read(qVarID_mapid, mapType, "cannot get MapTypeID") ||
        !read(qVarID_float, scale, "cannot get HorizScale") ||
        !read(qVarID_bool, wrap, "cannot get WrapFlag"))
        return false;
    // The short form ends here, without looking at further items. The host's own result becomes
    // the script's answer: a map that could not be set up puts false in rval, while the export
    // itself still returns true.
    if (!withTiles)
        return c.Answer(qVarID_bool, qmap_Init(hMap, nx, ny, mapType, scale, wrap));
    if (!read(qVarID_uint, allocMode, "cannot get AllocMode") ||
        !read(qVarID_int, tileSize, "cannot get TileSize"))
        return false;
    return c.Answer(qVarID_bool, qmap_Init2(hMap, nx, ny, mapType, scale, wrap, allocMode, tileSize));
}

// The pixel functions' value variable, checked against the map type.
bool PixelArgs(const Call& c, qelVar& hMap, int32_t& x, int32_t& y, qelVar& hValue, int32_t& valueType)
{
    // Reads map, coordinates and value handle from items 0 to 3, then insists that the variable
    // has the type of the map's pixels. The callers depend on this, since they move the pixel as
    // raw bytes in the variable's own type.
    Reader read{c};
    if (!MapArg(c, hMap) || !read(qVarID_int, x, "cannot get x coord") ||
        !read(qVarID_int, y, "cannot get y coord") || !read(qVarID_hvar, hValue, "cannot get value handle"))
        return false;
    valueType = qvar_GetTypeID(hValue);
    const int32_t mapType = qmap_GetMapType(hMap);
    // PixelTypeOf gives 0 for a map type without pixel access, so a variable whose type id is 0
    // would match it; the first test shuts that out. For map type 20 only a float variable passes.
    if (valueType != 0 && PixelTypeOf(mapType) == valueType)
        return true;
    // The name's temporary string lives until the whole expression ends, so its c_str() is still
    // valid while qelFormat reads it.
    return c.Fail(qelFormat("invalid value type for map type %d (var was %s/%d)", mapType,
                            qtype_NameOr(valueType, "").c_str(), valueType));
}

// The format for the file's extension, the map's name in the project and the
// map type; null (reported) when the host has none.
qelVar FormatByExtension(const Call& c, qelVar hMap, const char* fileName, int32_t mapType)
{
    // Serves the two functions whose scripts name no format, map_SaveFile2 and map_LoadFile2.
    CqStr ext, mapName;
    if (ext.GetHandle())
        (void)qfile_GetExt(fileName, ext.GetHandle()); // a name without an ending leaves it empty
    if (mapName.GetHandle())
        (void)qmap_GetNameInProject(hMap, mapName.GetHandle()); // a map outside the project leaves the name empty
    // A string without text is passed as "" and never as null, so the lookup still takes place
    // when the extension or the project name is missing.
    qelVar hFormat = qformat_GetFormatByExt(mapName.GetText() ? mapName.GetText() : "", mapType,
                                            ext.GetText() ? ext.GetText() : "");
    // Already reported here, so the callers just return false on null.
    if (!hFormat)
        c.Fail("cannot get format");
    return hFormat;
}

// The optional arguments of the file functions fall back to an empty text,
// a null handle and false.
const char* FileName(const Call& c, int index)
{
    // A missing file name is not reported; the SDK call receives the empty text. Otherwise the
    // pointer is the host's own string and is not to be freed.
    const char* name = c.Text(index);
    return name ? name : "";
}

bool Flag(const Call& c, int index)
{
    bool value = false;
    // The result of Get is ignored on purpose: a missing item leaves the initial false in place.
    c.Get(index, qVarID_bool, &value);
    return value;
}
} // namespace

// PixelArgs compares this with the variable's type, so a map type not listed here is closed to
// both pixel functions. Any type added must fit the 8-byte buffers in map_GetPixel and
// map_SetPixel.
int32_t PixelTypeOf(int32_t mapType)
{
    switch (mapType)
    {
    case 1:
        return qVarID_byte;
    case 2:
    case 40:
        return qVarID_ushort;
    case 3:
        return qVarID_colour;
    case 4:
    case 41:
        return qVarID_uint;
    case 20:
        return qVarID_float;
    default:
        return 0;
    }
}

bool map_Init(qelVar rval, qelVar args)
{
    return Init(rval, args, "Init", false);
}

bool map_Init2(qelVar rval, qelVar args)
{
    return Init(rval, args, "Init2", true);
}

bool map_Free(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_Free", qVarID_bool, [](qelVar h) { return qmap_Free(h); });
}

bool map_GetWidth(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetWidth", qVarID_int, qmap_GetWidth);
}

bool map_GetHeight(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetHeight", qVarID_int, qmap_GetHeight);
}

bool map_GetTileSize(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetTileSize", qVarID_int, qmap_GetTileSize);
}

// The tile counts are those of the map's mosaic, read by the SDK's mosaic functions.
bool map_GetTileCountX(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetTileCountX", qVarID_int, qmap_GetMosaicTilesX);
}

bool map_GetTileCountY(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetTileCountY", qVarID_int, qmap_GetMosaicTilesY);
}

bool map_GetAllocMode(qelVar rval, qelVar args)
{
    // The cast gives Answer a value of exactly the 32-bit unsigned type that qVarID_uint
    // announces.
    return MapQuery(rval, args, "map_GetAllocMode", qVarID_uint,
                    [](qelVar h) { return static_cast<uint32_t>(qmap_GetAllocMode(h)); });
}

// The answer is a handle, and a null one is stored as it is, without an error.
bool map_GetFormat(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "Ext_map_GetFormat", qVarID_hvar, qmap_GetFormat);
}

bool map_GetMapType(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetMapType", qVarID_mapid, qmap_GetMapType);
}

bool map_GetHorizScale(qelVar rval, qelVar args)
{
    return MapQuery(rval, args, "map_GetHorizScale", qVarID_float, qmap_GetHorizScale);
}

// The pixel goes into the variable passed as item 3, while rval only tells whether the read
// succeeded.
bool map_GetPixel(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "GetPixel");
    qelVar hMap = nullptr, hValue = nullptr;
    int32_t x = 0, y = 0, valueType = 0;
    if (!PixelArgs(c, hMap, x, y, hValue, valueType))
        return false;
    // Eight zeroed, aligned bytes hold any of the pixel types. The variable is written even when
    // the read fails, and then receives zeros unless the host put something in the buffer.
    alignas(8) unsigned char value[8] = {};
    const bool read = qmap_GetPixel(hMap, x, y, value);
    if (!qvar_SetValueEx(hValue, valueType, value))
        return c.Fail("cannot set variable value");
    return c.Answer(qVarID_bool, read);
}

bool map_SetPixel(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "SetPixel");
    qelVar hMap = nullptr, hValue = nullptr;
    int32_t x = 0, y = 0, valueType = 0;
    if (!PixelArgs(c, hMap, x, y, hValue, valueType))
        return false;
    alignas(8) unsigned char value[8] = {};
    // Read in the variable's own type, which PixelArgs has matched to the map, so the bytes need
    // no conversion before qmap_SetPixel.
    if (!qvar_GetValueEx(hValue, valueType, value))
        return c.Fail("cannot get variable value");
    return c.Answer(qVarID_bool, qmap_SetPixel(hMap, x, y, value));
}

bool map_GetFlag(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "GetFlag");
    qelVar hMap = nullptr;
    int32_t flag = 0;
    Reader read{c};
    return MapArg(c, hMap) && read(qVarID_int, flag, "cannot get FlagID") &&
           c.Answer(qVarID_bool, qmap_GetFlag(hMap, flag));
}

// Reads the flag number from item 1 and the new state from item 2; rval receives the host's
// result, not the flag's earlier state.
bool map_SetFlag(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "SetFlag");
    qelVar hMap = nullptr;
    int32_t flag = 0;
    bool state = false;
    Reader read{c};
    return MapArg(c, hMap) && read(qVarID_int, flag, "cannot get FlagID arg") &&
           read(qVarID_bool, state, "cannot get State arg") &&
           c.Answer(qVarID_bool, qmap_SetFlag(hMap, flag, state));
}

bool map_SetHorizScale(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "SetHorizScale");
    qelVar hMap = nullptr;
    float scale = 0.0f;
    Reader read{c};
    return MapArg(c, hMap) && read(qVarID_float, scale, "cannot get scale arg") &&
           c.Answer(qVarID_bool, qmap_SetHorizScale(hMap, scale));
}

bool map_SaveFile(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "SaveFile");
    qelVar hMap = nullptr, hFormat = nullptr;
    if (!MapArg(c, hMap))
        return false;
    // The format is optional: without item 2 the handle stays null and is passed on so. Compare
    // map_SaveFile2, which finds the format itself.
    c.Get(2, qVarID_hvar, &hFormat);
    return c.Answer(qVarID_bool, qmap_SaveFile(hMap, FileName(c, 1), hFormat, Flag(c, 3), Flag(c, 4)));
}

bool map_SaveFile2(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "SaveFile2");
    qelVar hMap = nullptr;
    if (!MapArg(c, hMap))
        return false;
    const char* fileName = FileName(c, 1);
    // For saving, the format is looked up with the type the map has now; map_LoadFile2 uses the
    // type the script asks for.
    qelVar hFormat = FormatByExtension(c, hMap, fileName, qmap_GetMapType(hMap));
    if (!hFormat)
        return false;
    // With no format item in the list, the two flags move up to items 2 and 3, from 3 and 4 in
    // map_SaveFile.
    return c.Answer(qVarID_bool, qmap_SaveFile(hMap, fileName, hFormat, Flag(c, 2), Flag(c, 3)));
}

bool map_LoadFile(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "LoadFile");
    qelVar hMap = nullptr, hFormat = nullptr;
    int32_t mapType = 0;
    if (!MapArg(c, hMap))
        return false;
    // Map type and format may both be left out, and then stay 0 and null. The flags follow in
    // items 4 and 5.
    c.Get(2, qVarID_mapid, &mapType);
    c.Get(3, qVarID_hvar, &hFormat);
    return c.Answer(qVarID_bool,
                    qmap_LoadFile(hMap, FileName(c, 1), mapType, hFormat, Flag(c, 4), Flag(c, 5)));
}

bool map_LoadFile2(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "LoadFile2");
    qelVar hMap = nullptr;
    int32_t mapType = 0;
    if (!MapArg(c, hMap))
        return false;
    // The same map type, 0 when the item is missing, serves the format lookup and the load itself.
    c.Get(2, qVarID_mapid, &mapType);
    const char* fileName = FileName(c, 1);
    qelVar hFormat = FormatByExtension(c, hMap, fileName, mapType);
    if (!hFormat)
        return false;
    return c.Answer(qVarID_bool, qmap_LoadFile(hMap, fileName, mapType, hFormat, Flag(c, 3), Flag(c, 4)));
}

bool map_GetFilename(qelVar rval, qelVar args)
{
    const Call c = MapCall(rval, args, "GetFilename");
    qelVar hMap = nullptr;
    // SetText turns a null into an empty text, so a map for which the host gives no file name
    // answers "" and not an error.
    return MapArg(c, hMap) && (c.SetText(qmap_GetFilename(hMap)) || c.Fail("cannot set rval"));
}

// Returns two numbers through references in items 1 and 2, and in rval whether the host could
// supply them.
bool map_GetMinMaxAlt(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_map_GetMinMaxAlt"};
    bool result = false;
    // Written first, so that every failure further down leaves false in rval.
    if (!c.Set(qVarID_bool, &result))
        return c.Fail("cannot set rval");
    qelVar hMap = nullptr, hMin = nullptr, hMax = nullptr;
    if (!MapArg(c, hMap))
        return false;
    if (!c.Get(1, qVarID_varref, &hMin) || !hMin)
        return c.Fail("cannot get MinAlt handle");
    if (!c.Get(2, qVarID_varref, &hMax) || !hMax)
        return c.Fail("cannot get MaxAlt handle");
    // Both targets are checked before the host is asked, so a wrong type in either one leaves both
    // variables unchanged.
    if (qvar_GetTypeID(hMin) != qVarID_float)
        return c.Fail("MinAlt is not a float");
    if (qvar_GetTypeID(hMax) != qVarID_float)
        return c.Fail("MaxAlt is not a float");
    float minAlt = 0.0f, maxAlt = 0.0f;
    result = qmap_GetMinMaxAlt(hMap, &minAlt, &maxAlt);
    // A refusal by the host is only logged. The script goes on with false in rval, and both
    // variables are still written, with 0 where the host left the initial value.
    if (!result)
        qelWriteToLog("QelWrap::Ext_map_GetMinMaxAlt warning:\r\n - call to map_GetMinMaxAlt failed");
    if (!qvar_SetValueEx(hMin, qVarID_float, &minAlt))
        return c.Fail("cannot set MinAlt value");
    if (!qvar_SetValueEx(hMax, qVarID_float, &maxAlt))
        return c.Fail("cannot set MaxAlt value");
    // The true result is published last, after both variables are set; if writing the maximum
    // fails, the minimum has changed but rval still says false.
    return c.Set(qVarID_bool, &result) || c.Fail("cannot set rval (2)");
}

bool map_SetMinMaxAlt(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_map_SetMinMaxAlt"};
    bool result = false;
    // As in map_GetMinMaxAlt, rval holds false until the work is done. Here the two altitudes are
    // plain float values, not references.
    if (!c.Set(qVarID_bool, &result))
        return c.Fail("cannot set rval");
    qelVar hMap = nullptr;
    float minAlt = 0.0f, maxAlt = 0.0f;
    Reader read{c};
    if (!MapArg(c, hMap) || !read(qVarID_float, minAlt, "cannot get MinAlt value") ||
        !read(qVarID_float, maxAlt, "cannot get MaxAlt value"))
        return false;
    result = qmap_SetMinMaxAlt(hMap, &minAlt, &maxAlt);
    // Logged as a warning and answered with false; the export itself does not fail.
    if (!result)
        qelWriteToLog("QelWrap::Ext_map_SetMinMaxAlt warning:\r\n - call to map_SetMinMaxAlt failed");
    return c.Set(qVarID_bool, &result) || c.Fail("cannot set rval (2)");
}

// The host builds the levels in the map's own tiles, so TileSize is read for
// the callers' sake and not passed on.
bool map_GenMipmaps(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_map_GenMipmaps"};
    qelVar hMap = nullptr;
    int32_t resStep = 0, maxLevel = 0, tileSize = 0;
    Reader read{c};
    // All three numbers are required: a call without TileSize is refused before any level is
    // built, although the value has no influence on the result.
    return MapArg(c, hMap) && read(qVarID_int, resStep, "cannot get ResStep") &&
           read(qVarID_int, maxLevel, "cannot get MaxLevel") &&
           read(qVarID_int, tileSize, "cannot get TileSize") &&
           c.Answer(qVarID_bool, qmap_GenMipmaps(hMap, resStep, maxLevel));
}
} // namespace qelwrap
