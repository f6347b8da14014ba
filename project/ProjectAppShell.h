#pragma once
// The application's shell as far as the project answers it: the open
// project's state, files and calculation thread. The program's shell adds the
// windows; tests of the project's side install this one.
#include "app/AppShell.h"

class CProjectAppShell : public CAppShellDefaults
{
public:
    bool HasProject() override;
    bool IsProjectOpen() override;
    bool IsProjectModified() override;
    [[nodiscard]] bool ProjectHasPath() override;
    bool IsProjectBusy() override;
    [[nodiscard]] bool SetProjectSetting(const char* name, VarID id, const void* pValue) override;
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
    [[nodiscard]] bool RunCalcScript(const std::string& script) override;
    void ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag, const int* overcacheTarget,
                                   const int* compactorThreshold, const int* compactorWarning) override;
    // The low byte of the code is the project's climate, the high byte the
    // land type within it.
    [[nodiscard]] bool GetAMLandType(uint16_t code, CLandType** ppLandType) override;
};
