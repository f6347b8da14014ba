/*
 * Lets the user sculpt a heightfield with brushes: a palette window picks the tool and edits its
 * settings, and the tool object changes the landscape's map and draws a preview at the cursor. The
 * ramp tools take an anchor in OnBrushStart and do their work in OnBrushEnd; the others work in
 * ApplyBrush, by writing pixels or by running a generated script. Both routes add the area to the
 * edit record before they change it and mark the patches afterwards. CurrentTool and Params are
 * the state shared by palette, strokes and preview, while the brush radius is kept by the input
 * tool.
 */
#include "CHfTool_dlg.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CTessaronWnd.h"
#include "CtLandscape.h"
#include "LiftBusy.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

using namespace tessaron;

namespace
{
constexpr int kIdToolList = 12001;
constexpr int kIdTabs = 12022;
constexpr int kIdSettings = 12023;
constexpr int kIdEditor = 12024;

// One vertex for every two units of radius, but at least 16, so small circles stay round: radius
// 20 gives 16, radius 100 gives 50.
int ShapeVertices(float r)
{
    return std::max(16, static_cast<int>(r / 2.0f));
}
} // namespace

// The palette window: the tool list on the "Tools" tab, the settings of the
// current tool on the "Settings" tab with an editor over the "Value" cell.
class HfToolPalette : public wxDialog
{
  public:
    // The tool pointer is not owned. The tool owns this window and deletes it in its destructor,
    // so the pointer holds for as long as the palette lives.
    explicit HfToolPalette(CHfTool_dlg* tool)
        : wxDialog(nullptr, wxID_ANY, "Heightfield tools", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxRESIZE_BORDER),
          m_pTool(tool)
    {
        m_pTabs = new wxNotebook(this, kIdTabs);
        m_pTools = new wxListBox(m_pTabs, kIdToolList);
        for (int i = 0; i < HF_TOOL_COUNT; ++i)
            m_pTools->Append(HfToolName(i));
        m_pTools->SetSelection(tool->CurrentTool);
        m_pSettings = new wxListCtrl(m_pTabs, kIdSettings, wxDefaultPosition, wxDefaultSize,
                                     wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
        m_pSettings->AppendColumn("Setting", wxLIST_FORMAT_LEFT, 80);
        m_pSettings->AppendColumn("Value", wxLIST_FORMAT_LEFT, 80);
        m_pTabs->AddPage(m_pTools, "Tools", true);
        m_pTabs->AddPage(m_pSettings, "Settings");
        // The editor is a child of the list, so that a cell rectangle given by the list can be
        // used as the editor's position without conversion.
        m_pEditor = new wxTextCtrl(m_pSettings, kIdEditor, "", wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
        m_pEditor->Hide();
        // Remembered before a warning can change them, as ShowWarning restores these two colours.
        m_Normal[0] = m_pEditor->GetForegroundColour();
        m_Normal[1] = m_pEditor->GetBackgroundColour();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pTabs, 1, wxEXPAND);
        SetSizer(sizer);

        m_pTools->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ToolChosen(); });
        // A double click counts as a choice too, so it also leads to the settings of a tool that
        // was already selected.
        m_pTools->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { ToolChosen(); });
        m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            e.Skip();
            // Page 1 is the settings page and is refilled on arrival, since the radius or tool may
            // have changed while it was hidden. Leaving it closes the editor.
            if (e.GetSelection() == 1)
                m_pTool->FillSettings();
            else
                CloseEditor();
            m_EditedRow = -1;
        });
        // Clicks land on the list's inner windows.
        for (wxWindow* child : m_pSettings->GetChildren())
            if (child != m_pEditor)
                child->Bind(wxEVT_LEFT_DOWN, [this, child](wxMouseEvent& e) {
                    // Skip lets the list handle the click as well, for example to select the row.
                    e.Skip();
                    OnListClick(child, e.GetPosition());
                });
        m_pEditor->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Each change of the text is stored at once, so there is no confirm step. OnEditText
            // returns true for text that was not stored, and that turns the editor red.
            if (m_Editing && m_EditedRow >= 0)
                ShowWarning(m_pTool->OnEditText(m_EditedRow, m_pEditor->GetValue().ToStdString()));
        });
        m_pEditor->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            // Closing is put off until the focus change has been dealt with; hiding the editor
            // inside its own focus event would move the focus again in the middle of it.
            CallAfter([this] { CloseEditor(); });
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // The close is vetoed and the window hidden, so m_pPalette stays valid for the next
            // Show. Going through the tool's Hide also clears the tool's own state.
            if (e.CanVeto())
                e.Veto();
            m_pTool->Hide();
        });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_pTool->Hide(); }, wxID_OK);
    }

    // The window the list's rows are drawn in (a click's coordinates).
    wxWindow* RowWindow() const
    {
        // Where the list is built from a header and a row window, the row window is the child that
        // starts below the top edge. Where no child fits, the list itself is taken.
        for (wxWindow* child : m_pSettings->GetChildren())
            if (child != m_pEditor && child->GetPosition().y > 0)
                return child;
        return m_pSettings;
    }

    void Layout2()
    {
        const wxSize size = ConvertDialogToPixels(wxSize(140, 180));
        SetSize(size);
        // Leaves a margin of four times two dialog units before the 60 to 40 split. With a client
        // width of 216 and 4 pixels for two units, 200 remain and the columns get 120 and 80.
        const int width = m_pSettings->GetClientSize().GetWidth() - 4 * ConvertDialogToPixels(wxSize(2, 0)).GetWidth();
        if (width > 0)
        {
            m_pSettings->SetColumnWidth(0, width * 60 / 100);
            m_pSettings->SetColumnWidth(1, width * 40 / 100);
        }
    }

    // Runs on list events and when SelectTool calls it. CurrentTool has to be set before
    // FillSettings, which builds the rows for that tool.
    void ToolChosen()
    {
        const int selection = m_pTools->GetSelection();
        if (selection == wxNOT_FOUND)
            return;
        m_pTool->CurrentTool = selection;
        m_pTabs->SetPageText(1, HfToolName(selection));
        // ChangeSelection sends no page event, so the handler that refills the settings does not
        // run and they are filled here.
        m_pTabs->ChangeSelection(1);
        m_pTool->FillSettings();
        m_EditedRow = -1;
    }

    // Reuses the rows already there instead of clearing the list: going from 5 rows to 3 deletes
    // the last two and overwrites the rest; going from 3 to 5 inserts two at the end.
    void Fill(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        while (m_pSettings->GetItemCount() > static_cast<int>(rows.size()))
            m_pSettings->DeleteItem(m_pSettings->GetItemCount() - 1);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const long row = static_cast<long>(i);
            if (row >= m_pSettings->GetItemCount())
                m_pSettings->InsertItem(row, rows[i].first);
            else
                m_pSettings->SetItemText(row, rows[i].first);
            m_pSettings->SetItem(row, 1, rows[i].second);
        }
    }

    // Opens the editor over the "Value" cell that was clicked. The click may come from different
    // inner windows, so the row is found by hit test where the coordinates allow it and by
    // comparing heights otherwise.
    void OnListClick(wxWindow* from, const wxPoint& at)
    {
        // The click in the list's own coordinates.
        const wxPoint p = m_pSettings->ScreenToClient(from->ClientToScreen(at));
        int flags = 0;
        // HitTest is given the raw point, which is right only for a click in the window that draws
        // the rows or in the list itself.
        long row = from == RowWindow() || from == m_pSettings ? m_pSettings->HitTest(at, flags) : wxNOT_FOUND;
        if (row == wxNOT_FOUND)
            for (long i = 0; i < m_pSettings->GetItemCount(); ++i)
            {
                wxRect rect;
                // Fallback: the row whose rectangle spans the click's height, with p in the list's
                // coordinates.
                if (m_pSettings->GetItemRect(i, rect) && p.y >= rect.GetTop() && p.y <= rect.GetBottom())
                    row = i;
            }
        const int column = p.x >= m_pSettings->GetColumnWidth(0) ? 1 : 0;
        // A click on the cell already being edited is ignored, so the text typed so far and the
        // caret are left alone.
        if (row == wxNOT_FOUND || column != 1 || (m_Editing && row == m_EditedRow))
            return;
        wxRect cell;
        if (!m_pSettings->GetSubItemRect(row, 1, cell))
            return;
        m_EditedRow = static_cast<int>(row);
        m_Editing = true;
        ShowWarning(false);
        m_pEditor->SetSize(cell);
        // ChangeValue sends no text event, so loading the cell's text into the editor does not
        // store it as an edit.
        m_pEditor->ChangeValue(m_pSettings->GetItemText(row, 1));
        m_pEditor->Show();
        m_pEditor->SetFocus();
        m_pEditor->SelectAll();
    }

    // Does nothing when no edit is open, so the delayed call after a lost focus and the page
    // change can both end here. The refill shows the stored values again, which drops any text
    // that was refused.
    void CloseEditor()
    {
        if (!m_Editing)
            return;
        m_pEditor->Hide();
        m_Editing = false;
        m_pTool->FillSettings();
    }

    void ShowWarning(bool warning)
    {
        m_Warning = warning;
        m_pEditor->SetForegroundColour(warning ? wxColour(255, 0, 0) : m_Normal[0]);
        m_pEditor->SetBackgroundColour(warning ? wxColour(255, 220, 220) : m_Normal[1]);
        m_pEditor->Refresh();
    }

    bool SettingsShowing() const { return m_pTabs->GetSelection() == 1; }
    // Closes the editor by hand because ChangeSelection sends no page event. It does not refill
    // the settings; Show does that afterwards.
    void SelectToolsTab()
    {
        m_pTabs->ChangeSelection(0);
        m_pEditor->Hide();
        m_Editing = false;
    }
    void SelectInList(int tool) { m_pTools->SetSelection(tool); }

  private:
    CHfTool_dlg* m_pTool;
    wxNotebook* m_pTabs = nullptr;
    wxListBox* m_pTools = nullptr;
    wxListCtrl* m_pSettings = nullptr;
    wxTextCtrl* m_pEditor = nullptr;
    // Index 0 is the normal text colour, index 1 the normal background.
    wxColour m_Normal[2];
    // The settings row that typed text is stored to, or -1. CloseEditor leaves it set, which is
    // why the text handler also tests m_Editing.
    int m_EditedRow = -1;
    bool m_Editing = false;
    bool m_Warning = false;
};

