// The paint brushes' shared window life and painting, and the 8-bit, RGB
// and RGBA brushes.
#include "ui/resources/tools/CPaintTools_dlg.h"

#include <algorithm>
#include <iterator>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "ui/resources/tools/MapToolRules.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/widgets/ClrButton.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;

// A const at namespace scope is normally private to its source file; the extern declarations in
// the header are what let other files link to these two.
const wxColour kToolValidColour(255, 255, 255);
const wxColour kToolInvalidColour(255, 230, 230);

// Only stores the settings: the window is built later in ShowTool, because Template() and
// BindControls() are virtual and cannot reach the derived brush from here. PaintTexts keeps bare
// pointers, so the texts must outlive the dialog; the brushes below pass string literals.
CPaintTools_dlg::CPaintTools_dlg(int mode, const char* className, const char* sizeSetting, PaintTexts texts)
    : m_Class(className), m_Mode(mode), m_SizeSetting(sizeSetting), m_Texts(texts)
{
}

// The byte, RGB and RGBA brushes write through here, so a pixel is refused without a group even
// when ApplyToPixel is called outside PaintAtPixel. value must point to as many bytes as one pixel
// of the map's type holds.
bool CPaintTools_dlg::SetBrushPixel(int64_t index, CMapWrap& map, const void* value)
{
    if (!Group())
    {
        ReportError(m_Class + "::ApplyToPixel error\r\n - Group handle is null");
        return false;
    }
    return map.SetPixel(index, value);
}

bool CPaintTools_dlg::ShowTool(CM4TRView* view, CMapGroup* group)
{
    // Taken over on every call, not just the first, so a window that already exists follows the
    // view and group it is shown for.
    m_View = view;
    m_Group = group;
    if (!m_Created)
    {
        wxWindow* parent = view ? wxGetTopLevelParent(view) : nullptr;
        // On failure m_Created stays false, so the next call tries to build the window again.
        if (!BuildDialog(this, parent, Template()))
            return false;
        m_Created = true;
        // Bound once, inside the creation branch; binding on every show would run the handlers
        // several times per event. SizeId() is virtual, so a brush with another size field id is
        // still heard.
        Bind(wxEVT_TEXT, &CPaintTools_dlg::OnSizeText, this, DlgId(SizeId()));
        Bind(wxEVT_BUTTON, &CPaintTools_dlg::OnCloseButton, this, wxID_OK);
        Bind(wxEVT_CLOSE_WINDOW, &CPaintTools_dlg::OnCloseWindow, this);
        Bind(wxEVT_LEFT_UP, &CPaintTools_dlg::OnLeftUp, this);
        Bind(wxEVT_MOUSE_CAPTURE_CHANGED, &CPaintTools_dlg::OnCaptureChanged, this);
        // Runs after BuildDialog because a brush may look up or add child controls here.
        BindControls();
    }
    Show(true);
    Raise();
    // Must be set before ShowBrushSize below, which does nothing while the tool counts as hidden.
    m_Shown = true;
    // Without a view the flag stays set, so the saved settings are restored on the first show that
    // does have one.
    if (m_FirstShow && m_View)
    {
        // The view's current radius is the default: if no size is saved yet, it is written to the
        // settings. A saved 12 replaces it and goes to the view, while a saved 0 or negative
        // number leaves the view's radius alone.
        int size = m_View->GetBrushRadius();
        if (!SettingsTree().GetItemValueA(m_SizeSetting.c_str(), VarID_int, &size))
            SettingsTree().SetItemValueA(m_SizeSetting.c_str(), VarID_int, &size);
        if (size >= 1)
            m_View->SetBrushRadius(size);
        // Comes before ShowFields, so that the controls are filled with the restored values rather
        // than the initial ones.
        RestoreSettings();
        m_FirstShow = false;
    }
    if (m_View)
        ShowBrushSize(m_View->GetBrushRadius());
    ShowFields();
    return true;
}

void CPaintTools_dlg::HideTool()
{
    // Cleared even if no window was ever built; m_Created then keeps Show from being called on a
    // dialog without a native window.
    m_Shown = false;
    if (m_Created)
        Show(false);
}

void CPaintTools_dlg::ShowBrushSize(int radius)
{
    if (!m_Shown)
        return;
    SetFieldText(SizeId(), FormatStr("%d", radius));
    SetFieldValid(SizeId(), true);
}

