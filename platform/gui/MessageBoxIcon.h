#pragma once
// The icon of a message box. The toolkit's message boxes on GTK 3 show no
// icon for their kind (the library stopped drawing one); a Windows box
// shows the error, warning, question or information sign beside its text,
// and a reader takes the kind of a box from it at a glance. The sign comes
// from the desktop's icon theme; without one that holds it the box shows
// none rather than a broken picture.
class wxMessageDialog;

namespace platform::gui
{
// The icon theme's name of the sign for the Windows style's icon bits
// ("dialog-error"); null for a box without an icon.
const char* StatusIconName(unsigned style);
// Runs the box modally with the sign of the style beside its text; the
// toolkit's answer.
int ShowWithStatusIcon(wxMessageDialog& dlg, unsigned style);
} // namespace platform::gui
