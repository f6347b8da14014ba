// Small stand-ins for the outside plug-ins that the Spring plug-in calls by
// name (the SMF and SMD writers and the archiver). Each call is recorded as
// one line in the shared string list "SpringFakes.Calls"; the writers make
// the files they are asked for, and the fake extractor makes the files that
// the "archive" (a text file of paths, one a line) lists below the -o folder
// as a careless archiver would, even where a path climbs out of it; a line
// "<path> -> <target>" is a symbolic link. The lister gives those paths.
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

// The archive's lines: each entry's path, and the target of a link.
struct Entry
{
    std::string Path;
    std::string LinkTarget;
};
std::vector<Entry> Entries(const std::string& archive)
{
    std::vector<Entry> entries;
    std::ifstream in(archive);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            entries.push_back({line, ""});
        else
            entries.push_back({line.substr(0, arrow), line.substr(arrow + 4)});
    }
    return entries;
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
        CqList list;
        (void)list.CreateItem(qVarID_string, "ArchiveName");
        (void)qfunc_Load("7z.List", "FakeList", qVarID_varlist, list.GetHandle());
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
        for (const Entry& entry : Entries(archive))
        {
            const std::string path = entry.Path[0] == '/' ? entry.Path : folder + "/" + entry.Path;
            if (entry.LinkTarget.empty())
                Touch(path);
            else
            {
                std::error_code ignored;
                std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
                std::filesystem::create_symlink(entry.LinkTarget, path, ignored);
            }
        }
        return Answer(hRval, true);
    }

    QEL_EXPORT bool FakeList(qelVar hRval, qelVar hArgs)
    {
        const std::string archive = Named(hArgs, "ArchiveName");
        Record("List " + archive);
        for (const Entry& entry : Entries(archive))
            if (qelVar hItem = qlist_CreateItem(hRval, qVarID_string, nullptr))
                (void)qstr_SetText(hItem, entry.Path.c_str());
        return true;
    }

    QEL_EXPORT bool FakeArchive(qelVar hRval, qelVar hArgs)
    {
        const std::string archive = Named(hArgs, "ArchiveName");
        Record("Archive " + archive + " | " + Named(hArgs, "FileList") + " | " + Named(hArgs, "Switches"));
        std::ofstream(archive) << Named(hArgs, "FileList") << "\n";
        return Answer(hRval, true);
    }
} // extern "C"