void CPaintTools_dlg::SetFieldText(int id, const std::string& text)
{
    if (auto* edit = GetDlgItemAs<wxTextCtrl>(this, id))
    {
        // ChangeValue sends no text event by itself; the flag additionally makes the change
        // handlers return at once if they run during the fill, so a text set by the program is not
        // parsed and saved as user input.
        m_Filling = true;
        edit->ChangeValue(wxString::FromUTF8(text));
        m_Filling = false;
    }
}

void CPaintTools_dlg::SetFieldValid(int id, bool valid)
{
    if (auto* edit = GetDlgItemAs<wxTextCtrl>(this, id))
    {
        edit->SetBackgroundColour(valid ? kToolValidColour : kToolInvalidColour);
        // A new background colour becomes visible only when the control is repainted.
        edit->Refresh();
    }
}

CMapWrap* CPaintTools_dlg::ActiveMap() const
{
    std::string name;
    CMapWrap* map = nullptr;
    // The order matters: the view first supplies the name, and GetMap then looks up the map under
    // it. The map is looked up anew on each call, so no pointer is held between strokes.
    if (!m_View || !m_View->GetActiveMapName(name) || !GetMap(name.c_str(), &map))
        return nullptr;
    return map;
}

bool CPaintTools_dlg::PaintAtPixel(int x, int y)
{
    if (!m_Group)
    {
        ReportError(m_Texts.NoGroup);
        return false;
    }
    // With no active map the stroke ends without a message, unlike the failures around it.
    CMapWrap* map = ActiveMap();
    if (!map)
        return false;
    if (!map->IsInitialised())
    {
        ReportError(m_Texts.NotInitialised);
        return false;
    }
    // Checked before any pixel is written, because ApplyToPixel hands over raw bytes whose number
    // must fit the map's pixel type.
    if (!TakesMap(*map))
    {
        ReportError(m_Texts.WrongMap);
        return false;
    }
    ToolRect changed;
    bool any = false;
    // PaintBrushDab calls the lambda with pixel indices, and the virtual ApplyToPixel supplies the
    // brush's own value. It reports the touched area in changed, which is used only if any is set.
    if (!PaintBrushDab(*map, x, y, m_View->GetBrushRadius(), SquareFootprint(),
                       [&](int64_t index) { return ApplyToPixel(index, *map); }, changed, any))
        return false;
    // A dab that changed nothing still counts as success but skips the redraw.
    if (any)
        m_View->RedrawMapRect(changed.x1, changed.y1, changed.x2, changed.y2);
    return true;
}

void CPaintTools_dlg::OnSizeText(wxCommandEvent&)
{
    if (m_Filling)
        return;
    int radius = 1;
    const bool valid = ParseBrushSizeText(GetDlgItemText(this, SizeId()), radius);
    SetFieldValid(SizeId(), valid);
    // Stored at once, but ShowTool reads it back only on the first show; until then the view's
    // radius is what counts.
    if (valid)
        SettingsTree().SetItemValueA(m_SizeSetting.c_str(), VarID_int, &radius);
    if (m_View)
        m_View->SetBrushRadius(radius);
}

void CPaintTools_dlg::OnCloseButton(wxCommandEvent&)
{
    // Closing also puts the view into MOUSE_INFO, so the mouse does not go on painting with a
    // hidden tool.
    HideTool();
    if (m_View)
        m_View->SetMouseMode(MOUSE_INFO);
}

void CPaintTools_dlg::OnCloseWindow(wxCloseEvent& event)
{
    // The window is only hidden: it lives as long as the main window.
    if (!event.CanVeto())
    {
        // A close that cannot be vetoed is passed on, so that the default handling can take the
        // window down.
        event.Skip();
        return;
    }
    // The veto keeps the dialog alive for the next ShowTool, with its controls, bindings and
    // values intact.
    event.Veto();
    HideTool();
    if (m_View)
        m_View->SetMouseMode(MOUSE_INFO);
}

void CPaintTools_dlg::TakeModeBack(const char* handler)
{
    // The handler name serves only the message, for example
    // "CPaintTools_RGB_dlg::OnCaptureChanged".
    if (!m_View)
    {
        ReportError(m_Class + "::" + handler + " error:\r\n - Pointer to view is NULL");
        return;
    }
    // Clicking in this window makes its brush the view's mouse tool again if another mode was
    // chosen meanwhile. The comparison avoids setting a mode that is already active.
    if (m_View->GetMouseMode() != m_Mode)
        m_View->SetMouseMode(m_Mode);
}

