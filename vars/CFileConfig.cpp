/*
 * Builds, compares, copies and describes the record of a map format. The constructor creates the
 * options variable inside the record and keeps a pointer to its list, which option access,
 * comparison, copying and the summary share. That pointer stays null when creation fails, so they
 * test it first. FileConfigOf leads from a variable to its record.
 */
#include "vars/CFileConfig.h"

#include <cctype>
#include <new>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

namespace
{

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One option item of the summary, with its sub-items when it is a list.
void AppendOptionText(const CVar& item, int depth, std::string& out)
{
    out += "\r\n";
    // Four spaces for each level, so an item inside a top-level list is indented once.
    for (int i = 0; i < depth; ++i)
        out += "    ";
    out += "- ";
    out += item.GetName();
    // A list shows its name alone and its items follow one level deeper, by recursion.
    if (const CVarList* pList = item.GetList())
    {
        for (int i = 0; i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem))
                AppendOptionText(*pItem, depth + 1, out);
        }
        return;
    }
    std::string value;
    // An item whose data has no text form still appears, by name only.
    if (VARFAC_FormatDataStr(&item, value, true))
        out += ": " + value;
}
} // namespace

CFileConfig::CFileConfig()
{
    // The list belongs to m_OptionsVar, so the pointer must not outlive or be freed apart from
    // that member.
    if (m_OptionsVar.Create(VarID_varlist, "Options"))
        m_pOptions = m_OptionsVar.GetList();
}

bool CFileConfig::GetOptionList(CVarList** ppList) const
{
    if (!ppList || !m_pOptions)
        return false;
    *ppList = m_pOptions;
    return true;
}

bool CFileConfig::GetOptionListVar(CVar** ppVar)
{
    if (!ppVar || m_OptionsVar.GetTypeID() == VarID_none)
        return false;
    *ppVar = &m_OptionsVar;
    return true;
}

bool CFileConfig::SetOptionValue(const char* path, VarID id, const void* pValue)
{
    return m_pOptions && m_pOptions->SetItemValueA(path, id, pValue);
}

bool CFileConfig::GetOptionValue(const char* path, VarID id, void* pDst) const
{
    return m_pOptions && m_pOptions->GetItemValueA(path, id, pDst);
}

CFileConfig* FileConfigOf(const CVar* pVar)
{
    // The type check is what makes the cast valid, since the data pointer carries no type of its
    // own.
    return pVar && pVar->IsType(VarID_FileConfig) ? static_cast<CFileConfig*>(pVar->GetDataPtr()) : nullptr;
}

bool CFileConfig::IsSameAs(const CFileConfig* pOther) const
{
    if (!pOther)
        return false;
    if (!EqualNoCase(FileExt, pOther->FileExt))
        return false;
    // A record without an options list matches on the extension alone.
    if (!m_pOptions || !pOther->m_pOptions)
        return true;
    return m_pOptions->IsSameAs(*pOther->m_pOptions);
}

bool CFileConfig::CopyTo(CFileConfig* pTarget) const
{
    if (!pTarget)
        return false;
    if (pTarget == this)
        return true;
    pTarget->IsActive = IsActive;
    pTarget->Default = Default;
    pTarget->FileExt = FileExt;
    pTarget->FullName = FullName;
    pTarget->InfoStr = InfoStr;
    pTarget->IsPluginFormat = IsPluginFormat;
    pTarget->PluginName = PluginName;
    pTarget->Flags = Flags;
    // The target keeps its own list and only the contents are replaced. If this step fails, the
    // fields above have already been copied.
    if (m_pOptions && pTarget->m_pOptions)
        return pTarget->m_pOptions->CopyList(m_pOptions);
    return true;
}

bool CFileConfig::GetSummaryText(std::string& out) const
{
    out = FullName;
    out += " (" + Upper(FileExt) + ")\r\n\r\n";

    // Gathered apart from the output so that the blank line after the marks appears only when
    // there is at least one.
    std::string marks;
    if (Default)
        marks += ">> Default for this map type\r\n";
    if (IsActive)
        marks += ">> Used in this project\r\n";
    if (!marks.empty())
        out += marks + "\r\n";

    if (!PluginName.empty())
        out += "Plugin: '" + PluginName + "'\r\n";

    out += (Flags & FILECFG_NATIVE) ? "Support: Native load and save" : "Support: Import and/or export only";
    out += "\r\n";
    out += (Flags & FILECFG_MOSAIC) ? "Mosaic: Yes" : "Mosaic: NO";

    // An empty options list leaves out the heading too.
    if (m_pOptions && m_pOptions->nItems() > 0)
    {
        out += "\r\n\r\nOptions: ";
        for (int i = 0; i < m_pOptions->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (m_pOptions->GetItemI(i, &pItem))
                AppendOptionText(*pItem, 0, out);
        }
    }
    if (!InfoStr.empty())
        out += "\r\n\r\n" + InfoStr;
    return true;
}

bool VARS_RegisterFileConfigType()
{
    static bool s_Done = false;
    if (s_Done)
        return true;
    // Not comparable and without a text form, as the type table has it.
    s_Done = true;
    return VARFAC_RegisterType(VarID_FileConfig, VARFAC_ObjectOps<CFileConfig>());
}
