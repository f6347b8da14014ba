#pragma once
// The project's shell of the tests: the windows a test gives it, and the main
// window's services from functions the test sets (none: no main window, no
// icon, a cancelled file dialog, the program in the foreground). Header-only:
// only tests that link the project library use it.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "project/model/ProjectShell.h"

namespace m4tr::test
{
class TestProjectShell : public CProjectShellDefaults
{
public:
    using FileDialogFn = std::function<bool(bool open, const std::string& defaultExt, const std::string& startName,
                                            const std::string& filter, std::string& path)>;

    IProjectView* GetView() override { return View.load(); }
    ICalcProgressWindow* GetProgressWindow() override { return Progress.load(); }
    IProjectDocument* GetDocument() override { return Document.load(); }
    void* GetMainHWND() override { return MainHWND ? MainHWND() : nullptr; }
    void* LoadIcon(int resourceId) override { return Icon ? Icon(resourceId) : nullptr; }
    bool FileDialog(bool open, const std::string& defaultExt, const std::string& startName,
                    const std::string& filter, std::string& path) override
    {
        return Dialog && Dialog(open, defaultExt, startName, filter, path);
    }
    bool FileDialogCaptioned(const std::string& caption, bool open, const std::string& defaultExt,
                             const std::string& startName, const std::string& filter, std::string& path) override
    {
        Captions.push_back(caption);
        return FileDialog(open, defaultExt, startName, filter, path);
    }
    bool IsForeground() override { return Foreground ? Foreground() : true; }
    bool ShowGuidePage(int wthruID) override { return Guide && Guide(wthruID); }
    bool IsMainWindowMinimised() override { return Minimised && Minimised(); }
    void TestPoint(const char* point) override
    {
        if (Point)
            Point(point);
    }

    std::atomic<IProjectView*> View{nullptr};
    std::atomic<ICalcProgressWindow*> Progress{nullptr};
    std::atomic<IProjectDocument*> Document{nullptr};
    std::function<void*()> MainHWND;
    std::function<void*(int resourceId)> Icon;
    FileDialogFn Dialog;
    // The captions of the dialogs asked for with one.
    std::vector<std::string> Captions;
    std::function<bool()> Foreground;
    std::function<bool(int wthruID)> Guide;
    std::function<bool()> Minimised;
    // The delay points; set while no worker runs.
    std::function<void(const char* point)> Point;
};
} // namespace m4tr::test
