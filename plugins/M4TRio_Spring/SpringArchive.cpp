// Spring map files: an SD7 archive or SMF file imported through the outside
// archive and SMF plug-ins, and the project exported as an SD7 archive
// through the SMD, SMF and archive plug-ins, all called by registered name.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "SpringPlugin.h"
#include "platform/RegularFile.h"
#include "sdk/CqStr.h"

namespace spring
{
namespace
{
std::string Trimmed(std::string dir)
{
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}

// Folder, name without folder and extension, and extension of a path.
bool SplitPath(const std::string& path, std::string& folder, std::string& stem, std::string& ext)
{
    CqStr dir, title, bare, extension;
    if (!qfile_GetDir(path.c_str(), dir.GetHandle()) || !qfile_TrimDir(path.c_str(), title.GetHandle()) ||
        !title.GetText() || !qfile_TrimExt(title.GetText(), bare.GetHandle()))
        return false;
    (void)qfile_GetExt(path.c_str(), extension.GetHandle()); // a name without an ending leaves it empty
    folder = Trimmed(dir.GetText() ? dir.GetText() : "");
    stem = bare.GetText() ? bare.GetText() : "";
    ext = extension.GetText() ? extension.GetText() : "";
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return true;
}

// Runs a registered function of an outside plug-in with one text argument;
// its bool result (false when it is missing or fails).
bool RunWithPath(const char* function, const std::string& path)
{
    CqFunc func;
    if (!func.GetFunc(function) || !func.SetArgText(0, path.c_str()))
        return false;
    const qelVar hResult = func.Execute();
    bool result = false;
    return hResult && qvar_GetValueEx(hResult, qVarID_bool, &result) && result;
}

// Sets a named text argument of a function, created when its prototype lacks it.
bool SetNamedText(CqFunc& func, const char* name, const std::string& text)
{
    qelVar hItem = func.args.GetItemA(name);
    if (!hItem)
        hItem = func.args.CreateItem(qVarID_string, name);
    return hItem && qstr_SetText(hItem, text.c_str());
}

// A name that can stand between double quotes in an archiver switch or file
// list and stays a single folder name below the import folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\"/\\\r\n") == std::string::npos;
}

// Closes a libarchive reader, then the file it read (which libarchive
// leaves open).
struct ArchiveReader
{
    archive* Handle = archive_read_new();
    int Fd = -1;
    ~ArchiveReader()
    {
        if (Handle)
            archive_read_free(Handle);
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The first entry of the archive that would not land as a plain file or
// folder inside the folder it is extracted into (an absolute name, one that
// climbs out with "..", a link, or any other kind of entry: a FIFO, a
// device), read from the archive's own entry list; false with the reason
// when that list cannot be read, since then nothing tells where the
// archiver would write, or when the archive is itself no regular file.
bool FindUnsafeEntry(const std::string& path, std::string& unsafe, std::string& why, std::string& reason)
{
    ArchiveReader reader;
    if (!reader.Handle)
        return reason = "cannot read the archive '" + path + "'", false;
    archive* a = reader.Handle;
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    const auto failed = [&]
    {
        const char* text = archive_error_string(a);
        reason = "cannot read the archive '" + path + "'" + (text ? std::string(": ") + text : std::string());
        return false;
    };
    std::string refusal;
    reader.Fd = platform::OpenRegularFile(path, refusal);
    if (reader.Fd < 0)
        return reason = refusal.empty() ? "cannot read the archive '" + path + "'" : refusal, false;
    if (archive_read_open_fd(a, reader.Fd, 64 * 1024) != ARCHIVE_OK)
        return failed();
    archive_entry* entry = nullptr;
    for (;;)
    {
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN)
            return failed();
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        if (!name)
            return failed();
        if (!ArchiveEntryStaysInside(name))
            return unsafe = name, why = "lies outside the folder it would be extracted to", true;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK || archive_entry_hardlink(entry))
            return unsafe = name, why = "is a link", true;
        if (type != AE_IFREG && type != AE_IFDIR)
            return unsafe = name, why = "is neither a plain file nor a folder", true;
    }
}

// The first path below `folder` (walked without following links) that
// resolves outside it; empty when everything stays inside.
std::string FindPathLeadingOut(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error)
        return folder.string();
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
    for (; !error && it != end; it.increment(error))
    {
        // A link is followed by its text, so that one leading nowhere is
        // judged by where it points too.
        fs::path path = it->path();
        if (it->is_symlink(error))
        {
            const fs::path link = fs::read_symlink(path, error);
            path = link.is_absolute() ? link : path.parent_path() / link;
        }
        const fs::path resolved = error ? fs::path() : fs::weakly_canonical(path, error);
        if (error)
            return it->path().string();
        const auto [rootEnd, ignored] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
        if (rootEnd != root.end() || resolved == root)
            return it->path().string();
    }
    return error ? folder.string() : std::string();
}
} // namespace

