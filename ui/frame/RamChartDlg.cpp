/*
 * Samples memory figures on a timer and shows them as a chart and a property list in a modeless
 * window. The window is built hidden at the first show; showing starts the sample buffer and then
 * the timer, and hiding stops both. A timer event stores one sample first, because the chart and
 * the list are then filled from the stored data. The chart is rendered into a bitmap, and painting
 * copies that bitmap or renders it again when the panel's size has changed. Window events reach
 * the object through a shared self pointer that the destructor clears.
 */
#include "ui/frame/RamChartDlg.h"

#include <algorithm>
#include <string>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/PerfMon.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/program/ProgramObjects.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/OwnedWindow.h"

using namespace platform::gui;

namespace
{
// Dialog units: the chart starts one unit right of the list and 104 + 256 fills the template's
// width of 360. LayoutControls makes the same split in pixels from kListWidthDlu, so that constant
// must match the list's width here.
const DlgControl kControls[] = {
    {CRamChart_dlg::IDC_HIDDEN_EDIT, DlgCtl::Edit, "", 0, 0, 10, 10, DS_HIDDEN},
    {CRamChart_dlg::IDC_PROPERTIES, DlgCtl::ListView, nullptr, 0, 0, 103, 160, DS_DISABLED},
    {CRamChart_dlg::IDC_CHART, DlgCtl::Custom, nullptr, 104, 0, 256, 160},
};
constexpr int kListWidthDlu = 103;
const wxColour kGridColour(0, 25, 51);    // colour key 72
const wxColour kLabelColour(102, 204, 0); // colour key 118
const wxColour kAvailColour(255, 255, 255);
const wxColour kWorkingSetColour(0, 255, 0);
const wxColour kPagedColour(255, 80, 0);
const wxColour kRamColour(255, 240, 0);
} // namespace

CRamFigures ReadRamFigures()
{
    CRamFigures f;
    f.RamMaps = GetGlobalMemCounter(1);
    f.PagedMaps = GetGlobalMemCounter(2);
    f.WorkingSet = perfmon_GetWorkingSetSize();
    f.AvailPhys = perfmon_GetAvailPhys();
    f.TotalPhys = perfmon_GetTotalPhys();
    f.TotalVirtual = perfmon_GetTotalVirtual();
    f.AvailVirtual = perfmon_GetAvailVirtual();
    f.CommitTotal = perfmon_GetCommitTotal();
    f.ProcLoad = static_cast<int>(perfmon_GetProcMemoryLoad());
    f.SysLoad = static_cast<int>(perfmon_GetMemoryLoad());
    return f;
}

// Makes no window; that waits for the first ShowWnd. The figure source is set here so that
// SetFigureSource can replace it before any sample is taken.
CRamChart_dlg::CRamChart_dlg(wxWindow* parent) : m_Parent(parent), m_Source(&ReadRamFigures) {}

// The shared pointer is cleared before the window is ended, so events that arrive during the
// teardown no longer find the address of an object being destroyed.
CRamChart_dlg::~CRamChart_dlg()
{
    *m_Self = nullptr;
    EndModelessDialog(m_Wnd, m_Timer);
}

