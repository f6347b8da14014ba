#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "platform/gui/WxMessageBox.h"
#include "platform/gui/WxText.h"
#include "platform/gui/WxWindowMetrics.h"
#include "support/gui/ToolkitStart.h"

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

using namespace platform;
using namespace platform::gui;

namespace
{
const auto* const g_Toolkit =
    ::testing::AddGlobalTestEnvironment(new m4tr::test::ToolkitTestEnvironment("test_platform_gui", false));

// The toolkit's own message box windows, reached through its C interface (the
// dialog object of ours lives inside the box's modal loop).
struct GtkBoxes
{
    struct GList
    {
        void* data;
        GList* next;
        GList* prev;
    };
    using ListFn = GList* (*)();
    using FreeListFn = void (*)(GList*);
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using GetFn = void (*)(void*, const char*, ...);
    using FreeFn = void (*)(void*);
    using ResponseFn = void (*)(void*, int);

    ListFn list = reinterpret_cast<ListFn>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    FreeListFn freeList = reinterpret_cast<FreeListFn>(dlsym(RTLD_DEFAULT, "g_list_free"));
    TypeFn messageType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_message_dialog_get_type"));
    IsAFn isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    GetFn get = reinterpret_cast<GetFn>(dlsym(RTLD_DEFAULT, "g_object_get"));
    FreeFn gfree = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "g_free"));
    ResponseFn respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));

    bool Usable() const { return list && freeList && messageType && isA && get && gfree && respond; }

    // The text of the message box on screen, which is then closed with OK;
    // false while there is none.
    bool TakeText(std::string& text) const
    {
        return Take([&](void* box) {
            char* main = nullptr;
            char* secondary = nullptr;
            get(box, "text", &main, "secondary-text", &secondary, nullptr);
            text = std::string(main ? main : "") + (secondary ? std::string("\n") + secondary : std::string());
            gfree(main);
            gfree(secondary);
        });
    }
    // Closes the message box on screen, unread (a test that gives up).
    bool Close() const
    {
        return Take([](void*) {});
    }

  private:
    template <typename Read>
    bool Take(Read&& read) const
    {
        GList* windows = list();
        bool found = false;
        for (GList* w = windows; w && !found; w = w->next)
            if (isA(w->data, messageType()))
            {
                read(w->data);
                respond(w->data, -5); // GTK_RESPONSE_OK
                found = true;
            }
        freeList(windows);
        return found;
    }
};
} // namespace

// Texts of ours hold bytes that are not UTF-8 where they name a file or
// quote one: each such byte shows as U+FFFD, and the text around it stays.
TEST(WxTextFromUtf8, BytesThatAreNotUtf8ShowAsReplacementCharactersAndTheRestStays)
{
    struct Case
    {
        std::string bytes;
        std::wstring shown;
    };
    const Case cases[] = {
        {"", L""},
        {"plain text\r\n", L"plain text\r\n"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", L"\u00E9t\u00E9 \u20AC \U0001F600"},
        {"a\xFF" "b\xFE", L"a\uFFFDb\uFFFD"},
        {"end \xC3", L"end \uFFFD"},                        // cut short by the end
        {"\xE2\x82" "x", L"\uFFFD\uFFFDx"},                  // cut short by a plain character
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {std::string("a\0b", 3), L"a\uFFFDb"},               // a NUL would end the text early
    };
    for (const Case& c : cases)
        EXPECT_EQ(WxTextFromUtf8(c.bytes).ToStdWstring(), c.shown) << ::testing::PrintToString(c.bytes);
}

TEST(CWxMessageBoxSink, ABoxShowsAReportHoldingBytesThatAreNotUtf8AndTheTextAfterIt)
{
    const GtkBoxes boxes;
    ASSERT_TRUE(boxes.Usable()) << "the toolkit's message box functions are not found";
    std::string shown;
    int polls = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Read at the second look, once the box has been laid out.
        if ((++polls > 1 && boxes.TakeText(shown)) || (polls > 400 && boxes.Close()))
            poll.Stop();
    });
    poll.Start(25);
    CWxMessageBoxSink sink;
    const int answer = sink.Show("Cannot run the script 'garbage.qs':\r\n - unexpected '\xFF\xFE\x01'\r\n"
                                 "Script failed at line 3",
                                 "M4TR", MB_OK | MB_ICONERROR);
    poll.Stop();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shown, "Cannot run the script 'garbage.qs':\n - unexpected '\xEF\xBF\xBD\xEF\xBF\xBD\x01'\n"
                     "Script failed at line 3");
}

