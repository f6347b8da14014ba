#pragma once
// The interactive T3D export without its windows: the checks and the height
// fit before the export dialog, and everything after it (tiles, material
// mask and index names, one version-7 file per tile, the mission file).
// The command (with the export dialog and the material manager) strings
// them together; tests call them with the dialog's answers.
#include <functional>
#include <string>
#include <vector>

#include "T3DPlan.h"
#include "TerExportText.h"
#include "host/qel_api.h"

class CqList;

namespace M4TRio_ZevoveDAV
{
enum class T3DOutcome
{
    Go,     // carry on
    Done,   // the user was told or cancelled: the command ends with true
    Failed, // reported: the command ends with false
};

// The alpha layers an export writes: the layers a picture, their count and
// the project's list of pictures.
struct ExportAlpha
{
    int32_t PerImage = 0;
    int32_t LayerCount = 0;
    qelVar hImages = nullptr;
};

struct T3DPrepared
{
    qelVar hHF = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    float HorizScale = 1.0f;
    float Min = 0.0f;
    float Max = 0.0f;
    ter::HeightFit Fit;
    ExportAlpha Alpha;
};

// What the export dialog answered.
struct T3DChoices
{
    std::string FileName;
    std::string TexPath;
    std::string GameDir;
    int N = 256;
    bool Mission = true;
    bool Materials = true;
    bool WaterBlock = true;
    bool Split = false;
};

// The steps every TER export's command takes before its dialog, each
// reporting under prefix or telling the user.
// The heightfield exists, is initialised and not busy, and no calculation runs.
T3DOutcome CheckExportHeightfield(const std::string& prefix, qelVar& hHF);
// The project settings (attached) and their alpha layers: generated, not of
// high resolution, 1 to maxLayers of them (tooMany tells the user otherwise),
// 1, 3 or 4 a picture, and the list of pictures.
T3DOutcome ReadExportAlpha(const std::string& prefix, CqList& settings, int maxLayers, const char* tooMany,
                           ExportAlpha& alpha);
// The heightfield's range fitted into the file's samples. A range beyond
// their limit is squeezed only when the user agrees to question (a printf
// format taking the range and the limit); the fit is logged under logPrefix.
T3DOutcome FitExportHeights(const std::string& logPrefix, const char* question, qelVar hHF, float& min,
                            float& max, ter::HeightFit& fit);

// The checks of the heightfield, texture and alpha settings, and the height
// fit (asking before a range is squeezed).
T3DOutcome T3DPrepare(T3DPrepared& p);
// The rest of the export; manager runs the material manager when
// materials are exported and says whether the user confirmed it.
T3DOutcome T3DExportAfterDialog(const T3DPrepared& p, const T3DChoices& c, const std::function<bool()>& manager);

// What the mission file needs of the export.
struct T3DMissionInfo
{
    std::string GameDir;
    std::string TerFileName;
    // The mission's figures; its TileFiles are the tiles' full paths, made
    // relative to the game folder when the file is written.
    ter::T3DMission Mission;
    qelVar hHF = nullptr;
    qelVar hWM = nullptr; // null without a usable water map
};
// "<game>/levels/<level>.mis"; an existing level is replaced only when the
// user agrees. False after a reported failure.
bool SaveMissionT3D(const T3DMissionInfo& info);
} // namespace M4TRio_ZevoveDAV
