/*
 * Puts top-level windows where a placement rule wants them by looking at them after they appear. A
 * repeating timer reads the window's framed rectangle, works out the wanted one through PlacedRect
 * or FitInto, and lets Apply move or size the window where the two differ. Live watches share one
 * list, and starting a placement first ends the window's earlier watches, so that two rules do not
 * pull at one window. A modal hook starts such a watch for dialogs that have none, while PlaceNow
 * does the same sum once, without a timer.
 */
#include "platform/gui/WindowPlacement.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/wx.h>

#include "platform/gui/GtkFunctions.h"

namespace platform::gui
{
namespace
{
// Native dialogs are made by the toolkit's library: the toolkit object only
// wraps them and does not follow their place or size.
bool IsNative(const wxWindow* wnd)
{
    return GtkIsA(wnd->GetHandle(), "gtk_file_chooser_dialog_get_type") ||
           GtkIsA(wnd->GetHandle(), "gtk_message_dialog_get_type");
}

wxRect AreaAt(const wxPoint& point)
{
    // A point on no screen gives wxNOT_FOUND, which is negative and no valid index, so display 0
    // stands in.
    const int index = wxDisplay::GetFromPoint(point);
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

// Where the window is on the screen: framed once mapped, else what the
// toolkit believes.
wxRect CurrentRect(const wxWindow* wnd)
{
    wxRect rect;
    if (FramedScreenRect(wnd, rect))
        return rect;
    // GetRect is in screen pixels for a top-level window only; for a child it is relative to the
    // parent.
    return wnd->IsTopLevel() ? wnd->GetRect() : wnd->GetScreenRect();
}

wxWindow* OwnerOf(const wxTopLevelWindow* wnd, wxWindow* owner)
{
    if (!owner && wnd->GetParent())
        owner = wxGetTopLevelParent(wnd->GetParent());
    if (!owner && wxTheApp)
        owner = wxTheApp->GetTopWindow();
    // The main window, found as its own fallback owner, must not be placed against itself, and a
    // hidden owner has no place on the screen to be near. Both count as no owner.
    if (owner == wnd || (owner && !owner->IsShown()))
        return nullptr;
    return owner;
}

// Moves the window's frame: through the library, since the toolkit object's
// own idea of its place may be the one the window manager ignored, and a
// move there would be taken for no move. It learns the new place from the
// window system.
void MoveTo(wxTopLevelWindow* wnd, const wxPoint& where)
{
    using MoveFn = void (*)(void*, int, int);
    static const auto move = GtkFunction<MoveFn>("gtk_window_move");
    if (move && wnd->GetHandle())
        move(wnd->GetHandle(), where.x, where.y);
}

// Moves and sizes the window's frame to the rectangle it has now and wants.
void Apply(wxTopLevelWindow* wnd, const wxRect& now, const wxRect& want)
{
    using SizeFn = void (*)(void*, int, int);
    using GetSizeFn = void (*)(void*, int*, int*);
    static const auto resize = GtkFunction<SizeFn>("gtk_window_resize");
    static const auto getSize = GtkFunction<GetSizeFn>("gtk_window_get_size");
    void* widget = wnd->GetHandle();
    if (!widget)
        return;
    // Size and place are compared apart, so a window that is only off its place gets no resize
    // request.
    if (want.GetSize() != now.GetSize())
    {
        if (!IsNative(wnd))
            wnd->SetSize(want.GetSize());
        else if (resize && getSize)
        {
            // The library sizes the inside; the frame keeps its borders.
            int cx = 0, cy = 0;
            getSize(widget, &cx, &cy);
            // The borders are the frame less the inside: with a frame 800 wide around an inside of
            // 780, a wanted width of 600 asks for 600 - 20 = 580. The library takes no size below
            // 1.
            resize(widget, std::max(1, want.width - (now.width - cx)), std::max(1, want.height - (now.height - cy)));
        }
    }
    if (want.GetPosition() != now.GetPosition())
        MoveTo(wnd, want.GetPosition());
}

// One window watched until a moment after the window manager showed it.
class CPlacementWatch final : public wxTimer
{
  public:
    CPlacementWatch(wxTopLevelWindow* wnd, Placement how, wxWindow* owner, std::optional<wxPoint> where = {})
        : m_Wnd(wnd), m_How(how), m_Owner(owner), m_Where(where)
    {
        // The list does not own the watch: it lives until End takes it out and schedules its
        // deletion.
        Watches().push_back(this);
        // The watch keeps plain pointers to both windows, so it must hear of either one's
        // destruction and end before the pointer goes stale.
        m_Wnd->Bind(wxEVT_DESTROY, &CPlacementWatch::OnDestroy, this);
        if (m_Owner)
            m_Owner->Bind(wxEVT_DESTROY, &CPlacementWatch::OnDestroy, this);
        Start(kTickMs);
    }

    static std::vector<CPlacementWatch*>& Watches()
    {
        static std::vector<CPlacementWatch*> watches;
        return watches;
    }

    static bool IsWatched(const wxWindow* wnd)
    {
        const auto& watches = Watches();
        return std::any_of(watches.begin(), watches.end(), [wnd](const CPlacementWatch* w) { return w->m_Wnd == wnd; });
    }

    // Ends every watch of the window (it closes or goes).
    static void EndFor(const wxWindow* wnd)
    {
        // Walks a copy, since End erases from the shared list and would invalidate the iteration.
        // Watches that merely have the window as owner end too.
        const std::vector<CPlacementWatch*> watches = Watches();
        for (CPlacementWatch* watch : watches)
            if (watch->m_Wnd == wnd || watch->m_Owner == wnd)
                watch->End();
    }

    void Notify() override
    {
        m_Ticks += 1;
        wxRect now;
        if (!m_Wnd->GetHandle() || !FramedScreenRect(m_Wnd, now))
        {
            // Counted from the start of the watch, so a window that never appears is dropped at
            // tick 401 (401 * 25 = 10025 ms).
            if (m_Ticks * kTickMs > kGiveUpMs)
                End();
            return;
        }
        // Remembers the first tick that found the window framed; the settling time runs from
        // there, however long the window took to appear.
        if (m_ShownTicks < 0)
            m_ShownTicks = m_Ticks;
        // Worked out anew at each tick, because the window's size and the owner's place may still
        // change. A given point overrides the rule and picks the screen by itself.
        const wxRect want = m_Where ? FitInto(wxRect(*m_Where, now.GetSize()), AreaAt(*m_Where))
                                    : PlacedRect(now, m_Owner ? CurrentRect(m_Owner) : wxRect(),
                                                 ScreenWorkArea(m_Owner ? m_Owner : m_Wnd), m_How);
        if (want != now)
            Apply(m_Wnd, now, want);
        // The window manager frames and places a window within moments of
        // its showing; from then on the window is the user's.
        if ((m_Ticks - m_ShownTicks) * kTickMs > kSettleMs)
            End();
    }

  private:
    static constexpr int kTickMs = 25;
    static constexpr int kSettleMs = 1000;
    static constexpr int kGiveUpMs = 10000;

    void OnDestroy(wxWindowDestroyEvent& event)
    {
        // Destroy events travel up from child windows as well, so the sender is checked, and the
        // event is passed on for other handlers.
        event.Skip();
        if (event.GetEventObject() == m_Wnd || event.GetEventObject() == m_Owner)
            End();
    }

    void End()
    {
        // Stopping the timer and leaving the list come first: deletion is deferred, and until then
        // neither a tick nor EndFor may reach this watch again.
        Stop();
        auto& watches = Watches();
        watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
        m_Wnd->Unbind(wxEVT_DESTROY, &CPlacementWatch::OnDestroy, this);
        if (m_Owner)
            m_Owner->Unbind(wxEVT_DESTROY, &CPlacementWatch::OnDestroy, this);
        // Deleted once the event that ended it is handled.
        wxTheApp->ScheduleForDestruction(this);
    }

    wxTopLevelWindow* m_Wnd;
    Placement m_How;
    wxWindow* m_Owner;
    std::optional<wxPoint> m_Where;
    int m_Ticks = 0;
    int m_ShownTicks = -1;
};

class CDialogPlacer final : public wxModalDialogHook
{
  protected:
    int Enter(wxDialog* dialog) override
    {
        // A dialog that places itself (where its user left it) keeps that.
        if (!CPlacementWatch::IsWatched(dialog))
            PlaceWhenShown(dialog, Placement::NearOwner);
        return wxID_NONE; // shown as usual
    }
    // Ends the watch with the modal run, even when the dialog closes before its settling time is
    // over.
    void Exit(wxDialog* dialog) override { CPlacementWatch::EndFor(dialog); }
};

CDialogPlacer g_DialogPlacer;
bool g_Placing = false;
} // namespace

wxRect ScreenWorkArea(const wxWindow* wnd)
{
    if (!wnd)
        return wxDisplay(0u).GetClientArea();
    const wxRect rect = CurrentRect(wnd);
    return AreaAt(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

wxRect FitInto(wxRect rect, const wxRect& area)
{
    // Shrinking comes before clamping: it keeps the upper bound from falling below the lower,
    // which std::clamp requires. In an area from 0 to 1920, a window 600 wide at 1500 moves to
    // 1320; one 2500 wide becomes 1920 wide at 0.
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    rect.x = std::clamp(rect.x, area.x, area.x + area.width - rect.width);
    rect.y = std::clamp(rect.y, area.y, area.y + area.height - rect.height);
    return rect;
}

wxRect CentredOn(const wxRect& owner, const wxSize& size, const wxRect& area)
{
    // An owner at 100, 800 wide, puts a window 300 wide at 100 + 250 = 350. A window wider than
    // its owner gets a negative offset and sticks out evenly on both sides until fitted.
    const wxRect centred(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2, size.x, size.y);
    return FitInto(centred, area);
}

int FrameWidthForTitle(const wxTopLevelWindow* wnd, const wxString& title)
{
    constexpr int kTitleBarFurniture = 110;
    // The device context wants a non-const window, but it is used here only to measure.
    wxClientDC dc(const_cast<wxTopLevelWindow*>(wnd));
    dc.SetFont(wnd->GetFont().Bold());
    return dc.GetTextExtent(title).x + kTitleBarFurniture;
}

bool FramedScreenRect(const wxWindow* wnd, wxRect& rect)
{
    using GetWindowFn = void* (*)(void*);
    using IsMappedFn = int (*)(void*);
    using ExtentsFn = void (*)(void*, GtkRect*);
    // Looked up once and kept, as each watch comes here at every tick. If one of the functions is
    // not found, the answer is false and callers fall back or wait.
    static const auto getWindow = GtkFunction<GetWindowFn>("gtk_widget_get_window");
    static const auto isMapped = GtkFunction<IsMappedFn>("gtk_widget_get_mapped");
    static const auto extents = GtkFunction<ExtentsFn>("gdk_window_get_frame_extents");
    void* widget = wnd ? wnd->GetHandle() : nullptr;
    if (!widget || !getWindow || !isMapped || !extents || !isMapped(widget))
        return false;
    void* window = getWindow(widget);
    if (!window)
        return false;
    GtkRect frame;
    extents(window, &frame);
    // A frame without extent counts as not shown yet; `rect` is written only on success.
    if (frame.width <= 0 || frame.height <= 0)
        return false;
    rect = wxRect(frame.x, frame.y, frame.width, frame.height);
    return true;
}

wxRect PlacedRect(const wxRect& now, const wxRect& owner, const wxRect& area, Placement how)
{
    switch (how)
    {
    case Placement::CentredOnScreen:
        return CentredOn(area, now.GetSize(), area);
    case Placement::NearOwner:
        // Any overlap with the owner leaves the window where it is, apart from fitting it into the
        // area. Hence a window centred once is not centred again at the next tick.
        if (!owner.IsEmpty() && !now.Intersects(owner))
            return CentredOn(owner, now.GetSize(), area);
        break;

    case Placement::OnScreen:
        break;
    }
    return FitInto(now, area);
}

void PlaceWhenShown(wxTopLevelWindow* wnd, Placement how, wxWindow* owner)
{
    if (!wnd || !wxTheApp)
        return;
    CPlacementWatch::EndFor(wnd);
    // Not leaked: the watch schedules its own deletion when it ends.
    new CPlacementWatch(wnd, how, OwnerOf(wnd, owner));
}

void MoveWhenShown(wxTopLevelWindow* wnd, const wxPoint& where)
{
    if (!wnd || !wxTheApp)
        return;
    CPlacementWatch::EndFor(wnd);
    new CPlacementWatch(wnd, Placement::OnScreen, nullptr, where);
}

void StopPlacing(wxTopLevelWindow* wnd)
{
    CPlacementWatch::EndFor(wnd);
}

void PlaceNow(wxTopLevelWindow* wnd, Placement how, wxWindow* owner)
{
    if (!wnd || !wnd->IsShown())
        return;
    owner = OwnerOf(wnd, owner);
    const wxRect now = CurrentRect(wnd);
    // The screen is the owner's when there is one, so a window lying on another screen is brought
    // over to it.
    const wxRect want = PlacedRect(now, owner ? CurrentRect(owner) : wxRect(), ScreenWorkArea(owner ? owner : wnd), how);
    if (want != now)
        Apply(wnd, now, want);
}

void StartPlacingDialogs()
{
    // The flag makes repeated calls harmless: the hook is registered once and unregistered only if
    // it was registered.
    if (g_Placing)
        return;
    g_DialogPlacer.Register();
    g_Placing = true;
}

void StopPlacingDialogs()
{
    if (!g_Placing)
        return;
    g_DialogPlacer.Unregister();
    g_Placing = false;
}
} // namespace platform::gui
