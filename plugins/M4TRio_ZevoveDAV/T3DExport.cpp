/*
 * Carries a T3D terrain export from its first checks to the mission file. T3DPrepare checks the
 * maps and settings, fits the heights and fills a T3DPrepared, which T3DExportAfterDialog combines
 * with the dialog's answers once the outcome was Go. That second half prepares the material
 * library, rebuilds the material mask and its index names, writes the tiles one by one and
 * collects their names and sizes in a T3DMissionInfo for SaveMissionT3D. An outcome other than Go
 * ends the sequence and is passed up unchanged.
 */
#include "T3DExport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "T3DMask.h"
#include "T3DMaterials.h"
#include "T3DPlan.h"
#include "Ter7Export.h"
#include "TerHeight.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"
#include "sdk/qelFormat.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
constexpr const char* kT3DCommand = "M4TRio_ZevoveDAV::ExtExportTer7UI";
constexpr int32_t kMapTypeWater = 50;

// For failures the command itself must report; the return value lets a caller report and leave in
// one statement.
T3DOutcome T3DReport(const std::string& reason)
{
    qelReportFailure(kT3DCommand, reason);
    return T3DOutcome::Failed;
}

// Returns Done even with the error icon: the user has seen the reason, so the command need not
// fail as well.
T3DOutcome T3DTell(const char* text, uint32_t style = platform::MB_ICONERROR)
{
    qapp_MessageBox(text, style);
    return T3DOutcome::Done;
}

std::string T3DSlashes(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// The path relative to the game folder when it lies inside, else whole.
std::string T3DRelative(const std::string& path, const std::string& gameDir)
{
    const std::string p = T3DSlashes(path);
    if (gameDir.empty() || !ter::IsInsideFolder(p, T3DSlashes(gameDir)))
        return p;
    return fs::path(p).lexically_normal().lexically_relative(fs::path(T3DSlashes(gameDir)).lexically_normal()).string();
}

// Cuts at the first dot, not the last: "maps/hill.v2.ter" gives "hill". A name without a dot is
// kept whole, since find then returns npos.
std::string T3DLevelName(const std::string& terFile)
{
    const std::string name = fs::path(T3DSlashes(terFile)).filename().string();
    return name.substr(0, name.find('.'));
}
} // namespace

// A missing map is a failure, while an uninitialised or busy one is a state the user can change
// and is only told. hHF is assigned in both cases, so use it only after Go.
T3DOutcome CheckExportHeightfield(const std::string& prefix, qelVar& hHF)
{
    hHF = qproj_GetMap("HF");
    if (!hHF)
    {
        qelReportFailure(prefix, "cannot get heightfield");
        return T3DOutcome::Failed;
    }
    if (qmap_GetMapType(hHF) != qMapType_HF)
        return T3DTell("The heightfield is not initialised.");
    if (qmap_GetBusyFlag(hHF))
        return T3DTell("The heightfield is busy.");
    if (qCalcMan_IsBusy())
        return T3DTell("A calculation is in progress.");
    return T3DOutcome::Go;
}

// The caller supplies the settings list, which stays attached after the return. The fields of
// alpha are filled as the checks proceed, so they count only when the outcome is Go.
T3DOutcome ReadExportAlpha(const std::string& prefix, CqList& settings, int maxLayers, const char* tooMany,
                           ExportAlpha& alpha)
{
    const auto report = [&](const std::string& reason)
    {
        qelReportFailure(prefix, reason);
        return T3DOutcome::Failed;
    };
    if (!settings.Attach(qproj_GetSettingsList()))
        return report("cannot get project settings");
    bool genAlpha = false;
    int32_t hiRes = 0;
    settings.GetItemValueA("Ops.GenAlpha", qVarID_bool, &genAlpha);
    if (!genAlpha)
        return T3DTell("The alpha maps are not available.");
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &alpha.PerImage);
    settings.GetItemValueA("Alpha.HiResRatio", qVarID_int, &hiRes);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &alpha.LayerCount);
    if (hiRes != 1)
        return T3DTell("Torque TER files do not support high-resolution alpha maps.");
    if (alpha.LayerCount < 1)
        return report("invalid AlphaLayerCount");
    if (alpha.LayerCount > maxLayers)
        return T3DTell(tooMany);
    // This also rules out 0, by which T3DExportAfterDialog divides to find a layer's picture.
    if (AlphaMapType(alpha.PerImage) == 0)
        return report("invalid nAlphasPerImage (" + std::to_string(alpha.PerImage) +
                      "); alpha images hold 1, 3 or 4 layers");
    alpha.hImages = settings.GetItemA("Alpha.Images");
    if (!alpha.hImages || qvar_GetTypeID(alpha.hImages) != qVarID_varlist)
        return report("cannot get alpha map settings");
    return T3DOutcome::Go;
}

