/*
 * Imports an image or mosaic file as a project layer. IMPORTMAP_Import checks the input, finds or
 * creates the layer, asks before overwriting and makes a backup. It then loads through a host
 * format, or through ImportMosaic for .mmf files, and finally runs the project's fix-up script.
 * IMPORTMAP_Suggest works earlier, proposing a name and type from the chosen file. Types pass
 * between dialog and core as indexes into kTypes and become map type codes only inside the import.
 */
#include "ImportMapCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "sdk/qelSDK.h"

namespace
{
// The index is also the position in the dialog's list. Entry 0 is only the prompt; its code 0 is
// what an empty map reports as its type.
const ImportLayerType kTypes[] = {
    {"[ select type ]", 0},     {"8-bit integer", 1}, {"16-bit integer", 2}, {"32-bit integer", 41},
    {"RGB colour", 3},          {"RGBA colour", 4},   {"Heightfield", 20},   {"Design map", 10},
    {"Water map", 50},          {"Normals map", 30},  {"Attributes map", 40},
};

const char* const kReport = "CImportMapDlg::OnBnClickedOk";

// Returns nothing, so callers write "return Message(...), false" to show the text and fail in one
// statement.
void Message(const std::string& text, unsigned style = platform::MB_OK)
{
    qapp_MessageBox(text.c_str(), style);
}

// Wraps host functions that write their result into a string variable. Failure and a null text
// both become an empty string, and the text is copied before out is destroyed.
std::string TextOf(bool (*fn)(const char*, qelVar), const std::string& path)
{
    CqStr out;
    return fn(path.c_str(), out.GetHandle()) && out.GetText() ? out.GetText() : "";
}

// Setting bit 0x20 folds the case of ASCII letters: 'M' (0x4D) becomes 'm' (0x6D). Meant for
// comparison with plain letters such as the extensions below, not for general text.
bool EqualNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    // Both texts must end together, otherwise "mm" would match "mmf".
    return i == a.size() && !b[i];
}

// Layer names become folder and file names of the layer's mosaic.
bool IsAcceptableName(const std::string& name)
{
    // Quotes are refused too, because layer names are placed between double quotes in the script
    // text built by IMPORTMAP_Import.
    return name.find_first_of(".<>\\'\"") == std::string::npos && IsSafeName(name);
}

// The path of the layer's new mosaic: beside a saved project, else in the
// temporary folder.
bool MosaicPath(const std::string& name, std::string& path)
{
    const char* project = qproj_GetProjectFilename();
    if (project && *project)
    {
        const std::string file = project;
        const std::string dir = TextOf(qfile_GetDir, file);
        const std::string base = TextOf(qfile_TrimExt, TextOf(qfile_TrimDir, file));
        // A project named alps in /p and a layer Snow give /p/Snow/alps_Snow.mmf. The project's
        // name in the file name keeps projects in one folder from sharing a mosaic.
        path = dir + "/" + name + "/" + base + "_" + name + ".mmf";
        return true;
    }
    // Without a project there is no base name, so the file is named after the layer alone, below a
    // folder numbered by qapp_GetUID.
    CqStr temp;
    if (!qapp_GetTempDir(temp) || !temp.GetText() || !*temp.GetText())
        return qelReportFailure(kReport, "cannot get application temp dir");
    path = std::string(temp.GetText()) + "/CustomImport/" + std::to_string(qapp_GetUID()) + "/" + name + ".mmf";
    return true;
}

