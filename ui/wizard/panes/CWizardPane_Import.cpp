/*
 * Provides the wizard's import steps: choosing a terrain file, supplying what an image format does
 * not store, and sizing a design map from the file. The steps share the file's name through the
 * string FileName in the main block, which the first pane writes and the others read. The first
 * pane also inserts the image pane behind itself when the format needs it. Nothing is imported
 * into the project while the user edits; each Commit appends calls to the main block for the
 * program to run later. The dialogs guard their own writes with a flag, so that only the user's
 * edits reach the change handlers.
 */
#include "ui/wizard/panes/CWizardPane_Import.h"

#include <cstdlib>
#include <iterator>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/OpenProjectRules.h"
#include "ui/wizard/panes/PaneCommits.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;

namespace
{
const DlgControl kImportControls[] = {
    {IDC_STATIC, DlgCtl::Static, "File name:", 8, 10, 100, 8},
    {CWizardPaneDlg_Import::IDC_FILENAME, DlgCtl::Edit, nullptr, 8, 21, 150, 12, DS_BORDER},
    {CWizardPaneDlg_Import::IDC_BROWSE, DlgCtl::PushButton, "Browse...", 162, 20, 40, 14},
};
const DlgTemplate kImportTemplate{"", 210, 70, DF_NONE, kImportControls, std::size(kImportControls)};

const DlgControl kImageControls[] = {
    {IDC_STATIC, DlgCtl::Static,
     "This file format does not store all the heighfield information required by M4TR. Please input these values "
     "here.",
     8, 4, 194, 26},
    {IDC_STATIC, DlgCtl::Static, "File format:", 8, 36, 60, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_FORMATNAME, DlgCtl::Edit, nullptr, 70, 34, 84, 12, DS_BORDER | DS_READONLY},
    {CWizardPaneDlg_ImportImageHF::IDC_OPTIONS, DlgCtl::PushButton, "Options...", 158, 33, 44, 14},
    {IDC_STATIC, DlgCtl::Static, "Horizontal scale:", 8, 56, 60, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_HSCALE, DlgCtl::Edit, nullptr, 70, 54, 50, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "(metres)", 124, 56, 40, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_SCALEVALUES, DlgCtl::CheckBox, "Specify new vertical range:", 8, 73, 150, 10},
    {IDC_STATIC, DlgCtl::Static, "Minimum alt:", 20, 90, 48, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_MINALT, DlgCtl::Edit, nullptr, 70, 88, 50, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "(metres)", 124, 90, 40, 8},
    {IDC_STATIC, DlgCtl::Static, "Maximum alt:", 20, 106, 48, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_MAXALT, DlgCtl::Edit, nullptr, 70, 104, 50, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "(metres)", 124, 106, 40, 8},
    {CWizardPaneDlg_ImportImageHF::IDC_WRAP, DlgCtl::CheckBox, "Wrap edges", 8, 124, 100, 10},
};
const DlgTemplate kImageTemplate{"", 210, 140, DF_NONE, kImageControls, std::size(kImageControls)};

const DlgControl kDMControls[] = {
    {CWizardPaneDlg_ImportDM::IDC_INFO, DlgCtl::Edit, nullptr, 8, 4, 194, 38, DS_MULTILINE | DS_READONLY},
    {IDC_STATIC, DlgCtl::Static, "File->DM down-sampling:", 8, 50, 90, 8},
    {CWizardPaneDlg_ImportDM::IDC_DOWNSAMPLE, DlgCtl::Edit, nullptr, 100, 48, 40, 12, DS_BORDER | DS_CENTRE},
    {CWizardPaneDlg_ImportDM::IDC_DOWNSPIN, DlgCtl::UpDown, nullptr, 141, 48, 10, 12},
    {CWizardPaneDlg_ImportDM::IDC_SPECIFY, DlgCtl::CheckBox, "Specify DM size:", 8, 68, 88, 10},
    {CWizardPaneDlg_ImportDM::IDC_DMWIDTH, DlgCtl::Edit, nullptr, 100, 67, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "x", 144, 69, 8, 8},
    {CWizardPaneDlg_ImportDM::IDC_DMHEIGHT, DlgCtl::Edit, nullptr, 154, 67, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "DM->HF up-sampling:", 8, 88, 90, 8},
    {CWizardPaneDlg_ImportDM::IDC_RATIO, DlgCtl::ComboList, nullptr, 100, 86, 50, 14},
    {CWizardPaneDlg_ImportDM::IDC_MOSAIC, DlgCtl::CheckBox, "Split heightfield into tiles (mosaic map)", 8, 108,
     194, 10},
    {IDC_STATIC, DlgCtl::Static, "Tile size", 20, 126, 60, 8},
    {CWizardPaneDlg_ImportDM::IDC_TILE, DlgCtl::Edit, nullptr, 100, 124, 40, 12, DS_BORDER | DS_CENTRE},
    {CWizardPaneDlg_ImportDM::IDC_TILESPIN, DlgCtl::UpDown, nullptr, 141, 124, 10, 12},
    {CWizardPaneDlg_ImportDM::IDC_TILETEXT, DlgCtl::Edit, nullptr, 100, 142, 102, 10, DS_READONLY},
};
const DlgTemplate kDMTemplate{"", 210, 160, DF_NONE, kDMControls, std::size(kDMControls)};

// A null result has already been reported, so callers simply return. The call goes to the end of
// the block, which makes the order of the Append calls the order of the program.
COrvelFunc* Append(COrvelBlock& main, const char* name, const char* caller, const char* reason)
{
    COrvelFunc* pFunc = nullptr;
    if (main.AddFuncCall(name, &pFunc) && pFunc)
        return pFunc;
    ReportFailure(caller, reason);
    return nullptr;
}

// The value goes in by its address, so id has to match T: VarID_float with a float, VarID_bool
// with a bool. The compiler does not check this pairing.
template <typename T> bool SetNamed(COrvelFunc& f, const char* name, VarID id, const T& value)
{
    return f.Args().SetItemValueA(name, id, &value);
}

// Appends a name and a value to a proj_RegSettings argument list.
template <typename T> bool AddPair(CVarList& list, const char* name, VarID id, const T& value)
{
    // The name is copied into a std::string because a VarID_string value is passed as the address
    // of one, not as a character pointer. One call adds two unnamed entries, the name and then the
    // value, so the list must always be read in pairs.
    const std::string key = name;
    return list.AddValue(VarID_string, nullptr, &key) && list.AddValue(id, nullptr, &value);
}

bool ReadFileName(const CWizardPane& pane, std::string& fileName)
{
    COrvelBlock* pMain = nullptr;
    // The type is tested before the value is fetched, so an item of another type is treated like a
    // missing one. Callers must not use fileName after a false result.
    return pane.GetMainBlock(&pMain) && pMain && pMain->Locals().GetItemTypeA("FileName") == VarID_string &&
           pMain->Locals().GetItemValueA("FileName", VarID_string, &fileName);
}

void SillyValue()
{
    ShowNotification("Silly value warning", platform::MB_OK | platform::MB_ICONWARNING);
}
} // namespace

