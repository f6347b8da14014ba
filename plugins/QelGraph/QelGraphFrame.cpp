/*
 * Shows the graph editor's window with wxWidgets: a frame with menu and toolbar around a canvas
 * that displays the filter graph. The view builds frame and dialog on its first show and then
 * serves the editor's requests for drawing, scroll bars, command states, menus and the clipboard.
 * Input goes the other way: canvas and frame turn toolkit events into calls on the editor, which
 * answers through the view. Drawing goes into a bitmap that is redrawn only when a flag is set;
 * paints and drag overlays start from a copy of it. Graph coordinates become window coordinates by
 * subtracting the editor's scroll position.
 */
#include "QelGraphFrame.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "CFilterTreeDlg.h"
#include "CQelGraphWnd.h"
#include "QgPictures.h"
#include "graphlib/CqFilter.h"
#include "graphlib/CqPin.h"
#include "platform/gui/MenuItemPictures.h"
#include "platform/gui/WindowDecorations.h"
#include "platform/gui/WxWindowMetrics.h"
#include "sdk/qelSDK.h"

namespace
{
using namespace qgedit;

constexpr int kToolbarId = 59392;
// The toolkit takes menu and tool ids below 0x7FFF only: our command ids
// (32773 and up) are moved down by this much for it.
constexpr int kToolkitIdOffset = 30000;
// Command 32773 becomes 2773 for the toolkit, and CommandOf turns 2773 back into 32773. Ids handed
// to a menu or the toolbar go through here, and ids that come back in events go through CommandOf;
// mixing the two number ranges would make lookups miss.
int ToolkitId(int command)
{
    return command - kToolkitIdOffset;
}
int CommandOf(int toolkitId)
{
    return toolkitId + kToolkitIdOffset;
}
constexpr int kFontHeight = 14;

wxColour Sys(wxSystemColour c)
{
    return wxSystemSettings::GetColour(c);
}

wxFont BoxFont()
{
    // A light 14-pixel face; the toolkit takes the nearest it has.
    return wxFont(wxFontInfo(wxSize(0, kFontHeight)).FaceName("Tahoma").Light());
}

wxColour ToColour(const Rgb& c)
{
    return wxColour(c.r, c.g, c.b);
}

// Closed outline through the four corners, the way the boxes are drawn.
void Outline(wxDC& dc, int l, int t, int r, int b)
{
    // DrawLines does not close a shape by itself, so the first corner is repeated as the fifth
    // point.
    const wxPoint pts[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    dc.DrawLines(5, pts);
}

void FillBox(wxDC& dc, int l, int t, int r, int b, const wxColour& colour)
{
    // Windows fills leave out the right and bottom edges.
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The pen stays transparent after this call, so a caller that draws lines next has to set its
    // own pen first.
    dc.SetBrush(wxBrush(colour));
    // The right and bottom values are exclusive: l = 10 and r = 20 give a width of 10 and fill
    // columns 10 to 19.
    dc.DrawRectangle(l, t, r - l, b - t);
}

// Declared ahead because canvas and frame take a reference to the view, while the view in turn
// holds the frame.
class CQgView;

// The drawing area: the graph, its overlays, the mouse and the keys.
class CQgCanvas : public wxWindow
{
  public:
    CQgCanvas(wxWindow* parent, CQelGraphWnd& editor, CQgView& view);

    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);

    // Scroll bars show graph coordinates from their minimum on.
    int MinX = 0, MinY = 0;

  private:
    // Plain references, not owned. The view deletes the frame, and the canvas with it, in its
    // destructor, so both references outlast the canvas on that path.
    CQelGraphWnd& m_Editor;
    CQgView& m_View;
};

class CQgFrame : public wxFrame
{
  public:
    CQgFrame(wxWindow* owner, CQelGraphWnd& editor, CQgView& view);
    CQgCanvas* Canvas = nullptr;

  private:
    void BuildMenu();
    void BuildToolbar();
    CQelGraphWnd& m_Editor;
};

// The editor's only way to the toolkit. The frame may not exist yet, before the first Show, or may
// be gone already, so the methods check m_pFrame and then do nothing or return a fallback.
class CQgView final : public IQgEditorView
{
  public:
    explicit CQgView(CQelGraphWnd& editor) : m_Editor(editor) {}
    ~CQgView() override
    {
        // Deleted at once rather than at the next idle time: the plug-in's
        // code may be unloaded before then.
        delete m_pDlg;
        m_pDlg = nullptr;
        if (m_pFrame)
            delete m_pFrame.get();
    }

