/*
 * Lets the user choose the maximum error for decimating a height field and shows how many
 * triangles that error gives. Edits, spin clicks and the check box do not count at once: they set
 * a countdown which a 100 ms timer runs down, and the decimator then makes a trial run. A busy
 * flag keeps runs from overlapping. ChooseMaxError sets the dialog's fields before DoModal and
 * reads the choice back after OK. If limits are given, OK also demands an up-to-date count that
 * fits them.
 */
#include "CDeciDlg.h"

#include <algorithm>
#include <cstdio>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "CDeciHF.h"
#include "DecimatorUI.h"
#include "MeshDialogRules.h"
#include "MeshNormals.h"
#include "ViewerPreview.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ReadOnlyEdit.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
const char* const kDeciHelpPage = "https://m4tr.example.org/help/kvMeshDecimator/";

const DlgControl kDeciControls[] = {
    {CDeciDlg::IDC_SPIN, DlgCtl::UpDown, nullptr, 99, 7, 11, 14},
    {CDeciDlg::IDC_TRICOUNT, DlgCtl::Edit, nullptr, 60, 21, 37, 12, DS_READONLY | DS_CENTRE | DS_BORDER},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 113, 56, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 60, 56, 50, 14},
    {IDC_STATIC, DlgCtl::Static, "Max. error (m):", 7, 9, 50, 8},
    {IDC_STATIC, DlgCtl::Static, "Triangle count:", 7, 23, 49, 8},
    {CDeciDlg::IDC_PREVIEW, DlgCtl::PushButton, "Preview...", 113, 7, 50, 14},
    {CDeciDlg::IDC_BRUTEFORCE, DlgCtl::CheckBox, "Brute-force edges", 7, 37, 74, 10},
};

void DeciBox(const char* text)
{
    qapp_MessageBox(text, platform::MB_OK);
}
} // namespace

// Moves the neighbour clear of a spin button that came out wider than its place in the template.
// If the spin's right edge is at 120 and the neighbour starts at 115, the overlap is 120 + 3 - 115
// = 8 and the neighbour moves to 123. Controls already far enough apart are left alone.
void KeepBesideSpin(wxWindow* dlg, int spinId, int neighbourId, bool shrink)
{
    wxWindow* spin = GetDlgItem(dlg, spinId);
    wxWindow* next = GetDlgItem(dlg, neighbourId);
    if (!spin || !next)
        return;
    const wxRect s = spin->GetRect();
    wxRect n = next->GetRect();
    const int overlap = s.GetRight() + 3 - n.GetLeft();
    if (overlap <= 0)
        return;
    n.x += overlap;
    // Taking the overlap off the width keeps the right edge in place, down to a minimum width of 8
    // pixels.
    if (shrink)
        n.width = std::max(n.width - overlap, 8);
    next->SetSize(n);
    const wxSize client = dlg->GetClientSize();
    // The dialog grows when the moved control would come closer than 7 pixels to the edge; it is
    // not made smaller.
    if (n.GetRight() + 7 > client.x)
        dlg->SetClientSize(n.GetRight() + 7, client.y);
}

CDeciDlg::CDeciDlg(wxWindow* parent) : m_pParent(parent), m_Timer(this, kTimerId) {}

// The timer reports to this object, so it must not outlive it.
CDeciDlg::~CDeciDlg()
{
    m_Timer.Stop();
}

bool CDeciDlg::Create()
{
    const DlgTemplate tmpl{"Mesh Decimator", 170, 77, DF_NONE, kDeciControls, std::size(kDeciControls)};
    if (!BuildDialog(this, m_pParent, tmpl))
        return false;
    // The maximum error's field has colours of its own; it comes first in
    // the tab order, as in the resource.
    int px = 0, py = 0, pcx = 0, pcy = 0;
    // The field is created by hand and not from the template, so its place, given in dialog units,
    // must be converted to pixels first.
    DlgRectToPixels(this, 60, 7, 37, 12, px, py, pcx, pcy);
    m_pMaxErrorEdit =
        new CReadOnlyEdit(this, DlgId(IDC_MAXERROR), wxEmptyString, wxPoint(px, py), wxSize(pcx, pcy),
                          wxTE_CENTRE | wxBORDER_SUNKEN);
    if (wxWindow* first = GetDlgItem(this, IDC_SPIN))
        m_pMaxErrorEdit->MoveBeforeInTabOrder(first);
    // Comes after the template's controls have their real sizes, which the overlap is measured
    // from.
    KeepBesideSpin(this, IDC_SPIN, IDC_PREVIEW, false);

    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnMaxErrorText(); }, DlgId(IDC_MAXERROR));
    // The up arrow proposes a negative step, as the Windows control does
    // with its default range.
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { e.Veto(); OnSpin(-1); }, DlgId(IDC_SPIN));
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { e.Veto(); OnSpin(1); }, DlgId(IDC_SPIN));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The member must hold the new state before the countdown ends, because the recount reads
        // the member and not the check box.
        Exchange(true);
        m_Countdown = 500;
    }, DlgId(IDC_BRUTEFORCE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreview(); }, DlgId(IDC_PREVIEW));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); }, kTimerId);
    return true;
}

