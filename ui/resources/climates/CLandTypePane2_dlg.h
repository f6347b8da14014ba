#pragma once
// The "Parameters" tab of the land-type editor: the base score and four
// coefficients on sliders paired with edits that show them times 100, the
// altitude range with its ramps, and the noise settings. Coefficients,
// flags and noise go into the land type as the user changes them; the
// altitude range is held here and written on hide. Values are stored only
// from the user's own edits, so showing the pane changes nothing.
//
// User-interface thread only.
#include <string>

#include "ui/resources/climates/CLandTypeEdit_dlg.h"
#include "ui/resources/climates/LandTypeRules.h"

class CLandTypePane2_dlg : public CLandTypePane_dlg
{
  public:
    enum : int
    {
        IDD = 239,
        IDC_NOISE = 1145,
        IDC_MINFLAG = 1148,
        IDC_MAXFLAG = 1151,
        IDC_MINRAMP = 1153,
        IDC_MAXRAMP = 1156,
        IDC_MINALT = 1220,
        IDC_MAXALT = 1221,
        IDC_GRAD_SLIDER = 1330,
        IDC_GRAD = 1331,
        IDC_CURV_SLIDER = 1332,
        IDC_CURV = 1333,
        IDC_WATER_SLIDER = 1334,
        IDC_WATER = 1335,
        IDC_SALIN_SLIDER = 1336,
        IDC_SALIN = 1337,
        IDC_BASE_SLIDER = 1338,
        IDC_BASE = 1339,
    };

    bool ShowPane(wxWindow* host) override;
    void HidePane() override;

    // Parses the edit's text into `value` (kept when invalid), colours the
    // edit and returns whether the text was valid.
    bool ParseValue(int editId, float& value, bool allowNegative);
    void ColourEdit(int editId, bool valid, float value);
    static std::string FormatValue(float value) { return landtypes::FormatValue(value); }

    // Handlers, by control id.
    void OnCoefficientTyped(int editId);
    void OnSliderReleased(int sliderId);
    void OnAltitudeTyped(int editId);
    void OnFlagClicked(int checkId);
    void EditNoise();

    const landtypes::AltitudeFields& Altitudes() const { return m_Alt; }
    float DisplayFactor = landtypes::kDisplayFactor;

  private:
    void OnInitDialog();
    void UpdateReadOnly();
    // The edit's text set without its change handling, then coloured.
    void ShowText(int editId, const std::string& text, bool allowNegative);
    void SetSlider(int sliderId, float value);

    landtypes::AltitudeFields m_Alt;
    // The user typed into an altitude edit: hiding writes the range.
    bool m_AltEdited = false;
};
