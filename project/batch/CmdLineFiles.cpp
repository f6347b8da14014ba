/*
 * Sorts a file by its lower-cased extension and hands it to the matching handler: batch run,
 * project or map load, patch, script call, plug-in installation or import. OpenDocumentFile
 * settles the open project first and, during start-up, parks the path in the application settings;
 * ProcessDeferredCmdLine takes it from there later and knows more file types. Both send project
 * work through ICmdLineProject, whose implementation here forwards to the map group. Loads run
 * inside OpenForUser, which turns a silent failure into one error box. The import helpers return
 * whether they claimed the extension, not whether the load worked.
 */
#include "project/batch/CmdLineFiles.h"

#include <algorithm>
#include <cctype>

#include "app/BatchFiles.h"
#include "app/CM4TRApp.h"
#include "app/SettingsFiles.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostSettingsFiles.h"
#include "maps/FormatLists.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// The setting that links the two entry points: OpenDocumentFile writes it, ProcessDeferredCmdLine
// reads it. Both must use the same name.
constexpr const char* kCmdLineItem = "CmdLineFile";
constexpr int kMapTypeRGB = 3;

std::string Lower(std::string s)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII letters.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The format record of the extension among the formats of a map; null when
// none is listed or the variable is not a format record.
CFileConfig* FindFormat(const char* mapName, int mapType, const std::string& ext, bool& listed)
{
    CVar* pFormat = GetFormatByExt(mapName, mapType, ext.c_str());
    // Kept apart from the returned record, so that callers can tell an unlisted extension from a
    // listed entry that is no format record.
    listed = pFormat != nullptr;
    return FileConfigOf(pFormat);
}

// Opens a file that the user handed to the program. When that fails and no
// box of the attempt told why, the attempt's reports are shown in one error
// box: they would otherwise reach only the event log, and the user would see
// nothing happen.
template <typename Open>
bool OpenForUser(const std::string& path, Open&& open)
{
    // Created before the attempt, so that it covers the reports made while open() runs.
    COperationReport report;
    if (open())
        return true;
    if (OperationFailureTold(report))
        return false;
    std::string text = "M4TR cannot open the file '" + path + "'.";
    if (const std::string reports = OperationBoxText(report); !reports.empty())
        text += "\r\n\r\n" + reports;
    ShowNotification(text, platform::MB_ICONERROR);
    return false;
}

// Shows a project map in the view, when there is a view.
void ShowInView(const std::string& mapName)
{
    if (IProjectView* view = GetProjectView())
        view->ShowMap(mapName, true, false);
}

bool RunBatchFile(ICmdLineProject& ops, const std::string& path)
{
    if (!LoadBatchFile(path))
        return false;
    // A batch file can load and still define no list. The error reported here becomes the text of
    // the box that OpenForUser shows.
    if (SettingsTree().GetItemTypeA("BatchList") != VarID_varlist)
    {
        ReportError("No batches defined");
        return false;
    }
    // Only starts the run: true from this function means that the queue was started, not that its
    // batches succeeded.
    ops.StartBatchQueue();
    return true;
}

// The height-field import; false when no height-field format has the
// extension (the caller decides what follows).
bool ImportHeightfield(ICmdLineProject& ops, const std::string& path, const std::string& ext)
{
    bool listed = false;
    CFileConfig* pFormat = FindFormat("Heightfield", 20, ext, listed);
    // False leaves the extension unclaimed, so the caller may try another import or report the
    // file.
    if (!listed)
        return false;
    // The extension is claimed although there is no usable record; true keeps the caller from also
    // reporting an unknown file type.
    if (!pFormat)
        return true;
    // Native formats are read directly; the others need the user's choices in the import wizard.
    // Either way the result is true, because a failed import has still claimed the file.
    if (pFormat->Flags & FILECFG_NATIVE)
        OpenForUser(path, [&] { return ops.ImportHeightfield(path); });
    else
        ProjectShell().RunImportWizard(path);
    return true;
}

