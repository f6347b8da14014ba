/*
 * Carries out the calculation commands of the main window. The usual path is to check that the
 * project and maps are there, ask the user, back up the map concerned, and then start a
 * calculation or change the map directly. Questions go through an interface whose dialog version
 * is defined here, or through the command dialogs and message boxes. Commands that regenerate a
 * map hand their undo record to the calculation as a callback, while those that alter a map make
 * the record themselves just before the change. Project settings supply algorithms, sizes and
 * flags, and resizing the design map writes a new set of them.
 */
#include "ui/frame/CalcCommands.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <strings.h>
#include <vector>

#include "app/CMaskGen.h"
#include "app/UndoWrappers.h"
#include "app/WndSettings.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "base/WndUnits.h"
#include "calc/steps/QueuedOps.h"
#include "calc/water/WaterSteps.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/COrvelEngine.h"
#include "project/CurrentProject.h"
#include "ui/frame/CommandDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/CSetVertScale_HF_dlg.h"
#include "ui/view/M4TRView.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "ui/wizard/panes/CWizardPane_HF.h"
#include "vars/CComboSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/CVarListTree_dlg.h"

namespace
{
// Appended to the restore script of a resize. The leading line break ends the show-map script, so
// that the two commands stand on lines of their own.
const char* const kFixScales = "\nproject.FixMapScales\nproject.FixWrapFlags";

// A map that is ready but flagged invalid does not count as done, so CalcCmd_GenDM and
// CalcCmd_GenHF neither ask about it nor pass a ReplacedMap for it.
bool MapDone(const char* name)
{
    return GetMapFlag(name, MAPFLAG_READY) && !GetMapFlag(name, MAPFLAG_INVALID);
}

// Any answer other than OK counts as a refusal, and the callers then return before they have
// changed anything.
bool AskOverwrite(const char* question)
{
    return ShowQuery(question, platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) == platform::IDOK;
}

// A map the calculation regenerates: its undo record is made while it is
// still there, just before the calculation frees it. When undo is on and the
// record cannot be made, the user decides whether the map is replaced.
ReplacedMap Replacing(const char* name, bool clearSettings, const char* record, std::string restoreScript)
{
    ReplacedMap map;
    map.Name = name;
    map.ClearSettings = clearSettings;
    // The callback holds its own copies of the three strings, because it is called after this
    // function has returned, when the pointers passed in may no longer be valid.
    map.Backup = [name = std::string(name), record = std::string(record), script = std::move(restoreScript)] {
        M4TRundo_AutoBackup(name.c_str(), record.c_str(), 0, script);
    };
    map.AskWithoutRecord = true;
    return map;
}

// A setting that is missing or cannot be read as a bool counts as false, just like one that is
// stored as false.
bool SettingBool(CMapGroup& group, const char* key)
{
    bool value = false;
    return group.Settings().Get(key, VarID_bool, &value) && value;
}

// A mosaic calculation writes its tiles beside the project file: without
// one the user must save first.
bool MosaicPathReady(CMapGroup& group, bool mosaic)
{
    // The order of the tests matters: DemandSaveGroup is reached only for a mosaic project without
    // a path, so nobody else is made to save.
    if (!mosaic || group.HasProjectPath() || group.DemandSaveGroup())
        return true;
    ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
    return false;
}

// Puts the questions of the commands to the user with real dialogs, each of which lives for one
// call. Answers are written to the reference arguments only after OK, so a cancelled question
// leaves the caller's values alone. The one exception is the window size in PickEntries.
class CDialogAsks final : public ICalcCommandAsks
{
  public:
    bool AskText(const std::string& caption, const std::string& info, int width, std::string& text) override
    {
        CTextEdit_dlg dlg(nullptr);
        dlg.SetCaption(caption, false);
        dlg.InfoText = info;
        dlg.Text = text;
        // A width of zero or less keeps the dialog's own width.
        if (width > 0)
            dlg.WndCx = width;
        if (dlg.DoModal() != platform::IDOK)
            return false;
        text = dlg.Text;
        return true;
    }

    bool AskVertRange(CMapWrap& hf, float& minAlt, float& maxAlt) override
    {
        CSetVertScale_HF_dlg dlg(nullptr);
        // If the map cannot be attached, the dialog is not shown and the caller gets the same
        // false as for Cancel.
        if (!dlg.AttachHF(&hf) || dlg.DoModal() != platform::IDOK)
            return false;
        minAlt = dlg.GetMinAlt();
        maxAlt = dlg.GetMaxAlt();
        return true;
    }

    bool EditList(CVarList& list, const std::string& title, int cx, int cy) override
    {
        CVarListTree_dlg dlg(nullptr);
        dlg.Caption = title;
        dlg.ShowTypeNames = false;
        dlg.Width = cx;
        dlg.Height = cy;
        // OK copies the dialog's working copy back into the list.
        return dlg.AttachList(&list) && dlg.DoModal() == platform::IDOK;
    }

