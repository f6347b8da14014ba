#pragma once
// A message-box sink for tests: installs itself for its lifetime, records every
// box (text, caption, style) and answers from a queue, then from a default
// answer, else with the box's first button. Boxes may come from any thread.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace m4tr::test
{
class MessageBoxRecorder final : public platform::IMessageBoxSink
{
  public:
    struct Box
    {
        std::string Text;
        std::string Caption;
        unsigned Style = 0;
    };

    explicit MessageBoxRecorder(std::optional<int> defaultAnswer = std::nullopt);
    ~MessageBoxRecorder() override;
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    int Show(const std::string& text, const std::string& caption, unsigned style) override;

    // The next box answers this (answers are used in order).
    void QueueAnswer(int answer);
    void SetDefaultAnswer(std::optional<int> answer);

    std::vector<Box> Boxes() const;
    // The texts of the boxes shown, in order.
    std::vector<std::string> Texts() const;
    std::size_t Count() const;
    void Clear();

  private:
    platform::IMessageBoxSink* m_Previous = nullptr;
    mutable std::mutex m_Mutex;
    std::vector<Box> m_Boxes;
    std::deque<int> m_Answers;
    std::optional<int> m_DefaultAnswer;
};
} // namespace m4tr::test
