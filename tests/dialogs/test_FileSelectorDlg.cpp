/*
 * Runs the file and folder selectors against real toolkit dialogs and checks what they leave in
 * the selector object. The DoDialog calls block while their dialog is open, so a test first queues
 * a step on a ModalDriver and then makes the call; the step acts on the open dialog and closes it.
 * Message box answers are queued ahead in the same way through Boxes(). One test needs no dialog
 * at all, because it checks only how the start name and the filter text are derived.
 */
#include "DialogTestSupport.h"

#include <filesystem>
#include <fstream>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "vars/CFileSelector.h"

#include <dlfcn.h>
#include "vars/dialogs/FileSelectorDlg.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
class FileSelectorDialog : public DialogTest
{
  protected:
    // Creates the parent folders first, because opening an ofstream does not create them. The
    // returned path lies under the test root, so it can be given to a chooser as it is.
    fs::path MakeFile(const std::string& relative)
    {
        const fs::path path = Env->Env.Root() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
};

// Chooses the file in the toolkit's file dialog and presses OK.
ModalDriver::Step ChooseFile(const fs::path& path, std::string* seenTitle = nullptr)
{
    // The path is captured by value because the step runs after ChooseFile has returned. The
    // string behind seenTitle belongs to the caller and must live until the dialog has closed.
    return [path, seenTitle](wxDialog& dlg)
    {
        auto* files = dynamic_cast<wxFileDialog*>(&dlg);
        ASSERT_NE(files, nullptr);
        if (seenTitle)
            *seenTitle = files->GetMessage().utf8_string();
        files->SetPath(wxString::FromUTF8(path.string()));
        // The native chooser may take up a new path with a delay, so the step waits until the
        // chooser reports it before it ends the dialog.
        ASSERT_TRUE(WaitForChooserPath(dlg, path.string()));
        files->EndModal(wxID_OK);
    };
}
// The toolkit's folder dialog takes its answer from the native dialog's own
// OK response, as a click on its OK button gives it.
void PressNativeOK(wxDialog& d)
{
    using ResponseFn = void (*)(void* dialog, int response);
    // Looks the function up by name among the libraries already loaded in the process, so no GTK
    // header is needed here. The result is null if none of them exports it.
    auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    ASSERT_NE(respond, nullptr);
    respond(d.GetHandle(), -3); // GTK_RESPONSE_ACCEPT
}
} // namespace

TEST_F(FileSelectorDialog, ChosenFileInsideDefaultDirIsStoredRelative)
{
    const fs::path dir = Env->Env.Root() / "maps";
    const fs::path file = MakeFile("maps/sub/a.ter");
    CFileSelector sel;
    sel.DefaultDir = dir.string();
    sel.DefaultExt = "ter";
    std::string title;
    ModalDriver driver;
    driver.Then(ChooseFile(file, &title));
    EXPECT_TRUE(FileSelector_DoDialog(sel, "Pick a terrain"));
    EXPECT_EQ(title, "Pick a terrain");
    // The file is maps/sub/a.ter under the root and the default folder is maps, so sub/a.ter is
    // what remains.
    EXPECT_EQ(sel.FileName, "sub/a.ter");
}

TEST(FileSelectorInitialName, FollowsDefaultDirAndExtension)
{
    struct Case
    {
        const char* fileName;
        const char* defaultDir;
        const char* defaultExt;
        const char* expected;
    };
    // An empty name becomes a pattern in the default folder, with *.* when there is no extension.
    // An absolute name ignores the folder, and a relative one is joined to it. Without a folder
    // the name stays as it is, so an empty name stays empty even when an extension is set.
    const Case cases[] = {
        {"", "/maps", "ter", "/maps/*.ter"},
        {"", "/maps", "", "/maps/*.*"},
        {"/other/a.ter", "/maps", "ter", "/other/a.ter"},
        {"sub/a.ter", "/maps", "ter", "/maps/sub/a.ter"},
        {"a.ter", "", "ter", "a.ter"},
        {"", "", "ter", ""},
    };
    for (const Case& c : cases)
    {
        CFileSelector sel;
        sel.FileName = c.fileName;
        sel.DefaultDir = c.defaultDir;
        sel.DefaultExt = c.defaultExt;
        EXPECT_EQ(FileSelector_InitialName(sel), c.expected) << c.fileName << " in " << c.defaultDir;
    }
    // The trailing bar is dropped, as a wxWidgets wildcard consists of pairs of description and
    // pattern with bars only between them.
    EXPECT_EQ(FileSelector_Wildcard("All files (*.*)|*.*|"), "All files (*.*)|*.*");
}

