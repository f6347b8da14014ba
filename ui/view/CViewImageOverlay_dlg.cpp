/*
 * Collects the settings of an image drape in public fields and moves them between the
 * application's settings and the controls. Every DoModal first loads the last used values over the
 * fields and then fills the controls from them. OK reads the controls back, checks a chosen
 * project map, stores everything and closes. The map name and the two colours are not read back
 * from controls: their own handlers update the fields as the user chooses.
 */
#include "ui/view/CViewImageOverlay_dlg.h"

#include <cstdlib>
#include <iterator>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/spinbutt.h>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/ImageDrapeRules.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

using namespace platform::gui;
using Dlg = CViewImageOverlay_dlg;

namespace
{
// The "Clear drape" button carries the dialog's cancel id, so no handler is bound for it below.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Drape image source", 7, 7, 226, 52},
    {Dlg::IDC_USEMAP, DlgCtl::RadioButton, "Use project map:", 14, 20, 72, 10},
    {Dlg::IDC_MAPLIST, DlgCtl::ComboList, nullptr, 92, 17, 134, 14},
    {Dlg::IDC_USEFILE, DlgCtl::RadioButton, "Load from file:", 14, 39, 72, 10},
    {Dlg::IDC_FILENAME, DlgCtl::Edit, nullptr, 92, 37, 112, 12, DS_BORDER},
    {Dlg::IDC_BROWSE, DlgCtl::PushButton, "...", 207, 37, 19, 12},
    {IDC_STATIC, DlgCtl::GroupBox, "Drape effects", 7, 64, 226, 76},
    {IDC_STATIC, DlgCtl::Static, "Drape transparency:", 14, 79, 76, 8},
    {Dlg::IDC_TRANSPARENCY, DlgCtl::Edit, nullptr, 120, 77, 40, 12, DS_BORDER},
    {Dlg::IDC_SPIN, DlgCtl::UpDown, nullptr, 161, 77, 10, 12},
    {Dlg::IDC_DRAPEKEY, DlgCtl::CheckBox, "Drape transparent colour:", 14, 95, 104, 10},
    {Dlg::IDC_DRAPECOLOUR, DlgCtl::PushButton, "", 120, 94, 40, 12},
    {Dlg::IDC_MAPKEY, DlgCtl::CheckBox, "Map transparent colour:", 14, 110, 104, 10},
    {Dlg::IDC_MAPCOLOUR, DlgCtl::PushButton, "", 120, 109, 40, 12},
    {Dlg::IDC_BLINK, DlgCtl::CheckBox, "Blink drape on/off:", 14, 125, 104, 10},
    {Dlg::IDC_BLINKDELAY, DlgCtl::Edit, nullptr, 120, 124, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "ms", 164, 126, 20, 8},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 128, 148, 50, 14},
    {Dlg::IDC_CLEAR, DlgCtl::PushButton, "Clear drape", 183, 148, 50, 14},
};

// Shared by reading and writing, so both sides always build the same setting names.
constexpr const char* kKey = "Presets.Dialogs.ImageDrape.LastUsed.";

std::string Key(const char* item)
{
    return std::string(kKey) + item;
}

// Reads a last-used value only when the setting exists with that type.
template <class T> void ReadIfSet(const char* item, VarID id, T& value)
{
    const std::string key = Key(item);
    // Read into a temporary, so a failed read leaves the field alone. A setting of another type,
    // such as an int under "Transparency", is skipped and the field keeps its value.
    T stored{};
    if (SettingsTree().GetItemTypeA(key.c_str()) == id && GetAppValue(key.c_str(), id, &stored))
        value = stored;
}

// Colours need their own reader, since the settings hold a colour object and the fields a packed
// number.
void ReadColourIfSet(const char* item, uint32_t& value)
{
    const std::string key = Key(item);
    colour stored{};
    if (SettingsTree().GetItemTypeA(key.c_str()) == VarID_colour && GetAppValue(key.c_str(), VarID_colour, &stored))
        value = stored.ToCOLORREF();
}

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
wxColour ToWx(uint32_t c)
{
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The name a map list entry shows: its long name where one is known.
std::string EntryText(const std::string& name)
{
    // The flag true asks for the long name; OnMapChosen passes false for the way back. A failed or
    // empty translation falls back to the name itself.
    std::string longName;
    return TranslateMapName(name, true, longName) && !longName.empty() ? longName : name;
}
} // namespace