// ============================================================ pane 202

CWizardPane_Import::CWizardPane_Import() : FileFilter(ImportFileFilter())
{
    InitFromType(VarID_WizardPane_Import);
}

CWizardPane_Import::~CWizardPane_Import()
{
    // The dialog holds a plain pointer to this pane, so the window is dealt with while the pane's
    // own members still exist.
    HidePanePlain();
}

void CWizardPane_Import::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    // A file the opener handed over before the wizard ran.
    std::string handed;
    // A name the pane already holds wins over the handed-over one, so returning to this step keeps
    // the user's choice.
    if (m_FileName.empty() && WizardPane_GetFileName(FlagList, handed))
        m_FileName = handed;
    // The code below uses the dialog, so a failed creation has to end here.
    if (!ShowPaneDlg(pWizard, new CWizardPaneDlg_Import(this)))
        return;
    if (m_FileName.empty())
    {
        // With no file there is nothing to continue with, so Next is disabled and the file dialog
        // opens at once. If the user cancels, Next stays disabled until a name is entered.
        SetNextEnabled(false);
        OnBrowse();
        return;
    }
    // ShowFilename only writes the text and suppresses its change event. SetFilename has to be
    // called as well for the name to be classified and stored.
    static_cast<CWizardPaneDlg_Import*>(m_pPaneDlg)->ShowFilename(m_FileName);
    SetFilename(m_FileName);
}

