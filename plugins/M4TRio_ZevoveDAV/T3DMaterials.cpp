/*
 * Converts terrain materials between a host list, one record per material, and the text of a
 * materials.cs file, and fills such records from the project's alpha layers. Loading parses the
 * text and gives each key a typed item. Saving runs the other way: it backs up and reloads the
 * existing file, merges the new records into it by internalName, copies textures from outside the
 * game folder, and replaces the file last. Preparation reads the alpha settings, finds each layer
 * by image and slot, and takes the textures from the host material it names. Records are compared
 * item by item in order, so the order in which keys are written matters throughout.
 */
#include "T3DMaterials.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "MaterialsCsText.h"
#include "Sha1Digest.h"
#include "TerExportText.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "sdk/qelSDK.h"

namespace fs = std::filesystem;

namespace M4TRio_ZevoveDAV
{
namespace
{
// A null handle, an item of another type and a null text all give "", so a lookup result can be
// passed in directly without a check. The caller cannot tell a missing item from an empty one.
std::string MtlText(qelVar hItem)
{
    const char* text = hItem && qvar_GetTypeID(hItem) == qVarID_string ? qstr_GetText(hItem) : nullptr;
    return text ? text : "";
}

// Loading and comparing ask for the exact spelling, saving ignores case. A key spelled
// "DiffuseMap" is therefore loaded as plain text, without being resolved under the root, but
// written as a texture.
bool MtlIsTextureKey(const std::string& key, bool ignoreCase)
{
    for (const char* name : {"diffuseMap", "detailMap", "normalMap"})
        if (ignoreCase ? qstr_Lower(key) == qstr_Lower(name) : key == name)
            return true;
    return false;
}

// MtlTrimExt looks for '/' alone, so paths with backslashes have to pass through here first.
std::string MtlSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The extension from the first dot of the file-name part, without the dot.
std::string MtlFirstDotExt(const std::string& path)
{
    // Only the last path part is searched, so dots in folder names do not count: "v1.2/rock.n.dds"
    // gives "n.dds".
    const std::string name = fs::path(MtlSlashes(path)).filename().string();
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The path without the extension that starts at the file name's first dot.
std::string MtlTrimExt(const std::string& path)
{
    // Starting behind the last slash keeps dots in folder names: "art/v1.2/rock.n.dds" becomes
    // "art/v1.2/rock". Expects forward slashes.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', from);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

bool MtlReadWhole(const std::string& fileName, std::string& text)
{
    // Binary mode passes the bytes on without line-end translation. An empty file counts as a
    // success: inserting nothing marks only the string stream as failed, not the input stream
    // tested at the end.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// A texture reference of the file: the path under the root, with the
// extension of the first file found beside it when it has none. A reference
// that would lead out of the root is kept as written.
std::string MtlResolveTexture(const std::string& root, const std::string& value)
{
    const std::string relative = MtlSlashes(value);
    if (relative.empty())
        return {};
    // The path operator drops its left side when the right side is absolute, so a value with its
    // own drive does not end up under the root. This is why the folder test looks at the joined
    // path and not at the value.
    const fs::path joined = fs::path(MtlSlashes(root)) / relative;
    if (relative[0] == '/' || !ter::IsInsideFolder(joined.string(), MtlSlashes(root)))
    {
        qelWriteToLog("M4TRio_ZevoveDAV::LoadMaterialCS warning:\r\n - texture reference leaves the game folder: '" +
                      value + "'");
        return relative;
    }
    // Folds "." and ".." by text alone, without asking the disk.
    std::string path = joined.lexically_normal().string();
    // Any dot in the file name counts as an extension here, so "rock.v2" is returned as it is and
    // no folder is searched.
    if (!MtlFirstDotExt(path).empty())
        return path;
    // With an error code, a folder that cannot be opened gives an end iterator instead of an
    // exception; the loop then finds nothing and the path is returned without an extension.
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // The added dot keeps "rock" from matching "rock2.dds". The rfind from position 0 below is a
    // plain prefix test.
    const std::string stem = fs::path(path).filename().string() + ".";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(stem, 0) == 0)
            found.push_back(entry.path().filename().string());
    if (found.empty())
        return path;
    // Folder iteration has no fixed order. Sorting makes the choice repeatable: with rock.png and
    // rock.dds side by side, "dds" is taken.
    std::sort(found.begin(), found.end());
    return path + "." + MtlFirstDotExt(found.front());
}

bool MtlCreateString(qelVar hRecord, const std::string& key, const std::string& value)
{
    const qelVar hItem = qlist_CreateItem(hRecord, qVarID_string, key.c_str());
    return hItem && qstr_SetText(hItem, value.c_str());
}

// T and typeId have to agree, since only the value's address is handed on. The callers pair
// int32_t with qVarID_int, float with qVarID_float and bool with qVarID_bool.
template <typename T> bool MtlCreateValue(qelVar hRecord, const std::string& key, int32_t typeId, T value)
{
    const qelVar hItem = qlist_CreateItem(hRecord, typeId, key.c_str());
    return hItem && qvar_SetValueEx(hItem, typeId, &value);
}

// The key name decides the item type, with exact spelling. Numbers are read up to the first
// character that does not fit, so "512px" gives 512 and text without a number gives 0. A bool is
// true for exactly "1", which is what MtlRecordBlock writes. Unlisted keys become strings and are
// dropped when empty, while an empty internalName or texture key still gets its item.
void MtlAddKey(qelVar hRecord, const ter::CsKey& key, const std::string& root)
{
    const std::string& k = key.Key;
    const std::string& v = key.Value;
    if (k == "internalName")
        MtlCreateString(hRecord, k, v);
    else if (MtlIsTextureKey(k, false))
        MtlCreateString(hRecord, k, MtlResolveTexture(root, v));
    else if (k == "diffuseSize" || k == "detailSize")
        MtlCreateValue(hRecord, k, qVarID_int, static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
    else if (k == "detailDistance" || k == "detailBrightness")
        MtlCreateValue(hRecord, k, qVarID_float, static_cast<float>(std::strtod(v.c_str(), nullptr)));
    else if (k == "Enabled" || k == "isManaged")
        MtlCreateValue(hRecord, k, qVarID_bool, v == "1");
    else if (!v.empty())
        MtlCreateString(hRecord, k, v);
}

// The texture folder's copies of one save: the name each source got, so
// that two sources of the same file name get two copies.
class MtlTextureCopies
{
  public:
    explicit MtlTextureCopies(fs::path folder) : m_Folder(std::move(folder)) {}
    // A source seen before gets its earlier target, so a texture shared by several materials has
    // one copy. A new source gets its own file name, or a numbered one if that is taken:
    // a/rock.dds and b/Rock.dds become rock.dds and Rock_2.dds. Names are checked against this
    // save's targets only, not against files already in the folder.
    std::string Target(const std::string& source)
    {
        const auto known = m_BySource.find(source);
        if (known != m_BySource.end())
            return known->second;
        const std::string name = fs::path(source).filename().string();
        // Splitting at the first dot puts the number before the whole extension: "rock.n.dds"
        // becomes "rock_2.n.dds".
        const std::size_t dot = name.find('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        std::string candidate = name;
        for (int n = 2; m_Taken.count(qstr_Lower(candidate)); ++n)
            candidate = stem + "_" + std::to_string(n) + ext;
        // Stored in lower case because names that differ only in case are one file on a file
        // system that ignores case.
        m_Taken.insert(qstr_Lower(candidate));
        const std::string target = (m_Folder / candidate).string();
        m_BySource[source] = target;
        return target;
    }

  private:
    fs::path m_Folder;
    // Keyed by the source text exactly as given, so two spellings of one path count as two
    // sources.
    std::map<std::string, std::string> m_BySource;
    // Lower-case file names already handed out, without their folder.
    std::set<std::string> m_Taken;
};

// The value line of one texture key; empty line when the key is left out.
bool MtlTextureLine(const std::string& key, int position, const std::string& source, const std::string& gameDir,
                    MtlTextureCopies& copies, std::string& line)
{
    // Cleared first, so that the early return for an empty source leaves an empty line and the
    // caller adds nothing for this key.
    line.clear();
    if (source.empty())
        return true;
    // A source inside the game folder is referenced where it lies; one from outside is given a
    // target in the texture folder and copied further down.
    const bool inGame = ter::IsInsideFolder(source, gameDir);
    const std::string output = inGame ? source : copies.Target(source);
    // Catches a path that ends in a slash and so names a folder.
    if (fs::path(output).filename().empty())
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot get texture filename without dir");
    // Stays the full output path when the texture folder lies outside the game folder. Otherwise
    // both paths are normalised first, because lexically_relative compares them part by part:
    // "C:/game/art/rock.dds" under "C:/game" gives "art/rock.dds".
    std::string relative = output;
    if (ter::IsInsideFolder(output, gameDir))
        relative = fs::path(output).lexically_normal().lexically_relative(fs::path(gameDir).lexically_normal()).string();
    // The file stores references without extension, here "art/rock"; MtlResolveTexture looks for
    // the extension again on loading.
    relative = MtlTrimExt(MtlSlashes(relative));
    // Trimming can leave nothing: a file directly in the game folder whose name starts with a dot,
    // such as ".dds", has no part before it.
    if (relative.empty())
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "call to StripDefaultPath returned null string");
    qelWriteToLog("Layer " + std::to_string(position) + " report:\r\n - input file is \"" + source +
                  "\"\r\n - output file is \"" + output + "\"\r\n - output rel file is \"" + relative + "\"");
    if (!inGame)
    {
        // The result of create_directories is not looked at, since the copy fails in turn when the
        // folder could not be made. A failed copy is reported but does not end the save, and the
        // key is still written with the target's path.
        std::error_code ec;
        fs::create_directories(fs::path(output).parent_path(), ec);
        if (!fs::copy_file(source, output, fs::copy_options::overwrite_existing, ec))
            qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot copy texture file\r\n - src = '" + source + "'\r\n - dest = '" +
                                                output + "'");
    }
    if (!ter::MaterialsCsKeyLine(key, relative, line))
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "texture path of '" + key + "' holds a control character");
    return true;
}

// The block of one record.
bool MtlRecordBlock(qelVar hRecord, const std::string& gameDir, MtlTextureCopies& copies, std::string& out)
{
    out = "new TerrainMaterial()\r\n{\r\n";
    const int count = qlist_nItems(hRecord);
    for (int i = 0; i < count; ++i)
    {
        const qelVar hKey = qlist_GetItemI(hRecord, i);
        const char* rawName = hKey ? qvar_GetName(hKey) : nullptr;
        const std::string key = rawName ? rawName : "";
        std::string line;
        // Texture keys are taken out before the type is looked at. If such an item is not a
        // string, MtlText gives "" and the key is left out of the block.
        if (MtlIsTextureKey(key, true))
        {
            if (!MtlTextureLine(key, i, MtlText(hKey), gameDir, copies, line))
                return false;
            out += line;
            continue;
        }
        std::string value;
        const int32_t type = qvar_GetTypeID(hKey);
        if (type == qVarID_bool)
        {
            // Written as 1 or 0 because MtlAddKey accepts only "1" as true when the file is read
            // back.
            bool b = false;
            qvar_GetValueEx(hKey, qVarID_bool, &b);
            value = b ? "1" : "0";
        }
        else if (type == qVarID_string)
            value = MtlText(hKey);
        else
        {
            // Numbers and other types use the host's own text form. If there is none, the value
            // stays empty but the key is still passed on to be written.
            CqStr text;
            if (qvar_GetValueText(hKey, text.GetHandle()) && text.GetText())
                value = text.GetText();
        }
        if (!ter::MaterialsCsKeyLine(key, value, line))
            return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "key '" + key + "' of material '" +
                                                 MtlText(qlist_GetItemA(hRecord, "internalName")) +
                                                 "' is no plain name or its value holds a control character");
        out += line;
    }
    out += "};\r\n\r\n";
    return true;
}

// Picks the first free name, so earlier backups are kept: materials.cs.old, then
// materials.cs.old.2, then .old.3. An error while testing counts as "not there" and ends the
// search.
std::string MtlBackupName(const std::string& fileName)
{
    std::error_code ec;
    std::string name = fileName + ".old";
    for (int n = 2; fs::exists(name, ec); ++n)
        name = fileName + ".old." + std::to_string(n);
    return name;
}

// True also for an empty name; what counts is that a string item internalName exists. When it
// returns false, name is left untouched.
bool MtlHasName(qelVar hRecord, std::string& name)
{
    const qelVar hName = hRecord ? qlist_GetItemA(hRecord, "internalName") : nullptr;
    if (!hName || qvar_GetTypeID(hName) != qVarID_string)
        return false;
    name = MtlText(hName);
    return true;
}
} // namespace

// ---------------------------------------------------------------- materials.cs

bool LoadMaterialCS(qelVar hList, const std::string& fileName, const std::string& textureRoot)
{
    if (!hList || qvar_GetTypeID(hList) != qVarID_varlist)
        return qelReportFailure("M4TRio_ZevoveDAV::LoadMaterialCS", "cannot attach material list");
    // The list is emptied before the file is opened, so a file that cannot be read leaves the
    // caller with an empty list, not with the old one.
    if (qlist_nItems(hList) > 0)
        qlist_DelAll(hList);
    std::string text;
    if (!MtlReadWhole(fileName, text))
        return qelReportFailure("M4TRio_ZevoveDAV::LoadMaterialCS", "cannot open file for reading");
    // Records and keys are added in the order the parser returns them. CompareMaterials relies on
    // this, because it pairs items by index.
    for (const ter::CsBlock& block : ter::ParseMaterialsCs(text))
    {
        const qelVar hRecord = qlist_CreateItem(hList, qVarID_varlist, nullptr);
        if (!hRecord)
            return qelReportFailure("M4TRio_ZevoveDAV::LoadMaterialCS", "cannot create material record");
        for (const ter::CsKey& key : block.Keys)
            MtlAddKey(hRecord, key, textureRoot);
    }
    return true;
}

bool SaveMaterialCS(qelVar hMtlList, const std::string& fileName, const std::string& gameDir,
                    const std::string& textureDir)
{
    // The target file is replaced only in the last step. An earlier failure, or Cancel in a merge
    // question, leaves it as it was, although a backup and some texture copies may already have
    // been made.
    if (!hMtlList || qvar_GetTypeID(hMtlList) != qVarID_varlist)
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot attach MtlList");
    // Merging and writing work on this list, so the merged result does not go back into the
    // caller's hMtlList.
    CqList work;
    if (!work.GetHandle() || !qvar_CopyValue(work.GetHandle(), hMtlList))
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot copy MtlList");
    std::error_code ec;
    if (fs::exists(fileName, ec))
    {
        // A plain file copy: no command line is built from the names.
        const std::string backup = MtlBackupName(fileName);
        // With copy_options::none the copy fails if the backup name has come into use since it was
        // picked, instead of overwriting that file.
        if (!fs::copy_file(fileName, backup, fs::copy_options::none, ec))
            return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot make backup copy '" + backup + "' (" + ec.message() + ")");
        CqList existing;
        // Loading with gameDir as the root turns the file's short references into full paths with
        // extension. The merge needs these to open the textures and compare them with those of the
        // new list.
        if (!LoadMaterialCS(existing.GetHandle(), fileName, gameDir))
            return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot load existing material file");
        CqList merged;
        // The file's list goes in as the old one and the caller's as the new one, so answering Yes
        // to a question takes the caller's material.
        if (!MergeMaterialList(existing.GetHandle(), work.GetHandle(), merged.GetHandle()))
            return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot merge material files");
        if (!qvar_CopyValue(work.GetHandle(), merged.GetHandle()))
            return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot copy merged material list");
    }
    // A bare file name has no folder part and is refused.
    const fs::path folder = fs::path(fileName).parent_path();
    if (folder.empty())
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot get directory name");
    if (!fs::is_directory(folder, ec))
        fs::create_directories(folder, ec);

    // The whole text is built in memory first, so a record that cannot be written ends the save
    // before the file is touched.
    std::string text = ter::MaterialsCsHeader();
    // One object serves all records. Made anew for each record, it would give the same target name
    // to different textures of two materials.
    MtlTextureCopies copies(fs::path(MtlSlashes(textureDir)));
    for (int i = 0; i < work.nItems(); ++i)
    {
        const qelVar hRecord = work.GetItemI(i);
        if (!hRecord || qvar_GetTypeID(hRecord) != qVarID_varlist)
            continue;
        std::string block;
        if (!MtlRecordBlock(hRecord, MtlSlashes(gameDir), copies, block))
            return false;
        text += block;
    }
    int errorCode = 0;
    if (!platform::WriteFileReplacing(fileName, text.data(), text.size(), false, errorCode))
        return qelReportFailure("M4TRio_ZevoveDAV::SaveMaterialCS", "cannot open '" + fileName + "' for writing (" +
                                             std::error_code(errorCode, std::generic_category()).message() + ")");
    return true;
}

// ---------------------------------------------------------------- merging

bool CalcFileHash(const std::string& fileName, std::string& hash)
{
    // Emptied at the start so that a file that cannot be opened does not leave an earlier hash in
    // place.
    hash.clear();
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file)
    {
        qelReportError("CalcFileHash error:\r\n - cannot open file");
        return false;
    }
    CSha1Digest digest;
    // Reading in blocks keeps memory use fixed whatever the file size: 2500 bytes are fed in as
    // 1024, 1024 and 452.
    unsigned char block[1024];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        digest.Update(block, got);
    std::fclose(file);
    // The digest has to be closed before its hex text is asked for.
    digest.Final();
    digest.ReportHex(hash);
    return true;
}

