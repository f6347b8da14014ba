/*
 * Collects the settings of a height-field merge and leaves them in Values, which the caller reads
 * after DoModal returns IDOK. Building the dialog binds the handlers, loads the controls from
 * Values and then tries to switch on stretching with the size of the project's "HF". The two size
 * check boxes exclude one another through their handlers, and UpdateStates derives from them which
 * fields can be used. Nothing is merged here: OK copies the controls into a local set of options,
 * checks it and then stores it whole.
 */
#include "CMergeMapDlg.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/DialogOnce.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
const char* const kHelpPage = "https://m4tr.example.org/help/kvMergeMap/";
// The position in this list is the mode number that MergeOptions::Mode carries to the combining
// call, so the order is part of the contract: "Maximum" is 3, for example. Reordering the names
// would change what a chosen line does.
const char* const kModes[] = {"Replace", "Add", "Subtract", "Maximum", "Minimum", "Multiply"};

// Positions and sizes are in dialog units. The right-hand controls end at 239 (219 + 20, 189 +
// 50), which leaves a margin of 7 in the 246 units given to the template in Create.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "File name:", 7, 9, 45, 8},
    {CMergeMapDlg::IDC_FILE, DlgCtl::Edit, nullptr, 55, 7, 160, 12, DS_BORDER},
    {CMergeMapDlg::IDC_BROWSE, DlgCtl::PushButton, "...", 219, 7, 20, 12},
    {IDC_STATIC, DlgCtl::Static, "Mask image:", 7, 27, 45, 8},
    {CMergeMapDlg::IDC_MASK, DlgCtl::Edit, nullptr, 55, 25, 160, 12, DS_BORDER},
    {CMergeMapDlg::IDC_BROWSE_MASK, DlgCtl::PushButton, "...", 219, 25, 20, 12},
    {IDC_STATIC, DlgCtl::Static, "Blend mode:", 7, 45, 45, 8},
    {CMergeMapDlg::IDC_MODE, DlgCtl::ComboList, nullptr, 55, 43, 100, 14},
    {IDC_STATIC, DlgCtl::GroupBox, "Position offsets", 7, 62, 114, 70},
    {IDC_STATIC, DlgCtl::Static, "X offset:", 13, 77, 40, 8},
    {CMergeMapDlg::IDC_XOFFSET, DlgCtl::Edit, nullptr, 55, 75, 45, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "px", 104, 77, 12, 8},
    {IDC_STATIC, DlgCtl::Static, "Y offset:", 13, 95, 40, 8},
    {CMergeMapDlg::IDC_YOFFSET, DlgCtl::Edit, nullptr, 55, 93, 45, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "px", 104, 95, 12, 8},
    {IDC_STATIC, DlgCtl::Static, "Z offset:", 13, 113, 40, 8},
    {CMergeMapDlg::IDC_ZOFFSET, DlgCtl::Edit, nullptr, 55, 111, 45, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "m", 104, 113, 12, 8},
    {IDC_STATIC, DlgCtl::GroupBox, "Overlay heightfield size", 127, 62, 112, 70},
    {CMergeMapDlg::IDC_STRETCH, DlgCtl::CheckBox, "Stretch to fit", 133, 75, 100, 10},
    {CMergeMapDlg::IDC_RESIZE, DlgCtl::CheckBox, "Resize map", 133, 88, 100, 10},
    {IDC_STATIC, DlgCtl::Static, "Width:", 133, 104, 30, 8},
    {CMergeMapDlg::IDC_WIDTH, DlgCtl::Edit, nullptr, 168, 102, 45, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "px", 217, 104, 12, 8},
    {IDC_STATIC, DlgCtl::Static, "Height:", 133, 118, 30, 8},
    {CMergeMapDlg::IDC_HEIGHT, DlgCtl::Edit, nullptr, 168, 116, 45, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "px", 217, 118, 12, 8},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 135, 140, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 189, 140, 50, 14},
};

void SetEditable(wxWindow* dlg, int id, bool editable)
{
    // An id that is missing or belongs to another kind of control is passed over silently.
    if (auto* edit = GetDlgItemAs<wxTextCtrl>(dlg, id))
        edit->SetEditable(editable);
}

std::string FloatText(float value)
{
    // Six significant digits without trailing zeros: 2.5 gives "2.5" and 0 gives "0", while
    // 1234567 gives "1.23457e+06". OnOK reads the text back with atof, which accepts both forms.
    return qelFormat("%g", double(value));
}
} // namespace

