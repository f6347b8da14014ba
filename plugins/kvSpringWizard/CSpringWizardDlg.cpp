/*
 * Builds the wizard window and connects its buttons to the host. The step table decides which
 * buttons exist, how they are laid out and what a click runs. A click first passes the checks in
 * CheckBeforeRun and only then runs a script or host function. Colours are worked out from the
 * project's current state at each timer tick, page change and showing, so no project state is kept
 * here. CreateWizard has to succeed before ShowWizard, because the layout expects a button for
 * each step.
 */
#include "CSpringWizardDlg.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ClrButton.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace wizard;

namespace
{
const char* const kWizardHelpPage = "https://m4tr.example.org/help/spring/tutorial/";

bool RunScript(const std::string& line)
{
    // No result variable is passed, so the caller learns only whether the call succeeded.
    return qscript_Execute("qs", line.c_str(), nullptr);
}

// A failed create, script or conversion reads as a flag that is not set, so a host error cannot
// make a step look done.
bool OpFlag(const std::string& flag)
{
    CqVar result;
    bool value = false;
    return result.Create(qVarID_bool) && qscript_Execute("qs", GetFlagScript(flag).c_str(), result.GetHandle()) &&
           result.GetValueEx(qVarID_bool, &value) && value;
}

void Inform(const std::string& text)
{
    qapp_MessageBox(text.c_str(), platform::MB_ICONINFORMATION | platform::MB_OK);
}
} // namespace

ProjectState HostProjectState()
{
    // The callbacks capture nothing and ask the host at each call, so one ProjectState can serve a
    // whole refresh without holding old answers.
    ProjectState state;
    state.Ready = [](const std::string& map)
    {
        qelVar hMap = qproj_GetMap(map.c_str());
        return hMap && qmap_GetFlag(hMap, 1);
    };
    state.Filled = [](const std::string& map)
    {
        qelVar hMap = qproj_GetMap(map.c_str());
        return hMap && qmap_GetFlag(hMap, 1) && qmap_GetWidth(hMap) != 0;
    };
    state.Flag = [](const std::string& flag) { return OpFlag(flag); };
    state.FeatureCount = []
    {
        CqList presets;
        qelVar hList = presets.Attach(qsettings_GetPresetsList()) ? presets.GetItemA("Spring.Features.AllWorlds")
                                                                  : nullptr;
        // A missing preset list counts as 0 features, which CheckBeforeRun treats like an empty
        // one.
        return hList ? qlist_nItems(hList) : 0;
    };
    return state;
}

bool CSpringWizardDlg::CreateWizard()
{
    using platform::gui::DlgRectToPixels;
    if (!wxDialog::Create(nullptr, wxID_ANY, "Spring Mapping Wizard", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX))
        return false;
    int x = 0, y = 0, cx = 0, cy = 0;
    DlgRectToPixels(this, 0, 0, 219, 154, x, y, cx, cy);
    SetClientSize(cx, cy);
    DlgRectToPixels(this, 7, 7, 205, 121, x, y, cx, cy);
    m_pTabs = new wxNotebook(this, IDC_TABS, wxPoint(x, y), wxSize(cx, cy));
    const char* titles[4] = {"1: Settings", "2: Editing maps", "3: Calculations", "4: Exporting"};
    for (int p = 0; p < 4; ++p)
    {
        m_Pages[p] = new wxPanel(m_pTabs);
        m_pTabs->AddPage(m_Pages[p], titles[p]);
    }
    // Buttons get no position here; ShowPage places them. A step's Page indexes m_Pages directly,
    // so it must stay within 0 to 3.
    for (const Step& step : Steps())
    {
        wxWindow* button = nullptr;
        if (step.Colour)
            button = new CClrButton(m_Pages[step.Page], step.Id, step.Caption);
        else
            button = new wxButton(m_Pages[step.Page], step.Id, step.Caption);
        m_Buttons[step.Id] = button;
        button->Bind(wxEVT_BUTTON, [this, id = step.Id](wxCommandEvent&) { OnStep(id); });
    }
    DlgRectToPixels(this, 162, 133, 50, 14, x, y, cx, cy);
    auto* close = new wxButton(this, wxID_OK, "Close", wxPoint(x, y), wxSize(cx, cy));
    close->SetDefault();
    // Neither this handler nor the close handler skips its event, so wxDialog's own handling does
    // not run and the window is only hidden, ready to be shown again.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { HideWizard(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { HideWizard(); });
    m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent&) { ShowPage(); });
    m_Timer.SetOwner(this, kTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatus(); }, kTimerId);

    AddHelpLink(this, kWizardHelpPage);
    SelectPage(0);
    return true;
}

