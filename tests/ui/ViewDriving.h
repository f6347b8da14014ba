#pragma once
// Driving the map view as a user does, for the window tests of the view:
// the window point of a map pixel, mouse events sent as the toolkit sends
// them, and waiting until a map is shown and drawn.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/textctrl.h>

#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include <wx/utils.h>
#include "ui/view/M4TRView.h"

namespace m4tr::test
{
// A ready project map of that size and type whose pixel (x, y) is made by
// fill(x, y, pixel).
template <class Fill>
CMapWrap* AddFilledMap(const char* name, int type, int w, int h, Fill fill, float scale = 1.0f,
                       bool wrap = false)
{
    CMapWrap* map = nullptr;
    EXPECT_TRUE(GetOrCreateMap(name, &map));
    if (!map)
        return nullptr;
    EXPECT_TRUE(map->InitMap(w, h, type, scale, wrap));
    std::vector<uint8_t> pixel(static_cast<size_t>(std::max(map->GetPixelSize(), 8)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            fill(x, y, pixel.data());
            EXPECT_TRUE(map->SetPixel(x, y, pixel.data()));
        }
    map->SetMapFlag(MAPFLAG_READY, true);
    return map;
}

// The window point in the middle of pixel (mx, my) of the shown map.
inline wxPoint ViewPointOf(CM4TRView& view, int mx, int my)
{
    const CViewGeometry& g = view.Buffer().Geom;
    return wxPoint(static_cast<int>((static_cast<float>(mx) + 0.5f - g.OriginX) * g.Zoom),
                   static_cast<int>((g.OriginY - (static_cast<float>(my) + 0.5f)) * g.Zoom));
}

// A mouse event at p, the left button held while dragging; a wheel event
// turns by `wheel`.
inline void SendViewMouse(CM4TRView& view, wxEventType type, wxPoint p, int wheel = 0)
{
    wxMouseEvent event(type);
    event.SetEventObject(&view);
    event.SetId(view.GetId());
    event.SetPosition(p);
    event.m_leftDown = type == wxEVT_LEFT_DOWN || (type == wxEVT_MOTION && view.IsLeftButtonHeld());
    if (type == wxEVT_MOUSEWHEEL)
    {
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    }
    view.GetEventHandler()->ProcessEvent(event);
}

// Turns the application's event queue (pending events, calls handed over
// from the calculation thread, idle handlers) until the condition holds;
// false once a generous limit has passed, so that a loaded machine slows a
// test down instead of failing it while a broken one still ends.
inline bool YieldUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

// Runs the view's timer until the map is shown from a finished drawing; the
// view draws on the calculation thread meanwhile.
inline bool WaitViewShows(CM4TRView& view, CMapGroup& group, const std::string& name)
{
    return YieldUntil(
        [&]
        {
            view.OnTimerId(CM4TRView::TIMER_TICK);
            return view.GetShownMapName() == name && !group.Calc().IsBusy() && view.MapDisplayIsOK() &&
                   !view.Buffer().Flags.RenderRunning.load();
        });
}
// A tool window's controls set as a user sets them: the text typed, the box
// ticked or cleared, the entry chosen, each with the event the toolkit sends.
inline void Type(wxWindow* dlg, int id, const std::string& text)
{
    auto* edit = platform::gui::GetDlgItemAs<wxTextCtrl>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(wxString::FromUTF8(text));
}

inline void Click(wxWindow* dlg, int id, bool check)
{
    auto* box = platform::gui::GetDlgItemAs<wxCheckBox>(dlg, id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(check);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(check ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

inline void Choose(wxWindow* dlg, int id, int index)
{
    auto* choice = platform::gui::GetDlgItemAs<wxChoice>(dlg, id);
    ASSERT_NE(choice, nullptr) << id;
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

} // namespace m4tr::test