// Both pointers are kept without ownership, and the palette is not built until the first Show.
CHfTool_dlg::CHfTool_dlg(CTessaronWnd* wnd, CtLandscape* landscape) : m_pWnd(wnd), m_pLandscape(landscape) {}

CTessaronInputTool& CHfTool_dlg::Input()
{
    return m_pWnd->Input();
}

CHfTool_dlg::~CHfTool_dlg()
{
    if (m_pQuadric)
        gluDeleteQuadric(static_cast<GLUquadric*>(m_pQuadric));
    // Deleted at once: the plug-in's code may be unloaded before idle time.
    delete m_pPalette;
}

// The palette is built once and reused. Each real opening starts on the tools tab, whereas a call
// while it is shown leaves the tab and any open edit alone.
bool CHfTool_dlg::Show()
{
    if (m_Shown)
        return true;
    if (!m_pPalette)
        m_pPalette = new HfToolPalette(this);
    m_pPalette->SelectToolsTab();
    m_pPalette->Show();
    m_pPalette->Layout2();
    m_Shown = true;
    FillSettings();
    return true;
}

bool CHfTool_dlg::Hide()
{
    if (!m_Shown)
        return true;
    if (m_pPalette)
        m_pPalette->Hide();
    m_Shown = false;
    // Dropping the anchor abandons a ramp in progress: OnBrushEnd does nothing without one.
    m_Anchored = false;
    // Only mode 2 is put back to 0; if some other mode is active it is left as it is.
    if (Input().GetMouseMode() == 2)
        Input().SetMouseMode(0);
    if (m_pQuadric)
    {
        gluDeleteQuadric(static_cast<GLUquadric*>(m_pQuadric));
        // Cleared so that the destructor does not free it a second time; RenderSphere makes a new
        // one when it needs it.
        m_pQuadric = nullptr;
    }
    return true;
}

