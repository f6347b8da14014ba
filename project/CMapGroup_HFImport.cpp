// A new project from a heightfield file, a heightfield mosaic or a grey
// image.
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
#include "project/CMapGroup.h"
#include "project/ProjectFileUtil.h"
#include "project/ProjectShell.h"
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

// Copies the heightfield's scale and size into the group's current scale and the settings
// HF.HorizScale, HF.nx and HF.ny. Call it once the map has its final scale: the image import
// replaces the loaded scale first. SetCurHorizScaleHF keeps the old value when the scale is not
// positive.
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
    if (IProjectView* view = GetProjectView())
        view->ShowMap("HF", true, false);
}
} // namespace

// Starts a new project around one heightfield. A file with the extension mmf is opened as a mosaic
// and converted when its format is not native; anything else goes through LoadMapFile2. The open
// project is freed before the file is read, so a failed import does not bring it back.
bool CMapGroup::HF_ImportFromFile(const char* path)
{
    const std::string file = path ? path : "";
    WriteLogStr(FormatStr("Importing heightfield from '%s'", file.c_str()));
    // Tested before anything is freed: FreeGroup(true) would abort a running calculation, whereas
    // here the import gives way to it.
    if (Calc().IsBusy())
    {
        ReportError("CMapGroup::HF_ImportFromFile error:\r\n - group is busy");
        return false;
    }
    // Freed first, because InitGroup warns the user when it finds a project still open.
    if (IsInit())
        FreeGroup(true);
    InitGroup();
    CMapWrap* pHF = nullptr;
    if (!GetMap("HF", &pHF))
        return false;
    // Frees the half-imported project as well, so IsInit() is false again after such a failure.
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
        // The map type is tested on the loaded mosaic, so a mosaic of another type has to be
        // dropped again through fail.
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
            float stored[2] = {0.0f, 0.0f};
            // The stored range is read before the conversion and applied after it. With a stored
            // range of 100..900 and converted altitudes of 0..255, 0 becomes 100 and 255 becomes
            // 900.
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
                pHF->ResetMinMaxAlt();
                if (!ClampHF("CMapGroup::HF_ImportFromFile", stored[0], stored[1], true))
                    return fail("CMapGroup::HF_ImportFromFile error:\r\n - cannot apply mosaic map scaling");
            }
            // A failed flush is reported but does not end the import.
            if (!pHF->FlushMosaic(true))
                ReportError("CMapGroup::HF_ImportFromFile error:\r\n - call to SaveMosaic failed");
        }
        // Asked for again, since the conversion above may have replaced the format read earlier.
        CMosaicTileFormat* inUse = pHF->GetFormat();
        if (!inUse || inUse->GetFileExt().empty())
        {
            ReportError("CMapGroup::HF_ImportFromFile error:\r\n - invalid mosaic format config object");
            return false;
        }
        SetActiveFormatFor("HF", 0, inUse->GetFileExt().c_str());
    }
    else if (!LoadMapFile2(pHF, file.c_str(), MAPTYPE_HF, nullptr, true, true))
    {
        return fail("CMapGroup::HF_ImportFromFile error:\r\n - call to LoadMapFile failed");
    }
    // Not yet part of a saved project.
    pHF->SetMapFlag(MAPFLAG_SAVED, false);
    // Written only when set; InitGroup has just emptied the settings, so there is no older value
    // to overwrite.
    if (pHF->GetWrapFlag())
    {
        const bool wrap = true;
        Settings().Set("WrapFlag", VarID_bool, &wrap);
    }
    Settings().Delete("Ops");
    StoreHFSettings(*this, *pHF);
    ShowHF();
    return true;
}

