/*
 * Carries Torque TER terrain blocks into the open M4TR project and back out to disk. An import
 * reads the file into a block in memory first, asks about unsaved changes, starts a new project
 * and then fills its maps, layer list and script settings; a version 7 file takes the same road
 * but is filled by the importer of its own. An export goes the other way: it checks the project
 * settings, gathers names, heights, material groups and alpha weights into one block, turns that
 * into bytes and hands them over in a single write. Both directions meet in the project's named
 * maps and settings and in the game folder preset, which the version 3 import stores and the
 * version 3 export needs. Failures are reported where they occur, so callers just pass the result
 * on.
 */
#include "TerProject.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "GameFolderBrowser.h"
#include "Ter7File.h"
#include "Ter7Import.h"
#include "TerFile.h"
#include "TerExportText.h"
#include "TerHeight.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "sdk/CqMapRows.h"
#include "sdk/qelSDK.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
// Key in the local settings list. A version 3 import creates the item when it is absent and stores
// the folder the user picks; a version 3 export just reads it and stops when it is not there.
// Changing the key would make the export lose the folder chosen earlier.
constexpr const char* kGameDirPreset = "Plugins.M4TRio_ZevoveDAV.v3.GameDir";
// Indexed by a layer's channel, j % 4, so the order has to stay that of the bytes in an RGBA
// pixel: the layer named "green" here is the one whose weights the import puts in byte 1.
constexpr const char* kColours[4] = {"red", "green", "blue", "alpha"};

// Import and export both take the map's name from here, so a mask imported from a version 3 file
// is found again by a version 3 export. A version 5 export looks under the other name and writes
// zeros when no map is there.
const char* MaskMapName(int version)
{
    return version == 3 ? "TGE-MaterialMask" : "TGEA-MaterialMask";
}

// Report prefix with the version appended: "ImportTER" and 3 give "M4TRio_ZevoveDAV::ImportTER3".
std::string Prefix(const char* op, int version)
{
    return "M4TRio_ZevoveDAV::" + std::string(op) + std::to_string(version);
}

// One failure: the report, the file closed, false.
bool Fail(const std::string& prefix, const std::string& reason, std::FILE* file = nullptr)
{
    // The stream is passed only while the caller still owns an open one. After a caller has closed
    // it, the argument must be left out, or it would be closed twice.
    if (file)
        std::fclose(file);
    return qelReportFailure(prefix, reason);
}

