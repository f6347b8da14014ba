// The design map made from the height field, whole or one pixel per tile,
// the copy of altitudes between the two, and the auxiliary layers derived
// from the altitudes afterwards.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/MapResample.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/DesignLayers.h"

namespace
{
// 2048 x 2048: the largest design map.
constexpr int kMaxDMSide = 2048;
// The cast comes before the multiplication, so the product is computed in 64 bits. It limits the
// area, not each side: a map of 4096 x 1024 has exactly 4194304 pixels and still passes.
constexpr int64_t kMaxDMPixels = static_cast<int64_t>(kMaxDMSide) * kMaxDMSide;
// The limit is used with both signs and lies inside what int16_t can hold.
constexpr int16_t kMaxDMAlt = 32000;

// Both builders call this only after the altitude copy and the auxiliary layers have succeeded, so
// a run that fails earlier does not mark the map ready.
void MarkDesignMapDone(CMapWrap& dm)
{
    dm.SetMapFlag(MAPFLAG_READY, true);
    dm.SetMapFlag(MAPFLAG_MODIFIED, true);
}

// The name stored under "HF.Algorithm"; a tile size of 64 gives "InflateDM64".
std::string InflateAlgorithm(int tileSize)
{
    return FormatStr("InflateDM%d", tileSize);
}

// The design-map altitude of a height-field value: truncated toward zero
// and kept within the signed 16-bit range the inflation expects.
int16_t DesignAltitude(float value)
{
    // Truncation drops the fraction on both sides of zero: 3.7 becomes 3 and -3.7 becomes -3.
    double alt = std::trunc(static_cast<double>(value));
    // NaN compares false with both limits below, so it would pass through them and reach the
    // integer cast, where the result is undefined. Infinities need no such test, because the
    // limits catch them.
    if (std::isnan(alt))
        alt = 0.0;
    if (alt > kMaxDMAlt)
        alt = kMaxDMAlt;
    if (alt < -kMaxDMAlt)
        alt = -kMaxDMAlt;
    return static_cast<int16_t>(alt);
}

// The project's height field (initialised) and design map that a design map
// made from the height field needs; each missing one is reported for fn.
bool DesignSourceMaps(const CMapGroup& group, const char* fn, CMapWrap*& pHF, CMapWrap*& pDM)
{
    // The design map may still be uninitialised on success, since the callers free or create it
    // themselves; only the height field has to hold data.
    if (!group.IsInit())
        return ReportFailure(fn, "project not initialised");
    if (!GetMap("HF", &pHF) || !pHF)
        return ReportFailure(fn, "cannot get HF");
    if (!GetMap("DM", &pDM) || !pDM)
        return ReportFailure(fn, "cannot get DM");
    if (!pHF->IsInitialised())
        return ReportFailure(fn, "heightfield not initialised");
    return true;
}
} // namespace

