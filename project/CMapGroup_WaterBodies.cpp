// The water-body list: one record per sea or lake of the water map, kept in
// the project setting "WM.WaterBodyList", rebuilt from the water map's
// pixels, and saved beside the project as an XML variable file (an older
// plain-text form is still read).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/RegularFile.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/ProjectFileUtil.h"
#include "project/WaterBodyIndex.h"
#include "project/WaterBodyListText.h"
#include "vars/CWaterBody.h"
#include "vars/M4TRxml.h"

namespace
{
const char* const kListPath = "WM.WaterBodyList";
// Tables subscripted by water id are made with kMaxWaterID + 1 entries, so an id serves directly
// as the subscript and entry 0 goes unused.
constexpr int kMaxWaterID = WaterBodyIndex::kMaxID;

// Zero is refused because a pixel with id 0 belongs to no body, and because the index answers 0
// when no id is left.
bool ValidID(int id)
{
    return id >= 1 && id <= kMaxWaterID;
}

CWaterBody* RecordAt(const CVarList& list, int index)
{
    void* pData = nullptr;
    return list.GetItemDataI(index, VarID_WaterBody, &pData) ? static_cast<CWaterBody*>(pData) : nullptr;
}

// Appends an unnamed record with every field 0.
CWaterBody* AppendRecord(CVarList& list)
{
    // Created without a name: records are told apart by WaterID, not by a name in the list.
    CVar* pVar = nullptr;
    if (!list.Create(VarID_WaterBody, nullptr, &pVar) || !pVar)
        return nullptr;
    return static_cast<CWaterBody*>(pVar->GetDataPtr());
}

// Appends a record with the id to the list and to its index; false when
// the record cannot be made.
bool AddRecord(CVarList& list, WaterBodyIndex& index, int id, CWaterBody** ppWB)
{
    CWaterBody* pRecord = AppendRecord(list);
    if (!pRecord)
        return false;
    // The id is written before the index is told of the record, so that list and index already
    // agree when Added runs.
    pRecord->WaterID = static_cast<uint16_t>(id);
    index.Added(list, id);
    if (ppWB)
        *ppWB = pRecord;
    return true;
}

// Replaces the list's items by the records, in their order.
bool FillList(CVarList& list, const std::vector<CWaterBody>& bodies)
{
    // The old items go first, so a false return leaves the records appended up to then and not the
    // former list. Callers therefore check their input completely before they come here.
    list.DeleteAll();
    for (const CWaterBody& body : bodies)
    {
        CWaterBody* pRecord = AppendRecord(list);
        if (!pRecord)
            return false;
        *pRecord = body;
    }
    return true;
}

// Saving and loading both turn their path into the XML name here, so a caller that still names the
// older text form reaches the same XML file.
std::string XmlPathOf(const std::string& path)
{
    return prjfile::StripLastDotExt(path) + ".xml";
}

// --- Rebuilding from the water map -----------------------------------------------------------

struct RegenState
{
    // Holds indexes rather than pointers, because Bodies moves its records when it grows; -1 marks
    // an id not met yet.
    std::vector<int32_t> Slot = std::vector<int32_t>(kMaxWaterID + 1, -1); // id -> index in Bodies
    std::vector<CWaterBody> Bodies;
};

// Water-map pixel: bytes 0-1 the body's id, byte 2 the water type, bytes
// 4-7 the level.
int WBL_RegenIterator(CMapWrap*, int x, int y, uint8_t* pixel, CoMapRecord*, int, void* userData)
{
    // The first pixel met of an id makes the record and gives it its coordinates, level and type;
    // later pixels of that id only raise nPixels. The coordinates thus depend on the order in
    // which the map is walked. A first pixel of type 21 is stored as type 20, while 20 stays 20.
    auto& state = *static_cast<RegenState*>(userData);
    uint16_t id = 0;
    // Copied bytewise because the pixel pointer need not be aligned for a 16-bit read; the level
    // below is fetched the same way.
    std::memcpy(&id, pixel, sizeof id);
    const uint8_t type = pixel[2];
    // Such pixels are passed over with the same result as counted ones, so they neither make a
    // body nor add to its size.
    if (id == 0 || type == 0 || type == 90)
        return 1;
    // The reference stays good across the push_back below, since that grows Bodies and never Slot.
    int32_t& slot = state.Slot[id];
    if (slot >= 0)
    {
        ++state.Bodies[static_cast<size_t>(slot)].nPixels;
        return 1;
    }
    WriteLogStr(FormatStr("WBL_RegenIterator - found WB%d at x%dy%d", id, x, y));
    CWaterBody body;
    body.WaterID = id;
    body.xCoord = x;
    body.yCoord = y;
    std::memcpy(&body.WaterLevel, pixel + 4, sizeof body.WaterLevel);
    // The pixel that makes the record counts too: a body of five pixels gets 1 here and 4 from the
    // increment above.
    body.nPixels = 1;
    // A body seen first at its shore still is water of its kind.
    body.Type = (type == 11 || type == 21 || type == 31) ? static_cast<uint8_t>(type - 1) : type;
    // Taken before the push_back, when the size is still the index the new record will have.
    slot = static_cast<int32_t>(state.Bodies.size());
    state.Bodies.push_back(body);
    return 1;
}

} // namespace