int CDeciDlg::DoModal()
{
    if (!Create())
        return platform::IDCANCEL;
    // The controls must exist by now, and the caller must have set the height field, decimator,
    // flags and limits, which the initialisation reads.
    OnInitDialog();
    const int result = RunModal(*this);
    m_Timer.Stop();
    return result;
}

// With save the check box is read into the member, otherwise the member is shown in the box. The
// maximum error does not pass through here; its text handler keeps it current.
void CDeciDlg::Exchange(bool save)
{
    ExchangeCheck(this, IDC_BRUTEFORCE, m_bBruteForce, save);
}

void CDeciDlg::WriteMaxError()
{
    // The change notification that follows reads the value back, so the
    // value in effect is the one shown.
    if (m_pMaxErrorEdit)
        m_pMaxErrorEdit->SetValue(meshdlg::FormatMaxError(m_MaxError));
}

// An error that is not above zero is shown in dark red on pink as a warning while typing; the
// usual window colours return with a positive value.
void CDeciDlg::ColourMaxError()
{
    if (!m_pMaxErrorEdit)
        return;
    if (m_MaxError > 0.0f)
    {
        m_pMaxErrorEdit->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        m_pMaxErrorEdit->SetBkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    }
    else
    {
        m_pMaxErrorEdit->SetTextColour(wxColour(150, 0, 0));
        m_pMaxErrorEdit->SetBkColour(wxColour(255, 210, 210));
    }
}

void CDeciDlg::OnInitDialog()
{
    Exchange(false);
    SetDlgItemText(this, IDC_TRICOUNT, "Click->");
    if (m_pMaxErrorEdit)
        m_pMaxErrorEdit->EnableColours(true);
    if (m_hHF)
    {
        // The proposal is a quarter of the horizontal scale: 10 m gives 2.5 m. It must be set
        // before the count below, which uses it.
        m_MaxError = qmap_GetHorizScale(m_hHF) * 0.25f;
        WriteMaxError();
        ColourMaxError();
        RecountTriangles(false);
    }
    if (m_Limits.Any())
    {
        // The limits of the file the mesh goes to, on a line of its own
        // under the count: beside it there is no room for both numbers.
        int px = 0, py = 0, pcx = 0, pcy = 0;
        // The line fills the gap from 48 to 56 between the check box, which ends at 47, and the
        // buttons, which start at 56.
        DlgRectToPixels(this, 7, 48, 156, 8, px, py, pcx, pcy);
        const std::string limit = meshdlg::LimitText(m_Limits);
        (void)new wxStaticText(this, DlgId(IDC_LIMIT), limit, wxPoint(px, py), wxSize(pcx, pcy),
                               wxST_NO_AUTORESIZE); // owned by the dialog
    }
    // The button is hidden if the caller's flags ask for it or if the viewer function is not
    // registered with the host.
    if ((m_Flags & 0x100) || !qfunc_GetFunc("Morvane.DoModal"))
        ShowDlgItem(this, IDC_PREVIEW, false);
    AddHelpLink(this, kDeciHelpPage);
    m_Timer.Start(100);
    // -1 means that no recount is waiting. It is set last because writing the proposed value above
    // starts a countdown through the text handler, and that value has already been counted.
    m_Countdown = -1;
}

void CDeciDlg::OnMaxErrorText()
{
    if (!m_pMaxErrorEdit)
        return;
    m_MaxError = meshdlg::ParseLeadingFloat(m_pMaxErrorEdit->GetValue().utf8_string());
    ColourMaxError();
    // A further keystroke sets the full second again, so the count waits for a pause in typing and
    // does not run on half-entered numbers.
    m_Countdown = 1000;
}

void CDeciDlg::OnSpin(int delta)
{
    Exchange(true);
    m_MaxError = meshdlg::StepDecimatorMaxError(m_MaxError, delta);
    WriteMaxError();
    ColourMaxError();
    // Set after the value is written, so that it replaces the longer delay the text handler has
    // just started: a click is a finished entry and needs less waiting.
    m_Countdown = 500;
}

