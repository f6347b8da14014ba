#include "support/gui/LayoutCheck.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

namespace m4tr::test
{
namespace
{
// Rounding of dialog units to pixels leaves neighbours touching by a pixel
// or two, and a control may start at -1 so that its border lies outside.
constexpr int kSlack = 2;
// Room a window manager's title bar takes beside the title: the window's
// icon and its three buttons, with their gaps, in common themes.
constexpr int kTitleFurniture = 110;
// A list that cannot show all its entries shows at least this many.
constexpr int kListRows = 8;

// The caption as shown, without the mnemonic marks.
wxString ShownLabel(const wxWindow* wnd)
{
    if (const auto* control = dynamic_cast<const wxControl*>(wnd))
        return control->GetLabelText();
    return wnd->GetLabel();
}

std::string Describe(const wxWindow* wnd)
{
    std::string text = wnd->GetClassInfo() ? wxString(wnd->GetClassInfo()->GetClassName()).utf8_string() : "window";
    text += " " + std::to_string(wnd->GetId());
    const wxString label = ShownLabel(wnd);
    if (!label.empty())
        text += " \"" + label.utf8_string() + "\"";
    return text;
}

// Widest line of the label in the control's own font.
int LabelWidth(wxWindow* wnd, const wxString& label)
{
    wxClientDC dc(wnd);
    dc.SetFont(wnd->GetFont());
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(label, &w, &h);
    return w;
}

// Room the control's own drawing takes beside its caption (a box, a round
// mark, a group box's corner).
int Furniture(wxWindow* wnd, int labelWidth)
{
    if (dynamic_cast<wxCheckBox*>(wnd) || dynamic_cast<wxRadioButton*>(wnd))
        return std::max(0, wnd->GetBestSize().x - labelWidth);
    if (dynamic_cast<wxStaticBox*>(wnd))
        return 2 * wnd->GetCharWidth();
    return 0;
}

bool HasCaption(wxWindow* wnd)
{
    return dynamic_cast<wxStaticText*>(wnd) || dynamic_cast<wxCheckBox*>(wnd) || dynamic_cast<wxRadioButton*>(wnd)
        || dynamic_cast<wxButton*>(wnd) || dynamic_cast<wxStaticBox*>(wnd);
}

// A window whose children are laid out by our code: dialogs and panels.
// Toolkit controls made of windows of their own, and scrolled canvases whose
// children move with the scroll, are not looked into.
bool LooksInto(wxWindow* wnd)
{
    if (dynamic_cast<wxScrollHelperBase*>(wnd))
        return false;
    return dynamic_cast<wxTopLevelWindow*>(wnd) || wnd->IsKindOf(wxCLASSINFO(wxPanel));
}

// The part of a control that shows something: a static text draws its
// caption from its top left corner and nothing beside it.
wxRect ShownRect(wxWindow* wnd)
{
    wxRect r = wnd->GetRect();
    if (dynamic_cast<wxStaticText*>(wnd))
    {
        wxClientDC dc(wnd);
        dc.SetFont(wnd->GetFont());
        wxCoord w = 0, h = 0;
        dc.GetMultiLineTextExtent(ShownLabel(wnd), &w, &h);
        r.width = std::min(r.width, static_cast<int>(w));
        r.height = std::min(r.height, static_cast<int>(h));
    }
    return r;
}

// A static text with room for more than one line wraps its caption there.
bool WrapsToFit(wxWindow* wnd, int text, int room)
{
    if (!dynamic_cast<wxStaticText*>(wnd) || room <= 0)
        return false;
    const int lineHeight = wnd->GetCharHeight();
    const int lines = (text + room - 1) / room + 1; // a line more for breaks between words
    return lines * lineHeight <= wnd->GetClientSize().y + kSlack;
}

bool Overlap(const wxRect& a, const wxRect& b)
{
    wxRect cut = a;
    cut.Intersect(b);
    return cut.width > kSlack && cut.height > kSlack;
}

// The title in the bold face of a title bar, with the frame's furniture.
void CheckTitle(wxTopLevelWindow* wnd, std::vector<std::string>& faults)
{
    const wxString title = wnd->GetTitle();
    if (title.empty() || wnd->HasFlag(wxFRAME_TOOL_WINDOW))
        return;
    wxClientDC dc(wnd);
    dc.SetFont(wnd->GetFont().Bold());
    const int needed = dc.GetTextExtent(title).x + kTitleFurniture;
    if (needed > wnd->GetSize().x)
        faults.push_back("the title \"" + title.utf8_string() + "\" is cut off: it needs " + std::to_string(needed) +
                         " pixels of title bar, the window is " + std::to_string(wnd->GetSize().x) + " wide");
}

// A read-only one-line text shows its whole value: it tells, it is not
// typed in, so nothing scrolls it into view.
void CheckReadOnlyText(wxTextCtrl* text, std::vector<std::string>& faults)
{
    if (text->IsMultiLine() || text->IsEditable() || text->GetValue().empty())
        return;
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    const int needed = text->GetSizeFromTextSize(dc.GetTextExtent(text->GetValue()).x).x;
    if (needed > text->GetSize().x + 1)
        faults.push_back(Describe(text) + " cuts its text \"" + text->GetValue().utf8_string() + "\": it needs " +
                         std::to_string(needed) + " pixels, it has " + std::to_string(text->GetSize().x));
}

void CheckList(wxListBox* list, std::vector<std::string>& faults)
{
    const int count = static_cast<int>(list->GetCount());
    const int shown = list->GetCountPerPage();
    if (shown >= 0 && shown < count && shown < kListRows)
        faults.push_back(Describe(list) + " shows " + std::to_string(shown) + " of its " + std::to_string(count) +
                         " entries");
}

void Collect(wxWindow* parent, std::vector<std::string>& faults)
{
    const wxSize client = parent->GetClientSize();
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren())
    {
        // A frame's tool and status bars lie beside its client area.
        if (!child->IsShown() || child->IsTopLevel() || dynamic_cast<wxStatusBar*>(child) ||
            dynamic_cast<wxToolBar*>(child))
            continue;
        shown.push_back(child);
        const wxRect r = child->GetRect();
        if (r.x < -kSlack || r.y < -kSlack || r.GetRight() >= client.x + kSlack || r.GetBottom() >= client.y + kSlack)
            faults.push_back(Describe(child) + " lies outside its window: " + std::to_string(r.x) + "," +
                             std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                             " in " + std::to_string(client.x) + "x" + std::to_string(client.y));
        // A group box's frame drawn on the window's edge reads as part of
        // the window's own border.
        if (dynamic_cast<wxStaticBox*>(child) &&
            (r.x < 1 || r.y < 0 || r.GetRight() > client.x - 2 || r.GetBottom() > client.y - 2))
            faults.push_back(Describe(child) + " touches its window's edge: " + std::to_string(r.x) + "," +
                             std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                             " in " + std::to_string(client.x) + "x" + std::to_string(client.y));
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            CheckReadOnlyText(text, faults);
        if (auto* list = dynamic_cast<wxListBox*>(child))
            CheckList(list, faults);
        if (HasCaption(child))
        {
            const wxString label = ShownLabel(child);
            if (!label.empty())
            {
                const int text = LabelWidth(child, label);
                const int needed = text + Furniture(child, text);
                const int room = child->GetClientSize().x;
                if (needed > room + 1 && !WrapsToFit(child, text, room))
                    faults.push_back(Describe(child) + " is cut off: its caption needs " + std::to_string(needed) +
                                     " pixels, it has " + std::to_string(room));
            }
        }
        if (LooksInto(child))
            Collect(child, faults);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            wxWindow* a = shown[i];
            wxWindow* b = shown[j];
            // A group box frames the controls inside it.
            if (dynamic_cast<wxStaticBox*>(a) || dynamic_cast<wxStaticBox*>(b))
                continue;
            if (Overlap(ShownRect(a), ShownRect(b)))
                faults.push_back(Describe(a) + " and " + Describe(b) + " overlap");
        }
}
} // namespace

std::vector<std::string> LayoutFaults(wxWindow* wnd)
{
    std::vector<std::string> faults;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wnd))
        CheckTitle(top, faults);
    if (wnd)
        Collect(wnd, faults);
    return faults;
}

void ExpectLayoutFits(wxWindow* wnd, const std::string& name)
{
    for (const std::string& fault : LayoutFaults(wnd))
        ADD_FAILURE() << name << ": " << fault;
}
} // namespace m4tr::test