// The index is made on first use and synchronised with the list on each call, so changes made to
// the list by other routes are taken in before an id is looked up. Fetch it anew for each
// operation instead of keeping the reference.
WaterBodyIndex& CMapGroup::WBL_Index(const CVarList& list)
{
    if (!m_pWBLIndex)
        m_pWBLIndex = std::make_unique<WaterBodyIndex>();
    m_pWBLIndex->Sync(list);
    return *m_pWBLIndex;
}

// --- The list and its records ------------------------------------------------------------------

bool CMapGroup::WBL_GetList(CVarList** ppList)
{
    const char* op = "CMapGroup::WBL_GetList";
    if (!IsInit())
        return ReportFailure(op, "project is not initialised");
    if (!ppList)
        return ReportFailure(op, "invalid handle");
    CVar* pVar = nullptr;
    // A missing list is created here, so even a plain query such as WBL_nBodies can leave an empty
    // list in the settings. WBL_SaveList, which must notice that there is none, looks the variable
    // up itself.
    if (!Settings().List().GetOrCreateEx(VarID_varlist, kListPath, &pVar) || !pVar || !pVar->GetList())
        return ReportFailure(op, "cannot get nor create WBL");
    *ppList = pVar->GetList();
    return true;
}

void CMapGroup::WBL_FreeList()
{
    // Without an open project there is no list to empty, and nothing to report.
    CVarList* pList = nullptr;
    // IsInit is asked first because WBL_GetList would report a failure for a project that is not
    // open; this way only a warning is logged.
    if (!IsInit() || !WBL_GetList(&pList))
    {
        WriteLogStr("CMapGroup::WBL_FreeList warning: cannot get WBL");
        return;
    }
    // Only the items go; the list variable stays in the settings, so a later save writes an empty
    // list rather than deleting the file.
    pList->DeleteAll();
}

// A result of 0 means either an empty list or one that could not be had; only the report tells
// them apart.
int CMapGroup::WBL_nBodies()
{
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
    {
        ReportFailure("CMapGroup::WBL_nBodies", "cannot get WBL");
        return 0;
    }
    return pList->nItems();
}

// The index is a position in the list, not a water id, and positions after a deleted record
// change. A null ppWB merely tests whether the position holds a record.
bool CMapGroup::WBL_GetWB(int index, CWaterBody** ppWB)
{
    const char* op = "CMapGroup::WBL_GetWB";
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure(op, "cannot get WBL");
    CWaterBody* pRecord = RecordAt(*pList, index);
    if (!pRecord)
        return ReportFailure(op, FormatStr("invalid index %d", index));
    if (ppWB)
        *ppWB = pRecord;
    return true;
}

namespace
{
// Index of the record with the id: the first, as the list is ordered; an id
// held once is looked for from the end, where the bodies just made are.
int FindRecord(const CVarList& list, int id, bool unique)
{
    const int n = list.nItems();
    for (int k = 0; k < n; ++k)
    {
        // With four items and a unique id the positions tried are 3, 2, 1, 0; otherwise they are
        // 0, 1, 2, 3. The direction matters only for speed when the id is unique, but decides
        // which record is found when it is not.
        const int i = unique ? n - 1 - k : k;
        if (const CWaterBody* pRecord = RecordAt(list, i); pRecord && pRecord->WaterID == id)
            return i;
    }
    return -1;
}
} // namespace

bool CMapGroup::WBL_GetWB_by_ID(int id, CWaterBody** ppWB)
{
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure("CMapGroup::WBL_GetWB_by_ID", "cannot get WBL");
    const int uses = WBL_Index(*pList).Uses(id);
    // No use of the id saves the scan altogether, and more than one makes FindRecord start at the
    // front so that the first record wins.
    if (const int i = uses > 0 ? FindRecord(*pList, id, uses == 1) : -1; i >= 0)
    {
        if (ppWB)
            *ppWB = RecordAt(*pList, i);
        return true;
    }
    // An unknown id is an ordinary answer for callers that probe, so it is logged as a warning and
    // not reported as a failure.
    WriteLogStr(FormatStr("CMapGroup::WBL_GetWB_by_ID warning: water body %d not found", id));
    return false;
}

