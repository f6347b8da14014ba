/*
 * Lets the user edit the terrain materials of the project in a modal dialog. The dialog works on
 * its own copy of the material list, and only OnOK copies it back. Values travel from a record
 * into the members, from there into the controls, and back the same way when another material is
 * selected or OK is pressed; m_Current says which record the controls belong to. A rename leaves
 * the former name in the record under "internalNameOld", so that OnOK can give the alpha layers
 * the new name too. T3DMaterialManagerUI is the way in and makes sure beforehand that alpha maps
 * and the material list exist.
 */
#include "CT3DTexDlg.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>
#include <wx/listbox.h>

#include "T3DMaterials.h"
#include "T3DPlan.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"

using namespace platform::gui;

namespace
{
using M = CT3DTexDlg;

// Each row gives the id, kind, text, left, top, width and height of a control, then its style. The
// layout leaves a margin of 7 in the 317 by 184 dialog: the OK button ends at 260 + 50 = 310
// across and 163 + 14 = 177 down. Template hands out a pointer to this table, so it must stay in
// static storage.
const DlgControl kMtlControls[] = {
    {M::IDC_LIST, DlgCtl::ListBox, nullptr, 7, 7, 81, 151, DS_BORDER | DS_VSCROLL},
    {IDC_STATIC, DlgCtl::Static, "Diffuse map:", 95, 9, 42, 8},
    {M::IDC_DIFFUSE, DlgCtl::Edit, nullptr, 139, 7, 156, 12, DS_BORDER},
    {M::IDC_BROWSE_DIFFUSE, DlgCtl::PushButton, "...", 296, 7, 14, 12},
    {IDC_STATIC, DlgCtl::Static, "Diffuse size:", 106, 24, 42, 8},
    {M::IDC_DIFFUSE_SIZE, DlgCtl::Edit, nullptr, 150, 22, 44, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Detail map:", 95, 40, 42, 8},
    {M::IDC_DETAIL, DlgCtl::Edit, nullptr, 139, 38, 156, 12, DS_BORDER},
    {M::IDC_BROWSE_DETAIL, DlgCtl::PushButton, "...", 296, 38, 14, 12},
    {IDC_STATIC, DlgCtl::Static, "Detail size:", 106, 55, 42, 8},
    {M::IDC_DETAIL_SIZE, DlgCtl::Edit, nullptr, 150, 53, 44, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Distance:", 106, 70, 42, 8},
    {M::IDC_DISTANCE, DlgCtl::Edit, nullptr, 150, 68, 44, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Brightness:", 106, 86, 42, 8},
    {M::IDC_BRIGHTNESS, DlgCtl::Edit, nullptr, 150, 84, 44, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Normal map:", 95, 102, 42, 8},
    {M::IDC_NORMAL, DlgCtl::Edit, nullptr, 139, 100, 156, 12, DS_BORDER},
    {M::IDC_BROWSE_NORMAL, DlgCtl::PushButton, "...", 296, 100, 14, 12},
    {M::IDC_ENABLED, DlgCtl::CheckBox, "Enabled", 95, 123, 41, 10},
    {M::IDC_MANAGED, DlgCtl::CheckBox, "Managed", 95, 136, 45, 10},
    {M::IDC_RESET, DlgCtl::PushButton, "Reset", 95, 163, 50, 14},
    {M::IDC_RESET_ALL, DlgCtl::PushButton, "Reset all", 150, 163, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 205, 163, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 260, 163, 50, 14},
};

constexpr const char* kMtlHelpPage = "https://m4tr.example.org/help/torque/t3d-material-manager/";

void MtlDlgError(const std::string& text)
{
    qelReportError(text);
}

// A missing record, a missing key, a value that is not a string and a null text all come back as
// an empty string. Use MtlDlgHas where absent and empty must be told apart.
std::string MtlDlgText(qelVar hRecord, const char* key)
{
    const qelVar hItem = hRecord ? qlist_GetItemA(hRecord, key) : nullptr;
    return hItem && qvar_GetTypeID(hItem) == qVarID_string && qstr_GetText(hItem) ? qstr_GetText(hItem) : "";
}

// Tests only that the key is there, whatever its type or value. The rename code relies on this, as
// the mere presence of "internalNameOld" marks a renamed material.
bool MtlDlgHas(qelVar hRecord, const char* key)
{
    return hRecord && qlist_GetItemA(hRecord, key);
}

// A value of the record converted to the type asked for.
template <typename T> void MtlDlgValue(qelVar hRecord, const char* key, int32_t typeId, T& value)
{
    // The conversion goes into a separate variable, so value changes only when it succeeds.
    // LoadItem depends on this to keep its defaults.
    T converted{};
    if (qvar_ReadAs(hRecord ? qlist_GetItemA(hRecord, key) : nullptr, typeId, &converted))
        value = converted;
}

// The value is passed on by address with only typeId to describe it, so T has to be the type that
// typeId stands for. That is why SaveToItem casts its sizes to int32_t for qVarID_int.
template <typename T> bool MtlDlgSetValue(qelVar hRecord, const char* key, int32_t typeId, T value)
{
    return qlist_SetItemAs(hRecord, key, typeId, &value);
}

// Accepts a number followed by nothing but spaces or tabs: "12.5 " gives 12.5, while "12.5m" and
// an empty field bring up the message. On failure value keeps what it had.
bool MtlDlgReadFloat(wxWindow* dlg, int id, float& value)
{
    const std::string text = GetDlgItemText(dlg, id);
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (text.empty() || !end || *end != '\0')
    {
        qapp_MessageBox("Please enter a number.", platform::MB_ICONWARNING);
        return false;
    }
    value = v;
    return true;
}

std::string MtlDlgFloatText(float value)
{
    char text[32];
    // %g drops trailing zeros, so 100.0 is shown as "100" and 0.25 as "0.25". It gives six
    // significant digits, and a longer number is rounded when the field is read back.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

// The global index of the alpha layer whose T3D material name is the
// given one: an exact match first, else one that differs only in letter
// case; -1 when none.
int MtlDlgLayerOf(const std::string& name)
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return -1;
    // Both counts stay 0 when the settings lack them; the loop then does not run and the result is
    // -1.
    int32_t perImage = 0;
    int32_t layers = 0;
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &perImage);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &layers);
    const qelVar hImages = settings.GetItemA("Alpha.Images");
    int loose = -1;
    for (int i = 0; i < layers; ++i)
    {
        std::string layerName;
        if (!M4TRio_ZevoveDAV::LayerT3DName(hImages, perImage, i, layerName))
            continue;
        // An exact match ends the search at once, while a loose one is only remembered, and only
        // the first of them. With layers "Grass" and "grass", a search for "grass" notes layer 0
        // but returns layer 1.
        if (layerName == name)
            return i;
        if (loose < 0 && qstr_Lower(layerName) == qstr_Lower(name))
            loose = i;
    }
    return loose;
}
} // namespace

// A constructor cannot return a status, so each failure is reported and leaves the dialog without
// the project's materials.
CT3DTexDlg::CT3DTexDlg()
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
    {
        MtlDlgError("CT3DTexDlg::CT3DTexDlg error:\r\n - cannot get project settings");
        return;
    }
    const qelVar hProject = settings.GetItemA("T3D.MaterialList");
    if (!hProject)
    {
        MtlDlgError("CT3DTexDlg::CT3DTexDlg error:\r\n - project material list does not exist");
        return;
    }
    // A full copy rather than an attachment: edits stay in m_List, and leaving the dialog without
    // OK drops them.
    if (!m_List.GetHandle() || !qvar_CopyValue(m_List.GetHandle(), hProject))
        MtlDlgError("CT3DTexDlg::CT3DTexDlg error:\r\n - cannot copy material list");
}

CT3DTexDlg::~CT3DTexDlg() = default;

DlgTemplate CT3DTexDlg::Template() const
{
    return {"T3D Material Manager", 317, 184, DF_NONE, kMtlControls, std::size(kMtlControls)};
}

void CT3DTexDlg::BindHandlers()
{
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnLbnSelchangeList(); }, DlgId(IDC_LIST));
    Bind(
        wxEVT_LISTBOX_DCLICK,
        [this](wxCommandEvent& event)
        {
            // The line that was double-clicked is the selected one.
            auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
            if (list && event.GetInt() >= 0 && event.GetInt() < static_cast<int>(list->GetCount()))
                list->SetSelection(event.GetInt());
            OnLbnDblclkList();
        },
        DlgId(IDC_LIST));
    // The three browse buttons differ only in the member that their handlers pass to Browse.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseDiffuse(); }, DlgId(IDC_BROWSE_DIFFUSE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseDetail(); }, DlgId(IDC_BROWSE_DETAIL));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseNormal(); }, DlgId(IDC_BROWSE_NORMAL));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedReset(); }, DlgId(IDC_RESET));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedResetAll(); }, DlgId(IDC_RESET_ALL));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