// Tried only after the height-field import has declined the extension, so an extension listed for
// both maps goes to the height field. As there, true means claimed, also when the load fails.
bool ImportTextureMap(ICmdLineProject& ops, const std::string& path, const std::string& ext)
{
    bool listed = false;
    CFileConfig* pFormat = FindFormat("TX", kMapTypeRGB, ext, listed);
    if (!listed)
        return false;
    if (!pFormat)
        return true;
    // The TX map is looked up in the project, so one is set up first when none is open. An open
    // project is kept and receives the texture.
    if (!ops.IsProjectOpen())
        ops.InitProject();
    CMapWrap* pMap = nullptr;
    if (!GetMap("TX", &pMap) || !pMap)
        return true;
    FreeMap("TX", false);
    const bool loaded = OpenForUser(path, [&] {
        if (ops.LoadMapFile("TX", path, kMapTypeRGB))
            return true;
        // Gives OpenForUser a text to show even when the loader itself reported nothing.
        ReportError("CM4TRApp::ProcessDeferredCmdLine error:\r\n - load failed for texture map");
        return false;
    });
    // The flag and the view are left alone after a failed load; the user has already been told.
    if (!loaded)
        return true;
    SetMapFlag("TX", 1, true);
    ShowInView("TX");
    return true;
}

// True when the extension names a map format that M4TR only writes (a mesh
// export such as OBJ, B3D, X or TIN): such a file is refused in one box
// before anything starts, instead of opening a wizard or a new project that
// then fails.
bool RefuseWriteOnlyFormat(const std::string& path, const std::string& ext)
{
    bool listed = false;
    bool writable = false;
    // Both lists are searched before refusing, since one extension can be export-only for one map
    // and loadable for the other. Example: listed without load flags under Heightfield but with
    // FILECFG_LOAD under TX, it sets writable in the first pass and returns false in the second,
    // so the file goes on.
    for (const auto& [mapName, mapType] : {std::pair{"Heightfield", 20}, std::pair{"TX", kMapTypeRGB}})
    {
        const CFileConfig* pFormat = FindFormat(mapName, mapType, ext, listed);
        if (!pFormat)
            continue;
        if (pFormat->Flags & (FILECFG_LOAD | FILECFG_LOADTILE))
            return false;
        writable = true;
    }
    // Neither list has a record for the extension. Project, script and plug-in files normally
    // leave here and go on to their own handlers.
    if (!writable)
        return false;
    WriteLogStr("CM4TRApp::ProcessDeferredCmdLine error:\r\n - format '" + ext +
                "' can be written but not loaded, for file '" + path + "'");
    ShowNotification("M4TR cannot open the file '" + GetFileName(path) + "'.\r\n\r\nM4TR writes files of the '" +
                         ext + "' format (as an export) but cannot read them.",
                     platform::MB_ICONERROR);
    return true;
}

// The last resort when no handler claimed the extension. The log gets the full path, the box only
// the file name.
void ReportUnknownFile(const std::string& path, const std::string& ext)
{
    WriteLogStr("CM4TRApp::ProcessDeferredCmdLine error:\r\n - unrecognised file type '" + ext + "' for file '" +
                path + "'");
    ShowNotification("M4TR cannot load the file '" + GetFileName(path) +
                         "' from the command line or via drag-and-drop.\r\n\r\nThe file format '" + ext +
                         "' is not supported for this action.",
                     platform::MB_ICONERROR);
}

// Calls a function looked up by name at run time, so this code does not depend on the plug-in that
// provides it. When it is not found, missingText is shown and nothing is called. The path travels
// as the string item "FileName" of an argument list; no result is requested.
void CallByName(const char* funcName, const char* missingText, const std::string& path)
{
    IQelFunc* pFunc = FN_GetQelFunc(funcName);
    if (!pFunc)
    {
        ShowNotification(missingText, platform::MB_ICONINFORMATION);
        return;
    }
    CVar args;
    if (!args.Create(VarID_varlist, "args") || !args.GetList() ||
        !args.GetList()->AddValue(VarID_string, "FileName", &path))
        return;
    pFunc->CallFunction(&args, nullptr);
}

void ApplyPatchFile(const std::string& path)
{
    // The patch is applied only on an explicit yes; closing or declining the question leaves
    // everything as it was.
    if (ShowQuery("Are you really sure you want to apply the patch file '" + path + "'?",
                  platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDYES) != platform::IDYES)
        return;
    if (M4TRio_LoadPatchFile(path))
        ShowNotification("Patch succeeded!", platform::MB_ICONINFORMATION);
    else
        ShowNotification("Patch failed!", platform::MB_ICONERROR);
}