    bool Show() override
    {
        if (!m_pFrame)
        {
            // The frame is built once. If it was built and has since been destroyed by the
            // toolkit, for instance along with its parent, the weak reference is null while
            // m_Created is still true, and Show reports a failure instead of building a second
            // one.
            if (m_Created)
                return qelReportFailure("CQelGraphWnd::ShowWnd", "cannot create window");
            wxWindow* owner = nullptr;
            // The host is asked for its window so that the frame can have it as parent. If the
            // function is missing, fails or returns another type, owner stays null and the frame
            // is created without a parent.
            CqFunc getView;
            if (getView.GetFunc("view.GetHWND") && getView.Execute())
            {
                void* handle = nullptr;
                if (getView.rval.GetValueEx(qVarID_voidptr, &handle))
                    owner = platform::gui::FromWindowHandle(reinterpret_cast<platform::WindowHandle>(handle));
            }
            // While this constructor runs m_pFrame is still null, so a call that comes back to the
            // view from a size event, such as SetScrollBars, returns without touching the
            // unfinished frame.
            m_pFrame = new CQgFrame(owner, m_Editor, *this);
            m_Created = true;
            m_pDlg = new CFilterTreeDlg(m_Editor);
        }
        // The graph may have changed while the window was hidden, so the next paint must draw it
        // anew rather than reuse old contents.
        m_Redraw = true;
        platform::gui::ShowTopLevel(m_pFrame);
        m_pFrame->Raise();
        // Hide drops the back buffer, so it is created again at each show that finds none. Until
        // it exists, Paint returns early and leaves the redraw flag set.
        if (!InitMemDC())
            return qelReportFailure("CQelGraphWnd::ShowWnd", "cannot initialsie mem DC.");
        return true;
    }
    void Hide() override
    {
        if (m_pFrame)
            m_pFrame->Hide();
        // Frees a bitmap as large as the screen, about 6 MB for 1920 by 1080 at 24 bits. With no
        // buffer, BlitBuffer and CopyWindowToClipboard return false.
        m_Buffer = wxBitmap();
    }
    int GetDPI() override
    {
        // 96 is the standard resolution at 100 % scaling; it is returned before the frame exists
        // and when the toolkit gives no positive value.
        if (!m_pFrame)
            return 96;
        const wxSize dpi = m_pFrame->GetDPI();
        return dpi.x > 0 ? dpi.x : 96;
    }
    bool GetOuterSize(int& cx, int& cy) override
    {
        if (!m_pFrame)
            return false;
        m_pFrame->GetSize(&cx, &cy);
        return true;
    }
    void SetOuterSize(int cx, int cy) override
    {
        if (m_pFrame)
            platform::gui::SetOuterSize(m_pFrame, wxSize(cx, cy));
    }
    bool GetClientSize(int& cx, int& cy) override
    {
        if (!m_pFrame || !m_pFrame->Canvas)
            return false;
        m_pFrame->Canvas->GetClientSize(&cx, &cy);
        return true;
    }
    void SetTitle(const std::string& title) override
    {
        if (m_pFrame)
            m_pFrame->SetTitle(wxString::FromUTF8(title));
    }
    void FullRedraw() override
    {
        // Set even without a frame, so that the request is kept for the first paint.
        m_Redraw = true;
        if (m_pFrame && m_pFrame->Canvas)
        {
            m_pFrame->Canvas->Refresh(false);
            // Refresh only marks the canvas as stale; Update makes the paint happen before this
            // method returns, so the buffer is current for overlays drawn right afterwards.
            m_pFrame->Canvas->Update();
        }
    }
    bool BlitBuffer() override
    {
        // Copies the buffer as it is. A pending redraw is not carried out here but stays for
        // Paint, so call FullRedraw when the graph itself has changed.
        if (!m_pFrame || !m_pFrame->IsShown() || !m_Buffer.IsOk())
            return false;
        wxClientDC dc(m_pFrame->Canvas);
        Blit(dc);
        return true;
    }
    void DrawDragFrame(qelVar hFilter) override
    {
        // Drawn plainly over a fresh copy of the back buffer, which is what
        // removes the frame drawn before.
        CqFilter filter;
        QRect box;
        if (!m_pFrame || !filter.Attach(hFilter) || !filter.GetDisplayPos(&box))
            return;
        BlitBuffer();
        wxClientDC dc(m_pFrame->Canvas);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        // The filter's box is in graph coordinates: with a scroll position of 100, a left edge of
        // 130 is drawn at window column 30.
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        Outline(dc, box.left - sx, box.top - sy, box.right - sx, box.bottom - sy);
    }
    void DrawDragLine(qelVar hPin, int x, int y) override
    {
        CqPin pin;
        QRect r;
        if (!m_pFrame || !pin.Attach(hPin) || !ReadPinRectOf(pin, r))
            return;
        BlitBuffer();
        wxClientDC dc(m_pFrame->Canvas);
        // White vanishes on the white back buffer: the line is drawn dark.
        dc.SetPen(wxPen(*wxBLACK, 1));
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        // The middle of the pin's height, rounded down: top 10 and bottom 17 give 13 before
        // scrolling is subtracted.
        const int mid = r.top + (r.bottom - r.top) / 2 - sy;
        const bool input = pin.GetDirection() == QF_PIN_INPUT;
        // The line leaves the pin on its outer side with a 5-pixel level piece, then runs to the
        // mouse. Unscrolled, an input pin with left edge 100 gives 99 to 94, and an output pin
        // with right edge 100 gives 101 to 106. x and y are window coordinates already, so no
        // scroll position is taken off them.
        const int x0 = input ? r.left - 1 - sx : r.right + 1 - sx;
        const int x1 = input ? r.left - 6 - sx : r.right + 6 - sx;
        const wxPoint pts[3] = {{x0, mid}, {x1, mid}, {x, y}};
        dc.DrawLines(3, pts);
    }
    void DrawPinLabel(qelVar hPin) override
    {
        CqPin pin;
        QRect r;
        if (!m_pFrame || !pin.Attach(hPin) || !ReadPinRectOf(pin, r))
            return;
        // Drawn on the window only, not into the back buffer, so the next BlitBuffer or paint
        // wipes the label away.
        wxClientDC dc(m_pFrame->Canvas);
        DrawLabel(dc, pin, r);
    }
    void CaptureMouse() override
    {
        // The toolkit keeps captures on a stack and objects to a release without one, so both
        // methods first ask HasCapture. Repeated calls therefore leave a single capture to undo.
        if (m_pFrame && !m_pFrame->Canvas->HasCapture())
            m_pFrame->Canvas->CaptureMouse();
    }
    void ReleaseMouse() override
    {
        if (m_pFrame && m_pFrame->Canvas->HasCapture())
            m_pFrame->Canvas->ReleaseMouse();
    }
    bool GetCursorClientPos(int& x, int& y) override
    {
        if (!m_pFrame)
            return false;
        const wxPoint pt = m_pFrame->Canvas->ScreenToClient(wxGetMousePosition());
        x = pt.x;
        y = pt.y;
        return true;
    }
    void SetScrollBars(const ScrollBars& bars, bool tracking) override
    {
        if (!m_pFrame)
            return;
        CQgCanvas* canvas = m_pFrame->Canvas;
        const auto apply = [&](int orient, const ScrollBar& bar, int& min)
        {
            // A bar that is not needed is removed, except while tracking: then it stays as it is,
            // so that it does not vanish under the mouse during a drag. Its stored minimum is left
            // alone too.
            if (!bar.needed)
            {
                if (!tracking)
                    canvas->SetScrollbar(orient, 0, 0, 0);
                return;
            }
            min = bar.min;
            // Toolkit scroll bars start at 0, so the range is shifted by its minimum. With min
            // -100, max 500 and pos 50, the bar gets a range of 600 and a position of 150;
            // OnScroll adds -100 again and is back at 50.
            canvas->SetScrollbar(orient, bar.pos - bar.min, bar.page, bar.max - bar.min);
        };
        apply(wxHORIZONTAL, bars.h, canvas->MinX);
        apply(wxVERTICAL, bars.v, canvas->MinY);
    }
    bool SetCommandState(const CommandState& state) override
    {
        if (!m_pFrame || !m_pFrame->GetMenuBar())
            return false;
        const int id = ToolkitId(state.id);
        // Menu item and tool share one id and are updated together. An id found in neither is no
        // failure: the result is false only when frame or menu bar is missing.
        if (wxMenuItem* item = m_pFrame->GetMenuBar()->FindItem(id))
        {
            // The toolkit allows Check only on items made checkable. Neither Check nor ToggleTool
            // sends a command event, so setting the state here does not run the command.
            if (item->IsCheckable())
                item->Check(state.checked);
            item->Enable(state.enabled);
        }
        if (wxToolBar* bar = m_pFrame->GetToolBar(); bar && bar->FindById(id))
        {
            bar->ToggleTool(id, state.checked);
            bar->EnableTool(id, state.enabled);
        }
        return true;
    }
    int PopupMenu(const std::vector<MenuEntry>& entries, int x, int y) override
    {
        // 0 means that nothing was chosen: no frame, no entries, or a menu closed without a
        // choice. It can serve for that because an entry with id 0 is a separator and cannot be
        // chosen.
        if (!m_pFrame || entries.empty())
            return 0;
        wxMenu menu;
        for (const MenuEntry& entry : entries)
        {
            if (entry.id == 0)
            {
                menu.AppendSeparator();
                continue;
            }
            auto* item = new wxMenuItem(&menu, ToolkitId(entry.id), wxString::FromUTF8(entry.text), wxEmptyString,
                                        entry.checked ? wxITEM_CHECK : wxITEM_NORMAL);
            if (!entry.checked && entry.bitmap)
                item->SetBitmap(GraphEditorPicture(entry.bitmap));
            // The menu owns the item from here on. Its check mark is set only afterwards, since
            // some ports have no native item before it is appended.
            menu.Append(item);
            if (entry.checked)
                item->Check(true);
            else if (entry.bitmap)
                platform::gui::ShowMenuItemPicture(*item);
        }
        // Waits until the menu closes and returns the choice instead of sending it to the frame's
        // menu handler, so the command does not run until the caller acts on the result.
        const int chosen = m_pFrame->Canvas->GetPopupMenuSelectionFromUser(menu, wxPoint(x, y));
        return chosen == wxID_NONE ? 0 : CommandOf(chosen);
    }
    bool ShowAddFilterDlg() override { return m_pDlg && m_pDlg->ShowDlg(); }
    void HideAddFilterDlg() override
    {
        if (m_pDlg)
            m_pDlg->OnClose();
    }
    bool IsAddFilterDlgShown() const override { return m_pDlg && m_pDlg->IsDlgShown(); }
    void MoveAddFilterDlgTo(int x, int y) override
    {
        if (m_pDlg && m_pFrame)
            m_pDlg->Move(m_pFrame->Canvas->ClientToScreen(wxPoint(x, y)));
    }
    void Beep() override { wxBell(); }
    bool CopyWindowToClipboard() override
    {
        if (!m_pFrame || !m_Buffer.IsOk())
            return false;
        int cx = 0, cy = 0;
        m_pFrame->Canvas->GetClientSize(&cx, &cy);
        // The rectangle must lie inside the bitmap and must not be empty: a client height of 0
        // becomes 1, and a canvas larger than the buffer is cut to the buffer's size.
        cx = std::min(std::max(cx, 1), m_Buffer.GetWidth());
        cy = std::min(std::max(cy, 1), m_Buffer.GetHeight());
        const wxBitmap part = m_Buffer.GetSubBitmap(wxRect(0, 0, cx, cy));
        if (!wxTheClipboard->Open())
            return false;
        wxTheClipboard->Clear();
        // The clipboard takes ownership of the data object, so it is not deleted here. The picture
        // comes from the back buffer and thus has no drag frame, drag line or pin label in it.
        const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(part));
        wxTheClipboard->Close();
        return ok;
    }
    bool IsUiThread() const override { return wxThread::IsMain(); }
    void RunOnUiThread(std::function<void()> call) override
    {
        // With a frame the call is always queued, even from the UI thread, so it has not yet run
        // when this returns. Without one it runs at once on the UI thread, and from another thread
        // it is not run.
        if (m_pFrame)
            m_pFrame->CallAfter([call] { call(); });
        else if (wxThread::IsMain())
            call();
    }

