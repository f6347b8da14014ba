/*
 * Wraps getenv: null for an unset variable, and the caller must not free the result.
 */
#include <cstdlib>
#include <string>
namespace platform
{
const char* GetEnv(const std::string& name)
{
    return std::getenv(name.c_str());
}
} // namespace platform