TEST(CWxMessageBoxSink, StylesMapToToolkitButtonsAndIcons)
{
    struct Case
    {
        unsigned style;
        long buttons;
        long icon;
    };
    const Case cases[] = {
        {MB_OK, wxOK, wxICON_NONE},
        {MB_OKCANCEL | MB_ICONQUESTION, wxOK | wxCANCEL, wxICON_QUESTION},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING, wxYES_NO | wxCANCEL, wxICON_WARNING},
        {MB_YESNOCANCEL | MB_ICONQUESTION, wxYES_NO | wxCANCEL, wxICON_QUESTION},
        {MB_YESNO | MB_ICONINFORMATION, wxYES_NO, wxICON_INFORMATION},
        {MB_RETRYCANCEL | MB_ICONERROR, wxOK | wxCANCEL, wxICON_ERROR},
        {MB_ICONERROR, wxOK, wxICON_ERROR},
    };
    const long buttonMask = wxOK | wxCANCEL | wxYES_NO;
    const long iconMask = wxICON_NONE | wxICON_ERROR | wxICON_QUESTION | wxICON_WARNING | wxICON_INFORMATION;
    for (const Case& c : cases)
    {
        const long flags = MessageBoxFlagsForStyle(c.style);
        EXPECT_EQ(flags & buttonMask, c.buttons) << "style 0x" << std::hex << c.style;
        EXPECT_EQ(flags & iconMask, c.icon) << "style 0x" << std::hex << c.style;
    }
}

TEST(CWxMessageBoxSink, ToolkitAnswersMapToWindowsAnswers)
{
    struct Case
    {
        unsigned style;
        int wxAnswer;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, wxID_OK, IDOK},
        {MB_OK, wxID_CANCEL, IDOK}, // a plain box dismissed still answers OK
        {MB_OKCANCEL, wxID_OK, IDOK},
        {MB_OKCANCEL, wxID_CANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, wxID_YES, IDYES},
        {MB_YESNOCANCEL | MB_ICONQUESTION, wxID_NO, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, wxID_CANCEL, IDCANCEL},
        {MB_YESNO, wxID_YES, IDYES},
        {MB_YESNO, wxID_NO, IDNO},
        {MB_ABORTRETRYIGNORE, wxID_YES, IDRETRY},
        {MB_ABORTRETRYIGNORE, wxID_NO, IDIGNORE},
        {MB_ABORTRETRYIGNORE, wxID_CANCEL, IDABORT},
        {MB_RETRYCANCEL, wxID_OK, IDRETRY},
        {MB_RETRYCANCEL, wxID_CANCEL, IDCANCEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxAnswerFor(c.style, c.wxAnswer), c.answer)
            << "style 0x" << std::hex << c.style << " answer " << std::dec << c.wxAnswer;
    // A box that is given up answers as one the person closed.
    for (unsigned style : {MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL})
        EXPECT_EQ(DismissedAnswerOf(style), MessageBoxAnswerFor(style, wxID_CANCEL)) << "style " << style;
}