// Equal means same length and same hash. False also stands for a file that cannot be opened, so an
// unreadable texture looks like a changed one to CompareMaterials and leads to a question in the
// merge. Two empty files are equal.
bool CompareFiles(const std::string& fileA, const std::string& fileB)
{
    std::error_code ec;
    std::ifstream a(fileA, std::ios::binary);
    if (!a)
    {
        qelReportError("CompareFiles error:\r\n - cannot open file1");
        return false;
    }
    std::ifstream b(fileB, std::ios::binary);
    if (!b)
    {
        qelReportError("CompareFiles error:\r\n - cannot open file2");
        return false;
    }
    // Comparing the end positions settles files of different length without reading them.
    a.seekg(0, std::ios::end);
    b.seekg(0, std::ios::end);
    if (a.tellg() != b.tellg())
        return false;
    // CalcFileHash opens both files again by name, so these streams are no longer needed.
    a.close();
    b.close();
    std::string hashA;
    std::string hashB;
    if (!CalcFileHash(fileA, hashA))
    {
        qelReportError("CompareFiles error:\r\n - cannot calc hash of file 1");
        return false;
    }
    if (!CalcFileHash(fileB, hashB))
    {
        qelReportError("CompareFiles error:\r\n - cannot calc hash of file 2");
        return false;
    }
    return hashA == hashB;
}

