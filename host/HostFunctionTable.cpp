/*
 * Holds the fixed table of named host functions, stores the callbacks supplied for them and
 * registers the raw functions with the extension manager. A callback enters through
 * HOSTFN_Provide, is checked against the table, and is kept in one program-wide CHostFnTable until
 * HOSTFN_GetProvided reads it back. Raw functions take a separate path: the QEL_RAW_FUNCTIONS list
 * is expanded once for their names, once to register them and once to count them, and each is
 * handed over inside a NamedRaw trampoline. Prototypes stay as text and are taken apart on request
 * by HOSTFN_PrototypeEntry.
 */
#include "host/HostFunctionTable.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/ExtFunc.h"

namespace
{
// Names, return types and prototypes of the named host functions.
constexpr HostFuncDef kNamed[] = {
    {"calc.map.Resize", 3, "hMapSrc:25,hMapDest:25,nx:7,ny:7,Flags:106", false},
    {"calc.map.CopyArea", 3, "hMapSrc:25,sx0:7,sy0:7,snx:7,sny:7,hMapDest:25,dx0:7,dy0:7,Flags:106", false},
    {"calc.map.ZeroArea", 3, "hSrc:25,x0:7,y0:7,nx:7,ny:7,Flags:106", false},
    {"calc.DM.SetLayer", 3, "hDM:25,hLayer:25,LayerID:7", false},
    {"calc.DM.GetLayer", 3, "hDM:25,hLayer:25,LayerID:7", false},
    {"calc.HF.ClipMap", 3, "hMap:25,ClipAlt:9,SetAlt:9,ClipMode:7,ShowProgress:3", false},
    {"calc.HF.ClipAbove", 3, "hMap:25,ClipAlt:9,SetAlt:9,ShowProgress:3", false},
    {"calc.HF.ClipBelow", 3, "hMap:25,ClipAlt:9,SetAlt:9,ShowProgress:3", false},
    {"calc.HF.ClampMap", 3, "hMap:25,MinAlt:9,MaxAlt:9,ShowProgress:3", false},
    {"calc.HF.ScaleMap", 3, "hMap:25,val:9,ShowProgress:3", false},
    {"calc.HF.ShiftMap", 3, "hMap:25,val:9,ShowProgress:3", false},
    {"calc.HF.SlopeMap", 3, "hMap:25,xgrad:9,ygrad:9,offset:9,ShowProgress:3", false},
    {"calc.HF.GradFilter", 3, "hMap:25,nLevels:7,Threshold:9,ShowProgress:3,pMaskMap:25", false},
    {"calc.HF.CurvFilter", 3, "hMap:25,nLevels:7,nLevelsPerBlock:7,Threshold:9,ShowProgress:3,pMaskMap:25", false},
    {"calc.HF.CurvFilterAreaRad", 3, "hMap:25,xpos:7,ypos:7,rad:7,nLevelsPerBlock:7,Threshold:9,flags:106", false},
    {"calc.HF.PowerFilter", 3, "hMap:25,power:9,ShowProgress:3", false},
    {"calc.HF.ExponentialFilter", 3, "Base:9,ExponentFactor:9,hExponentMap:25,hOutputMap:25,ShowProgress:3", false},
    {"calc.HF.MinFilter", 3, "hMap:25,MinAlt:9,ShowProgress:3", false},
    {"calc.HF.MaxFilter", 3, "hMap:25,MaxAlt:9,ShowProgress:3", false},
    {"calc.HF.ErodeChannel", 3, "hMap:25,MaxCycles:7,MinLength:7,MaxLength:7,DeltaHF:9,MemDecay:9,BlurDir:3,ShowProgress:3", false},
    {"calc.HF.ErodeChannelEx", 3, "hMap:25,hMaskMap:25,MinLength:7,MaxLength:7,DeltaHF:9,MemDecay:9,BlurDir:3,ShowProgress:3", false},
    {"calc.HF.ErodeChannelAreaRad", 3, "hMap:25,xPos:7,yPos:7,Radius:7,MaxCycles:7,MinLength:7,MaxLength:7,DeltaHF:9,MemDecay:9,BlurDir:3", false},
    {"calc.HF.ChannelPass", 3, "HF:25,DM:25,LevelMultiplier:7,LevelOffset:7,MinLength:7,MaxLength:7,DeltaHF:9,MemDecay:9,BlurDir:3", false},
    {"calc.HF.ErodeThermal", 3, "hMap:25,MaxCycles:7,MaxLength:7,LossFraction:9,GradThreshold:9,ShowProgress:3", false},
    {"calc.HF.ErodeThermalEx", 3, "hMap:25,hMaskMap:25,MaxLength:7,LossFraction:9,GradThreshold:9,ShowProgress:3", false},
    {"calc.HF.ThermalPass", 3, "HF:25,DM:25,LevelMultiplier:7,LevelOffset:7,MaxLength:7,LossFraction:9,GradThreshold:9", false},
    {"calc.HF.Inflate", 3, "hHF:25,hDM:25,nLevels:7,FractalFactor:9", false},
    {"calc.HF.InflateMosaic", 3, "hMapSrc:25,hMapDest:25,FileName:11,MapName:11,TileSize:7,hFormat:25,hDM:25,nLevels:7,FractalFactor:9", false},
    {"calc.HF.Perlin", 3, "hMap:25,FeatureScale:9,nOctaves:7,Persistence:9,MeanAlt:9,AltRange:9,NoiseKey:7,ShowProgress:3", false},
    {"calc.HF.PerlinBomb", 3, "hMap:25,xpos:7,ypos:7,rad:7,FeatureScale:9,nOctaves:7,Persistence:9,AltRange:9", false},
    {"calc.HF.Fractal", 3, "hMap:25,PowerOfTwo:7,Roughness:9,AltRange:9,WrapFlag:3,ShowProgress:3", false},
    {"calc.HF.FractalR", 3, "hMap:25,PowerOfTwo:7,Roughness:9,AltRange:9,CentreMode:7,RescaleFlag:3", false},
    {"calc.HF.CombineMaps", 3, "hMap1:25,hMap2:25,MixMode:7,offset_xmid:7,offset_ymid:7", false},
    {"calc.HF.CombineMapsEx", 3, "hMap1:25,hMap2:25,MixMode:7,xOffset:7,yOffset:7,xOffsetMode:7,yOffsetMode:7", false},
    {"calc.HF.CombineMaps2", 3, "hMap1:25,hMap2:25,hMaskMap:25,MixMode:7,xOffset:7,yOffset:7,xOffsetMode:7,yOffsetMode:7,Flags:106", false},
    {"calc.HF.ApplyOverlay", 3, "hMap:25,hOverlay:25,xpos:7,ypos:7,zStretch:9,FreeMap:3", false},
    {"calc.HF.ApplyOverlayMax", 3, "hMap:25,hOverlay:25,xpos:7,ypos:7", false},
    {"calc.HF.ApplyOverlayMin", 3, "hMap:25,hOverlay:25,xpos:7,ypos:7", false},
    {"calc.HF.GenPeakOverlay", 3, "hMap:25,Radius:7,Height:9,ShapeMode:7", false},
    {"calc.HF.PeakPass", 3, "HF:25,DM:25", false},
    {"calc.HF.MountainPass", 3, "HF:25,DM:25", false},
    {"calc.HF.PlateauPass", 3, "HF:25,DM:25", false},
    {"calc.HF.VolcanoPass", 3, "HF:25,DM:25", false},
    {"calc.HF.VolcanoOverlay", 3, "HF:25,xpos:7,ypos:7,BaseRadius:7,RimRadius:7,CoreRadius:7,RimHeight:9,CoreDepth:9", false},
    {"calc.HF.TerracePass", 3, "HF:25,DM:25", false},
    {"calc.HF.FileOverlayPass", 3, "HF:25,DM:25", false},
    {"calc.HF.CalcGrad", 3, "hInputHF:25,hOutputHF:25,Flags:106,ShowProgress:3", false},
    {"calc.HF.CalcCurv", 3, "hInputHF:25,hOutputHF:25,Baseline:7,IntegrationWidth:7,Flags:106,ShowProgress:3", false},
    {"calc.HF.CalcGradAndCurv", 3, "hInputHF:25,hOutputGradMap:25,hOutputCurvMap:25,Baseline:7,IntegrationWidth:7,Flags:106,ShowProgress:3", false},
    {"calc.HF.ConvToRGB", 3, "hInputHF:25,hOutputRGB:25,hPaletteBuffer:25,ShowProgress:3", false},
    {"calc.HF.ConvToRGB2", 3, "hInputHF:25,hOutputRGB:25,hPaletteBuf:25,hSchemeHF:25,Flags:106", false},
    {"calc.HF.ConvToByte", 3, "hInputHF:25,hOutputByte:25,ShowProgress:3", false},
    {"calc.HF.ConvToU16", 3, "hInputHF:25,hOutputU16:25,MinVal:105,MaxVal:105,ShowProgress:3", false},
    {"calc.ByteMap.ConvToHF", 3, "hInputByte:25,hOutputHF:25,MinAlt:9,MaxAlt:9,ShowProgress:3", false},
    {"calc.AM.GenPixel2", 105, "i:7,j:7,AM_in_HF:7,pClimate:25,ClimateID:7,pHF:25,pWM:25,pWS:25", false},
    {"calc.AM.GetFilterList", 25, "", false},
    {"calc.AM.FilterPixel", 105, "InputCode:105,Buf:15,Filter:31", false},
    {"calc.AM.GetClimateByCode", 340, "InputCode:105", false},
    {"calc.AM.GetLandTypeByCode", 341, "InputCode:105", false},
    {"calc.AM.GetPixelColour", 13, "InputCode:105", false},
    {"calc.AM.GetIDfromColour", 105, "InputColour:13", false},
    {"calc.AM.GetNameFromID", 3, "InputCode:105,Flags:106,hCliName:25,hTypeName:25", false},
    {"calc.AM.GetNameFromColour", 3, "InputColour:13,Flags:106,hCliName:25,hTypeName:25", false},
    {"calc.AM.GenMap", 3, "", false},
    {"calc.AM.GenTile", 3, "TileStateFlag:7,maps:31,area:31,params:31,prog:31", false},
    {"calc.VM.GenMasks", 3, "", false},
    {"calc.MaskGen.ProcessList", 3, "MaskList:31", false},
    {"calc.MaskGen.Process", 3, "Mask:344,hMap:25", false},
    {"calc.TN.GenTile", 3, "TileStateFlag:7,maps:31,area:31,params:31,prog:31", false},
    {"calc.TN.GenMap", 3, "", false},
    {"calc.TN.GenMapArea", 3, "x1:7,y1:7,x2:7,y2:7", false},
    {"calc.LM.GenTile", 3, "TileStateFlag:7,maps:31,area:31,params:31,prog:31", false},
    {"calc.LM.GenMap", 3, "", false},
    {"calc.TX.GenTile", 3, "TileStateFlag:7,maps:31,area:31,params:31,prog:31", false},
    {"calc.TX.GenMapArea", 3, "x1:7,y1:7,x2:7,y2:7", false},
    {"calc.TX.GenMap", 3, "", false},
    {"maskgen.LoadFile", 3, "hMaskGen:25,FileName:11", false},
    {"landtype.GetBaseTextureNameByID", 11, "InputCode:105", false},
    {"landtype.GetTexturePixelByID", 13, "InputCode:105,x:7,y:7,ResRatio:7", false},
    {"landtype.GetTypeNameByID", 11, "InputCode:105", false},
    {"landtype.GetName", 11, "hLandType:25", false},
    {"threadman.RunTiles2", 3, "hTileFn:25,hTileList:25", false},
    {"qfunc.GetFunctionList", 25, "", false},
    {"application.GetExeDir", 11, "", false},
    {"application.GetTempDir", 11, "", false},
    {"application.GetPath", 11, "PathName:11", false},
    {"application.GetUID", 7, "", false},
    {"application.GetIcon", 20, "", false},
    {"application.Shutdown", 1, "", true},
    {"application.Restart", 1, "", true},
    {"application.About", 1, "", true},
    {"application.GetMainHWND", 20, "", false},
    {"application.GetStdFont", 20, "FontName:11", false},
    {"application.OpenLink", 3, "URL:11", false},
    {"application.MessageBox", 7, "Text:11,Style:106", false},
    {"mapid.GetTypeName", 11, "MapTypeID:61,LongName:3", false},
    {"mapid.GetTypeID", 61, "MapTypeName:11", false},
    {"settings.GetPresetsList", 25, "", false},
    {"settings.GetLocalList", 25, "", false},
    {"settings.GetWndSetting", 3, "DPI:7,SettingName:11,hRval:25,INF_Create:3,INF_Interp96:3", false},
    {"settings.SetWndSetting", 3, "DPI:7,SettingName:11,hRval:25", false},
    {"project.IsInit", 3, "", false},
    {"project.InitProject", 3, "", false},
    {"project.FreeProject", 3, "", false},
    {"project.LoadProject", 3, "FileName:11", false},
    {"project.SaveProject", 3, "", false},
    {"project.SaveChangesFirst", 3, "", false},
    {"project.SaveProjectAs", 3, "FileName:11", false},
    {"project.SaveProjectAsUI", 11, "", false},
    {"project.GetProjectPath", 11, "", false},
    {"project.GetMap", 25, "MapName:11", false},
    {"project.CreateMap", 25, "MapName:11", false},
    {"project.GetMapList", 25, "", false},
    {"project.GetSettingsList", 25, "", false},
    {"project.GetHeightfieldRange", 31, "", false},
    {"project.SaveProjectFile", 3, "", false},
    {"project.AutoSaveMap", 3, "MapName:11", false},
    {"project.AutoLoadMap", 3, "MapName:11", false},
    {"project.GetOpFlag", 3, "OpName:11", false},
    {"project.SetOpFlag", 3, "OpName:11,FlagState:3", false},
    {"project.DelOpsFollowing", 3, "OpName:11", false},
    {"project.FixMapScales", 3, "", false},
    {"project.FixWrapFlags", 3, "", false},
    {"project.GetCurHorizScaleHF", 9, "", false},
    {"project.SetCurHorizScaleHF", 3, "HorizScaleHF:9", false},
    {"project.GetCurTileSizeDM", 7, "", false},
    {"project.SetCurTileSizeDM", 3, "TileSizeDM:7", false},
    {"project.nClimates", 7, "", false},
    {"project.GetClimate", 25, "index:7", false},
    {"project.GetClimateA", 25, "CliName:11", false},
    {"project.GetClimateIndex", 7, "CliName:11", false},
    {"project.AddClimateToProject", 7, "CliName:11", false},
    {"project.LoadMaterials", 3, "", false},
    {"project.UnloadMaterials", 3, "", false},
    {"project.GetMapDisplayName", 11, "MapName:11", false},
    {"project.GetMapAlternateName", 3, "MapName:11,hAltNameStr:25,GetLongName:3", false},
    {"project.RegenerateWBL", 7, "", false},
    {"view.ShowMap", 3, "MapName:11", false},
    {"view.GetActiveMap", 25, "", false},
    {"view.GetSelectedArea", 3, "hMapName:25,hSelRect32:25", false},
    {"view.SetSelectedArea", 3, "MapName:11,SelRect32:12", false},
    {"view.EnableDraw", 1, "EnableFlag:3", false},
    {"view.Refresh", 3, "RedrawBuffer:3", false},
    {"view.RefreshMap", 3, "MapName:11", false},
    {"view.GetMouseMode", 7, "", false},
    {"view.SetMouseMode", 3, "MouseMode:7", false},
    {"view.GetBrushRadius", 7, "", false},
    {"view.SetBrushRadius", 3, "Radius:7", false},
    {"view.SetBrushRadiusEx", 3, "Radius:7,ReflectToToolWnd:3", false},
    {"view.EditMap", 3, "MapName:11", false},
    {"view.ImageDrape.Load", 3, "DrapeName:11,NameMode:7,Transparency:9,BgndTransColourFlag:3,BgndTransColour:13,ForeTransColourFlag:3,ForeTransColour:13,BlinkFlag:3,BlinkPeriod_ms:7", false},
    {"view.ImageDrape.Clear", 1, "", false},
    {"view.ImageDrape.IsShown", 3, "", false},
    {"view.SetChildWnd", 3, "hChildWnd:20,Flags:106", false},
    {"view.GetHWND", 20, "", false},
    {"view.SetSchemeDM", 3, "SchemeName:11", false},
    {"view.GetScheme", 25, "SchemeType:11,SchemeName:11", false},
    {"view.GetPalette", 3, "PaletteName:11,hPaletteBuf:25", false},
    {"calcman.RunCalcScript", 3, "ScriptStr:11", false},
    {"calcman.StartCalcProgress", 3, "TitleStr:11,ShowProgBar:3,EstimateTime:3", false},
    {"calcman.StartCalcProgressGrid", 3, "TitleStr:11,PaletteMode:7,ShowProgBar:3,EstimateTime:3", false},
    {"calcman.AddCalcStage", 3, "StageName:11", false},
    {"calcman.AdvanceCalcStage", 3, "", false},
    {"calcman.SetCalcProgress", 3, "p:8,pmax:8", false},
    {"calcman.SetCalcTitle", 3, "TitleStr:11", false},
    {"calcman.HideCalcProgress", 1, "", false},
    {"calcman.ProgMapInit", 25, "nx:7,ny:7,MapType:7,WrapFlag:3", false},
    {"calcman.ProgMapFree", 1, "", false},
    {"calcman.IsBusy", 3, "", true},
    {"calcman.Abort", 1, "", true},
    {"calcman.IsAborted", 3, "", false},
    {"calcman.AddCallback", 3, "CallbackName:11,hCallbackFunc:25", false},
    {"file.XML.Save", 3, "FileName:11,hList:25", false},
    {"file.XML.Load", 3, "FileName:11,hList:25", false},
    {"file.TrimPath", 11, "FileName:11,DefaultPath:11", false},
    {"file.IsAbsolutePath", 3, "FileName:11", false},
    {"file.FindFile", 3, "RootDir:11,FileName:11,Flags:106,hResultList:25", false},
    {"file.GetDir", 11, "PathName:11", false},
    {"file.GetExt", 11, "PathName:11", false},
    {"file.TrimDir", 11, "PathName:11", false},
    {"file.TrimExt", 11, "PathName:11", false},
    {"file.TrimEllipses", 11, "PathName:11", false},
    {"file.CreateDir", 3, "DirName:11", false},
    {"file.DeleteDir", 3, "DirName:11", false},
    {"file.FileExists", 3, "FileName:11", false},
    {"file.DirExists", 3, "DirName:11", false},
    {"file.Copy", 3, "SrcFiles:11,DestFiles:11,Flags:106", false},
    {"file.SaveDlg", 11, "DefaultExtension:11,StartFilename:11,FileFilter:11", false},
    {"file.OpenDlg", 11, "DefaultExtension:11,StartFilename:11,FileFilter:11", false},
    {"system.dir.Create", 3, "DirName:11", false},
    {"system.dir.Delete", 3, "DirName:11", false},
    {"system.time.GetTickCount", 106, "", true},
    {"system.time.Sleep", 1, "dwMilliseconds:106", false},
    {"climate.GetClimateList", 25, "", false},
    {"climate.GetName", 11, "hClimate:25", false},
    {"climate.GetProjID", 7, "hClimate:25", false},
    {"climate.GetAppID", 7, "hClimate:25", false},
    {"climate.GetTypeList", 25, "hClimate:25", false},
    {"climate.FindTypeA", 7, "hClimate:25,TypeName:11", false},
    {"material.GetMaterialList", 25, "", false},
    {"material.GetMaterialA", 25, "MaterialName:11", false},
    {"material.GetName", 11, "hMaterial:25", false},
    {"material.GetString", 11, "hMaterial:25,ParamName:11", false},
    {"material.GetParamI", 7, "hMaterial:25,ParamName:11", false},
    {"material.GetParamF", 9, "hMaterial:25,ParamName:11", false},
    {"overlay.GetOverlayList", 25, "", false},
    {"menu.InsertItem", 7, "Script:11,ItemText:11,Context:106,hID:20,Flags:106", false},
    {"map.GenMipmapsEx", 3, "hMap:25,ResStep:7,MaxLevel:7,Flags:106", false},
};

// Raw functions of qel_api.h whose subsystem is not built yet: they are not
// registered, so a plug-in that asks for one is told that it is missing.
// Every subsystem behind the raw interface is built now; the list stays for
// the next function added ahead of its subsystem.
constexpr std::array<std::string_view, 0> kRawPending{};

// Compares the whole name, case included, in the dotted form that HOST_RegisterRawFunctions
// builds. It has to be constexpr because that function uses it in an if constexpr; a run-time test
// would make pending functions necessary at link time. With kRawPending empty the loop body does
// not run and the answer is false.
constexpr bool IsRawPending(std::string_view name)
{
    for (std::string_view pending : kRawPending)
        if (pending == name)
            return true;
    return false;
}
} // namespace

