// The driver runs on the caller's thread and returns once the engine has
// been started; the engine's outcome arrives later through the watcher.
//
// It starts only the program that the user chose in the export dialog (the
// local setting), never a program that a caller names, and asks before the
// first start of that program in a session. The program gets the script's
// name as its one argument and the TGEA folder as its working folder; no
// shell is involved.
#include "AtlasDriver.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "AtlasRules.h"
#include "ProgramStarter.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"

namespace atlas
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* kExport = "M4TRio_Dazud2::AtlasExport";
constexpr const char* kWarn = "M4TRio_Dazud2::AtlasExport warning:\r\n - ";
constexpr const char* kRawMode = "16-bit unsigned (full scale)";

// Guards g_Post, which the watch's callback reads while SetUiPoster may be replacing it.
std::mutex g_PostMutex;
UiPoster g_Post;
// The program the user allowed to start in this session.
std::string g_Approved;


// Only informs the user: the export goes on after a warning.
void AdWarn(const std::string& text)
{
    qelReportError(kWarn + text);
}

// A failed attach and a missing text both give an empty string, so callers have a single case to
// test.
std::string AdText(qelVar hStr)
{
    CqStr s;
    const char* t = s.Attach(hStr) ? s.GetText() : nullptr;
    return t ? t : "";
}

// Makes two spellings of one path comparable, for example with and without "..". When the path
// cannot be resolved it comes back unchanged, and the comparison then falls back to the plain
// text.
std::string AdResolved(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? path : p.string();
}

// The map of a "MapList" item; null when missing or not a map.
qelVar AdMapItem(qelVar hMapList, const char* name)
{
    // The type is tested because the list comes from the caller and may hold an item of that name
    // which is no map.
    const qelVar hItem = qlist_GetItemA(hMapList, name);
    return hItem && qvar_GetTypeID(hItem) == qVarID_map ? hItem : nullptr;
}

std::string AdMapName(qelVar hMap, const char* fallback)
{
    // The name is used to look up the heightfield's raw format. An unnamed map, or one with an
    // empty name, uses the fallback.
    CqStr name;
    if (qmap_GetNameInProject(hMap, name.GetHandle()) && name.GetText() && *name.GetText())
        return name.GetText();
    return fallback;
}

// The map's pixels per height-field pixel; a warning names the map when
// there is at most one.
int AdRatio(qelVar hMap, int hfWidth, const char* what)
{
    // Whole-number division: a 1536 map over a 1024 heightfield gives 1 and warns, a 2048 map
    // gives 2 and does not. A width of 0 gives 0, which also avoids dividing by zero.
    const int ratio = hfWidth > 0 ? qmap_GetWidth(hMap) / hfWidth : 0;
    if (ratio <= 1)
        AdWarn(std::string(what) + " resolution is low (" + std::to_string(ratio) +
               "x); may cause rendering artefacts in TGEA.");
    return ratio;
}

// Writes the map as a mosaic of 512-pixel tiles. JPEG tiles where a JPEG
// format can write tiles, else PNG (png set); opacity maps ask for PNG.
bool AdExportMosaic(qelVar hMap, const char* mapName, int32_t mapType, const char* ext, const fs::path& master,
                    const char* mosaicName, bool& png)
{
    std::error_code ec;
    fs::create_directories(master.parent_path(), ec);
    qelVar hFormat = qformat_GetFormatByExt(mapName, mapType, ext);
    // Tells the caller which tile type was really written. ComposeScript passes it on to the
    // engine, so it has to be updated together with the format below.
    png = std::strcmp(ext, "png") == 0;
    if (!png && (!hFormat || !(qformat_GetFlags(hFormat) & qFormat_SaveTile)))
    {
        qelWriteToLog(std::string("M4TRio_Dazud2::AtlasExport report:\r\n - no '") + ext +
                      "' format writes mosaic tiles; '" + mosaicName + "' is written as PNG tiles");
        hFormat = qformat_GetFormatByExt(mapName, mapType, "png");
        png = true;
    }
    // The tile size of 512 must agree with TileCountPerSide, which tells the script how many tiles
    // to expect. A missing PNG format ends here as false.
    return hFormat && qmap_ExportMosaic(hMap, master.string().c_str(), hFormat, qmap_GetWidth(hMap),
                                        qmap_GetHeight(hMap), 512, mosaicName);
}