void CDeciDlg::OnTick()
{
    if (m_Countdown < 0)
        return;
    // A delay of 500 runs out on the fifth tick.
    m_Countdown -= 100;
    if (m_Countdown <= 0 && !m_bBusy)
    {
        // Cleared before the run, so that a tick arriving during it does not ask for the same
        // count again.
        m_Countdown = -1;
        RecountTriangles(true);
    }
}

void CDeciDlg::RecountTriangles(bool showProgress)
{
    if (!m_pDeci)
        return;
    if (m_bBusy)
    {
        DeciBox("Error: decimator is busy");
        return;
    }
    m_bBusy = true;
    m_pDeci->SetFlags(0x1, m_bBruteForce);
    // Without buffers the run serves for its counts alone; the mesh itself is not kept. A failed
    // run leaves the previous count and the settings recorded with it as they were.
    if (!m_pDeci->RenderMesh(m_MaxError, nullptr, nullptr, showProgress))
    {
        DeciBox("Render failed!");
        m_bBusy = false;
        return;
    }
    m_Counted = true;
    // The settings are stored beside the count so that OnOK can tell whether it still belongs to
    // what is chosen.
    m_CountedError = m_MaxError;
    m_CountedBruteForce = m_bBruteForce;
    // Three indices make one triangle: 3000 indices are 1000 triangles.
    m_Triangles = m_pDeci->nFaceIndices / 3;
    m_Vertices = m_pDeci->nVertices;
    SetDlgItemText(this, IDC_TRICOUNT, meshdlg::FormatTriangleCount(m_Triangles));
    m_bBusy = false;
}

void CDeciDlg::OnOK()
{
    Exchange(true);
    // Without limits the choice is accepted as it stands, even if a recount is still waiting.
    if (m_Limits.Any() && m_pDeci)
    {
        // The count must be that of the error and edges chosen; the mesh is
        // made only when it fits the limits.
        if (!m_Counted || m_CountedError != m_MaxError || m_CountedBruteForce != m_bBruteForce)
        {
            // The pending recount is dropped, as the one made here takes its place.
            m_Countdown = -1;
            RecountTriangles(true);
            // Still differing means the recount failed or was refused as busy. RecountTriangles
            // has shown its message by then, so the dialog just stays open.
            if (!m_Counted || m_CountedError != m_MaxError || m_CountedBruteForce != m_bBruteForce)
                return;
        }
        // Triangles and vertices are both tested; an empty text means that the mesh fits.
        const std::string over = meshdlg::OverLimitText(m_Limits, m_Triangles, m_Vertices);
        if (!over.empty())
        {
            qapp_MessageBox(over.c_str(), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    }
    EndModal(wxID_OK);
}

void CDeciDlg::OnPreview()
{
    if (!m_pDeci)
        return;
    Exchange(true);
    if (m_bBusy)
    {
        DeciBox("Error: decimator is busy");
        return;
    }
    m_bBusy = true;
    m_pDeci->SetFlags(0x1, m_bBruteForce);
    CqBuffer verts, faces;
    // Unlike a recount this run fills buffers with the mesh, and it leaves the displayed count
    // alone.
    const bool rendered = m_pDeci->RenderMesh(m_MaxError, verts.GetHandle(), faces.GetHandle(), true);
    // Released before the result is looked at, so that a failed run does not block later counts.
    m_bBusy = false;
    if (!rendered)
    {
        qelReportFailure("CDeciDlg::OnBnClickedPreviewButton", "cannot generate decimated mesh");
        return;
    }
    PreviewDecimatedMesh(verts.GetHandle(), faces.GetHandle(), m_pDeci->GetWidth(), m_pDeci->GetHeight(),
                               qmap_GetHorizScale(m_hHF), "CDeciDlg::OnBnClickedPreviewButton", nullptr);
}

DeciChoice ChooseMaxError(qelVar hHF, CDeciHF& deci, uint32_t flags, float& maxError, bool& bruteForce,
                          const meshdlg::MeshLimits& limits)
{
    // The dialog keeps plain pointers to the height field's decimator, which stays valid because
    // the dialog ends with this call.
    CDeciDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dlg.m_hHF = hHF;
    dlg.m_pDeci = &deci;
    dlg.m_Flags = flags;
    dlg.m_bBruteForce = bruteForce;
    dlg.m_Limits = limits;
    // On cancel both output values stay as the caller passed them. The incoming maxError is not
    // used as a proposal, whereas bruteForce presets the check box.
    if (dlg.DoModal() != platform::IDOK)
        return DeciChoice::Cancelled;
    maxError = dlg.m_MaxError;
    bruteForce = dlg.m_bBruteForce;
    return DeciChoice::Ok;
}