// Copies altitudes pixel for pixel between maps of equal extents, changing just the first two
// bytes of each design-map pixel. A caller wanting one pixel per tile must therefore pass a height
// field already reduced to that size.
bool CMapGroup::DM_GenLayer_AltFromHF(CMapWrap* pDM, CMapWrap* pHF)
{
    const char* const kFn = "DM_GenLayer_AltFromHF";
    WriteLogStr("Generating design map alt layer from heightfield");
    if (!pDM)
        return ReportFailure(kFn, "Design map argument is NULL");
    if (!pHF)
        return ReportFailure(kFn, "Heightfield argument is NULL");
    if (!pHF->IsInitialised())
        return ReportFailure(kFn, "Heightfield not initialised");
    const int nx = pHF->GetWidth();
    const int ny = pHF->GetHeight();
    if (pHF->GetPixelCount() > kMaxDMPixels)
        return ReportFailure(kFn, FormatStr("Heightfield extents exceed %d x %d limit", kMaxDMSide, kMaxDMSide));
    // Pixels are copied by their size: other map types would overrun them.
    if (!pHF->IsMapType(MAPTYPE_HF))
        return ReportFailure(kFn, "Heightfield argument is not a heightfield");
    // A new design map takes its size, scale and wrap flag from the height field, so the caller
    // must have set the scale it wants on the height field beforehand. A map that is already
    // initialised keeps its own scale and only has its type and size checked.
    if (!pDM->IsInitialised())
    {
        if (!pDM->InitMap(nx, ny, MAPTYPE_DM, pHF->GetHorizScale(), pHF->GetWrapFlag()))
            return ReportFailure(kFn, "Cannot initialise design map");
    }
    else if (!pDM->IsMapType(MAPTYPE_DM))
        return ReportFailure(kFn, "Design map argument is not a design map");
    if (pDM->GetWidth() != nx || pDM->GetHeight() != ny)
        return ReportFailure(kFn, "Mismatch in extents for heightfield and design map");

    // Both maps are claimed for the length of the copy. If the second claim fails, the first must
    // be given back, or the height field would stay busy after this call.
    if (!pHF->SetBusyFlag(true))
        return ReportFailure(kFn, "Heightfield is busy");
    if (!pDM->SetBusyFlag(true))
    {
        pHF->SetBusyFlag(false);
        return ReportFailure(kFn, "Design map is busy");
    }
    Calc().StartProgress("Copying HF to DM", true, true);
    const int64_t count = pHF->GetPixelCount();
    bool complete = true;
    for (int64_t k = 0; k < count; ++k)
    {
        float alt = 0.0f;
        uint8_t pixel[10];
        // The design-map pixel is read before it is written, so the bytes behind the altitude keep
        // their values. A false return from SetProgress ends the loop in the same way as a failed
        // read.
        if (!Calc().SetProgress(static_cast<uint64_t>(k), static_cast<uint64_t>(count)) || !pHF->GetPixel(k, &alt) ||
            !pDM->GetPixel(k, pixel))
        {
            complete = false;
            break;
        }
        const int16_t value = DesignAltitude(alt);
        // The altitude takes the first two bytes of the pixel, in the machine's byte order.
        // Copying bytes avoids any alignment demand on the buffer.
        std::memcpy(pixel, &value, sizeof value);
        if (!pDM->SetPixel(k, pixel))
        {
            complete = false;
            break;
        }
    }
    // Both the finished and the broken-off loop come through here, so the flags are cleared before
    // the result is judged. Pixels written before a failure stay changed.
    pDM->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    if (!complete)
        return ReportFailure(kFn, "A pixel access error has occurred");
    return true;
}

