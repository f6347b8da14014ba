/*
 * Turns the project's design map into a height field with 16 to 128 samples per design-map pixel
 * along each axis. ReadRequest checks the arguments; DesignInflate then reads the options and the
 * project and picks the whole map or a selected area. Both ways build a coarse field from the
 * altitudes, then call registered functions to inflate it and run the terrain passes over it.
 * Finish sets the map flags and marks the derived maps. Each step returns false on failure, and
 * its caller stops there.
 */
#include "DesignInflate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "sdk/qelSDK.h"

namespace design_inflate
{
namespace
{
constexpr const char* kFn = "calc.HF.DesignInflateEx";
constexpr int32_t kMapFlagReady = 1;
constexpr int32_t kMapFlagInvalid = 4;
constexpr int32_t kMapFlagModified = 5;
constexpr int32_t kDefaultTileSize = 512;
// Maps made from the height field: a new one makes them stale.
constexpr const char* kDerivedMaps[] = {"WM", "WS", "AM", "TN", "LM", "TX"};

// Parameters of the inflation and the erosion passes, each overridable by
// the option of the same name.
struct Params
{
    float FractalFactor = 1.0f;
    int32_t ThermalLevelMultiplier = 1;
    int32_t ThermalLevelOffset = 0;
    int32_t ThermalMaxLength = 5;
    float ThermalLossFraction = 0.1f;
    float ThermalGradThreshold = 1.5f;
    int32_t ChannelLevelMultiplier = 1;
    int32_t ChannelLevelOffset = 0;
    int32_t ChannelMinLength = 1;
    int32_t ChannelMaxLength = 5;
    float ChannelDeltaHF = 0.05f;
    float ChannelMemDecay = 0.3f;
    bool ChannelBlurDir = true;
};

// The words carry their article so that they fit after "must be" in ReadOption's message.
const char* TypeWord(int32_t typeId)
{
    switch (typeId)
    {
    case qVarID_int:
        return "an int";
    case qVarID_float:
        return "a float";
    case qVarID_bool:
        return "a bool";
    default:
        return "of another type";
    }
}

// A missing option keeps the default; one of the wrong type is refused.
bool ReadOption(qelVar hOptions, const char* name, int32_t typeId, void* pValue)
{
    // Without an option list the item is null for each name, so all defaults stay.
    qelVar item = hOptions ? qlist_GetItemA(hOptions, name) : nullptr;
    if (!item || qvar_GetValueEx(item, typeId, pValue))
        return true;
    return qelReportFailure(kFn, std::string("option '") + name + "' must be " + TypeWord(typeId));
}

bool ReadParams(qelVar hOptions, Params& p)
{
    // The chain stops at the first refused option, so one failure is reported; the options before
    // it are already stored in p by then.
    return ReadOption(hOptions, "FractalFactor", qVarID_float, &p.FractalFactor) &&
           ReadOption(hOptions, "ThermalPass.LevelMultiplier", qVarID_int, &p.ThermalLevelMultiplier) &&
           ReadOption(hOptions, "ThermalPass.LevelOffset", qVarID_int, &p.ThermalLevelOffset) &&
           ReadOption(hOptions, "ThermalPass.MaxLength", qVarID_int, &p.ThermalMaxLength) &&
           ReadOption(hOptions, "ThermalPass.LossFraction", qVarID_float, &p.ThermalLossFraction) &&
           ReadOption(hOptions, "ThermalPass.GradThreshold", qVarID_float, &p.ThermalGradThreshold) &&
           ReadOption(hOptions, "ChannelPass.LevelMultiplier", qVarID_int, &p.ChannelLevelMultiplier) &&
           ReadOption(hOptions, "ChannelPass.LevelOffset", qVarID_int, &p.ChannelLevelOffset) &&
           ReadOption(hOptions, "ChannelPass.MinLength", qVarID_int, &p.ChannelMinLength) &&
           ReadOption(hOptions, "ChannelPass.MaxLength", qVarID_int, &p.ChannelMaxLength) &&
           ReadOption(hOptions, "ChannelPass.DeltaHF", qVarID_float, &p.ChannelDeltaHF) &&
           ReadOption(hOptions, "ChannelPass.MemDecay", qVarID_float, &p.ChannelMemDecay) &&
           ReadOption(hOptions, "ChannelPass.BlurDir", qVarID_bool, &p.ChannelBlurDir);
}

// Whether the user cancelled the running calculation; a host without the
// query has nothing to cancel.
bool CalcCancelled()
{
    // A query that cannot be found, run or read counts as not cancelled, so Call::Run then reports
    // the failure instead of staying silent.
    qelVar hFunc = qfunc_GetFunc("calcman.IsAborted");
    CqFunc query;
    if (!hFunc || !query.Attach(hFunc) || !query.Execute())
        return false;
    bool aborted = false;
    return query.rval.GetValueEx(qVarID_bool, &aborted) && aborted;
}

// One call of a registered function whose return is a bool; the called
// function reports its own reasons, this adds which step failed (unless the
// user cancelled it: the calculation logs that).
class Call
{
  public:
    // A failed lookup is only remembered here. That lets the setters be chained without checks,
    // and Run reports it once.
    explicit Call(const char* name) : m_Name(name) { m_Found = m_Func.GetFunc(name); }
    // The passes' call: the heightfield and the design map come first.
    Call(const char* name, qelVar hHF, qelVar hDM) : Call(name) { Handle(0, hHF).Handle(1, hDM); }
    // The SDK takes the address of the value, so a handle is passed as a pointer to the handle.
    Call& Handle(int i, qelVar h) { return Set(m_Func.SetArgValue(i, qVarID_hvar, &h)); }
    Call& Int(int i, int32_t v) { return Set(m_Func.SetArgValue(i, qVarID_int, &v)); }
    Call& Float(int i, float v) { return Set(m_Func.SetArgValue(i, qVarID_float, &v)); }
    Call& Bool(int i, bool v) { return Set(m_Func.SetArgValue(i, qVarID_bool, &v)); }
    Call& Text(int i, const std::string& v) { return Set(m_Func.SetArgText(i, v.c_str())); }
    bool Run()
    {
        // Tested before the arguments, so that a missing function is named as the cause and not an
        // argument set on it.
        if (!m_Found)
            return qelReportFailure(kFn, "cannot find '" + m_Name + "'");
        if (!m_ArgsSet)
            return qelReportFailure(kFn, "cannot set the arguments of '" + m_Name + "'");
        bool result = false;
        // Three outcomes count as failure: the call did not execute, its return is not a bool, or
        // it returned false. After a cancel the result is still false, only without a report.
        if (!m_Func.Execute2(nullptr, nullptr) || !m_Func.rval.GetValueEx(qVarID_bool, &result) || !result)
            return CalcCancelled() ? false : qelReportFailure(kFn, "'" + m_Name + "' failed");
        return true;
    }