// This runs for each change of the edit as well as after browsing, so it has to give the right
// result when called again and again.
void CWizardPane_Import::SetFilename(const std::string& fileName)
{
    const char* const caller = "CWizardPane_Import::SetFilename";
    m_FileName = fileName;
    CWizardDlg* pWizard = GetWizard();
    if (!HasPaneWnd() || !pWizard)
        return;
    // An image pane left from the previous name is removed first. The branch below adds a fresh
    // one if the new name needs it, so repeated edits do not pile up panes or keep the wrong
    // format.
    pWizard->KillNextPaneIf(VarID_WizardPane_ImportImageHF);
    switch (ImportClassify(fileName))
    {
    case ImportFileKind::Unknown:
        WriteLogStr(FormatStr("%s error:\r\n - %s", caller, "file format is not recognised"));
        // A name that no format reads cannot be imported.
        SetNextEnabled(false);
        return;
    case ImportFileKind::Mosaic:
    case ImportFileKind::Native:
        // These kinds need no further input, so this pane's own Commit appends the import.
        m_NeedsOptions = false;
        break;
    case ImportFileKind::NeedsOptions: {
        CVar* pFormat = GetFormatByExt("HF", MAPTYPE_HF, GetFileExt(fileName).c_str());
        if (!FileConfigOf(pFormat))
        {
            ReportFailure(caller, "cannot get file format data");
            return;
        }
        m_NeedsOptions = true;
        CWizardPane* pNext = nullptr;
        if (pWizard->AddNextPane(VarID_WizardPane_ImportImageHF) &&
            (pNext = pWizard->GetPane(pWizard->GetActiveIndex() + 1)) != nullptr)
            if (auto* pOptions = dynamic_cast<CWizardPane_ImportImageHF*>(pNext))
                pOptions->SetFormat(pFormat);
        break;
    }
    }
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    CVar* pVar = nullptr;
    // The item is created if necessary and then set by name, so a second choice replaces the
    // first.
    if (!pMain->Locals().GetOrCreate(VarID_string, "FileName", &pVar) || !pVar ||
        !pMain->Locals().SetItemValueA("FileName", VarID_string, &fileName))
    {
        ReportFailure(caller, "cannot create filename string");
        return;
    }
    // Next is enabled last, once the name is in the program, because the following panes read it
    // from there.
    SetNextEnabled(true);
}

void CWizardPane_Import::OnBrowse()
{
    auto* pDlg = static_cast<CWizardPaneDlg_Import*>(m_pPaneDlg);
    if (!pDlg)
        return;
    std::string path;
    // The dialog is given the text now in the edit. Cancelling leaves the text and the stored name
    // unchanged.
    if (!ProjectShell().FileDialogCaptioned("Import terrain", true, "",
                                            GetDlgItemText(pDlg, CWizardPaneDlg_Import::IDC_FILENAME), FileFilter,
                                            path))
        return;
    // Showing the name silently and then setting it makes SetFilename run once; with the text
    // event let through it would run twice.
    pDlg->ShowFilename(path);
    SetFilename(path);
}

void CWizardPane_Import::Commit()
{
    COrvelBlock* pMain = nullptr;
    // When options are needed, the image pane's Commit appends the import with its extra
    // arguments. Adding a call here too would import the file twice.
    if (m_NeedsOptions || !GetMainBlock(&pMain) || !pMain)
        return;
    COrvelFunc* pFunc = Append(*pMain, "Project.proj_ImportHF", "CWizardPane_Import::Commit", "cannot create func");
    if (pFunc && !SetNamed(*pFunc, "FileName", VarID_string, m_FileName))
        ReportError("CWizardPane_Import::Commit error:\r\n - cannot create func");
}

CWizardPaneDlg_Import::CWizardPaneDlg_Import(CWizardPane_Import* pPane)
    : CWizardPaneDlg(IDD, kImportTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_Import::OnInitDialog()
{
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) {
            // ShowFilename's own write raises this event too and is filtered out by the flag.
            if (!m_Filling)
                m_pPane->SetFilename(GetDlgItemText(this, IDC_FILENAME));
        },
        DlgId(IDC_FILENAME));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_pPane->OnBrowse(); }, DlgId(IDC_BROWSE));
    return true;
}

void CWizardPaneDlg_Import::ShowFilename(const std::string& fileName)
{
    m_Filling = true;
    SetDlgItemText(this, IDC_FILENAME, fileName);
    m_Filling = false;
}

// ============================================================ pane 203

CWizardPane_ImportImageHF::CWizardPane_ImportImageHF()
{
    InitFromType(VarID_WizardPane_ImportImageHF);
}

CWizardPane_ImportImageHF::~CWizardPane_ImportImageHF()
{
    HidePanePlain();
}

void CWizardPane_ImportImageHF::SetFormat(const CVar* pAppFormat)
{
    // The list is emptied first so that it holds one format at most, at index 0, where GetFormat
    // looks. A null argument leaves the pane without a format.
    m_Format.DeleteAll();
    if (pAppFormat && !m_Format.AddCopy(pAppFormat))
        ReportError("CWizardPane_ImportImageHF::SetFormat error:\r\n - cannot copy format");
}

// The result points into m_Format, so the next SetFormat makes it invalid. Null means that there
// is no entry or that it is not a file format.
CVar* CWizardPane_ImportImageHF::GetFormat() const
{
    CVar* pVar = nullptr;
    return m_Format.GetItemI(0, &pVar) && FileConfigOf(pVar) ? pVar : nullptr;
}

