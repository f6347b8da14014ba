// Progress of the running calculation: the progress pair, the title, the
// stage list, the progress-grid map, the completion and abort callbacks.
#include "project/CCalcThread.h"

#include <cstring>
#include <exception>
#include <memory>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/ProjectShell.h"
#include "vars/SettingsTree.h"

namespace
{
// Both names are items of the group's working list, so emptying that list, as
// CMapGroup::DeleteAllWorkItems does, takes the stages and the grid map with it.
const char* const kStageList = "Calc stages";
const char* const kGridMap = "ProgressGridMap";

// The progress grid is a small RAM map, zeroed pixel by pixel because the
// calculation window may be drawing it meanwhile.
void ZeroGridMap(CMapWrap& map)
{
    // One buffer serves both pixel types that ProgMapInitVar accepts, as the map reads no more
    // bytes from it than its own pixel size.
    const uint8_t zero[4] = {};
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
            (void)map.SetPixelFast(x, y, zero); // in range; SetPixelFast reports a failed write
}
} // namespace

// --- Progress pair and title ------------------------------------------------------------

bool CCalcThread::SetProgress(uint64_t current, uint64_t maximum)
{
    // A false return is how the calculation learns of an abort: the step is expected to end when
    // it gets one. Refusing here also keeps the zeros that Abort stores from being overwritten by
    // later calls.
    if (m_AbortFlag.load())
        return false;
    // Two separate atomic stores, not one unit: a reader that comes in between gets the new
    // current value with the previous maximum.
    m_Progress.store(current);
    m_ProgressMax.store(maximum);
    return true;
}

// Both values are 0 after NotifyFinished or Abort, so a caller that computes a fraction has to
// expect a maximum of 0.
void CCalcThread::GetProgress(uint64_t& current, uint64_t& maximum) const
{
    current = m_Progress.load();
    maximum = m_ProgressMax.load();
}

// A null title counts as an empty one. The title is kept in m_Title even when there is no window,
// so GetTitle answers in either case.
void CCalcThread::SetTitle(const char* title)
{
    const std::string text = title ? title : "";
    WriteLogStr(FormatStr("Setting progress window title to '%s'", text.c_str()));
    if (ICalcProgressWindow* pWindow = GetCalcProgressWindow())
        pWindow->SetTitle(text);
    // Locked only after the window call. The mutex is not recursive, so a window that asked for
    // GetTitle from inside its own SetTitle would otherwise deadlock.
    std::lock_guard<std::mutex> lock(m_TitleMutex);
    m_Title = text;
}

// Returns a copy made under the lock; a reference to m_Title could change while the caller reads
// it.
std::string CCalcThread::GetTitle() const
{
    std::lock_guard<std::mutex> lock(m_TitleMutex);
    return m_Title;
}

// Opens the window without a grid: the window is set up and reset first, then the title is set and
// an old grid map dropped, and only then is it shown.
void CCalcThread::StartProgress(const char* title, bool showBar, bool estimateTime)
{
    WriteLogStr("Opening progress window");
    // A late progress call of an aborted calculation must not bring the
    // window back.
    if (m_AbortFlag.load())
        return;
    ICalcProgressWindow* pWindow = GetCalcProgressWindow();
    if (pWindow)
    {
        pWindow->SetShowFlags(showBar, estimateTime);
        pWindow->SetDisplayMode(3);
        pWindow->ResetProgress();
    }
    SetTitle(title);
    // Drops a grid left by an earlier step. This can take a while, because ProgMapFree waits for a
    // busy map.
    ProgMapFree();
    if (pWindow)
    {
        // Shown last, so that the window comes up with its flags, mode and title already in place.
        pWindow->SetWanted(true);
        pWindow->ShowDlg();
    }
}

// Grid counterpart of StartProgress. It keeps the grid map and blanks it, where StartProgress
// deletes it, so a grid prepared with ProgMapInitVar before this call survives.
void CCalcThread::StartProgressGrid(const char* title, int paletteMode, bool showBar, bool estimateTime)
{
    WriteLogStr(FormatStr("Opening progress window (grid mode, '%s')", title ? title : ""));
    if (m_AbortFlag.load())
        return;
    CVar* pGridVar = nullptr;
    void* pData = nullptr;
    // A missing grid map is no error here: the window still opens, and there is simply nothing to
    // blank.
    if (m_Group.WorkList().GetItem(kGridMap, &pGridVar) && pGridVar && pGridVar->GetData2(VarID_map, &pData) &&
        pData)
    {
        auto* pGrid = static_cast<CMapWrap*>(pData);
        if (pGrid->IsInitialised())
            ZeroGridMap(*pGrid);
    }
    ICalcProgressWindow* pWindow = GetCalcProgressWindow();
    if (pWindow)
    {
        pWindow->SetShowFlags(showBar, estimateTime);
        pWindow->ResetProgress();
    }
    SetTitle(title);
    if (pWindow)
    {
        // Palette and display mode are set before ShowDlg, so the window does not first appear
        // with the settings of an earlier calculation.
        pWindow->SetGridPalette(paletteMode);
        pWindow->SetDisplayMode(2);
        pWindow->SetWanted(true);
        pWindow->ShowDlg();
    }
}

