/*
 * Converts between the project's alpha maps and a single material mask whose pixels hold layer
 * numbers. GenerateMtlMask picks the strongest layer at each pixel, and GenerateAlphaMaps goes the
 * other way by setting that layer's channel to 255. Both read the same project settings and number
 * layers straight through the images, PerImage to each. A round trip does not restore blended
 * layers, because the mask keeps only the winner.
 */
#include "T3DMask.h"

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace M4TRio_ZevoveDAV
{
namespace
{
struct MaskAlphaSettings
{
    int32_t PerImage = 0;
    int32_t HiRes = 0;
    int32_t ImageCount = 0;
    int32_t LayerCount = 0;
};

// Reads without judging the values; callers follow with MaskCheckSettings before they divide by
// PerImage or use ImageCount as a size.
bool MaskReadSettings(const char* op, MaskAlphaSettings& s)
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(op, "cannot get project settings");
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &s.PerImage);
    settings.GetItemValueA("Alpha.HiResRatio", qVarID_int, &s.HiRes);
    settings.GetItemValueA("Alpha.ImageCount", qVarID_int, &s.ImageCount);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &s.LayerCount);
    return true;
}

// The checks both directions share.
bool MaskCheckSettings(const char* op, const MaskAlphaSettings& s)
{
    if (s.HiRes != 1)
        return qelReportFailure(op, "high-res alpha maps are not supported here");
    if (s.LayerCount <= 0)
        return qelReportFailure(op, "invalid AlphaLayerCount");
    // Rules out 0 and other unsupported counts, so the divisions by PerImage in GenerateAlphaMaps
    // have a valid divisor.
    if (AlphaMapType(s.PerImage) == 0)
        return qelReportFailure(op, "invalid nAlphasPerImage (" + std::to_string(s.PerImage) +
                                "); alpha images hold 1, 3 or 4 layers");
    if (s.ImageCount < 0)
        return qelReportFailure(op, "invalid AlphaImageCount");
    return true;
}

// Map names count from 1 while the image vectors count from 0, so images[0] is "Alpha_1".
std::string AlphaName(int number)
{
    return "Alpha_" + std::to_string(number);
}
} // namespace

// 0 means that no map type fits the count; the callers here and in the export test for it before
// using the result.
int AlphaMapType(int alphasPerImage)
{
    switch (alphasPerImage)
    {
    case 1: return qMapType_Byte;
    case 3: return qMapType_RGB;
    case 4: return qMapType_RGBA;
    default: return 0;
    }
}