CViewImageOverlay_dlg::CViewImageOverlay_dlg(wxWindow* parent) : m_pParent(parent)
{
    // Both choosers are replaceable members that answer false on cancel and then leave their
    // argument untouched.
    ChooseColour = [this](uint32_t& c) {
        wxColourData data;
        data.SetChooseFull(true);
        data.SetColour(ToWx(c));
        wxColourDialog chooser(this, &data);
        if (chooser.ShowModal() != wxID_OK)
            return false;
        const wxColour chosen = chooser.GetColourData().GetColour();
        // Packs in the order ToWx unpacks: red 255, green 128 and blue 0 become 0x0080FF.
        c = chosen.Red() | (chosen.Green() << 8) | (static_cast<uint32_t>(chosen.Blue()) << 16);
        return true;
    };
    ChooseFile = [this](std::string& path) {
        wxFileDialog chooser(this, "Open", wxString::FromUTF8(ProgramFileDialogFolder()), "",
                             "Image files|*.bmp;*.jpg;*.jpeg;*.png;*.tif|All files (*.*)|*.*",
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (chooser.ShowModal() != wxID_OK)
            return false;
        path = chooser.GetPath().utf8_string();
        return true;
    };
}

int CViewImageOverlay_dlg::DoModal()
{
    // The handlers are bound only when the window is built, so showing the dialog again does not
    // bind them twice.
    if (!GetHandle())
    {
        const DlgTemplate tmpl{"Image drape settings", 240, 169, DF_NONE, kControls, std::size(kControls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        // Events are bound by the id DlgId returns, so the handlers must compare event ids with
        // DlgId(...) and not with the bare constant.
        Bind(wxEVT_RADIOBUTTON, &Dlg::OnSourceMode, this, DlgId(IDC_USEMAP));
        Bind(wxEVT_RADIOBUTTON, &Dlg::OnSourceMode, this, DlgId(IDC_USEFILE));
        Bind(wxEVT_CHOICE, &Dlg::OnMapChosen, this, DlgId(IDC_MAPLIST));
        Bind(wxEVT_BUTTON, &Dlg::OnBrowse, this, DlgId(IDC_BROWSE));
        Bind(wxEVT_BUTTON, &Dlg::OnColour, this, DlgId(IDC_DRAPECOLOUR));
        Bind(wxEVT_BUTTON, &Dlg::OnColour, this, DlgId(IDC_MAPCOLOUR));
        Bind(wxEVT_SPIN_UP, &Dlg::OnSpinUp, this, DlgId(IDC_SPIN));
        Bind(wxEVT_SPIN_DOWN, &Dlg::OnSpinDown, this, DlgId(IDC_SPIN));
        // This handler does not skip the event, so the default closing does not run and OnOK alone
        // decides whether the dialog ends.
        Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CViewImageOverlay_dlg::OnInitDialog()
{
    // Has to come first: everything below shows the fields, and FillMapList needs MapName to find
    // its row.
    ReadLastUsed();
    CheckDlgButton(this, IDC_USEMAP, SrcMode == 0);
    CheckDlgButton(this, IDC_USEFILE, SrcMode == 1);
    UpdateRadioState();
    FillMapList();
    ColourButtons();
    SetDlgItemText(this, IDC_FILENAME, FileName);
    ShowTransparency();
    CheckDlgButton(this, IDC_DRAPEKEY, DrapeKey);
    CheckDlgButton(this, IDC_MAPKEY, MapKey);
    CheckDlgButton(this, IDC_BLINK, Blink);
    SetDlgItemInt(this, IDC_BLINKDELAY, BlinkDelayMs);
}

// A setting that is absent leaves its field as it was: the default at the first showing, or the
// value of the previous showing after that.
void CViewImageOverlay_dlg::ReadLastUsed()
{
    ReadIfSet("SrcMode", VarID_int, SrcMode);
    ReadIfSet("FileName", VarID_string, FileName);
    ReadIfSet("MapName", VarID_string, MapName);
    ReadIfSet("Transparency", VarID_float, Transparency);
    ReadColourIfSet("TransCol", DrapeKeyColour);
    ReadColourIfSet("ForeTransCol", MapKeyColour);
    ReadIfSet("TransColFlag", VarID_bool, DrapeKey);
    ReadIfSet("ForeTransColFlag", VarID_bool, MapKey);
    ReadIfSet("BlinkDelay", VarID_int, BlinkDelayMs);
    ReadIfSet("BlinkFlag", VarID_bool, Blink);
}

// The chain stops at the first setting that cannot be stored, so those after it keep their old
// values. A failure is only logged, and OK still closes the dialog.
void CViewImageOverlay_dlg::WriteLastUsed()
{
    colour drapeKey{}, mapKey{};
    drapeKey.FromCOLORREF(DrapeKeyColour);
    mapKey.FromCOLORREF(MapKeyColour);
    const bool ok = SetAppValue(Key("SrcMode").c_str(), VarID_int, &SrcMode) &&
                    SetAppValue(Key("FileName").c_str(), VarID_string, &FileName) &&
                    SetAppValue(Key("MapName").c_str(), VarID_string, &MapName) &&
                    SetAppValue(Key("Transparency").c_str(), VarID_float, &Transparency) &&
                    SetAppValue(Key("TransCol").c_str(), VarID_colour, &drapeKey) &&
                    SetAppValue(Key("ForeTransCol").c_str(), VarID_colour, &mapKey) &&
                    SetAppValue(Key("TransColFlag").c_str(), VarID_bool, &DrapeKey) &&
                    SetAppValue(Key("ForeTransColFlag").c_str(), VarID_bool, &MapKey) &&
                    SetAppValue(Key("BlinkDelay").c_str(), VarID_int, &BlinkDelayMs) &&
                    SetAppValue(Key("BlinkFlag").c_str(), VarID_bool, &Blink);
    if (!ok)
        WriteLogStr("CViewImageOverlay_dlg::OnOK warning:\r\n - cannot store the last used settings");
}

// Goes by SrcMode and not by the radio buttons, so the field must be set before the call.
void CViewImageOverlay_dlg::UpdateRadioState()
{
    EnableDlgItem(this, IDC_MAPLIST, SrcMode == 0);
    EnableDlgItem(this, IDC_FILENAME, SrcMode == 1);
    EnableDlgItem(this, IDC_BROWSE, SrcMode == 1);
}

// Rebuilds the list from the project's maps on each showing and selects the one named by MapName.
// If none matches, no row is selected and MapName keeps its value.
void CViewImageOverlay_dlg::FillMapList()
{
    auto* list = GetDlgItemAs<wxChoice>(this, IDC_MAPLIST);
    if (!list)
        return;
    list->Clear();
    CVarList* maps = nullptr;
    if (!GetMapList(&maps) || !maps)
        return;
    for (int i = 0; i < maps->nItems(); ++i)
    {
        void* data = nullptr;
        std::string name;
        // Entries that are no map or hold no initialised one are skipped, so a row number is not
        // an index into the map list: if item 1 of three is skipped, item 2 lands in row 1.
        // OnMapChosen therefore works from the row's text.
        if (maps->GetItemTypeI(i) != VarID_map || !maps->GetItemDataI(i, VarID_map, &data) || !data ||
            !static_cast<CMapWrap*>(data)->IsInitialised())
            continue;
        maps->GetItemNameI(i, name);
        const int row = list->Append(wxString::FromUTF8(EntryText(name)));
        // Compares the stored name and not the text shown, which may be the long name.
        if (EqualNoCase(name, MapName))
            list->SetSelection(row);
    }
}

// The button backgrounds only display the two fields, so this must run after either of them
// changes.
void CViewImageOverlay_dlg::ColourButtons()
{
    for (const auto& [id, c] : {std::pair{IDC_DRAPECOLOUR, DrapeKeyColour}, std::pair{IDC_MAPCOLOUR, MapKeyColour}})
        if (wxWindow* button = GetDlgItem(this, id))
        {
            button->SetBackgroundColour(ToWx(c));
            button->Refresh();
        }
}

// ReadControls parses this text again, so two decimals are all that survive: 0.333 is shown as
// 0.33 and read back as 0.33.
void CViewImageOverlay_dlg::ShowTransparency()
{
    SetDlgItemText(this, IDC_TRANSPARENCY, FormatStr("%.2f", Transparency));
}

void CViewImageOverlay_dlg::ReadControls()
{
    SrcMode = IsDlgButtonChecked(this, IDC_USEFILE) ? 1 : 0;
    FileName = GetDlgItemText(this, IDC_FILENAME);
    // Parsing stops at the first character that does not fit: "0.5x" gives 0.5, while an empty box
    // or plain letters give 0.
    Transparency = std::strtof(GetDlgItemText(this, IDC_TRANSPARENCY).c_str(), nullptr);
    DrapeKey = IsDlgButtonChecked(this, IDC_DRAPEKEY);
    MapKey = IsDlgButtonChecked(this, IDC_MAPKEY);
    Blink = IsDlgButtonChecked(this, IDC_BLINK);
    BlinkDelayMs = GetDlgItemInt(this, IDC_BLINKDELAY);
}

void CViewImageOverlay_dlg::OnSourceMode(wxCommandEvent& event)
{
    SrcMode = event.GetId() == DlgId(IDC_USEFILE) ? 1 : 0;
    UpdateRadioState();
}

// The row may show a long name, while MapName must hold the one GetMap is asked for, so the text
// is translated back. Where no short name is found, the text is taken as the name.
void CViewImageOverlay_dlg::OnMapChosen(wxCommandEvent&)
{
    auto* list = GetDlgItemAs<wxChoice>(this, IDC_MAPLIST);
    if (!list || list->GetSelection() < 0)
        return;
    const std::string text = list->GetString(list->GetSelection()).utf8_string();
    std::string shortName;
    MapName = TranslateMapName(text, false, shortName) && !shortName.empty() ? shortName : text;
}

void CViewImageOverlay_dlg::OnBrowse(wxCommandEvent&)
{
    std::string path = GetDlgItemText(this, IDC_FILENAME);
    // Calling an empty std::function would throw, so the chooser is tested first.
    if (ChooseFile && ChooseFile(path))
    {
        FileName = path;
        SetDlgItemText(this, IDC_FILENAME, FileName);
    }
}

void CViewImageOverlay_dlg::OnColour(wxCommandEvent& event)
{
    // A reference to the field of the pressed button; the chooser works on a copy, so a cancelled
    // choice changes nothing.
    uint32_t& key = event.GetId() == DlgId(IDC_DRAPECOLOUR) ? DrapeKeyColour : MapKeyColour;
    uint32_t chosen = key;
    if (ChooseColour && ChooseColour(chosen))
    {
        // Keeps the three colour bytes and clears the top one: 0xFF112233 becomes 0x112233.
        key = chosen & 0xFFFFFF;
        ColourButtons();
    }
}

void CViewImageOverlay_dlg::Spin(int step)
{
    // Picks up a value typed since the last read. Otherwise, with 0.50 in the box and 0.20 in the
    // field, the step would start from 0.20.
    ReadControls();
    Transparency = Drape_SpinTransparency(Transparency, step);
    ShowTransparency();
}

void CViewImageOverlay_dlg::OnSpinUp(wxSpinEvent&)
{
    // The arrow pointing up makes the drape more transparent.
    Spin(-1);
}

// Sends the opposite step to the up arrow.
void CViewImageOverlay_dlg::OnSpinDown(wxSpinEvent&)
{
    Spin(1);
}

// The controls are read first because the check depends on SrcMode. Only a project map is checked
// here; a file name is taken as typed.
void CViewImageOverlay_dlg::OnOK(wxCommandEvent&)
{
    ReadControls();
    if (SrcMode == 0)
    {
        CMapWrap* map = nullptr;
        // MapName may come from an earlier session and name a map this project does not have, so
        // it is looked up again.
        if (MapName.empty() || !GetMap(MapName.c_str(), &map) || !map || !map->IsInitialised())
        {
            platform::MessageBox("Invalid map selected. Please choose again.", platform::MB_ICONWARNING);
            // Returning without EndModal keeps the dialog open, with nothing stored.
            return;
        }
    }
    WriteLastUsed();
    EndModal(wxID_OK);
}