void CT3DTexDlg::OnInitDialog()
{
    m_HelpLink = AddHelpLink(this, kMtlHelpPage);
    FillList();
    // SetSelection on a wxListBox sends no selection event, so m_Current and the controls have to
    // be set here directly for the first record.
    m_Current = 0;
    LoadItem(0);
    if (auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST); list && list->GetCount() > 0)
        list->SetSelection(0);
}

void CT3DTexDlg::FillList()
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!list)
        return;
    // Each record gets a line, even when its name is empty, so a line number in the box is also
    // the position in m_List. The other methods rely on that. Lines are appended, so a caller that
    // fills the box again must clear it first.
    for (int i = 0; i < m_List.nItems(); ++i)
        list->Append(wxString::FromUTF8(MtlDlgText(m_List.GetItemI(i), "internalName")));
}

void CT3DTexDlg::RefreshListItem(int position)
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const qelVar hRecord = m_List.GetItemI(position);
    // A record without a name keeps the line it had. The position is compared with the number of
    // lines because SetString needs an existing one.
    if (!list || !MtlDlgHas(hRecord, "internalName") || position >= static_cast<int>(list->GetCount()))
        return;
    list->SetString(static_cast<unsigned>(position), wxString::FromUTF8(MtlDlgText(hRecord, "internalName")));
}

