#pragma once
// What the plug-in host needs of the layers above it: the open project behind
// the raw "project" and "map" file functions, the script language, the value
// editor and the progress box window. The program installs its shell at
// start-up and removes it at shutdown; tests install recording ones. Until
// then the host works as it does before a project and windows exist: no
// project, no dialog, no progress window, and scripts are not available.
//
// Calls may come from any thread that runs plug-in code; an implementation
// hands window work to the user-interface thread itself.
#include <memory>
#include <string>

class CMapWrap;
class CProgressBox;
class CVar;
class CVarList;
class IProgressBoxWindow;

class IHostShell
{
public:
    virtual ~IHostShell() = default;

    // --- The open project ---------------------------------------------------
    virtual bool HasProject() = 0;
    // The project's settings list (not owned by the caller); null without one.
    virtual CVarList* GetProjectSettings() = 0;
    // The text of the project setting "ProjectPath", lent until the path
    // changes or the project is freed; null when there is none.
    virtual const char* GetProjectPath() = 0;
    // Map files through the project (false without a project).
    [[nodiscard]] virtual bool SaveMapFile(CMapWrap& map, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                             bool showProgress) = 0;
    [[nodiscard]] virtual bool LoadMapFile(CMapWrap& map, const char* fileName, int mapType, CVar* pFormatVar, bool setAsMapFile,
                             bool showProgress) = 0;
    [[nodiscard]] virtual bool ExportMap(CMapWrap& map, const char* fileName, CVar* pFormatVar, int nx, int ny) = 0;
    [[nodiscard]] virtual bool ExportMosaic(CMapWrap& map, const char* fileName, CVar* pFormatVar, const char* mosaicName,
                              int tileSize, int nx, int ny) = 0;

    // --- Scripts -------------------------------------------------------------
    // Runs a script of the language ("qs" or "py"); pRval (or null) receives
    // its result.
    [[nodiscard]] virtual bool RunScript(const char* language, const std::string& script, CVar* pRval) = 0;

    // --- Windows -------------------------------------------------------------
    // The editing dialog of a variable's type with a title and an options
    // list (or null); true when the user accepted.
    [[nodiscard]] virtual bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) = 0;
    // The window of a progress box; null when boxes show nothing.
    virtual std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) = 0;
};

// The shell while none is installed: no project, no windows; a script is
// reported as not available.
class CHostShellDefaults : public IHostShell
{
public:
    bool HasProject() override { return false; }
    CVarList* GetProjectSettings() override { return nullptr; }
    const char* GetProjectPath() override { return nullptr; }
    [[nodiscard]] bool SaveMapFile(CMapWrap&, const char*, CVar*, bool, bool) override { return false; }
    [[nodiscard]] bool LoadMapFile(CMapWrap&, const char*, int, CVar*, bool, bool) override { return false; }
    [[nodiscard]] bool ExportMap(CMapWrap&, const char*, CVar*, int, int) override { return false; }
    [[nodiscard]] bool ExportMosaic(CMapWrap&, const char*, CVar*, const char*, int, int, int) override { return false; }
    [[nodiscard]] bool RunScript(const char* language, const std::string& script, CVar* pRval) override;
    [[nodiscard]] bool EditVarUI(CVar&, const std::string&, CVarList*) override { return false; }
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox&) override;
};

// Installs the shell (null restores the defaults). Once at start-up and at
// shutdown, on the user-interface thread, while no plug-in code runs.
void InstallHostShell(IHostShell* shell);
// The installed shell, or the defaults.
IHostShell& HostShell();
bool IsHostShellInstalled();
