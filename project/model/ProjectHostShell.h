#pragma once
// The plug-in host's shell as far as the project answers it: the open
// project, its map files and the script language. The program's shell adds
// the windows; tests of plug-ins that work on a project install this one.
#include "host/HostShell.h"

class CProjectHostShell : public CHostShellDefaults
{
public:
    bool HasProject() override;
    CVarList* GetProjectSettings() override;
    const char* GetProjectPath() override;
    [[nodiscard]] bool SaveMapFile(CMapWrap& map, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override;
    [[nodiscard]] bool LoadMapFile(CMapWrap& map, const char* fileName, int mapType, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override;
    [[nodiscard]] bool ExportMap(CMapWrap& map, const char* fileName, CVar* pFormatVar, int nx, int ny) override;
    [[nodiscard]] bool ExportMosaic(CMapWrap& map, const char* fileName, CVar* pFormatVar, const char* mosaicName, int tileSize,
                      int nx, int ny) override;
    [[nodiscard]] bool RunScript(const char* language, const std::string& script, CVar* pRval) override;
};