bool ImportSpringMapUI()
{
    const char* op = "ImportSpringMapUI";
    std::string path;
    if (!PickFile(true, "", "Spring Map Files|*.sd7;*.smf|All files (*.*)|*.*|", "sd7", path))
        return true;
    std::string folder, name, ext;
    if (!SplitPath(path, folder, name, ext))
        return Fail(op, "cannot split file name '" + path + "'");
    if (qstr_Lower(ext) == "smf")
    {
        CqFunc import;
        if (!import.GetFunc("Spring.M4TRio_SMF.ImportSMF"))
            return Fail(op, "cannot get function handle for 'Spring.M4TRio_SMF.ImportSmf'");
        if (!import.SetArgText(0, path.c_str()))
            return Fail(op, "cannot set filename text");
        import.Execute();
        return true;
    }
    if (qstr_Lower(ext) != "sd7")
        return Fail(op, "Unsupported file format '" + ext + "'");
    if (!IsPlainName(name))
        return Fail(op, "unsupported archive name '" + name + "'");
    // The archiver takes the archive's path in double quotes too: a quote in
    // its folder would end it early.
    if (path.find('"') != std::string::npos)
        return Fail(op, "file names holding '\"' cannot be extracted ('" + path + "')");
    CqFunc extract;
    if (!extract.GetFunc("7z.Extract"))
        return Fail(op, "cannot find 7zip extract function (is ArcWrap.qel plugin installed?)");
    CqStr temp;
    if (!qapp_GetTempDir(temp) || !temp.GetText())
        return Fail(op, "cannot get the temporary folder");
    // Everything is extracted into a folder of its own below the temporary
    // folder; the maps are looked for only there.
    const std::string target = Trimmed(temp.GetText()) + "/SpringImport/" + name;
    if (target.find('"') != std::string::npos)
        return Fail(op, "unsupported temporary folder '" + target + "'");
    // An entry that is absolute, climbs out with "..", is a link or is no
    // plain file or folder could be written outside that folder, lead out of
    // it, or block whoever reads it: such an archive is refused before the
    // archiver extracts anything.
    std::string unsafe, why, reason;
    if (!FindUnsafeEntry(path, unsafe, why, reason))
        return Fail(op, reason);
    if (!unsafe.empty())
        return Fail(op, "the archive's entry '" + unsafe + "' " + why);
    // The folder starts empty, so that nothing an earlier import left there
    // (a link above all) decides where the files go.
    std::error_code folderError;
    std::filesystem::remove_all(target, folderError);
    if (folderError || !std::filesystem::create_directories(target, folderError))
        return Fail(op, "cannot prepare the folder '" + target + "'");
    if (!SetNamedText(extract, "ArchiveName", path) || !SetNamedText(extract, "Switches", "-o\"" + target + "\""))
        return Fail(op, "Call to ArcWrap extractor failed, badly");
    const qelVar hResult = extract.Execute();
    bool extracted = false;
    if (!hResult)
        return Fail(op, "Call to ArcWrap extractor failed, badly");
    if (!qvar_GetValueEx(hResult, qVarID_bool, &extracted) || !extracted)
        return Fail(op, "Call to ArcWrap extractor failed or was aborted by user.");
    // A link among the extracted files could still lead out of the folder:
    // then nothing of the archive is used, and what it left is removed.
    if (const std::string out = FindPathLeadingOut(target); !out.empty())
    {
        std::filesystem::remove_all(target, folderError);
        return Fail(op, "the extracted file '" + out + "' leads outside the folder '" + target + "'");
    }

    std::string blank = name;
    std::replace(blank.begin(), blank.end(), '_', ' ');
    const std::string smf = target + "/maps/" + name + ".smf", smt = target + "/maps/" + name + ".smt";
    const std::string smfBlank = target + "/maps/" + blank + ".smf", smtBlank = target + "/maps/" + blank + ".smt";
    std::string foundSmf, foundSmt;
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        if (foundSmf.empty())
            foundSmf = qfile_FileExists(smf.c_str()) ? smf : (qfile_FileExists(smfBlank.c_str()) ? smfBlank : "");
        if (foundSmt.empty())
            foundSmt = qfile_FileExists(smt.c_str()) ? smt : (qfile_FileExists(smtBlank.c_str()) ? smtBlank : "");
        if ((!foundSmf.empty() && !foundSmt.empty()) || std::chrono::steady_clock::now() - start >= std::chrono::seconds(10))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (foundSmf.empty())
        return Fail(op, "Cannot find Spring map file at '" + smf + "'");
    if (foundSmt.empty())
        return Fail(op, "Cannot find Spring map file at '" + smt + "'");
    CqFunc import;
    if (!import.GetFunc("Spring.M4TRio_SMF.ImportSMF"))
        Report(op, "cannot get function handle for 'Spring.M4TRio_SMF.ImportSmf' (2)");
    else if (!import.SetArgText(0, foundSmf.c_str()))
        Report(op, "cannot set filename text (2)");
    else
        import.Execute();
    return true;
}

