#pragma once
// The utility windows that the application object owns from start-up to
// shutdown: the memory view, the RAM chart and the CPU throttle. Start-up
// makes their objects without windows; their windows appear when first shown.
class wxWindow;

class CMemoryViewDlg
{
  public:
    explicit CMemoryViewDlg(wxWindow* parent) : m_Parent(parent) {}
    wxWindow* GetParentWnd() const { return m_Parent; }

  private:
    wxWindow* m_Parent;
};

class CRamChart_dlg
{
  public:
    explicit CRamChart_dlg(wxWindow* parent) : m_Parent(parent) {}
    wxWindow* GetParentWnd() const { return m_Parent; }

  private:
    wxWindow* m_Parent;
};

class CCpuThrottle_dlg
{
  public:
    explicit CCpuThrottle_dlg(wxWindow* parent) : m_Parent(parent) {}
    wxWindow* GetParentWnd() const { return m_Parent; }

  private:
    wxWindow* m_Parent;
};