// A number outside the tool range is ignored and the current tool stays. Without a palette it is
// enough to set CurrentTool, as the palette's constructor selects that tool in its list.
void CHfTool_dlg::SelectTool(int tool)
{
    if (tool < 0 || tool >= HF_TOOL_COUNT)
        return;
    if (m_pPalette)
    {
        m_pPalette->SelectInList(tool);
        // Selecting in the list from code sends no event, so the choice is carried out by this
        // call.
        m_pPalette->ToolChosen();
    }
    else
        CurrentTool = tool;
}

void CHfTool_dlg::FillSettings()
{
    // The radius is passed separately because it belongs to the input tool and not to Params.
    if (m_pPalette)
        m_pPalette->Fill(SettingsRows(CurrentTool, Params, Input().BrushRadius()));
}

// StoreSetting gets the radius as a local that it may change, and the local is then written back
// to the input tool. The return value is inverted: true means the text was not stored and a
// warning is due.
bool CHfTool_dlg::OnEditText(int row, const std::string& text)
{
    int radius = Input().BrushRadius();
    const StoreResult result = StoreSetting(CurrentTool, row, text, Params, radius);
    Input().SetBrushRadius(radius);
    return result != StoreResult::Stored;
}

// Keeps the displayed radius current, but only while the settings tab is in front; switching to
// that tab refills it anyway.
void CHfTool_dlg::OnMouseWheel()
{
    if (m_pPalette && m_pPalette->SettingsShowing())
        FillSettings();
}

