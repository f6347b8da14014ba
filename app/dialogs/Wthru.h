#pragma once
// The walk-through guide: short pages of text shown the first time the user
// reaches a point of the work. Each point is a topic (WthruID 0..27, 19 not
// used) whose pages are the strings "Wthru.<page name>.<n>", n = 1..10.
//
// A topic may be started from any thread (the calculation thread, a wizard
// pane, a view command); the starter goes on at once. It runs on the
// user-interface thread, since windows and the settings tree belong to that
// thread, and its pages are shown without a modal run: the wizard a page
// explains stays usable beside it. Topics started while a page is showing
// wait their turn, so pages never overlap.
namespace wthru
{
// Queues the topic for the user-interface thread and returns at once; false
// when there is no application object to run it.
bool ShowWthru(int wthruID);
// Starts one topic (user-interface thread; ShowWthru calls it) and returns
// 0 once its first page shows (or it has none to show); each further page
// opens when the user closes the one before with OK.
int ShowWthruThreadProc(int wthruID);
// The page name of a topic; null for an id that is no topic.
const char* GetWthruPageName(int wthruID);

// Screen rectangles in pixels; an empty one (no width or height) is none.
struct GuideRect
{
    int X = 0, Y = 0, Cx = 0, Cy = 0;
};
struct GuidePlace
{
    bool Set = false; // false: the window opens at its default place
    int X = 0, Y = 0;
};
// Where a page of the given size opens. The place the user left it at is
// kept unless it covers the window the page explains (a wizard with its
// Next and OK, else the main window); otherwise the page goes beside that
// window, on the first side with room on the screen: right, left, below,
// above. Where no side has room, the stored place, else the default one.
GuidePlace PlaceGuide(const GuideRect& explained, int cx, int cy, const GuideRect& screen, int storedX, int storedY);
} // namespace wthru
