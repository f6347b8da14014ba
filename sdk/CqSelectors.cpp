/*
 * Wraps the host's colour, option, file and progress variables in proxies that create their
 * variable on construction. The constructors drop the result of Create, so a failure shows only as
 * a null hvar. The calls that follow test hvar first and then report failure instead of reaching
 * the host. A file selector runs in a fixed order: Init, EditUI to show it, then GetPathA into a
 * string variable.
 */
#include "sdk/CqSelectors.h"

#include "sdk/CqStr.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

CqColour::CqColour()
{
    Create();
}

bool CqColour::Create()
{
    return CqVar::Create(qVarID_colour);
}

CqComboSel::CqComboSel()
{
    Create();
}

bool CqComboSel::Create()
{
    return CqVar::Create(qVarID_combosel);
}

bool CqComboSel::Init(const char* options, const char* current, uint32_t flags)
{
    return hvar && qcombosel_Init(hvar, options, current, flags);
}

bool CqComboSel::SetOptionsA(const char* options)
{
    return hvar && qcombosel_SetOptionsA(hvar, options);
}

bool CqComboSel::SetCurSelI(int index)
{
    return hvar && qcombosel_SetCurSelI(hvar, index);
}

int CqComboSel::GetCurSelI() const
{
    return hvar ? qcombosel_GetCurSelI(hvar) : -1;
}

bool CqComboSel::GetCurSelA(qelVar hStr) const
{
    return hvar && qcombosel_GetCurSelA(hvar, hStr);
}

CqFileSel::CqFileSel()
{
    Create();
}

bool CqFileSel::Create()
{
    return CqVar::Create(qVarID_filesel);
}

bool CqFileSel::Init(bool isOpenDlg, const char* fileName, const char* filter, const char* defaultExt,
                     const char* defaultDir)
{
    return hvar && qfilesel_Init(hvar, isOpenDlg, fileName, filter, defaultExt, defaultDir);
}

bool CqFileSel::GetPathA(qelVar hStr) const
{
    return hvar && qfilesel_GetPathA(hvar, hStr);
}

std::optional<std::string> CqFileSel::Ask(bool isOpenDlg, const char* fileName, const char* filter,
                                          const char* defaultExt, const char* defaultDir, const char* title)
{
    // Selector and path are locals that own their host variables, so every return deletes both.
    CqFileSel selector;
    // The || stops at the first failure, so the dialog never opens on a selector that Init could
    // not set up.
    if (!selector.Init(isOpenDlg, fileName, filter, defaultExt, defaultDir) ||
        !selector.EditUI(title, 0, nullptr))
        return std::nullopt;
    CqStr path;
    if (!selector.GetPathA(path.GetHandle()) || !path.GetText())
        return std::nullopt;
    // Copied because GetText only lends the text, and path's variable goes away on return.
    return std::string(path.GetText());
}

CqProgBox::CqProgBox()
{
    Create();
}

bool CqProgBox::Create()
{
    return CqVar::Create(qVarID_progbox);
}

bool CqProgBox::ShowWnd(uint32_t flags)
{
    return hvar && qprogbox_ShowWnd(hvar, flags);
}