// Turns each height-field pixel into one design-map pixel and then gives up the height field,
// which is to be inflated again from the design map. The settings are validated and stored before
// the copy, and the height field is freed only once its altitudes are in the design map.
bool CMapGroup::DM_CreateFromHF()
{
    const char* const kFn = "CMapGroup::DM_CreateFromHF";
    const char* const kHeading = "CMapGroup::DM_CreateFromHF error";
    WriteLogStr("Generating design map from heightfield");
    CMapWrap* pHF = nullptr;
    CMapWrap* pDM = nullptr;
    if (!DesignSourceMaps(*this, kFn, pHF, pDM))
        return false;
    // Tested before the old design map is freed, so a height field that is too large costs the
    // project nothing.
    if (pHF->GetPixelCount() > kMaxDMPixels)
        return ReportFailure(kFn, "area too large (2048 x 2048 DM pxls max)");
    if (pDM->IsInitialised())
    {
        if (pDM->GetBusyFlag())
            return ReportFailure(kFn, "Design map is busy");
        if (!pDM->FreeMap(true))
            return ReportFailure(kFn, "cannot free design map");
    }

    // Missing settings take their defaults; one of another type is refused.
    auto readSetting = [this, kFn](const char* key, VarID id, void* pValue) {
        // A key that does not exist leaves the caller's variable alone, which is how the defaults
        // of 1.0 and 64 survive.
        if (Settings().Exists(key) && !Settings().Get(key, id, pValue))
            return ReportFailure(kFn, FormatStr("cannot get '%s' setting", key));
        return true;
    };
    float horizScale = 1.0f;
    if (!readSetting("HF.HorizScale", VarID_float, &horizScale))
        return false;
    if (!SetCurHorizScaleHF(horizScale))
        return ReportFailure(kFn, "invalid 'HF.HorizScale' setting");
    int32_t tileSize = 64;
    if (!readSetting("DM.HF_in_DM", VarID_int, &tileSize))
        return false;
    if (!SetCurTileSizeDM(tileSize))
        return ReportFailure(kFn, "invalid 'DM.HF_in_DM' setting");

    // Both values were read into locals above, so the scale can be written back after the old
    // height-field settings are dropped.
    Settings().Delete("HF");
    Settings().Delete("Ops");
    const std::string algorithm = InflateAlgorithm(tileSize);
    if (!Settings().Set("HF.Algorithm", VarID_string, &algorithm))
        return ReportFailure(kFn, "cannot set 'HF.Algorithm' setting");
    if (!Settings().Set("HF.HorizScale", VarID_float, &horizScale))
        return ReportFailure(kFn, "cannot set 'HF.HorizScale' setting");

    // The design map takes the height field's scale times the tile size: the
    // ground one of its pixels covers once it is inflated.
    const float hfScale = pHF->GetHorizScale();
    // The copy creates the design map with the height field's scale, so that scale is raised for
    // the call. With a tile size of 64 and a scale of 10, the design map gets 640.
    if (!pHF->SetHorizScale(static_cast<float>(tileSize) * horizScale))
        return ReportFailure(kFn, "cannot set heightfield scale");
    if (!DM_GenLayer_AltFromHF(pDM, pHF))
    {
        // The height field survives a failed copy, so it gets its former scale back.
        pHF->SetHorizScale(hfScale);
        return ReportFailureHeaded(kHeading, "DM_GenLayer_AltFromHF returned false");
    }
    pHF->FreeMap(true);

    if (!DM_GenAuxLayers())
        return ReportFailureHeaded(kHeading, "DM_GenAuxLayers returned false");
    // These equal the height field's extents, but that map has been freed by now, so they are read
    // from the design map.
    const int32_t nx = pDM->GetWidth();
    const int32_t ny = pDM->GetHeight();
    Settings().Set("DM.nx", VarID_int, &nx);
    Settings().Set("DM.ny", VarID_int, &ny);

    MarkDesignMapDone(*pDM);
    // The height field no longer holds data for the new design map, and the maps derived from it
    // are out of date as well.
    SetMapFlag("HF", MAPFLAG_INVALID, true);
    MarkMapsInvalid(kMapsFromHF);
    return true;
}

