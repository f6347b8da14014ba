#pragma once
// The processors the program state says the process may use, set for a test
// and put back after it. The thread manager, the local settings and the
// thread settings dialog follow that count, so a test gets the same workers
// whatever the machine has.
#include "base/ProgramState.h"

namespace m4tr::test
{
class ProcessorCount
{
  public:
    explicit ProcessorCount(int count) : m_Saved(ProgramState().Processors.exchange(count)) {}
    ~ProcessorCount() { ProgramState().Processors = m_Saved; }
    ProcessorCount(const ProcessorCount&) = delete;
    ProcessorCount& operator=(const ProcessorCount&) = delete;

  private:
    int m_Saved;
};
} // namespace m4tr::test