// Needs the arguments FileName, HorizScale, WrapFlag and DoVscale, and also MinAlt and MaxAlt when
// DoVscale is true. The image is loaded as the heightfield first; its scale, wrap flag and
// altitude range are then set from the arguments.
bool CMapGroup::HF_ImportFromImage(CVarList* pArgs)
{
    WriteLogStr("Importing heightfield from image");
    if (Calc().IsBusy())
    {
        ReportError("CMapGroup::HF_ImportFromImage error:\r\n - group is busy");
        return false;
    }
    if (IsInit())
        FreeGroup(true);
    InitGroup();
    CMapWrap* pHF = nullptr;
    if (!GetMap("HF", &pHF))
    {
        ReportError("CMapGroup::HF_ImportFromImage error:\r\n - cannot retrieve heightfield");
        return false;
    }
    // The stored type must match exactly: an int given for a float argument counts as missing, and
    // so does everything when pArgs is null.
    auto arg = [pArgs](const char* name, VarID id, void* out) {
        return pArgs && pArgs->GetItemTypeA(name) == id && pArgs->GetItemValueA(name, id, out);
    };
    std::string file;
    float scale = 1.0f;
    bool wrap = false;
    bool doVScale = false;
    if (!arg("FileName", VarID_string, &file))
    {
        ReportError("CMapGroup::HF_ImportFromImage error: error retrieving filename argument");
        return false;
    }
    if (!arg("HorizScale", VarID_float, &scale))
    {
        ReportError("CMapGroup::HF_ImportFromImage error: error retrieving horiz scale argument");
        return false;
    }
    if (!arg("WrapFlag", VarID_bool, &wrap))
    {
        ReportError("CMapGroup::HF_ImportFromImage error: error retrieving WrapFlag argument");
        return false;
    }
    if (!arg("DoVscale", VarID_bool, &doVScale))
    {
        ReportError("CMapGroup::HF_ImportFromImage error: error retrieving DoVscale argument");
        return false;
    }
    // True stretches the image's own darkest and lightest values to MinAlt and MaxAlt; false keeps
    // their place within the full grey scale.
    const bool spanGreyscale = GetAppBoolOrStore("Local.File.Import.Image.SpanGreyscaleRange", true);
    float minAlt = 0.0f;
    float maxAlt = 255.0f;
    if (doVScale)
    {
        if (!arg("MinAlt", VarID_float, &minAlt))
        {
            ReportError("CMapGroup::HF_ImportFromImage error: error retrieving MinAlt argument");
            return false;
        }
        if (!arg("MaxAlt", VarID_float, &maxAlt))
        {
            ReportError("CMapGroup::HF_ImportFromImage error: error retrieving MaxAlt argument");
            return false;
        }
    }
    const bool loaded = LoadMapFile2(pHF, file.c_str(), MAPTYPE_HF, nullptr, true, true);
    if (loaded)
    {
        // Set after the load, so that the arguments win over what the loader left in the map.
        pHF->SetHorizScale(scale);
        pHF->SetWrapFlag(wrap);
        if (doVScale)
        {
            float grey[2] = {0.0f, 0.0f};
            float newMin = minAlt;
            float newMax = maxAlt;
            if (!spanGreyscale && pHF->GetMinMaxAlt(&grey[0], &grey[1]))
            {
                // The grey scale's whole range maps onto MinAlt..MaxAlt.
                const float full = grey[1] > 255.0f ? 65535.0f : 255.0f;
                // Greys 51..204 with MinAlt 0 and MaxAlt 1000 give full = 255 and span = 1000, so
                // newMin = 0.2 * 1000 = 200 and newMax = 200 + 0.6 * 1000 = 800. A largest grey
                // above 255 selects the 16-bit scale.
                const float span = maxAlt - minAlt;
                newMin = minAlt + (grey[0] / full) * span;
                newMax = newMin + ((grey[1] - grey[0]) / full) * span;
            }
            ClampHF("CMapGroup::HF_ImportFromImage", newMin, newMax, false);
        }
        pHF->SetMapFlag(MAPFLAG_SAVED, false);
        StoreHFSettings(*this, *pHF);
        if (wrap)
        {
            ProjectWrapFlag = true;
            const bool flag = true;
            Settings().Set("WrapFlag", VarID_bool, &flag);
        }
    }
    // Reached whether or not the load worked; the project stays open either way and the result
    // tells the caller.
    Settings().Delete("Ops");
    ShowHF();
    return loaded;
}