// The span refers to the constant array itself, so it stays valid for the life of the program and
// needs no lock.
std::span<const HostFuncDef> HOSTFN_GetNamedTable()
{
    return kNamed;
}

// Scans from the top and returns a pointer to the row itself, which callers may keep but do not
// own. The match is exact: "calc.HF.ClipMap" is found, "calc.hf.ClipMap" is not. Were a name
// listed twice, the first row would hide the later one.
const HostFuncDef* HOSTFN_Find(const char* name)
{
    if (!name)
        return nullptr;
    for (const HostFuncDef& def : kNamed)
        if (std::strcmp(def.Name, name) == 0)
            return &def;
    return nullptr;
}

// Accepts one callback per name. An unlisted name, a null callback and a second callback for the
// same name are each reported and refused, leaving the stored callbacks as they were. The callback
// is matched to its row by name only, so the provider has to follow that row's prototype.
bool CHostFnTable::Provide(const char* name, HostFuncProc pFunc)
{
    // A std::string cannot be built from null, so a null name becomes empty text for the messages
    // below.
    const std::string text = name ? name : "";
    // The original pointer is passed on, as HOSTFN_Find answers null for null; a null name is
    // therefore refused here like an unlisted one.
    if (!HOSTFN_Find(name))
    {
        ReportError("HOSTFN_Provide error:\r\n - '" + text + "' is not a named host function");
        return false;
    }
    // With null refused, a null result from GetProvided can only mean that there is no callback
    // for the name.
    if (!pFunc)
    {
        ReportError("HOSTFN_Provide error:\r\n - null callback for '" + text + "'");
        return false;
    }
    // The checks above read only the arguments and the constant table, so the lock starts where
    // the shared map is first touched.
    std::lock_guard<std::mutex> lock(m_Lock);
    // emplace tests and inserts in one step and leaves an existing entry alone. The first callback
    // stays in force, and a repeat is refused even when it is the same pointer.
    if (!m_Callbacks.emplace(text, pFunc).second)
    {
        ReportError("HOSTFN_Provide error:\r\n - callback for '" + text + "' already provided");
        return false;
    }
    return true;
}