void CWizardPane_ImportImageHF::FindFormat()
{
    std::string fileName;
    // An existing copy is kept, because it may hold options the user has already changed.
    if (GetFormat() || !ReadFileName(*this, fileName))
        return;
    // The import pane's files go by the first dot, the open-project pane's
    // by the last.
    CVar* pFormat = GetFormatByExt("HF", MAPTYPE_HF, GetFileExt(fileName).c_str());
    // For a name such as hills.v2.bmp the first lookup uses what follows hills and the second only
    // what follows v2. If neither is known, the format stays empty.
    if (!pFormat)
        pFormat = GetFormatByExt("HF", MAPTYPE_HF, OpenFileExt(fileName).c_str());
    SetFormat(pFormat);
}

void CWizardPane_ImportImageHF::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // The format is looked up before the dialog is made, since the controls show its name and
    // depend on its options.
    FindFormat();
    ShowPaneDlg(pWizard, new CWizardPaneDlg_ImportImageHF(this));
}

void CWizardPane_ImportImageHF::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_ImportImageHF*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        return;
    }
    // The format has a say in whether the vertical range is scaled, and the current choice goes in
    // as input. This must come before the controls are filled, as the check box shows the result.
    if (const CFileConfig* pFormat = FileConfigOf(GetFormat()))
        ScaleValues = ImportImageScaleValues(*pFormat, ScaleValues);
    pDlg->Exchange(false);
    // RefreshControls follows Exchange because it replaces the altitudes on screen with 0 when no
    // range is specified. In the other order the stored numbers would show in disabled edits.
    pDlg->RefreshControls();
}

bool CWizardPane_ImportImageHF::EditOptions(wxWindow* pParent)
{
    CFileConfig* pFormat = FileConfigOf(GetFormat());
    CVarList* pOptions = nullptr;
    // A format with no options, or an empty list, returns false without opening a dialog. The same
    // conditions disable the button in RefreshControls.
    if (!pFormat || !pFormat->GetOptionList(&pOptions) || !pOptions || pOptions->nItems() == 0)
        return false;
    CVarListTree_dlg dlg(pParent);
    dlg.Caption = "Edit format options";
    // The dialog works on the list of the pane's own copy. Only a closing with OK returns true,
    // and the caller then refreshes the controls.
    return dlg.AttachList(pOptions) && dlg.DoModal() == platform::IDOK;
}

void CWizardPane_ImportImageHF::Commit()
{
    const char* const caller = "CWizardPane_ImportImageHF::Commit";
    // The controls are saved first, so that the arguments below include the last edits.
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    std::string fileName;
    if (!ReadFileName(*this, fileName))
    {
        ReportFailure(caller, "cannot retrieve filaname");
        return;
    }
    // The options the user set reach the application's record now, when the
    // wizard is confirmed: the import reads the file through that record.
    if (const CFileConfig* pCopy = FileConfigOf(GetFormat()))
    {
        // The record is found through the copy's own extension and not through the file name, so
        // both belong to the same format.
        CFileConfig* pApp = FileConfigOf(GetFormatByExt("HF", MAPTYPE_HF, pCopy->FileExt.c_str()));
        CVarList* pFrom = nullptr;
        CVarList* pTo = nullptr;
        // If both pointers are the same record, the list would be copied onto itself, so that case
        // is skipped. A failed copy is reported, but the import call is still added.
        if (pApp && pApp != pCopy && pCopy->GetOptionList(&pFrom) && pFrom && pApp->GetOptionList(&pTo) && pTo &&
            !pTo->CopyList(pFrom))
            ReportFailure(caller, "cannot apply the format options");
    }
    COrvelFunc* pFunc = Append(*pMain, "Project.proj_ImportHF_Image", caller, "cannot create func");
    if (!pFunc)
        return;
    // The chain stops at the first argument that cannot be set. The altitudes are passed even when
    // no range was specified; DoVscale carries that choice.
    if (!SetNamed(*pFunc, "FileName", VarID_string, fileName) ||
        !SetNamed(*pFunc, "HorizScale", VarID_float, HorizScale) || !SetNamed(*pFunc, "WrapFlag", VarID_bool, WrapFlag) ||
        !SetNamed(*pFunc, "DoVscale", VarID_bool, ScaleValues) || !SetNamed(*pFunc, "MinAlt", VarID_float, MinAlt) ||
        !SetNamed(*pFunc, "MaxAlt", VarID_float, MaxAlt))
        ReportFailure(caller, "cannot set the arguments");
}

CWizardPaneDlg_ImportImageHF::CWizardPaneDlg_ImportImageHF(CWizardPane_ImportImageHF* pPane)
    : CWizardPaneDlg(IDD, kImageTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_ImportImageHF::OnInitDialog()
{
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnScaleValuesClicked(); }, DlgId(IDC_SCALEVALUES));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_pPane->EditOptions(this))
                RefreshControls();
        },
        DlgId(IDC_OPTIONS));
    return true;
}

