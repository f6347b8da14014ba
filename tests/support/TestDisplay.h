#pragma once
// The test command gives every window test an X display of its own, handed
// out by the test runner as a resource ("id:<display number>,slots:1"), so
// that tests running side by side share no focus, clipboard or pointer.
// Window test programs call this before they reach the display; run by hand,
// without the resource, the program keeps the display it was started with.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace m4tr::test
{
inline void UseDisplayOfTestSlot()
{
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (!given)
        return;
    const std::string slot(given);
    const std::string prefix = "id:";
    const auto end = slot.find(',');
    const std::string number =
        slot.rfind(prefix, 0) == 0 ? slot.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size())
                                   : std::string();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    {
        std::fprintf(stderr, "display of the test slot not understood: %s\n", given);
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}
} // namespace m4tr::test
