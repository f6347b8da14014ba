/*
 * Looks up HOME on each call; the result is null when unset, and callers must not free it.
 */
#include <cstdlib>
const char* HomeFolder()
{
    return std::getenv("HOME");
}