// On failure m_Wnd stays null, which ShowWnd tests after the call. The window is left hidden, so
// the caller decides when it appears and when sampling begins.
void CRamChart_dlg::Create()
{
    const DlgTemplate tmpl{"RAM chart", 360, 160, DF_RESIZABLE, kControls, std::size(kControls)};
    wxDialog* wnd = BuildOwnedWindow(m_Parent, tmpl, "CRamChart_dlg::ShowWnd");
    if (!wnd)
        return;
    m_Wnd = wnd;
    m_Created = true;
    m_List = GetDlgItemAs<wxListCtrl>(wnd, IDC_PROPERTIES);
    if (m_List)
    {
        m_List->SetWindowStyleFlag(m_List->GetWindowStyleFlag() | wxLC_NO_HEADER);
        const int column = wnd->ConvertDialogToPixels(wxSize(50, 0)).x;
        m_List->InsertColumn(0, "Property", wxLIST_FORMAT_LEFT, column);
        m_List->InsertColumn(1, "Value", wxLIST_FORMAT_CENTRE, column);
        // The rows and their names are inserted once; UpdateProperties later fills column 1 by row
        // number. Names and values must therefore stay in the same order.
        const auto& names = RamChart_PropertyNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            m_List->InsertItem(static_cast<long>(i), wxString::FromUTF8(names[i]));
    }
    m_Chart = GetDlgItemAs<wxPanel>(wnd, IDC_CHART);
    // With this style the system does not erase the panel before a paint event. The bitmap covers
    // the whole panel, so nothing flickers between two frames.
    if (m_Chart)
        m_Chart->SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The dialog is the timer's event owner, which is why the timer event is bound on the dialog
    // below.
    m_Timer = std::make_unique<wxTimer>(wnd);

    const auto with = OwnerCall(m_Self);
    wnd->Bind(wxEVT_TIMER, [with](wxTimerEvent&) { with([](CRamChart_dlg& d) { d.OnTimer(); }); });
    // Escape goes by the key hook below.
    BindHide(
        wnd, with, [](CRamChart_dlg& d) { d.HideWnd(); }, false);
    // Enter (the dialog's OK action) and Escape hide the window too.
    wnd->Bind(wxEVT_CHAR_HOOK,
              [with](wxKeyEvent& event)
              {
                  const int key = event.GetKeyCode();
                  // The handled keys are not skipped, so they get no further processing. The
                  // others must be skipped, or no character event would follow and OnChar would
                  // not see the "c".
                  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE)
                      with([](CRamChart_dlg& d) { d.HideWnd(); });
                  else
                      event.Skip();
              });
    wnd->Bind(wxEVT_SIZE,
              [with](wxSizeEvent& event)
              {
                  // This is the size of the whole window and serves the minimum-size test only;
                  // LayoutControls reads the client size itself.
                  const wxSize size = event.GetSize();
                  with([&](CRamChart_dlg& d) { d.OnSize(size.x, size.y); });
              });
    const auto onChar = [with](wxKeyEvent& event)
    {
        // Keys without a character give WXK_NONE and fall back to the key code. A plain "c"
        // arrives as 99, while Shift+C arrives as 67 and is ignored by OnChar.
        const int code =
            event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
        with([code](CRamChart_dlg& d) { d.OnChar(code); });
        event.Skip();
    };
    // Key events do not travel up to the parent window, so the chart, which gets the focus in
    // ShowWnd, needs the same handler as the dialog.
    wnd->Bind(wxEVT_CHAR, onChar);
    if (m_Chart)
    {
        m_Chart->Bind(wxEVT_CHAR, onChar);
        m_Chart->Bind(wxEVT_PAINT,
                      [with](wxPaintEvent& event)
                      {
                          auto* panel = static_cast<wxWindow*>(event.GetEventObject());
                          // A paint handler must create its paint DC even when nothing is drawn,
                          // or the area can stay invalid and be painted again and again. It
                          // therefore stands outside the guarded call.
                          wxPaintDC dc(panel);
                          with(
                              [&](CRamChart_dlg& d)
                              {
                                  const wxSize size = panel->GetClientSize();
                                  // After a resize the bitmap can be out of date before the next
                                  // timer event; it is then rendered again from the samples
                                  // already held.
                                  if (!d.m_Frame.IsOk() || d.m_Frame.GetWidth() != size.x ||
                                      d.m_Frame.GetHeight() != size.y)
                                      d.RenderFrame(size.x, size.y);
                                  if (d.m_Frame.IsOk())
                                      dc.DrawBitmap(d.m_Frame, 0, 0);
                              });
                      });
    }
    // Puts the object back into its unbuilt state. With m_Wnd null, the next ShowWnd builds a new
    // window, and Create replaces the old timer, which still names the old window as its owner.
    BindForget(wnd, with,
               [](CRamChart_dlg& d)
               {
                   if (d.m_Timer)
                       d.m_Timer->Stop();
                   d.m_Wnd = nullptr;
                   d.m_List = nullptr;
                   d.m_Chart = nullptr;
                   d.m_Shown = false;
                   d.m_Created = false;
                   d.m_Data.Stop();
               });
    wnd->Hide();
}

void CRamChart_dlg::ShowWnd()
{
    if (m_Shown)
        return;
    if (!m_Wnd)
        Create();
    if (!m_Wnd)
        return;
    // The setting is read at each opening, so a changed value takes effect the next time the
    // window is shown. If it cannot be read, the period used before stays.
    int period = 200;
    if (GetWndSetting(WNDCLASS_DIALOGS, 0, "RamChart.RefreshTime", VarID_int, &period, true, false))
        m_RefreshPeriod = period;
    m_Wnd->Show();
    // Must be set before LayoutControls, which returns at once while the window counts as hidden.
    m_Shown = true;
    m_Data.Start();
    LayoutControls();
    // Typed keys go to the chart ("c" runs the compactor).
    if (m_Chart)
        m_Chart->SetFocus();
    // A period of zero or less leaves the timer off: the window opens but takes no samples by
    // itself.
    if (m_RefreshPeriod > 0)
        m_Timer->Start(m_RefreshPeriod);
}

