/*
 * Fills the batch queue and applies patch files, both in the settings tree. LoadBatchFile chooses
 * by extension: a run file goes to LoadRUN, which appends an entry per map it names, and a def.xml
 * file becomes a single entry. A patch is first parsed and tried on a copy by
 * M4TRio_ReadPatchFile, which hands back the checked lines, and then run on the real settings by
 * M4TRio_ApplyPatch. Between the two, M4TRio_DescribePatch can turn the lines into text.
 * ApplyPatchLine serves both passes, so the check and the real run follow the same rules.
 */
#include "app/BatchFiles.h"

#include <atomic>
#include <filesystem>
#include <vector>

#include "app/CBatchDef.h"
#include "base/FileTokens.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/RegularFile.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{

bool ReadVarFile(const std::string& path, CVarList& out)
{
    return M4TRxml_ReadFile(path.c_str(), &out, 0);
}

// A path that a batch file names relative to its own folder. The result must
// stay inside that folder; empty when it would leave it.
std::string JoinInside(const std::string& dir, std::string relative)
{
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    fs::path base = fs::path(dir.empty() ? "." : dir).lexically_normal();
    fs::path joined = (base / relative).lexically_normal();
    // For the folder /jobs, maps/a.def.xml gives /jobs/maps/a.def.xml, while ../a.def.xml gives a
    // rel that begins with .. and is refused. Whole components are compared, so a folder named
    // ..maps passes. rel is empty when no relative path exists, as between a relative folder and
    // an absolute path.
    fs::path rel = joined.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
        return {};
    return joined.string();
}

CVarList* GetBatchList()
{
    // Creates the list when the settings tree has none. The tree keeps ownership, and the pointer
    // serves until ClearBatchList deletes the item.
    void* data = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "BatchList", &data))
        return nullptr;
    return static_cast<CVarList*>(data);
}

// Appends a new entry; null (reported by the list) when it cannot be made.
CBatchDef* AppendBatchDef(CVarList& list, CVar** ppVar)
{
    CVar* var = nullptr;
    void* data = nullptr;
    if (!list.Create(VarID_BatchDef, nullptr, &var) || !var || !var->GetData(&data))
        return nullptr;
    *ppVar = var;
    return static_cast<CBatchDef*>(data);
}

void DropEntry(CVarList& list, CVar* var)
{
    // Deletion works by position, so the index is looked up at this moment; a variable that is not
    // in the list is ignored.
    int index = list.GetItemIndex(var);
    if (index >= 0)
        list.DeleteItemI(index);
}

// Copies the list "Settings" of a map definition into the entry.
enum class DefResult
{
    Ok,
    LoadFailed,
    NoSettings,
    CopyFailed
};
DefResult ReadMapDefinition(const std::string& path, CBatchDef& entry)
{
    CVarList temp;
    if (!ReadVarFile(path, temp))
        return DefResult::LoadFailed;
    void* data = nullptr;
    if (!temp.GetItemDataA("Settings", VarID_varlist, &data) || !data)
        return DefResult::NoSettings;
    // temp and everything in it ends with this function, so the settings are copied into the entry
    // and not pointed to.
    if (!entry.Settings.CopyList(static_cast<CVarList*>(data)))
        return DefResult::CopyFailed;
    return DefResult::Ok;
}

// Splits a patch line into arguments: blanks separate, double quotes group,
// empty arguments are dropped.
std::vector<std::string> SplitPatchArgs(const std::string& line)
{
    // The line set A.B string "two words" gives four arguments. Quotes are removed and may stand
    // inside an argument: a"b c"d becomes ab cd. An unclosed quote runs to the end of the line,
    // and a tab does not separate.
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false;
    for (char c : line)
    {
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
        {
            if (!cur.empty())
                args.push_back(cur);
            cur.clear();
        }
        else
            cur += c;
    }
    if (!cur.empty())
        args.push_back(cur);
    return args;
}

