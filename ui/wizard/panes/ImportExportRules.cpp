/*
 * Works out what the import, design-map, mosaic and export panes show and accept, using plain
 * values instead of windows. For a design map, ImportDM_SizeFromFile first derives the map size
 * from the file size and the down-sampling; the read-outs and ImportDM_Check then work from that
 * size, so it must be refreshed when either input changes. The output heightfield is the design
 * map times the ratio, and tile counts round up so that a partial tile at the edge still counts.
 */
#include "ui/wizard/panes/ImportExportRules.h"

#include <cmath>

#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "ui/wizard/panes/PaneRules.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"

namespace
{
int CeilDiv(int64_t a, int64_t b)
{
    // Rounds up for sizes of 0 or more: 1000 / 64 gives (1000 + 63) / 64 = 16. A divisor of 0 or
    // less gives 0 instead of dividing by zero.
    return b <= 0 ? 0 : static_cast<int>((a + b - 1) / b);
}
} // namespace

ImportFileKind ImportClassify(const std::string& fileName)
{
    const std::string ext = GetFileExt(fileName);
    // Tested before the format lookup, because a mosaic master file is recognised by its ending
    // and not through the height-field format list.
    if (EqualNoCase(ext, "mmf"))
        return ImportFileKind::Mosaic;
    if (ext.empty())
        return ImportFileKind::Unknown;
    const CFileConfig* pFormat = FileConfigOf(FindFormatByExt("HF", MAPTYPE_HF, ext.c_str()));
    if (!pFormat)
        return ImportFileKind::Unknown;
    return (pFormat->Flags & FILECFG_NATIVE) ? ImportFileKind::Native : ImportFileKind::NeedsOptions;
}

std::string ImportFileFilter()
{
    std::string filter;
    CVarList* pFormats = nullptr;
    if (GetFormatListData("HF", MAPTYPE_HF, &pFormats) && pFormats && pFormats->nItems() > 0)
    {
        filter = "Supported formats|";
        for (int i = 0; i < pFormats->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            const CFileConfig* pFormat = pFormats->GetItemI(i, &pItem) ? FileConfigOf(pItem) : nullptr;
            if (pFormat && (pFormat->Flags & FILECFG_LOAD))
                filter += "*." + pFormat->FileExt + ";";
        }
        filter += ";*.mmf|";
    }
    return filter + "All files (*.*)|*.*|";
}

bool ImportImageScaleValues(const CFileConfig& format, bool current)
{
    CVarList* pOptions = nullptr;
    if (!format.GetOptionList(&pOptions) || !pOptions || pOptions->nItems() == 0)
        return current;
    if (EqualNoCase(format.FileExt, "r32"))
        return false;
    if (EqualNoCase(format.FileExt, "raw") || EqualNoCase(format.FileExt, "r16"))
    {
        void* pData = nullptr;
        std::string mode;
        // Only a metres mode clears the box. If the mode is missing, has another type or cannot be
        // read, the format falls through to the caller's state.
        if (pOptions->GetItemTypeA("Mode") == VarID_combosel && pOptions->GetItemDataA("Mode", VarID_combosel, &pData) &&
            pData && static_cast<const CComboSelector*>(pData)->GetCurSelA(mode) &&
            (mode == "USHORT (metres)" || mode == "short (metres)" || mode == "float (metres)"))
            return false;
    }
    return current;
}

void ImportDM_SizeFromFile(ImportDMValues& v)
{
    const int k = v.DownSampling < 1 ? 1 : v.DownSampling;
    v.DMWidth = CeilDiv(v.FileWidth, k);
    v.DMHeight = CeilDiv(v.FileHeight, k);
}

std::string ImportDM_PixelText(const ImportDMValues& v)
{
    const int64_t w = static_cast<int64_t>(v.DMWidth) * v.Ratio;
    const int64_t h = static_cast<int64_t>(v.DMHeight) * v.Ratio;
    float c = static_cast<float>(w) * static_cast<float>(h);
    static const char* const kUnits[] = {"pixels", "kpxls", "Mpxls", "Gpxls"};
    int unit = 0;
    // Each unit is 1024 of the one before. A 16 x 16 design map at ratio 64 is 1024 x 1024 =
    // 1048576 pixels; two divisions leave 1.0, shown as "1.0 Mpxls". The unit limit keeps the
    // index inside kUnits.
    while (c >= 1024.0f && unit < 3)
    {
        c /= 1024.0f;
        ++unit;
    }
    return FormatStr(c >= 10.0f ? "%lld x %lld pixels (%.0f %s)" : "%lld x %lld pixels (%.1f %s)",
                     static_cast<long long>(w), static_cast<long long>(h), static_cast<double>(c), kUnits[unit]);
}