void CRamChart_dlg::HideWnd()
{
    if (!m_Shown)
        return;
    if (m_Timer)
        m_Timer->Stop();
    m_Shown = false;
    if (m_Wnd)
        m_Wnd->Hide();
    m_Data.Stop();
}

// Both sides must be under 100 for the layout to be skipped; a window of 90 by 300 is still laid
// out.
void CRamChart_dlg::OnSize(int width, int height)
{
    // A window squeezed below 100 by 100 pixels keeps its last layout.
    if (width < 100 && height < 100)
        return;
    if (m_Wnd)
        m_Wnd->Layout();
    LayoutControls();
}

// The list keeps its width and the chart takes the rest: with a client width of 700 and a list of
// 200 pixels, the chart starts at 201 and is 499 wide.
void CRamChart_dlg::LayoutControls()
{
    if (!m_Shown || !m_Wnd)
        return;
    const wxSize client = m_Wnd->GetClientSize();
    const int listWidth = m_Wnd->ConvertDialogToPixels(wxSize(kListWidthDlu, 0)).x;
    if (m_List)
        MoveWindow(m_List, 0, 0, listWidth, client.y);
    if (m_Chart)
        MoveWindow(m_Chart, listWidth + 1, 0, client.x - listWidth - 1, client.y);
}

void CRamChart_dlg::OnTimer()
{
    // Drops a timer event that was already waiting when the window was hidden.
    if (!m_Shown)
        return;
    m_Data.TakeSample(m_Source ? m_Source() : CRamFigures{}, m_RefreshPeriod);
    DrawChart();
    UpdateProperties();
}

void CRamChart_dlg::OnChar(int code)
{
    if (code != 'c')
        return;
    if (CMapGroup* pGroup = MapGroupOrNull())
        pGroup->Compactor.RunCompactor();
}

// The project is needed for the compactor's state; without one the whole list keeps its last
// values. The loop ends at the shorter of values and rows.
void CRamChart_dlg::UpdateProperties()
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!m_List || !pGroup)
        return;
    // The counters were read for this sample a moment ago.
    const CRamFigures& figures = m_Data.Current();
    const std::vector<std::string> values = RamChart_PropertyValues(figures, pGroup->Compactor.GetState());
    for (std::size_t i = 0; i < values.size() && static_cast<long>(i) < m_List->GetItemCount(); ++i)
        m_List->SetItem(static_cast<long>(i), 1, wxString::FromUTF8(values[i]));
}

void CRamChart_dlg::DrawChart()
{
    if (!m_Shown || !m_Chart)
        return;
    // The layout comes first so that the bitmap gets the panel's present size. Update then forces
    // the paint event at once instead of leaving it in the queue.
    LayoutControls();
    const wxSize size = m_Chart->GetClientSize();
    RenderFrame(size.x, size.y);
    m_Chart->Refresh(false);
    m_Chart->Update();
}

