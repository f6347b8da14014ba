/*
 * Sorts a file name by its extension into an OpenFileKind and appends to a program block the calls
 * that open that kind of file. AppendOpenCalls does both in one step. The calls are only recorded
 * here and take effect when the program runs. A false result leaves the calls appended before the
 * failure in the block.
 */
#include "ui/wizard/panes/OpenProjectRules.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "project/COrvelBlock.h"
#include "project/COrvelFunc.h"
#include "project/ProjectFileUtil.h"
#include "vars/CFileConfig.h"

namespace
{
bool AddCall(COrvelBlock& main, const char* name, COrvelFunc** ppFunc = nullptr)
{
    if (main.AddFuncCall(name, ppFunc))
        return true;
    ReportError(FormatStr("CWizardPane_Open::Commit error:\r\n - cannot create '%s' function", name));
    return false;
}

bool AddFileCall(COrvelBlock& main, const char* name, const std::string& fileName, COrvelFunc** ppFunc = nullptr)
{
    COrvelFunc* pFunc = nullptr;
    if (!AddCall(main, name, &pFunc) || !pFunc)
        return false;
    // The argument is set by name, so it does not depend on its position in the called function's
    // list.
    if (!pFunc->Args().SetItemValueA("FileName", VarID_string, &fileName))
    {
        ReportError(FormatStr("CWizardPane_Open::Commit error:\r\n - cannot set the file name of '%s'", name));
        return false;
    }
    if (ppFunc)
        *ppFunc = pFunc;
    return true;
}
} // namespace

std::string OpenFileExt(const std::string& fileName)
{
    return prjfile::LastDotExt(fileName);
}

OpenFileKind ClassifyOpenFile(const std::string& fileName)
{
    const std::string ext = OpenFileExt(fileName);
    if (ext.empty())
        return OpenFileKind::Unsupported;
    if (EqualNoCase(ext, "proj") || EqualNoCase(ext, "mgf") || EqualNoCase(ext, "qproj"))
        return OpenFileKind::Project;
    if (EqualNoCase(ext, "mmf"))
        return OpenFileKind::Mosaic;
    if (EqualNoCase(ext, "qmap"))
        return OpenFileKind::QMap;
    // Native and non-native height-field formats differ by a flag of the format found, so their
    // extensions are not listed here. This lookup comes before the test for wmf, so a height-field
    // format with that extension would win.
    if (const CFileConfig* pFormat = FileConfigOf(FindFormatByExt("HF", MAPTYPE_HF, ext.c_str())))
        return (pFormat->Flags & FILECFG_NATIVE) ? OpenFileKind::HeightField : OpenFileKind::HeightFieldNonNative;
    if (EqualNoCase(ext, "wmf"))
        return OpenFileKind::WaterMap;
    return OpenFileKind::Unsupported;
}

bool AppendOpenCalls(COrvelBlock& main, const std::string& fileName)
{
    switch (ClassifyOpenFile(fileName))
    {
    case OpenFileKind::Project:
        return AddFileCall(main, "Project.proj_Open", fileName);
    case OpenFileKind::Mosaic:
        // The project is freed and made anew before the load, and && stops at the first call that
        // cannot be appended.
        return AddCall(main, "Project.proj_Free") && AddCall(main, "Project.proj_Init") &&
               AddFileCall(main, "Project.proj_LoadMosaic", fileName);
    case OpenFileKind::QMap:
        return AddCall(main, "Project.proj_Free") && AddCall(main, "Project.proj_Init") &&
               AddFileCall(main, "Project.proj_LoadQMAP", fileName);
    case OpenFileKind::HeightField:
        return AddFileCall(main, "Project.proj_ImportHF", fileName);
    case OpenFileKind::HeightFieldNonNative:
        return true;
    case OpenFileKind::WaterMap:
    {
        COrvelFunc* pLoad = nullptr;
        COrvelFunc* pShow = nullptr;
        const std::string wm = "WM";
        // Both calls share the name "WM": the map is loaded under it, and view_ShowMap is then
        // given the same name.
        if (!AddCall(main, "Project.proj_Free") || !AddCall(main, "Project.proj_Init") ||
            !AddFileCall(main, "Project.proj_LoadMap", fileName, &pLoad) || !pLoad->Args().SetItemValueA("MapName", VarID_string, &wm) ||
            !AddCall(main, "View.view_ShowMap", &pShow) || !pShow || !pShow->Args().SetItemValueI(0, VarID_string, &wm))
            return false;
        return true;
    }
    case OpenFileKind::Unsupported:
        break;
    }
    // Reached only for Unsupported, since the other cases return.
    WriteLogStr("CWizardPane_Open::Commit error:\r\n - unhandled file type");
    return false;
}