void CWizardPaneDlg_ImportImageHF::Exchange(bool save)
{
    CWizardPane_ImportImageHF& p = *m_pPane;
    if (save)
    {
        // atof gives 0 for an empty or non-numeric text, so such an entry arrives as 0 and is not
        // reported here.
        p.HorizScale = static_cast<float>(std::atof(GetDlgItemText(this, IDC_HSCALE).c_str()));
        p.WrapFlag = IsDlgButtonChecked(this, IDC_WRAP);
        p.ScaleValues = IsDlgButtonChecked(this, IDC_SCALEVALUES);
        // A disabled range shows "0": the values stay as they were.
        if (p.ScaleValues)
        {
            p.MinAlt = static_cast<float>(std::atof(GetDlgItemText(this, IDC_MINALT).c_str()));
            p.MaxAlt = static_cast<float>(std::atof(GetDlgItemText(this, IDC_MAXALT).c_str()));
        }
        return;
    }
    // The %g format shows six significant digits. A scale of 1234.567 appears as 1234.57, and the
    // next save stores that shorter number.
    SetDlgItemText(this, IDC_HSCALE, FormatStr("%g", static_cast<double>(p.HorizScale)));
    SetDlgItemText(this, IDC_MINALT, FormatStr("%g", static_cast<double>(p.MinAlt)));
    SetDlgItemText(this, IDC_MAXALT, FormatStr("%g", static_cast<double>(p.MaxAlt)));
    CheckDlgButton(this, IDC_WRAP, p.WrapFlag);
    CheckDlgButton(this, IDC_SCALEVALUES, p.ScaleValues);
}

void CWizardPaneDlg_ImportImageHF::RefreshControls()
{
    const CFileConfig* pFormat = FileConfigOf(m_pPane->GetFormat());
    SetDlgItemText(this, IDC_FORMATNAME, pFormat ? pFormat->FullName : std::string());
    CVarList* pOptions = nullptr;
    // A missing format or option list disables the button, in step with the tests in EditOptions.
    EnableDlgItem(this, IDC_OPTIONS, pFormat && pFormat->GetOptionList(&pOptions) && pOptions && pOptions->nItems() > 0);
    // The state comes from the pane and not from the check box, so a click has to be saved before
    // this is called.
    const bool range = m_pPane->ScaleValues;
    EnableDlgItem(this, IDC_MINALT, range);
    EnableDlgItem(this, IDC_MAXALT, range);
    if (!range)
    {
        SetDlgItemText(this, IDC_MINALT, "0");
        SetDlgItemText(this, IDC_MAXALT, "0");
    }
    Refresh();
}

void CWizardPaneDlg_ImportImageHF::OnScaleValuesClicked()
{
    Exchange(true);
    RefreshControls();
    if (m_pPane->ScaleValues)
        Exchange(false);
}

// ============================================================ pane 204

CWizardPane_ImportDM::CWizardPane_ImportDM()
{
    InitFromType(VarID_WizardPane_ImportDM);
}

CWizardPane_ImportDM::~CWizardPane_ImportDM()
{
    HidePanePlain();
}

void CWizardPane_ImportDM::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    // LoadMapFile looks for the image pane through m_pOwner, so the owner is set before it runs.
    m_pOwner = pWizard;
    // Without a readable file there are no sizes to work with, so the wizard goes back and no
    // window is created.
    if (!LoadMapFile())
    {
        WriteLogStr("Error loading file");
        pWizard->GoBack();
        return;
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_ImportDM(this));
}

bool CWizardPane_ImportDM::LoadMapFile()
{
    const char* const caller = "CWizardPane_ImportDM::LoadMapFile";
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return false;
    std::string fileName;
    if (!ReadFileName(*this, fileName))
    {
        ReportFailure(caller, "cannot retrieve FileName string");
        return false;
    }
    // The same name is not read again, so sizes the user has edited survive going back and forth
    // between panes.
    if (fileName == m_LoadedFile)
        return true;
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
    {
        ReportFailure(caller, "cannot retrieve MapGroup handle");
        return false;
    }
    // The file is read into a map of its own: the open project stays as it
    // is until the wizard's program runs after OK.
    CWizardPane* pPane = nullptr;
    // The image pane exists only for some files. Where it does, it supplies the format with the
    // user's options and the horizontal scale.
    auto* pOptions = m_pOwner->GetPaneByType(VarID_WizardPane_ImportImageHF, &pPane)
                         ? dynamic_cast<CWizardPane_ImportImageHF*>(pPane)
                         : nullptr;
    CMapWrap file;
    bool loaded = false;
    // A mosaic has its own loader. The extension is compared without regard to case, so MMF works
    // as well.
    if (EqualNoCase(GetFileExt(fileName), "mmf"))
        loaded = file.LoadMosaic(fileName);
    else
        loaded = pGroup->LoadMapFile2(&file, fileName.c_str(), MAPTYPE_HF, pOptions ? pOptions->GetFormat() : nullptr,
                                      false, true);
    if (!loaded)
    {
        ReportFailure(caller, "cannot load \'" + fileName + "\'");
        return false;
    }
    // An empty map is refused before its size is taken over, so V keeps its previous numbers.
    if (file.GetPixelCount() == 0)
    {
        ReportFailure(caller, "map is zero-sized");
        return false;
    }
    // The design map starts at the file's own size. As long as the two sizes are equal, Commit
    // adds no resampling.
    V.FileWidth = V.DMWidth = file.GetWidth();
    V.FileHeight = V.DMHeight = file.GetHeight();
    // The scale typed in the image pane is preferred, since that pane is there for formats that do
    // not store it.
    V.FileScale = pOptions ? pOptions->HorizScale : file.GetHorizScale();
    file.FreeMap(true);
    // The name is remembered only after a complete load, so a failed file is tried again on the
    // next visit.
    m_LoadedFile = fileName;
    return true;
}