// Items are compared by position: the count, then name and type at each index, then the value. The
// same keys in another order make two records different.
bool CompareMaterials(qelVar hRecordA, qelVar hRecordB)
{
    const int count = qlist_nItems(hRecordA);
    if (count != qlist_nItems(hRecordB))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const qelVar a = qlist_GetItemI(hRecordA, i);
        const qelVar b = qlist_GetItemI(hRecordB, i);
        const char* nameA = a ? qvar_GetName(a) : nullptr;
        const char* nameB = b ? qvar_GetName(b) : nullptr;
        if (!nameA || !nameB || std::string(nameA) != nameB)
            return false;
        const int32_t type = qvar_GetTypeID(a);
        if (type != qvar_GetTypeID(b))
            return false;
        bool equal = true;
        switch (type)
        {
        case qVarID_bool:
        {
            bool va = false, vb = false;
            equal = qvar_GetValueEx(a, type, &va) && qvar_GetValueEx(b, type, &vb) && va == vb;
            break;
        }
        case qVarID_int:
        {
            int32_t va = 0, vb = 0;
            equal = qvar_GetValueEx(a, type, &va) && qvar_GetValueEx(b, type, &vb) && va == vb;
            break;
        }
        case qVarID_float:
        {
            float va = 0, vb = 0;
            equal = qvar_GetValueEx(a, type, &va) && qvar_GetValueEx(b, type, &vb) && va == vb;
            break;
        }
        case qVarID_string:
            // Textures are equal when their file names match without regard to case and their
            // contents match; the folder does not count, so old/rock.dds equals new/Rock.dds if
            // the bytes agree. The name test comes first and spares reading files that already
            // differ by name.
            if (MtlIsTextureKey(nameA, false))
            {
                const std::string pa = MtlSlashes(MtlText(a));
                const std::string pb = MtlSlashes(MtlText(b));
                // Settled before CompareFiles, which would report an error for an empty path. Two
                // unset textures are equal, a set and an unset one are not.
                if (pa.empty() || pb.empty())
                    equal = pa.empty() && pb.empty();
                else
                    equal = qstr_Lower(fs::path(pa).filename().string()) ==
                                qstr_Lower(fs::path(pb).filename().string()) &&
                            CompareFiles(pa, pb);
            }
            else
                equal = MtlText(a) == MtlText(b);
            break;
        default:
        {
            const std::string shown = qtype_NameOr(type, "?");
            qelReportError("T3D::CompareMaterials error:\r\n - unsupported data type '" + shown + "'");
            break;
        }
        }
        if (!equal)
            return false;
    }
    return true;
}

