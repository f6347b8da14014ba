/*
 * Runs the two modal dialogs that edit movement speeds and a camera pose. Each Run function builds
 * its dialog around a reference to the caller's struct; edits stay in the text boxes until OK
 * parses them and writes the struct, so Cancel leaves it as it was. The teleport dialog also works
 * on a preset list held by the host: saving, loading and removing each fetch that list anew
 * through the chosen source, and saving and removing then rebuild the list box. Those preset
 * changes are made at once, whatever button closes the dialog.
 */
#include "TessaronDialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "TessaronBox.h"
#include "TessaronInput.h"
#include "sdk/CqList.h"
#include "sdk/CqPointList.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr uint32_t kPresetFlags = 0x02010001;

// %g keeps six significant digits, so a value that is shown and read back is rounded: 1234567
// appears as 1.23457e+06. ReadNumber accepts that exponent form.
wxString ShowNumber(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A float edit box's value; false (with the box focused and "Enter a
// number.") when it does not hold a number.
bool ReadNumber(wxTextCtrl* box, double& value)
{
    const std::string text = box->GetValue().ToStdString();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use. Trailing spaces are stepped over, so "12
    // " passes, while "12x" leaves end on the x and is refused.
    while (end && *end == ' ')
        ++end;
    if (text.empty() || !end || *end != '\0')
    {
        TessaronBox("Enter a number.", platform::MB_OK | platform::MB_ICONWARNING);
        box->SetFocus();
        return false;
    }
    // The output is written only on success; after a refusal the caller's variable keeps its old
    // content.
    value = v;
    return true;
}

// The body above a row of buttons: left at the left (with leftFlags), then
// the buttons of right, OK and Cancel at the right.
void LayOutDialog(wxDialog* dialog, wxSizer* body, int proportion, wxWindow* left, int leftFlags,
                  std::initializer_list<wxWindow*> right)
{
    // Tab order follows creation order. The caller has already made left and the buttons of right,
    // and OK and Cancel are made here, so they come last.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(left, 0, leftFlags);
    buttons->AddStretchSpacer();
    for (wxWindow* button : right)
        buttons->Add(button, 0, wxLEFT, 6);
    buttons->Add(new wxButton(dialog, wxID_OK, "OK"), 0, wxLEFT, 6);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, wxLEFT, 6);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, proportion, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    dialog->SetSizerAndFit(top);
}

