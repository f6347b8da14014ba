/*
 * Shows the project's georeference for editing and hands back checked values. DoModal builds the
 * window on first use, and OnInitDialog then copies Values into the controls. OnOK copies them
 * back and closes only when the fields parse and the codes pass GEOREF_CheckCodes. Exchange serves
 * both directions, so control and value are paired in one place. The caller fills Values before
 * DoModal and reads them only after IDOK, because a refused or cancelled attempt may already have
 * changed some of them.
 */
#include "CGeoRefDlg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
const char* const kHelpPage = "https://m4tr.example.org/help/kvGeoRef2/";

const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Extents", 7, 7, 186, 68},
    {IDC_STATIC, DlgCtl::Static, "North", 60, 21, 24, 8},
    {CGeoRefDlg::IDC_NORTH, DlgCtl::Edit, nullptr, 86, 19, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "West", 13, 38, 22, 8},
    {CGeoRefDlg::IDC_WEST, DlgCtl::Edit, nullptr, 36, 36, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "East", 104, 38, 22, 8},
    {CGeoRefDlg::IDC_EAST, DlgCtl::Edit, nullptr, 127, 36, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "South", 60, 55, 24, 8},
    {CGeoRefDlg::IDC_SOUTH, DlgCtl::Edit, nullptr, 86, 53, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Units", 13, 84, 40, 8},
    {CGeoRefDlg::IDC_UNITS, DlgCtl::ComboList, nullptr, 66, 81, 80, 14},
    {CGeoRefDlg::IDC_ZONE_SET, DlgCtl::CheckBox, "UTM zone", 13, 101, 52, 10},
    {CGeoRefDlg::IDC_ZONE, DlgCtl::Edit, nullptr, 66, 100, 60, 12, DS_BORDER},
    {CGeoRefDlg::IDC_DATUM_SET, DlgCtl::CheckBox, "EPSG datum", 13, 117, 52, 10},
    {CGeoRefDlg::IDC_DATUM, DlgCtl::Edit, nullptr, 66, 116, 60, 12, DS_BORDER},
    {CGeoRefDlg::IDC_PROJ_SET, DlgCtl::CheckBox, "EPSG proj.", 13, 133, 52, 10},
    {CGeoRefDlg::IDC_PROJ, DlgCtl::Edit, nullptr, 66, 132, 60, 12, DS_BORDER},
    {CGeoRefDlg::IDC_HELP_LINK, DlgCtl::Link, "On-line help", 7, 158, 50, 8, DS_NONE, kHelpPage},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 89, 154, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 143, 154, 50, 14},
};

// The position here is the number kept in Values.Unit, so entries must not be reordered.
// Exchange's limit of 4 and the range 0 to 3 in GEOREF_Load match this length.
const char* const kUnits[] = {"Degrees", "Metres", "Feet (int.)", "Feet (U.S.)"};

// Fifteen significant digits show 0.1 as 0.1, where seventeen would give 0.10000000000000001. OK
// parses this text again, so digits beyond the fifteenth are not kept.
std::string DoubleText(double value)
{
    return qelFormat("%.15g", value);
}

// The whole text as a number, blanks around it allowed.
bool ParseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const double v = std::strtod(begin, &end);
    // No digits leave end at begin, which covers an empty field; 1e999 is refused through ERANGE.
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Anything left after the blanks makes the text invalid: "12.5 " passes, "12.5m" does not. The
    // value is then left untouched.
    if (*end)
        return false;
    value = v;
    return true;
}
} // namespace