// Null covers a null name, an unlisted name and a listed function whose callback has not been
// provided; HOSTFN_Find tells the last two apart.
HostFuncProc CHostFnTable::GetProvided(const char* name) const
{
    if (!name)
        return nullptr;
    // Searching the map while another thread inserts would be a data race, so readers take the
    // same lock as Provide. The callback is copied out, so the caller runs it with the lock
    // already released.
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto it = m_Callbacks.find(name);
    return it == m_Callbacks.end() ? nullptr : it->second;
}

// A local static is built on the first call, and only once even if several threads arrive
// together. Callbacks can therefore be provided while static objects of other source files are
// being initialised, whose order relative to this one is not fixed.
CHostFnTable& HOSTFN_ProgramTable()
{
    static CHostFnTable table;
    return table;
}

bool HOSTFN_Provide(const char* name, HostFuncProc pFunc)
{
    return HOSTFN_ProgramTable().Provide(name, pFunc);
}

HostFuncProc HOSTFN_GetProvided(const char* name)
{
    return HOSTFN_ProgramTable().GetProvided(name);
}

// The null test must come first, because a string_view cannot be made from a null pointer. A name
// that is no raw function at all also gives false, so false does not prove that the function is
// registered.
bool HOSTFN_IsRawPending(const char* name)
{
    return name && IsRawPending(name);
}