// Applies one patch line to root; false stops the file. Quiet leaves the
// reports to the check that ran the same line before.
bool ApplyPatchLine(CVarList& root, const std::vector<std::string>& args, bool quiet)
{
    const char* prefix = "M4TRio_LoadPatchFile error:\r\n - ";
    const auto report = [&](const char* reason) {
        if (!quiet)
            ReportError(std::string(prefix) + reason);
        return false;
    };
    // The caller must pass at least two arguments; M4TRio_ReadPatchFile drops shorter lines.
    const std::string& op = args[0];
    const std::string& path = args[1];
    if (EqualNoCase(op, "set"))
    {
        VarID id = args.size() > 2 ? VARFAC_VarTypeInt(args[2].c_str(), false) : VarID_none;
        if (id == VarID_none)
            return report("unrecognised var type");
        CVar* var = nullptr;
        if (!root.GetOrCreateEx(id, path.c_str(), &var) || !var || !var->IsType(id))
            return report("can niether get nor create variable");
        // The value is optional: with three arguments the variable is created or kept and no
        // content is written.
        if (args.size() > 3 && !VARFAC_StrToData(var, args[3].c_str()))
            return report("cannot interpret data string");
        return true;
    }
    if (EqualNoCase(op, "del"))
    {
        // Deleting a variable that does not exist counts as success, so a patch with del lines can
        // be applied again.
        if (!root.ItemExistsA(path.c_str()))
        {
            if (!quiet)
                WriteLogStr(std::string(prefix) + "variable not found");
            return true;
        }
        if (!root.DeleteItemA(path.c_str()))
        {
            if (!quiet)
                WriteLogStr(std::string(prefix) + "cannot delete variable");
            return false;
        }
        return true;
    }
    if (!quiet)
        WriteLogStr(std::string(prefix) + "unrecognised patch operation");
    return false;
}

// The first name of a dotted path.
std::string TopName(const std::string& path)
{
    // Without a dot, find returns npos and substr keeps the whole path: Local.UI.View and Local
    // both give Local.
    return path.substr(0, path.find('.'));
}
} // namespace

// Reads keys and values in file order. Map definition opens a new entry, the keys after it fill
// that entry until the next one, and unknown keys are ignored. A failure part way returns false
// but leaves the entries finished before the current one in the queue.
bool LoadRUN(const std::string& path)
{
    const std::string prefix = "LoadRUN error\r\n - ";
    std::string refusal;
    const platform::ReadFilePtr file = platform::OpenRegularFileStream(path, refusal);
    if (!file)
    {
        ReportError("LoadRUN error\n - " + (refusal.empty() ? "cannot open '" + path + "'" : refusal));
        return false;
    }
    CVarList* batchList = GetBatchList();
    if (!batchList)
    {
        ReportError(prefix + "cannot get batch list");
        return false;
    }
    const std::string runDir = GetFileDir(path);
    CBatchDef* entry = nullptr;
    CVar* entryVar = nullptr;
    // Ends reading: the entry being read is not queued.
    auto fail = [&](const std::string& reason) {
        ReportError(prefix + reason);
        if (entryVar)
            DropEntry(*batchList, entryVar);
        return false;
    };
    std::string key, value;
    while (M4TRio_fread_delim(file.get(), key, ":\n\r", 3) > 0)
    {
        if (EqualNoCase(key, "Map definition"))
        {
            M4TRio_fread_str(file.get(), value);
            entry = AppendBatchDef(*batchList, &entryVar);
            if (!entry)
                return fail("cannot create batch entry");
            std::string defPath = value;
            // With the run file in /jobs, maps/a.def.xml is tried as /jobs/maps/a.def.xml and then
            // as /jobs/a.def.xml. The path ../a.def.xml leaves the folder, so just the second form
            // is tried.
            if (!IsAbsolutePath(value))
            {
                // The whole relative path first, then the bare name beside
                // the ".run" file.
                defPath = JoinInside(runDir, value);
                if (defPath.empty() || !myPathFileExists(defPath))
                    defPath = JoinInside(runDir, GetFileName(value));
            }
            entry->MapDefinition = defPath;
            if (defPath.empty() || !myPathFileExists(defPath))
                return fail("map definition '" + (defPath.empty() ? value : defPath) + "' cannot be found");
            const std::string ext = GetFileExt(defPath);
            if (!EqualNoCase(ext, "def.xml"))
            {
                ReportError(prefix + "unrecognised map definition file type '" + ext + "'");
                continue;
            }
            switch (ReadMapDefinition(defPath, *entry))
            {
            case DefResult::Ok:
                break;
            case DefResult::LoadFailed:
                return fail("error loading map definition '" + defPath + "'");
            case DefResult::NoSettings:
                return fail("error loading settings from map definition '" + defPath + "'");
            case DefResult::CopyFailed:
                return fail("error copying settings from map definition '" + defPath + "'");
            }
        }
        else if (EqualNoCase(key, "Directory") || EqualNoCase(key, "Root name") ||
                 EqualNoCase(key, "Number of copies") || EqualNoCase(key, "Completion script"))
        {
            // These keys describe the map named last, so one that stands before the first Map
            // definition ends the reading.
            if (!entry)
                return fail("batch handle is NULL (map not defined)");
            if (EqualNoCase(key, "Number of copies"))
            {
                int n = 0;
                // Text that is no number counts as 0 and is refused below. The loop then continues
                // because fscanf has already taken the value.
                if (std::fscanf(file.get(), "%d", &n) != 1)
                    n = 0;
                if (n < 1)
                    return fail("cannot make " + std::to_string(n) + " copies");
                entry->nCopies = n;
                continue;
            }
            M4TRio_fread_str(file.get(), value);
            // The output folder and the root name are stored as written; the script path is
            // resolved against the run file's folder and must exist.
            if (EqualNoCase(key, "Directory"))
                entry->OutputDir = value;
            else if (EqualNoCase(key, "Root name"))
                entry->RootName = value;
            else
            {
                std::string script = IsAbsolutePath(value) ? value : JoinInside(runDir, value);
                entry->CompletionScript = script;
                if (script.empty() || !myPathFileExists(script))
                    return fail("script file is not found at " + (script.empty() ? value : script));
            }
        }
    }
    // Without this the empty queue would only be noticed by the batch run,
    // on the calculation thread, where nobody who opened the file sees it.
    if (!entry)
        return fail("'" + path + "' defines no batch: a batch file names each map in a line \"Map definition: "
                    "<file>\"");
    return true;
}

