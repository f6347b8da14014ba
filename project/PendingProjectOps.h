#pragma once
// Operations on the project whose subsystems are not built yet: the design
// map made from the height field and its auxiliary layers, resampling and
// clipping maps, mosaic seams, the water-body list and the consistency
// checks of the project's maps. An empty slot is the default: a call fails
// with "<caller> error:\r\n - operation '<name>' is not available". Only
// where opening, saving or freeing a project runs the checks and the
// water-body list are empty slots skipped with a log line, as the project
// does without them. Each subsystem, once built, takes its operations out of this table
// and the project calls it directly; until then tests fill slots with
// stand-ins (and put the table back afterwards).
#include <functional>
#include <string>
#include <utility>

class CMapGroup;
class CMapWrap;

struct CPendingProjectOps
{
    // Design map.
    // New maps made by the calculations: the random design map and the
    // fractal and Perlin height fields.
    std::function<bool(CMapGroup&)> DM_GenMapRandom;
    std::function<bool(CMapGroup&)> HF_NewFractalMap;
    std::function<bool(CMapGroup&)> HF_NewPerlinMap;
    // Map calculations: resampling (no destination: in place), clipping and
    // the seams of a mosaic.
    std::function<bool(CMapWrap& src, CMapWrap* pDst, int nx, int ny, int flags)> ResizeMap;
    std::function<bool(CMapWrap& map, float clipAlt, float setAlt, int clipMode, bool showProgress)> HF_ClipMap;
    std::function<bool(CMapGroup&, CMapWrap& map, int tileSize)> FixMosaicSeams;
    // Map consistency. False from the format check means the user was told
    // why the project cannot be saved.
    std::function<bool(CMapGroup&)> FixMapScales;
    std::function<bool(CMapGroup&)> FixWrapFlags;
    std::function<bool(CMapGroup&)> CheckGroupFormats;
    std::function<bool(CMapGroup&)> FixGeorefExtents;
    std::function<bool(CMapGroup&)> UnifyMosaicScales;
    std::function<bool(CMapGroup&)> UnifyMosaicScaleHF;
    std::function<bool(CMapGroup&)> UnifyMosaicScaleWM;
    // The water-body list (-1 from the rebuild: it cannot be rebuilt); an
    // empty path means the list's default file.
    std::function<int(CMapGroup&)> WBL_Regenerate;
    std::function<bool(CMapGroup&, const std::string& path)> WBL_SaveList;
    std::function<bool(CMapGroup&, const std::string& path)> WBL_LoadList;
    std::function<void(CMapGroup&)> WBL_FreeList;
};

// The one table of the process.
CPendingProjectOps& PendingProjectOps();

// Reports "<caller> error:\r\n - operation '<name>' is not available".
void ReportOperationMissing(const char* caller, const char* name);

// Runs the operation of a slot; an empty slot is reported for the caller and
// gives the result's default (false).
template <typename Fn, typename... A>
auto RunPendingOp(const char* caller, const char* name, const Fn& op, A&&... args)
{
    using Result = decltype(op(std::forward<A>(args)...));
    if (!op)
    {
        ReportOperationMissing(caller, name);
        return Result{};
    }
    return op(std::forward<A>(args)...);
}