// --- strokes -------------------------------------------------------------------------------------

bool CHfTool_dlg::OnBrushStart()
{
    if (m_Anchored)
        return true;
    // The position is worked out again here, so the anchor is where the stroke begins and not
    // where the cursor was last computed.
    Input().CalcCursorMapPos();
    if (!Input().IsCursorValid())
        return true;
    const int x = static_cast<int>(Input().CursorPos()[0]), y = static_cast<int>(Input().CursorPos()[1]);
    float h = 0.0f;
    // These two start from the ground under the cursor and set no anchor where its height is
    // unknown. HF_LEVEL_AT starts from the target height, multiplied by the vertical scale so that
    // the anchor is in the same units as GetAltitude.
    if (CurrentTool == HF_BULLDOZER || CurrentTool == HF_LEVELLER)
    {
        if (!m_pLandscape->GetAltitude(x, y, h))
            return true;
    }
    else if (CurrentTool == HF_LEVEL_AT)
        h = static_cast<float>(Params.TargetHeight * m_pLandscape->GetVertScale());
    else
        return true;
    m_AnchorX = x;
    m_AnchorY = y;
    m_AnchorHeight = h;
    m_Anchored = true;
    return true;
}

bool CHfTool_dlg::OnBrushEnd()
{
    if (!m_Anchored)
        return false;
    // Cleared ahead of the checks, so whichever way the function leaves, this ramp is over.
    m_Anchored = false;
    Input().CalcCursorMapPos();
    const int ex = static_cast<int>(Input().CursorPos()[0]), ey = static_cast<int>(Input().CursorPos()[1]);
    // A stroke that ends on the pixel where it began has no direction and makes no ramp.
    if (ex == m_AnchorX && ey == m_AnchorY)
        return true;
    const double v = m_pLandscape->GetVertScale();
    float e = 0.0f;
    // The far end is the ground at the cursor for the bulldozer, the anchor's own height for the
    // leveller and the target height for HF_LEVEL_AT.
    if (CurrentTool == HF_BULLDOZER)
    {
        if (!Input().IsCursorValid() || !m_pLandscape->GetAltitude(ex, ey, e))
            return true;
    }
    else if (CurrentTool == HF_LEVELLER)
        e = m_AnchorHeight;
    else if (CurrentTool == HF_LEVEL_AT)
        e = static_cast<float>(Params.TargetHeight * v);
    else
        return true;
    // Back from scaled heights to map units, in which VertOffset is added: anchor 50, scale 2 and
    // offset 3 give 28.
    const double alt1 = m_AnchorHeight / v + Params.VertOffset;
    const double alt2 = e / v + Params.VertOffset;
    const int r = Input().BrushRadius();
    const int w = static_cast<int>(r + Params.EdgeWidth);
    const int width = m_pLandscape->GetMapWidth(), height = m_pLandscape->GetMapHeight();
    // The box around both ends, widened by radius plus edge and cut to the map. With ends at x 10
    // and 200 and w 20 it runs from 0 to 220 on a map wide enough.
    const int x0 = std::max(0, std::min(m_AnchorX, ex) - w), x1 = std::min(width - 1, std::max(m_AnchorX, ex) + w);
    const int y0 = std::max(0, std::min(m_AnchorY, ey) - w), y1 = std::min(height - 1, std::max(m_AnchorY, ey) + w);
    // Lives until the function returns, so it spans both the recording and the script.
    LiftBusy lift(m_pLandscape->HeightfieldMap());
    // The area has to be recorded before the script changes it; if that fails the ramp is not
    // made.
    if (!qbackup_EditRecord_AddMapArea(x0, y0, x1, y1))
        return qelReportFailure("CHfTool_dlg::OnBrushEnd", "call to qbackup_EditRecord_AddMapArea failed!");
    qscript_Execute("qs",
                          RampScript(CurrentTool, m_AnchorX, m_AnchorY, alt1, ex, ey, alt2, r, Params).c_str(),
                          nullptr);
    MarkPatches(x0, y0, x1, y1);
    return true;
}

