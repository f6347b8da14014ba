// A new project from a heightfield file, a heightfield mosaic or a grey
// image.
#include <initializer_list>
#include <string>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/FormatLists.h"
#include "maps/MapClamp.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectFileUtil.h"
#include "project/model/ProjectShell.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

namespace
{
// Maps the heightfield's altitudes linearly from their present range onto
// toMin..toMax.
bool ClampHF(const char* caller, float toMin, float toMax, bool showProgress)
{
    CMapWrap* pHF = nullptr;
    if (!GetMap("HF", &pHF) || !pHF)
        return ReportFailure(caller, "cannot retrieve heightfield");
    return maps_ClampMap(pHF, toMin, toMax, showProgress);
}

// Keeps the group's current scale and the stored settings in step with the map. Call it once the
// map has its final size and scale, since later changes are not followed.
void StoreHFSettings(CMapGroup& group, CMapWrap& hf)
{
    group.SetCurHorizScaleHF(hf.GetHorizScale());
    const float scale = hf.GetHorizScale();
    const int nx = hf.GetWidth();
    const int ny = hf.GetHeight();
    group.Settings().Set("HF.HorizScale", VarID_float, &scale);
    group.Settings().Set("HF.nx", VarID_int, &nx);
    group.Settings().Set("HF.ny", VarID_int, &ny);
}

void ShowHF()
{
    // Without a project view there is nothing to show, and the import carries on.
    if (IProjectView* view = GetProjectView())
        view->ShowMap("HF", true, false);
}

// The start of both imports: refused while the group calculates; otherwise
// the group starts afresh and pHF is its heightfield (null when it cannot
// be had).
bool StartImport(CMapGroup& group, const char* caller, CMapWrap*& pHF)
{
    pHF = nullptr;
    // Tested before anything is freed, so a refused import leaves the running project intact. Once
    // this function returns true the former project is gone, and a later failure cannot bring it
    // back.
    if (group.Calc().IsBusy())
        return ReportFailure(caller, "group is busy");
    if (group.IsInit())
        group.FreeGroup(true);
    group.InitGroup();
    // A missing heightfield does not make this return false; each caller tests pHF itself.
    if (!GetMap("HF", &pHF))
        pHF = nullptr;
    return true;
}

// A new heightfield's project keeps no operations and shows the map.
void FinishImport(CMapGroup& group)
{
    group.Settings().Delete("Ops");
    ShowHF();
}
} // namespace

// Loads a mosaic when the extension is "mmf" and a single map file otherwise. A mosaic in a
// foreign format is converted to the native one before the settings are taken from the map, so
// they describe the converted map.
bool CMapGroup::HF_ImportFromFile(const char* path)
{
    const std::string file = path ? path : "";
    WriteLogStr(FormatStr("Importing heightfield from '%s'", file.c_str()));
    CMapWrap* pHF = nullptr;
    if (!StartImport(*this, "CMapGroup::HF_ImportFromFile", pHF) || !pHF)
        return false;
    // Reports the text, frees the half-built group and returns false, so a caller can return its
    // result directly.
    auto fail = [this](const char* text) {
        ReportError(text);
        FreeGroup(true);
        return false;
    };
    if (EqualNoCase(GetFileExt(file), "mmf"))
    {
        if (!pHF->LoadMosaic(file))
            return fail("CMapGroup::HF_ImportFromFile error:\r\n - call to LoadMosaic failed");
        pHF->SetName("HF");
        // The mosaic brings its own map type, so it can be checked only after loading.
        if (pHF->GetMapType() != MAPTYPE_HF)
            return fail("CMapGroup::HF_ImportFromFile error:\r\n - mosaic is not a heightfield");
        const CMosaicTileFormat* format = pHF->GetFormat();
        const CVar* record = format ? format->GetFormatRecord() : nullptr;
        if (!record)
            return fail("CMapGroup::HF_ImportFromFile error:\r\n - cannot get mosaic format");
        const CFileConfig* pCfg = FileConfigOf(record);
        if (!pCfg)
            return fail("CMapGroup::HF_ImportFromFile error:\r\n - cannot get mosaic format data");
        if (!(pCfg->Flags & FILECFG_NATIVE))
        {
            // The altitude range is read before the conversion, because it is applied to the
            // converted map afterwards.
            float stored[2] = {0.0f, 0.0f};
            const bool hasRange = pHF->GetMosaic() && pHF->GetMosaic()->GetGlobalMinMaxAlt(stored[0], stored[1]);
            if (!prjfile::ConvertToNativeMosaic(*this, *pHF, "CMapGroup::HF_ImportFromFile"))
            {
                FreeGroup(true);
                return false;
            }
            if (hasRange)
            {
                WriteLogStr(FormatStr("CMapGroup::HF_ImportFromFile notification:\r\n - applying mosaic scaling of %fm...%fm",
                                     static_cast<double>(stored[0]), static_cast<double>(stored[1])));
                // The clamp maps from the present range, so the old one is reset first. With a
                // stored range of 0 to 1200, the lowest converted altitude becomes 0 and the
                // highest 1200.
                pHF->ResetMinMaxAlt();
                if (!ClampHF("CMapGroup::HF_ImportFromFile", stored[0], stored[1], true))
                    return fail("CMapGroup::HF_ImportFromFile error:\r\n - cannot apply mosaic map scaling");
            }
            // A failed flush is reported, but the import goes on with the loaded map.
            if (!pHF->FlushMosaic(true))
                ReportError("CMapGroup::HF_ImportFromFile error:\r\n - call to SaveMosaic failed");
        }
        // Fetched again because the conversion may have changed the map's format; the earlier
        // pointer is not used past this point.
        CMosaicTileFormat* inUse = pHF->GetFormat();
        if (!inUse || inUse->GetFileExt().empty())
            return ReportFailure("CMapGroup::HF_ImportFromFile", "invalid mosaic format config object");
        SetActiveFormatFor("HF", 0, inUse->GetFileExt().c_str());
    }
    else if (!LoadMapFile2(pHF, file.c_str(), MAPTYPE_HF, nullptr, true, true))
    {
        return fail("CMapGroup::HF_ImportFromFile error:\r\n - call to LoadMapFile failed");
    }
    // Not yet part of a saved project.
    pHF->SetMapFlag(MAPFLAG_SAVED, false);
    // The setting is written only for a wrapping map; otherwise it stays as the fresh group has
    // it.
    if (pHF->GetWrapFlag())
    {
        const bool wrap = true;
        Settings().Set("WrapFlag", VarID_bool, &wrap);
    }
    StoreHFSettings(*this, *pHF);
    FinishImport(*this);
    return true;
}

