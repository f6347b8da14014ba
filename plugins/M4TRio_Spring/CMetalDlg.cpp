/*
 * Four patch records share one set of controls, and m_Shown is the index of the record now in
 * them. Data goes from the work list through LoadFrom into the member fields and through Refresh
 * onto the controls; ReadControls and StoreTo take it back the same way. Because the controls hold
 * just one record, StoreTo(m_Shown) has to run before another is loaded, or the typed values are
 * lost. The base metal value belongs to no record and reaches the presets from its own field in
 * OnOK.
 */
#include "CMetalDlg.h"

#include <algorithm>
#include <iterator>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/spinbutt.h>

#include "SpringPlugin.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"

using namespace platform::gui;
using namespace spring;

namespace
{
const char* const kMetalHelpPage = "https://m4tr.example.org/help/M4TRio_Spring/metal/";

// Each UpDown stands flush against the right edge of its edit box, e.g. 70 + 36 = 106 for the
// metal value, so moving or widening a box means moving its arrows too.
const DlgControl kMetalControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Metal patch settings", 7, 7, 286, 86},
    {IDC_STATIC, DlgCtl::Static, "Patch #:", 14, 22, 50, 8},
    {CMetalDlg::IDC_PATCH, DlgCtl::ComboList, nullptr, 70, 20, 40, 14},
    {IDC_STATIC, DlgCtl::Static, "Texture file:", 14, 40, 50, 8},
    {CMetalDlg::IDC_TEXTURE, DlgCtl::Edit, nullptr, 70, 38, 180, 12, DS_BORDER},
    {CMetalDlg::IDC_BROWSE, DlgCtl::PushButton, "...", 253, 38, 16, 12},
    {CMetalDlg::IDC_VIEW, DlgCtl::PushButton, "View file", 70, 53, 50, 12},
    {IDC_STATIC, DlgCtl::Static, "Metal value:", 14, 72, 50, 8},
    {CMetalDlg::IDC_METAL, DlgCtl::Edit, nullptr, 70, 70, 36, 12, DS_BORDER},
    {CMetalDlg::IDC_METAL_SPIN, DlgCtl::UpDown, nullptr, 106, 70, 11, 12},
    {IDC_STATIC, DlgCtl::Static, "Radius:", 165, 72, 30, 8},
    {CMetalDlg::IDC_RADIUS, DlgCtl::Edit, nullptr, 200, 70, 36, 12, DS_BORDER},
    {CMetalDlg::IDC_RADIUS_SPIN, DlgCtl::UpDown, nullptr, 236, 70, 11, 12},
    {IDC_STATIC, DlgCtl::GroupBox, "Global metal settings", 7, 98, 286, 30},
    {IDC_STATIC, DlgCtl::Static, "Min. metal:", 14, 112, 50, 8},
    {CMetalDlg::IDC_MINMETAL, DlgCtl::Edit, nullptr, 70, 110, 36, 12, DS_BORDER},
    {CMetalDlg::IDC_MINMETAL_SPIN, DlgCtl::UpDown, nullptr, 106, 110, 11, 12},
    {CMetalDlg::IDC_HELP_LINK, DlgCtl::Link, "On-line help", 7, 140, 50, 8, DS_NONE, kMetalHelpPage},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 189, 136, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 243, 136, 50, 14},
};
} // namespace

DlgTemplate CMetalDlg::Template() const
{
    return {"Metal map settings", 300, 154, DF_NONE, kMetalControls, std::size(kMetalControls)};
}

void CMetalDlg::BindHandlers()
{
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); }, DlgId(IDC_VIEW));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnPatchChange(); }, DlgId(IDC_PATCH));
    // An up arrow moves by a negative step, as the spin notifications count.
    for (const int id : {IDC_METAL_SPIN, IDC_RADIUS_SPIN, IDC_MINMETAL_SPIN})
    {
        Bind(
            wxEVT_SPIN_UP,
            [this, id](wxSpinEvent& e)
            {
                // The veto stops the spin button from moving its own position, so the arrows work
                // as plain buttons and the number lives in the member fields alone.
                e.Veto();
                OnSpin(id, -1);
            },
            DlgId(id));
        Bind(
            wxEVT_SPIN_DOWN,
            [this, id](wxSpinEvent& e)
            {
                e.Veto();
                OnSpin(id, 1);
            },
            DlgId(id));
    }
}