bool CMapGroup::WBL_AddWB(CWaterBody** ppWB)
{
    const char* op = "CMapGroup::WBL_AddWB";
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure(op, "cannot get WBL");
    WaterBodyIndex& index = WBL_Index(*pList);
    // The index picks the id; 0 is never a valid id and so can stand for "none left".
    const int id = index.NextID();
    if (id == 0)
        return ReportFailure(op, FormatStr("no free water body id is left (all %d are in use)", kMaxWaterID));
    return AddRecord(*pList, index, id, ppWB) || ReportFailure(op, "cannot create water body");
}

// Adds a record under an id chosen by the caller. The range is checked before the list is fetched,
// so a bad id cannot cause an empty list to be created.
bool CMapGroup::WBL_AddWB(int id, CWaterBody** ppWB)
{
    const char* op = "CMapGroup::WBL_AddWB";
    if (!ValidID(id))
        return ReportFailure(op, FormatStr("water body id %d is not within 1..%d", id, kMaxWaterID));
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure(op, "cannot get WBL");
    WaterBodyIndex& index = WBL_Index(*pList);
    // Ids must stay unique for records added here, since lookups by id would otherwise reach only
    // the first of them.
    if (index.Uses(id) > 0)
        return ReportFailure(op, "water body index in use");
    return AddRecord(*pList, index, id, ppWB) || ReportFailure(op, "call to WBL_AddWB(2) failed");
}

bool CMapGroup::WBL_DelWB_by_ID(int id)
{
    const char* op = "CMapGroup::WBL_DelWB_by_ID";
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure(op, "cannot get WBL");
    WaterBodyIndex& index = WBL_Index(*pList);
    const int uses = index.Uses(id);
    // When several records share the id, one call deletes just the first; the others remain and
    // can be found again.
    if (const int i = uses > 0 ? FindRecord(*pList, id, uses == 1) : -1; i >= 0)
    {
        // A failed deletion changed the list's stamp: the index reads it again.
        if (!pList->DeleteItemI(i))
            return false;
        // Told only after the deletion succeeded, so the index never drops a record that the list
        // still holds.
        index.Removed(*pList, id);
        return true;
    }
    WriteLogStr(FormatStr("CMapGroup::WBL_DelWB_by_ID warning: water body %d not found", id));
    return false;
}

// --- Rebuilding ----------------------------------------------------------------------------------

int CMapGroup::WBL_Regenerate()
{
    // Returns the number of bodies found, where 0 is a valid result for a map without water, or -1
    // on failure.
    const char* op = "CMapGroup::WBL_Regenerate";
    WriteLogStr("CMapGroup::WBL_Regenerate - regenerating WBL");
    CMapWrap* pWM = nullptr;
    if (!GetMap("WM", &pWM) || !pWM)
    {
        ReportFailure(op, "cannot get WM");
        return -1;
    }
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
    {
        ReportFailure(op, "cannot get WBL");
        return -1;
    }
    // The iterator reads fixed byte positions of a water-map pixel, so a map of another type must
    // not get that far.
    if (!pWM->IsInitialised() || pWM->GetMapType() != MAPTYPE_WM)
    {
        ReportFailure(op, "water map is not initialised");
        return -1;
    }
    // The records are gathered aside, so a failed run leaves the list as it was.
    RegenState state;
    // Success is bit 0 of the result, so the value is masked and not compared as a whole.
    if (!(pWM->Iterate(WBL_RegenIterator, &state, nullptr, ITERATE_BUSY | ITERATE_CALCPROGRESS, "Regenerating WBL") & 1))
    {
        ReportFailure(op, "call to CMapWrap::Iterate failed");
        return -1;
    }
    // Bodies stand in the order they were met; sorting makes the list order independent of the
    // walk. The indexes in state.Slot no longer match afterwards and must not be used from here
    // on. Each id occurs once, so no ties arise.
    std::sort(state.Bodies.begin(), state.Bodies.end(),
              [](const CWaterBody& a, const CWaterBody& b) { return a.WaterID < b.WaterID; });
    if (!FillList(*pList, state.Bodies))
    {
        ReportFailure(op, "cannot create WBL");
        return -1;
    }
    // The list in memory is already complete, so the outcome of the save does not change the count
    // returned. The null path selects the project's own file name.
    if (HasProjectPath())
        WBL_SaveList(nullptr);
    const int count = static_cast<int>(state.Bodies.size());
    WriteLogStr(FormatStr("CMapGroup::WBL_Regenerate - found %d water bodies", count));
    return count;
}

// --- Files ---------------------------------------------------------------------------------------

