/*
 * Checks where a message box goes and what it answers, which depends on one sink shared by the
 * whole program. Without a sink of its own the box is printed to stderr and the first button is
 * the answer. A MessageBoxRecorder makes itself the sink when constructed, and puts the earlier
 * one back when destroyed, so recorders have to be nested like scopes.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "support/MessageBoxRecorder.h"

using namespace platform;
using m4tr::test::MessageBoxRecorder;

TEST(MessageBox, DefaultSinkPrintsToStderrAndAnswersTheFirstButton)
{
    const struct
    {
        unsigned Style;
        int Answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNOCANCEL | MB_ICONWARNING, IDYES},
        {MB_YESNO, IDYES},
        {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
    };
    // Clears any sink set earlier in this program; otherwise the boxes would go there and nothing
    // would be captured.
    SetMessageBoxSink(nullptr);
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        // The percent sign matters: used as a printf format, "% f" would be read as a conversion
        // and the text would come out changed.
        const int answer = MessageBox("Disk 100% full", c.Style, "Caption");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.Answer) << "style " << c.Style;
        EXPECT_NE(printed.find("Disk 100% full"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Caption"), std::string::npos) << printed;
    }
}

TEST(MessageBox, RecorderRecordsBoxesAnswersFromItsQueueAndRestoresThePreviousSink)
{
    IMessageBoxSink* before = GetMessageBoxSink();
    {
        MessageBoxRecorder boxes;
        EXPECT_EQ(GetMessageBoxSink(), &boxes);
        boxes.QueueAnswer(IDNO);
        boxes.QueueAnswer(IDCANCEL);
        EXPECT_EQ(MessageBox("first", MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(MessageBox("second", MB_YESNOCANCEL, "Other"), IDCANCEL);
        EXPECT_EQ(MessageBox("third", MB_YESNOCANCEL), IDYES); // queue empty: first button
        // From here a fixed answer replaces the first button. MB_OK has no retry button, yet the
        // next box answers IDRETRY, so the answer is not checked against the style.
        boxes.SetDefaultAnswer(IDRETRY);
        EXPECT_EQ(MessageBox("fourth", MB_OK), IDRETRY);

        const auto recorded = boxes.Boxes();
        ASSERT_EQ(recorded.size(), 4u);
        EXPECT_EQ(recorded[0].Text, "first");
        EXPECT_EQ(recorded[0].Caption, "M4TR");
        EXPECT_EQ(recorded[0].Style, unsigned(MB_YESNOCANCEL));
        EXPECT_EQ(recorded[1].Caption, "Other");
        {
            // While this recorder lives it takes the boxes alone: it counts one, and the outer one
            // stays at four.
            MessageBoxRecorder nested(IDOK);
            MessageBox("inner", MB_OK);
            EXPECT_EQ(nested.Count(), 1u);
        }
        EXPECT_EQ(GetMessageBoxSink(), &boxes);
        EXPECT_EQ(boxes.Count(), 4u);
    }
    EXPECT_EQ(GetMessageBoxSink(), before);
}
