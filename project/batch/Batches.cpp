/*
 * Runs queued batches, each of which builds one or more project copies from a stored settings
 * list. The queue runs entry 0 of "BatchList" and deletes it after success; a failure clears the
 * whole list. For each copy the group is reset, given its settings and climate, saved to its own
 * folder if there is one, taken through the flagged steps, saved again and handed to the
 * completion script. The log's Interactive value and the view's batch flag are changed for the run
 * and restored after the loop, so failures inside the loop set error instead of returning.
 */
#include "project/batch/Batches.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/BatchFiles.h"
#include "app/CBatchDef.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "project/calllist/HostFnSeams.h"
#include "project/model/CMapGroup.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr const char* kMosaicFlags[] = {"HF.MosaicFlag", "AM.MosaicFlag", "TN.MosaicFlag", "LM.MosaicFlag",
                                        "TX.MosaicFlag"};

// Values below 10 count as one digit: 9 gives 1, 10 gives 2 and 100 gives 3.
int DecimalDigits(int n)
{
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// Null when the tree has no such item or it cannot be read. The list still belongs to the settings
// tree.
CVarList* BatchList()
{
    CVar* pVar = nullptr;
    const int index = SettingsTree().FindItemA("BatchList");
    if (index < 0 || !SettingsTree().GetItemI(index, &pVar) || !pVar)
        return nullptr;
    return pVar->GetList();
}

bool GroupFlag(CMapGroup& group, const char* key)
{
    // The result of Get is ignored on purpose of the default: a flag that is not there reads as
    // false, and its step is skipped.
    bool value = false;
    group.Settings().Get(key, VarID_bool, &value);
    return value;
}

// The climate of a copy: "DM.Climate", else "AM.Climate" (a byte is an
// index, a string a name), else the application's first.
bool LoadBatchClimate(CMapGroup& group)
{
    const char* key = group.Settings().Exists("DM.Climate")   ? "DM.Climate"
                      : group.Settings().Exists("AM.Climate") ? "AM.Climate"
                                                                 : nullptr;
    // Stays false for a key of any type not handled below, which is then reported like a failed
    // load. VarID_void stands for neither key being there.
    bool ok = false;
    const VarID type = key ? group.Settings().GetType(key) : VarID_void;
    if (type == VarID_byte)
    {
        uint8_t index = 0;
        ok = group.Settings().Get(key, VarID_byte, &index) && group.AddClimate(index);
    }
    else if (type == VarID_string)
    {
        std::string name;
        ok = group.Settings().Get(key, VarID_string, &name) && group.AddClimateByName(name.c_str());
    }
    else if (type == VarID_void)
        ok = group.AddClimate(0);
    if (!ok)
        ReportError("CMapGroup::RunBatch error:\r\n - error loading climate");
    return ok;
}

// The steps a copy's settings ask for, in order; the first failure ends them.
bool RunBatchSteps(CMapGroup& group)
{
    struct Step
    {
        const char* Flag;
        int32_t Code;
    };
    const Step before[] = {{"Ops.GenDM", CALC_DM_GENMAP}, {"Ops.GenHF", CALC_HF_GENMAP}};
    const Step water[] = {{"Ops.FloodSea", CALC_WM_FLOODSEA},
                          {"Ops.FloodLakes", CALC_WM_FLOODLAKES},
                          {"Ops.WaterTable", CALC_WM_WATERTABLE}};
    const Step after[] = {{"Ops.GenAM", CALC_AM_GENMAP},
                          {"Ops.GenTN", CALC_TN_GENMAP},
                          {"Ops.GenLM", CALC_LM_GENMAP},
                          {"Ops.GenTX", CALC_TX_GENMAP}};
    // A step whose flag is off counts as success, so only a step that ran and failed stops the
    // sequence.
    const auto run = [&](const Step& step) { return !GroupFlag(group, step.Flag) || group.Calc().Run(step.Code, nullptr); };
    for (const Step& step : before)
        if (!run(step))
            return false;
    // FloodAll takes the place of the three single water steps; their flags are not looked at when
    // it is set.
    if (GroupFlag(group, "Ops.FloodAll"))
    {
        if (!group.Calc().Run(CALC_WM_FLOODALL, nullptr))
            return false;
    }
    else
    {
        for (const Step& step : water)
            if (!run(step))
                return false;
    }
    for (const Step& step : after)
        if (!run(step))
            return false;
    return true;
}
} // namespace