void CWizardPane_ImportDM::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_ImportDM*>(m_pPaneDlg);
    if (!pDlg)
        return;
    pDlg->Exchange(save);
    // The controls are refreshed only after a fill; a save must leave the screen alone.
    if (!save)
        pDlg->RefreshControls();
}

bool CWizardPane_ImportDM::OnNext()
{
    UpdateData(true);
    std::string message;
    switch (ImportDM_Check(V, message))
    {
    case ImportDMCheck::Ok:
        return true;
    case ImportDMCheck::MosaicNeeded:
        ShowNotification(message, platform::MB_OK | platform::MB_ICONINFORMATION);
        // The mosaic setting is switched on for the user, but the step does not advance yet. The
        // refilled pane shows the change, and the next press runs the check again.
        V.Mosaic = true;
        UpdateData(false);
        return false;
    case ImportDMCheck::Refused:
        // A refusal leaves the switch and ends at the message below, with V left as the user
        // entered it.
        break;
    }
    ShowNotification(message, platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

void CWizardPane_ImportDM::Commit()
{
    const char* const caller = "CWizardPane_ImportDM::Commit";
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    // One design-map pixel covers DownSampling file pixels and is then divided into Ratio
    // height-field pixels. With a down-sampling of 4, a file scale of 10 and a ratio of 32 this
    // gives 4 * 10 / 32 = 1.25. The casts keep the division in floating point.
    const float hfScale = static_cast<float>(V.DownSampling) * V.FileScale / static_cast<float>(V.Ratio);
    auto fail = [caller](const char* reason) { ReportFailure(caller, reason); };
    // The resampling is needed only when the sizes differ. It is added before
    // calc_DM_CreateFromHF, so that the design map is made from a field that already has the
    // chosen size.
    if (V.FileWidth != V.DMWidth || V.FileHeight != V.DMHeight)
    {
        COrvelFunc* pResample = Append(*pMain, "Calc.calc_HF_Resample", caller, "cannot create fuunc");
        if (!pResample)
            return;
        if (!pResample->Args().SetItemValueI(0, VarID_int, &V.DMWidth) ||
            !pResample->Args().SetItemValueI(1, VarID_int, &V.DMHeight))
            return fail("cannot get function arg list");
    }
    COrvelFunc* pReg = Append(*pMain, "Project.proj_RegSettings", caller, "cannot create Func");
    if (!pReg)
        return;
    CVarList* pList = wizpanes::FirstArgList(*pReg);
    // The lambda returns nothing, so it can report the error and leave this function in one
    // statement. Calls appended before that point stay in the block.
    if (!pList)
        return fail("cannot get function arg list");
    // These settings come before the call that creates the design map, so its size and ratio are
    // registered by then.
    if (!AddPair(*pList, "DM.nx", VarID_int, V.DMWidth) || !AddPair(*pList, "DM.ny", VarID_int, V.DMHeight) ||
        !AddPair(*pList, "DM.HF_in_DM", VarID_int, V.Ratio) || !AddPair(*pList, "HF.HorizScale", VarID_float, hfScale) ||
        !AddPair(*pList, "HF.MosaicFlag", VarID_bool, V.Mosaic) ||
        !AddPair(*pList, "HF.MosaicSize", VarID_int, V.TileSize))
        return fail("cannot get function arg list");

    COrvelFunc* pRegEx = Append(*pMain, "Project.proj_RegSettingsEx", caller, "cannot create Func");
    if (!pRegEx)
        return;
    pList = wizpanes::FirstArgList(*pRegEx);
    if (!pList)
        return fail("cannot get function arg list");
    if (!wizpanes::AddGetVarCall(*pList, "DM", "Settings.DM", pMain->GetProgram()))
        return fail("cannot create Func");
    if (!Append(*pMain, "Calc.calc_DM_CreateFromHF", caller, "cannot create Func"))
        return;
    // The final height-field size goes into a second call, placed after the creation of the design
    // map, so it does not change the settings before that step has run.
    COrvelFunc* pReg2 = Append(*pMain, "Project.proj_RegSettings", caller, "cannot create Func");
    if (!pReg2)
        return;
    pList = wizpanes::FirstArgList(*pReg2);
    // Each design-map pixel becomes Ratio pixels along each side: 256 with a ratio of 32 gives
    // 8192.
    const int32_t hfNx = V.Ratio * V.DMWidth;
    const int32_t hfNy = V.DMHeight * V.Ratio;
    if (!pList || !AddPair(*pList, "HF.MosaicFlag", VarID_bool, V.Mosaic) ||
        !AddPair(*pList, "HF.MosaicSize", VarID_int, V.TileSize) || !AddPair(*pList, "HF.nx", VarID_int, hfNx) ||
        !AddPair(*pList, "HF.ny", VarID_int, hfNy))
        return fail("cannot get function arg list");
    COrvelFunc* pShow = nullptr;
    const std::string dm = "DM";
    // Showing the map is an extra. If the call cannot be added nothing is reported, because the
    // import itself is already complete in the block.
    if (pMain->AddFuncCall("View.view_ShowMap", &pShow) && pShow)
        pShow->Args().SetItemValueI(0, VarID_string, &dm);
}

CWizardPaneDlg_ImportDM::CWizardPaneDlg_ImportDM(CWizardPane_ImportDM* pPane)
    : CWizardPaneDlg(IDD, kDMTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_ImportDM::OnInitDialog()
{
    if (auto* pRatio = GetDlgItemAs<wxChoice>(this, IDC_RATIO))
        for (const char* item : {"16", "32", "64", "128"})
            pRatio->Append(item);
    if (wxWindow* pDown = GetDlgItem(this, IDC_DOWNSAMPLE))
        pDown->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            // A focus event has to be passed on, because the native control needs it as well.
            e.Skip();
            OnDownSamplingDone();
        });
    for (const int id : {IDC_DMWIDTH, IDC_DMHEIGHT})
        Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnDMSizeEdited(id); }, DlgId(id));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTileEdited(); }, DlgId(IDC_TILE));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSpecifyClicked(); }, DlgId(IDC_SPECIFY));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMosaicClicked(); }, DlgId(IDC_MOSAIC));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnRatioChosen(); }, DlgId(IDC_RATIO));
    wizpanes::BindSpinSteps(this, DlgId(IDC_DOWNSPIN), [this](int step) { OnDownSpin(step); });
    wizpanes::BindSpinSteps(this, DlgId(IDC_TILESPIN), [this](int step) { OnTileSpin(step); });
    return true;
}