// Returns true with or without a window, so the result says nothing about whether a reset took
// place.
bool CCalcThread::ResetProgressWindow()
{
    if (ICalcProgressWindow* pWindow = GetCalcProgressWindow())
        pWindow->ResetProgress();
    return true;
}

void CCalcThread::HideProgress()
{
    if (ICalcProgressWindow* pWindow = GetCalcProgressWindow())
    {
        // The wish is withdrawn even if the window is not on screen; the close request is sent
        // only when it is.
        pWindow->SetWanted(false);
        if (pWindow->IsShown())
            pWindow->RequestClose();
    }
}

// --- Stages --------------------------------------------------------------------------------

void CCalcThread::AddStage(const char* name)
{
    // Appends a stage as a boolean item, false meaning still to be done. The name gets its
    // position as a prefix: with two stages in the list, "Rivers" is stored as "3: Rivers", which
    // also keeps two stages of the same name apart.
    if (!name)
    {
        ReportError("CMapGroup::AddCalcStage error:\r\n - invalid string handle");
        return;
    }
    if (!*name)
    {
        ReportError("CMapGroup::AddCalcStage error:\r\n - name string is empty");
        return;
    }
    // Held from counting the items to adding the new one, so that two callers cannot both take the
    // same number. AdvanceStage, ClearStages and CopyStages use the same mutex.
    std::lock_guard<std::mutex> lock(m_StageMutex);
    CVarList* pStages = nullptr;
    if (!m_Group.WorkList().GetOrCreateList(kStageList, &pStages) || !pStages)
    {
        ReportError("CMapGroup::AddCalcStage error:\r\n - cannot get or create 'Calc stages' var list");
        return;
    }
    // Stage names are plain text: a dot in one is not a path.
    auto pStage = std::make_unique<CVar>();
    const bool done = false;
    // The chain stops at the first failure, and the unique_ptr then destroys the unfinished item.
    if (!pStage->Create(VarID_bool) || !pStage->SetValue(&done) ||
        !pStage->Rename(FormatStr("%d: %s", pStages->nItems() + 1, name).c_str()) || !pStages->Add(pStage.get()))
    {
        ReportError("CMapGroup::AddCalcStage error:\r\n - cannot create boolean var");
        return;
    }
    // The list has taken the item over; without the release it would be deleted twice.
    pStage.release();
}

// Marks the first stage that is still false as done, so stages are ticked off in the order they
// were added: true, false, false becomes true, true, false. When all are done the call changes
// nothing.
void CCalcThread::AdvanceStage()
{
    std::lock_guard<std::mutex> lock(m_StageMutex);
    CVar* pVar = nullptr;
    CVarList* pStages = nullptr;
    if (!m_Group.WorkList().GetItem(kStageList, &pVar) || !pVar || !(pStages = pVar->GetList()))
    {
        ReportError("CMapGroup::AdvanceCalcStage error:\r\n - cannot get 'Calc stages' var list");
        return;
    }
    for (int i = 0; i < pStages->nItems(); ++i)
    {
        bool done = true;
        // Items of another type, or whose value cannot be read, are passed over and do not count
        // as stages.
        if (pStages->GetItemTypeI(i) == VarID_bool && pStages->GetItemValueI(i, VarID_bool, &done) && !done)
        {
            done = true;
            pStages->SetItemValueI(i, VarID_bool, &done);
            return;
        }
    }
}

bool CCalcThread::ClearStages()
{
    std::lock_guard<std::mutex> lock(m_StageMutex);
    CVar* pVar = nullptr;
    // No list means nothing to clear and counts as success, so NotifyFinished can call this for a
    // calculation that had no stages.
    if (!m_Group.WorkList().GetItem(kStageList, &pVar) || !pVar)
        return true;
    return m_Group.WorkList().DeleteItem(kStageList);
}

