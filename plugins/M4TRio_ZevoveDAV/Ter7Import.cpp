/*
 * Brings a version 7 terrain into the open project. The block is read and checked as a whole
 * first; then the game folder and material library are settled with the user, and the heights, the
 * material mask, the alpha settings and the layer records are filled in that order before the
 * alpha maps are made from the mask. A failure in one of those steps ends the import with false,
 * and what was already stored stays in the project. Missing materials or a missing base texture
 * only cost their own part: the import goes on and returns true.
 */
#include "Ter7Import.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "GameFolderBrowser.h"
#include "T3DMask.h"
#include "T3DMaterials.h"
#include "Ter7File.h"
#include "TerExportText.h"
#include "TerHeight.h"
#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
// Indexed by the layer's place in its image, i % 4, so the order here decides which channel a
// material gets.
constexpr const char* kImp7Colours[4] = {"red", "green", "blue", "alpha"};

constexpr const char* kImp7Caller = "M4TRio_ZevoveDAV::ImportTER7";

// The game folder: the stored one when the file lies in it, else the one
// the user picks (empty when the user declines).
std::string Imp7GameFolder(const std::string& path, qelVar hPreset)
{
    // Both sides are brought to forward slashes and lower case before the prefix test, so a stored
    // "C:\Games\T3D" matches "c:/games/t3d/levels/a.ter".
    const std::string stored = Slashes(qstr_GetText(hPreset) ? qstr_GetText(hPreset) : "");
    if (!stored.empty() && qstr_Lower(Slashes(path)).rfind(qstr_Lower(stored), 0) == 0)
        return stored;
    qapp_MessageBox(
        "To load materials from T3D terrain files, M4TR must know the path to the T3D game folder.", 0);
    // With the error code, a current folder that cannot be read gives an empty start path instead
    // of an exception.
    std::error_code ec;
    const std::string chosen = TER_BrowseForFolder("T3D game folder", fs::current_path(ec).string());
    if (chosen.empty())
    {
        qapp_MessageBox("No game folder given: M4TR cannot load TER materials.", platform::MB_ICONWARNING);
        qelWriteToLog("M4TRio_ZevoveDAV::ImportTER7 error:\r\n - game path not set by user; skipping material loading");
        return {};
    }
    // Stored so that the next import of a file below this folder finds it without asking. The
    // slashes are left as chosen, since the stored text is converted whenever it is read.
    qstr_SetText(hPreset, chosen.c_str());
    return Slashes(chosen);
}

// The library file: the game's own, else one the user locates.
std::string Imp7Library(const std::string& gameDir, const std::string& terFolder)
{
    std::string library = (fs::path(gameDir) / "art" / "terrains" / "materials.cs").string();
    std::error_code ec;
    if (fs::is_regular_file(library, ec))
        return library;
    const std::string text =
        "The materials.cs file was not found at:\r\n\r\n" + library + "\r\n\r\nPlease locate this file.";
    qapp_MessageBox(text.c_str(), platform::MB_ICONWARNING);
    const auto chosen =
        CqFileSel::Ask(true, "materials.cs", "C script files (*.cs)|*.cs|All files (*.*)|*.*|", "cs",
                       terFolder.c_str(), "Please locate 'materials.cs' file");
    // When the user cancels, library keeps the path that was not found, so the test below fails
    // again and leads to the warning and an empty result.
    if (chosen && !chosen->empty())
        library = *chosen;
    if (fs::is_regular_file(library, ec))
        return library;
    qapp_MessageBox("Cannot find materials.cs file: M4TR cannot load TER materials.", platform::MB_ICONWARNING);
    return {};
}

// The first record of the list whose internalName matches, letter case
// ignored.
qelVar Imp7FindMaterial(qelVar hList, const std::string& name)
{
    const std::string wanted = qstr_Lower(name);
    // A null list, as when no library was loaded, skips the loop and gives null, which the caller
    // takes as no match.
    for (int i = 0; hList && i < qlist_nItems(hList); ++i)
    {
        const qelVar hRecord = qlist_GetItemI(hList, i);
        const qelVar hName = hRecord ? qlist_GetItemA(hRecord, "internalName") : nullptr;
        // The type is checked before the text is fetched, because a record's item need not be a
        // string.
        if (hName && qvar_GetTypeID(hName) == qVarID_string && qstr_GetText(hName) &&
            qstr_Lower(qstr_GetText(hName)) == wanted)
            return hRecord;
    }
    return nullptr;
}

