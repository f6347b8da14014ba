// Raw functions of the families "filesel", "dirsel" and "combosel": the file,
// folder and option selector values that appear in argument lists and
// settings.
#include <string>

#include "base/TextUtils.h"
#include "host/ExtFunc.h"
#include "vars/CComboSelector.h"
#include "vars/CFileSelector.h"

using namespace m4tr::host;

namespace
{
std::string Text(const char* text)
{
    return text ? text : "";
}

std::string* StringOf(qelVar hStr)
{
    return DataOfType<std::string>(hStr, VarID_string);
}

CComboSelector* SelectorOf(qelVar hCS)
{
    return DataOfType<CComboSelector>(hCS, VarID_combosel);
}

// The first option equal to the text, ignoring case; -1 for none.
int FindOptionNoCase(const CComboSelector& selector, const char* text)
{
    if (!text || !*text)
        return -1;
    std::string option;
    for (int i = 0; i < selector.nOptions(); ++i)
        if (selector.GetOption(i, option) && EqualNoCase(option, text))
            return i;
    return -1;
}
} // namespace

extern "C" {

bool ExtFunc_filesel_InitFS(qelVar, qelVar hFS, bool IsOpenDlg, const char* FileName, const char* FilterStr,
                            const char* DefaultExt, const char* DefaultDir)
{
    return Guarded("filesel.InitFS", false, [&] {
        CFileSelector* pSel = DataOfType<CFileSelector>(hFS, VarID_filesel);
        if (!pSel)
            return false;
        pSel->IsOpenDlg = IsOpenDlg;
        pSel->FileName = Text(FileName);
        pSel->FilterStr = Text(FilterStr);
        pSel->DefaultExt = Text(DefaultExt);
        pSel->DefaultDir = Text(DefaultDir);
        return true;
    });
}

bool ExtFunc_filesel_GetCurSelA(qelVar, qelVar hFS, qelVar hStr)
{
    return Guarded("filesel.GetCurSelA", false, [&] {
        CFileSelector* pSel = DataOfType<CFileSelector>(hFS, VarID_filesel);
        std::string* pStr = StringOf(hStr);
        if (!pSel || !pStr)
            return false;
        *pStr = pSel->FileName;
        return true;
    });
}

bool ExtFunc_dirsel_InitDS(qelVar, qelVar hDS, const char* Path)
{
    return Guarded("dirsel.InitDS", false, [&] {
        CDirSelector* pSel = DataOfType<CDirSelector>(hDS, VarID_dirsel);
        if (!pSel)
            return false;
        pSel->Path = Text(Path);
        return true;
    });
}

bool ExtFunc_dirsel_GetCurSelA(qelVar, qelVar hDS, qelVar hStr)
{
    return Guarded("dirsel.GetCurSelA", false, [&] {
        CDirSelector* pSel = DataOfType<CDirSelector>(hDS, VarID_dirsel);
        std::string* pStr = StringOf(hStr);
        if (!pSel || !pStr)
            return false;
        *pStr = pSel->Path;
        return true;
    });
}

// --- combosel ----------------------------------------------------------------------

bool ExtFunc_combosel_InitCS(qelVar, qelVar hCS, const char* Options, const char* CurSel)
{
    return Guarded("combosel.InitCS", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->InitCS(Options, CurSel, "", 0);
    });
}

bool ExtFunc_combosel_InitCS2(qelVar, qelVar hCS, const char* Options, const char* CurSel, uint32_t Flags)
{
    return Guarded("combosel.InitCS2", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->InitCS(Options, CurSel, "", static_cast<int>(Flags));
    });
}

int32_t ExtFunc_combosel_nOptions(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    return pSel ? pSel->nOptions() : 0;
}

bool ExtFunc_combosel_SetOptionsA(qelVar, qelVar hCS, const char* Options)
{
    return Guarded("combosel.SetOptionsA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetOptionsA(Text(Options));
    });
}

bool ExtFunc_combosel_GetOptionsA(qelVar, qelVar hCS, qelVar hStr)
{
    return Guarded("combosel.GetOptionsA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        std::string* pStr = StringOf(hStr);
        if (!pSel || !pStr)
            return false;
        pSel->GetOptionsA(*pStr);
        return true;
    });
}

int32_t ExtFunc_combosel_AddOptionA(qelVar, qelVar hCS, const char* Text)
{
    return Guarded("combosel.AddOptionA", int32_t{-1}, [&]() -> int32_t {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel ? pSel->AddOptionA(Text ? Text : "") : -1;
    });
}

int32_t ExtFunc_combosel_FindOptionA(qelVar, qelVar hCS, const char* Text)
{
    return Guarded("combosel.FindOptionA", int32_t{-1}, [&]() -> int32_t {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel ? FindOptionNoCase(*pSel, Text) : -1;
    });
}

bool ExtFunc_combosel_SetOption(qelVar, qelVar hCS, int32_t Index, const char* Text)
{
    return Guarded("combosel.SetOption", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetOption(Index, Text ? Text : "");
    });
}

bool ExtFunc_combosel_GetOption(qelVar, qelVar hCS, int32_t Index, qelVar hStr)
{
    return Guarded("combosel.GetOption", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        std::string* pStr = StringOf(hStr);
        return pSel && pStr && pSel->GetOption(Index, *pStr);
    });
}

bool ExtFunc_combosel_SetCurSelI(qelVar, qelVar hCS, int32_t Index)
{
    return Guarded("combosel.SetCurSelI", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetCurSelI(Index);
    });
}

bool ExtFunc_combosel_SetCurSelA(qelVar, qelVar hCS, const char* Text)
{
    return Guarded("combosel.SetCurSelA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetCurSelA(Text);
    });
}

int32_t ExtFunc_combosel_GetCurSelI(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    return pSel ? pSel->GetCurSelI() : -1;
}

bool ExtFunc_combosel_GetCurSelA(qelVar, qelVar hCS, qelVar hStr)
{
    return Guarded("combosel.GetCurSelA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        std::string* pStr = StringOf(hStr);
        return pSel && pStr && pSel->GetCurSelA(*pStr);
    });
}

bool ExtFunc_combosel_SetSelI(qelVar, qelVar hCS, int32_t Index, bool Select)
{
    return Guarded("combosel.SetSelI", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetSelI(Index, Select);
    });
}

bool ExtFunc_combosel_SetSelA(qelVar, qelVar hCS, const char* Text, bool Select)
{
    return Guarded("combosel.SetSelA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->SetSelA(Text, Select);
    });
}

bool ExtFunc_combosel_GetSelI(qelVar, qelVar hCS, int32_t Index)
{
    return Guarded("combosel.GetSelI", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->GetSelI(Index);
    });
}

bool ExtFunc_combosel_GetSelA(qelVar, qelVar hCS, const char* Text)
{
    return Guarded("combosel.GetSelA", false, [&] {
        CComboSelector* pSel = SelectorOf(hCS);
        return pSel && pSel->GetSelA(Text);
    });
}

int32_t ExtFunc_combosel_GetFlags(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    return pSel ? pSel->GetFlags() : 0;
}

} // extern "C"
