/*
 * Swaps itself in as the platform's message-box sink and puts the former one back on destruction,
 * so nested recorders must end in reverse order. Show and the accessors share one mutex, and the
 * accessors return copies that stay valid while other threads show boxes.
 */
#include "support/MessageBoxRecorder.h"

namespace m4tr::test
{
// The former sink is read in the initializer list, before the body replaces it.
MessageBoxRecorder::MessageBoxRecorder(std::optional<int> defaultAnswer)
    : m_Previous(platform::GetMessageBoxSink()), m_DefaultAnswer(defaultAnswer)
{
    platform::SetMessageBoxSink(this);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    platform::SetMessageBoxSink(m_Previous);
}

int MessageBoxRecorder::Show(const std::string& text, const std::string& caption, unsigned style)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Boxes.push_back({text, caption, style});
    // A queued answer is used up by one box, whatever buttons that box has.
    if (!m_Answers.empty())
    {
        const int answer = m_Answers.front();
        m_Answers.pop_front();
        return answer;
    }
    return m_DefaultAnswer ? *m_DefaultAnswer : platform::FirstButtonOf(style);
}

void MessageBoxRecorder::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Answers.push_back(answer);
}

void MessageBoxRecorder::SetDefaultAnswer(std::optional<int> answer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DefaultAnswer = answer;
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Boxes;
}

std::vector<std::string> MessageBoxRecorder::Texts() const
{
    // Reads m_Boxes directly, since calling Boxes() here would lock the non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> texts;
    for (const Box& box : m_Boxes)
        texts.push_back(box.Text);
    return texts;
}

std::size_t MessageBoxRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Boxes.size();
}

// Drops unused queued answers as well, but keeps the default answer.
void MessageBoxRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Boxes.clear();
    m_Answers.clear();
}
} // namespace m4tr::test