bool LoadBatchFile(const std::string& path)
{
    const std::string prefix = "LoadBatchFile error:\r\n - ";
    const std::string ext = GetFileExt(path);
    CVarList* batchList = GetBatchList();
    if (!batchList)
        return ReportFailure("LoadBatchFile", "cannot get batch list");
    if (EqualNoCase(ext, "run"))
        return LoadRUN(path);
    if (EqualNoCase(ext, "def.xml"))
    {
        CVar* entryVar = nullptr;
        CBatchDef* entry = AppendBatchDef(*batchList, &entryVar);
        if (!entry)
            return false;
        entry->nCopies = 1;
        DefResult r = ReadMapDefinition(path, *entry);
        if (r == DefResult::Ok)
            return true;
        // An entry without its settings must not reach the batch run.
        DropEntry(*batchList, entryVar);
        ReportError(prefix + (r == DefResult::LoadFailed ? "error loading map definition xml file"
                                                         : "error copying settings from map definition xml file"));
        return false;
    }
    ReportError("Error loading '" + path + "' - unknown extension (" + ext + ")");
    return false;
}

// Leaves in lines only a patch that passed the check: each failure empties it, so a caller that
// ignores the result has nothing to apply. Lines are numbered from 1 and logged as they were read.
bool M4TRio_ReadPatchFile(const std::string& path, std::vector<PatchLine>& lines)
{
    lines.clear();
    WriteLogStr("\r\nLoading patch file '" + path + "'");
    std::string refusal;
    platform::ReadFilePtr file = platform::OpenRegularFileStream(path, refusal);
    if (!file)
    {
        WriteLogStr("M4TRio_LoadPatchFile error:\r\n - " +
                    (refusal.empty() ? "cannot find patch file at '" + path + "'" : refusal));
        return false;
    }
    std::string text;
    // c is an int so that EOF stays apart from the byte 0xFF; either one ends the text.
    for (int c; (c = std::fgetc(file.get())) != EOF && c != 0xFF;)
        text += static_cast<char>(c);
    file.reset();

    // Lines end at LF; CR characters are dropped wherever they stand.
    std::vector<std::string> texts(1);
    for (char c : text)
    {
        if (c == '\n')
            texts.emplace_back();
        else if (c != '\r')
            texts.back() += c;
    }
    int lineNo = 0;
    for (const std::string& line : texts)
    {
        ++lineNo;
        WriteLogStr(std::to_string(lineNo) + "| " + line);
        std::string body = line;
        // The comment is cut before the quotes are read, so // ends the line inside a quoted value
        // as well.
        if (size_t comment = body.find("//"); comment != std::string::npos)
            body.resize(comment);
        std::vector<std::string> args = SplitPatchArgs(body);
        // Operation, path, type and value make four arguments, the most a line can carry. A value
        // with blanks therefore needs quotes.
        if (args.size() > 4)
        {
            ReportError("M4TRio_LoadPatchFile error:\r\n - invalid arg count on line " +
                        std::to_string(lineNo) + " in patch file '" + path + "' (argid = 4)");
            lines.clear();
            return false;
        }
        if (args.size() >= 2)
            lines.push_back(PatchLine{lineNo, std::move(args)});
    }

    // Every line is tried, in order, on a copy of the settings it touches:
    // a patch that fails anywhere changes nothing.
    CVarList scratch;
    CVarList& root = SettingsTree();
    for (const PatchLine& line : lines)
    {
        const std::string top = TopName(line.Args[1]);
        // A top-level item is copied once, however many lines name it. One that the settings lack
        // is not copied; a set line then creates it in scratch, as it would in the real tree.
        if (top.empty() || scratch.FindItemA(top.c_str()) >= 0)
            continue;
        CVar* pTop = nullptr;
        if (root.FindItemA(top.c_str()) >= 0 && root.GetItemA(top.c_str(), &pTop) && pTop &&
            !scratch.AddCopy(pTop))
        {
            ReportError("M4TRio_LoadPatchFile error:\r\n - cannot check the patch against '" + top + "'");
            lines.clear();
            return false;
        }
    }
    for (const PatchLine& line : lines)
    {
        // Earlier lines have already changed scratch, so a line may rely on a variable that one
        // before it created.
        if (!ApplyPatchLine(scratch, line.Args, false))
        {
            WriteLogStr("M4TRio_LoadPatchFile error:\r\n - line " + std::to_string(line.LineNo) +
                        " failed, the patch is not applied");
            lines.clear();
            return false;
        }
    }
    return true;
}

