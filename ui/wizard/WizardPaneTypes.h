#pragma once
// The table of wizard pane types and the registration of pane classes. Every
// pane class is a variable type (ids 201 to 222, 2121 and 2122): a wizard
// keeps its panes as variables of these types in its pane list, so creating
// a variable of a pane type creates the pane object. The table knows every
// type from the start; a type whose class nobody registered is refused when a
// wizard asks for it.
//
// Registration runs once at start-up on the user-interface thread (each
// subsystem that brings panes registers them from one function of its own).
#include <cstddef>
#include <string>

#include "vars/VarTypes.h"

class CVarList;
class CWizardPane;

// Makes a new pane object of the class; null when it cannot.
using WizardPaneFactory = CWizardPane* (*)();

struct WizardPaneTypeInfo
{
    VarID Type;
    const char* TypeName;  // the variable type name
    const char* ClassName; // pane class, also the prefix of its messages
    const char* DlgClassName;
    int DlgResource;
    const char* Title;
    const char* AreaKey;     // "Panes.<key>.cx" / ".cy" of the wizard settings
    const char* PresetGroup; // "" = no presets
    int Cx, Cy;              // default pane size, dialog units
    const char* HelpPageId;  // "" = none or set by the opener
    int GuidePage;           // walk-through guide page; 0 = none
};

// All rows of the table, in table order.
const WizardPaneTypeInfo* WizardPane_TypeTable(std::size_t& count);
// The row of a pane type; null for an id that is no pane type.
const WizardPaneTypeInfo* WizardPane_GetTypeInfo(VarID type);

// Registers the class of a pane type with the type factory. Refused (and
// reported) for an id that is no pane type, a null factory, or a second,
// different factory for the same id; the same factory again is accepted.
[[nodiscard]] bool WizardPane_RegisterClass(VarID type, WizardPaneFactory factory);
// Whether the window layer's seam (ProgramWindows::PaneClass) gives a class
// for the type; the program's answer is the registered one.
[[nodiscard]] bool WizardPane_IsRegistered(VarID type);

// Registers the engine's own panes (the project type pane). Start-up calls it
// once; the panes of other subsystems come with functions of their own.
[[nodiscard]] bool UI_RegisterCoreWizardPanes();

// The on-line guide address of a help page path ("/docs/doku.php?id=...") or
// of a page id alone: the host of the setting "Paths.M4TR.User-guide.Web"
// followed by the path. Empty for an empty page.
std::string WizardPane_HelpPath(const char* pageId);
std::string WizardPane_HelpUrl(const std::string& helpPage);

// Options that an opener (the project type pane, a command) hands to a pane
// it adds, as bool items of the pane's FlagList, set right after AddPane
// returns the pane; the pane reads them when shown and when committing.
inline constexpr const char* WIZOPT_HF_DESIGNMODE = "OptDesignMode"; // Heightfield size: design-map mode
inline constexpr const char* WIZOPT_HF_NOWRAP = "OptNoWrap";         // Heightfield size: edge wrapping not offered
inline constexpr const char* WIZOPT_HF_BLANK = "OptBlankHF";         // Heightfield size: blank height field
inline constexpr const char* WIZOPT_DM_BLANK = "OptBlankDM";         // Design map size: blank design map
// Reads such an option; false when it is not set.
bool WizardPane_GetOption(const CVarList& flags, const char* option);
void WizardPane_SetOption(CVarList& flags, const char* option, bool value);
// The file an opener gives a pane (the import pane's file), as the string
// item "FileName" of its FlagList; the pane takes it while not shown.
inline constexpr const char* WIZOPT_FILENAME = "FileName";
void WizardPane_SetFileName(CVarList& flags, const std::string& path);
bool WizardPane_GetFileName(const CVarList& flags, std::string& path);
