#pragma once
// The small value proxies: a colour, the option, file and folder selectors of
// dialogs and the progress box. Each new proxy creates and owns a host
// variable of its type at once.
#include <optional>
#include <string>

#include "sdk/CqVar.h"

class CqColour : public CqVar
{
  public:
    CqColour();
    using CqVar::Create;
    bool Create();
};

class CqComboSel : public CqVar
{
  public:
    CqComboSel();
    using CqVar::Create;
    bool Create();
    // Options separated by '|'; flag bit 1 selects several at once.
    bool Init(const char* options, const char* current, uint32_t flags);
    bool SetOptionsA(const char* options);
    bool SetCurSelI(int index);
    // -1 for none or without a handle.
    int GetCurSelI() const;
    // The current option's text into the string variable hStr.
    bool GetCurSelA(qelVar hStr) const;
};

class CqFileSel : public CqVar
{
  public:
    CqFileSel();
    using CqVar::Create;
    bool Create();
    bool Init(bool isOpenDlg, const char* fileName, const char* filter, const char* defaultExt,
              const char* defaultDir);
    // The chosen file name into the string variable hStr.
    bool GetPathA(qelVar hStr) const;
    // Shows a selector titled title, set up as Init is; the chosen path, or
    // nothing when the user cancels or no path comes back.
    static std::optional<std::string> Ask(bool isOpenDlg, const char* fileName, const char* filter,
                                          const char* defaultExt, const char* defaultDir, const char* title);
};

class CqProgBox : public CqVar
{
  public:
    CqProgBox();
    using CqVar::Create;
    bool Create();
    // Style flags: 2 marquee bar, 4 Cancel button.
    bool ShowWnd(uint32_t flags);
};