CMergeMapDlg::CMergeMapDlg(wxWindow* parent) : m_pParent(parent) {}

CMergeMapDlg::~CMergeMapDlg() = default;

bool CMergeMapDlg::Create()
{
    const DlgTemplate tmpl{"Merge heightmaps", 246, 160, DF_NONE, kControls, std::size(kControls)};
    // The controls must exist before the callback runs, since both binding and filling look them
    // up by id.
    return BuildDialogOnce(this, m_pParent, tmpl, [this] {
        BindHandlers();
        OnInitDialog();
    });
}

void CMergeMapDlg::BindHandlers()
{
    Bind(wxEVT_BUTTON, &CMergeMapDlg::OnBrowse, this, DlgId(IDC_BROWSE));
    Bind(wxEVT_BUTTON, &CMergeMapDlg::OnBrowseMask, this, DlgId(IDC_BROWSE_MASK));
    Bind(wxEVT_CHECKBOX, &CMergeMapDlg::OnStretch, this, DlgId(IDC_STRETCH));
    Bind(wxEVT_CHECKBOX, &CMergeMapDlg::OnResize, this, DlgId(IDC_RESIZE));
    Bind(wxEVT_BUTTON, &CMergeMapDlg::OnOK, this, wxID_OK);
}

int CMergeMapDlg::DoModal()
{
    // The file choice writes straight into an edit control, so the controls are built before it is
    // shown. Cancelling that choice does not cancel the dialog: it still opens, with the file name
    // as Values had it.
    if (!Create())
        return platform::IDCANCEL;
    // The dialog opens with the overlay's file choice.
    Browse(IDC_FILE,
           "Heightmap files|*.hfz;*.hf2;*.hff;*.ter;*.bt;*.png;*.bmp;*.tif;*.mmf|All files (*.*)|*.*|",
           "Please select heightmap file");
    return RunModal(*this);
}

void CMergeMapDlg::OnInitDialog()
{
    // A mode outside the six lines falls back to the first one: 0 to 5 are kept, while -1 or 6
    // selects "Replace".
    SetChoiceItems(this, IDC_MODE, kModes,
                   Values.Mode >= 0 && Values.Mode < int(std::size(kModes)) ? Values.Mode : 0);
    SetDlgItemText(this, IDC_FILE, Values.File);
    SetDlgItemText(this, IDC_MASK, Values.Mask);
    SetDlgItemInt(this, IDC_XOFFSET, Values.X);
    SetDlgItemInt(this, IDC_YOFFSET, Values.Y);
    SetDlgItemText(this, IDC_ZOFFSET, FloatText(Values.Z));
    CheckDlgButton(this, IDC_RESIZE, Values.Resize);
    SetDlgItemInt(this, IDC_WIDTH, Values.Width);
    SetDlgItemInt(this, IDC_HEIGHT, Values.Height);

    // The dialog owns the link as its child window.
    AddHelpLink(this, kHelpPage);
    // By default the overlay is stretched over the whole height field.
    CheckDlgButton(this, IDC_STRETCH, FillFromHeightfield());
    // Runs last, because the enabled and read-only states follow from the two check boxes set
    // above.
    UpdateStates();
}

// The result doubles as the state for the stretch box: without a height field there is no size to
// stretch to, the fields keep what they show, and the callers leave the box unticked.
bool CMergeMapDlg::FillFromHeightfield()
{
    CqMap hf;
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF || !hf.Attach(hHF))
        return false;
    SetDlgItemInt(this, IDC_WIDTH, hf.GetWidth());
    SetDlgItemInt(this, IDC_HEIGHT, hf.GetHeight());
    return true;
}

// Stretch wins over resize. With stretch the size can be seen but not typed; with resize alone it
// can be typed; with neither it is greyed out. The offsets are usable unless the overlay is
// stretched, since a stretched one starts at the field's corner.
void CMergeMapDlg::UpdateStates()
{
    const bool stretch = IsDlgButtonChecked(this, IDC_STRETCH);
    const bool resize = IsDlgButtonChecked(this, IDC_RESIZE);
    // Stretched, the size shows the height field's, read-only.
    for (int id : {IDC_WIDTH, IDC_HEIGHT})
    {
        EnableDlgItem(this, id, stretch || resize);
        SetEditable(this, id, !stretch && resize);
    }
    EnableDlgItem(this, IDC_XOFFSET, !stretch);
    EnableDlgItem(this, IDC_YOFFSET, !stretch);
}