TEST_F(FileSelectorDialog, DialogOpensInTheDefaultDirWithTheFilter)
{
    const fs::path dir = Env->Env.Root() / "maps";
    fs::create_directories(dir);
    CFileSelector sel;
    sel.DefaultDir = dir.string();
    sel.DefaultExt = "ter";
    sel.FilterStr = "Terrains (*.ter)|*.ter|";
    // Selects the Save form of the dialog, which the two flag checks below rely on.
    sel.IsOpenDlg = false;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&d);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->GetWildcard(), "Terrains (*.ter)|*.ter");
            EXPECT_TRUE(files->HasFlag(wxFD_SAVE));
            EXPECT_TRUE(files->HasFlag(wxFD_OVERWRITE_PROMPT));
            // A Save dialog takes a typed name without extension.
            files->SetPath(wxString::FromUTF8((dir / "new").string()));
            ASSERT_TRUE(WaitForChooserPath(d, (dir / "new").string()));
            files->EndModal(wxID_OK);
        });
    EXPECT_TRUE(FileSelector_DoDialog(sel, nullptr));
    // The typed name new gets the default extension ter, and the default folder is then taken off
    // the front.
    EXPECT_EQ(sel.FileName, "new.ter");
}

TEST_F(FileSelectorDialog, CancelAsksWhetherToClearTheFileName)
{
    struct Case
    {
        const char* fileName;
        int answer; // 0: no question expected
        bool changed;
        const char* after;
    };
    const Case cases[] = {
        {"a.ter", platform::IDYES, true, ""},
        {"a.ter", platform::IDNO, false, "a.ter"},
        {"", 0, false, ""},
    };
    for (const Case& c : cases)
    {
        // The recorded boxes outlast a pass of the loop. Without this the second case would count
        // two questions instead of one.
        Boxes().Clear();
        if (c.answer)
            Boxes().QueueAnswer(c.answer);
        CFileSelector sel;
        sel.FileName = c.fileName;
        ModalDriver driver;
        driver.Then([](wxDialog& d) { d.EndModal(wxID_CANCEL); });
        // The result tells whether FileName changed, not whether OK was pressed: Cancel followed
        // by Yes returns true.
        EXPECT_EQ(FileSelector_DoDialog(sel, nullptr), c.changed) << c.fileName << " " << c.answer;
        EXPECT_EQ(sel.FileName, c.after);
        ASSERT_EQ(Boxes().Count(), c.answer ? 1u : 0u);
        if (c.answer)
        {
            EXPECT_EQ(Boxes().Boxes()[0].Text, "Clear filename?");
            EXPECT_EQ(Boxes().Boxes()[0].Style, platform::MB_YESNO | platform::MB_ICONQUESTION);
        }
    }
}

TEST_F(FileSelectorDialog, FolderSelectorStartsAtItsPathAndTakesTheChoice)
{
    const fs::path start = Env->Env.Root() / "start";
    const fs::path chosen = Env->Env.Root() / "chosen";
    fs::create_directories(start);
    fs::create_directories(chosen);
    CDirSelector sel;
    sel.Path = start.string();
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            ASSERT_NE(dynamic_cast<wxDirDialog*>(&d), nullptr);
            d.EndModal(wxID_CANCEL);
        });
    EXPECT_FALSE(DirSelector_DoDialog(sel));
    EXPECT_EQ(sel.Path, start.string());

    // The first step was used up by the cancelled dialog, so the same driver takes a new one for
    // the second call.
    driver.Then(
        [&](wxDialog& d)
        {
            auto* dirs = dynamic_cast<wxDirDialog*>(&d);
            ASSERT_NE(dirs, nullptr);
            dirs->SetPath(wxString::FromUTF8(chosen.string()));
            ASSERT_TRUE(WaitForChooserPath(d, chosen.string()));
            PressNativeOK(d);
        });
    EXPECT_TRUE(DirSelector_DoDialog(sel));
    EXPECT_EQ(sel.Path, chosen.string());
}