T3DOutcome FitExportHeights(const std::string& logPrefix, const char* question, qelVar hHF, float& min,
                            float& max, ter::HeightFit& fit)
{
    // Without a known range the field is treated as flat at altitude 0, so the fit still has
    // defined input.
    if (!qmap_GetMinMaxAlt(hHF, &min, &max))
        min = max = 0.0f;
    bool rescale = false;
    if (ter::HeightRangeExceedsLimit(min, max))
    {
        // The question must hold two floating-point conversions, the range first and the limit
        // second; the subtraction is done in double.
        const std::string text = qelFormat(question, static_cast<double>(max) - min, ter::kHeightLimit);
        if (qapp_MessageBox(text.c_str(), platform::MB_OKCANCEL | platform::MB_ICONINFORMATION) !=
            platform::IDOK)
            return T3DOutcome::Done;
        rescale = true;
    }
    // rescale is true only after the user agreed; a range within the limit is fitted without a
    // question.
    fit = ter::FitHeights(min, max, rescale);
    // A file value is (altitude + offset) * scale * 32. With an offset of 10 and a scale of 2, an
    // altitude of 90 becomes 100 * 2 * 32 = 6400.
    qelWriteToLog(logPrefix +
                  qelFormat(" report:\r\n - vert scale set at %.1f and vert offset set at %.1fm\r\n - "
                            "File values from %.0f to %.0f",
                            static_cast<double>(fit.zScale), static_cast<double>(fit.zOffset),
                            (static_cast<double>(min) + fit.zOffset) * fit.zScale * 32.0,
                            (static_cast<double>(max) + fit.zOffset) * fit.zScale * 32.0));
    return T3DOutcome::Go;
}

// p is filled step by step and is complete only when Go comes back.
T3DOutcome T3DPrepare(T3DPrepared& p)
{
    if (const T3DOutcome o = CheckExportHeightfield(kT3DCommand, p.hHF); o != T3DOutcome::Go)
        return o;
    p.Width = qmap_GetWidth(p.hHF);
    p.Height = qmap_GetHeight(p.hHF);
    if (p.Width < 256 || p.Height < 256)
        return T3DTell("Heightfield is too small for T3D (256 x 256 minimum).");
    p.HorizScale = qmap_GetHorizScale(p.hHF);

    const qelVar hTX = qproj_GetMap("TX");
    if (!hTX)
        return T3DReport("cannot get texture");
    if (qmap_GetMapType(hTX) != qMapType_RGB)
        return T3DTell("The texture is not initialised.");
    if (qmap_GetBusyFlag(hTX))
        return T3DTell("The texture is busy.");
    // Must come before the ratio test below, because 0 % Width is 0 and an empty texture would
    // pass it.
    if (qmap_GetWidth(hTX) == 0 || qmap_GetHeight(hTX) == 0)
        return T3DTell("The texture map is not initialised.");
    // For a heightfield 1024 wide, a texture 2048 wide passes, while one of 1536 leaves 512 and is
    // refused.
    if (qmap_GetWidth(hTX) % p.Width != 0)
        return T3DTell("TX/HF res. ratio is not integral.");

    CqList settings;
    // The limit of 254 matches the one in GenerateMtlMask, which stores a layer number in one byte
    // per pixel.
    if (const T3DOutcome o =
            ReadExportAlpha(kT3DCommand, settings, 254,
                            "Torque TER v7 files do not support more than 254 alpha layers.", p.Alpha);
        o != T3DOutcome::Go)
        return o;
    // Comes last so that the user is asked about rescaling only when nothing else stops the
    // export.
    return FitExportHeights(
        "M4TRio_ZevoveDAV::ExtExportMegaTer7UI",
        "The vertical range of this heightmap is %.1fm, which exceeds the TER file limit of "
        "%.1fm.\r\n\r\nRescale for export?",
        p.hHF, p.Min, p.Max, p.Fit);
}