bool ExportAllUI()
{
    const char* op = "ExtExportAllUI";
    bool done = false;
    const qelVar hHF = SpringInputMap(op, "HF", "heightfield", {"The heightfield is not initialised!"}, done);
    if (!hHF)
        return done;
    const int hfW = qmap_GetWidth(hHF), hfH = qmap_GetHeight(hHF);
    if (hfW % 128 != 0 || hfH % 128 != 0)
    {
        SpringNotify("Spring requires that the heightfield size is a multiple of 128 in both X and Y dimensions.\r\n\r\n"
                     "Please use the 'Operations->Heightfield->Resize heightfield' menu option to fix the heightmap "
                     "size,\r\nthen re-calculate all other maps in the project.",
                     kMB_ICONINFORMATION);
        return true;
    }
    const qelVar hTX = SpringInputMap(op, "TX", "texture map", {"The texture map is not initialised!"}, done);
    if (!hTX)
        return done;
    if (qmap_GetWidth(hTX) != 8 * hfW || qmap_GetHeight(hTX) != 8 * hfH)
    {
        SpringNotify("Spring requires that the texture is 8 times larger than the heightfield.\r\n\r\nPlease "
                     "re-calculate the texture with a TX/HF ratio of 8.",
                     kMB_ICONINFORMATION);
        return true;
    }
    const struct
    {
        const char* Map;
        const char* Text;
    } needed[] = {
        {"Spring-Metal", "The Spring metal map is not allocated.\r\n\r\nPlease use the 'Extensions->Spring->Allocate "
                         "Spring maps' menu option."},
        {"Spring-Type", "The Spring type map is not allocated.\r\n\r\nPlease use the 'Extensions->Spring->Allocate "
                        "Spring maps' menu option."},
        {"Spring-MiniMap", "The Spring mini map is not allocated.\r\n\r\nPlease use the "
                           "'Extensions->Spring->Calculate->Texture mini-map' menu option."},
    };
    for (const auto& n : needed)
    {
        qelVar hMap = qproj_GetMap(n.Map);
        if (!hMap || qmap_GetWidth(hMap) == 0)
        {
            SpringNotify(n.Text, kMB_ICONINFORMATION);
            return true;
        }
    }

    std::string proposal;
    if (const char* project = qproj_GetProjectFilename(); project && *project)
    {
        std::string folder, stem, ext;
        if (SplitPath(project, folder, stem, ext))
            proposal = folder + "/" + stem + ".sd7";
    }
    std::string archive;
    if (!PickFile(false, proposal, "Spring Map Files (*.sd7)|*.sd7|All files (*.*)|*.*|", "sd7", archive))
        return true;
    std::string base, name, ext;
    if (!SplitPath(archive, base, name, ext))
        return Fail(op, "cannot split file name '" + archive + "'");
    // The archiver takes its folders in double quotes: a quote in a path
    // would end one early.
    if (archive.find('"') != std::string::npos)
        return Fail(op, "file names holding '\"' cannot be archived ('" + archive + "')");
    const std::string maps = base + "/maps";
    const bool hadMaps = qfile_DirExists(maps.c_str());
    if (!hadMaps && !qfile_CreateDir(maps.c_str()))
        return Fail(op, "cannot create maps directory");
    // A stop before anything was written there (a writer plug-in missing)
    // takes away the folder made for it; the files of a writer stay.
    const auto stop = [&](const char* reason)
    {
        std::error_code ignored;
        if (!hadMaps)
            std::filesystem::remove(maps, ignored); // removes the folder only while it is empty
        return Fail(op, reason);
    };
    // The SMD and SMF writers get their paths as typed arguments, so no
    // character of a path can change what they are asked to do.
    if (!RunWithPath("Spring.M4TRio_SMD.SaveSMD", maps + "/" + name + ".smd"))
        return stop("cannot write SMD file");
    if (!RunWithPath("Spring.M4TRio_SMF.ExportSMF", maps + "/" + name + ".smf"))
        return stop("cannot write SMF/SMT files");
    CqFunc pack;
    if (!pack.GetFunc("7z.Archive"))
        return stop("cannot find 7zip archive function (is ArcWrap.qel plugin installed?)");
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    std::string list;
    for (const char* folder : {"maps", "unittextures", "objects3d", "features"})
        list += std::string(list.empty() ? "" : " ") + "\"" + base + "/" + folder + "\"";
    if (!SetNamedText(pack, "ArchiveName", archive) || !SetNamedText(pack, "FileList", list) ||
        !SetNamedText(pack, "Switches", "-r -ms=off"))
        return Fail(op, "Call to ArcWrap archiver failed, badly");
    const qelVar hResult = pack.Execute();
    bool packed = false;
    if (!hResult)
        return Fail(op, "Call to ArcWrap archiver failed, badly");
    if (!qvar_GetValueEx(hResult, qVarID_bool, &packed) || !packed)
        return Fail(op, "Call to ArcWrap archiver failed or was aborted by user.");
    SetOpFlag("Spring_ExportOK", true);
    SpringShow("Spring map saved OK!", kMB_ICONINFORMATION);
    return true;
}
} // namespace spring
