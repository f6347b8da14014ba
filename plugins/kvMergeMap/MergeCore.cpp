/*
 * Merges an overlay file into an existing height field while keeping the same map handle.
 * MERGE_Run loads the overlay, resamples or raises it in a second map if asked, fits the mask to
 * it, and has MERGE_Layout work out where both fields land. The result is composed in a separate
 * blend map, and the field is freed and rebuilt from that map at the very end. Fields held as file
 * mosaics and fields in memory take different routes there, each with its own way back to the old
 * data.
 */
#include "MergeCore.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kFn = "kvMergeMap::MergeHF_UI";
constexpr int kDefaultTileSize = 512;
// Together with the mode below, this is how MERGE_Run recognises a field whose tiles live in files
// and which therefore needs a new master file.
constexpr int kAllocFileMosaic = 2;
constexpr int kAllocFileMosaicReadOnly = 4;
constexpr int kFlagReady = 1;
constexpr int kFlagSaved = 2;
constexpr int kFlagModified = 5;

// Gives an empty string when no extension can be read; LoadMap then takes the ordinary file route.
// Lower case lets "Field.MMF" be recognised as a mosaic too.
std::string LowerExt(const std::string& file)
{
    CqStr ext;
    if (!qfile_GetExt(file.c_str(), ext.GetHandle()) || !ext.GetText())
        return {};
    return qstr_Lower(ext.GetText());
}

// A map file as the type, or a whole mosaic (".mmf").
bool LoadMap(CqMap& map, const std::string& file, int32_t mapType)
{
    const std::string ext = LowerExt(file);
    if (ext == "mmf")
    {
        // The mosaic call is not given mapType, so the requested type guides just the route for
        // single files below.
        if (!qmap_LoadMosaic(map.GetHandle(), file.c_str()))
            return qelReportFailure(kFn, "cannot load mosaic map");
        return true;
    }
    const qelVar hFormat = qformat_GetFormatByExt(nullptr, mapType, ext.c_str());
    if (!map.LoadFile(file.c_str(), mapType, hFormat, true, true))
        return qelReportFailure(kFn, "cannot load map file");
    return true;
}

// A master file beside the old one that no file uses yet, so the old tiles
// stay untouched until the merged field is complete.
std::string NewMosaicPath(const std::string& oldPath)
{
    CqStr dir, stem;
    if (!qfile_GetDir(oldPath.c_str(), dir.GetHandle()) || !qfile_TrimDir(oldPath.c_str(), stem.GetHandle()))
        return {};
    CqStr bare;
    if (!qfile_TrimExt(stem.GetText() ? stem.GetText() : "", bare.GetHandle()))
        return {};
    const std::string folder = dir.GetText() ? dir.GetText() : "";
    const std::string name = bare.GetText() ? bare.GetText() : "";
    // For "maps/field.mmf" the first candidate is "maps/field_merged1.mmf", and if that exists
    // "maps/field_merged2.mmf", up to 9999. An empty result makes the caller stop before it frees
    // the old field.
    for (int n = 1; n < 10000; ++n)
    {
        const std::string path = folder + "/" + name + "_merged" + std::to_string(n) + ".mmf";
        if (!qfile_FileExists(path.c_str()))
            return path;
    }
    return {};
}
// A rebuild can fail before or after the map was set up again; map type 0 marks the state in which
// there is nothing to free.
void FreeIfInitialised(qelVar hMap)
{
    if (qmap_GetMapType(hMap) != 0)
        qmap_Free(hMap);
}
} // namespace

// Puts both fields into one frame whose coordinates start at 0. Take a field of 1000 x 1000, an
// overlay of 300 x 300 and the offset (-200, 900). Across, the field moves right by 200 and the
// overlay starts at 0, so the width is max(300, 1200) = 1200. Down, the overlay starts at 900 and
// the field stays, so the height is max(1200, 1000) = 1200. On either axis at most one of shift
// and overlay position is above zero.
MergeLayout MERGE_Layout(int hfWidth, int hfHeight, int overlayWidth, int overlayHeight, int x, int y)
{
    MergeLayout l;
    // A negative offset moves the old field instead of the overlay.
    l.ShiftX = x <= 0 ? -x : 0;
    l.OverlayX = x <= 0 ? 0 : x;
    l.ShiftY = y <= 0 ? -y : 0;
    l.OverlayY = y <= 0 ? 0 : y;
    l.Width = std::max(overlayWidth + l.OverlayX, hfWidth + l.ShiftX);
    l.Height = std::max(overlayHeight + l.OverlayY, hfHeight + l.ShiftY);
    return l;
}