std::string Batch_CopyName(const std::string& root, int i, int count)
{
    if (count <= 1)
        return root;
    // Pads the number to the width of count so that names sort in order: copy 3 of 12 gets 2 - 1 =
    // 1 zero and becomes root_03, copy 12 becomes root_12. The clamp below covers an i longer than
    // count, where a negative number would turn into a huge size.
    const int zeros = DecimalDigits(count) - DecimalDigits(i);
    return root + "_" + std::string(zeros > 0 ? static_cast<size_t>(zeros) : 0u, '0') + std::to_string(i);
}

std::string Batch_FormatElapsed(int64_t seconds)
{
    // The difference of two clock readings is negative when the clock is set back during a run.
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds give 01:02:05. Hours do not wrap at a day, so 360000 seconds give 100:00:00.
    return FormatStr("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                    static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

bool MapGroup_RunBatch(CMapGroup& group)
{
    WriteLogStr("Running batch");
    CVarList* pList = BatchList();
    if (!pList)
        return ReportFailureHeaded("CMapGroup::RunBatch error", "cannot get batch list");
    void* pData = nullptr;
    if (pList->nItems() == 0 || !pList->GetItemDataI(0, VarID_BatchDef, &pData) || !pData)
        return ReportFailureHeaded("CMapGroup::RunBatch error", "no batches are defined in array");
    // A reference into the batch list, used until the run ends, so the entry must stay in the list
    // meanwhile; the queue deletes it only afterwards.
    CBatchDef& entry = *static_cast<CBatchDef*>(pData);

    int copies = entry.nCopies;
    bool saveCopies = false;
    // Copies are saved under generated names only with both a folder and a root name. Lacking
    // either, any other count, 0 included, becomes 1.
    if (entry.OutputDir.empty())
    {
        if (copies != 1)
        {
            copies = 1;
            ShowNotification("CMapGroup::RunBatch warning:\r\n - Making only one copy because no path was defined for "
                             "batch",
                             platform::MB_ICONWARNING);
        }
    }
    else if (entry.RootName.empty())
    {
        if (copies != 1)
        {
            copies = 1;
            ShowNotification("CMapGroup::RunBatch warning:\r\n - Making only one copy because no root name was "
                             "defined for batch",
                             platform::MB_ICONWARNING);
        }
    }
    else
        saveCopies = true;
    // Folders are taken as absolute paths once; the process's current folder
    // is never changed, since other threads resolve relative paths too.
    std::filesystem::path outputDir;
    if (saveCopies)
    {
        std::error_code ec;
        // The error_code form does not throw; if it fails, the folder is used as given.
        outputDir = std::filesystem::absolute(std::filesystem::path(entry.OutputDir), ec);
        if (ec)
            outputDir = entry.OutputDir;
        CreateDir(outputDir.string());
    }

    IProjectView* pView = GetProjectView();
    // Leaves before the batch flag and Interactive are touched, so there is nothing to restore
    // here.
    if (!pView)
        return ReportFailureHeaded("CMapGroup::RunBatch error", "unable to get view handle");
    IHostMapView* pMapView = HostFn_GetView();
    if (pMapView)
        pMapView->SetBatchFlag(true);
    // Sets 0 and keeps the previous value in one step, for the restore after the loop.
    const int32_t interactive = EventLog().Interactive.exchange(0);

    bool error = false;
    bool reachedLast = false;
    for (int i = 1; i <= copies && !error; ++i)
    {
        reachedLast = i == copies;
        if (group.IsInit())
            group.FreeGroup(false);
        group.InitGroup();
        if (!group.Settings().List().CopyListEx(&entry.Settings))
        {
            ReportError("CMapGroup::RunBatch error:\r\n - cannot copy settings list to group");
            error = true;
        }
        if (!error && !LoadBatchClimate(group))
            error = true;
        // Done before the HasProjectPath test below, which decides whether this copy gets a folder
        // of its own.
        group.ResetDocName();
        if (!error && !saveCopies)
        {
            bool mosaic = false;
            for (const char* flag : kMosaicFlags)
                mosaic = mosaic || GroupFlag(group, flag);
            if (mosaic)
            {
                // Mosaic tiles need a saved project: this one question is asked.
                EventLog().Interactive.store(1);
                const bool saved = group.DemandSaveGroup();
                // Back to 0 rather than to the saved value, because the batch is still running.
                EventLog().Interactive.store(0);
                if (saved)
                    saveCopies = true;
                else
                    error = true;
            }
        }
        if (!error && saveCopies && !group.HasProjectPath())
        {
            // Root "map", copy 3 of 12, is saved as map_03/map_03.proj in the output folder. This
            // happens before the steps run, because mosaic tiles need a saved project.
            const std::string name = Batch_CopyName(entry.RootName, i, copies);
            const std::filesystem::path folder = outputDir / name;
            CreateDir(folder.string());
            // A failed save shows up in the final SaveAll.
            group.SaveGroupAs((folder / (name + ".proj")).string().c_str());
        }
        if (!error && !RunBatchSteps(group))
            error = true;
        if (!error && saveCopies && !group.SaveAll(false))
            error = true;
        // Runs once per copy, after that copy's SaveAll, so changes the script makes are not
        // covered by that save.
        if (!error && !entry.CompletionScript.empty())
        {
            if (myPathFileExists(entry.CompletionScript))
            {
                if (!RunScriptFile(entry.CompletionScript, nullptr))
                {
                    ReportError("CMapGroup::RunBatch error:\r\n - script failed");
                    error = true;
                }
            }
            else
            {
                ReportError("CMapGroup::RunBatch error:\r\n - script file not found ar '" + entry.CompletionScript +
                            "'");
                error = true;
            }
        }
    }

    // Reached on success and failure alike, and before the question below, which is thus asked
    // under the caller's own setting.
    EventLog().Interactive.store(interactive);
    if (pMapView)
        pMapView->SetBatchFlag(false);
    if (error)
    {
        // The answer decides only whether the project is closed; the run returns false either way.
        if (ShowQuery("Batch terminated. Close?", platform::MB_ICONERROR | platform::MB_YESNO, platform::IDYES) ==
            platform::IDYES)
            group.FreeGroup(false);
        return false;
    }
    // Without an error reachedLast is false only when the loop never ran, that is with a count
    // below 1. After a normal run the last copy stays open.
    if (!reachedLast && group.IsInit())
        group.FreeGroup(true);
    return true;
}

bool MapGroup_RunBatchQueue(CMapGroup& group)
{
    WriteLogStr("Running batch queue");
    CVarList* pList = BatchList();
    if (!pList)
        return ReportFailureHeaded("CMapGroup::RunBatchQueue error", "no batches are defined");
    if (pList->nItems() == 0)
        return ReportFailureHeaded("CMapGroup::RunBatchQueue error", "no batches are defined in array");
    const std::time_t start = std::time(nullptr);
    // The count is read again on each pass, so an entry appended to this list during a run is
    // worked off too.
    while (pList->nItems() > 0)
    {
        if (!MapGroup_RunBatch(group))
        {
            // The rest of the queue is dropped, not retried.
            ClearBatchList();
            return false;
        }
        pList->DeleteItemI(0);
    }
    group.Calc().HideProgress();
    const std::string elapsed = Batch_FormatElapsed(static_cast<int64_t>(std::time(nullptr) - start));
    ShowNotification("Batch completed after " + elapsed, platform::MB_ICONINFORMATION);
    return true;
}
