#pragma once
// The design-map brush (mouse mode 4): paints chosen fields of design-map
// pixels, each set to a value or changed by an amount, the climate and a
// special feature, with a square or round brush; "Apply to all" applies
// the settings to the view's selection or the whole design map. Used when
// no plug-in provides the design brush. User-interface thread only.
#include "ui/resources/tools/CPaintTools_dlg.h"
#include "ui/resources/tools/DMPixelLists.h"
#include "ui/resources/tools/MapToolRules.h"

class wxChoice;
class wxScrollEvent;
class wxSlider;

class CPaintTools_DM_dlg final : public CPaintTools_dlg, public DMPixelControls
{
  public:
    enum : int
    {
        IDC_ALT_VALUE = 1045,
        IDC_SIZE_DM = 1046,
        IDC_PEAK_REL = 1049,
        IDC_FRAC_REL = 1050,
        IDC_ALT_REL = 1051,
        IDC_TERR_REL = 1052,
        IDC_LAKES_REL = 1054,
        IDC_EROSION_REL = 1055,
        IDC_SPECIAL_SEL = 1057,
        IDC_ALT_SEL = 1059,
        IDC_PEAK_SEL = 1060,
        IDC_FRAC_SEL = 1061,
        IDC_TERR_SEL = 1062,
        IDC_LAKES_SEL = 1063,
        IDC_EROSION_SEL = 1064,
        IDC_CLIMATE_SEL = 1065,
        IDC_APPLY = 1125,
        IDC_CLIMATE_INFO = 1145,
        IDC_SHAPE = 1317,
    };
    enum : int
    {
        SHAPE_SQUARE = 0,
        SHAPE_CIRCULAR = 1,
    };

    CPaintTools_DM_dlg();
    bool ApplyToPixel(int64_t index, CMapWrap& map) override;
    bool ApplyToPixelXY(int x, int y);
    // "Apply to all".
    void OnApply();

    int Shape() const { return m_Shape; }
    // The settings as the controls give them; the climate as the
    // application's index (-1 none).
    const DMBrushSettings& Settings() const { return m_Settings; }
    int ClimateSelection() const { return m_ClimateSel; }

  private:
    // One slider layer's controls and settings.
    struct SliderLayer
    {
        int Select, Relative, Slider;
        bool Erosion;
        DMBrushSettings::Layer DMBrushSettings::*Field;
    };
    static const SliderLayer kLayers[5];

    platform::gui::DlgTemplate Template() const override;
    void BindControls() override;
    void ShowFields() override;
    bool TakesMap(const CMapWrap& map) const override;
    bool SquareFootprint() const override { return m_Shape == SHAPE_SQUARE; }
    int SizeId() const override { return IDC_SIZE_DM; }

    void PrepareClimateCombo();
    void PrepareSpecialParamCombo();
    wxSlider* Slider(int id) const;
    wxChoice* Choice(int id) const;
    void SetSliderRange(const SliderLayer& l);
    void OnLayerSelect(const SliderLayer& l);
    void OnLayerRelative(const SliderLayer& l);
    void OnSliderReleased(const SliderLayer& l);
    void OnAltSelect();
    void OnAltText();
    void OnSpecialType();
    void OnSpecialParam();
    void OnShape();
    void OnClimateInfo();
    void ReadChecks();

    DMBrushSettings m_Settings;
    int m_Shape = SHAPE_CIRCULAR;
    int m_ClimateSel = -1;
};