    // The paint: the graph into the back buffer when due, then onto the
    // window.
    void Paint(wxDC& dc)
    {
        if (!m_Buffer.IsOk())
            return;
        if (m_Redraw)
        {
            // Cleared before drawing, so that a redraw requested while the graph is being drawn
            // sets it again and is not lost.
            m_Redraw = false;
            // A bitmap may be selected into only one memory DC at a time. The block ends before
            // Blit selects m_Buffer into its own, so this DC must not live longer.
            wxMemoryDC mem(m_Buffer);
            DrawGraph(mem);
        }
        Blit(dc);
    }
    bool HasBuffer() const { return m_Buffer.IsOk(); }

  private:
    bool InitMemDC()
    {
        if (m_Buffer.IsOk())
            return true;
        // As large as the screen, so that resizing never makes a new one.
        int w = 0, h = 0;
        wxDisplaySize(&w, &h);
        return m_Buffer.Create(std::max(w, 1), std::max(h, 1), 24);
    }
    void Blit(wxDC& dc)
    {
        int cx = 0, cy = 0;
        m_pFrame->Canvas->GetClientSize(&cx, &cy);
        wxMemoryDC mem(m_Buffer);
        dc.Blit(0, 0, std::min(cx, m_Buffer.GetWidth()), std::min(cy, m_Buffer.GetHeight()), &mem, 0, 0);
    }

