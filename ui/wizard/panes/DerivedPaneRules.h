#pragma once
// What the attributes-map and normals panes write, free of their windows:
// the hand-over to later panes on Next, the commits into block "main" and
// the rule that asks before bump mapping without an attributes map.
#include <string>

#include "ui/wizard/panes/ResTiling.h"

class COrvelBlock;
class CVarList;

constexpr int CALC_CODE_ATTRIBUTES_MAP = 4;
constexpr int CALC_CODE_NORMALS = 5;

// "AM.AM_in_HF", "AM.MosaicFlag" and, with tiles, "AM.MosaicSize".
void AMWriteAutoCalc(CVarList& autoCalc, const CResTilingFields& f);
// "Settings.AM" (climate, ratio, tiling; the ratio is 1 without high
// resolution); with a selectable climate the project's climates are cleared
// and this one registered; without a queue pane the settings registration
// and the attributes-map calculation (code 4) follow. Failures are reported.
bool AMCommit(COrvelBlock& main, const std::string& climate, const CResTilingFields& f, bool climateSelectable,
              bool hasQueue);

struct NormalsFlags
{
    bool BumpMapping = true;
    bool TangentFlag = false;
};
// "TN.BumpMapping", "TN.TangentFlag", "TN.TN_in_HF", "TN.MosaicFlag" and,
// with tiles, "TN.MosaicSize".
void TNWriteAutoCalc(CVarList& autoCalc, const NormalsFlags& n, const CResTilingFields& f);
// "Settings.TN"; without a queue pane the settings registration and the
// normals calculation (code 5).
bool TNCommit(COrvelBlock& main, const NormalsFlags& n, const CResTilingFields& f, bool hasQueue);

// Whether bump mapping lacks its attributes map. In a new-project wizard
// only the queue's "Ops.GenAM" makes one; elsewhere an attributes-map pane
// in the wizard, or the project's map when it is ready and valid.
struct BumpSources
{
    bool NewProjectWizard = false;
    bool QueueMakesAM = false; // "AutoCalc" holds "Ops.GenAM"
    bool HasAMPane = false;
    bool ProjectAMUsable = false;
};
bool BumpMappingLacksAM(bool bumpMapping, const BumpSources& s);

extern const char* const kBumpQuestion;
