/*
 * Loads a record file after checking its name and extension, and hands out the list in its first
 * item; a failure ends in a report under op and null.
 */
#include "vars/RecordHelpers.h"

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/M4TRxml.h"

const CVarList* RECORD_ReadFile(const std::string& op, const std::string& path, const char* ext, CVarList& file)
{
    if (path.empty())
    {
        ReportError(op + "invalid file name");
        return nullptr;
    }
    if (!EqualNoCase(GetFileExt(path), ext))
    {
        ReportError(op + "invalid file extension");
        return nullptr;
    }
    if (!M4TRxml_ReadFile(path.c_str(), &file, 0))
    {
        ReportError(op + "error loading file");
        return nullptr;
    }
    CVar* pRoot = nullptr;
    // The result points into file, so the caller keeps file alive while using it.
    const CVarList* pInfo = file.GetItemI(0, &pRoot) ? pRoot->GetList() : nullptr;
    if (!pInfo)
        ReportError(op + "error retrieving file data");
    return pInfo;
}