namespace
{
// Each raw function is handed out inside a trampoline that names it while it
// runs, for the report of a handle it refuses.
template <auto Fn, const char* Name>
struct NamedRaw;
// Matching on the pointer type lets R and A be deduced from Fn, so Call has the same return and
// argument types. Each pair of Fn and Name gets its own Call, a plain static function whose
// address can be handed out, and needs no run-time data to know which function it stands for.
template <typename R, typename... A, R (*Fn)(A...), const char* Name>
struct NamedRaw<Fn, Name>
{
    // With noexcept, an exception that escapes Fn ends the program here instead of unwinding into
    // the plug-in's frames.
    static R Call(A... args) noexcept
    {
        // This has to be a named variable: it then lives until Call returns, whereas an unnamed
        // temporary would be gone before Fn started.
        RawCallScope scope(Name);
        return Fn(args...);
    }
};

// A row with family F and name N yields the array kRawName_F_N holding "ExtFunc_F_N". A string
// literal is not allowed as a template argument, but the address of a constant with static storage
// is, hence one array per function.
#define M4TR_RAW_NAME(family, name, sdkSlot) constexpr char kRawName_##family##_##name[] = "ExtFunc_" #family "_" #name;
QEL_RAW_FUNCTIONS(M4TR_RAW_NAME)
#undef M4TR_RAW_NAME
} // namespace

