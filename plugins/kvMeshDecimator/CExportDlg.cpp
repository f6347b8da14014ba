/*
 * Lets the user set up a mesh export of the project's heightfield, preview the decimated result
 * and start the export. RunExportMeshUI checks the maps, asks whether to use a selected area, and
 * passes both to the dialog before it is shown. Settings flow from the host's stored lists into
 * the members, from there to the controls and back, and on OK into the stored lists and a job for
 * RunMeshExport. Members and controls hold the same state twice, so whatever changes one must
 * update the other; m_Writing marks text the dialog writes itself, so that the text handlers
 * ignore it.
 */
#include "CExportDlg.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>

#include "CDeciHF.h"
#include "DecimatorUI.h"
#include "MeshDialogRules.h"
#include "MeshExportRun.h"
#include "ViewerPreview.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ReadOnlyEdit.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
const char* const kExportHelpPage = "https://m4tr.example.org/help/kvMeshDecimator/export/";
constexpr const char* kMeshFilter =
    "All mesh files|*.dae;*.obj;*.3ds;*.x;*.qmesh|\t\tCOLLADA digital asset exchange (*.dae)|*.dae|\t\tWavefront "
    "Object files (*.obj)|*.obj|\t\t3D Studio files (*.3ds)|*.3ds|\t\tDirectX mesh files (*.x)|*.x|\t\tQelmite mesh "
    "files (*.qmesh)|*.qmesh|\t\tAll files (*.*)|*.*|";
constexpr const char* kPreviewFn = "CExportDlg::OnBnClickedPreviewButton";

void PreviewFailure(const char* reason)
{
    qelReportFailure(kPreviewFn, reason);
}

// The two number fields, IDC_MAXERROR and IDC_TILESIZE, are not in this table. Create adds them
// afterwards in the gaps left of their spin buttons, because they need a class that can change
// colour.
const DlgControl kExportControls[] = {
    {IDC_STATIC, DlgCtl::Static, "File name", 7, 8, 31, 8},
    {CExportDlg::IDC_FILENAME, DlgCtl::Edit, nullptr, 45, 7, 142, 12, DS_BORDER},
    {CExportDlg::IDC_BROWSE, DlgCtl::PushButton, "...", 189, 7, 13, 12},
    {IDC_STATIC, DlgCtl::Static, "Max. error", 7, 27, 35, 8},
    {CExportDlg::IDC_ERRORSPIN, DlgCtl::UpDown, nullptr, 88, 25, 11, 14},
    {CExportDlg::IDC_PREVIEW, DlgCtl::PushButton, "Preview...", 104, 25, 50, 14},
    {IDC_STATIC, DlgCtl::Static, "Tiling", 7, 44, 17, 8},
    {CExportDlg::IDC_TILES, DlgCtl::CheckBox, "Split map into overlapped tiles", 17, 58, 111, 10},
    {IDC_STATIC, DlgCtl::Static, "Tile size", 17, 72, 26, 8},
    {CExportDlg::IDC_TILESPIN, DlgCtl::UpDown, nullptr, 88, 71, 11, 14},
    {CExportDlg::IDC_TILECOUNT, DlgCtl::Edit, nullptr, 101, 73, 98, 12, DS_READONLY},
    {IDC_STATIC, DlgCtl::Static, "Options", 7, 88, 26, 8},
    {CExportDlg::IDC_NORMALS, DlgCtl::CheckBox, "Vertex normals", 17, 103, 64, 10},
    {CExportDlg::IDC_TEXCOORDS, DlgCtl::CheckBox, "Texture coordinates and materials", 17, 117, 125, 10},
    {IDC_STATIC, DlgCtl::Static, "Auxiliary maps", 13, 133, 35, 20, DS_CENTRE},
    {CExportDlg::IDC_AUXMAPS, DlgCtl::PushButton, "0 selected", 51, 134, 50, 14},
    {CExportDlg::IDC_FORMATS, DlgCtl::PushButton, "Formats...", 104, 134, 50, 14},
    {CExportDlg::IDC_POWEROFTWO, DlgCtl::CheckBox, "Resize images to nearest power-of-two", 17, 156, 154, 10},
    {IDC_STATIC, DlgCtl::Static, "Coordinate systems &&c", 7, 172, 76, 8},
    {IDC_STATIC, DlgCtl::Static, "Axes", 21, 188, 17, 8, DS_CENTRE},
    {CExportDlg::IDC_AXES, DlgCtl::ComboList, nullptr, 46, 186, 81, 14},
    {IDC_STATIC, DlgCtl::Static, "Face winding", 14, 201, 32, 17, DS_CENTRE},
    {CExportDlg::IDC_WINDING, DlgCtl::ComboList, nullptr, 46, 203, 81, 14},
    {CExportDlg::IDC_ORIGIN, DlgCtl::CheckBox, "Origin at centre", 17, 224, 66, 10},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 99, 246, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 152, 246, 50, 14},
};

struct SettingKey
{
    const char* Name;
    int32_t Type;
};

void ExportBox(const char* text, uint32_t style = platform::MB_OK)
{
    qapp_MessageBox(text, style);
}

// Turns a null handle or null text into an empty string, since building a std::string from a null
// pointer is undefined.
std::string TextOfVar(qelVar hStr)
{
    const char* t = hStr ? qstr_GetText(hStr) : nullptr;
    return t ? t : "";
}

