/*
 * Writes the settings for the attributes map and the terrain normals, either as AutoCalc entries
 * or into the main block. Both commits take the same path: get the settings list, write the
 * values, then append the calls that register the settings and start the calculation. The last
 * step is left out when a queue is present, but the settings are written in both cases. One helper
 * writes the tiling fields, so both maps follow the same rules.
 */
#include "ui/wizard/panes/DerivedPaneRules.h"

#include <cstdint>
#include <string>

#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "ui/wizard/panes/PaneCalls.h"
#include "vars/CVarList.h"

const char* const kBumpQuestion = "You have chosen to apply bump-mapping, but the required attributes map does not "
                                  "exist.\r\n\r\nDo you wish to skip bump-mapping the terrain normals?";

namespace
{
constexpr const char* kAM = "CWizardPane_AM";
constexpr const char* kTN = "CWizardPane_Normals";

// The value goes in by address and a bool variable is one byte wide, hence the conversion to a
// fixed-size type first.
bool SetBool(CVarList& list, const std::string& path, bool value)
{
    const uint8_t b = value ? 1 : 0;
    return list.SetItemValueA(path.c_str(), VarID_bool, &b);
}

bool SetInt(CVarList& list, const std::string& path, int value)
{
    const int32_t v = value;
    return list.SetItemValueA(path.c_str(), VarID_int, &v);
}

// The ratio, mosaic flag and tile size under prefix; the ratio is 1 without
// high resolution.
bool WriteTiling(CVarList& list, const std::string& prefix, const char* ratioKey, const CResTilingFields& f)
{
    // With high resolution off, a ratio of 4 is written as 1. The tile size is written only with
    // the mosaic on; otherwise an existing entry is left untouched.
    bool ok = SetInt(list, prefix + ratioKey, f.HiResFlag ? f.Ratio : 1) &&
              SetBool(list, prefix + "MosaicFlag", f.MosaicFlag);
    if (ok && f.MosaicFlag)
        ok = SetInt(list, prefix + "MosaicSize", f.TileSize);
    return ok;
}
} // namespace

void AMWriteAutoCalc(CVarList& autoCalc, const CResTilingFields& f)
{
    // The prefix yields keys such as "AM.AM_in_HF" and "AM.MosaicFlag".
    WriteTiling(autoCalc, "AM.", "AM_in_HF", f);
}

bool AMCommit(COrvelBlock& main, const std::string& climate, const CResTilingFields& f, bool climateSelectable,
              bool hasQueue)
{
    CVarList* pAM = nullptr;
    if (!PaneCalls_GetSettings(&main, "Settings.AM", kAM, &pAM))
        return false;
    if (!pAM->SetItemValueA("Climate", VarID_string, &climate) || !WriteTiling(*pAM, "", "AM_in_HF", f))
        return ReportFailure("CWizardPane_AM::Commit", "cannot get or create AutoCalc settings");
    if (climateSelectable)
    {
        // The list of climates is cleared before the chosen one is registered, so the calls must
        // stay in this order.
        main.AddFuncCall("Project.proj_ClearClimates");
        COrvelFunc* pFunc = nullptr;
        if (!main.AddFuncCall("Project.proj_RegClimate", &pFunc) || !pFunc)
            return ReportFailure("CWizardPane_AM::Commit", "cannot create func");
        if (!pFunc->Args().SetItemValueI(0, VarID_string, &climate))
            return ReportFailure("CWizardPane_AM::Commit", "cannot get function arg list");
    }
    if (hasQueue)
        return true;
    // The settings are registered ahead of the call that starts the calculation; if that fails, no
    // start call is appended.
    return PaneCalls_AppendRegSettings(&main, kAM) &&
           PaneCalls_AppendRunThreadCalc(&main, "proj_RunThreadCalc", CALC_CODE_ATTRIBUTES_MAP, kAM);
}

void TNWriteAutoCalc(CVarList& autoCalc, const NormalsFlags& n, const CResTilingFields& f)
{
    // each write reports its own failure; the first one that fails ends the chain
    (void)(SetBool(autoCalc, "TN.BumpMapping", n.BumpMapping) && SetBool(autoCalc, "TN.TangentFlag", n.TangentFlag) &&
           WriteTiling(autoCalc, "TN.", "TN_in_HF", f));
}

bool TNCommit(COrvelBlock& main, const NormalsFlags& n, const CResTilingFields& f, bool hasQueue)
{
    CVarList* pTN = nullptr;
    if (!PaneCalls_GetSettings(&main, "Settings.TN", kTN, &pTN))
        return false;
    // Writing stops at the first failure, and values written before it stay in the list.
    if (!SetBool(*pTN, "BumpMapping", n.BumpMapping) || !SetBool(*pTN, "TangentFlag", n.TangentFlag) ||
        !WriteTiling(*pTN, "", "TN_in_HF", f))
        return ReportFailure("CWizardPane_Normals::Commit", "cannot get or create AutoCalc settings");
    if (hasQueue)
        return true;
    return PaneCalls_AppendRegSettings(&main, kTN) &&
           PaneCalls_AppendRunThreadCalc(&main, "proj_RunThreadCalc", CALC_CODE_NORMALS, kTN);
}

// True when bump-mapping is wanted but no attributes map will be available for it.
bool BumpMappingLacksAM(bool bumpMapping, const BumpSources& s)
{
    if (!bumpMapping)
        return false;
    // In a new project only the queue can supply the map, so the other two sources are not
    // consulted.
    if (s.NewProjectWizard)
        return !s.QueueMakesAM;
    // In an open project either source is enough: a pane for the map, or a usable map already in
    // the project.
    return !s.HasAMPane && !s.ProjectAMUsable;
}