void CMetalDlg::OnInitDialog()
{
    static const char* const kPatchNumbers[] = {"1", "2", "3", "4"};
    SetChoiceItems(this, IDC_PATCH, kPatchNumbers, 0);
    m_Work.Create();
    m_Work.DelAll();
    // The dialog can run again with the last run's state still in it. With -1 here StoreTo does
    // nothing until a record has been loaded, even if one of the returns below is taken.
    m_Shown = -1;
    CqList presets;
    if (!presets.Attach(qsettings_GetPresetsList()))
        return;
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources))
    {
        qelReportError("CMetalDlg::OnInitDialog error:\r\n - cannot get resources directory");
        return;
    }
    std::uint8_t minMetal = 0;
    // A missing base value is written to the presets at once, so it stays there even when the
    // dialog is cancelled.
    if (!GetValueItem(presets.GetHandle(), "Spring.Metal.MinMetal", qVarID_byte, &minMetal))
        SetValueItem(presets.GetHandle(), "Spring.Metal.MinMetal", qVarID_byte, &minMetal);
    m_MinMetal = minMetal;
    if (qelVar hSaved = presets.GetItemA("Spring.Metal.PatchList"))
        m_Work.CopyValue(hSaved);
    // Tops the list up to four records, so LoadFrom finds one for each entry of the patch choice.
    // With two saved records only indexes 2 and 3 get defaults; with none saved all four do.
    for (int i = m_Work.nItems(); i < 4; ++i)
    {
        std::uint8_t metal = 0;
        std::uint32_t radius = 0;
        std::string texture;
        MetalPatchDefaults(i, resources.GetText() ? resources.GetText() : "", metal, radius, texture);
        qelVar hItem = m_Work.CreateItem(qVarID_varlist, nullptr);
        SetValueItem(hItem, "PatchMetal", qVarID_byte, &metal);
        SetValueItem(hItem, "PatchRadius", qVarID_uint, &radius);
        SetTextItem(hItem, "PatchTexture", texture);
    }
    LoadFrom(0);
    m_Shown = 0;
}

void CMetalDlg::Refresh()
{
    // Overwrites all four boxes from the fields, so a handler that changes one field must call
    // ReadControls first, or text typed into the other boxes is lost.
    SetDlgItemText(this, IDC_TEXTURE, m_Texture);
    SetDlgItemInt(this, IDC_METAL, m_Metal);
    SetDlgItemInt(this, IDC_RADIUS, static_cast<int>(m_Radius));
    SetDlgItemInt(this, IDC_MINMETAL, m_MinMetal);
}

void CMetalDlg::LoadFrom(int i)
{
    qelVar hItem = m_Work.GetItemI(i);
    if (!hItem)
    {
        qelReportError("CMetalDlg::LoadFrom error:\r\n - cannot get patch entry");
        return;
    }
    std::uint8_t metal = 0;
    // The preset item is a byte while the field is an int, so the value passes through a variable
    // of the item's own size.
    if (GetValueItem(hItem, "PatchMetal", qVarID_byte, &metal))
        m_Metal = metal;
    GetValueItem(hItem, "PatchRadius", qVarID_uint, &m_Radius);
    GetTextItem(hItem, "PatchTexture", m_Texture);
    Refresh();
}

void CMetalDlg::StoreTo(int i)
{
    // No record is loaded yet, so there is nothing to store.
    if (i < 0)
        return;
    // The lenient read cannot stop a patch change: if the metal box held 120 and now says "abc",
    // 120 is stored.
    ReadControls(false);
    qelVar hItem = m_Work.GetItemI(i);
    if (!hItem)
    {
        qelReportError("CMetalDlg::StoreTo error:\r\n - cannot get patch entry");
        return;
    }
    // ReadControls and OnSpin keep the metal value within 0 to 255, so the cast to a byte loses
    // nothing.
    const auto metal = static_cast<std::uint8_t>(m_Metal);
    SetValueItem(hItem, "PatchMetal", qVarID_byte, &metal);
    SetValueItem(hItem, "PatchRadius", qVarID_uint, &m_Radius);
    SetTextItem(hItem, "PatchTexture", m_Texture);
}