    bool DrawGraph(wxDC& dc)
    {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // All filters are laid out in the first pass, because drawing a filter's connections in
        // the second reads the pin rectangles of filters further on in the graph.
        CqGraph& graph = m_Editor.Graph();
        const int n = graph.nFilters();
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < n; ++i)
            {
                CqFilter filter;
                if (!graph.GetFilter(filter, i))
                    return qelReportFailure("CQelGraphWnd::DrawGraph", "cannot get filter");
                // DrawFilter's result is not used, so a filter that cannot be drawn fully does not
                // keep the later ones from being drawn. The last filter in the graph is the one
                // shown as selected, and being drawn last it lies on top.
                if (pass == 0)
                    LayoutFilter(filter);
                else
                    DrawFilter(dc, filter, i, i == n - 1);
            }
        return true;
    }

    void DrawPin(wxDC& dc, const CqPin& pin)
    {
        QRect r;
        if (!ReadPinRectOf(pin, r))
            return;
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        FillBox(dc, r.left - sx, r.top - sy, r.right - sx, r.bottom - sy, ToColour(PinColour(pin.GetTypeID())));
        dc.SetPen(*wxBLACK_PEN);
        Outline(dc, r.left - sx, r.top - sy, r.right - sx, r.bottom - sy);
    }

    // Paints from the back forward: box, selection outline, title, options bar, pins, then lines.
    // It returns false as soon as the box or a pin cannot be read, which leaves out what would
    // follow.
    bool DrawFilter(wxDC& dc, CqFilter& filter, int index, bool selected)
    {
        QRect box;
        if (!filter.GetDisplayPos(&box))
            return false;
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        const int L = box.left - sx, T = box.top - sy, R = box.right - sx, B = box.bottom - sy;
        const uint32_t flags = filter.GetFlags();
        const bool disabled = (flags & QF_FLAG_DISABLED) != 0;
        const wxColour border = disabled ? Sys(wxSYS_COLOUR_GRAYTEXT) : *wxBLACK;
        FillBox(dc, L, T, R, B, disabled ? Sys(wxSYS_COLOUR_BTNFACE) : *wxWHITE);
        dc.SetPen(wxPen(border, 1));
        Outline(dc, L, T, R, B);
        if (selected)
        {
            dc.SetPen(wxPen(disabled ? wxColour(255, 0, 0) : wxColour(0, 0, 255), 1));
            // The outline lies 2 pixels outside the box on each side: a box from 50 to 150 gets
            // one from 48 to 152.
            Outline(dc, L - 2, T - 2, R + 2, B + 2);
        }
        // Title bar.
        const wxColour titleFill = disabled   ? Sys(wxSYS_COLOUR_BTNFACE)
                                   : selected ? Sys(wxSYS_COLOUR_ACTIVECAPTION)
                                              : Sys(wxSYS_COLOUR_INACTIVECAPTION);
        const wxColour titleText = disabled   ? Sys(wxSYS_COLOUR_GRAYTEXT)
                                   : selected ? Sys(wxSYS_COLOUR_CAPTIONTEXT)
                                              : Sys(wxSYS_COLOUR_INACTIVECAPTIONTEXT);
        FillBox(dc, L + 1, T + 1, R, T + kTitleHeight, titleFill);
        dc.SetPen(wxPen(border, 1));
        dc.DrawLine(L, T + kTitleHeight, R, T + kTitleHeight);
        // Set before both texts, because DrawTextIn measures and shortens with whatever font the
        // DC holds.
        dc.SetFont(BoxFont());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const std::string title = std::to_string(filter.GetUID()) + ": " + filter.GetFilterName();
        DrawTextIn(dc, title, titleText, wxRect(L + 2, T, R - 2 - (L + 2), kTitleHeight), wxALIGN_LEFT);
        if (flags & QF_FLAG_HAS_OPTIONS)
        {
            FillBox(dc, L + 1, B - kTitleHeight, R, B, Sys(wxSYS_COLOUR_BTNFACE));
            dc.SetPen(wxPen(border, 1));
            dc.DrawLine(L, B - kTitleHeight, R, B - kTitleHeight);
            DrawTextIn(dc, "Options...", disabled ? Sys(wxSYS_COLOUR_GRAYTEXT) : Sys(wxSYS_COLOUR_BTNTEXT),
                       wxRect(L + 2, B - kTitleHeight, R - 2 - (L + 2), kTitleHeight), wxALIGN_CENTRE_HORIZONTAL);
        }
        const bool pinsDrawn = VisitPins(
            filter, false,
            [&](const CqPin& pin, bool)
            {
                DrawPin(dc, pin);
                return true;
            },
            PinUnreadable);
        if (!pinsDrawn)
            return false;
        DrawPassThroughs(dc, filter);
        return DrawConnections(dc, filter, index);
    }

    static void DrawTextIn(wxDC& dc, const std::string& text, const wxColour& colour, const wxRect& rect, int align)
    {
        dc.SetTextForeground(colour);
        // Text too long for the rectangle ends in an ellipsis. A narrow box can make the width
        // negative, and this is raised to 0 for the measuring.
        const wxString shown =
            wxControl::Ellipsize(wxString::FromUTF8(text), dc, wxELLIPSIZE_END, std::max(rect.width, 0));
        wxDCClipper clip(dc, rect);
        dc.DrawLabel(shown, rect, align | wxALIGN_CENTRE_VERTICAL);
    }

    // Joins the input and output pin of each pass-through entry with a light grey line inside the
    // box. Entries are found by searching on from a given number until the search returns a
    // negative one.
    void DrawPassThroughs(wxDC& dc, CqFilter& filter)
    {
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        int entry = filter.FindPinFlag(QF_PINFLAG_PASSTHROUGH, -1, QF_PIN_OUTPUT, 0);
        while (entry >= 0)
        {
            int32_t type = 0, out = 0, dir = 0, in = 0;
            CqPin ipin, opin;
            QRect ir, orr;
            if (!filter.GetPinFlag(entry, &type, &out, &dir, &in) || !filter.GetIPin(ipin, in) ||
                !filter.GetOPin(opin, out) || !ReadPinRectOf(ipin, ir) || !ReadPinRectOf(opin, orr))
            {
                // An entry naming a pin that is gone is dropped.
                if (!filter.DeletePinFlag(entry))
                    return;
                // The search goes on from the same number, not the next, because the entry at this
                // place has just been deleted.
                entry = filter.FindPinFlag(QF_PINFLAG_PASSTHROUGH, -1, QF_PIN_OUTPUT, entry);
                continue;
            }
            const int iM = ir.top + (ir.bottom - ir.top) / 2 - sy;
            const int oM = orr.top + (orr.bottom - orr.top) / 2 - sy;
            dc.SetPen(wxPen(wxColour(221, 221, 221), 1));
            const wxPoint pts[4] = {
                {ir.right - sx + 1, iM}, {ir.right - sx + 6, iM}, {orr.left - sx - 6, oM}, {orr.left - sx - 1, oM}};
            dc.DrawLines(4, pts);
            entry = filter.FindPinFlag(QF_PINFLAG_PASSTHROUGH, -1, QF_PIN_OUTPUT, entry + 1);
        }
    }

    bool DrawConnections(wxDC& dc, CqFilter& filter, int index)
    {
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        CqGraph& graph = m_Editor.Graph();
        dc.SetPen(*wxBLACK_PEN);
        // Lines are drawn along with the earlier filter, so boxes drawn after it cover them where
        // they cross.
        return VisitPins(
            filter, true,
            [&](CqPin& pin, bool input)
            {
                if (!pin.IsConnected())
                    return true;
                CqPin peer;
                if (!pin.GetPeerPin(peer))
                    return qelReportFailure("CQelGraphWnd::DrawFilter", "cannot get peer pin");
                CqFilter other;
                if (!other.Attach(peer.GetFilter()))
                    return qelReportFailure("CQelGraphWnd::DrawFilter", "cannot get peer filter");
                // Each connection once, with the first of its two filters.
                if (index >= graph.FindFilter(&other))
                    return true;
                // The visited pin may be either end; sorting the two into output and input lets
                // one set of points serve both. The line leaves the output's right edge, goes 5
                // pixels out, crosses to 5 pixels before the input's left edge and enters there.
                const CqPin& o = input ? peer : pin;
                const CqPin& in = input ? pin : peer;
                QRect orr, ir;
                if (!ReadPinRectOf(o, orr) || !ReadPinRectOf(in, ir))
                    return true;
                const int oM = orr.top + (orr.bottom - orr.top) / 2 - sy;
                const int iM = ir.top + (ir.bottom - ir.top) / 2 - sy;
                const wxPoint pts[4] = {
                    {orr.right - sx, oM}, {orr.right - sx + 5, oM}, {ir.left - sx - 5, iM}, {ir.left - sx, iM}};
                dc.DrawLines(4, pts);
                return true;
            },
            PinUnreadable);
    }

    static bool PinUnreadable(bool input)
    {
        return qelReportFailure("CQelGraphWnd::DrawFilter",
                                input ? "cannot get input pin" : "cannot get output pin");
    }

    void DrawLabel(wxDC& dc, const CqPin& pin, const QRect& r)
    {
        const int sx = m_Editor.ScrollX(), sy = m_Editor.ScrollY();
        // The font has to be set before GetTextExtent, since the label's size follows from the
        // text measured with it.
        dc.SetFont(BoxFont());
        const wxString text = wxString::FromUTF8(PinLabel(pin));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(text, &w, &h);
        const int R = r.right - sx;
        const int M = (r.top + r.bottom) / 2 - sy;
        const int half = h / 2;
        // With the pin's right edge at 100, no scrolling and a text 40 pixels wide, the border
        // runs from 110 to 156. The text starts at 113 and ends at 153, which leaves 3 pixels on
        // either side.
        const int l = R + 10, t = M - half - 3, rr = R + 10 + w + 6, b = M + half + 3;
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT), 1));
        dc.DrawLine(l, b, l, t);
        dc.DrawLine(l, t, rr, t);
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW), 1));
        dc.DrawLine(rr, t, rr, b);
        dc.DrawLine(rr, b, l, b);
        FillBox(dc, R + 11, M - half - 2, R + 10 + w + 5, M + half + 2, Sys(wxSYS_COLOUR_INFOBK));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(Sys(wxSYS_COLOUR_INFOTEXT));
        dc.DrawText(text, R + 13, M - half);
    }

    CQelGraphWnd& m_Editor;
    // Becomes null by itself when the toolkit destroys the frame, so the destructor cannot delete
    // it a second time.
    wxWeakRef<CQgFrame> m_pFrame;
    // Owned by the view: made together with the frame and deleted in the destructor. Null until
    // the first Show.
    CFilterTreeDlg* m_pDlg = nullptr;
    wxBitmap m_Buffer;
    // True when the buffer no longer matches the graph. FullRedraw and Show set it, and Paint
    // clears it.
    bool m_Redraw = true;
    bool m_Created = false;
};

