// Metal: the metal map imported from an image, or built from the painted
// patch mask with the patch pictures stamped into the texture.
#include <cstdio>

#include "SpringPlugin.h"

namespace spring
{
namespace
{
// Raw room for one pixel as qmap_GetPixel hands it over, zeroed so that no byte is read unset. The
// code below touches only the first three bytes itself and passes the rest on unchanged.
struct MetalPixel
{
    alignas(8) std::uint8_t Bytes[64] = {};
};

// Builds the script text that stamps one picture into the texture. The picture is named, not
// passed: "2", 320, 64, 11 ends the line in "&Spring.MetalPatchList.2 320 64 11", so the item must
// already sit in the shared list under that name. Text past 199 characters would be cut off.
std::string OverlayLine(const char* overlay, int x, int y, unsigned flags)
{
    char line[200];
    std::snprintf(line, sizeof(line), "QelImage.Overlay <GetMap \"TX\"> &Spring.MetalPatchList.%s %d %d %u", overlay,
                  x, y, flags);
    return line;
}

// Runs one overlay line; the script's bool result.
bool RunOverlay(const std::string& line)
{
    CqVar result;
    bool ok = false;
    // The chain stops at the first step that fails. A script that runs but answers false counts as
    // a failure too, which is why ok starts as false.
    return result.Create(qVarID_bool) && qscript_Execute("qs", line.c_str(), result.GetHandle()) &&
           result.GetValueEx(qVarID_bool, &ok) && ok;
}

// The patch picture shaded by the light map into "WorkMap" (the light map's
// colour at each texture pixel under the picture scales its colour).
bool ShadePatch(qelVar hShared, int kind, int X, int Y, qelVar hLM, int g)
{
    const char* op = "M4TRio_Spring::ExtExtApplyMetalPatches";
    qelVar hPatch = qlist_GetItemA(hShared, std::to_string(kind).c_str());
    if (!hPatch)
        return qelReportFailure(op, "cannot get overlay (LM case)");
    qelVar hWork = qlist_GetItemA(hShared, "WorkMap");
    const int pw = qmap_GetWidth(hPatch), ph = qmap_GetHeight(hPatch);
    // The work map is kept from stamp to stamp and freed only when the next picture has another
    // size; the check below then sets it up again.
    if (hWork && qmap_GetMapType(hWork) != 0 && (qmap_GetWidth(hWork) != pw || qmap_GetHeight(hWork) != ph))
        qmap_Free(hWork);
    // The overlay reads the work map as RGBA, so it is one.
    if (!hWork || (qmap_GetMapType(hWork) == 0 && !qmap_Init(hWork, pw, ph, qMapType_RGBA, 1.0f, false)))
        return qelReportFailure(op, "cannot initialise WorkMap (LM case)");
    for (int k = 0; k < ph; ++k)
        for (int l = 0; l < pw; ++l)
        {
            MetalPixel pixel;
            if (!qmap_GetPixel(hPatch, l, k, pixel.Bytes))
                return qelReportFailure(op, "cannot get qOverlay pixel");
            // The picture is centred on the stamp: with pw 64 and X 320, column 0 falls on texture
            // column 288. Near the border these positions can lie outside the texture.
            const int tx = X - pw / 2 + l, ty = Y - ph / 2 + k;
            MetalPixel light;
            bool lit = false;
            // With g 4, texture column 10 reads the light map at 2.5, between two pixels, so it is
            // interpolated. With g -2 it reads column 20 directly.
            if (g == 1)
                lit = qmap_GetPixel(hLM, tx, ty, light.Bytes);
            else if (g >= 2)
                lit = qmap_LinInterp(hLM, static_cast<double>(tx) / g, static_cast<double>(ty) / g, light.Bytes);
            else
                lit = qmap_GetPixel(hLM, -g * tx, -g * ty, light.Bytes);
            // Where no light can be read, the pixel keeps its own colour. Only the three colour
            // bytes are scaled, so the alpha the overlay blends by survives: 200 under light 128
            // becomes 200 * 128 / 255 = 100.
            if (lit)
                for (int c = 0; c < 3; ++c)
                    pixel.Bytes[c] = static_cast<std::uint8_t>(pixel.Bytes[c] * light.Bytes[c] / 255);
            if (!qmap_SetPixel(hWork, l, k, pixel.Bytes))
                return qelReportFailure(op, "cannot set qOverlay pixel");
        }
    return true;
}
} // namespace

void MetalPatchDefaults(int i, const std::string& resources, std::uint8_t& metal, std::uint32_t& radius,
                        std::string& texture)
{
    // The two tables are read with the same index. An i outside 0 to 3 takes the nearest entry's
    // numbers, while the texture name is built from i as given.
    static const std::uint8_t kMetal[4] = {64, 128, 192, 255};
    static const std::uint32_t kRadius[4] = {3, 3, 4, 5};
    const int k = i < 0 ? 0 : (i > 3 ? 3 : i);
    metal = kMetal[k];
    radius = kRadius[k];
    texture = resources + "/Spring/Metal/metal" + std::to_string(i) + "-alpha.png";
}

// Returns true on each path, also after a cancelled file box or a reported failure, so the caller
// cannot tell from the result whether a map was loaded.
bool ImportMetalUI()
{
    const char* op = "M4TRio_Spring::ExtImportMetalUI";
    std::string path;
    if (!PickFile(true, "", "8-bit image files|*.png;*.bmp;*.tga|All files (*.*)|*.*|", "png", path))
        return true;
    qelVar hMap = qproj_GetOrCreateMap("Spring-Metal");
    if (!hMap)
    {
        qelReportFailure(op, "cannot get nor create metal map.");
        return true;
    }
    // The old content goes before the file is read, so a failed load does not bring the earlier
    // metal map back.
    qmap_Free(hMap);
    CqStr ext;
    (void)qfile_GetExt(path.c_str(), ext.GetHandle()); // a name without an ending leaves it empty
    std::string extension = ext.GetText() ? ext.GetText() : "";
    // The format is looked up by the bare ending, "png" rather than ".png".
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    qelVar hFormat = qformat_GetFormatByExt(nullptr, qMapType_RGB, extension.c_str());
    if (!qmap_LoadFile(hMap, path.c_str(), qMapType_Byte, hFormat, false, true))
    {
        qelReportFailure(op, "cannot load map file (note: it should be an 8-bit greyscale image).");
        return true;
    }
    qmap_SetFlag(hMap, kMapFlagReady, true);
    qview_ShowMap("Spring-Metal");
    return true;
}

// Runs in a fixed order: settings, patch pictures, input maps, busy flags, then one pass over the
// stamps that changes the texture and an in-memory metal layer together. The metal layer reaches
// its map only after that pass. A cancelled settings dialog or an empty input map ends the command
// with true.
bool ApplyMetalPatches()
{
    const char* op = "M4TRio_Spring::ExtApplyMetalPatches";
    bool done = false;
    const char* scanOp = "M4TRio_Spring::ExtExtApplyMetalPatches";
    CqList presets;
    if (!presets.Attach(qsettings_GetPresetsList()))
        return true;
    // The dialog opens only while the project has no "Spring.Metal" settings; otherwise the stored
    // ones are used without asking.
    if (!presets.GetItemA("Spring.Metal") && RunMetalDialog() != kIDOK)
        return true;
    std::uint8_t minMetal = 0;
    if (!GetValueItem(presets.GetHandle(), "Spring.Metal.MinMetal", qVarID_byte, &minMetal))
        return qelReportFailure(op, "cannot get min metal settings");
    CqList patchList;
    qelVar hPatchList = presets.GetItemA("Spring.Metal.PatchList");
    if (!hPatchList || !patchList.Attach(hPatchList))
        return qelReportFailure(op, "cannot get metal patch settings list");

    // The pictures live in a shared variable because the overlay script finds them by name. A list
    // left over from an earlier run is emptied first, so that its items do not mix with the new
    // ones.
    qelVar hShared = qvar_GetSharedVar("Spring.MetalPatchList");
    if (hShared)
        qlist_DelAll(hShared);
    else
        hShared = qvar_CreateShared(qVarID_varlist, "Spring.MetalPatchList");
    if (!hShared)
        return qelReportFailure(op, "cannot create the shared patch list");
    // Patch pictures are RGBA, loaded through an RGBA format, which is what
    // the overlay blends by.
    qelVar hPng = qformat_GetFormatByExt(nullptr, qMapType_RGBA, "png");
    struct Patch
    {
        int Metal = 0;
        std::uint32_t Radius = 5;
    };
    std::vector<Patch> patches;
    for (int i = 0; i < patchList.nItems(); ++i)
    {
        qelVar hItem = patchList.GetItemI(i);
        // Items are named by their position in the settings list. Mask value 1 therefore uses item
        // "0", and the patches vector must stay in the same order.
        qelVar hMap = qlist_CreateItem(hShared, qVarID_map, std::to_string(i).c_str());
        std::string texture;
        if (!hMap || !GetTextItem(hItem, "PatchTexture", texture) ||
            !qmap_LoadFile(hMap, texture.c_str(), qMapType_RGBA, hPng, false, false))
            return qelReportFailure(op, "cannot load patch texture");
        Patch patch;
        std::uint8_t metal = 0;
        if (GetValueItem(hItem, "PatchMetal", qVarID_byte, &metal))
            patch.Metal = metal;
        GetValueItem(hItem, "PatchRadius", qVarID_uint, &patch.Radius);
        patches.push_back(patch);
    }
    bool useLM = false;
    GetValueItem(qproj_GetSettingsList(), "TX.UseLM", qVarID_bool, &useLM);
    // Only an empty item is made here; ShadePatch gives it its size once the first picture is
    // known.
    if (useLM)
        qlist_CreateItem(hShared, qVarID_map, "WorkMap");

    const qelVar hTX = SpringInputMap(op, "TX", "texture map",
                                      {"Texture map is not initialised!", kMB_ICONERROR, false}, done);
    if (!hTX)
        return done;
    qelVar hLM = nullptr;
    int g = 1;
    if (useLM)
    {
        hLM = SpringInputMap(op, "LM", "light map", {"Light map is not initialised!", kMB_ICONERROR, false},
                             done);
        if (!hLM)
            return done;
        // The ratio keeps its direction in its sign. A texture 4096 wide over a light map 1024
        // wide gives 4; a texture 1024 wide over a light map 2048 wide divides to 0, and the
        // second step makes it -2.
        g = qmap_GetWidth(hTX) / qmap_GetWidth(hLM);
        if (g < 1)
            g = -(qmap_GetWidth(hLM) / qmap_GetWidth(hTX));
    }
    qelVar hMask = qproj_GetMap("Spring-MetalPatches");
    if (!hMask)
        return qelReportFailure(op, "cannot get metal mask map");
    qelVar hMetal = qproj_GetMap("Spring-Metal");
    if (!hMetal)
        return qelReportFailure(op, "cannot get metal map");
    // Metal, texture and mask are claimed one after the other. A claim that fails must give back
    // those already taken, or these maps would stay busy after the command ends.
    if (qmap_GetBusyFlag(hMetal) || !qmap_SetBusyFlag(hMetal, true))
        return qelReportFailure(scanOp, "metal map is busy");
    ByteLayer metal;
    metal.Width = qmap_GetWidth(hMetal);
    metal.Height = qmap_GetHeight(hMetal);
    // The metal map is rebuilt from the minimum rather than added to. DrawMetalDisc only ever
    // raises pixels, so old content would otherwise show through.
    metal.Pixels.assign(static_cast<size_t>(metal.Width) * metal.Height, minMetal);
    if (qmap_GetBusyFlag(hTX) || !qmap_SetBusyFlag(hTX, true))
    {
        qmap_SetBusyFlag(hMetal, false);
        return qelReportFailure(scanOp, "texture map is busy");
    }
    if (qmap_GetBusyFlag(hMask) || !qmap_SetBusyFlag(hMask, true))
    {
        qmap_SetBusyFlag(hMetal, false);
        qmap_SetBusyFlag(hTX, false);
        return qelReportFailure(scanOp, "metal mask map is busy");
    }

    ByteLayer mask;
    ReadByteLayer(hMask, mask);
    const int wm = mask.Width, hm = mask.Height;
    // Texture pixels per mask pixel; the test keeps an empty mask from dividing by zero.
    const int J = wm > 0 ? qmap_GetWidth(hTX) / wm : 0;
    CqRandom random(FreshSeed());
    const std::vector<PatchStamp> stamps = ScanMetalMask(mask, J, random);
    bool error = false;
    {
        CqProgBox box;
        if (box.Create())
        {
            qprogbox_SetTitle(box.GetHandle(), "Applying metal patches");
            box.ShowWnd(5);
        }
        for (const PatchStamp& stamp : stamps)
        {
            const int kind = stamp.Value - 1;
            if (!useLM)
            {
                if (!RunOverlay(OverlayLine(std::to_string(kind).c_str(), stamp.TexX, stamp.TexY, stamp.Flags)))
                {
                    qelReportFailure(scanOp, "overlay failed");
                    error = true;
                }
            }
            else if (!ShadePatch(hShared, kind, stamp.TexX, stamp.TexY, hLM, g))
                error = true; // reported by the shading
            else if (!RunOverlay(OverlayLine("WorkMap", stamp.TexX, stamp.TexY, stamp.Flags)))
            {
                qelReportFailure(scanOp, "overlay failed (LM case)");
                error = true;
            }
            // The first failure ends the pass, but the discs drawn so far are still written below,
            // since their pictures are already in the texture.
            if (error)
                break;
            const Patch patch = static_cast<size_t>(kind) < patches.size() ? patches[kind] : Patch{};
            // Scales the mask position to the metal map, multiplying first so the division loses
            // less: column 10 of a 256 wide mask lands on column 20 of a 512 wide metal map.
            const int cx = metal.Width * stamp.MaskX / wm, cy = metal.Height * stamp.MaskY / hm;
            DrawMetalDisc(metal.Pixels, metal.Width, metal.Height, cx, cy, patch.Radius, patch.Metal, minMetal);
            // The share of the mask passed so far in row order, which is the order of the stamps.
            // It is counted in 64 bits so that large masks do not overflow.
            const int64_t done = static_cast<int64_t>(stamp.MaskY) * wm + stamp.MaskX;
            const int64_t total = static_cast<int64_t>(wm) * hm;
            (void)qprogbox_SetProgress(box.GetHandle(), done, total); // progress only: no Cancel here
        }
    }
    if (!WriteByteLayer(hMetal, metal))
    {
        qelReportFailure(scanOp, "cannot write the metal map");
        error = true;
    }
    qmap_SetBusyFlag(hMask, false);
    qmap_SetBusyFlag(hMetal, false);
    qmap_SetBusyFlag(hTX, false);
    qvar_Delete(&hShared);
    // Both maps are marked even after an error, because some patches may already have changed
    // them.
    qmap_SetFlag(hMetal, kMapFlagModified, true);
    qmap_SetFlag(hTX, kMapFlagModified, true);
    if (error)
        return false;
    qview_ShowMap("Spring-Metal");
    SetOpFlag("Spring_GenMetalPatches", true);
    return true;
}
} // namespace spring