    bool PickEntries(const std::string& caption, const std::vector<std::string>& entries, std::vector<bool>& selected,
                     int& cx, int& cy) override
    {
        CSelectVarDlg dlg(nullptr);
        dlg.Caption = caption;
        dlg.MultiSelect = true;
        dlg.Width = cx;
        dlg.Height = cy;
        // Entries beyond the end of the given flags start unselected, so a short or empty vector
        // is accepted.
        for (size_t i = 0; i < entries.size(); ++i)
            dlg.AddItem(entries[i].c_str(), i < selected.size() && selected[i]);
        const bool ok = dlg.DoModal() == platform::IDOK;
        // The size is handed back before the result is looked at, so the caller can keep it after
        // Cancel as well.
        cx = dlg.Width;
        cy = dlg.Height;
        if (!ok)
            return false;
        // Resets the vector to one flag per entry, whatever length the caller passed in, so that
        // the indexing below stays in range.
        selected.assign(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i)
            selected[i] = dlg.IsItemSelected(static_cast<int>(i));
        return true;
    }
};

// The class has no data members, so this one instance can serve every call of CalcCommandAsks.
CDialogAsks g_DialogAsks;

// The two smoothing commands differ in their settings and their operation.
struct SmoothKind
{
    const char* Log;
    const char* Preset;
    // The options are separated by '|'. DegreeUnit must be spelt exactly like one of them, because
    // Smooth compares the chosen text with it.
    const char* Units;
    const char* DegreeUnit; // any other unit is a gradient already
    // Receives the threshold as a gradient, already converted if it was entered in degrees,
    // followed by the iteration limit.
    bool (*Run)(CMapGroup&, float, int);
};

// Takes the settings last used for this filter, adds those that are missing, lets the user edit
// them, stores them again, and then checks them before the filter starts. A missing project or a
// cancelled dialog ends the command without a message.
void Smooth(const SmoothKind& kind)
{
    WriteLogStr(kind.Log);
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    // The user edits a copy, so cancelling leaves the stored preset as it was.
    CVarList list;
    CVar* pLast = nullptr;
    if (GetAppItem(kind.Preset, &pLast) && pLast && pLast->GetList())
        list.CopyList(pLast->GetList());
    const float zero = 0.0f;
    const int32_t ten = 10;
    // Defaults fill only the gaps in the preset. On a first run the list is empty and gets a
    // threshold of 0, the degree unit and 10 iterations.
    if (!list.ItemExistsA("Slope threshold") && !list.AddValue(VarID_float, "Slope threshold", &zero))
        return;
    if (!list.ItemExistsA("Threshold units"))
    {
        void* pData = nullptr;
        if (!list.CreateData(VarID_combosel, "Threshold units", &pData) || !pData ||
            !static_cast<CComboSelector*>(pData)->InitCS(kind.Units, kind.DegreeUnit, "Threshold units", 0))
            return;
    }
    if (!list.ItemExistsA("Max iterations") && !list.AddValue(VarID_int, "Max iterations", &ten))
        return;
    if (!ProgramWindows().CalcCommandAsks().EditList(list, "Filter settings", 300, 120))
        return;
    // The settings are stored before they are checked, so a rejected value is still there to be
    // corrected next time. Failing to store them is only logged, and the filter goes on with the
    // values in the local list.
    CVar* pStore = nullptr;
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, kind.Preset, &pStore) || !pStore || !pStore->GetList() ||
        !pStore->GetList()->CopyList(&list))
        WriteLogStr(std::string("Cannot keep the filter settings in ") + kind.Preset);

    float threshold = 0.0f;
    int32_t iterations = 0;
    void* pUnits = nullptr;
    std::string units;
    if (!list.GetItemValueA("Slope threshold", VarID_float, &threshold) ||
        !list.GetItemValueA("Max iterations", VarID_int, &iterations) ||
        !list.GetItemDataA("Threshold units", VarID_combosel, &pUnits) || !pUnits)
    {
        ReportError("CMainFrame::OnCalcFilterHF error:\r\n - cannot read filter settings");
        return;
    }
    static_cast<CComboSelector*>(pUnits)->GetCurSelA(units);
    if (threshold < 0.0f)
    {
        ShowNotification("Error: Threshold must be greater than or equal to 0", platform::MB_ICONINFORMATION);
        return;
    }
    if (iterations <= 0)
    {
        ShowNotification("Error: Max iterations must be greater than 0", platform::MB_ICONINFORMATION);
        return;
    }
    if (units == kind.DegreeUnit)
    {
        // The tangent grows without limit towards 90 degrees and turns negative beyond it, so such
        // an angle has no usable gradient.
        if (threshold >= 90.0f)
        {
            ShowNotification("Error: Threshold must be less than 90 degrees", platform::MB_ICONINFORMATION);
            return;
        }
        // Turns the angle into rise over run: 45 degrees becomes about 1 and 30 degrees about
        // 0.577. A threshold given in the other unit skips this step.
        threshold = static_cast<float>(std::tan(threshold / 180.0 * 3.14159));
    }
    // Made only after all the checks have passed, so refused input leaves no undo record behind.
    M4TRundo_AutoBackup("HF", "Filter HF", 0, M4TRundo_ShowMapScript("HF"));
    kind.Run(*pGroup, threshold, iterations);
}