bool CHfTool_dlg::ApplyBrush()
{
    // HF_POINT_GRAB may run without a valid cursor because it works at the stroke's start
    // position.
    if (!m_pLandscape || !m_pLandscape->IsInitialised() || (!Input().IsCursorValid() && CurrentTool != HF_POINT_GRAB))
        return false;
    // A scale of zero or less is replaced by 1, as heights are divided by it below.
    const double v = m_pLandscape->GetVertScale() > 0.0 ? m_pLandscape->GetVertScale() : 1.0;
    const double h = 1.0 / v;
    const int r = Input().BrushRadius();
    int x = static_cast<int>(Input().CursorPos()[0]), y = static_cast<int>(Input().CursorPos()[1]);
    const double zm = Input().CursorPos()[2] / v;
    double amount = 0.0;
    if (CurrentTool == HF_RAISE || CurrentTool == HF_LOWER)
        amount = PeakAmount(CurrentTool, r, h, Params.Strength, m_pWnd->Painter().FrameRate());
    if (CurrentTool == HF_POINT_GRAB)
    {
        int dx = 0, dy = 0;
        Input().PointerTravel(dx, dy);
        // Without an active stroke the travel counts as zero, so the tool leaves below without a
        // change.
        if (!Input().IsStrokeActive())
            dy = 0;
        // The brush stays where the stroke began while the pointer moves away; from here on x and
        // y are that place.
        Input().HoldCursorAtStrokeStart();
        x = static_cast<int>(Input().StrokeStartPos()[0]);
        y = static_cast<int>(Input().StrokeStartPos()[1]);
        if (dy == 0)
            return true;
        // A negative dy gives a positive amount. With dy -20 and scale 2, h is 0.5 and the amount
        // is 20 * 0.5 / 10 = 1.
        amount = -dy * h / 10.0;
    }
    // Ramp tools change nothing during the stroke; OnBrushEnd does their work.
    if (IsRampTool(CurrentTool))
        return true;
    // The area goes into the stroke's edit record before it changes; a
    // change the record could not take would not be undone, so it is not
    // made.
    const int u = CurrentTool == HF_AVALANCHE ? r + Params.RunLength : r;
    LiftBusy lift(m_pLandscape->HeightfieldMap());
    if (!qbackup_EditRecord_AddMapArea(x - u, y - u, x + u, y + u))
        return false;
    bool changed = false;
    // The subtraction yields WriteDisc's mode 0, 1 or 2, so the three tool constants must stay
    // consecutive and in this order.
    if (CurrentTool == HF_SET_TO || CurrentTool == HF_RAISE_TO || CurrentTool == HF_LOWER_TO)
        changed = WriteDisc(x, y, r, static_cast<float>(Params.TargetHeight), CurrentTool - HF_SET_TO);
    else
    {
        // The shared map is created before the script and released after it, so it exists while
        // the script runs.
        qelVar peak = qvar_CreateShared(qVarID_map, "Tessaron.PeakMap");
        changed = qscript_Execute("qs", BrushScript(CurrentTool, x, y, r, zm, amount, Params, h).c_str(), nullptr);
        if (peak)
            qvar_Delete(&peak);
    }
    if (changed)
    {
        MarkPatches(x - r, y - r, x + r, y + r);
        qmap_SetFlag(m_pLandscape->HeightfieldMap(), 5, true);
    }
    return changed;
}