// Falls back to the name passed in when the host has no alternate name or gives an empty one, so
// callers get a usable label unless they pass an empty name. OnAuxMaps uses longName true for
// display and makes the same host call with false to get back to the map name.
std::string MapDisplayName(const std::string& map, bool longName)
{
    CqStr name;
    if (name.Create() && qproj_GetMapAlternateName(map.c_str(), name.GetHandle(), longName) && name.GetText() &&
        *name.GetText())
        return name.GetText();
    return map;
}

// Gives the extension without its leading dot, for example "obj". The result is empty both when
// the path has no extension and when the host call fails; OnBrowse takes an empty result as the
// sign to append the default one.
std::string FileExt(const std::string& path)
{
    CqStr ext;
    if (!ext.Create() || !qfile_GetExt(path.c_str(), ext.GetHandle()))
        return "";
    std::string e = TextOfVar(ext.GetHandle());
    if (!e.empty() && e.front() == '.')
        e.erase(0, 1);
    return e;
}
} // namespace

// The lists must exist before AttachMaps, because LoadSettings clears and fills them.
CExportDlg::CExportDlg(wxWindow* parent) : m_pParent(parent)
{
    m_AuxMaps.Create();
    m_Formats.Create();
}

CExportDlg::~CExportDlg() = default;

// Must run before DoModal. The order inside matters: the map's horizontal scale is the default
// error, then the last used preset is loaded, then the project's own settings, so the later source
// wins wherever both hold a value.
bool CExportDlg::AttachMaps(qelVar hHF, qelVar hTX)
{
    if (!hHF)
        return qelReportFailure("CExportDlg::AttachMaps", "invalid heightfield handle");
    if (qmap_GetMapType(hHF) != 20)
        return qelReportFailure("CExportDlg::AttachMaps", "heightfield is not initialised");
    m_hHF = hHF;
    m_MaxError = qmap_GetHorizScale(hHF);
    CqList presets;
    if (presets.Attach(qsettings_GetPresetsList()))
        if (const qelVar h = presets.GetItemA("Dialogs.MeshExporter.LastUsed"); h && qvar_IsType(h, qVarID_varlist))
            LoadSettings(h, false);
    CqList project;
    if (project.Attach(qproj_GetSettingsList()))
        if (const qelVar h = project.GetItemA("MeshExporter"); h && qvar_IsType(h, qVarID_varlist))
            LoadSettings(h, true);
    // This comes after loading because the stored settings may have switched texture coordinates
    // on. Without a texture map of type 3 they are forced off again, and the null handle keeps the
    // check box disabled in OnInitDialog and ApplyExtensionRules.
    if (hTX && qmap_GetMapType(hTX) == 3)
        m_hTX = hTX;
    else
    {
        m_hTX = nullptr;
        m_bTexCoords = false;
    }
    return true;
}

// Reads what it finds and leaves the rest alone: an entry that is missing or has the wrong type
// keeps the field's present value. That is what lets AttachMaps layer one list over another. False
// means that the list could not be attached.
bool CExportDlg::LoadSettings(qelVar hList, bool withMaxError)
{
    CqList list;
    if (!list.Attach(hList))
        return false;
    auto flag = [&](const char* name, bool& field) {
        bool v = false;
        if (const qelVar h = list.GetItemA(name); h && qvar_IsType(h, qVarID_bool) && qvar_GetValueEx(h, qVarID_bool, &v))
            field = v;
    };
    auto number = [&](const char* name, int& field) {
        int32_t v = 0;
        if (const qelVar h = list.GetItemA(name); h && qvar_IsType(h, qVarID_int) && qvar_GetValueEx(h, qVarID_int, &v))
        {
            field = v;
            return true;
        }
        return false;
    };
    flag("TexCoordFlag", m_bTexCoords);
    flag("PowerOfTwoFlag", m_bPowerOfTwo);
    flag("VertexNormalFlag", m_bNormals);
    flag("TileFlag", m_bTiles);
    // The size counts one overlapping point. The fallback reads the entry that lacks it, so a
    // stored TileSize of 64 becomes 65; it is used when TileSizeWithOverlap cannot be read.
    if (!number("TileSizeWithOverlap", m_TileSize))
    {
        int old = 0;
        if (number("TileSize", old))
            m_TileSize = old + 1; // stored without the overlap
    }
    flag("OriginCentreFlag", m_bOriginCentre);
    number("AxisMode", m_AxisMode);
    number("FaceMode", m_FaceMode);
    if (withMaxError)
    {
        float v = 0.0f;
        if (const qelVar h = list.GetItemA("MaxError"); h && qvar_IsType(h, qVarID_float) && qvar_GetValueEx(h, qVarID_float, &v))
            m_MaxError = v;
    }
    if (const qelVar h = list.GetItemA("AuxMapList"); h && qvar_IsType(h, qVarID_varlist))
    {
        // The selection is replaced as a whole, not merged, so the project's list displaces that
        // of the preset. Names whose map is absent from the current project or has type 0 are
        // dropped.
        m_AuxMaps.DelAll();
        for (int i = 0, n = qlist_nItems(h); i < n; ++i)
        {
            const char* name = qvar_GetName(qlist_GetItemI(h, i));
            const qelVar map = name ? qproj_GetMap(name) : nullptr;
            if (map && qmap_GetMapType(map) != 0)
                m_AuxMaps.CreateItem(qVarID_void, name);
        }
    }
    if (const qelVar h = list.GetItemA("FormatList"); h && qvar_IsType(h, qVarID_varlist))
        for (int i = 0, n = qlist_nItems(h); i < n; ++i)
        {
            const qelVar item = qlist_GetItemI(h, i);
            const char* name = qvar_GetName(item);
            if (!name || !qvar_IsType(item, qVarID_string))
                continue;
            // Formats are merged by map name, unlike the auxiliary maps above: a map that this
            // list does not mention keeps the format it already has.
            if (const qelVar mine = m_Formats.GetOrCreateItem(qVarID_string, name))
                qstr_SetText(mine, qstr_GetText(item));
        }
    return true;
}