// Edits four speeds in one shared unit. The boxes hold the numbers as text, and m_Unit records
// which unit that text is in; the two must change together, or the next conversion starts from the
// wrong unit.
class CSpeedDlg : public wxDialog
{
  public:
    explicit CSpeedDlg(SpeedValues& values) : wxDialog(nullptr, wxID_ANY, "Movement speed"), m_Values(values)
    {
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        const char* labels[4] = {"Walking (normal)", "Walking (turbo)", "Flying (normal)", "Flying (turbo)"};
        for (int i = 0; i < 4; ++i)
        {
            grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
            m_Boxes[i] = new wxTextCtrl(this, 12014 + i);
            grid->Add(m_Boxes[i], 1, wxEXPAND);
        }
        grid->Add(new wxStaticText(this, wxID_ANY, "Speed units"), 0, wxALIGN_CENTER_VERTICAL);
        m_Units = new wxChoice(this, 12018);
        for (const char* unit : {"kilometres / hour", "miles / hour", "vertices / frame"})
            m_Units->Append(unit);
        grid->Add(m_Units, 1, wxEXPAND);
        LayOutDialog(this, grid, 0, new wxButton(this, 12019, "Defaults"), 0, {});
        // A stored unit outside 0 to 2 falls back to 2, vertices per frame, since the value is
        // used as an index into the choice. The speeds themselves are shown unconverted.
        m_Unit = m_Values.UnitMode >= 0 && m_Values.UnitMode <= 2 ? m_Values.UnitMode : 2;
        m_Units->SetSelection(m_Unit);
        Show4(m_Values.Speeds);
        m_Units->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UnitChanged(); });
        // The defaults are in vertices per frame, so the unit is set to 2 along with them. Setting
        // a selection from code sends no choice event, so UnitChanged does not run and convert
        // them.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const double defaults[4] = {1, 3, 5, 15};
            m_Unit = 2;
            m_Units->SetSelection(2);
            Show4(defaults);
        }, 12019);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The boxes are parsed into a local array first. If the third one is bad, the caller's
            // struct has not received the first two, and the dialog stays open.
            double v[4];
            if (!Read4(v))
                return;
            for (int i = 0; i < 4; ++i)
                m_Values.Speeds[i] = v[i];
            m_Values.UnitMode = m_Unit;
            EndModal(wxID_OK);
        }, wxID_OK);
    }

  private:
    // ChangeValue, unlike SetValue, sends no text event.
    void Show4(const double* v)
    {
        for (int i = 0; i < 4; ++i)
            m_Boxes[i]->ChangeValue(ShowNumber(v[i]));
    }
    // Stops at the first bad box, which ReadNumber reports and focuses, so one message appears at
    // a time. The entries of v before it are already filled; callers must drop v on false.
    bool Read4(double* v)
    {
        for (int i = 0; i < 4; ++i)
            if (!ReadNumber(m_Boxes[i], v[i]))
                return false;
        return true;
    }
    // Rewrites the four numbers so that they mean the same speeds in the newly chosen unit. With a
    // frame rate of 0, taken as 25, and a scale of 1, a box showing 1 vertex / frame becomes 90
    // kilometres / hour.
    void UnitChanged()
    {
        double v[4];
        const int next = m_Units->GetSelection();
        if (!Read4(v))
        {
            // The numbers could not be converted, so the choice goes back to the unit they are
            // still in.
            m_Units->SetSelection(m_Unit);
            return;
        }
        for (double& s : v)
            s = tessaron::ConvertSpeed(s, m_Unit, next, m_Values.FrameRate, m_Values.HorizScale);
        m_Unit = next;
        Show4(v);
    }

    // Belongs to the caller and must outlive the dialog. FrameRate and HorizScale are only read
    // here, for the conversion.
    SpeedValues& m_Values;
    wxTextCtrl* m_Boxes[4] = {};
    wxChoice* m_Units = nullptr;
    // Unit of the numbers now in the boxes. During a choice event it still holds the previous
    // unit, which is what UnitChanged converts from.
    int m_Unit = 2;
};

