#pragma once
// The design-map pixel editor: a modal dialog that shows every field of
// one design-map pixel (altitude, the five layer strengths, the climate
// and the special feature) and writes them back on OK. The climate list
// shows the application's climates; the pixel holds the project's index
// of the one chosen, which is added to the project when missing.
// User-interface thread only.
#include <cstdint>

#include <wx/dialog.h>

#include "maps/DMPixel.h"
#include "ui/resources/tools/DMPixelLists.h"

class CMapGroup;
class wxChoice;
class wxSlider;

class CEditPixel_DM_dlg : public wxDialog, public DMPixelControls
{
  public:
    enum : int
    {
        IDC_ALTITUDE = 1036,
    };

    explicit CEditPixel_DM_dlg(wxWindow* parent = nullptr);
    // The pixel (10 bytes, edited in place on OK) and the project; before
    // DoModal.
    void AttachPixel(uint8_t* pixel, CMapGroup* group);
    // Builds the window and fills it; false when it cannot be made.
    bool Create();
    // IDOK when the pixel took the fields.
    int DoModal();
    // What OK does: the fields into the pixel. False (and the dialog stays)
    // when a field cannot be read.
    bool TakeFields();

  private:
    void OnInitDialog();
    void OnSpecialType();
    wxSlider* Slider(int id) const;
    wxChoice* Choice(int id) const;

    wxWindow* m_Parent;
    bool m_Built = false;
    uint8_t* m_Pixel = nullptr;
    CMapGroup* m_Group = nullptr;
    DMPixel m_Fields;
    int m_Altitude = 0;
    int m_SpecialType = 0;
    int m_SpecialParam = 0;
    int m_ClimateSel = -1; // the application's index
};
