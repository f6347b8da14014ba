#include "app/dialogs/Wthru.h"

#include <algorithm>
#include <deque>
#include <memory>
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

// A topic on its way through its pages. Its window shows one page at a time
// and leaves every other window working (the wizard it explains goes on);
// the next page opens when the user closes one with OK.
struct GuideTopic
{
    int WthruID = 0;
    std::string Page; // the topic's page name
    bool Author = false;
    int Dpi = 96;
    int X0 = 0, Y0 = 0, Cx = 400, Cy = 220;
    int N = 0;        // the page showing, 1 to 10
    std::string Name; // its string
    CTextEdit_dlg* Wnd = nullptr;
};

// Topics waiting for the page showing now, and the topic it belongs to.
// Touched on the user-interface thread only.
std::deque<int> g_Pending;
std::unique_ptr<GuideTopic> g_Topic;

void StartPending()
{
    while (!g_Topic && !g_Pending.empty())
    {
        const int id = g_Pending.front();
        g_Pending.pop_front();
        wthru::ShowWthruThreadProc(id);
    }
}

void EndTopic(bool lastTopicSeen)
{
    if (!g_Topic)
        return;
    if (lastTopicSeen && g_Topic->WthruID == kLastTopic)
        SetAppBool("Local.Wthru.Enabled", false);
    g_Topic->Wnd->Destroy();
    g_Topic.reset();
    StartPending();
}

void OnPageClosed(int result);

// The next page of the topic with text, else the topic's end.
void ShowNextPage()
{
    GuideTopic& t = *g_Topic;
    if (++t.N > 10)
    {
        EndTopic(true);
        return;
    }
    t.Name = "Wthru." + t.Page + "." + std::to_string(t.N);
    std::string text;
    GetString(t.Name.c_str(), text, true);
    if (text.empty() && !t.Author)
    {
        EndTopic(true);
        return;
    }
    CTextEdit_dlg& wnd = *t.Wnd;
    if (t.Author)
        wnd.InfoText = "PageID: '" + t.Name + "'";
    wnd.Text = text;
    const wthru::GuidePlace place = PlaceFor(t.Cx, t.Cy, t.X0, t.Y0);
    wnd.WndX = place.Set ? place.X : 0;
    wnd.WndY = place.Set ? place.Y : 0;
    wnd.WndCx = t.Cx;
    wnd.WndCy = t.Cy;
    wnd.ShowModeless(OnPageClosed);
}

void OnPageClosed(int result)
{
    if (!g_Topic)
        return;
    GuideTopic& t = *g_Topic;
    const CTextEdit_dlg& wnd = *t.Wnd;
    t.X0 = wnd.WndX;
    t.Y0 = wnd.WndY;
    t.Cx = wnd.WndCx;
    t.Cy = wnd.WndCy;
    SetAppValue("Local.Wthru.Wnd.x0", VarID_int, &t.X0);
    SetAppValue("Local.Wthru.Wnd.y0", VarID_int, &t.Y0);
    SetWndSetting(WNDCLASS_DIALOGS, t.Dpi, "Wthru.Wnd.cx", VarID_int, &t.Cx);
    SetWndSetting(WNDCLASS_DIALOGS, t.Dpi, "Wthru.Wnd.cy", VarID_int, &t.Cy);
    if (result == platform::IDOK)
    {
        if (t.Author)
            SetString(t.Name.c_str(), wnd.Text.c_str());
        ShowNextPage();
        return;
    }
    if (!t.Author)
    {
        // Closing a page switches the whole guide off.
        SetAppBool("Local.Wthru.Enabled", false);
        EndTopic(false);
        return;
    }
    if (wnd.Text.empty() ||
        ShowQuery("Delete this page?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) ==
            platform::IDYES)
        SetString(t.Name.c_str(), nullptr);
    EndTopic(true);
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
            StartPending();
        });
    return true;
}

int ShowWthruThreadProc(int wthruID)
{
    // One page at a time: the topic waits for the one that shows.
    if (g_Topic)
    {
        g_Pending.push_back(wthruID);
        return 0;
    }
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

    auto topic = std::make_unique<GuideTopic>();
    topic->WthruID = wthruID;
    topic->Page = page;
    topic->Author = author;
    topic->Dpi = M4TRfns::GetWndDPIOrDefault("wthru::ShowWthruThreadProc");
    GetAppValue("Local.Wthru.Wnd.x0", VarID_int, &topic->X0);
    GetAppValue("Local.Wthru.Wnd.y0", VarID_int, &topic->Y0);
    GetWndSetting(WNDCLASS_DIALOGS, topic->Dpi, "Wthru.Wnd.cx", VarID_int, &topic->Cx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, topic->Dpi, "Wthru.Wnd.cy", VarID_int, &topic->Cy, true, true);
    auto* wnd = new CTextEdit_dlg(nullptr);
    wnd->Caption = "M4TR walk-through guide";
    wnd->FontName = "Wthru";
    wnd->Resizable = true;
    wnd->Multiline = true;
    wnd->ReadOnly = !author;
    wnd->KeepSelection = false;
    topic->Wnd = wnd;
    g_Topic = std::move(topic);
    ShowNextPage();
    return 0;
}
} // namespace wthru