// Relies on a p for which T3DPrepare returned Go: the layer count, the layers per picture and the
// picture list are used here without another check.
T3DOutcome T3DExportAfterDialog(const T3DPrepared& p, const T3DChoices& c, const std::function<bool()>& manager)
{
    const ter::T3DTilePlan plan = ter::PlanTiles(p.Width, p.Height, c.N);
    if (plan.TilesX == 0 || plan.TilesY == 0)
        return T3DTell("Invalid tile count.", platform::MB_OK);

    // The water map matters only to the mission file.
    qelVar hWM = nullptr;
    if (c.Mission)
    {
        hWM = qproj_GetMap("WM");
        if (!hWM)
            return T3DReport("cannot get water map");
        // A water map of another type or size does not stop the export; the mission is then
        // written with a null handle, which SaveMissionT3D takes as no water data. Only a missing
        // map is a failure.
        if (qmap_GetMapType(hWM) != kMapTypeWater || qmap_GetWidth(hWM) != p.Width ||
            qmap_GetHeight(hWM) != p.Height)
            hWM = nullptr;
    }

    // Counts textures that could not be loaded. They do not stop the export but change the closing
    // message.
    int textureFailures = 0;
    if (!PrepareMaterialLib(&textureFailures))
        return T3DReport("call to PrepareMaterialLib failed");
    // Runs after the library is prepared and before the mask is touched, so cancelling here leaves
    // the mask as it was. An empty manager is skipped.
    if (c.Materials && manager && !manager())
        return T3DOutcome::Done;

    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return T3DReport("cannot get project settings");
    // An existing mask map is reused with its own palette; the palette is set only for one created
    // here.
    qelVar hMask = qproj_GetMap("T3D-MaterialMask");
    if (!hMask)
    {
        hMask = qproj_CreateMap("T3D-MaterialMask");
        if (!hMask)
            return T3DReport("can neither get nor create T3D material map");
        const qelVar hPalette =
            settings.GetOrCreateItem(qVarID_string, "MapViewOptions.T3D-MaterialMask.IndexedPalette");
        if (hPalette)
            qstr_SetText(hPalette, "EGA-VGA");
    }
    if (!GenerateMtlMask(hMask))
        return T3DReport("call to GenerateMtlMask failed");

    // The list is emptied and refilled in layer order, so that entry i names the material of mask
    // value i.
    if (const qelVar hNames = settings.GetOrCreateItem(qVarID_varlist, "MapViewOptions.T3D-MaterialMask.IndexNames"))
    {
        qlist_DelAll(hNames);
        for (int i = 0; i < p.Alpha.LayerCount; ++i)
        {
            // With 4 layers a picture, layer 6 is item 2 of picture 1 (6 % 4 and 6 / 4), the same
            // numbering GenerateMtlMask uses.
            const qelVar hImage = qlist_GetItemI(p.Alpha.hImages, i / p.Alpha.PerImage);
            if (!hImage)
                return T3DReport("cannot get alpha image item");
            const qelVar hLayer = qlist_GetItemI(hImage, i % p.Alpha.PerImage);
            if (!hLayer)
                return T3DReport("cannot get alpha layer item");
            const qelVar hName = qlist_GetItemA(hLayer, "T3D-MtlName");
            if (!hName || qvar_GetTypeID(hName) != qVarID_string)
                return T3DReport("cannot get T3D material filename");
            const qelVar hItem = qlist_CreateItem(hNames, qVarID_string, nullptr);
            // A null text becomes an empty string, so the entry still holds its place and later
            // names do not shift.
            if (hItem)
                qstr_SetText(hItem, qstr_GetText(hName) ? qstr_GetText(hName) : "");
        }
    }

    if (c.FileName.empty())
        return T3DReport("zero-length file name");
    // A bare name such as "hill.ter" has no folder part and is refused.
    if (fs::path(T3DSlashes(c.FileName)).parent_path().empty())
        return T3DReport("cannot get file directory");
    if (c.TexPath.empty())
        return T3DReport("zero-length texture path");
    const std::string texDir = ter::NormaliseFolder(c.TexPath);

    CqProgBox box;
    qprogbox_SetTitle(box.GetHandle(), "Exporting TER tiles");
    box.ShowWnd(5);
    T3DMissionInfo info;
    info.GameDir = c.GameDir;
    info.TerFileName = c.FileName;
    // A reference into info, so what the tile loop adds below reaches SaveMissionT3D without a
    // copy.
    ter::T3DMission& mission = info.Mission;
    mission.N = c.N;
    mission.TilesX = plan.TilesX;
    mission.TilesY = plan.TilesY;
    mission.HorizScale = p.HorizScale;
    mission.zScale = p.Fit.zScale;
    mission.zOffset = p.Fit.zOffset;
    mission.MinAlt = p.Min;
    mission.WaterBlock = c.WaterBlock;
    info.hHF = p.hHF;
    info.hWM = hWM;
    // Equals y * TilesX + x throughout the loop and serves as the progress value.
    int k = 0;
    for (int y = 0; y < plan.TilesY; ++y)
        for (int x = 0; x < plan.TilesX; ++x, ++k)
        {
            // Tiles written before an abort stay on disk; nothing here removes them.
            if (!qprogbox_SetProgress(box.GetHandle(), k, plan.TilesX * plan.TilesY))
                return T3DReport("export aborted by user");
            const std::string tile = ter::TileFileName(c.FileName, x, y);
            // TileFiles and BaseTexSizes grow together, row by row, so one index fits both. A tile
            // that fails leaves them uneven, but the function returns at once.
            mission.TileFiles.push_back(tile);
            int32_t width = 0;
            if (!ExportTER7(tile, texDir, ter::TileOrigin(x, c.N), ter::TileOrigin(y, c.N), c.N, width, p.Fit.zOffset,
                            p.Fit.zScale, ter::TileFlags(x, y, c.Materials, c.Split)))
                return T3DReport("TER export failed on tile x" + std::to_string(x) + "y" + std::to_string(y));
            mission.BaseTexSizes.push_back(width);
        }
    qprogbox_HideWnd(box.GetHandle());
    // SaveMissionT3D has already reported its failure, so only the outcome is passed on. It also
    // returns true when the user keeps an existing mission, and the export then still counts as
    // done.
    if (c.Mission && !SaveMissionT3D(info))
        return T3DOutcome::Failed;

    std::string done = "Terrain was successfully exported as:\r\n\r\n";
    for (const std::string& tile : mission.TileFiles)
        done += tile + "\r\n";
    qelWriteToLog(done);
    char line[256];
    // Altitude 0 is raised by the offset, which makes the offset the sea level. A range of -50 to
    // 200 with an offset of 50 prints 0 to 250 and a sea level of 50.
    std::snprintf(line, sizeof(line), "Altitude range is %f...%f\r\nSea level is %f (for water block)",
                  static_cast<double>(p.Fit.zOffset) + p.Min, static_cast<double>(p.Fit.zOffset) + p.Max,
                  static_cast<double>(p.Fit.zOffset));
    qelWriteToLog(line);
    // Textures that could not be measured leave their materials with a
    // made-up size: the export did not do all of its work and says so.
    if (textureFailures > 0)
    {
        const std::string partly = "Torque T3D export finished with errors: " + std::to_string(textureFailures) +
                                   " material texture" + (textureFailures == 1 ? "" : "s") +
                                   " could not be loaded, and the material library gives " +
                                   (textureFailures == 1 ? "it" : "them") +
                                   " a size of 200.\r\n\r\nSee the event log for details.";
        qapp_MessageBox(partly.c_str(), platform::MB_ICONWARNING);
    }
    else
        qapp_MessageBox("Torque T3D export succeeded!", platform::MB_ICONINFORMATION);
    return T3DOutcome::Go;
}