// The ratio options of the preview, the current one marked.
bool ChooseRatio(int32_t current, int32_t& chosen)
{
    // The options are built in the order of this table, and the chosen index is looked up in it
    // again. With a current ratio of 32 the text becomes "16x|32x (current)|64x|128x" and index 1
    // is preselected. A current ratio that is not in the table preselects the first entry.
    static const int32_t kRatios[] = {16, 32, 64, 128};
    std::string options;
    int sel = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i)
            options += '|';
        options += std::to_string(kRatios[i]) + "x";
        if (kRatios[i] == current)
        {
            options += " (current)";
            sel = i;
        }
    }
    CComboSelector selector;
    if (!selector.InitCS(options.c_str(), nullptr, "Select HF/DM ratio", 0) || !selector.SetCurSelI(sel) ||
        !selector.DoDialog())
        return false;
    const int i = selector.GetCurSelI();
    // An index outside the table is treated like Cancel, which also keeps the lookup below in
    // range.
    if (i < 0 || i > 3)
        return false;
    chosen = kRatios[i];
    return true;
}

// Resolves a relative mask path against the "Masks" folder of the resources: with resources in
// "/opt/res", "hills.msk" becomes "/opt/res/Masks/hills.msk". An empty or absolute path is
// returned unchanged, and so is a relative one when the resources setting cannot be read.
std::string MaskPath(std::string path)
{
    if (path.empty() || std::filesystem::path(path).is_absolute())
        return path;
    std::string resDir;
    VarID id = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resDir, id))
        return path;
    return (std::filesystem::path(resDir) / "Masks" / path).string();
}

// One entry of the mask list: the mask file's settings and its map.
bool AddMaskEntry(CVarList& masks, const std::string& name, const std::string& path, int number)
{
    static const char* const kOp = "CMainFrame::OnCalcMaskgen";
    // Each entry is a nested list of two items: "MaskGen" with the loaded mask and "hMap" with the
    // variable of its map. A failure can leave a partly filled entry in the list, which is why
    // CalcCmd_Maskgen empties the list when this returns false.
    CVar* pEntry = nullptr;
    void* pMask = nullptr;
    if (!masks.Create(VarID_varlist, "", &pEntry) || !pEntry || !pEntry->GetList() ||
        !pEntry->GetList()->CreateData(VarID_maskgen, "MaskGen", &pMask) || !pMask)
        return ReportFailure(kOp, "cannot create mask entry");
    if (!static_cast<CMaskGen*>(pMask)->LoadFile(MaskPath(path).c_str()))
        return ReportFailure(kOp, "cannot load mask file " + path);
    // Number 3 and the name "Slope" give "Mask3_Slope". The number keeps two masks of the same
    // name on separate maps.
    const std::string mapName = FormatStr("Mask%d_%s", number, name.c_str());
    CMapWrap* pMap = nullptr;
    CVar* pMapVar = nullptr;
    if (!GetOrCreateMap(mapName.c_str(), &pMap) || !GetMapVar(mapName.c_str(), &pMapVar) || !pMapVar)
        return ReportFailure(kOp, "cannot create map " + mapName);
    if (!pEntry->GetList()->AddValue(VarID_hvar, "hMap", &pMapVar))
        return ReportFailure(kOp, "cannot store map handle");
    return true;
}
} // namespace

ICalcCommandAsks& CProgramWindows::CalcCommandAsks()
{
    return g_DialogAsks;
}

// Formats a scale with fewer decimals the larger it is, for use as the initial text of the scale
// question.
std::string CalcCmd_FormatScale(float scale)
{
    // The logarithm needs a positive number. Written as a negation, the test also catches a value
    // that is not a number.
    if (!(scale > 0.0f))
        return FormatStr("%f", scale);
    // 250 gives 2 and prints as "250", 12.5 gives 1 and prints as "12.50", and 2.5 gives 0 and
    // prints as "2.500". Truncation also puts 0.5 (logarithm about -0.3) at 0, hence "0.500",
    // whereas 0.05 gives -1 and prints as "0.050000".
    const int digits = static_cast<int>(std::log10(scale)); // truncated toward zero
    const char* format = digits >= 2 ? "%.0f" : digits == 1 ? "%.2f" : digits == 0 ? "%.3f" : "%f";
    return FormatStr(format, scale);
}

// Copies the characters that make up the number and converts the result, returning false at the
// first character that does not belong. Text without digits passes with the value 0, so the caller
// still has to check the range.
bool CalcCmd_ParseScale(const std::string& text, double& value)
{
    std::string number;
    for (char c : text)
    {
        if (c == '\0')
            break;
        // Commas and spaces are skipped wherever they stand, as digit grouping: "1,234.5" is read
        // as 1234.5, but "1,5" is read as 15.
        if (c == ',' || c == ' ')
            continue;
        if (c == '+')
        {
            // A sign is accepted only while nothing has been collected yet, so "5+3" fails. A plus
            // is not copied, since it does not change the value.
            if (!number.empty())
                return false;
            continue;
        }
        if (c == '-')
        {
            if (!number.empty())
                return false;
            number += c;
            continue;
        }
        if (c != '.' && (c < '0' || c > '9'))
            return false;
        number += c;
    }
    value = std::strtod(number.c_str(), nullptr);
    return true;
}

