/*
 * Edits one feature record through a modal form. The field table from TdfFields links each record
 * key to a control and gives its kind and default, so Load and Save loop over fields instead of
 * naming them; only the name is handled apart. Load fills the controls from the record, Browse
 * changes only a control, and OK runs Save, which checks all input before it writes to the record.
 * The record handle belongs to the caller, who decides what an accepted edit means.
 */
#include "CFeatureDlg.h"

#include <iterator>
#include <vector>
#include <wx/textctrl.h>

#include "SpringPlugin.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"

using namespace platform::gui;
using namespace spring;

namespace
{
const char* const kFeatureHelpPage = "https://m4tr.example.org/help/M4TRio_Spring/features/";

// Text fields down the left side, numbers and flags on the right.
const DlgControl kFeatureControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Feature name:", 7, 9, 70, 8},
    {21016, DlgCtl::Edit, nullptr, 80, 7, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Object file:", 7, 25, 70, 8},
    {21014, DlgCtl::Edit, nullptr, 80, 23, 140, 12, DS_BORDER},
    {21015, DlgCtl::PushButton, "...", 223, 23, 17, 12},
    {IDC_STATIC, DlgCtl::Static, "Texture file:", 7, 41, 70, 8},
    {21012, DlgCtl::Edit, nullptr, 80, 39, 140, 12, DS_BORDER},
    {21013, DlgCtl::PushButton, "...", 223, 39, 17, 12},
    {IDC_STATIC, DlgCtl::Static, "Description:", 7, 57, 70, 8},
    {21034, DlgCtl::Edit, nullptr, 80, 55, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "World name:", 7, 73, 70, 8},
    {21017, DlgCtl::Edit, nullptr, 80, 71, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Category:", 7, 89, 70, 8},
    {21018, DlgCtl::Edit, nullptr, 80, 87, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "FeatureDead:", 7, 105, 70, 8},
    {21042, DlgCtl::Edit, nullptr, 80, 103, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "FeatureReclamate:", 7, 121, 70, 8},
    {21031, DlgCtl::Edit, nullptr, 80, 119, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "SeqNameDie:", 7, 137, 70, 8},
    {21037, DlgCtl::Edit, nullptr, 80, 135, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "SeqNameReclamate:", 7, 153, 70, 8},
    {21032, DlgCtl::Edit, nullptr, 80, 151, 160, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "SeqNameShad:", 7, 169, 70, 8},
    {21041, DlgCtl::Edit, nullptr, 80, 167, 160, 12, DS_BORDER},

    {IDC_STATIC, DlgCtl::Static, "Footprint:", 252, 9, 50, 8},
    {21019, DlgCtl::Edit, nullptr, 305, 7, 30, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "x", 338, 9, 6, 8},
    {21020, DlgCtl::Edit, nullptr, 346, 7, 30, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Height:", 252, 25, 50, 8},
    {21021, DlgCtl::Edit, nullptr, 305, 23, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Energy:", 252, 41, 50, 8},
    {21026, DlgCtl::Edit, nullptr, 305, 39, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Metal:", 252, 57, 50, 8},
    {21027, DlgCtl::Edit, nullptr, 305, 55, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Damage:", 252, 73, 50, 8},
    {21028, DlgCtl::Edit, nullptr, 305, 71, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Hit density:", 252, 89, 50, 8},
    {21029, DlgCtl::Edit, nullptr, 305, 87, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Reclaim time:", 252, 105, 50, 8},
    {21043, DlgCtl::Edit, nullptr, 305, 103, 40, 12, DS_BORDER},

    {21022, DlgCtl::CheckBox, "Blocking", 252, 123, 62, 10},
    {21023, DlgCtl::CheckBox, "Reclaimable", 318, 123, 62, 10},
    {21024, DlgCtl::CheckBox, "Auto-reclaimable", 252, 136, 66, 10},
    {21033, DlgCtl::CheckBox, "Indestructible", 318, 136, 62, 10},
    {21040, DlgCtl::CheckBox, "Permanent", 252, 149, 62, 10},
    {21035, DlgCtl::CheckBox, "Geothermal", 318, 149, 62, 10},
    {21036, DlgCtl::CheckBox, "Animated", 252, 162, 62, 10},
    {21044, DlgCtl::CheckBox, "AnimTrans", 318, 162, 62, 10},
    {21045, DlgCtl::CheckBox, "ShadTrans", 252, 175, 62, 10},

    {CFeatureDlg::IDC_HELP_LINK, DlgCtl::Link, "On-line help", 7, 197, 50, 8, DS_NONE, kFeatureHelpPage},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 272, 190, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 326, 190, 50, 14},
};

std::string FeatureNumberText(std::uint32_t value)
{
    return std::to_string(value);
}

// A whole unsigned number, blanks around it allowed.
bool ParseFeatureNumber(const std::string& text, std::uint32_t& value)
{
    // The text passes through a signed int, so an accepted value is at least 0 and fits an int. A
    // refused text leaves the output value as it was.
    int parsed = 0;
    if (!ParseStrictInt(text, parsed) || parsed < 0)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}
} // namespace

DlgTemplate CFeatureDlg::Template() const
{
    // Field controls appear in the table by plain number. These numbers have to agree with the
    // enum in the class and with the ControlId values of the field table, because the handlers and
    // Save look controls up by them and use some of the results without a null check.
    return {"Feature Editor", 383, 211, DF_NONE, kFeatureControls, std::size(kFeatureControls)};
}

void CFeatureDlg::BindHandlers()
{
    // The handlers sit on the buttons themselves, so both must already exist when this runs. The
    // first argument of Browse is a record key, not a control: the field table turns it into the
    // edit box that receives the path.
    GetDlgItem(this, IDC_OBJBROWSE)
        ->Bind(wxEVT_BUTTON,
               [this](wxCommandEvent&)
               {
                   Browse("ObjFile", "Supported formats (*.3DO, *.S3O)|*.3do;*.s3o|All files (*.*)|*.*|",
                          "objects3d", "Select Object File", "CFeatureDlg::OnBnClickedObjbrowseButton");
               });
    GetDlgItem(this, IDC_TEXBROWSE)
        ->Bind(wxEVT_BUTTON,
               [this](wxCommandEvent&)
               {
                   Browse("TexFile",
                          "Supported formats (*.dds, *.tga, *.png)|*.dds;*.tga;*.png|All files (*.*)|*.*|",
                          "unittextures", "Select Texture File", "CFeatureDlg::OnBnClickedTexbrowseButton");
               });
}

void CFeatureDlg::OnInitDialog()
{
    // Needs the controls to exist, since the values are written straight into them.
    Load();
}

void CFeatureDlg::Load()
{
    // The name is not taken from the field loop, so it has no default from the table: a record
    // without one shows an empty box.
    std::string name;
    if (!GetTextItem(m_hRecord, "Name", name))
        name.clear();
    SetDlgItemText(this, IDC_NAME, name);
    for (const FeatureField& field : TdfFields())
        switch (field.Kind)
        {
        case FieldKind::Text:
        {
            std::string text;
            // A key missing from the record shows the field's editor default. It becomes part of
            // the record only when the user presses OK, since Load stores nothing.
            if (!GetTextItem(m_hRecord, field.Key, text))
                text = field.EditorText;
            SetDlgItemText(this, field.ControlId, text);
            break;
        }
        case FieldKind::Number:
        {
            // The default goes in first and the result of the read is not tested, so whatever the
            // read does not overwrite is what the user sees.
            std::uint32_t value = field.EditorNumber;
            GetValueItem(m_hRecord, field.Key, qVarID_uint, &value);
            SetDlgItemText(this, field.ControlId, FeatureNumberText(value));
            break;
        }
        case FieldKind::Flag:
        {
            // Flags share EditorNumber with the numeric fields: any value other than 0 means
            // ticked by default.
            bool value = field.EditorNumber != 0;
            GetValueItem(m_hRecord, field.Key, qVarID_bool, &value);
            CheckDlgButton(this, field.ControlId, value);
            break;
        }
        }
}

bool CFeatureDlg::Save()
{
    // Check every field before anything is written.
    const std::string name = GetDlgItemText(this, IDC_NAME);
    for (const FeatureField& field : TdfFields())
    {
        if (field.Kind == FieldKind::Number)
        {
            std::uint32_t value = 0;
            if (!ParseFeatureNumber(GetDlgItemText(this, field.ControlId), value))
            {
                qapp_MessageBox("Enter a positive integer.", platform::MB_ICONWARNING);
                GetDlgItem(this, field.ControlId)->SetFocus();
                return false;
            }
        }
        // Zero stands for "not a text field" and skips the text check; numbers were checked above,
        // and flags cannot hold a bad value.
        const int id = field.Kind == FieldKind::Text ? field.ControlId : 0;
        // In TDF text ';' ends a value and ']' closes a section name, so either one inside a text
        // would break the structure of a file written from it.
        if (id && !IsSafeTdfText(GetDlgItemText(this, id)))
        {
            qapp_MessageBox("Feature texts must not hold ';', ']' or a line break.", platform::MB_ICONWARNING);
            GetDlgItem(this, id)->SetFocus();
            return false;
        }
    }
    // The name goes through the same check separately, for the same reason it is loaded
    // separately.
    if (!IsSafeTdfText(name))
    {
        qapp_MessageBox("Feature texts must not hold ';', ']' or a line break.", platform::MB_ICONWARNING);
        GetDlgItem(this, IDC_NAME)->SetFocus();
        return false;
    }
    // The second pass follows the editor's key order, not the order of the field table. Every key
    // in it other than "Name" must be known to FindField, because the result is used without a
    // null check; a new key therefore has to be added in both places.
    for (const char* key : EditorKeyOrder())
    {
        if (std::string(key) == "Name")
        {
            SetTextItem(m_hRecord, "Name", name);
            continue;
        }
        const FeatureField* field = FindField(key);
        switch (field->Kind)
        {
        case FieldKind::Text:
            SetTextItem(m_hRecord, key, GetDlgItemText(this, field->ControlId));
            break;
        case FieldKind::Number:
        {
            std::uint32_t value = 0;
            // The result can be ignored: the first pass has already parsed this same control's
            // text, and the dialog gives the user no chance to change it in between.
            ParseFeatureNumber(GetDlgItemText(this, field->ControlId), value);
            SetValueItem(m_hRecord, key, qVarID_uint, &value);
            break;
        }
        case FieldKind::Flag:
        {
            const bool value = IsDlgButtonChecked(this, field->ControlId);
            SetValueItem(m_hRecord, key, qVarID_bool, &value);
            break;
        }
        }
    }
    return true;
}

void CFeatureDlg::Browse(const char* key, const char* filter, const char* folder, const char* title,
                         const char* caller)
{
    // The key must be one of the field table, since the field is used below without a check. The
    // caller text serves only to name the origin in the failure report.
    const FeatureField* field = FindField(key);
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources))
    {
        qelReportFailure(caller, "cannot get resources directory");
        return;
    }
    // The stored path may be null, and building a std::string from a null pointer is undefined,
    // hence the fallback to an empty text. With resources at "/R", the object picker is given
    // "/R/Spring/objects3d".
    const std::string start = std::string(resources.GetText() ? resources.GetText() : "") + "/Spring/" + folder;
    const std::string current = GetDlgItemText(this, field->ControlId);
    std::string path;
    // Only the edit box changes, so Cancel in the editor still discards the chosen path. When no
    // file is picked the old text stays.
    if (PickFile(true, current, filter, "", path, title, start))
        SetDlgItemText(this, field->ControlId, path);
}

void CFeatureDlg::OnOK(wxCommandEvent&)
{
    // After a refusal the dialog stays open with everything the user typed, so the marked field
    // can be corrected.
    if (!Save())
        return;
    EndModal(wxID_OK);
}