// Rewrites the list from scratch, so entries from earlier saves do not linger. Writing stops at
// the first failure and returns false, which can leave the list partly filled; LoadSettings copes
// with that because it treats each missing entry as no change.
bool CExportDlg::SaveSettings(qelVar hList, bool withMaxError)
{
    CqList list;
    if (!list.Attach(hList) || !list.DelAll())
        return false;
    auto put = [&](const char* name, int32_t type, const void* value) {
        const qelVar h = list.CreateItem(type, name);
        return h && qvar_SetValueEx(h, type, value);
    };
    // The host reads the value through an untyped pointer, so these copies make sure that the
    // pointed-to type is exactly the 32-bit integer that qVarID_int is paired with here.
    const int32_t tileSize = m_TileSize, axis = m_AxisMode, face = m_FaceMode;
    bool ok = put("TexCoordFlag", qVarID_bool, &m_bTexCoords) && put("PowerOfTwoFlag", qVarID_bool, &m_bPowerOfTwo) &&
              put("VertexNormalFlag", qVarID_bool, &m_bNormals) && put("TileFlag", qVarID_bool, &m_bTiles) &&
              put("TileSizeWithOverlap", qVarID_int, &tileSize) &&
              put("OriginCentreFlag", qVarID_bool, &m_bOriginCentre) && put("AxisMode", qVarID_int, &axis) &&
              put("FaceMode", qVarID_int, &face);
    if (withMaxError)
        ok = ok && put("MaxError", qVarID_float, &m_MaxError);
    // The items carry no value, just the map's name, so copying the list's value is enough. The
    // formats below are copied one by one, as name and text.
    const qelVar aux = list.CreateItem(qVarID_varlist, "AuxMapList");
    ok = ok && aux && qvar_CopyValue(aux, m_AuxMaps.GetHandle());
    const qelVar formats = list.CreateItem(qVarID_varlist, "FormatList");
    ok = ok && formats;
    for (int i = 0; ok && i < m_Formats.nItems(); ++i)
    {
        const qelVar item = m_Formats.GetItemI(i);
        const qelVar copy = qlist_CreateItem(formats, qVarID_string, qvar_GetName(item));
        ok = copy && qstr_SetText(copy, qstr_GetText(item));
    }
    return ok;
}

// Lists the maps that will need an image format. TX depends on the texture coordinate option, so
// the result can change whenever that box or the auxiliary selection does.
std::vector<std::string> CExportDlg::ImageMaps() const
{
    std::vector<std::string> maps;
    if (m_bTexCoords)
        maps.emplace_back("TX");
    for (int i = 0; i < m_AuxMaps.nItems(); ++i)
        if (const char* name = m_AuxMaps.GetItemName(i))
            maps.emplace_back(name);
    return maps;
}

// Brings m_Formats in line with the maps chosen at the moment. OnFormats and OnOK call it again
// because the selection may have changed since the last call.
bool CExportDlg::PrepareFormatList()
{
    return PrepareImageFormats(m_Formats.GetHandle(), ImageMaps());
}

// Builds the window and connects the handlers but fills in no values; OnInitDialog does that and
// needs the controls made here.
bool CExportDlg::Create()
{
    const DlgTemplate tmpl{"Export mesh", 209, 267, DF_NONE, kExportControls, std::size(kExportControls)};
    if (!BuildDialog(this, m_pParent, tmpl))
        return false;
    // The two number fields have colours of their own.
    auto colouredEdit = [this](int id, int x, int y, int cx, int cy, wxWindow* before) {
        int px = 0, py = 0, pcx = 0, pcy = 0;
        DlgRectToPixels(this, x, y, cx, cy, px, py, pcx, pcy);
        auto* edit = new CReadOnlyEdit(this, DlgId(id), wxEmptyString, wxPoint(px, py), wxSize(pcx, pcy),
                                       wxTE_RIGHT | wxBORDER_SUNKEN);
        if (before)
            edit->MoveBeforeInTabOrder(before);
        edit->EnableColours(true);
        return edit;
    };
    m_pMaxErrorEdit = colouredEdit(IDC_MAXERROR, 45, 26, 42, 12, GetDlgItem(this, IDC_ERRORSPIN));
    m_pTileSizeEdit = colouredEdit(IDC_TILESIZE, 45, 71, 42, 12, GetDlgItem(this, IDC_TILESPIN));
    KeepBesideSpin(this, IDC_ERRORSPIN, IDC_PREVIEW, false);
    KeepBesideSpin(this, IDC_TILESPIN, IDC_TILECOUNT, true);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFileNameText(); }, DlgId(IDC_FILENAME));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnMaxErrorText(); }, DlgId(IDC_MAXERROR));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTileSizeText(); }, DlgId(IDC_TILESIZE));
    // The veto stops the spin control from changing its own position, so it acts as a plain pair
    // of buttons and cannot run into the end of its range. The value lives in the member, and the
    // handler gets the direction alone: -1 for up, 1 for down.
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { e.Veto(); OnErrorSpin(-1); }, DlgId(IDC_ERRORSPIN));
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { e.Veto(); OnErrorSpin(1); }, DlgId(IDC_ERRORSPIN));
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { e.Veto(); OnTileSpin(-1); }, DlgId(IDC_TILESPIN));
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { e.Veto(); OnTileSpin(1); }, DlgId(IDC_TILESPIN));
    // The box has to be read into m_bTiles first, because both calls after it work from the
    // member.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Exchange(true);
        EnableTileControls();
        WriteTileCount();
    }, DlgId(IDC_TILES));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Exchange(true);
        PrepareFormatList();
    }, DlgId(IDC_TEXCOORDS));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAuxMaps(); }, DlgId(IDC_AUXMAPS));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFormats(); }, DlgId(IDC_FORMATS));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreview(); }, DlgId(IDC_PREVIEW));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintSeparators(); });
    return true;
}

