// The program's answer to a failed check inside the toolkit: one error in
// the event log with its place, and the program goes on, with no box and no
// trap, on the window thread and on any other.
#include <gtest/gtest.h>
#include <thread>
#include <wx/debug.h>

#include "base/OperationBox.h"
#include "support/LogEnv.h"
#include "ui/program/ToolkitAsserts.h"

TEST(ToolkitAsserts, AFailedCheckIsOneErrorInTheLogWithItsPlaceAndNoBox)
{
    m4tr::test::LogEnv log;
    ASSERT_TRUE(log.Opened());
    // An operation's watch would otherwise show the first report in a box.
    COperationReport watch;
    wxAssertHandler_t previous = wxSetAssertHandler(&Program_OnToolkitAssert);
    int line = 0;
    const auto check = [&line](bool menuItemCheckable) {
        line = __LINE__ + 1;
        wxCHECK_RET(menuItemCheckable, "can't check this item");
    };
    check(false);
    std::thread([&] { wxFAIL_MSG("from a worker"); }).join();
    wxSetAssertHandler(previous);

    const std::string entries = log.ReadEntries();
    const std::string place = std::string(__FILE__) + "(" + std::to_string(line) + ")";
    EXPECT_NE(entries.find("Toolkit assertion error:\r\n - " + place), std::string::npos) << entries;
    EXPECT_NE(entries.find("\"menuItemCheckable\" failed: can't check this item"), std::string::npos) << entries;
    EXPECT_NE(entries.find("failed: from a worker"), std::string::npos) << entries;
    EXPECT_EQ(log.Boxes.Count(), 0u);
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_EQ(watch.FirstError(), "");
}

TEST(ToolkitAsserts, TheTextNamesThePlaceTheConditionAndTheMessage)
{
    EXPECT_EQ(ToolkitAssertText("./src/gtk/menu.cpp", 797, "Check", "Assert failure", "can't check this item"),
              "Toolkit assertion error:\r\n - ./src/gtk/menu.cpp(797) in Check(): \"Assert failure\" failed: can't "
              "check this item");
    EXPECT_EQ(ToolkitAssertText("glx11.cpp", 584, "SetCurrent", "\"xid\"", ""),
              "Toolkit assertion error:\r\n - glx11.cpp(584) in SetCurrent(): \"xid\" failed");
}
