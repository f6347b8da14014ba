#pragma once
// The walk-through guide: short pages of text shown the first time the user
// reaches a point of the work. Each point is a topic (WthruID 0..27, 19 not
// used) whose pages are the strings "Wthru.<page name>.<n>", n = 1..10.
//
// A topic may be started from any thread (the calculation thread, a wizard
// pane, a view command); it always runs on the user-interface thread, since
// windows and the settings tree belong to that thread. Topics started while
// one is showing wait their turn, so pages never overlap.
namespace wthru
{
// Queues the topic for the user-interface thread and returns at once; false
// when there is no application object to run it.
bool ShowWthru(int wthruID);
// Shows one topic (user-interface thread; ShowWthru calls it). Returns 0.
int ShowWthruThreadProc(int wthruID);
// The page name of a topic; null for an id that is no topic.
const char* GetWthruPageName(int wthruID);
} // namespace wthru