std::string Upper(std::string text)
{
    // The cast matters: std::toupper is undefined for negative values, and a plain char above 127
    // is negative where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A file name cut at its first dot.
std::string StemAtFirstDot(const std::string& fileName)
{
    // Without a dot, find gives npos and substr keeps the whole name. "rock.png" gives "rock", and
    // "rock.old.png" gives "rock" too.
    return fileName.substr(0, fileName.find('.'));
}

// A path text as written on either system: a leading separator, a pair of
// them, or a drive letter.
bool LooksAbsolute(const std::string& text)
{
    // Both systems' forms are tested on either host, because std::filesystem alone would take
    // "C:/art" for a relative path on Linux. "/art", "\\art" and "C:art" all count as absolute;
    // "../art" does not.
    return (!text.empty() && (text[0] == '/' || text[0] == '\\')) ||
           (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':');
}

// True when path lies inside folder (both made absolute and normal).
bool IsInside(const fs::path& path, const fs::path& folder)
{
    // Works on the path text alone, so neither path has to exist yet. With folder /g, /g/data/../x
    // becomes "x" and is inside, while /h becomes "../h" and is not. The folder itself gives "."
    // and counts as inside; paths with no relative form, such as two different drives, give an
    // empty result and do not.
    const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

// ---------------------------------------------------------------- import

// All rows of a freshly initialised 256 x 256 map at once, from pixels of
// the map's own size.
bool WriteWholeMap(qelVar hMap, const void* pixels, int32_t pixelSize)
{
    // The checks come before the write because the pixels are a bare pointer: the caller's buffer
    // holds exactly 256 * 256 * pixelSize bytes, and a map of another size or pixel type would not
    // match it. On a mismatch nothing is written.
    const CqMapRows rows = CqMapRows::OfMap(hMap);
    return rows.Width() == ter::kSide && rows.Height() == ter::kSide && rows.PixelSize() == pixelSize &&
           rows.Write(0, ter::kSide, static_cast<const unsigned char*>(pixels));
}

// Where the textures of the file's materials are looked for: the texture
// folder (empty when not at all) and, for version 3, the TER file's own
// folder when it lies inside that one.
struct TextureFolders
{
    // Both are absolute, normalised paths when set. ResolveTexture tries this one first and also
    // uses it as the boundary that names may not leave.
    std::string Texture;
    std::string File;
};

// Version 5 uses the file's own folder and never looks at hPreset, which may then be null. Version
// 3 uses the stored game folder if the file's path starts with it, and otherwise asks the user and
// stores the answer. When the user gives none, both folders come back empty, which makes
// ResolveTexture hand names through unchanged; the import itself goes on.
TextureFolders FindTextureFolders(int version, const std::string& path, qelVar hPreset, const std::string& prefix)
{
    const std::string fileFolder = fs::absolute(fs::path(path)).parent_path().lexically_normal().string();
    if (version == 5)
        return {fileFolder, {}};
    const char* preset = qstr_GetText(hPreset);
    std::string gameDir = preset ? preset : "";
    // rfind with position 0 tests for a prefix: it can match nowhere but at the start. Both texts
    // are put in upper case first, so a difference in case alone does not bring up the question
    // again.
    if (gameDir.empty() || Upper(path).rfind(Upper(gameDir), 0) != 0)
    {
        qapp_MessageBox(
            "To load materials from TGE terrain files, M4TR must know the path to the TGE game folder.", 0);
        std::error_code ec;
        gameDir = TER_BrowseForFolder("TGE game folder", fs::current_path(ec).string());
        if (gameDir.empty())
        {
            qelWriteToLog(prefix + " error:\r\n - game path not set by user; skipping texture loading");
            return {};
        }
        qstr_SetText(hPreset, gameDir.c_str());
    }
    fs::path game = fs::absolute(fs::path(Slashes(gameDir))).lexically_normal();
    // "/games/tge/" still ends in an empty file name after normalising; its parent path is
    // "/games/tge", the form without the separator.
    if (!game.has_filename())
        game = game.parent_path(); // a trailing separator
    return {game.string(), IsInside(fileFolder, game) ? fileFolder : std::string()};
}

// Where a material name of the file leads: folder and name joined, with
// the extension of a file found beside it when the name has none.
fs::path TextureCandidate(const fs::path& folder, const std::string& relative)
{
    // Expects a folder already made absolute. The result may name a file that does not exist;
    // ResolveTexture tests for that.
    fs::path path = (folder / relative).lexically_normal();
    std::error_code ec;
    // A name with a dot anywhere in its last part is taken as complete. The folder is tested
    // first, with an error code, so a missing one simply leaves the path without an extension.
    if (path.filename().string().find('.') == std::string::npos && fs::is_directory(path.parent_path(), ec))
    {
        std::vector<std::string> matches;
        // The dot belongs to the search text so that "rock" finds "rock.png" but not "rocky.png"
        // or "rock2.png".
        const std::string stem = path.filename().string() + ".";
        for (const auto& entry : fs::directory_iterator(path.parent_path(), ec))
            if (entry.path().filename().string().rfind(stem, 0) == 0)
                matches.push_back(entry.path().filename().string());
        if (!matches.empty())
        {
            // Directory iteration has no defined order. Sorting makes the choice repeatable: with
            // "rock.png" and "rock.jpg" side by side, "rock.jpg" is taken each time.
            std::sort(matches.begin(), matches.end());
            path.replace_extension(fs::path(matches.front()).extension());
        }
    }
    return path;
}

// The texture of a material name: looked up under the texture folder, and
// for version 3 also beside the TER file, since our export names the
// textures relative to the file's folder ("../terrains/<name>/rock" from
// data/terrains). A name counts only where it stays inside the texture
// folder; a warning when it leaves it everywhere, or when there is no file.
std::string ResolveTexture(const TextureFolders& folders, const std::string& name, int slot,
                           const std::string& prefix)
{
    // Example for version 3, with the game folder /g and the TER file in /g/data/terrains:
    // "../terrains/isle/rock" joined to /g leads to /terrains/isle/rock and is dropped, while
    // joined to the file's folder it gives /g/data/terrains/isle/rock and is kept. The boundary is
    // the game folder in both cases, not the base being tried.
    const std::string relative = Slashes(name);
    if (folders.Texture.empty())
        return relative;
    std::vector<fs::path> candidates;
    if (!LooksAbsolute(relative))
        for (const std::string& base : {folders.Texture, folders.File})
            if (!base.empty() && IsInside(fs::path(base) / relative, folders.Texture))
            {
                fs::path path = TextureCandidate(base, relative);
                // When the TER file lies directly in the game folder, both bases are the same and
                // would give the same candidate twice.
                if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
                    candidates.push_back(std::move(path));
            }
    if (candidates.empty())
    {
        qelReportError(prefix + " warning:\r\n - material " + std::to_string(slot) +
                       " name leaves the texture folder: '" + name + "'");
        return relative;
    }
    std::error_code ec;
    // Candidates are tried in the order they were added, the texture folder's before the file
    // folder's. If none exists, the first is still returned, so the layer keeps a usable setting
    // and the import continues with a warning.
    for (const fs::path& path : candidates)
        if (fs::is_regular_file(path, ec))
            return path.string();
    qelReportError(prefix + " warning:\r\n - material " + std::to_string(slot) + " texture not found at '" +
                   candidates.front().string() + "'");
    return candidates.front().string();
}

// Nothing here stops the import: a setting that cannot be stored and an escape that cannot be
// decoded are both just reported. The setting gets the raw text, escapes included, which is the
// form an export would have to write back.
void LogScript(const char* what, const std::string& settingName, const std::string& text, CqList& settings,
               const std::string& prefix)
{
    if (text.empty())
        return;
    qelWriteToLog(std::string(what) + " script is '" + text + "'");
    if (!SetString(settings, settingName, text))
        qelReportError(prefix + " error:\r\n - cannot store " + what + " script");
    std::string escaped;
    std::string reason;
    if (UnescapeText(text, escaped, reason))
        qelWriteToLog("Escaped string is:\r\n" + escaped);
    else
        qelWriteToLog(prefix + " warning:\r\n - " + reason);
}

// A block read whole into the open project.
bool FillTER(const ter::TerBlock& block, const std::string& path)
{
    // Needs an initialised project and a block that was read completely. A failure part of the way
    // leaves the maps and settings filled so far as they are; there is no rollback.
    const int version = block.Version;
    const std::string prefix = Prefix("ImportTER", version);
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return Fail(prefix, "cannot get project settings");
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return Fail(prefix, "cannot get heightfield");
    // Stays null for version 5, which has no game folder.
    qelVar hPreset = nullptr;
    if (version == 3)
    {
        CqList local;
        if (!local.Attach(qsettings_GetLocalList()))
            return Fail(prefix, "cannot attach presets list");
        hPreset = local.GetOrCreateItem(qVarID_string, kGameDirPreset);
        if (!hPreset)
            return Fail(prefix, "cannot get or create TGE game directory");
    }
    const TextureFolders textureFolders = FindTextureFolders(version, path, hPreset, prefix);

    // Heightfield.
    if (qmap_GetWidth(hHF) * static_cast<int64_t>(qmap_GetHeight(hHF)) != 0)
        qmap_Free(hHF);
    // A map that already has pixels is freed before this. The emptiness test multiplies in 64
    // bits, so large sides cannot wrap to a product of zero.
    if (!qmap_Init(hHF, ter::kSide, ter::kSide, qMapType_HF, 1.0f, false))
        return Fail(prefix, "cannot initialise heightfield");
    qelWriteToLog("Reading heightfield");
    {
        // DecodeHeight turns counts into metres, 1600 becoming 50 m. A float holds each of these
        // values exactly, since 16 bits fit its mantissa and the unit is a power of two. The order
        // y * 256 + x is kept, so rows go into the map in the order the file has them.
        std::vector<float> heights(ter::kSamples);
        std::transform(block.Heights.begin(), block.Heights.end(), heights.begin(), ter::DecodeHeight);
        if (!WriteWholeMap(hHF, heights.data(), sizeof(float)))
            return Fail(prefix, "cannot set heightfield pixel");
    }
    MarkFilled(hHF);

    // Material group map.
    const std::string maskName = MaskMapName(version);
    const qelVar hMask = qproj_GetOrCreateMap(maskName.c_str());
    if (!hMask)
        return Fail(prefix, "cannot create material group map");
    if (qmap_GetWidth(hMask) * static_cast<int64_t>(qmap_GetHeight(hMask)) != 0)
        qmap_Free(hMask);
    if (!qmap_Init(hMask, ter::kSide, ter::kSide, qMapType_Byte, 1.0f, false))
        return Fail(prefix, "cannot initialise material group map");
    qelWriteToLog("Reading material group map");
    if (!WriteWholeMap(hMask, block.MaterialMap.data(), 1))
        return Fail(prefix, "cannot set material group map pixel");
    SetString(settings, "MapViewOptions." + maskName + ".IndexedPalette", "EGA-VGA");
    MarkFilled(hMask);

    // Names.
    const std::array<std::string, ter::kSlots>& names = block.Names;
    // Maps a project layer to its slot in the file. With slots 0, 2 and 5 named, it holds {0, 2,
    // 5}: layer 1 takes its name and weights from slot 2. From here on j counts layers and
    // named[j] is the slot; mixing the two would pair a texture with another layer's weights.
    std::vector<int> named;
    for (int i = 0; i < ter::kSlots; ++i)
    {
        qelWriteToLog("Material " + std::to_string(i) + " is '" + names[i] + "'");
        if (!names[i].empty())
            named.push_back(i);
    }

    // Alpha layers, packed: the j-th named slot is layer j, so that the
    // settings read back in the export whatever slots the file used.
    // Each image is read once, gets its layers' channels and is written
    // back once.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(ter::kSamples) * 4);
    // One pass per RGBA image of up to four layers. Six named slots give two passes, first = 0 for
    // Alpha_1 and first = 4 for Alpha_2. With no named slot no image is made.
    for (std::size_t first = 0; first < named.size(); first += 4)
    {
        const int number = static_cast<int>(first) / 4 + 1;
        const qelVar hImage = qproj_GetOrCreateMap(("Alpha_" + std::to_string(number)).c_str());
        if (hImage && qmap_GetWidth(hImage) * static_cast<int64_t>(qmap_GetHeight(hImage)) != 0)
            qmap_Free(hImage);
        if (!hImage || !qmap_Init(hImage, ter::kSide, ter::kSide, qMapType_RGBA, 1.0f, false))
            return Fail(prefix, "cannot initialise alpha layer map");
        const CqMapRows rows = CqMapRows::OfMap(hImage);
        // The buffer is shared by the passes, so this read also replaces what the previous image
        // left in it. In an image with fewer than four layers, the unused channels go back as they
        // were read.
        if (rows.PixelSize() != 4 || !rows.Read(0, ter::kSide, pixels.data()))
            return Fail(prefix, "cannot get alpha map pixel");
        for (std::size_t j = first; j < std::min(first + 4, named.size()); ++j)
        {
            qelWriteToLog("Reading layer " + std::to_string(named[j]));
            const std::vector<uint8_t>& weights = block.Alpha[named[j]];
            // The loop below indexes the weights without a check of its own, so a named slot whose
            // alpha block is absent or short has to be refused here.
            if (weights.size() != ter::kSamples)
                return Fail(prefix, "cannot read alpha map value");
            // Layer 5 goes to channel 1 of the second image. For sample (2, 1), k is 258 and the
            // weight lands in byte 258 * 4 + 1 = 1033.
            const std::size_t channel = j % 4;
            for (std::size_t k = 0; k < ter::kSamples; ++k)
                pixels[k * 4 + channel] = weights[k];
        }
        if (!rows.Write(0, ter::kSide, pixels.data()))
            return Fail(prefix, "cannot set alpha map pixel");
        MarkFilled(hImage);
    }

    // Scripts: stored as read. The unescaped form is only logged; the text
    // is never run.
    LogScript("Texture", "ZevoveDAV.TextureScript", block.TextureScript, settings, prefix);
    LogScript("Heightfield", "ZevoveDAV.HeightfieldScript", block.HeightfieldScript, settings, prefix);

    if (version == 5)
    {
        if (!block.NeighbourX.empty())
            qelWriteToLog("Edge file X is '" + block.NeighbourX + "'");
        if (!block.NeighbourY.empty())
            qelWriteToLog("Edge file Y is '" + block.NeighbourY + "'");
    }

    // Read back from the map after it was initialised, so the alpha settings agree with the
    // heightfield the project really has.
    const int32_t nx = qmap_GetWidth(hHF);
    const int32_t ny = qmap_GetHeight(hHF);
    const float horizScale = qmap_GetHorizScale(hHF);
    const int32_t layers = static_cast<int32_t>(named.size());
    // The layer list replaces whatever the project held.
    CqList imagesList;
    // A null result means success; anything else is the text of the failure. On success imagesList
    // is the list the loop below adds its entries to.
    if (const char* why =
            StoreAlphaSettings(settings, nx, ny, horizScale, "HF.MosiacFlag", layers, imagesList))
        return Fail(prefix, why);
    // Image and layer numbers in the settings start at 1 and follow the same packing as the
    // pixels: j = 5 becomes "Layer 2" of "Alpha_2" with the colour green. Both places must change
    // together.
    for (std::size_t j = 0; j < named.size(); ++j)
    {
        const int slot = named[j];
        CqList imageList;
        CqList layer;
        if (!imageList.Attach(
                imagesList.GetOrCreateItem(qVarID_varlist, ("Alpha_" + std::to_string(j / 4 + 1)).c_str())) ||
            !layer.Attach(
                imageList.GetOrCreateItem(qVarID_varlist, ("Layer " + std::to_string(j % 4 + 1)).c_str())))
            return Fail(prefix, "cannot create alpha layer settings");
        const std::string texFile = ResolveTexture(textureFolders, names[slot], slot, prefix);
        // The material is named after the file without folder or extension: "/g/data/rock.png"
        // gives "rock".
        const std::string mtlName = StemAtFirstDot(fs::path(texFile).filename().string());
        if (!SetString(layer, "LayerColour", kColours[j % 4]) || !SetString(layer, "TexFile", texFile) ||
            !SetString(layer, "MtlName", mtlName))
            return Fail(prefix, "cannot create alpha layer settings");
    }
    return true;
}

// ---------------------------------------------------------------- export

struct ExportArgs
{
    // ExportTER3 and ExportTER5 fill this struct by position. The neighbouring strings have the
    // same type, so swapping two fields here would still compile and quietly exchange their
    // contents.
    int Version = 3;
    std::string FileName;
    std::string TexDir;
    // Corner of the exported window in map pixels: file sample (x, y) comes from map pixel (x0 +
    // x, y0 + y), for heights, material groups and alpha weights alike.
    int32_t x0 = 0;
    int32_t y0 = 0;
    // The offset is added before the scale is applied. A height of 10 with offset 5 and scale 2
    // becomes 30 m, stored as 960.
    float zOffset = 0.0f;
    float zScale = 1.0f;
    std::string HeightfieldScript;
    std::string TextureScript;
    std::string NeighbourX;
    std::string NeighbourY;
    // Bit 0 asks for texture copies: the output folder is created if needed and each layer's
    // texture is loaded and saved there. Without it just the names are written.
    uint32_t Flags = 0;
};

// Building a std::string from a null pointer is undefined, so null becomes empty. A null file name
// or texture path from the caller thus ends in the export's zero-length failures.
std::string Text(const char* text)
{
    return text ? text : "";
}

// The values start out as ones the checks below refuse, so a setting that does not get filled in
// ends as a failure rather than as a guess. The reason has been reported by the time this returns
// false. On success layers is 1 to 8, and perImage is 1, 3 or 4.
bool ReadAlphaSettings(const CqList& settings, int version, int32_t& layers, int32_t& perImage,
                       qelVar& hImages, const std::string& prefix)
{
    bool genAlpha = false;
    int32_t hiRes = 0;
    layers = 0;
    perImage = 0;
    settings.GetItemValueA("Ops.GenAlpha", qVarID_bool, &genAlpha);
    if (!genAlpha)
        return Fail(prefix, "alpha maps are not available");
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &perImage);
    settings.GetItemValueA("Alpha.HiResRatio", qVarID_int, &hiRes);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &layers);
    if (hiRes != 1)
        return Fail(prefix, "Torque TER files do not support high-resolution alpha maps.");
    if (layers < 1)
        return Fail(prefix, "invalid AlphaLayerCount");
    // The export uses the layer number directly as an index into the block's eight names and alpha
    // blocks, so this limit also keeps those accesses in range.
    if (layers > 8)
        return Fail(prefix, std::string("Torque TER files for ") + (version == 3 ? "TGE" : "TGEA") +
                                " do not support more than 8 alpha layers");
    // perImage is used as a divisor and as the bound of a channel index into a four-byte pixel;
    // zero or a larger value would break both.
    if (perImage != 1 && perImage != 3 && perImage != 4)
        return Fail(prefix, "invalid nAlphasPerImage (" + std::to_string(perImage) + "); alpha images hold 1, 3 or 4 layers");
    hImages = settings.GetItemA("Alpha.Images");
    if (!hImages || qvar_GetTypeID(hImages) != qVarID_varlist)
        return Fail(prefix, "cannot get alpha map settings");
    return true;
}