bool AdSetResult(CqVar& result, bool value)
{
    // The return value says whether the result could be stored, not what it is: storing false
    // successfully gives true.
    return result.SetValueEx(qVarID_bool, &value) || qelReportFailure(kExport, "cannot set rval.");
}

// The stored program; empty when there is none.
std::string AdStoredProgram()
{
    // Reads with GetItemA, so asking for the program does not create the setting.
    CqList local;
    CqStr path;
    if (!local.Attach(qsettings_GetLocalList()) || !path.Attach(local.GetItemA(kTgeaSetting)) || !path.GetText())
        return "";
    return path.GetText();
}

// The blended profile's layer textures: loaded, saved as JPEG into the
// layer folder and named in slots. False after reporting.
bool AdWriteLayers(const fs::path& layerDir, const std::string& baseName, std::vector<std::string>& layers)
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(kExport, "cannot get project settings list");
    CqList images;
    if (!images.Attach(settings.GetItemA("Alpha.Images")) || !images.IsType(qVarID_varlist))
        return qelReportFailure(kExport, "cannot get Alpha image info from project settings");
    std::error_code ec;
    fs::create_directories(layerDir, ec);
    // Counts the layers written, not the entries visited. If the second of three entries has no
    // texture, the files are layer_1 and layer_2, without a gap.
    int n = 0;
    // Both loops stop at 8 layers, the most that ComposeScript accepts.
    for (int i = 0; i < images.nItems() && n < 8; ++i)
    {
        CqList image;
        if (!image.Attach(images.GetItemI(i)) || !image.IsType(qVarID_varlist))
            continue;
        for (int j = 0; j < image.nItems() && n < 8; ++j)
        {
            CqList layer;
            CqStr file;
            // The alpha-map generator names a layer's texture "TexFile".
            if (!layer.Attach(image.GetItemI(j)) || !layer.IsType(qVarID_varlist) ||
                !layer.GetItemA("TexFile") || !file.Attach(layer.GetItemA("TexFile")) || !file.GetText() || !*file.GetText())
                continue;
            const std::string source = file.GetText();
            // The file name has to follow the same pattern as LayerTextureName, whose result is
            // what the script refers to.
            const fs::path target = layerDir / ("layer_" + std::to_string(n + 1) + ".jpg");
            CqStr ext;
            CqMap texture;
            // The source format is chosen by the file's own extension. A file without one, or with
            // one that no format handles, leaves hIn null and ends the export below.
            const qelVar hIn =
                qfile_GetExt(source.c_str(), ext.GetHandle()) && ext.GetText()
                    ? qformat_GetFormatByExt(nullptr, qMapType_RGB, ext.GetText())
                    : nullptr;
            if (!hIn || !texture.LoadFile(source.c_str(), qMapType_RGB, hIn, false, true))
                return qelReportFailure(kExport, "cannot import layer texture file");
            const qelVar hOut = qformat_GetFormatByExt(nullptr, qMapType_RGB, "jpg");
            if (!hOut || !texture.SaveFile(target.string().c_str(), hOut, false, true))
                return qelReportFailure(kExport, "cannot export layer texture file");
            qelWriteToLog("Writing layer " + std::to_string(n + 1) + " texture to '" + target.string() + "'");
            // Added only after the file was saved, so the script names no layer whose export
            // failed.
            layers.push_back(LayerTextureName(baseName, n + 1));
            ++n;
        }
    }
    return true;
}