TEST(CWxMessageBoxSink, BoxOfAThreadTheUserInterfaceThreadJoinsTakesItsDismissedAnswer)
{
    CWxMessageBoxSink sink;
    std::atomic<int> answer{0};
    std::atomic<bool> asked{false};
    int handed = 0;
    wxTheApp->CallAfter([&] {
        std::thread worker([&] {
            answer = sink.Show("Keep the half-made map?", "M4TR", MB_YESNO | MB_ICONQUESTION);
            asked = true;
        });
        // Once the box waits for this thread, join the worker as the
        // project's calculation thread is joined.
        while (HandedBoxesWaiting() == 0 && !asked)
            std::this_thread::yield();
        handed = HandedBoxesWaiting();
        {
            CUiThreadWait wait;
            worker.join();
        }
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->MainLoop();
    EXPECT_EQ(handed, 1) << "the box was not handed to the user-interface thread";
    EXPECT_EQ(answer.load(), IDNO);
    // The handed-over box is still queued; given up, it shows nothing (a shown
    // box would wait here for a person).
    wxTheApp->ProcessPendingEvents();
}

TEST(CWxMessageBoxSink, CustomButtonSetsGetTheirWindowsLabels)
{
    const MessageBoxLabels ari = MessageBoxLabelsForStyle(MB_ABORTRETRYIGNORE);
    ASSERT_TRUE(ari.yesOrOk && ari.no && ari.cancel);
    EXPECT_STREQ(ari.yesOrOk, "&Retry");
    EXPECT_STREQ(ari.no, "&Ignore");
    EXPECT_STREQ(ari.cancel, "&Abort");
    const MessageBoxLabels rc = MessageBoxLabelsForStyle(MB_RETRYCANCEL);
    ASSERT_TRUE(rc.yesOrOk);
    EXPECT_STREQ(rc.yesOrOk, "&Retry");
    const MessageBoxLabels yn = MessageBoxLabelsForStyle(MB_YESNO);
    EXPECT_FALSE(yn.yesOrOk || yn.no || yn.cancel);
}

TEST(CWxWindowMetrics, MeasuresAWindowAndTheDefaultFont)
{
    CWxWindowMetrics metrics;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "metrics");
    const WindowHandle wnd = ToWindowHandle(frame);

    EXPECT_TRUE(metrics.HasNativeWindow(wnd));
    int dpi = 0;
    ASSERT_TRUE(metrics.GetDPIX(wnd, dpi));
    EXPECT_GT(dpi, 0);

    int cx = 0, cy = 0;
    ASSERT_TRUE(metrics.GetTextExtent(wnd, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", cx, cy));
    int shortCx = 0, shortCy = 0;
    ASSERT_TRUE(metrics.GetTextExtent(wnd, "ABC", shortCx, shortCy));
    EXPECT_GT(cx, shortCx);
    EXPECT_GT(cy, 0);

    int screenCx = 0, screenCy = 0;
    ASSERT_TRUE(metrics.GetTextExtent(nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                                      screenCx, screenCy));
    EXPECT_GT(screenCx, 0);
    EXPECT_GT(screenCy, 0);

    EXPECT_FALSE(metrics.HasNativeWindow(nullptr));
    EXPECT_FALSE(metrics.GetDPIX(nullptr, dpi));
    frame->Destroy();
}

TEST(CWxWindowMetrics, AnswersTheDpiAndDialogUnitQueriesOfCoreCode)
{
    CWxWindowMetrics metrics;
    SetWindowMetrics(&metrics);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "units");
    const WindowHandle wnd = ToWindowHandle(frame);

    int dpi = 0;
    EXPECT_TRUE(M4TRfns::GetWndDPI(dpi, wnd));
    EXPECT_GT(dpi, 0);

    // Four dialog units across are one average character; eight down are one
    // line of the window's font.
    int cx = 0, cy = 0;
    ASSERT_TRUE(metrics.GetTextExtent(wnd, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", cx, cy));
    int px = 0, py = 0;
    DlgUnitsToPixels(wnd, 4 * 52, 8, px, py);
    EXPECT_NEAR(px, cx / 1.033, 1.0);
    EXPECT_EQ(py, cy);

    frame->Destroy();
    SetWindowMetrics(nullptr);
}

namespace
{
// Raised on purpose, each as the program would meet it: a failed check of
// the class library, and the widget library's critical message about a
// control that is gone (here: none at all).
void RaiseToolkitAssertion()
{
    wxFAIL_MSG("raised on purpose");
}

void RaiseGtkCritical()
{
    using SetSensitive = void (*)(void*, int);
    static const auto set = reinterpret_cast<SetSensitive>(dlsym(RTLD_DEFAULT, "gtk_widget_set_sensitive"));
    ASSERT_NE(set, nullptr);
    set(nullptr, 1);
}
} // namespace

TEST(ToolkitFaults, AFailedToolkitCheckFailsTheTestThatRaisedIt)
{
    EXPECT_NONFATAL_FAILURE(RaiseToolkitAssertion(), "raised on purpose");
}

TEST(ToolkitFaults, AGtkCriticalMessageFailsTheTestThatRaisedIt)
{
    EXPECT_NONFATAL_FAILURE(RaiseGtkCritical(), "Gtk-CRITICAL: gtk_widget_set_sensitive: assertion");
}