bool CMetalDlg::ReadControls(bool strict)
{
    const struct
    {
        int Id;
        int Low;
        const char* Message;
    } fields[] = {{IDC_METAL, 0, "Enter an integer between 0 and 255."},
                  {IDC_RADIUS, 1, "Enter a positive integer."},
                  {IDC_MINMETAL, 0, "Enter an integer between 0 and 255."}};
    // Starting from the current fields is what lets a rejected entry keep its old value in the
    // lenient mode.
    int values[3] = {m_Metal, static_cast<int>(m_Radius), m_MinMetal};
    for (int k = 0; k < 3; ++k)
    {
        int value = 0;
        const bool number = ParseStrictInt(GetDlgItemText(this, fields[k].Id), value);
        // Index 1 is the radius, bounded only by the largest int; the two metal values must fit a
        // byte. The order of this array and of the table above must stay the same.
        const int high = k == 1 ? 0x7fffffff : 255;
        if (number && value >= fields[k].Low && value <= high)
            values[k] = value;
        else if (strict)
        {
            qapp_MessageBox(fields[k].Message, platform::MB_ICONWARNING);
            GetDlgItem(this, fields[k].Id)->SetFocus();
            // No field has been assigned yet, so a refusal changes none of them: with metal 50 and
            // radius 0 typed, the 50 is not taken over either.
            return false;
        }
    }
    m_Metal = values[0];
    m_Radius = static_cast<std::uint32_t>(values[1]);
    m_MinMetal = values[2];
    m_Texture = GetDlgItemText(this, IDC_TEXTURE);
    return true;
}

void CMetalDlg::OnSpin(int id, int delta)
{
    // Typed text is read first so that the step starts from what the box shows. Metal values move
    // by 10 and stop at the limits, e.g. 250 goes up to 255 and 5 down to 0; the radius moves by
    // 1.
    ReadControls(false);
    // A step of 0 or below raises the value, a positive one lowers it.
    const int sign = delta <= 0 ? 1 : -1;
    if (id == IDC_METAL_SPIN)
        m_Metal = std::clamp(m_Metal + 10 * sign, 0, 255);
    else if (id == IDC_MINMETAL_SPIN)
        m_MinMetal = std::clamp(m_MinMetal + 10 * sign, 0, 255);
    else
        m_Radius = static_cast<std::uint32_t>(std::clamp(static_cast<int>(m_Radius) + sign, 1, 255));
    Refresh();
}

void CMetalDlg::OnBrowse()
{
    // Keeps numbers typed so far, since the Refresh after a picked file rewrites every box; it
    // also makes the dialog open with the typed path.
    ReadControls(false);
    wxFileDialog dialog(this, "Open", "", m_Texture, "RGBA PNG images (*.png)|*.png|All files (*.*)|*.*",
                        wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_Texture = dialog.GetPath().ToStdString();
    Refresh();
}

void CMetalDlg::OnView()
{
    ReadControls(false);
    // An empty box is passed over silently. The file type is tested before existence, so a missing
    // "notes.txt" gets the picture message and not "File not found!".
    if (m_Texture.empty())
        return;
    // The path comes from the presets: only a picture is handed to the
    // desktop's viewer, never a program or script.
    if (!IsImageFilePath(m_Texture))
    {
        qapp_MessageBox("Only image files (png, bmp, tga, jpg, dds) can be viewed.", platform::MB_ICONWARNING);
        return;
    }
    if (qfile_FileExists(m_Texture.c_str()))
        OpenInDefaultApp(m_Texture);
    else
        qapp_MessageBox("File not found!", platform::MB_OK);
}

void CMetalDlg::OnPatchChange()
{
    // The choice already shows the new patch when this event arrives, so only m_Shown still tells
    // where the typed values belong. Going from patch 1 to 3 stores record 0, then loads record 2.
    StoreTo(m_Shown);
    auto* patch = GetDlgItemAs<wxChoice>(this, IDC_PATCH);
    m_Shown = patch ? patch->GetSelection() : 0;
    LoadFrom(m_Shown);
}

void CMetalDlg::OnOK(wxCommandEvent&)
{
    // Only the record on display needs the strict check, as the others were filtered by
    // ReadControls when they were left. A refused value keeps the dialog open with the focus on
    // its box.
    if (!ReadControls(true))
        return;
    StoreTo(m_Shown);
    CqList presets;
    if (!presets.Attach(qsettings_GetPresetsList()))
        return;
    const auto minMetal = static_cast<std::uint8_t>(m_MinMetal);
    SetValueItem(presets.GetHandle(), "Spring.Metal.MinMetal", qVarID_byte, &minMetal);
    qelVar hList = presets.GetOrCreateItem(qVarID_varlist, "Spring.Metal.PatchList");
    if (hList)
        (void)qvar_CopyValue(hList, m_Work.GetHandle()); // both of one type: the copy cannot fail
    EndModal(wxID_OK);
}