bool MERGE_Run(qelVar hHF, const MergeOptions& o)
{
    CqMap hf;
    if (!hf.Attach(hHF))
        return qelReportFailure(kFn, "cannot get heightfield");
    if (qbackup_GetAutoBackupFlag())
        qbackup_BackupMaps("HF", "Merge HF", 0, "view.ShowMap \"HF\"");

    CqMap loaded;
    if (!LoadMap(loaded, o.File, qMapType_HF))
        return false;
    // From here on the code works through this pointer, which moves to the swap map if the overlay
    // has to be changed; both maps live until the function returns.
    CqMap* overlay = &loaded;

    // The overlay resampled or shifted in height, in a map of its own.
    CqMap swap;
    const bool resample = o.Resize || o.Stretch;
    if (o.Z != 0.0f || resample)
    {
        // b is the width and a the height of the swap map. For stretching, the options must
        // already hold the height field's size, because it is not looked up here.
        const int b = resample ? o.Width : loaded.GetWidth();
        const int a = resample ? o.Height : loaded.GetHeight();
        if (!qmap_Init(swap.GetHandle(), b, a, qMapType_HF, loaded.GetHorizScale(), false))
            return qelReportFailure(kFn, "cannot initialsie swap overlay");
        if (resample)
        {
            if (!qCalc_map_Resize(loaded.GetHandle(), swap.GetHandle(), b, a, 1))
                return qelReportFailure(kFn, "cannot resize overlay");
        }
        else if (!qCalc_map_CopyArea(loaded.GetHandle(), 0, 0, b, a, swap.GetHandle(), 0, 0, 1))
            return qelReportFailure(kFn, "cannot copy overlay to swap map for zOffset");
        // The shift works in place, so it comes after the resize or copy has filled the swap map.
        if (o.Z != 0.0f && !qCalc_HF_ShiftMap(swap.GetHandle(), o.Z, true))
            return qelReportFailure(kFn, "cannot apply zOffset to qOverlay");
        overlay = &swap;
    }

    // The mask, at the overlay's size.
    CqMap maskLoaded;
    CqMap maskResized;
    CqMap* mask = nullptr;
    if (!o.Mask.empty())
    {
        if (!LoadMap(maskLoaded, o.Mask, qMapType_Byte))
            return false;
        mask = &maskLoaded;
        // The mask is matched to the overlay after resampling, not to the file's size: an overlay
        // stretched from 512 to 1024 needs a mask of 1024. An equal size saves the second map.
        if (maskLoaded.GetWidth() != overlay->GetWidth() || maskLoaded.GetHeight() != overlay->GetHeight())
        {
            if (!qmap_Init(maskResized.GetHandle(), overlay->GetWidth(), overlay->GetHeight(),
                           maskLoaded.GetMapType(), maskLoaded.GetHorizScale(), false) ||
                !qCalc_map_Resize(maskLoaded.GetHandle(), maskResized.GetHandle(), overlay->GetWidth(),
                                  overlay->GetHeight(), 1))
                return qelReportFailure(kFn, "cannot resize  map file");
            // The source is no longer needed, and freeing it now keeps its memory from adding to
            // the blend map's.
            maskLoaded.Free();
            mask = &maskResized;
        }
    }

    const int hw = hf.GetWidth(), hh = hf.GetHeight();
    const MergeLayout l = MERGE_Layout(hw, hh, overlay->GetWidth(), overlay->GetHeight(), o.X, o.Y);
    const bool isMosaic = hf.GetMosaicFlag();
    // A tiled field passes its tile size on to the result; an untiled one, or one reporting no
    // size, gets 512.
    const int tileSize = isMosaic && hf.GetTileSize() > 0 ? hf.GetTileSize() : kDefaultTileSize;
    const int allocMode = hf.GetAllocMode();
    const bool fileMosaic = allocMode == kAllocFileMosaic || allocMode == kAllocFileMosaicReadOnly;
    std::string masterPath;
    if (fileMosaic)
    {
        // The path has to be copied before the field is freed, as it names both the folder for the
        // new master and the file to reload if the rebuild fails.
        const char* path = qmap_GetFilename(hHF);
        masterPath = path ? path : "";
        if (masterPath.empty())
            return qelReportFailure(kFn, "cannot get heightfield mosaic path");
    }
    // Scale and wrap are read now for the same reason: they are needed to set the field up again
    // once its old contents are gone.
    const float scale = hf.GetHorizScale();
    const bool wrap = hf.GetWrapFlag();

    // The whole result is built aside first: the old field at its shift,
    // then the overlay mixed in.
    CqMap blend;
    if (!blend.Init2(l.Width, l.Height, qMapType_HF, scale, false, 0, tileSize))
        return qelReportFailure(kFn, "cannot initialise blend map\r\n - size = " + std::to_string(l.Width) + "x" +
                    std::to_string(l.Height) + ", TileSize = " + std::to_string(tileSize));
    if (!qCalc_map_CopyArea(hHF, 0, 0, hw, hh, blend.GetHandle(), l.ShiftX, l.ShiftY, 1))
        return qelReportFailure(kFn, "cannot copy input HF");
    // The old field must already be in the blend map, because the overlay is combined with the
    // heights found there. Without a mask a null handle is passed.
    if (!qCalc_HF_CombineMaps2(blend.GetHandle(), overlay->GetHandle(), mask ? mask->GetHandle() : nullptr,
                               o.Mode, l.OverlayX, l.OverlayY, 0, 0, 1))
        return qelReportFailure(kFn, "call to CombineMaps failed");

    // Only now is the field replaced. A field in memory is kept aside until
    // the copy succeeded; a file mosaic gets a new master file, so its old
    // tiles stay as they were until then.
    const qelVar hFormat = qformat_GetActiveFormat("HF", qMapType_HF);
    if (fileMosaic)
    {
        const std::string newPath = NewMosaicPath(masterPath);
        if (newPath.empty())
            return qelReportFailure(kFn, "cannot re-initialise heightmap mosaic");
        // The chain stops at the first failure, so the copy runs only into a mosaic that was set
        // up.
        if (!qmap_Free(hHF) ||
            !qmap_InitMosaic(hHF, l.Width, l.Height, qMapType_HF, scale, wrap, newPath.c_str(), tileSize,
                             hFormat, "HF") ||
            !qCalc_map_CopyArea(blend.GetHandle(), 0, 0, l.Width, l.Height, hHF, 0, 0, 1))
        {
            // The old master and its tiles are untouched.
            FreeIfInitialised(hHF);
            // The reload goes into the same handle, so callers holding hHF still reach the field.
            // The merge counts as failed even when this succeeds.
            if (!qmap_LoadMosaic(hHF, masterPath.c_str()))
                return qelReportFailure(kFn, "cannot re-initialise heightmap mosaic; the old mosaic stays at " + masterPath);
            return qelReportFailure(kFn, "cannot re-initialise heightmap mosaic");
        }
    }
    else
    {
        // This copy is the way back for a field without files. If it cannot be made the field has
        // not been touched yet, at the price of holding old field, copy and blend map in memory
        // together.
        CqMap old;
        if (!qmap_Init(old.GetHandle(), hw, hh, qMapType_HF, scale, wrap) ||
            !qCalc_map_CopyArea(hHF, 0, 0, hw, hh, old.GetHandle(), 0, 0, 1))
            return qelReportFailure(kFn, "cannot re-initialise heightmap");
        if (!qmap_Free(hHF) || !qmap_Init(hHF, l.Width, l.Height, qMapType_HF, scale, wrap) ||
            !qCalc_map_CopyArea(blend.GetHandle(), 0, 0, l.Width, l.Height, hHF, 0, 0, 1))
        {
            // Clears a half-built map, so that setting up the old size again starts from an empty
            // handle.
            FreeIfInitialised(hHF);
            const bool restored = qmap_Init(hHF, hw, hh, qMapType_HF, scale, wrap) &&
                                  qCalc_map_CopyArea(old.GetHandle(), 0, 0, hw, hh, hHF, 0, 0, 1);
            return qelReportFailure(kFn, restored ? "cannot re-initialise heightmap"
                                 : "cannot re-initialise heightmap; it is lost");
        }
    }
    // The field now differs from what was stored, so it is marked modified and not saved before
    // the view is refreshed.
    qmap_SetFlag(hHF, kFlagModified, true);
    qmap_SetFlag(hHF, kFlagSaved, false);
    qmap_SetFlag(hHF, kFlagReady, true);
    qview_ShowMap("HF");
    return true;
}
