#pragma once
// "Mesh Decimator": the user chooses the maximum error of a decimation,
// sees the triangle count it gives (recounted a second after the last edit),
// chooses brute-force edges and can preview the mesh in the mesh viewer. The
// dialog works on a decimator its caller has initialised and frees.
#include <cstdint>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "MeshDialogRules.h"
#include "host/qel_api.h"

class CDeciHF;
class CReadOnlyEdit;

class CDeciDlg : public wxDialog
{
  public:
    enum
    {
        IDC_MAXERROR = 10000,
        IDC_SPIN = 10001,
        IDC_TRICOUNT = 10002,
        IDC_PREVIEW = 10006,
        IDC_BRUTEFORCE = 10008,
        IDC_LIMIT = 10009,
        kTimerId = 23167216,
    };

    explicit CDeciDlg(wxWindow* parent);
    ~CDeciDlg() override;

    // IDOK or IDCANCEL.
    int DoModal();

    qelVar m_hHF = nullptr;
    CDeciHF* m_pDeci = nullptr;
    float m_MaxError = 1.0f;
    uint32_t m_Flags = 0;
    int m_Countdown = -1;
    bool m_bBusy = false;
    bool m_bBruteForce = false;
    meshdlg::MeshLimits m_Limits;

  private:
    bool Create();
    void OnInitDialog();
    void Exchange(bool save);
    void WriteMaxError();
    void ColourMaxError();
    void OnMaxErrorText();
    void OnSpin(int delta);
    void OnTick();
    void RecountTriangles(bool showProgress);
    void OnPreview();
    void OnOK();

    wxWindow* m_pParent;
    CReadOnlyEdit* m_pMaxErrorEdit = nullptr;
    wxTimer m_Timer;
    bool m_Writing = false;
    // What the last count was made with, and what it gave.
    bool m_Counted = false;
    float m_CountedError = 0.0f;
    bool m_CountedBruteForce = false;
    int m_Triangles = 0;
    int m_Vertices = 0;
};
