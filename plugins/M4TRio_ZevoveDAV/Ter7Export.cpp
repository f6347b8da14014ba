/*
 * Writes one square window of the project's heightfield and material mask as a terrain file, with
 * a base texture and the game's materials file where they apply. Settings, maps and layer names
 * are checked before the output is opened. The head, heights, mask bytes and name records then
 * pass through Ter7Stream in that order, which is the order of the file. Texture and materials
 * follow only after the commit, so a failure there returns false although the new terrain file is
 * already in place. In Flags, 1 asks for the materials, 2 keeps the progress box hidden and 4
 * marks a split terrain.
 */
#include "Ter7Export.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "T3DMask.h"
#include "T3DMaterials.h"
#include "Ter7File.h"
#include "TerExportText.h"
#include "TerHeight.h"
#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"
#include "sdk/qelFormat.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
constexpr const char* kTer7Prefix = "M4TRio_ZevoveDAV::ExportTER7";

// Brings a path to one separator, so later steps such as trimming the end of the texture folder
// need to look for '/' only.
std::string Ter7Slashes(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// A drive prefix counts even without a slash after it, so "C:art" is absolute here too. The cast
// matters because std::isalpha is undefined for negative char values.
bool Ter7LooksAbsolute(const std::string& text)
{
    return (!text.empty() && (text[0] == '/' || text[0] == '\\')) ||
           (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':');
}

// The base texture of the block: through the area exporter when the
// rectangle already has power-of-two sides, else copied, resized and saved.
bool Ter7BaseTexture(qelVar hTX, int32_t t, const std::string& path, int32_t x0, int32_t y0, int32_t n,
                     uint32_t flags, int32_t& outWidth)
{
    const int32_t sx0 = t * x0;
    const int32_t sy0 = t * y0;
    // The span is the distance from first to last texture pixel, both included. A split terrain
    // ends on the pixel of the last shared sample: with t = 2 and n = 512 that is 1022, so 1023
    // pixels, while an unsplit one takes 1024. With t = 1 both give 512.
    const int32_t span = (flags & 4u) ? t * (n - 1) : t * n - 1;
    const int32_t sx1 = sx0 + span;
    const int32_t sy1 = sy0 + span;
    const int32_t nx = sx1 - sx0 + 1;
    const int32_t ny = sy1 - sy0 + 1;
    const int32_t onx = ter::NearestPowerOfTwo(nx);
    const int32_t ony = ter::NearestPowerOfTwo(ny);
    // Set before the export is tried, so the caller sees the width even when a later step fails.
    outWidth = onx;
    const qelVar hFormat = qformat_GetFormatByExt("TX", qMapType_RGB, "dds");
    if (!hFormat)
        return qelReportFailure(kTer7Prefix, "cannot get DDS format codec");
    char text[1024];
    std::snprintf(text, sizeof(text),
                  " report:\r\n - exporting texture '%s'\r\n - source x=%d...%d (nx=%d), y=%d..%d (ny=%d)\r\n - "
                  "output nx = %d, ny = %d",
                  path.c_str(), sx0, sx1, nx, sy0, sy1, ny, onx, ony);
    qelWriteToLog(std::string(kTer7Prefix) + text);
    if (nx == onx && ny == ony)
    {
        CqFunc exportArea;
        if (!exportArea.GetFunc("map.ExportArea"))
            return qelReportFailure(kTer7Prefix, "cannot get export area function handle");
        // The arguments go in by position: map, path, format, then first and last x and first and
        // last y. The last values are included, which is why sx1 and sy1 are passed and not the
        // sizes.
        const bool set = exportArea.SetArgValue(0, qVarID_hvar, &hTX) && exportArea.SetArgText(1, path.c_str()) &&
                         exportArea.SetArgValue(2, qVarID_hvar, &hFormat) &&
                         exportArea.SetArgValue(3, qVarID_int, &sx0) && exportArea.SetArgValue(4, qVarID_int, &sx1) &&
                         exportArea.SetArgValue(5, qVarID_int, &sy0) && exportArea.SetArgValue(6, qVarID_int, &sy1);
        // Starts as false, so success needs both a call that ran and a result of true.
        bool done = false;
        if (!set || !exportArea.Execute() || !exportArea.rval.GetValueEx(qVarID_bool, &done) || !done)
            return qelReportFailure(kTer7Prefix, "failed to export texture tile as DDS");
        return true;
    }
    CqMap area;
    if (!area.GetHandle() || !qmap_Init(area.GetHandle(), nx, ny, qMapType_RGB, qmap_GetHorizScale(hTX), false) ||
        !qCalc_map_CopyArea(hTX, sx0, sy0, nx, ny, area.GetHandle(), 0, 0, 0))
        return qelReportFailure(kTer7Prefix, "cannot copy texture tile area");
    // Resized into a map of its own: an in-place resize would need a working
    // copy in the project's tile format.
    CqMap resized;
    if (!resized.GetHandle() ||
        !qmap_Init(resized.GetHandle(), onx, ony, qMapType_RGB, qmap_GetHorizScale(hTX), false) ||
        !qCalc_map_Resize(area.GetHandle(), resized.GetHandle(), onx, ony, 0))
        return qelReportFailure(kTer7Prefix, "cannot resize texture tile area");
    if (!resized.SaveFile(path.c_str(), hFormat, false, true))
        return qelReportFailure(kTer7Prefix, "export failed for texture tile");
    return true;
}

// The file's samples, streamed a row at a time into the file that replaces
// FileName only when it is complete.
class Ter7Stream
{
  public:
    bool Open(const std::string& path) { return m_File.Open(path, m_Error); }
    // Heights arrive two bytes at a time, so they are gathered and written once 65536 bytes are
    // waiting. True may only mean buffered; a write error can surface in a later Put or in Commit.
    bool Put(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const char*>(data);
        m_Buffer.insert(m_Buffer.end(), bytes, bytes + size);
        return m_Buffer.size() < (1u << 16) || Flush();
    }
    bool Flush()
    {
        const bool ok = m_Buffer.empty() || m_File.Write(m_Buffer.data(), m_Buffer.size(), m_Error);
        // Cleared after a failed write as well, so those bytes are not tried again and the caller
        // has to give up the file.
        m_Buffer.clear();
        return ok;
    }
    // The last partial buffer must reach the file before it replaces the old one; if that write
    // fails, the replacement is not attempted.
    bool Commit() { return Flush() && m_File.Commit(false, m_Error); }

  private:
    platform::ReplacingFile m_File;
    std::vector<char> m_Buffer;
    int m_Error = 0;
};
} // namespace