// The destination starts as a copy of the old list, then each new record is added, skipped or
// asked about. Old {A, B} with new {changed B, C} gives {A, changed B, C} after Yes and {A, B, C}
// after No. When it returns false, the destination may already hold part of the merge.
bool MergeMaterialList(qelVar hOldList, qelVar hNewList, qelVar hDestList)
{
    if (!hOldList || qvar_GetTypeID(hOldList) != qVarID_varlist)
        return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot attach OldMtlList");
    if (!hNewList || qvar_GetTypeID(hNewList) != qVarID_varlist)
        return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot attach NewMtlList");
    if (!hDestList || qvar_GetTypeID(hDestList) != qVarID_varlist)
        return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot attach DestMtlList");
    if (!qvar_CopyValue(hDestList, hOldList))
        return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot copy material list");
    const int newCount = qlist_nItems(hNewList);
    for (int n = 0; n < newCount; ++n)
    {
        const qelVar hNew = qlist_GetItemI(hNewList, n);
        if (!hNew || qvar_GetTypeID(hNew) != qVarID_varlist)
            return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot get material item from list");
        std::string name;
        // A new record without a name skips the search and is therefore always appended.
        const bool named = MtlHasName(hNew, name);
        qelVar hDest = nullptr;
        // The item count is read anew for each record because the list grows. A second new record
        // with the same name thus meets the one just appended. Names have to match in case here,
        // unlike in MtlFindRecord.
        if (named)
            for (int d = 0; d < qlist_nItems(hDestList) && !hDest; ++d)
            {
                const qelVar hCandidate = qlist_GetItemI(hDestList, d);
                if (!hCandidate)
                    return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot get material item from list (2)");
                std::string other;
                // A destination material without a name matches nothing.
                if (MtlHasName(hCandidate, other) && other == name)
                    hDest = hCandidate;
            }
        if (!hDest)
        {
            const qelVar hAdded = qlist_CreateItem(hDestList, qVarID_varlist, nullptr);
            if (!hAdded || !qvar_CopyValue(hAdded, hNew))
                return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot copy material (2)");
            continue;
        }
        // Only materials that really differ reach the question below.
        if (CompareMaterials(hNew, hDest))
            continue;
        const std::string question = "Replace existing '" + name + "' material with new one?";
        const int32_t answer = qapp_MessageBox(question.c_str(), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        // No keeps the old material and goes on with the next one. Any other answer, such as
        // Cancel, ends the whole merge with false.
        if (answer == platform::IDYES)
        {
            if (!qvar_CopyValue(hDest, hNew))
                return qelReportFailure("M4TRio_ZevoveDAV::MergeMaterialList", "cannot copy material");
        }
        else if (answer != platform::IDNO)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- preparation

namespace
{
// Texture paths read from a host material; an empty string means that the texture is not set.
struct MtlSplats
{
    std::string Base;
    std::string Normal;
    std::string Detail;
};

bool MtlGetSplats(const std::string& mtlName, MtlSplats& splats, const char* op)
{
    CqMaterial material;
    if (!material.GetMaterialA(mtlName.c_str()))
        return qelReportFailure(op, "cannot get material");
    // Pairs each parameter name with the field that receives it, so one loop handles all three.
    // The first parameter that cannot be read ends it, and the fields after it stay as they were.
    const struct
    {
        const char* Param;
        std::string* Out;
    } params[] = {{"SplatBaseFileName", &splats.Base},
                  {"SplatNormalFileName", &splats.Normal},
                  {"SplatDetailFileName", &splats.Detail}};
    for (const auto& p : params)
    {
        CqStr text;
        if (!material.GetString(p.Param, text.GetHandle()))
            return qelReportFailure("M4TRio_ZevoveDAV::PrepareMaterial", std::string("cannot get ") + p.Param);
        *p.Out = text.GetText() ? text.GetText() : "";
    }
    return true;
}

// The width goes into the record's diffuseSize. No path and a failed load both fall back to 200,
// but only the failed load is reported and counted, and it does not stop the preparation. The
// counter may be null.
int32_t MtlDiffuseWidth(const std::string& path, const char* op, int* failures)
{
    if (path.empty())
        return 200;
    // A diffuse map is a colour image: the host finds the loader by the map
    // type and the extension, and has none for "no type".
    CqMap image;
    if (!image.GetHandle() || !image.LoadFile(path.c_str(), qMapType_RGB, nullptr, false, false))
    {
        qelReportFailure(op, "cannot load material diffuse map");
        if (failures)
            ++*failures;
        return 200;
    }
    return image.GetWidth();
}

// The layer's T3D material name, created from its material or texture
// when the layer has none.
bool MtlLayerName(qelVar hLayer, const MtlSplats& splats, std::string& name)
{
    // An existing name is kept even when it is empty, so a name set earlier is not overwritten
    // from the material.
    const qelVar hName = qlist_GetItemA(hLayer, "T3D-MtlName");
    if (hName && qvar_GetTypeID(hName) == qVarID_string)
    {
        name = MtlText(hName);
        return true;
    }
    // Falls back to the diffuse file name without extension: "art\rock.d.dds" gives "rock". The
    // result is stored on the layer, so the next call returns above and LayerT3DName can find it.
    name = MtlText(qlist_GetItemA(hLayer, "MtlName"));
    if (name.empty())
        name = MtlTrimExt(fs::path(MtlSlashes(splats.Base)).filename().string());
    const qelVar hNew = qlist_CreateItem(hLayer, qVarID_string, "T3D-MtlName");
    return hNew && qstr_SetText(hNew, name.c_str());
}

// Returns the first record whose name matches without regard to case, or null. Items that are no
// lists and records without a name are passed over.
qelVar MtlFindRecord(qelVar hList, const std::string& name)
{
    const std::string wanted = qstr_Lower(name);
    for (int i = 0; i < qlist_nItems(hList); ++i)
    {
        const qelVar hRecord = qlist_GetItemI(hList, i);
        std::string other;
        if (hRecord && qvar_GetTypeID(hRecord) == qVarID_varlist && MtlHasName(hRecord, other) &&
            qstr_Lower(other) == wanted)
            return hRecord;
    }
    return nullptr;
}

template <typename T> bool MtlSetValue(qelVar hRecord, const char* key, int32_t typeId, T value)
{
    return qlist_SetItemAs(hRecord, key, typeId, &value);
}

// Writes the keys of a record in their order.
bool MtlFillRecord(qelVar hRecord, const std::string& name, const MtlSplats& splats, int32_t width)
{
    // The && chain writes from left to right and stops at the first failure, leaving the keys
    // before it in place. Changing the order here would make new records differ from old ones in
    // CompareMaterials.
    return qlist_SetItemText(hRecord, "internalName", name) && qlist_SetOrDropItemText(hRecord, "diffuseMap", splats.Base) &&
           MtlSetValue(hRecord, "diffuseSize", qVarID_int, width) &&
           qlist_SetOrDropItemText(hRecord, "detailMap", splats.Detail) &&
           MtlSetValue(hRecord, "detailSize", qVarID_int, int32_t{10}) &&
           qlist_SetOrDropItemText(hRecord, "normalMap", splats.Normal) &&
           MtlSetValue(hRecord, "Enabled", qVarID_bool, true) && MtlSetValue(hRecord, "isManaged", qVarID_bool, true);
}

struct MtlAlphaSettings
{
    // Layers are numbered across all images. With PerImage 4 and LayerCount 6, image 0 holds
    // layers 0 to 3 and image 1 holds 4 and 5.
    int32_t PerImage = 0;
    int32_t ImageCount = 0;
    int32_t LayerCount = 0;
    // Belongs to the project's settings list; nothing here frees it.
    qelVar hImages = nullptr;
};

// None is kept apart from Failed because the callers treat it differently: for
// PrepareMaterialLibEx it is a success with nothing to do, for PrepareMaterial it is a failure.
enum class MtlAlpha
{
    Failed, // reported
    None,   // the project has no alpha layers
    Ready,
};

MtlAlpha MtlReadAlpha(MtlAlphaSettings& s, const char* op)
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
    {
        qelReportFailure(op, "cannot get project settings");
        return MtlAlpha::Failed;
    }
    settings.GetItemValueA("Alpha.nAlphasPerImage", qVarID_int, &s.PerImage);
    settings.GetItemValueA("Alpha.ImageCount", qVarID_int, &s.ImageCount);
    settings.GetItemValueA("Alpha.LayerCount", qVarID_int, &s.LayerCount);
    s.hImages = settings.GetItemA("Alpha.Images");
    // Tested before the image list, so a project without layers is not reported as having broken
    // settings. Ready also guarantees a PerImage above zero, which the divisions in
    // PrepareMaterial need.
    if (s.PerImage <= 0 || s.ImageCount <= 0 || s.LayerCount <= 0)
        return MtlAlpha::None;
    if (!s.hImages)
    {
        qelReportFailure(op, "cannot get alpha map settings");
        return MtlAlpha::Failed;
    }
    return MtlAlpha::Ready;
}

// The splat textures of an alpha layer's material and the layer's T3D name.
bool MtlLayerMaterial(qelVar hLayer, MtlSplats& splats, std::string& name, const char* op)
{
    // The textures have to be read first, since MtlLayerName may take the name from the diffuse
    // file.
    if (!MtlGetSplats(MtlText(qlist_GetItemA(hLayer, "MtlName")), splats, op))
        return false;
    return MtlLayerName(hLayer, splats, name) || qelReportFailure(op, "cannot create T3D-MtlName");
}
} // namespace

bool LayerT3DName(qelVar hImages, int perImage, int layer, std::string& name)
{
    // The perImage test also guards the division below: layer 6 with 4 per image is slot 2 of
    // image 1. Unlike MtlLayerName this creates nothing, so it returns false for a layer that has
    // not been given a name yet, and it reports nothing.
    if (!hImages || perImage < 1 || layer < 0)
        return false;
    const qelVar hImage = qlist_GetItemI(hImages, layer / perImage);
    const qelVar hLayer = hImage ? qlist_GetItemI(hImage, layer % perImage) : nullptr;
    const qelVar hName = hLayer ? qlist_GetItemA(hLayer, "T3D-MtlName") : nullptr;
    if (!hName || qvar_GetTypeID(hName) != qVarID_string)
        return false;
    name = MtlText(hName);
    return true;
}

// Works on the project's own list, which is created on first use. The failure counter is only ever
// added to, so the caller has to set it to zero.
bool PrepareMaterialLib(int* textureFailures)
{
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure("M4TRio_ZevoveDAV::PrepareMaterialLib", "cannot get project settings");
    const qelVar hList = settings.GetOrCreateItem(qVarID_varlist, "T3D.MaterialList");
    if (!hList)
        return qelReportFailure("M4TRio_ZevoveDAV::PrepareMaterialLib", "can neither get nor create 'T3D.MaterialList'");
    return PrepareMaterialLibEx(hList, textureFailures);
}

// Adds a record for each layer whose name is not in the list yet; existing records are left
// unchanged, so edits to them survive a second run. The first layer that fails ends the run, and
// the records added before it stay.
bool PrepareMaterialLibEx(qelVar hList, int* textureFailures)
{
    const char* op = "M4TRio_ZevoveDAV::PrepareMaterialLibEx";
    if (!hList || qvar_GetTypeID(hList) != qVarID_varlist)
        return qelReportFailure(op, "cannot attach T3D material list");
    MtlAlphaSettings s;
    if (const MtlAlpha alpha = MtlReadAlpha(s, op); alpha != MtlAlpha::Ready)
        return alpha == MtlAlpha::None;
    for (int i = 0; i < s.ImageCount; ++i)
    {
        const qelVar hImage = qlist_GetItemI(s.hImages, i);
        // The last test ends the loop in a partly filled image: with 4 per image and 6 layers,
        // image 0 gives 4 passes and image 1 gives 2. A missing image is passed over.
        for (int j = 0; hImage && j < s.PerImage && j < s.LayerCount - i * s.PerImage; ++j)
        {
            const qelVar hLayer = qlist_GetItemI(hImage, j);
            if (!hLayer || qvar_GetTypeID(hLayer) != qVarID_varlist)
                continue;
            MtlSplats splats;
            std::string name;
            // Runs before the search because it supplies the name, and so it also stores
            // T3D-MtlName on layers whose record already exists.
            if (!MtlLayerMaterial(hLayer, splats, name, op))
                return false;
            // Layers with the same name share one record. Leaving here also spares loading the
            // diffuse map, which is needed only for a new record.
            if (MtlFindRecord(hList, name))
                continue;
            const qelVar hRecord = qlist_CreateItem(hList, qVarID_varlist, nullptr);
            if (!hRecord || !MtlFillRecord(hRecord, name, splats, MtlDiffuseWidth(splats.Base, op, textureFailures)))
                return qelReportFailure(op, "cannot create T3D material record");
        }
    }
    return true;
}

// Fills one given record from one layer and, unlike the list version, writes over the values it
// finds. A project without alpha layers gives false without a report.
bool PrepareMaterial(qelVar hRecord, int layerIndex)
{
    const char* op = "M4TRio_ZevoveDAV::PrepareMaterial";
    if (!hRecord || qvar_GetTypeID(hRecord) != qVarID_varlist)
        return qelReportFailure(op, "cannot attach T3D material");
    MtlAlphaSettings s;
    if (MtlReadAlpha(s, op) != MtlAlpha::Ready)
        return false;
    if (layerIndex < 0)
        return qelReportFailure(op, "invalid layer ID (<0)");
    if (layerIndex >= s.LayerCount)
        return qelReportFailure(op, "invalid layer ID (>nLayers)");
    // The range tests above have to come first. Index 5 with 4 per image is slot 1 of image 1.
    const qelVar hImage = qlist_GetItemI(s.hImages, layerIndex / s.PerImage);
    if (!hImage)
        return qelReportFailure(op, "cannot get alpha image");
    const qelVar hLayer = qlist_GetItemI(hImage, layerIndex % s.PerImage);
    if (!hLayer)
        return qelReportFailure(op, "cannot get alpha image layer");
    MtlSplats splats;
    std::string name;
    if (!MtlLayerMaterial(hLayer, splats, name, op))
        return false;
    // No counter is passed, so a diffuse map that cannot be loaded is only reported and the record
    // gets the width 200.
    return MtlFillRecord(hRecord, name, splats, MtlDiffuseWidth(splats.Base, op, nullptr)) ||
           qelReportFailure(op, "cannot write T3D material record");
}
} // namespace M4TRio_ZevoveDAV