// Completes the mission data, finds a spawn point, builds the text in memory and only then deals
// with the file.
bool SaveMissionT3D(const T3DMissionInfo& info)
{
    // Works on a copy: the tile paths are made relative below, while the caller still lists the
    // full ones in its log.
    ter::T3DMission m = info.Mission;
    m.LevelName = T3DLevelName(info.TerFileName);
    for (std::string& tile : m.TileFiles)
        tile = T3DRelative(tile, info.GameDir);
    CqList settings;
    // Without the settings the sun angles keep the values already in m; this is not treated as a
    // failure.
    if (settings.Attach(qproj_GetSettingsList()))
    {
        settings.GetItemValueA("LM.Azim", qVarID_float, &m.Azimuth);
        settings.GetItemValueA("LM.Elev", qVarID_float, &m.Elevation);
    }

    ter::SpawnGround ground;
    ground.Width = qmap_GetWidth(info.hHF);
    ground.Height = qmap_GetHeight(info.hHF);
    // The callbacks capture by reference, so they must not outlive this call or info.
    ground.Ground = [&](int x, int y, float& z) { return qmap_GetPixel(info.hHF, x, y, &z); };
    // Left unset without a water map, so the search has ground heights only.
    if (info.hWM)
        ground.Water = [&](int x, int y, int& type, float& level)
        {
            // A water pixel: byte 2 the water type, bytes 4 to 7 the level.
            unsigned char pixel[16] = {};
            // The size is tested before the read, because qmap_GetPixel writes a whole pixel into
            // the 16-byte buffer.
            if (qmap_GetPixelSize(info.hWM) > static_cast<int32_t>(sizeof(pixel)) ||
                !qmap_GetPixel(info.hWM, x, y, pixel))
                return false;
            type = pixel[2];
            // Copied bytewise, since a float read through a cast pointer into a byte array would
            // break the aliasing rules.
            std::memcpy(&level, pixel + 4, sizeof(level));
            return true;
        };
    // Starts in the middle of the first tile, (128, 128) for N = 256, with a height of 1000; the
    // mission takes whatever these hold after the search.
    int sx = m.N / 2;
    int sy = m.N / 2;
    float sz = 1000.0f;
    ter::FindDrySpawnPoint(ground, sx, sy, sz);
    m.SpawnX = static_cast<float>(sx);
    m.SpawnY = static_cast<float>(sy);
    m.SpawnZ = sz;

    std::string text;
    std::string reason;
    // The text is finished before the disk is touched, so a failure here leaves an existing
    // mission file unchanged.
    if (!ter::MissionTextT3D(m, text, reason))
    {
        T3DReport(reason);
        return false;
    }
    const fs::path path = fs::path(T3DSlashes(info.GameDir)) / "levels" / (m.LevelName + ".mis");
    std::error_code ec;
    // The error code is not examined; a folder that could not be made shows up as a failed write
    // below.
    fs::create_directories(path.parent_path(), ec);
    if (fs::exists(path, ec))
    {
        const std::string question =
            "The level\r\n\r\n" + path.string() + "\r\n\r\nalready exists. Overwrite its mission file?";
        if (qapp_MessageBox(question.c_str(), platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        {
            std::string kept = kT3DCommand;
            kept += " report:\r\n - mission file '";
            kept += path.string();
            kept += "' kept";
            qelWriteToLog(kept);
            // Keeping the old file is the user's choice and not a failure, hence true.
            return true;
        }
    }
    int errorCode = 0;
    if (!platform::WriteFileReplacing(path.string(), text.data(), text.size(), false, errorCode))
    {
        qelReportError("M4TRio_ZevoveDAV::ExtExportMegaTer7UI error:\r\n - Cannot open mission file '" +
                       path.string() + "' for writing");
        return false;
    }
    return true;
}
} // namespace M4TRio_ZevoveDAV