void CT3DTexDlg::LoadItem(int position)
{
    const qelVar hRecord = m_List.GetItemI(position);
    // Without a record the members and controls keep what they showed before.
    if (!hRecord)
    {
        MtlDlgError("CT3DTexDlg::LoadItem error:\r\n - cannot get item " + std::to_string(position));
        return;
    }
    m_DiffuseMap = MtlDlgText(hRecord, "diffuseMap");
    m_DetailMap = MtlDlgText(hRecord, "detailMap");
    m_NormalMap = MtlDlgText(hRecord, "normalMap");
    // Defaults come first because MtlDlgValue leaves its target alone when a key is missing.
    // Without them, a record with no "diffuseSize" would show the size of the material loaded
    // before it instead of 200.
    m_DiffuseSize = 200;
    m_DetailSize = 10;
    m_DetailDistance = 100.0f;
    m_DetailBrightness = 1.0f;
    m_Enabled = true;
    m_Managed = true;
    MtlDlgValue(hRecord, "diffuseSize", qVarID_int, m_DiffuseSize);
    MtlDlgValue(hRecord, "detailSize", qVarID_int, m_DetailSize);
    MtlDlgValue(hRecord, "detailDistance", qVarID_float, m_DetailDistance);
    MtlDlgValue(hRecord, "detailBrightness", qVarID_float, m_DetailBrightness);
    MtlDlgValue(hRecord, "Enabled", qVarID_bool, m_Enabled);
    MtlDlgValue(hRecord, "isManaged", qVarID_bool, m_Managed);
    // False means from the members to the controls.
    UpdateData(false);
}

// With save false the members are written to the controls, which cannot fail here. With save true
// the controls are read into the members, and the result is false as soon as one number does not
// read.
bool CT3DTexDlg::UpdateData(bool save)
{
    if (!save)
    {
        SetDlgItemText(this, IDC_DIFFUSE, m_DiffuseMap);
        SetDlgItemText(this, IDC_DETAIL, m_DetailMap);
        SetDlgItemInt(this, IDC_DIFFUSE_SIZE, m_DiffuseSize);
        SetDlgItemInt(this, IDC_DETAIL_SIZE, m_DetailSize);
        CheckDlgButton(this, IDC_ENABLED, m_Enabled);
        CheckDlgButton(this, IDC_MANAGED, m_Managed);
        SetDlgItemText(this, IDC_DISTANCE, MtlDlgFloatText(m_DetailDistance));
        SetDlgItemText(this, IDC_BRIGHTNESS, MtlDlgFloatText(m_DetailBrightness));
        SetDlgItemText(this, IDC_NORMAL, m_NormalMap);
        return true;
    }
    // In the exchange order: a number that does not read keeps it and every
    // field after it as they were.
    m_DiffuseMap = GetDlgItemText(this, IDC_DIFFUSE);
    m_DetailMap = GetDlgItemText(this, IDC_DETAIL);
    // ExchangeInt works on local copies, so that whatever it leaves in them on failure does not
    // reach the members.
    int diffuseSize = m_DiffuseSize;
    int detailSize = m_DetailSize;
    if (!ExchangeInt(this, IDC_DIFFUSE_SIZE, diffuseSize, true))
        return false;
    m_DiffuseSize = diffuseSize;
    if (!ExchangeInt(this, IDC_DETAIL_SIZE, detailSize, true))
        return false;
    m_DetailSize = detailSize;
    m_Enabled = IsDlgButtonChecked(this, IDC_ENABLED);
    m_Managed = IsDlgButtonChecked(this, IDC_MANAGED);
    // The tests run in order and stop at the first failure. A bad distance leaves distance,
    // brightness and normal map as they were, though both other maps, both sizes and the check
    // boxes have been taken over by then.
    if (!MtlDlgReadFloat(this, IDC_DISTANCE, m_DetailDistance) ||
        !MtlDlgReadFloat(this, IDC_BRIGHTNESS, m_DetailBrightness))
        return false;
    m_NormalMap = GetDlgItemText(this, IDC_NORMAL);
    return true;
}

