#pragma once
// What the project's files and lifecycle need of parts built beside them:
// the map consistency checks and the water-body list (installed by those
// parts at start-up; a missing one is skipped with a log line), and the two
// view services of opening a project. Also the start-up registration that
// installs the project's file operations where the rest of the program
// reaches them.
#include <functional>
#include <string>

class CMapGroup;

struct CProjectFileHooks
{
    // False from the format check means the user was told why the project
    // cannot be saved.
    std::function<bool(CMapGroup&)> CheckGroupFormats;
    std::function<bool(CMapGroup&)> FixGeorefExtents;
    std::function<bool(CMapGroup&)> UnifyMosaicScales;
    std::function<bool(CMapGroup&)> UnifyMosaicScaleHF;
    std::function<bool(CMapGroup&)> UnifyMosaicScaleWM;
    // The water-body list; an empty path means its default file.
    std::function<bool(CMapGroup&, const std::string& path)> WBL_SaveList;
    std::function<bool(CMapGroup&, const std::string& path)> WBL_LoadList;
    std::function<void(CMapGroup&)> WBL_FreeList;
};
CProjectFileHooks& ProjectFileHooks();

// The view's text and pause state while a project's maps load. The window
// layer's view implements it beside IProjectView; a view without it shows
// nothing special.
class IProjectViewStatus
{
public:
    virtual ~IProjectViewStatus() = default;
    virtual void DrawScrText(const std::string& text) = 0;
    virtual void SetPaused(bool paused) = 0;
};

// Installs the project's file operations: the slots of ProjectOperations()
// that these files fill, the host interface's project access and the
// mip-maps' view of the project. Once at start-up, after
// Project_RegisterTypes.
bool ProjectFiles_Register();