void CSpringWizardDlg::ShowWizard()
{
    Show(true);
    m_Shown = true;
    SelectPage(0);
    // Needed although the page was just selected: SelectPage raises no page event. It also sets
    // the colours at once instead of at the first tick.
    ShowPage();
    m_Timer.Start(500);
}

void CSpringWizardDlg::HideWizard()
{
    // Makes a repeated call harmless, so DeleteWizard can call this without asking whether the
    // window is shown.
    if (!m_Shown)
        return;
    m_Timer.Stop();
    Hide();
    m_Shown = false;
}

void CSpringWizardDlg::SelectPage(int page)
{
    // ChangeSelection, unlike SetSelection, sends no page-changed event, so the caller has to call
    // ShowPage itself.
    if (m_pTabs && m_pTabs->GetSelection() != page)
        m_pTabs->ChangeSelection(static_cast<size_t>(page));
}

int CSpringWizardDlg::SelectedPage() const
{
    return m_pTabs ? m_pTabs->GetSelection() : 0;
}

wxWindow* CSpringWizardDlg::Button(int id) const
{
    const auto it = m_Buttons.find(id);
    return it == m_Buttons.end() ? nullptr : it->second;
}

void CSpringWizardDlg::ShowPage()
{
    const int page = SelectedPage();
    int wideW = 0, narrowW = 0, h = 0, dummy = 0;
    platform::gui::DlgRectToPixels(this, 0, 0, 120, 14, dummy, dummy, wideW, h);
    platform::gui::DlgRectToPixels(this, 0, 0, 80, 14, dummy, dummy, narrowW, h);
    const int centre = m_Pages[page] ? m_Pages[page]->GetClientSize().GetWidth() / 2 : 0;
    int row = 0, column = 0;
    for (const Step& step : Steps())
    {
        wxWindow* button = Button(step.Id);
        button->Show(step.Page == page);
        if (step.Page != page)
            continue;
        // Rows are one button height plus 10 pixels apart: with h at 23 the tops are 20, 53 and
        // 86.
        const int top = 20 + row * (h + 10);
        if (step.Wide)
        {
            // Each page of the step table uses a single width. A wide button after an unpaired
            // narrow one would land on the same row, since row advances only after the second
            // column.
            button->SetSize(centre - wideW / 2, top, wideW, h);
            ++row;
        }
        else
        {
            // two narrow columns, 10 pixels apart, the pair centred
            const int left = centre - narrowW - 5 + column * (narrowW + 10);
            // With centre at 200 and narrowW at 100 the columns start at 95 and 205.
            button->SetSize(left, top, narrowW, h);
            if (++column == 2)
            {
                column = 0;
                ++row;
            }
        }
    }
    UpdateStatus();
}

// Any failure counts as no drape, so the button then offers to apply one.
bool CSpringWizardDlg::DrapeShown()
{
    CqVar result;
    bool shown = false;
    return result.Create(qVarID_bool) && qscript_Execute("qs", "view.ImageDrape.IsShown", result.GetHandle()) &&
           result.GetValueEx(qVarID_bool, &shown) && shown;
}