// The plug-in list of the extension manager (none before it starts).
CExtManager* Manager()
{
    return theApp().ExtManager;
}

// The "FileName" item of the plug-in's list entry. False when the entry
// cannot be read; hasFileName false when it has no such item.
bool GetDllFileName(const std::string& name, std::string& fileName, bool& hasFileName)
{
    CVarList* info = nullptr;
    if (!Manager() || !Manager()->GetDllInfo(name.c_str(), &info) || !info)
        return false;
    // The type is checked before the value is read, so an item of another type counts as no file
    // name.
    hasFileName = info->GetItemTypeA("FileName") == VarID_string &&
                  info->GetItemValueA("FileName", VarID_string, &fileName);
    return true;
}

void InstallPlugin(const std::string& path)
{
    CM4TRApp& app = theApp();
    // The file name without its extension is the key for every call to the extension manager
    // below. Two files of the same name in different folders therefore count as the same plug-in.
    const std::string name = StripFileExt(GetFileName(path));
    std::string extDir;
    VarID typeId = VarID_none;
    // Falls back to the Extensions folder beside the program when the setting is absent or cannot
    // be read.
    if (!AppValueExists("Paths.M4TR.ExtDir") || !GetPathSetting("M4TR.ExtDir", extDir, typeId))
        extDir = Join(ProgramState().ExeDir, "Extensions");

    // These defaults describe a new plug-in: ask, load at once, no restart. Replacing a listed one
    // turns the last two round, and drops the second question when the swap itself was confirmed.
    bool askToConfirm = true;
    bool restartAfterwards = false;
    bool loadNow = true;
    // Without a running extension manager nothing is listed and nothing can
    // be added.
    CExtManager* manager = Manager();
    if (manager && manager->DllExists(name.c_str()))
    {
        std::string listed;
        bool hasFileName = false;
        if (GetDllFileName(name, listed, hasFileName))
        {
            // A list entry may be relative to the extension folder. It is made absolute so that it
            // can be compared with the given path: "Foo.dll" with the folder "C:\Ext" becomes
            // "C:\Ext\Foo.dll".
            if (hasFileName && !IsAbsolutePath(listed))
                listed = ResolvePathDots(Join(extDir, listed));
            if (!hasFileName)
                listed.clear();
            // Compared ignoring case, as Windows file names are. Installing the very same file
            // again changes nothing.
            if (hasFileName && Lower(listed) == Lower(path))
            {
                ShowNotification("Plugin '" + name + "' is already installed.", platform::MB_ICONINFORMATION);
                return;
            }
            if (ShowQuery("Please confirm un-loading of plugin at:\r\n\r\n" + listed +
                              "\r\n\r\nAnd loading of the plugin at:\r\n\r\n" + path,
                          platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDYES) != platform::IDYES)
                return;
            // The question just answered named both paths, so the general one below would only
            // repeat it.
            askToConfirm = false;
        }
        // A replaced plug-in stays loaded in this session: the new one loads
        // after the restart.
        manager->RemoveDll(name.c_str());
        restartAfterwards = true;
        loadNow = false;
    }
    // Unlike the swap question, this one defaults to no.
    if (askToConfirm && ShowQuery("Please confirm loading of new plugin '" + name + "'.",
                                  platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
        return;
    // A missing manager ends here with the same message as a refused entry.
    if (!manager || !manager->AddDll(path.c_str()))
    {
        ShowNotification("Plugin installation failed.", platform::MB_ICONERROR);
        return;
    }
    // The plug-in is loaded by name, which works only after AddDll has listed it.
    if (loadNow && !manager->LoadDLL(name.c_str()))
    {
        ShowNotification("Plugin installation failed. M4TR will now restart.", platform::MB_ICONERROR);
        // The entry is removed before the list is saved, so the restarted program does not find
        // the failed plug-in in it.
        manager->RemoveDll(name.c_str());
        SaveExtensionsIni(false);
        app.ForceRestart(nullptr);
        return;
    }
    // Must come before the restart below, which relies on the saved list to load the replacement.
    SaveExtensionsIni(false);
    if (restartAfterwards)
    {
        ShowNotification("Plugin loaded OK. M4TR will now restart.", platform::MB_ICONINFORMATION);
        app.ForceRestart(nullptr);
    }
    else
    {
        ShowNotification("Plugin loaded OK.", platform::MB_ICONINFORMATION);
    }
}
} // namespace

bool CCmdLineProject::IsProjectOpen()
{
    // Like the other methods of this class, it accepts a null group: queries and loads then give
    // false, and actions do nothing.
    return m_Group && m_Group->IsInit();
}

bool CCmdLineProject::IsProjectModified()
{
    return m_Group && m_Group->IsModified();
}

bool CCmdLineProject::ProjectHasPath()
{
    return m_Group && m_Group->HasProjectPath();
}

void CCmdLineProject::SaveProject()
{
    if (m_Group)
        m_Group->SaveAll(false);
}

void CCmdLineProject::SaveProjectAs(const std::string& path)
{
    if (m_Group)
        m_Group->SaveGroupAs(path.c_str());
}

void CCmdLineProject::FreeProject()
{
    if (m_Group)
        m_Group->FreeGroup(true);
}

void CCmdLineProject::InitProject()
{
    if (m_Group)
        m_Group->InitGroup();
}

bool CCmdLineProject::OpenProject(const std::string& path)
{
    return m_Group && m_Group->OpenGroup(path.c_str());
}

bool CCmdLineProject::LoadMosaic(const std::string& path)
{
    return m_Group && m_Group->LoadMosaic(path.c_str());
}

bool CCmdLineProject::LoadQMAP(const std::string& path, std::string& mapName)
{
    return m_Group && m_Group->LoadQMAP(path.c_str(), mapName);
}

bool CCmdLineProject::LoadProjectFile(const std::string& path)
{
    return m_Group && m_Group->LoadProjectFile(path.c_str());
}

bool CCmdLineProject::ImportHeightfield(const std::string& path)
{
    return m_Group && m_Group->HF_ImportFromFile(path.c_str());
}

bool CCmdLineProject::LoadMapFile(const std::string& mapName, const std::string& path, int mapType)
{
    CMapWrap* map = nullptr;
    // An unknown map name fails like a missing project, before the file is touched.
    if (!m_Group || !GetMap(mapName.c_str(), &map) || !map)
        return false;
    return m_Group->LoadMapFile2(map, path.c_str(), mapType, nullptr, false, true);
}

void CCmdLineProject::StartBatchQueue()
{
    if (m_Group)
        m_Group->Calc().Begin(CALC_RUNBATCHQUEUE);
}

bool OpenDocumentFile(const std::string& path)
{
    // The wrapper lives only for this call and holds a plain pointer to the map group, which may
    // be null.
    CCmdLineProject project(MapGroupOrNull());
    return OpenDocumentFile(project, path);
}

bool OpenDocumentFile(ICmdLineProject& project, const std::string& path)
{
    ICmdLineProject* ops = &project;
    if (!ops->HasProject())
        return true;
    const std::string ext = Lower(GetFileExt(path));
    // Checked before the save question, so a refused file leaves the open project untouched.
    // During start-up the check is left to ProcessDeferredCmdLine, which makes it itself.
    if (ProgramState().InitComplete.load() && RefuseWriteOnlyFormat(path, ext))
        return true;

    if (ops->IsProjectOpen())
    {
        if (ops->IsProjectModified())
        {
            const int answer = QuerySaveChanges();
            // Cancelling here or in the save dialog below abandons the new file and keeps the
            // current project open. Answering no falls through to FreeProject and drops the
            // changes.
            if (answer == platform::IDCANCEL)
                return true;
            if (answer == platform::IDYES)
            {
                if (ops->ProjectHasPath())
                    ops->SaveProject();
                else
                {
                    std::string savePath;
                    if (!ProjectShell().AskProjectSavePath(savePath))
                        return true;
                    ops->SaveProjectAs(savePath);
                }
            }
        }
        ops->FreeProject();
    }

    // Reached after the open project has been dealt with. The path is only stored, and its type is
    // not looked at until ProcessDeferredCmdLine runs.
    if (!ProgramState().InitComplete.load())
    {
        if (!SetAppValue(kCmdLineItem, VarID_string, &path))
            ReportError("CM4TRDoc::OnOpenDocument error:\r\n - cannot store the command-line file");
        return true;
    }

    // Two-part extensions can match because the extension starts at the first dot: "Isle.def.xml"
    // gives "def.xml", not "xml".
    if (ext == "def.xml" || ext == "run")
        OpenForUser(path, [&] { return RunBatchFile(*ops, path); });
    else if (ext == "proj" || ext == "mgf")
        OpenForUser(path, [&] { return ops->OpenProject(path); });
    else if (ext == "mmf")
    {
        // A mosaic is loaded into a freshly set up project, so nothing of an earlier one mixes
        // with it.
        ops->FreeProject();
        ops->InitProject();
        OpenForUser(path, [&] { return ops->LoadMosaic(path); });
    }
    else if (ext == "qmap")
    {
        ops->FreeProject();
        ops->InitProject();
        std::string mapName;
        // The loaded map's name is needed only to satisfy the call; unlike the deferred path, this
        // one does not show the map.
        OpenForUser(path, [&] { return ops->LoadQMAP(path, mapName); });
    }
    else if (ext == "qproj")
        OpenForUser(path, [&] { return ops->LoadProjectFile(path); });
    else if (!ImportHeightfield(*ops, path, ext))
        ShowNotification("The file '" + path + "' is not a valid project file", platform::MB_ICONWARNING);
    return true;
}

void ProcessDeferredCmdLine()
{
    CCmdLineProject project(MapGroupOrNull());
    ProcessDeferredCmdLine(project);
}

void ProcessDeferredCmdLine(ICmdLineProject& project)
{
    std::string path;
    // With no file stored, the setting is not a string and the normal start ends here without a
    // log entry.
    if (SettingsTree().GetItemTypeA(kCmdLineItem) != VarID_string || !GetAppValue(kCmdLineItem, VarID_string, &path))
        return;
    WriteLogStr("Processing command line: [" + path + "]");
    const std::string ext = Lower(GetFileExt(path));
    ICmdLineProject* ops = &project;
    // A missing project stops every file type, including patches and plug-ins, which do not use
    // it.
    if (!ops->HasProject() || RefuseWriteOnlyFormat(path, ext))
        return;

    if (ext == "def.xml" || ext == "run")
        OpenForUser(path, [&] { return RunBatchFile(*ops, path); });
    else if (ext == "proj" || ext == "mgf")
        OpenForUser(path, [&] { return ops->OpenProject(path); });
    else if (ext == "patch.txt")
        ApplyPatchFile(path);
    else if (ext == "mmf")
    {
        ops->FreeProject();
        ops->InitProject();
        OpenForUser(path, [&] { return ops->LoadMosaic(path); });
    }
    else if (ext == "dll" || ext == "qel" || ext == "x64.qel")
        InstallPlugin(path);
    else if (ext == "py")
        CallByName("rjPython.LoadScript", "rjPython plugin not found", path);
    else if (ext == "qs" || ext == "qs.txt")
        CallByName("QelScript.RunScriptFile", "'QelScript.RunScriptFile' function not found", path);
    else if (ext == "qgraph")
    {
        CallByName("QelGraph.LoadGraphFile", "QelGraph plugin not found", path);
        // CallByName returns no result, so the window is shown whether or not the graph was
        // loaded. The existence test comes first, and a missing ShowWnd is passed over without a
        // message.
        if (IQelFunc* pShow = FN_QelFuncExists("QelGraph.ShowWnd") ? FN_GetQelFunc("QelGraph.ShowWnd") : nullptr)
            pShow->CallFunction(nullptr, nullptr);
    }
    else if (ext == "qproj")
        OpenForUser(path, [&] { return ops->LoadProjectFile(path); });
    else if (ext == "qmap")
    {
        ops->FreeProject();
        ops->InitProject();
        std::string mapName;
        // The map name is used only after a successful load, which is what fills it in.
        if (OpenForUser(path, [&] { return ops->LoadQMAP(path, mapName); }))
            ShowInView(mapName);
    }
    else if (!ImportHeightfield(*ops, path, ext) && !ImportTextureMap(*ops, path, ext))
        ReportUnknownFile(path, ext);
}