void CMergeMapDlg::OnStretch(wxCommandEvent&)
{
    if (IsDlgButtonChecked(this, IDC_STRETCH))
    {
        if (!FillFromHeightfield())
            CheckDlgButton(this, IDC_STRETCH, false);
        else
        {
            // Stretching covers the whole field, so a size of the user's own and a position offset
            // no longer apply. The Z offset is left alone, as it shifts heights and not the
            // position.
            CheckDlgButton(this, IDC_RESIZE, false);
            SetDlgItemInt(this, IDC_XOFFSET, 0);
            SetDlgItemInt(this, IDC_YOFFSET, 0);
        }
    }
    else
    {
        // Without stretching the field's size means nothing for the overlay; zeros also make OnOK
        // refuse a resize until a real size has been typed.
        SetDlgItemInt(this, IDC_WIDTH, 0);
        SetDlgItemInt(this, IDC_HEIGHT, 0);
    }
    UpdateStates();
}

void CMergeMapDlg::OnResize(wxCommandEvent&)
{
    // The width and height are not touched here, so coming from stretch the field's own size
    // remains as the starting point and becomes editable.
    if (IsDlgButtonChecked(this, IDC_RESIZE))
        CheckDlgButton(this, IDC_STRETCH, false);
    UpdateStates();
}

void CMergeMapDlg::OnBrowse(wxCommandEvent&)
{
    Browse(IDC_FILE,
           "Heightmap files|*.hfz;*.hf2;*.hff;*.ter;*.bt;*.png;*.bmp;*.tif;*.mmf|All files (*.*)|*.*|",
           "Please select heightmap file");
}

void CMergeMapDlg::OnBrowseMask(wxCommandEvent&)
{
    Browse(IDC_MASK, "Mask image files|*.bmp;*.png;*.mmf|All files (*.*)|*.*|", "Please select mask image");
}

void CMergeMapDlg::Browse(int editId, const char* filter, const char* prompt)
{
    // The name already in the field is handed to the file dialog as the current choice. When no
    // path comes back, the field stays as it was.
    const std::string current = GetDlgItemText(this, editId);
    if (const std::optional<std::string> path = CqFileSel::Ask(true, current.c_str(), filter, "", "", prompt))
        SetDlgItemText(this, editId, *path);
}

void CMergeMapDlg::OnOK(wxCommandEvent&)
{
    // The entries are gathered in a local copy, so a refused entry leaves Values unchanged and the
    // dialog open.
    MergeOptions v;
    v.File = GetDlgItemText(this, IDC_FILE);
    v.Mask = GetDlgItemText(this, IDC_MASK);
    v.X = GetDlgItemInt(this, IDC_XOFFSET);
    v.Y = GetDlgItemInt(this, IDC_YOFFSET);
    // Text that does not start with a number gives 0, which the merge treats as no height shift.
    v.Z = static_cast<float>(std::atof(GetDlgItemText(this, IDC_ZOFFSET).c_str()));
    v.Stretch = IsDlgButtonChecked(this, IDC_STRETCH);
    v.Resize = IsDlgButtonChecked(this, IDC_RESIZE);
    v.Width = GetDlgItemInt(this, IDC_WIDTH);
    v.Height = GetDlgItemInt(this, IDC_HEIGHT);
    if (v.File.empty())
    {
        qapp_MessageBox("Please enter a filename", platform::MB_ICONWARNING);
        return;
    }
    // A size is demanded just for resizing: a stretched overlay has the size filled in from the
    // height field, and an overlay kept at its own size does not use these numbers.
    if (v.Resize && v.Width <= 0)
    {
        qapp_MessageBox("Invalid width", platform::MB_ICONWARNING);
        return;
    }
    if (v.Resize && v.Height <= 0)
    {
        qapp_MessageBox("Invalid height", platform::MB_ICONWARNING);
        return;
    }
    auto* modes = GetDlgItemAs<wxChoice>(this, IDC_MODE);
    // Without a selection the mode is 0, "Replace", so a negative index does not reach the merge.
    v.Mode = modes && modes->GetSelection() >= 0 ? modes->GetSelection() : 0;
    Values = v;
    EndModal(wxID_OK);
}
