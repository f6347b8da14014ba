#pragma once
// The document of the main window. The real document is the project object;
// this one carries the title, the file path and the modified flag, and opens
// a file by its extension (CmdLineFiles.h). It is also how the project
// updates the title and the path (IProjectDocument).
#include <string>

#include "project/model/ProjectShell.h"

class CMainFrame;

class CM4TRDoc final : public IProjectDocument
{
  public:
    explicit CM4TRDoc(CMainFrame* frame);
    ~CM4TRDoc() override;
    CM4TRDoc(const CM4TRDoc&) = delete;
    CM4TRDoc& operator=(const CM4TRDoc&) = delete;

    // Title "Untitled".
    bool NewDocument();
    // Always true, as the framework expects.
    bool OnOpenDocument(const std::string& path);

    void SetTitle(const std::string& title) override;
    const std::string& GetTitle() const { return m_Title; }
    void SetPathName(const std::string& path) override;
    const std::string& GetPathName() const { return m_PathName; }
    void DeleteContents() override {}
    void OnNewDocument() override { NewDocument(); }
    bool IsModified() const { return m_Modified; }
    void SetModifiedFlag(bool modified) { m_Modified = modified; }

  private:
    CMainFrame* m_Frame;
    std::string m_Title;
    std::string m_PathName;
    bool m_Modified = false;
};