namespace
{
// The open project and the algorithm its setting `key` names, after the
// command's log line; null when there is no project, or when the setting is
// missing (the box "No <what> algorithm has been identified" says so).
CMapGroup* GroupAndAlgorithm(const char* log, const char* key, const char* what, std::string& algorithm)
{
    WriteLogStr(log);
    CMapGroup* pGroup = MapGroupOrNull();
    // With no project the null pointer is returned without a message, so callers need to test only
    // the pointer.
    if (!pGroup || pGroup->Settings().Get(key, VarID_string, &algorithm))
        return pGroup;
    ShowNotification(std::string("No ") + what + " algorithm has been identified", platform::MB_ICONERROR);
    return nullptr;
}
} // namespace

void CalcCmd_GenDM(CMainFrame&)
{
    std::string algorithm;
    CMapGroup* pGroup = GroupAndAlgorithm("OnCalcDM (CMainFrame)", "DM.Algorithm", "design map", algorithm);
    if (!pGroup)
        return;
    // The algorithm is checked before the question: a design map is never
    // given up for a calculation that cannot run.
    if (strcasecmp(algorithm.c_str(), "PeakDM") != 0)
    {
        ShowNotification("Unrecognised design map algorithm", platform::MB_ICONINFORMATION);
        return;
    }
    std::vector<ReplacedMap> replaced;
    // When there is no finished design map, the list stays empty and the calculation starts
    // without a question.
    if (MapDone("DM"))
    {
        if (!AskOverwrite("Overwrite existing design map?"))
            return;
        replaced.push_back(Replacing("DM", true, "Calc DM", M4TRundo_ShowMapScript("DM")));
    }
    pGroup->Calc().Begin(CALC_DM_GENMAP, nullptr, std::move(replaced));
}

void CalcCmd_GenHF(CMainFrame&)
{
    std::string algorithm;
    // Only the presence of the algorithm setting is tested here; unlike in CalcCmd_GenDM, its
    // value is not compared with a known name.
    CMapGroup* pGroup = GroupAndAlgorithm("OnCalcHF", "HF.Algorithm", "heightfield", algorithm);
    if (!pGroup)
        return;
    // Read once and used twice, so that the question and the undo record below always agree on
    // whether a map is being replaced.
    const bool overwrite = MapDone("HF");
    if (overwrite && !AskOverwrite("Overwrite existing heightfield?"))
        return;
    if (!MosaicPathReady(*pGroup, SettingBool(*pGroup, "HF.MosaicFlag")))
        return;
    std::vector<ReplacedMap> replaced;
    if (overwrite)
        replaced.push_back(Replacing("HF", false, "Calc HF", M4TRundo_ShowMapScript("HF")));
    pGroup->Calc().Begin(CALC_HF_GENMAP, nullptr, std::move(replaced));
}