bool CMapGroup::WBL_SaveList(const char* path)
{
    const char* op = "CMapGroup::WBL_SaveList";
    WriteLogStr("CMapGroup::WBL_SaveList");
    std::string file = path ? path : "";
    // A null and an empty path are treated alike: both ask the project for its file name.
    if (file.empty() && !GetFilenameFor("WBL", file, false))
        return ReportFailure(op, "invalid file name");
    file = XmlPathOf(file);
    CVar* pVar = nullptr;
    // Looked up without creating, unlike in WBL_GetList, so that a project without a list is
    // recognised and its old file removed.
    if (!Settings().List().GetItemA(kListPath, &pVar) || !pVar)
    {
        // Without a list no stale file may bring old bodies back.
        std::error_code ec;
        // Removing a file that does not exist leaves ec clear, so that case counts as success.
        std::filesystem::remove(file, ec);
        if (ec)
            return ReportFailure(op, FormatStr("cannot delete '%s' (%s)", file.c_str(), ec.message().c_str()));
        return true;
    }
    if (!pVar->GetList())
        return ReportFailure(op, "cannot get var data");
    WriteLogStr(FormatStr("CMapGroup::WBL_SaveList  - saving WBL (%d entries) to '%s'", pVar->GetList()->nItems(), file.c_str()));
    if (!M4TRxml_WriteFile(file.c_str(), pVar))
        return ReportFailure(op, "XML save failed");
    WriteLogStr("CMapGroup::WBL_SaveList - done!");
    return true;
}

bool CMapGroup::WBL_LoadList(const char* path)
{
    const char* op = "CMapGroup::WBL_LoadList";
    // No path is refused quietly, without a report.
    if (!path || !*path)
        return false;
    WriteLogStr(FormatStr("CMapGroup::WBL_LoadList - loading '%s'", path));
    const uint32_t start = platform::GetTickCount();
    const std::string xmlPath = XmlPathOf(path);
    // Records from either file form are gathered here first, so a file that is refused leaves the
    // current list untouched.
    std::vector<CWaterBody> bodies;
    // The XML file wins when both forms are present; the plain-text one is read only in its
    // absence.
    const bool xml = myPathFileExists(xmlPath);
    if (xml)
    {
        // This list lives only within the block, which is why the records are copied into bodies
        // and not kept by pointer.
        CVarList file;
        if (!M4TRxml_ReadFile(xmlPath.c_str(), &file, 0))
            return ReportFailure(op, "cannot read water body list XML file");
        void* pData = nullptr;
        // Inside the file the list goes by its last name alone, without the "WM." of kListPath.
        if (!file.GetItemDataA("WaterBodyList", VarID_varlist, &pData) || !pData)
            return ReportFailure(op, "cannot get water body list from XML file");
        // Only records a water pixel can name, each id once.
        const auto& fileList = *static_cast<const CVarList*>(pData);
        std::vector<bool> used(kMaxWaterID + 1, false);
        for (int i = 0; i < fileList.nItems(); ++i)
        {
            const CWaterBody* pRecord = RecordAt(fileList, i);
            // The order of the tests matters: ValidID must pass before the id may subscript used.
            // One bad item refuses the whole file.
            if (!pRecord || !ValidID(pRecord->WaterID) || used[pRecord->WaterID])
                return ReportFailure(op, FormatStr("item %d of the XML file is no water body with an id of its own", i));
            used[pRecord->WaterID] = true;
            bodies.push_back(*pRecord);
        }
    }
    else if (!myPathFileExists(path))
    {
        // A project saved without a list has no file: the list stays as the
        // project settings brought it.
        WriteLogStr(FormatStr("CMapGroup::WBL_LoadList - no list file '%s'", xmlPath.c_str()));
        return true;
    }
    else
    {
        std::string text, refusal;
        // An empty refusal means the reader gave no reason of its own, and the general text is
        // used instead.
        if (!platform::ReadRegularFile(path, text, refusal))
            return ReportFailure(op, refusal.empty() ? FormatStr("cannot open '%s' for reading", path) : refusal);
        std::string error;
        if (!ReadWaterBodyListText(text, bodies, error))
            return ReportFailure(op, FormatStr("'%s': %s", path, error.c_str()));
    }
    CVarList* pList = nullptr;
    if (!WBL_GetList(&pList))
        return ReportFailure(op, "cannot get water body list");
    // From here the old list is gone; the steps that can refuse the file's contents all lie above.
    if (!FillList(*pList, bodies))
        return ReportFailure(op, xml ? "cannot copy file WBL" : "cannot create water body");
    WriteLogStr(FormatStr("CMapGroup::WBL_LoadList - %s done in %dms", xml ? "XML" : "TXT",
                          static_cast<int>(platform::GetTickCount() - start)));
    return true;
}
