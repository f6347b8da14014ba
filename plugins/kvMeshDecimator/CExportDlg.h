#pragma once
// "Export mesh": the output file and its format (by extension), the maximum
// error, tiling into overlapped square tiles, vertex normals, texture
// coordinates with the texture image and its material, auxiliary map
// images, the axes, the face winding and the origin. The choices are kept in
// the presets and the project; OK runs the export.
#include <string>

#include <wx/dialog.h>

#include "host/qel_api.h"
#include "sdk/CqList.h"

class CReadOnlyEdit;

class CExportDlg : public wxDialog
{
  public:
    enum
    {
        IDC_TILESPIN = 10002,
        IDC_PREVIEW = 10006,
        IDC_FILENAME = 10009,
        IDC_BROWSE = 10010,
        IDC_NORMALS = 10011,
        IDC_TEXCOORDS = 10012,
        IDC_TILES = 10013,
        IDC_TILESIZE = 10014,
        IDC_MAXERROR = 10015,
        IDC_ORIGIN = 10016,
        IDC_POWEROFTWO = 10017,
        IDC_TILECOUNT = 10018,
        IDC_ERRORSPIN = 10019,
        IDC_AUXMAPS = 10020,
        IDC_AXES = 10021,
        IDC_WINDING = 10022,
        IDC_FORMATS = 10023,
    };

    explicit CExportDlg(wxWindow* parent);
    ~CExportDlg() override;

    bool AttachMaps(qelVar hHF, qelVar hTX);
    bool PrepareFormatList();
    bool LoadSettings(qelVar hList, bool withMaxError);
    bool SaveSettings(qelVar hList, bool withMaxError);
    int DoModal();

    bool m_bUseArea = false;
    int m_AreaX0 = 0, m_AreaY0 = 0, m_AreaWidth = 0, m_AreaHeight = 0;
    int m_AxisMode = 0;
    int m_FaceMode = 0;
    CqList m_AuxMaps;
    CqList m_Formats;
    qelVar m_hHF = nullptr;
    qelVar m_hTX = nullptr;
    int m_TileSize = 513;
    float m_MaxError = 1.0f;
    std::string m_Ext;
    std::string m_FileName;
    bool m_bTexCoords = true;
    bool m_bNormals = true;
    bool m_bTiles = false;
    bool m_bOriginCentre = true;
    bool m_bPowerOfTwo = false;

  private:
    bool Create();
    void OnInitDialog();
    bool Exchange(bool save);
    void ColourEdits();
    void WriteTileCount();
    void EnableTileControls();
    void ApplyExtensionRules();
    void OnBrowse();
    void OnFileNameText();
    void OnMaxErrorText();
    void OnErrorSpin(int delta);
    void OnTileSizeText();
    void OnTileSpin(int delta);
    void OnAuxMaps();
    void OnFormats();
    void OnPreview();
    void OnOK();
    void OnPaintSeparators();
    // The maps written as images: "TX" with texture coordinates, then the
    // auxiliary maps.
    std::vector<std::string> ImageMaps() const;

    wxWindow* m_pParent;
    CReadOnlyEdit* m_pTileSizeEdit = nullptr;
    CReadOnlyEdit* m_pMaxErrorEdit = nullptr;
    bool m_Writing = false;
};