// The TER file is written in the last step, from bytes already complete, so a failure before that
// leaves an existing target as it was. Texture copies are made earlier and may already be on disk
// when a later step fails.
bool ExportTER(const ExportArgs& args)
{
    const std::string prefix = Prefix("ExportTER", args.Version);
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return Fail(prefix, "cannot get heightfield");
    if (qmap_GetMapType(hHF) != qMapType_HF)
        return Fail(prefix, "heightfield is not initialised");

    std::string gameDir;
    if (args.Version == 3)
    {
        CqList local;
        if (!local.Attach(qsettings_GetLocalList()))
            return Fail(prefix, "cannot attach presets list");
        const qelVar hPreset = local.GetItemA(kGameDirPreset);
        if (!hPreset || !qstr_GetText(hPreset))
            return Fail(prefix, "cannot get game directory");
        gameDir = Slashes(qstr_GetText(hPreset));
    }
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return Fail(prefix, "cannot get project settings");
    int32_t layers = 0;
    int32_t perImage = 0;
    qelVar hImages = nullptr;
    if (!ReadAlphaSettings(settings, args.Version, layers, perImage, hImages, prefix))
        return false;

    if (args.FileName.empty())
        return Fail(prefix, "zero-length file name");
    const fs::path fileDir = fs::absolute(fs::path(args.FileName)).parent_path();
    if (args.TexDir.empty())
        return Fail(prefix, "zero-length texture path");
    std::string texDir = Slashes(args.TexDir);
    // Material names are built as texDir + "/" + stem, so a trailing slash would appear twice. A
    // lone "/" is kept and then refused as absolute.
    while (texDir.size() > 1 && texDir.back() == '/')
        texDir.pop_back();
    const fs::path outTexDir = (fileDir / texDir).lexically_normal();
    // Version 3 keeps the textures inside the game folder, version 5 beside
    // the file; neither takes a path of its own.
    if (LooksAbsolute(texDir))
        return Fail(prefix, "texture path entered is absolute; must be relative!");
    // A relative path such as ../terrains/<name> leaves the game folder when
    // the TER file lies in that folder itself.
    if (args.Version == 3 && gameDir.empty())
        return Fail(prefix, "cannot get game directory");
    // With the game folder /g and the file /g/data/terrains/isle.ter, "../terrains/isle" leads to
    // /g/data/terrains/isle and passes. The test uses the joined path, because the text alone does
    // not show how far its ".." parts climb.
    if (args.Version == 3 && !IsInside(outTexDir, fs::absolute(fs::path(gameDir))))
        return Fail(prefix, "texture path '" + texDir + "' leads to '" + outTexDir.string() +
                                "', outside the game folder '" + gameDir + "'; textures must stay inside it");

    ter::TerBlock block;
    block.Version = args.Version;
    block.TextureScript = args.TextureScript;
    block.HeightfieldScript = args.HeightfieldScript;
    block.NeighbourX = args.NeighbourX;
    block.NeighbourY = args.NeighbourY;
    // Checked here, before any folder or texture is written, although the names are not needed
    // until the block is turned into bytes.
    if (block.NeighbourX.size() > 255 || block.NeighbourY.size() > 255)
        return Fail(prefix, "neighbour file name is longer than 255 bytes");

    // Names and texture copies.
    std::error_code ec;
    // create_directories also gives false when the folder already exists, so is_directory has to
    // be asked first, or a second export to the same place would fail.
    if ((args.Flags & 1u) && !fs::is_directory(outTexDir, ec) && !fs::create_directories(outTexDir, ec))
        return Fail(prefix, "cannot create output texture directory");
    for (int i = 0; i < layers; ++i)
    {
        CqList imageList;
        CqList layer;
        // Layers are numbered across the images: with three per image, layer 4 is entry 1 of image
        // 1, both counted from 0.
        if (!imageList.Attach(qlist_GetItemI(hImages, i / perImage)))
            return Fail(prefix, "cannot get alpha image item");
        if (!layer.Attach(imageList.GetItemI(i % perImage)))
            return Fail(prefix, "cannot get alpha layer item");
        const qelVar hTex = layer.GetItemA("TexFile");
        if (!hTex || !qstr_GetText(hTex))
            return Fail(prefix, "cannot get texture name");
        const std::string texFile = qstr_GetText(hTex);
        const std::string fileName = fs::path(Slashes(texFile)).filename().string();
        if (fileName.empty())
            return Fail(prefix, "cannot get texture filename without dir");
        const std::string outFile = (outTexDir / fileName).string();
        // The extension is left out of the stored name: texture path "../terrains/isle" and
        // "art/rock.png" give "../terrains/isle/rock". On import TextureCandidate looks the
        // extension up again beside it.
        const std::string name = texDir + "/" + StemAtFirstDot(fileName);
        qelWriteToLog("Layer " + std::to_string(i) + " report:\r\n - input file is \"" + texFile +
                      "\"\r\n - output file is \"" + outFile + "\"\r\n - output rel file is \"" + name +
                      "\"");
        if (name.size() > 255)
            return Fail(prefix, "material name of layer " + std::to_string(i) + " is longer than 255 bytes");
        if (args.Flags & 1u)
        {
            CqMap texture;
            if (!texture.Create() || !texture.LoadFile(texFile.c_str(), qMapType_RGB, nullptr, false, false))
                return Fail(prefix, "cannot load input texture");
            if (!texture.SaveFile(outFile.c_str(), nullptr, false, false))
                return Fail(prefix, "cannot save output texture");
        }
        // Layers fill the slots from 0 upward without gaps; the remaining names stay empty, which
        // marks those slots as unused.
        block.Names[i] = name;
    }

    // Heights: clamped to the file's range, with one warning.
    bool clamped = false;
    for (int y = 0; y < ter::kSide; ++y)
        for (int x = 0; x < ter::kSide; ++x)
        {
            float h = 0.0f;
            if (!qmap_GetPixel(hHF, args.x0 + x, args.y0 + y, &h))
                return Fail(prefix, "cannot get heightfield pixel x" + std::to_string(args.x0 + x) + "y" +
                                        std::to_string(args.y0 + y));
            // EncodeHeight sets clamped but does not reset it, so one flag gathers the result of
            // the whole block and the warning is given once, after the loops.
            block.Heights[y * ter::kSide + x] = ter::EncodeHeight(h, args.zOffset, args.zScale, clamped);
        }
    if (clamped)
    {
        float minAlt = 0.0f;
        float maxAlt = 0.0f;
        if (!qmap_GetMinMaxAlt(hHF, &minAlt, &maxAlt))
            minAlt = maxAlt = 0.0f;
        // The first figure is the height span of the map in metres, before offset and scale. The
        // other two are its lowest and highest points in stored counts, to be compared with the
        // range 0 to 65535. If the heights cannot be found, zeros stand in for them and the export
        // still goes on.
        qelReportError(prefix + ter::HeightClampWarning(static_cast<double>(maxAlt - minAlt),
                                                        (minAlt + args.zOffset) * args.zScale * 32.0f,
                                                        (maxAlt + args.zOffset) * args.zScale * 32.0f));
    }

    // Material group map: zeros when the project has none.
    if (const qelVar hMask = qproj_GetMap(MaskMapName(args.Version)))
    {
        CqMap mask;
        if (!mask.Attach(hMask))
            return Fail(prefix, "cannot attach material group map");
        // A map without pixels is treated like no map at all: the block's material groups start as
        // zeros and stay so.
        if (mask.nPixels() > 0)
        {
            if (mask.GetMapType() != qMapType_Byte)
                return Fail(prefix, "material group map is initialised as wrong type!");
            for (int y = 0; y < ter::kSide; ++y)
                for (int x = 0; x < ter::kSide; ++x)
                    if (!mask.GetPixel(args.x0 + x, args.y0 + y, &block.MaterialMap[y * ter::kSide + x]))
                        return Fail(prefix, "cannot get material group map pixel x" +
                                                std::to_string(args.x0 + x) + "y" +
                                                std::to_string(args.y0 + y));
        }
    }

    // Alpha layers.
    int image = 0;
    // Image numbers start at 1, so the initial 0 makes the first layer attach its map. Layers of
    // one image follow each other, so each map is attached once and serves up to perImage passes.
    CqMap alpha;
    for (int i = 0; i < layers; ++i)
    {
        const int number = i / perImage + 1;
        if (number != image)
        {
            image = number;
            alpha.Detach();
            if (!alpha.Attach(qproj_GetMap(("Alpha_" + std::to_string(number)).c_str())) ||
                alpha.GetPixelSize() < perImage)
                return Fail(prefix, "cannot get alpha layer map");
        }
        qelWriteToLog("Writing layer " + std::to_string(i));
        std::vector<uint8_t>& weights = block.Alpha[i];
        // The block's alpha vectors start empty, and a named slot without its 65536 weights would
        // be refused by WriteTerBlock.
        weights.resize(ter::kSamples);
        for (int y = 0; y < ter::kSide; ++y)
            for (int x = 0; x < ter::kSide; ++x)
            {
                uint8_t pixel[4] = {};
                if (!alpha.GetPixel(args.x0 + x, args.y0 + y, pixel))
                    return Fail(prefix, "cannot get alpha map pixel x" + std::to_string(args.x0 + x) + "y" +
                                            std::to_string(args.y0 + y));
                // The channel follows the same division as the image number: with three layers per
                // image, layer 5 is channel 2 of Alpha_2. The pixel size test at attach time makes
                // sure that channel exists in the map.
                weights[y * ter::kSide + x] = pixel[i % perImage];
            }
    }

    std::string bytes;
    std::string reason;
    if (!ter::WriteTerBlock(block, bytes, reason))
        return Fail(prefix, reason);
    qelWriteToLog("M4TRio_ZevoveDAV is writing file '" + args.FileName + "'");
    int errorCode = 0;
    if (!platform::WriteFileReplacing(args.FileName, bytes.data(), bytes.size(), false, errorCode))
        return Fail(prefix, "cannot open file '" + args.FileName + "' for writing");
    return true;
}
} // namespace