std::string ImportDM_AreaText(const ImportDMValues& v)
{
    const double r = v.Ratio > 0 ? v.Ratio : 1;
    // Metres per heightfield pixel. The ratio cancels out below, so changing it alters the detail
    // but not the area: 16 design-map pixels at down-sampling 64 and 10 m give 16 * 64 * 10 / 1000
    // = 10.24, shown as 10 kilometres.
    const double s = v.DownSampling * static_cast<double>(v.FileScale) / r;
    const double w = v.DMWidth * r * s / 1000.0;
    const double h = v.DMHeight * r * s / 1000.0;
    return FormatStr(w > 10 || h > 10 ? "%.0f x %.0f %s" : "%.1f x %.1f %s", w, h, "kilometres");
}

std::string ImportDM_TileText(const ImportDMValues& v)
{
    if (!v.Mosaic)
        return {};
    if (v.TileSize < 1)
        return "Invalid tile size";
    // Tiles are counted over heightfield pixels, not design-map pixels: 16 * 64 = 1024 pixels with
    // tiles of 512 make 2 tiles along that edge.
    const int tx = CeilDiv(static_cast<int64_t>(v.DMWidth) * v.Ratio, v.TileSize);
    const int ty = CeilDiv(static_cast<int64_t>(v.DMHeight) * v.Ratio, v.TileSize);
    if (static_cast<int64_t>(tx) * ty > 1)
        return FormatStr("%d x %d mosaic", tx, ty);
    return "mosaic with one tile?";
}

std::string ImportDM_InfoText(const ImportDMValues& v)
{
    return FormatStr("File size: %d x %d\r\nDM size: %d x %d\r\nHF size: %s\r\nMap area: %s", v.FileWidth,
                     v.FileHeight, v.DMWidth, v.DMHeight, ImportDM_PixelText(v).c_str(),
                     ImportDM_AreaText(v).c_str());
}

ImportDMCheck ImportDM_Check(const ImportDMValues& v, std::string& message)
{
    message.clear();
    if (v.DMWidth <= 0 || v.DMHeight <= 0)
    {
        message = "Invalid design map size.";
        return ImportDMCheck::Refused;
    }
    // Counted in 64 bits: the products pass 2^31 long before the limits.
    const int64_t pixels = static_cast<int64_t>(v.DMWidth) * v.Ratio * (static_cast<int64_t>(v.DMHeight) * v.Ratio);
    const int64_t total = static_cast<int64_t>(kImportTotalLimit) * kImportTotalLimit;
    const int64_t plain = static_cast<int64_t>(kImportPlainLimit) * kImportPlainLimit;
    // Both limits compare areas, not edges, so a long strip may pass: 16384 x 4096 is 67108864
    // pixels, below 8224 * 8224 = 67634176. The total limit comes first, since tiling cannot help
    // a map beyond it.
    if (pixels > total)
    {
        message = FormatStr("The output heightfield exceeds the size limit of %d x %d pixels.\r\nPlease down-sample the "
                            "design map, or decrease the DM->HF ratio.",
                            kImportTotalLimit, kImportTotalLimit);
        return ImportDMCheck::Refused;
    }
    if (pixels > plain && !v.Mosaic)
    {
        message = FormatStr("Maps larger than %d x %d heightfield pixels must be saved as mosaics.", kImportPlainLimit,
                            kImportPlainLimit);
        return ImportDMCheck::MosaicNeeded;
    }
    // The tile size matters only with a mosaic, so a bad value is ignored while the box is clear.
    if (v.Mosaic && v.TileSize < 1)
    {
        message = "Mosaic tile size must be greater than or equal to 1.";
        return ImportDMCheck::Refused;
    }
    return ImportDMCheck::Ok;
}

