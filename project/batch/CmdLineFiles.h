#pragma once
// A file given to the program from outside, handled by its extension (the
// text after the first dot of the file name, compared ignoring case): the
// file named on the command line once start-up is complete
// (ProcessDeferredCmdLine), and any file the framework opens as the document
// (OpenDocumentFile). Before start-up is complete a document file is only
// stored in the setting "CmdLineFile" and handled later.
//
// The work on the project goes through ICmdLineProject: the entry points
// without one work on the program's open project, tests hand in a recording
// one. What is asked of the windows (the save dialog, the import wizard, the
// view) goes through the project's shell. Without a project both entry
// points do nothing. A plug-in file goes to the extension manager. A file
// that cannot be opened is reported in an error box that carries the reports
// of the attempt.
#include <string>

class CMapGroup;

// What handling such a file does to the project. The opening and importing
// operations are true when they worked.
class ICmdLineProject
{
public:
    virtual ~ICmdLineProject() = default;
    virtual bool HasProject() = 0;
    virtual bool IsProjectOpen() = 0;
    virtual bool IsProjectModified() = 0;
    virtual bool ProjectHasPath() = 0;
    virtual void SaveProject() = 0;
    virtual void SaveProjectAs(const std::string& path) = 0;
    virtual void FreeProject() = 0;
    virtual void InitProject() = 0;
    [[nodiscard]] virtual bool OpenProject(const std::string& path) = 0;
    [[nodiscard]] virtual bool LoadMosaic(const std::string& path) = 0;
    // True with the loaded map's name.
    [[nodiscard]] virtual bool LoadQMAP(const std::string& path, std::string& mapName) = 0;
    [[nodiscard]] virtual bool LoadProjectFile(const std::string& path) = 0;
    [[nodiscard]] virtual bool ImportHeightfield(const std::string& path) = 0;
    // Loads the file into the project map of that name as the map type, the
    // format chosen by the file's extension.
    [[nodiscard]] virtual bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) = 0;
    // Starts the calculation thread on the batch queue ("BatchList").
    virtual void StartBatchQueue() = 0;
};

// A project object (null: there is none).
class CCmdLineProject final : public ICmdLineProject
{
public:
    explicit CCmdLineProject(CMapGroup* group) : m_Group(group) {}
    bool HasProject() override { return m_Group != nullptr; }
    bool IsProjectOpen() override;
    bool IsProjectModified() override;
    bool ProjectHasPath() override;
    void SaveProject() override;
    void SaveProjectAs(const std::string& path) override;
    void FreeProject() override;
    void InitProject() override;
    [[nodiscard]] bool OpenProject(const std::string& path) override;
    [[nodiscard]] bool LoadMosaic(const std::string& path) override;
    [[nodiscard]] bool LoadQMAP(const std::string& path, std::string& mapName) override;
    [[nodiscard]] bool LoadProjectFile(const std::string& path) override;
    [[nodiscard]] bool ImportHeightfield(const std::string& path) override;
    [[nodiscard]] bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) override;
    void StartBatchQueue() override;

private:
    CMapGroup* m_Group;
};

// The document's open step: asks about an open, modified project, frees it,
// and then either stores the path (start-up not complete) or opens the file.
// Always true, as the framework expects.
bool OpenDocumentFile(const std::string& path);
bool OpenDocumentFile(ICmdLineProject& project, const std::string& path);
// Handles the file stored in "CmdLineFile", once start-up is complete.
void ProcessDeferredCmdLine();
void ProcessDeferredCmdLine(ICmdLineProject& project);
