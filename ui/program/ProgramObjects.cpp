/*
 * Holds the one shared record of window pointers and a checked way to read the view.
 */
#include "ui/program/ProgramObjects.h"

CProgramObjects& ProgramObjects()
{
    static CProgramObjects s_Objects;
    return s_Objects;
}

bool GetView(CM4TRView** ppView)
{
    CM4TRView* view = ProgramObjects().View;
    if (!ppView || !view)
        return false;
    *ppView = view;
    return true;
}
