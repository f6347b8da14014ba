#include "app/dialogs/Wthru.h"

#include <algorithm>
#include <deque>
#include <string>
#include <wx/app.h>
#include <wx/display.h>

#include "app/CM4TRApp.h"
#include "app/WndSettings.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/ModalWindows.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
const char* const kPageNames[] = {
    "Start",       "Algorithms",  "HF.Size",      "DM.Size",      "DM.Params",   "DM.FirstShow", "DM.Pencil",
    "HF.FirstShow", "WM.WfloodWiz", "WM.WtableWiz", "WM.FirstShow", "WM.FloodTool", "AM.FirstShow", "LM.Page1",
    "LM.Page2",    "LM.Page3",    "LM.FirstShow", "TX.Wiz",       "TX.FirstShow", nullptr,        "Auto.FirstShow",
    "Auto.HF",     "Auto.WM",     "Auto.AM",      "Auto.TN",      "Auto.TX",     "AM.Wiz",       "TN.Wiz",
};
constexpr int kLastTopic = 18; // the texture-map topic ends the guide

// Topics waiting for the user-interface thread, and whether one is showing.
// Touched on that thread only.
std::deque<int> g_Pending;
bool g_Running = false;

void RunPending()
{
    if (g_Running)
        return; // the running loop below picks the topic up
    g_Running = true;
    while (!g_Pending.empty())
    {
        const int id = g_Pending.front();
        g_Pending.pop_front();
        wthru::ShowWthruThreadProc(id);
    }
    g_Running = false;
}

bool Overlap(const wthru::GuideRect& a, const wthru::GuideRect& b)
{
    return a.X < b.X + b.Cx && b.X < a.X + a.Cx && a.Y < b.Y + b.Cy && b.Y < a.Y + a.Cy;
}

bool Inside(const wthru::GuideRect& inner, const wthru::GuideRect& outer)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.X + inner.Cx <= outer.X + outer.Cx &&
           inner.Y + inner.Cy <= outer.Y + outer.Cy;
}

// The window a page explains: the dialog waiting for the user (a wizard),
// else the main window.
wxWindow* ExplainedWindow()
{
    if (wxWindow* modal = platform::gui::InnermostModalWindow())
        return modal;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top && top->IsShown() ? top : nullptr;
}

// Where the page goes on the screen of the window it explains.
wthru::GuidePlace PlaceFor(int cx, int cy, int storedX, int storedY)
{
    wthru::GuideRect explained, screen;
    if (wxWindow* w = ExplainedWindow())
    {
        const wxRect r = w->GetScreenRect();
        explained = {r.x, r.y, r.width, r.height};
        const int index = wxDisplay::GetFromWindow(w);
        const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
        screen = {area.x, area.y, area.width, area.height};
    }
    return wthru::PlaceGuide(explained, cx, cy, screen, storedX, storedY);
}
} // namespace