void CPaintTools_dlg::OnLeftUp(wxMouseEvent& event)
{
    TakeModeBack("OnLButtonUp");
    // Skip lets the default mouse handling run as well.
    event.Skip();
}

void CPaintTools_dlg::OnCaptureChanged(wxMouseCaptureChangedEvent& event)
{
    TakeModeBack("OnCaptureChanged");
    event.Skip();
}

// --- 8-bit brush ---------------------------------------------------------------------

namespace
{
// Positions and sizes are in dialog units. The last row ends at 41 + 14 = 55, and the template
// height of 62 leaves a margin of 7; a new row needs both numbers raised.
const DlgControl kByteControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Brush size:", 7, 9, 45, 8},
    {CPaintTools_dlg::IDC_SIZE, DlgCtl::Edit, nullptr, 55, 7, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Value:", 7, 25, 45, 8},
    {CPaintTools_BYTE_dlg::IDC_VALUE, DlgCtl::Edit, nullptr, 55, 23, 40, 12, DS_BORDER},
    {platform::IDOK, DlgCtl::PushButton, "Close", 55, 41, 40, 14},
};
} // namespace

CPaintTools_BYTE_dlg::CPaintTools_BYTE_dlg()
    : CPaintTools_dlg(MOUSE_BRUSH_BYTE, "CPaintTools_BYTE_dlg", "Local.UI.Dialogs.ByteMapBrush.LastUsedSize",
                      {"CPaintTools_BYTE_dlg::PaintAtPixel error\nGroup handle is null",
                       "CPaintTools_BYTE_dlg::PaintAtPixel error\nActive map map is not initialised",
                       "CPaintTools_BYTE_dlg::PaintAtPixel error\nMap is not a byte map"})
{
}

DlgTemplate CPaintTools_BYTE_dlg::Template() const
{
    return DlgTemplate{"Byte map brush", 102, 62, DF_NONE, kByteControls, std::size(kByteControls)};
}

void CPaintTools_BYTE_dlg::BindControls()
{
    Bind(wxEVT_TEXT, &CPaintTools_BYTE_dlg::OnValueText, this, DlgId(IDC_VALUE));
}

void CPaintTools_BYTE_dlg::ShowFields()
{
    // Writes the last accepted value back and clears the invalid colour, so a rejected entry does
    // not survive hiding and showing the tool.
    SetFieldText(IDC_VALUE, FormatStr("%d", m_Value));
    SetFieldValid(IDC_VALUE, true);
}

bool CPaintTools_BYTE_dlg::TakesMap(const CMapWrap& map) const
{
    return map.GetMapType() == MAPTYPE_BYTE;
}

// An invalid entry leaves the last valid value to paint: its low eight bits
// would be some other value.
void CPaintTools_BYTE_dlg::OnValueText(wxCommandEvent&)
{
    if (!m_Filling)
        SetFieldValid(IDC_VALUE, ParseByteValueText(GetDlgItemText(this, IDC_VALUE), m_Value));
}

bool CPaintTools_BYTE_dlg::ApplyToPixel(int64_t index, CMapWrap& map)
{
    // One byte is handed over, matching the MAPTYPE_BYTE maps that TakesMap accepts.
    const uint8_t v = static_cast<uint8_t>(m_Value);
    return SetBrushPixel(index, map, &v);
}

// --- RGB brush -------------------------------------------------------------------------

namespace
{
// The "Colour:" row has no control here: BindControls adds the colour button beside the label.
const DlgControl kRgbControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Brush size:", 7, 9, 45, 8},
    {CPaintTools_dlg::IDC_SIZE, DlgCtl::Edit, nullptr, 55, 7, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Colour:", 7, 25, 45, 8},
    {platform::IDOK, DlgCtl::PushButton, "Close", 55, 41, 40, 14},
};
} // namespace

CPaintTools_RGB_dlg::CPaintTools_RGB_dlg()
    : CPaintTools_dlg(MOUSE_BRUSH_RGB, "CPaintTools_RGB_dlg", "Local.UI.Dialogs.24bitMapBrush.LastUsedSize",
                      {"CPaintTools_RGB_dlg::PaintAtPixel error\nGroup handle is null",
                       "CPaintTools_RGB_dlg::PaintAtPixel error\nActive map map is not initialised",
                       "CPaintTools_RGB_dlg::PaintAtPixel error\nMap is not a 24 bit map"})
{
}