  private:
    Call& Set(bool ok)
    {
        // One refused argument keeps this false for good; a later success cannot hide it, and Run
        // then does not execute the function.
        m_ArgsSet = m_ArgsSet && ok;
        return *this;
    }
    std::string m_Name;
    CqFunc m_Func;
    bool m_Found = false;
    bool m_ArgsSet = true;
};

// The project's maps and settings the inflation needs.
struct Project
{
    qelVar hDM = nullptr;
    qelVar hHF = nullptr;
    int32_t DMWidth = 0;
    int32_t DMHeight = 0;
    float HorizScale = 0.0f;
    int32_t TileSize = kDefaultTileSize;
};

bool GetProject(Project& p)
{
    p.hDM = qproj_GetMap("DM");
    if (!p.hDM || qmap_GetMapType(p.hDM) != qMapType_DM)
        return qelReportFailure(kFn, "the project has no design map");
    if (!qmap_GetFlag(p.hDM, kMapFlagReady))
        return qelReportFailure(kFn, "the design map is not ready");
    p.DMWidth = qmap_GetWidth(p.hDM);
    p.DMHeight = qmap_GetHeight(p.hDM);
    p.hHF = qproj_GetMap("HF");
    // A height field created here is enough for a whole inflation; InflateSelArea still refuses it
    // unless its type and size match.
    if (!p.hHF)
        p.hHF = qproj_CreateMap("HF");
    if (!p.hHF)
        return qelReportFailure(kFn, "cannot get the project's height field");
    qelVar hSettings = qproj_GetSettingsList();
    qelVar hScale = hSettings ? qlist_GetItemA(hSettings, "HF.HorizScale") : nullptr;
    if (!hScale || !qvar_GetValueEx(hScale, qVarID_float, &p.HorizScale))
        return qelReportFailure(kFn, "cannot get the setting HF.HorizScale");
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(p.HorizScale > 0.0f))
        return qelReportFailure(kFn, "the setting HF.HorizScale must be above 0");
    qelVar hTile = hSettings ? qlist_GetItemA(hSettings, "HF.MosaicSize") : nullptr;
    // An absent setting keeps 512. The range is checked in InflateWhole, because only the mosaic
    // branch uses the value.
    if (hTile && !qvar_GetValueEx(hTile, qVarID_int, &p.TileSize))
        return qelReportFailure(kFn, "the setting HF.MosaicSize must be an int");
    return true;
}

// A height field of one sample per design-map pixel of the area, at the
// design map's altitudes.
bool BuildCoarse(qelVar hDM, int32_t nx, int32_t ny, float horizScale, bool wrap, CqMap& coarse)
{
    if (!coarse.Init2(nx, ny, qMapType_HF, horizScale, wrap, qMapAllocFlag_Contiguous, 0) ||
        !coarse.OpenDirectInterface())
        return qelReportFailure(kFn, "cannot initialise the coarse height field");
    unsigned char pixel[16] = {};
    // The 10 bytes fit the 16-byte buffer, and the check also guards the pixel layout that the
    // altitude is read from below.
    if (qmap_GetPixelSize(hDM) != 10)
        return qelReportFailure(kFn, "unexpected design-map pixel size");
    for (int32_t y = 0; y < ny; ++y)
        for (int32_t x = 0; x < nx; ++x)
        {
            int16_t alt = 0;
            if (!qmap_GetPixel(hDM, x, y, pixel))
                return qelReportFailure(kFn, "cannot read a design-map pixel");
            // The altitude is the first two bytes of the pixel, signed. Copying them avoids an
            // unaligned or wrongly typed read from the byte buffer.
            std::memcpy(&alt, pixel, sizeof alt);
            const float value = alt;
            if (!coarse.SetPixel(x, y, &value))
                return qelReportFailure(kFn, "cannot write the coarse height field");
        }
    coarse.CloseDirectInterface();
    return true;
}

// Gives the smallest n for which 2 to the power n reaches ratio: 16 gives 4 and 128 gives 7.
// ReadRequest admits only powers of two up to 128, so the result is exact and the shift stays
// small.
int32_t Levels(int32_t ratio)
{
    int32_t n = 0;
    while ((1 << n) < ratio)
        ++n;
    return n;
}

// Works in place: the callers go on to use hCoarse as the inflated field, so the coarse samples
// are no longer available afterwards.
bool Inflate(qelVar hCoarse, qelVar hDM, int32_t levels, const Params& p)
{
    return Call("calc.HF.Inflate", hCoarse, hDM).Int(2, levels).Float(3, p.FractalFactor).Run();
}

bool RunPasses(qelVar hHF, qelVar hDM, const Params& p)
{
    // These six take only the two maps. They run in list order on the same height field, each on
    // the result of the one before, and the first failure ends the sequence.
    for (const char* name : {"calc.HF.MountainPass", "calc.HF.PlateauPass", "calc.HF.VolcanoPass",
                             "calc.HF.FileOverlayPass", "calc.HF.PeakPass", "calc.HF.TerracePass"})
        if (!Call(name, hHF, hDM).Run())
            return false;
    // Argument numbers start at 2 because the constructor has set 0 and 1. The channel pass is
    // looked up and run only after the thermal pass has succeeded.
    return Call("calc.HF.ThermalPass", hHF, hDM)
               .Int(2, p.ThermalLevelMultiplier)
               .Int(3, p.ThermalLevelOffset)
               .Int(4, p.ThermalMaxLength)
               .Float(5, p.ThermalLossFraction)
               .Float(6, p.ThermalGradThreshold)
               .Run() &&
           Call("calc.HF.ChannelPass", hHF, hDM)
               .Int(2, p.ChannelLevelMultiplier)
               .Int(3, p.ChannelLevelOffset)
               .Int(4, p.ChannelMinLength)
               .Int(5, p.ChannelMaxLength)
               .Float(6, p.ChannelDeltaHF)
               .Float(7, p.ChannelMemDecay)
               .Bool(8, p.ChannelBlurDir)
               .Run();
}

// The mosaic's master path "<project folder>/HF/<project name>_HF", the
// place where the project keeps its own height-field mosaic.
bool MosaicPath(std::string& path)
{
    const char* file = qproj_GetProjectFilename();
    const std::string project = file ? file : "";
    if (project.empty())
        return qelReportFailure(kFn, "a mosaic height field needs a saved project: save the project first");
    // Either kind of slash separates folders, and a bare file name uses the current folder. For
    // example "work/hill.v2.ext" gives folder "work", name "hill.v2" and the path
    // "work/HF/hill.v2_HF".
    const size_t slash = project.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : project.substr(0, slash);
    std::string name = slash == std::string::npos ? project : project.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension is cut. A name whose only dot comes first, such as ".demo", stays
    // whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    const std::string hfFolder = folder + "/HF";
    if (!qfile_DirExists(hfFolder.c_str()) && !qfile_CreateDir(hfFolder.c_str()))
        return qelReportFailure(kFn, "cannot create the folder " + hfFolder);
    path = hfFolder + "/" + name + "_HF";
    return true;
}

bool InflateWhole(const Project& pr, const Request& rq, const Params& p)
{
    const bool wrap = qmap_GetWrapFlag(pr.hDM);
    const int32_t levels = Levels(rq.HF_in_DM);
    CqMap coarse;
    // One coarse sample stands for HF_in_DM fine ones along each axis, so its spacing is that many
    // times larger: a scale of 10 at ratio 16 gives 160.
    if (!BuildCoarse(pr.hDM, pr.DMWidth, pr.DMHeight, pr.HorizScale * static_cast<float>(rq.HF_in_DM), wrap, coarse))
        return false;
    if (rq.Flags & FLAG_MOSAIC)
    {
        // Everything that can refuse is settled before the old height field
        // is replaced; from the inflation on it is rebuilt in place.
        std::string path;
        if (pr.TileSize < 2)
            return qelReportFailure(kFn, "the setting HF.MosaicSize must be at least 2");
        if (!MosaicPath(path))
            return false;
        qelVar hFormat = qformat_GetActiveFormat("HF", qMapType_HF);
        if (!hFormat)
            return qelReportFailure(kFn, "cannot get the active height-field format");
        // Both bits are required; a plain non-zero test would also accept a format that has just
        // one of them.
        const int32_t need = qFormat_Native | qFormat_Mosaic;
        if ((qformat_GetFlags(hFormat) & need) != need)
        {
            const char* ext = qformat_GetExt(hFormat);
            return qelReportFailure(kFn, std::string("the active height-field format '") + (ext ? ext : "") +
                        "' cannot hold a mosaic; select a native mosaic format");
        }
        // The inflation gets the project's own height field as its destination, so the passes
        // afterwards run on pr.hHF and not on coarse.
        return Call("calc.HF.InflateMosaic")
                   .Handle(0, coarse.GetHandle())
                   .Handle(1, pr.hHF)
                   .Text(2, path)
                   .Text(3, "HF")
                   .Int(4, pr.TileSize)
                   .Handle(5, hFormat)
                   .Handle(6, pr.hDM)
                   .Int(7, levels)
                   .Float(8, p.FractalFactor)
                   .Run() &&
               RunPasses(pr.hHF, pr.hDM, p);
    }
    // In memory the work is done on a map of our own; the project's height
    // field is replaced only once all of it succeeded.
    if (!Inflate(coarse.GetHandle(), pr.hDM, levels, p) || !RunPasses(coarse.GetHandle(), pr.hDM, p))
        return false;
    // Read after the inflation, so that they describe the finished field and not the design-map
    // size that coarse began with.
    const int32_t w = coarse.GetWidth();
    const int32_t h = coarse.GetHeight();
    // A map of type 0, such as one not initialised yet, skips the freeing; any other is emptied
    // before it is initialised with the new size.
    if (qmap_GetMapType(pr.hHF) != 0 && !qmap_Free(pr.hHF))
        return qelReportFailure(kFn, "cannot free the old height field");
    if (!qmap_Init(pr.hHF, w, h, qMapType_HF, coarse.GetHorizScale(), wrap))
        return qelReportFailure(kFn, "cannot initialise the height field");
    return qCalc_map_CopyArea(coarse.GetHandle(), 0, 0, w, h, pr.hHF, 0, 0, 0) ||
           qelReportFailure(kFn, "cannot copy the result into the height field");
}

bool InflateSelArea(const Project& pr, const Request& rq, const Params& p)
{
    // rect32 holds x1, x2, y1, y2, corners inclusive.
    int32_t r[4] = {};
    qelVar hSel = rq.hOptions ? qlist_GetItemA(rq.hOptions, "SelArea") : nullptr;
    if (!hSel || !qvar_GetValueEx(hSel, qVarID_rect32, r))
        return qelReportFailure(kFn, "Flags bit 0 needs the rectangle SelArea in pOptions");
    // Sorting accepts corners in either order, and clamping trims the area to the map: corners 9
    // and -3 become columns 0 to 9 on a map at least 10 wide.
    const int32_t x1 = std::max(0, std::min(r[0], r[1]));
    const int32_t x2 = std::min(pr.DMWidth - 1, std::max(r[0], r[1]));
    const int32_t y1 = std::max(0, std::min(r[2], r[3]));
    const int32_t y2 = std::min(pr.DMHeight - 1, std::max(r[2], r[3]));
    // Clamping leaves an area beyond the map with its ends crossed: columns 120 to 130 on a map
    // 100 wide give x1 = 120 and x2 = 99.
    if (x1 > x2 || y1 > y2)
        return qelReportFailure(kFn, "the selected area lies outside the design map");
    const int32_t R = rq.HF_in_DM;
    // Only a patch is written, so the rest of the field must already exist at exactly this ratio;
    // otherwise the patch would land in the wrong place.
    if (qmap_GetMapType(pr.hHF) != qMapType_HF || qmap_GetWidth(pr.hHF) != pr.DMWidth * R ||
        qmap_GetHeight(pr.hHF) != pr.DMHeight * R)
        return qelReportFailure(kFn, "inflating a selected area needs an existing height field of " + std::to_string(pr.DMWidth * R) +
                    " x " + std::to_string(pr.DMHeight * R) + " pixels");

    // One design-map pixel of margin gives the area's border pixels their
    // neighbours to interpolate from.
    const int32_t ax1 = std::max(0, x1 - 1);
    const int32_t ay1 = std::max(0, y1 - 1);
    // The margin is dropped at the map's edge. Columns 5 to 8 give ax1 = 4 and anx = 6; columns 0
    // to 8 give ax1 = 0 and anx = 10.
    const int32_t anx = std::min(pr.DMWidth - 1, x2 + 1) - ax1 + 1;
    const int32_t any = std::min(pr.DMHeight - 1, y2 + 1) - ay1 + 1;
    CqMap part;
    // The inflation and the passes get this cut-out in place of the full design map, so that pixel
    // 0, 0 means the same spot in both of their maps.
    if (!qCalc_map_CopyArea(pr.hDM, ax1, ay1, anx, any, part.GetHandle(), 0, 0, 0))
        return qelReportFailure(kFn, "cannot copy the selected area of the design map");
    CqMap coarse;
    // Wrapping is off even when the design map wraps, because the opposite edges of a cut-out are
    // not neighbours.
    if (!BuildCoarse(part.GetHandle(), anx, any, pr.HorizScale * static_cast<float>(R), false, coarse) ||
        !Inflate(coarse.GetHandle(), part.GetHandle(), Levels(R), p) ||
        !RunPasses(coarse.GetHandle(), part.GetHandle(), p))
        return false;
    // The margin is left out of the copy. With columns 5 to 8 and R = 16 the source starts at 16,
    // the width is 64 and the target starts at 80.
    return qCalc_map_CopyArea(coarse.GetHandle(), (x1 - ax1) * R, (y1 - ay1) * R, (x2 - x1 + 1) * R,
                              (y2 - y1 + 1) * R, pr.hHF, x1 * R, y1 * R, 0) ||
           qelReportFailure(kFn, "cannot copy the result into the height field");
}

bool Finish(const Project& pr)
{
    // Reached only after the height field has been written completely, so a failed run does not
    // mark it ready here.
    if (!qmap_SetFlag(pr.hHF, kMapFlagReady, true) || !qmap_SetFlag(pr.hHF, kMapFlagModified, true))
        return qelReportFailure(kFn, "cannot set the height field's flags");
    for (const char* name : kDerivedMaps)
    {
        qelVar hMap = qproj_GetMap(name);
        // A derived map that the project does not have is skipped; there is nothing to mark.
        if (hMap && !qmap_SetFlag(hMap, kMapFlagInvalid, true))
            return qelReportFailure(kFn, std::string("cannot mark the map ") + name + " invalid");
    }
    // The order matters: the operation is flagged first, and those following it are deleted only
    // if that succeeded.
    return Call("project.SetOpFlag").Text(0, "GenHF").Bool(1, true).Run() &&
           Call("project.DelOpsFollowing").Text(0, "GenHF").Run();
}
} // namespace

