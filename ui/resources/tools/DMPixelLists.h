#pragma once
// The design-map pixel fields that the pixel editor and the design-map
// brush both show: their control ids and the filling of their lists.
// User-interface thread only.
class wxChoice;
class wxWindow;

struct DMPixelControls
{
    enum : int
    {
        IDC_SPECIAL_TYPE = 1084,
        IDC_SPECIAL_PARAM = 1085,
        IDC_CLIMATE = 1099,
        IDC_PEAK = 1116,
        IDC_FRAC = 1117,
        IDC_TERR = 1118,
        IDC_LAKES = 1119,
        IDC_EROSION = 1120,
    };
};

namespace dmlists
{
// Appends the names of the application's climates ("?" for one that
// cannot be had).
void AppendClimateNames(wxChoice& list);
// Fills the list with the special types and selects type when it is one.
void FillSpecialTypes(wxChoice& types, int type);
// Refills the list with the type's parameters; a parameter that fits the
// type is kept (fitted) and selected.
void FillSpecialParams(wxChoice& list, int type, int& param);
// Takes the type the list shows when it can be chosen; otherwise the list
// shows type again and false is returned.
bool TakeSpecialType(wxChoice& types, int& type);
// The standard font on the window's climate and special lists.
void SetListFonts(wxWindow& dlg);
} // namespace dmlists
