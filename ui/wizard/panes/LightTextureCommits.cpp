/*
 * Writes the light-map, water and texture panes' values into the main block and reads back what
 * earlier panes handed over. The commits fill lists under "Settings"; without a queue pane, the
 * first light-map pane and the texture pane also append the calls that register those settings and
 * start the calculation. The three light-map commits share the one list "Settings.LM", each
 * setting its own names in it. The "AutoCalc" values take another route: one pane writes them and
 * a later pane reads them as its starting values.
 */
#include "ui/wizard/panes/LightTextureCommits.h"

#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/TextureRules.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

namespace
{
bool Fail(const char* pane, const char* what)
{
    // Returns false in every case, so callers can report and leave in one statement.
    ReportError(FormatStr("%s::Commit error:\r\n - %s", pane, what));
    return false;
}

// The list at a dotted path among the block's variables, created when missing.
CVarList* BlockList(COrvelBlock& main, const char* path)
{
    CVar* pVar = nullptr;
    if (!main.Locals().GetOrCreateEx(VarID_varlist, path, &pVar) || !pVar)
        return nullptr;
    return pVar->GetList();
}

bool Set(CVarList& list, const char* name, VarID id, const void* pValue)
{
    CVar* pItem = nullptr;
    // The item must exist before its value is set. pValue must point to storage of exactly the
    // type that id names, which is what the typed helpers below ensure.
    return list.GetOrCreate(id, name, &pItem) && pItem && list.SetItemValueA(name, id, pValue);
}
bool SetBool(CVarList& list, const char* name, bool value)
{
    return Set(list, name, VarID_bool, &value);
}
bool SetInt(CVarList& list, const char* name, int value)
{
    const int32_t v = value;
    return Set(list, name, VarID_int, &v);
}
bool SetFloat(CVarList& list, const char* name, float value)
{
    return Set(list, name, VarID_float, &value);
}

// "Project.proj_RegSettingsEx"(GetVar("Settings")), then
// "proj_RunThreadCalc"(code).
bool AppendRegisterAndRun(COrvelBlock& main, const char* pane, int code)
{
    COrvelFunc* pReg = nullptr;
    if (!main.AddFuncCall("Project.proj_RegSettingsEx", &pReg) || !pReg)
        return Fail(pane, "cannot create function");
    // The call's own arguments are dropped so that the nested GetVar call becomes the first and
    // only one.
    pReg->Args().DeleteAll();
    void* pData = nullptr;
    if (!pReg->Args().CreateData(VarID_OrvelFunc, nullptr, &pData) || !pData)
        return Fail(pane, "cannot create function");
    auto* pGet = static_cast<COrvelFunc*>(pData);
    const std::string settings = "Settings";
    // The registration receives a call that fetches "Settings" by name, not the list itself.
    // InitByName comes first because it must set up the argument that is then filled.
    if (!pGet->InitByName("GetVar", main.GetProgram()) || !pGet->Args().SetItemValueI(0, VarID_string, &settings))
        return Fail(pane, "cannot create function");
    COrvelFunc* pRun = nullptr;
    // Added after the registration, so the settings are registered before the calculation that
    // needs them starts.
    if (!main.AddFuncCall("proj_RunThreadCalc", &pRun) || !pRun)
        return Fail(pane, "cannot create Func");
    const int32_t id = code;
    if (!pRun->Args().SetItemValueI(0, VarID_int, &id))
        return Fail(pane, "cannot get function arg list");
    return true;
}

bool Read(const CVarList& list, const char* path, VarID id, void* pDst)
{
    // A missing item or one of another type counts as not read. Callers first load the target with
    // the current value, so a failed read keeps the pane's setting.
    return list.GetItemTypeA(path) == id && list.GetItemValueA(path, id, pDst);
}

// The tiling of one source ("LM", "TN", ...): its flag, and its tile size
// when the flag is set.
template <class V> void ReadTiling(const CVarList& autoCalc, const std::string& source, V& v)
{
    bool mosaic = v.MosaicFlag;
    if (Read(autoCalc, (source + ".MosaicFlag").c_str(), VarID_bool, &mosaic))
        v.MosaicFlag = mosaic;
    // Tests the flag after the read, so a flag the pane already had set still lets the size
    // through when the source holds none. With the flag off, the pane keeps its own tile size even
    // if the source has one.
    if (v.MosaicFlag)
    {
        int32_t size = v.MosaicSize;
        if (Read(autoCalc, (source + ".MosaicSize").c_str(), VarID_int, &size))
            v.MosaicSize = size;
    }
}

HandOver ReadSize(const CVarList& autoCalc)
{
    HandOver h;
    int32_t nx = 0, ny = 0;
    // The size counts as known only when both edges are read; with just one of them, the result
    // keeps its defaults.
    if (Read(autoCalc, "HF.nx", VarID_int, &nx) && Read(autoCalc, "HF.ny", VarID_int, &ny))
    {
        h.SizeKnown = true;
        h.nx = nx;
        h.ny = ny;
    }
    return h;
}
} // namespace

bool LightMapCommit(COrvelBlock& main, const LightMapValues& v, bool hasQueue)
{
    const char* pane = "CWizardPane_LightMap";
    CVarList* pLM = BlockList(main, "Settings.LM");
    if (!pLM)
        return Fail(pane, "cannot get or create AutoCalc settings");
    if (!Set(*pLM, "Sun", VarID_colour, v.Sun) || !Set(*pLM, "Amb", VarID_colour, v.Amb) ||
        !Set(*pLM, "Spec", VarID_colour, v.Spec) || !SetFloat(*pLM, "Azim", v.Azim) || !SetFloat(*pLM, "Elev", v.Elev) ||
        !SetFloat(*pLM, "Brightness", v.Brightness) || !SetFloat(*pLM, "SunAmbRatio", v.SunAmbRatio))
        return Fail(pane, "cannot get or create AutoCalc settings");
    // With a queue pane the commit ends at the settings, and no calculation is added here.
    if (hasQueue)
        return true;
    return AppendRegisterAndRun(main, pane, kCalcLightMap);
}

