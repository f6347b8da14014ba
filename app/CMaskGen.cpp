/*
 * Moves mask generator records between memory and mask files. Loading runs from LoadFile to
 * LoadVar, which fills a scratch record and copies it back once the reading has succeeded; saving
 * runs from SaveFileAs through SaveFile and SaveVar to the XML writer. Names are held relative to
 * the masks folder where possible, so resolving a relative name again depends on the resources
 * path setting. The script function near the end checks its arguments one by one and hands over to
 * LoadFile.
 */
#include "app/CMaskGen.h"

#include <memory>
#include <new>

#include "app/AppShell.h"
#include "app/RecordCopy.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
constexpr const char* kMaskVersion = "1.0";
constexpr const char* kMaskExt = "mask.xml";

// The name a file is kept under: relative to the masks folder when it lies
// inside it (and is not the folder itself), else the path as given.
std::string StoredName(const std::string& path)
{
    std::string dir;
    // Having no masks folder is no failure here: an absolute path still names the file by itself,
    // so it is kept whole.
    if (!IsAbsolutePath(path) || !MASKGEN_GetMasksDir(dir))
        return path;
    std::string rest = StripDirPrefix(path, dir);
    return rest.empty() ? path : rest;
}

// A relative name must stay inside the masks folder.
bool StaysInside(const std::string& name)
{
    // Walks the parts between slashes of either kind. "a/../b" gives "a", then "..", and is
    // refused; "a/b" gives two harmless parts and passes.
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        // The whole part is compared, so a name that merely contains two dots, such as "a..b", is
        // accepted.
        if (name.compare(start, end - start, "..") == 0)
            return false;
        // For the last part end equals the name's size, so start lands one past it and the loop
        // ends.
        start = end + 1;
    }
    return true;
}
} // namespace

// --- Land-type weight entries -----------------------------------------------------------

bool CMaskLandTypeEntry::LoadVar(const CVarList& entry)
{
    // Filled as a local first, so a missing or wrongly typed item leaves this entry as it was.
    CMaskLandTypeEntry e;
    if (!RECORD_GetItem(entry, "CliName", VarID_string, &e.CliName) ||
        !RECORD_GetItem(entry, "TypeName", VarID_string, &e.TypeName) ||
        !RECORD_GetItem(entry, "Param", VarID_float, &e.Param) ||
        !RECORD_GetItem(entry, "Flags", VarID_uint, &e.Flags))
        return false;
    *this = e;
    return true;
}

bool CMaskLandTypeEntry::SaveVar(CVarList& entry) const
{
    // Items left over from before would shift the positions by which the list pane reads an entry.
    entry.DeleteAll();
    return entry.AddValue(VarID_string, "CliName", &CliName) &&
           entry.AddValue(VarID_string, "TypeName", &TypeName) &&
           entry.AddValue(VarID_float, "Param", &Param) && entry.AddValue(VarID_uint, "Flags", &Flags);
}

bool CMaskLandTypeEntry::AddTo(CVarList& list, CVar** ppEntry) const
{
    // The entry belongs to this function until the list has accepted it, so a failure at any of
    // these steps also frees it.
    auto pVar = std::unique_ptr<CVar>(new (std::nothrow) CVar());
    if (!pVar || !pVar->Create(VarID_varlist, nullptr) || !SaveVar(*pVar->GetList()) || !list.Add(pVar.get()))
        return ReportFailure("CMaskLandTypeEntry::AddTo", "cannot create land type entry");
    // Set on success alone; after a failure the caller's pointer keeps its old value.
    if (ppEntry)
        *ppEntry = pVar.get();
    // The list holds the entry now; without the release it would be deleted while still in the
    // list.
    pVar.release();
    return true;
}

// --- The record -----------------------------------------------------------------------

CMaskGen::CMaskGen() : CMaskCriteria("CMaskGen::CMaskGen error:\r\n - cannot create land type list") {}

int CMaskGen::nLandTypeParams() const
{
    const CVarList* pList = GetLandTypeParams();
    return pList ? pList->nItems() : 0;
}

bool CMaskGen::CopyTo(CMaskGen* pTarget) const
{
    return CopyRecord(*this, pTarget, "CMaskGen::CopyTo", "invalid handle",
                      [this](CMaskGen& target)
                      {
                          target.Name = Name;
                          // CopyCriteriaTo would fail on a missing list too; testing here first
                          // gives that case its own message.
                          if (!GetLandTypeParams() || !target.GetLandTypeParams())
                              return ReportFailure("CMaskGen::CopyTo", "cannot get land type list");
                          return CopyCriteriaTo(target) || ReportFailure("CMaskGen::CopyTo", "cannot copy land type list");
                      });
}