// --- canvas ---------------------------------------------------------------------

CQgCanvas::CQgCanvas(wxWindow* parent, CQelGraphWnd& editor, CQgView& view)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "QelGraphCanvas"),
      m_Editor(editor), m_View(view)
{
    // Tells the toolkit not to erase the background before a paint. The copied buffer covers it
    // anyway, and erasing first would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CQgCanvas::OnPaint, this);
    for (const auto type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN})
        Bind(type, &CQgCanvas::OnMouse, this);
    // The toolkit requires a window that captures the mouse to handle this event. The capture is
    // already gone by then, so the editor is told and nothing is released here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_Editor.OnCaptureLost(); });
    for (const auto type : {wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE, wxEVT_SCROLLWIN_LINEUP,
                            wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                            wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM})
        Bind(type, &CQgCanvas::OnScroll, this);
    Bind(wxEVT_KEY_DOWN, &CQgCanvas::OnKey, this);
    Bind(wxEVT_SIZE, &CQgCanvas::OnSize, this);
}

void CQgCanvas::OnPaint(wxPaintEvent&)
{
    // A paint handler must create a wxPaintDC even when nothing is drawn; otherwise the area stays
    // marked as stale and Windows keeps sending paint events.
    wxPaintDC dc(this);
    m_View.Paint(dc);
}

