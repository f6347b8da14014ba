#pragma once
// The paint brushes of the map view: modeless tool windows that paint their
// value into the shown map under the mouse. What the four share (showing
// and hiding, the brush size field with its saved size, the footprint and
// the redraw, taking the view's mouse mode back) lives in CPaintTools_dlg;
// the 8-bit, RGB and RGBA brushes are here, the design-map brush in
// CPaintTools_DM_dlg. The window is created on the first show and
// afterwards only hidden and shown; it belongs to the main window and
// floats over it only (a dialog of the main window, not one kept above
// every window: the 3D window and others may cover it).
// User-interface thread only.
#include <cstdint>
#include <string>

#include <wx/dialog.h>

#include "platform/gui/DialogBuilder.h"

class CClrButton;
class CM4TRView;
class CMapGroup;
class CMapWrap;
class wxCommandEvent;
class wxMouseEvent;
class wxTextCtrl;

// The field colours of a valid and an invalid entry.
extern const wxColour kToolValidColour;
extern const wxColour kToolInvalidColour;

class CPaintTools_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_SIZE = 1327,
    };

    // Creates the window on first use, shows it and restores the saved size
    // on the first show. False when the window cannot be created.
    bool ShowTool(CM4TRView* view, CMapGroup* group);
    void HideTool();
    bool IsToolShown() const { return m_Shown; }
    // The radius in the size field while the tool is shown.
    void ShowBrushSize(int radius);
    // Paints the footprint centred on the map pixel and redraws it.
    bool PaintAtPixel(int x, int y);
    // Writes the brush value into one pixel of the map.
    virtual bool ApplyToPixel(int64_t index, CMapWrap& map) = 0;

    int Mode() const { return m_Mode; }
    CM4TRView* View() const { return m_View; }
    CMapGroup* Group() const { return m_Group; }

  protected:
    // The texts of PaintAtPixel's failures: no project, map not
    // initialised, map of another type.
    struct PaintTexts
    {
        const char* NoGroup;
        const char* NotInitialised;
        const char* WrongMap;
    };
    CPaintTools_dlg(int mode, const char* className, const char* sizeSetting, PaintTexts texts);
    // The table of the window; built once.
    virtual platform::gui::DlgTemplate Template() const = 0;
    // Binds the tool's own controls once they exist.
    virtual void BindControls() {}
    // The first show's extra settings, and the fields into the controls.
    virtual void RestoreSettings() {}
    virtual void ShowFields() {}
    virtual bool TakesMap(const CMapWrap& map) const = 0;
    virtual bool SquareFootprint() const { return false; }
    // The brush size field's id.
    virtual int SizeId() const { return IDC_SIZE; }
    // Writes value into one pixel while a project is open.
    bool SetBrushPixel(int64_t index, CMapWrap& map, const void* value);
    // The view's shown map, or null.
    CMapWrap* ActiveMap() const;
    // Fills a field without the change handler reading it back.
    void SetFieldText(int id, const std::string& text);
    void SetFieldValid(int id, bool valid);
    std::string m_Class; // for the messages
    bool m_Filling = false;

  private:
    void OnSizeText(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);
    void TakeModeBack(const char* handler);

    int m_Mode;
    std::string m_SizeSetting;
    PaintTexts m_Texts;
    bool m_Created = false;
    bool m_Shown = false;
    bool m_FirstShow = true;
    CMapGroup* m_Group = nullptr;
    CM4TRView* m_View = nullptr;
};

// The 8-bit brush (mouse mode 7).
class CPaintTools_BYTE_dlg final : public CPaintTools_dlg
{
  public:
    enum : int
    {
        IDC_VALUE = 1328,
    };
    CPaintTools_BYTE_dlg();
    bool ApplyToPixel(int64_t index, CMapWrap& map) override;
    int Value() const { return m_Value; }

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindControls() override;
    void ShowFields() override;
    bool TakesMap(const CMapWrap& map) const override;
    void OnValueText(wxCommandEvent& event);

    int m_Value = 0;
};

// The RGB brush (mouse mode 8).
class CPaintTools_RGB_dlg final : public CPaintTools_dlg
{
  public:
    enum : int
    {
        IDC_COLOUR = 1146,
    };
    CPaintTools_RGB_dlg();
    bool ApplyToPixel(int64_t index, CMapWrap& map) override;
    void SetColour(uint8_t r, uint8_t g, uint8_t b);
    const uint8_t* Colour() const { return m_Colour; }

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindControls() override;
    void ShowFields() override;
    bool TakesMap(const CMapWrap& map) const override;
    void OnColourButton(wxCommandEvent& event);

    uint8_t m_Colour[3] = {255, 255, 255};
    CClrButton* m_Button = nullptr;
};

// The RGBA brush (mouse mode 9), also for 32-bit integer maps.
class CPaintTools_RGBA_dlg final : public CPaintTools_dlg
{
  public:
    enum : int
    {
        IDC_RED = 1328,
        IDC_GREEN = 1329,
        IDC_BLUE = 1330,
        IDC_ALPHA = 1331,
        IDC_HEX = 1148,
    };
    CPaintTools_RGBA_dlg();
    bool ApplyToPixel(int64_t index, CMapWrap& map) override;
    const uint8_t* Value() const { return m_Value; }
    bool HexFlag() const { return m_Hex; }

  private:
    platform::gui::DlgTemplate Template() const override;
    void BindControls() override;
    void RestoreSettings() override;
    void ShowFields() override;
    bool TakesMap(const CMapWrap& map) const override;
    void OnChannelText(wxCommandEvent& event);
    void OnHexCheck(wxCommandEvent& event);

    bool m_Hex = false;
    uint8_t m_Value[4] = {0, 0, 0, 0};
};
