/*
 * Edits an altitude range held in m_State and keeps five text boxes and a plot in step with it.
 * AttachHF supplies the field and its range before DoModal, which builds the window once and
 * refills it for every showing. A typed value goes through the matching VertScale_ rule, which
 * works on m_State, and the other boxes are then rewritten from that state. The histogram comes
 * from the field's "Histogram" setting or from CalcHistogram; m_HasHistogram decides which boxes
 * accept typing and what the plot paints.
 */
#include "ui/view/CSetVertScale_HF_dlg.h"

#include <algorithm>
#include <iterator>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapExt.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/CBufferWrap.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

using namespace platform::gui;

namespace
{
const char* const kHistogramEmpty = "Histogram is empty!";
// Left, top, width and height in dialog units, in the same order as kPlotKeys; both arrays are
// walked with one index.
const int kPlotDefault[4] = {8, 8, 173, 61};
const char* const kPlotKeys[4] = {"VertScale.Plot.x0", "VertScale.Plot.y0", "VertScale.Plot.cx",
                                  "VertScale.Plot.cy"};

// The IDC_PLOT row only gives the panel its first place: OnInitDialog moves it to the rectangle
// from the settings.
const DlgControl kControls[] = {
    {CSetVertScale_HF_dlg::IDC_PLOT, DlgCtl::Custom, nullptr, 8, 8, 173, 61, DS_BORDER},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 190, 8, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 190, 26, 50, 14},
    {IDC_STATIC, DlgCtl::Static, "Min. alt. (m)", 8, 78, 70, 8},
    {CSetVertScale_HF_dlg::IDC_MINALT, DlgCtl::Edit, nullptr, 84, 76, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Max. alt. (m)", 8, 94, 70, 8},
    {CSetVertScale_HF_dlg::IDC_MAXALT, DlgCtl::Edit, nullptr, 84, 92, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::GroupBox, "Histogram operations", 4, 110, 240, 62},
    {IDC_STATIC, DlgCtl::Static, "Average altitude (m)", 10, 124, 72, 8},
    {CSetVertScale_HF_dlg::IDC_AVERAGE, DlgCtl::Edit, nullptr, 84, 122, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Altitude range (m)", 10, 140, 72, 8},
    {CSetVertScale_HF_dlg::IDC_RANGE, DlgCtl::Edit, nullptr, 84, 138, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "% above sea-level", 10, 156, 72, 8},
    {CSetVertScale_HF_dlg::IDC_PERCENT, DlgCtl::Edit, nullptr, 84, 154, 60, 12, DS_BORDER},
};

// Takes the height first, while wxSize wants the width first, hence the swap.
wxFont NarrowFont(int height, int width)
{
    wxFont font(wxSize(width, height), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT, false,
                "Arial Narrow");
    return font;
}

// DrawText places the top left corner, so the ascent (height less descent) is taken off the
// baseline. With a height of 15, a descent of 3 and a baseline of 50 the text starts at 38 and its
// letters stand on 50.
void TextCentred(wxDC& dc, const wxString& text, int x, int baseline)
{
    wxCoord w = 0, h = 0, descent = 0;
    dc.GetTextExtent(text, &w, &h, &descent);
    dc.DrawText(text, x - w / 2, baseline - (h - descent));
}
} // namespace

CSetVertScale_HF_dlg::CSetVertScale_HF_dlg(wxWindow* parent) : m_pParent(parent) {}

// All checks run before a member changes, so a refused field leaves the earlier one attached. The
// pointer is kept for CalcHistogram and DropHistogram, so the field has to outlive its use here.
bool CSetVertScale_HF_dlg::AttachHF(CMapWrap* hf)
{
    const char* const kOp = "CSetVertScale_HF_dlg::AttachHF";
    if (!hf)
        return ReportFailure(kOp, "Map handle is null");
    if (!hf->IsInitialised())
        return ReportFailure(kOp, "Map not initialised");
    float lo = 0.0f, hi = 0.0f;
    if (!hf->GetMinMaxAlt(&lo, &hi))
        return ReportFailure(kOp, "Cannot get min or max alt");
    m_pHF = hf;
    m_State = VertScaleState{};
    m_State.MinAlt = lo;
    m_State.MaxAlt = hi;
    m_HasHistogram = false;
    void* data = nullptr;
    // A missing, empty or non-float buffer is no error: the field is attached without a histogram,
    // and OnInitDialog then tries to calculate one.
    if (hf->GetSettings() && hf->GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data) && data)
    {
        const auto* buf = static_cast<const CBufferWrap*>(data);
        if (buf->nItems() > 0 && buf->ItemType() == VarID_float)
        {
            const auto* p = static_cast<const float*>(buf->GetPtr());
            // The values are copied, because DropHistogram may free the buffer they come from.
            TakeHistogram(std::vector<float>(p, p + buf->nItems()));
        }
    }
    VertScale_Recompute(m_State);
    return true;
}