bool CMaskGen::LoadVar(const CVar* pVar)
{
    // Goes to LoadRanges as the start of its report, to which it adds the range that failed.
    const std::string op = "CMaskGen::LoadVar error:\r\n - ";
    if (!pVar)
        return ReportFailure("CMaskGen::LoadVar", "invalid var handle");
    const CVarList* pInfo = pVar->GetList();
    if (!pInfo)
        return ReportFailure("CMaskGen::LoadVar", "cannot get varlist");
    std::string version;
    // The version is settled before anything is read, so a file without one is refused rather than
    // taken for the current layout.
    if (!RECORD_GetItem(*pInfo, "MaskVer", VarID_string, &version))
        return ReportFailure("CMaskGen::LoadVar", "error retrieving mask version");
    if (!EqualNoCase(version, kMaskVersion))
        return ReportFailure("CMaskGen::LoadVar",
                             FormatStr("this version of M4TR does not support v%s masks", version.c_str()));

    // Read into a copy, so that a failure part-way leaves this record whole.
    CMaskGen work;
    // Starting from the present values, rather than from defaults, is also what lets a range or a
    // land-type list missing from the file keep what the record holds.
    if (!CopyTo(&work))
        return false;
    if (!work.LoadRanges(*pInfo, op))
        return false;
    if (const CVarList* pTypes = RECORD_GetList(*pInfo, "LandTypeParams"))
    {
        CVarList* pDest = work.GetLandTypeParams();
        // The comma makes DeleteAll run before CopyList, so the entries brought over from this
        // record are gone when the file's entries come in.
        if (!pDest || (pDest->DeleteAll(), !pDest->CopyList(pTypes)))
            return ReportFailure("CMaskGen::LoadVar", "cannot load land type params");
    }
    // Name travels to the scratch record and back unchanged, which is why loading from a variable
    // leaves it alone.
    return work.CopyTo(this);
}

bool CMaskGen::SaveVar(CVar* pVar) const
{
    if (!pVar)
        return ReportFailure("CMaskGen::SaveVar", "invalid var handle");
    CVarList* pInfo = pVar->GetList();
    if (!pInfo)
        return ReportFailure("CMaskGen::SaveVar", "cannot get varlist");
    // For a string item the list is given the address of a std::string, so the constant needs a
    // real string object.
    const std::string version = kMaskVersion;
    pInfo->AddValue(VarID_string, "MaskVer", &version);
    SaveRanges(*pInfo);
    // Without its land-type list the file would weigh every land type 1.
    CVar* pTypes = nullptr;
    if (!pInfo->Create(VarID_varlist, "LandTypeParams", &pTypes))
        return ReportFailure("CMaskGen::SaveVar", "cannot create land type params");
    const CVarList* pSource = GetLandTypeParams();
    // The list was created empty just above; an empty source is fine and yields an empty
    // "LandTypeParams" item.
    if (!pSource || !pTypes->GetList()->CopyList(pSource))
        return ReportFailure("CMaskGen::SaveVar", "cannot copy land type params");
    return true;
}

bool CMaskGen::LoadFile(const char* path)
{
    if (!path || !*path)
        return ReportFailure("CMaskGen::LoadFile", "invalid file name");
    // Refused by name before the file is opened, so other XML resources are not parsed as masks.
    if (!MASKGEN_IsMaskFileName(path))
        return ReportFailure("CMaskGen::LoadFile", "invalid file extension");
    CVarList file;
    if (!M4TRxml_ReadFile(path, &file, 0))
        return ReportFailure("CMaskGen::LoadFile", "error loading file");
    CVar* pRoot = nullptr;
    // The record is the first item of the file's list; what follows it is not looked at.
    if (!file.GetItemI(0, &pRoot))
        return ReportFailure("CMaskGen::LoadFile", "error retrieving file data");
    if (!LoadVar(pRoot))
        return ReportFailure("CMaskGen::LoadFile", "call to LoadVar failed");
    // Set after LoadVar has succeeded, so a failed load keeps the old name along with the old
    // values.
    Name = StoredName(path);
    return true;
}

