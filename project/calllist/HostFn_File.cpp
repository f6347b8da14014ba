// The named host functions of the families "file" and "system": XML
// variable files, path arithmetic, existence tests, folders, file search,
// copying, the open and save dialogs, the tick count and a sleep.
#include "project/calllist/HostFn_File.h"

#include <cctype>
#include <system_error>
#include <vector>

#include "app/FileSearch.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "platform/Time.h"
#include "project/calllist/HostFnSeams.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/M4TRxml.h"

namespace fs = std::filesystem;

// --- Copying ----------------------------------------------------------------------------

fs::copy_options HostFn_CopyOptions(unsigned flags, bool folder)
{
    // Masked again although HostFn_CopyFiles masks as well, because this function is public and
    // can be called with raw plug-in flags. Masking twice changes nothing.
    flags = HostFn_CopyFlagMask(flags);
    fs::copy_options options = fs::copy_options::none;
    // Without this option std::filesystem reports an error when a target file already exists, so
    // files met inside a copied folder are also kept unless FILECOPY_NOCONFIRMATION is given.
    if (flags & FILECOPY_NOCONFIRMATION)
        options |= fs::copy_options::overwrite_existing;
    // Only folders get the recursive option. With flags 0x10 a file yields overwrite_existing
    // alone, while a folder yields overwrite_existing plus recursive.
    if (folder && !(flags & FILECOPY_NORECURSION))
        options |= fs::copy_options::recursive;
    return options;
}