// Copies the source mosaic tile by tile into a new mosaic, which replaces
// the layer only when the copy is complete.
bool ImportMosaic(qelVar hTarget, const std::string& file, const std::string& name, int32_t mapType)
{
    CqMap source;
    if (!qmap_LoadMosaic(source.GetHandle(), file.c_str()))
        return qelReportFailure(kReport, "error loading mosaic");
    // The file's own type wins over the one chosen in the dialog. Pixels are copied raw through a
    // buffer sized for the copy, so both mosaics must have the same pixel type.
    if (source.GetMapType() != mapType)
        mapType = source.GetMapType();
    std::string path;
    if (!MosaicPath(name, path))
        return false;
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    const int32_t tile = source.GetTileSize();
    {
        // The block ends the life of copy and of the progress box before the same path is loaded
        // into the layer below.
        CqMap copy;
        if (!qmap_InitMosaic(copy.GetHandle(), width, height, mapType, source.GetHorizScale(), source.GetWrapFlag(),
                             path.c_str(), tile, qmap_GetFormat(source.GetHandle()), name.c_str()))
            return qelReportFailure(kReport, "cannot initialise mosaic");
        CqProgBox progress;
        qprogbox_SetTitle(progress.GetHandle(), "Importing mosaic");
        progress.ShowWnd(0);
        const int32_t pixelSize = copy.GetPixelSize();
        // A tile size of zero would make the pixel ranges below empty and save a mosaic with
        // nothing copied.
        if (pixelSize <= 0 || tile <= 0)
            return qelReportFailure(kReport, "cannot initialise mosaic pixel");
        std::vector<unsigned char> pixel(static_cast<size_t>(pixelSize));
        const int32_t across = source.GetMosaicTilesX();
        const int32_t down = source.GetMosaicTilesY();
        // Goes tile by tile so that one tile is finished before the next is touched. The min()
        // calls clip the last row and column: at width 1000 and tile size 512, the second tile
        // covers x from 512 to 999.
        for (int32_t ty = 0; ty < down; ++ty)
            for (int32_t tx = 0; tx < across; ++tx)
            {
                // Tiles finished so far: with 3 across, row 1 and column 2 give 5.
                const int64_t done = ty * across + tx, total = static_cast<int64_t>(across) * down;
                (void)qprogbox_SetProgress(progress.GetHandle(), done, total); // no Cancel button
                for (int32_t y = ty * tile; y < std::min(height, (ty + 1) * tile); ++y)
                    for (int32_t x = tx * tile; x < std::min(width, (tx + 1) * tile); ++x)
                    {
                        // Relies on qelReportFailure returning false: that lets the second report
                        // run after the first and makes the function fail. The layer still has its
                        // old content at this point.
                        if (!source.GetPixel(x, y, pixel.data()))
                            return qelReportFailure(kReport, "get map pixel") || qelReportFailure(kReport, "mosaic import failed");
                        if (!copy.SetPixel(x, y, pixel.data()))
                            return qelReportFailure(kReport, "set map pixel") || qelReportFailure(kReport, "mosaic import failed");
                    }
            }
        qprogbox_HideWnd(progress.GetHandle());
        qmap_SetFlag(copy.GetHandle(), 1, true); // the flag only marks the copy modified
        // Has to succeed before the layer is touched, since the layer is then loaded from this
        // very file.
        if (!qmap_SaveMosaic(copy.GetHandle()))
            return qelReportFailure(kReport, "mosaic import failed");
    }
    // The new mosaic is complete on disk: only now does the layer give up
    // what it held.
    if (qmap_GetMapType(hTarget) != 0 && !qmap_Free(hTarget))
        return qelReportFailure(kReport, "cannot initialise mosaic");
    if (!qmap_LoadMosaic(hTarget, path.c_str()))
        return qelReportFailure(kReport, "cannot initialise mosaic");
    qmap_SetFlag(hTarget, 1, true); // the flag only marks the map modified
    return true;
}
} // namespace

// The table is static, so the pointer stays valid and must not be freed. The count includes the
// prompt at index 0.
const ImportLayerType* IMPORTMAP_LayerTypes(int& count)
{
    count = static_cast<int>(std::size(kTypes));
    return kTypes;
}

// Starts at 1 so that type 0 never matches the prompt. Type 20 gives 6, the Heightfield entry; an
// unknown type gives -1.
int IMPORTMAP_IndexOfType(int32_t mapType)
{
    for (int i = 1; i < static_cast<int>(std::size(kTypes)); ++i)
        if (kTypes[i].MapType == mapType)
            return i;
    return -1;
}