// A histogram that the rules refuse is reported and dropped, from the state as well as from the
// field's settings, so a false answer leaves m_HasHistogram false.
bool CSetVertScale_HF_dlg::TakeHistogram(std::vector<float> histogram)
{
    if (!VertScale_SetHistogram(m_State, std::move(histogram)))
    {
        ReportError(kHistogramEmpty);
        DropHistogram();
        return false;
    }
    m_HasHistogram = true;
    return true;
}

void CSetVertScale_HF_dlg::DropHistogram()
{
    // The stored histogram is useless to later openings too.
    if (m_pHF && m_pHF->GetSettings())
    {
        void* data = nullptr;
        if (m_pHF->GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data) && data)
            static_cast<CBufferWrap*>(data)->Free();
    }
    // Both vectors and the flag go together, since OnPaintPlot tests only the flag before it looks
    // into them.
    m_State.Histogram.clear();
    m_State.Integral.clear();
    m_HasHistogram = false;
    // AttachHF can lead here before Build has made the panel.
    if (m_pPlot)
        m_pPlot->Refresh();
}

bool CSetVertScale_HF_dlg::Build()
{
    const DlgTemplate tmpl{
        "Change heightfield vertical range", 248, 178, DF_NONE, kControls, std::size(kControls)};
    if (!BuildDialog(this, m_pParent, tmpl))
        return false;
    m_pPlot = GetDlgItem(this, IDC_PLOT);
    // The paint handler fills the whole panel itself, so the system need not erase the background
    // first, which would flicker.
    m_pPlot->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pPlot->Bind(wxEVT_PAINT, &CSetVertScale_HF_dlg::OnPaintPlot, this);
    m_pPlot->Bind(wxEVT_LEFT_DOWN, &CSetVertScale_HF_dlg::OnPlotDown, this);
    // All five boxes share one handler, which tells them apart by the event's id.
    for (int id : {IDC_MINALT, IDC_MAXALT, IDC_AVERAGE, IDC_RANGE, IDC_PERCENT})
        GetDlgItem(this, id)->Bind(wxEVT_TEXT, &CSetVertScale_HF_dlg::OnEditChange, this);
    return true;
}

// The window is built once, but OnInitDialog runs on each call, so a field attached between two
// showings appears. Cancel does not undo edits in m_State; the range counts only after IDOK.
int CSetVertScale_HF_dlg::DoModal()
{
    if (!GetHandle() && !Build())
        return platform::IDCANCEL;
    OnInitDialog();
    return RunModal(*this);
}

void CSetVertScale_HF_dlg::OnInitDialog()
{
    int rect[4];
    for (int i = 0; i < 4; ++i)
    {
        // The default goes in before the setting is read into the same element.
        rect[i] = kPlotDefault[i];
        GetWndSetting(WNDCLASS_DIALOGS, -1, kPlotKeys[i], VarID_int, &rect[i], true, false);
    }
    int px = 0, py = 0, pcx = 0, pcy = 0;
    // The rectangle is in dialog units like the template, so it is converted before the panel is
    // moved in pixels.
    DlgRectToPixels(this, rect[0], rect[1], rect[2], rect[3], px, py, pcx, pcy);
    MoveWindow(m_pPlot, px, py, pcx, pcy);
    SetEditsWritable();
    if (!m_HasHistogram)
        CalcHistogram();
    ShowTexts(true, true, true, true, true);
}

// Average, range and percentage can be typed only with a histogram. The two ends stay writable
// without one.
void CSetVertScale_HF_dlg::SetEditsWritable()
{
    for (int id : {IDC_AVERAGE, IDC_RANGE, IDC_PERCENT})
        if (auto* edit = GetDlgItemAs<wxTextCtrl>(this, id))
            edit->SetEditable(m_HasHistogram);
}