// Writes one height into a disc of pixels. Mode 0 sets it everywhere, mode 1 only where it raises
// the ground and mode 2 only where it lowers it. Returns true if at least one pixel was written.
bool CHfTool_dlg::WriteDisc(int x, int y, int r, float height, int mode)
{
    int dx = 0, dy = 0;
    Input().PointerTravel(dx, dy);
    const double moved = std::hypot(dx, dy);
    // Nothing is written until the pointer has travelled 10 units: (6, 7) is about 9.2 and is cut
    // to 9, while (6, 8) is exactly 10 and passes.
    if (static_cast<int>(moved) < 10)
        return false;
    qelVar map = m_pLandscape->HeightfieldMap();
    int x0 = x - r, x1 = x + r, y0 = y - r, y1 = y + r;
    // Only a map that does not wrap is clipped to its edges. On a wrapping map the coordinates go
    // to the host as they are, even beyond the edge.
    if (!qmap_GetWrapFlag(map))
    {
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(qmap_GetWidth(map) - 1, x1);
        y1 = std::min(qmap_GetHeight(map) - 1, y1);
    }
    bool changed = false;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
        {
            // The distance is cut to a whole number before the comparison. For radius 5 the offset
            // (4, 4), about 5.66, is inside, and (5, 4), about 6.4, is outside.
            if (static_cast<int>(std::hypot(px - x, py - y)) > r)
                continue;
            float current = 0.0f;
            if (!qmap_GetPixel(map, px, py, &current))
                continue;
            // SetPixel stands before "|| changed" because the other way round the short circuit
            // would skip all writes after the first successful one.
            if (mode == 0 || (mode == 1 && height > current) || (mode == 2 && height < current))
                changed = qmap_SetPixel(map, px, py, &height) || changed;
        }
    return changed;
}

// Flags the patches under a map rectangle as having outdated variance. PatchRange turns pixels
// into patch numbers; its end column and row are exclusive, and a missing patch is skipped.
void CHfTool_dlg::MarkPatches(int x0, int y0, int x1, int y1)
{
    CtHeightfield& hf = m_pLandscape->Heightfield();
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    PatchRange(x0, y0, x1, y1, m_pLandscape->PatchSize, hf.PatchColumns(), hf.PatchRows(), c0, c1, r0, r1);
    for (int row = r0; row < r1; ++row)
        for (int column = c0; column < c1; ++column)
            if (CtRoamPatch* patch = hf.GetPatch(column, row))
                patch->SetVarianceDirty(true);
}

// --- drawing -------------------------------------------------------------------------------------

void CHfTool_dlg::DrawGroundCircle(float x, float y, float r)
{
    const int n = ShapeVertices(r);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * 3.14159265 * i / n;
        const float px = x + static_cast<float>(r * std::cos(a)), py = y + static_cast<float>(r * std::sin(a));
        // Each vertex takes the ground height below it, so the ring follows the terrain. Where
        // that height is not available it stays 0.
        float z = 0.0f;
        m_pLandscape->GetAltitude(static_cast<int>(px), static_cast<int>(py), z);
        glVertex3f(px, py, z);
    }
    glEnd();
}