bool CMaskGen::SaveFile() const
{
    CVar root;
    if (!root.Create(VarID_varlist, "MaskInfo"))
        return ReportFailure("CMaskGen::SaveFile", "cannot create root var");
    if (!SaveVar(&root))
        return ReportFailure("CMaskGen::SaveFile", "call to SaveVar failed");
    // An absolute name may point anywhere, but a relative one with a ".." part could leave the
    // masks folder and is refused. The check comes before the writer is called, so no file is
    // touched.
    if (Name.empty() || (!IsAbsolutePath(Name) && !StaysInside(Name)))
        return ReportFailure("CMaskGen::SaveFile", "invalid file name");
    std::string path = Name;
    if (!IsAbsolutePath(Name))
    {
        std::string dir;
        if (!MASKGEN_GetMasksDir(dir))
            return ReportFailure("CMaskGen::SaveFile", "cannot get masks folder");
        path = RECORD_JoinPath(dir, Name);
    }
    // The tree is complete by now; the earlier failures returned without reaching the writer.
    if (!M4TRxml_WriteFile(path.c_str(), &root))
        return ReportFailure("CMaskGen::SaveFile",
                             FormatStr("call to M4TRxml_WriteFile failed for file '%s'", path.c_str()));
    return true;
}

bool CMaskGen::SaveFileAs(const char* path)
{
    // A null path becomes an empty name, which SaveFile then refuses as invalid.
    const std::string given = path ? path : "";
    // SaveFile takes its target from Name, so the renaming has to come first. The new name stays
    // even when the writing fails.
    Name = StoredName(given);
    if (!SaveFile())
    {
        ReportError(FormatStr("CMaskGen::SaveFileAs error:\r\n - call to SaveFile failed for file '%s'",
                              given.c_str()));
        return false;
    }
    return true;
}

// --- Free functions -------------------------------------------------------------------

bool MASKGEN_GetMasksDir(std::string& out)
{
    std::string res;
    VarID id = VarID_none;
    // An empty setting counts as missing, and out is not changed in either case.
    if (!GetPathSetting("M4TR.Resources", res, id) || res.empty())
        return false;
    out = RECORD_JoinPath(res, "Masks");
    return true;
}

bool MASKGEN_IsMaskFileName(const std::string& path)
{
    // The extension is all after the first dot of the name, as everywhere in
    // the resource lists: "a.b.mask.xml" has "b.mask.xml" and is no mask.
    return EqualNoCase(GetFileExt(path), kMaskExt);
}

bool qelfunc_classes_MaskGen_LoadFile(CVar* pRval, CVar* pArgs)
{
    static const char* const kFn = "qelfunc_classes_MaskGen_LoadFile";
    if (!pArgs)
        return ReportFailure(kFn, "invalid arg list var handle");
    CVarList* pList = pArgs->GetList();
    if (!pList)
        return ReportFailure(kFn, "cannot get arg list");
    CVar* pMaskVar = nullptr;
    // The type is checked before the value is fetched. Argument 0 holds a handle, that is a
    // pointer to another variable, which may itself be null and is tested next.
    if (pList->GetItemTypeI(0) != VarID_hvar || !pList->GetItemValueI(0, VarID_hvar, &pMaskVar))
        return ReportFailure(kFn, "cannot get mask handle");
    if (!pMaskVar)
        return ReportFailure(kFn, "invalid mask handle");
    // GetDataPtr gives an untyped pointer, so the cast is valid only after IsType has confirmed a
    // mask generator.
    auto* pMask = pMaskVar->IsType(VarID_maskgen) ? static_cast<CMaskGen*>(pMaskVar->GetDataPtr()) : nullptr;
    if (!pMask)
    {
        // The type actually found goes into the message, by name and number, to help the script's
        // author.
        const VarID id = pMaskVar->GetTypeID();
        return ReportFailure(kFn, FormatStr("cannot get mask generator (type %s/%d encountered)",
                                            VARFAC_TypeName(id).c_str(), static_cast<int>(id)));
    }
    std::string fileName;
    if (pList->GetItemTypeI(1) != VarID_string || !pList->GetItemValueI(1, VarID_string, &fileName))
        return ReportFailure(kFn, "cannot get file name");
    // A file that cannot be loaded does not make the call itself fail: the false goes to the
    // script through pRval.
    const bool result = pMask->LoadFile(fileName.c_str());
    if (!pRval || !pRval->SetValue2(VarID_bool, &result))
        return ReportFailure(kFn, "cannot set rval");
    return true;
}

bool CMaskGen::EditUI()
{
    return AppShell().EditMask(*this);
}