void CQgCanvas::OnMouse(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION)
        m_Editor.OnMouseMove(x, y);
    else if (type == wxEVT_LEFT_DOWN)
    {
        // Key events go to the window with the focus, so a click on the graph takes it before the
        // editor handles the press.
        SetFocus();
        m_Editor.OnLButtonDown(x, y);
    }
    else if (type == wxEVT_LEFT_UP)
        m_Editor.OnLButtonUp(x, y);
    else if (type == wxEVT_LEFT_DCLICK)
        m_Editor.OnLButtonDblClk(x, y);
    else if (type == wxEVT_RIGHT_DOWN)
        m_Editor.OnRButtonDown(x, y);
    event.Skip();
}

void CQgCanvas::OnScroll(wxScrollWinEvent& event)
{
    const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_THUMBTRACK)
        m_Editor.OnScroll(horizontal, false, event.GetPosition() + (horizontal ? MinX : MinY));
    else if (type == wxEVT_SCROLLWIN_THUMBRELEASE)
    {
        m_Editor.OnScroll(horizontal, false, event.GetPosition() + (horizontal ? MinX : MinY));
        // A release makes two calls: the final position first, then one with true that marks the
        // end. The 0 in the second is no position, which is why the minimum is not added to it.
        m_Editor.OnScroll(horizontal, true, 0);
    }
    // Line and page scrolling change nothing.
}