// Exports samples x0 to x0 + TileSize - 1, and likewise for y. baseTextureWidth is written only
// when a base texture is exported; otherwise the caller's value remains.
bool ExportTER7(const std::string& FileName, const std::string& TexDir, int32_t x0, int32_t y0, int32_t TileSize,
                int32_t& baseTextureWidth, float zOffset, float zScale, uint32_t Flags)
{
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return qelReportFailure(kTer7Prefix, "cannot get heightfield");
    if (qmap_GetMapType(hHF) != qMapType_HF)
        return qelReportFailure(kTer7Prefix, "heightfield is not initialised");
    if (!ter::IsPowerOfTwo(TileSize))
        return qelReportFailure(kTer7Prefix, "heightfield size is not a power of two");
    const int32_t n = TileSize;

    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
        return qelReportFailure(kTer7Prefix, "cannot attach presets list");
    const qelVar hGameDir = local.GetItemA("Plugins.M4TRio_ZevoveDAV.v7.GameDir");
    if (!hGameDir || qvar_GetTypeID(hGameDir) != qVarID_string)
        return qelReportFailure(kTer7Prefix, "cannot get game directory");
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    const std::string gameDir = Ter7Slashes(qstr_GetText(hGameDir) ? qstr_GetText(hGameDir) : "");

    // Heights outside the file's range are clamped, at either end.
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    if (!qmap_GetMinMaxAlt(hHF, &minAlt, &maxAlt))
        minAlt = maxAlt = 0.0f;
    // The file counts in 1/32 steps up to 65535, about 2047.97 units. With offset 0 and scale 1, a
    // peak of 2048 gives 65536 and brings the warning. The range is that of the whole heightfield,
    // so one tile can warn about a peak outside its window; the export goes on either way.
    const float lo = (minAlt + zOffset) * zScale * 32.0f;
    const float hi = (maxAlt + zOffset) * zScale * 32.0f;
    if (hi > 65535.0f || lo < 0.0f)
        qelReportError(std::string(kTer7Prefix) +
                       ter::HeightClampWarning(static_cast<double>(maxAlt) - minAlt, lo, hi));

    const qelVar hTX = qproj_GetMap("TX");
    if (!hTX)
        return qelReportFailure(kTer7Prefix, "cannot get texture");
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(kTer7Prefix, "cannot get project settings");
    bool genAlpha = false;
    settings.GetItemValueA("Ops.GenAlpha", qVarID_bool, &genAlpha);
    if (!genAlpha)
        return qelReportFailure(kTer7Prefix, "alpha maps are not available");
    int32_t perImage = 0;
    int32_t hiRes = 0;
    int32_t layers = 0;
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &perImage);
    settings.GetItemValueA("Alpha.HiResRatio", qVarID_int, &hiRes);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &layers);
    if (hiRes != 1)
        return qelReportFailure(kTer7Prefix, "Torque TER files do not support high-resolution alpha maps.");
    if (layers < 1)
        return qelReportFailure(kTer7Prefix, "invalid AlphaLayerCount");
    if (layers > 254)
        return qelReportFailure(kTer7Prefix, "Torque TER files for T3D do not support more than 254 materials.");
    // This must come before the name loop, which divides by perImage.
    if (AlphaMapType(perImage) == 0)
        return qelReportFailure(kTer7Prefix, "invalid nAlphasPerImage (" + std::to_string(perImage) + "); alpha images hold 1, 3 or 4 layers");
    const qelVar hImages = settings.GetItemA("Alpha.Images");
    if (!hImages || qvar_GetTypeID(hImages) != qVarID_varlist)
        return qelReportFailure(kTer7Prefix, "cannot get alpha map settings");

    int32_t t = 0;
    // An unsuitable texture does not fail the export; it only leaves out the base texture. Ratio
    // and texture size must agree, as 4096 samples with t = 4 need 16384 pixels, and the product
    // is taken in 64 bits so that it cannot overflow.
    const bool withTexture = settings.GetItemValueA("TX.TX_in_HF", qVarID_int, &t) && t > 0 &&
                             qmap_GetMapType(hTX) == qMapType_RGB &&
                             qmap_GetWidth(hTX) == static_cast<int64_t>(qmap_GetWidth(hHF)) * t &&
                             qmap_GetHeight(hTX) == static_cast<int64_t>(qmap_GetHeight(hHF)) * t;

    if (FileName.empty())
        return qelReportFailure(kTer7Prefix, "zero-length file name");
    // Made absolute first, because a bare name such as "hill.ter" has an empty parent path.
    const fs::path fileDir = fs::absolute(fs::path(Ter7Slashes(FileName))).parent_path();
    if (fileDir.empty())
        return qelReportFailure(kTer7Prefix, "cannot get file directory");
    if (TexDir.empty())
        return qelReportFailure(kTer7Prefix, "zero-length texture path");
    std::string texDir = Ter7Slashes(TexDir);
    // A lone "/" is kept so that the absolute check below still rejects it; trimmed to nothing, it
    // would pass as the file's own folder.
    while (texDir.size() > 1 && texDir.back() == '/')
        texDir.pop_back();
    if (Ter7LooksAbsolute(texDir))
        return qelReportFailure(kTer7Prefix, "texture path entered is absolute; must be relative!");
    // Relative to the terrain file, with ".." resolved in the text alone: "../art" beside
    // "game/levels" gives "game/art".
    const fs::path textureFolder = (fileDir / texDir).lexically_normal();
    std::error_code ec;
    // The folder is needed only for the materials. It is tested first because create_directories
    // also returns false when the folder already exists.
    if ((Flags & 1u) && !fs::is_directory(textureFolder, ec) && !fs::create_directories(textureFolder, ec))
        return qelReportFailure(kTer7Prefix, "cannot create output texture directory");

    const qelVar hMask = qproj_GetMap("T3D-MaterialMask");
    if (!hMask || qmap_GetWidth(hMask) == 0)
        return qelReportFailure(kTer7Prefix, "material map is not initialised");
    // Both maps are read with the same x and y, so their sizes have to match.
    if (qmap_GetWidth(hMask) != qmap_GetWidth(hHF) || qmap_GetHeight(hMask) != qmap_GetHeight(hHF))
        return qelReportFailure(kTer7Prefix, "material map is incorrect size");
    // Each mask pixel is read into a single uint8_t below, which fits no wider map type.
    if (qmap_GetMapType(hMask) != qMapType_Byte)
        return qelReportFailure(kTer7Prefix, "material map is not a byte map");

    // The names first: a name that cannot be written stops the export
    // before the file is begun.
    std::vector<std::string> names;
    for (int i = 0; i < layers; ++i)
    {
        // Layers are stored in groups: with 4 per image, layer 6 is slot 2 of image 1.
        const qelVar hImage = qlist_GetItemI(hImages, i / perImage);
        if (!hImage)
            return qelReportFailure(kTer7Prefix, "cannot get alpha image item");
        const qelVar hLayer = qlist_GetItemI(hImage, i % perImage);
        if (!hLayer)
            return qelReportFailure(kTer7Prefix, "cannot get alpha layer item");
        const qelVar hName = qlist_GetItemA(hLayer, "T3D-MtlName");
        if (!hName || qvar_GetTypeID(hName) != qVarID_string)
            return qelReportFailure(kTer7Prefix, "cannot get T3D material filename");
        names.emplace_back(qstr_GetText(hName) ? qstr_GetText(hName) : "");
    }
    std::string nameRecords;
    std::string reason;
    // Built now but written last, after both maps.
    if (!ter::Ter7NameRecords(names, nameRecords, reason))
        return qelReportFailure(kTer7Prefix, reason);

    Ter7Stream out;
    if (!out.Open(FileName))
        return qelReportFailure(kTer7Prefix, "cannot open file '" + FileName + "' for writing");
    qelWriteToLog("M4TRio_ZevoveDAV is writing file '" + FileName + "'");
    const std::string head = ter::Ter7Head(n);
    if (!out.Put(head.data(), head.size()))
        return qelReportFailure(kTer7Prefix, "cannot write terrain size");

    const bool quiet = (Flags & 2u) != 0;
    CqProgBox box;
    if (!quiet)
        box.ShowWnd(5);
    qprogbox_SetTitle(box.GetHandle(), "Saving heightfield");
    // Two passes of n * n pixels, counted in 64 bits; for n = 1024 the total is 2097152.
    const int64_t total = 2 * static_cast<int64_t>(n) * n;
    int64_t done = 0;
    // Both maps are written over the window row by row; the progress box
    // moves along both and an abort stops at the next row.
    const auto writeWindow = [&](const auto& writePixel)
    {
        for (int32_t y = y0; y < y0 + n; ++y)
        {
            // Asked once per row, not per pixel. The counter is not reset between the passes, so
            // the bar stands at half when the heights are done.
            if (!quiet && !qprogbox_SetProgress(box.GetHandle(), done, total))
                return qelReportFailure(kTer7Prefix, "operation aborted by user");
            for (int32_t x = x0; x < x0 + n; ++x, ++done)
                if (!writePixel(x, y))
                    return false;
        }
        return true;
    };
    const auto pixelText = [](int32_t x, int32_t y)
    { return "x" + std::to_string(x) + "y" + std::to_string(y); };
    qelWriteToLog("Writing heightfield");
    bool clamped = false;
    if (!writeWindow(
            [&](int32_t x, int32_t y)
            {
                float h = 0.0f;
                if (!qmap_GetPixel(hHF, x, y, &h))
                    return qelReportFailure(kTer7Prefix, "cannot get heightfield pixel " + pixelText(x, y));
                const uint16_t v = ter::EncodeHeight(h, zOffset, zScale, clamped);
                // Low byte first, whatever the byte order of the machine: 1000, or 0x03E8, is
                // written as E8 03.
                const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF),
                                                static_cast<unsigned char>(v >> 8)};
                return out.Put(bytes, 2) || qelReportFailure(kTer7Prefix, "cannot write heightfield value");
            }))
        return false;
    qelWriteToLog("Writing material map");
    qprogbox_SetTitle(box.GetHandle(), "Saving material map");
    // Runs only after all heights are written, since the file holds the two maps one after the
    // other and not interleaved.
    if (!writeWindow(
            [&](int32_t x, int32_t y)
            {
                uint8_t v = 0;
                if (!qmap_GetPixel(hMask, x, y, &v))
                    return qelReportFailure(kTer7Prefix, "cannot get material map pixel " + pixelText(x, y));
                return out.Put(&v, 1) || qelReportFailure(kTer7Prefix, "cannot write material map value");
            }))
        return false;
    if (!quiet)
        qprogbox_HideWnd(box.GetHandle());
    if (!out.Put(nameRecords.data(), nameRecords.size()))
        return qelReportFailure(kTer7Prefix, "cannot write material count");
    // Every return before this point leaves the stream uncommitted, so the file of that name is
    // not replaced by a partial one.
    if (!out.Commit())
        return qelReportFailure(kTer7Prefix, "cannot write file '" + FileName + "'");

    if (withTexture)
    {
        const std::string name = fs::path(Ter7Slashes(FileName)).filename().string();
        // Cut at the first dot, so "hill.v1.ter" gives "hill_basetex.dds". It goes beside the
        // terrain file, not into TexDir.
        const std::string stem = name.substr(0, name.find('.'));
        const std::string path = (fileDir / (stem + "_basetex.dds")).string();
        if (!Ter7BaseTexture(hTX, t, path, x0, y0, n, Flags, baseTextureWidth))
            return false;
    }
    if (Flags & 1u)
    {
        const qelVar hList = settings.GetItemA("T3D.MaterialList");
        if (!hList || qvar_GetTypeID(hList) != qVarID_varlist)
            return qelReportFailure(kTer7Prefix, "cannot get 'T3D.MaterialList'");
        const std::string csPath = (fs::path(gameDir) / "art" / "terrains" / "materials.cs").string();
        // This can merge with an existing file and ask the user, so a cancelled question makes the
        // export return false with the terrain file already written.
        if (!SaveMaterialCS(hList, csPath, gameDir, textureFolder.string()))
            return qelReportFailure(kTer7Prefix, "cannot save material CS");
    }
    return true;
}
} // namespace M4TRio_ZevoveDAV