// On failure, out holds the text decoded up to the bad escape, and the position in the reason is
// that of its backslash, counted from 0.
bool UnescapeText(const std::string& text, std::string& out, std::string& reason)
{
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k)
    {
        if (text[k] != '\\')
        {
            out.push_back(text[k]);
            continue;
        }
        // The letter after the backslash and the character it stands for.
        static constexpr std::pair<char, char> kEscapes[] = {{'0', '\0'}, {'"', '"'},  {'\\', '\\'},
                                                             {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
        // A backslash at the very end gets a zero character here. The table's first entry is the
        // digit '0', not the zero character, so this matches nothing and is reported as
        // unrecognised.
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [next](const auto& e) { return e.first == next; });
        if (escape == std::end(kEscapes))
        {
            reason = "unrecognised escape sequence at pos " + std::to_string(k);
            return false;
        }
        out.push_back(escape->second);
        // Steps over the letter as well. Without it the second backslash of an escaped pair would
        // be read as the start of a new escape, and the text \\n would not come out as a backslash
        // followed by n.
        ++k;
    }
    return true;
}

namespace
{
// The whole file is read and checked before the project is touched.
bool ImportTER(int version, std::FILE* file, const std::string& path)
{
    // Takes over the stream, which must stand just behind the version byte, and closes it whether
    // or not the read succeeds.
    ter::TerBlock block;
    std::string reason;
    const bool read = ter::ReadTerBlock(file, version, block, reason);
    std::fclose(file);
    if (!read)
        return Fail(Prefix("ImportTER", version), reason);
    return FillTER(block, path);
}
} // namespace