void CWizardPaneDlg_ImportDM::Exchange(bool save)
{
    ImportDMValues& v = m_pPane->V;
    // Filling the edits raises text events. The flag makes their handlers return early, so they do
    // not read back a half-written set of controls.
    if (!save)
        m_Writing = true;
    wizpanes::ExchangeControls(this,
                               {{IDC_SPECIFY, &v.SpecifyDMSize},
                                {IDC_MOSAIC, &v.Mosaic},
                                {IDC_DMWIDTH, &v.DMWidth},
                                {IDC_DMHEIGHT, &v.DMHeight},
                                {IDC_TILE, &v.TileSize},
                                {IDC_DOWNSAMPLE, &v.DownSampling}},
                               save);
    auto* pRatio = GetDlgItemAs<wxChoice>(this, IDC_RATIO);
    if (save)
    {
        // The list's entries are turned into a ratio by index, apart from the shared exchange,
        // which handles the edits and check boxes.
        if (pRatio)
            v.Ratio = ImportDM_RatioOfItem(pRatio->GetSelection());
        return;
    }
    if (pRatio)
        pRatio->SetSelection(ImportDM_ItemOfRatio(v.Ratio));
    // The flag is a plain bool, so it is off after any fill. A caller with writes of its own has
    // to set it again.
    m_Writing = false;
}