// Fills the request from the argument list. HF_in_DM is required; Flags and pOptions may be absent
// and then keep the values the request came with. On failure the request may be partly filled.
bool ReadRequest(qelVar hArgs, Request& request)
{
    if (!hArgs || !qvar_IsType(hArgs, qVarID_varlist))
        return qelReportFailure(kFn, "invalid argument list");
    qelVar hRatio = qlist_GetItemA(hArgs, "HF_in_DM");
    if (!hRatio || !qvar_GetValueEx(hRatio, qVarID_int, &request.HF_in_DM))
        return qelReportFailure(kFn, "cannot get HF_in_DM");
    const int32_t r = request.HF_in_DM;
    if (r != 16 && r != 32 && r != 64 && r != 128)
        return qelReportFailure(kFn, "HF_in_DM must be 16, 32, 64 or 128 (" + std::to_string(r) + " was given)");
    qelVar hFlags = qlist_GetItemA(hArgs, "Flags");
    if (hFlags && !qvar_GetValueEx(hFlags, qVarID_uint, &request.Flags))
        return qelReportFailure(kFn, "cannot get Flags");
    qelVar hOptions = qlist_GetItemA(hArgs, "pOptions");
    if (hOptions && !qvar_GetValueEx(hOptions, qVarID_hvar, &request.hOptions))
        return qelReportFailure(kFn, "cannot get pOptions");
    // Checked here so that the later look-ups by name, in ReadOption and for SelArea, work on a
    // real list or on null.
    if (request.hOptions && !qvar_IsType(request.hOptions, qVarID_varlist))
        return qelReportFailure(kFn, "pOptions is not a variable list");
    return true;
}

bool DesignInflate(const Request& request)
{
    qelWriteToLog("Design inflation at " + std::to_string(request.HF_in_DM) + " HF pixels per DM pixel");
    Params params;
    Project project;
    // The options are read first, so a bad one is refused before GetProject can create a height
    // field in the project.
    if (!ReadParams(request.hOptions, params) || !GetProject(project))
        return false;
    const bool done = (request.Flags & FLAG_SELAREA) ? InflateSelArea(project, request, params)
                                                     : InflateWhole(project, request, params);
    // After a failure Finish is skipped, so the derived maps and the project's operations stay as
    // they were.
    return done && Finish(project);
}
} // namespace design_inflate
