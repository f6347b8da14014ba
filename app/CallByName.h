#pragma once
// Running scripts, opening the script editor, running and editing node graphs
// and adding plug-in menu items, all through plug-in functions called by their
// registered names (FunctionCalls.h). Each call builds its argument list, calls
// with a return variable and turns the outcome into a success flag, reporting
// each failing step once. Texts that scripts and plug-ins supply are passed on
// as data, never used as formats.
#include <string>

class CVar;
class CVarList;

// language "qs" (the host's script language, any letter case) or "py".
// With options, the script gets a copy of them and its changes are copied back
// after a successful run.
[[nodiscard]] bool RunScript2(const char* language, const std::string& script, CVar* pRval, CVarList* pOptions);
// Passes "FileName" and "WorkingDir" as options when given.
bool RunScript(const char* language, const std::string& script, CVar* pRval, const char* fileName,
               const char* workingDir);
// The language is the file's extension.
[[nodiscard]] bool RunScriptFile(const std::string& path, CVar* pRval);

namespace M4TRfns
{
// Opens the script editor on a text or a file, modal or in its own window.
// False when the call failed or the user cancelled the modal dialog.
[[nodiscard]] bool EditScript(const std::string& text, bool isFile, bool modal);
// Modal editor; on OK the edited script replaces text.
[[nodiscard]] bool EditScriptModal(std::string& text);
} // namespace M4TRfns

// Bit 0 of flags runs the graph on the project's calculation thread.
[[nodiscard]] bool RunGraph(const std::string& path, int flags);
// Null path: a new graph. Then shows the graph window.
[[nodiscard]] bool EditGraph(const char* path);

// Menu contexts of AddMenuItem.
enum : int
{
    QMENU_CONTEXT_EXT_CUR = 0,   // the current plug-in's submenu of Extensions
    QMENU_CONTEXT_EXT = 1,       // the Extensions menu
    QMENU_CONTEXT_FILE_IMPORT = 2,
    QMENU_CONTEXT_FILE_EXPORT = 3,
    QMENU_CONTEXT_OPERATIONS = 4,
};
// Adds a menu item to the menu tree of the context; returns its id, -1 on
// failure. pPlugin (the plug-in's variable, type id 500) names the submenu of
// context 0.
int AddMenuItem(const char* script, const char* text, int context, const char* updateScript, const CVar* pPlugin);
