/*
 * Hands out the starter that launches programs through the platform layer.
 */
#include "ProgramStarter.h"

#include "platform/Processes.h"

namespace atlas
{
namespace
{
class PlatformStarter final : public IProgramStarter
{
  public:
    bool Start(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode) override
    {
        return platform::StartProcessIn(argv, workingDir, errorCode);
    }
};
} // namespace

IProgramStarter& GetProgramStarter()
{
    // Created on the first call and kept until program exit, so callers may hold the reference.
    static PlatformStarter starter;
    return starter;
}
} // namespace atlas
