// Raw functions of the family "format": plug-ins create the records of the
// map file formats they provide, and any plug-in looks formats up and reads
// their options.
#include <algorithm>
#include <cctype>
#include <string>

#include "base/MapTypes.h"
#include "host/CExtDLL.h"
#include "host/ExtFunc.h"
#include "maps/FormatLists.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::host;

namespace
{
// Null for a null handle, a variable of another type or one without data, so callers need a single
// test.
CFileConfig* FormatOf(qelVar hFormat)
{
    return DataOfType<CFileConfig>(hFormat, VarID_FileConfig);
}

// The registry key of a format: the extension in upper case, the info text in
// brackets when there is one, every '.' turned into '-' (a dot would split
// the settings path).
std::string FormatKey(const char* ext, const char* info)
{
    // A null extension counts as empty; without an info text the key is then empty too, which
    // CreateFormat refuses.
    std::string key = ext ? ext : "";
    // toupper is undefined for negative values other than EOF, so the characters are taken as
    // unsigned char.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (info && *info)
        key += std::string(" (") + info + ")";
    // Comes last so that dots from the info text are caught as well: "tif.gz" with info "v1.2"
    // becomes "TIF-GZ (v1-2)". Only the extension is put in upper case.
    std::replace(key.begin(), key.end(), '.', '-');
    return key;
}

// A name joined into a settings path must be one path component.
bool IsPathComponent(const std::string& text)
{
    return !text.empty() && text.find('.') == std::string::npos;
}

// The steps shared by "format.Create" and "format.CreateGeneric".
qelVar CreateFormat(qelVar hID, const std::string& group, const std::string& listName, const char* fullName,
                    const char* ext, const char* info, const char* caller)
{
    // Gives failures one form, the caller's name and a reason, and supplies the null result in the
    // same step.
    const auto fail = [&](const char* reason) -> qelVar
    {
        ReportPluginError(hID, std::string(caller) + " error:\r\n - " + reason);
        return nullptr;
    };
    CVar* pID = FromHandle(hID);
    if (!pID)
        return fail("invalid hID");
    // Checked apart from the null case so that the two reports can be told apart.
    if (!pID->IsType(VarID_ExtDLL))
        return fail("invalid hID (3)");
    const std::string key = FormatKey(ext, info);
    // The list name is used as it stands, so a dot in it would add a level to the path. The key
    // needs no such test because FormatKey has replaced its dots. This refusal is not reported.
    if (!IsPathComponent(listName) || key.empty())
        return nullptr;
    // For the short name "HF" and the extension "tif" the entry is "Generic maps.HF.TIF" and the
    // path "Formats.Generic maps.HF.TIF".
    const std::string entry = group + "." + listName + "." + key;
    const std::string path = "Formats." + entry;
    CVarList& settings = SettingsTree();
    // The first format under a path stays: a second one with the same list, extension and info
    // gets null without a report, and the existing record is not changed.
    if (settings.ItemExistsA(path.c_str()))
        return nullptr;

    CExtDLL* pDll = PluginOf(hID);
    if (!pDll)
        return fail("cannot access DLL data");
    const std::string pluginName = pID->GetName();
    void* pData = nullptr;
    CVarList* pInfo = nullptr;
    // The plug-in's own info list sits under its name in "Extensions.DllInfo". It has to exist
    // already; only the "Formats" list inside it is made on demand.
    if (!settings.GetItemDataA("Extensions.DllInfo", VarID_varlist, &pData) ||
        !static_cast<CVarList*>(pData)->GetItemDataA(pluginName.c_str(), VarID_varlist,
                                                     reinterpret_cast<void**>(&pInfo)))
        return fail("cannot get DLL info list");
    CVarList* pFormats = nullptr;
    if (!pInfo->GetOrCreateData(VarID_varlist, "Formats", reinterpret_cast<void**>(&pFormats)))
        return fail("cannot get plugin formats list");
    // Looks for the entry before adding it. If an earlier attempt listed the entry but failed to
    // create the record, a second attempt finds it here and does not list it twice.
    bool listed = false;
    for (int i = 0; i < pFormats->nItems() && !listed; ++i)
    {
        std::string text;
        listed = pFormats->GetItemTypeI(i) == VarID_string && pFormats->GetItemValueI(i, VarID_string, &text) &&
                 text == entry;
    }
    // The list stores the entry without the leading "Formats.", which is the form the search above
    // compares with.
    if (!listed && !pFormats->AddValue(VarID_string, nullptr, &entry))
        return fail("cannot create plugin format entry");

    CVar* pVar = nullptr;
    // The record is created only after the plug-in's list names it, so a failure in the listing
    // steps leaves no record behind.
    if (!settings.CreateEx(VarID_FileConfig, path.c_str(), &pVar))
        return fail("cannot create format");
    CFileConfig* pConfig = static_cast<CFileConfig*>(pVar->GetDataPtr());
    // Type and data are both confirmed before the fields are written through the pointer.
    if (!pVar->IsType(VarID_FileConfig) || !pConfig)
        return fail("cannot access format data");
    // FileExt keeps the extension as the plug-in spelled it; the upper-case form is used only in
    // the key.
    pConfig->FileExt = ext ? ext : "";
    pConfig->FullName = fullName ? fullName : "";
    pConfig->PluginName = pluginName;
    pConfig->IsPluginFormat = true;
    return ToHandle(pVar);
}


const char* NameOrEmpty(const char* text)
{
    return text ? text : "";
}
} // namespace