void CalcCmd_HfInflate(CMainFrame&)
{
    WriteLogStr("OnCalcHfInflate (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    // This command asks nothing, so the undo record is made at once, while the heightfield still
    // has its old contents.
    M4TRundo_AutoBackup("HF", "Inflate HF", 0, M4TRundo_ShowMapScript("HF"));
    MapGroup_HF_InflateThreaded(*pGroup, 1); // a busy thread is reported when it is asked
}

void CalcCmd_HfPreviewArea(CMainFrame& frame)
{
    static const char* const kOp = "CMainFrame::OnCalcHfDesigninflate16";
    WriteLogStr("OnCalcHfDesignInflate16 (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    CMapWrap* pHF = nullptr;
    // The map object must exist, but it may still be without heights; that is tested separately
    // below.
    if (!GetMap("HF", &pHF) || !pHF)
    {
        ReportFailure(kOp, "cannot get HF");
        return;
    }
    if (!pGroup)
        return;
    // Unlike MapDone, this includes a map flagged invalid. Such a map is replaced without a
    // question, yet it still gets an undo record below.
    const bool overwrite = GetMapFlag("HF", MAPFLAG_READY) && pHF->IsInitialised();
    if (overwrite && !GetMapFlag("HF", MAPFLAG_INVALID) && !AskOverwrite("Overwrite existing heightfield?"))
        return;
    const bool mosaic = SettingBool(*pGroup, "HF.MosaicFlag");
    if (!MosaicPathReady(*pGroup, mosaic))
        return;
    int32_t current = 0;
    if (!pGroup->Settings().Get("DM.HF_in_DM", VarID_int, &current))
    {
        ReportFailure(kOp, "cannot get HF_in_DM setting");
        return;
    }
    int32_t ratio = 0;
    if (!ChooseRatio(current, ratio))
        return;

    auto pArgs = std::make_unique<CVarList>();
    // The value 2 marks a mosaic project and the value 1 says that "SelArea" is in the argument
    // list. A mosaic project with a selection on the design map therefore passes 3.
    uint32_t flags = mosaic ? 2u : 0u;
    rect32 sel{};
    std::string selMap;
    CM4TRView* pView = frame.GetView();
    // A selection counts only when it lies on the design map; one on another map is left out of
    // the arguments.
    if (pView && pView->GetSelAreaMapName(selMap) && strcasecmp(selMap.c_str(), "DM") == 0)
    {
        flags |= 1u;
        sel = pView->GetSelArea();
    }
    // The area is added only together with its flag, so the two cannot disagree.
    if (!pArgs->AddValue(VarID_int, "HF_in_DM", &ratio) || !pArgs->AddValue(VarID_uint, "Flags", &flags) ||
        ((flags & 1u) && !pArgs->AddValue(VarID_rect32, "SelArea", &sel)))
    {
        ReportFailure(kOp, "cannot create argument list");
        return;
    }
    // Every question is answered: the old height field is given up once the
    // calculation starts, and comes back when it does not end well.
    std::vector<ReplacedMap> replaced;
    if (overwrite)
        replaced.push_back(Replacing("HF", false, "Generate HF preview", "view.RefreshMap \"HF\""));
    pGroup->Calc().Begin(CALC_HF_DESIGNINFLATE, std::move(pArgs), std::move(replaced));
}

void CalcCmd_HfResize(CMainFrame& frame)
{
    WriteLogStr("OnCalcHfResize (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    CMapWrap* pHF = nullptr;
    if (!frame.GetView() || !pGroup || !GetMap("HF", &pHF) || !pHF)
        return;
    const int w = pHF->GetWidth(), h = pHF->GetHeight();
    ResizeMapAnswer answer{w, h};
    // A size of zero or less ends the command like Cancel. This also keeps the division below from
    // having a zero divisor.
    if (!ProgramWindows().CommandDialogs().AskResizeMap(w, h, answer) || answer.NewWidth <= 0 || answer.NewHeight <= 0)
        return;
    const double s = pHF->GetHorizScale();
    // Keeps the ground area the same: 1000 x 1000 pixels at 10 m, resized to 2000 x 2000, give
    // sqrt(100,000,000 / 4,000,000) = 5 m per pixel. If the proportions change, the single new
    // scale still preserves the area but not each side. The cast keeps the product of the new
    // sizes from overflowing an int.
    const double sNew = std::sqrt(s * h * s * w / (static_cast<double>(answer.NewHeight) * answer.NewWidth));
    const std::string question =
        FormatStr("Do you want to retain the same physical map size? (%.1f x %.1fkm)\r\n\r\n[Note this will change "
                  "the horizontal scale from %.1fm/px to %.1fm/px.]",
                  s * w / 1000.0, s * h / 1000.0, s, sNew);
    const bool keepSize =
        ShowQuery(question, platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDYES) == platform::IDYES;
    M4TRundo_AutoBackup("HF", "Resize HF", 0, M4TRundo_ShowMapScript("HF") + kFixScales);
    // The heightfield is both source and target, so the backup has to come first. A scale of -1 is
    // passed when the user does not want to keep the physical size.
    if (!MapGroup_ResampleThreaded(*pGroup, pHF, pHF, answer.NewWidth, answer.NewHeight,
                                   keepSize ? static_cast<float>(sNew) : -1.0f, true))
        ReportFailure("CMainFrame::OnCalcHfResize", "Resampling failed");
}

void CalcCmd_HfHorizScale(CMainFrame& frame)
{
    static const char* const kOp = "CMainFrame::OnOptionsSethorizscale";
    WriteLogStr("OnCalcHF_SetHorizScale (CMainFrame)");
    CM4TRView* pView = frame.GetView();
    CMapGroup* pGroup = MapGroupOrNull();
    CMapWrap* pHF = nullptr;
    if (!pView || !pGroup || !GetMap("HF", &pHF) || !pHF)
        return;
    // The starting width of the dialog, which the call below can replace with the stored one.
    int width = 310;
    GetWndSetting(WNDCLASS_DIALOGS, M4TRfns::GetWndDPIOrDefault(kOp), "SetHorizScale.cx", VarID_int, &width, true, true);
    std::string text = CalcCmd_FormatScale(pHF->GetHorizScale());
    if (!ProgramWindows().CalcCommandAsks().AskText("Enter horizontal scale of heightfield",
                                      "Please enter the desired grid-spacing (m).", width, text))
        return;
    double value = 0.0;
    if (!CalcCmd_ParseScale(text, value))
    {
        platform::MessageBox("Scale is not a valid number", platform::MB_ICONERROR | platform::MB_OK);
        return;
    }
    // Catches a negative entry such as "-5" as well as one without digits, which was parsed as 0.
    if (!(value > 0.0))
    {
        platform::MessageBox("Invalid scale entered:\nScale must be greater than 0",
                                   platform::MB_ICONWARNING | platform::MB_OK);
        return;
    }
    const float scale = static_cast<float>(value);
    M4TRundo_AutoBackup("HF", "Gen HF", 1, M4TRundo_ShowMapScript("HF"));
    // The scale is kept in three places: the map, the group's current value and the project
    // setting. The chain stops at the first failure, so the later ones are then not set.
    if (!pHF->SetHorizScale(scale) || !pGroup->SetCurHorizScaleHF(scale) ||
        !pGroup->Settings().Set("HF.HorizScale", VarID_float, &scale))
        ReportFailure(kOp, "cannot set scale");
    // These two work from the project's scale, so they have to follow the change above.
    pGroup->FixMapScales();
    pGroup->FixGeorefExtents();
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    pView->RedrawMap(false);
}

void CalcCmd_HfVertRange(CMainFrame& frame)
{
    WriteLogStr("OnCalcHF_SetVertScale (CMainFrame)");
    // An exception from the dialog or from starting the calculation ends here as an error report
    // instead of leaving the command handler.
    try
    {
        CMapGroup* pGroup = MapGroupOrNull();
        CMapWrap* pHF = nullptr;
        if (!frame.GetView() || !pGroup || !GetMap("HF", &pHF) || !pHF)
            return;
        float minAlt = 0.0f, maxAlt = 0.0f;
        if (!ProgramWindows().CalcCommandAsks().AskVertRange(*pHF, minAlt, maxAlt))
            return;
        M4TRundo_AutoBackup("HF", "Set HF vert. scale", 0, M4TRundo_ShowMapScript("HF"));
        // a busy thread is reported when it is asked
        MapGroup_HF_ClampMapThreaded(*pGroup, minAlt, maxAlt);
    }
    catch (...)
    {
        ReportError("CMainFrame::OnOptionsSetvertscale exception");
    }
}

void CalcCmd_ClipHF(CMainFrame&)
{
    WriteLogStr("OnCalcClipHF (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    ClipHeightAnswer answer;
    if (!ProgramWindows().CommandDialogs().AskClipHeight(answer))
        return;
    // Made after the dialog, so a cancelled command leaves no undo record.
    M4TRundo_AutoBackup("HF", "Clip HF", 0, M4TRundo_ShowMapScript("HF"));
    // a busy thread is reported when it is asked
    MapGroup_HF_ClipMapThreaded(*pGroup, answer.ClipAlt, answer.SetAlt, answer.ClipMode);
}

void CalcCmd_SmoothGradient(CMainFrame&)
{
    Smooth({"OnCalcFilerHF (CMainFrame)", "Presets.Dialogs.DiffFilterHF.LastUsed", "Degrees|Gradient", "Degrees",
            &MapGroup_HF_GradFilterThreaded});
}

void CalcCmd_SmoothCurvature(CMainFrame&)
{
    // This degree unit goes through the same tangent step as plain degrees, so 45 degrees per
    // metre reaches the filter as about 1.
    Smooth({"OnCalcHfCurvfilter (CMainFrame)", "Presets.Dialogs.CurvFilterHF.LastUsed",
            "Degrees/metre|Gradient/metre", "Degrees/metre", &MapGroup_HF_CurvFilterThreaded});
}

// Uses two wizard panes as a form for the heightfield size and the ratio, checks the answers,
// stores them as project settings, and then resamples the design map or only changes its scale.
void CalcCmd_DMResize(CMainFrame& frame)
{
    static const char* const kOp = "CMainFrame::OnCalcDM_Resize";
    static const char* const kProgram = "DesignSize_Wizard";
    static const char* const kHelp = "/docs/doku.php?id=m4tr:userguide:ops:dm:resize";
    WriteLogStr("OnCalcDM_Resize (CMainFrame)");
    CM4TRView* pView = frame.GetView();
    CMapGroup* pGroup = MapGroupOrNull();
    CMapWrap* pDM = nullptr;
    if (!pView || !pGroup || !GetMap("DM", &pDM) || !pDM || !pDM->IsInitialisedAs(MAPTYPE_DM))
        return;
    COrvelEngine& engine = GetScriptEngine();
    // Removes anything left under this program name before the wizard uses it; the same is done
    // again once the wizard is closed.
    engine.DeleteProgram(kProgram);

    wizpanes::HFValues hf;
    int32_t ratio = 0;
    {
        auto dlg = std::make_unique<CWizardDlg>(nullptr);
        dlg->ProgramName = kProgram;
        CWizardPane* pPane = nullptr;
        CWizardPane_HF* pSize = nullptr;
        CWizardPane_Design* pDesign = nullptr;
        int32_t nx = 0, ny = 0, tile = 0;
        // The size pane has to come first, because the nx and ny read for it also fill in the
        // design pane below.
        if (dlg->AddPane(VarID_WizardPane_HF, &pPane) && (pSize = dynamic_cast<CWizardPane_HF*>(pPane)))
        {
            pGroup->Settings().Get("HF.HorizScale", VarID_float, &pSize->Values.Scale);
            pGroup->Settings().Get("WrapFlag", VarID_bool, &pSize->Values.Wrap);
            pGroup->Settings().Get("HF.MosaicFlag", VarID_bool, &pSize->Values.Mosaic);
            // The tile size, like the ratio further down, is replaced only if the setting exists;
            // otherwise the pane keeps its own default.
            if (pGroup->Settings().Get("HF.MosaicSize", VarID_int, &tile))
                pSize->Values.Tile = tile;
            pGroup->Settings().Get("HF.nx", VarID_int, &nx);
            pGroup->Settings().Get("HF.ny", VarID_int, &ny);
            pSize->Values.Nx = nx;
            pSize->Values.Ny = ny;
            pSize->DesignMode = true;
            pSize->HelpPage = kHelp;
        }
        if (dlg->AddPane(VarID_WizardPane_Design, &pPane) && (pDesign = dynamic_cast<CWizardPane_Design*>(pPane)))
        {
            int32_t current = 0;
            if (pGroup->Settings().Get("DM.HF_in_DM", VarID_int, &current))
                pDesign->Ratio = current;
            pDesign->HFWidth = nx;
            pDesign->HFHeight = ny;
            pDesign->SkipCommit = true;
            pDesign->HelpPage = kHelp;
        }
        // The wizard is shown only if both panes were created with the expected types; otherwise
        // the command ends as if it had been cancelled.
        const bool ok = pSize && pDesign && dlg->DoModal() == platform::IDOK;
        if (ok)
        {
            // Copied out because the panes do not outlive the dialog, which is destroyed before
            // the values are checked.
            hf = pSize->Values;
            ratio = pDesign->Ratio;
            // The size rounded to a multiple of the ratio, as the user accepted.
            if (pDesign->SizeRounded)
            {
                hf.Nx = pDesign->HFWidth;
                hf.Ny = pDesign->HFHeight;
            }
        }
        dlg.reset();
        // The wizard is only a form here: its program is never run.
        engine.DeleteProgram(kProgram);
        if (!ok)
            return;
    }

    // The ratio is a divisor further down, so zero has to be refused first.
    if (ratio == 0)
    {
        ReportFailure(kOp, FormatStr("invalid DM resolution (%d)", ratio));
        return;
    }
    // The tile size matters only for a mosaic; without one, any value is let through and is not
    // stored.
    if (hf.Mosaic && hf.Tile < 1)
    {
        ReportFailure(kOp, FormatStr("invalid HF mosaic tile size (%d)", hf.Tile));
        return;
    }
    if (!(hf.Scale > 0.0f))
    {
        ReportFailure(kOp, FormatStr("invalid HF horizontal scale (%fm)", hf.Scale));
        return;
    }
    if (hf.Nx < 1 || hf.Ny < 1)
    {
        ReportFailure(kOp, FormatStr("invalid HF size (%d x %d)", hf.Nx, hf.Ny));
        return;
    }
    // Integer division drops the remainder: 4096 x 2048 at a ratio of 32 gives 128 x 64. A
    // heightfield smaller than the ratio gives 0, for example 20 / 32, and is refused below, as is
    // the result of a negative ratio.
    const int32_t dmNx = hf.Nx / ratio, dmNy = hf.Ny / ratio;
    if (dmNx <= 0 || dmNy <= 0)
    {
        ReportFailure(kOp, FormatStr("invalid DM size (%d x %d)", dmNx, dmNy));
        return;
    }
    M4TRundo_AutoBackup("DM", "Resize DM", 1, M4TRundo_ShowMapScript("DM") + kFixScales);

    const int32_t nx = hf.Nx, ny = hf.Ny, tile = hf.Tile;
    // A ratio of 32 gives "InflateDM32". It is stored as "HF.Algorithm", the setting that
    // CalcCmd_GenHF requires.
    const std::string algorithm = FormatStr("InflateDM%d", ratio);
    // The chain stops at the first setting that cannot be stored, and those before it keep their
    // new values.
    bool ok = pGroup->Settings().Set("DM.nx", VarID_int, &dmNx) && pGroup->Settings().Set("DM.ny", VarID_int, &dmNy) &&
              pGroup->Settings().Set("DM.HF_in_DM", VarID_int, &ratio) &&
              pGroup->Settings().Set("HF.nx", VarID_int, &nx) && pGroup->Settings().Set("HF.ny", VarID_int, &ny) &&
              pGroup->Settings().Set("HF.HorizScale", VarID_float, &hf.Scale) &&
              pGroup->Settings().Set("WrapFlag", VarID_bool, &hf.Wrap) &&
              pGroup->Settings().Set("HF.MosaicFlag", VarID_bool, &hf.Mosaic) &&
              (!hf.Mosaic || pGroup->Settings().Set("HF.MosaicSize", VarID_int, &tile)) &&
              pGroup->Settings().Set("HF.Algorithm", VarID_string, &algorithm);
    if (!ok)
        ReportFailure(kOp, "cannot set project settings");
    pDM->SetWrapFlag(hf.Wrap);
    // One design map pixel spans as many heightfield pixels as the ratio says: 10 m at a ratio of
    // 32 gives 320 m.
    const float dmScale = hf.Scale * static_cast<float>(ratio);
    // Resampling is needed only when the pixel size changes. If just the scale differs, it is set
    // directly and the view is redrawn here.
    if (dmNx != pDM->GetWidth() || dmNy != pDM->GetHeight())
    {
        if (!MapGroup_ResampleThreaded(*pGroup, pDM, pDM, dmNx, dmNy, dmScale, true))
            ReportFailure(kOp, "Resampling failed");
        return;
    }
    if (!pDM->SetHorizScale(dmScale))
        ReportFailure(kOp, "cannot set DM scale");
    pView->RedrawMap(false);
}

namespace
{
// A water-map calculation of the open project, after a backup of the map.
void BeginWaterCalc(const char* log, const char* backup, int calc)
{
    WriteLogStr(log);
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    // The calculation is started without a ReplacedMap, so the undo record has to be made here,
    // before the water map changes.
    M4TRundo_AutoBackup("WM", backup, 1, M4TRundo_ShowMapScript("WM"));
    pGroup->Calc().Begin(calc);
}
} // namespace

void CalcCmd_FloodSea(CMainFrame&)
{
    BeginWaterCalc("OnCalcFloodSea (CMainFrame)", "Flood sea", CALC_WM_FLOODSEA);
}

void CalcCmd_FloodLakes(CMainFrame&)
{
    BeginWaterCalc("OnCalcFloodLakes (CMainFrame)", "Flood lakes", CALC_WM_FLOODLAKES);
}

void CalcCmd_ClearWT(CMainFrame& frame)
{
    WriteLogStr("OnCalcClearWT (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    CM4TRView* pView = frame.GetView();
    if (!pGroup || !pView)
        return;
    // The setting only selects the wording. If it is false or missing, the user can still clear
    // the water table.
    const char* question = SettingBool(*pGroup, "Ops.WaterTable")
                               ? "Do you really want to clear the water table?"
                               : "As far as M4TR knows, the water table hasn't been flooded yet.\r\nDo you want to "
                                 "clear it anyway?";
    if (platform::MessageBox(question, platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        return;
    M4TRundo_AutoBackup("WM", "Clear wtable", 0, M4TRundo_ShowMapScript("WM"));
    MapGroup_OnClearWaterTable(*pGroup);
    if (pView->IsActiveMap("WM"))
        pView->RedrawMap(true);
}

void CalcCmd_ClearWS(CMainFrame&)
{
    WriteLogStr("OnCalcClearWS (CMainFrame)");
    CMapWrap* pWS = nullptr;
    if (!GetMap("WS", &pWS) || !pWS)
        return;
    if (platform::MessageBox("Do you really want to clear the water salinity map?",
                             platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        return;
    M4TRundo_AutoBackup("WS", "Clear salin.", 0, M4TRundo_ShowMapScript("WS"));
    FreeMap("WS", false);
    // The map no longer has the contents that were last saved, so it must not go on counting as
    // saved.
    SetMapFlag("WS", MAPFLAG_SAVED, false);
}

void CalcCmd_Maskgen(CMainFrame&)
{
    static const char* const kOp = "CMainFrame::OnCalcMaskgen";
    WriteLogStr("OnCalcMaskgen (CMainFrame)");
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    CVar* pFilesVar = nullptr;
    // A missing list is created empty, so a program without masks reaches the message below rather
    // than this error.
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, "Qelmite.mem.shared.masks.files", &pFilesVar) || !pFilesVar ||
        !pFilesVar->GetList())
    {
        ReportFailure(kOp, "cannot get mask list");
        return;
    }
    const CVarList& files = *pFilesVar->GetList();
    if (files.nItems() == 0)
    {
        ShowNotification("No masks are installed!", platform::MB_ICONINFORMATION);
        return;
    }
    // The two vectors grow together, and only when both name and path can be read. One index
    // therefore means the same mask in names, paths and selected.
    std::vector<std::string> names, paths;
    for (int i = 0; i < files.nItems(); ++i)
    {
        std::string name, path;
        if (files.GetItemNameI(i, name) && files.GetItemValueI(i, VarID_string, &path))
        {
            names.push_back(name);
            paths.push_back(path);
        }
    }
    const int dpi = M4TRfns::GetWndDPIOrDefault(kOp);
    int cx = -1, cy = -1;
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "MaskPick.cx", VarID_int, &cx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "MaskPick.cy", VarID_int, &cy, true, true);
    // All masks start out selected, so pressing OK straight away generates every one of them.
    std::vector<bool> selected(names.size(), true);
    const bool ok = ProgramWindows().CalcCommandAsks().PickEntries("Select masks", names, selected, cx, cy);
    // Stored before the result is tested, so a window that was resized and then cancelled reopens
    // at its new size.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "MaskPick.cx", VarID_int, &cx);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "MaskPick.cy", VarID_int, &cy);
    if (!ok)
        return;

    CVarList* pMasks = nullptr;
    if (!pGroup->WorkList().GetOrCreateList("MaskGenList", &pMasks) || !pMasks)
    {
        ReportFailure(kOp, "cannot get mask generator list");
        return;
    }
    // The work list belongs to the project and may still hold the entries of an earlier run.
    pMasks->DeleteAll();
    int number = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // An answer with too few flags counts as not selected for the rest. Only selected masks
        // are numbered: picking the first and third of three gives the numbers 1 and 2.
        if (i >= selected.size() || !selected[i])
            continue;
        if (!AddMaskEntry(*pMasks, names[i], paths[i], ++number))
        {
            // One mask that fails cancels the whole command; emptying the list keeps a partial
            // selection from being left behind.
            pMasks->DeleteAll();
            return;
        }
    }
    // The masks reach the calculation through the work list filled above, not through an argument
    // list, so the list has to be complete by now.
    pGroup->Calc().Begin(CALC_MASKGEN);
}