bool CT3DTexDlg::SaveToItem(int position)
{
    // The result is not looked at: a field that does not read leaves its member as it was, and the
    // record is then written from the members as they stand.
    UpdateData(true);
    const qelVar hRecord = m_List.GetItemI(position);
    if (!hRecord)
    {
        MtlDlgError("CT3DTexDlg::SaveToItem error:\r\n - cannot get item " + std::to_string(position));
        return false;
    }
    // The chain stops at the first write that fails, so the keys after it keep their former values
    // in the record.
    return qlist_SetOrDropItemText(hRecord, "diffuseMap", m_DiffuseMap) &&
           MtlDlgSetValue(hRecord, "diffuseSize", qVarID_int, static_cast<int32_t>(m_DiffuseSize)) &&
           qlist_SetOrDropItemText(hRecord, "detailMap", m_DetailMap) &&
           MtlDlgSetValue(hRecord, "detailSize", qVarID_int, static_cast<int32_t>(m_DetailSize)) &&
           MtlDlgSetValue(hRecord, "detailDistance", qVarID_float, m_DetailDistance) &&
           MtlDlgSetValue(hRecord, "detailBrightness", qVarID_float, m_DetailBrightness) &&
           qlist_SetOrDropItemText(hRecord, "normalMap", m_NormalMap) && MtlDlgSetValue(hRecord, "Enabled", qVarID_bool, m_Enabled) &&
           MtlDlgSetValue(hRecord, "isManaged", qVarID_bool, m_Managed);
}

void CT3DTexDlg::OnLbnSelchangeList()
{
    // The box has already moved to the new line, but m_Current and the controls still belong to
    // the old record. They must be saved before LoadItem replaces them, or the user's edits would
    // be lost.
    if (m_Current != -1)
        SaveToItem(m_Current);
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    // From here on, -1 means that no record is loaded, and the next selection change then skips
    // the save.
    m_Current = selected == wxNOT_FOUND ? -1 : selected;
    if (m_Current != -1)
        LoadItem(m_Current);
}

void CT3DTexDlg::OnLbnDblclkList()
{
    // Saves pending edits and makes m_Current the line that was double-clicked, so the rename
    // below acts on that record.
    OnLbnSelchangeList();
    const qelVar hRecord = m_Current >= 0 ? m_List.GetItemI(m_Current) : nullptr;
    if (!hRecord)
    {
        MtlDlgError("CT3DTexDlg::OnLbnDblclkList2 error:\r\n - cannot get sel item");
        return;
    }
    const qelVar hName = qlist_GetItemA(hRecord, "internalName");
    if (!hName || qvar_GetTypeID(hName) != qVarID_string)
    {
        MtlDlgError("CT3DTexDlg::OnLbnDblclkList2 error:\r\n - cannot get internal name");
        return;
    }
    // Copied before the edit, because qvar_EditUI is given the name item itself to change.
    const std::string old = qstr_GetText(hName) ? qstr_GetText(hName) : "";
    CqList options;
    const bool no = false;
    options.SetItemValueA("Multiline", qVarID_bool, &no);
    options.SetItemValueA("AllowResize", qVarID_bool, &no);
    if (!qvar_EditUI(hName, "Edit material name", 0, options.GetHandle()))
        return;
    if (auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST))
    {
        // The box is built again from the records and so loses its selection, which is put back
        // afterwards.
        list->Clear();
        FillList();
        if (m_Current < static_cast<int>(list->GetCount()))
            list->SetSelection(m_Current);
    }
    // Only the first rename stores the former name. If a material goes from A to B and then to C,
    // the mark must stay A, since the alpha layers go on carrying A until OK is pressed.
    if (!qlist_GetItemA(hRecord, "internalNameOld"))
    {
        const qelVar hOld = qlist_CreateItem(hRecord, qVarID_string, "internalNameOld");
        if (hOld)
            qstr_SetText(hOld, old.c_str());
    }
}