bool LightMap2Commit(COrvelBlock& main, const LightMap2Values& v)
{
    const char* pane = "CWizardPane_LightMap2";
    CVarList* pLM = BlockList(main, "Settings.LM");
    if (!pLM)
        return Fail(pane, "cannot get or create AutoCalc settings");
    bool ok = SetBool(*pLM, "UseWM", v.UseWM) && SetBool(*pLM, "ShadowFlag", v.ShadowFlag) &&
              SetBool(*pLM, "SpecularFlag", v.SpecularFlag) && SetBool(*pLM, "RecalcShadowFlag", v.RecalcShadowFlag) &&
              SetBool(*pLM, "BumpMapping", v.BumpMapping) && SetBool(*pLM, "MosaicFlag", v.MosaicFlag);
    // With tiling off the size is not written, so a "MosaicSize" already in the list stays as it
    // is.
    if (ok && v.MosaicFlag)
        ok = SetInt(*pLM, "MosaicSize", v.MosaicSize);
    ok = ok && SetInt(*pLM, "LM_in_HF", v.Ratio);
    // Fail runs only when an earlier step went wrong, and its false becomes the result.
    return ok || Fail(pane, "cannot get or create AutoCalc settings");
}

bool LightMap2WriteAutoCalc(COrvelBlock& main, const LightMap2Values& v)
{
    CVarList* pLM = BlockList(main, "AutoCalc.LM");
    // Unlike the commit, this stores the tile size whatever the flag says. TextureReadAutoCalc
    // looks for these same names under "LM".
    return pLM && SetInt(*pLM, "LM_in_HF", v.Ratio) && SetBool(*pLM, "MosaicFlag", v.MosaicFlag) &&
           SetInt(*pLM, "MosaicSize", v.MosaicSize);
}

bool LMWaterCommit(COrvelBlock& main, const LMWaterValues& v)
{
    const char* pane = "CWizardPane_LM_Water";
    CVarList* pLM = BlockList(main, "Settings.LM");
    if (!pLM || !Set(*pLM, "AbsRGB", VarID_vector3f, v.AbsRGB) || !SetBool(*pLM, "DoFresnel", v.DoFresnel) ||
        !SetFloat(*pLM, "DefaultTx", v.DefaultTx))
        return Fail(pane, "cannot get or create AutoCalc settings");
    return true;
}

bool LMWaterWriteBlockVars(COrvelBlock& main, const LMWaterValues& v)
{
    // This is the block's own "LM" list, separate from the "Settings.LM" that LMWaterCommit fills,
    // so writing one does not update the other.
    CVarList* pLM = BlockList(main, "LM");
    return pLM && Set(*pLM, "AbsRGB", VarID_vector3f, v.AbsRGB) && SetBool(*pLM, "DoFresnel", v.DoFresnel) &&
           SetFloat(*pLM, "DefaultTx", v.DefaultTx);
}

bool TextureCommit(COrvelBlock& main, const TextureValues& v, bool hasQueue)
{
    const char* pane = "CWizardPane_Texture";
    CVarList* pTX = BlockList(main, "Settings.TX");
    if (!pTX)
        return Fail(pane, "cannot get or create AutoCalc settings");
    // The tile size goes along even when tiling is off: the calculation
    // reads it whenever a large texture is switched to tiles.
    if (!SetBool(*pTX, "UseLM", v.UseLM) || !SetBool(*pTX, "UseTX", v.UseTX) || !SetBool(*pTX, "UseStrata", v.UseStrata) ||
        !SetInt(*pTX, "TX_in_HF", v.Ratio) || !SetBool(*pTX, "MosaicFlag", v.MosaicFlag) ||
        !SetInt(*pTX, "MosaicSize", v.MosaicSize) || !SetInt(*pTX, "MaxRadAA", v.MaxRadAA))
        return Fail(pane, "cannot get or create AutoCalc settings");
    if (hasQueue)
        return true;
    return AppendRegisterAndRun(main, pane, kCalcTexture);
}

HandOver LightMap2ReadAutoCalc(const CVarList& autoCalc, LightMap2Values& v)
{
    const HandOver h = ReadSize(autoCalc);
    // Tiling comes from the first source present, in the order TN, AM, HF, and the sources are not
    // mixed: if "TN" exists but has no flag, "AM" is not tried.
    ReadTiling(autoCalc, autoCalc.ItemExistsA("TN") ? "TN" : autoCalc.ItemExistsA("AM") ? "AM" : "HF", v);
    int32_t ratio = v.Ratio;
    // The ratio comes from TN alone. With only "AM" present, the tiling follows AM while the ratio
    // stays at the pane's value.
    if (Read(autoCalc, "TN.TN_in_HF", VarID_int, &ratio))
        v.Ratio = ratio;
    return h;
}

HandOver TextureReadAutoCalc(const CVarList& autoCalc, TextureValues& v)
{
    const HandOver h = ReadSize(autoCalc);
    ReadTiling(autoCalc, TextureTilingSource(autoCalc.ItemExistsA("LM"), autoCalc.ItemExistsA("TN"), autoCalc.ItemExistsA("AM")),
               v);
    int32_t ratio = v.Ratio;
    // Takes over the light map's ratio when one was handed on, so the texture starts at the same
    // resolution; otherwise the pane's own ratio stays.
    if (Read(autoCalc, "LM.LM_in_HF", VarID_int, &ratio))
        v.Ratio = ratio;
    return h;
}