// A flat, translucent disc at one height. It sets blending and colour itself and switches blending
// off at the end, so the caller must restore any state it wants back.
void CHfTool_dlg::DrawDisc(float x, float y, float z, float r)
{
    const int n = ShapeVertices(r);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, 0.2f);
    glBegin(GL_POLYGON);
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * 3.14159265 * i / n;
        glVertex3f(x + static_cast<float>(r * std::cos(a)), y + static_cast<float>(r * std::sin(a)), z);
    }
    glEnd();
    glDisable(GL_BLEND);
}

bool CHfTool_dlg::RenderSphere(float x, float y, float r)
{
    float z = 0.0f;
    if (!m_pLandscape->GetAltitude(static_cast<int>(x), static_cast<int>(y), z))
        return false;
    // Made at the first draw and then reused until Hide or the destructor frees it.
    if (!m_pQuadric)
    {
        m_pQuadric = gluNewQuadric();
        if (!m_pQuadric)
            return false;
        gluQuadricDrawStyle(static_cast<GLUquadric*>(m_pQuadric), GLU_LINE);
    }
    // Blending, colour and the switches changed here are put back by glPopAttrib, so the shapes
    // drawn after the sphere are unaffected.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0.0f, 1.0f, 1.0f, 0.2f);
    glPushMatrix();
    glTranslatef(x, y, z);
    const int parts = r < 32.0f ? 16 : 32;
    gluSphere(static_cast<GLUquadric*>(m_pQuadric), r, parts, parts);
    glPopMatrix();
    glPopAttrib();
    return true;
}

