#include "app/TexMapOps.h"

#include <new>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "host/MapFormatPlugins.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"

namespace
{
CMapWrap* CreateMap()
{
    return new (std::nothrow) CMapWrap();
}

void DeleteMap(CMapWrap* pMap)
{
    delete pMap;
}

bool FreeMap(CMapWrap* pMap)
{
    return pMap->FreeMap(true);
}

int64_t GetPixelCount(const CMapWrap* pMap)
{
    return pMap->IsInitialised() ? pMap->GetPixelCount() : 0;
}

bool GetPixel(CMapWrap* pMap, int x, int y, void* pOut)
{
    return pMap->GetPixel(x, y, pOut);
}

bool LinInterp(CMapWrap* pMap, double x, double y, void* pOut)
{
    return pMap->LinInterp(x, y, pOut);
}

const TexMapOps kOps{&CreateMap, &DeleteMap, &FreeMap, &GetPixelCount, &GetPixel, &LinInterp, &TEXMAPS_LoadMapFile};

// The extension that selects a format: the text after the last dot.
std::string FormatExt(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// The first format of the extension in the map type's list when a loaded
// plug-in provides it; null, without a report or a log line, when there is
// none, so that BMP files fall back to our own reader quietly.
CVar* LoadedPluginFormat(int mapType, const std::string& ext)
{
    std::string typeName;
    CVar* pListVar = nullptr;
    void* pData = nullptr;
    if (!GetMapTypeShortName(mapType, typeName) ||
        !SettingsTree().GetItemA(("Formats.Generic maps." + typeName).c_str(), &pListVar) ||
        !pListVar->GetData2(VarID_varlist, &pData) || !pData)
        return nullptr;
    const auto* pList = static_cast<const CVarList*>(pData);
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        const CFileConfig* pFormat = pList->GetItemI(i, &pVar) ? FileConfigOf(pVar) : nullptr;
        if (pFormat && EqualNoCase(pFormat->FileExt, ext))
            return FORMAT_IsPluginLoaded(*pFormat) ? pVar : nullptr;
    }
    return nullptr;
}
} // namespace

bool TEXMAPS_LoadMapFile(const std::string& path, CMapWrap* pMap, int mapType, float horizScale, bool wrap,
                         bool showProgress)
{
    if (!pMap)
        return false;
    const std::string ext = FormatExt(path);
    CVar* pFormatVar = nullptr;
    if (EqualNoCase(ext, "bmp"))
    {
        pFormatVar = LoadedPluginFormat(mapType, ext);
        if (!pFormatVar)
            return BMP_LoadMapFile(path, *pMap, mapType, horizScale, wrap);
    }
    else
        pFormatVar = GetFormatByExt(nullptr, mapType, ext.c_str());
    CFileConfig* pFormat = FileConfigOf(pFormatVar);
    if (!pFormat)
    {
        ReportError("TEXMAPS_LoadMapFile error:\r\n - no map file format for '" + path + "'");
        return false;
    }
    // The plug-in takes the map as a variable: one attached to the map,
    // which never frees it.
    CVar mapVar;
    if (!mapVar.Create(VarID_map, nullptr, pMap))
        return false;
    const bool ok = FORMAT_LoadMapFile(*pFormat, &mapVar, path.c_str(), mapType, pFormatVar, false, showProgress);
    mapVar.DetachData();
    if (!ok)
        return false;
    pMap->SetHorizScale(horizScale);
    pMap->SetWrapFlag(wrap);
    return true;
}

const TexMapOps* TEXMAP_GetOps()
{
    return &kOps;
}
