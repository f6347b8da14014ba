#include "platform/gui/ListBoxLines.h"

#include <wx/listbox.h>

namespace platform::gui
{
int ListLineHeight(const wxListBox* list)
{
    if (!list)
        return 0;
    if (list->GetCount() >= 2 && list->GetCountPerPage() >= 2)
    {
        // Down the list from its top until the line under the point has
        // changed twice: the distance between the changes is a line.
        int line = list->HitTest(wxPoint(4, 1));
        int firstChange = -1;
        for (int y = 2; y < list->GetClientSize().y; ++y)
        {
            const int at = list->HitTest(wxPoint(4, y));
            if (at == line)
                continue;
            if (firstChange >= 0)
                return y - firstChange;
            firstChange = y;
            line = at;
        }
    }
    constexpr int kThemePadding = 6;
    return list->GetCharHeight() + kThemePadding;
}

int ListHeightForLines(const wxListBox* list, int lines)
{
    if (!list)
        return 0;
    // The frame and inner padding beside the lines, with a few pixels to
    // spare so that rounding never costs the last line.
    constexpr int kInner = 8;
    return lines * ListLineHeight(list) + (list->GetSize().y - list->GetClientSize().y) + kInner;
}
} // namespace platform::gui
