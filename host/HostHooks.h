#pragma once
// What the raw interface needs of the layers above the host, as small seams
// that those layers install at start-up (tests install their own): the value
// editor of the variable dialogs, and the open project's settings, path and
// map file operations. Without an installed seam the functions that need it
// fail the way the Parts say they fail without a project or a dialog.
#include <string>

class CMapGroup;
class CMapWrap;
class CVar;
class CVarList;

// The editing dialog of a variable's type with a title and an options list
// (or null); true when the user accepted.
using EditVarUIHandler = bool (*)(CVar* pVar, const std::string& title, CVarList* pOptions);
void HOST_SetEditVarUIHandler(EditVarUIHandler handler);
bool HOST_EditVarUI(CVar* pVar, const std::string& title, CVarList* pOptions);

// The project operations behind the raw "project" and "map" file functions.
class IHostProjectAccess
{
public:
    virtual ~IHostProjectAccess() = default;
    // The project's settings list (not owned by the caller).
    virtual CVarList* GetSettingsList(CMapGroup& group) = 0;
    // The text of the project setting "ProjectPath", lent until the path
    // changes or the project is freed; null when there is none.
    virtual const char* GetProjectPath(CMapGroup& group) = 0;
    virtual bool SaveMapFile3(CMapGroup& group, CMapWrap& map, const char* fileName, CVar* pFormatVar,
                              bool setAsMapFile, bool showProgress) = 0;
    virtual bool LoadMapFile2(CMapGroup& group, CMapWrap& map, const char* fileName, int mapType, CVar* pFormatVar,
                              bool setAsMapFile, bool showProgress) = 0;
    virtual bool ExportMap(CMapGroup& group, CMapWrap& map, const char* fileName, CVar* pFormatVar, int nx,
                           int ny) = 0;
    virtual bool ExportMosaic(CMapGroup& group, CMapWrap& map, const char* fileName, CVar* pFormatVar,
                              const char* mosaicName, int tileSize, int nx, int ny) = 0;
};
void HOST_SetProjectAccess(IHostProjectAccess* access);
IHostProjectAccess* HOST_GetProjectAccess();
