#pragma once
// Asks for a new altitude range for the height field: by its ends, its
// average, its range or the share above sea level, over a plot of the
// field's histogram or its integral (a click on the plot switches them, or
// calculates the histogram when there is none). Changes no map: the caller
// rescales the field to MinAlt..MaxAlt after OK. User-interface thread only.
#include <wx/dialog.h>

#include "ui/view/VertScaleRules.h"

class CMapWrap;
class wxCommandEvent;
class wxMouseEvent;
class wxPaintEvent;
class wxWindow;

class CSetVertScale_HF_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 155,
        IDC_AVERAGE = 1136,
        IDC_PERCENT = 1137,
        IDC_MINALT = 1138,
        IDC_MAXALT = 1139,
        IDC_RANGE = 1140,
        IDC_PLOT = 1141,
    };
    enum : int
    {
        PLOT_HISTOGRAM = 0,
        PLOT_INTEGRAL = 1,
    };

    explicit CSetVertScale_HF_dlg(wxWindow* parent = nullptr);
    // Takes the field's range and its stored histogram, if any.
    [[nodiscard]] bool AttachHF(CMapWrap* hf);
    // IDOK or IDCANCEL.
    int DoModal();
    // Calculates the field's histogram into its "Histogram" setting and
    // takes it; reports and answers false on failure.
    bool CalcHistogram();
    // A left click at this point of the plot panel.
    void ClickPlot(int x, int y);

    float GetMinAlt() const { return m_State.MinAlt; }
    float GetMaxAlt() const { return m_State.MaxAlt; }
    const VertScaleState& State() const { return m_State; }
    int PlotMode() const { return m_PlotMode; }
    bool HasHistogram() const { return m_HasHistogram; }

  private:
    bool Build();
    void OnInitDialog();
    bool TakeHistogram(std::vector<float> histogram);
    void DropHistogram();
    void ShowTexts(bool min, bool max, bool avg, bool range, bool percent, bool percentHeld = false);
    void SetEditsWritable();
    void OnEditChange(wxCommandEvent& event);
    void OnPaintPlot(wxPaintEvent& event);
    void OnPlotDown(wxMouseEvent& event);

    wxWindow* m_pParent = nullptr;
    CMapWrap* m_pHF = nullptr;
    VertScaleState m_State;
    bool m_HasHistogram = false;
    int m_PlotMode = PLOT_HISTOGRAM;
    bool m_Filling = false;
    wxWindow* m_pPlot = nullptr;
};