DlgTemplate CPaintTools_RGB_dlg::Template() const
{
    return DlgTemplate{"RGB brush tool", 102, 62, DF_NONE, kRgbControls, std::size(kRgbControls)};
}

void CPaintTools_RGB_dlg::BindControls()
{
    int x = 0, y = 0, cx = 0, cy = 0;
    // The button is not part of the template, so its place is converted from dialog units to
    // pixels by hand. It fills the gap at 55, 23, next to the label at 7, 25. As a child of this
    // window it is destroyed along with it.
    DlgRectToPixels(this, 55, 23, 40, 14, x, y, cx, cy);
    m_Button = new CClrButton(this, IDC_COLOUR, "...", wxPoint(x, y), wxSize(cx, cy));
    Bind(wxEVT_BUTTON, &CPaintTools_RGB_dlg::OnColourButton, this, IDC_COLOUR);
}

void CPaintTools_RGB_dlg::ShowFields()
{
    // The button exists only after the first show; the test lets SetColour be called earlier, and
    // ShowTool then shows the stored colour.
    if (m_Button)
        m_Button->SetColour(*wxBLACK, wxColour(m_Colour[0], m_Colour[1], m_Colour[2]));
}

void CPaintTools_RGB_dlg::SetColour(uint8_t r, uint8_t g, uint8_t b)
{
    m_Colour[0] = r;
    m_Colour[1] = g;
    m_Colour[2] = b;
    ShowFields();
}

bool CPaintTools_RGB_dlg::TakesMap(const CMapWrap& map) const
{
    return map.GetMapType() == MAPTYPE_RGB;
}

void CPaintTools_RGB_dlg::OnColourButton(wxCommandEvent&)
{
    colour c{m_Colour[0], m_Colour[1], m_Colour[2]};
    CVar var(VarID_colour, &c);
    var.RenameEvenIfInUse("Colour");
    // A cancelled edit, or a result that cannot be read as a colour, leaves the brush colour as it
    // was.
    if (!VarUI_EditVar(&var, "Please select colour", nullptr) || !var.GetValue2(VarID_colour, &c))
        return;
    SetColour(c.r, c.g, c.b);
}

bool CPaintTools_RGB_dlg::ApplyToPixel(int64_t index, CMapWrap& map)
{
    return SetBrushPixel(index, map, m_Colour);
}

// --- RGBA brush ------------------------------------------------------------------------