// Fills the project that is already open: unlike ImportTERAsked, it neither offers to save changes
// nor starts a new project. The caller has consumed the version byte and must not close the stream
// afterwards.
bool ImportTER3(std::FILE* file, const std::string& path)
{
    return ImportTER(3, file, path);
}
bool ImportTER5(std::FILE* file, const std::string& path)
{
    return ImportTER(5, file, path);
}

namespace
{
// The host's own question before the open project is replaced, as its New
// and Open commands ask it ("Save changes?"): true when the import may go
// on. A save that fails was reported by the host.
bool SaveChangesFirst(const std::string& prefix)
{
    // A host function that cannot be found or run counts as a refusal, since goOn starts false:
    // the import is then cancelled rather than replacing a project nobody was asked about.
    CqFunc ask;
    bool goOn = false;
    if (ask.GetFunc("project.SaveChangesFirst") && ask.Execute() &&
        ask.rval.GetValueEx(qVarID_bool, &goOn) && goOn)
        return true;
    qelWriteToLog(prefix + " report:\r\n - project not saved; import cancelled");
    return false;
}
} // namespace

// Failed covers refusals before the project is touched as well as errors after it was replaced; in
// the second case the new project may be partly filled. The returns use the comma operator: Fail
// reports and closes, then the outcome is the value.
ImportOutcome ImportTERAsked(const std::string& path)
{
    const std::string prefix = "M4TRio_ZevoveDAV::ImportTER";
    // The file is recognised before the open project is touched.
    std::string refusal;
    // release() gives up automatic closing, so from here each way out has to close the stream,
    // either through Fail or by the fclose after the read.
    std::FILE* file = platform::OpenRegularFileStream(path, refusal).release();
    if (!file)
        return Fail(prefix, refusal.empty() ? "cannot open file for reading" : refusal), ImportOutcome::Failed;
    qelWriteToLog("M4TRio_ZevoveDAV is reading file '" + path + "'");
    char magic[8] = {};
    if (std::fread(magic, 1, 8, file) != 8)
        return Fail(prefix, "cannot read file magic", file), ImportOutcome::Failed;
    // The length is given because the eight bytes have no terminator. Without this test the first
    // letter, 'T', would be taken as version 84 and the user told merely that it is unsupported.
    if (std::string(magic, 8) == "TERRAGEN")
        return Fail(prefix, "file is a TerraGen TER file, not a Torque TER file. Please use other plugin!", file),
               ImportOutcome::Failed;
    unsigned char version = 0;
    // The eight bytes read above include the version, so the stream is rewound. Reading one byte
    // leaves it just behind the version, where the block readers expect to start.
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(&version, 1, 1, file) != 1)
        return Fail(prefix, "cannot read file version number", file), ImportOutcome::Failed;
    qelWriteToLog("FileVersion is " + std::to_string(version));
    if (version != 3 && version != 5 && version != ter::kTer7Version)
        return Fail(prefix, "unsupported file version (" + std::to_string(version) + ")", file),
               ImportOutcome::Failed;

    // The whole file is read and checked while the open project still
    // stands: a file damaged after its head is refused with nothing changed.
    // Only the block of the file's version is made: a version-3/5 block
    // holds its 256 x 256 maps from the start.
    std::optional<ter::TerBlock> block;
    ter::Ter7Block block7;
    std::string reason;
    // emplace runs only in the branch for versions 3 and 5, so further down the optional holds a
    // block exactly when FillTER is the one called.
    const bool read = version == ter::kTer7Version
                          ? ter::ReadTer7Block(file, block7, reason)
                          : ter::ReadTerBlock(file, version, block.emplace(), reason);
    std::fclose(file);
    if (!read)
        return Fail(Prefix("ImportTER", version), reason), ImportOutcome::Failed;

    // An import starts a new project: the open one's changes are offered
    // for saving first.
    if (qproj_IsInit() && !SaveChangesFirst(prefix))
        return ImportOutcome::Cancelled;
    if (qproj_IsInit() && !qproj_FreeProject())
        return Fail("M4TRio_ZevoveDAV::ExtImportTerUI", "cannot initialise project"), ImportOutcome::Failed;
    if (!qproj_InitProject())
        return Fail("M4TRio_ZevoveDAV::ExtImportTerUI", "cannot initialise project"), ImportOutcome::Failed;
    const bool filled = version == ter::kTer7Version ? ImportTER7Block(block7, path) : FillTER(*block, path);
    return filled ? ImportOutcome::Read : ImportOutcome::Failed;
}