// Edits a pose in five boxes beside a list of named presets. Row 0 of the list box is the "[ New
// preset ]" entry, so the point at index i sits in row i + 1, and the methods subtract 1 from the
// selection to get the point index. An index below 0 therefore means that no stored preset is
// selected.
class CTeleportDlg : public wxDialog
{
  public:
    CTeleportDlg(TeleportPose& pose, const std::function<void(const TeleportPose&)>& apply)
        : wxDialog(nullptr, wxID_ANY, "Teleport to..."), m_Pose(pose), m_Apply(apply)
    {
        auto* position = new wxStaticBoxSizer(wxVERTICAL, this, "Position");
        auto* orientation = new wxStaticBoxSizer(wxVERTICAL, this, "Orientation");
        const char* labels[5] = {"X", "Y", "Z", "Azim.", "Elev."};
        for (int i = 0; i < 5; ++i)
        {
            // The first three boxes go to the position group, the last two to the orientation
            // group. Their order must match values below, ReadPose and Load, which address them by
            // index.
            wxStaticBoxSizer* group = i < 3 ? position : orientation;
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, labels[i], wxDefaultPosition, wxSize(40, -1)), 0,
                     wxALIGN_CENTER_VERTICAL);
            m_Boxes[i] = new wxTextCtrl(group->GetStaticBox(), 12002 + i);
            row->Add(m_Boxes[i], 1);
            group->Add(row, 0, wxEXPAND | wxALL, 2);
        }
        auto* presets = new wxStaticBoxSizer(wxVERTICAL, this, "Presets");
        wxWindow* box = presets->GetStaticBox();
        m_List = new wxListBox(box, 12007, wxDefaultPosition, wxSize(180, 120));
        presets->Add(m_List, 1, wxEXPAND | wxALL, 2);
        auto* source = new wxBoxSizer(wxHORIZONTAL);
        source->Add(new wxStaticText(box, wxID_ANY, "Preset list:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        m_Source = new wxChoice(box, 12011);
        m_Source->Append("Project");
        m_Source->Append("Tessaron");
        source->Add(m_Source, 1);
        presets->Add(source, 0, wxEXPAND | wxALL, 2);
        auto* presetButtons = new wxBoxSizer(wxHORIZONTAL);
        m_Save = new wxButton(box, 12008, "Create");
        m_Load = new wxButton(box, 12009, "Load");
        m_Remove = new wxButton(box, 12010, "Remove");
        for (wxButton* b : {m_Save, m_Load, m_Remove})
            presetButtons->Add(b, 0, wxRIGHT, 4);
        presets->Add(presetButtons, 0, wxALL, 2);

        auto* left = new wxBoxSizer(wxVERTICAL);
        left->Add(position, 0, wxEXPAND | wxBOTTOM, 6);
        left->Add(orientation, 0, wxEXPAND);
        auto* columns = new wxBoxSizer(wxHORIZONTAL);
        columns->Add(left, 0, wxRIGHT, 8);
        columns->Add(presets, 1, wxEXPAND);
        // Made in this order, the order of the keyboard's tabbing.
        auto* help = new wxHyperlinkCtrl(this, wxID_ANY, "On-line help",
                                         "https://m4tr.example/guide/tessaron-teleport");
        // Created before LayOutDialog makes OK and Cancel, so tabbing reaches it ahead of them.
        auto* applyButton = new wxButton(this, 12012, "Apply");
        LayOutDialog(this, columns, 1, help, wxALIGN_CENTER_VERTICAL, {applyButton});

        const double values[5] = {pose.X, pose.Y, pose.Z, pose.Azimuth, pose.Elevation};
        for (int i = 0; i < 5; ++i)
            m_Boxes[i]->ChangeValue(ShowNumber(values[i]));
        CqList settings;
        bool useProject = false;
        // When the setting cannot be read, false is written as its value, and the dialog starts on
        // the Tessaron list.
        if (SettingsList(settings) && !settings.GetItemValueA("Teleport.UseProjectList", qVarID_bool, &useProject))
            settings.SetItemValueA("Teleport.UseProjectList", qVarID_bool, &useProject);
        // The source must be selected before PrepareList runs, because GetPresetList looks at this
        // choice to decide which list to fetch.
        m_Source->SetSelection(useProject ? 0 : 1);
        PrepareList();
        m_List->SetSelection(0);
        // Selecting a row from code raises no list box event, so the buttons have to be brought in
        // line by hand here and after each later SetSelection.
        UpdateButtons();

        m_List->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
        m_List->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            if (m_List->GetSelection() == 0)
                Save();
        });
        // The list is refilled from the newly chosen source, then the choice is stored for the
        // next time the dialog opens.
        m_Source->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            PrepareList();
            m_List->SetSelection(0);
            UpdateButtons();
            CqList list;
            bool project = m_Source->GetSelection() == 0;
            if (SettingsList(list))
                list.SetItemValueA("Teleport.UseProjectList", qVarID_bool, &project);
        });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, 12008);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Load(); }, 12009);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); }, 12010);
        // Reads into a local pose, so that applying moves the camera without touching the caller's
        // struct. An empty apply function is skipped.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            TeleportPose p;
            if (ReadPose(p) && m_Apply)
                m_Apply(p);
        }, 12012);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // ReadPose assigns the struct only after all five boxes have parsed, so a bad number
            // keeps the dialog open and the caller's pose whole.
            if (ReadPose(m_Pose))
                EndModal(wxID_OK);
        }, wxID_OK);
    }

    // The preset list of the chosen source, made a point list when empty;
    // null after an error.
    qelVar GetPresetList()
    {
        const bool own = m_Source->GetSelection() == 1;
        const char* const where = own ? "Tessaron settings" : "project settings";
        CqList settings;
        if (!(own ? SettingsList(settings) : settings.Attach(qproj_GetSettingsList())))
        {
            qelReportFailure("CTeleportDlg::GetPresetList",
                             own ? "cannot get tessaron settings list" : "cannot get project settings list");
            return nullptr;
        }
        const qelVar list =
            settings.GetOrCreateItem(qVarID_varlist, own ? "Teleport.PointList" : "Tessaron.TeleportList");
        if (!list)
        {
            qelReportFailure("CTeleportDlg::GetPresetList",
                             std::string("can neither get nor create preset list in ") + where);
            return nullptr;
        }
        // A list with items must attach as a point list. If it does not, the failure is reported
        // and the list is emptied, which drops its contents, and then set up again below like a
        // new one.
        if (qlist_nItems(list) > 0)
        {
            CqPointList points;
            if (points.Attach(list))
            {
                points.Detach();
                return list;
            }
            qelReportError("CTeleportDlg::GetPresetList warning:\r\n - teleport point list could not be loaded");
            qlist_DelAll(list);
        }
        CqPointList points;
        if (!points.Create(list, kPresetFlags))
        {
            qelReportError("CTeleportDlg::GetPresetList error:\r\n - cannot create point list");
            return nullptr;
        }
        // Detached here because the caller attaches its own CqPointList to the returned list.
        points.Detach();
        return list;
    }

  private:
    // Attaches list to the shared variable "Tessaron.Settings", creating it as a list when it does
    // not exist yet.
    static bool SettingsList(CqList& list)
    {
        qelVar shared = qvar_GetSharedVar("Tessaron.Settings");
        return list.Attach(shared ? shared : qvar_CreateShared(qVarID_varlist, "Tessaron.Settings"));
    }
    // Attaches points to the current preset list. Fetching it each time means that a change of
    // source takes effect with the next operation.
    bool Points(CqPointList& points)
    {
        qelVar list = GetPresetList();
        return list && points.Attach(list);
    }
    // Rebuilds the list box from the stored points. The "[ New preset ]" row is added before the
    // points are fetched, so row 0 can be selected even after a failure. The old selection is
    // lost; callers set a new one.
    bool PrepareList()
    {
        m_List->Clear();
        m_List->Append("[ New preset ]");
        CqPointList points;
        if (!Points(points))
        {
            qelReportError("CTeleportDlg::PrepareList error:\r\n - cannot get presets list");
            return false;
        }
        // A point without a name still gets a row, with empty text, because skipping it would
        // shift the later rows away from their point indexes.
        for (int i = 0; i < points.nPoints(); ++i)
            m_List->Append(wxString::FromUTF8(points.GetPointName(i) ? points.GetPointName(i) : ""));
        points.Detach();
        return true;
    }
    // With row 0 selected, the first button creates a preset and the other two are disabled; on a
    // stored preset it overwrites that one instead.
    void UpdateButtons()
    {
        const bool preset = m_List->GetSelection() >= 1;
        m_Save->SetLabel(preset ? "Update" : "Create");
        m_Load->Enable(preset);
        m_Remove->Enable(preset);
    }
    bool ReadPose(TeleportPose& p)
    {
        double v[5];
        for (int i = 0; i < 5; ++i)
            if (!ReadNumber(m_Boxes[i], v[i]))
                return false;
        p = {v[0], v[1], v[2], v[3], v[4]};
        return true;
    }
    // Stores the pose from the boxes, either over the selected preset or as a new one. The numbers
    // are checked first, so the user is not asked for a name when the pose cannot be read.
    void Save()
    {
        TeleportPose p;
        if (!ReadPose(p))
            return;
        CqPointList points;
        if (!Points(points))
            return;
        int index = m_List->GetSelection() - 1;
        if (index < 0)
        {
            CqStr name;
            if (!name.EditUI("Enter name", 0, nullptr) || !name.GetText())
                return;
            // A name is one item of the list: a '.' would make it a path
            // into nested lists.
            if (!tessaron::IsPlainItemName(name.GetText()))
            {
                TessaronBox("A preset name must not be empty or contain '.'.", platform::MB_OK | platform::MB_ICONWARNING);
                return;
            }
            index = points.CreatePoint(name.GetText());
            if (index < 0)
            {
                qelReportError("CTeleportDlg::OnBnClickedSaveButton error:\r\n - cannot get create preset entry");
                return;
            }
        }
        points.SetPointXYZ(index, p.X, p.Y, p.Z);
        // The angles are stored as azimuth, elevation and a third angle fixed at 0; Load reads the
        // first two back in this order.
        const double ypr[3] = {p.Azimuth, p.Elevation, 0.0};
        points.SetPointYPR(index, ypr);
        points.Detach();
        PrepareList();
        // Selects the preset just written: point 0 is row 1. A second press of the button then
        // updates it rather than creating another.
        m_List->SetSelection(index + 1);
        UpdateButtons();
    }
    // Copies the selected preset into the boxes and nothing more; the camera moves on Apply, and
    // the caller's pose changes on OK. The boxes are left alone unless both position and angles
    // can be read.
    void Load()
    {
        const int index = m_List->GetSelection() - 1;
        CqPointList points;
        if (index < 0 || !Points(points))
            return;
        double xyz[3] = {}, ypr[3] = {};
        if (points.GetPointXYZ(index, xyz) && points.GetPointYPR(index, ypr))
        {
            const double values[5] = {xyz[0], xyz[1], xyz[2], ypr[0], ypr[1]};
            for (int i = 0; i < 5; ++i)
                m_Boxes[i]->ChangeValue(ShowNumber(values[i]));
        }
        points.Detach();
    }
    void Remove()
    {
        const int index = m_List->GetSelection() - 1;
        CqPointList points;
        if (index < 0 || !Points(points))
            return;
        char text[300];
        // A long name is cut to fit the buffer; this affects the question only, as the deletion
        // goes by index.
        std::snprintf(text, sizeof text, "Delete preset '%s'?", points.GetPointName(index) ? points.GetPointName(index) : "");
        if (TessaronBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        {
            points.Detach();
            return;
        }
        points.DeletePoint(index);
        points.Detach();
        PrepareList();
        // Selects the row above the deleted one. Removing point 2, shown in row 3, selects row 2;
        // removing point 0 selects "[ New preset ]", so the row exists even when the list has
        // become empty.
        m_List->SetSelection(index);
        UpdateButtons();
    }

    TeleportPose& m_Pose;
    // A copy of the caller's function; whatever it captured by reference must stay alive while the
    // dialog is open.
    std::function<void(const TeleportPose&)> m_Apply;
    wxTextCtrl* m_Boxes[5] = {};
    wxListBox* m_List = nullptr;
    wxChoice* m_Source = nullptr;
    wxButton* m_Save = nullptr;
    wxButton* m_Load = nullptr;
    wxButton* m_Remove = nullptr;
};
} // namespace

bool RunSpeedDialog(SpeedValues& values)
{
    CSpeedDlg dialog(values);
    return dialog.ShowModal() == wxID_OK;
}

bool RunTeleportDialog(TeleportPose& pose, const std::function<void(const TeleportPose&)>& apply)
{
    CTeleportDlg dialog(pose, apply);
    return dialog.ShowModal() == wxID_OK;
}