namespace
{
const DlgControl kRgbaControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Brush size:", 7, 9, 45, 8},
    {CPaintTools_dlg::IDC_SIZE, DlgCtl::Edit, nullptr, 55, 7, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Red:", 7, 25, 45, 8},
    {CPaintTools_RGBA_dlg::IDC_RED, DlgCtl::Edit, nullptr, 55, 23, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Green:", 7, 39, 45, 8},
    {CPaintTools_RGBA_dlg::IDC_GREEN, DlgCtl::Edit, nullptr, 55, 37, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Blue:", 7, 53, 45, 8},
    {CPaintTools_RGBA_dlg::IDC_BLUE, DlgCtl::Edit, nullptr, 55, 51, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Alpha:", 7, 67, 45, 8},
    {CPaintTools_RGBA_dlg::IDC_ALPHA, DlgCtl::Edit, nullptr, 55, 65, 40, 12, DS_BORDER},
    {CPaintTools_RGBA_dlg::IDC_HEX, DlgCtl::CheckBox, "Hexadecimal", 7, 81, 88, 10},
    {platform::IDOK, DlgCtl::PushButton, "Close", 55, 95, 40, 14},
};
// The order is that of m_Value: index 0 is red and index 3 alpha. Restoring, showing and parsing
// the channels all rely on this match.
const int kChannelIds[4] = {CPaintTools_RGBA_dlg::IDC_RED, CPaintTools_RGBA_dlg::IDC_GREEN,
                            CPaintTools_RGBA_dlg::IDC_BLUE, CPaintTools_RGBA_dlg::IDC_ALPHA};
constexpr const char* kRgbaHexSetting = "Local.UI.Dialogs.RgbaMapBrush.HexFlag";
constexpr const char* kRgbaValueSetting = "Local.UI.Dialogs.RgbaMapBrush.LastVal";
} // namespace

CPaintTools_RGBA_dlg::CPaintTools_RGBA_dlg()
    : CPaintTools_dlg(MOUSE_BRUSH_RGBA, "CPaintTools_RGBA_dlg", "Local.UI.Dialogs.RgbaMapBrush.LastUsedSize",
                      {"CPaintTools_RGBA_dlg::PaintAtPixel error\nGroup handle is null",
                       "CPaintTools_RGBA_dlg::PaintAtPixel error\nActive map map is not initialised",
                       "CPaintTools_RGBA_dlg::PaintAtPixel error\r\nMap is not an RGBA map"})
{
}

DlgTemplate CPaintTools_RGBA_dlg::Template() const
{
    return DlgTemplate{"RGBA brush tool", 102, 116, DF_NONE, kRgbaControls, std::size(kRgbaControls)};
}

void CPaintTools_RGBA_dlg::BindControls()
{
    for (int id : kChannelIds)
        Bind(wxEVT_TEXT, &CPaintTools_RGBA_dlg::OnChannelText, this, DlgId(id));
    Bind(wxEVT_CHECKBOX, &CPaintTools_RGBA_dlg::OnHexCheck, this, DlgId(IDC_HEX));
}

void CPaintTools_RGBA_dlg::RestoreSettings()
{
    // Each setting is taken only if it exists; otherwise the member's initial value stays.
    bool hex = m_Hex;
    if (SettingsTree().GetItemValueA(kRgbaHexSetting, VarID_bool, &hex))
        m_Hex = hex;
    uint32_t value = 0;
    if (SettingsTree().GetItemValueA(kRgbaValueSetting, VarID_uint, &value))
        for (int i = 0; i < 4; ++i)
            m_Value[i] = static_cast<uint8_t>(value >> (8 * i));
}

void CPaintTools_RGBA_dlg::ShowFields()
{
    CheckDlgButton(this, IDC_HEX, m_Hex);
    if (View())
        ShowBrushSize(View()->GetBrushRadius());
    for (int i = 0; i < 4; ++i)
    {
        SetFieldText(kChannelIds[i], ChannelText(m_Value[i], m_Hex));
        SetFieldValid(kChannelIds[i], true);
    }
}

bool CPaintTools_RGBA_dlg::TakesMap(const CMapWrap& map) const
{
    // Both types take the four bytes of m_Value, so one brush serves them.
    return map.GetMapType() == MAPTYPE_RGBA || map.GetMapType() == MAPTYPE_DWORD;
}

void CPaintTools_RGBA_dlg::OnChannelText(wxCommandEvent& event)
{
    if (m_Filling)
        return;
    for (int i = 0; i < 4; ++i)
    {
        // One handler serves the four fields; the event's id, translated by DlgId as in the
        // binding, tells which channel was edited.
        if (DlgId(kChannelIds[i]) != event.GetId())
            continue;
        const bool valid = ParseChannelText(GetDlgItemText(this, kChannelIds[i]), m_Hex, m_Value[i]);
        SetFieldValid(kChannelIds[i], valid);
        if (valid)
        {
            // All four channels are saved as one number, so a valid edit of one also stores the
            // present values of the others. The casts come before the shifts because a uint8_t
            // would be promoted to a signed int, and alpha shifted by 24 could reach its sign bit.
            const uint32_t value =
                static_cast<uint32_t>(m_Value[0]) | static_cast<uint32_t>(m_Value[1]) << 8 |
                static_cast<uint32_t>(m_Value[2]) << 16 | static_cast<uint32_t>(m_Value[3]) << 24;
            SettingsTree().SetItemValueA(kRgbaValueSetting, VarID_uint, &value);
        }
    }
}

void CPaintTools_RGBA_dlg::OnHexCheck(wxCommandEvent&)
{
    m_Hex = IsDlgButtonChecked(this, IDC_HEX);
    SettingsTree().SetItemValueA(kRgbaHexSetting, VarID_bool, &m_Hex);
    // Rewrites the channel fields in the new notation from m_Value; the numbers themselves do not
    // change, and invalid entries are replaced.
    ShowFields();
}

bool CPaintTools_RGBA_dlg::ApplyToPixel(int64_t index, CMapWrap& map)
{
    return SetBrushPixel(index, map, m_Value);
}