namespace wthru
{
const char* GetWthruPageName(int wthruID)
{
    if (wthruID < 0 || wthruID >= static_cast<int>(std::size(kPageNames)))
        return nullptr;
    return kPageNames[wthruID];
}

GuidePlace PlaceGuide(const GuideRect& explained, int cx, int cy, const GuideRect& screen, int storedX, int storedY)
{
    const bool stored = storedX > 0 || storedY > 0;
    const bool hasExplained = explained.Cx > 0 && explained.Cy > 0;
    if (stored && (!hasExplained || !Overlap({storedX, storedY, cx, cy}, explained)))
        return {true, storedX, storedY};
    if (hasExplained && screen.Cx > 0 && screen.Cy > 0)
    {
        constexpr int kGap = 8;
        // Along the side, the page starts level with the window's top (or
        // left) edge, moved inside the screen where it would stick out.
        const int y = std::clamp(explained.Y, screen.Y, std::max(screen.Y, screen.Y + screen.Cy - cy));
        const int x = std::clamp(explained.X, screen.X, std::max(screen.X, screen.X + screen.Cx - cx));
        const GuideRect sides[] = {
            {explained.X + explained.Cx + kGap, y, cx, cy},
            {explained.X - kGap - cx, y, cx, cy},
            {x, explained.Y + explained.Cy + kGap, cx, cy},
            {x, explained.Y - kGap - cy, cx, cy},
        };
        for (const GuideRect& side : sides)
            if (Inside(side, screen) && !Overlap(side, explained))
                return {true, side.X, side.Y};
    }
    if (stored)
        return {true, storedX, storedY};
    return {};
}

bool ShowWthru(int wthruID)
{
    if (!wxTheApp)
        return false;
    wxTheApp->CallAfter(
        [wthruID]
        {
            g_Pending.push_back(wthruID);
            RunPending();
        });
    return true;
}

int ShowWthruThreadProc(int wthruID)
{
    if (!GetAppBoolOrStore("Local.Wthru.Enabled", true))
        return 0;
    if (GetAppBoolOr("Local.Wthru.FirstShow", true))
    {
        if (SettingsTree().ItemExistsA("Local.Wthru.PageFlags"))
            SettingsTree().DeleteItemA("Local.Wthru.PageFlags");
        SetAppBool("Local.Wthru.FirstShow", false);
        const int answer = ShowQuery("This appears to be the first time you have run M4TR.\r\n"
                                     "Would you like to use the interactive walk-through guide?",
                                     platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES);
        if (answer != platform::IDYES)
        {
            SetAppBool("Local.Wthru.Enabled", false);
            return 0;
        }
    }

    const char* page = GetWthruPageName(wthruID);
    if (!page)
    {
        ReportError("ShowWthruThreadProc error:\r\n - unknown WthruID");
        return 0;
    }
    WriteLogStr(std::string("Showing walkthrough '") + page + "'");

    const bool author = GetAppBoolOrStore("Local.Wthru.AuthorMode", false);
    const std::string flagPath = std::string("Local.Wthru.PageFlags.") + page;
    const bool shown = GetAppBoolOr(flagPath.c_str(), false);
    if (!author && shown)
        return 0;
    // Marking the topic before its window opens keeps later starts from
    // showing it again.
    SetAppBool(flagPath.c_str(), !author);

    const int dpi = M4TRfns::GetWndDPIOrDefault("wthru::ShowWthruThreadProc");
    CTextEdit_dlg dlg(nullptr);
    dlg.Caption = "M4TR walk-through guide";
    dlg.FontName = "Wthru";
    dlg.Resizable = true;
    dlg.Multiline = true;
    dlg.ReadOnly = !author;
    dlg.KeepSelection = false;
    int x0 = 0, y0 = 0, cx = 400, cy = 220;
    GetAppValue("Local.Wthru.Wnd.x0", VarID_int, &x0);
    GetAppValue("Local.Wthru.Wnd.y0", VarID_int, &y0);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "Wthru.Wnd.cx", VarID_int, &cx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "Wthru.Wnd.cy", VarID_int, &cy, true, true);

    bool done = false;
    for (int n = 1; n <= 10 && !done; ++n)
    {
        const std::string name = std::string("Wthru.") + page + "." + std::to_string(n);
        std::string text;
        GetString(name.c_str(), text, true);
        if (text.empty() && !author)
            break;
        if (author)
            dlg.InfoText = "PageID: '" + name + "'";
        dlg.Text = text;
        const GuidePlace place = PlaceFor(cx, cy, x0, y0);
        dlg.WndX = place.Set ? place.X : 0;
        dlg.WndY = place.Set ? place.Y : 0;
        dlg.WndCx = cx;
        dlg.WndCy = cy;
        const int result = dlg.DoModal();
        x0 = dlg.WndX;
        y0 = dlg.WndY;
        cx = dlg.WndCx;
        cy = dlg.WndCy;
        SetAppValue("Local.Wthru.Wnd.x0", VarID_int, &x0);
        SetAppValue("Local.Wthru.Wnd.y0", VarID_int, &y0);
        SetWndSetting(WNDCLASS_DIALOGS, dpi, "Wthru.Wnd.cx", VarID_int, &cx);
        SetWndSetting(WNDCLASS_DIALOGS, dpi, "Wthru.Wnd.cy", VarID_int, &cy);

        if (result == platform::IDOK)
        {
            if (author)
                SetString(name.c_str(), dlg.Text.c_str());
            continue;
        }
        if (!author)
        {
            // Closing a page switches the whole guide off.
            SetAppBool("Local.Wthru.Enabled", false);
            return 0;
        }
        if (dlg.Text.empty() ||
            ShowQuery("Delete this page?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) ==
                platform::IDYES)
            SetString(name.c_str(), nullptr);
        done = true;
    }
    if (wthruID == kLastTopic)
        SetAppBool("Local.Wthru.Enabled", false);
    return 0;
}
} // namespace wthru
