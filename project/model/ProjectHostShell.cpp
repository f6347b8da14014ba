/*
 * Answers the plug-in host's questions about the open project by looking the project up anew on
 * each call and passing the request on to it. Nothing is cached here, so a project that is created
 * or deleted between calls is noticed at once. Without a project the queries give null or false
 * and the map operations fail without a report from here.
 */
#include "project/model/ProjectHostShell.h"

#include "app/CallByName.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

bool CProjectHostShell::HasProject()
{
    return MapGroupOrNull() != nullptr;
}

// The list belongs to the project and is not copied; the pointer must not be kept beyond the
// project's life.
CVarList* CProjectHostShell::GetProjectSettings()
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup ? &pGroup->Settings().List() : nullptr;
}

const char* CProjectHostShell::GetProjectPath()
{
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return nullptr;
    // The run-time item's own text, lent while the path stays.
    CVar* pVar = nullptr;
    // The type is checked before the cast, since the item's data is read as a std::string. A
    // missing, differently typed or empty item all give null, so callers need only one test.
    const auto* text = pGroup->WorkList().GetItem("ProjectPath", &pVar) && pVar && pVar->IsType(VarID_string)
                           ? static_cast<const std::string*>(pVar->GetDataPtr())
                           : nullptr;
    return text && !text->empty() ? text->c_str() : nullptr;
}

bool CProjectHostShell::SaveMapFile(CMapWrap& map, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                                    bool showProgress)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->SaveMapFile3(&map, fileName, pFormatVar, setAsMapFile, showProgress);
}

bool CProjectHostShell::LoadMapFile(CMapWrap& map, const char* fileName, int mapType, CVar* pFormatVar,
                                    bool setAsMapFile, bool showProgress)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->LoadMapFile2(&map, fileName, mapType, pFormatVar, setAsMapFile, showProgress);
}

bool CProjectHostShell::ExportMap(CMapWrap& map, const char* fileName, CVar* pFormatVar, int nx, int ny)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->ExportMap(&map, fileName, pFormatVar, nx, ny);
}

bool CProjectHostShell::ExportMosaic(CMapWrap& map, const char* fileName, CVar* pFormatVar, const char* mosaicName,
                                     int tileSize, int nx, int ny)
{
    CMapGroup* pGroup = MapGroupOrNull();
    return pGroup && pGroup->ExportMosaic(&map, fileName, pFormatVar, mosaicName, tileSize, nx, ny);
}

bool CProjectHostShell::RunScript(const char* language, const std::string& script, CVar* pRval)
{
    // The leading "::" reaches the free function; without it the name would find this member. A
    // null language is passed as an empty string.
    return ::RunScript(language ? language : "", script, pRval, nullptr, nullptr);
}
