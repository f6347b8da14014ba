/*
 * Turns the window loop by hand on the calling thread, testing done() before the time limit, so a
 * condition already met succeeds even with a zero limit.
 */
#include "support/gui/PumpUntil.h"

#include <wx/app.h>
#include <wx/utils.h>

bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& tick,
               std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (tick)
            tick();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}
