#pragma once
// Operations on the project that other parts of the program provide: the
// project files and their lifecycle, map import and export, design-map and
// height-field work, and two record accessors. Each part installs its
// operation here from its start-up registration function (once, on the
// user-interface thread, before any calculation). The call-list built-ins,
// the finalisation actions and the project itself call them through this
// table; an operation that nobody installed fails with
// "<caller> error:\r\n - operation '<name>' is not available" and never
// counts as done.
#include <functional>
#include <memory>
#include <string>

class CClimate;
class CMapGroup;
class CMapWrap;
class CMosaicTileFormat;
class CVar;
class CVarList;

struct CProjectOperations
{
    // Project lifecycle and files.
    std::function<bool(CMapGroup&, const std::string& path)> OpenGroup;
    std::function<bool(CMapGroup&, bool saveAllMaps)> SaveAll;
    std::function<bool(CMapGroup&, const std::string& path)> SaveGroupAs;
    std::function<bool(CMapGroup&, const std::string& path, std::string& mapName)> LoadQMAP;
    // Imports and map files.
    std::function<bool(CMapGroup&, const std::string& path)> HF_ImportFromFile;
    std::function<bool(CMapGroup&, CVarList& args)> HF_ImportFromImage;
    std::function<bool(CMapGroup&, const std::string& path, const std::string& mapName)> LoadMapFile;
    std::function<bool(CMapGroup&, const std::string& path)> LoadMosaic;
    std::function<bool(CMapGroup&, CMapWrap& map, const std::string& path, CVar& format, int nxNew, int nyNew)>
        ExportMap;
    std::function<bool(CMapGroup&, CMapWrap& map, const std::string& path, CVar& format, const std::string& mapName,
                       int tileSize, int nxNew, int nyNew)>
        ExportMosaic;
    std::function<bool(CMapGroup&, CMapWrap& map, int tileSize)> FixMosaicSeams;
    // Design map.
    std::function<bool(CMapGroup&)> DM_CreateFromHF;
    std::function<bool(CMapGroup&, int hfInDm)> DM_CreateFromHF_SubSample;
    std::function<bool(CMapGroup&)> DM_GenAuxLayers;
    // Map calculations: resampling (no destination: in place) and clipping.
    std::function<bool(CMapWrap& src, CMapWrap* pDst, int nx, int ny, int flags)> ResizeMap;
    std::function<bool(CMapWrap& map, float clipAlt, float setAlt, int clipMode, bool showProgress)> HF_ClipMap;
    // Project files and maps the host interface and the batches reach:
    // writing the project file alone, the save-as dialog, the demand for a
    // saved project (false when the user refuses or the save fails), the
    // automatic map files, the water-body list (-1: cannot be rebuilt), the
    // map consistency fixes, a copy of a file mosaic and mip-maps.
    std::function<bool(CMapGroup&)> SaveProjectFile;
    std::function<bool(CMapGroup&)> SaveGroupAsDialog;
    std::function<bool(CMapGroup&)> DemandSaveGroup;
    std::function<bool(CMapGroup&, const std::string& mapName)> AutoSaveMap;
    std::function<bool(CMapGroup&, const std::string& mapName)> AutoLoadMap;
    std::function<int(CMapGroup&)> WBL_Regenerate;
    std::function<bool(CMapGroup&)> FixMapScales;
    std::function<bool(CMapGroup&)> FixWrapFlags;
    std::function<bool(CMapWrap& dst, CMapWrap& src, const std::string& path)> CopyMosaic;
    std::function<bool(CMapWrap& map, int resStep, int maxLevel, bool showProgress)> GenMipMaps;
    // Records: a climate's name, the tile format of a format variable (type
    // id 100), and the value editor of a variable.
    std::function<bool(const CClimate&, std::string& name)> GetClimateName;
    std::function<std::shared_ptr<CMosaicTileFormat>(CVar& formatVar)> TileFormatFromVar;
    std::function<bool(CVar& var)> EditVar;
};

// The one table of the process.
CProjectOperations& ProjectOperations();

// Reports "<caller> error:\r\n - operation '<name>' is not available".
void ReportOperationMissing(const char* caller, const char* name);