// Replaces the contents of hMask with a byte map the size of the heightfield. The alpha maps are
// read at the same x and y, so they must cover that size, or the pixel read fails and ends the
// run.
bool GenerateMtlMask(qelVar hMask)
{
    const char* op = "M4TRio_ZevoveDAV::GenerateMtlMask";
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(op, "cannot get project settings");
    bool genAlpha = false;
    settings.GetItemValueA("Ops.GenAlpha", qVarID_bool, &genAlpha);
    if (!genAlpha)
    {
        qapp_MessageBox("The alpha maps are not available.", platform::MB_ICONERROR);
        return true;
    }
    MaskAlphaSettings s;
    if (!MaskReadSettings(op, s))
        return false;
    if (s.HiRes != 1)
        return qelReportFailure(op, "high-res alpha maps are not supported here");
    if (s.LayerCount <= 0)
        return qelReportFailure(op, "invalid AlphaLayerCount");
    // Layer numbers are stored in one byte, so the highest possible value here is 253.
    if (s.LayerCount > 254)
        return qelReportFailure(op, "alpha count exceeds limit of 254");
    if (!MaskCheckSettings(op, s))
        return false;
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return qelReportFailure(op, "cannot get heightfield");
    if (qmap_GetMapType(hHF) != qMapType_HF)
        return qelReportFailure(op, "heightfield not initialised");
    const int32_t nx = qmap_GetWidth(hHF);
    const int32_t ny = qmap_GetHeight(hHF);
    if (!hMask)
        return qelReportFailure(op, "invalid mask handle");
    // Old pixels are freed before the map is set up again. The product is taken in 64 bits so that
    // large sides cannot overflow it.
    if (static_cast<int64_t>(qmap_GetWidth(hMask)) * qmap_GetHeight(hMask) > 0)
        qmap_Free(hMask);
    if (!qmap_Init(hMask, nx, ny, qMapType_Byte, qmap_GetHorizScale(hHF), false))
        return qelReportFailure(op, "cannot export material map is initialised as wrong type or size!");

    // Each image is read into a buffer of its own pixel size, and only an
    // image of the type its layer count calls for is read at all.
    std::vector<qelVar> images(static_cast<std::size_t>(s.ImageCount));
    for (int n = 1; n <= s.ImageCount; ++n)
    {
        images[n - 1] = qproj_GetMap(AlphaName(n).c_str());
        // Bounds the pixel size to what the 4-byte buffer below can take. A missing image passes
        // this test and is reported when its first pixel is wanted.
        if (images[n - 1] && qmap_GetMapType(images[n - 1]) != AlphaMapType(s.PerImage))
            return qelReportFailure(op, "alpha map '" + AlphaName(n) + "' is not of the type its " +
                                    std::to_string(s.PerImage) + " layers call for");
    }
    CqProgBox box;
    qprogbox_SetTitle(box.GetHandle(), "Generating T3D material map");
    box.ShowWnd(5);
    uint8_t pixel[4] = {};
    for (int32_t y = 0; y < ny; ++y)
    {
        if (!qprogbox_SetProgress(box.GetHandle(), y, ny))
            return qelReportFailure(op, "calculation aborted by user");
        for (int32_t x = 0; x < nx; ++x)
        {
            // Starting at 0 with a strict comparison, a tie goes to the lower layer and a pixel
            // with no weight gets layer 0. The values 10, 200, 200, 5 give layer 1.
            uint32_t best = 0;
            uint8_t bestLayer = 0;
            int layer = 0;
            for (int k = 0; k < s.ImageCount; ++k)
            {
                if (!images[k] || !qmap_GetPixel(images[k], x, y, pixel))
                    return qelReportFailure(op, "cannot get alpha map pixel");
                // The second bound stops at the last real layer in a partly used image. With 6
                // layers and 4 per image, image 1 has 6 - 4 = 2 valid channels; layer keeps
                // counting across images.
                for (int c = 0; c < s.PerImage && c < s.LayerCount - k * s.PerImage; ++c, ++layer)
                    if (pixel[c] > best)
                    {
                        best = pixel[c];
                        bestLayer = static_cast<uint8_t>(layer);
                    }
            }
            if (!qmap_SetPixel(hMask, x, y, &bestLayer))
                return qelReportFailure(op, "cannot set material mask pixel");
        }
    }
    // Set only after the last pixel, so a run that was aborted or failed does not mark the mask as
    // ready.
    qmap_SetFlag(hMask, qMapFlag_IsReady, true);
    qmap_SetFlag(hMask, qMapFlag_IsModified, true);
    return true;
}