void CQgCanvas::OnKey(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    // The three keys end here without Skip, so the toolkit does not process them further; Tab, for
    // one, does not move the focus. Other keys are passed on.
    case WXK_TAB: m_Editor.OnKeyDown(CQelGraphWnd::KEY_TAB); return;
    case WXK_SPACE: m_Editor.OnKeyDown(CQelGraphWnd::KEY_SPACE); return;
    case WXK_DELETE: m_Editor.OnKeyDown(CQelGraphWnd::KEY_DELETE); return;
    default: event.Skip();
    }
}

void CQgCanvas::OnSize(wxSizeEvent& event)
{
    event.Skip();
    Refresh(false);
    m_Editor.PrepareScrollBars(false);
}

// --- frame ----------------------------------------------------------------------

CQgFrame::CQgFrame(wxWindow* owner, CQelGraphWnd& editor, CQgView& view)
    : wxFrame(owner, wxID_ANY, "QelGraphWnd", wxPoint(0, 0), wxSize(600, 600)), m_Editor(editor)
{
    if (wxTheApp)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()); top && top->GetIcon().IsOk())
            SetIcon(top->GetIcon());
    BuildMenu();
    BuildToolbar();
    Canvas = new CQgCanvas(this, editor, view);
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& event)
         {
             // Closing only hides; the window lives as long as the plug-in.
             if (event.CanVeto())
                 event.Veto();
             m_Editor.OnClose();
         });
    // Bound without an id, so one handler serves all menu items and also the tools, whose clicks
    // arrive as the same event type.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { m_Editor.OnCommand(CommandOf(event.GetId())); });
}