// Does nothing when a name is already there, leaving the type alone too. Otherwise the file's base
// name comes first, and a name stored inside a .qmap or .mmf file replaces it. Any failure on the
// way simply keeps what was suggested so far.
void IMPORTMAP_Suggest(const std::string& file, std::string& name, int& typeIndex)
{
    if (!name.empty())
        return;
    const std::string base = TextOf(qfile_TrimExt, TextOf(qfile_TrimDir, file));
    if (!base.empty())
        name = base;
    const std::string ext = TextOf(qfile_GetExt, file);
    if (EqualNoCase(ext, "qmap"))
    {
        // The header is read by a host function looked up by name, which avoids loading the whole
        // map just for a suggestion.
        CqFunc peek;
        if (!peek.GetFunc("file.QMAP.PeekHeaderA"))
            return;
        CqStr mapName;
        CqVar mapType(qVarID_mapid, nullptr);
        // The called function returns its findings through these two variables, so their handles
        // are passed as arguments; SetArgValue takes an address, hence the locals.
        const qelVar hName = mapName.GetHandle();
        const qelVar hType = mapType.GetHandle();
        bool ok = false;
        // The steps run in order and stop at the first failure. Name and type are used only if the
        // call ran and itself returned true.
        if (peek.SetArgText(0, file.c_str()) && peek.SetArgValue(1, qVarID_hvar, &hName) &&
            peek.SetArgValue(2, qVarID_hvar, &hType) && peek.Execute() &&
            peek.rval.GetValueEx(qVarID_bool, &ok) && ok)
        {
            if (mapName.GetText() && *mapName.GetText())
                name = mapName.GetText();
            int32_t type = 0;
            // A type that is not in the table leaves the current selection.
            if (mapType.GetValueEx(qVarID_mapid, &type) && IMPORTMAP_IndexOfType(type) > 0)
                typeIndex = IMPORTMAP_IndexOfType(type);
        }
    }
    else if (EqualNoCase(ext, "mmf"))
    {
        // A mosaic is opened as a map to ask for its name and type; this temporary map ends with
        // the block.
        CqMap mosaic;
        if (!qmap_LoadMosaic(mosaic.GetHandle(), file.c_str()))
            return;
        CqStr mosaicName;
        if (mosaic.GetNameInProject(mosaicName.GetHandle()) && mosaicName.GetText() && *mosaicName.GetText())
            name = mosaicName.GetText();
        if (IMPORTMAP_IndexOfType(mosaic.GetMapType()) > 0)
            typeIndex = IMPORTMAP_IndexOfType(mosaic.GetMapType());
    }
}

