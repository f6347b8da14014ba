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
// Gives a std::string even for a null pointer, since building one straight from null is undefined
// behaviour. A plug-in may therefore pass null for a file name, a filter or a path and gets an
// empty text.
std::string Text(const char* text)
{
    return text ? text : "";
}

// Null unless hStr holds a string variable, so callers test the result before they write through
// it.
std::string* StringOf(qelVar hStr)
{
    return DataOfType<std::string>(hStr, VarID_string);
}

// Serves the accessors that run without a guard: nOptions, GetCurSelI and GetFlags. They test the
// result for null themselves, while the other combosel functions go through OnSelector.
CComboSelector* SelectorOf(qelVar hCS)
{
    return DataOfType<CComboSelector>(hCS, VarID_combosel);
}

// Copies the selection of a file or folder selector into a string variable.
template <typename Selector>
bool CopySelection(const char* function, qelVar hSel, VarID typeId, qelVar hStr,
                   std::string Selector::*selection)
{
    // The pointer to member picks the field to copy, so one body serves both selector types.
    // typeId must name the variable type whose data is a Selector: the compiler deduces Selector
    // from the member pointer but cannot check that the two agree.
    return Guarded(function, false,
                   [&]
                   {
                       Selector* pSel = DataOfType<Selector>(hSel, typeId);
                       std::string* pStr = StringOf(hStr);
                       // Both handles are resolved before anything is written, so a wrong selector
                       // handle leaves the caller's string as it was.
                       if (!pSel || !pStr)
                           return false;
                       *pStr = pSel->*selection;
                       return true;
                   });
}

// Runs call on the option selector of hCS, guarded; failure when hCS holds
// none.
template <typename R, typename Call> R OnSelector(const char* function, qelVar hCS, R failure, Call&& call)
{
    // R comes from the failure value, so callers spell out its type: int32_t{-1} makes the result
    // an int32_t, and false makes it a bool.
    return OnDataOfType<CComboSelector>(function, hCS, VarID_combosel, failure, call);
}

// The first option equal to the text, ignoring case; -1 for none.
int FindOptionNoCase(const CComboSelector& selector, const char* text)
{
    // Null or empty text is answered before the search, so an option with empty text cannot be
    // found through this function.
    if (!text || !*text)
        return -1;
    std::string option;
    // Runs upwards and stops at the first match: with the options "Low", "High" and "HIGH", the
    // text "high" gives 1, not 2. An index whose text cannot be fetched is skipped and does not
    // end the search.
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
        // Tested before the first assignment, so a wrong handle changes nothing. After it the five
        // fields are overwritten together, and a null text empties its field instead of keeping
        // the old value.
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
    // Reads the same field that InitFS fills, so until something changes it the selection is the
    // file name given there.
    return CopySelection("filesel.GetCurSelA", hFS, VarID_filesel, hStr, &CFileSelector::FileName);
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
    // The counterpart of InitDS: the path stored there is what comes back here.
    return CopySelection("dirsel.GetCurSelA", hDS, VarID_dirsel, hStr, &CDirSelector::Path);
}

// --- combosel ----------------------------------------------------------------------

bool ExtFunc_combosel_InitCS(qelVar, qelVar hCS, const char* Options, const char* CurSel)
{
    // Options and CurSel are passed on as they came, null included; Text() is not applied here as
    // it is in SetOptionsA. This is InitCS2 with flags of 0.
    return OnSelector("combosel.InitCS", hCS, false,
                      [&](CComboSelector& sel) { return sel.InitCS(Options, CurSel, "", 0); });
}

bool ExtFunc_combosel_InitCS2(qelVar, qelVar hCS, const char* Options, const char* CurSel, uint32_t Flags)
{
    return OnSelector("combosel.InitCS2", hCS, false,
                      [&](CComboSelector& sel)
                      { return sel.InitCS(Options, CurSel, "", static_cast<int>(Flags)); });
}

int32_t ExtFunc_combosel_nOptions(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    // 0 stands for a selector without options as well as for a handle that holds no selector, so a
    // caller cannot tell the two apart.
    return pSel ? pSel->nOptions() : 0;
}

bool ExtFunc_combosel_SetOptionsA(qelVar, qelVar hCS, const char* Options)
{
    return OnSelector("combosel.SetOptionsA", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetOptionsA(Text(Options)); });
}