// Makes one design-map pixel per tile of the height field and, unlike DM_CreateFromHF, keeps the
// height field. If its sides are not whole multiples of the tile size it is first resampled, with
// the user's consent.
bool CMapGroup::DM_CreateFromHF_SubSample(int tileSize)
{
    const char* const kFn = "CMapGroup::DM_CreateFromHF_SubSample";
    const char* const kHeading = "CMapGroup::DM_CreateFromHF_SubSample error";
    WriteLogStr("Generating design map from heightfield (sub-sampled)");
    CMapWrap* pHF = nullptr;
    CMapWrap* pDM = nullptr;
    if (!DesignSourceMaps(*this, kFn, pHF, pDM))
        return false;

    const int k = tileSize;
    // A refused tile size must end here, because k is the divisor in the lines that follow.
    if (!SetCurTileSizeDM(k))
        return ReportFailure(kFn, FormatStr("invalid tile size %d", k));
    // A remainder beyond half a tile becomes one more design-map pixel; any
    // remainder means the height field is resampled to whole tiles.
    const int hfNx = pHF->GetWidth();
    const int hfNy = pHF->GetHeight();
    // With k = 64, a width of 1000 is 15 tiles and a remainder of 40, above 32, so nx is 16 and
    // the height field grows to 1024. A width of 990 leaves 30, so nx stays 15 and it shrinks to
    // 960. A remainder of exactly half a tile is dropped.
    const int nx = hfNx / k + (hfNx % k > k / 2 ? 1 : 0);
    const int ny = hfNy / k + (hfNy % k > k / 2 ? 1 : 0);
    const bool resample = hfNx % k != 0 || hfNy % k != 0;
    // A side of at most half a tile rounds to zero pixels and is refused here; with k = 64 that
    // means 32 or fewer.
    if (nx < 1 || ny < 1 || static_cast<int64_t>(nx) * ny > kMaxDMPixels)
        return ReportFailure(kFn, "invalid map size");

    if (resample)
    {
        const std::string question =
            FormatStr("This map must be resampled slightly to fit\r\ninto the required 64a x 64b size.\r\n\r\nOriginal size = %d x "
                      "%d\r\nNew size = %d x %d\r\n\r\nIs this OK?",
                      hfNx, hfNy, k * nx, k * ny);
        // Asked before either map is changed, so declining leaves both as they were. It returns
        // false without a report, since the user chose it.
        if (ShowQuery(question, platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDYES)
            return false;
        if (!maps_ResampleMap(pHF, nullptr, k * nx, k * ny, 0))
            return ReportFailure(kFn, "cannot resample heightfield");
        MarkMapsInvalid(kMapsFromHF);
    }

    if (pDM->IsInitialised())
    {
        if (pDM->GetBusyFlag())
            return ReportFailure("DM_CreateFromHF_SubSample", "Design map is busy");
        if (!pDM->FreeMap(true))
            return ReportFailure(kFn, "cannot free design map");
    }

    Settings().Delete("HF");
    Settings().Delete("Ops");
    const std::string algorithm = InflateAlgorithm(k);
    const float horizScale = pHF->GetHorizScale();
    SetCurHorizScaleHF(horizScale);
    // Read again after the possible resampling: the width of 1000 above is stored as 1024.
    const int32_t hfNxNow = pHF->GetWidth();
    const int32_t hfNyNow = pHF->GetHeight();
    const bool wrap = pHF->GetWrapFlag();
    const bool mosaic = pHF->IsMosaic();
    const int32_t mosaicSize = mosaic ? pHF->GetMosaicTileSize() : 512;
    const int32_t dmNx = nx;
    const int32_t dmNy = ny;
    const int32_t hfInDm = k;
    // Each later Set stands to the left of &&, so it still runs when an earlier one has failed;
    // the failure is reported once, after the last.
    bool stored = Settings().Set("HF.Algorithm", VarID_string, &algorithm);
    stored = Settings().Set("HF.HorizScale", VarID_float, &horizScale) && stored;
    stored = Settings().Set("DM.nx", VarID_int, &dmNx) && stored;
    stored = Settings().Set("DM.ny", VarID_int, &dmNy) && stored;
    stored = Settings().Set("DM.HF_in_DM", VarID_int, &hfInDm) && stored;
    stored = Settings().Set("WrapFlag", VarID_bool, &wrap) && stored;
    stored = Settings().Set("HF.nx", VarID_int, &hfNxNow) && stored;
    stored = Settings().Set("HF.ny", VarID_int, &hfNyNow) && stored;
    stored = Settings().Set("HF.MosaicFlag", VarID_bool, &mosaic) && stored;
    stored = Settings().Set("HF.MosaicSize", VarID_int, &mosaicSize) && stored;
    if (!stored)
        return ReportFailure(kFn, "cannot store project settings");

    // The reduced copy has the design map's extents, which DM_GenLayer_AltFromHF demands. Working
    // on a temporary map leaves the project's height field at full resolution.
    CMapWrap sampled;
    if (!maps_ResampleMap(pHF, &sampled, nx, ny, 0))
        return ReportFailure(kFn, "cannot resample to temporary heightfield");
    // Each reduced pixel covers k height-field pixels along a side, and the new design map
    // inherits this scale.
    sampled.SetHorizScale(horizScale * static_cast<float>(k));
    const bool copied = DM_GenLayer_AltFromHF(pDM, &sampled);
    // Freed before the result is tested, so success and failure both release it.
    sampled.FreeMap(true);
    if (!copied)
        return ReportFailureHeaded(kHeading, "DM_GenLayer_AltFromHF returned false");
    if (!DM_GenAuxLayers())
        return ReportFailureHeaded(kHeading, "DM_GenAuxLayers returned false");
    MarkDesignMapDone(*pDM);
    return true;
}

// Expects the altitudes to be in the design map already. The passes run in a fixed order and the
// first failure stops the rest; the climate index is written last. It does not set the ready flag,
// which is left to the callers.
bool CMapGroup::DM_GenAuxLayers()
{
    const char* const kFn = "CMapGroup::DM_GenAuxLayers";
    const char* const kHeading = "CMapGroup::DM_GenAuxLayers error";
    WriteLogStr("Generating auxiliary design map layers");
    CMapWrap* pDM = nullptr;
    if (!GetMap("DM", &pDM) || !pDM)
        return false;

    // The passes take the low byte of each strength.
    uint8_t strength[5] = {};
    // The order matters: entries 0 and 1 go to the roughness pass, 2 to cliffs, 3 to erosion and 4
    // to lakes.
    const char* const keys[5] = {"DM.PeakRough", "DM.FracRough", "DM.Cliffs", "DM.Erosion", "DM.Lakes"};
    for (int i = 0; i < 5; ++i)
    {
        int32_t value = 0;
        // No defaults apply here: all five settings must exist as integers before this method is
        // called.
        if (!Settings().Get(keys[i], VarID_int, &value))
            return ReportFailure(kFn, FormatStr("cannot get '%s' setting", keys[i]));
        // The value wraps instead of being limited: 300 becomes 44 and -1 becomes 255.
        strength[i] = static_cast<uint8_t>(value);
    }
    if (!DM_GenLayer_Roughness(pDM, strength[0], strength[1]))
        return ReportFailureHeaded(kHeading, "DM_GenLayer_Roughness returned false");
    if (!DM_GenLayer_Cliffs(pDM, strength[2]))
        return ReportFailureHeaded(kHeading, "DM_GenLayer_Cliffs returned false");
    if (!DM_GenLayer_Erosion(pDM, strength[3]))
        return ReportFailureHeaded(kHeading, "DM_GenLayer_Erosion returned false");
    if (!DM_GenLayer_SeaSeed(pDM))
        return ReportFailureHeaded(kHeading, "DM_GenLayer_SeaSeed returned false");
    if (!DM_GenLayer_Lakes(pDM, strength[4]))
        return ReportFailureHeaded(kHeading, "DM_GenLayer_Lakes returned false");

    // A byte names an application climate and doubles as the pixels' index;
    // a name is looked up in the project's list once it is added there.
    int climateIndex = 0;
    // A missing climate is an error, whereas a setting of a type not handled below leaves the
    // index at 0.
    switch (Settings().GetType("DM.Climate"))
    {
    case VarID_none:
        return ReportFailureHeaded(kHeading, "Cannot retrieve climate identifier");
    case VarID_byte:
    {
        uint8_t appIndex = 0;
        if (Settings().Get("DM.Climate", VarID_byte, &appIndex))
        {
            AddClimate(appIndex);
            climateIndex = appIndex;
        }
        break;
    }
    case VarID_string:
    {
        std::string name;
        if (Settings().Get("DM.Climate", VarID_string, &name))
        {
            AddClimateByName(name.c_str());
            // The project keeps the library's spelling of the name.
            CClimate* pClimate = nullptr;
            const int appIndex = FindAppClimate(name);
            if (appIndex >= 0 && ::GetClimate(appIndex, &pClimate) && pClimate)
                name = pClimate->Name;
            // The lookup has to follow AddClimateByName and use the corrected spelling. A name
            // that is still not found falls back to index 0.
            climateIndex = GetClimateIndex(name.c_str());
            if (climateIndex < 0)
                climateIndex = 0;
        }
        break;
    }
    default:
        break;
    }
    const int64_t count = pDM->GetPixelCount();
    for (int64_t k = 0; k < count; ++k)
    {
        if (!mxDM_SetClimate(pDM, k, static_cast<uint8_t>(climateIndex)))
            return ReportFailure(kFn, "cannot set climate index");
    }
    pDM->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}