// Takes the map size from the mask, not the heightfield, and sets up each alpha map anew, so
// earlier alpha data is lost even if the run is aborted later.
bool GenerateAlphaMaps(qelVar hMask)
{
    const char* op = "M4TRio_ZevoveDAV::GenerateAlphaMaps";
    MaskAlphaSettings s;
    if (!MaskReadSettings(op, s) || !MaskCheckSettings(op, s))
        return false;
    if (!hMask)
        return qelReportFailure(op, "invalid mask handle");
    const int32_t n = qmap_GetWidth(hMask);
    if (n == 0)
        return qelReportFailure(op, "mask map is not initialised");
    // One side length n serves both axes from here on, which needs a square mask; the byte type
    // matches the single byte read per pixel.
    if (qmap_GetMapType(hMask) != qMapType_Byte || qmap_GetHeight(hMask) != n)
        return qelReportFailure(op, "mask map is not a square byte map");
    const int32_t mapType = AlphaMapType(s.PerImage);
    std::vector<qelVar> images;
    for (int i = 1; i <= s.ImageCount; ++i)
    {
        const qelVar hImage = qproj_GetOrCreateMap(AlphaName(i).c_str());
        if (!hImage)
            return qelReportFailure(op, "can neither get nor create alpha map");
        if (qmap_GetWidth(hImage) > 0)
            qmap_Free(hImage);
        if (!qmap_Init(hImage, n, n, mapType, qmap_GetHorizScale(hMask), false))
            return qelReportFailure(op, "cannot initialise alpha map");
        images.push_back(hImage);
    }
    CqProgBox box;
    qprogbox_SetTitle(box.GetHandle(), "Generating alpha maps");
    box.ShowWnd(5);
    int64_t illegal = 0;
    uint8_t pixel[4] = {};
    for (int32_t y = 0; y < n; ++y)
    {
        if (!qprogbox_SetProgress(box.GetHandle(), y, n))
            return qelReportFailure(op, "calculation aborted by user");
        for (int32_t x = 0; x < n; ++x)
        {
            uint8_t v = 0;
            if (!qmap_GetPixel(hMask, x, y, &v))
                return qelReportFailure(op, "cannot get material mask pixel " + std::to_string(x) + "," + std::to_string(y));
            // The second test protects the index into images. With 10 layers, 4 per image and 2
            // images, value 9 is a legal layer but 9 / 4 = 2 lies past the last image.
            if (v >= s.LayerCount || v / s.PerImage >= s.ImageCount)
            {
                // One question for the whole mask; the rest are counted.
                if (illegal++ == 0)
                {
                    const std::string question =
                        "M4TRio_ZevoveDAV::GenerateAlphaMaps error:\r\n\r\nTER material mask pixel x" +
                        std::to_string(x) + "/y" + std::to_string(y) + " contains illegal value:\r\n - value = " +
                        std::to_string(v) + "\r\n - allowed range = 0..." + std::to_string(s.LayerCount - 1) +
                        ".\r\n\r\nContinue generating alpha maps? Pixels with illegal values are left without a "
                        "layer.";
                    qelWriteToLog(question);
                    if (qapp_MessageBox(question.c_str(), platform::MB_OKCANCEL | platform::MB_ICONWARNING) !=
                        platform::IDOK)
                        return qelReportFailure(op, "alpha map conversion aborted by user following errors");
                }
                // The alpha maps are not written at this pixel, so it keeps what qmap_Init left
                // there.
                continue;
            }
            // With 4 layers per image, mask value 6 goes to channel 2 of image 1.
            const int image = v / s.PerImage;
            const int channel = v % s.PerImage;
            // The pixel is read first because qmap_SetPixel writes all its channels; changing one
            // in the buffer keeps the others.
            if (!qmap_GetPixel(images[image], x, y, pixel))
                return qelReportFailure(op, "cannot get alpha map pixel " + std::to_string(x) + "," + std::to_string(y) +
                                        " in alpha layer " + std::to_string(channel) + "/" +
                                        std::to_string(s.PerImage) + " of image " + std::to_string(image) + "/" +
                                        std::to_string(s.ImageCount) + " (mtl pixel = " + std::to_string(v) +
                                        ", alpha layer count = " + std::to_string(s.LayerCount) + ")");
            pixel[channel] = 255;
            if (!qmap_SetPixel(images[image], x, y, pixel))
                return qelReportFailure(op, "cannot set alpha map pixel");
        }
    }
    if (illegal > 0)
        qelReportError("M4TRio_ZevoveDAV::GenerateAlphaMaps warning:\r\n - " + std::to_string(illegal) +
                       " material mask pixels held illegal values and were left without a layer");
    // Reached only when the whole mask was converted, so the maps become ready together. Clearing
    // the saved flag marks the new contents as not yet on disk.
    for (const qelVar hImage : images)
    {
        qmap_SetFlag(hImage, qMapFlag_IsReady, true);
        qmap_SetFlag(hImage, qMapFlag_IsModified, true);
        qmap_SetFlag(hImage, qMapFlag_IsSaved, false);
    }
    return true;
}
} // namespace M4TRio_ZevoveDAV
