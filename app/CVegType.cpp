#include "app/CVegType.h"

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"

CVegType::CVegType()
{
    if (!m_LandTypeParams.Create(VarID_varlist, "LandTypeParams"))
        ReportError("CVegType::CVegType error:\r\n - cannot create land type parameter list");
}

bool CVegType::CopyTo(CVegType* pTarget) const
{
    if (!pTarget)
    {
        ReportError("CVegType::CopyTo error:\r\n - invalid handle");
        return false;
    }
    if (pTarget == this)
        return true;
    pTarget->TypeName = TypeName;
    pTarget->FileName = FileName;
    pTarget->Species = Species;
    pTarget->AltRange = AltRange;
    pTarget->GradRange = GradRange;
    pTarget->WtableRange = WtableRange;
    pTarget->SalinRange = SalinRange;
    CVarList* pSource = GetLandTypeParams();
    CVarList* pDest = pTarget->GetLandTypeParams();
    return pSource && pDest && pDest->CopyList(pSource);
}

bool CVegType::LoadRange(const CVarList* pList, CMaskRange& range)
{
    return range.LoadVar(pList);
}

bool CVegType::LoadVegetationFile(const std::string& path)
{
    const std::string op = "CVegType::LoadVegetationFile error:\r\n - ";
    CVarList file;
    const CVarList* pInfo = RECORD_ReadFile(op, path, "veg.xml", file);
    if (!pInfo)
        return false;
    std::string version;
    if (!RECORD_GetItem(*pInfo, "FileVer", VarID_string, &version))
    {
        ReportError(op + "error retrieving climate file version");
        return false;
    }
    if (!EqualNoCase(version, "1.0"))
    {
        ReportError(op + "this version of M4TR does not support v" + version + " vegetation files");
        return false;
    }
    if (!RECORD_GetItem(*pInfo, "TypeName", VarID_string, &TypeName))
    {
        ReportError(op + "cannot get type name");
        return false;
    }
    if (!RECORD_GetItem(*pInfo, "Species", VarID_string, &Species))
    {
        ReportError(op + "cannot get species");
        return false;
    }
    const struct
    {
        const char* key;
        CMaskRange* range;
        const char* what;
    } ranges[] = {
        {"AltRange", &AltRange, "alt"},
        {"GradRange", &GradRange, "grad"},
        {"WtableRange", &WtableRange, "wtable"},
        {"SalinRange", &SalinRange, "salin"},
    };
    for (const auto& r : ranges)
    {
        const CVarList* pRange = RECORD_GetList(*pInfo, r.key);
        if (pRange && !LoadRange(pRange, *r.range))
        {
            ReportError(op + "cannot load " + r.what + " range");
            return false;
        }
    }
    if (const CVarList* pParams = RECORD_GetList(*pInfo, "LandTypeParams"))
    {
        CVarList* pOwn = GetLandTypeParams();
        if (!pOwn || !pOwn->CopyList(pParams))
            return false;
    }
    FileName = path;
    if (IsAbsolutePath(path))
    {
        std::string res;
        VarID id = VarID_none;
        if (!GetPathSetting("M4TR.Resources", res, id))
            res.clear();
        FileName = StripDirPrefix(path, RECORD_JoinPath(res, "Vegetation"));
    }
    return true;
}
