// Small stand-ins for the outside plug-ins that the Spring plug-in calls by
// name (the SMF and SMD writers and the archiver, which offers only its
// "7z.Extract" and "7z.Archive"). Each call is recorded as one line in the
// shared string list "SpringFakes.Calls"; the writers make the files they
// are asked for, and the extractor writes the archive's entries (libarchive)
// below the -o folder as a careless archiver would, even where a name climbs
// out of it or a link leads out. Where the shared string
// "SpringFakes.ExtractInstead" names another archive, that one is extracted:
// an archive changed between its listing and its extraction.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/qelSDK.h"

namespace
{
void Record(const std::string& line)
{
    qelVar hCalls = qvar_GetSharedVar("SpringFakes.Calls");
    if (!hCalls)
        hCalls = qvar_CreateShared(qVarID_varlist, "SpringFakes.Calls");
    if (qelVar hItem = hCalls ? qlist_CreateItem(hCalls, qVarID_string, nullptr) : nullptr)
        (void)qstr_SetText(hItem, line.c_str());
}

std::string Arg(qelVar hArgs, int index)
{
    qelVar hItem = hArgs ? qlist_GetItemI(hArgs, index) : nullptr;
    const char* text = hItem ? qstr_GetText(hItem) : nullptr;
    return text ? text : "";
}

std::string Named(qelVar hArgs, const char* name)
{
    qelVar hItem = hArgs ? qlist_GetItemA(hArgs, name) : nullptr;
    const char* text = hItem ? qstr_GetText(hItem) : nullptr;
    return text ? text : "";
}

bool Answer(qelVar hRval, bool value)
{
    return hRval && qvar_SetValueEx(hRval, qVarID_bool, &value);
}

void Touch(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "fake\n";
}

// Writes every entry of the archive below the folder, as its name says;
// false when the archive cannot be read.
bool ExtractNaively(const std::string& path, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    archive* a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    bool ok = archive_read_open_filename(a, path.c_str(), 16384) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while (ok && (status = archive_read_next_header(a, &entry)) == ARCHIVE_OK)
    {
        const std::string name = archive_entry_pathname(entry);
        const fs::path target = name[0] == '/' ? fs::path(name) : folder / name;
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
        if (archive_entry_filetype(entry) == AE_IFDIR)
            fs::create_directories(target, ignored);
        else if (archive_entry_filetype(entry) == AE_IFLNK)
            fs::create_symlink(archive_entry_symlink(entry), target, ignored);
        else
        {
            std::ofstream out(target, std::ios::binary);
            char buffer[4096];
            for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;)
                out.write(buffer, n);
        }
    }
    ok = ok && status == ARCHIVE_EOF;
    archive_read_free(a);
    return ok;
}

std::string SharedText(const char* name)
{
    qelVar hVar = qvar_GetSharedVar(name);
    const char* text = hVar ? qstr_GetText(hVar) : nullptr;
    return text ? text : "";
}
} // namespace

extern "C"
{
    const char* qelGetApiVersion(void)
    {
        return "2.9.5";
    }

    bool qelInitPlugin(void)
    {
        CqList one;
        (void)one.CreateItem(qVarID_string, "FileName");
        (void)qfunc_Load("Spring.M4TRio_SMF.ImportSMF", "FakeImportSMF", qVarID_bool, one.GetHandle());
        (void)qfunc_Load("Spring.M4TRio_SMF.ExportSMF", "FakeExportSMF", qVarID_bool, one.GetHandle());
        (void)qfunc_Load("Spring.M4TRio_SMD.SaveSMD", "FakeSaveSMD", qVarID_bool, one.GetHandle());
        CqList extract;
        (void)extract.CreateItem(qVarID_string, "ArchiveName");
        (void)extract.CreateItem(qVarID_string, "Switches");
        (void)qfunc_Load("7z.Extract", "FakeExtract", qVarID_bool, extract.GetHandle());
        CqList archive;
        (void)archive.CreateItem(qVarID_string, "ArchiveName");
        (void)archive.CreateItem(qVarID_string, "FileList");
        (void)archive.CreateItem(qVarID_string, "Switches");
        (void)qfunc_Load("7z.Archive", "FakeArchive", qVarID_bool, archive.GetHandle());
        return true;
    }

    QEL_EXPORT bool FakeImportSMF(qelVar hRval, qelVar hArgs)
    {
        Record("ImportSMF " + Arg(hArgs, 0));
        return Answer(hRval, true);
    }

    QEL_EXPORT bool FakeExportSMF(qelVar hRval, qelVar hArgs)
    {
        const std::string path = Arg(hArgs, 0);
        Record("ExportSMF " + path);
        Touch(path);
        Touch(path.substr(0, path.size() - 4) + ".smt");
        return Answer(hRval, true);
    }

    QEL_EXPORT bool FakeSaveSMD(qelVar hRval, qelVar hArgs)
    {
        const std::string path = Arg(hArgs, 0);
        Record("SaveSMD " + path);
        Touch(path);
        return Answer(hRval, true);
    }

    QEL_EXPORT bool FakeExtract(qelVar hRval, qelVar hArgs)
    {
        const std::string archive = Named(hArgs, "ArchiveName"), switches = Named(hArgs, "Switches");
        Record("Extract " + archive + " " + switches);
        // -o"<folder>"
        if (switches.size() < 4 || switches.compare(0, 3, "-o\"") != 0 || switches.back() != '"')
            return Answer(hRval, false);
        const std::string folder = switches.substr(3, switches.size() - 4);
        const std::string instead = SharedText("SpringFakes.ExtractInstead");
        return Answer(hRval, ExtractNaively(instead.empty() ? archive : instead, folder));
    }

    QEL_EXPORT bool FakeArchive(qelVar hRval, qelVar hArgs)
    {
        const std::string archive = Named(hArgs, "ArchiveName");
        Record("Archive " + archive + " | " + Named(hArgs, "FileList") + " | " + Named(hArgs, "Switches"));
        std::ofstream(archive) << Named(hArgs, "FileList") << "\n";
        return Answer(hRval, true);
    }
} // extern "C"