// Checks the arguments, exports the maps into a scratch folder, composes the script, then starts
// the engine and the watch. The checks on the program and the running watch come before any file
// is written. The return value and rval differ: true with rval false means that the export ended
// early after the user was told or declined.
bool AdRun(qelVar rval, qelVar hArgs)
{
    CqVar result;
    if (!result.Attach(rval))
        return qelReportFailure(kExport, "cannot attach rval.");
    // Set first so that every early exit below leaves false in rval; only the last line changes it
    // to true.
    if (!AdSetResult(result, false))
        return false;
    CqList args;
    if (!args.Attach(hArgs) || !args.IsType(qVarID_varlist))
        return qelReportFailure(kExport, "cannot attach arg handle");
    int32_t profile = -1;
    if (!args.GetItemValueA("ProfileID", qVarID_int, &profile))
        return qelReportFailure(kExport, "cannot get 'Options.ProfileID' arg");
    const qelVar hMapList = args.GetItemA("MapList");
    if (!hMapList || qvar_GetTypeID(hMapList) != qVarID_varlist)
        return qelReportFailure(kExport, "cannot get 'MapList' arg");
    const std::string fileName = AdText(args.GetItemA("FileName"));
    const std::string tgeaPath = AdText(args.GetItemA("TgeaPath"));

    std::error_code ec;
    // The error code overload keeps an unreadable path from throwing; it simply counts as not
    // found.
    if (tgeaPath.empty() || !fs::is_regular_file(tgeaPath, ec))
    {
        qelReportError("The TGEA.exe app was not found at:\r\n\r\n\"" + tgeaPath + "\"M4TRio_Dazud2 cannot continue.");
        return false;
    }
    // Only the program the user chose in the dialog is ever started.
    const std::string stored = AdStoredProgram();
    // Both sides are resolved first, so another spelling of the same file is accepted. Without a
    // stored program every export is refused.
    if (stored.empty() || AdResolved(stored) != AdResolved(tgeaPath))
        return qelReportFailure(kExport, "'TgeaPath' is not the TGEA program chosen in the Atlas export dialog ('" +
                      std::string(kTgeaSetting) + "')");
    // Tested before anything is written, because a second run would overwrite the scratch files
    // and delete the console log while the first build still uses them.
    if (Watcher().IsRunning())
        return qelReportFailure(kExport, "the previous Atlas build is still being watched; please wait until it ends");

    const fs::path tgeaDir = fs::path(tgeaPath).parent_path();
    // The script names its files relative to the TGEA folder, so the atlas has to lie below it. An
    // empty file name also ends here, since IsInsideFolder refuses it.
    if (!IsInsideFolder(fileName, tgeaDir.string()))
    {
        const std::string text = "Error: The atlas file must be exported to the TGEA directory or a subdirectory "
                                 "thereof.\r\n\r\nThe TGEA directory is '" +
                                 tgeaDir.string() + "/'";
        qelWriteToLog(text);
        qapp_MessageBox(text.c_str(), platform::MB_ICONERROR);
        // The user has been told, so this is no failure of the function; rval still holds false.
        return true;
    }
    const fs::path atlasDir = fs::path(fileName).parent_path();
    // Cuts at the first dot, so "world.v2.atlas" gives "world". Without a dot, find returns npos
    // and substr keeps the whole name.
    const std::string baseName = fs::path(fileName).filename().string().substr(
        0, fs::path(fileName).filename().string().find('.'));
    // Lies beside the atlas file and therefore inside the TGEA folder too, which lets the script
    // reach it by a relative path.
    const fs::path scratch = atlasDir / "deleteme";
    fs::create_directories(scratch, ec);

    CqList options;
    if (!options.Attach(args.GetItemA("Options")) || !options.IsType(qVarID_varlist))
        return qelReportFailure(kExport, "cannot get 'Options' arg");
    int32_t treeDepth = 0;
    float maxError = 0.0f;
    bool use8 = false;
    if (!options.GetItemValueA("TreeDepth", qVarID_int, &treeDepth))
        return qelReportFailure(kExport, "cannot get 'TreeDepth' arg");
    if (!options.GetItemValueA("MaxError", qVarID_float, &maxError))
        return qelReportFailure(kExport, "cannot get 'MaxError' arg");
    // Optional, unlike the two values above: the result is not tested, and RunAtlasExportUI sets
    // this item for profile 1 only.
    options.GetItemValueA("Use8TexResource", qVarID_bool, &use8);
    if (treeDepth <= 0)
        return qelReportFailure(kExport, "'TreeDepth' arg is invalid");
    // Written as a negation so that NaN is refused as well; maxError <= 0 would let it pass.
    if (!(maxError > 0.0f))
        return qelReportFailure(kExport, "'MaxError' arg is invalid");

    const qelVar hHF = AdMapItem(hMapList, "HF");
    // A missing item and a map without data both give 0, so one test covers them.
    const int q = hHF ? qmap_GetWidth(hHF) : 0;
    if (q == 0)
        return qelReportFailure(kExport, "heightfield is not initialised");
    if (q != qmap_GetHeight(hHF))
        return qelReportFailure(kExport, "size must be square");
    if (!IsAtlasSide(q))
        return qelReportFailure(kExport, "size must be power of two");
    // The raw file is written with a side of a power of two plus one: a 1024 map is exported as
    // 1025 x 1025, a 1025 map keeps its size.
    const int u = RawSide(q);

    const std::string hfName = AdMapName(hHF, "HF");
    CqFormat raw;
    if (!raw.Attach(qformat_GetFormatByExt(hfName.c_str(), qMapType_HF, "raw")))
        return qelReportFailure(kExport, "cannot get raw format handle");
    const qelVar hOptions = raw.GetOptionList();
    if (!hOptions)
        return qelReportFailure(kExport, "cannot get file format");
    const qelVar hMode = qlist_GetItemA(hOptions, "Mode");
    // Has to be selected before the export, which writes with the options of this same format
    // handle. The text must match an entry of the format's mode list.
    if (!hMode || qvar_GetTypeID(hMode) != qVarID_combosel || !qcombosel_SetCurSelA(hMode, kRawMode))
        return qelReportFailure(kExport, "cannot get raw file format mode");
    const fs::path rawFile = scratch / "HF.raw";
    if (!qmap_ExportMap(hHF, rawFile.string().c_str(), raw.GetHandle(), u, u))
        return qelReportFailure(kExport, "heightfield export failed");
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    if (!qmap_GetMinMaxAlt(hHF, &minAlt, &maxAlt))
        return qelReportFailure(kExport, "cannot get heightfield min/max");
    // The step of the file as written; a format that does not say uses the
    // full 65535 steps over the range.
    float step = (maxAlt - minAlt) / 65535.0f;
    float offset = minAlt;
    // Read after the export and put over the defaults. For heights from 0 to 655.35 m the default
    // step would be 0.01 m.
    raw.GetOptionValue("VertScale", qVarID_float, &step);
    raw.GetOptionValue("VertOffset", qVarID_float, &offset);
    qelWriteToLog("M4TRio_Dazud2::AtlasExport report:\r\n - RAW step " + std::to_string(step) +
                  " m; sample 0 lies at " + std::to_string(offset) + " m");

    // Collects what ComposeScript needs. The tile counts, PNG flags and layers are filled in by
    // the profile branches below, once the files they describe have been written.
    ScriptInput in;
    in.Profile = profile;
    in.TgeaDir = tgeaDir.string();
    in.ScratchDir = scratch.string();
    in.AtlasFile = fileName;
    in.HFWidth = q;
    in.HorizScale = qmap_GetHorizScale(hHF);
    in.HeightStep = step;
    in.MaxError = maxError;
    in.TreeDepth = treeDepth;
    in.Use8Textures = use8;

    if (profile == 0)
    {
        const qelVar hTX = AdMapItem(hMapList, "TX");
        if (!hTX)
            return qelReportFailure(kExport, "cannot get texture map");
        AdRatio(hTX, q, "texture");
        if (!AdExportMosaic(hTX, "TX", 0, "jpg", scratch / "TX" / "TX.mmf", "TX", in.TexturePng))
            return qelReportFailure(kExport, "texture export failed");
        // Counts from the map's width alone; a 2048 texture gives 4 tiles per side.
        in.TextureTiles = TileCountPerSide(qmap_GetWidth(hTX));
    }
    else if (profile == 1)
    {
        float texScale = 0.0f;
        if (!options.GetItemValueA("TexScale", qVarID_float, &texScale))
            return qelReportFailure(kExport, "cannot get 'TexScale' arg");
        const qelVar hLM = AdMapItem(hMapList, "LM");
        if (!hLM)
            return qelReportFailure(kExport, "cannot get light map");
        const int lmRatio = AdRatio(hLM, q, "light map");
        if (!AdExportMosaic(hLM, "LM", 0, "jpg", scratch / "LM" / "LM.mmf", "LM", in.LightPng))
            return qelReportFailure(kExport, "light map export failed");
        in.LightTiles = TileCountPerSide(qmap_GetWidth(hLM));
        const qelVar hOp = AdMapItem(hMapList, "Opacity");
        if (!hOp)
            return qelReportFailure(kExport, "cannot get Alpha1 map");
        const int opRatio = AdRatio(hOp, q, "alpha/opacity map");
        // Compares the whole-number ratios, not the widths, and only warns.
        if (opRatio != lmRatio)
            AdWarn("mismatch between light map and opacity map resolution (" + std::to_string(lmRatio) + " vs " +
                   std::to_string(opRatio) + "); may cause rendering artefacts in TGEA.");
        // Needed only as an output argument. Opacity maps ask for PNG, and ComposeScript states
        // PNG for them by itself.
        bool png = true;
        if (!AdExportMosaic(hOp, nullptr, qmap_GetMapType(hOp), "png", scratch / "alpha" / "alpha.mmf", "Alpha", png))
            return qelReportFailure(kExport, "alpha map export failed");
        in.OpacityTiles = TileCountPerSide(qmap_GetWidth(hOp));
        // Looked up only when eight textures are wanted. If the map is missing, the export
        // continues without it.
        const qelVar hOp2 = use8 ? AdMapItem(hMapList, "Opacity2") : nullptr;
        if (hOp2)
        {
            if (!AdExportMosaic(hOp2, nullptr, qmap_GetMapType(hOp2), "png", scratch / "alpha2" / "alpha2.mmf",
                                "Alpha2", png))
                return qelReportFailure(kExport, "alpha2 map export failed");
            in.Opacity2Tiles = TileCountPerSide(qmap_GetWidth(hOp2));
        }
        if (!AdWriteLayers(atlasDir / (baseName + " layers"), baseName, in.Layers))
            return false;
        // The same limit that ComposeScript applies: without the eight-texture option four layers
        // pass and five are refused.
        if (!use8 && in.Layers.size() >= 5)
            return qelReportFailure(kExport, "layer count must be less than or equal to 4 for 'atlasGenerateBlenderTerrain'.");
        in.VirtualSize = VirtualTextureSize(q, texScale);
    }
    else
        return qelReportFailure(kExport, "profile not supported");

    std::string script;
    std::string reason;
    // Composed completely in memory first, so a refusal leaves the script file in the TGEA folder
    // untouched.
    if (!ComposeScript(in, script, reason))
        return qelReportFailure(kExport, reason);
    // Placed in the TGEA folder because the engine gets only the bare file name and runs with that
    // folder as its working folder.
    const fs::path scriptFile = tgeaDir / kScriptFileName;
    int error = 0;
    if (!platform::WriteFileReplacing(scriptFile.string(), script.data(), script.size(), false, error))
        return qelReportFailure(kExport, "cannot write script string");
    // A log left from an earlier build would end the new watch at once.
    const fs::path logFile = tgeaDir / kConsoleLogName;
    fs::remove(logFile, ec);
    // A log that did not exist is no error for fs::remove. One that cannot be deleted stops the
    // export before the engine starts.
    if (ec)
        return qelReportFailure(kExport, "cannot delete the console log '" + logFile.string() + "': " + ec.message());

    const std::string program = AdResolved(tgeaPath);
    // Approval is kept as the resolved path, so the question comes back as soon as a different
    // program is chosen.
    if (g_Approved != program)
    {
        const std::string question = "M4TRio_Dazud2 is about to start the TGEA engine\r\n\r\n" + program +
                                     "\r\n\r\nto build the Atlas file. Start it?";
        if (qapp_MessageBox(question.c_str(), platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        {
            qelWriteToLog("M4TRio_Dazud2::AtlasExport report:\r\n - the user did not start TGEA");
            // Declining is not a failure: the function returns true while rval stays false. Since
            // g_Approved is unchanged, the next export asks again.
            return true;
        }
        g_Approved = program;
    }
    if (!GetProgramStarter().Start({program, kScriptFileName}, tgeaDir.string(), error))
        return qelReportFailure(kExport, "cannot start '" + program + "': " + std::strerror(error));
    qelWriteToLog("Opening TGEA console log file '" + logFile.string() + "'");
    if (!Watcher().Start(logFile.string(), [](const WatchResult& r) {
            UiPoster post;
            {
                // The poster is copied under the lock and called after it is released, so a call
                // to SetUiPoster need not wait for the post to finish.
                std::lock_guard<std::mutex> lock(g_PostMutex);
                post = g_Post;
            }
            // The result is captured by value because the task runs later, when the reference r
            // may no longer be valid.
            if (post && post([r] { DeliverWatchResult(r); }))
                return;
            // No window thread to show it: the event log only.
            qelWriteToLog("TGEA console file closed, contents follow:");
            qelWriteToLog(r.Text);
            qelWriteToLog(r.Found ? "Atlas build completed OK!" : "The Atlas build did not report completion.");
        }))
        return qelReportFailure(kExport, "the previous Atlas build is still being watched; please wait until it ends");
    return AdSetResult(result, true);
}
} // namespace

// False follows a reported failure. Whether the engine was started and is being watched is told by
// rval alone.
bool AtlasExport(qelVar rval, qelVar args)
{
    return AdRun(rval, args);
}

void SetUiPoster(UiPoster post)
{
    std::lock_guard<std::mutex> lock(g_PostMutex);
    g_Post = std::move(post);
}

CAtlasWatcher& Watcher()
{
    // Created on the first call and shared from then on, which is what makes the IsRunning test in
    // AdRun cover earlier exports.
    static CAtlasWatcher watcher;
    return watcher;
}

void DeliverWatchResult(const WatchResult& result)
{
    qelWriteToLog("TGEA console file closed, contents follow:");
    // A finished build puts the console text in the event log and shows a short message. Otherwise
    // the text goes into the error report itself, so that the user sees why the build stopped.
    if (result.Found)
    {
        qelWriteToLog(result.Text);
        qapp_MessageBox("Atlas build completed OK!", platform::MB_ICONINFORMATION);
    }
    else
        qelReportError("M4TRio_Dazud2::ConsoleThreadProc error:\r\n - the Atlas build did not report completion; "
                       "the console log follows:\r\n" +
                       result.Text);
}

void ForgetStartApproval()
{
    // No resolved program path equals the empty string, so the next export asks again.
    g_Approved.clear();
}
} // namespace atlas
