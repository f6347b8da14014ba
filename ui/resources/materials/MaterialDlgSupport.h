#pragma once
// What the material dialogs share of the toolkit: float and text exchange
// with edits, the tinted factor edits, the file dialogs of their browse
// buttons, list rows and the help link. User-interface thread only.
#include <string>
#include <vector>

#include "platform/gui/DialogBuilder.h"
#include "ui/resources/materials/MaterialRules.h"

class CShellLinkCtrl;
class wxDialog;
class wxListBox;
class wxWindow;

namespace materials
{
// Reads the whole text as a number; when it is not one, says "Please enter a
// number.", focuses the control and returns false. Loading writes "%g".
bool ExchangeFloat(wxWindow* dlg, int id, float& value, bool save);
bool ExchangeText(wxWindow* dlg, int id, std::string& value, bool save);

// An edit of the tinted kind (red, green or blue factor) in the place the
// table gives in dialog units, centred text.
void AddFactorEdit(wxWindow* dlg, int id, int x, int y, int cx, int cy, unsigned char r, unsigned char g,
                   unsigned char b);
// The three factor edits of a colour balance, in the tints of their colours.
void AddFactorEdits(wxWindow* dlg, const int ids[3], int x, int y, int cx, int cy, int step);

// The toolkit's file dialog; false when cancelled. A save dialog asks
// before overwriting and adds the default extension to a name without one.
bool ChooseFile(wxWindow* parent, bool open, const BrowseStart& start, const std::string& filter,
                const std::string& defaultExt, std::string& chosen);

// The selected row of a list box; wxNOT_FOUND for none or no list.
int SelectedListRow(const wxListBox* list);
// Selects the row, or no row when it is out of range; no list does nothing.
void SelectListRow(wxListBox* list, int row);

// Fills the list with the new-entry row and the rows after it. The row that
// was selected stays selected while the list still has it; else fallback is.
void RefillList(wxListBox* list, const std::string& newRow, const std::vector<std::string>& rows,
                int fallback);

// "On-line help" placed from the left and bottom edges in dialog units.
CShellLinkCtrl* AddHelpLink(wxDialog* dlg, int fromLeft, int fromBottom);
} // namespace materials