std::string Imp7RecordText(qelVar hRecord, const char* key)
{
    const qelVar hItem = qlist_GetItemA(hRecord, key);
    // A missing item, one of another type and a null text all come back as an empty string, so
    // callers need a single test.
    return hItem && qvar_GetTypeID(hItem) == qVarID_string && qstr_GetText(hItem) ? qstr_GetText(hItem) : "";
}
} // namespace

void MarkFilled(qelVar hMap)
{
    // Called after the last pixel is set. An import that stops halfway through a map never gets
    // here, so this does not mark a partly filled map as ready.
    qmap_SetFlag(hMap, qMapFlag_IsSaved, false);
    qmap_SetFlag(hMap, qMapFlag_IsModified, false);
    qmap_SetFlag(hMap, qMapFlag_IsReady, true);
}

std::string Slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool SetString(CqList& list, const std::string& name, const std::string& text)
{
    const qelVar hItem = list.GetOrCreateItem(qVarID_string, name.c_str());
    return hItem && qstr_SetText(hItem, text.c_str());
}

bool ImportTER7(std::FILE* file, const std::string& path)
{
    // The whole block is read and checked before the project is touched or
    // anything asked: the side must be a power of two that the file's length
    // holds, and the names read must all be there.
    ter::Ter7Block block;
    std::string reason;
    const bool read = ter::ReadTer7Block(file, block, reason);
    // Closed before the result is looked at, so that success and failure both release the file;
    // everything after this works on the block alone.
    std::fclose(file);
    if (!read)
        return qelReportFailure(kImp7Caller, reason);
    return ImportTER7Block(block, path);
}

const char* StoreAlphaSettings(CqList& settings, int32_t nx, int32_t ny, float horizScale,
                               const char* mosaicKey, int32_t layers, CqList& imagesList)
{
    const int32_t perImage = 4;
    const int32_t hiRes = 1;
    // Rounded up to whole images: 4 layers need 1, 5 need 2, and none need 0.
    const int32_t images = (layers + 3) / 4;
    const bool no = false;
    const bool yes = true;
    // The chain stops at the first item that cannot be set; those stored before it keep their new
    // values.
    const bool stored = settings.SetItemValueA("HF.nx", qVarID_int, &nx) &&
                        settings.SetItemValueA("HF.ny", qVarID_int, &ny) &&
                        settings.SetItemValueA("HF.HorizScale", qVarID_float, &horizScale) &&
                        settings.SetItemValueA(mosaicKey, qVarID_bool, &no) &&
                        settings.SetItemValueA("WrapFlag", qVarID_bool, &no) &&
                        settings.SetItemValueA("Ops.GenAlpha", qVarID_bool, &yes) &&
                        settings.SetItemValueA("Alpha.MosaicFlag", qVarID_bool, &no) &&
                        SetString(settings, "Alpha.FileExt", "PNG") &&
                        settings.SetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &perImage) &&
                        settings.SetItemValueA("Alpha.HiResRatio", qVarID_int, &hiRes) &&
                        settings.SetItemValueA("Alpha.ImageCount", qVarID_int, &images) &&
                        settings.SetItemValueA("Alpha.LayerCount", qVarID_int, &layers);
    if (!stored)
        return "cannot set alpha settings";
    // The list is emptied so that image records of an earlier terrain do not survive beside the
    // new ones. On success the caller's imagesList stays attached and is ready to take records.
    if (!imagesList.Attach(settings.GetOrCreateItem(qVarID_varlist, "Alpha.Images")) ||
        !qlist_DelAll(imagesList.GetHandle()))
        return "cannot create alpha map settings";
    return nullptr;
}

// The map emptied and made n x n of the map type, ready for the file's values.
bool FreshSquareMap(qelVar hMap, int32_t n, int32_t mapType)
{
    // A width above 0 means the map still holds data, which is released before it is set up again
    // with the new size and type.
    if (qmap_GetWidth(hMap) > 0)
        qmap_Free(hMap);
    return qmap_Init(hMap, n, n, mapType, 1.0f, false);
}

