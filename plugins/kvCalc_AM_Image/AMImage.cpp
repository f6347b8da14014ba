/*
 * Paints an attributes map into an RGB map, asking a host function for the colour of each
 * attribute code it meets. Control runs from GenMapUI, which queues a script, to GenMap, which
 * finds or makes a fitting image, and on to GenMapEx, which holds both maps busy, cuts the area
 * into tile tasks and passes them to RunTiles. A task arrives in CalcArea2 and ends in PaintArea,
 * where the pixels are written; CalcArea reaches the same painter for a single rectangle. The
 * tasks of a run share one pixel count and one total, both locals of GenMapEx.
 */
#include "AMImage.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "AMImageTiles.h"
#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace am_image
{
namespace
{
// Labels for failure reports. PaintArea reports under this one even when a tile task called it.
constexpr const char* kArea = "kvCalc_AM_Image::GenArea";
constexpr const char* kMapEx = "kvCalc_AM_Image::ExtGenMapEx";
constexpr const char* kMap = "kvCalc_AM_Image::ExtGenMap";
constexpr const char* kImageName = "AM-image";
constexpr int32_t kDefaultTile = 512;
// PaintArea reports once its counter exceeds this number, so one progress step is 1025 pixels.
constexpr int kProgressEvery = 1024;

// Map flags, passed one at a time to qmap_SetFlag.
enum : int32_t
{
    kFlagReady = 1,
    kFlagInvalid = 4,
    kFlagModified = 5,
};

// A map that is not a mosaic, or gives no positive tile size, is worked in blocks of 512. The
// result is therefore above zero, which the divisions in PaintArea rely on.
int32_t TileSizeOf(qelVar hMap)
{
    const int32_t tile = qmap_GetMosaicFlag(hMap) ? qmap_GetTileSize(hMap) : 0;
    return tile > 0 ? tile : kDefaultTile;
}

// The host variables an area calls the colour lookup and the progress
// through. A whole-map run makes them for every tile before the tiles start,
// since the tile workers must not create host variables: the variable tree
// is not safe for that from several threads.
struct AreaCalls
{
    // These are handles into the list given to MakeAreaCalls, so that list must stay alive while
    // the struct is in use.
    qelVar hColourFn = nullptr;
    qelVar hColourArgs = nullptr;
    qelVar hColourRval = nullptr;
    qelVar hProgressFn = nullptr; // null: no progress
    qelVar hProgressArgs = nullptr;
    qelVar hProgressRval = nullptr;
};

// Looks the function up first, so an unknown function leaves nothing in hList. The argument list
// is filled from the function's own prototype, which is why callers can set arguments by index;
// the return variable gets the function's declared return type.
bool MakeCall(qelVar hList, const char* fnName, const char* argsName, const char* rvalName, qelVar& hFn,
              qelVar& hArgs, qelVar& hRval)
{
    hFn = qfunc_GetFunc(fnName);
    if (!hFn)
        return false;
    hArgs = qlist_CreateItem(hList, qVarID_varlist, argsName);
    hRval = qlist_CreateItem(hList, qfunc_GetReturnTypeID(hFn), rvalName);
    return hArgs && hRval && qfunc_GetArgListPrototype(hFn, hArgs);
}

// Makes the calls' variables inside hList; false when the colour lookup is
// missing. A missing progress function only turns progress off.
bool MakeAreaCalls(qelVar hList, AreaCalls& calls)
{
    if (!MakeCall(hList, "calc.AM.GetPixelColour", "ColourArgs", "ColourRval", calls.hColourFn,
                  calls.hColourArgs, calls.hColourRval))
        return false;
    if (!MakeCall(hList, "calcman.SetCalcProgress", "ProgressArgs", "ProgressRval", calls.hProgressFn,
                  calls.hProgressArgs, calls.hProgressRval))
        calls.hProgressFn = nullptr;
    return true;
}

// The calls a whole-map run prepared in a tile's "params".
bool ReadAreaCalls(qelVar hParams, AreaCalls& calls)
{
    if (!hParams)
        return false;
    // These names must match the ones MakeAreaCalls gives the items.
    calls.hColourArgs = qlist_GetItemA(hParams, "ColourArgs");
    calls.hColourRval = qlist_GetItemA(hParams, "ColourRval");
    calls.hProgressArgs = qlist_GetItemA(hParams, "ProgressArgs");
    calls.hProgressRval = qlist_GetItemA(hParams, "ProgressRval");
    if (!calls.hColourArgs || !calls.hColourRval)
        return false;
    // Function handles are not stored in the task, so they are looked up again here. Missing
    // progress items only turn progress off, while a missing colour lookup makes the whole read
    // fail.
    calls.hColourFn = qfunc_GetFunc("calc.AM.GetPixelColour");
    calls.hProgressFn =
        calls.hProgressArgs && calls.hProgressRval ? qfunc_GetFunc("calcman.SetCalcProgress") : nullptr;
    return calls.hColourFn != nullptr;
}

// False once the calculation was aborted.
bool ReportProgress(const AreaCalls& calls, int64_t count, int64_t total)
{
    bool going = true;
    // The host call takes the address of a return handle; a local copy lets calls stay const.
    qelVar hRval = calls.hProgressRval;
    if (!qvar_SetValueEx(qlist_GetItemI(calls.hProgressArgs, 0), qVarID_int64, &count) ||
        !qvar_SetValueEx(qlist_GetItemI(calls.hProgressArgs, 1), qVarID_int64, &total) ||
        !qfunc_Execute(calls.hProgressFn, calls.hProgressArgs, &hRval))
        return true; // progress that cannot be shown does not stop the run
    // A return value that cannot be read counts as permission to go on; only a readable false
    // stops the run.
    return !qvar_GetValueEx(hRval, qVarID_bool, &going) || going;
}

// Mismatch is kept apart from Failed because CalcArea answers it with a successful call whose
// result is false, while CalcArea2 treats both as failure.
enum class AreaResult
{
    Done,
    Failed,
    Mismatch, // the image does not fit the attributes map: nothing painted
};

// A map argument that may be the map itself or a handle variable naming it.
qelVar MapOf(qelVar hItem)
{
    // Follows one level of handle. Anything that is not a handle variable, null included, comes
    // back unchanged, so callers still have to test the result.
    if (hItem && qvar_GetTypeID(hItem) == qVarID_hvar)
    {
        qelVar target = nullptr;
        return qvar_GetValueEx(hItem, qVarID_hvar, &target) ? target : nullptr;
    }
    return hItem;
}

// Paints the rectangle (inclusive corners). pCount and pMax: the run's
// shared pixel count and total, or null for no progress.
AreaResult PaintArea(qelVar hAM, qelVar hImg, const Area& a, int64_t* pCount, const int64_t* pMax,
                     const AreaCalls& calls)
{
    // Reports the reason and yields Failed, so each check below can leave in one statement.
    const auto fail = [](const char* reason)
    {
        qelReportFailure(kArea, reason);
        return AreaResult::Failed;
    };
    if (!hAM)
        return fail("invalid handle to attributes map");
    if (!hImg)
        return fail("invalid handle to attributes map image");
    if (qvar_GetTypeID(hAM) != qVarID_map)
        return fail("cannot attach AM");
    if (qvar_GetTypeID(hImg) != qVarID_map)
        return fail("cannot attach AM image map");
    if (qmap_GetMapType(hAM) != qMapType_AM)
        return fail("attributes map is not initialised");
    const int32_t w = qmap_GetWidth(hAM), h = qmap_GetHeight(hAM);
    if (qmap_GetWidth(hImg) != w || qmap_GetHeight(hImg) != h || qmap_GetMapType(hImg) != qMapType_RGB)
    {
        qelWriteToLog("kvCalc_AM_Image::GenArea warning:\r\n - map size or type mistmatch");
        qmap_SetFlag(hImg, kFlagInvalid, true); // the flag only warns the viewer
        return AreaResult::Mismatch;
    }
    // Corners are inclusive, so on a map 1000 wide x2 may be at most 999. The row pointers below
    // are indexed without further checks and depend on this.
    if (a.x1 < 0 || a.y1 < 0 || a.x2 >= w || a.y2 >= h || a.x1 > a.x2 || a.y1 > a.y2)
        return fail("area outside the attributes map");

    // Colour cache: 0x01RRGGBB once fetched.
    std::vector<uint32_t> cache(65536, 0);
    // Progress needs both shared counters and the host function. The colour cache above has one
    // slot for each 16-bit code and belongs to this call, so tile workers share no cache and need
    // no lock for it.
    const bool progress = pCount && pMax && calls.hProgressFn;
    int counter = 0;

    const int32_t amTile = TileSizeOf(hAM);
    const bool amMosaic = qmap_GetMosaicFlag(hAM);
    // Direct writing needs equal tile sizes, because tx, ty and the offsets within a tile are then
    // the same in both maps. Otherwise pixels go through qmap_SetPixel.
    const bool imgTiles = qmap_GetMosaicFlag(hImg) && qmap_GetTileSize(hImg) == amTile;
    // Visits the tiles the rectangle touches. With tiles of 512, x from 500 to 1100 gives tx 0, 1
    // and 2.
    for (int32_t ty = a.y1 / amTile; ty <= a.y2 / amTile; ++ty)
        for (int32_t tx = a.x1 / amTile; tx <= a.x2 / amTile; ++tx)
        {
            // Clips the tile to the rectangle: for x1 = 600, tile 1 covers 512 to 1023 and
            // painting starts at 600.
            const int32_t x0 = std::max(tx * amTile, a.x1), x1 = std::min(tx * amTile + amTile - 1, a.x2);
            const int32_t y0 = std::max(ty * amTile, a.y1), y1 = std::min(ty * amTile + amTile - 1, a.y2);
            CqMapTile inTile, outTile;
            // A tile that cannot be opened is no error: the flag stays false and its pixels are
            // read one by one through qmap_GetPixel.
            const bool tiled = amMosaic && inTile.GetMapTile(hAM, tx, ty) && inTile.OpenDirectInterface();
            const bool outTiled =
                imgTiles && outTile.GetMapTile(hImg, tx, ty) && outTile.OpenDirectInterface();
            // Records direct writes to outTile, which the host must be told about through
            // qmap_tile_MarkChanged.
            bool changed = false;
            for (int32_t y = y0; y <= y1; ++y)
            {
                // Whole-row access is tried for plain maps only. A null pointer, here or for
                // imgRow, selects the slower pixel call.
                const auto* amRow =
                    !amMosaic ? static_cast<const uint16_t*>(qmap_GetScanlinePtr(hAM, y)) : nullptr;
                // Rows of a tile count from its own top: with tiles of 512, map row 600 is row 88
                // of tile row 1.
                auto* imgRow =
                    outTiled ? static_cast<uint8_t*>(outTile.GetScanlinePtr(y - ty * amTile)) : nullptr;
                for (int32_t x = x0; x <= x1; ++x)
                {
                    if (progress && ++counter > kProgressEvery)
                    {
                        counter = 0;
                        // Workers add to the same plain integer, hence the atomic access.
                        // fetch_add returns the old value, so the step is added once more to get
                        // the new count.
                        const int64_t now = std::atomic_ref<int64_t>(*pCount).fetch_add(kProgressEvery + 1) +
                                            kProgressEvery + 1;
                        if (!ReportProgress(calls, now, *pMax))
                        {
                            // Pixels already copied into the tile are marked before leaving, since
                            // the marking after the loops is not reached.
                            if (changed)
                                qmap_tile_MarkChanged(outTile.GetTile());
                            qelReportFailure(kArea, "Calculation aborted by user");
                            return AreaResult::Failed;
                        }
                    }
                    uint16_t code = 0;
                    if (tiled)
                    {
                        // The tile interface takes coordinates relative to the tile, unlike
                        // qmap_GetPixel below, which takes map coordinates.
                        if (!inTile.GetPixel(x - tx * amTile, y - ty * amTile, &code))
                            return fail("Cannot get input pixel value (tiled)");
                    }
                    else if (amRow)
                        code = amRow[x];
                    else if (!qmap_GetPixel(hAM, x, y, &code))
                        return fail("Cannot get input pixel value");

                    // A reference, so the colour fetched below is stored for later pixels with the
                    // same code.
                    uint32_t& cached = cache[code];
                    // The bit above the colour marks a filled slot. Without it black, stored as
                    // 0x01000000, would look like an empty slot and be fetched again for each
                    // pixel.
                    if (!(cached & 0x01000000u))
                    {
                        // The host function runs once per distinct code in this call, however many
                        // pixels carry that code.
                        qelVar hRval = calls.hColourRval;
                        uint8_t rgb[3] = {};
                        if (!qvar_SetValueEx(qlist_GetItemI(calls.hColourArgs, 0), qVarID_ushort, &code))
                            return fail("cannot set GetPixelColour function input");
                        if (!qfunc_Execute(calls.hColourFn, calls.hColourArgs, &hRval))
                            return fail("GetPixelColour function returned false");
                        if (!qvar_GetValueEx(hRval, qVarID_colour, rgb))
                            return fail("Cannot get GetPixelColour function return return value");
                        // For example, the colour 153, 179, 230 is stored as 0x0199B3E6.
                        cached = 0x01000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
                    }
                    // Each cast keeps the low eight bits, which also drops the marker from the red
                    // byte.
                    const uint8_t rgb[3] = {static_cast<uint8_t>(cached >> 16),
                                            static_cast<uint8_t>(cached >> 8), static_cast<uint8_t>(cached)};
                    if (imgRow)
                    {
                        // Three bytes per pixel, counted from the tile's left edge: with tiles of
                        // 512, x = 600 is pixel 88 and starts at byte 264.
                        std::memcpy(imgRow + 3 * (x - tx * amTile), rgb, 3);
                        changed = true;
                    }
                    else if (!qmap_SetPixel(hImg, x, y, rgb))
                        return fail("Cannot set output pixel value");
                }
            }
            // Marked once per tile after its rows are done, while outTile still holds the tile.
            if (changed && !qmap_tile_MarkChanged(outTile.GetTile()))
                return fail("Cannot set output pixel value");
        }
    // Adds the pixels since the last step, so the shared count comes out exact. A full tile of 512
    // x 512 has 262144 pixels: 255 steps of 1025 make 261375, and the remaining 769 are added here
    // without a report.
    if (progress && counter > 0)
        std::atomic_ref<int64_t>(*pCount).fetch_add(counter);
    return AreaResult::Done;
}

// Also false for a null return variable, which CalcArea uses to refuse a call without one.
bool SetBool(qelVar hRval, bool value)
{
    return hRval && qvar_SetValueEx(hRval, qVarID_bool, &value);
}

// The master file of a new image mosaic: beside the project file, or in the
// session's temporary folder while the project has no file.
bool ImagePath(std::string& path)
{
    const char* project = qproj_GetProjectFilename();
    if (project && *project)
    {
        // A project called "site" in folder D:/work gives D:/work/AM-image/site_AM-image.mmf.
        CqStr dir, file, name;
        if (!qfile_GetDir(project, dir.GetHandle()) || !qfile_TrimDir(project, file.GetHandle()) ||
            !qfile_TrimExt(file.GetText(), name.GetHandle()))
            return false;
        std::string folder = dir.GetText() ? dir.GetText() : "";
        // Trailing separators of either kind go, because the path below adds its own slash.
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        path = folder + "/" + kImageName + "/" + (name.GetText() ? name.GetText() : "") + "_" + kImageName +
               ".mmf";
        return true;
    }
    CqStr temp;
    if (!qapp_GetTempDir(temp) || !temp.GetText() || !*temp.GetText())
        return false;
    // The number forms a folder level of its own, which keeps apart images whose numbers differ
    // though the file name is the same.
    const std::string uid = std::to_string(qapp_GetUID());
    path = std::string(temp.GetText()) + "/" + kImageName + "/" + uid + "/" + kImageName + ".mmf";
    return true;
}

// One tile task: its argument list, shaped as the thread manager's tasks.
bool AddTile(qelVar hTiles, int index, qelVar hAM, qelVar hImg, const Area& a, int64_t* pCount, int64_t* pMax)
{
    // The item names form the paths CalcArea2 reads, such as "maps.hAM" and "area.x1", so both
    // functions must change together. False may leave a half-built task in hTiles; GenMapEx then
    // does not run the list.
    const std::string name = "Tile" + std::to_string(index);
    const qelVar hTile = qlist_CreateItem(hTiles, qVarID_varlist, name.c_str());
    if (!hTile)
        return false;
    const int32_t zero = 0;
    const qelVar hState = qlist_CreateItem(hTile, qVarID_int, "TileStateFlag");
    const qelVar hMaps = qlist_CreateItem(hTile, qVarID_varlist, "maps");
    const qelVar hArea = qlist_CreateItem(hTile, qVarID_varlist, "area");
    const qelVar hParams = qlist_CreateItem(hTile, qVarID_varlist, "params");
    const qelVar hProg = qlist_CreateItem(hTile, qVarID_varlist, "prog");
    if (!hState || !hMaps || !hArea || !hParams || !hProg || !qvar_SetValueEx(hState, qVarID_int, &zero))
        return false;
    // The items are made to refer to the maps, not to hold handle variables; MapOf accepts either
    // form.
    const qelVar hAMRef = qlist_CreateItem(hMaps, qVarID_map, "hAM");
    const qelVar hImgRef = qlist_CreateItem(hMaps, qVarID_map, "hAMimg");
    if (!hAMRef || !hImgRef || !qvar_SetVarRef(hAMRef, hAM) || !qvar_SetVarRef(hImgRef, hImg))
        return false;
    const std::pair<const char*, int32_t> corners[] = {
        {"x1", a.x1}, {"y1", a.y1}, {"x2", a.x2}, {"y2", a.y2}};
    for (const auto& [key, value] : corners)
    {
        const qelVar hItem = qlist_CreateItem(hArea, qVarID_int, key);
        if (!hItem || !qvar_SetValueEx(hItem, qVarID_int, &value))
            return false;
    }
    // The raw addresses of GenMapEx's local counters travel in the task, so no task may run after
    // that function has returned.
    const qelVar hCount = qlist_CreateItem(hProg, qVarID_voidptr, "hProgCount");
    const qelVar hMax = qlist_CreateItem(hProg, qVarID_voidptr, "hProgMax");
    // The setter takes the address of a value, so each pointer is first put into a variable of its
    // own.
    void* pc = pCount;
    void* pm = pMax;
    if (!hCount || !hMax || !qvar_SetValueEx(hCount, qVarID_voidptr, &pc) ||
        !qvar_SetValueEx(hMax, qVarID_voidptr, &pm))
        return false;
    // The struct is dropped here; the variables stay in "params", where ReadAreaCalls finds them
    // by name. Without a progress function its items are never made, and the worker reads that as
    // no progress.
    AreaCalls calls;
    return MakeAreaCalls(hParams, calls);
}

// Runs the tiles on the thread manager, or one by one on this thread when
// the host has none. Stops at the first failed tile.
bool RunTiles(qelVar hTiles)
{
    CqFunc run;
    // The thread manager is given the registered function's handle, not a C++ pointer, so without
    // that registration the tiles run in the loop below.
    const qelVar hTileFn = qfunc_GetFunc("calc.AM.ConvToImage.GenArea2");
    if (hTileFn && run.GetFunc("threadman.RunTiles2"))
    {
        const qelVar hList = hTiles;
        bool done = false;
        // Two results must hold: the call itself succeeds, and the value it returns is true.
        return run.SetArgValue(0, qVarID_hvar, &hTileFn) && run.SetArgValue(1, qVarID_hvar, &hList) &&
               run.Execute() && run.rval.GetValueEx(qVarID_bool, &done) && done;
    }
    for (int i = 0; i < qlist_nItems(hTiles); ++i)
    {
        // CalcArea2 ignores this variable; its return value alone decides whether the loop goes
        // on.
        CqVar rval(qVarID_bool, nullptr);
        if (!CalcArea2(rval.GetHandle(), qlist_GetItemI(hTiles, i)))
            return false;
    }
    return true;
}
} // namespace

bool CalcArea(qelVar hRval, qelVar hArgs)
{
    // The result is false from the start, so an early exit leaves a definite answer behind.
    if (!SetBool(hRval, false) || !hArgs)
        return false;
    qelVar hAM = nullptr, hImg = nullptr;
    Area a;
    void* pCount = nullptr;
    void* pMax = nullptr;
    const auto arg = [&](int i, int32_t type, void* out)
    { return qvar_GetValueEx(qlist_GetItemI(hArgs, i), type, out); };
    // Read by position, so the order must match the argument list registered for
    // "calc.AM.ConvToImage.GenArea".
    if (!arg(0, qVarID_hvar, &hAM) || !arg(1, qVarID_hvar, &hImg) || !arg(2, qVarID_int, &a.x1) ||
        !arg(3, qVarID_int, &a.y1) || !arg(4, qVarID_int, &a.x2) || !arg(5, qVarID_int, &a.y2) ||
        !arg(6, qVarID_voidptr, &pCount) || !arg(7, qVarID_voidptr, &pMax))
        return false;
    // Holds the variables of both host calls and must live until PaintArea returns.
    CqList scratch;
    AreaCalls calls;
    if (!MakeAreaCalls(scratch.GetHandle(), calls))
        return qelReportFailure(kArea, "cannot get GetPixelColour function");
    const AreaResult result =
        PaintArea(hAM, hImg, a, static_cast<int64_t*>(pCount), static_cast<const int64_t*>(pMax), calls);
    // The call worked but painted nothing: true goes back to the host, while hRval keeps the false
    // set at the start.
    if (result == AreaResult::Mismatch)
        return true;
    return result == AreaResult::Done && SetBool(hRval, true);
}

// The return variable is unused, since the function is registered without a result; success is the
// return value.
bool CalcArea2(qelVar, qelVar hArgs)
{
    if (!hArgs)
        return false;
    const qelVar hAM = MapOf(qlist_GetItemA(hArgs, "maps.hAM"));
    const qelVar hImg = MapOf(qlist_GetItemA(hArgs, "maps.hAMimg"));
    Area a;
    void* pCount = nullptr;
    void* pMax = nullptr;
    const auto item = [&](const char* path, int32_t type, void* out)
    {
        const qelVar h = qlist_GetItemA(hArgs, path);
        return h && qvar_GetValueEx(h, type, out);
    };
    if (!hAM || !hImg || !item("area.x1", qVarID_int, &a.x1) || !item("area.y1", qVarID_int, &a.y1) ||
        !item("area.x2", qVarID_int, &a.x2) || !item("area.y2", qVarID_int, &a.y2) ||
        !item("prog.hProgCount", qVarID_voidptr, &pCount) || !item("prog.hProgMax", qVarID_voidptr, &pMax))
        return false;
    AreaCalls calls;
    // Filled only when the task brings no prepared calls. It is declared out here because calls
    // keeps handles into it during PaintArea.
    std::optional<CqList> scratch;
    if (!ReadAreaCalls(qlist_GetItemA(hArgs, "params"), calls))
    {
        // A task from elsewhere without prepared calls makes its own, which
        // is safe on one thread only.
        scratch.emplace();
        if (!MakeAreaCalls(scratch->GetHandle(), calls))
            return qelReportFailure(kArea, "cannot get GetPixelColour function");
    }
    // A mismatch counts as failure here, so an image that does not fit stops the run.
    return PaintArea(hAM, hImg, a, static_cast<int64_t*>(pCount), static_cast<const int64_t*>(pMax), calls) ==
           AreaResult::Done;
}

// Checks both maps, takes both busy flags, runs the tiles, then releases the flags and records the
// outcome on the image. The returns before the progress display starts leave no flag held; from
// there on one path leads through all the clean-up.
bool GenMapEx(qelVar /*hRval: no result*/, qelVar hArgs)
{
    qelVar hAM = nullptr, hImg = nullptr;
    if (!hArgs || !qvar_GetValueEx(qlist_GetItemI(hArgs, 0), qVarID_hvar, &hAM) || !hAM)
        return qelReportFailure(kMapEx, "cannot get attributes map arg");
    if (!qvar_GetValueEx(qlist_GetItemI(hArgs, 1), qVarID_hvar, &hImg) || !hImg)
        return qelReportFailure(kMapEx, "cannot get AM-image map arg");
    if (const int32_t type = qmap_GetMapType(hAM); type != qMapType_AM)
        return qelReportFailureF(kMapEx, "attributes map is not initialised correctly (code %d)", type);
    if (const int32_t type = qmap_GetMapType(hImg); type != qMapType_RGB)
        return qelReportFailureF(kMapEx, "AM-image map is not initialised correctly (code %d)", type);
    // A refused flag means someone else holds the map, so it must not be cleared here.
    if (!qmap_SetBusyFlag(hAM, true))
        return qelReportFailure(kMapEx, "attributes map is busy");
    if (!qmap_SetBusyFlag(hImg, true))
    {
        qmap_SetBusyFlag(hAM, false); // a held flag always clears
        return qelReportFailure(kMapEx, "AM image map is busy");
    }
    qmap_ClearMipmaps(hImg); // a map without mip-maps has nothing to clear
    qCalcMan_AddCalcStage("Calculate AM image");
    qCalcMan_StartCalcProgress("Calculating AM image", true, true);

    const int32_t w = qmap_GetWidth(hAM), h = qmap_GetHeight(hAM);
    // Shared by the tasks through their addresses. The total is computed in 64 bits because 50000
    // x 50000 pixels already exceed a 32-bit integer.
    int64_t count = 0;
    int64_t total = static_cast<int64_t>(w) * h;
    bool ok = true;
    {
        // The inner block destroys the task list, with its references to the maps, before the busy
        // flags are released.
        CqList tiles;
        // Tasks follow the tiles of the attributes map, so with an image of equal tile size one
        // task writes one image tile. A 1300 x 700 map in tiles of 512 gives six, the last
        // covering x 1024 to 1299 and y 512 to 699.
        const std::vector<Area> areas = TileAreas(w, h, TileSizeOf(hAM));
        for (size_t i = 0; ok && i < areas.size(); ++i)
            ok = AddTile(tiles.GetHandle(), static_cast<int>(i), hAM, hImg, areas[i], &count, &total);
        if (!ok)
            qelReportFailure(kMapEx, "cannot build tile list");
        ok = ok && RunTiles(tiles.GetHandle());
    }
    qmap_SetBusyFlag(hImg, false);
    qmap_SetBusyFlag(hAM, false);
    // A run that stopped leaves an image that is only partly painted.
    qmap_SetFlag(hImg, kFlagInvalid, !ok);
    // Set after a complete run only; a stopped run leaves these two flags as they were.
    if (ok)
    {
        qmap_SetFlag(hImg, kFlagReady, true);
        qmap_SetFlag(hImg, kFlagModified, true);
    }
    // Done after failure as well, to match the stage added above.
    qCalcMan_AdvanceCalcStage();
    // Built from the finished pixels. For 5000 x 3000 the factor is 8, since 5000 / 4 = 1250 is
    // still above 1024 and 5000 / 8 = 625 is not. Failure here is only logged, as the image itself
    // is complete.
    if (ok && !qmap_GenMipmaps(hImg, 2, MipReduction(w, h)))
        qelWriteToLog("kvCalc_AM_Image::ExtGenMapEx warning:\r\n - cannot build mip-maps");
    qCalcMan_HideCalcProgress();
    return ok;
}

bool GenMap(qelVar)
{
    const qelVar hAM = qproj_GetMap("AM");
    if (!hAM)
        return qelReportFailure(kMap, "cannot get attributes map");
    if (qmap_GetMapType(hAM) != qMapType_AM)
        return qelReportFailure(kMap, "attributes map is not initialised");
    // Tested before the image is touched, so a busy attributes map does not cost the user the old
    // image. This only looks at the flag; GenMapEx takes it.
    if (qmap_GetBusyFlag(hAM))
        return qelReportFailure(kMap, "attributes map is busy!");
    const qelVar hImg = qproj_GetOrCreateMap(kImageName);
    if (!hImg)
        return qelReportFailure(kMap, "cannot initialise map");
    const int32_t w = qmap_GetWidth(hAM), h = qmap_GetHeight(hAM);
    // An image that already fits is kept and painted over. One of another size or type is freed,
    // so that it can be made anew below.
    if (qmap_GetMapType(hImg) != 0 &&
        (qmap_GetWidth(hImg) != w || qmap_GetHeight(hImg) != h || qmap_GetMapType(hImg) != qMapType_RGB) &&
        !qmap_Free(hImg))
        return qelReportFailure(kMap, "cannot initialise map");
    // The type is read again on purpose: 0 now covers both an image that was never initialised and
    // one just freed.
    if (qmap_GetMapType(hImg) == 0)
    {
        std::string path;
        // Size, scale, wrap flag and tile size come from the attributes map. The equal tile size
        // is what lets PaintArea write into image tiles directly.
        if (!ImagePath(path) || !qmap_InitMosaic(hImg, w, h, qMapType_RGB, qmap_GetHorizScale(hAM),
                                                 qmap_GetWrapFlag(hAM), path.c_str(), TileSizeOf(hAM),
                                                 qformat_GetFormatByExt("", qMapType_RGB, "png"), kImageName))
            return qelReportFailure(kMap, "cannot initialise map");
    }
    // Goes through the registered function instead of a direct C++ call, so this name must match
    // the registration.
    CqFunc genMapEx;
    if (!genMapEx.GetFunc("calc.AM.ConvToImage.GenMapEx"))
        return false;
    if (!genMapEx.SetArgValue(0, qVarID_hvar, &hAM))
        return qelReportFailure(kMap, "cannot set hAM handle");
    if (!genMapEx.SetArgValue(1, qVarID_hvar, &hImg))
        return qelReportFailure(kMap, "cannot set hAMimg handle");
    if (!genMapEx.Execute())
        return qelReportFailure(kMap, "call to GenMapEx failed");
    return true;
}

bool GenMapUI(qelVar)
{
    const qelVar hAM = qproj_GetMap("AM");
    if (!hAM)
    {
        // The user has been told, so the command ends with true and reports no failure to the
        // host.
        qapp_MessageBox("Cannot get attributes map.", platform::MB_ICONERROR);
        return true;
    }
    if (qmap_GetMapType(hAM) != qMapType_AM)
    {
        qapp_MessageBox("The attributes map is not initialised.", platform::MB_ICONERROR);
        return true;
    }
    // A failed backup does not stop the calculation; it is only logged.
    if (!qbackup_BackupMaps(kImageName, "Calculate AM image", 0, "view.Refresh true"))
        qelWriteToLog("kvCalc_AM_Image::GenMapUI warning: backup failed");
    // Two script lines: the calculation, then the display of its image. The map name in the second
    // must stay equal to kImageName.
    if (!qCalcMan_RunCalcScript("calc.AM.ConvToImage.GenMap\nview.ShowMap \"AM-image\""))
        return qelReportFailure("kvCalc_AM_Image::GenMapUI", "cannot queue the calculation");
    return true;
}
} // namespace am_image
