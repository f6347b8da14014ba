/*
 * Runs the export commands for Torque terrains, from the first checks to the closing message. The
 * version 3 and 5 commands share a path: Prepare checks the project and fits the heights, the
 * dialog collects the choices, CheckAfterDialog tests them, and the exporters and mission writers
 * use the result. The mega terrain command follows the same path with a grid check of its own and
 * one file per tile, while version 7 only moves the dialog's choices to the T3D export functions.
 * A command returns false for failures alone; a cancelled dialog or a stop the user already knows
 * about returns true.
 */
#include "TerCommands.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CT3DTexDlg.h"
#include "CTorqueExportDlg.h"
#include "MegaTerrain.h"
#include "T3DExport.h"
#include "TerExportText.h"
#include "TerProject.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"
#include "sdk/qelFormat.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
// What sets the commands apart, so that they can share the steps below. Prefix opens the log
// entries. RangeQuestion is a format text for two numbers, the range and then the limit; a changed
// text must keep both places in that order.
struct Variant
{
    int Version;
    const char* Prefix;
    const char* RangeQuestion;
    const char* LayerText;
};

const Variant kTge = {3, "M4TRio_ZevoveDAV::ExtExportTer3UI",
                      "The vertical range of this heightmap is %.1fm, which exceeds the TER file limit of "
                      "%.1fm.\r\n\r\nRescale for export?",
                      "Torque TER v3 files do not support more than 8 alpha layers."};
const Variant kTgea = {5, "M4TRio_ZevoveDAV::ExtExportTer5UI",
                       "The vertical range of this heightmap is %.1fm), which exceeds the TER file limit of "
                       "%.1fm).\r\n\r\nRescale for export?",
                       "Torque TER v5 files do not support more than 8 alpha layers."};
// Borrows texts from the two variants above and so has to stay below them.
const Variant kMega = {5, "M4TRio_ZevoveDAV::ExtExportMegaTer5UI", kTge.RangeQuestion, kTgea.LayerText};

// What the steps before the dialog hand to the command.
struct Prepared
{
    qelVar hHF = nullptr;
    // Min and Max are heights as the project holds them; Fit is not yet applied to them.
    float Min = 0.0f;
    float Max = 0.0f;
    // The offset is added first and the sum is then scaled. SpawnHeight and HeightsText both rely
    // on that order.
    ter::HeightFit Fit;
    std::string HeightfieldScript;
    std::string TextureScript;
};

using Outcome = T3DOutcome;

Outcome Report(const Variant& v, const std::string& reason)
{
    qelReportFailure(v.Prefix, reason);
    return Outcome::Failed;
}

// The same report for functions that answer with a bool, so that a failing check can be a single
// return.
bool Failed(const Variant& v, const std::string& reason)
{
    Report(v, reason);
    return false;
}

// Steps of a command of its own between the height-field checks and the
// project settings.
using OwnChecks = std::function<Outcome()>;

Outcome Prepare(const Variant& v, Prepared& p, const OwnChecks& ownChecks = nullptr)
{
    // Has to run first, since it provides p.hHF: ownChecks and the height fitting both read it.
    if (const Outcome o = CheckExportHeightfield(v.Prefix, p.hHF); o != Outcome::Go)
        return o;
    // Placed ahead of the fitting, so that a map the command cannot use at all stops before its
    // heights are dealt with.
    if (ownChecks)
        if (const Outcome o = ownChecks(); o != Outcome::Go)
            return o;

    CqList settings;
    // Used for the checks of ReadExportAlpha alone and dropped on return. The settings list passed
    // along with it is needed again for the scripts below, so this call must stay ahead of them.
    ExportAlpha alpha;
    if (const Outcome o = ReadExportAlpha(v.Prefix, settings, 8, v.LayerText, alpha); o != Outcome::Go)
        return o;
    if (const Outcome o = FitExportHeights(v.Prefix, v.RangeQuestion, p.hHF, p.Min, p.Max, p.Fit);
        o != Outcome::Go)
        return o;

    CqStr hfScript;
    CqStr txScript;
    if (!hfScript.Attach(settings.GetOrCreateItem(qVarID_string, "ZevoveDAV.HeightfieldScript")))
        return Report(v, "cannot get heightfield script");
    // An empty heightfield script is replaced by the default in the project settings themselves,
    // so later exports find it there. The texture script gets no default and may stay empty.
    if (!hfScript.GetText() || !*hfScript.GetText())
        hfScript.SetText(ter::DefaultHeightfieldScript().c_str());
    if (!txScript.Attach(settings.GetOrCreateItem(qVarID_string, "ZevoveDAV.TextureScript")))
        return Report(v, "cannot get texture script");
    // Copied into strings because the proxies end with this function while the exporters need the
    // texts after the dialog.
    p.HeightfieldScript = hfScript.GetText() ? hfScript.GetText() : "";
    p.TextureScript = txScript.GetText() ? txScript.GetText() : "";
    return Outcome::Go;
}