// Draws an etched rule beside each of the three section headings: a shadow line with a highlight
// line one pixel below. The heights are the middle of the headings; "Options" starts at 88 and is
// 8 high, so its rule lies at 92.
void CExportDlg::OnPaintSeparators()
{
    // The paint DC has to be created even if nothing were drawn, since it is what marks the
    // window's damaged region as repainted.
    wxPaintDC dc(this);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    for (int y : {49, 92, 177})
    {
        int x0 = 0, py = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, 20, y, 182, 0, x0, py, cx, cy);
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(x0, py, x0 + cx, py);
        dc.SetPen(wxPen(light));
        dc.DrawLine(x0, py + 1, x0 + cx, py + 1);
    }
}

// Moves values from the controls to the members when save is true, and the other way when it is
// false. Tile size, axes and winding are not covered: the tile handlers keep m_TileSize current,
// and OnOK reads the two choices. On a refused number it returns false with the file name already
// stored but the check boxes not yet read.
bool CExportDlg::Exchange(bool save)
{
    if (save)
    {
        m_FileName = GetDlgItemText(this, IDC_FILENAME);
        // A text that is no number is refused, as the float exchange does.
        const std::string text = GetDlgItemText(this, IDC_MAXERROR);
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // The character right after the number decides: "2.5" and "2.5 " pass, while "2.5x" is
        // refused. For "abc" nothing is converted, end stays on the "a", and the text is refused
        // as well.
        if (text.empty() || (end && *end && !std::isspace(static_cast<unsigned char>(*end))))
        {
            ExportBox("Please enter a number.");
            if (m_pMaxErrorEdit)
                m_pMaxErrorEdit->SetFocus();
            return false;
        }
        m_MaxError = v;
    }
    else
    {
        // Without this guard the writes would fire OnFileNameText and OnMaxErrorText, and the
        // latter would replace m_MaxError with whatever its formatted text reads back as.
        m_Writing = true;
        SetDlgItemText(this, IDC_FILENAME, m_FileName);
        SetDlgItemText(this, IDC_MAXERROR, meshdlg::FormatMaxError(m_MaxError));
        m_Writing = false;
    }
    ExchangeCheck(this, IDC_TEXCOORDS, m_bTexCoords, save);
    ExchangeCheck(this, IDC_NORMALS, m_bNormals, save);
    ExchangeCheck(this, IDC_TILES, m_bTiles, save);
    ExchangeCheck(this, IDC_ORIGIN, m_bOriginCentre, save);
    ExchangeCheck(this, IDC_POWEROFTWO, m_bPowerOfTwo, save);
    return true;
}

