// Start-up registration of the project's file operations: the slots of the
// project operations table and the project as the mip-maps see it.
#include <memory>

#include "app/ProjectAccess.h"
#include "maps/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/MipMaps.h"
#include "project/CMapGroup.h"
#include "project/ProjectFileHooks.h"
#include "project/ProjectOperations.h"

namespace
{
CMapGroup* Project()
{
    CMapGroup* pGroup = nullptr;
    return GetMapGroup(&pGroup) ? pGroup : nullptr;
}

class MipMapHost final : public IMipMapHost
{
public:
    bool HasProject() override { return Project() != nullptr; }
    std::string GetProjectFolder() override
    {
        CMapGroup* pGroup = Project();
        return pGroup ? pGroup->GetProjectFolder() : std::string();
    }
    void GetThrottle(int& sleepMs, int& step) override
    {
        CMapGroup* pGroup = Project();
        sleepMs = pGroup ? pGroup->ThrottleSleep.load() : 0;
        step = pGroup ? pGroup->ThrottleStep.load() : 1;
    }
    void StartProgress(const std::string& title, const std::string& stage) override
    {
        if (CMapGroup* pGroup = Project())
        {
            pGroup->StartCalcProgress(title.c_str(), true, true);
            pGroup->AddCalcStage(stage.c_str());
        }
    }
    bool SetProgress(int64_t count, int64_t total) override
    {
        CMapGroup* pGroup = Project();
        return !pGroup || pGroup->SetCalcProgress(static_cast<uint64_t>(count < 0 ? 0 : count),
                                                  static_cast<uint64_t>(total < 0 ? 0 : total));
    }
    void EndProgress(const std::string& nextTitle) override
    {
        if (CMapGroup* pGroup = Project())
        {
            pGroup->AdvanceCalcStage();
            pGroup->SetCalcTitle(nextTitle.c_str());
            pGroup->ResetProgressWindow();
        }
    }
};

MipMapHost g_MipHost;
} // namespace

CProjectFileHooks& ProjectFileHooks()
{
    static CProjectFileHooks s_Hooks;
    return s_Hooks;
}

bool ProjectFiles_Register()
{
    CProjectOperations& ops = ProjectOperations();
    ops.OpenGroup = [](CMapGroup& g, const std::string& path) { return g.OpenGroup(path.c_str()); };
    ops.SaveAll = [](CMapGroup& g, bool all) { return g.SaveAll(all); };
    ops.SaveGroupAs = [](CMapGroup& g, const std::string& path) { return g.SaveGroupAs(path.c_str()); };
    ops.LoadQMAP = [](CMapGroup& g, const std::string& path, std::string& name) { return g.LoadQMAP(path.c_str(), name); };
    ops.HF_ImportFromFile = [](CMapGroup& g, const std::string& path) { return g.HF_ImportFromFile(path.c_str()); };
    ops.HF_ImportFromImage = [](CMapGroup& g, CVarList& args) { return g.HF_ImportFromImage(&args); };
    ops.LoadMapFile = [](CMapGroup& g, const std::string& path, const std::string& name) {
        return g.LoadMapFile(path.c_str(), name.c_str());
    };
    ops.LoadMosaic = [](CMapGroup& g, const std::string& path) { return g.LoadMosaic(path.c_str()); };
    ops.ExportMap = [](CMapGroup& g, CMapWrap& map, const std::string& path, CVar& format, int nx, int ny) {
        return g.ExportMap(&map, path.c_str(), &format, nx, ny);
    };
    ops.ExportMosaic = [](CMapGroup& g, CMapWrap& map, const std::string& path, CVar& format, const std::string& name,
                          int tileSize, int nx, int ny) {
        return g.ExportMosaic(&map, path.c_str(), &format, name.c_str(), tileSize, nx, ny);
    };
    ops.SaveProjectFile = [](CMapGroup& g) { return g.SaveProjectFile(); };
    ops.SaveGroupAsDialog = [](CMapGroup& g) { return g.SaveGroupAsDialog(); };
    ops.DemandSaveGroup = [](CMapGroup& g) { return g.DemandSaveGroup(); };
    ops.AutoSaveMap = [](CMapGroup& g, const std::string& name) { return g.AutoSaveMap(name.c_str()); };
    ops.AutoLoadMap = [](CMapGroup& g, const std::string& name) { return g.AutoLoadMap(name.c_str()); };
    ops.CopyMosaic = [](CMapWrap& dst, CMapWrap& src, const std::string& path) { return dst.CopyMosaic(&src, path); };
    ops.GenMipMaps = [](CMapWrap& map, int step, int max, bool progress) { return mxMip_GenMipMaps(&map, step, max, progress); };
    if (!ops.TileFormatFromVar)
        ops.TileFormatFromVar = [](CVar& var) -> std::shared_ptr<CMosaicTileFormat> { return CFileConfigTileFormat::FromVar(&var); };
    mxMip_SetHost(&g_MipHost);
    return true;
}