void CWizardPaneDlg_ImportDM::RefreshControls()
{
    const ImportDMValues& v = m_pPane->V;
    Exchange(false);
    auto editable = [this](int id, bool on) {
        if (auto* pEdit = GetDlgItemAs<wxTextCtrl>(this, id))
            pEdit->SetEditable(on);
    };
    // Either the design-map size or the down-sampling can be edited, never both, since one of them
    // is taken as given. The edits become read-only and stay legible, while the spin buttons are
    // disabled.
    editable(IDC_DMWIDTH, v.SpecifyDMSize);
    editable(IDC_DMHEIGHT, v.SpecifyDMSize);
    editable(IDC_DOWNSAMPLE, !v.SpecifyDMSize);
    EnableDlgItem(this, IDC_DOWNSPIN, !v.SpecifyDMSize);
    editable(IDC_TILE, v.Mosaic);
    EnableDlgItem(this, IDC_TILESPIN, v.Mosaic);
    // Without a specified size the design map follows the file, so its size is worked out again
    // here. This is also how typed sizes are replaced when the user clears the check box.
    if (!v.SpecifyDMSize)
        SizeFromFile();
    else
        UpdateReadouts();
    Refresh();
}

// The calculation uses V alone, so callers save the controls or set the new value first. The
// result is written back to the screen before the read-outs are renewed.
void CWizardPaneDlg_ImportDM::SizeFromFile()
{
    ImportDM_SizeFromFile(m_pPane->V);
    Exchange(false);
    UpdateReadouts();
}

void CWizardPaneDlg_ImportDM::UpdateReadouts()
{
    const ImportDMValues& v = m_pPane->V;
    m_Writing = true;
    SetDlgItemText(this, IDC_TILETEXT, ImportDM_TileText(v));
    SetDlgItemText(this, IDC_INFO, ImportDM_InfoText(v));
    m_Writing = false;
}

void CWizardPaneDlg_ImportDM::OnDownSamplingDone()
{
    if (m_Writing)
        return;
    const int old = m_pPane->V.DownSampling;
    Exchange(true);
    // Zero cannot be used as a down-sampling, so the old number returns: with 4 in place, typing 0
    // shows the warning and restores 4.
    if (m_pPane->V.DownSampling == 0)
    {
        m_pPane->V.DownSampling = old;
        SillyValue();
        Exchange(false);
    }
    // A specified size is left alone; otherwise it depends on the down-sampling and is calculated
    // again.
    if (!m_pPane->V.SpecifyDMSize)
        SizeFromFile();
}

void CWizardPaneDlg_ImportDM::OnDownSpin(int delta)
{
    Exchange(true);
    m_pPane->V.DownSampling = ImportDM_DownSamplingStep(m_pPane->V, delta);
    // No test for a specified size is needed, as RefreshControls disables this spin button in that
    // mode.
    SizeFromFile();
}

void CWizardPaneDlg_ImportDM::OnSpecifyClicked()
{
    // The new state of the box has to be in V before RefreshControls reads it.
    Exchange(true);
    RefreshControls();
}

void CWizardPaneDlg_ImportDM::OnDMSizeEdited(int id)
{
    if (m_Writing)
        return;
    ImportDMValues& v = m_pPane->V;
    // Both sides are kept because Exchange reads all controls at once and overwrites the pair.
    const int oldWidth = v.DMWidth, oldHeight = v.DMHeight;
    Exchange(true);
    // Only the side being edited is tested, so the other edit's own event deals with the other
    // side. On a zero both sides go back to their previous numbers.
    if ((id == IDC_DMWIDTH && v.DMWidth == 0) || (id == IDC_DMHEIGHT && v.DMHeight == 0))
    {
        v.DMWidth = oldWidth;
        v.DMHeight = oldHeight;
        SillyValue();
        Exchange(false);
    }
    UpdateReadouts();
}

void CWizardPaneDlg_ImportDM::OnMosaicClicked()
{
    Exchange(true);
    RefreshControls();
}

void CWizardPaneDlg_ImportDM::OnTileEdited()
{
    if (m_Writing)
        return;
    const int old = m_pPane->V.TileSize;
    Exchange(true);
    // Tile sizes of 0 and 1 are refused and the previous size is shown again; other limits are
    // left to the check in OnNext.
    if (m_pPane->V.TileSize == 0 || m_pPane->V.TileSize == 1)
    {
        m_pPane->V.TileSize = old;
        SillyValue();
        Exchange(false);
    }
    UpdateReadouts();
}

void CWizardPaneDlg_ImportDM::OnTileSpin(int delta)
{
    Exchange(true);
    // TileSizeStep changes the size in place and returns false when it cannot take the step. The
    // beep tells the user so, and the edit is then filled from V in both cases.
    if (!TileSizeStep(m_pPane->V.TileSize, delta))
        platform::MessageBeep(platform::BEEP_ICONWARNING);
    Exchange(false);
    UpdateReadouts();
}

void CWizardPaneDlg_ImportDM::OnRatioChosen()
{
    Exchange(true);
    // The ratio counts among the values the automatic size is worked out from. With a specified
    // size the numbers stay and only the read-outs are renewed.
    if (!m_pPane->V.SpecifyDMSize)
        SizeFromFile();
    else
        UpdateReadouts();
}