void CSpringWizardDlg::UpdateStatus()
{
    const int page = SelectedPage();
    const ProjectState project = HostProjectState();
    for (const Step& step : Steps())
    {
        // Other pages are skipped to spare host queries; ShowPage brings their colours up to date
        // when they are selected.
        if (step.Page != page || !step.Colour)
            continue;
        auto* button = dynamic_cast<CClrButton*>(Button(step.Id));
        const StepState state = Evaluate(step, project);
        const Colour text = TextColour(state), face = FaceColour(state);
        const wxColour textColour(text.R, text.G, text.B), faceColour(face.R, face.G, face.B);
        // Setting colours only on a change leaves the button alone on ticks that find the same
        // state.
        if (button && (button->TextColour != textColour || button->FaceColour != faceColour))
            button->SetColour(textColour, faceColour);
    }
    // The drape button has no state colour, so its label tells whether a click clears or applies.
    if (page == 1)
        if (wxWindow* drape = Button(IDC_DRAPE))
            drape->SetLabel(DrapeShown() ? "Clear image drape" : "Apply image drape");
}

// Works as a toggle: clears a drape that is shown, otherwise loads the texture map as one. The
// check on the texture map comes before both.
void CSpringWizardDlg::OnDrape()
{
    const std::string problem = CheckBeforeRun(IDC_DRAPE, HostProjectState());
    if (!problem.empty())
        return Inform(problem);
    if (DrapeShown())
    {
        RunScript("view.ImageDrape.Clear");
        return;
    }
    CqFunc load;
    if (!load.GetFunc("view.ImageDrape.Load"))
        return;
    // These are typed locals because set passes their addresses on; each C++ type has to match the
    // qVarID given with it below.
    const int32_t nameMode = 0;
    const float transparency = 0.75f;
    const bool no = false, yes = true;
    const uint32_t black = 0;
    qelVar hArgs = load.args.GetHandle();
    auto set = [&](const char* name, int32_t type, const void* value)
    {
        qelVar hItem = qlist_GetItemA(hArgs, name);
        if (!hItem)
            hItem = qlist_CreateItem(hArgs, type, name);
        if (hItem)
            (void)qvar_SetValueEx(hItem, type, value); // an item of another type keeps its value
    };
    // The name is a string, so it is written with qstr_SetText instead of through set, which
    // passes raw values.
    qelVar hName = qlist_GetItemA(hArgs, "DrapeName");
    if (!hName)
        hName = qlist_CreateItem(hArgs, qVarID_string, "DrapeName");
    qstr_SetText(hName, "TX");
    set("NameMode", qVarID_int, &nameMode);
    set("Transparency", qVarID_float, &transparency);
    set("BgndTransColourFlag", qVarID_bool, &no);
    set("ForeTransColourFlag", qVarID_bool, &yes);
    set("ForeTransColour", qVarID_colour, &black);
    set("BlinkFlag", qVarID_bool, &no);
    load.Execute();
}

void CSpringWizardDlg::OnStep(int id)
{
    // This must come before the general path: the drape step's Runs is null, and RunScript's
    // std::string cannot be built from a null pointer.
    if (id == IDC_DRAPE)
        return OnDrape();
    const Step* step = FindStep(id);
    if (!step)
        return;
    const std::string problem = CheckBeforeRun(id, HostProjectState());
    if (!problem.empty())
        return Inform(problem);
    if (step->EditsMap && *step->EditsMap)
    {
        // The step counts as done only when editing did start.
        if (RunScript(EditScript(step->EditsMap)))
            RunScript(SetFlagScript(step->DoneFlag));
        return;
    }
    // Steps that get here have a command in Runs. Their done flag is not set here, only read later
    // by Evaluate.
    RunScript(step->Runs);
    // Newly allocated maps can make other buttons on this page available, so the colours are
    // refreshed without waiting for the timer.
    if (id == 9001)
        UpdateStatus();
}
