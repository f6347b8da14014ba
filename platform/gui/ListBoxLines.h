#pragma once
// The lines of a list box as the toolkit draws them, for windows that size a
// list to show its entries: the toolkit's lines are taller than the font,
// by a padding of its theme.
class wxListBox;

namespace platform::gui
{
// A line's height in pixels: measured once the list shows two lines or
// more, else the font's height with the usual padding.
int ListLineHeight(const wxListBox* list);
// The list's height, frame included, that shows that many whole lines.
int ListHeightForLines(const wxListBox* list, int lines);
} // namespace platform::gui