int CGeoRefDlg::DoModal()
{
    // Window and handlers are set up once; binding again on a second call would run each handler
    // twice. The fields are refilled on every call.
    if (!GetHandle())
    {
        const DlgTemplate tmpl{"Georeferencing", 200, 175, DF_NONE, kControls, std::size(kControls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        for (int id : {IDC_ZONE_SET, IDC_DATUM_SET, IDC_PROJ_SET})
            GetDlgItem(this, id)->Bind(wxEVT_CHECKBOX, &CGeoRefDlg::OnCheck, this);
        // Bound handlers run before wxDialog's own, and OnOK does not skip the event, so the
        // default handling cannot close the dialog with unchecked fields.
        Bind(wxEVT_BUTTON, &CGeoRefDlg::OnOK, this, wxID_OK);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CGeoRefDlg::OnInitDialog()
{
    // The list must be filled before Exchange(false) selects an entry by index, and the boxes must
    // be set before UpdateReadOnly looks at them.
    SetChoiceItems(this, IDC_UNITS, kUnits, -1);
    Exchange(false);
    UpdateReadOnly();
}

// A code can be typed only while its box is ticked. Clearing the box locks the field but keeps its
// text, so ticking it again brings the number back.
void CGeoRefDlg::UpdateReadOnly()
{
    const struct
    {
        int Check;
        int Edit;
    } pairs[] = {{IDC_ZONE_SET, IDC_ZONE}, {IDC_DATUM_SET, IDC_DATUM}, {IDC_PROJ_SET, IDC_PROJ}};
    for (const auto& p : pairs)
        if (auto* edit = GetDlgItemAs<wxTextCtrl>(this, p.Edit))
            edit->SetEditable(IsDlgButtonChecked(this, p.Check));
}

bool CGeoRefDlg::Exchange(bool save)
{
    // The pointers lead straight into Values. The order decides which bad field is reported first,
    // and edges read before it are already stored.
    const struct
    {
        int Id;
        double* Value;
    } edges[] = {{IDC_WEST, &Values.Left}, {IDC_EAST, &Values.Right}, {IDC_SOUTH, &Values.Bottom},
                 {IDC_NORTH, &Values.Top}};
    for (const auto& e : edges)
    {
        if (!save)
        {
            SetDlgItemText(this, e.Id, DoubleText(*e.Value));
            continue;
        }
        if (!ParseDouble(GetDlgItemText(this, e.Id), *e.Value))
        {
            qapp_MessageBox("Please enter a number.", platform::MB_ICONWARNING);
            GetDlgItem(this, e.Id)->SetFocus();
            return false;
        }
    }
    // With nothing selected, saving keeps the previous Unit. When showing, a unit outside 0 to 3
    // selects nothing.
    auto* units = GetDlgItemAs<wxChoice>(this, IDC_UNITS);
    if (units && save && units->GetSelection() >= 0)
        Values.Unit = units->GetSelection();
    else if (units && !save)
        units->SetSelection(Values.Unit >= 0 && Values.Unit < 4 ? Values.Unit : wxNOT_FOUND);
    const struct
    {
        int Check;
        bool* Set;
        int Edit;
        int* Value;
    } codes[] = {{IDC_ZONE_SET, &Values.ZoneSet, IDC_ZONE, &Values.Zone},
                 {IDC_DATUM_SET, &Values.DatumSet, IDC_DATUM, &Values.Datum},
                 {IDC_PROJ_SET, &Values.ProjSet, IDC_PROJ, &Values.Proj}};
    // The number is exchanged whether or not its box is ticked, so a locked field must hold an
    // integer too.
    for (const auto& c : codes)
    {
        if (!ExchangeCheck(this, c.Check, *c.Set, save))
            return false;
        if (!save)
            SetDlgItemInt(this, c.Edit, *c.Value);
        else if (!ParseStrictInt(GetDlgItemText(this, c.Edit), *c.Value))
        {
            qapp_MessageBox("Please enter an integer.", platform::MB_ICONWARNING);
            GetDlgItem(this, c.Edit)->SetFocus();
            return false;
        }
    }
    return true;
}

// Skipping the event lets other handlers see the click as well.
void CGeoRefDlg::OnCheck(wxCommandEvent& event)
{
    event.Skip();
    UpdateReadOnly();
}

// Each early return leaves the dialog open for correction. Exchange comes first because
// GEOREF_CheckCodes tests Values, not the controls: a ticked code of 40000 parses as an integer
// and is stopped only by the second test.
void CGeoRefDlg::OnOK(wxCommandEvent&)
{
    if (!Exchange(true))
        return;
    const std::string problem = GEOREF_CheckCodes(Values);
    if (!problem.empty())
    {
        qapp_MessageBox(problem.c_str(), platform::MB_ICONWARNING);
        return;
    }
    EndModal(wxID_OK);
}