extern "C" {

qelVar ExtFunc_format_Create(qelVar hID, const char* MapName, const char* FullName, const char* Ext,
                             const char* Info)
{
    return Guarded("format.Create", qelVar{},
                   [&]() -> qelVar
                   {
                       return CreateFormat(hID, "Project maps", NameOrEmpty(MapName), FullName, Ext, Info,
                                           "ExtFunc_format_Create");
                   });
}

qelVar ExtFunc_format_CreateGeneric(qelVar hID, int32_t MapType, const char* FullName, const char* Ext,
                                    const char* Info)
{
    return Guarded("format.CreateGeneric", qelVar{},
                   [&]() -> qelVar
                   {
                       std::string shortName;
                       // An unknown map type gives null without a report. With a null hID the
                       // lookup is skipped, so that CreateFormat is reached and reports the
                       // handle.
                       if (FromHandle(hID) && !GetMapTypeShortName(MapType, shortName))
                           return nullptr;
                       return CreateFormat(hID, "Generic maps", shortName, FullName, Ext, Info,
                                           "ExtFunc_format_CreateGeneric");
                   });
}

bool ExtFunc_format_SetFlags(qelVar, qelVar hFormat, int32_t Flags)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    if (!pConfig)
        return false;
    // Replaces the whole set of flags; to change one bit, a plug-in reads them with
    // ExtFunc_format_GetFlags first.
    pConfig->Flags = Flags;
    return true;
}

int32_t ExtFunc_format_GetFlags(qelVar, qelVar hFormat)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    return pConfig ? pConfig->Flags : 0;
}

bool ExtFunc_format_SetInfoStr(qelVar, qelVar hFormat, const char* Text)
{
    return Guarded("format.SetInfoStr", false, [&] {
        CFileConfig* pConfig = FormatOf(hFormat);
        if (!pConfig)
            return false;
        pConfig->InfoStr = Text ? Text : "";
        return true;
    });
}

// Lends a pointer into the record's own string, so it holds only while the record lives and its
// extension is unchanged. Null means no format, while a format without an extension gives an empty
// text.
const char* ExtFunc_format_GetExt(qelVar, qelVar hFormat)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    return pConfig ? pConfig->FileExt.c_str() : nullptr;
}

qelVar ExtFunc_format_GetOptionList(qelVar, qelVar hFormat)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    CVar* pVar = nullptr;
    return pConfig && pConfig->GetOptionListVar(&pVar) ? ToHandle(pVar) : nullptr;
}

bool ExtFunc_format_GetOptionValue(qelVar, qelVar hFormat, const char* Path, int32_t VarID, void* pOut)
{
    return Guarded("format.GetOptionValue", false, [&] {
        CFileConfig* pConfig = FormatOf(hFormat);
        // pOut carries no size or type, so the type id alone says what is written there. The
        // plain-type test keeps objects such as strings from being copied into the plug-in's raw
        // memory.
        return pConfig && pOut && IsPlainValueType(VarID) && pConfig->GetOptionValue(Path, VarID, pOut);
    });
}

bool ExtFunc_format_SetOptionValue(qelVar, qelVar hFormat, const char* Path, int32_t VarID, const void* pIn)
{
    return Guarded("format.SetOptionValue", false, [&] {
        CFileConfig* pConfig = FormatOf(hFormat);
        // The same test guards the other direction: pIn is read as a value of the given type,
        // which must be one that can cross by plain copy.
        return pConfig && pIn && IsPlainValueType(VarID) && pConfig->SetOptionValue(Path, VarID, pIn);
    });
}

qelVar ExtFunc_format_GetFormatByExt(qelVar, const char* MapName, int32_t MapType, const char* Ext)
{
    return Guarded("format.GetFormatByExt", qelVar{}, [&]() -> qelVar {
        // A null map name becomes an empty one, as in the lookups below, while Ext is passed on as
        // given.
        return ToHandle(GetFormatByExt(NameOrEmpty(MapName), MapType, Ext));
    });
}

qelVar ExtFunc_format_GetActiveFormat(qelVar, const char* MapName, int32_t MapType)
{
    return Guarded("format.GetActiveFormat", qelVar{}, [&]() -> qelVar {
        return ToHandle(GetActiveFormat(NameOrEmpty(MapName), MapType));
    });
}

qelVar ExtFunc_format_GetDefaultFormat(qelVar, const char* MapName, int32_t MapType)
{
    return Guarded("format.GetDefaultFormat", qelVar{}, [&]() -> qelVar {
        return ToHandle(GetDefaultFormat(NameOrEmpty(MapName), MapType));
    });
}

qelVar ExtFunc_format_GetFormatList(qelVar, const char* MapName, int32_t MapType)
{
    return Guarded("format.GetFormatList", qelVar{}, [&]() -> qelVar {
        CVar* pVar = nullptr;
        // pVar is turned into a handle only when the lookup reports success; otherwise the result
        // is null.
        return GetFormatListVar(NameOrEmpty(MapName), MapType, &pVar) ? ToHandle(pVar) : nullptr;
    });
}

bool ExtFunc_format_IsMosaic(qelVar, qelVar hFormat)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    // Tests a single bit, so other flags do not matter. A wrong handle answers false, the same as
    // a format without the flag.
    return pConfig && (pConfig->Flags & FILECFG_MOSAIC) != 0;
}

bool ExtFunc_format_IsNative(qelVar, qelVar hFormat)
{
    CFileConfig* pConfig = FormatOf(hFormat);
    return pConfig && (pConfig->Flags & FILECFG_NATIVE) != 0;
}

} // extern "C"