// Works from the members, so call it after they change. A negative error and a tile size below 2
// turn red; the latter is the same limit at which OnPreview and OnOK refuse to go on.
void CExportDlg::ColourEdits()
{
    auto colour = [](CReadOnlyEdit* edit, bool bad) {
        if (!edit)
            return;
        edit->SetTextColour(bad ? wxColour(150, 0, 0) : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        edit->SetBkColour(bad ? wxColour(255, 210, 210) : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    };
    colour(m_pMaxErrorEdit, m_MaxError < 0.0f);
    colour(m_pTileSizeEdit, m_TileSize < 2);
}

// A chosen area takes the place of the map's size, so the count covers what will be exported. With
// neither an area nor a heightfield the size is 0 by 0.
void CExportDlg::WriteTileCount()
{
    const int w = m_bUseArea ? m_AreaWidth : (m_hHF ? qmap_GetWidth(m_hHF) : 0);
    const int h = m_bUseArea ? m_AreaHeight : (m_hHF ? qmap_GetHeight(m_hHF) : 0);
    SetDlgItemText(this, IDC_TILECOUNT, meshdlg::TileCountText(m_bTiles, m_TileSize, w, h));
}

void CExportDlg::EnableTileControls()
{
    EnableDlgItem(this, IDC_TILESIZE, m_bTiles);
    EnableDlgItem(this, IDC_TILESPIN, m_bTiles);
}

// Fills the controls from the members that AttachMaps and RunExportMeshUI have set, then opens the
// file chooser straight away.
void CExportDlg::OnInitDialog()
{
    AddHelpLink(this, kExportHelpPage);
    EnableDlgItem(this, IDC_TEXCOORDS, m_hTX != nullptr);
    EnableTileControls();
    ColourEdits();
    m_Writing = true;
    SetDlgItemText(this, IDC_MAXERROR, meshdlg::FormatMaxError(m_MaxError));
    SetDlgItemInt(this, IDC_TILESIZE, m_TileSize);
    m_Writing = false;
    WriteTileCount();
    if (auto* axes = GetDlgItemAs<wxChoice>(this, IDC_AXES))
    {
        // The position in the list is the value stored as AxisMode, and the winding list below
        // does the same for FaceMode, so new entries belong at the end. The clamp guards against a
        // stored number outside the list: 5 would select entry 1.
        axes->Append("XY plane, Z up");
        axes->Append("XZ plane, Y up");
        axes->SetSelection(std::clamp(m_AxisMode, 0, 1));
    }
    if (auto* winding = GetDlgItemAs<wxChoice>(this, IDC_WINDING))
    {
        winding->Append("CCW (OpenGL)");
        winding->Append("CW (DirectX)");
        winding->SetSelection(std::clamp(m_FaceMode, 0, 1));
    }
    SetDlgItemText(this, IDC_AUXMAPS, std::to_string(m_AuxMaps.nItems()) + " selected");
    // This must come before OnBrowse, which starts by reading the controls back. Otherwise the
    // still unticked boxes would overwrite the loaded settings.
    Exchange(false);
    OnBrowse();
}

// The file chooser opens from OnInitDialog, before the modal loop starts. If the window cannot be
// built, the result is the same as for Cancel.
int CExportDlg::DoModal()
{
    if (!Create())
        return platform::IDCANCEL;
    OnInitDialog();
    return RunModal(*this);
}

// Unticks and disables the options that the file type in m_Ext does not support. Member and
// control are cleared together, because otherwise the next Exchange(true) would bring the old tick
// back. Changing to a type that supports the option enables the box again but does not restore the
// tick.
void CExportDlg::ApplyExtensionRules()
{
    const meshdlg::ExtensionRule rule = meshdlg::RuleForExtension(m_Ext);
    if (!rule.Normals)
    {
        m_bNormals = false;
        CheckDlgButton(this, IDC_NORMALS, false);
    }
    EnableDlgItem(this, IDC_NORMALS, rule.Normals);
    if (!rule.TexCoords)
    {
        m_bTexCoords = false;
        CheckDlgButton(this, IDC_TEXCOORDS, false);
    }
    EnableDlgItem(this, IDC_TEXCOORDS, rule.TexCoords && m_hTX != nullptr);
}

void CExportDlg::OnBrowse()
{
    // Takes over what the user has entered so far, so that Exchange(false) below does not reset it
    // to older member values.
    Exchange(true);
    std::string wildcard = kMeshFilter;
    // wxWidgets expects pairs of description and pattern separated by bars, so a closing bar would
    // leave an unpaired piece.
    if (!wildcard.empty() && wildcard.back() == '|')
        wildcard.pop_back();
    wxFileDialog dlg(this, "Save As", wxEmptyString, wxString::FromUTF8(m_FileName), wxString::FromUTF8(wildcard),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return;
    std::string path = dlg.GetPath().utf8_string();
    if (FileExt(path).empty())
        path += ".dae"; // the default extension
    m_FileName = path;
    Exchange(false);
    // Exchange writes the name under m_Writing, so OnFileNameText does not react to it, and the
    // extension has to be updated here.
    m_Ext = FileExt(m_FileName);
    ApplyExtensionRules();
}

void CExportDlg::OnFileNameText()
{
    if (m_Writing)
        return;
    const std::string ext = FileExt(GetDlgItemText(this, IDC_FILENAME));
    // Rules are applied when the extension changes, not at each keystroke, so editing the folder
    // or base name leaves the options as they are.
    if (ext != m_Ext)
    {
        m_Ext = ext;
        ApplyExtensionRules();
    }
}

// Follows the text while the user types, so the colour changes at once. Unlike Exchange it shows
// no message, as half-typed input is normal here.
void CExportDlg::OnMaxErrorText()
{
    if (m_Writing)
        return;
    m_MaxError = meshdlg::ParseLeadingFloat(GetDlgItemText(this, IDC_MAXERROR));
    ColourEdits();
}

// Steps from the member, not from the text. The new text is written under m_Writing, so the
// handler must refresh the colours itself.
void CExportDlg::OnErrorSpin(int delta)
{
    bool beep = false;
    m_MaxError = meshdlg::StepExportMaxError(m_MaxError, delta, beep);
    if (beep)
        (void)platform::MessageBeep(platform::BEEP_ICONINFORMATION); // a missing bell is not an error
    ColourEdits();
    m_Writing = true;
    SetDlgItemText(this, IDC_MAXERROR, meshdlg::FormatMaxError(m_MaxError));
    m_Writing = false;
}

void CExportDlg::OnTileSizeText()
{
    if (m_Writing)
        return;
    m_TileSize = GetDlgItemInt(this, IDC_TILESIZE);
    EnableTileControls();
    ColourEdits();
    WriteTileCount();
}

// The same pattern as OnErrorSpin, with the tile count refreshed as well because OnTileSizeText is
// held back.
void CExportDlg::OnTileSpin(int delta)
{
    m_TileSize = meshdlg::StepTileSize(m_TileSize, delta);
    ColourEdits();
    m_Writing = true;
    SetDlgItemInt(this, IDC_TILESIZE, m_TileSize);
    m_Writing = false;
    WriteTileCount();
}

// Offers the project's maps under their display names and rebuilds m_AuxMaps from the ticks.
// Cancelling leaves the selection untouched, since the list is not cleared until the selector has
// been confirmed.
void CExportDlg::OnAuxMaps()
{
    CqComboSel selector;
    if (!selector.Init("", nullptr, 3))
        return;
    const qelVar maps = qproj_GetMapList();
    int options = 0;
    for (int i = 0, n = maps ? qlist_nItems(maps) : 0; i < n; ++i)
    {
        const qelVar map = qlist_GetItemI(maps, i);
        const char* name = qvar_GetName(map);
        if (!name || !qvar_IsType(map, qVarID_map))
            continue;
        const int32_t type = qmap_GetMapType(map);
        if (type != 1 && type != 3 && type != 4 && type != 30)
            continue;
        // ImageMaps adds TX itself while texture coordinates are on, so offering it here could
        // list it twice.
        if (m_bTexCoords && std::string(name) == "TX")
            continue;
        const std::string text = MapDisplayName(name, true);
        if (qcombosel_AddOptionA(selector.GetHandle(), text.c_str()) < 0)
            continue;
        ++options;
        if (m_AuxMaps.GetItemA(name))
            (void)qcombosel_SetSelA(selector.GetHandle(), text.c_str(), true); // unknown text: no change
    }
    if (!options)
    {
        ExportBox("No auxiliary maps are available in the current project.", platform::MB_ICONINFORMATION);
        return;
    }
    if (!selector.EditUI("Select maps", 0, nullptr))
        return;
    // The list is rebuilt from the options shown, so an earlier entry that was not offered this
    // time disappears too.
    m_AuxMaps.DelAll();
    CqStr text;
    text.Create();
    for (int i = 0, n = qcombosel_nOptions(selector.GetHandle()); i < n; ++i)
    {
        if (!qcombosel_GetSelI(selector.GetHandle(), i) || !qcombosel_GetOptionText(selector.GetHandle(), i, text.GetHandle()))
            continue;
        const std::string shown = TextOfVar(text.GetHandle());
        // The option holds the display name, whereas m_AuxMaps is keyed by map name. If the
        // reverse lookup gives nothing, the shown text is used as it is.
        CqStr name;
        std::string mapName = shown;
        if (name.Create() && qproj_GetMapAlternateName(shown.c_str(), name.GetHandle(), false) && name.GetText() &&
            *name.GetText())
            mapName = name.GetText();
        m_AuxMaps.CreateItem(qVarID_void, mapName.c_str());
    }
    SetDlgItemText(this, IDC_AUXMAPS, std::to_string(m_AuxMaps.nItems()) + " selected");
}

// Builds one selector per image map, lets the user edit them together, then copies the choices
// back into m_Formats. Cancelling skips that copy.
void CExportDlg::OnFormats()
{
    if (!PrepareFormatList())
        return;
    CqList selectors;
    std::map<std::string, std::string> mapOfSelector;
    for (const std::string& map : ImageMaps())
    {
        const qelVar item = m_Formats.GetItemA(map.c_str());
        if (!item)
            continue;
        const qelVar hMap = qproj_GetMap(map.c_str());
        const int32_t type = hMap ? qmap_GetMapType(hMap) : 0;
        const std::string shown = MapDisplayName(map, true);
        const qelVar sel = selectors.CreateItem(qVarID_combosel, shown.c_str());
        if (!sel || !qcombosel_Init(sel, "", nullptr, 0))
            continue;
        const qelVar list = qformat_GetFormatList(map.c_str(), type);
        for (int i = 0, n = list ? qlist_nItems(list) : 0; i < n; ++i)
        {
            const qelVar f = qlist_GetItemI(list, i);
            const char* ext = f ? qformat_GetExt(f) : nullptr;
            // Offers a format when either of the two flag bits is set; a format with neither is
            // left out.
            if (ext && (qformat_GetFlags(f) & (1 | 8)))
                qcombosel_AddOptionA(sel, ext);
        }
        (void)qcombosel_SetCurSelA(sel, TextOfVar(item).c_str()); // unknown text: no change
        // Selectors are named by what the user sees, so this remembers which map each one stands
        // for when the choices are read back.
        mapOfSelector[shown] = map;
    }
    const int n = selectors.nItems();
    if (n == 0)
        return;
    // A single selector is opened directly, which spares the user a list with just one entry.
    const bool ok = n == 1 ? qvar_EditUI(selectors.GetItemI(0), "Select format", 0, nullptr)
                           : qvar_EditUI(selectors.GetHandle(), "Select formats", 0, nullptr);
    if (!ok)
        return;
    CqStr text;
    text.Create();
    for (int i = 0; i < n; ++i)
    {
        const qelVar sel = selectors.GetItemI(i);
        const std::string shown = qvar_GetName(sel) ? qvar_GetName(sel) : "";
        const auto it = mapOfSelector.find(shown);
        const std::string map = it != mapOfSelector.end() ? it->second : shown;
        const qelVar item = m_Formats.GetItemA(map.c_str());
        if (!item)
        {
            qelReportFailure("CExportDlg::OnBnClickedFormatButton", "cannot find entry in dlg formats list");
            continue;
        }
        if (qcombosel_GetCurSelA(sel, text.GetHandle()))
            qstr_SetText(item, text.GetText());
    }
}

// The preview handler returns nothing: `return PreviewFailure(...)` reports
// and leaves.
void CExportDlg::OnPreview()
{
    if (!Exchange(true))
        return;
    if (m_bTiles && m_TileSize < 2)
    {
        ExportBox("Error: Invalid tile size!", platform::MB_ICONERROR);
        return;
    }
    // A negative error is treated as 0 for the preview; m_MaxError and its red field stay as they
    // are.
    const float e = m_MaxError < 0.0f ? 0.0f : m_MaxError;
    qelVar hSource = m_hHF;
    CqMap copy;
    const int W = qmap_GetWidth(m_hHF), H = qmap_GetHeight(m_hHF);
    // For a tile or an area the decimator works on a cut-out copy. The copy is declared outside
    // this block because hSource borrows its handle until the preview at the end.
    if (m_bTiles || m_bUseArea)
    {
        int x0 = m_bUseArea ? m_AreaX0 : 0, y0 = m_bUseArea ? m_AreaY0 : 0;
        int x1 = m_bUseArea ? m_AreaX0 + m_AreaWidth - 1 : W - 1;
        int y1 = m_bUseArea ? m_AreaY0 + m_AreaHeight - 1 : H - 1;
        if (m_bTiles)
        {
            if (m_bUseArea && x0 >= m_AreaX0 + m_AreaWidth)
                return PreviewFailure("tile is outside selected area (x axis)");
            if (m_bUseArea && y0 >= m_AreaY0 + m_AreaHeight)
                return PreviewFailure("tile is outside selected area (y axis)");
            // The tile size includes the overlapping point, so a tile covers one pixel fewer: size
            // 65 starting at 0 ends at pixel 63, which makes 64 pixels. The clamps below then trim
            // it; in an area starting at 10 and 40 wide, the end drops from 73 to 49.
            x1 = x0 + m_TileSize - 2;
            y1 = y0 + m_TileSize - 2;
        }
        if (m_bUseArea)
        {
            x1 = std::min(x1, m_AreaX0 + m_AreaWidth - 1);
            y1 = std::min(y1, m_AreaY0 + m_AreaHeight - 1);
        }
        if (x0 >= W)
            return PreviewFailure("tile is outside map area (x axis)");
        if (y0 >= H)
            return PreviewFailure("tile is outside map area (y axis)");
        x1 = std::min(x1, W - 1);
        y1 = std::min(y1, H - 1);
        // After trimming, at least two pixels must be left each way, or there is no cell to build
        // triangles from.
        if (x1 - x0 + 1 < 2)
            return PreviewFailure("invalid output tile size (x axis)");
        if (y1 - y0 + 1 < 2)
            return PreviewFailure("invalid output tile size (y axis)");
        if (!copy.Create() ||
            !qCalc_map_CopyArea(m_hHF, x0, y0, x1 - x0 + 1, y1 - y0 + 1, copy.GetHandle(), 0, 0, 1))
            return PreviewFailure("cannot copy map area");
        hSource = copy.GetHandle();
    }
    CDeciHF deci;
    // CDeciHF starts with patches of 64. A tile of size 65 covers 64 pixels and fits, so flag 1
    // stays off; size 100 covers 99, leaves a remainder of 35 and sets it. A tile within a chosen
    // area sets it whatever its size, as the area may trim the tile.
    const bool bruteForce = m_bTiles && (m_bUseArea || (m_TileSize - 1) % 64 != 0);
    if (!deci.InitData(hSource, bruteForce ? 0x1u : 0u, true))
        return PreviewFailure("cannot initialise decimator");
    CqBuffer verts, faces;
    if (!deci.RenderMesh(e, verts.GetHandle(), faces.GetHandle(), true))
        return PreviewFailure("cannot generate decimated mesh");
    // The face buffer holds three indices per triangle, hence the division.
    const std::string text =
        m_bTiles ? qelFormat("%d vertices, %d triangles\r\n\r\n(per tile estimate, from tile x%dy%d)",
                             verts.nItems(), faces.nItems() / 3, 0, 0)
                 : qelFormat("%d vertices, %d triangles", verts.nItems(), faces.nItems() / 3);
    ExportBox(text.c_str(), platform::MB_ICONINFORMATION);
    // The size comes from hSource, not m_hHF, so that it matches the vertices when a cut-out was
    // decimated.
    PreviewDecimatedMesh(verts.GetHandle(), faces.GetHandle(), qmap_GetWidth(hSource), qmap_GetHeight(hSource),
                               qmap_GetHorizScale(hSource), kPreviewFn, m_bTiles ? "Showing tile x0y0..." : nullptr);
}

// Checks the input, stores the settings, then runs the export. Each failed check returns with the
// dialog still open, so the user can correct the value and press OK again.
void CExportDlg::OnOK()
{
    if (!Exchange(true) || !PrepareFormatList())
        return;
    // A choice without a selection returns -1, which becomes entry 0 here.
    if (auto* axes = GetDlgItemAs<wxChoice>(this, IDC_AXES))
        m_AxisMode = std::max(axes->GetSelection(), 0);
    if (auto* winding = GetDlgItemAs<wxChoice>(this, IDC_WINDING))
        m_FaceMode = std::max(winding->GetSelection(), 0);
    if (m_FileName.empty())
    {
        ExportBox("Please enter a file name.");
        // The chooser only fills in the name. The export does not go on by itself afterwards; the
        // user has to press OK again.
        OnBrowse();
        return;
    }
    if (!qfile_IsAbsolutePath(m_FileName.c_str()))
    {
        ExportBox("Please provide the full path to the output file.");
        OnBrowse();
        return;
    }
    if (m_bTiles && m_TileSize < 2)
    {
        ExportBox("Error: Invalid tile size!", platform::MB_ICONERROR);
        return;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(qmap_GetHorizScale(m_hHF) > 0.0f))
    {
        qelReportFailure("CExportDlg::OnBnClickedOk", "invalid horiz scale");
        return;
    }
    if (m_bTexCoords)
    {
        const char* question = nullptr;
        if (!m_hTX)
            question = "The texture map does not exist. Disable texture coordinates and continue?";
        else if (qmap_GetMapType(m_hTX) != 3)
            question = "The texture map is not initialised. Disable texture coordinates and continue?";
        if (question)
        {
            // The option is switched off before the question is asked, so it stays off even if the
            // user cancels.
            m_bTexCoords = false;
            CheckDlgButton(this, IDC_TEXCOORDS, false);
            if (qapp_MessageBox(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
                return;
        }
    }
    // Settings are stored before the export runs, so they survive a failed one. A list that cannot
    // be opened or written is passed over and does not stop the export.
    CqList presets, project;
    if (presets.Attach(qsettings_GetPresetsList()))
    {
        CqList dialogs, exporter;
        // These nested lists spell out the path Dialogs.MeshExporter.LastUsed that AttachMaps
        // looks up, so the names must change in both places together.
        if (dialogs.Attach(presets.GetOrCreateItem(qVarID_varlist, "Dialogs")) &&
            exporter.Attach(dialogs.GetOrCreateItem(qVarID_varlist, "MeshExporter")))
            if (const qelVar last = exporter.GetOrCreateItem(qVarID_varlist, "LastUsed"))
                SaveSettings(last, false);
    }
    // The project's copy includes the maximum error, as it belongs to this project's heightfield;
    // the shared preset above leaves it out.
    if (project.Attach(qproj_GetSettingsList()))
        if (const qelVar mine = project.GetOrCreateItem(qVarID_varlist, "MeshExporter"))
            SaveSettings(mine, true);

    MeshExportJob job;
    job.hHF = m_hHF;
    // The texture handle is passed on only with texture coordinates switched on, so the two job
    // fields agree.
    job.hTX = m_bTexCoords ? m_hTX : nullptr;
    job.FileName = m_FileName;
    job.MaxError = m_MaxError;
    job.Tiles = m_bTiles;
    job.TileSize = m_TileSize;
    job.Normals = m_bNormals;
    job.TexCoords = m_bTexCoords;
    job.OriginCentre = m_bOriginCentre;
    job.PowerOfTwo = m_bPowerOfTwo;
    job.AxisMode = m_AxisMode;
    job.FaceMode = m_FaceMode;
    job.UseArea = m_bUseArea;
    job.AreaX0 = m_AreaX0;
    job.AreaY0 = m_AreaY0;
    job.AreaWidth = m_AreaWidth;
    job.AreaHeight = m_AreaHeight;
    for (int i = 0; i < m_AuxMaps.nItems(); ++i)
        if (const char* name = m_AuxMaps.GetItemName(i))
            job.AuxMaps.emplace_back(name);
    for (int i = 0; i < m_Formats.nItems(); ++i)
        if (const char* name = m_Formats.GetItemName(i))
            job.Formats[name] = TextOfVar(m_Formats.GetItemI(i));
    // The dialog closes on success alone; after a failure it stays open with the user's input
    // intact.
    if (RunMeshExport(job))
        EndModal(wxID_OK);
}

// Returns false for failures reported to the host. A heightfield that is not initialised counts as
// handled, because the user has already been told, and so does a cancelled dialog.
bool RunExportMeshUI()
{
    const char* fn = "kvMeshDecimator::ExportMeshUI";
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF)
        return qelReportFailure(fn, "cannot get heightfield");
    if (qmap_GetMapType(hHF) != 20)
    {
        ExportBox("Error: the heightfield is not initialised!", platform::MB_ICONERROR);
        return true;
    }
    const qelVar hTX = qproj_GetMap("TX");
    // The texture map has to exist here, but it need not be initialised; AttachMaps then turns
    // texture coordinates off.
    if (!hTX)
        return qelReportFailure(fn, "cannot get texture map");
    CExportDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!dlg.AttachMaps(hHF, hTX))
        return qelReportFailure(fn, "cannot attach maps");
    CqStr mapName;
    qelRect area;
    // The conditions run in order, so the question appears only if there is a selection and it
    // lies on the heightfield. A selection on another map is ignored and the whole map is
    // exported.
    if (mapName.Create() && qview_GetSelectedArea(mapName.GetHandle(), &area) && mapName.GetText() &&
        mapName.CompareNoCase("HF") == 0 &&
        qapp_MessageBox("Export only selected area?", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
            platform::IDYES)
    {
        // The area must be set before DoModal, as the tile count is worked out while the dialog is
        // being filled. Both edges belong to the selection, hence the + 1: left 10 and right 19
        // give a width of 10. Bottom is the lower y, so it becomes the origin.
        dlg.m_bUseArea = true;
        dlg.m_AreaX0 = area.left;
        dlg.m_AreaY0 = area.bottom;
        dlg.m_AreaWidth = area.right - area.left + 1;
        dlg.m_AreaHeight = area.top - area.bottom + 1;
    }
    dlg.DoModal();
    return true;
}