// Reads its parameters from the argument list, loads the image as a heightfield and, if asked,
// stretches the grey values to altitudes. MinAlt and MaxAlt are needed only when DoVscale is true.
bool CMapGroup::HF_ImportFromImage(CVarList* pArgs)
{
    WriteLogStr("Importing heightfield from image");
    CMapWrap* pHF = nullptr;
    if (!StartImport(*this, "CMapGroup::HF_ImportFromImage", pHF))
        return false;
    if (!pHF)
        return ReportFailure("CMapGroup::HF_ImportFromImage", "cannot retrieve heightfield");
    // One row per argument: Out must point to a variable of the type that Id names, as the
    // compiler cannot check this through void*.
    struct ImportArg
    {
        const char* Name;
        VarID Id;
        void* Out;
        const char* What; // the argument's word in the report
    };
    // Reads the arguments in order; the first missing one is reported.
    auto readArgs = [pArgs](std::initializer_list<ImportArg> args) {
        for (const ImportArg& a : args)
        {
            // The stored type must match exactly before the value is fetched, so an integer given
            // for a float counts as missing. A null list fails at the first argument.
            if (!pArgs || pArgs->GetItemTypeA(a.Name) != a.Id || !pArgs->GetItemValueA(a.Name, a.Id, a.Out))
            {
                ReportError(std::string("CMapGroup::HF_ImportFromImage error: error retrieving ") + a.What +
                            " argument");
                return false;
            }
        }
        return true;
    };
    std::string file;
    float scale = 1.0f;
    bool wrap = false;
    bool doVScale = false;
    if (!readArgs({{"FileName", VarID_string, &file, "filename"},
                   {"HorizScale", VarID_float, &scale, "horiz scale"},
                   {"WrapFlag", VarID_bool, &wrap, "WrapFlag"},
                   {"DoVscale", VarID_bool, &doVScale, "DoVscale"}}))
        return false;
    const bool spanGreyscale = GetAppBoolOrStore("Local.File.Import.Image.SpanGreyscaleRange", true);
    float minAlt = 0.0f;
    float maxAlt = 255.0f;
    if (doVScale &&
        !readArgs({{"MinAlt", VarID_float, &minAlt, "MinAlt"}, {"MaxAlt", VarID_float, &maxAlt, "MaxAlt"}}))
        return false;
    const bool loaded = LoadMapFile2(pHF, file.c_str(), MAPTYPE_HF, nullptr, true, true);
    if (loaded)
    {
        pHF->SetHorizScale(scale);
        pHF->SetWrapFlag(wrap);
        if (doVScale)
        {
            float grey[2] = {0.0f, 0.0f};
            float newMin = minAlt;
            float newMax = maxAlt;
            // With spanning on, the image's own darkest and brightest greys land on MinAlt and
            // MaxAlt. With it off, the target range is narrowed to the part of the grey scale that
            // the image uses.
            if (!spanGreyscale && pHF->GetMinMaxAlt(&grey[0], &grey[1]))
            {
                // The grey scale's whole range maps onto MinAlt..MaxAlt.
                const float full = grey[1] > 255.0f ? 65535.0f : 255.0f;
                const float span = maxAlt - minAlt;
                // Greys of 51 to 204 with altitudes 0 to 1000 give a minimum of 51 / 255 x 1000 =
                // 200 and a maximum of 200 + 153 / 255 x 1000 = 800.
                newMin = minAlt + (grey[0] / full) * span;
                newMax = newMin + ((grey[1] - grey[0]) / full) * span;
            }
            ClampHF("CMapGroup::HF_ImportFromImage", newMin, newMax, false);
        }
        pHF->SetMapFlag(MAPFLAG_SAVED, false);
        StoreHFSettings(*this, *pHF);
        if (wrap)
        {
            // The group's member and the stored setting are changed together so that they agree.
            ProjectWrapFlag = true;
            const bool flag = true;
            Settings().Set("WrapFlag", VarID_bool, &flag);
        }
    }
    // This also runs after a failed load; the return value alone tells the caller which it was.
    FinishImport(*this);
    return loaded;
}
