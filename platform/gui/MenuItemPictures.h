#pragma once
// Pictures beside menu items. The desktop's default hides them (GTK 3 shows
// an item's picture only when the item asks to be shown with it), so an item
// that carries a picture asks for it once it is in its menu.
class wxMenuItem;

namespace platform::gui
{
// After the item was appended: shows its picture whatever the desktop's
// default says. False when the toolkit offers no such request.
bool ShowMenuItemPicture(wxMenuItem& item);
} // namespace platform::gui