// Gives the caller its own copy, made under the lock, so it can be read at leisure while the
// calculation adds or advances stages. The output is emptied first, so a missing stage list leaves
// it empty and returns false.
bool CCalcThread::CopyStages(CVarList& out) const
{
    std::lock_guard<std::mutex> lock(m_StageMutex);
    CVar* pVar = nullptr;
    out.DeleteAll();
    if (!m_Group.WorkList().GetItem(kStageList, &pVar) || !pVar || !pVar->GetList())
        return false;
    return out.CopyList(pVar->GetList());
}

// --- Progress-grid map ------------------------------------------------------------------------

bool CCalcThread::ProgMapInitVar(int nx, int ny, int mapType, bool wrap, CVar** ppVar)
{
    // Two passes are enough: the first may meet a grid of another shape and free it, the second
    // then creates a new one. With a 64 x 64 grid present and 128 x 128 asked for, pass 0 frees
    // the old map and pass 1 initialises the new one. A grid that matches is blanked and reused in
    // pass 0.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Checked before the item is created, so a wrong type leaves no empty grid item in the
        // working list.
        if (mapType != MAPTYPE_BYTE && mapType != MAPTYPE_RGB)
            return ReportFailureHeaded("CMapGroup::ProgMapInit error", "invalid map type");
        CVar* pVar = nullptr;
        if (!m_Group.WorkList().GetOrCreateItem(VarID_map, kGridMap, &pVar) || !pVar)
            return ReportFailureHeaded("CMapGroup::ProgMapInit error", "cannot create map var");
        void* pData = nullptr;
        if (!pVar->GetData2(VarID_map, &pData) || !pData)
            return ReportFailureHeaded("CMapGroup::ProgMapInit error", "cannot access map data");
        auto* pMap = static_cast<CMapWrap*>(pData);
        // An item just created holds a map that is not initialised yet and takes the InitMap2
        // branch below.
        if (pMap->IsInitialised())
        {
            ZeroGridMap(*pMap);
            // Size, type and wrap flag must all match; a reused map with only one of them
            // different would not be what the caller asked for.
            if (pMap->GetWidth() != nx || pMap->GetHeight() != ny || pMap->GetMapType() != mapType ||
                pMap->GetWrapFlag() != wrap)
            {
                ProgMapFree();
                continue; // start again with a fresh map
            }
        }
        else if (!pMap->InitMap2(nx, ny, mapType, 1.0f, wrap, MAPALLOC_RAM, 0))
            return ReportFailureHeaded("CMapGroup::ProgMapInitVar error", "cannot initialise progress map");
        // Set on a reused map as well as on a new one, since both paths come through here.
        pMap->SetSharedPixels(true); // the calculation window draws it while workers write
        if (ppVar)
            *ppVar = pVar;
        return true;
    }
    // Reached only when both passes found a grid that did not match, which means that freeing it
    // did not lead to a fresh one.
    ReportError("CMapGroup::ProgMapInitVar error\r\n - cannot initialise progress map");
    return false;
}

// Same as ProgMapInitVar but hands back the map itself, or null on failure. The map still belongs
// to the working list: the pointer is dead after ProgMapFree or StartProgress, and the caller must
// not delete it.
CMapWrap* CCalcThread::ProgMapInit2(int nx, int ny, int mapType, bool wrap)
{
    CVar* pVar = nullptr;
    if (!ProgMapInitVar(nx, ny, mapType, wrap, &pVar) || !pVar)
    {
        ReportError("CMapGroup::ProgMapInit2 error\r\n - call to ProgMapInitVar failed");
        return nullptr;
    }
    void* pData = nullptr;
    if (!pVar->GetData2(VarID_map, &pData) || !pData)
    {
        ReportError("CMapGroup::ProgMapInit2 error\r\n - cannot access map data");
        return nullptr;
    }
    return static_cast<CMapWrap*>(pData);
}

// Returns false when there is no grid item, which callers such as StartProgress ignore as the
// normal case.
bool CCalcThread::ProgMapFree()
{
    CVar* pVar = nullptr;
    if (!m_Group.WorkList().GetItem(kGridMap, &pVar) || !pVar)
        return false;
    void* pData = nullptr;
    if (pVar->GetData2(VarID_map, &pData) && pData)
    {
        auto* pMap = static_cast<CMapWrap*>(pData);
        if (pMap->IsInitialised())
        {
            // The wait is bounded: 2000 polls with a Sleep(10) after each. A flag that is never
            // cleared therefore delays the free but cannot hold up the calling thread for good.
            for (int poll = 0; poll < 2000 && pMap->GetBusyFlag(); ++poll)
                platform::Sleep(10);
            if (pMap->GetBusyFlag())
                ReportError("CMapGroup::ProgMapFree error:\r\n - map is busy (closing anyway)");
            // Matters after a wait that ran out; otherwise the flag is already down.
            pMap->SetBusyFlag(false);
            pMap->FreeMap(true);
        }
    }
    return m_Group.WorkList().DeleteItem(kGridMap);
}