// Every failure is reported with its own reason and then falls through to the common refresh at
// the end, so the window shows the outcome either way. It also works before the window exists.
bool CSetVertScale_HF_dlg::CalcHistogram()
{
    const char* const kOp = "CSetVertScale_HF_dlg::CalcHistogram";
    bool ok = false;
    if (!m_pHF)
        ReportFailure(kOp, "pHF is NULL");
    else if (!m_pHF->IsInitialised())
        ReportFailure(kOp, "Heightfield not initialised");
    else
    {
        int bins = 0, step = 0;
        // The cast comes before the multiplication, so a field of 50000 by 50000 gives 2500000000
        // cells instead of overflowing a 32-bit int.
        VertScale_HistogramSize(static_cast<long long>(m_pHF->GetWidth()) * m_pHF->GetHeight(), bins, step);
        void* data = nullptr;
        // The calculation leaves its result in the field's "Histogram" setting, from which it is
        // read back below.
        if (!mxHF_CalcHistogram(m_pHF, bins, step, true))
            ReportFailure(kOp, "MakeHistogram returned FALSE");
        else if (!m_pHF->GetSettings() ||
                 !m_pHF->GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data) || !data)
            ReportFailure(kOp, "Cannot retrieve histogram");
        else if (static_cast<CBufferWrap*>(data)->nItems() <= 0)
            ReportFailure(kOp, "Histogram not initialised");
        else
        {
            const auto* buf = static_cast<const CBufferWrap*>(data);
            const auto* p = static_cast<const float*>(buf->GetPtr());
            ok = TakeHistogram(std::vector<float>(p, p + buf->nItems()));
        }
    }
    if (GetHandle())
    {
        SetEditsWritable();
        ShowTexts(true, true, true, true, true);
        if (m_pPlot)
            m_pPlot->Refresh();
    }
    return ok;
}

// The flags name the boxes to rewrite. Callers normally leave out the box being typed in, so that
// its half-typed text and caret survive.
void CSetVertScale_HF_dlg::ShowTexts(bool min, bool max, bool avg, bool range, bool percent, bool percentHeld)
{
    // Setting a text can raise the same event as typing; while this flag is up OnEditChange
    // ignores it, or the boxes would keep changing each other.
    m_Filling = true;
    if (min)
        SetDlgItemText(this, IDC_MINALT, VertScale_FormatAlt(m_State.MinAlt));
    if (max)
        SetDlgItemText(this, IDC_MAXALT, VertScale_FormatAlt(m_State.MaxAlt));
    if (range)
        SetDlgItemText(this, IDC_RANGE, VertScale_FormatAlt(m_State.Range));
    if (avg)
        SetDlgItemText(this, IDC_AVERAGE, m_HasHistogram ? VertScale_FormatAlt(m_State.AvgAlt) : "N/A");
    if (percent)
        SetDlgItemText(this, IDC_PERCENT,
                       m_HasHistogram ? VertScale_FormatPercent(m_State.Percent, percentHeld) : "N/A");
    m_Filling = false;
}

// A rule that answers false leaves the other boxes as they are; the plot is repainted regardless.
void CSetVertScale_HF_dlg::OnEditChange(wxCommandEvent& event)
{
    if (m_Filling)
        return;
    const double value = VertScale_ReadNumber(GetDlgItemText(this, event.GetId()));
    bool held = false;
    switch (event.GetId())
    {
    case IDC_MINALT:
    case IDC_MAXALT:
        if (event.GetId() == IDC_MINALT ? VertScale_EditMin(m_State, value)
                                        : VertScale_EditMax(m_State, value))
            ShowTexts(false, false, true, true, true);
        break;
    case IDC_AVERAGE:
        if (VertScale_EditAverage(m_State, value))
            ShowTexts(true, true, false, false, true);
        break;
    case IDC_RANGE:
        // The average box is not rewritten here, just as an edit of the average leaves the range
        // box alone.
        if (VertScale_EditRange(m_State, value))
            ShowTexts(true, true, false, false, true);
        else if (value > 0.0 && m_State.MaxAlt == m_State.MinAlt)
            ShowTexts(false, false, false, true, false); // a flat field keeps its range
        break;
    case IDC_PERCENT:
        // held serves twice: it decides whether the percentage box is rewritten at all, and it is
        // passed on to the formatting of that text.
        if (VertScale_EditPercent(m_State, value, held))
            ShowTexts(true, true, true, false, held, held);
        break;
    default:
        break;
    }
    if (m_pPlot)
        m_pPlot->Refresh();
}

// Coordinates are relative to the panel, and its far edges count as inside. With a histogram the
// click switches the view; without one it calculates it.
void CSetVertScale_HF_dlg::ClickPlot(int x, int y)
{
    const wxSize size = m_pPlot ? m_pPlot->GetClientSize() : wxSize();
    if (x < 0 || y < 0 || x > size.x || y > size.y)
        return;
    if (m_HasHistogram)
        m_PlotMode = m_PlotMode == PLOT_HISTOGRAM ? PLOT_INTEGRAL : PLOT_HISTOGRAM;
    else
        CalcHistogram();
    if (m_pPlot)
        m_pPlot->Refresh();
}

void CSetVertScale_HF_dlg::OnPlotDown(wxMouseEvent& event)
{
    ClickPlot(event.GetX(), event.GetY());
}