bool ImportTER7Block(const ter::Ter7Block& block, const std::string& path)
{
    // All handles are fetched before the user is asked anything or a map is emptied, so a failure
    // in this group leaves the project's maps as they were.
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(kImp7Caller, "cannot get project settings");
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return qelReportFailure(kImp7Caller, "cannot get heightfield");
    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
        return qelReportFailure(kImp7Caller, "cannot attach presets list");
    const qelVar hPreset = local.GetOrCreateItem(qVarID_string, "Plugins.M4TRio_ZevoveDAV.v7.GameDir");
    if (!hPreset)
        return qelReportFailure(kImp7Caller, "cannot get or create T3D game directory");
    const int32_t n = block.N;

    const std::string terFolder = fs::path(Slashes(path)).parent_path().string();
    // An empty folder is no error: hMaterials then stays null and the layers get their names but
    // no texture files.
    const std::string gameDir = Imp7GameFolder(path, hPreset);
    qelVar hMaterials = nullptr;
    if (!gameDir.empty())
    {
        const std::string library = Imp7Library(gameDir, terFolder);
        if (!library.empty())
        {
            hMaterials = settings.GetOrCreateItem(qVarID_varlist, "T3D.MaterialList");
            if (!hMaterials)
                return qelReportFailure(kImp7Caller, "cannot get 'T3D.MaterialList'");
            LoadMaterialCS(hMaterials, library, gameDir);
        }
    }

    if (!FreshSquareMap(hHF, n, qMapType_HF))
        return qelReportFailure(kImp7Caller, "cannot initialise heightfield");
    qelWriteToLog("Reading heightfield");
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            // Row y of the block becomes row y of the map, with no flip. With n = 256, x3 y2 is
            // sample 2 * 256 + 3 = 515. The cast makes the index arithmetic std::size_t before the
            // multiplication.
            const float h = ter::DecodeHeight(block.Heights[static_cast<std::size_t>(y) * n + x]);
            if (!qmap_SetPixel(hHF, x, y, &h))
                return qelReportFailure(kImp7Caller, "cannot set heightfield value for x" + std::to_string(x) + "y" + std::to_string(y));
        }
    MarkFilled(hHF);

    // Unlike the heightfield, which must already exist, the mask is created when the project has
    // none.
    const qelVar hMask = qproj_GetOrCreateMap("T3D-MaterialMask");
    if (!hMask)
        return qelReportFailure(kImp7Caller, "can neither get nor create material map");
    if (!FreshSquareMap(hMask, n, qMapType_Byte))
        return qelReportFailure(kImp7Caller, "cannot initialise material map");
    qelWriteToLog("Reading material mask");
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            if (!qmap_SetPixel(hMask, x, y, &block.MaterialMap[static_cast<std::size_t>(y) * n + x]))
                return qelReportFailure(kImp7Caller, "cannot set material map pixel");
    // The result is not checked, as the palette concerns only how the mask is shown and the import
    // can go on without it.
    SetString(settings, "MapViewOptions.T3D-MaterialMask.IndexedPalette", "EGA-VGA");
    MarkFilled(hMask);
    for (std::size_t i = 0; i < block.Names.size(); ++i)
        qelWriteToLog("Material " + std::to_string(i) + " is '" + block.Names[i] + "'");
    // The layer count follows the names kept, so that the layer records and
    // the alpha maps agree with it.
    if (block.NamesInFile > static_cast<int32_t>(block.Names.size()))
        qelWriteToLog("M4TRio_ZevoveDAV::ImportTER7 warning:\r\n - the file names " +
                      std::to_string(block.NamesInFile) + " materials; only the first " +
                      std::to_string(block.Names.size()) + " were read");

    // The layer count is the names that were read.
    const int32_t layers = static_cast<int32_t>(block.Names.size());
    CqList imagesList;
    // Must come before the loop below: it attaches imagesList, into which the image records are
    // put. A non-null result is the reason for the failure.
    if (const char* why = StoreAlphaSettings(settings, n, n, 1.0f, "HF.MosaicFlag", layers, imagesList))
        return qelReportFailure(kImp7Caller, why);
    // Each image's record is found once for its four layers: a file of
    // hundreds of names would otherwise look each one up among all images.
    // The proxies are made once: a new proxy makes a host list of its own,
    // dropped again at the first attach.
    CqList image;
    CqList layer;
    std::size_t imageAt = 0; // the image attached, counted from 1
    for (std::size_t i = 0; i < block.Names.size(); ++i)
    {
        const std::string& name = block.Names[i];
        // An unnamed material gets no record but keeps its index, so the names after it still
        // stand at the positions the mask values refer to.
        if (name.empty())
            continue;
        // Four materials share an image. Index 5 gives image 2, "Layer 2" and green. The image is
        // attached at its first named layer, so four empty names in a row create no image record.
        if (imageAt != i / 4 + 1)
        {
            imageAt = i / 4 + 1;
            if (!image.Attach(
                    imagesList.GetOrCreateItem(qVarID_varlist, ("Alpha_" + std::to_string(imageAt)).c_str())))
                return qelReportFailure(kImp7Caller, "cannot create alpha layer settings");
        }
        if (!layer.Attach(
                image.GetOrCreateItem(qVarID_varlist, ("Layer " + std::to_string(i % 4 + 1)).c_str())) ||
            !SetString(layer, "LayerColour", kImp7Colours[i % 4]))
            return qelReportFailure(kImp7Caller, "cannot create alpha layer settings");
        // Without a match only "T3D-MtlName" is stored below, so the file's name for the layer is
        // kept even when the library does not know it.
        if (const qelVar hRecord = Imp7FindMaterial(hMaterials, name))
        {
            SetString(layer, "MtlName", name);
            const std::string tex = Imp7RecordText(hRecord, "diffuseMap");
            const std::string norm = Imp7RecordText(hRecord, "normalMap");
            if (!tex.empty())
                SetString(layer, "TexFile", tex);
            if (!norm.empty())
                SetString(layer, "NormFile", norm);
        }
        if (!SetString(layer, "T3D-MtlName", name))
            return qelReportFailure(kImp7Caller, "cannot create alpha layer settings");
    }
    // The mask is the input here, so it has to be completely filled by now.
    if (!GenerateAlphaMaps(hMask))
        return qelReportFailure(kImp7Caller, "cannot convert material map to alpha maps");

    const std::string stem = fs::path(Slashes(path)).filename().string();
    // The name is cut at its first dot, not its last: "isle.v2.ter" looks for "isle_basetex.dds".
    // A name without a dot is used whole.
    const fs::path texture = fs::path(terFolder) / (stem.substr(0, stem.find('.')) + "_basetex.dds");
    std::error_code ec;
    if (!fs::is_regular_file(texture, ec))
    {
        qelWriteToLog("M4TRio_ZevoveDAV::ImportTER7 warning:\r\n - texture not found at '" + texture.string() + "'");
        // Still a success: the heights, layers and alpha maps are already in the project, and the
        // texture is an extra. The failures below are reported but return true for the same
        // reason.
        return true;
    }
    qelWriteToLog("M4TRio_ZevoveDAV::ImportTER7 report:\r\n - loading texture from '" + texture.string() + "'");
    const qelVar hTX = qproj_GetOrCreateMap("TX");
    if (!hTX)
    {
        qelReportFailure(kImp7Caller, "can neither get nor create texture map");
        return true;
    }
    if (qmap_GetWidth(hTX) > 0)
        qmap_Free(hTX);
    const qelVar hFormat = qformat_GetFormatByExt("TX", qMapType_RGB, "dds");
    // Ready only when it holds the texture.
    if (hFormat && qmap_LoadFile(hTX, texture.string().c_str(), qMapType_RGB, hFormat, true, true))
        qmap_SetFlag(hTX, qMapFlag_IsReady, true);
    else
        qelReportError("M4TRio_ZevoveDAV::ImportTER7 report:\r\n - error loading texture from '" + texture.string() +
                       "'");
    return true;
}
} // namespace M4TRio_ZevoveDAV