// A cancelled import counts as success here, because the user's own choice is no error. Callers
// that must tell the two apart use ImportTERAsked.
bool ImportTER(const std::string& path)
{
    return ImportTERAsked(path) != ImportOutcome::Failed;
}

bool ExportTER3(const char* FileName, const char* TexDir, int32_t x0, int32_t y0, float zOffset, float zScale,
                const char* HeightfieldScript, const char* TextureScript, uint32_t Flags)
{
    // The empty braces are the neighbour names, which version 3 does not have. The heightfield
    // script comes before the texture script, as in the struct.
    ExportArgs args{3,      Text(FileName),          Text(TexDir),        x0, y0, zOffset,
                    zScale, Text(HeightfieldScript), Text(TextureScript), {}, {}, Flags};
    return ExportTER(args);
}

// Needs no game folder preset: textures go to a path relative to the file. Null neighbour names
// are accepted and become empty.
bool ExportTER5(const char* FileName, const char* TexDir, int32_t x0, int32_t y0, float zOffset, float zScale,
                const char* HeightfieldScript, const char* TextureScript, const char* NeighbourFilenameX,
                const char* NeighbourFilenameY, uint32_t Flags)
{
    ExportArgs args{5,
                    Text(FileName),
                    Text(TexDir),
                    x0,
                    y0,
                    zOffset,
                    zScale,
                    Text(HeightfieldScript),
                    Text(TextureScript),
                    Text(NeighbourFilenameX),
                    Text(NeighbourFilenameY),
                    Flags};
    return ExportTER(args);
}
} // namespace M4TRio_ZevoveDAV
