/*
 * Copies and compares file and folder selectors and registers both with the type factory.
 * Registration starts from the generic object operations and replaces comparison and text form
 * with lambdas that cast the untyped data pointer to the selector class, so each set of operations
 * must stay paired with its own type id.
 */
#include "vars/CFileSelector.h"

#include <new>

#include "base/TextUtils.h"
#include "vars/VarFactory.h"


bool CFileSelector::CopyTo(CFileSelector* pTarget) const
{
    if (!pTarget)
        return false;
    if (pTarget != this)
        *pTarget = *this;
    return true;
}

bool CFileSelector::IsSameAs(const CFileSelector& other) const
{
    // Case is ignored for the filter and the default extension as well as for the paths, so "TXT"
    // and "txt" do not make two selectors differ.
    return EqualNoCase(FileName, other.FileName) && EqualNoCase(FilterStr, other.FilterStr) &&
           EqualNoCase(DefaultDir, other.DefaultDir) && EqualNoCase(DefaultExt, other.DefaultExt) &&
           IsOpenDlg == other.IsOpenDlg;
}

bool CDirSelector::CopyTo(CDirSelector* pTarget) const
{
    if (!pTarget)
        return false;
    pTarget->Path = Path;
    return true;
}

bool VARS_RegisterSelectorTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return true;

    VarTypeOps file = VARFAC_ObjectOps<CFileSelector>();
    file.Compare = [](const void* a, const void* b)
    { return static_cast<const CFileSelector*>(a)->IsSameAs(*static_cast<const CFileSelector*>(b)); };
    file.Format = [](const void* p, std::string& out, bool display)
    {
        const std::string& name = static_cast<const CFileSelector*>(p)->FileName;
        // The display form puts the name in quotes, so an empty name shows as two quote marks; the
        // other form is the bare text.
        out = display ? "\"" + name + "\"" : name;
        return true;
    };

    VarTypeOps dir = VARFAC_ObjectOps<CDirSelector>();
    dir.Compare = [](const void* a, const void* b) {
        return EqualNoCase(static_cast<const CDirSelector*>(a)->Path,
                           static_cast<const CDirSelector*>(b)->Path);
    };
    dir.Format = [](const void* p, std::string& out, bool display)
    {
        const std::string& path = static_cast<const CDirSelector*>(p)->Path;
        out = display ? "\"" + path + "\"" : path;
        return true;
    };

    bool ok = VARFAC_RegisterType(VarID_filesel, file);
    // The call stands before && so that the folder type is registered even when the file type was
    // refused.
    ok = VARFAC_RegisterType(VarID_dirsel, dir) && ok;
    s_Done = true;
    return ok;
}

bool SELECTOR_ReadPath(VarID id, const void* pData, std::string& out)
{
    if (!pData)
        return false;
    // The id alone decides which class the pointer is cast to, so it must describe the data. For
    // other ids the output text is left untouched.
    if (id == VarID_filesel)
    {
        out = static_cast<const CFileSelector*>(pData)->FileName;
        return true;
    }
    if (id == VarID_dirsel)
    {
        out = static_cast<const CDirSelector*>(pData)->Path;
        return true;
    }
    return false;
}
