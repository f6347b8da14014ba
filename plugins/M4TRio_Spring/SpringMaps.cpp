// The plug-in's common helpers and the Spring map layers.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

#include "SpringPlugin.h"

namespace spring
{
// Shows a box and logs both the text and the answer. The text is logged before the box opens, so
// the log already holds it while the box waits for the user.
int SpringNotify(const std::string& text, std::uint32_t style)
{
    qelWriteToLog("Notification '" + text + "' (style = " + std::to_string(style) + ")");
    const int answer = qapp_MessageBox(text.c_str(), style);
    qelWriteToLog(" - User returned " + std::to_string(answer));
    return answer;
}

std::uint64_t FreshSeed()
{
    std::random_device device;
    // Two draws fill the 64 bits. The cast must come before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The counterpart of SpringNotify that leaves no trace in the log.
int SpringShow(const std::string& text, std::uint32_t style)
{
    return qapp_MessageBox(text.c_str(), style);
}

// Changes path only when a file was chosen; after a cancel the caller's old path is intact.
bool PickFile(bool open, const std::string& name, const char* filter, const char* ext, std::string& path,
              const char* title, const std::string& folder)
{
    const std::optional<std::string> chosen =
        CqFileSel::Ask(open, name.c_str(), filter, ext, folder.c_str(), title);
    if (!chosen || chosen->empty())
        return false;
    path = *chosen;
    return true;
}

// Fetches an input map for an operation. It returns the handle if the map has pixels and leaves
// done alone. Otherwise it returns null, and done holds the result the caller should return: the
// reported failure for a missing map, true for an empty one, which the user has been told about.
qelVar SpringInputMap(const char* operation, const char* name, const char* what,
                      const SpringEmptyMapBox& empty, bool& done)
{
    const qelVar hMap = qproj_GetMap(name);
    if (!hMap)
    {
        done = qelReportFailure(operation, std::string("cannot get ") + what);
        return nullptr;
    }
    if (qmap_GetWidth(hMap) == 0)
    {
        if (empty.Logged)
            SpringNotify(empty.Text, empty.Style);
        else
            SpringShow(empty.Text, empty.Style);
        done = true;
        return nullptr;
    }
    return hMap;
}

// Goes through the host's script function, with the flag's name as argument 0 and the value as
// argument 1. A failure at any step is silent, so callers cannot tell whether the flag was set.
void SetOpFlag(const char* name, bool value)
{
    CqFunc func;
    if (func.GetFunc("project.SetOpFlag") && func.SetArgText(0, name) && func.SetArgValue(1, qVarID_bool, &value))
        func.Execute();
}

bool SetTextItem(qelVar hList, const char* path, const std::string& text)
{
    return qlist_SetItemText(hList, path, text);
}

bool GetTextItem(qelVar hList, const char* path, std::string& text)
{
    // A null list and an absent item take the same path: both hand a null variable to the reader.
    return qvar_ReadText(hList ? qlist_GetItemA(hList, path) : nullptr, text);
}

bool GetValueItem(qelVar hList, const char* path, int32_t typeId, void* pOut)
{
    return qvar_ReadAs(hList ? qlist_GetItemA(hList, path) : nullptr, typeId, pOut);
}

bool SetValueItem(qelVar hList, const char* path, int32_t typeId, const void* pIn)
{
    return qlist_SetItemAs(hList, path, typeId, pIn);
}

// The new item has no name, so it is found by position. Index name lists rely on this: the order
// of the calls decides which value each text belongs to.
bool AppendText(qelVar hList, const std::string& text)
{
    qelVar hItem = hList ? qlist_CreateItem(hList, qVarID_string, nullptr) : nullptr;
    return hItem && qstr_SetText(hItem, text.c_str());
}

bool OpenInDefaultApp(const std::string& target)
{
    CqFunc open;
    return open.GetFunc("application.OpenLink") && open.SetArgText(0, target.c_str()) && open.Execute() != nullptr;
}

bool IsImageFilePath(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "maps.v2/texture" has no extension. The
    // comparison below is in lower case, so "photo.PNG" counts as an image.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string ext = qstr_Lower(path.substr(dot + 1));
    for (const char* known : {"png", "bmp", "tga", "jpg", "jpeg", "dds"})
        if (ext == known)
            return true;
    return false;
}

// Copies a map into memory row by row, replacing whatever the layer held. The map must have one
// byte per pixel, as the read goes into a single byte.
bool ReadByteLayer(qelVar hMap, ByteLayer& layer)
{
    CqMap map;
    if (!map.Attach(hMap))
        return false;
    layer.Width = map.GetWidth();
    layer.Height = map.GetHeight();
    // The cast makes the product 64 bits wide on a 64-bit platform, and the max keeps a negative
    // height from becoming a huge size. Pixel (1, 2) of a layer 4 wide lies at 2 * 4 + 1 = 9.
    layer.Pixels.assign(static_cast<size_t>(layer.Width) * std::max(0, layer.Height), 0);
    for (int y = 0; y < layer.Height; ++y)
        for (int x = 0; x < layer.Width; ++x)
        {
            std::uint8_t v = 0;
            // a pixel that cannot be read counts as empty
            if (map.GetPixel(x, y, &v))
                layer.Pixels[static_cast<size_t>(y) * layer.Width + x] = v;
        }
    return true;
}

// The layer must have the size of the map, as it does when it comes from ReadByteLayer. The first
// pixel that fails ends the write, and those before it stay changed.
bool WriteByteLayer(qelVar hMap, const ByteLayer& layer)
{
    CqMap map;
    if (!map.Attach(hMap))
        return false;
    for (int y = 0; y < layer.Height; ++y)
        for (int x = 0; x < layer.Width; ++x)
            if (!map.SetPixel(x, y, &layer.Pixels[static_cast<size_t>(y) * layer.Width + x]))
                return false;
    return true;
}

// Returns the layer "Spring-" plus the short name, sized from the heightfield by the ratio. A
// layer that already fits comes back with its pixels untouched. On failure the user or the log has
// been told and the result is null.
qelVar GetOrCreateSpringMap(const char* shortName, int32_t mapType, int32_t ratio)
{
    const char* op = "M4TRio_Spring::GetOrCreateSpringMap";
    const std::string name = shortName ? shortName : "";
    qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
    {
        qelLogFailure(op, "cannot get heightfield");
        SpringNotify("The heightfield is not initialised!", kMB_ICONERROR);
        return nullptr;
    }
    const int32_t hfWidth = qmap_GetWidth(hHF);
    if (hfWidth == 0)
    {
        qelLogFailure(op, "the heightmap is not initialised");
        SpringNotify("The heightfield is not initialised!", kMB_ICONERROR);
        return nullptr;
    }
    int w = 0, h = 0;
    if (!LayerSize(hfWidth, qmap_GetHeight(hHF), ratio, w, h))
    {
        qelReportFailure(op, "invalid size ratio");
        return nullptr;
    }
    const bool mosaic = qmap_GetMosaicFlag(hHF);
    const int32_t tileSize = qmap_GetTileSize(hHF);
    const std::string fullName = "Spring-" + name;
    qelVar hMap = qproj_GetOrCreateMap(fullName.c_str());
    if (!hMap)
    {
        qelReportFailure(op, "can neither get nor create map '" + name + "'");
        return nullptr;
    }
    // A change of heightfield size lands here: the old layer no longer fits and is dropped
    // together with its content.
    if (qmap_GetWidth(hMap) != w || qmap_GetHeight(hMap) != h || qmap_GetMapType(hMap) != mapType)
        qmap_Free(hMap);
    // True for a new map and for one just freed, so both go through the same set-up.
    if (qmap_GetWidth(hMap) == 0)
    {
        // A layer pixel spans ratio heightfield pixels, so its scale grows by the same factor: 10
        // at ratio 2 becomes 20.
        const float scale = qmap_GetHorizScale(hHF) * static_cast<float>(ratio);
        const bool wrap = qmap_GetWrapFlag(hHF);
        if (!mosaic)
        {
            if (!qmap_Init(hMap, w, h, mapType, scale, wrap) || !qmap_SetFlag(hMap, kMapFlagReady, true))
            {
                qelReportFailure(op, "cannot initialise map '" + name + "'");
                return nullptr;
            }
        }
        else
        {
            // The master file lies in a folder named after the layer, beside
            // the project file.
            CqStr folder, title;
            const char* project = qproj_GetProjectFilename();
            // Stays empty if the project has no file name or the name cannot be split. The test
            // before qmap_InitMosaic turns that into a failure, since a mosaic needs a place on
            // disk.
            std::string master;
            if (project && qfile_GetDir(project, folder.GetHandle()) && qfile_TrimDir(project, title.GetHandle()))
            {
                CqStr bare;
                const std::string file = title.GetText() ? title.GetText() : "";
                // The whole file name serves as the stem if its extension cannot be removed.
                std::string stem = file;
                if (qfile_TrimExt(file.c_str(), bare.GetHandle()) && bare.GetText())
                    stem = bare.GetText();
                std::string dir = folder.GetText() ? folder.GetText() : "";
                // Trailing separators go so that the join adds exactly one. Folder "/work/",
                // project "isle.prj" and layer Type give "/work/Spring-Type/isle_Spring-Type.mmf".
                while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
                    dir.pop_back();
                master = dir + "/" + fullName + "/" + stem + "_" + fullName + ".mmf";
            }
            qelVar hFormat = qformat_GetFormatByExt(nullptr, mapType, "png");
            if (master.empty() ||
                !qmap_InitMosaic(hMap, w, h, mapType, scale, wrap, master.c_str(), tileSize, hFormat,
                                 fullName.c_str()))
            {
                qelReportFailure(op, "cannot initialise mosaic map '" + name + "'");
                return nullptr;
            }
        }
    }
    return hMap;
}

// Allocates each layer of the Layers() table, then sets up how the layers are displayed. A layer
// that fails is left out of the message; the step fails as a whole only if none could be made.
bool CreateSpringMaps()
{
    bool done = false;
    const qelVar hHF = SpringInputMap("M4TRio_Spring::ExtCreateSpringMaps", "HF", "heightfield",
                                      {"Heightfield is not initialised!"}, done);
    if (!hHF)
        return done;
    std::string listText;
    int count = 0;
    for (const LayerSpec& layer : Layers())
        if (GetOrCreateSpringMap(layer.Short, qMapType_Byte, layer.Ratio))
        {
            listText += std::string("\r\nSpring-") + layer.Short;
            ++count;
        }
    if (count == 0)
    {
        SpringNotify("No Spring maps could be allocated!", kMB_ICONERROR);
        return true;
    }
    SpringNotify("The following map(s) were allocated:\r\n" + listText, kMB_ICONINFORMATION);

    CqList settings;
    if (settings.Attach(qproj_GetSettingsList()))
    {
        for (const char* shortName : PaletteOrder())
        {
            // Used without a null test, so each name in PaletteOrder and IndexNameOrder must also
            // be in the layer table. Palettes are written again on each run, unlike the index
            // names below.
            const LayerSpec* layer = FindLayer(shortName);
            const std::string path = std::string("MapViewOptions.Spring-") + shortName + ".IndexedPalette";
            SetTextItem(settings.GetHandle(), path.c_str(), layer->Palette);
        }
        for (const char* shortName : IndexNameOrder())
        {
            const std::string path = std::string("MapViewOptions.Spring-") + shortName + ".IndexNames";
            if (settings.GetItemA(path.c_str()))
                continue; // names the user edited stay
            CqList names;
            if (!names.Attach(settings.GetOrCreateItem(qVarID_varlist, path.c_str())))
                continue;
            for (const std::string& text : FindLayer(shortName)->IndexNames)
                AppendText(names.GetHandle(), text);
        }
    }
    // The feature layer's names come from the custom features and not from the table. The result
    // is ignored because having no custom features does not undo the allocation.
    UpdateFeatureIndexNames();
    SetOpFlag("Spring_AllocMaps", true);
    return true;
}
} // namespace spring