// A row F, N is registered as "F.N" with the address of its trampoline, not that of ExtFunc_F_N.
// The inner casts check the host function and the outer static_cast checks Call against the same
// type. The reinterpret_cast then drops that type, so the address must be called through the
// matching qel_F_N_fn.
void HOST_RegisterRawFunctions(CExtManager& manager)
{
    // The static_cast makes each host function match its type in qel_api.h
    // exactly; a differing signature does not compile. A pending function is
    // neither registered nor needed at link time.
#define M4TR_REGISTER_RAW(family, name, sdkSlot)                                                                \
    if constexpr (!IsRawPending(#family "." #name))                                                             \
        manager.AddFuncHandle(                                                                                  \
            #family "." #name,                                                                                  \
            reinterpret_cast<RawFuncAddr>(static_cast<qel_##family##_##name##_fn>(                             \
                &NamedRaw<static_cast<qel_##family##_##name##_fn>(&ExtFunc_##family##_##name),                 \
                          kRawName_##family##_##name>::Call)));
    // Gives one if constexpr per row, in list order. Since this function is no template, the
    // compiler still checks a skipped branch: a pending function needs its declaration and its
    // qel_ type, though not its definition.
    QEL_RAW_FUNCTIONS(M4TR_REGISTER_RAW)
#undef M4TR_REGISTER_RAW
}

int HOSTFN_RawFunctionCount()
{
#define M4TR_COUNT_RAW(family, name, sdkSlot) +1
    // Three rows would read 0 +1 +1 +1 and give 3. Pending rows are counted as well, so the result
    // matches the number of functions registered only while no listed row is pending.
    return 0 QEL_RAW_FUNCTIONS(M4TR_COUNT_RAW);
#undef M4TR_COUNT_RAW
}

// Finds the entry at a zero-based index by walking the commas from the start on each call, so a
// caller can count up from 0 until it gets false. False means a negative index, an index past the
// end or an entry without a colon, and leaves name and id as they were. On success name is a view
// into the prototype, usable only while that text lives.
bool HOSTFN_PrototypeEntry(std::string_view prototype, int index, std::string_view& name, VarID& id)
{
    if (index < 0)
        return false;
    size_t start = 0;
    // Each pass moves start past one comma. For index 1 in "nx:7,ny:7" the comma is at 4, so start
    // becomes 5, where "ny:7" begins.
    for (int i = 0; i < index; ++i)
    {
        const size_t comma = prototype.find(',', start);
        // There are fewer entries than the index asks for: in "nx:7,ny:7" index 2 fails on the
        // second pass.
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
    // Catches what the comma walk lets through: an empty prototype at index 0, where the loop does
    // not run, and a text that ends in a comma, where start equals the size.
    if (start >= prototype.size())
        return false;
    // The second argument is a length: with start 5 and the next comma at 9 it is 4. For the last
    // entry find returns npos, and npos minus start is still at least what remains, so substr
    // stops at the end of the text.
    std::string_view entry = prototype.substr(start, prototype.find(',', start) - start);
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos)
        return false;
    // Both results are written only after the last check has passed.
    name = entry.substr(0, colon);
    // atoi needs a terminated string, which a view does not promise, so the digits are copied
    // first. "Flags:106" gives 106, and text that does not begin with a number gives 0.
    id = static_cast<VarID>(std::atoi(std::string(entry.substr(colon + 1)).c_str()));
    return true;
}