void CSetVertScale_HF_dlg::OnPaintPlot(wxPaintEvent&)
{
    // A paint handler has to create this object even when it returns early, or the system keeps
    // asking for the repaint.
    wxPaintDC dc(m_pPlot);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = m_pPlot->GetClientSize();
    const int cx = size.x, cy = size.y;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (!m_HasHistogram)
    {
        dc.SetPen(wxPen(wxColour(200, 200, 200)));
        dc.DrawLine(0, 0, cx, cy);
        dc.DrawLine(0, cy, cx, 0);
        dc.SetFont(NarrowFont(15, 7));
        dc.SetTextForeground(wxColour(255, 0, 0));
        TextCentred(dc, "Click here to calculate histogram", cx / 2, cy / 2);
        return;
    }
    const int n = m_State.Bins();
    float largest = 0.0f;
    // The search starts at bin 1, so bin 0 does not set the scale and one huge first bin cannot
    // flatten the rest.
    for (int i = 1; i < n; ++i)
        largest = std::max(largest, m_State.Histogram[static_cast<size_t>(i)]);
    // Also guards the division by largest further down.
    if (n < 2 || !(largest > 0.0f))
    {
        ReportError(kHistogramEmpty);
        // Dropping repaints; this pass paints nothing more.
        CallAfter(
            [this]
            {
                // The flag must fall first, as the next two calls read it to lock the boxes and
                // show "N/A".
                DropHistogram();
                SetEditsWritable();
                ShowTexts(false, false, true, false, true);
            });
        return;
    }
    // Kept as a fraction so that rounding does not add up: 260 pixels over 100 bins give 2.6, and
    // bin 50 stands at 130.
    const double w = static_cast<double>(cx) / n;
    dc.SetPen(wxPen(wxColour(180, 180, 180)));
    for (int i = 1; i <= 4; ++i)
    {
        const int y = static_cast<int>(cy * 0.2 * i);
        dc.DrawLine(0, y, cx, y);
    }
    dc.SetPen(*wxBLACK_PEN);
    if (m_PlotMode == PLOT_HISTOGRAM)
        for (int i = 0; i < n; ++i)
        {
            const int x = static_cast<int>(i * w);
            // Bin 0 may exceed largest, so the top is clamped. With cy 60, largest 100 and a first
            // bin of 500 the sum gives -240, which becomes 0.
            const int top =
                std::max(0, static_cast<int>(cy - cy * m_State.Histogram[static_cast<size_t>(i)] / largest));
            dc.DrawLine(x, cy, x, top);
        }
    else
    {
        // The curve starts in the bottom left corner; an integral of 1 reaches the top edge.
        wxPoint prev(0, cy);
        for (int i = 0; i < n; ++i)
        {
            const wxPoint p(static_cast<int>(i * w),
                            static_cast<int>(cy - cy * m_State.Integral[static_cast<size_t>(i)]));
            dc.DrawLine(prev, p);
            prev = p;
        }
    }
    // Markers are bin numbers: short ticks under the histogram, dotted lines up to the curve in
    // the integral view.
    for (int bin : VertScale_ShareMarkers(m_State))
    {
        const int x = static_cast<int>(bin * w);
        if (m_PlotMode == PLOT_HISTOGRAM)
        {
            dc.SetPen(wxPen(wxColour(0, 255, 0)));
            dc.DrawLine(x, cy, x, cy - 5);
        }
        else
        {
            dc.SetPen(wxPen(wxColour(180, 180, 180), 1, wxPENSTYLE_DOT));
            dc.DrawLine(x, cy, x, static_cast<int>(cy - cy * m_State.Integral[static_cast<size_t>(bin)]));
        }
    }
    const wxColour red(255, 0, 0), blue(0, 0, 255);
    const int ax = static_cast<int>(VertScale_AverageBin(m_State) * w);
    dc.SetPen(wxPen(red, 1, wxPENSTYLE_DOT));
    // Starts at 15 to leave room for the label above.
    dc.DrawLine(ax, 15, ax, cy);
    dc.SetFont(NarrowFont(12, 6));
    dc.SetTextForeground(red);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent("Avg", &tw, &th);
    dc.DrawText("Avg", ax - tw / 2, 0);
    const int sx = static_cast<int>(VertScale_SeaBin(m_State) * w);
    dc.SetPen(wxPen(blue));
    // Two strokes form a roof 8 pixels high with its peak at the sea bin; the label's baseline
    // lies 2 pixels above the peak.
    dc.DrawLine(sx - 8, cy, sx, cy - 8);
    dc.DrawLine(sx, cy - 8, sx + 8, cy);
    dc.SetTextForeground(blue);
    TextCentred(dc, "Sea", sx, cy - 10);
    dc.SetFont(NarrowFont(15, 7));
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(m_PlotMode == PLOT_HISTOGRAM ? "Histogram" : "Integral", 2, 0);
}