namespace
{
// Whether the layer is to be stretched over the height field: yes when that
// leaves its horizontal scale as it is, else as the user answers.
bool FitToHeightfield(qelVar hMap, const std::string& mapName)
{
    const qelVar hHF = qproj_GetMap("HF");
    const int32_t width = qmap_GetWidth(hMap);
    // Nothing to compare when there is no filled height field, when the layer is the height field
    // itself, or when a width is zero, which would also spoil the division below. The usual
    // stretching then applies without a question.
    if (!hHF || hHF == hMap || qmap_GetMapType(hHF) == 0 || width <= 0 || qmap_GetWidth(hHF) <= 0)
        return true;
    const float own = qmap_GetHorizScale(hMap);
    // The scale the layer would get if spread over the height field's width: 1025 pixels at 10 m
    // spread over 2050 pixels give 5 m per pixel.
    const float fitted = static_cast<float>(qmap_GetWidth(hHF)) * qmap_GetHorizScale(hHF) / static_cast<float>(width);
    // A layer without a positive scale has none to keep. The tolerance is a thousandth of its own
    // scale, so 5 m against 5.004 m raises no question, while 2 m against 5 m does.
    if (!(own > 0.0f) || std::fabs(fitted - own) <= 0.001f * own)
        return true;
    const std::string text = qelFormat(
        "The map '%s' has a horizontal scale of %.2f m per pixel. Stretched over the heightfield it "
        "would have %.2f m per pixel.\r\n\r\nStretch it over the heightfield? (No keeps its own scale.)",
        mapName.c_str(), static_cast<double>(own), static_cast<double>(fitted));
    return qapp_MessageBox(text.c_str(), platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}
} // namespace

// All input checks come before the project is touched, so a refused entry leaves no new layer
// behind. False keeps the dialog open; true means the layer holds the imported data.
bool IMPORTMAP_Import(const std::string& file, const std::string& name, int typeIndex)
{
    if (file.empty())
        return Message("Please enter a file name."), false;
    if (!qfile_FileExists(file.c_str()))
        return Message("File not found."), false;
    if (name.empty())
        return Message("Please enter a map name."), false;
    if (!IsAcceptableName(name))
        return Message("Map names must not contain the following characters .<>\\\"'/ or control characters"), false;
    if (typeIndex == 0)
        return Message("Please select the map type."), false;
    if (typeIndex < 0 || typeIndex >= static_cast<int>(std::size(kTypes)))
        return Message("Unrecognised map type."), false;
    const int32_t mapType = kTypes[typeIndex].MapType;
    const std::string ext = TextOf(qfile_GetExt, file);
    if (ext.empty())
        return Message("No file extension found."), false;

    // An existing layer of that name is reused, so whatever refers to it by name finds the new
    // content.
    qelVar hMap = qproj_GetMap(name.c_str());
    if (!hMap)
        hMap = qproj_CreateMap(name.c_str());
    if (!hMap)
        return qelReportFailure(kReport, "cannot create map");
    // Type 0 means the map holds nothing yet, so a layer just created is not asked about.
    if (qmap_GetMapType(hMap) != 0 &&
        qapp_MessageBox(("Overwrite existing map '" + name + "'?").c_str(),
                        platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return false;

    CqStr inProject;
    (void)qmap_GetNameInProject(hMap, inProject.GetHandle()); // a map outside the project keeps an empty name
    // Messages and undo text use the name the project itself reports for the map, and the typed
    // name if it reports none.
    const std::string mapName = inProject.GetText() && *inProject.GetText() ? inProject.GetText() : name;
    // Must come before the load below, while the layer still has its old content.
    if (qbackup_GetAutoBackupFlag())
        // best effort: the import goes on without an undo record
        qbackup_BackupMaps(mapName.c_str(), ("Import layer '" + mapName + "'").c_str(), 0,
                                 ("view.ShowMap \"" + mapName + "\"\nproject.FixMapScales\nproject.FixWrapFlags").c_str());

    // Mosaics skip the format lookup and are copied into a mosaic of the layer's own, so the
    // source file is not tied to the project.
    if (!EqualNoCase(ext, "mmf"))
    {
        // The lookup depends on the map type as well as the extension, so the same file may be
        // accepted for one type and refused for another.
        CqFormat format;
        if (!format.Attach(qformat_GetFormatByExt(name.c_str(), mapType, ext.c_str())))
            return Message("File format '" + ext + "' is not supported for selected map type (code = " +
                           std::to_string(mapType) + ")."),
                   false;
        // A format can be known to the host and still lack loading, so the flag is tested before
        // the file is opened.
        if (!(format.GetFlags() & qFormat_Load))
            return Message("Format '" + ext + "' cannot be opened by plugin."), false;
        // The host loads into a map of its own and replaces the layer only
        // when the whole file was read.
        if (!qmap_LoadFile(hMap, file.c_str(), mapType, format.GetHandle(), false, true))
            return qelReportFailure(kReport, "cannot load map file");
    }
    else if (!ImportMosaic(hMap, file, name, mapType))
        return false;

    // The project stretches every layer over the terrain's extent; a layer of
    // another extent would change its scale, so the user decides.
    const char* fix = "project.FixMapScales\nproject.FixWrapFlags";
    // Asked only after loading, because the comparison needs the new width and scale. Keeping the
    // layer's own scale means leaving FixMapScales out; the wrap flags are fixed either way.
    if (!FitToHeightfield(hMap, mapName))
        fix = "project.FixWrapFlags";
    qscript_Execute("qs", fix, nullptr); // the fix-up script reports its own failures
    qview_ShowMap(name.c_str()); // showing the map is a courtesy; it is imported
    return true;
}
