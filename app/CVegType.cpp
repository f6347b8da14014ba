/*
 * Fills a vegetation type from its XML file and copies one type to another. A load reads the file
 * into a temporary list, checks the version, then takes the names, the ranges and the land type
 * parameters, and sets FileName last. Values go straight into this object, so a load that fails
 * partway keeps those already read.
 */
#include "app/CVegType.h"

#include "app/RecordCopy.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"

CVegType::CVegType() : CMaskCriteria("CVegType::CVegType error:\r\n - cannot create land type parameter list") {}

bool CVegType::CopyTo(CVegType* pTarget) const
{
    return CopyRecord(*this, pTarget, "CVegType::CopyTo", "invalid handle",
                      [this](CVegType& target)
                      {
                          target.TypeName = TypeName;
                          target.FileName = FileName;
                          target.Species = Species;
                          // The criteria copy can fail, so its result is passed on; the three
                          // strings have been copied by then.
                          return CopyCriteriaTo(target);
                      });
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
        return ReportFailure("CVegType::LoadVegetationFile", "error retrieving climate file version");
    // The version is compared as text, not as a number: "1.0" passes, "1.00" is refused.
    if (!EqualNoCase(version, "1.0"))
        return ReportFailure("CVegType::LoadVegetationFile",
                             std::string("this version of M4TR does not support v") + version +
                                 " vegetation files");
    if (!RECORD_GetItem(*pInfo, "TypeName", VarID_string, &TypeName))
        return ReportFailure("CVegType::LoadVegetationFile", "cannot get type name");
    if (!RECORD_GetItem(*pInfo, "Species", VarID_string, &Species))
        return ReportFailure("CVegType::LoadVegetationFile", "cannot get species");
    if (!LoadRanges(*pInfo, op))
        return false;
    // The parameters are optional. A file without them still loads, and the list this object
    // already holds stays as it was.
    if (const CVarList* pParams = RECORD_GetList(*pInfo, "LandTypeParams"))
    {
        CVarList* pOwn = GetLandTypeParams();
        if (!pOwn || !pOwn->CopyList(pParams))
            return false;
    }
    FileName = path;
    // A file inside the vegetation folder is stored by its name relative to that folder, so
    // "oak.veg.xml" directly in it keeps just that name. A relative path is stored as given.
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
