/*
 * Works out the spin steps, the read-outs and the checks on Next for a map that is a multiple of
 * the heightfield's size. ResTilingInfoOf only describes the values it is given, while
 * ResTilingCheckSize may change the stored fields and shows the messages. Sizes are computed in 64
 * bits, since heightfield size times ratio can exceed an int. The rows at the top supply the ids
 * and words in which the panes differ.
 */
#include "ui/wizard/panes/ResTiling.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/Log.h"
#include "platform/MessageBox.h"
#include "vars/SettingsTree.h"

// The rows are filled by position: after the five texts come the hi-res, ratio, mosaic and tile
// ids, then StrictEdits. The spin and read-out ids keep their defaults.
const ResTilingRow kResTilingAM{"CWizardPane_AM", "attributes map", "Make high-res attributes map", "AM/HF ratio:",
                                "Tile size:", 1079, 1354, 1054, 1265, false};
const ResTilingRow kResTilingTN{"CWizardPane_Normals", "normal map", "Make high-res normals map", "TN/HF ratio:",
                                "Tile size:", 1079, 1354, 1054, 1265, false};
const ResTilingRow kResTilingLM{"CWizardPane_LightMap2", "light map", "Make high-resolution light map", "LM/HF ratio",
                                "Tile size", 1079, 1075, 1076, 1077, true};
const ResTilingRow kResTilingTX{"CWizardPane_Texture", "texture", "Make high-resolution texture", "TX/HF ratio",
                                "Tile size", 1079, 1075, 1076, 1077, true};

// Only the sign of delta counts. From 10 the up arrow gives 16 and the down arrow 8; from 8 they
// give 16 and 4, as the result is strictly above or below value, except that down stops at 1.
int PowerOfTwoStep(int value, int delta)
{
    if (delta <= 0)
    {
        // The up arrow never proposes less than 2, also from 0 or 1.
        std::int64_t p = 2;
        while (p <= value)
            p *= 2;
        // For values from 2^30 up p reaches 2^31, which fits the 64-bit p but not an int, hence
        // the cap.
        return static_cast<int>(std::min<std::int64_t>(p, INT32_MAX));
    }
    std::int64_t p = 1;
    while (p * 2 < value)
        p *= 2;
    return static_cast<int>(p);
}

int ResTilingRatioStep(int ratio, int delta)
{
    return std::clamp(PowerOfTwoStep(ratio, delta), kResTilingRatioMin, kResTilingRatioMax);
}

int ResTilingTileStep(int tileSize, int delta)
{
    // From a typed 10, up gives 16 and down 8, and both end at 64; from 4096, up gives 8192 and
    // ends at 4096.
    return std::clamp(PowerOfTwoStep(tileSize, delta), kResTilingTileSpinMin, kResTilingTileMax);
}

ResTilingInfo ResTilingInfoOf(const CResTilingFields& size, bool hiRes, int ratio, bool mosaic, int tileSize)
{
    ResTilingInfo info;
    if (ratio < kResTilingRatioMin || ratio > kResTilingRatioMax)
    {
        info.SizeText = "<- illegal value";
        return info;
    }
    if (mosaic && tileSize < kResTilingTileMin)
    {
        info.TileText = "<- illegal value";
        return info;
    }
    info.Valid = true;
    // An unknown heightfield size does not block the pane: Valid stays true and both texts stay
    // empty.
    if (!size.HFSizeKnown)
        return info;
    const std::int64_t r = hiRes ? ratio : 1;
    const std::int64_t w = size.HFnx * r;
    const std::int64_t h = size.HFny * r;
    info.SizeText = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (mosaic)
    {
        // Rounds up so that a partly filled last tile counts. A 1000 x 600 heightfield at ratio 4
        // is 4000 x 2400 pixels, and tiles of 512 give 8 x 5. The check above has already kept
        // tileSize from being zero.
        const std::int64_t tx = (w + tileSize - 1) / tileSize;
        const std::int64_t ty = (h + tileSize - 1) / tileSize;
        info.TileText = tx * ty > 1 ? std::to_string(tx) + " x " + std::to_string(ty) + " tiles" : "mosaic with one tile?";
    }
    return info;
}

bool ResTilingCheckSize(CResTilingFields& f, const ResTilingRow& row, bool& forcedMosaic)
{
    forcedMosaic = false;
    if (f.HFSizeKnown)
    {
        const std::int64_t w = static_cast<std::int64_t>(f.Ratio) * f.HFnx;
        const std::int64_t h = static_cast<std::int64_t>(f.Ratio) * f.HFny;
        // This comes before the tiled-size check so that a map switched to mosaic here still has
        // to pass it. forcedMosaic can therefore be true together with a false result.
        if (!f.MosaicFlag)
        {
            int limit = kResTilingDefaultAutoMosaicLimit;
            if (!GetAppValue("Local.File.AutoMosaicLimit", VarID_int, &limit))
            {
                limit = kResTilingDefaultAutoMosaicLimit;
                SetAppValue("Local.File.AutoMosaicLimit", VarID_int, &limit);
            }
            // Exactly the limit is still allowed: with 8192 a map 8192 pixels wide stays whole,
            // one of 8193 is tiled.
            if (limit > 0 && (w > limit || h > limit))
            {
                WriteLogStr(std::string(row.PaneClass) +
                            "::OnNext report:\r\n - Disregarding user preference and forcing mosaic map due to large "
                            "size.");
                f.MosaicFlag = true;
                f.TileSize = 512;
                forcedMosaic = true;
            }
        }
        if (f.MosaicFlag && (w > kResTilingMaxTiledSize || h > kResTilingMaxTiledSize))
        {
            const std::string limit = std::to_string(kResTilingMaxTiledSize);
            ShowNotification("The " + std::string(row.MapWords) + " size exceeds limit of " + limit + " x " + limit +
                                 " for tiled maps. Please reduce " + row.MapWords + " resolution.",
                             platform::MB_OK | platform::MB_ICONWARNING);
            return false;
        }
    }
    if (f.MosaicFlag && (f.TileSize < kResTilingTileMin || f.TileSize > kResTilingTileMax))
    {
        ShowNotification("Invalid tile size (1...4096)", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    if (f.HiResFlag && (f.Ratio < kResTilingRatioMin || f.Ratio > kResTilingRatioMax))
    {
        ShowNotification("Invalid res ratio (1...32)", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    return true;
}