// Later drawing covers earlier drawing: grid, available memory, working set, paged maps, maps in
// memory, then the texts. The bitmap is reused until the size changes.
void CRamChart_dlg::RenderFrame(int W, int H)
{
    if (W <= 0 || H <= 0)
        return;
    if (!m_Frame.IsOk() || m_Frame.GetWidth() != W || m_Frame.GetHeight() != H)
    {
        m_Frame = wxBitmap(W, H, 24);
        if (!m_Frame.IsOk())
        {
            ReportError(FormatStr(
                "CRamChart_dlg::DrawChart error:\r\n - cannot create compatibile bitmap (%dx%d)", W, H));
            return;
        }
    }
    wxMemoryDC dc(m_Frame);
    if (!dc.IsOk())
    {
        ReportError("CRamChart_dlg::DrawChart error:\r\n - cannot create compatibile DC");
        return;
    }
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Without a running sample buffer the frame stays plain black.
    if (!m_Data.IsRunning())
        return;

    const double scale = static_cast<double>(m_Data.Scale());
    // Both in floating point: 1024 samples share a chart narrower than that.
    const double xStep = static_cast<double>(W) / CRamChartData::kCapacity;
    // A scale below 1 must not be divided by. Otherwise a height of 300 and a scale of 600 give
    // 0.5 pixels per unit, so a value of 400 lies at y = 100. Sample 0 is at the right edge and
    // higher indices go left.
    const double yFactor = scale < 1.0 ? 1.0 : H / scale;
    const auto X = [&](double j) { return W - static_cast<int>(j * xStep); };
    const auto Y = [&](double v) { return H - static_cast<int>(v * yFactor); };

    dc.SetPen(wxPen(kGridColour, 1));
    // A period below 1 would keep k from growing and the loop from ending. With a tick counter of
    // 5 and a period of 20, the lines stand at sample positions 5, 25, 45 and so on, and move left
    // as the counter grows.
    const int period = std::max(m_Data.GridPeriod(), 1);
    for (int k = m_Data.TickCounter(); X(k) >= 0; k += period)
        dc.DrawLine(X(k), 0, X(k), H);
    const double s = RamChart_HGridStep(m_Data.Scale());
    const int lines = s > 0.0 ? static_cast<int>(scale / s) : 0;
    for (int i = 1; i <= lines; ++i)
        dc.DrawLine(0, H - static_cast<int>(i * yFactor * s), W, H - static_cast<int>(i * yFactor * s));

    const int count = m_Data.SampleCount();
    const auto clamp = [scale](int64_t v) { return std::clamp(static_cast<double>(v), 0.0, scale); };
    // Available memory: a segment is drawn while either end is below the
    // top; above it the pen runs along the top edge unseen.
    dc.SetPen(wxPen(kAvailColour, 1));
    {
        wxPoint pen(X(0), Y(clamp(m_Data.Sample(CRamChartData::AVAIL_PHYS, 0))));
        for (int j = 1; j < count; ++j)
        {
            const double prev =
                std::max<double>(static_cast<double>(m_Data.Sample(CRamChartData::AVAIL_PHYS, j - 1)), 0.0);
            const double cur =
                std::max<double>(static_cast<double>(m_Data.Sample(CRamChartData::AVAIL_PHYS, j)), 0.0);
            // With a scale of 100 and samples of 120, 130 and 80, the first step only moves the
            // pen along the top; the second draws from the top edge down to 80.
            if (prev < scale || cur < scale)
            {
                const wxPoint next(X(j), Y(std::min(cur, scale)));
                dc.DrawLine(pen, next);
                pen = next;
            }
            else
                pen = wxPoint(X(j), Y(scale));
        }
    }
    for (const auto& [series, colour] : {std::pair{CRamChartData::WORKING_SET, kWorkingSetColour},
                                         std::pair{CRamChartData::PAGED_MAPS, kPagedColour}})
    {
        dc.SetPen(wxPen(colour, 1));
        for (int j = 1; j < count; ++j)
            dc.DrawLine(X(j - 1), Y(clamp(m_Data.Sample(series, j - 1))), X(j),
                        Y(clamp(m_Data.Sample(series, j))));
    }
    dc.SetPen(wxPen(kRamColour, 1));
    for (int j = 1; j < count; ++j)
    {
        const double prev = static_cast<double>(m_Data.Sample(CRamChartData::RAM_MAPS, j - 1));
        const double cur = static_cast<double>(m_Data.Sample(CRamChartData::RAM_MAPS, j));
        // Unlike the curves above, this one is not pressed against the top edge: a segment with
        // either end over the scale is left out.
        if (prev > scale || cur > scale)
            continue;
        dc.DrawLine(X(j - 1), Y(prev), X(j), Y(cur));
    }

    dc.SetFont(m_Wnd ? m_Wnd->GetFont() : *wxNORMAL_FONT);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(kLabelColour);
    for (int i = 1; i <= lines; ++i)
        dc.DrawText(wxString::FromUTF8(RamChart_AxisText(i * s)), 0, H - static_cast<int>(i * yFactor * s));

    // Spacing follows the font: a text height of 16 gives a right margin of 12 and a line gap of
    // 24, so the entries start at y = 16, 40, 64 and 88.
    const int h = dc.GetTextExtent("Maps (Paged)").y;
    const int right = W - (3 * h) / 4;
    const int gap = (3 * h) / 2;
    const struct
    {
        const char* Text;
        wxColour Colour;
    } legend[] = {{"Maps (Paged)", kPagedColour},
                  {"Maps (RAM)", kRamColour},
                  {"Working set", kWorkingSetColour},
                  {"Avail (Phys.)", kAvailColour}};
    int y = h;
    for (const auto& entry : legend)
    {
        dc.SetTextForeground(entry.Colour);
        dc.DrawText(entry.Text, right - dc.GetTextExtent(entry.Text).x, y);
        y += gap;
    }
}