void CQgFrame::BuildMenu()
{
    auto* bar = new wxMenuBar();
    const auto add = [](wxMenu* menu, int id, const char* text, int bitmap, bool checkable = false)
    {
        auto* item =
            new wxMenuItem(menu, ToolkitId(id), text, wxEmptyString, checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        // Pictures only beside items without a check mark.
        if (bitmap && !checkable)
            item->SetBitmap(GraphEditorPicture(bitmap));
        menu->Append(item);
        if (bitmap && !checkable)
            platform::gui::ShowMenuItemPicture(*item);
    };
    auto* file = new wxMenu();
    add(file, ID_FILE_NEW, "New", BMP_NEW);
    add(file, ID_FILE_LOAD, "Load...", BMP_LOAD);
    add(file, ID_FILE_SAVE, "Save", BMP_SAVE);
    add(file, ID_FILE_SAVEAS, "Save As...", 0);
    file->AppendSeparator();
    add(file, ID_APP_EXIT, "Exit", 0);
    auto* edit = new wxMenu();
    add(edit, ID_EDIT_COPY, "Copy", 0);
    add(edit, ID_EDIT_PASTE, "Paste", 0);
    edit->AppendSeparator();
    add(edit, ID_EDIT_COPYWINDOW, "Copy window to clipboard", 0);
    auto* graph = new wxMenu();
    add(graph, ID_GRAPH_RUN, "Run", 0, true);
    add(graph, ID_GRAPH_STOP, "Stop", 0, true);
    auto* filter = new wxMenu();
    add(filter, ID_FILTER_ADD, "Add filter...", 0, true);
    filter->AppendSeparator();
    add(filter, ID_FILTER_OPTIONS, "Options...", BMP_OPTIONS);
    // SPACE and DEL are the drawing area's keys, not menu accelerators:
    // as accelerators they would fire for the whole frame, and twice with
    // the area's own handling.
    add(filter, ID_FILTER_DISABLE, "Disable (SPACE)", 0, true);
    add(filter, ID_FILTER_DELETE, "Delete (DEL)", BMP_DELETE);
    add(filter, ID_FILTER_DISCONNECT, "Disconnect", 0, true);
    add(filter, ID_FILTER_RENAME, "Rename...", 0);
    auto* help = new wxMenu();
    add(help, ID_HELP_USERGUIDE, "User guide (on-line)", 0);
    bar->Append(file, "File");
    bar->Append(edit, "Edit");
    bar->Append(graph, "Graph");
    bar->Append(filter, "Filter");
    bar->Append(help, "Help");
    SetMenuBar(bar);
}

void CQgFrame::BuildToolbar()
{
    // Creating the bar through the frame also makes it the one GetToolBar returns, which
    // SetCommandState relies on. If this fails the frame goes on without a toolbar, and
    // SetCommandState then updates the menu alone.
    wxToolBar* bar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, ToolkitId(kToolbarId));
    if (!bar)
    {
        qelReportError("CQelGraphWnd::ShowWnd error:\r\n - cannot show toolbar.");
        return;
    }
    bar->SetToolBitmapSize(wxSize(16, 16));
    const auto tool = [&](int id, const char* text, int bitmap, bool check)
    { bar->AddTool(ToolkitId(id), text, GraphEditorPicture(bitmap), text, check ? wxITEM_CHECK : wxITEM_NORMAL); };
    tool(ID_FILE_NEW, "New", BMP_NEW, false);
    tool(ID_FILE_LOAD, "Load", BMP_LOAD, false);
    tool(ID_FILE_SAVE, "Save", BMP_SAVE, false);
    bar->AddSeparator();
    tool(ID_GRAPH_RUN, "Run", BMP_RUN, true);
    tool(ID_GRAPH_STOP, "Stop", BMP_STOP, true);
    bar->AddSeparator();
    tool(ID_FILTER_ADD, "Add filter", BMP_ADDFILTER, true);
    tool(ID_FILTER_OPTIONS, "Options", BMP_OPTIONS, false);
    tool(ID_FILTER_DISABLE, "Disable", BMP_DISABLE, true);
    tool(ID_FILTER_DELETE, "Delete", BMP_DELETE, false);
    tool(ID_FILTER_DISCONNECT, "Disconnect", BMP_DISCONNECT, true);
    // Tools added before this call appear only once it has run, so it has to come after the last
    // one.
    if (!bar->Realize())
        qelReportError("CQelGraphWnd::ShowWnd error:\r\n - cannot load toolbar.");
}
} // namespace

std::unique_ptr<IQgEditorView> QgCreateEditorView(CQelGraphWnd& editor)
{
    // Without a running toolkit application no window could be made, so the caller gets null and
    // must check for it. The view itself is cheap: frame, dialog and buffer wait for the first
    // Show.
    if (!wxTheApp)
        return nullptr;
    return std::make_unique<CQgView>(editor);
}
