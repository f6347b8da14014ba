#pragma once
// A file given to the program from outside, handled by its extension (the
// text after the first dot of the file name, compared ignoring case): the
// file named on the command line once start-up is complete
// (CM4TRApp::ProcessDeferredCmdLine), and any file the framework opens as the
// document (OpenDocumentFile). Before start-up is complete a document file is
// only stored in the setting "CmdLineFile" and handled later.
//
// The application layer sits below the project, the plug-in host and the
// windows, so what the dispatch calls on them goes through ICmdLineFileOps,
// which the program installs at start-up (tests install a recorder). Without
// it there is no project object, and both entry points do nothing.
#include <string>

class ICmdLineFileOps
{
  public:
    virtual ~ICmdLineFileOps() = default;

    // --- The project object ------------------------------------------------
    virtual bool HasProject() = 0;
    virtual bool IsProjectOpen() = 0;
    virtual bool IsProjectModified() = 0;
    virtual bool ProjectHasPath() = 0;
    virtual void SaveProject() = 0;
    virtual void SaveProjectAs(const std::string& path) = 0;
    virtual void FreeProject() = 0;
    virtual void InitProject() = 0;
    virtual void OpenProject(const std::string& path) = 0;
    virtual void LoadMosaic(const std::string& path) = 0;
    // True with the loaded map's name.
    virtual bool LoadQMAP(const std::string& path, std::string& mapName) = 0;
    virtual void LoadProjectFile(const std::string& path) = 0;
    virtual void ImportHeightfield(const std::string& path) = 0;
    // Starts the calculation thread on the batch queue ("BatchList").
    virtual void StartBatchQueue() = 0;
    // Loads the file into the project map of that name as the map type, the
    // format chosen by the file's extension.
    virtual bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) = 0;

    // --- Windows -----------------------------------------------------------
    // The save-file dialog for a project; false when the user cancels it.
    virtual bool AskProjectSavePath(std::string& path) = 0;
    // The height-field import wizard, started on its import pane with the
    // file set; runs the wizard's program on OK.
    virtual void RunImportWizard(const std::string& path) = 0;
    // Shows a project map in the view (when there is a view).
    virtual void ShowMap(const std::string& mapName) = 0;

    // --- Plug-ins ------------------------------------------------------------
    virtual bool DllExists(const std::string& name) = 0;
    // The "FileName" item of the plug-in's list entry. False when the entry
    // cannot be read; hasFileName false when it has no such item.
    virtual bool GetDllFileName(const std::string& name, std::string& fileName, bool& hasFileName) = 0;
    virtual void RemoveDll(const std::string& name) = 0;
    virtual bool AddDll(const std::string& path) = 0;
    virtual bool LoadDll(const std::string& name) = 0;
};

void SetCmdLineFileOps(ICmdLineFileOps* ops);
ICmdLineFileOps* GetCmdLineFileOps();

// The document's open step: asks about an open, modified project, frees it,
// and then either stores the path (start-up not complete) or opens the file.
// Always true, as the framework expects.
bool OpenDocumentFile(const std::string& path);
