/*
 * Stands in for the editor's window with plain public fields. Calls from the editor bump counters,
 * keep the latest arguments or append to lists, which a test reads afterwards. Other fields, such
 * as the client size, the cursor and Choose, are set by the test beforehand and given back as
 * answers. Work meant for the UI thread waits in Posted until the test calls RunPosted.
 */
#pragma once
// A graph editor view for tests without a display: it records what the
// editor asks of its window and answers as a window would (sizes, the
// add-filter dialog's visibility, a chosen context-menu command).
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QgEditorView.h"

namespace qg_test
{
class QgRecordingView : public IQgEditorView
{
  public:
    bool Show() override
    {
        ++Shows;
        return true;
    }
    void Hide() override { ++Hides; }
    int GetDPI() override { return DPI; }
    bool GetOuterSize(int& cx, int& cy) override
    {
        cx = OuterCx;
        cy = OuterCy;
        return true;
    }
    void SetOuterSize(int cx, int cy) override
    {
        // The next GetOuterSize returns this size, but the client size does not follow; a test
        // that needs both to change sets the client fields itself.
        OuterCx = cx;
        OuterCy = cy;
        SizesSet.push_back({cx, cy});
    }
    bool GetClientSize(int& cx, int& cy) override
    {
        cx = ClientCx;
        cy = ClientCy;
        return true;
    }
    void SetTitle(const std::string& title) override { Title = title; }
    void FullRedraw() override { ++Redraws; }
    bool BlitBuffer() override
    {
        ++Blits;
        return true;
    }
    void DrawDragFrame(qelVar) override { ++DragFrames; }
    void DrawDragLine(qelVar, int, int) override { ++DragLines; }
    void DrawPinLabel(qelVar hPin) override { Labels.push_back(hPin); }
    void CaptureMouse() override { Captured = true; }
    void ReleaseMouse() override { Captured = false; }
    bool GetCursorClientPos(int& x, int& y) override
    {
        x = CursorX;
        y = CursorY;
        return true;
    }
    void SetScrollBars(const qgedit::ScrollBars& bars, bool) override { Bars = bars; }
    bool SetCommandState(const qgedit::CommandState& state) override
    {
        // A call from another thread is counted, not refused, and its state is stored all the
        // same. A test can then check that the count stayed 0.
        if (std::this_thread::get_id() != UiThread)
            ++OffThreadStates;
        // Only the latest state of each command id is kept.
        States[state.id] = state;
        return true;
    }
    int PopupMenu(const std::vector<qgedit::MenuEntry>& entries, int, int) override
    {
        Menus.push_back(entries);
        // The answer is not checked against the entries, so the test has to set Choose to a
        // command that suits the menu it expects.
        return Choose;
    }
    bool ShowAddFilterDlg() override
    {
        DlgShown = true;
        return true;
    }
    void HideAddFilterDlg() override { DlgShown = false; }
    bool IsAddFilterDlgShown() const override { return DlgShown; }
    void MoveAddFilterDlgTo(int x, int y) override { DlgPos = {x, y}; }
    void Beep() override { ++Beeps; }
    bool CopyWindowToClipboard() override { return true; }
    bool IsUiThread() const override { return std::this_thread::get_id() == UiThread; }
    // The call is queued even when it comes from the UI thread, so its effects are not seen before
    // RunPosted.
    void RunOnUiThread(std::function<void()> call) override { Posted.push_back(std::move(call)); }
    // Runs what other threads handed over.
    void RunPosted()
    {
        // The queue is taken out before anything runs. A call that posts another one then adds to
        // the emptied Posted, not to the vector being walked, and the new one waits for the next
        // RunPosted.
        auto calls = std::move(Posted);
        Posted.clear();
        for (auto& call : calls)
            call();
    }

    // The thread that constructs the view counts as the UI thread, so the view should be made on
    // the thread that plays that part.
    std::thread::id UiThread = std::this_thread::get_id();
    int DPI = 96;
    int OuterCx = 300, OuterCy = 200;
    int ClientCx = 600, ClientCy = 500;
    int CursorX = 0, CursorY = 0;
    int Shows = 0, Hides = 0, Redraws = 0, Blits = 0, DragFrames = 0, DragLines = 0, Beeps = 0;
    int OffThreadStates = 0;
    bool Captured = false;
    bool DlgShown = false;
    // Stays at (-1, -1) until the dialog is first moved.
    std::pair<int, int> DlgPos{-1, -1};
    int Choose = 0;
    std::string Title;
    std::vector<std::pair<int, int>> SizesSet;
    std::vector<qelVar> Labels;
    std::map<int, qgedit::CommandState> States;
    std::vector<std::vector<qgedit::MenuEntry>> Menus;
    std::vector<std::function<void()>> Posted;
    qgedit::ScrollBars Bars;
};
} // namespace qg_test
