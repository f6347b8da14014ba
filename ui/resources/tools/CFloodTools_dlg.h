#pragma once
// The water flood tool: a modeless window that holds the flood's settings
// (sea or lake, a water level or a depth above the clicked ground, an
// optional area limit); the view turns a click on the map into the
// project's manual flood with them. Created on the first show, afterwards
// only hidden and shown; it belongs to the main window and floats over it
// only, as the brushes do.
// User-interface thread only.
#include <cstdint>

#include <wx/dialog.h>

#include "ui/view/ViewToolWindows.h"

class CM4TRView;
class wxFocusEvent;

class CFloodTools_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_VALUE = 1058,
        IDC_MAX_AREA = 1059,
        IDC_WATER_TYPE = 1063,
        IDC_MODE_LABEL = 1126,
        IDC_DELETE = 1146,
        IDC_HF_OVERLAY = 1148,
        IDC_OVERFLOW = 1209,
    };

    CFloodTools_dlg() = default;
    bool ShowTool(CM4TRView* view);
    void CloseTool();
    bool IsActive() const { return m_Active; }
    // 10 sea, 30 lake.
    uint8_t GetWaterType();
    // The controls' values; false (with a message) when a number cannot be
    // read.
    bool ReadValues(FloodToolValues& values);
    // What a click into the mode label does: depth and level swap.
    void ToggleMode();
    bool LevelMode() const { return m_Mode == 1; }

  private:
    void OnInitDialog();
    void OnTypeChanged();
    void OnOverflow();
    void OnHFOverlay();
    void OnDelete();
    void OnClose();
    void TakeModeBack(const char* handler);

    CM4TRView* m_View = nullptr;
    bool m_Created = false;
    bool m_Active = false;
    uint8_t m_Mode = 1; // 0 depth, 1 water level
    uint8_t m_WaterType = 0;
};