bool M4TRio_ApplyPatch(const std::vector<PatchLine>& lines)
{
    for (const PatchLine& line : lines)
    {
        // Nothing is undone here: lines before a failing one stay applied. The lines must come
        // from M4TRio_ReadPatchFile, with the settings unchanged since, for its check to hold.
        if (!ApplyPatchLine(SettingsTree(), line.Args, true))
        {
            ReportError("M4TRio_LoadPatchFile error:\r\n - cannot apply line " + std::to_string(line.LineNo));
            return false;
        }
    }
    return true;
}

std::string M4TRio_DescribePatch(const std::vector<PatchLine>& lines, size_t maxLines)
{
    std::string text;
    size_t shown = 0;
    for (const PatchLine& line : lines)
    {
        // Tested before a line is added, so the tail appears only when lines remain: five lines
        // with a limit of 3 show three and then "... and 2 more". A limit of 0 shows just the
        // count.
        if (shown == maxLines)
        {
            text += "... and " + std::to_string(lines.size() - shown) + " more\r\n";
            break;
        }
        ++shown;
        const std::vector<std::string>& a = line.Args;
        if (EqualNoCase(a[0], "set"))
        {
            text += "set " + a[1] + (a.size() > 2 ? " (" + a[2] + ")" : std::string());
            if (a.size() > 3)
                text += " = \"" + a[3] + "\"";
        }
        else if (EqualNoCase(a[0], "del"))
            text += "delete " + a[1];
        else
            text += a[0] + " " + a[1];
        text += "\r\n";
    }
    return text;
}

bool M4TRio_LoadPatchFile(const std::string& path)
{
    std::vector<PatchLine> lines;
    // The second call runs only if the first returned true, so a refused patch does not reach the
    // settings.
    return M4TRio_ReadPatchFile(path, lines) && M4TRio_ApplyPatch(lines);
}

void ClearBatchList()
{
    CVarList& root = SettingsTree();
    // Removes the whole list with its entries; GetBatchList makes a new one at the next load.
    if (root.ItemExistsA("BatchList"))
        root.DeleteItemA("BatchList");
}