int ImportDM_DownSamplingStep(const ImportDMValues& v, int delta)
{
    // Held in 64 bits so that doubling a large value cannot overflow before it is limited.
    int64_t k = v.DownSampling;
    k = delta <= 0 ? k * 2 : k / 2;
    // The limit may leave a value that is not a power of two: with a smaller edge of 100, 64
    // doubles to 128 and becomes 100, and the next halving gives 50.
    if (k > v.FileWidth)
        k = v.FileWidth;
    if (k > v.FileHeight)
        k = v.FileHeight;
    // Halving 1 gives 0, which would make a useless divisor, so 1 is the floor.
    return k < 1 ? 1 : static_cast<int>(k);
}

// The import lists the same ratios as the design pane.
int ImportDM_RatioOfItem(int item)
{
    return wizpanes::DMRatioOfIndex(item);
}

int ImportDM_ItemOfRatio(int ratio)
{
    return wizpanes::DMComboIndex(ratio);
}

bool TileSizeStep(int& tileSize, int delta)
{
    if (delta < 0)
    {
        int64_t p = 1;
        // Finds the first power of two strictly above the size: 300 gives 512 and 512 gives 1024.
        // From 8192 the result is 16384, which is refused.
        while (tileSize > 0 && p <= tileSize)
            p *= 2;
        if (p > 8192)
            return false;
        tileSize = static_cast<int>(p);
        return true;
    }
    int64_t p = 1;
    // Finds the largest power of two strictly below the size: 300 gives 256 and 512 gives 256.
    // From 64 it finds 32, which is refused.
    while (p * 2 < tileSize)
        p *= 2;
    if (p < 64 || p >= tileSize)
        return false;
    tileSize = static_cast<int>(p);
    return true;
}

std::string MosaicTileText(int width, int height, int tileSize)
{
    if (static_cast<int64_t>(width) * height <= 0)
        return "[map size unknown]";
    if (tileSize <= 0)
        return "Invalid tile size";
    const int tx = CeilDiv(width, tileSize);
    const int ty = CeilDiv(height, tileSize);
    if (static_cast<int64_t>(tx) * ty > 1)
        return FormatStr("%d x %d mosaic", tx, ty);
    return "One tile in mosaic?";
}

bool MosaicFormatQualifies(int flags, bool nativeOnly)
{
    if (!(flags & FILECFG_MOSAIC) || !(flags & FILECFG_SAVETILE))
        return false;
    return !nativeOnly || (flags & FILECFG_NATIVE);
}

std::string ExportExtensionFix(const std::string& fileName, const std::string& ext)
{
    if (fileName.empty())
        return fileName;
    const size_t start = fileName.find_last_of("/\\");
    // A dot before this position belongs to a folder: "a.b/map" has no extension, so ext is
    // appended to the whole name.
    const size_t nameAt = start == std::string::npos ? 0 : start + 1;
    const size_t dot = fileName.rfind('.');
    const std::string stem = (dot == std::string::npos || dot < nameAt) ? fileName : fileName.substr(0, dot);
    // Nothing is left of the name itself, as with ".hf" or a path ending in a separator, so there
    // is no stem to give an extension to.
    if (stem.size() <= nameAt)
        return fileName;
    // The user's own spelling of the format's ending stays ("hf.b3d" for "B3D").
    if (stem.size() < fileName.size() && EqualNoCase(fileName.substr(stem.size() + 1), ext))
        return fileName;
    return stem + "." + ext;
}

bool ExportCanResize(int mapType)
{
    // The range test relies on the order of the MAPTYPE values; a type added between these two
    // would count as resizable.
    return (mapType >= MAPTYPE_BYTE && mapType <= MAPTYPE_RGBA) || mapType == MAPTYPE_DWORD;
}

int ExportLockedEdge(int mapFrom, int mapTo, int from, int current)
{
    if (mapFrom <= 0 || mapTo <= 0)
        return current;
    // The fraction is dropped: for a 1024 x 512 map, a typed width of 333 gives 166, not 166.5.
    return static_cast<int>(static_cast<double>(mapTo) / static_cast<double>(mapFrom) * from);
}

ExportFolder ExportDefaultFolder(const std::string& projectPath, bool mapSaved, const std::string& mapPath,
                                 const std::string& homeFolder)
{
    // An open project wins over the map's own folder, and the home folder is used only when
    // neither gives a path.
    if (!projectPath.empty())
        return {GetFileDir(projectPath), "project"};
    if (mapSaved && !mapPath.empty())
        return {GetFileDir(mapPath), "map"};
    return {Join(Join(homeFolder, "M4TR"), "maps"), "default"};
}