// The spawn point's height above the pixel at the world origin; outside
// the map the spawn stands high.
float SpawnHeight(const Prepared& p, int x = 128, int y = 128)
{
    float h = 0.0f;
    if (!qmap_GetPixel(p.hHF, x, y, &h))
        h = 1000.0f;
    // The lift of 5 is added after scaling, so it does not shrink with the terrain: a height of
    // 100 with offset 20 and scale 0.5 gives 65.
    return (h + p.Fit.zOffset) * p.Fit.zScale + 5.0f;
}

// The heights as the game sees them (offset, then scaled), for the log.
std::string HeightsText(const Prepared& p)
{
    char line[256];
    // Sea level is height 0 in the project, so only the offset remains to be scaled: offset 20 and
    // scale 0.5 put it at 10.
    std::snprintf(line, sizeof(line), "Altitude range is %f...%f\r\nSea level is %f (for water block)",
                  (static_cast<double>(p.Min) + p.Fit.zOffset) * p.Fit.zScale,
                  (static_cast<double>(p.Max) + p.Fit.zOffset) * p.Fit.zScale,
                  static_cast<double>(p.Fit.zOffset) * p.Fit.zScale);
    return line;
}

// The mission file beside the TER file. Done without writing when the user
// keeps an existing file.
Outcome WriteMission(const Variant& v, const Prepared& p, const CTorqueExportDlg& dlg)
{
    const std::string path = ter::MissionPathFor(dlg.m_FileName);
    // The mission file may share its name with another terrain's: ask.
    if (qfile_FileExists(path.c_str()))
    {
        const std::string question = "The mission file\r\n\r\n" + path + "\r\n\r\nalready exists. Overwrite it?";
        // Any answer but Yes keeps the file. The result is Go all the same, so the caller goes on
        // to report the terrain export as a success.
        if (qapp_MessageBox(question.c_str(), platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        {
            qelWriteToLog(std::string(v.Prefix) + " report:\r\n - mission file '" + path + "' kept");
            return Outcome::Go;
        }
    }
    ter::MissionParams params;
    params.TerFileName = fs::path(dlg.m_FileName).filename().string();
    params.WaterBlock = dlg.m_WaterBlockFlag;
    params.zOffset = p.Fit.zOffset;
    params.zScale = p.Fit.zScale;
    // Each comma expression first fills the field that its version needs, Wrap for version 3 and
    // SpawnHeight for the other, and then builds the text from the completed params.
    const std::string text = v.Version == 3 ? (params.Wrap = qmap_GetWrapFlag(p.hHF), ter::MissionTextTGE(params))
                                            : (params.SpawnHeight = SpawnHeight(p), ter::MissionTextTGEA(params));
    int errorCode = 0;
    if (!platform::WriteFileReplacing(path, text.data(), text.size(), false, errorCode))
        return Report(v, "Cannot open mission file '" + path + "' for writing");
    return Outcome::Go;
}

// The checks after the dialog: a file name with a folder and a texture
// path, which comes back normalised.
bool CheckAfterDialog(const Variant& v, const CTorqueExportDlg& dlg, std::string& texPath)
{
    if (dlg.m_FileName.empty())
        return Failed(v, "zero-length file name");
    // A bare "isle.ter" is refused, since the mission file and the textures need a folder to go
    // to; "C:/out/isle.ter" passes.
    if (fs::path(dlg.m_FileName).parent_path().empty())
        return Failed(v, "cannot get file directory");
    if (dlg.m_TexPath.empty())
        return Failed(v, "zero-length texture path");
    // Set only when every check has passed; on failure the caller's texPath is left alone.
    texPath = ter::NormaliseFolder(dlg.m_TexPath);
    return true;
}

bool ExportUI(const Variant& v)
{
    Prepared p;
    // Done means the command ended without an error, so it gives true; Failed gives false.
    if (const Outcome o = Prepare(v, p); o != Outcome::Go)
        return o == Outcome::Done;

    CTorqueExportDlg dlg;
    dlg.m_Version = v.Version;
    if (dlg.DoModal() != platform::IDOK)
        return true;

    std::string texPath;
    if (!CheckAfterDialog(v, dlg, texPath))
        return false;
    const uint32_t flags = dlg.m_ExportMtlFlag ? 1u : 0u;

    // A single window from the map's corner 0, 0. The two null pointers stand where the mega
    // terrain command passes the names of neighbouring tiles, which a lone terrain does not have.
    const bool written =
        v.Version == 3
            ? ExportTER3(dlg.m_FileName.c_str(), texPath.c_str(), 0, 0, p.Fit.zOffset, p.Fit.zScale,
                         p.HeightfieldScript.c_str(), p.TextureScript.c_str(), flags)
            : ExportTER5(dlg.m_FileName.c_str(), texPath.c_str(), 0, 0, p.Fit.zOffset, p.Fit.zScale,
                         p.HeightfieldScript.c_str(), p.TextureScript.c_str(), nullptr, nullptr, flags);
    if (!written)
        return Failed(v, "TER export failed");
    // The TER file is already written at this point and stays when the mission file fails.
    if (dlg.m_ExportMisFlag && WriteMission(v, p, dlg) != Outcome::Go)
        return false;

    // A larger field was exported only in part: the report says so.
    const std::string note = ter::WindowOnlyNote(qmap_GetWidth(p.hHF), qmap_GetHeight(p.hHF));
    qelWriteToLog("Terrain was successfully exported as:\r\n\r\n" + dlg.m_FileName + "\r\n\r\n" + HeightsText(p) +
                  (note.empty() ? "" : "\r\n" + note));
    const std::string success = "Torque TER export succeeded!" + (note.empty() ? "" : "\r\n\r\n" + note);
    qapp_MessageBox(success.c_str(), platform::MB_ICONINFORMATION);
    return true;
}

} // namespace

bool ExportMegaTer5UI()
{
    const Variant& v = kMega;
    ter::MegaGrid grid;
    Prepared p;
    // Captures by reference: Prepare has set p.hHF by the time it calls this, and the grid worked
    // out here is used by the rest of the command.
    const auto ownChecks = [&]
    {
        // Attached here only to find out before the dialog opens whether it can be; the command
        // attaches its own list again afterwards.
        CqList local;
        if (!local.Attach(qsettings_GetLocalList()))
            return Report(v, "cannot attach presets list");
        grid = ter::MegaGridFor(qmap_GetWidth(p.hHF), qmap_GetHeight(p.hHF));
        if (!grid.Valid())
        {
            qapp_MessageBox("Invalid heightfield width or height.", platform::MB_OK);
            // The user has just been told, so this is Done and not Failed: the command returns
            // true and no failure is logged.
            return Outcome::Done;
        }
        return Outcome::Go;
    };
    if (const Outcome o = Prepare(v, p, ownChecks); o != Outcome::Go)
        return o == Outcome::Done;

    CTorqueExportDlg dlg;
    dlg.m_Version = 5;
    dlg.m_hMap = p.hHF;
    dlg.m_SplitFlag = true;
    if (dlg.DoModal() != platform::IDOK)
        return true;

    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
        return Failed(v, "cannot attach presets list");
    // The neighbour names are relative to the game folder the dialog stored.
    const qelVar hGame = local.GetItemA("Plugins.M4TRio_ZevoveDAV.v5.GameDir");
    // The type is checked before the text is read. Without this folder the neighbour names could
    // not be made relative, so the export stops before a tile is written.
    if (!hGame || qvar_GetTypeID(hGame) != qVarID_string || !qstr_GetText(hGame))
        return Failed(v, "cannot get game directory");
    const std::string gameDir = qstr_GetText(hGame);
    std::string texPath;
    if (!CheckAfterDialog(v, dlg, texPath))
        return false;
    const std::string relative = ter::MegaRelativeName(dlg.m_FileName, gameDir);
    if (relative.empty())
        return Failed(v, "call to TrimPath returned null string");

    // Filled row by row, so tile x, y stands at y * nX + x: in a grid 3 wide, x1 y2 is entry 7.
    // The export loop looks its file names up by that rule.
    std::vector<std::string> tiles;
    for (int y = 0; y < grid.nY; ++y)
        for (int x = 0; x < grid.nX; ++x)
            tiles.push_back(ter::MegaTileFileName(dlg.m_FileName, x, y));

    // The mission text is made before any tile is written, so that a name it
    // cannot carry stops the export before it leaves files behind.
    std::string mission;
    if (dlg.m_ExportMisFlag)
    {
        ter::MegaMissionParams m;
        m.Grid = grid;
        m.TileFiles = tiles;
        m.WaterBlock = dlg.m_WaterBlockFlag;
        m.zOffset = p.Fit.zOffset;
        m.zScale = p.Fit.zScale;
        // The spawn pixel comes from the grid, because the default of 128, 128 is meant for a
        // single terrain.
        m.SpawnHeight = SpawnHeight(p, grid.SpawnX, grid.SpawnY);
        std::string reason;
        if (!ter::MissionTextMega(m, mission, reason))
            return Failed(v, "cannot write the mission file: " + reason);
    }

    for (int y = 0; y < grid.nY; ++y)
        for (int x = 0; x < grid.nX; ++x)
        {
            const std::string& file = tiles[static_cast<std::size_t>(y * grid.nX + x)];
            const ter::MegaNeighbours n = ter::MegaNeighbourNames(relative, grid, x, y);
            // The textures are copied once, with the first tile.
            const uint32_t flags = x == 0 && y == 0 && dlg.m_ExportMtlFlag ? 1u : 0u;
            // Start positions lie kMegaTileSize apart, and all tiles get the same offset and
            // scale, so equal heights stay equal across tiles. A failure stops the loop and leaves
            // the tiles written before it on disk.
            if (!ExportTER5(file.c_str(), texPath.c_str(), ter::kMegaTileSize * x, ter::kMegaTileSize * y,
                            p.Fit.zOffset, p.Fit.zScale, p.HeightfieldScript.c_str(), p.TextureScript.c_str(),
                            n.X.c_str(), n.Y.c_str(), flags))
                return Failed(v, "TER export failed on tile x" + std::to_string(x) + "y" + std::to_string(y));
        }

    // Written only after the last tile has succeeded, so that the mission does not refer to tiles
    // this export failed to produce.
    if (dlg.m_ExportMisFlag)
    {
        const std::string path = ter::MissionPathFor(dlg.m_FileName);
        int errorCode = 0;
        if (!platform::WriteFileReplacing(path, mission.data(), mission.size(), false, errorCode))
        {
            qelReportError("M4TRio_ZevoveDAV::ExtExportMegaTerUI error:\r\n - Cannot open mission file '" + path +
                           "' for writing");
            return false;
        }
        qelWriteToLog("Mission was successfully exported as:\r\n\r\n" + path);
    }

    std::string list = "Terrain was successfully exported as:\r\n\r\n";
    for (const std::string& file : tiles)
        list += file + "\r\n";
    qelWriteToLog(list);
    qelWriteToLog(HeightsText(p));
    qapp_MessageBox("Torque MegaTerrain export succeeded!", platform::MB_ICONINFORMATION);
    return true;
}

bool ExportTer3UI()
{
    return ExportUI(kTge);
}

bool ExportTer5UI()
{
    return ExportUI(kTgea);
}

// Collects the choices for a T3D export. T3DPrepare does the checks before the dialog, and
// T3DExportAfterDialog does the work once the dialog's fields are copied into T3DChoices, so that
// function needs nothing from the dialog itself.
bool ExportTer7UI()
{
    T3DPrepared p;
    if (const T3DOutcome o = T3DPrepare(p); o != T3DOutcome::Go)
        return o == T3DOutcome::Done;
    CTorqueExportDlg dlg;
    dlg.m_Version = 7;
    dlg.m_hMap = p.hHF;
    if (dlg.DoModal() != platform::IDOK)
        return true;
    T3DChoices c;
    c.FileName = dlg.m_FileName;
    c.TexPath = dlg.m_TexPath;
    c.GameDir = dlg.m_GameDir;
    c.N = dlg.m_TerSize;
    c.Mission = dlg.m_ExportMisFlag;
    c.Materials = dlg.m_ExportMtlFlag;
    c.WaterBlock = dlg.m_WaterBlockFlag;
    c.Split = dlg.m_SplitFlag;
    // Handed over as a callable, so the texture dialog opens only if and when T3DExportAfterDialog
    // calls it. It gives true when the user confirms with OK.
    const auto manager = []
    {
        CT3DTexDlg manager;
        return manager.DoModal() == platform::IDOK;
    };
    // Done counts as success here too, as it does for the other commands.
    return T3DExportAfterDialog(p, c, manager) != T3DOutcome::Failed;
}
} // namespace M4TRio_ZevoveDAV