// --- Completion and abort -----------------------------------------------------------------------

void CCalcThread::RunCallbacks(const char* listPath, const char* caller, const char* prefix1,
                               const char* prefix2)
{
    // Each item of the list is a handle to another variable, which in turn holds the function. The
    // callbacks share one argument list with the command code as CompletedCalcID, so a change one
    // of them makes to it is seen by the next.
    CVar* pListVar = nullptr;
    // No list at this path means that no callbacks are registered, so this ends without a message.
    if (!SettingsTree().GetItemA(listPath, &pListVar) || !pListVar)
        return;
    WriteLogStr(FormatStr("Running %s callbacks", caller));
    CVarList* pList = pListVar->GetList();
    CVar args;
    const int32_t code = m_Code.load();
    if (!pList || !args.Create(VarID_varlist, "ArgList") || !args.GetList() ||
        !args.GetList()->AddValue(VarID_int, "CompletedCalcID", &code))
    {
        ReportError(std::string(prefix1) + "cannot create callback arg list");
        return;
    }
    // An entry that cannot be used is reported and skipped, and the ones after it still run. The
    // count is read anew on each pass, so a callback may change the list's length.
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem) || !pItem)
        {
            ReportError(std::string(prefix1) + "cannot callback func var (1)");
            continue;
        }
        CVar* pFuncVar = nullptr;
        // First hop: the item must be a handle and gives the variable it points to. The handle
        // itself may be null, which is checked separately.
        if (!pItem->IsType(VarID_hvar) || !pItem->GetValue(&pFuncVar))
        {
            ReportError(std::string(prefix1) + "cannot callback func var (2)");
            continue;
        }
        if (!pFuncVar)
        {
            ReportError(std::string(prefix1) + "invalid callback func var");
            continue;
        }
        void* pData = nullptr;
        if (!pFuncVar->GetData2(VarID_qelfunc, &pData) || !pData)
        {
            ReportError(std::string(prefix1) + "cannot callback func var data");
            continue;
        }
        // Contained per callback: an exception leaving this method would skip the remaining
        // callbacks and the caller's clean-up, in Abort even the setting of the abort flag.
        try
        {
            if (!static_cast<CQelFunc*>(pData)->CallFunction(&args, nullptr))
                ReportError(std::string(prefix2) + "call to callback func failed");
        }
        catch (...)
        {
            ReportError(std::string(prefix2) + "exception thrown by callback");
        }
    }
}

// The cancelled flag only decides whether the completion line is logged; the callbacks and the
// clean-up run in both cases.
void CCalcThread::NotifyFinished(bool cancelled)
{
    if (!cancelled)
        WriteLogStr("Calculation complete");
    // Runs before the clean-up, so callbacks can still read the progress, the stages and the grid
    // map.
    RunCallbacks("Qelmite.mem.temp.calcman.callbacks.OnComplete", "OnComplete",
                 "CMapGroup::NotifyCalcFinished error:\r\n - ", "CMapGroup::NotifyCalcFinished error:\r\n - ");
    // The command code stays set: the project becomes idle only once the
    // thread has ended and been joined (IsBusy).
    m_AbortFlag.store(false);
    m_Progress.store(0);
    m_ProgressMax.store(0);
    HideProgress();
    ClearStages();
    ProgMapFree();
}

// Asks the calculation to stop and returns without waiting; a caller that needs the thread gone
// must join it, as CMapGroup::FreeGroup does.
void CCalcThread::Abort()
{
    WriteLogStr("Aborting calculation");
    RunCallbacks("Qelmite.mem.temp.calcman.callbacks.OnAbort", "OnAbort", "CMapGroup::AbortCalc error:\r\n - ",
                 "CMapGroup::AbortCalc error:\r\n - ");
    // Only the flag: the running step ends at its next progress call, and
    // the thread then reports its own end. The stages and the grid map stay
    // with the thread, which clears them itself.
    m_AbortFlag.store(true);
    // After the flag, not before: SetProgress now refuses new values, while zeroing first would
    // let the next progress call fill the pair again.
    m_Progress.store(0);
    m_ProgressMax.store(0);
    {
        // The title is cleared directly, since SetTitle would also log the change and pass it to
        // the window, which is being closed anyway.
        std::lock_guard<std::mutex> lock(m_TitleMutex);
        m_Title.clear();
    }
    HideProgress();
}