namespace
{
// Shell wildcards, compared without regard to case as the shell does.
bool WildcardMatch(const char* pattern, const char* name)
{
    // Pattern and name advance together, one character each, until a star hands the rest to a
    // recursive call. Tracing "*.TXT" against "a.txt": the tail "a.txt" fails at the dot, then the
    // tail ".txt" matches letter by letter.
    for (; *pattern; ++pattern, ++name)
    {
        if (*pattern == '*')
        {
            // A star may stand for nothing, so the whole remaining name is tried first, then ever
            // shorter tails.
            for (const char* rest = name;; ++rest)
            {
                if (WildcardMatch(pattern + 1, rest))
                    return true;
                // Tested after the attempt, not before, so that the empty tail is tried too; that
                // is how "a*" matches "a".
                if (!*rest)
                    return false;
            }
        }
        // A question mark needs a real character: "a?" does not match "a". This check also keeps
        // the comparison below from running past the end of the name.
        if (!*name)
            return false;
        // The casts matter: std::tolower is undefined for negative values other than EOF, which a
        // signed char gives for bytes above 127.
        if (*pattern != '?' &&
            std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    // The pattern is used up, so the name must be too; "a" does not match "ab". Dots are ordinary
    // characters here, so "*.*" takes only names that contain one.
    return !*name;
}

// Turns backslashes into slashes, so that "maps\a.bin" splits into folder and file name also on
// platforms where a backslash is an ordinary character. The text is taken by value, which leaves
// the caller's string as it was.
fs::path ToPath(std::string text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return fs::path(text);
}

void LogCopyFailure(const fs::path& src, const fs::path& dst, const std::error_code& ec)
{
    WriteLogStr("file.Copy - cannot copy '" + src.string() + "' to '" + dst.string() + "' (" + ec.message() + ")");
}
} // namespace

// Works in three stages: gather the sources, settle the destination folder, then copy one source
// after the other. Gathering comes first so that a missing source or a pattern without a match
// ends the call before any folder is created.
bool HostFn_CopyFiles(const std::string& src, const std::string& dst, unsigned flags)
{
    flags = HostFn_CopyFlagMask(flags);
    // Empty paths are refused here; the dst.back() calls further down rely on it.
    if (src.empty() || dst.empty())
        return false;
    const fs::path source = ToPath(src);
    const std::string pattern = source.filename().string();
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    std::error_code ec;
    // The full list is built before anything is copied, so files that the copy itself adds to the
    // searched folder cannot turn up as new sources.
    std::vector<fs::path> sources;
    if (wildcard)
    {
        // A bare pattern such as "*.bin" has no parent path, so the current folder is searched.
        const fs::path folder = source.has_parent_path() ? source.parent_path() : fs::path(".");
        // The error_code overloads keep a folder that cannot be opened or read from throwing.
        // Either failure ends the loop, and the check after it then fails the call.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        {
            // FILECOPY_FILESONLY is consulted for patterns alone; a folder named outright is
            // copied even when the bit is set.
            if ((flags & FILECOPY_FILESONLY) && it->is_directory(ec))
                continue;
            if (WildcardMatch(pattern.c_str(), it->path().filename().string().c_str()))
                sources.push_back(it->path());
        }
        // A listing that broke off part way counts as a failure even when some names had already
        // matched, so no partial set is copied.
        if (ec || sources.empty())
            return false;
    }
    else
    {
        if (!fs::exists(source, ec))
            return false;
        sources.push_back(source);
    }

    const fs::path dest = ToPath(dst);
    // Decides whether dst is a folder to copy into or the name of the copy itself. The raw text is
    // checked for a trailing separator, so "out/" means a folder even if it does not exist yet,
    // while a missing "out" becomes the name of the single copied item.
    const bool intoFolder = wildcard || sources.size() > 1 || fs::is_directory(dest, ec) || dst.back() == '/' ||
                            dst.back() == '\\';
    // The folder that has to exist before copying: dst itself, or its parent. For dst "new/b.txt"
    // that is "new"; for a plain "b.txt" it is empty, meaning the current folder, and the check
    // below is skipped.
    const fs::path folder = intoFolder ? dest : dest.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
    {
        // A missing folder ends the call before the first copy unless FILECOPY_NOCONFIRMMKDIR is
        // set. create_directories can make missing parents as well.
        if (!(flags & FILECOPY_NOCONFIRMMKDIR) || !fs::create_directories(folder, ec) || ec)
            return false;
    }
    // One failed source does not stop the others. The result turns false, and copies already made
    // stay in place.
    bool ok = true;
    for (const fs::path& from : sources)
    {
        // Copying "maps/a.bin" into "out" gives "out/a.bin"; when dst names the copy itself, dst
        // is used unchanged.
        const fs::path to = intoFolder ? dest / from.filename() : dest;
        // Decides two things below. A folder skips the test for an existing target, since it may
        // be merged into one that is already there, and it can receive the recursive option. Files
        // inside it are then checked by fs::copy through its options.
        const bool isFolder = fs::is_directory(from, ec);
        // Without the confirmation bit an existing file is kept: nobody is
        // asked, and nothing is replaced unasked.
        if (!isFolder && fs::exists(to, ec) && !(flags & FILECOPY_NOCONFIRMATION))
        {
            WriteLogStr("file.Copy - '" + to.string() + "' exists; not replaced");
            ok = false;
            continue;
        }
        // The queries above share ec, so it is reset to make the test after the copy speak of the
        // copy alone.
        ec.clear();
        // The options are worked out for each source, because one pattern can match files and
        // folders together.
        fs::copy(from, to, HostFn_CopyOptions(flags, isFolder), ec);
        if (ec)
        {
            LogCopyFailure(from, to, ec);
            ok = false;
        }
    }
    return ok;
}

namespace
{
// --- XML variable files -------------------------------------------------------------------

// The list argument of the XML functions: item 1, a handle to a variable list.
bool XmlListArg(CHostFnFrame& f, CVar*& pListVar, const char* notListReason)
{
    // The checks build on each other: the argument must be readable, then non-null, and only then
    // may IsType be called on it. The caller passes the text for a wrong type because Load and
    // Save word it differently.
    if (!f.Arg(1, pListVar, "cannot get data list var"))
        return false;
    if (!pListVar)
        return f.Fail("invalid data list var");
    if (!pListVar->IsType(VarID_varlist))
        return f.Fail(notListReason);
    return true;
}

// Fills the caller's own list, so the loaded data comes back through argument 1 while the rval
// carries the reader's result. Unlike file.FindFile, this function does not empty the list itself
// before the read.
bool qelfunc_file_LoadXML(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("file.XML.Load", pRval, pArgs);
    std::string file;
    CVar* pListVar = nullptr;
    if (!f.Enter() || !f.Arg(0, file) || !XmlListArg(f, pListVar, "cannot retrieve data list"))
        return false;
    CVarList* pList = pListVar->GetList();
    if (!pList)
        return f.Fail("invalid data list handle");
    return f.Set(M4TRxml_ReadFile(file.c_str(), pList, M4TRXML_LOG_STEPS));
}

// Hands the variable itself to the writer, not the list inside it, so the GetList step of the load
// function is not needed here.
bool qelfunc_file_SaveXML(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("file.XML.Save", pRval, pArgs);
    std::string file;
    CVar* pListVar = nullptr;
    if (!f.Enter() || !f.Arg(0, file) || !XmlListArg(f, pListVar, "invalid data list type"))
        return false;
    return f.Set(M4TRxml_WriteFile(file.c_str(), pListVar));
}

// --- Search and path arithmetic -----------------------------------------------------------

bool qelfunc_file_FindFile(CVar* pRval, CVar* pArgs)
{
    // The matches come back through the list in argument 3, and the rval only tells whether there
    // were any. The handle is fully checked before the list is emptied, so a call that fails on
    // its arguments leaves the old results in place.
    CHostFnFrame f("file.FindFile", pRval, pArgs);
    std::string root;
    std::string pattern;
    uint32_t flags = 0;
    CVar* pResult = nullptr;
    if (!f.Enter() || !f.Arg(0, root) || !f.Arg(1, pattern) || !f.Arg(2, flags) || !f.Arg(3, pResult))
        return false;
    if (!pResult)
        return f.Fail("invalid handle to hResultList arg");
    if (!pResult->IsType(VarID_varlist))
        return f.Fail("cannot retrieve hResultList data");
    CVarList* pList = pResult->GetList();
    if (!pList)
        return f.Fail("invalid hResultList data");
    // Emptied first, so a search without a match leaves no old results.
    pList->DeleteAll();
    // The count is reduced to a flag: 3 matches give true, 0 gives false.
    return f.Set(FindFile(root, pattern, flags, *pList) > 0);
}

// The one-string functions: a path in, a text or a flag out.
template <typename Op>
bool PathFunction(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    // Shared body of the path functions with one argument. The type that op returns decides what
    // Set receives, so the same template serves both text and yes/no results.
    CHostFnFrame f(name, pRval, pArgs);
    std::string path;
    if (!f.Enter() || !f.Arg(0, path))
        return false;
    return f.Set(op(path));
}

// Takes two arguments, the file first and then the folder to strip from it, so it cannot go
// through PathFunction.
bool qelfunc_file_StripDefaultPath(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("file.TrimPath", pRval, pArgs);
    std::string file;
    std::string folder;
    if (!f.Enter() || !f.Arg(0, file) || !f.Arg(1, folder))
        return false;
    return f.Set(StripDirPrefix(file, folder));
}

bool qelfunc_file_IsAbsolutePath(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.IsAbsolutePath", pRval, pArgs, [](const std::string& p) { return IsAbsolutePath(p); });
}

bool qelfunc_file_StripEllipses(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.TrimEllipses", pRval, pArgs, [](const std::string& p) { return ResolvePathDots(p); });
}

bool qelfunc_file_GetDir(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.GetDir", pRval, pArgs, [](const std::string& p) { return GetFileDir(p); });
}

bool qelfunc_file_GetExt(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.GetExt", pRval, pArgs, [](const std::string& p) { return GetFileExt(p); });
}

bool qelfunc_file_StripDir(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.TrimDir", pRval, pArgs, [](const std::string& p) { return GetFileName(p); });
}

bool qelfunc_file_StripExt(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.TrimExt", pRval, pArgs, [](const std::string& p) { return StripFileExt(p); });
}

bool qelfunc_file_FileExists(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.FileExists", pRval, pArgs, [](const std::string& p) { return myPathFileExists(p); });
}

bool qelfunc_file_DirExists(CVar* pRval, CVar* pArgs)
{
    return PathFunction("file.DirExists", pRval, pArgs, [](const std::string& p) { return myPathIsDir(p); });
}

// --- Folders --------------------------------------------------------------------------------

// The folder functions succeed as calls whatever the folder operation did;
// the rval tells. DeleteDir refuses "/", an empty path and paths that
// resolve to "/" or the home folder.
template <typename Op>
bool FolderFunction(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    // Enter is given false as the default rval here, unlike in PathFunction.
    CHostFnFrame f(name, pRval, pArgs);
    std::string folder;
    if (!f.Enter(false) || !f.Arg(0, folder))
        return false;
    // The cast fixes the type of the rval as bool, whatever type the folder operation returns.
    return f.Set(static_cast<bool>(op(folder)));
}

bool qelfunc_file_CreateDir(CVar* pRval, CVar* pArgs)
{
    return FolderFunction("file.CreateDir", pRval, pArgs, [](const std::string& d) { return CreateDir(d); });
}

bool qelfunc_file_DeleteDir(CVar* pRval, CVar* pArgs)
{
    return FolderFunction("file.DeleteDir", pRval, pArgs, [](const std::string& d) { return DeleteDir(d); });
}

// Runs the same operation as file.CreateDir. Only the registered name and the row differ: the
// system.dir rows carry no text of their own for a bad argument.
bool qelfunc_system_CreateDir(CVar* pRval, CVar* pArgs)
{
    return FolderFunction("system.dir.Create", pRval, pArgs, [](const std::string& d) { return CreateDir(d); });
}

bool qelfunc_system_DeleteDir(CVar* pRval, CVar* pArgs)
{
    return FolderFunction("system.dir.Delete", pRval, pArgs, [](const std::string& d) { return DeleteDir(d); });
}

// Flags go on as the plug-in passed them, since HostFn_CopyFiles does the masking. A failed copy
// is told through the rval, like the result of a folder function.
bool qelfunc_file_Copy(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("file.Copy", pRval, pArgs);
    std::string src;
    std::string dst;
    uint32_t flags = 0;
    if (!f.Enter() || !f.Arg(0, src) || !f.Arg(1, dst) || !f.Arg(2, flags))
        return false;
    return f.Set(HostFn_CopyFiles(src, dst, flags));
}

// --- Dialogs --------------------------------------------------------------------------------

bool FileDialog(const char* name, CVar* pRval, CVar* pArgs, bool open)
{
    CHostFnFrame f(name, pRval, pArgs);
    std::string ext;
    std::string start;
    std::string filter;
    // The empty string given to Enter is the answer for a cancelled dialog, which is why the
    // cancel path below can return without calling Set.
    if (!f.Enter(std::string()) || !f.Arg(0, ext) || !f.Arg(1, start) || !f.Arg(2, filter))
        return false;
    // The filter text is made of a label and a pattern, each closed by a bar. An empty filter is
    // replaced, so the dialog receives at least one entry.
    if (filter.empty())
        filter = "All files (*.*)|*.*|";
    std::string path;
    if (!ProjectShell().FileDialog(open, ext, start, filter, path))
        return true; // cancelled: the rval stays empty
    return f.Set(path);
}

bool qelfunc_file_OpenDlg(CVar* pRval, CVar* pArgs)
{
    return FileDialog("file.OpenDlg", pRval, pArgs, true);
}

bool qelfunc_file_SaveDlg(CVar* pRval, CVar* pArgs)
{
    return FileDialog("file.SaveDlg", pRval, pArgs, false);
}

// --- System ---------------------------------------------------------------------------------

bool qelfunc_system_GetTickCount(CVar* pRval, CVar* pArgs)
{
    // There are no arguments, so only the rval is checked. The value is passed on as 32 bits and
    // can wrap; unsigned subtraction still gives the right interval across one wrap, as 0x10 minus
    // 0xFFFFFFF0 is 0x20.
    CHostFnFrame f("system.time.GetTickCount", pRval, pArgs);
    return f.CheckRval() && f.Set(static_cast<uint32_t>(platform::GetTickCount()));
}

bool qelfunc_system_Sleep(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("system.time.Sleep", pRval, pArgs);
    uint32_t ms = 0;
    if (!f.Enter() || !f.Arg(0, ms))
        return false;
    // Zero returns at once and does not reach the platform call. No rval is written in this
    // function, so its row has no SetText.
    if (ms > 0)
        platform::Sleep(ms);
    return true;
}

constexpr HostFnArgsTexts kFile = kArgListVariable;
constexpr const char* kRvalue = "cannot set rvalue";

// Each Name must stay equal to the string the function gives its CHostFnFrame. ArgReasons goes by
// argument index: in file.FindFile the nullptr in third place belongs to the flags, argument 2.
// Designated initialisers have to follow the order in which HostFnRow declares its fields.
const HostFnRow kRows[] = {
    {.Name = "file.XML.Save", .Fn = qelfunc_file_SaveXML, .Impl = "qelfunc_file_SaveXML", .List = kArgHandle,
     .SetText = "cannot set rval"},
    {.Name = "file.XML.Load", .Fn = qelfunc_file_LoadXML, .Impl = "qelfunc_file_LoadXML", .List = kArgHandle,
     .SetText = "cannot set rval"},
    {.Name = "file.TrimPath", .Fn = qelfunc_file_StripDefaultPath, .Impl = "qelfunc_file_StripDefaultPath",
     .List = kFile, .SetText = kRvalue, .Args = ArgReasons("cannot retrieve filename", "cannot retrieve default path")},
    {.Name = "file.IsAbsolutePath", .Fn = qelfunc_file_IsAbsolutePath, .Impl = "qelfunc_file_IsAbsolutePath",
     .List = kFile, .SetText = kRvalue, .Args = ArgReasons("cannot retrieve filename")},
    {.Name = "file.FindFile", .Fn = qelfunc_file_FindFile, .Impl = "qelfunc_file_FindFile", .List = kFile,
     .SetText = "cannot set rval",
     .Args = ArgReasons("cannot retrieve root dir", "cannot retrieve file name", nullptr,
                        "cannot retrieve hResultList arg")},
    {.Name = "file.GetDir", .Fn = qelfunc_file_GetDir, .Impl = "qelfunc_file_GetDir", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve arg0")},
    {.Name = "file.GetExt", .Fn = qelfunc_file_GetExt, .Impl = "qelfunc_file_GetExt", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve arg0")},
    {.Name = "file.TrimDir", .Fn = qelfunc_file_StripDir, .Impl = "qelfunc_file_StripDir", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve arg0")},
    {.Name = "file.TrimExt", .Fn = qelfunc_file_StripExt, .Impl = "qelfunc_file_StripExt", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve arg0")},
    {.Name = "file.TrimEllipses", .Fn = qelfunc_file_StripEllipses, .Impl = "qelfunc_file_StripEllipses",
     .List = kFile, .SetText = kRvalue, .Args = ArgReasons("cannot retrieve arg0")},
    {.Name = "file.CreateDir", .Fn = qelfunc_file_CreateDir, .Impl = "qelfunc_file_CreateDir",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle,
     .Args = ArgReasons("cannot get arg value")},
    {.Name = "file.DeleteDir", .Fn = qelfunc_file_DeleteDir, .Impl = "qelfunc_file_DeleteDir",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle,
     .Args = ArgReasons("cannot get arg value")},
    {.Name = "file.FileExists", .Fn = qelfunc_file_FileExists, .Impl = "qelfunc_file_FileExists", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve filename")},
    {.Name = "file.DirExists", .Fn = qelfunc_file_DirExists, .Impl = "qelfunc_file_DirExists", .List = kFile,
     .SetText = kRvalue, .Args = ArgReasons("cannot retrieve dir name")},
    // Reports nothing at all: every failed check fails silently.
    {.Name = "file.Copy", .Fn = qelfunc_file_Copy, .Impl = "qelfunc_file_Copy", .RvalNullText = kSilent,
     .List = kArgsAllSilent, .Args = ArgReasons(kSilent, kSilent, kSilent)},
    {.Name = "file.SaveDlg", .Fn = qelfunc_file_SaveDlg, .Impl = "qelfunc_file_SaveDlg", .Style = RvalStyle::Early,
     .RvalText = kRvalue, .List = kFile, .SetText = kRvalue,
     .Args = ArgReasons("cannot retrieve default extension arg", "cannot retrieve default filename",
                 "cannot retrieve filter string")},
    {.Name = "file.OpenDlg", .Fn = qelfunc_file_OpenDlg, .Impl = "qelfunc_file_OpenDlg", .Style = RvalStyle::Early,
     .RvalText = kRvalue, .List = kFile, .SetText = kRvalue,
     .Args = ArgReasons("cannot retrieve default extension arg", "cannot retrieve default filename",
                 "cannot retrieve filter string")},
    {.Name = "system.dir.Create", .Fn = qelfunc_system_CreateDir, .Impl = "qelfunc_system_CreateDir",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "system.dir.Delete", .Fn = qelfunc_system_DeleteDir, .Impl = "qelfunc_system_DeleteDir",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "system.time.GetTickCount", .Fn = qelfunc_system_GetTickCount, .Impl = "qelfunc_system_GetTickCount",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "system.time.Sleep", .Fn = qelfunc_system_Sleep, .Impl = "qelfunc_system_Sleep", .List = kArgHandle},
};
} // namespace

// The span refers to a constant array with static storage, so callers may keep it for the life of
// the program.
std::span<const HostFnRow> HostFn_FileRows()
{
    return kRows;
}