// The argument is one of the dialog's own map members, so UpdateData both fills it from its
// control and shows the new choice.
void CT3DTexDlg::Browse(std::string& field)
{
    // Takes over what has been typed so far; otherwise the UpdateData(false) below would put the
    // old members back into all the controls.
    UpdateData(true);
    // The file dialog starts from the present map only if that file exists, else from an empty
    // name.
    const std::string initial = !field.empty() && qfile_FileExists(field.c_str()) ? field : std::string();
    if (auto chosen = CqFileSel::Ask(true, initial.c_str(), "All files (*.*)|*.*|", "", "", "Open"))
    {
        // Only the member changes here. The record gets the new path when SaveToItem next runs, on
        // a selection change or on OK.
        field = std::move(*chosen);
        UpdateData(false);
    }
}

void CT3DTexDlg::OnBnClickedBrowseDiffuse()
{
    Browse(m_DiffuseMap);
}

void CT3DTexDlg::OnBnClickedBrowseDetail()
{
    Browse(m_DetailMap);
}

void CT3DTexDlg::OnBnClickedBrowseNormal()
{
    Browse(m_NormalMap);
}

void CT3DTexDlg::OnBnClickedReset()
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    // Nothing is selected, so there is nothing to restore and no question is asked.
    if (selected == wxNOT_FOUND)
        return;
    const qelVar hRecord = m_List.GetItemI(selected);
    if (!hRecord)
        return;
    const std::string name = MtlDlgText(hRecord, "internalName");
    const std::string question = "Restore material '" + name + "' to M4TR defaults?";
    if (qapp_MessageBox(question.c_str(), platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The layer the material belongs to, found by the name the layers carry
    // (the name before a rename of this run).
    const std::string layerName = MtlDlgHas(hRecord, "internalNameOld") ? MtlDlgText(hRecord, "internalNameOld") : name;
    // If "Grass" was renamed to "Meadow" in this session, the layer still says "Grass", and a
    // search for the new name would miss it. With no match the error is reported and the record is
    // not reset.
    const int layer = MtlDlgLayerOf(layerName);
    if (layer < 0)
        MtlDlgError("CT3DTexDlg::OnBnClickedReset error:\r\n - no alpha layer uses material '" + layerName + "'");
    else
        M4TRio_ZevoveDAV::PrepareMaterial(hRecord, layer);
    // The list line and the controls are loaded from the record again. Without LoadItem, the old
    // values in the controls would be saved over the defaults at the next selection change.
    RefreshListItem(selected);
    LoadItem(selected);
}

void CT3DTexDlg::OnBnClickedResetAll()
{
    if (qapp_MessageBox("Clear all materials and restore to M4TR defaults?",
                        platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The records go together with their "internalNameOld" marks, so renames made earlier in this
    // session are dropped as well.
    m_List.DelAll();
    M4TRio_ZevoveDAV::PrepareMaterialLibEx(m_List.GetHandle());
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (list)
        list->Clear();
    FillList();
    // Set without calling SaveToItem, because the controls still show a deleted record and would
    // overwrite the first new one.
    m_Current = 0;
    LoadItem(0);
    if (list && list->GetCount() > 0)
        list->SetSelection(0);
}

void CT3DTexDlg::OnOK()
{
    // The controls of the current material have not been written to its record yet. This must come
    // before the list is copied to the project.
    SaveToItem(m_Current);
    CqList settings;
    // Each return before EndModal leaves the dialog open after the error has been reported.
    if (!settings.Attach(qproj_GetSettingsList()))
        return MtlDlgError("CT3DTexDlg::OnOK error:\r\n - cannot get project settings");
    const qelVar hProject = settings.GetOrCreateItem(qVarID_varlist, "T3D.MaterialList");
    if (!hProject)
        return MtlDlgError("CT3DTexDlg::OnOK error:\r\n - project material list does not exist");
    // The rename marks are copied along with the materials; the loop below collects them from the
    // project's list and removes them there.
    if (!qvar_CopyValue(hProject, m_List.GetHandle()))
        return MtlDlgError("CT3DTexDlg::OnOK error:\r\n - cannot copy material list");

    // One mapping from the names the layers carry to the new names, applied
    // in one pass: renames never chain, and two materials may swap names.
    std::vector<ter::MaterialRename> renames;
    for (int i = 0; i < qlist_nItems(hProject); ++i)
    {
        const qelVar hRecord = qlist_GetItemI(hProject, i);
        if (!hRecord)
            return MtlDlgError("CT3DTexDlg::OnOK error:\r\n - cannot get material item");
        if (!MtlDlgHas(hRecord, "internalNameOld"))
            continue;
        if (!MtlDlgHas(hRecord, "internalName"))
            return MtlDlgError("CT3DTexDlg::OnOK error:\r\n - cannot get internal name");
        // Both names are copied as strings before the mark is deleted. Removing the mark keeps a
        // later session from taking this rename for a new one.
        renames.push_back({MtlDlgText(hRecord, "internalNameOld"), MtlDlgText(hRecord, "internalName")});
        qlist_DelItemA(hRecord, "internalNameOld");
    }
    if (!renames.empty())
    {
        CqList images;
        // Missing alpha settings are reported but do not keep the dialog open, as the material
        // list has already been stored by then.
        if (!images.Attach(settings.GetItemA("Alpha.Images")))
            MtlDlgError("CT3DTexDlg::UpdateAlphaLayerMtlName error:\r\n - cannot get alpha map settings");
        else
            for (int i = 0; i < images.nItems(); ++i)
            {
                const qelVar hImage = images.GetItemI(i);
                // Layers are held in groups, one list per alpha image. A null image makes the
                // condition false at once and is passed over.
                for (int j = 0; hImage && j < qlist_nItems(hImage); ++j)
                {
                    const qelVar hLayer = qlist_GetItemI(hImage, j);
                    const qelVar hName = hLayer ? qlist_GetItemA(hLayer, "T3D-MtlName") : nullptr;
                    if (!hName || qvar_GetTypeID(hName) != qVarID_string)
                        continue;
                    // ApplyMaterialRenames works on a list of names, so the layer's name is
                    // wrapped in a list of one. A result of 0 counts as no change, and the layer
                    // is neither logged nor written.
                    std::vector<std::string> name{qstr_GetText(hName) ? qstr_GetText(hName) : ""};
                    const std::string before = name[0];
                    if (ter::ApplyMaterialRenames(renames, name) == 0)
                        continue;
                    qelWriteToLog("CT3DTexDlg::UpdateAlphaLayerMtlName report:\r\n - renaming material '" + before +
                                  "' to '" + name[0] + "' in layer " + std::to_string(j) + " of alpha " +
                                  std::to_string(i));
                    qstr_SetText(hName, name[0].c_str());
                }
            }
    }
    EndModal(wxID_OK);
}

// Returns true when the manager cannot open for a reason the user is told in a message box, and
// also after the dialog closes, by OK or otherwise. False is kept for failures that go to the
// error report.
bool T3DMaterialManagerUI()
{
    if (!qproj_IsInit())
    {
        qapp_MessageBox("The project is not initialised.", platform::MB_ICONERROR);
        return true;
    }
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
    {
        qelReportError("M4TRio_ZevoveDAV::ExtT3DMtlManagerUI error:\r\n - cannot get project settings");
        return false;
    }
    // Stays false when the setting is absent, which then counts as having no alpha maps.
    bool genAlpha = false;
    settings.GetItemValueA("Ops.GenAlpha", qVarID_bool, &genAlpha);
    if (!genAlpha)
    {
        qapp_MessageBox("The alpha maps are not available.", platform::MB_ICONERROR);
        return true;
    }
    // Must run before the dialog is created, because its constructor copies "T3D.MaterialList" and
    // reports an error if that list does not exist.
    if (!M4TRio_ZevoveDAV::PrepareMaterialLib())
    {
        qelReportError("M4TRio_ZevoveDAV::ExtT3DMtlManagerUI error:\r\n - call to PrepareMaterialLib failed");
        return false;
    }
    CT3DTexDlg dlg;
    // The result is not needed: OnOK has already stored the changes by the time the dialog ends.
    dlg.DoModal();
    return true;
}