void CHfTool_dlg::DrawRampPreview()
{
    const double v = m_pLandscape->GetVertScale();
    // The same choice of end height as in OnBrushEnd, taken from the live cursor because the
    // stroke is still going on.
    const float cz = CurrentTool == HF_BULLDOZER ? Input().CursorPos()[2]
                     : CurrentTool == HF_LEVELLER ? m_AnchorHeight
                                                   : static_cast<float>(Params.TargetHeight * v);
    const Vec3d a{static_cast<double>(m_AnchorX), static_cast<double>(m_AnchorY), m_AnchorHeight};
    const Vec3d c{Input().CursorPos()[0], Input().CursorPos()[1], cz};
    const Vec3d d{c.x - a.x, c.y - a.y, c.z - a.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With both ends in one place there is no direction, and the division below would be by zero.
    if (length <= 0.0)
        return;
    const Vec3d dir{d.x / length, d.y / length, d.z / length};
    // direction × (0, 0, 1), normalised, times the radius
    Vec3d side{dir.y, -dir.x, 0.0};
    const double sl = std::hypot(side.x, side.y);
    // The same guard for a ramp that goes straight up or down: it has no sideways direction.
    if (sl <= 0.0)
        return;
    const double r = Input().BrushRadius();
    side = {side.x / sl * r, side.y / sl * r, 0.0};
    const auto vertex = [](const Vec3d& p) { glVertex3d(p.x, p.y, p.z); };
    // The ramp's band between its two ends.
    const auto band = [&] {
        vertex({a.x + side.x, a.y + side.y, a.z});
        vertex({a.x - side.x, a.y - side.y, a.z});
        vertex({c.x - side.x, c.y - side.y, c.z});
        vertex({c.x + side.x, c.y + side.y, c.z});
    };
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    glBegin(GL_LINE_LOOP);
    band();
    glEnd();
    // Samples lie at least 1 apart and number about 100 at most: length 500 gives step 5 and 101
    // samples, length 50 gives step 1 and 51.
    const double step = std::max(1.0, length / 100.0);
    const int n = static_cast<int>(length / step) + 1;
    for (const double sign : {1.0, -1.0})
    {
        std::vector<Vec3d> samples, ground;
        for (int i = 0; i < n; ++i)
        {
            const Vec3d s{a.x + i * step * dir.x + sign * side.x, a.y + i * step * dir.y + sign * side.y,
                          a.z + i * step * dir.z};
            float h = 0.0f;
            const bool known = m_pLandscape->GetAltitude(static_cast<int>(s.x), static_cast<int>(s.y), h);
            samples.push_back(s);
            // The small lift keeps the line from being hidden in the surface it follows.
            ground.push_back({s.x, s.y, known ? h + 0.3 : 0.0});
        }
        // Blue where the ramp's edge lies above the ground, so ground would be added, and red
        // where it lies at or below it.
        const auto colour = [&](size_t i) {
            if (samples[i].z > ground[i].z)
                glColor3f(0.0f, 0.0f, 1.0f);
            else
                glColor3f(1.0f, 0.0f, 0.0f);
        };
        glBegin(GL_LINE_STRIP);
        for (size_t i = 0; i < ground.size(); ++i)
        {
            colour(i);
            vertex(ground[i]);
        }
        glEnd();
        // Uprights from the ground to the ramp's edge show how far the height would change at each
        // sample.
        glBegin(GL_LINES);
        for (size_t i = 0; i < ground.size(); ++i)
        {
            colour(i);
            vertex(ground[i]);
            vertex(samples[i]);
        }
        glEnd();
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
    glBegin(GL_QUADS);
    band();
    glEnd();
    glDisable(GL_BLEND);
}

bool CHfTool_dlg::RenderTool()
{
    // Without a valid cursor there is nothing to draw, which still counts as success.
    // HF_POINT_GRAB is let through, as in ApplyBrush.
    if (!m_pLandscape || (!Input().IsCursorValid() && CurrentTool != HF_POINT_GRAB))
        return true;
    // Saves the state that the drawing functions below change; the matching pop at the end
    // restores it.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    const float x = Input().CursorPos()[0], y = Input().CursorPos()[1], z = Input().CursorPos()[2];
    const float r = static_cast<float>(Input().BrushRadius());
    const float v = static_cast<float>(m_pLandscape->GetVertScale());
    const bool wire = m_pLandscape->GetRenderMode() == RENDER_WIREFRAME;
    // The brush shape is left out for HF_CLIFFS, which has its own pair of levels, and for an
    // anchored ramp, which shows its preview instead.
    if (CurrentTool != HF_CLIFFS && !(IsRampTool(CurrentTool) && m_Anchored))
    {
        if (wire)
            DrawGroundCircle(x, y, r);
        else
            RenderSphere(x, y, r);
    }
    if (CurrentTool == HF_SET_TO || CurrentTool == HF_RAISE_TO || CurrentTool == HF_LOWER_TO)
        DrawDisc(x, y, static_cast<float>(Params.TargetHeight) * v, r);
    if (CurrentTool == HF_CLIFFS)
    {
        // The range is cut to a whole number and halved to either side of the cursor: 25.7 becomes
        // 12.5, and with scale 2 the levels lie 25 above and below z.
        const float c = static_cast<float>(static_cast<int>(Params.AltRange)) / 2.0f;
        for (const float level : {z + c * v, z - c * v})
        {
            if (!wire)
            {
                DrawDisc(x, y, level, r);
                continue;
            }
            const int n = ShapeVertices(r);
            glBegin(GL_LINE_LOOP);
            for (int i = 0; i < n; ++i)
            {
                const double a = 2.0 * 3.14159265 * i / n;
                const float px = x + static_cast<float>(r * std::cos(a)), py = y + static_cast<float>(r * std::sin(a));
                float ground = 0.0f;
                // Parts of the ring that lie under the ground are drawn grey and the rest white.
                // An unknown ground height counts as not above.
                const bool above = m_pLandscape->GetAltitude(static_cast<int>(px), static_cast<int>(py), ground) &&
                                   ground > level;
                if (above)
                    glColor3f(0.3f, 0.3f, 0.3f);
                else
                    glColor3f(1.0f, 1.0f, 1.0f);
                glVertex3f(px, py, level);
            }
            glEnd();
        }
    }
    if (IsRampTool(CurrentTool) && m_Anchored)
        DrawRampPreview();
    glPopAttrib();
    return true;
}
