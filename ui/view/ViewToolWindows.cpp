/*
 * Keeps the installed tool-window handler, with a default instance standing in whenever null is
 * installed.
 */
#include "ui/view/ViewToolWindows.h"

namespace
{
IViewToolWindows g_NoToolWindows;
IViewToolWindows* g_ToolWindows = &g_NoToolWindows;
} // namespace

void View_SetToolWindows(IViewToolWindows* windows)
{
    g_ToolWindows = windows ? windows : &g_NoToolWindows;
}

IViewToolWindows& View_ToolWindows()
{
    return *g_ToolWindows;
}