bool ExtFunc_combosel_GetOptionsA(qelVar, qelVar hCS, qelVar hStr)
{
    return OnSelector("combosel.GetOptionsA", hCS, false,
                      [&](CComboSelector& sel)
                      {
                          // The string handle is resolved inside the call, after the selector. The
                          // result is true once both handles are good, whatever the option text
                          // turns out to be.
                          std::string* pStr = StringOf(hStr);
                          if (!pStr)
                              return false;
                          sel.GetOptionsA(*pStr);
                          return true;
                      });
}

int32_t ExtFunc_combosel_AddOptionA(qelVar, qelVar hCS, const char* Text)
{
    // Failure is -1 because 0 is a valid option index. The null test is written out because the
    // parameter Text hides the helper function of that name.
    return OnSelector("combosel.AddOptionA", hCS, int32_t{-1},
                      [&](CComboSelector& sel) -> int32_t { return sel.AddOptionA(Text ? Text : ""); });
}

int32_t ExtFunc_combosel_FindOptionA(qelVar, qelVar hCS, const char* Text)
{
    // -1 means either that no option matches or that hCS holds no selector. The search ignores
    // case and takes the first match.
    return OnSelector("combosel.FindOptionA", hCS, int32_t{-1},
                      [&](CComboSelector& sel) -> int32_t { return FindOptionNoCase(sel, Text); });
}

bool ExtFunc_combosel_SetOption(qelVar, qelVar hCS, int32_t Index, const char* Text)
{
    // The index goes to the selector unchecked, so its range is judged there. Null text is stored
    // as an empty option text.
    return OnSelector("combosel.SetOption", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetOption(Index, Text ? Text : ""); });
}

bool ExtFunc_combosel_GetOption(qelVar, qelVar hCS, int32_t Index, qelVar hStr)
{
    return OnSelector("combosel.GetOption", hCS, false,
                      [&](CComboSelector& sel)
                      {
                          std::string* pStr = StringOf(hStr);
                          // The && keeps the selector from being asked when hStr is no string. The
                          // text is written straight into the caller's variable, without a local
                          // copy in between.
                          return pStr && sel.GetOption(Index, *pStr);
                      });
}

bool ExtFunc_combosel_SetCurSelI(qelVar, qelVar hCS, int32_t Index)
{
    return OnSelector("combosel.SetCurSelI", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetCurSelI(Index); });
}

bool ExtFunc_combosel_SetCurSelA(qelVar, qelVar hCS, const char* Text)
{
    // Null text reaches the selector as null here, unlike in AddOptionA and SetOption, which turn
    // it into an empty text.
    return OnSelector("combosel.SetCurSelA", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetCurSelA(Text); });
}

int32_t ExtFunc_combosel_GetCurSelI(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    // -1 rather than 0 for a wrong handle, since 0 would name the first option.
    return pSel ? pSel->GetCurSelI() : -1;
}

bool ExtFunc_combosel_GetCurSelA(qelVar, qelVar hCS, qelVar hStr)
{
    return OnSelector("combosel.GetCurSelA", hCS, false,
                      [&](CComboSelector& sel)
                      {
                          std::string* pStr = StringOf(hStr);
                          return pStr && sel.GetCurSelA(*pStr);
                      });
}

bool ExtFunc_combosel_SetSelI(qelVar, qelVar hCS, int32_t Index, bool Select)
{
    // Select carries the wanted state, so the same function both selects and deselects an option.
    return OnSelector("combosel.SetSelI", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetSelI(Index, Select); });
}

bool ExtFunc_combosel_SetSelA(qelVar, qelVar hCS, const char* Text, bool Select)
{
    return OnSelector("combosel.SetSelA", hCS, false,
                      [&](CComboSelector& sel) { return sel.SetSelA(Text, Select); });
}

bool ExtFunc_combosel_GetSelI(qelVar, qelVar hCS, int32_t Index)
{
    // False covers a wrong handle as well as an option that is not selected.
    return OnSelector("combosel.GetSelI", hCS, false,
                      [&](CComboSelector& sel) { return sel.GetSelI(Index); });
}

bool ExtFunc_combosel_GetSelA(qelVar, qelVar hCS, const char* Text)
{
    return OnSelector("combosel.GetSelA", hCS, false, [&](CComboSelector& sel) { return sel.GetSelA(Text); });
}

int32_t ExtFunc_combosel_GetFlags(qelVar, qelVar hCS)
{
    CComboSelector* pSel = SelectorOf(hCS);
    // A wrong handle reads as 0, the same as a selector with no flags set.
    return pSel ? pSel->GetFlags() : 0;
}

} // extern "C"
